/*
 * Checks how an actor's animation moves from time to vertices. The playhead and the channel
 * sampler are tested alone with tables of cases, then a fixture drives a one-bone actor through
 * its scene's progress and reads the result from a single skinned vertex. Further tests cover
 * blending by controlers, copying, keyed animations in seconds and mesh kinds the actor has no
 * knowledge of. The last group saves an actor to a memory stream and reads it back, whole and cut
 * short. Most expected values can be worked out by hand from bone positions 0, 10 and 20.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLActor.h"
#include "GLScene.h"
#include "GLSkeleton.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

// One row of the playhead table: the state before, the amount to advance in frames, and the state
// and events expected after. The name becomes the suffix of the generated test's name.
struct PlayheadCase {
    const char* name;
    TActorAnimationMode mode;
    double position;
    int direction;
    double amount;
    double expectedPosition;
    int expectedDirection;
    bool reachedEnd;
    bool reachedStart;
};

class PlayheadModes : public ::testing::TestWithParam<PlayheadCase> {};

// Three frames apart from first to last (four in a loop, which runs on from the last frame back
// to the first).
TEST_P(PlayheadModes, LoopPlayOnceAndBounce)
{
    const PlayheadCase& c = GetParam();
    TAnimationPlayhead playhead;
    playhead.Position = c.position;
    playhead.Direction = c.direction;
    // The 3 is the length for modes that stop or turn at the last frame, the 4 the period of a
    // loop. Both are passed each time and the mode decides which one counts.
    const TAnimationPlayhead::TOutcome outcome = playhead.Advance(c.amount, 3, 4, c.mode);
    EXPECT_NEAR(playhead.Position, c.expectedPosition, 1e-9);
    EXPECT_EQ(playhead.Direction, c.expectedDirection);
    EXPECT_EQ(outcome.ReachedEnd, c.reachedEnd);
    EXPECT_EQ(outcome.ReachedStart, c.reachedStart);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlayheadModes,
    ::testing::Values(PlayheadCase{"none_stays", aamNone, 1.5, 1, 2, 1.5, 1, false, false},
                      PlayheadCase{"loop_inside", aamLoop, 1, 1, 0.5, 1.5, 1, false, false},
                      PlayheadCase{"loop_wraps", aamLoop, 3.5, 1, 1, 0.5, 1, true, false},
                      PlayheadCase{"loop_many_periods", aamLoop, 0, 1, 9, 1, 1, true, false},
                      PlayheadCase{"loop_backwards", aamLoop, 0.5, 1, -1, 3.5, 1, false, true},
                      PlayheadCase{"once_stops_at_end", aamPlayOnce, 2.5, 1, 1, 3, 1, true, false},
                      PlayheadCase{"once_stays_at_end", aamPlayOnce, 3, 1, 1, 3, 1, false, false},
                      PlayheadCase{"bounce_turns_at_end", aamBounceForward, 2.5, 1, 1, 2.5, -1, true, false},
                      PlayheadCase{"bounce_turns_at_start", aamBounceForward, 0.5, -1, 1, 0.5, 1, false, true},
                      PlayheadCase{"bounce_backwards_inside", aamBounceBackward, 2, -1, 0.5, 1.5, -1, false, false},
                      // 7 frames from 0: to the end (3), back to the start (6), one on.
                      PlayheadCase{"bounce_whole_period", aamBounceForward, 0, 1, 7, 1, 1, true, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An actor with one bone and three key frames at x = 0, 10 and 20, and one vertex bound to it,
// in a scene whose progress drives it.
class ActorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSkeleton& skeleton = *actor->Skeleton();
        skeleton.AddBone("bone", -1, IdentityMatrix);
        // Each frame holds one identity entry for the single bone, then has its position
        // overwritten, so the frame index times 10 is the bone's x.
        for (float x : {0.0f, 10.0f, 20.0f})
            skeleton.Frames()->AddIdentity(1)->Position()->Put(0, {x, 0, 0});
        mesh = new TSkeletonMeshObject(actor->MeshObjects());
        TAffineVectorList points;
        // The vertex has x = 0 in the bind pose and the bone only translates, so the posed x
        // equals the bone's x.
        points.Add(0, 1, 0);
        mesh->SetBindVertices(&points);
        actor->SetStartFrame(0);
        actor->SetEndFrame(2);
        // The interval is in milliseconds and progress in seconds: 0.1 s of progress is one frame.
        actor->SetInterval(100);
        // The three handlers write to one log, so tests can check the order of events across kinds
        // as well as their number.
        actor->OnFrameChanged = [this](TObject*) { log.push_back("frame " + std::to_string(actor->CurrentFrame())); };
        actor->OnEndFrameReached = [this](TObject*) { log.push_back("end"); };
        actor->OnStartFrameReached = [this](TObject*) { log.push_back("start"); };
    }

    // Reads the posed vertices, not the bind vertices, which stay as they were set.
    float VertexX() const { return mesh->Vertices()->Get(0)[0]; }

    // Has to be declared before the actor, whose initialiser uses it: members are initialised in
    // declaration order.
    TGLScene scene{nullptr};
    TGLActor* actor = &scene.ObjectRoot()->AddNewChild<TGLActor>();
    TSkeletonMeshObject* mesh = nullptr;
    std::vector<std::string> log;
};

TEST_F(ActorFixture, SceneProgressAdvancesFramesAndInterpolates)
{
    actor->SetAnimationMode(aamLoop);
    // 0.15 s is 1.5 frames: frame 1 with a delta of 0.5, halfway between 10 and 20.
    scene.Progress(0.15, 0.15);
    EXPECT_EQ(actor->CurrentFrame(), 1);
    EXPECT_NEAR(actor->CurrentFrameDelta(), 0.5f, 1e-5f);
    EXPECT_NEAR(VertexX(), 15, 1e-4f);
    // On through the last frame: a loop interpolates from frame 2 back to frame 0.
    scene.Progress(0.1, 0.25);
    EXPECT_NEAR(VertexX(), 10, 1e-4f);
    // The position is now 3.5 in a loop of 3 frames, which wraps to 0.5, halfway between 0 and 10.
    scene.Progress(0.1, 0.35);
    EXPECT_NEAR(VertexX(), 5, 1e-4f);
    // The wrap reports the new frame first and the end afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "frame 2", "frame 0", "end"}));
}

TEST_F(ActorFixture, PlayOnceStopsOnTheLastFrameAndNoInterpolationShowsWholeFrames)
{
    actor->SetAnimationMode(aamPlayOnce);
    // The playhead still stands at 1.5 after the first step, but the pose is that of frame 1
    // alone, x = 10 instead of 15.
    actor->SetFrameInterpolation(afpNone);
    scene.Progress(0.15, 0.15);
    EXPECT_NEAR(VertexX(), 10, 1e-5f);
    // One second is worth 10 frames, far past the end, so the position is held at frame 2.
    scene.Progress(1, 1.15);
    EXPECT_EQ(actor->CurrentFrame(), 2);
    EXPECT_NEAR(VertexX(), 20, 1e-5f);
    // More time on the last frame must add nothing to the log: "end" is reported once, on arrival.
    scene.Progress(1, 2.15);
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "frame 2", "end"}));
}

TEST_F(ActorFixture, NamedRangesPlayAndAControlerBlendsASecondOne)
{
    // A range is a name with its first and last frame; these two hold a single frame each, so the
    // poses are constant.
    actor->Animations().push_back({"still", 0, 0});
    actor->Animations().push_back({"far", 2, 2});
    EXPECT_FALSE(actor->SwitchToAnimation("missing"));
    // The name matches regardless of case. The switch also poses the actor at the range's first
    // frame, as the next check reads the vertex directly.
    ASSERT_TRUE(actor->SwitchToAnimation("STILL"));
    EXPECT_NEAR(VertexX(), 0, 1e-5f);
    TGLAnimationControler controler;
    controler.SetActor(actor);
    controler.SetAnimationName("far");
    // The ratio is the controler's share of the blend: 0.75 * 0 + 0.25 * 20 = 5.
    controler.SetRatio(0.25f);
    actor->BuildPose();
    EXPECT_NEAR(VertexX(), 5, 1e-5f);
    // Detaching takes the controler out of the actor's list, so the next pose is the actor's own
    // again.
    controler.SetActor(nullptr);
    actor->BuildPose();
    EXPECT_NEAR(VertexX(), 0, 1e-5f);
    EXPECT_TRUE(actor->Controlers().empty());
}

TEST_F(ActorFixture, AssignCopiesSkeletonMeshesAndAnimations)
{
    actor->Animations().push_back({"walk", 1, 2});
    actor->SetAnimationMode(aamBounceForward);
    TGLActor copy(nullptr);
    copy.Assign(actor);
    EXPECT_EQ(copy.AnimationMode(), aamBounceForward);
    ASSERT_TRUE(copy.SwitchToAnimation("walk"));
    // The cast confirms that the copy has a mesh object of the same concrete class, not just a
    // plain one with the vertices.
    auto* copiedMesh = dynamic_cast<TSkeletonMeshObject*>(copy.MeshObjects()->Items(0));
    ASSERT_NE(copiedMesh, nullptr);
    // "walk" starts at frame 1, where the bone is at 10; the next frame moves it to 20.
    EXPECT_NEAR(copiedMesh->Vertices()->Get(0)[0], 10, 1e-5f);
    copy.NextFrame();
    EXPECT_NEAR(copiedMesh->Vertices()->Get(0)[0], 20, 1e-5f);
    EXPECT_NEAR(VertexX(), 0, 1e-5f) << "the original keeps its pose";
}

TEST_F(ActorFixture, ControlersOutlivingTheirActorForgetIt)
{
    auto controler = std::make_unique<TGLAnimationControler>();
    controler->SetActor(actor);
    // The controler holds a plain pointer to the actor, so the actor has to clear it as it goes or
    // the pointer would dangle.
    delete actor;
    actor = nullptr;
    EXPECT_EQ(controler->Actor(), nullptr);
}

// One row of the sampling table. The values hold three floats per key for linear and step, and
// nine for a cubic spline, whose keys carry tangents on both sides.
struct ChannelCase {
    const char* name;
    TAnimationInterpolation interpolation;
    std::vector<float> values;
    double time;
    float expected;
};

class ChannelSampling : public ::testing::TestWithParam<ChannelCase> {};

// Keys at 1 s and 3 s; only x varies.
TEST_P(ChannelSampling, StepLinearAndCubicSpline)
{
    const ChannelCase& c = GetParam();
    TAnimationChannel channel;
    channel.Path = acpTranslation;
    channel.Interpolation = c.interpolation;
    channel.Times = {1, 3};
    channel.Values = c.values;
    ASSERT_TRUE(channel.IsConsistent());
    // A translation sample writes three floats; a rotation writes four, so the buffer must fit the
    // path.
    float out[3];
    channel.Sample(c.time, out);
    EXPECT_NEAR(out[0], c.expected, 1e-5f);
}

// Cubic keys: in tangent, value, out tangent. From 0 with out tangent 1 to 4 with in tangent 1
// over 2 s, at t = 1/2: (1/2) 0 + (1/8) 2 1 + (1/2) 4 + (-1/8) 2 1 = 2; at t = 1/4:
// (27/32) 0 + (9/64) 2 1 + (5/32) 4 + (-3/64) 2 1 = 13/16.
const std::vector<float> kCubic = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0};
// At 1.5 s the linear case is a quarter of the way from 1 s to 3 s: 2 + 0.25 * 4 = 3. A step still
// holds the first key at 2.9 s. Times outside the keys take the nearest key's value, and a time
// that is not a number takes the first key's.
INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelSampling,
    ::testing::Values(ChannelCase{"before_first_key", aiLinear, {2, 0, 0, 6, 0, 0}, 0, 2},
                      ChannelCase{"after_last_key", aiLinear, {2, 0, 0, 6, 0, 0}, 9, 6},
                      ChannelCase{"linear_quarter", aiLinear, {2, 0, 0, 6, 0, 0}, 1.5, 3},
                      ChannelCase{"step_holds", aiStep, {2, 0, 0, 6, 0, 0}, 2.9, 2},
                      ChannelCase{"time_not_a_number", aiLinear, {2, 0, 0, 6, 0, 0}, std::nan(""), 2},
                      ChannelCase{"cubic_half", aiCubicSpline, kCubic, 2, 2},
                      ChannelCase{"cubic_quarter", aiCubicSpline, kCubic, 1.5, 13.0f / 16}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnimationChannel, RotationsSlerpAndInconsistentChannelsAreRefused)
{
    TAnimationChannel channel;
    channel.Path = acpRotation;
    channel.Times = {0, 1};
    // A quaternion holds the sine and cosine of half its angle, so 45 degrees here makes a turn of
    // 90 about z.
    const float s = std::sin(DegreesToRadians(45.0f)), c = std::cos(DegreesToRadians(45.0f));
    channel.Values = {0, 0, 0, 1, 0, 0, s, c};
    float q[4];
    channel.Sample(0.25, q);
    // A quarter of 90 degrees is 22.5, halved again for the quaternion. Blending the components
    // linearly and normalising would give a slightly different angle.
    const float half = DegreesToRadians(22.5f) / 2;
    ExpectNear(std::vector<float>(q, q + 4), std::vector<float>{0, 0, std::sin(half), std::cos(half)}, 1e-5f);
    // Two rotation keys need 8 values, and 7 no longer fit.
    channel.Values.pop_back();
    EXPECT_FALSE(channel.IsConsistent());
    channel.Values.push_back(c);
    // The number of values is right again, so only the falling key times can cause the refusal.
    channel.Times = {1, 0};
    EXPECT_FALSE(channel.IsConsistent());
    // Comparisons with a not-a-number time are false, so a plain test for falling times would let
    // it through.
    channel.Times = {0, std::nanf("")};
    EXPECT_FALSE(channel.IsConsistent());
}

TEST_F(ActorFixture, KeyedAnimationsDriveBonesAndMorphWeightsInSeconds)
{
    // The fixture's skinned mesh is object 0, which makes this one object 1.
    auto* morph = new TMorphableMeshObject(actor->MeshObjects());
    TAffineVectorList base;
    base.Add(0, 0, 0);
    morph->SetBaseVertices(&base);
    morph->MorphTargets()->Add("lift")->PositionDeltas()->Add(0, 8, 0);
    TActorKeyedAnimation animation;
    animation.Name = "slide";
    TAnimationChannel move;
    // For a translation the target is a bone index; for weights, further down, it is a mesh object
    // index.
    move.Target = 0;
    move.Path = acpTranslation;
    move.Times = {0, 2};
    move.Values = {0, 0, 0, 4, 0, 0};
    TAnimationChannel lift;
    lift.Target = 1;
    lift.Path = acpWeights;
    lift.WeightCount = 1;
    lift.Times = {0, 2};
    lift.Values = {0, 1};
    animation.Channels = {move, lift};
    actor->KeyedAnimations().push_back(animation);
    // The duration is the time of the last key, 2 s.
    EXPECT_DOUBLE_EQ(actor->KeyedAnimations()[0].Duration(), 2);
    actor->SwitchToKeyedAnimation(0);
    actor->SetAnimationMode(aamLoop);
    // Keyed animations run on seconds and take no notice of the 100 ms frame interval. At 0.5 s of
    // 2 s the bone is at 4 / 4 = 1 and the weight is 0.25, lifting the vertex by 0.25 * 8 = 2.
    scene.Progress(0.5, 0.5);
    EXPECT_NEAR(actor->AnimationTime(), 0.5, 1e-9);
    EXPECT_NEAR(VertexX(), 1, 1e-5f);
    ExpectNear(morph->Vertices()->Get(0), TAffineVector{0, 2, 0});
    // 2.5 s in a loop of 2 s is 0.5 s again, so the pose repeats.
    scene.Progress(2, 2.5);
    EXPECT_NEAR(VertexX(), 1, 1e-5f);
    // Back to the key frames.
    actor->SetCurrentFrame(2);
    EXPECT_EQ(actor->CurrentKeyedAnimation(), -1);
    EXPECT_NEAR(VertexX(), 20, 1e-5f);
}

// A mesh object of a kind the actor does not know: three morph targets of its own, the weights
// it holds, and the pose it was given last.
class TRecordingMeshObject : public TMeshObject {
public:
    using TMeshObject::TMeshObject;
    int MorphTargetCount() const override { return 3; }
    std::vector<float> CurrentMorphWeights() const override { return held; }
    // Stores what the actor passes and moves no vertices, so tests can inspect the pose data
    // itself.
    void ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights) override
    {
        ++poses;
        bones = boneMatrices.size();
        weights = morphWeights;
    }

    // Set by a test and returned as the current weights; a blend starts from these when the frames
    // supply none.
    std::vector<float> held;
    int poses = 0;
    size_t bones = 0;
    std::vector<float> weights;
};

TEST(ActorMeshKinds, WithoutSkeletonFramesTheFramesAreAnyMeshObjectsMorphTargets)
{
    TGLActor actor(nullptr);
    auto* plain = new TMeshObject(actor.MeshObjects());
    plain->Vertices()->Add(1, 2, 3);
    auto* custom = new TRecordingMeshObject(actor.MeshObjects());
    // With no skeleton frames, the count comes from the three morph targets of the custom object.
    EXPECT_EQ(actor.FrameCount(), 3);
    actor.SetEndFrame(2);
    actor.SetCurrentFrame(1);
    // Frame 1 becomes full weight on target 1 and zero on the others. The plain object has no
    // targets and keeps its vertex.
    EXPECT_EQ(custom->weights, (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(custom->bones, 0u);
    ExpectNear(plain->Vertices()->Get(0), TAffineVector{1, 2, 3});
}

TEST_F(ActorFixture, EveryMeshObjectGetsTheBonesAndABlendFromTheWeightsItHolds)
{
    auto* custom = new TRecordingMeshObject(actor->MeshObjects());
    custom->held = {1, 0, 0};
    TAnimationChannel weights;
    weights.Target = 1;
    weights.Path = acpWeights;
    weights.WeightCount = 3;
    weights.Times = {0, 1};
    // Both keys hold the same weights, so the result doesn't depend on the time at which the
    // channel is sampled.
    weights.Values = {0, 0, 1, 0, 0, 1};
    TActorKeyedAnimation animation;
    animation.Channels = {weights};
    actor->KeyedAnimations().push_back(animation);
    TGLAnimationControler controler;
    controler.SetActor(actor);
    controler.SetKeyedAnimation(0);
    controler.SetRatio(0.25f);
    actor->SetCurrentFrame(1);
    // The keyed animation has no channel for the bone, so it contributes the rest position: 0.75 *
    // 10 + 0.25 * 0 = 7.5.
    EXPECT_NEAR(VertexX(), 7.5f, 1e-5f) << "the skinned mesh object follows the blended bone";
    EXPECT_EQ(custom->bones, 1u);
    ASSERT_EQ(custom->weights.size(), 3u);
    // The frames give no weights: the blend starts from those the mesh object holds.
    EXPECT_NEAR(custom->weights[0], 0.75f, 1e-6f);
    EXPECT_NEAR(custom->weights[1], 0, 1e-6f);
    EXPECT_NEAR(custom->weights[2], 0.25f, 1e-6f);
}

// Save the actor's mesh objects and skeleton as a native mesh archive, read them into another
// actor, and compare what was read and the pose it gives.
TEST(ActorArchive, SkeletonSkinnedAndMorphedMeshObjectsRoundTrip)
{
    TGLActor actor(nullptr);
    TSkeleton& skeleton = *actor.Skeleton();
    skeleton.AddBone("hip", -1, IdentityMatrix);
    skeleton.AddBone("knee", 0, IdentityMatrix);
    skeleton.Frames()->AddIdentity(2)->Position()->Put(1, {0, -1, 0});
    TSkeletonFrame* bent = skeleton.Frames()->AddIdentity(2);
    bent->SetName("bent");
    bent->Position()->Put(1, {0, -1, 0});
    bent->Quaternion()->Put(1, QuatFromAxisAngle({1, 0, 0}, 60));
    // Scales are added one per bone, in bone order; only the knee is stretched, by 2 along y.
    bent->Scale()->Add(TAffineVector{1, 1, 1});
    bent->Scale()->Add(TAffineVector{1, 2, 1});
    // Taken from frame 0, the straight leg, which therefore is the pose in which the bind vertices
    // are left unmoved. The bones and that frame have to exist first.
    skeleton.ComputeInverseBindMatrices(0);
    auto collider = std::make_unique<TSkeletonCollider>();
    collider->SetBone(1);
    collider->SetRadius(0.5f);
    skeleton.Colliders()->Add(std::move(collider));

    auto* leg = new TSkeletonMeshObject(actor.MeshObjects());
    leg->SetName("leg");
    TAffineVectorList points, normals;
    points.Add(0, 0, 0);
    points.Add(0, -1.5f, 0.2f);
    normals.Add(0, 0, 1);
    normals.Add(0, 0, 1);
    leg->SetBindVertices(&points);
    leg->SetBindNormals(&normals);
    const int32_t bones[] = {0, 1};
    const float weights[] = {0.3f, 0.7f};
    // Splits the second vertex between hip and knee, so the round trip covers a vertex with
    // several bones and uneven weights.
    leg->SetVertexBones(1, bones, weights, 2);

    auto* face = new TMorphableMeshObject(actor.MeshObjects());
    face->SetName("face");
    face->SetBaseVertices(&points);
    TMeshMorphTarget* smile = face->MorphTargets()->Add("smile");
    smile->PositionDeltas()->Add(0, 1, 0);
    smile->PositionDeltas()->Add(0, 1, 1);
    face->SetMorphWeights({0.5f});

    actor.SetEndFrame(1);
    // Posing before saving puts the bent vertices in the archive, which the "saved pose" check
    // relies on.
    actor.SetCurrentFrame(1);
    TMemoryStream stream;
    actor.SaveToStream("actor.nmesh", stream);
    // Writing leaves the position at the end, so reading needs a rewind.
    stream.SetPosition(0);
    TGLActor loaded(nullptr);
    loaded.LoadFromStream("actor.nmesh", stream);

    const TSkeleton& copy = *loaded.Skeleton();
    ASSERT_EQ(copy.BoneCount(), 2);
    EXPECT_EQ(copy.Bones(1)->Name(), "knee");
    EXPECT_EQ(copy.Bones(1)->ParentIndex(), 0);
    // A tolerance of 0 demands that the floats come back exactly.
    ExpectNear(copy.Bones(1)->InverseBindMatrix(), skeleton.Bones(1)->InverseBindMatrix(), 0);
    ASSERT_EQ(copy.Frames()->Count(), 2);
    EXPECT_EQ(copy.Frames()->Items(1)->Name(), "bent");
    ExpectNear(copy.Frames()->Items(1)->LocalMatrix(1), bent->LocalMatrix(1), 0);
    ASSERT_EQ(copy.Colliders()->Count(), 1);
    EXPECT_EQ(copy.Colliders()->Items(0)->Bone(), 1);
    EXPECT_EQ(copy.Colliders()->Items(0)->Radius(), 0.5f);

    ASSERT_EQ(loaded.MeshObjects()->Count(), 2);
    // The casts check that each object was recreated with its own class and in its original order.
    auto* legCopy = dynamic_cast<TSkeletonMeshObject*>(loaded.MeshObjects()->Items(0));
    auto* faceCopy = dynamic_cast<TMorphableMeshObject*>(loaded.MeshObjects()->Items(1));
    ASSERT_NE(legCopy, nullptr);
    ASSERT_NE(faceCopy, nullptr);
    EXPECT_EQ(legCopy->VertexBones(1).Bones, leg->VertexBones(1).Bones);
    EXPECT_EQ(legCopy->VertexBones(1).Weights, leg->VertexBones(1).Weights);
    ASSERT_EQ(faceCopy->MorphTargets()->Count(), 1);
    EXPECT_EQ(faceCopy->MorphTargets()->Items(0)->Name(), "smile");
    EXPECT_EQ(faceCopy->MorphWeights(), std::vector<float>{0.5f});

    // The same frame poses both alike, and the archive held the posed vertices themselves.
    for (int i = 0; i < 2; ++i)
        ExpectNear(legCopy->Vertices()->Get(i), leg->Vertices()->Get(i), 0, "saved pose");
    loaded.SetEndFrame(1);
    // Poses the loaded actor from its own skeleton, weights and deltas, where the loop before only
    // compared stored vertices.
    loaded.SetCurrentFrame(1);
    for (int i = 0; i < 2; ++i) {
        ExpectNear(legCopy->Vertices()->Get(i), leg->Vertices()->Get(i), 1e-6f, "posed leg");
        ExpectNear(faceCopy->Vertices()->Get(i), face->Vertices()->Get(i), 1e-6f, "posed face");
    }
    // Without this, the comparisons above would also pass if posing had no effect on either actor.
    EXPECT_GT(std::fabs(leg->Vertices()->Get(1)[2] - 0.2f), 0.1f) << "the bent frame moves the knee's vertex";
}

// Every cut of an actor archive is refused with a stream error, except the cut right after
// the mesh objects, which is an archive without a skeleton; nothing reads past what is there.
TEST(ActorArchive, TruncatedArchivesAreRefused)
{
    TGLActor actor(nullptr);
    actor.Skeleton()->AddBone("root", -1, IdentityMatrix);
    actor.Skeleton()->AddBone("tip", 0, IdentityMatrix);
    actor.Skeleton()->Frames()->AddIdentity(2);
    auto* mesh = new TSkeletonMeshObject(actor.MeshObjects());
    TAffineVectorList points;
    points.Add(0, 0, 0);
    points.Add(1, 0, 0);
    mesh->SetBindVertices(&points);
    auto* morph = new TMorphableMeshObject(actor.MeshObjects());
    morph->SetBaseVertices(&points);
    morph->MorphTargets()->Add("t")->PositionDeltas()->AppendList(&points);
    morph->SetMorphWeights({1});
    TMemoryStream whole;
    actor.SaveToStream("a.nmesh", whole);
    // Writing the mesh objects alone gives the length of that part, which is the one cut expected
    // to load.
    TMemoryStream meshesOnly;
    TBinaryWriter writer(meshesOnly);
    actor.MeshObjects()->WriteToFiler(writer);
    const std::vector<uint8_t> bytes(whole.Memory(), whole.Memory() + whole.Size());
    std::vector<size_t> accepted;
    // Stops short of the full length, since the complete archive is valid and would be accepted.
    for (size_t length = 0; length < bytes.size(); ++length) {
        TMemoryStream cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        // A new actor for each cut keeps a partly read one from affecting the next.
        TGLActor target(nullptr);
        // Only stream errors are caught; an exception of another type escapes and fails the test.
        try {
            target.LoadFromStream("a.nmesh", cut);
            accepted.push_back(length);
        } catch (const EStreamError&) {
        }
    }
    EXPECT_EQ(accepted, std::vector<size_t>{static_cast<size_t>(meshesOnly.Size())});
}

// The classes archives of animated meshes name are created by name.
TEST(ActorArchive, ArchiveClassesAreCreatedByName)
{
    for (const char* name : {"TSkeleton", "TSkeletonBone", "TSkeletonFrame", "TSkeletonFrameList", "TSkeletonCollider",
                             "TSkeletonColliderList", "TSkeletonMeshObject", "TMeshMorphTarget", "TMorphableMeshObject",
                             "TGLAnimationControler"}) {
        // Comparing the class name as well catches a name registered for the wrong class.
        const std::unique_ptr<TPersistentObject> object = CreatePersistentObject(name);
        EXPECT_EQ(object->ClassName(), name);
    }
    EXPECT_TRUE(FindSceneObjectClass("TGLActor"));
}

} // namespace
