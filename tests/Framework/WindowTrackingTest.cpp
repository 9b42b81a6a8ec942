/*
 * Checks the callbacks registered per window handle by appending a letter to a string from each
 * one, so the string shows both which ran and in what order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Framework/WindowTracking.h"

using namespace vornek;

namespace {

// Tracking only compares window handles, so any distinct addresses serve as windows.
TWindowHandle FakeWindow(int& storage) { return reinterpret_cast<TWindowHandle>(&storage); }

} // namespace

TEST(WindowTracking, CallbacksOfTheWindowRunNewestFirst)
{
    int a = 0, b = 0;
    const TWindowHandle first = FakeWindow(a), second = FakeWindow(b);
    std::string calls;
    TrackWindow(first, [&] { calls += "1"; });
    TrackWindow(second, [&] { calls += "x"; });
    TrackWindow(first, [&] { calls += "2"; });
    // An entry tracked for null must never run, not even when null itself is notified: no "n"
    // appears.
    TrackWindow(nullptr, [&] { calls += "n"; });

    NotifyWindowDestroying(first);
    EXPECT_EQ(calls, "21");
    NotifyWindowDestroying(nullptr);
    EXPECT_EQ(calls, "21");

    UntrackWindow(first);
    NotifyWindowDestroying(first);
    EXPECT_EQ(calls, "21");
    NotifyWindowDestroying(second);
    EXPECT_EQ(calls, "21x");
    UntrackWindow(second);
}

TEST(WindowTracking, EntriesRemovedByACallbackAreSkipped)
{
    int a = 0, b = 0;
    const TWindowHandle window = FakeWindow(a), other = FakeWindow(b);
    std::string calls;
    TrackWindow(window, [&] { calls += "1"; });
    TrackWindow(other, [&] { calls += "o"; });
    // The newest entry runs first and untracks the window, removing the older entry.
    TrackWindow(window, [&] {
        calls += "2";
        // Runs while the notification is still walking the entries, so the walk has to cope with
        // removals and, on the next line, an addition.
        UntrackWindow(window);
        TrackWindow(other, [&] { calls += "p"; });
    });

    NotifyWindowDestroying(window);
    EXPECT_EQ(calls, "2");
    // "p" was tracked after "o", so it runs first, which also shows that the entry added during
    // the earlier notification was kept.
    NotifyWindowDestroying(other);
    EXPECT_EQ(calls, "2po");
    UntrackWindow(other);
}
