/*
 * Runs the framework's events through SDL's one queue: posted messages go in as user events, and
 * input, window changes and drops come out of it beside them. Post packs a message, Poll takes the
 * next event and TranslateSDLEvent unpacks or maps it, so the packing and the unpacking must
 * change together. Post and AddTimer start the subsystems they need, while Poll and Wait only
 * check that events are running. Timers report from SDL's own thread through TimerElapsed.
 */
#include "Platform/SDLEvents.h"

#include <SDL.h>

#include "Framework/Forms.h"
#include "Platform/Platform.h"
#include "Platform/SDLInput.h"
#include "Platform/SDLWindow.h"
#include "Platform/X11Visibility.h"

namespace vornek {

namespace {

// The static registers the type once, on the first call, so that Post and TranslateSDLEvent
// compare the same number. A failed registration, (uint32_t)-1, is kept as well.
uint32_t PostedEventType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

// Modifiers come from mod, whose masks cover the left and right keys alike; mouse buttons come
// from SDL's state at the time of the call, since mod does not hold them.
TShiftState ShiftOf(uint16_t mod)
{
    TShiftState shift = 0;
    if (mod & KMOD_SHIFT)
        shift |= ssShift;
    if (mod & KMOD_ALT)
        shift |= ssAlt;
    if (mod & KMOD_CTRL)
        shift |= ssCtrl;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK)
        shift |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK)
        shift |= ssRight;
    if (buttons & SDL_BUTTON_MMASK)
        shift |= ssMiddle;
    return shift;
}

// Gives the null handle when no window has this identifier, as for an event still queued after its
// window was destroyed.
TWindowHandle WindowOfId(Uint32 windowId) { return WindowHandleOf(SDL_GetWindowFromID(windowId)); }

// Runs on SDL's timer thread.
Uint32 TimerCallback(Uint32 interval, void* param)
{
    // SDL runs the timer again after the returned interval and drops it on 0, so TimerElapsed
    // decides whether it goes on.
    return TimerElapsed(reinterpret_cast<uintptr_t>(param)) ? interval : 0;
}

class TSDLEventSource : public TEventSource {
public:
    UINT RegisterMessageNumber() override
    {
        // SDL hands out each number once per process, from the same range as PostedEventType. Its
        // failure value becomes 0 here.
        const uint32_t number = SDL_RegisterEvents(1);
        return number == static_cast<uint32_t>(-1) ? 0 : number;
    }

    bool Post(uint32_t targetId, const TMessage& message) override
    {
        // The queue must run before anything can be pushed, and a message may be posted before
        // other code has started it.
        if (!StartSDLSubSystems(SDL_INIT_EVENTS))
            return false;
        const uint32_t type = PostedEventType();
        if (type == static_cast<uint32_t>(-1))
            return false;
        SDL_Event event{};
        event.user.type = type;
        event.user.windowID = targetId;
        // The number passes through a signed field and is cast back on arrival, so large ones
        // survive: 0xFFFFFFFF travels as -1.
        event.user.code = static_cast<Sint32>(message.Msg);
        // The parameters travel as bare pointer-sized values; nothing here follows or frees them.
        event.user.data1 = reinterpret_cast<void*>(message.WParam);
        event.user.data2 = reinterpret_cast<void*>(message.LParam);
        // SDL returns 1 only for a queued event; 0 (filtered out) and negative values (an error,
        // such as a full queue) both count as not posted.
        return SDL_PushEvent(&event) == 1;
    }

    bool Poll(TEvent& event) override
    {
        SDL_Event sdlEvent;
        if (!SDL_WasInit(SDL_INIT_EVENTS) || !SDL_PollEvent(&sdlEvent))
            return false;
        // The translation must come before the name is freed, because it reads it. True means that
        // an event was taken, even one the framework does not handle.
        event = TranslateSDLEvent(sdlEvent);
        // SDL hands the dropped name over to the program, which frees it.
        if (sdlEvent.type == SDL_DROPFILE || sdlEvent.type == SDL_DROPTEXT)
            SDL_free(sdlEvent.drop.file);
        return true;
    }

    void Wait() override
    {
        // With a null argument SDL leaves the event it waited for in the queue, so the next Poll
        // still finds it.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEvent(nullptr);
    }

    uintptr_t AddTimer(uint32_t intervalMs, uintptr_t cookie) override
    {
        // 0 stands for failure here and in SDL_AddTimer's own result, so callers have one value to
        // test.
        if (!StartSDLSubSystems(SDL_INIT_TIMER | SDL_INIT_EVENTS))
            return 0;
        return static_cast<uintptr_t>(SDL_AddTimer(intervalMs, TimerCallback, reinterpret_cast<void*>(cookie)));
    }

    void RemoveTimer(uintptr_t timer) override { SDL_RemoveTimer(static_cast<SDL_TimerID>(timer)); }

    // Milliseconds on the clock that also stamps the events, so event.Time compares with it. The
    // 32-bit count wraps after about 49 days.
    uint32_t Ticks() override { return SDL_GetTicks(); }
    void Delay(uint32_t milliseconds) override { SDL_Delay(milliseconds); }
    int64_t PerformanceCounter() override { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
    int64_t PerformanceFrequency() override { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
};

} // namespace

TEventSource& SDLEventSource()
{
    static TSDLEventSource source;
    return source;
}

TEvent TranslateSDLEvent(const SDL_Event& sdlEvent)
{
    TEvent event;
    event.Time = sdlEvent.common.timestamp;
    // Tested ahead of the switch because the type is known only at run time and cannot be a case
    // label.
    if (sdlEvent.type == PostedEventType()) {
        event.Kind = ekPosted;
        event.TargetId = sdlEvent.user.windowID;
        event.Message.Msg = static_cast<UINT>(sdlEvent.user.code);
        event.Message.WParam = reinterpret_cast<WPARAM>(sdlEvent.user.data1);
        event.Message.LParam = reinterpret_cast<LPARAM>(sdlEvent.user.data2);
        return event;
    }
    switch (sdlEvent.type) {
    case SDL_QUIT: event.Kind = ekQuit; break;
    case SDL_WINDOWEVENT:
        event.Window = WindowOfId(sdlEvent.window.windowID);
        // What these hold depends on the event: the new position after a move, the new width and
        // height after a size change.
        event.X = sdlEvent.window.data1;
        event.Y = sdlEvent.window.data2;
        switch (sdlEvent.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.Kind = ekWindowClose; break;
        // A window back on screen is painted again: none was while it was away.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: event.Kind = ekWindowExposed; break;
        // SDL sends this for size changes by the user and by the program; its RESIZED event comes
        // on top for some of them and would report those twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED: event.Kind = ekWindowSized; break;
        case SDL_WINDOWEVENT_MOVED: event.Kind = ekWindowMoved; break;
        case SDL_WINDOWEVENT_LEAVE: event.Kind = ekMouseLeave; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        event.Kind = ekKeyDown;
        event.Window = WindowOfId(sdlEvent.key.windowID);
        // Modifier keys arrive without their side: the left Shift key gives VK_SHIFT. Auto-repeat
        // is not marked, so a held key gives further ekKeyDown events.
        event.Key = static_cast<uint16_t>(VirtualKeyFromSDL(sdlEvent.key.keysym.sym, sdlEvent.key.keysym.scancode));
        event.Shift = ShiftOf(sdlEvent.key.keysym.mod);
        break;
    // Only the window is filled in; the kind is left as it was, so a release does not pass for a
    // key press.
    case SDL_KEYUP: event.Window = WindowOfId(sdlEvent.key.windowID); break;
    case SDL_MOUSEMOTION:
        event.Kind = ekMouseMotion;
        event.Window = WindowOfId(sdlEvent.motion.windowID);
        event.X = sdlEvent.motion.x;
        event.Y = sdlEvent.motion.y;
        // SDL's mouse events carry no modifiers, so the keyboard is asked instead.
        event.Shift = ShiftOf(SDL_GetModState());
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.Window = WindowOfId(sdlEvent.button.windowID);
        event.X = sdlEvent.button.x;
        event.Y = sdlEvent.button.y;
        event.Shift = ShiftOf(SDL_GetModState());
        event.Clicks = sdlEvent.button.clicks;
        // The framework's TMouseButton order: left, right, middle.
        switch (sdlEvent.button.button) {
        case SDL_BUTTON_LEFT: event.Key = 0; break;
        case SDL_BUTTON_RIGHT: event.Key = 1; break;
        case SDL_BUTTON_MIDDLE: event.Key = 2; break;
        // Further buttons leave before the kind is set, or they would pass for button 0, the left
        // one.
        default: return event;
        }
        event.Kind = sdlEvent.type == SDL_MOUSEBUTTONDOWN ? ekMouseDown : ekMouseUp;
        break;
    case SDL_MOUSEWHEEL:
        event.Kind = ekMouseWheel;
        event.Window = WindowOfId(sdlEvent.wheel.windowID);
        // Where the pointer was when the wheel turned.
        event.X = sdlEvent.wheel.mouseX;
        event.Y = sdlEvent.wheel.mouseY;
        event.Shift = ShiftOf(SDL_GetModState());
        // One wheel step counts 120. A flipped wheel reports the opposite sign, which is turned
        // back: y = -2 flipped gives 240, as y = 2 does otherwise.
        event.Delta = 120 * (sdlEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdlEvent.wheel.y : sdlEvent.wheel.y);
        break;
    // Only dropped files are translated; dropped text falls to the default, though Poll frees its
    // string too.
    case SDL_DROPFILE:
        if (sdlEvent.drop.file) {
            event.Kind = ekDropFile;
            event.Window = WindowOfId(sdlEvent.drop.windowID);
            event.Text = sdlEvent.drop.file;
        }
        break;
    case SDL_SYSWMEVENT:
        // A window that other windows covered is painted again once some of it shows.
        if (SDL_Window* uncovered = WindowUncoveredBy(sdlEvent)) {
            event.Kind = ekWindowExposed;
            event.Window = WindowHandleOf(uncovered);
        }
        break;
    default: break;
    }
    return event;
}

} // namespace vornek
