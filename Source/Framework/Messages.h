// Window messages, timers and clocks. Messages are posted to message targets (forms,
// controls, hidden utility windows) through the installed event source and delivered by
// the application's message loop; a message whose target has gone is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Framework/EventSource.h"

namespace vornek {

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;

// Something posted messages and timer messages can be addressed to. Each target gets an
// identifier that is never reused, so a message still queued for a destroyed target
// cannot reach another one; destroying a target also kills its timers.
class TMessageTarget {
public:
    TMessageTarget();
    virtual ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    virtual void WndProc(TMessage& message) = 0;
    uint32_t TargetId() const { return targetId_; }

private:
    uint32_t targetId_;
};

// A hidden window: a target that hands every message to one handler.
class TUtilityWindow : public TMessageTarget {
public:
    using THandler = std::function<void(TMessage& message)>;
    explicit TUtilityWindow(THandler handler) : handler_(std::move(handler)) {}
    void WndProc(TMessage& message) override;

private:
    THandler handler_;
};

// The message number registered under name: the same name gives the same number for the
// life of the process; 0 when no more numbers are left.
UINT RegisterWindowMessage(const std::string& name);

// Queues a message for target (null: a message for the application's loop itself).
// False when the queue cannot take it.
bool PostMessage(TMessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam);

// Starts (or restarts) timer id of target: every elapse milliseconds a WM_TIMER with
// WParam = id is queued for target, never more than one at a time. Returns id, or 0 on
// failure. The timer thread only queues the message; the loop delivers it.
uintptr_t SetTimer(TMessageTarget* target, uintptr_t id, uint32_t elapseMs);
// Stops timer id of target; false when there is no such timer. A WM_TIMER already queued
// is still delivered.
bool KillTimer(TMessageTarget* target, uintptr_t id);

// The time, in GetTickCount milliseconds, at which the message being dispatched was queued.
uint32_t GetMessageTime();
// Milliseconds since the event source started, wrapping at 2^32.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

// For the message loop: records the time of the event about to be dispatched.
void SetMessageTime(uint32_t ticks);
// For the message loop: when event is a posted message, delivers it to its target's
// WndProc (or to threadHandler for a message without target; either may be dropped) and
// answers true; answers false for any other event.
bool DispatchPostedMessage(const TEvent& event, const std::function<void(TMessage& message)>& threadHandler);

} // namespace vornek
