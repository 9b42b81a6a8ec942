// Sprite settings.
#include <gtest/gtest.h>

#include "GLHUDObjects.h"

using namespace vornek;

namespace {

TEST(GLSprite, AlphaChannelIsClampedToTheUnitRange)
{
    struct Case {
        float value;
        float stored;
    };
    TGLHUDSprite sprite(nullptr);
    // Values outside 0 to 1 go to the nearer bound, 1.5 to 1 and -1 to 0; 0.25 and the bound 1
    // stay unchanged.
    for (const Case& k : {Case{1.5f, 1}, Case{-1, 0}, Case{0.25f, 0.25f}, Case{1, 1}}) {
        sprite.SetAlphaChannel(k.value);
        EXPECT_FLOAT_EQ(sprite.AlphaChannel(), k.stored) << k.value;
    }
}

} // namespace
