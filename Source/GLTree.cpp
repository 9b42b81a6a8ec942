/*
 * Grows a binary tree of tapering tubes from a seed and a set of proportions, then draws the tubes
 * as triangle strips and the branch ends as leaf quads. Growth appends to shared vertex and index
 * lists, so they must be empty before GrowAll runs. Most shape setters only clear the lists and
 * mark a rebuild, which the next BuildGeometry or ComputeExtents carries out; a new seed and the
 * end of loading grow at once. Random values live in a separate tree of noise nodes that outlasts
 * the geometry, so a changed proportion reshapes the same tree instead of producing another one.
 */
#include "GLTree.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Base/RandomGenerator.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLState.h"
#include "XOpenGL.h"

namespace vornek {

namespace {

const bool classRegistered = [] {
    RegisterSceneObjectClass<TGLTree>("TGLTree");
    return true;
}();

// One strip: the pairs (a[i], b[i]) of two rings in ring order.
void AddStrip(TIntegerList& indices, const TIntegerList& a, const TIntegerList& b)
{
    // Both rings hold facets + 1 entries, so each strip adds 2 * (facets + 1) indices. Draw splits
    // the index list by that fixed length, so a strip of another size would shift all the strips
    // after it.
    for (int i = 0; i < a.Count(); ++i)
        indices.Add(a[i], b[i]);
}

// The w of v decides the meaning: 1 transforms a point, 0 a direction that ignores the matrix's
// translation.
TAffineVector TransformedXYZ(const TVector& v, const TMatrix& m) { return V3Make(V4Transform(v, m)); }

// Closes the passes of a material drawn once: a pass the material still asks for is not drawn,
// but its shader must be left inactive for the next application.
void UnapplySinglePass(TGLLibMaterial* lib, TRenderContextInfo& rci)
{
    while (lib->Unapply(rci)) {
    }
}

} // namespace

// TGLTreeBranchNoise

TGLTreeBranchNoise::TGLTreeBranchNoise() : value_(static_cast<float>(RandomReal())) {}

// The node is made on first request and its constructor draws from the shared random sequence.
// Later growths get the same node back, and with it the same value.
TGLTreeBranchNoise* TGLTreeBranchNoise::LeftNoise()
{
    if (!left_)
        left_ = std::make_unique<TGLTreeBranchNoise>();
    return left_.get();
}

TGLTreeBranchNoise* TGLTreeBranchNoise::RightNoise()
{
    if (!right_)
        right_ = std::make_unique<TGLTreeBranchNoise>();
    return right_.get();
}

// TGLTreeBranch

TGLTreeBranch::TGLTreeBranch(TGLTreeBranches* owner, TGLTreeBranch* parent) : owner_(owner), parent_(parent) {}

TGLTreeBranch::~TGLTreeBranch() = default;

// Appends one vertex, normal and texture coordinate per step, so that a single index serves all
// three lists, and stores the vertex indices in ring. The last point repeats the position of the
// first because the texture needs both 0 and 1 at the seam: four facets give five points at 0,
// 0.25, 0.5, 0.75 and 1.
void TGLTreeBranch::AddRing(TIntegerList& ring, float radius, float scale, float z, float t)
{
    TAffineVectorList& vertices = owner_->Vertices();
    const TSingleList& sines = owner_->SinTable();
    const TSingleList& cosines = owner_->CosTable();
    const int facets = sines.Count() - 1;
    for (int i = 0; i <= facets; ++i) {
        const float c = cosines[i];
        const float s = sines[i];
        ring.Add(vertices.Add(TransformedXYZ({c * radius * scale, s * radius * scale, z, 1}, matrix_)));
        owner_->Normals().Add(TransformedXYZ({c, s, 0, 0}, matrix_));
        owner_->TexCoords().Add(static_cast<float>((1.0 / facets) * i), t, 0.0f);
    }
}

// Works in the branch's own frame, along z from radius to 1 - radius; matrix carries the position,
// direction and scale gathered from the ancestors. The order is own rings, then children, then
// strips, since the joining strips need the lower rings that the children create while growing.
void TGLTreeBranch::Grow(TGLTreeBranchNoise* noise, const TMatrix& matrix, float t, float twist, int level)
{
    VORNEK_ASSERT_MSG(owner_, "Incorrect use of TGLTreeBranch");
    TGLTree* tree = owner_->Tree();
    VORNEK_ASSERT_MSG(tree, "Incorrect use of TGLTreeBranches");

    matrix_ = matrix;
    const float radius = tree->BranchRadius();
    const float angle = tree->BranchAngle();
    const float bias = tree->BranchAngleBias();
    lowerRing_.Clear();
    upperRing_.Clear();

    // Twist adds up in degrees along the way from the root: with a BranchTwist of 20, the root
    // uses 20, its children 40 and theirs 60.
    const float tw = static_cast<float>(twist + static_cast<double>(tree->BranchTwist()));
    // Both children's values are fetched before either child grows: the draw order depends on it.
    TGLTreeBranchNoise* leftNoise = noise->LeftNoise();
    TGLTreeBranchNoise* rightNoise = noise->RightNoise();

    // BranchAngle splits the growth between the children and must lie within 0 to 1 for both
    // square roots to exist. Without noise the squares of the two scales add up to 1. An angle of
    // 0.3 and a bias of 1 give the left child scale 0.837 and 27 degrees, the right one 0.548 and
    // -63 degrees, so the thicker child bends less. A noise value of 1/3 is neutral, as 0.3 / 3 -
    // 0.1 is 0.
    const float rL = static_cast<float>((0.3 * leftNoise->Value() - 0.1) * tree->BranchNoise());
    const float sL = ClampFloat(static_cast<float>(std::sqrt(1.0 - angle) + rL), 0, 1);
    const float aL = static_cast<float>(angle * 90.0 * bias);
    const float rR = static_cast<float>((0.3 * rightNoise->Value() - 0.1) * tree->BranchNoise());
    const float sR = ClampFloat(static_cast<float>(std::sqrt(static_cast<double>(angle)) + rR), 0, 1);
    const float aR = static_cast<float>((1.0 - angle) * -90.0 * bias);
    // The top ring is sized for the larger child, so the tube tapers towards it.
    const float sTop = LargerOf(sL, sR);

    AddRing(lowerRing_, radius, 1, radius, t);
    // With a radius of 0.1 the rings of the root lie at t = 0 and 0.8, and its children start at
    // 1.
    t = static_cast<float>(t + 1.0 - 2.0 * radius);
    AddRing(upperRing_, radius, sTop, 1 - radius, t);
    // The children start one texture row above this branch's lower ring.
    t = static_cast<float>(t + 2.0 * radius);

    double sw, cw;
    SinAndCos(DegreesToRadians(static_cast<double>(tw)), sw, cw);
    // The bending axis lies in the xy plane and turns with the twist; at 0 degrees it is the y
    // axis.
    const TAffineVector axis{static_cast<float>(sw), static_cast<float>(cw), 0};
    // The root reads its own flag, deeper branches that of their parent. The result changes only
    // the left child's angle and the flag handed to that child.
    const bool leader = (level == 0 || !parent_) ? centralLeaderFlag_ : parent_->centralLeaderFlag_;

    float leftAngle = DegreesToRadians(aL);
    if (leader)
        leftAngle *= tree->CentralLeaderBias();
    // The factors apply from left to right: shrink, bend, move up along z, then enter this
    // branch's frame. Positive noise enlarges the child and also attaches it lower.
    const TMatrix leftFrame =
        MatMul(MatMul(MatScaling(TAffineVector{sL, sL, sL}), MatAxisAngle(axis, leftAngle)),
               MatMul(MatTranslation(TAffineVector{0, 0, static_cast<float>((1.0 - rL) * tree->BranchSize())}), matrix));
    const TMatrix rightFrame =
        MatMul(MatMul(MatScaling(TAffineVector{sR, sR, sR}), MatAxisAngle(axis, DegreesToRadians(aR))),
               MatMul(MatTranslation(TAffineVector{0, 0, static_cast<float>((1.0 - rR) * tree->BranchSize())}), matrix));

    // Levels count from 0, so a depth of 1 is a root with two leaves. A child beyond the depth or
    // thinner than the threshold becomes a leaf in the same frame.
    const bool deeper = level + 1 < tree->Depth();
    if (deeper && sL >= tree->LeafThreshold()) {
        left_ = std::make_unique<TGLTreeBranch>(owner_, this);
        // Set before Grow, because the child's own children read it while they grow.
        left_->centralLeaderFlag_ = leader && sL >= sR;
        left_->Grow(leftNoise, leftFrame, t, tw, level + 1);
    } else {
        tree->Leaves()->AddLeaf(leftFrame);
    }
    if (deeper && sR >= tree->LeafThreshold()) {
        right_ = std::make_unique<TGLTreeBranch>(owner_, this);
        right_->Grow(rightNoise, rightFrame, t, tw, level + 1);
    } else {
        tree->Leaves()->AddLeaf(rightFrame);
    }

    TIntegerList& indices = owner_->Indices();
    // One strip for the tube itself and one for each grown child, bridging the gap from this top
    // ring to the child's lower ring. A leaf needs no bridge.
    AddStrip(indices, upperRing_, lowerRing_);
    if (right_)
        AddStrip(indices, right_->lowerRing_, upperRing_);
    if (left_)
        AddStrip(indices, left_->lowerRing_, upperRing_);
}

// TGLTreeBranches

TGLTreeBranches::TGLTreeBranches(TGLTree* owner) : tree_(owner) {}

TGLTreeBranches::~TGLTreeBranches() = default;

void TGLTreeBranches::GrowAll()
{
    VORNEK_ASSERT_MSG(tree_, "Incorrect use of TGLTreeBranches");
    // Restarts the sequence so that noise nodes created during this growth draw repeatable values.
    // Nodes that already exist keep theirs and draw nothing.
    RandomState = static_cast<uint32_t>(tree_->Seed());
    const int facets = tree_->BranchFacets();
    for (int i = 0; i <= facets; ++i) {
        const float f = static_cast<float>((1.0 / facets) * i);
        sinTable_.Add(static_cast<float>(std::sin(2 * M_PI * f)));
        cosTable_.Add(static_cast<float>(std::cos(2 * M_PI * f)));
    }

    root_ = std::make_unique<TGLTreeBranch>(this, nullptr);
    root_->SetCentralLeaderFlag(tree_->CentralLeader());
    root_->Grow(tree_->Noise(), IdentityMatrix, 0, 0, 0);

    // The root's base ring goes into the plane z = 0.
    TAffineVectorList& leafVertices = tree_->Leaves()->Vertices();
    // The root's lower ring was made at z = radius. Leaves move by the same amount, or they would
    // come off their branches.
    const TAffineVector down{0, 0, -tree_->BranchRadius()};
    vertices_.OffsetAll(down);
    leafVertices.OffsetAll(down);
    if (tree_->AutoCenter()) {
        TAffineVector min, max;
        // This does not start another growth, because the vertex list already holds the root's
        // rings. A z range of 0 to 3 gives a shift of -1.5.
        tree_->ComputeExtents(min, max);
        const TAffineVector shift = V3Scale(V3Add(min, max), -0.5f);
        vertices_.OffsetAll(shift);
        leafVertices.OffsetAll(shift);
    }
    tree_->InvalidateDimensions();
}

void TGLTreeBranches::Draw(TRenderContextInfo& rci)
{
    TGLLibMaterial* lib = tree_ ? tree_->FindMaterial(tree_->BranchMaterialName()) : nullptr;
    if (lib)
        lib->Apply(rci);
    glVertexPointer(3, GL_FLOAT, 0, vertices_.List());
    glNormalPointer(GL_FLOAT, 0, normals_.List());
    xglTexCoordPointer(3, GL_FLOAT, 0, texCoords_.List());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // The strip length of the growth that made the indices.
    const int n = 2 * sinTable_.Count();
    // Each strip has two indices per table entry: five facets give n = 12, so 36 indices make
    // three strips. Before the first growth the tables are empty and nothing is drawn.
    const int strips = n > 0 ? indices_.Count() / n : 0;
    // Drawn again for as long as the material asks for another pass.
    do {
        for (int k = 0; k < strips; ++k)
            glDrawElements(GL_TRIANGLE_STRIP, n, GL_UNSIGNED_INT, indices_.List() + k * n);
    } while (lib && lib->Unapply(rci));

    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The sine tables go too, since GrowAll appends to them. Releasing the root frees the whole branch
// tree, while the noise stays with the TGLTree.
void TGLTreeBranches::ClearGeometry()
{
    sinTable_.Clear();
    cosTable_.Clear();
    vertices_.Clear();
    normals_.Clear();
    texCoords_.Clear();
    indices_.Clear();
    root_.reset();
}

// TGLTreeLeaves

TGLTreeLeaves::TGLTreeLeaves(TGLTree& owner) : tree_(owner) {}

void TGLTreeLeaves::AddLeaf(const TMatrix& matrix)
{
    ++leafCount_;
    // The count sets the turn, 0.1 for the first leaf and 1.0 for the tenth, so neighbouring
    // leaves do not lie parallel. The translation is taken out meanwhile so that only the axes are
    // turned and normalized.
    const int n = leafCount_;
    TMatrix m = matrix;
    const TVector translation = m[3];
    m[3] = OriginPoint4;
    m = MatRotateOwnZ(m, static_cast<float>(n / 10.0));
    // Removes the child's scale: leaves keep their absolute size.
    MatOrthonormalize(m);
    m[3] = translation;

    const float l = tree_.LeafSize();
    // A square of side 2 * l in the local yz plane, its lower edge centred on the branch end. It
    // faces along x, hence the single normal for four vertices.
    vertices_.Add(TransformedXYZ({0, -l, 0, 1}, m));
    vertices_.Add(TransformedXYZ({0, l, 0, 1}, m));
    vertices_.Add(TransformedXYZ({0, l, 2 * l, 1}, m));
    vertices_.Add(TransformedXYZ({0, -l, 2 * l, 1}, m));
    normals_.Add(TransformedXYZ(XAxis4, m));
    texCoords_.Add(TAffineVector{1, 0, 0}, TAffineVector{0, 0, 0}, TAffineVector{0, 1, 0});
    texCoords_.Add(TAffineVector{1, 1, 0});
}

void TGLTreeLeaves::Draw(TRenderContextInfo& rci)
{
    TGLLibMaterial* lib = tree_.FindMaterial(tree_.LeafMaterialName());
    if (lib)
        lib->Apply(rci);
    glEnableClientState(GL_VERTEX_ARRAY);
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices_.List());
    xglTexCoordPointer(3, GL_FLOAT, 0, texCoords_.List());

    const int leaves = normals_.Count();
    for (int k = 0; k < leaves; ++k) {
        // Normals are kept per leaf, not per vertex, so they are sent by hand instead of through a
        // normal array.
        glNormal3fv(normals_[k].data());
        glDrawArrays(GL_QUADS, 4 * k, 4);
    }
    // With equal names the front material stays applied for both sides and is closed once at the
    // end. Otherwise it must be closed before the back material is applied.
    if (tree_.LeafMaterialName() != tree_.LeafBackMaterialName()) {
        if (lib)
            UnapplySinglePass(lib, rci);
        lib = tree_.FindMaterial(tree_.LeafBackMaterialName());
        if (lib)
            lib->Apply(rci);
    }
    // The same quads again, wound the other way, show their other side.
    rci.StateCache->InvertFrontFace();
    for (int k = 0; k < leaves; ++k) {
        const TAffineVector back = V3Negate(normals_[k]);
        glNormal3fv(back.data());
        glDrawArrays(GL_QUADS, 4 * k, 4);
    }
    rci.StateCache->InvertFrontFace();

    glDisableClientState(GL_VERTEX_ARRAY);
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (lib)
        UnapplySinglePass(lib, rci);
}

void TGLTreeLeaves::ClearGeometry()
{
    vertices_.Clear();
    normals_.Clear();
    texCoords_.Clear();
    // The count has to restart, or the same leaves would be turned differently at the next growth.
    leafCount_ = 0;
}

// TGLTree

TGLTree::TGLTree(TComponent* owner)
    : TGLImmaterialSceneObject(owner),
      leaves_(std::make_unique<TGLTreeLeaves>(*this)),
      branches_(std::make_unique<TGLTreeBranches>(this)),
      noise_(std::make_unique<TGLTreeBranchNoise>())
{
    // The library materials are applied inside the compiled geometry, out of the state cache's
    // sight when the list is replayed: the cache must forget what they set.
    SetStyleFlag(sfResetStates, true);
}

TGLTree::~TGLTree() = default;

template <class T>
void TGLTree::SetGeometric(T& field, T value)
{
    // An unchanged value costs nothing. A changed one discards the geometry but keeps the noise.
    if (StoreChanged(field, value))
        ScheduleRebuild();
}

// The cap matters because every level can double the branches: a depth of 10 allows up to 1024
// leaves.
void TGLTree::SetDepth(int value) { SetGeometric(depth_, std::min(value, MaxDepth)); }
// At least 1, because the ring code divides by the facet count.
void TGLTree::SetBranchFacets(int value) { SetGeometric(branchFacets_, std::max(value, 1)); }
void TGLTree::SetLeafSize(float value) { SetGeometric(leafSize_, value); }
void TGLTree::SetBranchSize(float value) { SetGeometric(branchSize_, value); }
void TGLTree::SetBranchNoise(float value) { SetGeometric(branchNoise_, value); }
void TGLTree::SetBranchAngleBias(float value) { SetGeometric(branchAngleBias_, value); }
void TGLTree::SetBranchAngle(float value) { SetGeometric(branchAngle_, value); }
void TGLTree::SetBranchTwist(float value) { SetGeometric(branchTwist_, value); }
void TGLTree::SetBranchRadius(float value) { SetGeometric(branchRadius_, value); }
void TGLTree::SetLeafThreshold(float value) { SetGeometric(leafThreshold_, value); }
void TGLTree::SetCentralLeaderBias(float value) { SetGeometric(centralLeaderBias_, value); }
void TGLTree::SetCentralLeader(bool value) { SetGeometric(centralLeader_, value); }
void TGLTree::SetAutoCenter(bool value) { SetGeometric(autoCenter_, value); }

void TGLTree::SetSeed(int value)
{
    if (StoreChanged(seed_, value))
        Regrow();
}

void TGLTree::SetMaterialLibrary(TGLMaterialLibrary* value)
{
    if (value == materialLibrary_)
        return;
    if (materialLibrary_)
        materialLibrary_->RemoveFreeNotification(this);
    materialLibrary_ = value;
    if (materialLibrary_)
        materialLibrary_->FreeNotification(this);
    // Materials do not affect the shape, so the grown geometry stays and only the structure change
    // is signalled.
    SignalStructureChange();
}

void TGLTree::SetMaterialName(std::string& field, const std::string& value)
{
    StoreAndSignalStructure(*this, field, value);
}

void TGLTree::SetLeafMaterialName(const std::string& value) { SetMaterialName(leafMaterialName_, value); }
void TGLTree::SetLeafBackMaterialName(const std::string& value) { SetMaterialName(leafBackMaterialName_, value); }
void TGLTree::SetBranchMaterialName(const std::string& value) { SetMaterialName(branchMaterialName_, value); }

void TGLTree::ClearGeometry()
{
    leaves_->ClearGeometry();
    branches_->ClearGeometry();
}

void TGLTree::ScheduleRebuild()
{
    // A pending rebuild means the lists are already empty and the change has been signalled, so a
    // run of setters costs one growth.
    if (rebuildPending_)
        return;
    ClearGeometry();
    rebuildPending_ = true;
    SignalStructureChange();
}

void TGLTree::Regrow()
{
    ClearGeometry();
    noise_.reset();
    // Seeded before the root node is made, since its constructor draws a value. GrowAll then seeds
    // again for the nodes below it.
    RandomState = static_cast<uint32_t>(seed_);
    noise_ = std::make_unique<TGLTreeBranchNoise>();
    rebuildPending_ = false;
    branches_->GrowAll();
    SignalStructureChange();
}

void TGLTree::ComputeExtents(TAffineVector& min, TAffineVector& max)
{
    // Empty lists mean that a setter has discarded the geometry, so it is grown here instead of
    // waiting for the next drawing. Clearing the flag keeps BuildGeometry from appending a second
    // tree.
    if (branches_->Vertices().Count() == 0) {
        branches_->GrowAll();
        rebuildPending_ = false;
    }
    auto box = [](const TAffineVectorList& list, TAffineVector& lo, TAffineVector& hi) {
        lo = hi = NullVector3;
        if (list.Count() > 0)
            list.Bounds(lo, hi);
    };
    TAffineVector leafMin, leafMax, branchMin, branchMax;
    box(leaves_->Vertices(), leafMin, leafMax);
    box(branches_->Vertices(), branchMin, branchMax);
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min({leafMin[i], leafMax[i], branchMin[i], branchMax[i]});
        max[i] = std::max({leafMin[i], leafMax[i], branchMin[i], branchMax[i]});
    }
}

TGLLibMaterial* TGLTree::FindMaterial(const std::string& name) const
{
    // Null covers a missing library and an empty name alike; callers then draw without applying a
    // material.
    return materialLibrary_ && !name.empty() ? materialLibrary_->FindLibMaterial(name) : nullptr;
}

void TGLTree::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // Textures are made ready before the base call, ahead of BuildGeometry and the materials it
    // applies.
    for (const std::string* name : {&branchMaterialName_, &leafMaterialName_, &leafBackMaterialName_})
        if (TGLLibMaterial* lib = FindMaterial(*name))
            lib->PrepareTextures();
    TGLImmaterialSceneObject::RenderContent(rci, drawSelf, drawChildren);
}

void TGLTree::BuildGeometry(TRenderContextInfo& rci)
{
    if (rebuildPending_) {
        branches_->GrowAll();
        rebuildPending_ = false;
    }
    branches_->Draw(rci);
    leaves_->Draw(rci);
}

TVector TGLTree::UnscaledHalfExtents() const
{
    // A negative or NaN first component marks the cache as unset; the negated test catches both.
    if (!(dimensionsCache_[0] >= 0)) {
        TAffineVector min, max;
        // Growing on demand belongs to the cached computation, as in the render path.
        const_cast<TGLTree*>(this)->ComputeExtents(min, max);
        // The box is symmetric about the origin, so the farther side counts: a z range of 0 to 3
        // gives 3, not 1.5.
        for (int i = 0; i < 3; ++i)
            dimensionsCache_[i] = LargerOf(std::fabs(max[i]), std::fabs(min[i]));
        dimensionsCache_[3] = 0;
    }
    return dimensionsCache_;
}

void TGLTree::SignalStructureChange()
{
    InvalidateDimensions();
    TGLImmaterialSceneObject::SignalStructureChange();
}

void TGLTree::Loaded()
{
    TGLImmaterialSceneObject::Loaded();
    // Growth may already have happened while properties were being read, and growing again without
    // clearing would double the geometry.
    ClearGeometry();
    branches_->GrowAll();
    rebuildPending_ = false;
}

void TGLTree::Assign(const TPersistent* source)
{
    // The setters keep the library's free notification in order and schedule at most one rebuild.
    // If the seeds are equal, SetSeed does nothing, and the pending rebuild uses this tree's own
    // noise.
    if (const auto* src = dynamic_cast<const TGLTree*>(source)) {
        SetDepth(src->depth_);
        SetBranchFacets(src->branchFacets_);
        SetLeafSize(src->leafSize_);
        SetBranchSize(src->branchSize_);
        SetBranchNoise(src->branchNoise_);
        SetBranchAngleBias(src->branchAngleBias_);
        SetBranchAngle(src->branchAngle_);
        SetBranchTwist(src->branchTwist_);
        SetBranchRadius(src->branchRadius_);
        SetLeafThreshold(src->leafThreshold_);
        SetCentralLeaderBias(src->centralLeaderBias_);
        SetCentralLeader(src->centralLeader_);
        SetAutoCenter(src->autoCenter_);
        SetMaterialLibrary(src->materialLibrary_);
        SetLeafMaterialName(src->leafMaterialName_);
        SetLeafBackMaterialName(src->leafBackMaterialName_);
        SetBranchMaterialName(src->branchMaterialName_);
        // Last, so that a new seed grows with every other parameter in place.
        SetSeed(src->seed_);
    }
    TGLImmaterialSceneObject::Assign(source);
}

void TGLTree::Notification(TComponent* component, TOperation operation)
{
    // Using the setter also signals the change, so geometry compiled with the library's materials
    // is not kept.
    if (operation == opRemove && component && component == materialLibrary_)
        SetMaterialLibrary(nullptr);
    TGLImmaterialSceneObject::Notification(component, operation);
}

} // namespace vornek
