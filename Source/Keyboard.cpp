/*
 * Polls key state on demand, answering the two wheel pseudo keys from the shared WheelDelta
 * instead of the system.
 */
#include "Keyboard.h"

#include "Framework/Input.h"

namespace vornek {

int32_t WheelDelta = 0;

namespace {

bool AsyncKeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

} // namespace

bool KeyIsDown(char c)
{
    // The high byte holds the shift state; a failed lookup gives -1, so its low byte is 0xFF.
    const int vk = VkKeyScan(c) & 0xFF;
    if (vk == 0xFF)
        return false;
    return AsyncKeyDown(vk);
}

bool KeyIsDown(int vk)
{
    switch (vk) {
    case VK_F23:
        if (WheelDelta > 0) {
            WheelDelta = 0;
            return true;
        }
        return false;
    case VK_F24:
        if (WheelDelta < 0) {
            WheelDelta = 0;
            return true;
        }
        return false;
    default:
        return AsyncKeyDown(vk);
    }
}

} // namespace vornek
