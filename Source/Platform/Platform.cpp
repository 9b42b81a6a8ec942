#include "Platform/Platform.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Framework/SysUtils.h"
#include "Platform/GLSDLContext.h"
#include "Platform/SDLEvents.h"
#include "Platform/SDLInput.h"
#include "Platform/SDLWindows.h"

namespace vornek {

void InstallSDLPlatform()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    SetEventSource(&SDLEventSource());
    SetWindowSystem(&SDLWindowSystem());
    SetPlatformInputBackend(&SDLInputBackend());
    SetGLLibraryLoader(&SDLGLLibraryLoader());
    RegisterSDLContextClass();
}

namespace {

bool UserChoseVideoDriver()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && *driver;
}

// SDL's video drivers that need a display, in SDL's own order of preference.
std::string DisplayDrivers()
{
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        // "evdev" is the dummy driver with evdev input.
        if (!name || !std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") || !std::strcmp(name, "evdev"))
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += name;
    }
    return drivers;
}

std::string DisplayName()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string("\"") + value + "\"";
    }
    return "(DISPLAY is not set)";
}

} // namespace

void PreferOffscreenVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

bool StartSDLSubSystems(uint32_t flags)
{
    static bool hinted = false;
    if (!hinted) {
        // A signal ends the program as anywhere else instead of becoming a quit event, and
        // closing the last window sends no quit event of its own: its close button already
        // closes its form.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Without a display SDL would go on silently with its offscreen driver: windows
        // nobody sees, rendered at full speed. Headless runs name that driver themselves.
        if (!UserChoseVideoDriver())
            SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
        // A display connection that breaks must reach Xlib as a write error, which ends the
        // program through its I/O error handler, not kill it with a broken-pipe signal.
        std::signal(SIGPIPE, SIG_IGN);
        hinted = true;
    }
    const uint32_t missing = flags & ~SDL_WasInit(flags);
    return missing == 0 || SDL_InitSubSystem(missing) == 0;
}

void EnsureSDLSubSystems(uint32_t flags)
{
    if (!StartSDLSubSystems(flags))
        throw EOSError(SDL_GetError());
}

bool StartWindowlessVideo()
{
    if (StartSDLSubSystems(SDL_INIT_VIDEO))
        return true;
    if (UserChoseVideoDriver())
        return false;
    // No display answers and no window was asked for: what renders without a window can
    // still render, on SDL's off-screen driver. A window asked for later is refused.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    return started;
}

void RequireDisplay()
{
    if (StartSDLSubSystems(SDL_INIT_VIDEO)) {
        // Video may run on the off-screen driver because windowless rendering started it
        // without a display; nobody would see a window there either.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (UserChoseVideoDriver() || !driver || std::strcmp(driver, "offscreen") != 0)
            return;
        std::fprintf(stderr, "cannot open display %s: no display answered when rendering started without a window\n",
                     DisplayName().c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "cannot open display %s: %s\n", DisplayName().c_str(), SDL_GetError());
    std::exit(1);
}

} // namespace vornek
