// Keyboard, mouse-button and cursor queries with the desktop platform's virtual-key codes.
// Every query goes through a replaceable backend, the platform's by default, so that a
// headless run can feed key states and cursor positions from a script and tests can fake
// the cursor.
#pragma once

#include <cstdint>

namespace vornek {

// A position in whole pixels: on the screen, or in a window's client area.
struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
    friend bool operator!=(const TPoint& a, const TPoint& b) { return !(a == b); }
};

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own virtual-key codes.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F13 = 0x7C;
constexpr int VK_F23 = 0x86;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;      // ';'
constexpr int VK_OEM_PLUS = 0xBB;   // '='
constexpr int VK_OEM_COMMA = 0xBC;  // ','
constexpr int VK_OEM_MINUS = 0xBD;  // '-'
constexpr int VK_OEM_PERIOD = 0xBE; // '.'
constexpr int VK_OEM_2 = 0xBF;      // '/'
constexpr int VK_OEM_3 = 0xC0;      // '`'
constexpr int VK_OEM_4 = 0xDB;      // '['
constexpr int VK_OEM_5 = 0xDC;      // '\'
constexpr int VK_OEM_6 = 0xDD;      // ']'
constexpr int VK_OEM_7 = 0xDE;      // '\''

// Where the queries below get their answers.
class TInputBackend {
public:
    virtual ~TInputBackend() = default;
    // Virtual-key code of the key that types c in the low byte, 1 in the high byte when
    // Shift is needed; -1 when no key types c.
    virtual int16_t VkKeyScan(char c) = 0;
    // Whether the key or mouse button vk is down now.
    virtual bool IsKeyDown(int vk) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual TPoint CursorPos() = 0;
    virtual bool SetCursorPos(TPoint position) = 0;
    virtual TPoint ScreenSize() = 0;
};

// Installed once at start-up by the platform backend: the backend that answers when no
// other is set (null: one without keyboard, mouse or screen). The caller keeps ownership.
void SetPlatformInputBackend(TInputBackend* platform);
// Makes backend answer every query (null: the platform's again) and returns the one
// replaced (null for the platform's). The caller keeps ownership.
TInputBackend* SetInputBackend(TInputBackend* backend);

// VkKeyScan for the US layout, from the key table alone: for backends that have no
// keyboard layout of their own.
int16_t DefaultLayoutVkKeyScan(char c);
// c's virtual-key code vk with the Shift bit (0x100) for upper-case letters.
int16_t ShiftedVk(char c, int vk);

int16_t VkKeyScan(char c);
// High bit (0x8000) set when vk is down now; VK_LBUTTON, VK_RBUTTON, VK_MBUTTON are the
// mouse buttons.
int16_t GetAsyncKeyState(int vk);

// Cursor display counter: the cursor shows while the counter is >= 0. Returns the new count.
int ShowCursor(bool show);
// Desktop coordinates. Moving the cursor produces a motion event like a real move. While
// the cursor is hidden, where the desktop reports the mouse's own motion, the position is
// the program's: SetCursorPos places it without moving the pointer, and GetCursorPos gives
// it moved by the mouse since, whatever happens to the windows.
bool GetCursorPos(TPoint& position);
bool SetCursorPos(int x, int y);

// The desktop, in pixels.
class TScreen {
public:
    int Width() const;
    int Height() const;
};

extern TScreen Screen;

} // namespace vornek
