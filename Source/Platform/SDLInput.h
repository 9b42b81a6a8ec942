// The keyboard, mouse and cursor backend on SDL, with the mapping of SDL's key codes to
// the desktop platform's virtual-key codes.
#pragma once

#include "Framework/Input.h"

namespace vornek {

// The process's one SDL input backend.
TInputBackend& SDLInputBackend();

// Virtual-key code of an SDL key event (SDL_Keycode and SDL_Scancode): the layout's key for
// characters, the key position when the layout's character has no code, and the generic
// VK_SHIFT, VK_CONTROL and VK_MENU for modifier keys. 0 when the key has no code.
int VirtualKeyFromSDL(int keycode, int scancode);

} // namespace vornek
