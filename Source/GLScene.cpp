/*
 * Holds the scene tree (frames, ownership, change signals, display lists, rendering) and the scene
 * with its two roots, light table and buffers. A change marks matrices or the display list stale
 * and is signalled from the object to the scene and on to its buffers; the next render or query
 * rebuilds what it needs. RenderPass prepares OpenGL, RenderObject culls an object and applies its
 * matrix, and RenderContent draws the geometry and goes on to the children through
 * RenderChildObjects. A parent's list owns its children, and the methods that edit the tree also
 * update the light table.
 */
#include "GLScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "GLContext.h"
#include "GLMaterial.h"
#include "GLSelection.h"
#include "GLSilhouette.h"
#include "GLState.h"

namespace vornek {

namespace {

#ifdef VORNEK_CHECK_GL_STATE
// The debug check after an object's render: the cache must agree with OpenGL, and OpenGL must
// report no error. The message names the object and its material, where a stray switch or a
// failing call is most likely to have come from.
void CheckStateAfterRender(const TGLBaseSceneObject& object, const TGLStateCache& cache)
{
    // The material text is put together only after a mismatch, so the usual case costs just the
    // comparison.
    const std::string mismatch = cache.CompareWithGL();
    if (mismatch.empty())
        return;
    std::string material = "no material";
    if (const TGLMaterial* m = object.OwnMaterial()) {
        material = !m->LibMaterialName().empty()
                       ? "library material '" + m->LibMaterialName() + "'"
                       : "own material (blending mode " + std::to_string(int(m->BlendingMode())) + ")";
    }
    throw EOpenGLError("State cache check after " + object.ClassName() + " '" + object.Name() + "' with " +
                       material + ": " + mismatch);
}
#endif

// A function-local static, because registrations run from static initialisers in several files,
// whose order across files is not fixed. Whichever comes first creates the map.
std::map<std::string, TGLSceneObjectClass>& SceneObjectClasses()
{
    static std::map<std::string, TGLSceneObjectClass> classes;
    return classes;
}

// glPushMatrix now, glPopMatrix when the scope ends.
class TMatrixPush {
public:
    TMatrixPush() { glPushMatrix(); }
    ~TMatrixPush() { glPopMatrix(); }
    // A copy would pop the matrix stack a second time.
    TMatrixPush(const TMatrixPush&) = delete;
    TMatrixPush& operator=(const TMatrixPush&) = delete;
};

// Starts loading the cache lines of [data, data + size) without waiting for them; the
// render walk calls it for objects it draws soon, as it reaches one scattered heap
// object after another.
void Prefetch(const void* data, size_t size)
{
    // Example: for 100 bytes starting 60 bytes into a line, the steps touch offsets 0 and 64, in
    // the first and second line, while the last byte lies in the third.
    constexpr size_t LineBytes = 64;
    const auto* bytes = static_cast<const char*>(data);
    // A count known at compile time unrolls; the last byte's line, which the steps miss when
    // the range does not start on a line, comes last.
    for (size_t offset = 0; offset < size; offset += LineBytes)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + size - 1);
}

// Starts loading what the walk reads of an object before it knows its class: the line of
// its class pointer, and the base's own members from the first (the local matrix) to the
// first member a subclass adds (a material, for most). The component fields between the
// two are not read while rendering.
void PrefetchWalkedObject(const TGLBaseSceneObject* object, const void* firstMember)
{
    // Only addresses are computed here; reading a member would wait for the very line being
    // fetched. firstMember must lie inside the object, as the length runs from it to one pointer
    // past the base part.
    __builtin_prefetch(object);
    const auto* begin = static_cast<const char*>(firstMember);
    const auto* end = reinterpret_cast<const char*>(object) + sizeof(TGLBaseSceneObject) + sizeof(void*);
    Prefetch(begin, static_cast<size_t>(end - begin));
}

// A material, its front face and that face's four colours are made one after the other and
// lie next to each other in the heap (with the allocator's header before each): one range
// from the material covers them without waiting on the pointers between them.
constexpr size_t AllocationHeaderBytes = 16;
// Six headers for six allocations: the material, the face and the four colours. If the heap lays
// them out differently the prefetch only loses its use, as it changes no data.
constexpr size_t MaterialBytes =
    sizeof(TGLMaterial) + sizeof(TGLFaceProperties) + 4 * sizeof(TGLColor) + 6 * AllocationHeaderBytes;

// Right axis of a frame for re-orthonormalisation, with the two fallbacks for a
// direction parallel to up.
TAffineVector RightAxis(const TAffineVector& direction, const TAffineVector& up)
{
    // With direction and up both (0, 1, 0) the first product is zero, and Z × up gives (-1, 0, 0).
    // With up along Z that is zero too, and X takes over. The result is not normalised; the caller
    // normalises the vector it derives from it.
    constexpr float Threshold = 1e-5f;
    TAffineVector right = V3Cross(direction, up);
    if (V3Length(right) < Threshold) {
        right = V3Cross(ZAxis3, up);
        if (V3Length(right) < Threshold)
            right = V3Cross(XAxis3, up);
    }
    return right;
}

void MergeBox(TAxisAlignedBox& box, const TAffineVector& p)
{
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], p[i]);
        box.max[i] = std::max(box.max[i], p[i]);
    }
}

// The box around the eight corners of box transformed by m.
TAxisAlignedBox TransformBox(const TAxisAlignedBox& box, const TMatrix& m)
{
    TAxisAlignedBox result;
    // Bits 0, 1 and 2 of corner choose max over min for x, y and z, so corner 5 is (max, min,
    // max). All eight are needed, since a rotation can bring any of them to an extreme. Corner 0
    // starts the box, which keeps the origin out of a box that lies far from it.
    for (int corner = 0; corner < 8; ++corner) {
        const TAffineVector p{(corner & 1) ? box.max[0] : box.min[0], (corner & 2) ? box.max[1] : box.min[1],
                              (corner & 4) ? box.max[2] : box.min[2]};
        const TAffineVector q = V3Transform(p, m);
        if (corner == 0)
            result = {q, q};
        else
            MergeBox(result, q);
    }
    return result;
}

} // namespace

namespace {

// Assign recreates children by class name, so a class that can appear as a child needs an entry
// like these.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLSceneObject>("TGLSceneObject");
    RegisterSceneObjectClass<TGLImmaterialSceneObject>("TGLImmaterialSceneObject");
    RegisterSceneObjectClass<TGLCameraInvariantObject>("TGLCameraInvariantObject");
    return true;
}();

} // namespace

void RegisterSceneObjectClass(const std::string& className, TGLSceneObjectClass cls)
{
    // A second registration under the same name replaces the first.
    SceneObjectClasses()[className] = std::move(cls);
}

// An unknown name gives an empty function object, which callers must test before calling, as
// Assign does.
TGLSceneObjectClass FindSceneObjectClass(const std::string& className)
{
    auto it = SceneObjectClasses().find(className);
    return it == SceneObjectClasses().end() ? TGLSceneObjectClass() : it->second;
}

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLCoordinatesUpdateAbleComponent(owner), localMatrix_(IdentityMatrix)
{
    // The position is a point with w = 1, the others are vectors with w = 0, so a matrix's
    // translation acts on the position alone. The default frame has Z as direction and Y as up.
    position_ = std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 1}, ckPoint);
    direction_ = std::make_unique<TGLCoordinates>(this, TVector{0, 0, 1, 0}, ckVector);
    up_ = std::make_unique<TGLCoordinates>(this, TVector{0, 1, 0, 0}, ckVector);
    scale_ = std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 0}, ckVector);
    angles_ = std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 0}, ckVector);
}

// The order matters. Cameras below go first and hand their children to this object, the scene
// forgets it as the rendered object, it leaves its parent's list, and then the remaining children
// are deleted. Effects, behaviours and the display list outlive the children.
TGLBaseSceneObject::~TGLBaseSceneObject()
{
    DeleteDescendantCameras();
    if (scene_ && scene_->RenderedObject() == this)
        scene_->SetRenderedObject(nullptr);
    // Deleted directly while in a tree: the parent's list lets go of it.
    LeaveTree();
    DeleteChildren();
    effects_.reset();
    behaviours_.reset();
    displayList_.reset();
}

// Frame and matrices.

void TGLBaseSceneObject::RebuildLocalMatrix() const
{
    // With up (0, 1, 0) and direction (0, 0, 1) the product is (1, 0, 0). Elements 0 to 2 are the
    // scaled axes and element 3 is the position, the layout glMultMatrixf reads when given the
    // array as it is. The axes must be perpendicular unit vectors, which CoordsModified sees to.
    const TAffineVector right = V3Cross(up_->Affine(), direction_->Affine());
    const TVector& s = scale_->Vec4();
    localMatrix_[0] = V4Scale(V4MakeDirection(right), s[0]);
    localMatrix_[1] = V4Scale(up_->Vec4(), s[1]);
    localMatrix_[2] = V4Scale(direction_->Vec4(), s[2]);
    localMatrix_[3] = position_->Vec4();
    changes_.Exclude(chLocalMatrix);
    // Both other matrices are derived from the local one, so a rebuild must not leave them marked
    // as fresh.
    changes_.Include(chAbsoluteMatrix);
    changes_.Include(chInverseMatrix);
}

const TMatrix& TGLBaseSceneObject::LocalMatrix() const
{
    if (changes_.Contains(chLocalMatrix))
        RebuildLocalMatrix();
    return localMatrix_;
}

// Climbs the parents recursively up to the first one whose matrix is fresh. Directly below a scene
// root the local matrix already is the absolute one. The returned reference points at storage that
// a later rebuild overwrites, so a caller that needs the old value must copy it.
const TMatrix& TGLBaseSceneObject::AbsoluteMatrix() const
{
    // Both matrices are allocated together by whichever getter runs first: slot 0 is the absolute
    // matrix, slot 1 its inverse.
    if (!absoluteMatrices_)
        absoluteMatrices_ = std::make_unique<std::array<TMatrix, 2>>();
    TMatrix& absolute = (*absoluteMatrices_)[0];
    if (changes_.Contains(chAbsoluteMatrix)) {
        const TMatrix& local = LocalMatrix();
        if (!parent_ || parent_->IsSceneRoot())
            absolute = local;
        else
            MatMulSafe(local, parent_->AbsoluteMatrix(), absolute);
        changes_.Exclude(chAbsoluteMatrix);
        // The inverse is kept under its own flag, so it is worked out again only when somebody
        // asks for it.
        changes_.Include(chInverseMatrix);
    }
    return absolute;
}

const TMatrix& TGLBaseSceneObject::InvAbsoluteMatrix() const
{
    if (!absoluteMatrices_)
        absoluteMatrices_ = std::make_unique<std::array<TMatrix, 2>>();
    TMatrix& inverse = (*absoluteMatrices_)[1];
    if (changes_.Contains(chInverseMatrix)) {
        // As absolute = local · parent, the inverse is the parent's inverse times the local
        // inverse. Without a scale of its own the local part is a rotation and a shift, which
        // MatInverseRigid can invert; scales of the ancestors are contained in the parent's
        // inverse. With a scale the whole absolute matrix is inverted.
        if (scale_->SameAs(TVector{1, 1, 1, 0})) {
            const TMatrix invLocal = MatInverseRigid(LocalMatrix());
            inverse = parent_ ? MatMul(parent_->InvAbsoluteMatrix(), invLocal) : invLocal;
        } else {
            inverse = AbsoluteMatrix();
            MatInverse(inverse);
        }
        changes_.Exclude(chInverseMatrix);
    }
    return inverse;
}

TVector TGLBaseSceneObject::AbsolutePosition() const { return AbsoluteMatrix()[3]; }

TVector TGLBaseSceneObject::UnscaledHalfExtents() const { return {0.5f, 0.5f, 0.5f, 0}; }

TVector TGLBaseSceneObject::HalfExtents() const
{
    TVector h = UnscaledHalfExtents();
    V4MulComponents(h, scale_->Vec4());
    return h;
}

float TGLBaseSceneObject::BoundingSphereRadius() const { return V4Length3(HalfExtents()); }

float TGLBaseSceneObject::BoundingSphereRadiusUnscaled() const { return V4Length3(UnscaledHalfExtents()); }

TAxisAlignedBox TGLBaseSceneObject::HierarchyBox() const
{
    // In the frame the object's own geometry is given in; the caller's transform (the
    // local or absolute matrix) brings in the object's scale.
    const TVector h = UnscaledHalfExtents();
    TAxisAlignedBox box{{-h[0], -h[1], -h[2]}, {h[0], h[1], h[2]}};
    // A child's box comes in the child's own frame, and its local matrix, with its position and
    // scale, brings it into this one. A unit cube moved to x = 2 stretches the box to 2.5 on that
    // side.
    for (const auto& child : children_) {
        const TAxisAlignedBox childBox = TransformBox(child->HierarchyBox(), child->LocalMatrix());
        MergeBox(box, childBox.min);
        MergeBox(box, childBox.max);
    }
    return box;
}

// Splits m into coordinates: the lengths of the first three rows become the scale, and rows 1 and
// 2 become up and direction. TransformationChanged marks the local matrix stale, so the next read
// rebuilds it from these coordinates, with the right axis taken from up × direction.
void TGLBaseSceneObject::AssignMatrix(const TMatrix& m)
{
    localMatrix_ = m;
    direction_->RawSet(V4Normalize3(m[2]));
    up_->RawSet(V4Normalize3(m[1]));
    scale_->AssignVec4(V4Length3(m[0]), V4Length3(m[1]), V4Length3(m[2]), 0);
    position_->RawSet(m[3]);
    TransformationChanged();
}

void TGLBaseSceneObject::SetPosition(const TGLCoordinates* value)
{
    position_->AssignPoint(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates* value)
{
    // A zero vector points nowhere, so it is ignored and the old frame stays.
    if (!V3IsZero(value->Vec4()))
        direction_->AssignDirection(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates* value)
{
    if (!V3IsZero(value->Vec4()))
        up_->AssignDirection(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates* value)
{
    scale_->RawSet(value->Vec4());
    TransformationChanged();
}

// Moving.

void TGLBaseSceneObject::Move(float distance)
{
    // The direction has unit length, so distance counts in units of the parent's frame, whatever
    // this object's own scale.
    position_->AddScaled(direction_->Vec4(), distance);
    TransformationChanged();
}

void TGLBaseSceneObject::Slide(float distance)
{
    // direction × up is the opposite of the local matrix's right axis: in the default frame (0, 0,
    // 1) × (0, 1, 0) is (-1, 0, 0), so a positive distance moves towards -X.
    position_->AddScaled(V4MakeDirection(V3Cross(direction_->Affine(), up_->Affine())), distance);
    TransformationChanged();
}

void TGLBaseSceneObject::Turn(float angle)
{
    {
        // While this is set CoordsModified returns at once, so the pair of vectors is not made
        // perpendicular again while only one of them has been turned.
        TRestoreValue guard(recomputing_, true);
        const float a = DegreesToRadians(angle);
        // A copy, because up_ is modified before direction_ is turned about the same axis.
        const TVector axis = up_->Vec4();
        up_->TurnAbout(axis, a);
        up_->MakeUnit();
        direction_->TurnAbout(axis, a);
        direction_->MakeUnit();
        const TVector& d = direction_->Vec4();
        float t = -RadiansToDegrees(std::atan2(d[0], std::sqrt(d[1] * d[1] + d[2] * d[2])));
        if (d[0] < 0)
            t = d[1] < 0 ? 180 - t : -180 - t;
        angles_->SetComponent(1, t);
    }
    TransformationChanged();
}

float TGLBaseSceneObject::PitchAngle() const { return angles_->X(); }
float TGLBaseSceneObject::TurnAngle() const { return angles_->Y(); }
float TGLBaseSceneObject::RollAngle() const { return angles_->Z(); }

void TGLBaseSceneObject::SetPitchAngle(float value)
{
    SetAngle(0, value, V4MakeDirection(V3Cross(direction_->Affine(), up_->Affine())));
}

void TGLBaseSceneObject::SetTurnAngle(float value) { SetAngle(1, value, up_->Vec4()); }

void TGLBaseSceneObject::SetRollAngle(float value) { SetAngle(2, value, direction_->Vec4()); }

// Turns the frame by the difference to the stored angle and then stores the new one: going from 30
// to 50 rotates by 30 - 50 = -20 degrees. The axis must be the one that belongs to index, as the
// three setters pass it.
void TGLBaseSceneObject::SetAngle(int index, float value, const TVector& axis)
{
    const float stored = angles_->Vec4()[static_cast<size_t>(index)];
    if (value == stored)
        return;
    // While loading, only the number is stored; up and direction stay as they are.
    if (!IsLoading()) {
        TRestoreValue guard(recomputing_, true);
        // Made before up_ and direction_ change, since axis may refer to one of their own vectors.
        const TMatrix m = MatAxisAngle(axis, DegreesToRadians(stored - value));
        up_->RawSet(V4Transform(up_->Vec4(), m));
        up_->MakeUnit();
        direction_->RawSet(V4Transform(direction_->Vec4(), m));
        direction_->MakeUnit();
        TransformationChanged();
    }
    TVector angles = angles_->Vec4();
    angles[static_cast<size_t>(index)] = WrapDegrees(value);
    angles_->RawSet(angles);
}

// Settings.

void TGLBaseSceneObject::SetVisible(bool value)
{
    // Storing an equal value sends no signal, so repeating a setting causes no redraw. The setters
    // below work the same way.
    if (StoreChanged(visible_, value))
        SignalChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool value)
{
    if (StoreChanged(showAxes_, value))
        SignalChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value)
{
    if (StoreChanged(objectsSorting_, value))
        SignalChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value)
{
    if (StoreChanged(visibilityCulling_, value))
        SignalChange(this);
}

bool TGLBaseSceneObject::ContainsPoint(const TVector& point) const
{
    // The inverse also takes out the scale, so q is multiplied by it again before it is compared
    // with the scaled extents. With scale 2, half extents 0.5 and no parent transform, a point at
    // x = 0.9 gives q = 0.45, then 0.9 against 1: inside. A point exactly on the boundary counts
    // as inside.
    const TVector q = V4Transform(point, InvAbsoluteMatrix());
    const TVector d = HalfExtents();
    const TVector& s = scale_->Vec4();
    return !(std::fabs(q[0] * s[0]) > d[0] || std::fabs(q[1] * s[1]) > d[1] || std::fabs(q[2] * s[2]) > d[2]);
}

// Tests the bounding sphere, which reaches out to the corners of the extents, so a hit can lie off
// the visible shape. Both outputs are optional, and a miss writes neither.
bool TGLBaseSceneObject::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                                TVector* intersectNormal)
{
    const TVector centre = AbsolutePosition();
    TVector i1{}, i2{};
    if (RaySphereHit(rayStart, rayVector, centre, BoundingSphereRadius(), i1, i2) <= 0)
        return false;
    if (intersectPoint)
        *intersectPoint = i1;
    if (intersectNormal)
        *intersectNormal = V4Normalize3(V4Sub(i1, centre));
    return true;
}

std::unique_ptr<TGLSilhouette> TGLBaseSceneObject::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    return std::make_unique<TGLSilhouette>(silhouetteParameters);
}

// Change notification.

void TGLBaseSceneObject::BeginUpdate() { ++updateLevel_; }

void TGLBaseSceneObject::EndUpdate()
{
    // Calls nest: with two BeginUpdate calls open, the first EndUpdate only lowers the count, and
    // the second sends one signal, whether or not anything changed.
    VORNEK_ASSERT_MSG(updateLevel_ > 0, "Unbalanced Begin/EndUpdate");
    --updateLevel_;
    if (updateLevel_ == 0)
        SignalChange(this);
}

bool TGLBaseSceneObject::IsUpdating() const { return updateLevel_ > 0 || IsLoading(); }

void TGLBaseSceneObject::MarkSubtreeMatricesStale()
{
    // The early return relies on a rule: where both flags are set, the matrices further down are
    // stale too, because a descendant cannot refresh its own without refreshing this object's. It
    // keeps repeated moves of a large subtree cheap.
    if (changes_.Contains(chAbsoluteMatrix) && changes_.Contains(chInverseMatrix))
        return;
    changes_.Include(chAbsoluteMatrix);
    changes_.Include(chInverseMatrix);
    for (const auto& child : children_)
        child->MarkSubtreeMatricesStale();
}

void TGLBaseSceneObject::TransformationChanged()
{
    // A stale local matrix means that nothing has read it since the last change; the subtree is
    // marked by then, and no further signal goes out.
    if (changes_.Contains(chLocalMatrix))
        return;
    changes_.Include(chLocalMatrix);
    // The descent starts below this object when its own flags were already set.
    if (changes_.Contains(chAbsoluteMatrix) && changes_.Contains(chInverseMatrix)) {
        for (const auto& child : children_)
            child->MarkSubtreeMatricesStale();
    } else {
        MarkSubtreeMatricesStale();
    }
    if (!IsLoading())
        SignalChange(this);
}

void TGLBaseSceneObject::SignalStructureChange()
{
    // Signals once when the list becomes stale and stays quiet until it is compiled again. Objects
    // drawn directly never compile a list, so their flag would stay set and hide later changes;
    // they signal on each call.
    if (!changes_.Contains(chDisplayList)) {
        changes_.Include(chDisplayList);
        SignalChange(this);
    } else if (styleFlags_.Contains(sfDrawDirect)) {
        SignalChange(this);
    }
}

void TGLBaseSceneObject::SignalChange(TObject* Sender)
{
    (void)Sender;
    // Only this object's own update count and loading hold the signal back here; the scene checks
    // its own count. The scene is given this object as sender, whatever was passed in.
    if (scene_ && !IsUpdating())
        scene_->SignalChange(this);
}

void TGLBaseSceneObject::CoordsModified(TGLCoordinates* Sender)
{
    // The corrections below change coordinates that may report back here; the flag cuts that loop.
    if (recomputing_)
        return;
    {
        TRestoreValue guard(recomputing_, true);
        // The vector just set wins and its partner gives way. For direction (0, 0, 1) with up (0,
        // 1, 1), right is (-1, 0, 0), and right × direction turns up into (0, 1, 0). A change of
        // position or scale passes both branches and only marks the matrices.
        if (Sender == direction_.get()) {
            // A zero vector cannot be normalised, so the default axis takes its place.
            if (direction_->LengthXYZ() == 0)
                direction_->RawSet(TVector{0, 0, 1, 0});
            direction_->MakeUnit();
            const TAffineVector right = RightAxis(direction_->Affine(), up_->Affine());
            up_->RawSet(V4MakeDirection(V3Cross(right, direction_->Affine())));
            up_->MakeUnit();
        } else if (Sender == up_.get()) {
            if (up_->LengthXYZ() == 0)
                up_->RawSet(TVector{0, 1, 0, 0});
            up_->MakeUnit();
            const TAffineVector right = RightAxis(direction_->Affine(), up_->Affine());
            direction_->RawSet(V4MakeDirection(V3Cross(up_->Affine(), right)));
            direction_->MakeUnit();
        }
        TransformationChanged();
    }
}

// Tree.

int TGLBaseSceneObject::Index() const
{
    // Searches the parent's list from the front, so the cost grows with the number of siblings.
    // Without a parent the result is -1.
    if (!parent_)
        return -1;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

void TGLBaseSceneObject::SetIndex(int value)
{
    if (!parent_)
        return;
    // DetachChild clears parent_, so the parent is remembered here for the insertion.
    TGLBaseSceneObject* parent = parent_;
    // The value is the final position, counted with the object already taken out: moving A to 2 in
    // A, B, C leaves B, C and then gives B, C, A.
    value = std::clamp(value, 0, parent->Count() - 1);
    if (value == Index())
        return;
    // The scene stays silent during the move and sends one signal at the end.
    if (scene_)
        scene_->BeginUpdate();
    std::unique_ptr<TGLBaseSceneObject> self = parent->DetachChild(this);
    // InsertChild puts the subtree's lights back into the lowest free slots, so a light may come
    // out of this with another number.
    if (scene_)
        scene_->RemoveLights(this);
    parent->InsertChild(value, self.release());
    if (scene_)
        scene_->EndUpdate();
}

// Cuts the link between parent and child and nothing more: lights, scene pointer, handles and
// signals are left to the caller. Null means that child is not in this list.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::DetachChild(TGLBaseSceneObject* child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& p) { return p.get() == child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<TGLBaseSceneObject> owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    return owned;
}

// Serves callers whose object lives on outside the list or is already being destroyed. If the
// pointer went out of scope without the release, it would delete the object.
void TGLBaseSceneObject::LeaveTree()
{
    std::unique_ptr<TGLBaseSceneObject> self = LeaveParent();
    // Not owned by the list any more; whoever owns the object now frees it.
    (void)self.release();
}

void TGLBaseSceneObject::OwnerDestroyed()
{
    // In a tree the parent is the owner: it frees the object through its list.
    if (parent_)
        LeaveParent().reset();
    else
        delete this;
}

std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::LeaveParent()
{
    // Kept in a local, as DetachChild clears parent_ before the parent signals. The removed object
    // still holds its old scene_ afterwards; callers that keep it set a new one.
    TGLBaseSceneObject* parent = parent_;
    if (!parent)
        return nullptr;
    if (parent->scene_)
        parent->scene_->RemoveLights(this);
    std::unique_ptr<TGLBaseSceneObject> owned = parent->DetachChild(this);
    parent->SignalChange(parent);
    return owned;
}

void TGLBaseSceneObject::AttachChild(int index, std::unique_ptr<TGLBaseSceneObject> child)
{
    // Walks from this object up to the root. Finding child on the way would close a loop, and the
    // recursive walks over the tree would never end.
    for (TGLBaseSceneObject* p = this; p; p = p->parent_)
        VORNEK_ASSERT_MSG(p != child.get(), "A scene object cannot be its own descendant");
    index = std::clamp(index, 0, Count());
    // Has to come before the move, which leaves child empty.
    child->parent_ = this;
    children_.insert(children_.begin() + index, std::move(child));
}

void TGLBaseSceneObject::AddChild(TGLBaseSceneObject* child)
{
    if (!child)
        return;
    // Takes over ownership either from the old parent's list or, for an object without a parent,
    // from the caller, who must not delete it any more. A child that is already in this list moves
    // to its end.
    std::unique_ptr<TGLBaseSceneObject> owned =
        child->parent_ ? child->LeaveParent() : std::unique_ptr<TGLBaseSceneObject>(child);
    if (scene_)
        scene_->AddLights(child);
    AttachChild(Count(), std::move(owned));
    // Reaches the whole subtree, and discards its handles when the child comes from another scene.
    child->SetScene(scene_);
    TransformationChanged();
    child->TransformationChanged();
}

void TGLBaseSceneObject::InsertChild(int index, TGLBaseSceneObject* child)
{
    if (!child)
        return;
    std::unique_ptr<TGLBaseSceneObject> owned =
        child->parent_ ? child->LeaveParent() : std::unique_ptr<TGLBaseSceneObject>(child);
    AttachChild(index, std::move(owned));
    // SetScene discards handles only for an object that already had a scene; this also covers one
    // that had none.
    if (child->scene_ != scene_)
        child->DestroyHandles();
    child->SetScene(scene_);
    if (scene_)
        scene_->AddLights(child);
    child->TransformationChanged();
}

TGLBaseSceneObject* TGLBaseSceneObject::AddNewChild(const TGLSceneObjectClass& cls)
{
    // The new object gets the same component owner as this one, while the tree takes it over
    // through AddChild.
    TGLBaseSceneObject* child = cls(Owner()).release();
    AddChild(child);
    return child;
}

TGLBaseSceneObject* TGLBaseSceneObject::AddNewChildFirst(const TGLSceneObjectClass& cls)
{
    TGLBaseSceneObject* child = cls(Owner()).release();
    InsertChild(0, child);
    return child;
}

// Takes child out with its subtree, or with keepChildren leaves its children here. The caller
// receives the object unless a component owner holds it.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::RemoveChild(TGLBaseSceneObject* child, bool keepChildren)
{
    if (!child || child->parent_ != this)
        return nullptr;
    if (scene_)
        scene_->RemoveLights(child);
    if (child->Owner() == this)
        RemoveComponent(child);
    std::unique_ptr<TGLBaseSceneObject> owned = DetachChild(child);
    if (keepChildren) {
        BeginUpdate();
        // Children(0) is asked for each time, because AddChild takes it out of the child's list;
        // the order is kept. Local frames stay as they are, so the kept objects shift if the
        // removed one had a transform. AddChild also brings back their lights, which RemoveLights
        // above took out of the table.
        while (child->Count() > 0)
            AddChild(child->Children(0));
        EndUpdate();
    } else {
        SignalChange(this);
    }
    // Out of the tree the object no longer belongs to the scene.
    child->SetScene(nullptr);
    // A null result therefore has two meanings: child was not in this list, or it was removed and
    // stays with its component owner.
    if (child->Owner()) {
        // Its component owner owns it from now on.
        (void)owned.release();
        return nullptr;
    }
    return owned;
}

void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent)
{
    if (newParent) {
        newParent->AddChild(this);
        return;
    }
    // Leaving the tree ends the parent's ownership, so without a component owner nothing would
    // free the object.
    VORNEK_ASSERT_MSG(!parent_ || Owner(), "Only an owned object can leave the tree by MoveTo");
    // The component owner owns the object from now on.
    LeaveTree();
    SetScene(nullptr);
}

// Deletes the cameras at any depth below this object but keeps what hangs under them, which moves
// up to the camera's parent.
void TGLBaseSceneObject::DeleteDescendantCameras()
{
    // Goes backwards, as the camera's children are appended at the end, past the positions still
    // to visit. They need no visit: the recursive call has already cleared the cameras below them.
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count())
            continue;
        TGLBaseSceneObject* child = Children(i);
        child->DeleteDescendantCameras();
        if (child->IsCamera()) {
            if (scene_)
                scene_->RemoveLights(child);
            // Holding the camera in a local keeps it alive until its children have moved; they
            // would be deleted with it otherwise.
            std::unique_ptr<TGLBaseSceneObject> camera = DetachChild(child);
            while (camera->Count() > 0)
                AddChild(camera->Children(0));
            camera.reset();
        }
    }
}

void TGLBaseSceneObject::DeleteChildren()
{
    DeleteDescendantCameras();
    if (scene_)
        for (const auto& child : children_)
            scene_->RemoveLights(child.get());
    // The child is out of the list and without a parent before it is deleted, so LeaveTree in its
    // destructor finds nothing to do and leaves this list alone.
    while (!children_.empty()) {
        std::unique_ptr<TGLBaseSceneObject> child = std::move(children_.back());
        children_.pop_back();
        child->parent_ = nullptr;
        child.reset();
    }
}

void TGLBaseSceneObject::SetScene(TGLScene* scene)
{
    // Relies on a subtree sharing one scene: if this object already has the right one, the
    // children are not visited.
    if (scene_ == scene)
        return;
    // Has to come before the assignment, so that handles are discarded while scene_ still names
    // the scene they were used in.
    if (scene_)
        DestroyHandles();
    scene_ = scene;
    for (const auto& child : children_)
        child->SetScene(scene);
}

void TGLBaseSceneObject::DestroyHandles()
{
    // DestroyHandle deals with one object and is the place for a subclass to add its own handles;
    // this walk takes it through the subtree.
    for (const auto& child : children_)
        child->DestroyHandles();
    DestroyHandle();
}

void TGLBaseSceneObject::DestroyHandle()
{
    if (displayList_)
        displayList_->Discard();
}

// Streaming.

TComponent* TGLBaseSceneObject::GetParentComponent() const { return parent_; }

void TGLBaseSceneObject::SetParentComponent(TComponent* value)
{
    // The object stays alive: it is added again below or left to its component owner.
    LeaveTree();
    // A scene as parent stands for one of its two roots, chosen by whether the object is a camera.
    // Below another object a camera is added like any other child. Any other value, null included,
    // leaves the object without a scene.
    if (auto* scene = dynamic_cast<TGLScene*>(value)) {
        if (IsCamera())
            scene->CameraRoot()->AddChild(this);
        else
            scene->ObjectRoot()->AddChild(this);
    } else if (auto* object = dynamic_cast<TGLBaseSceneObject*>(value)) {
        object->AddChild(this);
    } else {
        SetScene(nullptr);
    }
}

void TGLBaseSceneObject::Loaded()
{
    TGLCoordinatesUpdateAbleComponent::Loaded();
    // The position must be a point whatever was read in: its w lands in the corner of the local
    // matrix, where 1 is required.
    position_->SetComponent(3, 1);
    if (behaviours_)
        behaviours_->Loaded();
    if (effects_)
        effects_->Loaded();
}

void TGLBaseSceneObject::DefineProperties(TFiler& filer)
{
    TGLCoordinatesUpdateAbleComponent::DefineProperties(filer);
    // The last argument is true only when the list exists and has items; the writer uses the
    // pointer without a check of its own. The reader creates the list first, since it may not
    // exist yet.
    filer.DefineBinaryProperty(
        "BehavioursData",
        [this](TStream& stream) {
            TBinaryReader reader(stream);
            (void)Behaviours(); // made on first access
            behaviours_->ReadFromFiler(reader);
        },
        [this](TStream& stream) {
            TBinaryWriter writer(stream);
            behaviours_->WriteToFiler(writer);
        },
        behaviours_ && behaviours_->Count() > 0);
    filer.DefineBinaryProperty(
        "EffectsData",
        [this](TStream& stream) {
            TBinaryReader reader(stream);
            (void)Effects(); // made on first access
            effects_->ReadFromFiler(reader);
        },
        [this](TStream& stream) {
            TBinaryWriter writer(stream);
            effects_->WriteToFiler(writer);
        },
        effects_ && effects_->Count() > 0);
}

void TGLBaseSceneObject::ProgressStep(const TProgressInfo& info)
{
    // Goes backwards and checks the count again, as a child's step may remove siblings. The
    // children advance before this object's own behaviours and effects, and the OnProgress handler
    // comes last.
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count())
            Children(i)->ProgressStep(info);
    if (behaviours_)
        behaviours_->DoProgress(info);
    if (effects_)
        effects_->DoProgress(info);
    if (OnProgress)
        OnProgress(this, info.deltaTime, info.newTime);
}

// Rendering.

uint32_t TGLBaseSceneObject::EnsureDisplayList(TRenderContextInfo& rci)
{
    // The list is reused only if it has a name and no structure change was marked since it was
    // compiled.
    if (displayList_ && displayList_->Handle() != 0 && !changes_.Contains(chDisplayList))
        return displayList_->Handle();
    changes_.Exclude(chDisplayList);
    if (!displayList_)
        displayList_ = std::make_unique<TGLListHandle>();
    if (displayList_->Handle() == 0) {
        displayList_->Allocate();
        VORNEK_ASSERT(displayList_->Handle() != 0);
    }
    const GLuint name = displayList_->Handle();
    if (!listSwitches_)
        listSwitches_ = std::make_unique<TGLSwitchRecord>();
    TGLStateCache* cache = rci.StateCache;
    if (cache)
        cache->BeginRecording(*listSwitches_);
    // GL_COMPILE records without drawing anything; DrawGeometry draws afterwards by calling the
    // list.
    glNewList(name, GL_COMPILE);
    try {
        BuildGeometry(rci);
    } catch (...) {
        // An open list would swallow the OpenGL calls that follow, so the list and the recording
        // are both closed before the exception goes on.
        glEndList();
        if (cache)
            cache->EndRecording(*listSwitches_);
        throw;
    }
    glEndList();
    if (cache)
        cache->EndRecording(*listSwitches_);
    // Most lists hold geometry alone: without a record the calls have nothing to replay.
    if (listSwitches_->Empty())
        listSwitches_.reset();
    return name;
}

void TGLBaseSceneObject::DrawGeometry(TRenderContextInfo& rci)
{
    // The first child's object was asked for when this one began to render; its material
    // loads while this object's geometry draws.
    if (!children_.empty())
        children_.front()->PrefetchRenderData();
    // While a group list compiles (Amalgamating), the geometry goes straight into that one, as
    // OpenGL does not allow glNewList inside another list.
    if (styleFlags_.Contains(sfDrawDirect) || rci.Amalgamating)
        BuildGeometry(rci);
    else {
        glCallList(EnsureDisplayList(rci));
        // The compile ran with the cache's beliefs of that time; the call leaves what it recorded.
        if (rci.StateCache && listSwitches_)
            rci.StateCache->ReplayList(*listSwitches_);
    }
}

void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, uint16_t pattern)
{
    // Direct OpenGL calls: the attribute stack restores everything changed here.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    if (!rci.IgnoreBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glLineWidth(1);
    glLineStipple(1, pattern);
    // The buffer renders through the scene's current camera.
    const float l = rci.Target ? rci.Target->CameraDepthOfView() : 100;
    glBegin(GL_LINES);
    // Each axis has a dark half towards the negative end and a bright half towards the positive: X
    // red, Y green, Z blue.
    glColor3f(0.5f, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(-l, 0, 0);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(l, 0, 0);
    glColor3f(0, 0.5f, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, -l, 0);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, l, 0);
    glColor3f(0, 0, 0.5f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, -l);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, l);
    glEnd();
    glPopAttrib();
}

// Draws one object with its subtree in its own frame. visible_ is not tested here but in
// RenderChildObjects, so an object handed directly to RenderPass draws even when hidden.
void TGLBaseSceneObject::RenderObject(TRenderContextInfo& rci)
{
    const bool hasChildren = !children_.empty();
    bool drawSelf = true;
    bool drawChildren = hasChildren;
    switch (rci.VisibilityCulling) {
    case vcObjectBased:
        // The sphere covers the object's own extents only, so a miss says nothing about the
        // children; they are still visited and tested one by one.
        drawSelf = styleFlags_.Contains(sfNeverCull) ||
                   !SphereOutsideFrustum(AbsolutePosition(), rci.ClipInfo.Frustum, BoundingSphereRadius());
        break;
    case vcHierarchical: {
        // The frustum is in world space, so the box is taken there too.
        const TAxisAlignedBox box = TransformBox(HierarchyBox(), AbsoluteMatrix());
        // This box includes the descendants, so a miss drops the whole subtree, and sfNeverCull
        // keeps all of it in the walk.
        drawSelf = styleFlags_.Contains(sfNeverCull) || !BoxOutsideFrustum(box.min, box.max, rci.ClipInfo.Frustum);
        drawChildren = drawSelf && hasChildren;
        break;
    }
    // vcInherited arrives here when no level above has chosen a setting; it culls nothing, like
    // vcNone.
    case vcInherited:
    case vcNone:
        break;
    default:
        VORNEK_ASSERT_MSG(false, "Unknown visibility culling option");
    }
    if (!drawSelf && !drawChildren)
        return;
    // The first children load while this object draws.
    if (drawChildren) {
        PrefetchWalkedObject(children_[0].get(), &children_[0]->localMatrix_);
        if (children_.size() > 1)
            PrefetchWalkedObject(children_[1].get(), &children_[1]->localMatrix_);
    }

    // The local matrix stays on OpenGL's stack until the function returns. A culled object with
    // children gets here too, since their frames build on its own.
    TMatrixPush push;
    glMultMatrixf(LocalMatrix()[0].data());
    // In a selection pass the object is named while it draws, so that hits lead back to it.
    TGLSelectionNameScope selectionName(rci.DrawState == dsPicking && rci.Target ? rci.Target->SelectionNames() : nullptr,
                                        this, rci.InsideProxy);
    const bool ignoreDepth = styleFlags_.Contains(sfIgnoreDepth);
    if (drawSelf) {
        // Read from its lowest bit, 0xCCCC gives two pixels off and two on.
        if (showAxes_)
            DrawAxes(rci, 0xCCCC);
        auto drawContent = [&] {
            if (ignoreDepth) {
                // The children draw inside the same bracket, so they too start with the depth test
                // off.
                rci.StateCache->Disable(stDepthTest);
                RenderContent(rci, true, drawChildren);
                rci.StateCache->Enable(stDepthTest);
            } else {
                RenderContent(rci, true, drawChildren);
            }
            if (styleFlags_.Contains(sfResetStates))
                rci.StateCache->ResetCache();
#ifdef VORNEK_CHECK_GL_STATE
            // While a group list compiles, OpenGL executes nothing: there is nothing to compare.
            if (!rci.Amalgamating)
                CheckStateAfterRender(*this, *rci.StateCache);
#endif
        };
        if (effects_ && effects_->Count() > 0) {
            {
                // The pre-effects have a matrix scope of their own, so a transform they leave
                // behind does not shift the content. Content and post-effects share the second
                // scope.
                TMatrixPush pre;
                effects_->RenderPreEffects(rci);
            }
            TMatrixPush post;
            drawContent();
            effects_->RenderPostEffects(rci);
        } else {
            drawContent();
        }
    } else if (ignoreDepth && rci.Target && rci.Target->DepthTest()) {
        rci.StateCache->Disable(stDepthTest);
        RenderContent(rci, false, drawChildren);
        rci.StateCache->Enable(stDepthTest);
    } else {
        RenderContent(rci, false, drawChildren);
    }
}

// The two flags are independent: a culled object still passes on to its children, and a proxy asks
// for its master's geometry without the children.
void TGLBaseSceneObject::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (drawSelf)
        DrawGeometry(rci);
    if (drawChildren)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLBaseSceneObject::PrefetchRenderData() const
{
    if (displayList_)
        Prefetch(displayList_.get(), sizeof(TGLListHandle));
}

void TGLBaseSceneObject::RenderChildObjects(int firstChildIndex, int lastChildIndex, TRenderContextInfo& rci)
{
    if (children_.empty())
        return;
    // While a child draws, the object two places on loads, and the data of the next one
    // (whose object is in the cache by then) follows.
    // The list is checked each time, as a child's rendering may change it.
    const auto prefetchAhead = [this, lastChildIndex](int i) {
        // For i = 0 and lastChildIndex = 4 this fetches child 2's object and child 1's render
        // data; near the end of the range the checks against limit drop what does not exist.
        const size_t limit = std::min(children_.size(), static_cast<size_t>(lastChildIndex) + 1);
        const size_t next = static_cast<size_t>(i) + 1;
        if (next + 1 < limit)
            PrefetchWalkedObject(children_[next + 1].get(), &children_[next + 1]->localMatrix_);
        if (next < limit)
            children_[next]->PrefetchRenderData();
    };
    // Saved here and restored at the end, so this object's setting reaches its descendants but not
    // its siblings.
    const TGLVisibilityCulling savedCulling = rci.VisibilityCulling;
    if (visibilityCulling_ != vcInherited)
        rci.VisibilityCulling = visibilityCulling_;
    if (firstChildIndex == lastChildIndex) {
        TGLBaseSceneObject* child = Children(firstChildIndex);
        if (child->visible_)
            child->RenderObject(rci);
    } else if (firstChildIndex < lastChildIndex) {
        const TGLObjectsSorting savedSorting = rci.ObjectsSorting;
        if (objectsSorting_ != osInherited)
            rci.ObjectsSorting = objectsSorting_;
        // prefetchAhead begins with the child after the current one, so the first child's data is
        // asked for here.
        Children(firstChildIndex)->PrefetchRenderData();
        if (rci.ObjectsSorting == osNone) {
            for (int i = firstChildIndex; i <= lastChildIndex; ++i) {
                TGLBaseSceneObject* child = Children(i);
                prefetchAhead(i);
                if (child->visible_)
                    child->RenderObject(rci);
            }
        } else {
            VORNEK_ASSERT_MSG(rci.ObjectsSorting == osRenderFarthestFirst || rci.ObjectsSorting == osRenderBlendedLast ||
                          rci.ObjectsSorting == osRenderNearestFirst,
                      nullptr);
            const bool blendedOnly = rci.ObjectsSorting == osRenderBlendedLast;
            // Opaque children render as they come and the others are set aside, so each
            // child is asked once; the lists for sorting are made only when there is
            // something to sort.
            std::vector<TGLBaseSceneObject*> objects;
            for (int i = firstChildIndex; i <= lastChildIndex; ++i) {
                TGLBaseSceneObject* child = Children(i);
                prefetchAhead(i);
                if (!child->visible_)
                    continue;
                // In blended-last mode opaque children draw at once in list order, and the blended
                // ones wait to be drawn over them, farthest first. The other two modes collect
                // each visible child, blended or not.
                if (blendedOnly && !child->Blended()) {
                    child->RenderObject(rci);
                } else {
                    // Room for this child and those still to come: with lastChildIndex 9 and i = 7
                    // that is 3, so later additions need no reallocation.
                    if (objects.empty())
                        objects.reserve(static_cast<size_t>(lastChildIndex - i + 1));
                    objects.push_back(child);
                }
            }
            if (!objects.empty())
                RenderSorted(objects, rci);
        }
        rci.ObjectsSorting = savedSorting;
    }
    rci.VisibilityCulling = savedCulling;
}

// Sorts by squared distance to the camera, which orders like the distance itself without a square
// root. Distances 2 and 5 give the keys 5 and 26; the sort is ascending and moves the objects
// along with their keys, so farthest first reads the list from its end.
void TGLBaseSceneObject::RenderSorted(std::vector<TGLBaseSceneObject*>& objects, TRenderContextInfo& rci)
{
    TSingleList keys;
    keys.EnsureCapacity(static_cast<int>(objects.size()));
    for (TGLBaseSceneObject* child : objects) {
        // Keys stay positive: the sort orders keys by their bit patterns, which
        // is the order of the values only for non-negative floats.
        keys.Add(V3DistanceSq(rci.CameraPosition, child->CenterAbsolutePosition()) + 1);
    }
    const int n = keys.Count();
    if (n > 1)
        QuickSortLists(0, n - 1, keys, objects);
    if (rci.ObjectsSorting == osRenderNearestFirst) {
        for (int i = 0; i < n; ++i)
            objects[static_cast<size_t>(i)]->RenderObject(rci);
    } else {
        for (int i = n - 1; i >= 0; --i)
            objects[static_cast<size_t>(i)]->RenderObject(rci);
    }
}

// Copying.

void TGLBaseSceneObject::Assign(const TPersistent* source)
{
    // A source that is not a scene object is left to the component base.
    const auto* src = dynamic_cast<const TGLBaseSceneObject*>(source);
    if (!src) {
        TGLCoordinatesUpdateAbleComponent::Assign(source);
        return;
    }
    // Copying an object onto itself would delete its children before they could be copied.
    if (src == this)
        return;
    DestroyHandles();
    visible_ = src->visible_;
    AssignMatrix(src->LocalMatrix());
    showAxes_ = src->showAxes_;
    objectsSorting_ = src->objectsSorting_;
    visibilityCulling_ = src->visibilityCulling_;
    // AssignMatrix sets position, vectors and scale but no angles, so these are copied separately.
    angles_->RawSet(src->angles_->Vec4());
    DeleteChildren();
    if (scene_)
        scene_->BeginUpdate();
    try {
        // A deep copy: each child is made by the factory registered for its class name and then
        // copies its source through its own Assign, which goes on to the next level. An
        // unregistered class stops the copy with an exception.
        for (const auto& srcChild : src->children_) {
            const TGLSceneObjectClass cls = FindSceneObjectClass(srcChild->ClassName());
            if (!cls)
                throw EConvertAssign(Format("Cannot copy a %s: its class is not registered",
                                            srcChild->ClassName().c_str()));
            AddNewChild(cls)->Assign(srcChild.get());
        }
    } catch (...) {
        // The count must come down on failure too, or the scene would never signal again.
        if (scene_)
            scene_->EndUpdate();
        throw;
    }
    if (scene_)
        scene_->EndUpdate();
    OnProgress = src->OnProgress;
    if (src->behaviours_ && src->behaviours_->Count() > 0) {
        (void)Behaviours();
        behaviours_->AssignItems(*src->behaviours_);
    } else {
        // A source without behaviours also clears those of the target, so none are left over from
        // before the copy. Effects are treated alike below.
        behaviours_.reset();
    }
    if (src->effects_ && src->effects_->Count() > 0) {
        (void)Effects();
        effects_->AssignItems(*src->effects_);
    } else {
        effects_.reset();
    }
    tag_ = src->tag_;
    tagFloat_ = src->tagFloat_;
}

// TGLCustomSceneObject

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner)
    : TGLBaseSceneObject(owner), material_(std::make_unique<TGLMaterial>(this))
{
}

TGLCustomSceneObject::~TGLCustomSceneObject() = default;

void TGLCustomSceneObject::SetMaterial(const TGLMaterial* value)
{
    material_->Assign(value);
    SignalChange(this);
}

// RenderChildObjects asks this to decide whether the object draws at once or waits for the sorted
// group.
bool TGLCustomSceneObject::Blended() const { return material_->IsBlended(); }

void TGLCustomSceneObject::PrefetchRenderData() const
{
    TGLBaseSceneObject::PrefetchRenderData();
    Prefetch(material_.get(), MaterialBytes);
}

void TGLCustomSceneObject::DrawWithMaterial(TRenderContextInfo& rci)
{
    if (Scene())
        Scene()->SetRenderedObject(this);
    // RenderPass turns colour writes off in this mode, so the material's colours would not show
    // and the geometry alone is enough.
    if (rci.IgnoreMaterials) {
        DrawGeometry(rci);
        return;
    }
    // A material may take several passes: while Unapply returns true the geometry is drawn once
    // more, and false ends the loop. Leaving before that would skip the material's clean-up.
    material_->Apply(rci);
    do
        DrawGeometry(rci);
    while (material_->Unapply(rci));
}

void TGLCustomSceneObject::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (drawSelf)
        DrawWithMaterial(rci);
    if (drawChildren)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLCustomSceneObject::DestroyHandle()
{
    TGLBaseSceneObject::DestroyHandle();
    // The material's handles go together with the display list, so a change of scene discards
    // both.
    material_->DiscardHandles();
}

void TGLCustomSceneObject::Loaded() { TGLBaseSceneObject::Loaded(); }

void TGLCustomSceneObject::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCustomSceneObject*>(source)) {
        // Material and hint come first, then the base copies frame, children and the rest. A scene
        // object of another class still gives its base part.
        material_->Assign(src->material_.get());
        hint_ = src->hint_;
    }
    TGLBaseSceneObject::Assign(source);
}

void TGLImmaterialSceneObject::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // Goes past the material step of DrawWithMaterial, so the geometry draws under whatever state
    // is current.
    TGLBaseSceneObject::RenderContent(rci, drawSelf, drawChildren);
}

// TGLCameraInvariantObject

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode value)
{
    if (StoreChanged(camInvarianceMode_, value))
        SignalChange(this);
}

// With a mode set, the matrix accumulated from the parents is replaced, so their frames have no
// effect on this object. RenderObject has already multiplied the local matrix in, hence it is
// applied again after the replacement.
void TGLCameraInvariantObject::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (camInvarianceMode_ == cimNone) {
        TGLImmaterialSceneObject::RenderContent(rci, drawSelf, drawChildren);
        return;
    }
    TMatrixPush push;
    switch (camInvarianceMode_) {
    case cimPosition:
        // Starts again from the buffer's model-view matrix and moves to the camera, so the local
        // position counts from the camera while the axes stay those of the world.
        glLoadMatrixf((*rci.ModelViewMatrix)[0].data());
        glTranslatef(rci.CameraPosition[0], rci.CameraPosition[1], rci.CameraPosition[2]);
        break;
    case cimOrientation:
        // Starts in eye space, where OpenGL looks along -Z. The scale flips Y and Z, so a local z
        // of 5 lands at -5, in front of the camera.
        glLoadIdentity();
        glScalef(1, -1, -1);
        break;
    default:
        VORNEK_ASSERT(false);
    }
    glMultMatrixf(LocalMatrix()[0].data());
    TMatrix modelView;
    // The matrix is read back and pushed onto the buffer's stack, so code that uses
    // rci.ModelViewMatrix works with the one OpenGL has. Target must be set whenever a mode other
    // than cimNone is in force.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView[0].data());
    rci.Target->PushModelViewMatrix(modelView);
    try {
        TGLImmaterialSceneObject::RenderContent(rci, drawSelf, drawChildren);
    } catch (...) {
        // The buffer's stack has no scope guard here, so it is popped by hand on both ways out;
        // OpenGL's own is popped by push.
        rci.Target->PopModelViewMatrix();
        throw;
    }
    rci.Target->PopModelViewMatrix();
}

void TGLCameraInvariantObject::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCameraInvariantObject*>(source))
        camInvarianceMode_ = src->camInvarianceMode_;
    TGLImmaterialSceneObject::Assign(source);
}

// TGLSceneRootObject

TGLSceneRootObject::TGLSceneRootObject(TGLScene* scene) : TGLBaseSceneObject(scene)
{
    VORNEK_ASSERT(scene != nullptr);
    // Drawn directly, so no display list is compiled for a root. Having the scene from the start,
    // the root passes it to each child added below it.
    SetStyleFlag(sfDrawDirect, true);
    SetScene(scene);
}

// TGLScene

bool FirstLightMatrix(const TRenderContextInfo& rci, TMatrix& matrix)
{
    // Slot 0 alone counts: a light in a later slot is not used, even when slot 0 is empty.
    const TGLSceneLight* light = rci.Scene ? rci.Scene->Lights()[0] : nullptr;
    if (!light)
        return false;
    matrix = light->LightObject().AbsoluteMatrix();
    return true;
}

TGLScene::TGLScene(TComponent* owner) : TGLUpdateAbleComponent(owner)
{
    objectRoot_ = std::make_unique<TGLSceneRootObject>(this);
    objectRoot_->SetName("ObjectRoot");
    cameraRoot_ = std::make_unique<TGLSceneRootObject>(this);
    cameraRoot_->SetName("CameraRoot");
}

TGLScene::~TGLScene()
{
    // From here on IsUpdating is true, so taking the tree apart sends no signals to the buffers.
    destroying_ = true;
    objectRoot_->DestroyHandles();
    cameraRoot_.reset();
    // Emptied before the objects are deleted, so no slot is left pointing at a light that is gone.
    lights_.fill(nullptr);
    objectRoot_.reset();
    // Buffers that still know this scene forget it.
    for (TGLRenderTarget* buffer : buffers_)
        buffer->SetRegisteredScene(nullptr);
    buffers_.clear();
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting value)
{
    // The scene is the top level and has nothing to inherit from, so a definite setting takes the
    // place of osInherited.
    if (value == osInherited)
        value = osRenderBlendedLast;
    if (StoreChanged(objectsSorting_, value))
        SignalChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling value)
{
    if (value == vcInherited)
        value = vcNone;
    if (StoreChanged(visibilityCulling_, value))
        SignalChange(this);
}

void TGLScene::AddLight(TGLSceneLight* light)
{
    if (std::find(lights_.begin(), lights_.end(), light) != lights_.end())
        return;
    // Takes the lowest free slot, so slot 2 gives the number GL_LIGHT0 + 2. When the table is full
    // the light gets no slot and SetupLights passes it by.
    for (size_t i = 0; i < lights_.size(); ++i) {
        if (!lights_[i]) {
            lights_[i] = light;
            light->SetLightID(GL_LIGHT0 + static_cast<uint32_t>(i));
            return;
        }
    }
}

void TGLScene::RemoveLight(TGLSceneLight* light)
{
    for (auto& slot : lights_) {
        if (slot == light) {
            slot = nullptr;
            light->SetLightID(0);
        }
    }
}

// Walks the whole subtree, so moving one object also registers the lights nested below it.
// RemoveLights is the counterpart.
void TGLScene::AddLights(TGLBaseSceneObject* subtree)
{
    if (TGLSceneLight* light = subtree->SceneLight())
        AddLight(light);
    for (int i = 0; i < subtree->Count(); ++i)
        AddLights(subtree->Children(i));
}

void TGLScene::RemoveLights(TGLBaseSceneObject* subtree)
{
    if (TGLSceneLight* light = subtree->SceneLight())
        RemoveLight(light);
    for (int i = 0; i < subtree->Count(); ++i)
        RemoveLights(subtree->Children(i));
}

void TGLScene::SetupLights(int maxLights, TGLStateCache& cache)
{
    // Expects the camera's view on top of the matrix stack. Lights in slots from maxLights on are
    // not set up.
    const int n = std::min(static_cast<int>(lights_.size()), maxLights);
    TMatrixPush push;
    for (int i = 0; i < n; ++i) {
        const TGLSceneLight* light = lights_[static_cast<size_t>(i)];
        if (!light) {
            cache.Disable(GLLightState(i));
            continue;
        }
        if (!light->Shining()) {
            // The number less GL_LIGHT0 is the slot index again, as AddLight assigned it.
            cache.Disable(GLLightState(static_cast<int>(light->LightID() - GL_LIGHT0)));
            continue;
        }
        // Back to the camera's view before each light multiplies its own frame.
        glPopMatrix();
        glPushMatrix();
        light->SetupLight(cache);
    }
    // The light numbers past the table are never used.
    // (TMatrixPush pops the camera's view when it goes.)
    for (int i = n; i < maxLights; ++i)
        cache.Disable(GLLightState(i));
}

std::vector<TGLSceneBuffer*> TGLScene::Buffers() const
{
    std::vector<TGLSceneBuffer*> result;
    result.reserve(buffers_.size());
    for (TGLRenderTarget* buffer : buffers_)
        result.push_back(buffer->SceneBuffer());
    return result;
}

void TGLScene::AddBuffer(TGLRenderTarget* buffer)
{
    if (std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end())
        return;
    buffers_.push_back(buffer);
    buffer->SetRegisteredScene(this);
    // The first buffer's context becomes the base, and a later buffer with a different context
    // shares lists with it, so that a display list compiled for one buffer can be called in the
    // other.
    if (!baseContext_)
        baseContext_ = buffers_.front()->RenderingContext();
    if (buffers_.size() > 1 && baseContext_ && buffer->RenderingContext() &&
        buffer->RenderingContext() != baseContext_)
        baseContext_->ShareListsWith(buffer->RenderingContext());
}

void TGLScene::RemoveBuffer(TGLRenderTarget* buffer)
{
    auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
    if (it == buffers_.end())
        return;
    buffers_.erase(it);
    buffer->SetRegisteredScene(nullptr);
    if (currentBuffer_ == buffer->SceneBuffer())
        currentBuffer_ = nullptr;
    // The base may have been the context of the removed buffer, so it is taken again from the
    // first one left.
    baseContext_ = buffers_.empty() ? nullptr : buffers_.front()->RenderingContext();
}

void TGLScene::BeginUpdate() { ++updateLevel_; }

void TGLScene::EndUpdate()
{
    VORNEK_ASSERT(updateLevel_ > 0);
    --updateLevel_;
    if (updateLevel_ == 0)
        SignalChange(this);
}

// Loading and destruction count as updates, so neither sends signals to the buffers.
bool TGLScene::IsUpdating() const { return updateLevel_ > 0 || IsLoading() || destroying_ || IsDestroying(); }

void TGLScene::SignalChange(TObject* Sender)
{
    if (IsUpdating() || buffers_.empty())
        return;
    // A buffer's handler may change the list.
    const std::vector<TGLRenderTarget*> buffers = buffers_;
    for (TGLRenderTarget* buffer : buffers)
        buffer->SceneChanged(Sender);
}

void TGLScene::Progress(double deltaTime, double newTime)
{
    TProgressInfo info;
    info.deltaTime = deltaTime;
    info.newTime = newTime;
    // Objects advance before cameras, so a camera that follows an object sees its position of the
    // same step.
    objectRoot_->ProgressStep(info);
    cameraRoot_->ProgressStep(info);
}

// Renders the tree, or only baseObject with its subtree, between the buffer's InitiatePass and
// WrapUpPass. For a baseObject its own local matrix is applied but not those of its ancestors.
void TGLScene::RenderPass(TRenderContextInfo& rci, TGLBaseSceneObject* baseObject)
{
    renderedObject_ = nullptr;
    currentBuffer_ = rci.Buffer;

    // OpenGL's state may have been changed between passes, so the cache must not go by what it
    // remembers from the last one.
    rci.StateCache->ResetCache();
    rci.InsideProxy = false;
    // A pass without materials writes no colour, while depth can still be written.
    const GLboolean colorWrite = rci.IgnoreMaterials ? GL_FALSE : GL_TRUE;
    glColorMask(colorWrite, colorWrite, colorWrite, colorWrite);

    if (rci.Target)
        rci.Target->InitiatePass(rci);

    (baseObject ? baseObject : objectRoot_.get())->RenderObject(rci);

    // Colour writes are back on before WrapUpPass and for whatever draws after the pass.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (rci.Target)
        rci.Target->WrapUpPass(rci);

    // Leaves a fixed state behind whatever was drawn last, and sets it through the cache so that
    // the cache knows of it.
    rci.StateCache->Disable(stBlend);
    rci.StateCache->Disable(stTexture2D);
    rci.StateCache->Disable(stTextureRect);
    rci.StateCache->Enable(stAlphaTest);
    rci.StateCache->SetAlphaFunc(GL_GREATER, 0);
}

void TGLScene::RayCastChildren(TGLBaseSceneObject* parent, const TVector& rayStart, const TVector& rayVector,
                               TVector* intersectPoint, TVector* intersectNormal, float& best,
                               TGLBaseSceneObject*& result)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TGLBaseSceneObject* child = parent->Children(i);
        // A hidden object takes its subtree out of the search. A visible one that the ray misses
        // does not, as its children may reach beyond it.
        if (!child->Visible())
            continue;
        // The hit goes into locals first, so a farther one cannot overwrite the caller's best
        // result. On equal distances the first object found stays.
        TVector localPoint{}, localNormal{};
        if (child->RayHit(rayStart, rayVector, &localPoint, intersectNormal ? &localNormal : nullptr)) {
            const float d = V3DistanceSq(rayStart, localPoint);
            if (d < best) {
                result = child;
                best = d;
                if (intersectPoint)
                    *intersectPoint = localPoint;
                if (intersectNormal)
                    *intersectNormal = localNormal;
            }
        }
        RayCastChildren(child, rayStart, rayVector, intersectPoint, intersectNormal, best, result);
    }
}

TGLBaseSceneObject* TGLScene::RayCast(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                                      TVector* intersectNormal)
{
    // A squared distance, so hits farther than 1e10 units are not reported. Only objects below the
    // object root are tested, and a miss returns null with both outputs untouched.
    float best = 1e20f;
    TGLBaseSceneObject* result = nullptr;
    RayCastChildren(objectRoot_.get(), rayStart, rayVector, intersectPoint, intersectNormal, best, result);
    return result;
}

std::vector<TGLBaseSceneObject*> TGLScene::GetChildren() const
{
    // Lists only the direct children of the two roots, objects before cameras; deeper levels have
    // to be walked by the caller.
    std::vector<TGLBaseSceneObject*> result;
    for (int i = 0; i < objectRoot_->Count(); ++i)
        result.push_back(objectRoot_->Children(i));
    for (int i = 0; i < cameraRoot_->Count(); ++i)
        result.push_back(cameraRoot_->Children(i));
    return result;
}

} // namespace vornek
