// Polled keyboard and mouse-button state, with two pseudo keys that report mouse-wheel movement.
#pragma once

#include <cstdint>

namespace vornek {

// Mouse-wheel movement not yet consumed: above 0 up, below 0 down. Reading it through the
// pseudo keys resets it.
extern int32_t WheelDelta;

// Whether the key that types c in the current layout is down now (the shift state is
// ignored); false when no key types c.
bool KeyIsDown(char c);
// Whether virtual key vk (mouse buttons included) is down now. VK_F23 and VK_F24 stand for
// wheel movement up and down: true when WheelDelta points that way, which consumes it.
bool KeyIsDown(int vk);

} // namespace vornek
