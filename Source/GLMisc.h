// The upward change signal shared by settings and components, coordinate property
// objects, the node list of line and polygon objects, and enumerations used across
// the scene graph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/Spline.h"
#include "Base/VectorTypes.h"
#include "Framework/Classes.h"

namespace vornek {

enum TMeshMode : uint8_t { mmTriangleStrip, mmTriangleFan, mmTriangles, mmQuadStrip, mmQuads, mmPolygon };

enum TVertexMode : uint8_t { vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT };

enum TGLObjectsSorting : uint8_t {
    osInherited,
    osNone,
    osRenderFarthestFirst,
    osRenderBlendedLast,
    osRenderNearestFirst
};

enum TGLVisibilityCulling : uint8_t { vcInherited, vcNone, vcObjectBased, vcHierarchical };

// What whole-vector writes do to w: a point gets 1, a vector 0, unknown keeps it.
enum TCoordinatesKind : uint8_t { ckPoint, ckVector, ckUnknown };

// One time step: seconds since the previous step, and the clock time reached.
struct TProgressInfo {
    double deltaTime = 0;
    double newTime = 0;
};

using TGLProgressEvent = std::function<void(TObject* Sender, double deltaTime, double newTime)>;

// The owner seen as the interface I when its static type implements it, else none: lets
// an owned object learn at construction, without a run-time class test, whether its
// owner wants to hear from it in a particular way.
template <class I, class Owner>
I* OwnerInterface(Owner* owner)
{
    if constexpr (std::is_base_of_v<I, Owner>)
        return owner;
    else
        return nullptr;
}

// An owned setting that tells its owner when it changes.
class TGLUpdateAbleObject : public TPersistent {
public:
    explicit TGLUpdateAbleObject(TPersistent* owner) : owner_(owner) {}
    TGLUpdateAbleObject(const TGLUpdateAbleObject&) = delete;
    TGLUpdateAbleObject& operator=(const TGLUpdateAbleObject&) = delete;

    // Tells the owner (OwnedObjectChanged, which an updatable object or component takes as
    // its own change) and then OnNotifyChange, unless the update counter is non-zero.
    virtual void SignalChange(TObject* Sender);
    // A setting this one owns changed: a change of this one.
    void OwnedObjectChanged(TObject* sender) override { SignalChange(sender); }

    TPersistent* GetOwner() const override { return owner_; }
    TPersistent* Owner() const { return owner_; }
    int UpdateCounter() const { return updateCounter_; }

    // Fired after the owner has been told of a change.
    TNotifyEvent OnNotifyChange;

protected:
    // Only subclasses that batch their own changes touch the counter.
    void SetUpdateCounter(int value) { updateCounter_ = value; }

private:
    TPersistent* owner_;
    int updateCounter_ = 0;
};

// A component that receives the time steps of a cadencer.
class TGLCadenceAbleComponent : public TComponent {
public:
    using TComponent::TComponent;
    virtual void ProgressStep(const TProgressInfo& info) { (void)info; }
};

// A component whose changes travel up the component tree.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    // Passes the change to the owning component when that one is updatable too.
    virtual void SignalChange(TObject* Sender);
    // A setting or component this one owns changed: a change of this one.
    void OwnedObjectChanged(TObject* sender) override { SignalChange(sender); }
};

class TGLCoordinates;

// A component that owns coordinates objects and wants to know which one changed.
class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent {
public:
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
    virtual void CoordsModified(TGLCoordinates* Sender) = 0;
};

// A point or direction setting holding one TVector. Streamed as the 16-byte binary
// property "Coordinates" (x, y, z, w as little-endian floats).
class TGLCoordinates : public TGLUpdateAbleObject {
public:
    // An owner known only as a persistent object gets the general signal.
    TGLCoordinates(TPersistent* owner, const TVector& value, TCoordinatesKind kind)
        : TGLCoordinates(owner, nullptr, value, kind)
    {
    }
    // The owner's static type decides whether it hears CoordsModified.
    template <class Owner>
    TGLCoordinates(Owner* owner, const TVector& value, TCoordinatesKind kind)
        : TGLCoordinates(owner, OwnerInterface<TGLCoordinatesUpdateAbleComponent>(owner), value, kind)
    {
    }
    TGLCoordinates(TPersistent* owner, TGLCoordinatesUpdateAbleComponent* coordinatesOwner, const TVector& value,
                   TCoordinatesKind kind);

    // From other coordinates: the four floats only, without a signal.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // An owner that takes coordinates hears only CoordsModified; others get the
    // general signal.
    void SignalChange(TObject* Sender) override;

    TCoordinatesKind Kind() const { return kind_; }

    float X() const { return coords_[0]; }
    float Y() const { return coords_[1]; }
    float Z() const { return coords_[2]; }
    float W() const { return coords_[3]; }
    void SetX(float v) { SetComponent(0, v); }
    void SetY(float v) { SetComponent(1, v); }
    void SetZ(float v) { SetComponent(2, v); }
    void SetW(float v) { SetComponent(3, v); }
    // Stores one component (index 0 … 3) without the kind rule, then signals.
    void SetComponent(int index, float value);

    const TVector& Vec4() const { return coords_; }
    // Copies v, forces w by the kind, then signals.
    void SetVec4(const TVector& v);
    TAffineVector Affine() const { return {coords_[0], coords_[1], coords_[2]}; }
    // Copies v as it is, without a signal, for owners that signal once themselves.
    void RawSet(const TVector& v) { coords_ = v; }
    // Stays valid while the object lives.
    const float* DataAddress() const { return coords_.data(); }

    // Not for vectors.
    void AssignPoint(float x, float y, float z);
    // Not for points.
    void AssignDirection(float x, float y, float z);
    // Not for points.
    void AssignVec4(float x, float y, float z, float w);
    // coordinates += f·v over all four components.
    void AddScaled(const TVector& v, float f);
    // Rotates by -angle (radians) about axis, as the axis-angle matrix does.
    void TurnAbout(const TVector& axis, float angle);
    // Unit length over xyz, w := 0.
    void MakeUnit();
    float LengthXYZ() const;
    // Bit-for-bit equality of all four components.
    bool SameAs(const TVector& v) const;

private:
    void SetAndSignal(const TVector& v);

    // Not owned: the owner when it takes coordinates (CoordsModified), else none.
    TGLCoordinatesUpdateAbleComponent* coordinatesOwner_;
    TVector coords_;
    TCoordinatesKind kind_;
};

// Coordinates whose W is one of the published settings.
class TGLCoordinates4 : public TGLCoordinates {
public:
    using TGLCoordinates::TGLCoordinates;
};

// Receives what the polygon tessellator makes of a contour. The default receiver
// sends it to OpenGL.
class TTessellationSink {
public:
    virtual ~TTessellationSink() = default;
    virtual void Normal(const TAffineVector& normal) = 0;
    // mode is the OpenGL primitive (GL_TRIANGLES, GL_TRIANGLE_FAN, GL_TRIANGLE_STRIP).
    virtual void BeginPrimitive(unsigned mode) = 0;
    virtual void Vertex(const TAffineVectorD& v) = 0;
    virtual void EndPrimitive() = 0;
};

class TGLNodes;

// One node of a TGLNodes list: x, y, z and a w that assignment copies.
class TGLNode : public TCollectionItem {
public:
    TGLNode() = default;

    void Assign(const TPersistent* source) override;
    // "x; y; z" with four decimals.
    std::string DisplayName() const override;

    float X() const { return coords_[0]; }
    float Y() const { return coords_[1]; }
    float Z() const { return coords_[2]; }
    float W() const { return coords_[3]; }
    void SetX(float v) { SetComponent(0, v); }
    void SetY(float v) { SetComponent(1, v); }
    void SetZ(float v) { SetComponent(2, v); }
    // Stores one component (index 0 … 3) and tells the node list.
    void SetComponent(int index, float value);

    const TVector& Vec4() const { return coords_; }
    TAffineVector Affine() const { return {coords_[0], coords_[1], coords_[2]}; }
    const float* DataAddress() const { return coords_.data(); }

private:
    void NotifyNodes();

    TVector coords_{0, 0, 0, 0};
};

using TGLNodeClass = std::function<std::unique_ptr<TGLNode>()>;

// The ordered corner points of a line or polygon; changes go to the owner when it is an
// updatable component.
class TGLNodes : public TOwnedCollection {
public:
    explicit TGLNodes(TPersistent* owner, TGLNodeClass itemClass = [] { return std::make_unique<TGLNode>(); });

    TGLNode* Add() { return static_cast<TGLNode*>(TCollection::Add()); }
    TGLNode* Insert(int index) { return static_cast<TGLNode*>(TCollection::Insert(index)); }
    TGLNode* Items(int index) const { return static_cast<TGLNode*>(TCollection::Items(index)); }

    // Tells the owning component, unless an update bracket is open.
    virtual void SignalChange();

    // The unit normal of the first three nodes; the null vector with fewer.
    TAffineVector NodesNormal() const;
    // A spline through the nodes' x, y and z, one knot per node.
    std::unique_ptr<TCubicSpline> NodesSpline() const;
    // Fills the closed polygon of the nodes (or, with splineDivisions > 1, of the spline
    // through them) through the GLU tessellator. Sent to OpenGL unless a sink is given;
    // textured also sends each vertex as its texture coordinate. A tessellator error
    // fails an assertion.
    void NodesTessellate(bool textured, const TAffineVector* normal = nullptr, int splineDivisions = 1,
                         bool invertNormals = false, TTessellationSink* sink = nullptr) const;

protected:
    void Update(TCollectionItem* item) override;
};

} // namespace vornek
