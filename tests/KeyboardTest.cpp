/*
 * Checks key queries against a fake input backend whose held keys each test sets. Characters go
 * through the layout to the key that types them, while virtual key codes are looked up directly.
 * VK_F23 and VK_F24 stand for wheel movement instead and read the global WheelDelta, which a
 * successful query clears.
 */
#include <gtest/gtest.h>

#include "Keyboard.h"
#include "support/FakeInputBackend.h"

using namespace vornek;

namespace {

struct TCharKeyCase {
    const char* name;
    char c;
    std::set<int> down;
    bool expected;
};

class KeyIsDownCharTest : public testing::TestWithParam<TCharKeyCase> {};

TEST_P(KeyIsDownCharTest, AsksForTheKeyThatTypesTheCharacter)
{
    TFakeInputBackend input;
    // No key types '{' without shift in this layout; 0xFF must never be asked for.
    input.layout['{'] = -1;
    // The low byte of the layout's -1 is 0xFF. The last case holds 0xFF, so using that byte as a
    // key would wrongly give true.
    input.down = GetParam().down;
    EXPECT_EQ(KeyIsDown(GetParam().c), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, KeyIsDownCharTest,
    testing::Values(TCharKeyCase{"UpperLetterHeld", 'W', {'W'}, true},
                    TCharKeyCase{"LowerLetterHeld", 'w', {'W'}, true},
                    TCharKeyCase{"OtherLetterHeld", 'W', {'S'}, false},
                    TCharKeyCase{"BracketKey", ']', {VK_OEM_6}, true},
                    TCharKeyCase{"BracketNotHeld", '[', {VK_OEM_6}, false},
                    TCharKeyCase{"NoKeyForCharacter", '{', {0xFF, VK_OEM_4}, false}),
    [](const testing::TestParamInfo<TCharKeyCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(KeyIsDownVk, OrdinaryCodesAndMouseButtonsAreTheHeldKeys)
{
    TFakeInputBackend input;
    input.down = {VK_ESCAPE, VK_LBUTTON};
    EXPECT_TRUE(KeyIsDown(VK_ESCAPE));
    EXPECT_TRUE(KeyIsDown(VK_LBUTTON));
    EXPECT_FALSE(KeyIsDown(VK_F1));
}

struct TWheelCase {
    int vk;
    int32_t delta;
    bool expected;
    int32_t deltaAfter;
};

class WheelPseudoKeyTest : public testing::TestWithParam<TWheelCase> {
protected:
    // WheelDelta is global and a query for the other direction leaves it set, so it is cleared for
    // later tests.
    void TearDown() override { WheelDelta = 0; }
};

TEST_P(WheelPseudoKeyTest, ReadsAndConsumesTheWheelMovement)
{
    TFakeInputBackend input;
    // The real F23 and F24 keys do not count.
    input.down = {VK_F23, VK_F24};
    WheelDelta = GetParam().delta;
    EXPECT_EQ(KeyIsDown(GetParam().vk), GetParam().expected);
    EXPECT_EQ(WheelDelta, GetParam().deltaAfter);
}

// VK_F23 needs a positive delta, VK_F24 a negative one. A match takes the whole movement: 3
// becomes 0, not 2.
INSTANTIATE_TEST_SUITE_P(Wheel, WheelPseudoKeyTest,
                         testing::Values(TWheelCase{VK_F23, 3, true, 0}, TWheelCase{VK_F23, -2, false, -2},
                                         TWheelCase{VK_F23, 0, false, 0}, TWheelCase{VK_F24, -2, true, 0},
                                         TWheelCase{VK_F24, 3, false, 3}, TWheelCase{VK_F24, 0, false, 0}));

} // namespace
