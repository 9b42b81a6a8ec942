// Text laid out in a FreeType font against the metrics FreeType itself reports for the same
// file and size; fonts that cannot be found or opened.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "GLFreeTypeFont.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

constexpr int kPixels = 32;

// The face of the font under test, opened independently at the same size.
class FreeTypeFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font.SetPixelSize(kPixels);
        // Asking for a metric makes the font open its file, which gives OpenedFile() a path for
        // FreeType below. No name is set, so this is the default font.
        ASSERT_NO_THROW(font.LineHeight());
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, font.OpenedFile().c_str(), 0, &face), 0);
        // A width of 0 tells FreeType to use the height for both.
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kPixels), 0);
    }
    // GoogleTest runs this even after a failed assertion in SetUp, so either handle may still be
    // null. The face goes first because closing the library also destroys its faces.
    void TearDown() override
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    struct TMetrics {
        float left, top, advance;
    };
    // Loads and renders the character into the face's single glyph slot, so callers can read
    // face->glyph->bitmap afterwards, until the next load. The advance is in 64ths of a pixel: 640
    // becomes 10. The bearings are already whole pixels.
    TMetrics Metrics(char32_t c) const
    {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
        return {static_cast<float>(face->glyph->bitmap_left), static_cast<float>(face->glyph->bitmap_top),
                static_cast<float>(face->glyph->advance.x) / 64};
    }
    float Kern(char32_t a, char32_t b) const
    {
        // Starting from zero makes a failed kerning lookup count as no kerning. The result is in
        // 64ths, so -64 means one pixel closer.
        FT_Vector v{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &v);
        return static_cast<float>(v.x) / 64;
    }
    // Pen position of each character of a line, from FreeType's advances and kerning.
    std::vector<float> Pens(const std::u32string& line) const
    {
        // Holds one entry more than the line has characters. With advances 20 and 18 and a kerning
        // of -2, the pens are 0, 18 and 36; an empty line gives just 0.
        std::vector<float> pens;
        float pen = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            // Kerning belongs to a pair, so it moves the pen before the second character is
            // placed, and the first has none.
            if (i > 0)
                pen += Kern(line[i - 1], line[i]);
            pens.push_back(pen);
            pen += Metrics(line[i]).advance;
        }
        // The final pen position is the line's width, which the tests read with back().
        pens.push_back(pen);
        return pens;
    }

    TGLFreeTypeFont font{nullptr};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

} // namespace

TEST_F(FreeTypeFontTest, DefaultFontIsDejaVuSansWithItsLineMetrics)
{
    EXPECT_NE(font.OpenedFile().find("DejaVuSans"), std::string::npos) << font.OpenedFile();
    EXPECT_FLOAT_EQ(font.LineHeight(), static_cast<float>(face->size->metrics.height) / 64);
    EXPECT_FLOAT_EQ(font.Ascender(), static_cast<float>(face->size->metrics.ascender) / 64);
    // FreeType gives the descender as negative below the baseline, while the font reports a
    // positive depth: -448 / 64 = -7 becomes 7.
    EXPECT_FLOAT_EQ(font.Descender(), -static_cast<float>(face->size->metrics.descender) / 64);
}

TEST_F(FreeTypeFontTest, GlyphsSitAtTheKernedPenPositions)
{
    // Pairs the font kerns (Latin and Cyrillic), and a line without kerning.
    const std::u32string lines[] = {U"AVAV", U"To", U"LTa", U"Гд", U"Привет, мир", U"Жизнь"};
    // Without a kerned pair the positions would match even if the layout ignored kerning, so this
    // is checked first.
    EXPECT_LT(Kern(U'A', U'V'), 0) << "the font's kerning is what this test checks";
    for (const std::u32string& line : lines) {
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        std::string utf8;
        for (char32_t c : line) {
            // Only Latin-1 and two-byte Cyrillic here.
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                // Two-byte UTF-8 puts the upper bits in the lead byte and the low six in the next:
                // U+0413 gives 0x10 and 0x13, so D0 93. This form holds up to U+07FF.
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        const std::vector<TGLGlyphQuad> quads = font.LayoutText(utf8, taLeftJustify, tlTop);
        const std::vector<float> pens = Pens(line);
        // Counts quads separately from characters, because a blank moves the pen but yields no
        // quad: "Привет, мир" has 11 characters and 10 quads.
        size_t q = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == U' ')
                continue;
            ASSERT_LT(q, quads.size());
            const TMetrics m = Metrics(line[i]);
            EXPECT_EQ(quads[q].code, line[i]);
            EXPECT_FLOAT_EQ(quads[q].x0, pens[i] + m.left) << i;
            // Y grows downwards from the top of the block, with the first baseline at the
            // ascender. With an ascender of 30 and a bitmap top of 24, the quad starts at 6.
            EXPECT_FLOAT_EQ(quads[q].y0, font.Ascender() - m.top) << i;
            // The size is read from the glyph slot that Metrics filled above; loading another
            // character in between would compare the wrong bitmap.
            EXPECT_EQ(quads[q].width, static_cast<int>(face->glyph->bitmap.width));
            EXPECT_EQ(quads[q].height, static_cast<int>(face->glyph->bitmap.rows));
            ++q;
        }
        // Catches surplus quads, which the loop alone would not notice.
        EXPECT_EQ(q, quads.size());
        EXPECT_FLOAT_EQ(font.LineWidth(line), pens.back());
    }
}

TEST_F(FreeTypeFontTest, LinesAndBlockAreAlignedAboutTheAnchor)
{
    // "Ab" over "Жжж": two lines of different widths, each with a first glyph whose left
    // bearing is known from FreeType.
    const std::string text = "Ab\n\xD0\x96\xD0\xB6\xD0\xB6";
    const float widths[] = {Pens(U"Ab").back(), Pens(U"Жжж").back()};
    const float lefts[] = {Metrics(U'A').left, Metrics(U'Ж').left};
    const float tops[] = {Metrics(U'A').top, Metrics(U'Ж').top};
    // For two lines the block is one line step plus the ascender of the first line and the
    // descender of the second, not two full line heights.
    const float blockHeight = font.LineHeight() + font.Ascender() + font.Descender();
    struct TCase {
        TAlignment alignment;
        TTextLayout layout;
        float xFactor;  // of the line's width, added to the pen's start
        // Y of the block's top edge with the anchor at 0; -blockHeight makes the block end at the
        // anchor.
        float blockTop;
    };
    const TCase cases[] = {
        {taLeftJustify, tlTop, 0, 0},
        {taRightJustify, tlTop, -1, 0},
        {taCenter, tlCenter, -0.5f, -blockHeight / 2},
        {taRightJustify, tlBottom, -1, -blockHeight},
    };
    for (const TCase& k : cases) {
        // Packs both enum values into one number: alignment in the tens, layout in the units.
        SCOPED_TRACE(static_cast<int>(k.alignment) * 10 + static_cast<int>(k.layout));
        const std::vector<TGLGlyphQuad> quads = font.LayoutText(text, k.alignment, k.layout);
        // Two glyphs from the first line and three from the second; the line break yields none.
        // The second line therefore starts at quad 2.
        ASSERT_EQ(quads.size(), 5u);
        for (int line = 0; line < 2; ++line) {
            const TGLGlyphQuad& first = quads[line == 0 ? 0 : 2];
            // Each line is shifted by its own width. Right-justified with a width of 40 and a left
            // bearing of 1, the first glyph starts at -39.
            EXPECT_FLOAT_EQ(first.x0, k.xFactor * widths[line] + lefts[line]) << line;
            const float baseline = k.blockTop + font.Ascender() + static_cast<float>(line) * font.LineHeight();
            EXPECT_FLOAT_EQ(first.y0, baseline - tops[line]) << line;
        }
    }
}

TEST_F(FreeTypeFontTest, CyrillicAndLatinGlyphsAreRasterisedIntoTheAtlas)
{
    for (char32_t c : {U'Ж', U'я', U'Ё', U'W', U'é'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        // Index 0 is the missing-glyph shape. Without this check both sides could be comparing the
        // same placeholder.
        EXPECT_NE(FT_Get_Char_Index(face, c), 0u);
        const TGLGlyph& g = font.Glyph(c);
        ASSERT_GT(g.width, 0);
        ASSERT_GT(g.height, 0);
        // The atlas is one byte per pixel in rows of AtlasWidth, so this shows that the glyph's
        // last row lies inside it before the loops index the pixels.
        ASSERT_LE((g.atlasY + g.height) * TGLCustomBitmapFont::AtlasWidth,
                  static_cast<int>(font.AtlasPixels().size()));
        // The coverage in the atlas is FreeType's bitmap of the glyph, row by row.
        Metrics(c);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        int differing = 0, covered = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint8_t atlas =
                    font.AtlasPixels()[static_cast<size_t>(g.atlasY + y) * TGLCustomBitmapFont::AtlasWidth +
                                       static_cast<size_t>(g.atlasX + x)];
                // FreeType's rows are pitch bytes apart, which can exceed the glyph's width, so
                // the two buffers need different row steps.
                differing += atlas != bitmap.buffer[y * bitmap.pitch + x];
                covered += atlas > 128;
            }
        EXPECT_EQ(differing, 0);
        // Two blank bitmaps would also show no difference; some well-covered pixels prove that a
        // glyph was drawn.
        EXPECT_GT(covered, 10);
    }
}

TEST(FreeTypeFont, MissingFontRaisesNamingWhatWasLookedFor)
{
    TTempDir dir;
    // This file exists but cannot be parsed, which separates a failure to open from a failure to
    // find.
    const std::string notAFont = dir.Write("notes.ttf", "these bytes are not a font");
    struct TCase {
        const char* what;
        std::string fontName;
        std::string fontFile;
        std::string named;
    };
    // The two file rows also name a usable family, so they show that a bad file raises instead of
    // falling back to that family.
    const TCase cases[] = {
        {"unknown family", "Quill Serif Nonexistent", "", "\"Quill Serif Nonexistent\" not found"},
        {"missing file", "DejaVu Sans", dir.File("absent.ttf"), "\"" + dir.File("absent.ttf") + "\""},
        {"not a font", "DejaVu Sans", notAFont, "\"" + notAFont + "\" cannot be opened"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TGLFreeTypeFont font(nullptr);
        font.SetFontName(k.fontName);
        font.SetFontFile(k.fontFile);
        // Setting the name and file stays outside the block: the error is expected when text is
        // laid out, not when the properties change.
        try {
            font.LayoutText("Text", taLeftJustify, tlTop);
            ADD_FAILURE() << "no exception";
        } catch (const EGLFont& e) {
            EXPECT_NE(e.Message().find(k.named), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(font.OpenedFile().empty());
        // The same font works once pointed at an installed family.
        font.SetFontFile("");
        font.SetFontName("DejaVu Sans");
        EXPECT_FALSE(font.LayoutText("Text", taLeftJustify, tlTop).empty());
    }
}

TEST(FreeTypeFont, FamiliesAreMatchedWithoutRegardToCase)
{
    EXPECT_EQ(FindFontFile("dejavu sans"), FindFontFile("DejaVu Sans"));
    // Which file a generic family resolves to depends on the system, so just the absence of an
    // exception is checked.
    EXPECT_NO_THROW(FindFontFile("sans-serif"));
}
