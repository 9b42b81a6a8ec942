// Start-up of the SDL backend: the subsystems it runs on, and the one call that installs
// it under the layers above.
#pragma once

#include <cstdint>

// Installs the SDL backend: the event source, the window system, the input backend, the
// OpenGL library loader and the context class. The program calls it once at start-up,
// before anything else; later calls do nothing.
void InstallSDLPlatform();

// Starts the SDL subsystems in flags (SDL_INIT_* bits) that are not running yet;
// false when one of them cannot be started (SDL_GetError tells why).
bool StartSDLSubSystems(uint32_t flags);
// The same, raising EOSError with SDL's text on failure.
void EnsureSDLSubSystems(uint32_t flags);
