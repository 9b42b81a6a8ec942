// Scene objects: frames and cached matrices, the object tree, change signalling, progress,
// and the render protocol every drawable, light or camera follows; and the scene that owns
// such a tree under two roots, keeps its light table and runs the render pass.
//
// This module knows no camera, light, buffer or behaviour class: those classes take part
// through what is declared here (the hooks of the base object, TGLSceneLight, TGLRenderTarget
// and TGLObjectItems), so that they can build on the scene without the scene building on them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Base/EnumSet.h"
#include "Base/VectorTypes.h"
#include "GLMaterialOwner.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "Framework/Classes.h"

namespace vornek {

class TBinaryReader;
class TBinaryWriter;
class TGLBaseSceneObject;
class TGLBehaviours;
class TGLCamera;
class TGLContext;
class TGLSwitchRecord;
class TGLListHandle;
class TGLMaterial;
class TGLObjectEffect;
class TGLObjectEffects;
class TGLScene;
class TGLSceneBuffer;
class TGLSceneRootObject;
class TGLSelectionNames;
class TGLSilhouette;
struct TGLSilhouetteParameters;

// Per-class rendering style: draw without a display list, reset the state cache after
// drawing, draw without depth test, never skip the object by culling.
enum TGLObjectStyle : uint8_t { sfDrawDirect, sfResetStates, sfIgnoreDepth, sfNeverCull };
using TGLObjectStyles = TEnumSet<TGLObjectStyle, uint8_t>;

// Which cached results of an object are stale.
enum TGLObjectChange : uint8_t { chLocalMatrix, chAbsoluteMatrix, chInverseMatrix, chDisplayList };
using TGLObjectChanges = TEnumSet<TGLObjectChange, uint8_t>;

enum TGLCameraInvarianceMode : uint8_t { cimNone, cimPosition, cimOrientation };

// Axis-aligned box given by its two extreme corners.
struct TAxisAlignedBox {
    TAffineVector min{};
    TAffineVector max{};
};

using TDirectRenderEvent = std::function<void(TObject* Sender, TRenderContextInfo& rci)>;

// Makes a new, unattached object of one scene-object class with the given component owner
// (which may be none). Stands for the class where the tree creates objects by class.
using TGLSceneObjectClass = std::function<std::unique_ptr<TGLBaseSceneObject>(TComponent* owner)>;

template <class T>
TGLSceneObjectClass SceneObjectClassOf()
{
    static_assert(std::is_base_of_v<TGLBaseSceneObject, T>, "scene-object classes only");
    return [](TComponent* owner) { return std::unique_ptr<TGLBaseSceneObject>(new T(owner)); };
}

// Program-wide registry of scene-object classes by class name, used to recreate objects of
// the same class when a tree is copied.
void RegisterSceneObjectClass(const std::string& className, TGLSceneObjectClass cls);
template <class T>
void RegisterSceneObjectClass(const std::string& className)
{
    RegisterSceneObjectClass(className, SceneObjectClassOf<T>());
}
// The registered class of that name, or an empty function.
TGLSceneObjectClass FindSceneObjectClass(const std::string& className);

// The behaviours or the effects of one scene object, as the object drives them: time steps,
// loading, streaming and, for effects, the drawing around the object. The two collections
// of GLSceneBehaviours implement it; the object owns them through it.
class TGLObjectItems {
public:
    virtual ~TGLObjectItems() = default;

    virtual int Count() const = 0;
    // Hands the time step to every item, in collection order.
    virtual void DoProgress(const TProgressInfo& info) = 0;
    // The object finished loading.
    virtual void Loaded() = 0;
    // The collection's stream data (the object's "BehavioursData" or "EffectsData").
    virtual void WriteToFiler(TBinaryWriter& writer) const = 0;
    virtual void ReadFromFiler(TBinaryReader& reader) = 0;
    // Replaces the items with copies of the source's.
    virtual void AssignItems(const TGLObjectItems& source) = 0;
    // Effects draw before and after their object; behaviours draw nothing.
    virtual void RenderPreEffects(TRenderContextInfo& rci) { (void)rci; }
    virtual void RenderPostEffects(TRenderContextInfo& rci) { (void)rci; }
};

// A light as the scene's light table sees it: the OpenGL light number the table gives it
// and the loading of that light at the start of a frame. Light sources implement it.
class TGLSceneLight {
public:
    // GL_LIGHT0 + slot, or 0 without a slot.
    virtual uint32_t LightID() const = 0;
    virtual void SetLightID(uint32_t value) = 0;
    virtual bool Shining() const = 0;
    // Loads the light into its OpenGL light, switching it on through the cache; the
    // model-view holds the camera's view.
    virtual void SetupLight(TGLStateCache& cache) const = 0;
    // The scene object that is this light.
    virtual const TGLBaseSceneObject& LightObject() const = 0;

protected:
    ~TGLSceneLight() = default;
};

// What the scene and the objects of a render pass ask of the buffer they render for, beyond
// the fields of the render record: the buffer's registration with the scene it shows, its
// steps around a pass, its queue of effects drawn after the tree, its model-view stack, the
// names of a selection pass and its camera's depth. The scene buffer implements it; a pass
// reaches it through rci.Target.
class TGLRenderTarget {
public:
    // The buffer that is this target, for modules that know the buffer's class.
    virtual TGLSceneBuffer* SceneBuffer() = 0;
    // The context the target renders in; none before it has one.
    virtual TGLContext* RenderingContext() const = 0;
    // The scene registered the target (scene) or let it go (none).
    virtual void SetRegisteredScene(TGLScene* scene) = 0;
    // Something in the scene shown changed: the target asks for a repaint.
    virtual void SceneChanged(TObject* sender) = 0;

    // Called by the scene's render pass before the tree renders, and after it: the target's
    // own callbacks, and the effects queued for the end of the pass.
    virtual void InitiatePass(TRenderContextInfo& rci) = 0;
    virtual void WrapUpPass(TRenderContextInfo& rci) = 0;
    // Queues an effect that renders once the tree has been drawn.
    virtual void AddAfterRenderEffect(TGLObjectEffect* effect) = 0;
    // The current model-view matrix (*rci.ModelViewMatrix) is stacked and matrix becomes current.
    virtual void PushModelViewMatrix(const TMatrix& matrix) = 0;
    virtual void PopModelViewMatrix() = 0;
    // The name table of the selection pass under way; none outside one.
    virtual TGLSelectionNames* SelectionNames() const = 0;
    // The target's depth-test setting.
    virtual bool DepthTest() const = 0;
    // DepthOfView of the camera the target renders through (the scene's current camera
    // during a pass); 0 without a camera.
    virtual float CameraDepthOfView() const = 0;

protected:
    ~TGLRenderTarget() = default;
};

// Base of everything in a scene's tree: a frame (position, direction, up, scale) in its
// parent's frame, lazily cached local, absolute and inverse matrices, owned children, and
// the render protocol (RenderObject → RenderContent → BuildGeometry / RenderChildObjects).
//
// Ownership: an object in a tree is owned by its parent alone; its component owner holds it
// there as a link that does not own it, and when the owner is destroyed first it has the
// parent free the object. Out of a tree an object is owned by its component owner, as any
// component is (or, without one, by whoever RemoveChild handed it to). Destroying an object
// frees its whole subtree; an object deleted directly while in a tree leaves it first.
class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent, public TGLMaterialOwner {
public:
    explicit TGLBaseSceneObject(TComponent* owner);
    ~TGLBaseSceneObject() override;

    // Frame and matrices.
    const TMatrix& LocalMatrix() const;
    const TMatrix& AbsoluteMatrix() const;
    const TMatrix& InvAbsoluteMatrix() const;
    // Row 3 of the absolute matrix.
    TVector AbsolutePosition() const;
    // Half-extents per axis, scaled by Scale.
    TVector HalfExtents() const;
    float BoundingSphereRadius() const;
    float BoundingSphereRadiusUnscaled() const;
    // Box around the object and its subtree, in the object's own frame.
    TAxisAlignedBox HierarchyBox() const;
    // Sets the frame from a matrix: rows 2, 1 become Direction and Up, row lengths the scale.
    void AssignMatrix(const TMatrix& m);

    TGLCoordinates* Position() const { return position_.get(); }
    TGLCoordinates* Direction() const { return direction_.get(); }
    TGLCoordinates* Up() const { return up_.get(); }
    TGLCoordinates* Scale() const { return scale_.get(); }
    // Last pitch (x), turn (y) and roll (z) set, degrees.
    TGLCoordinates* Angles() const { return angles_.get(); }
    void SetPosition(const TGLCoordinates* value);
    // A value whose x, y and z are all zero is ignored.
    void SetDirection(const TGLCoordinates* value);
    void SetUp(const TGLCoordinates* value);
    void SetScale(const TGLCoordinates* value);

    // Moving.
    void Move(float distance);
    // Positive distances go to the object's right when it looks along Direction.
    void Slide(float distance);
    // Turns about Up by angle degrees.
    void Turn(float angle);
    float PitchAngle() const;
    float TurnAngle() const;
    float RollAngle() const;
    void SetPitchAngle(float value);
    void SetTurnAngle(float value);
    void SetRollAngle(float value);

    // Settings.
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    bool ShowAxes() const { return showAxes_; }
    void SetShowAxes(bool value);
    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
    void SetVisibilityCulling(TGLVisibilityCulling value);
    float TagFloat() const { return tagFloat_; }
    void SetTagFloat(float value) { tagFloat_ = value; }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    TGLProgressEvent OnProgress;

    const TGLObjectStyles& StyleFlags() const { return styleFlags_; }
    const TGLObjectChanges& Changes() const { return changes_; }
    // The compiled geometry; none until the first compile.
    TGLListHandle* DisplayList() const { return displayList_.get(); }

    // Overridable queries.
    virtual bool Blended() const { return false; }
    // The object this one draws in its own place (a proxy's master); none for an object that
    // draws itself.
    virtual const TGLBaseSceneObject* StandsInFor() const { return nullptr; }
    virtual TVector CenterAbsolutePosition() const { return AbsolutePosition(); }
    // Half-extents in the object's own frame before scaling.
    virtual TVector UnscaledHalfExtents() const;
    virtual bool ContainsPoint(const TVector& point) const;
    // First intersection of the ray with the bounding sphere; point and normal are optional.
    virtual bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                        TVector* intersectNormal = nullptr);
    // The outline of the object seen as the parameters say, in its own frame. The base
    // object knows no shape of its own and answers an empty silhouette.
    virtual std::unique_ptr<TGLSilhouette> GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const;

    // What an object is to the tree beyond a drawable, answered by the classes concerned so
    // that the tree needs no knowledge of them. A camera is freed ahead of the subtree it is
    // in (its children staying) and is streamed under the scene's camera root.
    virtual bool IsCamera() const { return false; }
    // The light-table side of a light source, which the scene registers while the object is
    // in its tree; none for other objects.
    virtual TGLSceneLight* SceneLight() { return nullptr; }
    // A scene root never contributes its matrix to its children's absolute matrices.
    virtual bool IsSceneRoot() const { return false; }
    // The material the object applies around its geometry; none for objects without one.
    virtual const TGLMaterial* OwnMaterial() const { return nullptr; }

    // Change notification.
    virtual void BeginUpdate();
    // Fails an assertion "Unbalanced Begin/EndUpdate" when no update is open.
    virtual void EndUpdate();
    int UpdateLevel() const { return updateLevel_; }
    bool IsUpdating() const;
    // Marks the matrices of the object and of its subtree stale.
    void TransformationChanged();
    // Marks the display list stale.
    virtual void SignalStructureChange();
    void SignalChange(TObject* Sender) override;
    void CoordsModified(TGLCoordinates* Sender) override;

    // Tree. The tree takes ownership of objects added to it.
    int Count() const { return static_cast<int>(children_.size()); }
    TGLBaseSceneObject* Children(int index) const { return children_.at(static_cast<size_t>(index)).get(); }
    TGLBaseSceneObject* Parent() const { return parent_; }
    TGLScene* Scene() const { return scene_; }
    int Index() const;
    void SetIndex(int value);
    virtual void AddChild(TGLBaseSceneObject* child);
    void AddChild(std::unique_ptr<TGLBaseSceneObject> child) { AddChild(child.release()); }
    virtual void InsertChild(int index, TGLBaseSceneObject* child);
    // Creates an object of the class, with this object's owner as its owner, and adds it.
    virtual TGLBaseSceneObject* AddNewChild(const TGLSceneObjectClass& cls);
    virtual TGLBaseSceneObject* AddNewChildFirst(const TGLSceneObjectClass& cls);
    // Makes a T and adds it as the last child, which this object then owns in the tree;
    // returns it. Without arguments its component owner is this object's, as with a class
    // above; otherwise T is constructed from the arguments, the first being its component
    // owner (the form that names it, say).
    template <class T, class... Args>
    T& AddNewChild(Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            return static_cast<T&>(*AddNewChild(SceneObjectClassOf<T>()));
        } else {
            static_assert(std::is_base_of_v<TGLBaseSceneObject, T>, "scene-object classes only");
            auto child = std::make_unique<T>(std::forward<Args>(args)...);
            T& made = *child;
            AddChild(std::unique_ptr<TGLBaseSceneObject>(std::move(child)));
            return made;
        }
    }
    template <class T>
    T* AddNewChildFirst()
    {
        return static_cast<T*>(AddNewChildFirst(SceneObjectClassOf<T>()));
    }
    // Takes the child out of the tree. With keepChildren its children move to this object.
    // Returns the child when the caller now owns it, none when its component owner keeps it
    // (or when it was not a child of this object).
    [[nodiscard]] virtual std::unique_ptr<TGLBaseSceneObject> RemoveChild(TGLBaseSceneObject* child,
                                                                           bool keepChildren);
    // Moves the object under newParent. With none it leaves the tree, which only an object
    // with a component owner may do (an assertion failure otherwise: RemoveChild hands an
    // unowned object to its caller).
    virtual void MoveTo(TGLBaseSceneObject* newParent);
    // Frees every child (cameras among the descendants first).
    virtual void DeleteChildren();
    void SetScene(TGLScene* scene);
    // Releases the OpenGL names of the subtree, children first.
    void DestroyHandles();
    // Releases the object's own OpenGL names.
    virtual void DestroyHandle();

    // Streaming: the parent component is the parent object; a scene as new parent means its
    // camera root for cameras and its object root for anything else.
    TComponent* GetParentComponent() const;
    bool HasParent() const { return true; }
    void SetParentComponent(TComponent* value);
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;

    // Behaviours and effects, created on first access. Defined with the collection classes
    // (GLSceneBehaviours), the only module that knows them.
    TGLBehaviours* Behaviours();
    TGLObjectEffects* Effects();
    bool HasBehaviours() const { return behaviours_ != nullptr; }
    bool HasEffects() const { return effects_ != nullptr; }

    // Progress: children last to first, then behaviours, effects and OnProgress.
    void ProgressStep(const TProgressInfo& info) override;

    // Rendering.
    virtual uint32_t EnsureDisplayList(TRenderContextInfo& rci);
    void RenderObject(TRenderContextInfo& rci);
    virtual void BuildGeometry(TRenderContextInfo& rci) { (void)rci; }
    virtual void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren);
    virtual void RenderChildObjects(int firstChildIndex, int lastChildIndex, TRenderContextInfo& rci);
    // Asks the processor to start loading the data that drawing this object reads beyond
    // the object itself (its display list's handle, a subclass's material), so that the
    // render walk does not wait on memory object after object. Changes nothing; pays only
    // when called well before the object renders.
    virtual void PrefetchRenderData() const;

    // Copies settings, frame and a copy of the source's subtree.
    void Assign(const TPersistent* source) override;

    // An owned material or colour changed: redraw, or rebuild for mapping and colours.
    void MaterialChanged(TObject* sender) override { SignalChange(sender); }
    void MaterialTexMapChanged() override { SignalStructureChange(); }
    void MaterialColorChanged() override { SignalStructureChange(); }

protected:
    void OwnerDestroyed() override;
    void SetStyleFlag(TGLObjectStyle style, bool on) { styleFlags_.Set(style, on); }
    void ClearChange(TGLObjectChange change) { changes_.Exclude(change); }
    void IncludeChange(TGLObjectChange change) { changes_.Include(change); }
    // The drawing of the object itself: BuildGeometry directly or through the display list.
    void DrawGeometry(TRenderContextInfo& rci);
    // Draws the local axes with the given stipple pattern.
    void DrawAxes(TRenderContextInfo& rci, uint16_t pattern);
    bool Recomputing() const { return recomputing_; }

private:
    friend class TGLScene;
    void RebuildLocalMatrix() const;
    void MarkSubtreeMatricesStale();
    void SetAngle(int index, float value, const TVector& axis);
    // Takes the child out of the list and hands back what the list owned.
    std::unique_ptr<TGLBaseSceneObject> DetachChild(TGLBaseSceneObject* child);
    // Leaves the parent's list (its lights leave the scene's table); hands back what the
    // list owned.
    std::unique_ptr<TGLBaseSceneObject> LeaveParent();
    // Leaves the parent's list without being freed: for an object that goes back to its
    // component owner, or that is being destroyed already.
    void LeaveTree();
    void DeleteDescendantCameras();
    // Renders the children set aside for sorting, by their distance to the camera in the
    // order rci's sorting mode asks for.
    static void RenderSorted(std::vector<TGLBaseSceneObject*>& objects, TRenderContextInfo& rci);
    void AttachChild(int index, std::unique_ptr<TGLBaseSceneObject> child);

    mutable TMatrix localMatrix_;
    mutable std::unique_ptr<std::array<TMatrix, 2>> absoluteMatrices_;
    mutable TGLObjectChanges changes_{chLocalMatrix, chAbsoluteMatrix, chInverseMatrix, chDisplayList};
    TGLObjectStyles styleFlags_;
    std::unique_ptr<TGLListHandle> displayList_;
    // What the display list switches through the state cache, told to the cache at each call.
    std::unique_ptr<TGLSwitchRecord> listSwitches_;
    std::unique_ptr<TGLCoordinates> position_;
    std::unique_ptr<TGLCoordinates> direction_;
    std::unique_ptr<TGLCoordinates> up_;
    std::unique_ptr<TGLCoordinates> scale_;
    std::unique_ptr<TGLCoordinates> angles_;
    TGLBaseSceneObject* parent_ = nullptr;
    TGLScene* scene_ = nullptr;
    std::vector<std::unique_ptr<TGLBaseSceneObject>> children_;
    bool visible_ = true;
    int32_t updateLevel_ = 0;
    bool showAxes_ = false;
    bool recomputing_ = false;
    TGLObjectsSorting objectsSorting_ = osInherited;
    TGLVisibilityCulling visibilityCulling_ = vcInherited;
    // A TGLBehaviours and a TGLObjectEffects, made by Behaviours() and Effects().
    std::unique_ptr<TGLObjectItems> behaviours_;
    std::unique_ptr<TGLObjectItems> effects_;
    float tagFloat_ = 0;
    int tag_ = 0;
};

// A scene object with a material of its own.
class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;

    TGLMaterial* Material() const { return material_.get(); }
    // Copies the given material.
    void SetMaterial(const TGLMaterial* value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }

    bool Blended() const override;
    const TGLMaterial* OwnMaterial() const override { return material_.get(); }
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void PrefetchRenderData() const override;
    void DestroyHandle() override;
    void Loaded() override;
    void Assign(const TPersistent* source) override;

protected:
    // Draws the geometry inside the material's passes (or once when materials are ignored).
    void DrawWithMaterial(TRenderContextInfo& rci);

private:
    std::unique_ptr<TGLMaterial> material_;
    std::string hint_;
};

// A scene object that draws without applying its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
};

// An immaterial object that can ignore the camera's position or orientation.
class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;

    TGLCameraInvarianceMode CamInvarianceMode() const { return camInvarianceMode_; }
    void SetCamInvarianceMode(TGLCameraInvarianceMode value);

    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

private:
    TGLCameraInvarianceMode camInvarianceMode_ = cimNone;
};

// The common drawable: a scene object that applies its material.
class TGLSceneObject : public TGLCustomSceneObject {
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
};

// One of the two roots of a scene. It draws nothing and never contributes its matrix to
// its children's absolute matrices. Only a scene may own one: the scene is its owner, and
// none is an assertion failure.
class TGLSceneRootObject : public TGLBaseSceneObject {
public:
    explicit TGLSceneRootObject(TGLScene* scene);
    bool IsSceneRoot() const override { return true; }
};

// The eight OpenGL light slots of a scene; slot i is GL_LIGHT0 + i.
using TGLLightTable = std::array<TGLSceneLight*, 8>;

// Owns an object tree under two roots, keeps the light table of that tree, knows the
// buffers that show it and runs the render pass for them.
class TGLScene : public TGLUpdateAbleComponent {
public:
    explicit TGLScene(TComponent* owner);
    ~TGLScene() override;

    TGLSceneRootObject* ObjectRoot() const { return objectRoot_.get(); }
    TGLSceneRootObject* CameraRoot() const { return cameraRoot_.get(); }
    TGLContext* BaseContext() const { return baseContext_; }
    const TGLLightTable& Lights() const { return lights_; }
    // The buffers registered, in order of registration.
    std::vector<TGLSceneBuffer*> Buffers() const;
    TGLSceneBuffer* CurrentBuffer() const { return currentBuffer_; }
    TGLBaseSceneObject* RenderedObject() const { return renderedObject_; }
    void SetRenderedObject(TGLBaseSceneObject* value) { renderedObject_ = value; }
    TGLCamera* CurrentCamera() const { return currentCamera_; }
    void SetCurrentCamera(TGLCamera* value) { currentCamera_ = value; }

    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    // osInherited stores osRenderBlendedLast.
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
    // vcInherited stores vcNone.
    void SetVisibilityCulling(TGLVisibilityCulling value);
    // Published for the form; the scene does not fire it.
    TGLProgressEvent OnProgress;

    // Light table.
    void AddLight(TGLSceneLight* light);
    void RemoveLight(TGLSceneLight* light);
    // Every light source of the subtree, its root included, depth first.
    void AddLights(TGLBaseSceneObject* subtree);
    void RemoveLights(TGLBaseSceneObject* subtree);
    // Loads the light table into OpenGL's lights (the camera's view is on the model-view),
    // switching them on and off through the cache.
    void SetupLights(int maxLights, TGLStateCache& cache);

    // Buffers: a scene buffer registers itself on its first frame.
    void AddBuffer(TGLRenderTarget* buffer);
    void RemoveBuffer(TGLRenderTarget* buffer);

    void BeginUpdate();
    // Fails an assertion when no update is open.
    void EndUpdate();
    bool IsUpdating() const;
    void SignalChange(TObject* Sender) override;

    // Hands a time step to the object tree, then to the cameras.
    void Progress(double deltaTime, double newTime);
    // Renders baseObject (the object root when none) for the buffer that filled rci (its
    // Buffer, its Target, the camera, the viewport, the state cache and the modes of the pass).
    void RenderPass(TRenderContextInfo& rci, TGLBaseSceneObject* baseObject);
    // The nearest visible object the ray hits, or none; point and normal are optional.
    virtual TGLBaseSceneObject* RayCast(const TVector& rayStart, const TVector& rayVector,
                                        TVector* intersectPoint = nullptr, TVector* intersectNormal = nullptr);

    // The object root's children, then the camera root's.
    std::vector<TGLBaseSceneObject*> GetChildren() const;

private:
    void RayCastChildren(TGLBaseSceneObject* parent, const TVector& rayStart, const TVector& rayVector,
                         TVector* intersectPoint, TVector* intersectNormal, float& best,
                         TGLBaseSceneObject*& result);

    std::unique_ptr<TGLSceneRootObject> objectRoot_;
    std::unique_ptr<TGLSceneRootObject> cameraRoot_;
    TGLContext* baseContext_ = nullptr;
    TGLLightTable lights_{};
    std::vector<TGLRenderTarget*> buffers_;
    TGLSceneBuffer* currentBuffer_ = nullptr;
    TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
    TGLVisibilityCulling visibilityCulling_ = vcNone;
    TGLBaseSceneObject* renderedObject_ = nullptr;
    TGLCamera* currentCamera_ = nullptr;
    int32_t updateLevel_ = 0;
    bool destroying_ = false;
};

} // namespace vornek
