// Start-up of the SDL backend: the subsystems it runs on, and the one call that installs
// it under the layers above.
#pragma once

#include <cstdint>

namespace vornek {

// Installs the SDL backend: the event source, the window system, the input backend, the
// OpenGL library loader and the context class. The program calls it once at start-up,
// before anything else; later calls do nothing.
void InstallSDLPlatform();

// Makes SDL run without a display, on its off-screen video driver, unless the environment
// chose a driver already. For headless tools and benchmarks, before SDL's video starts.
// Rendering without a window needs no such call: see StartWindowlessVideo.
void PreferOffscreenVideo();

// Starts video for contexts without a window: on a display where one answers (or on the
// driver SDL_VIDEODRIVER names), otherwise on SDL's off-screen driver, after which windows
// are refused as without a display. False when video cannot start at all.
bool StartWindowlessVideo();

// Starts the SDL subsystems in flags (SDL_INIT_* bits) that are not running yet;
// false when one of them cannot be started (SDL_GetError tells why). Unless the user
// names a video driver (SDL_VIDEODRIVER), video starts only on a display: SDL may not
// fall back to its offscreen or dummy drivers.
bool StartSDLSubSystems(uint32_t flags);
// The same, raising EOSError with SDL's text on failure.
void EnsureSDLSubSystems(uint32_t flags);
// Starts video for windows and message boxes. Without a display that answers it reports
// "cannot open display" with the display's name and SDL's reason on standard error and
// ends the program with exit code 1: nobody could see what it showed.
void RequireDisplay();

} // namespace vornek
