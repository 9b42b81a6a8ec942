/*
 * Steps a cadencer by hand on an external clock and compares what reaches its scene, its
 * subscribers and its OnProgress handler with expected lists. The shared fixture moves the clock,
 * calls Advance and has both handlers log their steps with the number of the call that caused
 * them. A step goes to the scene first, then to the subscribers, then to OnProgress, and several
 * tests rely on that order. The tests of defaults, of destruction during a step and of the real
 * performance counter build cadencers of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GLCadencer.h"
#include "GLScene.h"
#include "Framework/Messages.h"
#include "Framework/SysUtils.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

// A recorded step. Steps that come out of one Advance share the same call number, and a number
// absent from a log means that call produced no step.
struct TStep {
    int call;
    double deltaTime;
    double newTime;
};

// Times are differences from a clock near 1000, so values such as 1000.035 - 1000 are not exact in
// floating point; the tolerance absorbs that. Comparing whole vectors of steps uses this operator
// too.
bool operator==(const TStep& a, const TStep& b)
{
    return a.call == b.call && std::abs(a.deltaTime - b.deltaTime) < 1e-9 && std::abs(a.newTime - b.newTime) < 1e-9;
}

// Lets googletest print readable steps when two logs differ.
std::ostream& operator<<(std::ostream& os, const TStep& s)
{
    return os << "{call " << s.call << ", dt " << s.deltaTime << ", t " << s.newTime << "}";
}

// The reference clock starts far from 0 so that origin arithmetic shows.
constexpr double Start = 1000;

// A cadencer on an external clock, stepped by hand, recording what its scene and its
// OnProgress receive.
class CadencerClockTest : public testing::Test {
protected:
    // Manual mode comes before SetScene because a cadencer in its default mode posts a tick as
    // soon as it has a scene. The clock is set before Reset so that Start counts as cadencer time
    // 0.
    CadencerClockTest()
    {
        cadencer.SetMode(cmManual);
        cadencer.SetTimeReference(cmExternal);
        cadencer.SetClockTime(Start);
        cadencer.Reset();
        cadencer.SetScene(&scene);
        scene.ObjectRoot()->OnProgress = [this](TObject*, double dt, double t) { sceneSteps.push_back({call, dt, t}); };
        cadencer.OnProgress = [this](TObject* sender, double dt, double t) {
            EXPECT_EQ(sender, &cadencer);
            events.push_back({call, dt, t});
        };
    }

    // Takes seconds since Start, not an absolute clock value.
    void SetReference(double t) { cadencer.SetClockTime(Start + t); }
    // The number goes up after Advance, so handlers running inside it log 0 for the first call. It
    // also goes up when Advance makes no step, but not when Advance throws.
    void AdvanceAt(double t)
    {
        SetReference(t);
        cadencer.Advance();
        ++call;
    }

    // Declared before the cadencer and therefore destroyed after it.
    TGLScene scene{nullptr};
    TGLCadencer cadencer{nullptr};
    int call = 0;
    std::vector<TStep> sceneSteps;
    std::vector<TStep> events;
};

TEST_F(CadencerClockTest, DefaultsOfANewCadencer)
{
    // A new cadencer runs on the real performance counter, so its clock has already moved a little
    // when it is read; hence the wide tolerance at the end.
    TGLCadencer fresh(nullptr);
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_EQ(fresh.Mode(), cmASAP);
    EXPECT_EQ(fresh.TimeReference(), cmPerformanceCounter);
    EXPECT_EQ(fresh.TimeMultiplier(), 1.0);
    EXPECT_EQ(fresh.SleepLength(), -1);
    EXPECT_EQ(fresh.MaxDeltaTime(), 0);
    EXPECT_EQ(fresh.MinDeltaTime(), 0);
    EXPECT_EQ(fresh.FixedDeltaTime(), 0);
    EXPECT_EQ(fresh.Scene(), nullptr);
    EXPECT_NEAR(fresh.ClockTime(), 0, 1.0);
}

// The clocks are seconds since Start, with one Advance for each. Deltas are in cadencer time, that
// is, after the multiplier.
struct TClockCase {
    const char* name;
    double multiplier;
    double minDelta;
    double maxDelta;
    double fixedDelta;
    std::vector<double> clocks;
    std::vector<TStep> sceneSteps;
    std::vector<TStep> events;
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in a second copy of that base.
class CadencerStepTest : public CadencerClockTest, public testing::WithParamInterface<TClockCase> {};

TEST_P(CadencerStepTest, StepsFollowTheClampsAndTheFixedStep)
{
    const TClockCase& c = GetParam();
    cadencer.SetTimeMultiplier(c.multiplier);
    cadencer.SetMinDeltaTime(c.minDelta);
    cadencer.SetMaxDeltaTime(c.maxDelta);
    cadencer.SetFixedDeltaTime(c.fixedDelta);
    for (double t : c.clocks)
        AdvanceAt(t);
    EXPECT_EQ(sceneSteps, c.sceneSteps);
    EXPECT_EQ(events, c.events);
}

// In the fixed step case the first call leaves 0.005 s. At 0.039 the rest is 0.009, still under
// 0.01, so call 1 logs nothing; at 0.041 it is 0.011 and call 2 makes one step. In the minimum
// delta case 0.015 is under 0.02, so call 0 is silent and call 1 delivers the full 0.025.
INSTANTIATE_TEST_SUITE_P(
    Cases, CadencerStepTest,
    testing::Values(
        TClockCase{"Plain", 1, 0, 0, 0, {0.5, 0.75}, {{0, 0.5, 0.5}, {1, 0.25, 0.75}}, {{0, 0.5, 0.5}, {1, 0.25, 0.75}}},
        // One second of reference time is two of cadencer time.
        TClockCase{"DoubleSpeed", 2, 0, 0, 0, {1.0, 1.5}, {{0, 2, 2}, {1, 1, 3}}, {{0, 2, 2}, {1, 1, 3}}},
        // A 2 s stall gives one step of 0.1 s; the cadencer then runs 1.9 s behind.
        TClockCase{"MaxDeltaDropsTheExcess", 1, 0, 0.1, 0, {2.0, 2.05}, {{0, 0.1, 0.1}, {1, 0.05, 0.15}},
                   {{0, 0.1, 0.1}, {1, 0.05, 0.15}}},
        TClockCase{"MaxDeltaAtDoubleSpeed", 2, 0, 0.1, 0, {1.0, 1.05}, {{0, 0.1, 0.1}, {1, 0.1, 0.2}},
                   {{0, 0.1, 0.1}, {1, 0.1, 0.2}}},
        // 0.035 s: three steps with a running time to the scene, one time to OnProgress, and
        // 0.005 s carried over that the later calls consume.
        TClockCase{"FixedStepCarriesTheRest",
                   1,
                   0,
                   0,
                   0.01,
                   {0.035, 0.039, 0.041},
                   {{0, 0.01, 0.01}, {0, 0.01, 0.02}, {0, 0.01, 0.03}, {2, 0.01, 0.04}},
                   {{0, 0.01, 0.035}, {0, 0.01, 0.035}, {0, 0.01, 0.035}, {2, 0.01, 0.041}}},
        TClockCase{"MinDeltaLetsTimeAccumulate", 1, 0.02, 0, 0, {0.015, 0.025}, {{1, 0.025, 0.025}},
                   {{1, 0.025, 0.025}}},
        // No time passed: OnProgress still hears of the empty step, the scene does not.
        TClockCase{"EmptyStep", 1, 0, 0, 0, {0.5, 0.5}, {{0, 0.5, 0.5}}, {{0, 0.5, 0.5}, {1, 0, 0.5}}}),
    [](const testing::TestParamInfo<TClockCase>& testInfo) { return std::string(testInfo.param.name); });

// One reference second at double speed gives 2. The switch to 0.5 must not rescale that time, and
// the next two reference seconds add 2 x 0.5 = 1, which gives 3.
TEST_F(CadencerClockTest, ChangingTheMultiplierKeepsTheTime)
{
    cadencer.SetTimeMultiplier(2);
    SetReference(1);
    EXPECT_DOUBLE_EQ(cadencer.ClockTime(), 2);
    cadencer.SetTimeMultiplier(0.5);
    EXPECT_DOUBLE_EQ(cadencer.ClockTime(), 2);
    SetReference(3);
    EXPECT_DOUBLE_EQ(cadencer.ClockTime(), 3);
}

TEST_F(CadencerClockTest, ZeroMultiplierDisablesAndResumesFromTheSameTime)
{
    AdvanceAt(1);
    // A multiplier of zero also clears Enabled, so the Advance at 2 logs no event but still uses
    // up call number 1.
    cadencer.SetTimeMultiplier(0);
    EXPECT_FALSE(cadencer.Enabled());
    AdvanceAt(2);
    EXPECT_EQ(events.size(), 1u);

    SetReference(3);
    // A nonzero multiplier enables the cadencer again and its time continues at 1, although the
    // reference has reached 3. The step at 3.02 is therefore 0.02 long and ends at 1.02.
    cadencer.SetTimeMultiplier(1);
    EXPECT_TRUE(cadencer.Enabled());
    EXPECT_DOUBLE_EQ(cadencer.ClockTime(), 1);
    AdvanceAt(3.02);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (TStep{2, 0.02, 1.02}));
}

// The reference moves 5 s while the cadencer is disabled, yet the next step is 5.032 - 5.016 =
// 0.016 and ends at 0.032. Call 1 fell in the pause and is missing from the log.
TEST_F(CadencerClockTest, TimeSpentDisabledIsNotStepped)
{
    AdvanceAt(0.016);
    cadencer.SetEnabled(false);
    AdvanceAt(5.016);
    SetReference(5.016);
    cadencer.SetEnabled(true);
    AdvanceAt(5.032);
    EXPECT_EQ(events, (std::vector<TStep>{{0, 0.016, 0.016}, {2, 0.016, 0.032}}));
}

// The handler moves the clock to 10 and calls Advance again. Were the nested call honoured, a step
// to 10 would appear; the second outer call sets the clock back to 2 and makes an ordinary step of
// 1.
TEST_F(CadencerClockTest, AdvanceFromInsideTheSceneStepIsIgnored)
{
    scene.ObjectRoot()->OnProgress = [this](TObject*, double dt, double t) {
        sceneSteps.push_back({call, dt, t});
        SetReference(10);
        cadencer.Advance();
    };
    AdvanceAt(1);
    AdvanceAt(2);
    EXPECT_EQ(sceneSteps, (std::vector<TStep>{{0, 1, 1}, {1, 1, 2}}));
    EXPECT_EQ(events, (std::vector<TStep>{{0, 1, 1}, {1, 1, 2}}));
}

// The failed step still uses up its time: the next one runs from 1 to 2, not from 0. OnProgress
// never hears of the failed step, because the exception leaves Advance before its turn.
TEST_F(CadencerClockTest, ExceptionFromTheSceneLeavesTheCadencerUsable)
{
    bool fail = true;
    scene.ObjectRoot()->OnProgress = [&](TObject*, double dt, double t) {
        if (fail)
            throw Exception("scene failed");
        sceneSteps.push_back({call, dt, t});
        // The guard against nested calls is back in force.
        cadencer.Advance();
    };
    SetReference(1);
    EXPECT_THROW(cadencer.Advance(), Exception);
    EXPECT_FALSE(cadencer.IsBusy());
    // Counted by hand because Advance was called directly above, without AdvanceAt.
    ++call;
    fail = false;
    AdvanceAt(2);
    EXPECT_EQ(sceneSteps, (std::vector<TStep>{{1, 1, 2}}));
    EXPECT_EQ(events, (std::vector<TStep>{{1, 1, 2}}));
}

// Records the steps it receives into a shared log.
class TStepRecorder : public TGLCadenceAbleComponent {
public:
    // Keeps a reference to the log, so the log must outlive the recorder.
    TStepRecorder(std::vector<std::string>& log, std::string name)
        : TGLCadenceAbleComponent(nullptr), log_(log), name_(std::move(name))
    {
    }
    // to_string writes six decimals, so 0.5 becomes "0.500000" and is cut to "0.50". Four
    // characters give two decimals only for times below 10.
    void ProgressStep(const TProgressInfo& info) override
    {
        log_.push_back(name_ + " " + std::to_string(info.newTime).substr(0, 4));
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(CadencerClockTest, SubscribersFollowTheSceneInOrderAndLeaveWhenDestroyed)
{
    std::vector<std::string> log;
    scene.ObjectRoot()->OnProgress = [&](TObject*, double, double) { log.push_back("scene"); };
    cadencer.OnProgress = [&](TObject*, double, double) { log.push_back("event"); };
    auto first = std::make_unique<TStepRecorder>(log, "first");
    auto second = std::make_unique<TStepRecorder>(log, "second");
    cadencer.Subscribe(first.get());
    cadencer.Subscribe(second.get());
    // Subscribing the same component twice must not make it step twice; the log shows "first"
    // once.
    cadencer.Subscribe(first.get());
    AdvanceAt(0.5);
    // Destroying the recorder is enough to end its subscription, without a call to UnSubscribe.
    first.reset();
    AdvanceAt(1.5);
    cadencer.UnSubscribe(second.get());
    AdvanceAt(2.5);
    EXPECT_EQ(log, (std::vector<std::string>{"scene", "first 0.50", "second 0.50", "event", "scene", "second 1.50",
                                             "event", "scene", "event"}));
}

// After its scene is gone the cadencer holds null and still steps: OnProgress fires with no scene
// to progress.
TEST_F(CadencerClockTest, ForgetsADestroyedScene)
{
    auto other = std::make_unique<TGLScene>(nullptr);
    cadencer.SetScene(other.get());
    other.reset();
    EXPECT_EQ(cadencer.Scene(), nullptr);
    AdvanceAt(1);
    EXPECT_TRUE(sceneSteps.empty());
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(CadencerClockTest, UnknownTimeReferenceFailsAnAssertion)
{
    // The setter accepts a value outside the enumeration; the assertion comes only when the
    // reference time is read.
    cadencer.SetTimeReference(static_cast<TGLCadencerTimeReference>(7));
    ExpectRaises<EAssertionFailed>([&] { cadencer.ReferenceTime(); }, "Assertion failure");
}

TEST(CadencerDeathTest, DestroyedWhileAdvancingFailsAnAssertion)
{
    // In this style googletest runs the test binary again for the statement that dies, instead of
    // continuing in a plain fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* cadencer = new TGLCadencer(nullptr);
            cadencer->SetMode(cmManual);
            cadencer->OnProgress = [cadencer](TObject*, double, double) { delete cadencer; };
            cadencer->Advance();
        },
        "Assertion failure");
}

TEST(CadencerClock, PerformanceCounterRuns)
{
    TGLCadencer cadencer(nullptr);
    cadencer.SetMode(cmManual);
    const double a = cadencer.ReferenceTime();
    Sleep(2);
    const double b = cadencer.ReferenceTime();
    // The bounds are loose on both sides of the 2 ms sleep, since timers are coarse and a loaded
    // machine may wake late. They still show that the counter is in seconds.
    EXPECT_GT(b - a, 0.001);
    EXPECT_LT(b - a, 1.0);
}

} // namespace
