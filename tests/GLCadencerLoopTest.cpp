#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "GLCadencer.h"
#include "GLScene.h"
#include "Framework/Forms.h"
#include "Framework/Messages.h"
#include "Platform/Platform.h"

using namespace vornek;

namespace {

// Tick messages queued now, wherever they are addressed.
int PendingTicks()
{
    const UINT tick = RegisterWindowMessage("TickGLCadencer");
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (static_cast<UINT>(events[i].user.code) == tick)
            ++count;
    return count;
}

bool QueueEmpty() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0; }

// SDL ends each polling round at a marker it queues when it pumps; a turn that dispatched a
// message without polling again leaves the marker, and the next turn would stop at it. With
// the queue empty, one poll takes the marker away.
void DropPollSentinel()
{
    ASSERT_TRUE(QueueEmpty());
    SDL_Event event;
    ASSERT_EQ(SDL_PollEvent(&event), 0);
}

// Cadencers stepped by the application's real message loop, headless.
class CadencerLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StartSDLSubSystems(SDL_INIT_EVENTS | SDL_INIT_TIMER))
            GTEST_SKIP() << SDL_GetError();
        // Tests that ran before in this process may leave events of their own windows
        // queued; these tests count what the cadencers post, so they start from none.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        DropPollSentinel();
    }

    void TearDown() override
    {
        Application.OnException = nullptr;
        cadencers.clear();
        // The last tick in flight lets the handler see its empty list and go.
        while (Turn()) {
        }
        EXPECT_EQ(Application.OnIdle, nullptr);
    }

    // A cadencer on the scene that counts its steps.
    TGLCadencer* AddCadencer(int& steps, TGLCadencerMode mode = cmASAP)
    {
        cadencers.push_back(std::make_unique<TGLCadencer>(nullptr));
        TGLCadencer* cadencer = cadencers.back().get();
        cadencer->SetMode(mode);
        cadencer->OnProgress = [&steps](TObject*, double, double) { ++steps; };
        cadencer->SetScene(&scene);
        return cadencer;
    }

    // One turn of the loop; false, without waiting, when nothing is queued.
    static bool Turn()
    {
        if (QueueEmpty()) {
            DropPollSentinel();
            return false;
        }
        Application.HandleMessage();
        return true;
    }

    TGLScene scene{nullptr};
    std::vector<std::unique_ptr<TGLCadencer>> cadencers;
};

TEST_F(CadencerLoopTest, ASAPKeepsExactlyOneTickInFlight)
{
    int steps = 0;
    TGLCadencer* first = AddCadencer(steps);
    EXPECT_EQ(PendingTicks(), 1);
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(Turn());
        EXPECT_EQ(steps, i);
        EXPECT_EQ(PendingTicks(), 1);
    }

    int otherSteps = 0;
    AddCadencer(otherSteps);
    EXPECT_EQ(PendingTicks(), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Turn());
    EXPECT_EQ(steps, 25);
    EXPECT_EQ(otherSteps, 5);
    EXPECT_EQ(PendingTicks(), 1);

    // With no cadencer left the chain ends, and the next one starts it again.
    first->SetEnabled(false);
    cadencers.back()->SetMode(cmManual);
    ASSERT_TRUE(Turn());
    EXPECT_FALSE(Turn());
    first->SetEnabled(true);
    EXPECT_EQ(PendingTicks(), 1);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(steps, 26);
    EXPECT_EQ(otherSteps, 5);
}

TEST_F(CadencerLoopTest, NothingIsScheduledWithoutASceneOrWhileLoading)
{
    int steps = 0;
    TGLCadencer* cadencer = AddCadencer(steps);
    cadencer->SetScene(nullptr);
    // The tick already posted finds no cadencer and is not posted again.
    while (Turn()) {
    }
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(PendingTicks(), 0);

    cadencer->BeginLoading();
    cadencer->SetScene(&scene);
    EXPECT_EQ(PendingTicks(), 0);
    cadencer->Loaded();
    EXPECT_EQ(PendingTicks(), 1);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(steps, 1);
}

TEST_F(CadencerLoopTest, ExceptionInAStepIsReportedAndDisablesOnlyThatCadencer)
{
    std::string reported;
    TObject* reporter = nullptr;
    Application.OnException = [&](TObject* sender, const std::exception& e) {
        reporter = sender;
        reported = e.what();
    };
    int goodSteps = 0;
    int badSteps = 0;
    AddCadencer(goodSteps);
    TGLCadencer* bad = AddCadencer(badSteps);
    bad->OnProgress = [&](TObject*, double, double) {
        ++badSteps;
        throw Exception("step failed");
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Turn());
    EXPECT_EQ(reported, "step failed");
    EXPECT_EQ(reporter, bad);
    EXPECT_FALSE(bad->Enabled());
    EXPECT_EQ(badSteps, 1);
    EXPECT_EQ(goodSteps, 3);
}

TEST_F(CadencerLoopTest, StepIsSkippedWhenPendingMessagesUnregisterTheCadencer)
{
    int steps = 0;
    TGLCadencer* cadencer = AddCadencer(steps);
    // Queued behind the tick; the step dispatches it before it runs.
    TUtilityWindow window([cadencer](TMessage&) { cadencer->SetMode(cmManual); });
    ASSERT_TRUE(PostMessage(&window, WM_USER, 0, 0));
    ASSERT_TRUE(Turn());
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(CadencerLoopTest, IdleModeStepsWheneverTheQueueIsEmpty)
{
    int steps = 0;
    TGLCadencer* cadencer = AddCadencer(steps, cmApplicationIdle);
    EXPECT_EQ(PendingTicks(), 0);
    ASSERT_NE(Application.OnIdle, nullptr);
    // Each turn finds no message and runs the idle step, which asks for more.
    for (int i = 1; i <= 3; ++i) {
        Application.HandleMessage();
        EXPECT_EQ(steps, i);
    }
    cadencer->SetMode(cmManual);
    EXPECT_EQ(Application.OnIdle, nullptr);

    // An idle event installed by someone else is not the cadencer's to clear.
    cadencer->SetMode(cmApplicationIdle);
    bool otherIdle = false;
    Application.OnIdle = [&](TObject*, bool&) { otherIdle = true; };
    cadencers.clear();
    ASSERT_NE(Application.OnIdle, nullptr);
    Application.OnIdle = nullptr;
    EXPECT_FALSE(otherIdle);
}

TEST_F(CadencerLoopTest, ExceptionInAnIdleStepIsReportedAndDisablesTheCadencer)
{
    std::string reported;
    Application.OnException = [&](TObject*, const std::exception& e) { reported = e.what(); };
    int steps = 0;
    TGLCadencer* cadencer = AddCadencer(steps, cmApplicationIdle);
    cadencer->OnProgress = [](TObject*, double, double) { throw Exception("idle step failed"); };
    Application.HandleMessage();
    EXPECT_EQ(reported, "idle step failed");
    EXPECT_FALSE(cadencer->Enabled());
    EXPECT_EQ(Application.OnIdle, nullptr);
}

} // namespace
