/*
 * Exercises navigators that turn a scene object, and the mouse-look interface that drives them.
 * Direct steering calls are checked two ways: through the object's Direction and Up vectors, and
 * through the heading and pitch the navigator accumulates. Positive horizontal steering turns the
 * object to its right while the accumulated heading goes down. Mouse look runs in a fixed order:
 * start looking, place the fake cursor, sample it, then apply the offset from the centre as
 * steering. Navigators and interfaces drop their links when the target is destroyed, and several
 * tests end lifetimes early to check this.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Base/VectorGeometry.h"
#include "GLNavigator.h"
#include "GLScene.h"
#include "support/Expectations.h"
#include "support/FakeInputBackend.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

// Absolute tolerance for degrees and vector components alike; a few checks on angles after larger
// turns use a looser 1e-3.
constexpr float Eps = 1e-4f;

float Degrees(float radians) { return radians * 180.0f / 3.14159265f; }

// The signed angle (degrees) from `from` to `to` in the plane of from and toward.
float AngleToward(const TVector& from, const TVector& toward, const TVector& to)
{
    // The arguments are the sine-like and cosine-like parts of `to`, so its length cancels out,
    // but `from` and `toward` must be perpendicular and equally long. With from (0,0,1), toward
    // (-1,0,0) and to (-0.5,0,0.866) this is atan2(0.5, 0.866), or 30 degrees. The result lies
    // within a half turn either way.
    return Degrees(std::atan2(V4Dot3(to, toward), V4Dot3(to, from)));
}

// Pitches in steps small enough for the frame to follow exactly.
void SteerVerticalBy(TGLNavigator& navigator, float total)
{
    // Rounding up keeps each step at 40 degrees or less: 170 gives 5 steps of 34. A total of 0
    // gives no steps, so the loop is skipped and the division never runs.
    const int steps = static_cast<int>(std::ceil(std::fabs(total) / 40.0f));
    for (int i = 0; i < steps; ++i)
        navigator.SteerVertical(total / static_cast<float>(steps));
}

// Gives each test a navigator already linked to its own parentless object.
class NavigatorTest : public testing::Test {
protected:
    NavigatorTest() { navigator.SetMovingObject(object.get()); }

    // Held by pointer so that a test can destroy the object while the navigator still refers to
    // it.
    std::unique_ptr<TGLBaseSceneObject> object = std::make_unique<TGLBaseSceneObject>(nullptr);
    TGLNavigator navigator{nullptr};
};

TEST_F(NavigatorTest, NewNavigatorStartsEmpty)
{
    TGLNavigator fresh(nullptr);
    EXPECT_EQ(fresh.MovingObject(), nullptr);
    EXPECT_EQ(fresh.VirtualUp()->Kind(), ckPoint);
    // The virtual up starts as a zero vector, so the tests that switch it on also give it an axis.
    ExpectNear(fresh.VirtualUp()->Vec4(), TVector{0, 0, 0, 0}, Eps);
    EXPECT_FALSE(fresh.UseVirtualUp());
    EXPECT_FALSE(fresh.AngleLock());
    EXPECT_EQ(fresh.MaxAngle(), 0);
    EXPECT_EQ(fresh.AccumulatedHeading(), 0);
    EXPECT_EQ(fresh.AccumulatedPitch(), 0);
}

TEST_F(NavigatorTest, RightVectorUsesTheChosenUpAxis)
{
    TGLNavigator unset(nullptr);
    TVector untouched{7, 7, 7, 7};
    // Without a moving object there is no frame to derive a vector from, so the output argument
    // must keep its old value.
    unset.RightVector(untouched);
    ExpectNear(untouched, TVector{7, 7, 7, 7}, Eps);

    TVector right{};
    navigator.SetUseVirtualUp(true);
    // The length of 2 is deliberate: the right vector must still come out with unit length. The
    // object faces (0,0,1), and crossing that with +Y gives (-1,0,0).
    navigator.VirtualUp()->SetVec4(TVector{0, 2, 0, 0});
    navigator.RightVector(right);
    ExpectNear(right, TVector{-1, 0, 0, 0}, Eps);
    navigator.VirtualUp()->SetVec4(TVector{1, 0, 0, 0});
    navigator.RightVector(right);
    ExpectNear(right, TVector{0, 1, 0, 0}, Eps);

    // The virtual up still holds +X here, so getting (-1,0,0) back shows that the object's own Up
    // is used again.
    navigator.SetUseVirtualUp(false);
    navigator.RightVector(right);
    ExpectNear(right, TVector{-1, 0, 0, 0}, Eps);
}

class SteerHorizontalTest : public NavigatorTest, public testing::WithParamInterface<bool> {};

// Runs with the object's own up and with an equal virtual up; both must give the same turn.
TEST_P(SteerHorizontalTest, PositiveAngleTurnsTowardDirectionCrossUp)
{
    navigator.SetUseVirtualUp(GetParam());
    navigator.VirtualUp()->SetVec4(TVector{0, 1, 0, 1});
    const TVector d0 = object->Direction()->Vec4();
    // Taken before steering, because the turn is measured against the starting frame.
    const TVector right = V4Cross(d0, object->Up()->Vec4());
    navigator.SteerHorizontal(30);
    EXPECT_NEAR(AngleToward(d0, right, object->Direction()->Vec4()), 30, Eps);
    ExpectNear(object->Up()->Vec4(), TVector{0, 1, 0, 0}, Eps);
    // Turning right by 30 lowers the heading from 0 to -30, which is stored as 330.
    EXPECT_NEAR(navigator.AccumulatedHeading(), 330, Eps);
}

INSTANTIATE_TEST_SUITE_P(UpAxis, SteerHorizontalTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& testInfo) {
                             return std::string(testInfo.param ? "VirtualUp" : "OwnUp");
                         });

// The heading to start from, the steering angle, and the heading expected afterwards, which is
// start minus angle brought back into a full turn. Start 10 with angle 20 gives -10, so 350; start
// 350 with angle -20 gives 370, so 10.
struct THeadingCase {
    float start;
    float angle;
    float expected;
};

class HeadingWrapTest : public NavigatorTest, public testing::WithParamInterface<THeadingCase> {};

TEST_P(HeadingWrapTest, HeadingStaysWithinAFullTurn)
{
    // Steering subtracts from the heading, so the negated start brings a new navigator to exactly
    // that start.
    navigator.SteerHorizontal(-GetParam().start);
    ASSERT_NEAR(navigator.AccumulatedHeading(), GetParam().start, Eps);
    navigator.SteerHorizontal(GetParam().angle);
    EXPECT_NEAR(navigator.AccumulatedHeading(), GetParam().expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Headings, HeadingWrapTest,
                         testing::Values(THeadingCase{10, 20, 350}, THeadingCase{350, -20, 10},
                                         THeadingCase{100, 30, 70}, THeadingCase{0, 360, 0}));

// `start` is the pitch reached before the lock is set, `pitchAfter` the accumulated pitch expected
// after steering by `angle`, and `turned` the rotation the object really makes. They differ under
// the lock: from 85, a request for 10 stops at 90 and turns only 5. Without it, 170 plus 20 wraps
// to -170 while the object still turns 20.
struct TPitchCase {
    // Becomes the test's suffix, so it must be unique in the suite and use only letters, digits
    // and underscores.
    const char* name;
    float start;
    bool lock;
    float angle;
    float pitchAfter;
    float turned;
};

class SteerVerticalTest : public NavigatorTest, public testing::WithParamInterface<TPitchCase> {};

TEST_P(SteerVerticalTest, PitchFollowsTheLockAndWraps)
{
    const TPitchCase& c = GetParam();
    navigator.SetMaxAngle(90);
    navigator.SetMinAngle(-90);
    SteerVerticalBy(navigator, c.start);
    ASSERT_NEAR(navigator.AccumulatedPitch(), c.start, Eps);
    // Set only after the starting pitch is reached, since starts such as 170 lie outside the
    // limits of -90 and 90.
    navigator.SetAngleLock(c.lock);

    const TVector d0 = object->Direction()->Vec4();
    const TVector u0 = object->Up()->Vec4();
    navigator.SteerVertical(c.angle);
    EXPECT_NEAR(navigator.AccumulatedPitch(), c.pitchAfter, Eps);
    EXPECT_NEAR(AngleToward(d0, u0, object->Direction()->Vec4()), c.turned, 1e-3f);
    // The frame stays orthonormal.
    EXPECT_NEAR(V4Dot3(object->Direction()->Vec4(), object->Up()->Vec4()), 0, Eps);
    EXPECT_NEAR(V4Length3(object->Up()->Vec4()), 1, Eps);
}

INSTANTIATE_TEST_SUITE_P(
    Pitches, SteerVerticalTest,
    testing::Values(TPitchCase{"ClampedAtMax", 85, true, 10, 90, 5}, TPitchCase{"AtMaxStays", 90, true, 10, 90, 0},
                    TPitchCase{"ClampedAtMin", -85, true, -10, -90, -5},
                    TPitchCase{"AtMinStays", -90, true, -10, -90, 0},
                    TPitchCase{"WithinLock", 0, true, -30, -30, -30},
                    TPitchCase{"UnlockedPassesMax", 85, false, 10, 95, 10},
                    TPitchCase{"WrapsPastHalfTurn", 170, false, 20, -170, 20}),
    [](const testing::TestParamInfo<TPitchCase>& testInfo) { return std::string(testInfo.param.name); });

// Steers two fresh objects that differ only in the inversion flag, so the signs can be compared.
TEST_F(NavigatorTest, UpsideDownInvertsHorizontalSteeringWhenAsked)
{
    float movedRight[2];
    float headings[2];
    for (int invert = 0; invert < 2; ++invert) {
        auto steered = std::make_unique<TGLBaseSceneObject>(nullptr);
        TGLNavigator nav(nullptr);
        nav.SetMovingObject(steered.get());
        nav.SetInvertHorizontalSteeringWhenUpsideDown(invert == 1);
        // A pitch of 120 passes the vertical, leaving the object's up vector pointing below the
        // horizon.
        SteerVerticalBy(nav, 120);
        TVector right{};
        nav.RightVector(right);
        const TVector before = steered->Direction()->Vec4();
        nav.SteerHorizontal(10);
        // Projects the change of direction onto the right vector taken before the turn: positive
        // means it moved right, negative left.
        movedRight[invert] = V4Dot3(V4Sub(steered->Direction()->Vec4(), before), right);
        headings[invert] = nav.AccumulatedHeading();
    }
    EXPECT_GT(movedRight[0], 0);
    EXPECT_LT(movedRight[1], 0);
    EXPECT_NEAR(headings[0], 350, Eps);
    EXPECT_NEAR(headings[1], 10, Eps);
}

TEST_F(NavigatorTest, ForgetsADestroyedObjectAndKeepsItsAngles)
{
    navigator.SteerHorizontal(-10);
    object.reset();
    EXPECT_EQ(navigator.MovingObject(), nullptr);
    // With no object linked, steering must change neither angle, so the heading stays at 10.
    navigator.SteerHorizontal(5);
    navigator.SteerVertical(5);
    EXPECT_NEAR(navigator.AccumulatedHeading(), 10, Eps);
    EXPECT_EQ(navigator.AccumulatedPitch(), 0);

    TGLBaseSceneObject next(nullptr);
    navigator.SetMovingObject(&next);
    navigator.SteerHorizontal(5);
    // The heading carries over to the new object: 10 minus 5 gives 5, where a reset would have
    // given 355.
    EXPECT_NEAR(navigator.AccumulatedHeading(), 5, Eps);
}

// Links an interface to one navigator and object, with a fake backend that supplies the cursor and
// records warps and visibility changes.
class UserInterfaceTest : public testing::Test {
protected:
    UserInterfaceTest()
    {
        navigator.SetMovingObject(&object);
        ui.SetGLNavigator(&navigator);
        ui.SetMouseSpeed(16);
    }

    // Puts the cursor at centre + offset and samples it.
    void MoveCursorBy(int dx, int dy)
    {
        input.cursor = {ui.Centre().X + dx, ui.Centre().Y + dy};
        ui.SampleCursor();
    }

    // Declared first so that it outlives the interface, whose destructor shows the cursor again if
    // looking is still on.
    TFakeInputBackend input;
    TGLBaseSceneObject object{nullptr};
    TGLNavigator navigator{nullptr};
    TGLUserInterface ui{nullptr};
};

TEST_F(UserInterfaceTest, LookingHidesAndCentresTheCursorOnce)
{
    EXPECT_EQ(ui.Centre(), (TPoint{400, 300}));
    EXPECT_FALSE(ui.LookActive());
    // The centre is worked out anew when looking starts, so it moves from (400,300) to (512,384).
    input.screen = {1024, 768};
    ui.SetLookActive(true);
    // Repeated starts, by either route, must not hide or warp the cursor again; the single entries
    // below check that.
    ui.SetLookActive(true);
    ui.StartLook();
    EXPECT_TRUE(ui.LookActive());
    EXPECT_EQ(ui.Centre(), (TPoint{512, 384}));
    EXPECT_EQ(input.warps, (std::vector<TPoint>{{512, 384}}));
    EXPECT_EQ(input.visibility, (std::vector<bool>{false}));

    ui.SetLookActive(false);
    ui.StopLook();
    EXPECT_FALSE(ui.LookActive());
    EXPECT_EQ(input.visibility, (std::vector<bool>{false, true}));

    {
        TGLUserInterface destroyedWhileLooking(nullptr);
        // Left active on purpose: leaving the scope must add the final `true` to the visibility
        // record.
        destroyedWhileLooking.StartLook();
    }
    EXPECT_EQ(input.visibility, (std::vector<bool>{false, true, false, true}));
}

// One cursor offset and its expected result. `steers` is what ApplyLook returns. At 0.16 degrees a
// pixel, offset (10,-5) turns right by 1.6, giving heading 358.4, and up by 0.8; `invert` flips
// only the pitch.
struct TLookCase {
    const char* name;
    bool active;
    TPoint offset;
    bool invert;
    bool steers;
    float heading;
    float pitch;
};

class ApplyLookTest : public UserInterfaceTest, public testing::WithParamInterface<TLookCase> {};

TEST_P(ApplyLookTest, SteersByTheOffsetFromTheCentre)
{
    const TLookCase& c = GetParam();
    ui.SetInvertMouse(c.invert);
    ui.StartLook();
    MoveCursorBy(c.offset.X, c.offset.Y);
    // Stopping after the sample leaves an offset pending, which ApplyLook must then ignore.
    if (!c.active)
        ui.StopLook();
    // Drops the warp made by StartLook, so only those from ApplyLook are compared.
    input.warps.clear();

    EXPECT_EQ(ui.ApplyLook(), c.steers);
    EXPECT_NEAR(navigator.AccumulatedHeading(), c.heading, Eps);
    EXPECT_NEAR(navigator.AccumulatedPitch(), c.pitch, Eps);
    // A recentring warp is expected only while looking is active and the cursor has moved; a
    // centred cursor causes none.
    const bool offCentre = c.offset != TPoint{};
    EXPECT_EQ(input.warps, c.active && offCentre ? std::vector<TPoint>{ui.Centre()} : std::vector<TPoint>{});

    // The recentring warp is what the next sample sees: it does not steer.
    ui.SampleCursor();
    EXPECT_FALSE(ui.ApplyLook());
    EXPECT_NEAR(navigator.AccumulatedHeading(), c.heading, Eps);
    EXPECT_NEAR(navigator.AccumulatedPitch(), c.pitch, Eps);
    ui.StopLook();
}

// MouseSpeed 16: one pixel turns by 0.16 degrees.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ApplyLookTest,
    testing::Values(TLookCase{"NotActive", false, {10, -5}, false, false, 0, 0},
                    TLookCase{"Centred", true, {0, 0}, false, false, 0, 0},
                    TLookCase{"RightAndUp", true, {10, -5}, false, true, 358.4f, 0.8f},
                    TLookCase{"InvertedVertical", true, {10, -5}, true, true, 358.4f, -0.8f},
                    TLookCase{"HorizontalOnly", true, {-10, 0}, false, true, 1.6f, 0},
                    TLookCase{"DownOnly", true, {0, 5}, false, true, 0, -0.8f}),
    [](const testing::TestParamInfo<TLookCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(UserInterfaceTest, VerticalSteeringGoesToTheVerticalNavigator)
{
    TGLBaseSceneObject head(nullptr);
    TGLNavigator vertical(nullptr);
    vertical.SetMovingObject(&head);
    // With a separate vertical navigator set, one offset is split: the horizontal part goes to the
    // main navigator and the vertical part to this one.
    ui.SetGLVertNavigator(&vertical);
    ui.StartLook();
    MoveCursorBy(10, -5);
    EXPECT_TRUE(ui.ApplyLook());
    EXPECT_NEAR(navigator.AccumulatedHeading(), 358.4f, Eps);
    EXPECT_EQ(navigator.AccumulatedPitch(), 0);
    EXPECT_EQ(vertical.AccumulatedHeading(), 0);
    EXPECT_NEAR(vertical.AccumulatedPitch(), 0.8f, Eps);
    ui.StopLook();
}

TEST_F(UserInterfaceTest, ForgetsDestroyedNavigators)
{
    auto vertical = std::make_unique<TGLNavigator>(nullptr);
    // One navigator in both roles stays watched while it holds one of them.
    auto both = std::make_unique<TGLNavigator>(nullptr);
    ui.SetGLNavigator(both.get());
    ui.SetGLVertNavigator(both.get());
    // Replaces `both` in the vertical role only; its destruction must still clear the remaining
    // role.
    ui.SetGLVertNavigator(vertical.get());
    both.reset();
    EXPECT_EQ(ui.GLNavigator(), nullptr);
    vertical.reset();
    EXPECT_EQ(ui.GLVertNavigator(), nullptr);

    ui.StartLook();
    MoveCursorBy(10, -5);
    // The cursor is off centre and looking is active, yet with neither navigator left nothing is
    // steered, so the result is false.
    EXPECT_FALSE(ui.ApplyLook());
    ui.StopLook();
}

} // namespace
