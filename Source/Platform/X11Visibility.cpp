#include "Platform/X11Visibility.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <map>

namespace vornek {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The watched windows by their X window, with whether each is covered now.
struct TWatched {
    SDL_Window* window;
    bool covered;
};
std::map<Window, TWatched> watched;

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    // SDL reads this version to learn which structure layout the caller was built with, so it is
    // set before the query.
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}
#endif

} // namespace

void WatchWindowVisibility(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return;
    Display* display = info.info.x11.display;
    const Window xWindow = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes))
        return;
    // Added to what SDL asked for, which stays.
    XSelectInput(display, xWindow, attributes.your_event_mask | VisibilityChangeMask);
    // SDL 2 leaves system events off by default; without this the visibility events would not
    // reach its queue.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // A window SDL destroyed without us (at its shutdown) may have left its entry, and a
    // new window may come at its address.
    ForgetWindowVisibility(window);
    watched[xWindow] = TWatched{window, false};
#else
    (void)window;
#endif
}

void ForgetWindowVisibility(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    for (auto it = watched.begin(); it != watched.end(); ++it)
        if (it->second.window == window) {
            watched.erase(it);
            return;
        }
#else
    (void)window;
#endif
}

bool WindowCovered(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    for (const auto& [xWindow, entry] : watched)
        if (entry.window == window)
            return entry.covered;
#else
    (void)window;
#endif
    return false;
}

SDL_Window* WindowUncoveredBy(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return nullptr;
    const XEvent& xEvent = event.syswm.msg->msg.x11.event;
    if (xEvent.type != VisibilityNotify)
        return nullptr;
    const auto it = watched.find(xEvent.xvisibility.window);
    if (it == watched.end())
        return nullptr;
    const bool wasCovered = it->second.covered;
    // Partly covered counts as in sight: going from fully to partly obscured answers the window,
    // going from unobscured to partly obscured answers null.
    it->second.covered = xEvent.xvisibility.state == VisibilityFullyObscured;
    return wasCovered && !it->second.covered ? it->second.window : nullptr;
#else
    (void)event;
    return nullptr;
#endif
}

} // namespace vornek
