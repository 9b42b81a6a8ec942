// The event source the message loop, posted messages, timers and clocks run on. The
// framework declares it; the platform backend implements it and the program installs it
// once at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "Framework/WindowTracking.h"

namespace vornek {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A message sent or posted to a control or form: its number and two arguments, and the
// result the handler gives back.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// What happened, in the framework's terms.
enum TEventKind : uint8_t {
    ekOther,         // nothing the framework handles
    ekPosted,        // a posted message: TargetId and Message
    ekQuit,          // the system asks the program to end
    ekWindowClose,   // the window's close button
    ekWindowExposed, // the window needs painting again
    ekWindowSized,   // the client area is now X x Y
    ekWindowMoved,   // the window is now at X, Y
    ekMouseLeave,    // the pointer left the window
    ekKeyDown,       // Key (virtual-key code, 0 for none) with Shift
    ekMouseMotion,   // the pointer is at X, Y of the client area, with Shift
    ekMouseDown,     // mouse button Key (a TMouseButton) pressed at X, Y, with Shift, the
                     // Clicks-th press of a quick series
    ekMouseUp,       // mouse button Key released at X, Y, with Shift
    ekMouseWheel,    // the wheel turned by Delta (120 a notch, away from the user positive),
                     // the pointer at X, Y, with Shift
    ekDropFile,      // the file named by Text was dropped onto the window
};

// One input or window event taken from the event source's queue: what happened, when,
// to which window, and the message it carries when it is a posted one.
struct TEvent {
    TEventKind Kind = ekOther;
    // GetTickCount milliseconds at which the event was queued.
    uint32_t Time = 0;
    // The window the event belongs to; null for posted messages and quit.
    TWindowHandle Window = nullptr;
    int X = 0;
    int Y = 0;
    uint16_t Key = 0;
    uint16_t Shift = 0;
    int Delta = 0;
    // ekMouseDown: 1 for a single press, 2 for the second of a double click, and so on.
    uint8_t Clicks = 0;
    uint32_t TargetId = 0;
    TMessage Message;
    // ekDropFile: the dropped file's name.
    std::string Text;
};

// Where the message loop takes its events from, and the timers and clocks it runs on: an
// interface the platform backend implements (see InstallSDLPlatform).
class TEventSource {
public:
    virtual ~TEventSource() = default;

    // A new message number, never handed out before; 0 when none are left.
    virtual UINT RegisterMessageNumber() = 0;
    // Queues message for the target with identifier targetId (0: the loop itself); false
    // when the queue cannot take it.
    virtual bool Post(uint32_t targetId, const TMessage& message) = 0;
    // Takes the next event; false when none is queued.
    virtual bool Poll(TEvent& event) = 0;
    // Waits until an event is queued, without taking it.
    virtual void Wait() = 0;

    // Calls TimerElapsed(cookie) on a thread of its own every intervalMs milliseconds until
    // it answers false or RemoveTimer; returns the timer's identifier, 0 on failure.
    virtual uintptr_t AddTimer(uint32_t intervalMs, uintptr_t cookie) = 0;
    virtual void RemoveTimer(uintptr_t timer) = 0;

    // Milliseconds since the backend started, wrapping at 2^32.
    virtual uint32_t Ticks() = 0;
    virtual void Delay(uint32_t milliseconds) = 0;
    virtual int64_t PerformanceCounter() = 0;
    // Counts per second; 0 when there is no counter.
    virtual int64_t PerformanceFrequency() = 0;
};

// For the event source's timer thread: queues the timer message of the timer cookie
// stands for, unless one is queued already; false when that timer is gone.
bool TimerElapsed(uintptr_t cookie);

// Installs the event source (the caller keeps ownership); null uninstalls it.
void SetEventSource(TEventSource* source);
// The installed event source, or null.
TEventSource* EventSource();

} // namespace vornek
