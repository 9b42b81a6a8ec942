/*
 * Implements change signals that climb from a setting to its owner, a four-float coordinate
 * object, and a list of polygon corner nodes that can be filled through GLU. A coordinate or node
 * write stores its value first and signals afterwards, so the listener reads the new state. A
 * coordinate signal goes either to an owner that takes coordinates or along the general owner
 * path, while a node change reaches the owner through its list. Filling collects nodes or spline
 * samples, hands them to the tessellator, and forwards its callbacks to a sink through one state
 * struct that also holds failures until GLU has returned.
 */
#include "GLMisc.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <new>

#include "Base/VectorGeometry.h"

namespace vornek {

void TGLUpdateAbleObject::SignalChange(TObject* Sender)
{
    (void)Sender;
    // A change made while the counter is non-zero is dropped, not queued, so a subclass that
    // batches must signal once itself after resetting the counter. Without an owner the function
    // also returns here, before OnNotifyChange.
    if (updateCounter_ != 0 || !owner_)
        return;
    owner_->OwnedObjectChanged(this);
    if (OnNotifyChange)
        OnNotifyChange(this);
}

void TGLUpdateAbleComponent::SignalChange(TObject* Sender)
{
    (void)Sender;
    // The sender becomes this component, so an owner sees its direct child and not the setting
    // deep below that started the change.
    if (Owner())
        Owner()->OwnedObjectChanged(this);
}

namespace {

constexpr int64_t kCoordinatesSize = 16;

void PutFloatLE(uint8_t* out, float value)
{
    uint32_t bits;
    // Copying the bits avoids an aliasing cast, and the shifts fix the byte order whatever the
    // host uses: 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloatLE(const uint8_t* in)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TGLCoordinates::TGLCoordinates(TPersistent* owner, TGLCoordinatesUpdateAbleComponent* coordinatesOwner,
                               const TVector& value, TCoordinatesKind kind)
    : TGLUpdateAbleObject(owner), coordinatesOwner_(coordinatesOwner), coords_(value), kind_(kind)
{
}

void TGLCoordinates::Assign(const TPersistent* source)
{
    // The kind stays that of the target and w is copied unforced, so a point assigned from a
    // vector ends up with w 0. Other source types are left to the base class.
    if (const auto* other = dynamic_cast<const TGLCoordinates*>(source)) {
        coords_ = other->coords_;
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLCoordinates::DefineProperties(TFiler& filer)
{
    const auto read = [this](TStream& stream) {
        const int64_t size = stream.Remaining();
        // Checked before anything is read, so data of the wrong size leaves the coordinates as
        // they were. The values are then stored directly, without a signal and without the kind
        // rule.
        if (size != kCoordinatesSize)
            throw EReadError(Format("Invalid \"Coordinates\" data: %lld bytes instead of 16",
                                    static_cast<long long>(size)));
        uint8_t bytes[kCoordinatesSize];
        stream.ReadBuffer(bytes, kCoordinatesSize);
        for (int i = 0; i < 4; ++i)
            coords_[static_cast<size_t>(i)] = GetFloatLE(bytes + 4 * i);
    };
    const auto write = [this](TStream& stream) {
        uint8_t bytes[kCoordinatesSize];
        for (int i = 0; i < 4; ++i)
            PutFloatLE(bytes + 4 * i, coords_[static_cast<size_t>(i)]);
        stream.WriteBuffer(bytes, kCoordinatesSize);
    };
    filer.DefineBinaryProperty("Coordinates", read, write, true);
}

void TGLCoordinates::SignalChange(TObject* Sender)
{
    // On this path neither the update counter nor OnNotifyChange is consulted, since both belong
    // to the base implementation.
    if (coordinatesOwner_) {
        coordinatesOwner_->CoordsModified(this);
        return;
    }
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLCoordinates::SetAndSignal(const TVector& v)
{
    coords_ = v;
    SignalChange(this);
}

void TGLCoordinates::SetComponent(int index, float value)
{
    VORNEK_ASSERT(index >= 0 && index < 4);
    coords_[static_cast<size_t>(index)] = value;
    SignalChange(this);
}

void TGLCoordinates::SetVec4(const TVector& v)
{
    // With ckPoint, {1, 2, 3, 0} is stored as {1, 2, 3, 1}; with ckVector, w becomes 0; ckUnknown
    // keeps the w it was given.
    TVector value = v;
    if (kind_ == ckPoint)
        value[3] = 1;
    else if (kind_ == ckVector)
        value[3] = 0;
    SetAndSignal(value);
}

void TGLCoordinates::AssignPoint(float x, float y, float z)
{
    VORNEK_ASSERT(kind_ != ckVector);
    SetAndSignal({x, y, z, 1});
}

void TGLCoordinates::AssignDirection(float x, float y, float z)
{
    VORNEK_ASSERT(kind_ != ckPoint);
    SetAndSignal({x, y, z, 0});
}

void TGLCoordinates::AssignVec4(float x, float y, float z, float w)
{
    VORNEK_ASSERT(kind_ != ckPoint);
    SetAndSignal({x, y, z, w});
}

void TGLCoordinates::AddScaled(const TVector& v, float f)
{
    // The kind rule is not applied here: a point with w 1 keeps it when a vector with w 0 is
    // added, but adding a point with f = 2 gives w = 3.
    SetAndSignal(V4Combine(coords_, v, f));
}

void TGLCoordinates::TurnAbout(const TVector& axis, float angle)
{
    // Works on a copy so that the stored value changes once, with one signal.
    TVector v = coords_;
    V4RotateAxisAngle(v, axis, angle);
    SetAndSignal(v);
}

void TGLCoordinates::MakeUnit()
{
    SetAndSignal(V4Normalize3(coords_));
}

float TGLCoordinates::LengthXYZ() const { return V4Length3(coords_); }

bool TGLCoordinates::SameAs(const TVector& v) const { return V4Equal(coords_, v); }

void TGLNode::Assign(const TPersistent* source)
{
    // Unlike assignment between coordinates, this one signals, so the list's owner learns of the
    // copied position.
    if (const auto* other = dynamic_cast<const TGLNode*>(source)) {
        coords_ = other->coords_;
        NotifyNodes();
        return;
    }
    TCollectionItem::Assign(source);
}

std::string TGLNode::DisplayName() const { return Format("%.4f; %.4f; %.4f", X(), Y(), Z()); }

void TGLNode::SetComponent(int index, float value)
{
    VORNEK_ASSERT(index >= 0 && index < 4);
    coords_[static_cast<size_t>(index)] = value;
    NotifyNodes();
}

void TGLNode::NotifyNodes()
{
    // The collection hears it as an item change: a node list signals its owner.
    Changed(false);
}

TGLNodes::TGLNodes(TPersistent* owner, TGLNodeClass itemClass)
    : TOwnedCollection(owner, [itemClass = std::move(itemClass)]() -> std::unique_ptr<TCollectionItem> {
          // The factory's return type guarantees a TGLNode, which the unchecked static_cast in
          // Add, Insert and Items relies on.
          return itemClass();
      })
{
}

void TGLNodes::SignalChange()
{
    // Changes inside an update bracket are not passed on from here.
    if (UpdateCount() != 0)
        return;
    if (Owner())
        Owner()->OwnedObjectChanged(this);
}

void TGLNodes::Update(TCollectionItem* item)
{
    (void)item;
    SignalChange();
}

TAffineVector TGLNodes::NodesNormal() const
{
    // Three points are needed to span a plane. Later nodes are not looked at, so for a non-planar
    // polygon the result describes just the first three, and their order decides which way it
    // points.
    if (Count() < 3)
        return {0, 0, 0};
    return TriangleNormal4(Items(0)->Vec4(), Items(1)->Vec4(), Items(2)->Vec4());
}

std::unique_ptr<TCubicSpline> TGLNodes::NodesSpline() const
{
    std::vector<TVector> points;
    points.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        points.push_back(V4MakePoint(Items(i)->Affine()));
    return std::make_unique<TCubicSpline>(points, 3);
}

namespace {

class TGLTessellationSink : public TTessellationSink {
public:
    explicit TGLTessellationSink(bool textured) : textured_(textured) {}
    void Normal(const TAffineVector& normal) override { glNormal3fv(normal.data()); }
    void BeginPrimitive(unsigned mode) override { glBegin(mode); }
    void Vertex(const TAffineVectorD& v) override
    {
        // The texture coordinate has to precede the vertex, because glVertex takes whatever
        // coordinate is current.
        if (textured_)
            glTexCoord3dv(v.data());
        glVertex3dv(v.data());
    }
    void EndPrimitive() override { glEnd(); }

private:
    bool textured_;
};

// What the GLU callbacks share for one polygon. They run inside GLU's C code, so an
// exception from the sink is held and raised once the tessellator has returned.
struct TTessellation {
    TTessellationSink* sink = nullptr;
    // A deque, because GLU keeps pointers to these vertices while more are added; push_back on a
    // deque leaves existing elements in place, where a vector could move them.
    std::deque<TAffineVectorD> combined;
    GLenum error = 0;
    std::exception_ptr failure;

    template <class F>
    void Guard(F&& f)
    {
        // After the first exception the sink is not called again, so that exception is the one
        // kept while GLU finishes the polygon.
        if (failure)
            return;
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

void GLAPIENTRY TessBegin(GLenum mode, void* data)
{
    auto* t = static_cast<TTessellation*>(data);
    t->Guard([&] { t->sink->BeginPrimitive(mode); });
}

void GLAPIENTRY TessVertex(void* vertex, void* data)
{
    auto* t = static_cast<TTessellation*>(data);
    // Contour points and vertices made by TessCombine are both TAffineVectorD, so one cast serves
    // for either.
    t->Guard([&] { t->sink->Vertex(*static_cast<const TAffineVectorD*>(vertex)); });
}

void GLAPIENTRY TessEnd(void* data)
{
    auto* t = static_cast<TTessellation*>(data);
    t->Guard([&] { t->sink->EndPrimitive(); });
}

void GLAPIENTRY TessError(GLenum error, void* data)
{
    auto* t = static_cast<TTessellation*>(data);
    // Keeps the first error, as later ones may just follow from it.
    if (t->error == 0)
        t->error = error;
}

// Where edges cross, the tessellator asks for a new vertex at the given place.
void GLAPIENTRY TessCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4], void** out,
                            void* data)
{
    auto* t = static_cast<TTessellation*>(data);
    t->combined.push_back({coords[0], coords[1], coords[2]});
    *out = &t->combined.back();
}

struct TTessDeleter {
    void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};

template <class F>
_GLUfuncptr TessCallback(F* f)
{
    // GLU registers callbacks of every signature through one generic pointer type; the enum given
    // with it decides how the function is called, so the two must match.
    return reinterpret_cast<_GLUfuncptr>(f);
}

} // namespace

void TGLNodes::NodesTessellate(bool textured, const TAffineVector* normal, int splineDivisions, bool invertNormals,
                               TTessellationSink* sink) const
{
    if (Count() < 3)
        return;

    std::vector<TAffineVector> points;
    if (splineDivisions > 1) {
        const std::unique_ptr<TCubicSpline> spline = NodesSpline();
        const double step = 1.0 / splineDivisions;
        // The spline parameter advances by 1 per node, and the extra sample includes the last
        // node: 4 nodes with 3 divisions give 3·3 + 1 = 10 samples, from 0 to 3 in steps of 1/3.
        const int samples = (Count() - 1) * splineDivisions + 1;
        for (int i = 0; i < samples; ++i)
            points.push_back(V3Make(spline->Value(i * step)));
    } else {
        for (int i = 0; i < Count(); ++i)
            points.push_back(Items(i)->Affine());
    }
    // Reversing the order flips the winding. A normal passed by the caller is still used as given.
    if (invertNormals)
        std::reverse(points.begin(), points.end());
    // Widened in a pass of its own: g++ 12 at -O3 drops the rounding to float when the
    // spline's samples are widened in the loop that makes them.
    std::vector<TAffineVectorD> contour;
    // The contour must be complete before its addresses go to GLU, and must not grow until the
    // polygon has ended.
    contour.reserve(points.size());
    for (const TAffineVector& p : points)
        contour.push_back({p[0], p[1], p[2]});

    TGLTessellationSink glSink(textured);
    TTessellation t;
    t.sink = sink ? sink : &glSink;

    std::unique_ptr<GLUtesselator, TTessDeleter> tess(gluNewTess());
    if (!tess)
        throw std::bad_alloc();
    // The _DATA variants hand each callback the pointer given to gluTessBeginPolygon, here the
    // address of t.
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, TessCallback(TessBegin));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, TessCallback(TessVertex));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, TessCallback(TessEnd));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, TessCallback(TessError));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, TessCallback(TessCombine));
    // Without a normal the sink gets no Normal call and GLU works out the polygon's plane from the
    // points.
    if (normal) {
        t.sink->Normal(*normal);
        gluTessNormal(tess.get(), (*normal)[0], (*normal)[1], (*normal)[2]);
    }

    gluTessBeginPolygon(tess.get(), &t);
    gluTessBeginContour(tess.get());
    // The first pointer gives GLU the position to compute with, the second is what TessVertex gets
    // back.
    for (TAffineVectorD& p : contour)
        gluTessVertex(tess.get(), p.data(), &p);
    gluTessEndContour(tess.get());
    gluTessEndPolygon(tess.get());

    // An exception from the sink takes precedence over a tessellator error. Rethrowing is possible
    // here because no GLU frame is left on the stack.
    if (t.failure)
        std::rethrow_exception(t.failure);
    if (t.error != 0) {
        const auto* name = reinterpret_cast<const char*>(gluErrorString(t.error));
        const std::string text = Format("%u: %s", t.error, name ? name : "");
        VORNEK_ASSERT_MSG(false, text.c_str());
    }
}

} // namespace vornek
