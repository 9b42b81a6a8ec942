// Skeletal and morph-target animation data of a mesh: the skeleton (bones with their parents
// and bind matrices, the key frames of bone positions and rotations, the colliders attached to
// bones), the pose the skeleton computes from its frames, the mesh object skinned by up to four
// weighted bones per vertex, and the mesh object morphed by weighted targets. Skinning and
// morphing run on the CPU and write the mesh object's own vertex and normal lists, so the
// fixed-function drawing of the mesh objects draws the animated shape.
//
// Filling it from an outside file (a glTF skin, for instance):
//  - one TSkeletonBone per joint, in any order, each with ParentIndex (the index of its parent
//    bone, -1 for a root) and InverseBindMatrix (row-vector convention: v x M, translation in
//    row 3; a column-major glTF matrix read in order is already that);
//  - the rest pose as frame 0 of Frames(): one local translation, rotation and scale per bone;
//  - a TSkeletonMeshObject per skinned primitive: SetBindVertices / SetBindNormals with the
//    attribute data and SetVertexBones(vertex, joints, weights) for each vertex (the weights
//    are normalised to sum 1);
//  - a TMorphableMeshObject per primitive with targets: base vertices and normals, one
//    TMeshMorphTarget per target with its position and normal deltas, and the mesh's default
//    weights through SetMorphWeights.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/PersistentClasses.h"
#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "Base/VectorTypes.h"
#include "GLVectorFileObjects.h"

namespace vornek {

class TSkeleton;

// One bone of a skeleton: its name, its parent (an index into the skeleton's bones, -1 for a
// root) and the matrix that takes a vertex from the mesh's space into the bone's space in the
// bind pose. Owned by its skeleton.
class TSkeletonBone : public TPersistentObject {
public:
    TSkeletonBone() = default;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    int32_t ParentIndex() const { return parentIndex_; }
    void SetParentIndex(int32_t value) { parentIndex_ = value; }
    const TMatrix& InverseBindMatrix() const { return inverseBindMatrix_; }
    void SetInverseBindMatrix(const TMatrix& value) { inverseBindMatrix_ = value; }

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::string name_;
    int32_t parentIndex_ = -1;
    TMatrix inverseBindMatrix_ = IdentityMatrix;
};

// One pose of every bone relative to its parent: a translation, a rotation (unit quaternion)
// and, when the list is not empty, a scale per bone, in the skeleton's bone order.
class TSkeletonFrame : public TPersistentObject {
public:
    TSkeletonFrame();
    ~TSkeletonFrame() override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TAffineVectorList* Position() const { return position_.get(); }
    TQuaternionList* Quaternion() const { return quaternion_.get(); }
    // Empty (every scale 1) or one item per bone.
    TAffineVectorList* Scale() const { return scale_.get(); }

    // Sets the frame to boneCount bones at rest: no translation, no rotation, no scale list.
    void SetIdentity(int boneCount);
    // The frame between a (t = 0) and b (t = 1): positions and scales linearly, rotations by
    // quaternion slerp. Frames of other bone counts than a's leave this frame a copy of a.
    // Either end may be this frame.
    void Interpolate(const TSkeletonFrame& a, const TSkeletonFrame& b, float t);
    // The local matrix of bone i: scale, then rotation, then translation.
    TMatrix LocalMatrix(int bone) const;

    void WriteToFiler(TBinaryWriter& writer) const override;
    // A frame whose rotation or scale count differs from its position count raises EReadError.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::string name_;
    std::unique_ptr<TAffineVectorList> position_;
    std::unique_ptr<TQuaternionList> quaternion_;
    std::unique_ptr<TAffineVectorList> scale_;
};

// The key frames of a skeleton, owned, in order.
class TSkeletonFrameList : public TPersistentObjectList {
public:
    TSkeletonFrame* Items(int index) const
    {
        return static_cast<TSkeletonFrame*>(TPersistentObjectList::Items(index));
    }
    // Appends a new frame of boneCount bones at rest and returns it.
    TSkeletonFrame* AddIdentity(int boneCount);
    // Only frames can be members: any other class in the archive raises EReadError.
    void ReadFromFiler(TBinaryReader& reader) override;
};

// A volume attached to a bone for collision tests: its matrix relative to the bone and the
// world matrix the last pose gave it (mesh space, not archived).
class TSkeletonCollider : public TPersistentObject {
public:
    TSkeletonCollider() = default;

    int32_t Bone() const { return bone_; }
    void SetBone(int32_t value) { bone_ = value; }
    const TMatrix& LocalMatrix() const { return localMatrix_; }
    void SetLocalMatrix(const TMatrix& value) { localMatrix_ = value; }
    const TMatrix& GlobalMatrix() const { return globalMatrix_; }
    void SetGlobalMatrix(const TMatrix& value) { globalMatrix_ = value; }
    float Radius() const { return radius_; }
    void SetRadius(float value) { radius_ = value; }

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    int32_t bone_ = 0;
    TMatrix localMatrix_ = IdentityMatrix;
    TMatrix globalMatrix_ = IdentityMatrix;
    float radius_ = 0;
};

// The colliders of a skeleton, owned, in order.
class TSkeletonColliderList : public TPersistentObjectList {
public:
    TSkeletonCollider* Items(int index) const
    {
        return static_cast<TSkeletonCollider*>(TPersistentObjectList::Items(index));
    }
    void ReadFromFiler(TBinaryReader& reader) override;
};

// The skeleton of a base mesh: owns its bones, key frames, colliders and the current frame
// (the pose last set), and the bone matrices computed from that pose. Owned by its mesh.
class TSkeleton : public TPersistentObject {
public:
    TSkeleton();
    ~TSkeleton() override;

    int BoneCount() const { return static_cast<int>(bones_.size()); }
    TSkeletonBone* Bones(int index) const { return bones_[static_cast<size_t>(index)].get(); }
    // Appends a bone; returns its index.
    int AddBone(const std::string& name, int32_t parentIndex, const TMatrix& inverseBindMatrix);
    // The index of the first bone of that name, or -1.
    int IndexOfBone(const std::string& name) const;
    TSkeletonFrameList* Frames() const { return frames_.get(); }
    TSkeletonColliderList* Colliders() const { return colliders_.get(); }
    // The pose the bone matrices were last computed from.
    TSkeletonFrame* CurrentFrame() const { return currentFrame_.get(); }

    // Empties bones, frames, colliders and the pose.
    void Clear();
    // The current frame becomes frame index (clamped to the frames there are).
    void SetCurrentFrameIndex(int index);
    // The current frame becomes frames a and b interpolated by t.
    void LerpFrames(int a, int b, float t);
    // Sets every inverse bind matrix from frame index's pose, so that pose leaves vertices
    // where they are.
    void ComputeInverseBindMatrices(int frameIndex);
    // Computes each bone's matrix in mesh space from the current frame (parents first) and the
    // skinning matrix (inverse bind, then that), and moves the colliders. A current frame that
    // does not hold every bone leaves the bones at rest.
    void ComputePose();
    // Bone i's matrix in mesh space, and its skinning matrix, as of the last ComputePose.
    const std::vector<TMatrix>& GlobalMatrices() const { return globalMatrices_; }
    const std::vector<TMatrix>& SkinMatrices() const { return skinMatrices_; }

    // Copies another skeleton (through the archive); anything else goes to the base.
    void Assign(const TPersistent* source) override;
    void WriteToFiler(TBinaryWriter& writer) const override;
    // Raises EReadError for a parent out of range or a cycle of parents, a frame that does not
    // hold every bone and a collider on a missing bone; the skeleton is unchanged then.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    // Bone indices with every parent before its children; raises EReadError on a bad parent.
    std::vector<int> ParentsFirstOrder() const;

    std::vector<std::unique_ptr<TSkeletonBone>> bones_;
    std::unique_ptr<TSkeletonFrameList> frames_;
    std::unique_ptr<TSkeletonColliderList> colliders_;
    std::unique_ptr<TSkeletonFrame> currentFrame_;
    std::vector<TMatrix> globalMatrices_;
    std::vector<TMatrix> skinMatrices_;
};

// Up to four bones that move one vertex and their weights; unused slots have weight 0.
struct TVertexBoneWeights {
    std::array<int32_t, 4> Bones{0, 0, 0, 0};
    std::array<float, 4> Weights{0, 0, 0, 0};
};

// Blends, for each of count vertices, the matrices its bones name by their weights and writes
// the source point (and, when given, the normal, normalised) transformed by the blend. Every
// bone index must be below the number of matrices. Vectorised where SSE is available.
void SkinVertices(const TAffineVector* points, const TAffineVector* normals, const TVertexBoneWeights* weights,
                  int count, const TMatrix* matrices, TAffineVector* pointsOut, TAffineVector* normalsOut);

// A mesh object moved by the bones of its mesh's skeleton: keeps the bind-pose vertices and
// normals and the bone weights of each vertex, and writes the skinned shape into Vertices and
// Normals.
class TSkeletonMeshObject : public TMeshObject {
public:
    explicit TSkeletonMeshObject(TMeshObjectList* owner = nullptr);
    ~TSkeletonMeshObject() override;

    TAffineVectorList* BindVertices() const { return bindVertices_.get(); }
    TAffineVectorList* BindNormals() const { return bindNormals_.get(); }
    // Copies the list into the bind pose and into Vertices (Normals); the bone weights are
    // resized to match, new vertices following bone 0 alone.
    void SetBindVertices(const TAffineVectorList* value);
    void SetBindNormals(const TAffineVectorList* value);
    int VertexBoneCount() const { return static_cast<int>(vertexBones_.size()); }
    const TVertexBoneWeights& VertexBones(int vertex) const { return vertexBones_[static_cast<size_t>(vertex)]; }
    // Up to four bones and their weights for a vertex, normalised to sum 1; more than four
    // keep the four heaviest. Negative weights count as 0; all zero means bone 0 alone.
    void SetVertexBones(int vertex, const int32_t* bones, const float* weights, int count);
    // The highest bone index any vertex names, -1 without vertices; found again after changes.
    int32_t HighestBone() const;

    // Skins the bind pose with matrices (one per bone); fewer matrices than HighestBone needs
    // leave the mesh in its bind pose.
    void ApplySkin(const std::vector<TMatrix>& matrices);
    // Skins with boneMatrices; the morph weights are not its concern.
    void ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights) override;
    void Clear() override;

    void WriteToFiler(TBinaryWriter& writer) const override;
    // Bone weights that do not match the bind vertices, or negative bone indices, raise
    // EReadError.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::unique_ptr<TAffineVectorList> bindVertices_;
    std::unique_ptr<TAffineVectorList> bindNormals_;
    std::vector<TVertexBoneWeights> vertexBones_;
    // Cached: weights are set one vertex at a time, and skinning checks the bones every frame.
    mutable int32_t highestBone_ = -1;
    mutable bool highestBoneKnown_ = true;
};

// One morph target: how far each vertex (and, when not empty, each normal) moves at weight 1.
class TMeshMorphTarget : public TPersistentObject {
public:
    TMeshMorphTarget();
    ~TMeshMorphTarget() override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TAffineVectorList* PositionDeltas() const { return positionDeltas_.get(); }
    TAffineVectorList* NormalDeltas() const { return normalDeltas_.get(); }

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::string name_;
    std::unique_ptr<TAffineVectorList> positionDeltas_;
    std::unique_ptr<TAffineVectorList> normalDeltas_;
};

// The morph targets of a mesh object, owned, in order.
class TMeshMorphTargetList : public TPersistentObjectList {
public:
    TMeshMorphTarget* Items(int index) const
    {
        return static_cast<TMeshMorphTarget*>(TPersistentObjectList::Items(index));
    }
    using TPersistentObjectList::Add;
    // Appends a new target without deltas and returns it.
    TMeshMorphTarget* Add(const std::string& name);
    void ReadFromFiler(TBinaryReader& reader) override;
};

// A mesh object whose shape is its base vertices (normals) plus its morph targets' deltas
// scaled by their weights; owns the base lists, the targets and the weights.
class TMorphableMeshObject : public TMeshObject {
public:
    explicit TMorphableMeshObject(TMeshObjectList* owner = nullptr);
    ~TMorphableMeshObject() override;

    TAffineVectorList* BaseVertices() const { return baseVertices_.get(); }
    TAffineVectorList* BaseNormals() const { return baseNormals_.get(); }
    // Copies the list into the base shape and into Vertices (Normals).
    void SetBaseVertices(const TAffineVectorList* value);
    void SetBaseNormals(const TAffineVectorList* value);
    TMeshMorphTargetList* MorphTargets() const { return morphTargets_.get(); }
    // One weight per target (missing ones count 0).
    const std::vector<float>& MorphWeights() const { return morphWeights_; }
    // Stores the weights and writes the morphed shape into Vertices and Normals. A target
    // whose delta count differs from the base's is left out.
    void SetMorphWeights(const std::vector<float>& value);
    int MorphTargetCount() const override { return morphTargets_->Count(); }
    std::vector<float> CurrentMorphWeights() const override { return morphWeights_; }
    // Takes morphWeights when not empty; the bones do not move it.
    void ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights) override;
    void Clear() override;

    void WriteToFiler(TBinaryWriter& writer) const override;
    // Targets whose deltas do not match the base vertices raise EReadError.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    void ApplyMorph();

    std::unique_ptr<TAffineVectorList> baseVertices_;
    std::unique_ptr<TAffineVectorList> baseNormals_;
    std::unique_ptr<TMeshMorphTargetList> morphTargets_;
    std::vector<float> morphWeights_;
};

} // namespace vornek
