// The blur's presets, the rectangle it covers and the sizes it hands to its texture and
// off-screen viewer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "GLBlur.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLTexture.h"

using namespace vornek;

namespace {

// One row holds what the blur must report after SetPreset. topBottom is compared with both the top
// and the bottom edge, and leftRight with both the left and the right, so a preset with unequal
// opposite edges would need more fields.
struct TPresetCase {
    std::string name;
    TGLBlurPreset preset;
    TBlendingMode blending;
    TVector diffuse;
    float topBottom;
    float leftRight;
    double deltaTime;
};

// googletest finds this through the argument's namespace and prints the row's name in place of its
// raw bytes, so it has to stay in the same namespace as TPresetCase.
void PrintTo(const TPresetCase& k, std::ostream* os) { *os << k.name; }

// pNone has no row because it sets no values of its own; the test applies it on top of each preset
// instead.
const TPresetCase kPresets[] = {
    {"Glossy", pGlossy, bmAdditive, {1, 1, 1, 0.7f}, 0.02f, 0.02f, 0.02},
    {"BeastView", pBeastView, bmAdditive, {1, 0, 0, 0.8f}, 0.001f, 0.03f, 0.02},
    {"OceanDepth", pOceanDepth, bmTransparency, {0.2f, 0.2f, 1, 0.99f}, 0.04f, 0.02f, 0.02},
    {"Dream", pDream, bmTransparency, {1, 1, 1, 0.992f}, 0.02f, 0.02f, 0.1},
    {"OverBlur", pOverBlur, bmAdditive, {0.95f, 0.95f, 0.95f, 0.98f}, 0.01f, 0.01f, 0.02},
};

class BlurPreset : public ::testing::TestWithParam<TPresetCase> {};

TEST_P(BlurPreset, AppliesItsRowAndNoneLeavesItInPlace)
{
    const TPresetCase& k = GetParam();
    TGLBlur blur(nullptr);
    // The preset is applied once before the loop, so the first pass sets the same preset a second
    // time and the second pass sets pNone. Preset() must follow both calls while the values stay
    // those of the row.
    blur.SetPreset(k.preset);
    for (TGLBlurPreset again : {k.preset, pNone}) {
        SCOPED_TRACE(static_cast<int>(again));
        blur.SetPreset(again);
        EXPECT_EQ(blur.Preset(), again);
        EXPECT_EQ(blur.Material()->BlendingMode(), k.blending);
        EXPECT_EQ(blur.Material()->FrontProperties()->Diffuse()->Color(), k.diffuse);
        EXPECT_FLOAT_EQ(blur.BlurTop(), k.topBottom);
        EXPECT_FLOAT_EQ(blur.BlurBottom(), k.topBottom);
        EXPECT_FLOAT_EQ(blur.BlurLeft(), k.leftRight);
        EXPECT_FLOAT_EQ(blur.BlurRight(), k.leftRight);
        EXPECT_DOUBLE_EQ(blur.BlurDeltaTime(), k.deltaTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, BlurPreset, ::testing::ValuesIn(kPresets),
                         [](const auto& testInfo) { return testInfo.param.name; });

TEST(GLBlur, CoversTheSquareOfTheLargerViewSide)
{
    // The rectangle is centred on the origin. For 400 x 300 at 192 dpi the half width is 200 x 2 =
    // 400, and the half height is 150 x 2 plus the unscaled margin (400 - 300) / 2 = 50, which
    // makes 350.
    struct Case {
        int width, height, dpi;
        bool enlarged;
        float x0, y0, x1, y1;
    };
    // The margins to the square are view pixels, not scaled by the resolution.
    const Case cases[] = {
        {256, 256, 96, false, -128, -128, 128, 128},
        {256, 256, 96, true, -130.56f, -130.56f, 130.56f, 130.56f},
        {400, 300, 96, false, -200, -200, 200, 200},
        {300, 400, 96, false, -200, -200, 200, 200},
        {400, 300, 192, false, -400, -350, 400, 350},
        {400, 300, 96, true, -204, -204, 204, 204},
    };
    // No preset is set for the table, so the enlarged rows show the default edges: 256 grows by
    // 2.56 on each side and 400 by 4, one hundredth of the larger side.
    TGLBlur blur(nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " dpi " << k.dpi << " " << k.enlarged);
        const auto r = blur.CoveredRect(k.width, k.height, k.dpi, k.enlarged);
        EXPECT_NEAR(r.x0, k.x0, 1e-3f);
        EXPECT_NEAR(r.y0, k.y0, 1e-3f);
        EXPECT_NEAR(r.x1, k.x1, 1e-3f);
        EXPECT_NEAR(r.y1, k.y1, 1e-3f);
    }
    // Each edge grows by its own fraction.
    blur.SetPreset(pBeastView);
    // Here the right edge moves out by 7.68 and the top by only 0.256, so an exchange of the two
    // fractions would show.
    const auto r = blur.CoveredRect(256, 256, 96, true);
    EXPECT_NEAR(r.x1 - 128, 256 * 0.03f, 1e-3f);
    EXPECT_NEAR(r.y1 - 128, 256 * 0.001f, 1e-3f);
    // y0 is the bottom edge: it drops to -128 - 25.6 = -153.6.
    blur.SetBlurBottom(0.1f);
    EXPECT_NEAR(-128 - blur.CoveredRect(256, 256, 96, true).y0, 25.6f, 1e-3f);
}

TEST(GLBlur, RenderSizeGoesToTheTextureImageAndTheViewer)
{
    TGLBlur blur(nullptr);
    // The image pointer is fetched once and read again after the resize, so the setters must
    // resize this same object and not replace it.
    auto* image = dynamic_cast<TGLBlankImage*>(blur.Material()->Texture()->Image());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 256);
    EXPECT_EQ(blur.MemoryViewer()->Width(), 256);
    // Width and height differ so that swapped values would be noticed.
    blur.SetRenderWidth(128);
    blur.SetRenderHeight(64);
    EXPECT_EQ(image->Width(), 128);
    EXPECT_EQ(image->Height(), 64);
    EXPECT_EQ(blur.MemoryViewer()->Width(), 128);
    EXPECT_EQ(blur.MemoryViewer()->Height(), 64);
}

} // namespace
