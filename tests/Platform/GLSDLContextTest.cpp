/*
 * Checks the ordered list of pixel formats that a TGLSDLContext would ask for, worked out from its
 * settings alone, so no window or OpenGL context is created. One test compares whole chains for
 * several colour, depth and antialiasing settings. The other makes sure the settings that take no
 * part in the fallback reach each request in the chain.
 */
#include <gtest/gtest.h>

#include "Platform/GLSDLContext.h"

using namespace vornek;

namespace {

// Holds the four parts of a request that the fallback varies, so a whole chain can be written as a
// short list and compared at once.
struct TFormat {
    int color;
    int depth;
    int samples;
    bool accelerated;
    bool operator==(const TFormat& o) const
    {
        return color == o.color && depth == o.depth && samples == o.samples && accelerated == o.accelerated;
    }
};

// GoogleTest finds this operator when it prints a vector that did not match, which makes a failing
// chain readable.
std::ostream& operator<<(std::ostream& out, const TFormat& f)
{
    return out << "{colour " << f.color << ", depth " << f.depth << ", samples " << f.samples
               << (f.accelerated ? ", accelerated}" : "}");
}

} // namespace

// Depth gives way first, then colour, then acceleration. Asking for 32 bits of each tries depths
// 32, 24 and 16, next colour 16 with depth 16, and finally the original 32 and 32 without
// requiring acceleration.
TEST(PixelFormatChain, FallsBackInDepthThenColourThenAcceleration)
{
    const struct {
        int color;
        int depth;
        TGLAntiAliasing antiAliasing;
        // A chosen antialiasing appears in the first entry alone: aa4x and aa4xHQ ask for 4
        // samples and aaNone for 0. The later entries, and aaDefault throughout, carry -1. Steps
        // that would repeat a format are left out, so 16 and 16 has just two entries.
        std::vector<TFormat> chain;
    } cases[] = {
        {32, 32, aaDefault, {{32, 32, -1, true}, {32, 24, -1, true}, {32, 16, -1, true}, {16, 16, -1, true}, {32, 32, -1, false}}},
        {24, 24, aa4x, {{24, 24, 4, true}, {24, 16, -1, true}, {16, 16, -1, true}, {24, 24, -1, false}}},
        {24, 16, aa2xHQ, {{24, 16, 2, true}, {16, 16, -1, true}, {24, 16, -1, false}}},
        {16, 16, aaNone, {{16, 16, 0, true}, {16, 16, -1, false}}},
        {16, 24, aa4xHQ, {{16, 24, 4, true}, {16, 16, -1, true}, {16, 24, -1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.color << ", depth " << c.depth << ", aa " << int(c.antiAliasing));
        TGLSDLContext context;
        context.SetColorBitCount(c.color);
        context.SetDepthBitCount(c.depth);
        context.SetAntiAliasing(c.antiAliasing);
        std::vector<TFormat> chain;
        for (const TPixelFormatRequest& r : context.PixelFormatChain())
            chain.push_back({r.colorBits, r.depthBits, r.samples, r.requireAccelerated});
        EXPECT_EQ(chain, c.chain);
    }
}

TEST(PixelFormatChain, EveryRequestCarriesTheOtherSettings)
{
    TGLSDLContext context;
    context.SetDepthBitCount(32);
    context.SetAlphaBitCount(8);
    context.SetStencilBitCount(8);
    context.SetAccumBitCount(64);
    context.SetAuxBufferCount(2);
    context.SetContextFlags(cfDoubleBuffered | cfStereo);
    const TPixelFormatChain chain = context.PixelFormatChain();
    // Without this, an empty chain would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_FALSE(chain.empty());
    for (const TPixelFormatRequest& r : chain) {
        EXPECT_EQ(r.alphaBits, 8);
        EXPECT_EQ(r.stencilBits, 8);
        EXPECT_EQ(r.accumBits, 64);
        EXPECT_EQ(r.auxBuffers, 2);
        EXPECT_TRUE(r.doubleBuffered);
        EXPECT_TRUE(r.stereo);
    }

    // Setting the flags replaces the earlier ones, so both features must be gone from the requests
    // built afterwards.
    context.SetContextFlags(0);
    for (const TPixelFormatRequest& r : context.PixelFormatChain()) {
        EXPECT_FALSE(r.doubleBuffered);
        EXPECT_FALSE(r.stereo);
    }
}
