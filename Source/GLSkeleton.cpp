/*
 * Poses skeletons, deforms meshes with them, and stores both in archives. A stored frame or a
 * blend of two is copied into the skeleton's current frame, and ComputePose turns that into global
 * and skin matrices; it has to be called after each change of frame, as the frame setters leave
 * the matrices alone. A skinned mesh blends the skin matrices per vertex, while a morphable mesh
 * adds weighted deltas. Both start from an undeformed copy of their vertices, so errors do not
 * build up from pose to pose.
 */
#include "GLSkeleton.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace vornek {

namespace {

// Runs as the initializer of a constant, so the classes are registered during static
// initialization without a call from elsewhere.
const bool classesRegistered = [] {
    RegisterPersistentClass<TSkeleton>("TSkeleton");
    RegisterPersistentClass<TSkeletonBone>("TSkeletonBone");
    RegisterPersistentClass<TSkeletonFrame>("TSkeletonFrame");
    RegisterPersistentClass<TSkeletonFrameList>("TSkeletonFrameList");
    RegisterPersistentClass<TSkeletonCollider>("TSkeletonCollider");
    RegisterPersistentClass<TSkeletonColliderList>("TSkeletonColliderList");
    RegisterPersistentClass<TSkeletonMeshObject>("TSkeletonMeshObject");
    RegisterPersistentClass<TMeshMorphTarget>("TMeshMorphTarget");
    RegisterPersistentClass<TMeshMorphTargetList>("TMeshMorphTargetList");
    RegisterPersistentClass<TMorphableMeshObject>("TMorphableMeshObject");
    return true;
}();

// The matrix goes out as its raw 64 bytes in memory order. TSkeleton::ReadFromFiler counts on that
// size when it judges a bone count.
void WriteMatrix(TBinaryWriter& writer, const TMatrix& m) { writer.Write(m.data(), sizeof m); }

void ReadMatrix(TBinaryReader& reader, TMatrix& m) { reader.Read(m.data(), sizeof m); }

// Reads a list archive whose members must all be of class Member; the list keeps its members
// when the archive fails or names another class.
template <class Member>
void ReadMembersOf(TPersistentObjectList& list, TBinaryReader& reader)
{
    TPersistentObjectList loaded;
    loaded.TPersistentObjectList::ReadFromFiler(reader);
    // Every member is checked before the list is touched, so a wrong class in the last place still
    // leaves the old members whole. Classes derived from Member pass as well.
    for (int i = 0; i < loaded.Count(); ++i)
        if (!dynamic_cast<Member*>(loaded.Items(i)))
            throw EReadError(list.ClassName() + " : " + loaded.Items(i)->ClassName() + " cannot be a member");
    list.Clear();
    // Ownership moves one member at a time. Taking the first each time keeps the order of the
    // archive, which matters because frames and morph targets are addressed by index.
    while (loaded.Count() > 0)
        list.Add(loaded.Extract(loaded.First()));
}

} // namespace

// TSkeletonBone

void TSkeletonBone::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteString(name_);
    writer.WriteInteger(parentIndex_);
    WriteMatrix(writer, inverseBindMatrix_);
}

// The parent index is taken as it comes, since a bone does not know how many bones there are.
// TSkeleton::ReadFromFiler reads into bones of a temporary skeleton and checks the parents once
// all are there.
void TSkeletonBone::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    name_ = reader.ReadString();
    parentIndex_ = reader.ReadInteger();
    ReadMatrix(reader, inverseBindMatrix_);
}

// TSkeletonFrame

TSkeletonFrame::TSkeletonFrame()
    : position_(std::make_unique<TAffineVectorList>()),
      quaternion_(std::make_unique<TQuaternionList>()),
      scale_(std::make_unique<TAffineVectorList>())
{
}

TSkeletonFrame::~TSkeletonFrame() = default;

// The scale list is left empty on purpose, which stands for scale 1 on every bone. Emptying the
// lists first drops the bones of an earlier pose, so a count of 0 gives an empty pose.
void TSkeletonFrame::SetIdentity(int boneCount)
{
    position_->SetCount(0);
    quaternion_->SetCount(0);
    scale_->SetCount(0);
    for (int i = 0; i < boneCount; ++i) {
        position_->Add(NullVector3);
        quaternion_->Add(IdentityQuaternion);
    }
}

// Positions and scales move in a straight line and rotations through QuatSlerp, with t = 0 giving
// a and t = 1 giving b. t is not clamped here.
void TSkeletonFrame::Interpolate(const TSkeletonFrame& a, const TSkeletonFrame& b, float t)
{
    // This frame is overwritten with a first, so an end that is this frame is copied aside.
    if (&a == this || &b == this) {
        // The copies are distinct from this frame, so the inner call goes straight to the blending
        // and the recursion ends after one level.
        TSkeletonFrame first, second;
        first.Assign(&a);
        second.Assign(&b);
        Interpolate(first, second, t);
        return;
    }
    const int count = a.position_->Count();
    position_->Assign(a.position_.get());
    quaternion_->Assign(a.quaternion_.get());
    scale_->Assign(a.scale_.get());
    // Poses with different bone counts cannot be paired, so this frame stays a plain copy of a.
    if (b.position_->Count() != count || b.quaternion_->Count() != count)
        return;
    for (int i = 0; i < count; ++i) {
        position_->Put(i, V3Lerp(a.position_->Get(i), b.position_->Get(i), t));
        quaternion_->Put(i, QuatSlerp(a.quaternion_->Get(i), b.quaternion_->Get(i), t));
    }
    // A missing scale list stands for scale 1 on every bone.
    const bool aScaled = a.scale_->Count() == count;
    const bool bScaled = b.scale_->Count() == count;
    if (!aScaled && !bScaled)
        return;
    // When one end has scales, the result needs one per bone. If a has none and b holds 3 for a
    // bone, t = 0.5 gives 1 + (3 - 1) * 0.5 = 2.
    scale_->SetCount(count);
    for (int i = 0; i < count; ++i) {
        const TAffineVector sa = aScaled ? a.scale_->Get(i) : TAffineVector{1, 1, 1};
        const TAffineVector sb = bScaled ? b.scale_->Get(i) : TAffineVector{1, 1, 1};
        scale_->Put(i, V3Lerp(sa, sb, t));
    }
}

// Points are row vectors here, so scaling the first three rows scales along the bone's own axes
// before the rotation, and the fourth row moves the result last. With no rotation, scale (2, 1, 1)
// and position (5, 0, 0), the point (1, 0, 0) lands at x = 2 + 5 = 7. The bone must be a valid
// index into the lists.
TMatrix TSkeletonFrame::LocalMatrix(int bone) const
{
    TMatrix m = QuatToMatrix(quaternion_->Get(bone));
    if (scale_->Count() == position_->Count()) {
        const TAffineVector s = scale_->Get(bone);
        for (int c = 0; c < 3; ++c)
            V4ScaleInPlace(m[c], s[c]);
    }
    const TAffineVector p = position_->Get(bone);
    m[3] = {p[0], p[1], p[2], 1};
    return m;
}

void TSkeletonFrame::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteString(name_);
    position_->WriteToFiler(writer);
    quaternion_->WriteToFiler(writer);
    scale_->WriteToFiler(writer);
}

void TSkeletonFrame::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    std::string name = reader.ReadString();
    TAffineVectorList position;
    TQuaternionList quaternion;
    TAffineVectorList scale;
    position.ReadFromFiler(reader);
    quaternion.ReadFromFiler(reader);
    scale.ReadFromFiler(reader);
    // The rest of the code relies on one rotation per position and on scales for all bones or
    // none: 20, 20 and 0 pass, while 20, 20 and 5 throw. The members are replaced after this
    // check, so a bad archive leaves the frame as it was.
    if (quaternion.Count() != position.Count() || (scale.Count() != 0 && scale.Count() != position.Count()))
        throw EReadError(Format("%s : %d positions, %d rotations and %d scales do not describe one pose",
                                ClassName().c_str(), position.Count(), quaternion.Count(), scale.Count()));
    name_ = std::move(name);
    position_->Assign(&position);
    quaternion_->Assign(&quaternion);
    scale_->Assign(&scale);
}

// TSkeletonFrameList

TSkeletonFrame* TSkeletonFrameList::AddIdentity(int boneCount)
{
    auto frame = std::make_unique<TSkeletonFrame>();
    frame->SetIdentity(boneCount);
    // Taken before the move leaves frame empty. The list owns the object, so the caller must not
    // delete it.
    TSkeletonFrame* result = frame.get();
    Add(std::move(frame));
    return result;
}

void TSkeletonFrameList::ReadFromFiler(TBinaryReader& reader) { ReadMembersOf<TSkeletonFrame>(*this, reader); }

// TSkeletonCollider

void TSkeletonCollider::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteInteger(bone_);
    WriteMatrix(writer, localMatrix_);
    writer.WriteFloat(radius_);
}

void TSkeletonCollider::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    bone_ = reader.ReadInteger();
    ReadMatrix(reader, localMatrix_);
    radius_ = reader.ReadFloat();
    // The global matrix is not in the archive. Until ComputePose places the collider on its bone,
    // it stands at its local matrix.
    globalMatrix_ = localMatrix_;
}

void TSkeletonColliderList::ReadFromFiler(TBinaryReader& reader)
{
    ReadMembersOf<TSkeletonCollider>(*this, reader);
}

// TSkeleton

TSkeleton::TSkeleton()
    : frames_(std::make_unique<TSkeletonFrameList>()),
      colliders_(std::make_unique<TSkeletonColliderList>()),
      currentFrame_(std::make_unique<TSkeletonFrame>())
{
}

TSkeleton::~TSkeleton() = default;

// The new bone's index is its place in the list. The parent is not checked here, so it may be
// added after its child; ParentsFirstOrder checks it when a pose is computed. The matrices gain an
// entry for the bone at the next ComputePose.
int TSkeleton::AddBone(const std::string& name, int32_t parentIndex, const TMatrix& inverseBindMatrix)
{
    auto bone = std::make_unique<TSkeletonBone>();
    bone->SetName(name);
    bone->SetParentIndex(parentIndex);
    bone->SetInverseBindMatrix(inverseBindMatrix);
    bones_.push_back(std::move(bone));
    return BoneCount() - 1;
}

// Of several bones with one name the first is found; -1 says there is none.
int TSkeleton::IndexOfBone(const std::string& name) const
{
    for (int i = 0; i < BoneCount(); ++i)
        if (bones_[static_cast<size_t>(i)]->Name() == name)
            return i;
    return -1;
}

void TSkeleton::Clear()
{
    bones_.clear();
    frames_->Clear();
    colliders_->Clear();
    // A pose of no bones matches the emptied bone list, so a ComputePose after this gives empty
    // matrix lists.
    currentFrame_->SetIdentity(0);
    globalMatrices_.clear();
    skinMatrices_.clear();
}

void TSkeleton::SetCurrentFrameIndex(int index)
{
    // Without frames the upper bound below would be -1, and std::clamp needs a lower bound no
    // greater than the upper one. The current frame then stays as it is.
    if (frames_->Count() == 0)
        return;
    // The frame is copied, so changing the current pose does not alter the stored one. With 10
    // frames, index 12 takes frame 9 and index -1 takes frame 0.
    currentFrame_->Assign(frames_->Items(std::clamp(index, 0, frames_->Count() - 1)));
}

void TSkeleton::LerpFrames(int a, int b, float t)
{
    const int last = frames_->Count() - 1;
    if (last < 0)
        return;
    // Both indices are clamped on their own. With 10 frames, blending 9 with 10 blends frame 9
    // with itself, so the last pose is held rather than running on to frame 0.
    currentFrame_->Interpolate(*frames_->Items(std::clamp(a, 0, last)), *frames_->Items(std::clamp(b, 0, last)), t);
}

// Lists all bones so that a parent comes before its children, whatever order they were added in.
// From each bone it climbs until it meets the root or a bone already placed, then places the
// climbed chain from the top down. Parents {2, -1, 1} give the chain 0, 2, 1 and the order 1, 2,
// 0. Each bone is placed once, and the climb uses a list instead of recursion, so a deep chain
// does not use up the call stack.
std::vector<int> TSkeleton::ParentsFirstOrder() const
{
    const int count = BoneCount();
    // 0: not placed, 1: being placed (a parent chain that comes back here is a cycle), 2: placed.
    std::vector<uint8_t> state(static_cast<size_t>(count), 0);
    std::vector<int> order;
    order.reserve(static_cast<size_t>(count));
    std::vector<int> chain;
    for (int start = 0; start < count; ++start) {
        for (int bone = start; bone >= 0 && state[static_cast<size_t>(bone)] != 2;) {
            // With bones 0 and 1 as each other's parent, the climb goes 0, 1 and back to 0, which
            // is still marked 1. Without this test it would not end.
            if (state[static_cast<size_t>(bone)] == 1)
                throw EReadError(Format("TSkeleton : the parents of bone %d form a cycle", bone));
            state[static_cast<size_t>(bone)] = 1;
            chain.push_back(bone);
            const int parent = bones_[static_cast<size_t>(bone)]->ParentIndex();
            // Checked before the parent is used as an index in the next round. Of the negative
            // values -1 alone is accepted, for a root.
            if (parent < -1 || parent >= count)
                throw EReadError(Format("TSkeleton : bone %d names parent %d of %d bones", bone, parent, count));
            bone = parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            state[static_cast<size_t>(*it)] = 2;
            order.push_back(*it);
        }
        // The next start needs an empty chain, or these bones would be placed twice.
        chain.clear();
    }
    return order;
}

// Turns the current frame into one global and one skin matrix per bone, then moves the colliders
// along. Anything that changes the bones or the current frame has to be followed by this call
// before the matrices are used. A bad parent or a cycle throws from ParentsFirstOrder.
void TSkeleton::ComputePose()
{
    const int count = BoneCount();
    globalMatrices_.assign(static_cast<size_t>(count), IdentityMatrix);
    skinMatrices_.assign(static_cast<size_t>(count), IdentityMatrix);
    // A frame that does not fit the bones leaves identity matrices, which show a skinned mesh in
    // its bind shape. Colliders keep the global matrices they had.
    if (currentFrame_->Position()->Count() != count || currentFrame_->Quaternion()->Count() != count)
        return;
    for (int bone : ParentsFirstOrder()) {
        const int parent = bones_[static_cast<size_t>(bone)]->ParentIndex();
        const TMatrix local = currentFrame_->LocalMatrix(bone);
        // The bone's own matrix stands on the left, as it acts on a row vector first. The parent's
        // global matrix is finished by now because of the order of the loop.
        globalMatrices_[static_cast<size_t>(bone)] =
            parent < 0 ? local : MatMul(local, globalMatrices_[static_cast<size_t>(parent)]);
    }
    // The inverse bind matrix takes a vertex from the bind pose into the bone's frame, and the
    // global matrix takes it on to the new pose. For a bone bound at x = 3 and now at x = 5, a
    // vertex at x = 4 goes to 1 and then to 6.
    for (int bone = 0; bone < count; ++bone)
        skinMatrices_[static_cast<size_t>(bone)] =
            MatMul(bones_[static_cast<size_t>(bone)]->InverseBindMatrix(), globalMatrices_[static_cast<size_t>(bone)]);
    for (int i = 0; i < colliders_->Count(); ++i) {
        TSkeletonCollider* collider = colliders_->Items(i);
        // SetBone values are not held to the bone count elsewhere in this method, so a collider on
        // no existing bone is passed over and keeps its matrix.
        if (collider->Bone() >= 0 && collider->Bone() < count)
            collider->SetGlobalMatrix(
                MatMul(collider->LocalMatrix(), globalMatrices_[static_cast<size_t>(collider->Bone())]));
    }
}

// Makes the given frame the bind pose: each bone's global matrix there is inverted and stored. The
// frame also becomes the current one and stays so afterwards.
void TSkeleton::ComputeInverseBindMatrices(int frameIndex)
{
    SetCurrentFrameIndex(frameIndex);
    ComputePose();
    for (int bone = 0; bone < BoneCount(); ++bone) {
        TMatrix inverse = globalMatrices_[static_cast<size_t>(bone)];
        MatInverse(inverse);
        bones_[static_cast<size_t>(bone)]->SetInverseBindMatrix(inverse);
    }
    // The first call gave the global matrices, but its skin matrices used the old inverses. This
    // one brings them up to date; for the bind pose they come out as identity, apart from
    // rounding.
    ComputePose();
}

void TSkeleton::Assign(const TPersistent* source)
{
    TPersistentObject::Assign(source);
    if (dynamic_cast<const TSkeleton*>(source))
        ComputePose();
}

// The global and skin matrices are left out because ReadFromFiler works them out again from the
// bones and the current frame.
void TSkeleton::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteInteger(BoneCount());
    for (const auto& bone : bones_)
        bone->WriteToFiler(writer);
    frames_->WriteToFiler(writer);
    colliders_->WriteToFiler(writer);
    currentFrame_->WriteToFiler(writer);
}

// Everything is read into a temporary skeleton and checked there, so an archive that fails leaves
// this one unchanged. After the swap the old bones, frames and colliders are destroyed with the
// temporary, and pointers to them are no longer valid.
void TSkeleton::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    TSkeleton loaded;
    const int32_t boneCount = reader.ReadInteger();
    // A bone takes at least its version, name length, parent and matrix.
    if (boneCount < 0 || boneCount > reader.Remaining() / 76)
        throw EReadError(Format("TSkeleton : bone count %d does not fit the %lld bytes left in the stream", boneCount,
                                static_cast<long long>(reader.Remaining())));
    for (int32_t i = 0; i < boneCount; ++i) {
        loaded.bones_.push_back(std::make_unique<TSkeletonBone>());
        loaded.bones_.back()->ReadFromFiler(reader);
    }
    // Called for its checks alone; the order is thrown away. With the parents known to be sound,
    // the ComputePose at the end will not throw over them.
    loaded.ParentsFirstOrder();
    loaded.frames_->ReadFromFiler(reader);
    loaded.colliders_->ReadFromFiler(reader);
    loaded.currentFrame_->ReadFromFiler(reader);
    // Counting positions is enough, since the frame's own reader has matched rotations and scales
    // to them. The current frame is not held to the bone count; if it differs, ComputePose falls
    // back to identity.
    for (int i = 0; i < loaded.frames_->Count(); ++i)
        if (loaded.frames_->Items(i)->Position()->Count() != boneCount)
            throw EReadError(Format("TSkeleton : frame %d holds %d of the %d bones", i,
                                    loaded.frames_->Items(i)->Position()->Count(), boneCount));
    for (int i = 0; i < loaded.colliders_->Count(); ++i) {
        const int bone = loaded.colliders_->Items(i)->Bone();
        if (bone < 0 || bone >= boneCount)
            throw EReadError(Format("TSkeleton : collider %d is on bone %d of %d", i, bone, boneCount));
    }
    bones_.swap(loaded.bones_);
    frames_.swap(loaded.frames_);
    colliders_.swap(loaded.colliders_);
    currentFrame_.swap(loaded.currentFrame_);
    ComputePose();
}

// Skinning

namespace {

#if VORNEK_VECTOR_GEOMETRY_SSE
// The xyz lanes of v into three floats, without touching the float after them.
inline void Store3(TAffineVector& dst, __m128 v)
{
    // A store of four floats would run into the next vertex, and past the end of the array at the
    // last one. The second instruction brings the z lane down to where a single float is stored.
    _mm_storel_pi(reinterpret_cast<__m64*>(dst.data()), v);
    _mm_store_ss(dst.data() + 2, _mm_movehl_ps(v, v));
}

// The four rows of the weighted sum of a vertex's bone matrices. The sums pair up so that each
// row waits on two additions, not four.
inline void BlendMatrices(const TVertexBoneWeights& w, const TMatrix* matrices, __m128 rows[4])
{
    using VectorGeometryDetail::Broadcast;
    const __m128 weights = _mm_loadu_ps(w.Weights.data());
    const __m128 w0 = Broadcast<0>(weights), w1 = Broadcast<1>(weights);
    const __m128 w2 = Broadcast<2>(weights), w3 = Broadcast<3>(weights);
    // All four matrices are read, even those with weight 0, so an unused slot must hold a valid
    // index too. HighestBone therefore counts every slot.
    const TMatrix& m0 = matrices[w.Bones[0]];
    const TMatrix& m1 = matrices[w.Bones[1]];
    const TMatrix& m2 = matrices[w.Bones[2]];
    const TMatrix& m3 = matrices[w.Bones[3]];
    for (int r = 0; r < 4; ++r) {
        const __m128 a = _mm_add_ps(_mm_mul_ps(w0, _mm_loadu_ps(m0[r].data())), _mm_mul_ps(w1, _mm_loadu_ps(m1[r].data())));
        const __m128 b = _mm_add_ps(_mm_mul_ps(w2, _mm_loadu_ps(m2[r].data())), _mm_mul_ps(w3, _mm_loadu_ps(m3[r].data())));
        rows[r] = _mm_add_ps(a, b);
    }
}

// v's xyz scaled to unit length: a reciprocal square root estimate refined by one Newton step
// (about 23 bits); a zero vector stays zero.
inline __m128 Normalize3(__m128 v)
{
    using VectorGeometryDetail::Broadcast;
    const __m128 squares = _mm_mul_ps(v, v);
    const __m128 lengthSq =
        _mm_add_ps(_mm_add_ps(Broadcast<0>(squares), Broadcast<1>(squares)), Broadcast<2>(squares));
    const __m128 estimate = _mm_rsqrt_ps(lengthSq);
    // The step is 0.5 * e * (3 - L * e * e) for squared length L and estimate e. With L = 4 and e
    // = 0.5 it gives 0.25 * 2 = 0.5, so an exact estimate stays as it is.
    const __m128 refined = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), estimate),
                                      _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(lengthSq, estimate), estimate)));
    // For a zero vector the estimate is infinite and the product is not a number. The comparison
    // yields an all-zero mask there, which turns the result into 0.
    return _mm_and_ps(_mm_mul_ps(v, refined), _mm_cmpgt_ps(lengthSq, _mm_setzero_ps()));
}

template <bool WithNormals>
void SkinVerticesSSE(const TAffineVector* points, const TAffineVector* normals, const TVertexBoneWeights* weights,
                     int count, const TMatrix* matrices, TAffineVector* pointsOut, TAffineVector* normalsOut)
{
    __m128 rows[4];
    for (int i = 0; i < count; ++i) {
        const float* p = points[i].data();
        // Each coordinate is loaded by itself, because a load of four floats would read beyond the
        // last vertex.
        const __m128 px = _mm_load1_ps(p), py = _mm_load1_ps(p + 1), pz = _mm_load1_ps(p + 2);
        __m128 nx, ny, nz;
        if constexpr (WithNormals) {
            const float* n = normals[i].data();
            nx = _mm_load1_ps(n), ny = _mm_load1_ps(n + 1), nz = _mm_load1_ps(n + 2);
        }
        BlendMatrices(weights[i], matrices, rows);
        // The fourth row is the blended translation and is added whole, as a point has w = 1. The
        // normal below leaves it out, because moving a surface does not turn it.
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, rows[0]), _mm_mul_ps(py, rows[1])),
                                    _mm_add_ps(_mm_mul_ps(pz, rows[2]), rows[3]));
        if constexpr (WithNormals) {
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, rows[0]), _mm_mul_ps(ny, rows[1])), _mm_mul_ps(nz, rows[2]));
            Store3(normalsOut[i], Normalize3(d));
        }
        Store3(pointsOut[i], q);
    }
}
#endif

} // namespace

// Moves each point by the weighted sum of its four bone matrices, and each normal likewise before
// scaling it to unit length. Null normals skip that part, and normalsOut is then not used. Indices
// are not checked here: the caller has to make sure that each bone has a matrix and that the
// outputs hold count elements. The weights should sum to 1, or points are scaled as well as moved.
void SkinVertices(const TAffineVector* points, const TAffineVector* normals, const TVertexBoneWeights* weights,
                  int count, const TMatrix* matrices, TAffineVector* pointsOut, TAffineVector* normalsOut)
{
#if VORNEK_VECTOR_GEOMETRY_SSE
    // Chosen once for the whole array, so the loop itself does not test for normals at each
    // vertex.
    if (normals)
        SkinVerticesSSE<true>(points, normals, weights, count, matrices, pointsOut, normalsOut);
    else
        SkinVerticesSSE<false>(points, normals, weights, count, matrices, pointsOut, normalsOut);
#else
    for (int i = 0; i < count; ++i) {
        const TVertexBoneWeights& w = weights[i];
        // Blending the matrices first means one transform per vertex. With weights 0.75 and 0.25
        // on bones that shift x by 0 and by 4, the vertex moves by 1.
        TMatrix blend = ZeroMatrix;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 4; ++r)
                V4CombineInPlace(blend[r], matrices[w.Bones[k]][r], w.Weights[k]);
        pointsOut[i] = V3Transform(points[i], blend);
        if (normals) {
            const TVector d = V4Transform(V4MakeDirection(normals[i]), blend);
            const float lengthSq = V3LengthSq(d);
            // A normal that blends to zero length stays zero instead of being divided by zero.
            const float f = lengthSq > 0 ? 1.0f / std::sqrt(lengthSq) : 0.0f;
            normalsOut[i] = {d[0] * f, d[1] * f, d[2] * f};
        }
    }
#endif
}

// TSkeletonMeshObject

TSkeletonMeshObject::TSkeletonMeshObject(TMeshObjectList* owner)
    : TMeshObject(owner),
      bindVertices_(std::make_unique<TAffineVectorList>()),
      bindNormals_(std::make_unique<TAffineVectorList>())
{
}

TSkeletonMeshObject::~TSkeletonMeshObject() = default;

void TSkeletonMeshObject::SetBindVertices(const TAffineVectorList* value)
{
    bindVertices_->Assign(value);
    SetVertices(value);
    // Vertices that remain keep their bones, and new ones hang wholly on bone 0: going from 100 to
    // 120 vertices adds 20 such entries. This keeps one entry per bind vertex, without which
    // ApplySkin does nothing.
    vertexBones_.resize(static_cast<size_t>(bindVertices_->Count()), TVertexBoneWeights{{0, 0, 0, 0}, {1, 0, 0, 0}});
    highestBoneKnown_ = false;
}

void TSkeletonMeshObject::SetBindNormals(const TAffineVectorList* value)
{
    bindNormals_->Assign(value);
    SetNormals(value);
}

// Gives a vertex at most four bones with weights that sum to 1. Negative bone indices are dropped
// and negative weights count as 0. Weights 5, 1, 2, 1, 2 are sorted to 5, 2, 2, 1, 1; the last is
// cut, and dividing by the sum of 10 gives 0.5, 0.2, 0.2 and 0.1. Among equal weights the one
// listed first is kept.
void TSkeletonMeshObject::SetVertexBones(int vertex, const int32_t* bones, const float* weights, int count)
{
    std::vector<std::pair<float, int32_t>> pairs;
    for (int k = 0; k < count; ++k)
        if (bones[k] >= 0)
            pairs.emplace_back(std::max(weights[k], 0.0f), bones[k]);
    // The heaviest first, so that more than four bones keep those that matter most.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (pairs.size() > 4)
        pairs.resize(4);
    float sum = 0;
    for (const auto& pair : pairs)
        sum += pair.first;
    TVertexBoneWeights result;
    if (sum > 0) {
        for (size_t k = 0; k < pairs.size(); ++k) {
            result.Bones[k] = pairs[k].second;
            result.Weights[k] = pairs[k].first / sum;
        }
    } else {
        // With no usable weight the first slot takes all of it, so the sum is still 1 and the
        // vertex does not collapse to the origin.
        result.Weights[0] = 1;
    }
    // The vertex must exist already through SetBindVertices; at() throws for an index outside the
    // list, including a negative one.
    vertexBones_.at(static_cast<size_t>(vertex)) = result;
    highestBoneKnown_ = false;
}

// The largest index in any slot, or -1 without vertices. It is searched for once and kept, so
// whatever changes vertexBones_ has to clear highestBoneKnown_, or ApplySkin would check against
// an old value.
int32_t TSkeletonMeshObject::HighestBone() const
{
    if (!highestBoneKnown_) {
        highestBone_ = -1;
        for (const auto& weights : vertexBones_)
            for (int32_t bone : weights.Bones)
                highestBone_ = std::max(highestBone_, bone);
        highestBoneKnown_ = true;
    }
    return highestBone_;
}

// Deforms the bind shape into the mesh's own vertices and normals. Reading from the bind lists
// each time makes the result depend on the given matrices alone, not on the pose before.
void TSkeletonMeshObject::ApplySkin(const std::vector<TMatrix>& matrices)
{
    const int count = bindVertices_->Count();
    // This is the range check that SkinVertices leaves to its caller: a highest bone of 7 needs at
    // least 8 matrices. When it fails, the mesh keeps the shape it had.
    if (HighestBone() >= static_cast<int32_t>(matrices.size()) || VertexBoneCount() != count)
        return;
    // The lists get their size before List() is called for the output pointers, since resizing may
    // move their storage.
    Vertices()->SetCount(count);
    const bool withNormals = bindNormals_->Count() == count;
    if (withNormals)
        Normals()->SetCount(count);
    SkinVertices(bindVertices_->List(), withNormals ? bindNormals_->List() : nullptr, vertexBones_.data(), count,
                 matrices.data(), Vertices()->List(), withNormals ? Normals()->List() : nullptr);
}

void TSkeletonMeshObject::ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights)
{
    (void)morphWeights;
    ApplySkin(boneMatrices);
}

void TSkeletonMeshObject::Clear()
{
    TMeshObject::Clear();
    bindVertices_->FreeStorage();
    bindNormals_->FreeStorage();
    vertexBones_.clear();
    highestBoneKnown_ = false;
}

void TSkeletonMeshObject::WriteToFiler(TBinaryWriter& writer) const
{
    TMeshObject::WriteToFiler(writer);
    writer.WriteInteger(0);
    bindVertices_->WriteToFiler(writer);
    bindNormals_->WriteToFiler(writer);
    writer.WriteInteger(VertexBoneCount());
    // Each vertex takes 32 bytes, four 4-byte indices and four floats. The reader divides the
    // bytes left by that size.
    for (const auto& weights : vertexBones_) {
        writer.Write(weights.Bones.data(), sizeof weights.Bones);
        writer.Write(weights.Weights.data(), sizeof weights.Weights);
    }
}

void TSkeletonMeshObject::ReadFromFiler(TBinaryReader& reader)
{
    TMeshObject::ReadFromFiler(reader);
    ReadArchiveVersion(reader, 0);
    TAffineVectorList bindVertices;
    TAffineVectorList bindNormals;
    bindVertices.ReadFromFiler(reader);
    bindNormals.ReadFromFiler(reader);
    const int32_t count = reader.ReadInteger();
    // A negative count cannot equal the number of bind vertices, so it is refused here as well,
    // before it sizes the vector below.
    if (count != bindVertices.Count() || (bindNormals.Count() != 0 && bindNormals.Count() != count) ||
        count > reader.Remaining() / 32)
        throw EReadError(Format("%s : %d bone weights for %d bind vertices and %d normals", ClassName().c_str(), count,
                                bindVertices.Count(), bindNormals.Count()));
    std::vector<TVertexBoneWeights> vertexBones(static_cast<size_t>(count));
    for (auto& weights : vertexBones) {
        reader.Read(weights.Bones.data(), sizeof weights.Bones);
        reader.Read(weights.Weights.data(), sizeof weights.Weights);
        // An index too large for the skeleton cannot be seen here, as the mesh does not know the
        // bone count. ApplySkin catches that against the matrices it is given.
        for (int32_t bone : weights.Bones)
            if (bone < 0)
                throw EReadError(Format("%s : negative bone index %d", ClassName().c_str(), bone));
    }
    bindVertices_->Assign(&bindVertices);
    bindNormals_->Assign(&bindNormals);
    vertexBones_.swap(vertexBones);
    highestBoneKnown_ = false;
}

// TMeshMorphTarget

TMeshMorphTarget::TMeshMorphTarget()
    : positionDeltas_(std::make_unique<TAffineVectorList>()), normalDeltas_(std::make_unique<TAffineVectorList>())
{
}

TMeshMorphTarget::~TMeshMorphTarget() = default;

void TMeshMorphTarget::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteString(name_);
    positionDeltas_->WriteToFiler(writer);
    normalDeltas_->WriteToFiler(writer);
}

// The delta counts are not checked here, because a target does not know its mesh.
// TMorphableMeshObject::ReadFromFiler compares them with the base vertices.
void TMeshMorphTarget::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    name_ = reader.ReadString();
    positionDeltas_->ReadFromFiler(reader);
    normalDeltas_->ReadFromFiler(reader);
}

TMeshMorphTarget* TMeshMorphTargetList::Add(const std::string& name)
{
    auto target = std::make_unique<TMeshMorphTarget>();
    target->SetName(name);
    TMeshMorphTarget* result = target.get();
    // The Add that takes a name hides the inherited one, so the base class is named.
    TPersistentObjectList::Add(std::move(target));
    return result;
}

void TMeshMorphTargetList::ReadFromFiler(TBinaryReader& reader) { ReadMembersOf<TMeshMorphTarget>(*this, reader); }

// TMorphableMeshObject

TMorphableMeshObject::TMorphableMeshObject(TMeshObjectList* owner)
    : TMeshObject(owner),
      baseVertices_(std::make_unique<TAffineVectorList>()),
      baseNormals_(std::make_unique<TAffineVectorList>()),
      morphTargets_(std::make_unique<TMeshMorphTargetList>())
{
}

TMorphableMeshObject::~TMorphableMeshObject() = default;

// The mesh is rebuilt at once. While the base normals still have another count, ApplyMorph leaves
// the normals alone until SetBaseNormals brings them into line.
void TMorphableMeshObject::SetBaseVertices(const TAffineVectorList* value)
{
    baseVertices_->Assign(value);
    ApplyMorph();
}

void TMorphableMeshObject::SetBaseNormals(const TAffineVectorList* value)
{
    baseNormals_->Assign(value);
    ApplyMorph();
}

void TMorphableMeshObject::SetMorphWeights(const std::vector<float>& value)
{
    morphWeights_ = value;
    ApplyMorph();
}

void TMorphableMeshObject::ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights)
{
    (void)boneMatrices;
    // An empty list means that the pose says nothing about morphing, so the weights set before
    // stay in force.
    if (!morphWeights.empty())
        SetMorphWeights(morphWeights);
}

// Rebuilds the mesh as the base shape plus each target's deltas times its weight. A base x of 10
// with a delta of 2 and weight 0.5 gives 11, and calling it again gives 11 again. Changes made to
// the targets themselves show after the next call.
void TMorphableMeshObject::ApplyMorph()
{
    const int count = baseVertices_->Count();
    const bool withNormals = baseNormals_->Count() == count;
    SetVertices(baseVertices_.get());
    if (withNormals)
        SetNormals(baseNormals_.get());
    // Taken after the lists were filled, as filling them may move their storage.
    TAffineVector* vertices = Vertices()->List();
    TAffineVector* normals = withNormals ? Normals()->List() : nullptr;
    // Weights and targets pair up by index, and what is left over on either side is ignored: 3
    // weights with 5 targets use the first 3.
    const int targets = std::min(morphTargets_->Count(), static_cast<int>(morphWeights_.size()));
    for (int t = 0; t < targets; ++t) {
        const float weight = morphWeights_[static_cast<size_t>(t)];
        const TMeshMorphTarget* target = morphTargets_->Items(t);
        if (weight == 0 || target->PositionDeltas()->Count() != count)
            continue;
        const TAffineVector* deltas = target->PositionDeltas()->List();
        for (int i = 0; i < count; ++i)
            V3CombineInPlace(vertices[i], deltas[i], weight);
        // A target without normal deltas still moves the positions.
        if (normals && target->NormalDeltas()->Count() == count) {
            const TAffineVector* normalDeltas = target->NormalDeltas()->List();
            for (int i = 0; i < count; ++i)
                V3CombineInPlace(normals[i], normalDeltas[i], weight);
        }
    }
    // Adding deltas changes the length of a normal. Scaling back once after all targets keeps each
    // one's share independent of the order in which they were added.
    if (normals && targets > 0)
        NormalizeArray3(normals, count);
}

void TMorphableMeshObject::Clear()
{
    TMeshObject::Clear();
    baseVertices_->FreeStorage();
    baseNormals_->FreeStorage();
    morphTargets_->Clear();
    morphWeights_.clear();
}

void TMorphableMeshObject::WriteToFiler(TBinaryWriter& writer) const
{
    TMeshObject::WriteToFiler(writer);
    writer.WriteInteger(0);
    baseVertices_->WriteToFiler(writer);
    baseNormals_->WriteToFiler(writer);
    morphTargets_->WriteToFiler(writer);
    writer.WriteInteger(static_cast<int32_t>(morphWeights_.size()));
    for (float weight : morphWeights_)
        writer.WriteFloat(weight);
}

void TMorphableMeshObject::ReadFromFiler(TBinaryReader& reader)
{
    TMeshObject::ReadFromFiler(reader);
    ReadArchiveVersion(reader, 0);
    TAffineVectorList baseVertices;
    TAffineVectorList baseNormals;
    TMeshMorphTargetList targets;
    baseVertices.ReadFromFiler(reader);
    baseNormals.ReadFromFiler(reader);
    targets.ReadFromFiler(reader);
    const int count = baseVertices.Count();
    // Each target needs a position delta for every base vertex, while normal deltas may be left
    // out altogether. ApplyMorph would pass over a target that does not fit, so a mismatch is
    // reported here instead.
    for (int t = 0; t < targets.Count(); ++t) {
        const TMeshMorphTarget* target = targets.Items(t);
        if (target->PositionDeltas()->Count() != count ||
            (target->NormalDeltas()->Count() != 0 && target->NormalDeltas()->Count() != count))
            throw EReadError(Format("%s : morph target %d moves %d vertices and %d normals of %d",
                                    ClassName().c_str(), t, target->PositionDeltas()->Count(),
                                    target->NormalDeltas()->Count(), count));
    }
    const int32_t weightCount = reader.ReadInteger();
    // Each weight takes 4 bytes, so with 40 bytes left a count of 11 is refused before memory is
    // set aside. The count need not match the number of targets, as ApplyMorph uses the smaller of
    // the two.
    if (weightCount < 0 || weightCount > reader.Remaining() / 4)
        throw EReadError(Format("%s : weight count %d does not fit the %lld bytes left in the stream",
                                ClassName().c_str(), weightCount, static_cast<long long>(reader.Remaining())));
    std::vector<float> weights(static_cast<size_t>(weightCount));
    for (float& weight : weights)
        weight = reader.ReadFloat();
    baseVertices_->Assign(&baseVertices);
    baseNormals_->Assign(&baseNormals);
    morphTargets_->Clear();
    // The targets change owner without being copied, in their archived order, so that the weights
    // still meet the targets they belong to.
    while (targets.Count() > 0)
        morphTargets_->TPersistentObjectList::Add(targets.Extract(targets.First()));
    morphWeights_.swap(weights);
}

} // namespace vornek
