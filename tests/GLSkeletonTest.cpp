/*
 * Checks skeletal animation against values worked by hand or by a slower reference sum: frame
 * interpolation, skinning, colliders, bone weights, morph targets and the reading of archives. A
 * frame holds a position and a rotation per bone, relative to the bone's parent. The fixture takes
 * the inverse bind matrices from frame 0 once its frames are filled. Each pose then follows one
 * order: choose the current frame, compute the pose, and only then skin a mesh or read a
 * collider's matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLSkeleton.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

TQuaternion RotationZ(float degrees)
{
    // A unit quaternion holds the sine and cosine of half the angle, vector part first and scalar
    // last: 90 degrees gives {0, 0, 0.7071} and 0.7071.
    const float half = DegreesToRadians(degrees) / 2;
    return {{0, 0, std::sin(half)}, std::cos(half)};
}

// A frame of one bone at position p turned by q.
void SetOneBone(TSkeletonFrame& frame, const TAffineVector& p, const TQuaternion& q)
{
    // This gives the frame its one entry per list, so slot 0 exists before it is overwritten.
    frame.SetIdentity(1);
    frame.Position()->Put(0, p);
    frame.Quaternion()->Put(0, q);
}

struct FrameLerpCase {
    const char* name;
    TQuaternion to;
    float t;
    // Angle of the turned x axis at t, measured from the identity rotation that each case starts
    // with.
    float expectedDegrees;
};

class FrameInterpolation : public ::testing::TestWithParam<FrameLerpCase> {};

// Positions move linearly; rotations turn at a constant rate along the short arc (slerp), which
// a normalised linear blend of the quaternions would miss by about a degree at a quarter of 90.
TEST_P(FrameInterpolation, PositionsLerpAndRotationsSlerp)
{
    const FrameLerpCase& c = GetParam();
    TSkeletonFrame a, b, mid;
    SetOneBone(a, {0, 0, 0}, IdentityQuaternion);
    SetOneBone(b, {2, 4, -8}, c.to);
    mid.Interpolate(a, b, c.t);
    ExpectNear(mid.Position()->Get(0), TAffineVector{2 * c.t, 4 * c.t, -8 * c.t}, 1e-5f, "position");
    const float angle = DegreesToRadians(c.expectedDegrees);
    // The axis tip is transformed as a point, so the interpolated position is added to the turned
    // axis. At t = 0.25 of a 90 degree turn the result is (0.924 + 0.5, 0.383 + 1, -2).
    const TAffineVector turned = V3Transform(TAffineVector{1, 0, 0}, mid.LocalMatrix(0));
    ExpectNear(turned, TAffineVector{std::cos(angle) + 2 * c.t, std::sin(angle) + 4 * c.t, -8 * c.t}, 1e-4f,
               "turned x axis");
}

// Each name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores, and it must be unique in the list. The wide turn stays below 180 degrees, so its
// short arc is unambiguous.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameInterpolation,
    ::testing::Values(FrameLerpCase{"start", RotationZ(90), 0, 0}, FrameLerpCase{"quarter", RotationZ(90), 0.25f, 22.5f},
                      FrameLerpCase{"half", RotationZ(90), 0.5f, 45}, FrameLerpCase{"end", RotationZ(90), 1, 90},
                      // The same rotation with the quaternion's sign flipped takes the same short arc.
                      FrameLerpCase{"negated_quaternion", {{0, 0, -std::sin(DegreesToRadians(45.0f))},
                                                           -std::cos(DegreesToRadians(45.0f))}, 0.25f, 22.5f},
                      FrameLerpCase{"wide_turn", RotationZ(170), 0.5f, 85}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The result frame may be either of the two sources. Halfway from 0 to 4 gives 2 in the first
// call, and halfway from that 2 to 4 gives 3 in the second.
TEST(SkeletonFrame, InterpolatesTowardsAnotherIntoItself)
{
    TSkeletonFrame frame, target;
    SetOneBone(frame, {0, 0, 0}, IdentityQuaternion);
    SetOneBone(target, {4, 0, 0}, RotationZ(90));
    frame.Interpolate(frame, target, 0.5f);
    ExpectNear(frame.Position()->Get(0), TAffineVector{2, 0, 0});
    target.Interpolate(frame, target, 0.5f);
    ExpectNear(target.Position()->Get(0), TAffineVector{3, 0, 0});
}

// A root at the origin and a child two units up, bound in that pose; the second frame moves the
// root one unit along x and turns the child 90 degrees about z.
class TwoBoneSkeleton : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parent index -1 marks the root; the child names bone 0 as its parent.
        skeleton.AddBone("root", -1, IdentityMatrix);
        skeleton.AddBone("child", 0, IdentityMatrix);
        TSkeletonFrame* rest = skeleton.Frames()->AddIdentity(2);
        rest->Position()->Put(1, {0, 2, 0});
        TSkeletonFrame* posed = skeleton.Frames()->AddIdentity(2);
        // The child's own position stays (0, 2, 0) because it is relative to the root; the root's
        // shift carries it to (1, 2, 0) in the model's space.
        posed->Position()->Put(0, {1, 0, 0});
        posed->Position()->Put(1, {0, 2, 0});
        posed->Quaternion()->Put(1, RotationZ(90));
        // Frame 0 is the bind pose, so its positions must be in place before this call.
        skeleton.ComputeInverseBindMatrices(0);
    }

    TSkeleton skeleton;
};

TEST_F(TwoBoneSkeleton, SkinningMovesVerticesAndNormalsAsComputedByHand)
{
    TSkeletonMeshObject mesh;
    TAffineVectorList points, normals;
    points.Add(1, 3, 0);
    points.Add(1, 3, 0);
    normals.Add(1, 0, 0);
    normals.Add(1, 0, 0);
    mesh.SetBindVertices(&points);
    mesh.SetBindNormals(&normals);
    // Both vertices start at the same point with the same normal, so any difference between them
    // after skinning comes from their weights: the first follows the child alone, the second both
    // bones equally.
    const int32_t child[] = {1};
    const float one[] = {1};
    mesh.SetVertexBones(0, child, one, 1);
    const int32_t both[] = {0, 1};
    const float halves[] = {0.5f, 0.5f};
    mesh.SetVertexBones(1, both, halves, 2);

    // The bind pose leaves the vertices where they are.
    skeleton.SetCurrentFrameIndex(0);
    // The pose must be recomputed after every change of frame index, before the skin matrices are
    // handed to the mesh.
    skeleton.ComputePose();
    mesh.ApplySkin(skeleton.SkinMatrices());
    ExpectNear(mesh.Vertices()->Get(0), TAffineVector{1, 3, 0}, 1e-5f, "bind pose");

    skeleton.SetCurrentFrameIndex(1);
    skeleton.ComputePose();
    mesh.ApplySkin(skeleton.SkinMatrices());
    // In the child's space the vertex is (1, 1, 0); turned, (-1, 1, 0); the child sits at (1, 2, 0).
    ExpectNear(mesh.Vertices()->Get(0), TAffineVector{0, 3, 0}, 1e-5f, "child only");
    // A normal is turned but not moved: (1, 0, 0) becomes (0, 1, 0) whatever the bone's position.
    ExpectNear(mesh.Normals()->Get(0), TAffineVector{0, 1, 0}, 1e-5f, "child only normal");
    // Half the root's (2, 3, 0), half the child's (0, 3, 0).
    ExpectNear(mesh.Vertices()->Get(1), TAffineVector{1, 3, 0}, 1e-5f, "blended");
    // The root leaves (1, 0, 0) and the child gives (0, 1, 0); their half-and-half sum is only
    // 0.707 long, so it has to be brought back to unit length.
    ExpectNear(mesh.Normals()->Get(1), V3Normalize(TAffineVector{0.5f, 0.5f, 0}), 1e-5f, "blended normal");
}

TEST_F(TwoBoneSkeleton, CollidersFollowTheirBone)
{
    auto collider = std::make_unique<TSkeletonCollider>();
    collider->SetBone(1);
    collider->SetLocalMatrix(MatTranslation(TAffineVector{1, 0, 0}));
    // Ownership passes to the skeleton's list below, so a plain pointer is kept for reading the
    // matrix.
    TSkeletonCollider* attached = collider.get();
    skeleton.Colliders()->Add(std::move(collider));
    skeleton.SetCurrentFrameIndex(1);
    skeleton.ComputePose();
    // The collider's offset (1, 0, 0) turns with the child to (0, 1, 0), and the child sits at (1,
    // 2, 0), which gives (1, 3, 0).
    ExpectNear(V3Transform(TAffineVector{0, 0, 0}, attached->GlobalMatrix()), TAffineVector{1, 3, 0}, 1e-5f);
}

// The vectorised kernel against the weighted sum of four separately transformed points.
TEST(SkinVertices, MatchesTheSumOfTheWeightedBoneTransforms)
{
    // A fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(0, 1);
    auto single = [&] { return unit(engine); };
    std::vector<TMatrix> bones(8);
    for (TMatrix& m : bones) {
        // The added 0.1 keeps the axis from having zero length, which could not be normalised.
        m = MatMul(MatAxisAngle(V3Normalize(TAffineVector{single() + 0.1f, single(), single()}),
                                single() * 6),
                   MatTranslation(TAffineVector{single() * 4, single() * 4, single() * 4}));
    }
    // 37 is no multiple of 4 or 8, so a kernel working in such groups would also have to treat the
    // leftover vertices correctly.
    const int count = 37;
    std::vector<TAffineVector> points(count), normals(count), skinned(count), skinnedNormals(count);
    std::vector<TVertexBoneWeights> weights(count);
    for (int i = 0; i < count; ++i) {
        points[i] = {single() * 10 - 5, single() * 10 - 5, single() * 10 - 5};
        normals[i] = V3Normalize(TAffineVector{single() - 0.5f, single() - 0.5f, 1});
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            // The same bone may be drawn for several slots; its weights then simply add up.
            weights[i].Bones[k] = static_cast<int32_t>(engine() % 8);
            weights[i].Weights[k] = single() + 0.01f;
            sum += weights[i].Weights[k];
        }
        // The weights go straight to the kernel here, not through SetVertexBones, so the test
        // makes them sum to one itself.
        for (float& w : weights[i].Weights)
            w /= sum;
    }
    SkinVertices(points.data(), normals.data(), weights.data(), count, bones.data(), skinned.data(),
                 skinnedNormals.data());
    for (int i = 0; i < count; ++i) {
        TAffineVector expected{0, 0, 0}, expectedNormal{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const TMatrix& m = bones[weights[i].Bones[k]];
            V3CombineInPlace(expected, V3Transform(points[i], m), weights[i].Weights[k]);
            // A direction has w = 0, which keeps the bone's translation out of the normal.
            V3CombineInPlace(expectedNormal, V3Make(V4Transform(V4MakeDirection(normals[i]), m)), weights[i].Weights[k]);
        }
        ExpectNear(skinned[i], expected, 1e-4f, "vertex " + std::to_string(i));
        ExpectNear(skinnedNormals[i], V3Normalize(expectedNormal), 1e-5f, "normal " + std::to_string(i));
    }
}

struct WeightCase {
    const char* name;
    std::vector<int32_t> bones;
    std::vector<float> weights;
    // Slots are expected in order of falling weight, with unused ones as bone 0 at weight 0.
    std::array<int32_t, 4> expectedBones;
    std::array<float, 4> expectedWeights;
};

class VertexBoneWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(VertexBoneWeights, AreNormalisedToSumOne)
{
    const WeightCase& c = GetParam();
    TSkeletonMeshObject mesh;
    TAffineVectorList points;
    // One bind vertex is needed so that vertex 0 exists to receive bones.
    points.Add(0, 0, 0);
    mesh.SetBindVertices(&points);
    mesh.SetVertexBones(0, c.bones.data(), c.weights.data(), static_cast<int>(c.bones.size()));
    const TVertexBoneWeights& result = mesh.VertexBones(0);
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(result.Bones[k], c.expectedBones[k]) << "slot " << k;
        EXPECT_NEAR(result.Weights[k], c.expectedWeights[k], 1e-6f) << "slot " << k;
        sum += result.Weights[k];
    }
    EXPECT_NEAR(sum, 1, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, VertexBoneWeights,
    ::testing::Values(WeightCase{"already_normal", {3, 5}, {0.25f, 0.75f}, {5, 3, 0, 0}, {0.75f, 0.25f, 0, 0}},
                      WeightCase{"scaled", {1, 2, 3, 4}, {2, 2, 2, 2}, {1, 2, 3, 4}, {0.25f, 0.25f, 0.25f, 0.25f}},
                      // Of five bones the lightest goes and the rest share its weight.
                      WeightCase{"five_bones", {1, 2, 3, 4, 5}, {4, 1, 3, 0.5f, 2}, {1, 3, 5, 2}, {0.4f, 0.3f, 0.2f, 0.1f}},
                      WeightCase{"negative_weight", {1, 2}, {-1, 3}, {2, 1, 0, 0}, {1, 0, 0, 0}},
                      WeightCase{"all_zero", {6, 7}, {0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MorphableMeshObject, AddsTheWeightedDeltasToTheBase)
{
    TMorphableMeshObject mesh;
    TAffineVectorList base;
    base.Add(0, 0, 0);
    base.Add(1, 0, 0);
    mesh.SetBaseVertices(&base);
    TMeshMorphTarget* up = mesh.MorphTargets()->Add("up");
    up->PositionDeltas()->Add(0, 1, 0);
    up->PositionDeltas()->Add(0, 2, 0);
    TMeshMorphTarget* out = mesh.MorphTargets()->Add("out");
    out->PositionDeltas()->Add(0, 0, 4);
    out->PositionDeltas()->Add(0, 0, 4);
    // A target that does not match the vertices is left out.
    mesh.MorphTargets()->Add("broken")->PositionDeltas()->Add(100, 100, 100);
    // Vertex 1 becomes (1, 0, 0) + 0.5 * (0, 2, 0) + 0.25 * (0, 0, 4) = (1, 1, 1). The full weight
    // on the third target would show at once if its deltas were used.
    mesh.SetMorphWeights({0.5f, 0.25f, 1});
    ExpectNear(mesh.Vertices()->Get(0), TAffineVector{0, 0.5f, 1});
    ExpectNear(mesh.Vertices()->Get(1), TAffineVector{1, 1, 1});
    // With no weights the mesh returns to its base, which shows that deltas do not pile up from
    // one call to the next.
    mesh.SetMorphWeights({});
    ExpectNear(mesh.Vertices()->Get(1), TAffineVector{1, 0, 0});
}

// Archives whose bones or frames cannot describe a pose are refused and change nothing.
TEST_F(TwoBoneSkeleton, ArchivesWithBrokenBonesOrFramesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(TSkeleton&)> breakIt;
        const char* message;
    };
    // With two bones, parent 2 is one past the last index, and making bone 1 the parent of bone 0
    // closes the loop 0, 1, 0.
    const std::vector<Case> cases = {
        {"parent out of range", [](TSkeleton& s) { s.Bones(1)->SetParentIndex(2); }, "TSkeleton : bone 1 names parent 2"},
        {"cycle", [](TSkeleton& s) { s.Bones(0)->SetParentIndex(1); }, "TSkeleton : the parents of bone"},
        {"short frame", [](TSkeleton& s) { s.Frames()->Items(1)->SetIdentity(1); }, "TSkeleton : frame 1 holds 1 of"},
        {"collider on a missing bone",
         [](TSkeleton& s) {
             auto collider = std::make_unique<TSkeletonCollider>();
             collider->SetBone(5);
             s.Colliders()->Add(std::move(collider));
         },
         "TSkeleton : collider 0 is on bone 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSkeleton broken;
        // Each case damages its own copy, so the fixture's skeleton stays whole for the next one.
        broken.Assign(&skeleton);
        c.breakIt(broken);
        TMemoryStream stream;
        broken.SaveToStream(stream);
        // Writing leaves the position at the end of the stream, so it is rewound before reading.
        stream.SetPosition(0);
        TSkeleton target;
        // The target starts as a valid skeleton, so the checks below can tell whether a refused
        // archive altered it.
        target.Assign(&skeleton);
        ExpectRaises<EReadError>([&] { target.LoadFromStream(stream); }, c.message);
        EXPECT_EQ(target.BoneCount(), 2);
        // In the cycle case the archive holds parent 1 for this bone, so -1 proves that the old
        // bones were kept.
        EXPECT_EQ(target.Bones(0)->ParentIndex(), -1);
        EXPECT_EQ(target.Frames()->Count(), 2);
        EXPECT_EQ(target.Colliders()->Count(), 0);
    }
}

} // namespace
