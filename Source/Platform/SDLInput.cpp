#include "Platform/SDLInput.h"

#include <SDL.h>

#include <cctype>
#include <iterator>
#include <vector>

#include "Platform/Platform.h"

namespace vornek {

namespace {

struct TKeyEntry {
    int vk;
    SDL_Keycode keycode;
    SDL_Scancode scancode; // where the key sits on a US keyboard
};

// The keys other than letters, digits and F-keys.
const TKeyEntry kKeys[] = {
    {VK_BACK, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {VK_TAB, SDLK_TAB, SDL_SCANCODE_TAB},
    {VK_RETURN, SDLK_RETURN, SDL_SCANCODE_RETURN},
    {VK_RETURN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    {VK_PAUSE, SDLK_PAUSE, SDL_SCANCODE_PAUSE},
    {VK_CAPITAL, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {VK_ESCAPE, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {VK_SPACE, SDLK_SPACE, SDL_SCANCODE_SPACE},
    {VK_PRIOR, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {VK_NEXT, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {VK_END, SDLK_END, SDL_SCANCODE_END},
    {VK_HOME, SDLK_HOME, SDL_SCANCODE_HOME},
    {VK_LEFT, SDLK_LEFT, SDL_SCANCODE_LEFT},
    {VK_UP, SDLK_UP, SDL_SCANCODE_UP},
    {VK_RIGHT, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    {VK_DOWN, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {VK_SNAPSHOT, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN},
    {VK_INSERT, SDLK_INSERT, SDL_SCANCODE_INSERT},
    {VK_DELETE, SDLK_DELETE, SDL_SCANCODE_DELETE},
    {VK_LWIN, SDLK_LGUI, SDL_SCANCODE_LGUI},
    {VK_RWIN, SDLK_RGUI, SDL_SCANCODE_RGUI},
    {VK_APPS, SDLK_APPLICATION, SDL_SCANCODE_APPLICATION},
    {VK_NUMPAD0, SDLK_KP_0, SDL_SCANCODE_KP_0},
    {VK_NUMPAD0 + 1, SDLK_KP_1, SDL_SCANCODE_KP_1},
    {VK_NUMPAD0 + 2, SDLK_KP_2, SDL_SCANCODE_KP_2},
    {VK_NUMPAD0 + 3, SDLK_KP_3, SDL_SCANCODE_KP_3},
    {VK_NUMPAD0 + 4, SDLK_KP_4, SDL_SCANCODE_KP_4},
    {VK_NUMPAD0 + 5, SDLK_KP_5, SDL_SCANCODE_KP_5},
    {VK_NUMPAD0 + 6, SDLK_KP_6, SDL_SCANCODE_KP_6},
    {VK_NUMPAD0 + 7, SDLK_KP_7, SDL_SCANCODE_KP_7},
    {VK_NUMPAD0 + 8, SDLK_KP_8, SDL_SCANCODE_KP_8},
    {VK_NUMPAD0 + 9, SDLK_KP_9, SDL_SCANCODE_KP_9},
    {VK_MULTIPLY, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
    {VK_ADD, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {VK_SUBTRACT, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS},
    {VK_DECIMAL, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
    {VK_DIVIDE, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    {VK_NUMLOCK, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
    {VK_SCROLL, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    {VK_LSHIFT, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
    {VK_RSHIFT, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
    {VK_LCONTROL, SDLK_LCTRL, SDL_SCANCODE_LCTRL},
    {VK_RCONTROL, SDLK_RCTRL, SDL_SCANCODE_RCTRL},
    {VK_LMENU, SDLK_LALT, SDL_SCANCODE_LALT},
    {VK_RMENU, SDLK_RALT, SDL_SCANCODE_RALT},
    {VK_OEM_1, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
    {VK_OEM_PLUS, SDLK_EQUALS, SDL_SCANCODE_EQUALS},
    {VK_OEM_COMMA, SDLK_COMMA, SDL_SCANCODE_COMMA},
    {VK_OEM_MINUS, SDLK_MINUS, SDL_SCANCODE_MINUS},
    {VK_OEM_PERIOD, SDLK_PERIOD, SDL_SCANCODE_PERIOD},
    {VK_OEM_2, SDLK_SLASH, SDL_SCANCODE_SLASH},
    {VK_OEM_3, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
    {VK_OEM_4, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
    {VK_OEM_5, SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    {VK_OEM_6, SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
    {VK_OEM_7, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
};

// Every key: the table above with letters, digits and F-keys added.
const std::vector<TKeyEntry>& Keys()
{
    static const std::vector<TKeyEntry> keys = [] {
        std::vector<TKeyEntry> all(std::begin(kKeys), std::end(kKeys));
        const auto add = [&all](int vk, int keycode, int scancode) {
            all.push_back({vk, keycode, static_cast<SDL_Scancode>(scancode)});
        };
        for (int i = 0; i < 26; ++i)
            add('A' + i, SDLK_a + i, SDL_SCANCODE_A + i);
        // SDL numbers the digit keys 1..9, 0.
        for (int i = 0; i < 10; ++i)
            add('0' + i, SDLK_0 + i, i == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + i - 1);
        for (int i = 0; i < 12; ++i) {
            add(VK_F1 + i, SDLK_F1 + i, SDL_SCANCODE_F1 + i);
            add(VK_F13 + i, SDLK_F13 + i, SDL_SCANCODE_F13 + i);
        }
        return all;
    }();
    return keys;
}

template <class TMatch>
const TKeyEntry* FindKey(TMatch match)
{
    for (const TKeyEntry& e : Keys())
        if (match(e))
            return &e;
    return nullptr;
}

int VkFromKeycode(SDL_Keycode keycode)
{
    const TKeyEntry* e = FindKey([keycode](const TKeyEntry& k) { return k.keycode == keycode; });
    return e ? e->vk : 0;
}

int VkFromScancode(SDL_Scancode scancode)
{
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    const TKeyEntry* e = FindKey([scancode](const TKeyEntry& k) { return k.scancode == scancode; });
    return e ? e->vk : 0;
}

class TSDLInputBackend : public TInputBackend {
public:
    int16_t VkKeyScan(char c) override
    {
        // SDL's keycode of a character key is the character it types unshifted.
        const SDL_Keycode keycode = std::tolower(static_cast<unsigned char>(c));
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(keycode);
        if (scancode == SDL_SCANCODE_UNKNOWN)
            return -1;
        const int vk = VirtualKeyFromSDL(keycode, scancode);
        return vk ? ShiftedVk(c, vk) : int16_t(-1);
    }

    bool IsKeyDown(int vk) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        // The keyboard state follows the events pumped so far.
        SDL_PumpEvents();
        if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
            const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
            const int button = vk == VK_LBUTTON ? SDL_BUTTON_LEFT : vk == VK_RBUTTON ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
            return (buttons & SDL_BUTTON(button)) != 0;
        }
        if (vk == VK_SHIFT)
            return IsKeyDown(VK_LSHIFT) || IsKeyDown(VK_RSHIFT);
        if (vk == VK_CONTROL)
            return IsKeyDown(VK_LCONTROL) || IsKeyDown(VK_RCONTROL);
        if (vk == VK_MENU)
            return IsKeyDown(VK_LMENU) || IsKeyDown(VK_RMENU);
        const TKeyEntry* entry = FindKey([vk](const TKeyEntry& k) { return k.vk == vk; });
        if (!entry)
            return false;
        // The layout decides which key types a character; keys the layout does not
        // place (letters on a non-Latin layout) are taken by their position.
        SDL_Scancode scancode = SDL_GetScancodeFromKey(entry->keycode);
        if (scancode == SDL_SCANCODE_UNKNOWN)
            scancode = entry->scancode;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        return scancode < count && state[scancode] != 0;
    }

    // A hidden cursor is one nobody sees: while hidden, where drivers can, it moves by the
    // mouse's own motion (SDL's relative mode) from where it was last put, not by pointer
    // positions, which a window move or a desktop that refuses to warp the pointer upsets.
    void SetCursorVisible(bool visible) override
    {
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            return;
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        if (visible && relative_) {
            relative_ = false;
            SDL_SetRelativeMouseMode(SDL_FALSE);
        } else if (!visible && !relative_) {
            relative_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
            // Motion from before counts for nothing.
            SDL_GetRelativeMouseState(nullptr, nullptr);
        }
    }

    TPoint CursorPos() override
    {
        TPoint p;
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            return p;
        if (relative_) {
            SDL_PumpEvents();
            SDL_GetRelativeMouseState(&p.X, &p.Y);
            placed_.X += p.X;
            placed_.Y += p.Y;
            return placed_;
        }
        // Over one of our windows, the position its motion events gave: on X11 the global
        // state only follows moves that come with raw input events, which moves made by
        // other clients (XTest) do not bring.
        SDL_PumpEvents();
        if (SDL_Window* window = SDL_GetMouseFocus()) {
            int left = 0, top = 0;
            SDL_GetWindowPosition(window, &left, &top);
            SDL_GetMouseState(&p.X, &p.Y);
            return TPoint{left + p.X, top + p.Y};
        }
        SDL_GetGlobalMouseState(&p.X, &p.Y);
        return p;
    }

    bool SetCursorPos(TPoint position) override
    {
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            return false;
        placed_ = position;
        return relative_ || SDL_WarpMouseGlobal(position.X, position.Y) == 0;
    }

    TPoint ScreenSize() override
    {
        SDL_DisplayMode mode{};
        if (!StartSDLSubSystems(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return TPoint{};
        return TPoint{mode.w, mode.h};
    }

private:
    // In relative mode; the cursor is then at placed_, its last position plus the motion since.
    bool relative_ = false;
    TPoint placed_;
};

} // namespace

TInputBackend& SDLInputBackend()
{
    static TSDLInputBackend backend;
    return backend;
}

int VirtualKeyFromSDL(int keycode, int scancode)
{
    switch (keycode) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    default:
        break;
    }
    const int vk = VkFromKeycode(keycode);
    return vk ? vk : VkFromScancode(static_cast<SDL_Scancode>(scancode));
}

} // namespace vornek
