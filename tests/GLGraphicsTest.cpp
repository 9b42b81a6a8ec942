/*
 * Checks how TGLBitmap32 takes in pictures, sizes itself and changes its pixels, comparing its
 * bytes with fixed expected values. The helpers build small inputs with known contents and read
 * pixels or single channels back. Two layouts meet here: a TBitmap has its top row first and blue
 * before red, while the buffer holds red, green, blue, alpha and by default starts with the
 * picture's bottom row. Each test builds its own buffers, so the tests do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GLGraphics.h"
#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

using TPixel = std::array<uint8_t, 4>;

// A bitmap whose pixel (x, y), counted from the top, has blue x, green y and red 7
// (and alpha 100 + x + y with pf32bit).
TBitmap NumberedBitmap(int width, int height, TPixelFormat format)
{
    TBitmap bitmap(width, height, format);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Stepping by BytesPerPixel lets the same loop fill 3-byte and 4-byte pixels.
            uint8_t* p = row + x * bitmap.BytesPerPixel();
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            // With 24 bits there is no fourth byte; p[3] would belong to the next pixel.
            if (format == pf32bit)
                p[3] = static_cast<uint8_t>(100 + x + y);
        }
    }
    return bitmap;
}

// The row y counts in data order, so y = 0 is the picture's bottom row unless the buffer was
// filled with vertical reverse on. Nothing checks x and y here; they must lie inside the buffer.
TPixel PixelAt(const TGLBitmap32& bitmap, int x, int y)
{
    const uint8_t* p = bitmap.ScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A buffer of one row holding the given pixels (a multiple of 4 of them).
TGLBitmap32 RowOf(const std::vector<TPixel>& pixels)
{
    TGLBitmap32 bitmap;
    // SetWidth rounds up to a multiple of 4, so another count would leave extra pixels at the end
    // that were not given. Both sizes must be set before Data() is written.
    bitmap.SetWidth(static_cast<int>(pixels.size()));
    bitmap.SetHeight(1);
    for (size_t i = 0; i < pixels.size(); ++i)
        std::copy(pixels[i].begin(), pixels[i].end(), bitmap.Data() + i * 4);
    return bitmap;
}

std::vector<uint8_t> Channel(const TGLBitmap32& bitmap, int channel)
{
    std::vector<uint8_t> values;
    // Takes one byte from each 4-byte pixel; channel is 0 to 3 for red, green, blue, alpha.
    for (int i = 0; i + 4 <= bitmap.DataSize(); i += 4)
        values.push_back(bitmap.Data()[i + channel]);
    return values;
}

// Green channel as a height field, one value per pixel, rows in data order.
TGLBitmap32 HeightField(int width, const std::vector<uint8_t>& greens)
{
    TGLBitmap32 bitmap;
    // The width must already be a multiple of 4. Otherwise the buffer's rows would be longer than
    // those in greens, and index i would slip out of step with its pixel. The values must also
    // fill whole rows, since the division below drops a remainder.
    bitmap.SetWidth(width);
    bitmap.SetHeight(static_cast<int>(greens.size()) / width);
    for (size_t i = 0; i < greens.size(); ++i)
        bitmap.Data()[i * 4 + 1] = greens[i];
    return bitmap;
}

} // namespace

TEST(GLBitmap32, ConvertsBitmapsAndPadsWidthsToMultiplesOfFour)
{
    struct Case {
        int width, height;
        TPixelFormat format;
        int convertedWidth;
    };
    // Widths round up to the next multiple of 4: 102 becomes 104 and 1 becomes 4, while 100 stays.
    // Heights are kept as they are.
    for (const Case& c : {Case{100, 60, pf24bit, 100}, Case{102, 60, pf24bit, 104}, Case{100, 60, pf32bit, 100},
                          Case{1, 1, pf32bit, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const TBitmap source = NumberedBitmap(c.width, c.height, c.format);
        TGLBitmap32 bitmap;
        bitmap.Assign(&source);
        EXPECT_EQ(bitmap.Width(), c.convertedWidth);
        EXPECT_EQ(bitmap.Height(), c.height);
        EXPECT_EQ(bitmap.DataSize(), c.convertedWidth * c.height * 4);
        // The picture's top row is the last row of the data; a padded bitmap went through 24 bits.
        const bool direct = c.width % 4 == 0;
        // The top left pixel has alpha 100 + 0 + 0 if the 32-bit data was taken directly; on the
        // 24-bit path alpha becomes opaque.
        const uint8_t alpha = direct && c.format == pf32bit ? 100 : 255;
        EXPECT_EQ(PixelAt(bitmap, 0, c.height - 1), (TPixel{7, 0, 0, alpha}));
        // Data row 0 is the picture's bottom row, y = height - 1. For 100 x 60 with 32 bits, pixel
        // (3, 0) therefore has green 59, blue 3 and alpha 100 + 3 + 59 = 162. For width 102 the
        // last of 104 columns must show the source's last column, blue 101.
        if (direct)
            EXPECT_EQ(PixelAt(bitmap, 3, 0), (TPixel{7, static_cast<uint8_t>(c.height - 1), 3,
                                                     static_cast<uint8_t>(c.format == pf32bit ? 100 + 3 + c.height - 1 : 255)}));
        else
            EXPECT_EQ(PixelAt(bitmap, c.convertedWidth - 1, 0)[2], c.width - 1) << "stretched to the full width";
    }
}

TEST(GLBitmap32, UploadSizesArePowersOfTwoWithinTheLimit)
{
    struct Case {
        int side, limit, expected;
    };
    // A side goes up to the next power of two (100 to 128), an exact power stays (64), the limit
    // cuts 512 to 256, and 0 still gives 1.
    for (const Case& c : {Case{100, 16384, 128}, Case{104, 16384, 128}, Case{60, 16384, 64}, Case{64, 16384, 64},
                          Case{512, 256, 256}, Case{1, 256, 1}, Case{0, 256, 1}})
        EXPECT_EQ(TextureUploadSide(c.side, c.limit), c.expected) << c.side << " within " << c.limit;
}

TEST(GLBitmap32, VerticalReverseAndToBitmapKeepTheRowOrder)
{
    const TBitmap source = NumberedBitmap(4, 3, pf32bit);
    TGLBitmap32 reversed;
    reversed.SetVerticalReverse(true);
    reversed.Assign(&source);
    EXPECT_EQ(PixelAt(reversed, 2, 0), (TPixel{7, 0, 2, 102})) << "top row first";

    TGLBitmap32 plain;
    plain.Assign(&source);
    // ToBitmap has to undo whichever row order its buffer uses, so both buffers must give back the
    // source. A row is 4 pixels of 4 bytes, hence the 16.
    for (const TGLBitmap32* bitmap : {&plain, &reversed}) {
        const std::unique_ptr<TBitmap> back = bitmap->ToBitmap();
        ASSERT_EQ(back->PixelFormat(), pf32bit);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::vector<uint8_t>(back->ScanLine(y), back->ScanLine(y) + 16),
                      std::vector<uint8_t>(source.ScanLine(y), source.ScanLine(y) + 16))
                << "row " << y << (bitmap == &reversed ? " of the reversed buffer" : "");
    }

    TGLBitmap32 copy;
    copy.Assign(&plain);
    EXPECT_EQ(std::vector<uint8_t>(copy.Data(), copy.Data() + copy.DataSize()),
              std::vector<uint8_t>(plain.Data(), plain.Data() + plain.DataSize()));
    // Assigning null empties the buffer instead of raising; a source class it cannot convert, such
    // as TPicture below, raises.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.DataSize(), 0);
    TPicture picture;
    ExpectRaises<EConvertAssign>([&] { copy.Assign(&picture); }, "Cannot assign");
}

TEST(GLBitmap32, SizeSettersRoundTheWidthAndRefuseNegatives)
{
    TGLBitmap32 bitmap;
    bitmap.SetWidth(5);
    bitmap.SetHeight(3);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(bitmap.DataSize(), 8 * 3 * 4);
    EXPECT_FALSE(bitmap.IsEmpty());
    // A zero height is accepted and makes the buffer empty, even though a width was set; negative
    // sizes raise.
    bitmap.SetHeight(0);
    EXPECT_TRUE(bitmap.IsEmpty());
    ExpectRaises<EAssertionFailed>([&] { bitmap.SetWidth(-1); }, "Assertion failure");
    ExpectRaises<EAssertionFailed>([&] { bitmap.SetHeight(-4); }, "Assertion failure");
}

TEST(GLBitmap32, AlphaTreatments)
{
    const std::vector<TPixel> pixels = {{0, 0, 0, 9}, {30, 60, 90, 9}, {255, 255, 255, 9}, {3, 0, 0, 9}};
    struct Case {
        const char* name;
        void (*treat)(TGLBitmap32&);
        std::vector<uint8_t> alpha;
    };
    // Intensity is the mean of the three colours: (30 + 60 + 90) / 3 = 60 and 3 / 3 = 1. The
    // square root variant gives sqrt(60 * 255) = 123.7, cut to 123. A colour key clears alpha on
    // an exact match and makes the other pixels opaque, so {3, 0, 0} is not taken for black.
    // Inverting gives 255 - 9 = 246.
    const Case cases[] = {
        {"intensity", [](TGLBitmap32& b) { b.AlphaFromIntensity(); }, {0, 60, 255, 1}},
        {"sqrt intensity", [](TGLBitmap32& b) { b.AlphaFromSqrtIntensity(); }, {0, 123, 255, 15}},
        {"black key", [](TGLBitmap32& b) { b.AlphaFromColorKey(0, 0, 0); }, {0, 255, 255, 255}},
        {"colour key", [](TGLBitmap32& b) { b.AlphaFromColorKey(30, 60, 90); }, {255, 0, 255, 255}},
        {"fill", [](TGLBitmap32& b) { b.FillAlpha(200); }, {200, 200, 200, 200}},
        {"invert", [](TGLBitmap32& b) { b.InvertAlpha(); }, {246, 246, 246, 246}},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, because the treatments change it in place.
        TGLBitmap32 bitmap = RowOf(pixels);
        c.treat(bitmap);
        EXPECT_EQ(Channel(bitmap, 3), c.alpha) << c.name;
        EXPECT_EQ(Channel(bitmap, 1), (std::vector<uint8_t>{0, 60, 255, 0})) << c.name << " keeps the colours";
    }
}

TEST(GLBitmap32, SqrtTableTruncatesAndEndsAt255)
{
    // Entry i is sqrt(i * 255) cut to a whole number: 1 gives 15.97 and so 15, 64 gives 127.7 and
    // so 127.
    const std::array<uint8_t, 256>& table = SqrtTable255();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 15);
    EXPECT_EQ(table[64], 127);
    EXPECT_EQ(table[255], 255);
}

TEST(GLBitmap32, BrightnessScalesColoursAndSaturates)
{
    const std::vector<TPixel> pixels = {{0, 100, 127, 50}, {128, 200, 3, 60}, {5, 255, 1, 70}, {2, 4, 6, 80}};
    TGLBitmap32 doubled = RowOf(pixels);
    // Products above 255 stay at 255 instead of wrapping: 128 * 2 = 256 would otherwise become 0.
    doubled.ScaleBrightness(2);
    EXPECT_EQ(Channel(doubled, 0), (std::vector<uint8_t>{0, 255, 10, 4}));
    EXPECT_EQ(Channel(doubled, 1), (std::vector<uint8_t>{200, 255, 255, 8}));
    EXPECT_EQ(Channel(doubled, 3), (std::vector<uint8_t>{50, 60, 70, 80})) << "alpha untouched";

    // Halves round to the even neighbour.
    TGLBitmap32 halved = RowOf(pixels);
    halved.ScaleBrightness(0.5f);
    // 127 gives 63.5 and so 64, 3 gives 1.5 and so 2, 1 gives 0.5 and so 0.
    EXPECT_EQ(Channel(halved, 2), (std::vector<uint8_t>{64, 2, 0, 3}));

    ExpectRaises<EAssertionFailed>([&] { halved.ScaleBrightness(-0.1f); }, "Assertion failure");
}

TEST(GLBitmap32, GammaRaisesToTheInverseWithTheExponentCappedAtTen)
{
    const std::vector<TPixel> pixels = {{64, 128, 200, 1}, {0, 255, 100, 2}, {64, 128, 200, 3}, {1, 2, 3, 4}};
    TGLBitmap32 brighter = RowOf(pixels);
    // Each colour becomes 255 * (v / 255) ^ (1 / gamma), rounded: with gamma 2, 64 gives 127.7 and
    // so 128, and 100 gives 160. Alpha keeps its value.
    brighter.ApplyGamma(2);
    EXPECT_EQ(PixelAt(brighter, 0, 0)[0], 128);
    EXPECT_EQ(PixelAt(brighter, 1, 0), (TPixel{0, 255, 160, 2}));
    TGLBitmap32 darker = RowOf(pixels);
    darker.ApplyGamma(0.5f);
    EXPECT_EQ(PixelAt(darker, 0, 0)[1], 64);

    TGLBitmap32 tenth = RowOf(pixels);
    tenth.ApplyGamma(0.1f);
    TGLBitmap32 twentieth = RowOf(pixels);
    // 1 / 0.05 would be an exponent of 20, but the cap makes it 10, the same as for 0.1. So 200
    // ends at 22 in both buffers.
    twentieth.ApplyGamma(0.05f);
    EXPECT_EQ(PixelAt(tenth, 0, 0)[2], 22);
    EXPECT_EQ(std::vector<uint8_t>(tenth.Data(), tenth.Data() + tenth.DataSize()),
              std::vector<uint8_t>(twentieth.Data(), twentieth.Data() + twentieth.DataSize()));

    ExpectRaises<EAssertionFailed>([&] { tenth.ApplyGamma(0); }, "Assertion failure");
}

TEST(GLBitmap32, NormalMapFromTheGreenHeights)
{
    struct Case {
        const char* name;
        int width;
        std::vector<uint8_t> greens;
        bool wrapX, wrapY;
        int index;
        TPixel normal;
    };
    // Slopes are the previous height minus the next, times the scale; (slopeX, slopeY, 1) is
    // normalised and stored as 128 + 127 * n. In "inside" the slope is (0 - 20) * 0.125 = -2.5,
    // the length 2.69, so x is 128 - 118 = 10 and z is 175. Without wrap, an edge pixel stands in
    // for its missing neighbour: (0 - 10) * 0.125 gives 29.
    const Case cases[] = {
        {"flat", 4, {9, 9, 9, 9}, true, true, 2, {128, 128, 255, 255}},
        {"edge without wrap", 4, {0, 10, 20, 30}, false, false, 0, {29, 128, 207, 255}},
        {"inside", 4, {0, 10, 20, 30}, false, false, 1, {10, 128, 175, 255}},
        {"left edge wraps", 4, {0, 10, 20, 30}, true, false, 0, {246, 128, 175, 255}},
        {"right edge wraps", 4, {0, 10, 20, 30}, true, false, 3, {246, 128, 175, 255}},
        // Three rows: the row after the last is the first, not the last again.
        {"rows wrap", 4, {0, 0, 0, 0, 40, 40, 40, 40, 80, 80, 80, 80}, false, true, 8, {128, 253, 153, 255}},
        {"first row wraps", 4, {0, 0, 0, 0, 40, 40, 40, 40, 80, 80, 80, 80}, false, true, 0, {128, 253, 153, 255}},
        {"first row clamps", 4, {0, 0, 0, 0, 40, 40, 40, 40, 80, 80, 80, 80}, false, false, 0, {128, 3, 153, 255}},
        {"wide row wraps", 12, {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, 11, {10, 128, 175, 255}},
    };
    for (const Case& c : cases) {
        TGLBitmap32 bitmap = HeightField(c.width, c.greens);
        // The map replaces the heights in the same buffer, yet neighbours must be read as they
        // were before: in "inside" the left pixel's green has to count as 0, not as its new 128.
        bitmap.HeightToNormalMap(c.wrapX, c.wrapY, 0.125f);
        const int x = c.index % c.width, y = c.index / c.width;
        EXPECT_EQ(PixelAt(bitmap, x, y), c.normal) << c.name;
    }
}
