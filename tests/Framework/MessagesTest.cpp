/*
 * Exercises posted messages and timers by pushing them through the SDL event queue and draining
 * that queue by hand. Tests post to a recording target, or to null, and nothing reaches the target
 * until the drain helper runs, so each test picks the moment of delivery. The recorded messages
 * and times are compared afterwards. The queue belongs to the whole process, which is why the
 * fixture empties it before each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "Framework/Messages.h"
#include "Platform/Platform.h"
#include "Platform/SDLEvents.h"

using namespace vornek;

namespace {

// Both vectors grow together in the handler, so an index into one matches the same index in the
// other.
class TRecorder : public TMessageTarget {
public:
    std::vector<TMessage> received;
    std::vector<uint32_t> times;
    void WndProc(TMessage& message) override
    {
        received.push_back(message);
        times.push_back(GetMessageTime());
    }
};

// Dispatches the events queued now, as the application's loop does; returns how many.
int DeliverQueued(std::vector<TMessage>* threadMessages = nullptr)
{
    SDL_Event event;
    int count = 0;
    while (SDL_PollEvent(&event)) {
        // Must come before the dispatch, because the handler reads the time with GetMessageTime
        // while it runs.
        SetMessageTime(event.common.timestamp);
        DispatchPostedMessage(TranslateSDLEvent(event), [&](TMessage& m) {
            if (threadMessages)
                threadMessages->push_back(m);
        });
        // Counts each SDL event taken from the queue, whether or not a target received it.
        ++count;
    }
    return count;
}

// Waits up to two seconds for something to be queued.
bool WaitForQueued()
{
    const uint32_t start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right even if the tick counter wraps.
    while (GetTickCount() - start < 2000) {
        SDL_PumpEvents();
        // Peeking leaves the event queued for DeliverQueued to take later.
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            return true;
        Sleep(1);
    }
    return false;
}

class MessagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StartSDLSubSystems(SDL_INIT_EVENTS | SDL_INIT_TIMER))
            GTEST_SKIP() << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(MessagesTest, RegisteredNumbersFollowTheName)
{
    const UINT tick = RegisterWindowMessage("TickGLCadencer");
    const UINT other = RegisterWindowMessage("SomethingElse");
    EXPECT_NE(tick, 0u);
    EXPECT_GE(tick, WM_USER);
    EXPECT_NE(tick, other);
    EXPECT_EQ(RegisterWindowMessage("TickGLCadencer"), tick);
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderWithTheirParameters)
{
    TRecorder target;
    const UINT custom = RegisterWindowMessage("MessagesTest.custom");
    ASSERT_TRUE(PostMessage(&target, WM_SIZE, SIZE_RESTORED, (608 << 16) | 862));
    // All bits set in one parameter and a negative value in the other would expose truncation or a
    // lost sign.
    ASSERT_TRUE(PostMessage(&target, custom, ~WPARAM(0), -5));
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 3, 4));
    ASSERT_TRUE(PostMessage(&target, WM_USER, 1, 2));
    std::vector<TMessage> loopMessages;
    DeliverQueued(&loopMessages);

    // Four were posted; the one for null goes to the loop's callback instead.
    ASSERT_EQ(target.received.size(), 3u);
    EXPECT_EQ(target.received[0].Msg, WM_SIZE);
    EXPECT_EQ(target.received[0].LParam, (608 << 16) | 862);
    EXPECT_EQ(target.received[1].Msg, custom);
    EXPECT_EQ(target.received[1].WParam, ~WPARAM(0));
    EXPECT_EQ(target.received[1].LParam, -5);
    EXPECT_EQ(target.received[2].Msg, WM_USER);
    ASSERT_EQ(loopMessages.size(), 1u);
    EXPECT_EQ(loopMessages[0].Msg, WM_USER + 1);
    EXPECT_EQ(loopMessages[0].WParam, 3u);
}

TEST_F(MessagesTest, MessageForADestroyedTargetIsDropped)
{
    auto doomed = std::make_unique<TRecorder>();
    ASSERT_TRUE(PostMessage(doomed.get(), WM_USER, 1, 0));
    // The message is still queued when its target dies. Its WParam of 1 tells it apart from the
    // successor's 2.
    doomed.reset();
    // A target made afterwards, possibly at the same address, must not receive it.
    TRecorder successor;
    ASSERT_TRUE(PostMessage(&successor, WM_USER, 2, 0));
    DeliverQueued();
    ASSERT_EQ(successor.received.size(), 1u);
    EXPECT_EQ(successor.received[0].WParam, 2u);
}

TEST_F(MessagesTest, MessageTimeIsWhenTheMessageWasQueued)
{
    TRecorder target;
    const uint32_t posted = GetTickCount();
    ASSERT_TRUE(PostMessage(&target, WM_USER, 0, 0));
    Sleep(30);
    DeliverQueued();
    const uint32_t delivered = GetTickCount();
    ASSERT_EQ(target.times.size(), 1u);
    EXPECT_GE(target.times[0], posted);
    // A time taken at delivery would give a difference near 0; 25 leaves 5 ms of slack on the 30
    // ms sleep.
    EXPECT_GE(delivered - target.times[0], 25u);
}

TEST_F(MessagesTest, TimerMessagesCarryTheIdAndNeverPileUp)
{
    TRecorder target;
    ASSERT_EQ(SetTimer(&target, 7, 1), 7u);
    ASSERT_TRUE(WaitForQueued());
    // The timer keeps firing, but one undelivered message is all it queues.
    Sleep(30);
    DeliverQueued();
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].Msg, WM_TIMER);
    EXPECT_EQ(target.received[0].WParam, 7u);

    // Delivered, the next one may come.
    ASSERT_TRUE(WaitForQueued());
    DeliverQueued();
    EXPECT_EQ(target.received.size(), 2u);

    EXPECT_TRUE(KillTimer(&target, 7));
    EXPECT_FALSE(KillTimer(&target, 7));
    // Drains whatever was queued before the timer was killed, so the count below is a settled
    // baseline.
    DeliverQueued();
    const size_t afterKill = target.received.size();
    Sleep(20);
    DeliverQueued();
    EXPECT_EQ(target.received.size(), afterKill);
}

TEST_F(MessagesTest, DestroyingATargetStopsItsTimers)
{
    auto target = std::make_unique<TRecorder>();
    ASSERT_NE(SetTimer(target.get(), 1, 1), 0u);
    // Ensures a timer message is pending, so the reset is tried with one in the queue as well as
    // with a running timer.
    ASSERT_TRUE(WaitForQueued());
    target.reset();
    DeliverQueued();
    Sleep(20);
    EXPECT_EQ(DeliverQueued(), 0);
}

} // namespace
