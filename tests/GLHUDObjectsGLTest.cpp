// The HUD sprite placed in view pixels from the top-left corner, turned and made translucent;
// HUD text drawn where its layout puts its glyphs, in its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GLFreeTypeFont.h"
#include "GLHUDObjects.h"
#include "GLMaterial.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

// The view is square, and this side also serves to turn rows counted from the top into rows
// counted from the bottom.
constexpr int kSize = 200;

class HUDSpriteGL : public LitSceneTest {
protected:
    HUDSpriteGL() : LitSceneTest(kSize, kSize, 10) {}
};

// The upright rectangle covers x 40 to 60 and y 25 to 35. A quarter turn about its centre makes
// that x 45 to 55 and y 20 to 40, so (50, 38) becomes lit and (58, 30) dark. Half alpha over the
// black background gives 0.5.
TEST_F(HUDSpriteGL, RectangleSitsAtItsPixelPosition)
{
    struct Point {
        int x, y;  // from the view's top-left corner
        float red;
    };
    struct Case {
        std::string name;
        float rotation;
        float alpha;
        TBlendingMode blending;
        std::vector<Point> points;
    };
    // 20 x 10 pixels centred on (50, 30).
    const Case cases[] = {
        {"Plain", 0, 1, bmOpaque, {{50, 30, 1}, {41, 26, 1}, {59, 34, 1}, {63, 30, 0}, {50, 38, 0}, {150, 170, 0}}},
        {"QuarterTurn", 90, 1, bmOpaque, {{50, 30, 1}, {50, 38, 1}, {58, 30, 0}, {50, 43, 0}}},
        {"HalfAlpha", 0, 0.5f, bmTransparency, {{50, 30, 0.5f}, {63, 30, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* sprite = &scene->ObjectRoot()->AddNewChild<TGLHUDSprite>();
        // Without lighting the pixel shows the diffuse white itself, so its red can be compared
        // with the alpha directly.
        sprite->Material()->SetMaterialOptions({moNoLighting});
        sprite->Material()->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
        sprite->Material()->SetBlendingMode(k.blending);
        sprite->SetWidth(20);
        sprite->SetHeight(10);
        sprite->Position()->AssignPoint(50, 30, 0);
        sprite->SetRotation(k.rotation);
        sprite->SetAlphaChannel(k.alpha);
        // RenderedPixel counts rows from the bottom: y = 30 from the top is row 169.
        for (const Point& p : k.points)
            EXPECT_NEAR(RenderedPixel(p.x, kSize - 1 - p.y)[0], p.red, 0.02f) << p.x << ", " << p.y;
        // The returned pointer owns the sprite and destroys it at the end of this pass, so the
        // next case draws into a scene without it.
        std::unique_ptr<TGLBaseSceneObject> owned = scene->ObjectRoot()->RemoveChild(sprite, false);
    }
}

TEST_F(HUDSpriteGL, TextDrawsItsGlyphsWhereItsLayoutPutsThem)
{
    // Declared outside the loop, so the font outlives each label that points to it.
    TGLFreeTypeFont font(nullptr);
    font.SetPixelSize(24);
    // Cyrillic and Latin on two lines.
    const std::string text = "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C\nAVe";
    struct TCase {
        const char* what;
        TAlignment alignment;
        TTextLayout layout;
        TVector color;
    };
    const TCase cases[] = {
        {"left top white", taLeftJustify, tlTop, {1, 1, 1, 1}},
        {"right bottom red", taRightJustify, tlBottom, {1, 0, 0, 1}},
        {"centre green", taCenter, tlCenter, {0, 1, 0, 1}},
    };
    const int anchorX = 100, anchorY = 90;
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto* label = &scene->ObjectRoot()->AddNewChild<TGLHUDText>();
        label->SetBitmapFont(&font);
        label->SetText(text);
        label->SetAlignment(k.alignment);
        label->SetLayout(k.layout);
        // The components must be exactly 0 or 1, because the colour check below tests just these
        // two values.
        label->ModulateColor()->SetColor(k.color[0], k.color[1], k.color[2], k.color[3]);
        label->Position()->AssignPoint(static_cast<float>(anchorX), static_cast<float>(anchorY), 0);

        // Where the glyphs' bitmaps go, in pixels from the view's top-left corner.
        const std::vector<TGLGlyphQuad> quads = font.LayoutText(text, k.alignment, k.layout);
        // Five two-byte letters and three Latin ones make 8 quads; the line break gets none.
        ASSERT_EQ(quads.size(), 8u);
        // The bounds start inside out, so the first quad replaces them.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const TGLGlyphQuad& q : quads) {
            x0 = std::min(x0, anchorX + q.x0);
            y0 = std::min(y0, anchorY + q.y0);
            x1 = std::max(x1, anchorX + q.x1);
            y1 = std::max(y1, anchorY + q.y1);
        }
        const std::vector<uint8_t> frame = RenderedFrame();
        int lit = 0, outside = 0, offColour = 0;
        int litX0 = kSize, litY0 = kSize, litX1 = -1, litY1 = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The frame holds its bottom row first, 4 bytes a pixel, so the view's top row y =
                // 0 starts at 199 * 200 * 4.
                const uint8_t* p = &frame[(static_cast<size_t>(kSize - 1 - y) * kSize + static_cast<size_t>(x)) * 4];
                // The strongest channel lets red, green and white text pass the same threshold,
                // which leaves out the faint edges of the glyphs.
                const int strongest = std::max({p[0], p[1], p[2]});
                if (strongest < 128)
                    continue;
                ++lit;
                litX0 = std::min(litX0, x), litY0 = std::min(litY0, y);
                litX1 = std::max(litX1, x), litY1 = std::max(litY1, y);
                // Pixel x covers x to x + 1, so one that starts less than a pixel before the box
                // still touches it. The same holds for rows.
                outside += x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1;
                // A channel the colour lacks must stay near 0, and a full one must be about as
                // strong as the threshold for lit pixels.
                for (int c = 0; c < 3; ++c)
                    offColour += (k.color[c] == 0 && p[c] > 8) || (k.color[c] == 1 && p[c] < 120);
            }
        // Without this a blank frame would pass the next two checks, as they count faults among
        // lit pixels.
        EXPECT_GT(lit, 150);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(offColour, 0);
        // The ink reaches the sides of the glyph boxes, so the text is not drawn smaller.
        EXPECT_LE(litX0 - x0, 3);
        // One pixel more than on the left, because litX1 is the left side of the last lit pixel:
        // ink right up to a box edge at 120 gives 119.
        EXPECT_LE(x1 - litX1, 4);
        EXPECT_LE(litY0 - y0, 3);
        EXPECT_LE(y1 - litY1, 4);
        std::unique_ptr<TGLBaseSceneObject> owned = scene->ObjectRoot()->RemoveChild(label, false);
    }
}

// The label does not own its font. When the font goes first, the label must drop its pointer, or
// the next frame would draw through a dangling one.
TEST_F(HUDSpriteGL, TextForgetsAFontThatIsDestroyed)
{
    auto* label = &scene->ObjectRoot()->AddNewChild<TGLHUDText>();
    label->SetText("\xD0\x96\xD0\x96\xD0\x96");
    label->SetLayout(tlCenter);
    label->SetAlignment(taCenter);
    label->Position()->AssignPoint(kSize / 2, kSize / 2, 0);
    const auto litPixels = [this] {
        const std::vector<uint8_t> frame = RenderedFrame();
        int lit = 0;
        for (size_t i = 0; i < frame.size(); i += 4)
            lit += frame[i] > 128;
        return lit;
    };
    {
        auto font = std::make_unique<TGLFreeTypeFont>(nullptr);
        font->SetPixelSize(40);
        label->SetBitmapFont(font.get());
        // Proves that the text was visible, so the 0 at the end comes from the lost font and not
        // from a label that drew nothing before.
        EXPECT_GT(litPixels(), 100);
    }
    // The block's end has destroyed the font while the label still used it; the label now has none
    // and draws nothing.
    EXPECT_EQ(label->BitmapFont(), nullptr);
    EXPECT_EQ(litPixels(), 0);
}

} // namespace
