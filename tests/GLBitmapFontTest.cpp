// UTF-8 decoding of the text a bitmap font lays out; the font whose glyphs are the cells of
// a picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Framework/Graphics.h"
#include "GLBitmapFont.h"

using namespace vornek;

// Each malformed sequence in the table must turn into one U+FFFD, with decoding resuming at the
// next character, so text after an error isn't lost.
TEST(BitmapFont, DecodesUTF8AndReplacesWhatIsMalformed)
{
    struct TCase {
        const char* what;
        std::string bytes;
        std::u32string codes;
    };
    // Some literals are split, as in "\x80" "b", because a hex escape takes in all the hex digits
    // after it and would swallow the letter. The overlong case would otherwise decode to "/", and
    // the surrogate case to U+D800.
    const TCase cases[] = {
        {"ASCII", "Ab 1", U"Ab 1"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", U"При"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u20AC\U0001F600"},
        {"lone continuation", "a\x80" "b", U"a\uFFFDb"},
        {"truncated at the end", "a\xD0", U"a\uFFFD"},
        {"truncated before ASCII", "\xE2\x82" "a", U"\uFFFDa"},
        {"overlong", "\xC0\xAF", U"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
        {"invalid lead", "\xFF" "x", U"\uFFFDx"},
    };
    for (const TCase& k : cases)
        EXPECT_EQ(DecodeUTF8(k.bytes), k.codes) << k.what;
}

namespace {

// A picture of three 4 x 5 cells, one pixel apart: a full block, a block with only its
// top-left pixel, and a cell whose grey level is half coverage.
std::unique_ptr<TPicture> GlyphPicture(TPixelFormat format)
{
    auto picture = std::make_unique<TPicture>();
    TBitmap* bitmap = picture->Bitmap();
    bitmap->SetPixelFormat(format);
    // Three cells of 4 and two gaps of 1 make 14, so the cells start at x = 0, 5 and 10.
    bitmap->SetSize(14, 5);
    const int bytes = bitmap->BytesPerPixel();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 14; ++x) {
            // Gap columns 4 and 9 keep this zero, so a cell read one pixel off changes the covered
            // counts.
            uint8_t value = 0;
            if (x < 4)
                value = 255;
            else if (x == 5 && y == 0)
                value = 255;
            else if (x >= 10)
                value = 128;
            uint8_t* p = bitmap->ScanLine(y) + x * bytes;
            // Gives each byte of the pixel the same value, including the fourth one in the 32-bit
            // format.
            for (int c = 0; c < bytes; ++c)
                p[c] = value;
        }
    return picture;
}

} // namespace

TEST(BitmapFont, GlyphsAreTheCellsOfItsPicture)
{
    // The same expectations hold for both formats, so the glyphs must not depend on the bytes per
    // pixel.
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        SCOPED_TRACE(format);
        TGLBitmapFont font(nullptr);
        font.SetGlyphs(GlyphPicture(format).get());
        font.SetCharWidth(4);
        font.SetCharHeight(5);
        font.SetGlyphsIntervalX(1);
        font.SetHSpace(2);
        font.SetVSpace(3);
        // "A" and "B" are the first two cells, "Ж" the third.
        font.SetRanges({{U'A', U'B', 0}, {U'Ж', U'Ж', 2}});

        // A full cell covers 4 * 5 = 20 pixels. The grey cell also covers 20 but keeps its level
        // of 128, which shows that coverage isn't reduced to on or off.
        const struct {
            char32_t code;
            int coveredPixels;
            uint8_t topLeft;
        } glyphs[] = {{U'A', 20, 255}, {U'B', 1, 255}, {U'Ж', 20, 128}};
        for (const auto& g : glyphs) {
            const TGLGlyph& glyph = font.Glyph(g.code);
            ASSERT_EQ(glyph.width, 4);
            ASSERT_EQ(glyph.height, 5);
            int covered = 0;
            // The atlas has one byte per pixel in rows of AtlasWidth, so a glyph's pixel is found
            // from its atlas corner plus x and y.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 4; ++x)
                    covered += font.AtlasPixels()[static_cast<size_t>(glyph.atlasY + y) * TGLCustomBitmapFont::AtlasWidth +
                                                  static_cast<size_t>(glyph.atlasX + x)] != 0;
            EXPECT_EQ(covered, g.coveredPixels) << static_cast<unsigned>(g.code);
            EXPECT_EQ(font.AtlasPixels()[static_cast<size_t>(glyph.atlasY) * TGLCustomBitmapFont::AtlasWidth +
                                         static_cast<size_t>(glyph.atlasX)],
                      g.topLeft);
        }
        // "Z" has no cell: it advances the pen and shows nothing.
        const std::vector<TGLGlyphQuad> quads = font.LayoutText("AZB\n\xD0\x96", taLeftJustify, tlTop);
        ASSERT_EQ(quads.size(), 3u);
        EXPECT_EQ(quads[0].x0, 0);
        // Each character advances by its width plus the horizontal space, 4 + 2 = 6, so B after
        // two characters starts at 12.
        EXPECT_EQ(quads[1].x0, 12);
        EXPECT_EQ(quads[1].code, U'B');
        // The second line starts one line height down: 5 + 3 = 8.
        EXPECT_EQ(quads[2].y0, 8);
        EXPECT_EQ(font.LineHeight(), 8);
    }
}

TEST(BitmapFont, WithoutAPictureOrCellsItRaises)
{
    TGLBitmapFont font(nullptr);
    EXPECT_THROW(font.LayoutText("A", taLeftJustify, tlTop), EGLFont);
    font.SetGlyphs(GlyphPicture(pf24bit).get());
    // There is a picture now, so the zero width alone causes the exception.
    font.SetCharWidth(0);
    EXPECT_THROW(font.LayoutText("A", taLeftJustify, tlTop), EGLFont);
    font.SetCharWidth(4);
    font.SetRanges({{U'A', U'A', 0}});
    // Cells taller than the picture hold nothing.
    EXPECT_TRUE(font.LayoutText("A", taLeftJustify, tlTop).empty());
    // The height now fits the 5-pixel picture, and the same font lays out its glyph despite the
    // earlier exceptions and the empty result.
    font.SetCharHeight(5);
    EXPECT_EQ(font.LayoutText("A", taLeftJustify, tlTop).size(), 1u);
}
