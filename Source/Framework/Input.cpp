/*
 * Answers key, cursor and screen queries by forwarding them to one current backend, and translates
 * characters to virtual-key codes from a fixed table. Two non-owning pointers carry the state: the
 * platform's backend and the one in use, which are equal while no replacement is set. Both start
 * at a built-in backend that reports nothing, so queries work before any installation.
 */
#include "Framework/Input.h"

#include <cctype>

namespace vornek {

TScreen Screen;

namespace {

// Virtual-key codes of the characters a US keyboard types unshifted, other than letters
// and digits.
struct TCharKey {
    char c;
    int vk;
};
const TCharKey kCharKeys[] = {
    {'\b', VK_BACK},     {'\t', VK_TAB},       {'\r', VK_RETURN},    {'\x1b', VK_ESCAPE}, {' ', VK_SPACE},
    {'\x7f', VK_DELETE}, {';', VK_OEM_1},      {'=', VK_OEM_PLUS},   {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS},
    {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2},     {'`', VK_OEM_3},      {'[', VK_OEM_4},     {'\\', VK_OEM_5},
    {']', VK_OEM_6},     {'\'', VK_OEM_7},
};

int VkFromCharacter(int c)
{
    if (c >= 'a' && c <= 'z')
        return 'A' + (c - 'a');
    if (c >= '0' && c <= '9')
        return c;
    for (const TCharKey& k : kCharKeys)
        if (k.c == c)
            return k.vk;
    // 0 marks a character without a key; no table entry uses it as a code.
    return 0;
}

// Answers every query as a machine without keyboard, mouse or screen would: for a
// process no platform backend was installed in.
class TNoInputBackend : public TInputBackend {
public:
    int16_t VkKeyScan(char c) override { return DefaultLayoutVkKeyScan(c); }
    bool IsKeyDown(int) override { return false; }
    void SetCursorVisible(bool) override {}
    TPoint CursorPos() override { return TPoint{}; }
    bool SetCursorPos(TPoint) override { return false; }
    TPoint ScreenSize() override { return TPoint{}; }
};

TNoInputBackend noBackend;
TInputBackend* platformBackend = &noBackend;
TInputBackend* backend = &noBackend;
int cursorCount = 0;

} // namespace

void SetPlatformInputBackend(TInputBackend* platform)
{
    // Compared before platformBackend changes: afterwards the old platform backend would look like
    // a replacement and stay in use.
    const bool replaced = backend != platformBackend;
    platformBackend = platform ? platform : &noBackend;
    if (!replaced)
        backend = platformBackend;
}

TInputBackend* SetInputBackend(TInputBackend* replacement)
{
    // Null stands for the platform's, so handing the result back later restores whichever platform
    // backend is installed by then.
    TInputBackend* previous = backend == platformBackend ? nullptr : backend;
    backend = replacement ? replacement : platformBackend;
    return previous;
}

int16_t ShiftedVk(char c, int vk)
{
    const bool shifted = c >= 'A' && c <= 'Z';
    return static_cast<int16_t>(vk | (shifted ? 0x100 : 0));
}

int16_t DefaultLayoutVkKeyScan(char c)
{
    // The cast keeps negative char values out of tolower, where they are undefined. 'A' is looked
    // up as 'a', giving 0x41, and ShiftedVk makes it 0x141.
    const int vk = VkFromCharacter(std::tolower(static_cast<unsigned char>(c)));
    return vk ? ShiftedVk(c, vk) : int16_t(-1);
}

int16_t VkKeyScan(char c) { return backend->VkKeyScan(c); }

int16_t GetAsyncKeyState(int vk) { return backend->IsKeyDown(vk) ? static_cast<int16_t>(-0x8000) : int16_t(0); }

int ShowCursor(bool show)
{
    // The backend hears only of crossings between 0 and -1: two hides from 0 reach -2 with one
    // call, and two shows are needed before the cursor returns.
    const bool wasVisible = cursorCount >= 0;
    cursorCount += show ? 1 : -1;
    const bool visible = cursorCount >= 0;
    if (visible != wasVisible)
        backend->SetCursorVisible(visible);
    return cursorCount;
}

bool GetCursorPos(TPoint& position)
{
    position = backend->CursorPos();
    return true;
}

bool SetCursorPos(int x, int y) { return backend->SetCursorPos(TPoint{x, y}); }

int TScreen::Width() const { return backend->ScreenSize().X; }

int TScreen::Height() const { return backend->ScreenSize().Y; }

} // namespace vornek
