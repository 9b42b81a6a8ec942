// A procedurally grown tree: a binary tree of tubes, each forking into two children or ending
// in two square leaves, shaped by a few numeric parameters and reproducible from a seed. The
// random values that shape it live in a persistent tree of their own that is only replaced
// when the seed changes, so other parameters reshape the same tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/VectorLists.h"
#include "Base/VectorTypes.h"
#include "GLScene.h"

namespace vornek {

class TGLLibMaterial;
class TGLMaterialLibrary;
class TGLTree;
class TGLTreeBranches;

// One node of the random values, mirroring one branch. Each node draws its Value from the
// process-wide generator when it is made; its two children are made (and draw theirs) on
// first request. Owns its children.
class TGLTreeBranchNoise {
public:
    TGLTreeBranchNoise();
    TGLTreeBranchNoise(const TGLTreeBranchNoise&) = delete;
    TGLTreeBranchNoise& operator=(const TGLTreeBranchNoise&) = delete;

    float Value() const { return value_; }
    TGLTreeBranchNoise* LeftNoise();
    TGLTreeBranchNoise* RightNoise();
    // The children made so far, without making them.
    TGLTreeBranchNoise* ExistingLeft() const { return left_.get(); }
    TGLTreeBranchNoise* ExistingRight() const { return right_.get(); }

private:
    float value_;
    std::unique_ptr<TGLTreeBranchNoise> left_;
    std::unique_ptr<TGLTreeBranchNoise> right_;
};

// One branch: its two rings of vertex indices into the owner's lists and the children it
// forked into (none on a side that ended in a leaf). Owns its children.
class TGLTreeBranch {
public:
    // The owner is required for growing; the parent is none for the root.
    TGLTreeBranch(TGLTreeBranches* owner, TGLTreeBranch* parent);
    TGLTreeBranch(const TGLTreeBranch&) = delete;
    TGLTreeBranch& operator=(const TGLTreeBranch&) = delete;
    ~TGLTreeBranch();

    // Grows this branch in frame matrix at texture row t and twist (degrees) of generation
    // level, then its subtree depth first, and appends the strips of the subtree and then
    // its own. Fails an assertion without an owner, or when the owner has no tree.
    void Grow(TGLTreeBranchNoise* noise, const TMatrix& matrix, float t, float twist, int level);

    TGLTreeBranches* Owner() const { return owner_; }
    TGLTreeBranch* Parent() const { return parent_; }
    TGLTreeBranch* Left() const { return left_.get(); }
    TGLTreeBranch* Right() const { return right_.get(); }
    const TMatrix& Matrix() const { return matrix_; }
    const TIntegerList& LowerRing() const { return lowerRing_; }
    const TIntegerList& UpperRing() const { return upperRing_; }
    bool CentralLeaderFlag() const { return centralLeaderFlag_; }
    void SetCentralLeaderFlag(bool value) { centralLeaderFlag_ = value; }

private:
    // Appends one ring of the tube, (c·radius·scale, s·radius·scale, z) in this branch's frame.
    void AddRing(TIntegerList& ring, float radius, float scale, float z, float t);

    TGLTreeBranches* owner_;
    TGLTreeBranch* parent_;
    std::unique_ptr<TGLTreeBranch> left_;
    std::unique_ptr<TGLTreeBranch> right_;
    TMatrix matrix_{};
    TIntegerList lowerRing_;
    TIntegerList upperRing_;
    bool centralLeaderFlag_ = false;
};

// All branch geometry of one tree: ring vertices with normals and texture coordinates
// (s, t, 0), and indices forming triangle strips of 2·(facets + 1) each. Owns the root branch.
class TGLTreeBranches {
public:
    explicit TGLTreeBranches(TGLTree* owner);
    TGLTreeBranches(const TGLTreeBranches&) = delete;
    TGLTreeBranches& operator=(const TGLTreeBranches&) = delete;
    ~TGLTreeBranches();

    // Reseeds the process-wide generator with the tree's Seed and grows the whole tree, leaves
    // included, into cleared geometry. Fails an assertion when there is no tree.
    void GrowAll();
    // Draws the strips with the branch material, as many passes as it asks for.
    void Draw(TRenderContextInfo& rci);
    // Empties every list and frees the branches; the random values stay.
    void ClearGeometry();

    TGLTree* Tree() const { return tree_; }
    TGLTreeBranch* Root() const { return root_.get(); }
    TSingleList& SinTable() { return sinTable_; }
    const TSingleList& SinTable() const { return sinTable_; }
    TSingleList& CosTable() { return cosTable_; }
    const TSingleList& CosTable() const { return cosTable_; }
    TAffineVectorList& Vertices() { return vertices_; }
    const TAffineVectorList& Vertices() const { return vertices_; }
    TAffineVectorList& Normals() { return normals_; }
    const TAffineVectorList& Normals() const { return normals_; }
    TAffineVectorList& TexCoords() { return texCoords_; }
    const TAffineVectorList& TexCoords() const { return texCoords_; }
    TIntegerList& Indices() { return indices_; }
    const TIntegerList& Indices() const { return indices_; }

private:
    TGLTree* tree_;
    TSingleList sinTable_;
    TSingleList cosTable_;
    TAffineVectorList vertices_;
    TAffineVectorList normals_;
    TAffineVectorList texCoords_;
    TIntegerList indices_;
    std::unique_ptr<TGLTreeBranch> root_;
};

// All leaves of one tree: four corners and texture coordinates and one normal per leaf.
class TGLTreeLeaves {
public:
    explicit TGLTreeLeaves(TGLTree& owner);
    TGLTreeLeaves(const TGLTreeLeaves&) = delete;
    TGLTreeLeaves& operator=(const TGLTreeLeaves&) = delete;

    // A leaf where a child branch in frame matrix would have begun, turned about its own axis
    // by (number of leaves so far)/10 radians, at the tree's leaf size whatever the frame's scale.
    void AddLeaf(const TMatrix& matrix);
    // Front faces with the leaf material, then back faces with the back material (or the same
    // one when both names are equal), in a single pass.
    void Draw(TRenderContextInfo& rci);
    void ClearGeometry();

    TGLTree& Tree() const { return tree_; }
    int LeafCount() const { return leafCount_; }
    TAffineVectorList& Vertices() { return vertices_; }
    const TAffineVectorList& Vertices() const { return vertices_; }
    const TAffineVectorList& Normals() const { return normals_; }
    const TAffineVectorList& TexCoords() const { return texCoords_; }

private:
    TGLTree& tree_;
    int leafCount_ = 0;
    TAffineVectorList vertices_;
    TAffineVectorList normals_;
    TAffineVectorList texCoords_;
};

// The tree scene object. Draws its branches and leaves with up to three materials named in a
// material library (none: whatever material state is current). A change of a geometric
// parameter clears the geometry and grows it once at the next render (or extents query); a
// change of Seed replaces the random values and grows at once. Owns its leaves, branches and
// random values; the library is a reference cleared when the library goes.
//
// A tree made in code holds no geometry until it is loaded, a parameter changes or Regrow is
// called.
class TGLTree : public TGLImmaterialSceneObject {
public:
    // Deepest tree grown; the branch count doubles with every generation.
    static constexpr int MaxDepth = 16;

    explicit TGLTree(TComponent* owner);
    ~TGLTree() override;

    int Depth() const { return depth_; }
    // Values above MaxDepth are taken as MaxDepth; 0 and below grow the root alone.
    void SetDepth(int value);
    int BranchFacets() const { return branchFacets_; }
    // Values below 1 are taken as 1.
    void SetBranchFacets(int value);
    float LeafSize() const { return leafSize_; }
    void SetLeafSize(float value);
    float BranchSize() const { return branchSize_; }
    void SetBranchSize(float value);
    float BranchNoise() const { return branchNoise_; }
    void SetBranchNoise(float value);
    float BranchAngleBias() const { return branchAngleBias_; }
    void SetBranchAngleBias(float value);
    float BranchAngle() const { return branchAngle_; }
    void SetBranchAngle(float value);
    float BranchTwist() const { return branchTwist_; }
    void SetBranchTwist(float value);
    float BranchRadius() const { return branchRadius_; }
    void SetBranchRadius(float value);
    float LeafThreshold() const { return leafThreshold_; }
    void SetLeafThreshold(float value);
    float CentralLeaderBias() const { return centralLeaderBias_; }
    void SetCentralLeaderBias(float value);
    bool CentralLeader() const { return centralLeader_; }
    void SetCentralLeader(bool value);
    int Seed() const { return seed_; }
    // A new value regrows at once.
    void SetSeed(int value);
    bool AutoCenter() const { return autoCenter_; }
    void SetAutoCenter(bool value);

    TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    const std::string& LeafMaterialName() const { return leafMaterialName_; }
    void SetLeafMaterialName(const std::string& value);
    const std::string& LeafBackMaterialName() const { return leafBackMaterialName_; }
    void SetLeafBackMaterialName(const std::string& value);
    const std::string& BranchMaterialName() const { return branchMaterialName_; }
    void SetBranchMaterialName(const std::string& value);

    TGLTreeLeaves* Leaves() const { return leaves_.get(); }
    TGLTreeBranches* Branches() const { return branches_.get(); }
    // The root of the random values.
    TGLTreeBranchNoise* Noise() const { return noise_.get(); }
    // The geometry was cleared and is grown at the next render.
    bool RebuildPending() const { return rebuildPending_; }

    void ClearGeometry();
    // Clears the geometry now and grows it at the next render; nothing when already pending.
    void ScheduleRebuild();
    // New random values from Seed and an immediate growth.
    void Regrow();
    // Box of all vertices, origin included when a part has none; grows first when there is no
    // branch geometry.
    void ComputeExtents(TAffineVector& min, TAffineVector& max);
    // The library material of that name, or none without a library or name.
    TGLLibMaterial* FindMaterial(const std::string& name) const;

    // Prepares the textures of the three materials before the geometry is compiled.
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    // Larger of |min| and |max| per axis, computed at most once between structure changes.
    TVector UnscaledHalfExtents() const override;
    void SignalStructureChange() override;
    // Grows the geometry once, whatever was scheduled while loading.
    void Loaded() override;
    // Copies the parameters, library and material names; the seed last.
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TGLTreeBranches;
    template <class T>
    void SetGeometric(T& field, T value);
    void SetMaterialName(std::string& field, const std::string& value);
    void InvalidateDimensions() { dimensionsCache_[0] = -1; }

    int depth_ = 7;
    int branchFacets_ = 6;
    float leafSize_ = 0.1f;
    float branchSize_ = 1.0f;
    float branchNoise_ = 0.7f;
    float branchAngleBias_ = 0.6f;
    float branchAngle_ = 0.4f;
    float branchTwist_ = 45.0f;
    float branchRadius_ = 0.12f;
    float leafThreshold_ = 0.02f;
    float centralLeaderBias_ = 0.0f;
    bool centralLeader_ = false;
    int seed_ = 0;
    bool autoCenter_ = false;
    TGLMaterialLibrary* materialLibrary_ = nullptr;
    std::string leafMaterialName_;
    std::string leafBackMaterialName_;
    std::string branchMaterialName_;

    std::unique_ptr<TGLTreeLeaves> leaves_;
    std::unique_ptr<TGLTreeBranches> branches_;
    std::unique_ptr<TGLTreeBranchNoise> noise_;
    bool rebuildPending_ = false;
    mutable TVector dimensionsCache_{-1, 0, 0, 0};
};

} // namespace vornek
