// The window system on SDL: one SDL window per form, created with the OpenGL pixel
// format asked for, and SDL's message boxes for errors.
#pragma once

#include "Framework/WindowSystem.h"

namespace vornek {

// The process's one SDL window system.
TWindowSystem& SDLWindowSystem();

} // namespace vornek
