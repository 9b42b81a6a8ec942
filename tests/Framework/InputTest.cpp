/*
 * Checks how SDL keys become Windows virtual-key codes, how characters are scanned back to keys,
 * and how key, cursor and screen queries reach a replaceable input backend. The key and character
 * checks run from value tables, and the character table is used a second time against SDL's live
 * keymap. The backend tests construct a TFakeInputBackend, call the global Win32-style functions
 * and compare the answers with the fake's state. The current backend is shared by the whole
 * process, so each fake lives in a scope that ends with its test or block.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Framework/Input.h"
#include "Platform/Platform.h"
#include "Platform/SDLInput.h"
#include "support/FakeInputBackend.h"

using namespace vornek;

namespace {

struct TKeyCase {
    int keycode;
    int scancode;
    int vk;
};

class VirtualKeyTest : public testing::TestWithParam<TKeyCase> {};

TEST_P(VirtualKeyTest, MapsSDLKeyToVirtualKey)
{
    const TKeyCase& c = GetParam();
    EXPECT_EQ(VirtualKeyFromSDL(c.keycode, c.scancode), c.vk);
}

// Function keys run in sequence from F1 at 0x70, so F24 is 0x70 + 23 = 0x87. SDL's letter keycodes
// are lower case while virtual keys use the capitals, hence SDLK_a giving 'A'. The result is 0
// when neither the character nor the scancode identifies a key.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTest,
    testing::Values(TKeyCase{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B}, TKeyCase{SDLK_F1, SDL_SCANCODE_F1, 0x70},
                    TKeyCase{SDLK_F2, SDL_SCANCODE_F2, 0x71}, TKeyCase{SDLK_F12, SDL_SCANCODE_F12, 0x7B},
                    TKeyCase{SDLK_F24, SDL_SCANCODE_F24, 0x87}, TKeyCase{SDLK_a, SDL_SCANCODE_A, 'A'},
                    TKeyCase{SDLK_w, SDL_SCANCODE_W, 'W'}, TKeyCase{SDLK_z, SDL_SCANCODE_Z, 'Z'},
                    TKeyCase{SDLK_0, SDL_SCANCODE_0, '0'}, TKeyCase{SDLK_9, SDL_SCANCODE_9, '9'},
                    TKeyCase{SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB},
                    TKeyCase{SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD},
                    TKeyCase{SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE}, TKeyCase{SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
                    TKeyCase{SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
                    TKeyCase{SDLK_KP_7, SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7},
                    // Modifier keys arrive as the generic codes.
                    TKeyCase{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
                    TKeyCase{SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
                    TKeyCase{SDLK_RALT, SDL_SCANCODE_RALT, VK_MENU},
                    // The layout's character decides: 'a' typed by the key in Q's place.
                    TKeyCase{SDLK_a, SDL_SCANCODE_Q, 'A'},
                    // A character without a code of its own: the key's place decides.
                    TKeyCase{0x0444, SDL_SCANCODE_A, 'A'}, TKeyCase{0x0444, SDL_SCANCODE_UNKNOWN, 0}));

struct TScanCase {
    char c;
    // The low byte is the virtual key and 0x100 means Shift is held, so 'W' gives 0x157; -1 means
    // no key is reported.
    int16_t result;
};

class DefaultLayoutScanTest : public testing::TestWithParam<TScanCase> {};

TEST_P(DefaultLayoutScanTest, FindsTheKeyThatTypesTheCharacter)
{
    EXPECT_EQ(DefaultLayoutVkKeyScan(GetParam().c), GetParam().result) << GetParam().c;
}

// Both the default layout and SDL's keymap are held to this table, so a new row must be true of
// each.
const TScanCase kScanCases[] = {
    {'w', 'W'}, {'W', 0x100 | 'W'}, {'z', 'Z'}, {'[', 0xDB}, {']', 0xDD}, {'7', '7'}, {'{', -1}, {'\x01', -1},
};

INSTANTIATE_TEST_SUITE_P(Characters, DefaultLayoutScanTest, testing::ValuesIn(kScanCases));

// SDL's own keymap with no real keyboard is the US layout, so it gives the same answers.
TEST(VkKeyScan, SDLKeymapAgreesWithTheDefaultLayout)
{
    if (!StartSDLSubSystems(SDL_INIT_VIDEO))
        GTEST_SKIP() << SDL_GetError();
    // Video must be started first: SDL returns a null driver name without it, and std::string
    // cannot be built from null. The string also makes this compare text, not pointers.
    if (std::string(SDL_GetCurrentVideoDriver()) != "offscreen")
        GTEST_SKIP() << "a real keyboard layout is in use";
    for (const TScanCase& c : kScanCases)
        EXPECT_EQ(VkKeyScan(c.c), c.result) << c.c;
}

TEST(FakeInput, QueriesGoToTheReplacedBackend)
{
    TFakeInputBackend fake;
    fake.down = {'W', VK_LBUTTON};
    fake.screen = TPoint{1280, 1024};
    // The top bit, 0x8000, means the key is down now.
    EXPECT_NE(GetAsyncKeyState('W') & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState('S'), 0);

    ASSERT_TRUE(SetCursorPos(640, 512));
    TPoint p;
    ASSERT_TRUE(GetCursorPos(p));
    EXPECT_EQ(p, (TPoint{640, 512}));
    EXPECT_EQ(Screen.Width(), 1280);
    EXPECT_EQ(Screen.Height(), 1024);
}

TEST(FakeInput, CursorShowsWhileTheDisplayCounterIsNotNegative)
{
    TFakeInputBackend fake;
    // ShowCursor returns the counter after the change. Expecting -1 first needs the counter to be
    // 0 on entry, and the two paired calls bring it back to 0.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    // Hidden once when the counter went below 0, shown once when it came back.
    EXPECT_EQ(fake.visibility, (std::vector<bool>{false, true}));
}

TEST(InputBackend, NullRestoresSDLAndIsReportedAsSuch)
{
    TFakeInputBackend outer;
    {
        TFakeInputBackend inner;
        // SetInputBackend returns the backend it replaces, with null standing for SDL. The inner
        // fake is installed again before its scope ends; afterwards, setting the outer one over
        // itself reveals which was current.
        EXPECT_EQ(SetInputBackend(nullptr), &inner);
        EXPECT_EQ(SetInputBackend(nullptr), nullptr);
        EXPECT_EQ(SetInputBackend(&inner), nullptr);
    }
    // The inner one put the outer one back.
    EXPECT_EQ(SetInputBackend(&outer), &outer);
}

} // namespace
