// The SDL window behind the opaque window handle of the layers above.
#pragma once

#include "Framework/WindowTracking.h"

struct SDL_Window;

namespace vornek {

inline SDL_Window* SDLWindowOf(TWindowHandle window) { return reinterpret_cast<SDL_Window*>(window); }
inline TWindowHandle WindowHandleOf(SDL_Window* window) { return reinterpret_cast<TWindowHandle>(window); }

} // namespace vornek
