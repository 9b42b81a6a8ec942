#include "Platform/Platform.h"

#include <SDL.h>

#include <csignal>

#include "Framework/SysUtils.h"
#include "Platform/GLSDLContext.h"
#include "Platform/SDLEvents.h"
#include "Platform/SDLInput.h"
#include "Platform/SDLWindows.h"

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

bool StartSDLSubSystems(uint32_t flags)
{
    static bool hinted = false;
    if (!hinted) {
        // A signal ends the program as anywhere else instead of becoming a quit event, and
        // closing the last window sends no quit event of its own: its close button already
        // closes its form.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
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
