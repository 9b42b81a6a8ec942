// Start-up of the SDL subsystems the platform layer runs on.
#pragma once

#include <cstdint>

// Starts the SDL subsystems in flags (SDL_INIT_* bits) that are not running yet;
// false when one of them cannot be started (SDL_GetError tells why).
bool StartSDLSubSystems(uint32_t flags);
// The same, raising EOSError with SDL's text on failure.
void EnsureSDLSubSystems(uint32_t flags);
