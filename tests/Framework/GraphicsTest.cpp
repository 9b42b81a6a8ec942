/*
 * Checks bitmaps and pictures: reading and writing BMP data, limits on size, conversion, copying
 * and change events. Most reader tests describe a file as a recipe, turn it into bytes, load it
 * from a memory stream and compare all pixel bytes. Run-length files are compared with an
 * uncompressed file of the same picture, so both go through the same palette. Files that must be
 * refused are loaded into a patterned bitmap, which has to come out unchanged. The picture tests
 * put a graphic behind a holder and check files, stored properties and notifications.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the lower 16 bits with the low byte first, as BMP files do. Higher bits are dropped, so
// negative sizes cast to unsigned keep their two's complement form.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
uint32_t Get32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned before the shift, since shifting a byte of 0x80 or more
    // by 24 would run into the sign bit of an int. The caller makes sure that four bytes are
    // present.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Describes a BMP file to build by hand; rows are given in file order and padded to 4 bytes.
struct BmpRecipe {
    // The defaults describe an uncompressed 24-bit picture of one pixel. 12 selects the short
    // header with 16-bit sizes, and other values use the long layout, cut or filled to this
    // length.
    uint32_t headerSize = 40;
    int32_t width = 1;
    // Positive means that the bottom row comes first in the file, negative that the top row does.
    int32_t height = 1;
    uint16_t bitCount = 24;
    // 0 is uncompressed, 1 run-length coding for 8 bits, 2 the same for 4 bits, and 3 colours
    // given by bit masks.
    uint32_t compression = 0;
    // 0 stands for a full palette, which is 2 to the power of the bit count.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks; // inside the header when it is larger than 40 bytes, else after it
    Bytes palette;               // entries as stored (4 bytes, or 3 with the 12-byte header)
    std::vector<Bytes> rows;
    // Written to the file as given. A larger value than needed leaves a gap before the pixels, and
    // one that is too small makes a file whose offset points into its header.
    long offBits = -1;           // -1: right after the palette
    const char* magic = "BM";
};

// Makes no check of the recipe, because refusal tests need contradictory files. The number of
// rows, for instance, need not match the height.
Bytes BuildBmp(const BmpRecipe& s)
{
    Bytes header;
    Put32(header, s.headerSize);
    if (s.headerSize == 12) {
        Put16(header, static_cast<uint32_t>(s.width));
        Put16(header, static_cast<uint32_t>(s.height));
        Put16(header, 1);
        Put16(header, s.bitCount);
    } else {
        Put32(header, static_cast<uint32_t>(s.width));
        Put32(header, static_cast<uint32_t>(s.height));
        Put16(header, 1);
        Put16(header, s.bitCount);
        Put32(header, s.compression);
        Put32(header, 0);
        Put32(header, 0);
        Put32(header, 0);
        Put32(header, s.colorsUsed);
        Put32(header, 0);
        if (s.headerSize > 40)
            for (uint32_t m : s.masks)
                Put32(header, m);
        // Fills a larger header with zeros up to its stated size and cuts a smaller one off, as
        // for the unsupported size 20.
        header.resize(s.headerSize, 0);
        // Masks for the 40-byte header follow it and so have to be added after the resize, which
        // would cut them off again.
        if (s.headerSize == 40)
            for (uint32_t m : s.masks)
                Put32(header, m);
    }
    Bytes body = header;
    body.insert(body.end(), s.palette.begin(), s.palette.end());
    // 14 is the length of the file header: two signature bytes and three 32-bit fields.
    const size_t offBits = s.offBits >= 0 ? static_cast<size_t>(s.offBits) : 14 + body.size();
    // Rows end on a multiple of 32 bits. Three pixels of 24 bits are 72 bits, which round up to
    // 96, or 12 bytes.
    const size_t stride = (static_cast<size_t>(std::abs(s.width)) * s.bitCount + 31) / 32 * 4;
    Bytes pixels;
    for (const Bytes& row : s.rows) {
        Bytes padded = row;
        // Pads short rows and leaves a longer one whole, so that a recipe can also carry more data
        // than its width calls for.
        padded.resize(std::max(stride, row.size()), 0);
        pixels.insert(pixels.end(), padded.begin(), padded.end());
    }
    Bytes file = {static_cast<uint8_t>(s.magic[0]), static_cast<uint8_t>(s.magic[1])};
    Put32(file, static_cast<uint32_t>(offBits + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<uint32_t>(offBits));
    file.insert(file.end(), body.begin(), body.end());
    // Fills the gap up to a late offset. With an offset that is too small nothing happens here:
    // the pixels follow the body, and just the field in the header is off.
    if (file.size() < offBits)
        file.resize(offBits, 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

void Load(TBitmap& bmp, const Bytes& file)
{
    TMemoryStream stream(file);
    bmp.LoadFromStream(stream);
}

// All pixel bytes, top row first.
Bytes PixelsOf(const TBitmap& bmp)
{
    Bytes out;
    for (int y = 0; y < bmp.Height(); ++y) {
        const uint8_t* row = bmp.ScanLine(y);
        // Copies the bytes that belong to pixels and leaves out whatever padding a row may have,
        // so that two bitmaps compare by content.
        out.insert(out.end(), row, row + bmp.Width() * bmp.BytesPerPixel());
    }
    return out;
}

// Fills every byte with a pattern that differs per pixel and channel.
void FillPattern(TBitmap& bmp)
{
    for (int y = 0; y < bmp.Height(); ++y) {
        uint8_t* row = bmp.ScanLine(y);
        // Byte 2 of row 1, for example, is 37 + 22 + 5 = 64. Larger sums wrap at 256.
        for (int i = 0; i < bmp.Width() * bmp.BytesPerPixel(); ++i)
            row[i] = static_cast<uint8_t>(y * 37 + i * 11 + 5);
    }
}

// A file the reader must refuse, with a part of the message that says why.
struct RefusedFile {
    const char* name;
    Bytes file;
    const char* reason;
};

// Loading each file raises EInvalidGraphic with its reason and leaves the bitmap untouched.
void ExpectRefused(const std::vector<RefusedFile>& cases)
{
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Size and format are unlike those of the files being loaded, so a load that changed the
        // bitmap before it failed would show.
        TBitmap bmp(2, 2, pf32bit);
        FillPattern(bmp);
        const Bytes before = PixelsOf(bmp);
        try {
            Load(bmp, c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the message begins with the prefix.
            EXPECT_EQ(e.Message().rfind("Invalid BMP image: ", 0), 0u) << e.Message();
        }
        EXPECT_EQ(bmp.Width(), 2);
        EXPECT_EQ(bmp.PixelFormat(), pf32bit);
        EXPECT_EQ(PixelsOf(bmp), before);
    }
}

// A palette of `entries` distinct colours, 4 bytes each.
Bytes DistinctPalette(int entries)
{
    Bytes palette;
    // The third byte, 255 - i, is different for each index up to 255 and so keeps the entries
    // apart even where the other two wrap.
    for (int i = 0; i < entries; ++i)
        palette.insert(palette.end(), {static_cast<uint8_t>(i * 13 + 1), static_cast<uint8_t>(i * 7 + 2),
                                       static_cast<uint8_t>(255 - i), 0});
    return palette;
}

// A run-length encoded file (compression 1 for 8 bits, 2 for 4 bits) holding `data` as its
// pixel data. The header's image size is the data's length, or `sizeImage` when given.
Bytes RunLengthBmp(int bitCount, int width, int height, const Bytes& data, long sizeImage = -1)
{
    BmpRecipe s;
    s.width = width, s.height = height, s.bitCount = static_cast<uint16_t>(bitCount);
    s.compression = bitCount == 8 ? 1 : 2;
    s.palette = DistinctPalette(1 << bitCount);
    // The recipe has no rows, so the file ends exactly at its pixel offset and the encoded data
    // can be appended there.
    Bytes file = BuildBmp(s);
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t size = sizeImage >= 0 ? static_cast<uint32_t>(sizeImage) : static_cast<uint32_t>(data.size());
    // BuildBmp knew nothing of the data, so two fields are rewritten, low byte first: the file
    // size at byte 2 and the image size at byte 34, which is 14 + 20.
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<uint8_t>(file.size() >> (8 * i));
        file[34 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return file;
}

// The same picture uncompressed: `indices` holds one palette index per pixel, bottom row first.
Bytes UncompressedTwin(int bitCount, int width, int height, const Bytes& indices)
{
    BmpRecipe s;
    s.width = width, s.height = height, s.bitCount = static_cast<uint16_t>(bitCount);
    s.palette = DistinctPalette(1 << bitCount);
    for (int y = 0; y < height; ++y) {
        // Rounds up to whole bytes: five pixels of 4 bits are 20 bits and take 3 bytes. The
        // padding to four bytes is left to BuildBmp.
        Bytes row((static_cast<size_t>(width) * bitCount + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t index = indices[static_cast<size_t>(y) * width + x];
            // Two 4-bit pixels share a byte with the left one in the upper half, so indices 1 and
            // 2 become 0x12.
            if (bitCount == 8)
                row[x] = index;
            else
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
        }
        s.rows.push_back(row);
    }
    return BuildBmp(s);
}

// Encodes 8-bit indices (bottom row first) as a writer of such files does: repeats as encoded
// runs, other stretches of three or more as absolute runs, an end of line after each row but
// the last and an end of bitmap.
Bytes EncodeRle8(int width, int height, const Bytes& indices)
{
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &indices[static_cast<size_t>(y) * width];
        int x = 0;
        // Length of the stretch of equal values starting at a pixel. It stops at the end of the
        // row, since runs do not cross rows, and at 255, the most that a count byte can hold.
        auto runAt = [&](int from) {
            int n = 1;
            while (from + n < width && n < 255 && row[from + n] == row[from])
                ++n;
            return n;
        };
        while (x < width) {
            int n = runAt(x);
            if (n >= 2) {
                out.insert(out.end(), {static_cast<uint8_t>(n), row[x]});
                x += n;
                continue;
            }
            n = 0;
            // Collects pixels up to the point where the next repeat begins. The pixel at x is
            // known to start none, so n is at least 1 and the loop moves on.
            while (x + n < width && n < 255 && runAt(x + n) < 2)
                ++n;
            // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and delta.
            // An absolute run therefore needs three pixels or more, and shorter stretches are
            // written as encoded runs of length one.
            if (n < 3) {
                for (int i = 0; i < n; ++i)
                    out.insert(out.end(), {1, row[x + i]});
            } else {
                out.insert(out.end(), {0, static_cast<uint8_t>(n)});
                out.insert(out.end(), row + x, row + x + n);
                // Absolute runs take an even number of bytes, so a run of three pixels is followed
                // by one zero byte.
                if (n % 2)
                    out.push_back(0);
            }
            x += n;
        }
        if (y + 1 < height)
            out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

} // namespace

TEST(Bitmap, SaveLoadRoundTripKeepsPixelsAndWritesBottomUpRows)
{
    struct Case {
        TPixelFormat format;
        int width, height;
    };
    // The widths cover rows with and without padding: five 24-bit pixels take 15 bytes and are
    // padded to 16, while four take 12 and need none.
    const Case cases[] = {{pf24bit, 1, 1}, {pf24bit, 5, 3}, {pf24bit, 4, 2}, {pf32bit, 3, 2}, {pf32bit, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bpp " << (c.format == pf32bit ? 32 : 24));
        TBitmap bmp(c.width, c.height, c.format);
        FillPattern(bmp);
        TMemoryStream stream;
        bmp.SaveToStream(stream);

        const Bytes& file = stream.Data();
        const int bpp = c.format == pf32bit ? 4 : 3;
        const size_t stride = (static_cast<size_t>(c.width) * bpp + 3) / 4 * 4;
        // The file is the 14-byte file header, the 40-byte info header and the padded rows, with
        // nothing after them.
        ASSERT_EQ(file.size(), 54 + stride * c.height);
        EXPECT_EQ(Get32(file, 2), file.size());
        EXPECT_EQ(Get32(file, 10), 54u);
        EXPECT_EQ(file[28], bpp * 8);
        EXPECT_EQ(Get32(file, 22), static_cast<uint32_t>(c.height)); // positive height: bottom-up
        EXPECT_EQ(Get32(file, 30), 0u);                                 // uncompressed
        const uint8_t* bottom = bmp.ScanLine(c.height - 1);
        // The first row in the file has to be the last scan line of the bitmap. Just the pixel
        // bytes are compared, not the padding behind them.
        EXPECT_TRUE(std::equal(bottom, bottom + c.width * bpp, file.begin() + 54));

        TBitmap back;
        Load(back, file);
        EXPECT_EQ(back.Width(), c.width);
        EXPECT_EQ(back.Height(), c.height);
        EXPECT_EQ(back.PixelFormat(), c.format);
        EXPECT_EQ(PixelsOf(back), PixelsOf(bmp));
    }
}

TEST(Bitmap, LoadingStopsAfterThePixelDataSoPicturesCanFollowEachOther)
{
    TBitmap first(3, 2, pf24bit), second(2, 5, pf32bit);
    FillPattern(first);
    FillPattern(second);
    second.ScanLine(4)[0] = 99;
    TMemoryStream stream;
    first.SaveToStream(stream);
    // The end of the first picture is noted before the second is appended, so the loading position
    // can be checked against it.
    const int64_t firstEnd = stream.Position();
    second.SaveToStream(stream);
    stream.SetPosition(0);

    TBitmap a, b;
    a.LoadFromStream(stream);
    // A reader that ran on to the end of the stream would still decode the first picture but leave
    // nothing for the second.
    EXPECT_EQ(stream.Position(), firstEnd);
    b.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(PixelsOf(a), PixelsOf(first));
    EXPECT_EQ(PixelsOf(b), PixelsOf(second));
}

TEST(Bitmap, DecodesEveryStoredLayoutToTopFirstRows)
{
    struct Case {
        const char* name;
        BmpRecipe recipe;
        TPixelFormat format;
        int width, height;
        Bytes pixels; // expected, top row first
    };
    // Palette entries are stored as blue, green, red and an unused byte, which is the order of the
    // decoded pixels too. The fourth byte does not appear in 24-bit results.
    const Bytes c0 = {10, 20, 30, 0}, c1 = {200, 150, 100, 0}, c2 = {1, 2, 3, 0}, c3 = {7, 8, 9, 0};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<Case> cases;
    {
        BmpRecipe s;
        s.width = 3, s.height = 2, s.bitCount = 1, s.palette = cat({c0, c1});
        // The bits are read from the highest down: 101 picks the second, first and second colour.
        // This is the bottom row, so it comes last in the expected pixels.
        s.rows = {{0b10100000}, {0b01000000}}; // bottom row first
        cases.push_back({"1-bit bottom-up", s, pf24bit, 3, 2, {10, 20, 30, 200, 150, 100, 10, 20, 30,
                                                              200, 150, 100, 10, 20, 30, 200, 150, 100}});
    }
    {
        BmpRecipe s;
        // Each byte holds two pixels, upper half first. The fourth half byte fills up the row and
        // must not become a pixel.
        s.width = 3, s.bitCount = 4, s.palette = cat({c0, c1, c2, c3}), s.rows = {{0x12, 0x30}};
        cases.push_back({"4-bit", s, pf24bit, 3, 1, {200, 150, 100, 1, 2, 3, 7, 8, 9}});
    }
    {
        BmpRecipe s;
        // The palette has two colours, so index 5 has no entry. It must give black and must not
        // read beyond the palette.
        s.width = 2, s.bitCount = 8, s.colorsUsed = 2, s.palette = cat({c0, c1}), s.rows = {{1, 5}};
        cases.push_back({"8-bit index past the palette reads black", s, pf24bit, 2, 1, {200, 150, 100, 0, 0, 0}});
    }
    {
        BmpRecipe s;
        s.headerSize = 12, s.width = 2, s.bitCount = 8, s.palette = {10, 20, 30, 200, 150, 100};
        // The short header has no field for the number of colours, so all 256 entries have to be
        // present, at three bytes each.
        s.palette.resize(256 * 3, 0);
        s.rows = {{1, 0}};
        cases.push_back({"8-bit with the 12-byte header", s, pf24bit, 2, 1, {200, 150, 100, 10, 20, 30}});
    }
    {
        BmpRecipe s;
        // With a negative height the rows are already top first, so the pixels come out in file
        // order.
        s.width = 2, s.height = -2, s.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
        cases.push_back({"24-bit top-down", s, pf24bit, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    }
    {
        BmpRecipe s;
        // The three pixels are 0x7C00, 0x03E0 and 0x001F with the low byte first, which are full
        // red, green and blue. A five-bit 31 has to become 255.
        s.width = 3, s.bitCount = 16, s.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}};
        cases.push_back({"16-bit 5-5-5", s, pf24bit, 3, 1, {0, 0, 255, 0, 255, 0, 255, 0, 0}});
    }
    {
        BmpRecipe s;
        s.width = 2, s.bitCount = 16, s.compression = 3, s.masks = {0xF800, 0x07E0, 0x001F};
        // The second pixel is 0x8410: red 16 of 31, green 32 of 63 and blue 16 of 31. Scaled to
        // 255 and rounded, this gives 132, 130 and 132.
        s.rows = {{0xE0, 0x07, 0x10, 0x84}};
        cases.push_back({"16-bit 5-6-5 bit fields", s, pf24bit, 2, 1, {0, 255, 0, 132, 130, 132}});
    }
    {
        BmpRecipe s;
        s.headerSize = 108, s.width = 1, s.bitCount = 32, s.compression = 3;
        // The fourth mask names an alpha channel, and that is what makes the result a 32-bit
        // bitmap. The next recipe has no such mask and gives 24 bits.
        s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        s.rows = {{0x11, 0x22, 0x33, 0x44}};
        cases.push_back({"32-bit bit fields with alpha in a larger header", s, pf32bit, 1, 1, {0x11, 0x22, 0x33, 0x44}});
    }
    {
        BmpRecipe s;
        // The red and blue masks are swapped against the usual order, so the stored bytes 11, 22,
        // 33 come out as 33, 22, 11.
        s.width = 1, s.bitCount = 32, s.compression = 3, s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        s.rows = {{0x11, 0x22, 0x33, 0x44}};
        cases.push_back({"32-bit bit fields without alpha", s, pf24bit, 1, 1, {0x33, 0x22, 0x11}});
    }
    {
        BmpRecipe s;
        s.width = 1, s.bitCount = 32, s.rows = {{0x11, 0x22, 0x33, 0x44}};
        cases.push_back({"32-bit uncompressed keeps its fourth byte", s, pf32bit, 1, 1, {0x11, 0x22, 0x33, 0x44}});
    }
    {
        BmpRecipe s;
        // The headers end at byte 54, so 26 filler bytes come before the pixels. The reader has to
        // go by the offset and not by where the headers end.
        s.width = 1, s.rows = {{9, 8, 7}}, s.offBits = 80;
        cases.push_back({"gap before the pixel data", s, pf24bit, 1, 1, {9, 8, 7}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bmp;
        ASSERT_NO_THROW(Load(bmp, BuildBmp(c.recipe)));
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);
        EXPECT_EQ(bmp.PixelFormat(), c.format);
        EXPECT_EQ(PixelsOf(bmp), c.pixels);
    }
}

TEST(Bitmap, MalformedFilesAreRefusedWithTheReasonAndLeaveTheBitmapAsItWas)
{
    // Starts from a sound picture of 4 x 4 pixels at 24 bits, which has 48 bytes of pixel data,
    // and applies one change, so each case has a single reason to be refused.
    auto recipe = [](auto change) {
        BmpRecipe s;
        s.width = 4, s.height = 4, s.rows.assign(4, Bytes(12, 1));
        change(s);
        return BuildBmp(s);
    };
    const Bytes valid = recipe([](BmpRecipe&) {});
    Bytes truncatedPixels = valid;
    // Taking 20 bytes off leaves 28 of the 48, the two numbers that the message has to name.
    truncatedPixels.resize(valid.size() - 20);
    Bytes truncatedHeader = valid;
    truncatedHeader.resize(20);
    Bytes fileHeaderOnly = valid;
    fileHeaderOnly.resize(10);
    Bytes truncatedMasks = recipe([](BmpRecipe& s) { s.bitCount = 32, s.compression = 3, s.rows.clear(); });
    // 54 bytes hold both headers and nothing of the masks that compression 3 calls for after them.
    truncatedMasks.resize(54);
    Bytes offsetPastEnd = recipe([](BmpRecipe& s) { s.offBits = 100000; });
    // BuildBmp filled the file up to the offset of 100000. Cutting it back leaves the offset
    // pointing far behind the end.
    offsetPastEnd.resize(54);

    // Several sizes are chosen for their arithmetic. INT_MIN has no positive counterpart in 32
    // bits, 46341 squared is just above the largest 32-bit int, and 32768 x 32768 x 4 is exactly 2
    // to the power of 32. 16384 x 4097 keeps both sides within their limit and is one row too many
    // for the byte limit, which counts four bytes per pixel even for this 24-bit file.
    const std::vector<RefusedFile> cases = {
        {"height INT_MIN", recipe([](BmpRecipe& s) { s.height = INT_MIN; }), "height is out of range"},
        {"46341 x 46341", recipe([](BmpRecipe& s) { s.width = s.height = 46341; }), "exceeds the limit of 16384"},
        {"32768 x 32768", recipe([](BmpRecipe& s) { s.width = s.height = 32768, s.bitCount = 32; }),
         "exceeds the limit of 16384"},
        {"16384 x 4097 over the byte limit", recipe([](BmpRecipe& s) { s.width = 16384; s.height = 4097; }),
         "exceeds the limit of 268435456 bytes"},
        {"truncated pixel data", truncatedPixels, "truncated pixel data (48 bytes announced, 28 present)"},
        {"truncated info header", truncatedHeader, "truncated info header"},
        {"truncated file header", fileHeaderOnly, "truncated file header"},
        {"empty stream", Bytes(), "truncated file header"},
        {"truncated colour masks", truncatedMasks, "truncated colour masks"},
        {"zero width", recipe([](BmpRecipe& s) { s.width = 0; }), "width 0 is not positive"},
        {"negative width", recipe([](BmpRecipe& s) { s.width = -4; }), "width -4 is not positive"},
        {"zero height", recipe([](BmpRecipe& s) { s.height = 0; }), "height is zero"},
        {"bad magic", recipe([](BmpRecipe& s) { s.magic = "MB"; }), "bad signature"},
        {"bad bit count", recipe([](BmpRecipe& s) { s.bitCount = 7; }), "unsupported bit count 7"},
        {"8-bit run-length coding on 4 bits", recipe([](BmpRecipe& s) { s.bitCount = 4, s.compression = 1; }),
         "unsupported compression 1 for 4 bits"},
        {"4-bit run-length coding on 8 bits", recipe([](BmpRecipe& s) { s.bitCount = 8, s.compression = 2; }),
         "unsupported compression 2 for 8 bits"},
        {"bit fields on 24 bits", recipe([](BmpRecipe& s) { s.compression = 3; }), "unsupported compression 3 for 24"},
        {"unknown header size", recipe([](BmpRecipe& s) { s.headerSize = 20; }), "unsupported info header size 20"},
        {"offset past end", offsetPastEnd, "pixel data offset 100000 is past the end of the data (54 bytes)"},
        {"offset into the header", recipe([](BmpRecipe& s) { s.offBits = 30; }), "points into the header"},
    };

    ExpectRefused(cases);
}

TEST(Bitmap, RunLengthFilesLoadAsTheirUncompressedTwins)
{
    struct Case {
        const char* name;
        int bitCount, width, height;
        Bytes data;
        Bytes indices; // bottom row first
        // -1 writes the true length of the data. The case with 0 leaves the size open, and the
        // reader then has to manage without it.
        long sizeImage = -1;
    };
    // In the 8-bit delta case the pixel at 0,0 moves the position to 1,0. The delta of 2,1 leads
    // on to 3,1, where the 8 lands, at place 7 of the list. In the 4-bit absolute run of five
    // pixels the indices take three bytes, so one more byte pads it to an even length.
    const Case cases[] = {
        {"8-bit encoded runs and ends of line", 8, 4, 2, {2, 5, 2, 7, 0, 0, 4, 9, 0, 1}, {5, 5, 7, 7, 9, 9, 9, 9}},
        {"8-bit without an image size in the header", 8, 4, 2, {2, 5, 2, 7, 0, 0, 4, 9, 0, 1},
         {5, 5, 7, 7, 9, 9, 9, 9}, 0},
        {"8-bit absolute run with its padding byte", 8, 5, 2, {0, 3, 1, 2, 3, 0, 2, 4, 0, 0, 0, 5, 9, 8, 7, 6, 5, 0, 0, 1},
         {1, 2, 3, 4, 4, 9, 8, 7, 6, 5}},
        {"8-bit delta skips pixels, which stay index 0", 8, 4, 3, {1, 6, 0, 2, 2, 1, 1, 8, 0, 1},
         {6, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0}},
        {"8-bit end of bitmap leaves the rest at index 0 and ignores what follows", 8, 3, 2, {3, 4, 0, 1, 3, 5},
         {4, 4, 4, 0, 0, 0}},
        {"8-bit end of line after the last row", 8, 2, 1, {2, 3, 0, 0, 0, 1}, {3, 3}},
        {"8-bit data without an end of bitmap", 8, 2, 2, {2, 3, 0, 0, 1, 4}, {3, 3, 4, 0}},
        {"4-bit encoded run alternates its two indices", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
        {"4-bit absolute runs, odd and even, with padding", 4, 8, 2,
         {0, 3, 0x34, 0x50, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 4, 0xAB, 0xCD, 4, 0xFF, 0, 1},
         {3, 4, 5, 1, 2, 3, 4, 5, 10, 11, 12, 13, 15, 15, 15, 15}},
        {"4-bit delta", 4, 4, 2, {0, 2, 3, 1, 1, 0xE0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap rle, twin;
        ASSERT_NO_THROW(Load(rle, RunLengthBmp(c.bitCount, c.width, c.height, c.data, c.sizeImage)));
        // The twin uses the same palette, so equal pixels mean equal indices, and a skipped pixel
        // has to show the colour of index 0, which is not black here.
        Load(twin, UncompressedTwin(c.bitCount, c.width, c.height, c.indices));
        EXPECT_EQ(rle.Width(), c.width);
        EXPECT_EQ(rle.Height(), c.height);
        EXPECT_EQ(rle.PixelFormat(), pf24bit);
        EXPECT_EQ(PixelsOf(rle), PixelsOf(twin));
    }
}

TEST(Bitmap, RunLengthCodesOutsideTheImageOrPastTheirDataAreRefused)
{
    // The image size in these files matches their data, so data that ends inside a code is
    // malformed and not cut short. An end of line after the last row is fine by itself, and only a
    // run that follows it is refused. A delta is refused by its target: 4 columns on from column 1
    // would be column 5 of 4.
    const std::vector<RefusedFile> cases = {
        {"encoded run past the right edge", RunLengthBmp(8, 4, 2, {3, 1, 2, 1, 0, 1}),
         "an encoded run of length 2 at column 3 runs past the right edge (width 4)"},
        {"absolute run past the right edge", RunLengthBmp(4, 4, 1, {2, 1, 0, 3, 0x12, 0x30, 0, 1}),
         "an absolute run of length 3 at column 2 runs past the right edge (width 4)"},
        {"run past the last row", RunLengthBmp(8, 2, 1, {2, 1, 0, 0, 1, 1, 0, 1}),
         "an encoded run of length 1 at row 1 is past the last row (height 1)"},
        {"absolute run past the last row", RunLengthBmp(8, 3, 1, {0, 0, 0, 3, 1, 2, 3, 0}),
         "an absolute run of length 3 at row 1 is past the last row"},
        {"delta past the right edge", RunLengthBmp(8, 4, 2, {1, 1, 0, 2, 4, 0, 0, 1}),
         "delta of (4, 0) from (1, 0) leaves the 4 x 2 image"},
        {"delta past the last row", RunLengthBmp(4, 4, 2, {0, 2, 0, 2, 0, 1}),
         "delta of (0, 2) from (0, 0) leaves the 4 x 2 image"},
        {"top-down", RunLengthBmp(8, 2, -2, {2, 1, 0, 1}), "cannot be stored top-down"},
        {"absolute run longer than the data", RunLengthBmp(8, 8, 1, {0, 6, 1, 2, 3}),
         "run-length data ends inside an absolute run"},
        {"4-bit absolute run longer than the data", RunLengthBmp(4, 8, 1, {0, 7, 0x12, 0x34}),
         "run-length data ends inside an absolute run"},
        {"delta longer than the data", RunLengthBmp(8, 4, 2, {0, 2, 1}), "run-length data ends inside a delta"},
        {"code longer than the data", RunLengthBmp(8, 4, 2, {2, 1, 0}), "run-length data ends inside a code"},
    };
    ExpectRefused(cases);
}

TEST(Bitmap, CutOffRunLengthFileLoadsWhatCameBeforeTheCut)
{
    struct Case {
        const char* name;
        int bitCount, width, height;
        Bytes data;
        // Counted from the start of the data. The header goes on announcing the full length, and
        // that is how a cut file differs from malformed codes.
        size_t keep;   // bytes of data the file still holds
        Bytes indices; // what loads, bottom row first
    };
    // A code that is not complete is dropped as a whole. In the absolute run one byte with two
    // indices is still there, yet neither pixel is set, and what was not reached stays at index 0.
    const Case cases[] = {
        {"cut between codes", 8, 4, 2, {2, 5, 2, 7, 0, 0, 4, 9, 0, 1}, 6, {5, 5, 7, 7, 0, 0, 0, 0}},
        {"cut inside a code", 8, 4, 2, {2, 5, 2, 7, 0, 0, 4, 9, 0, 1}, 7, {5, 5, 7, 7, 0, 0, 0, 0}},
        {"cut inside a delta", 8, 4, 2, {1, 5, 0, 2, 1, 1, 1, 3, 0, 1}, 5, {5, 0, 0, 0, 0, 0, 0, 0}},
        {"cut inside an absolute run", 4, 6, 1, {1, 0x70, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, 5, {7, 0, 0, 0, 0, 0}},
        {"nothing left", 8, 3, 1, {3, 1, 0, 1}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = RunLengthBmp(c.bitCount, c.width, c.height, c.data);
        file.resize(file.size() - (c.data.size() - c.keep));
        TMemoryStream stream(file);
        TBitmap rle, twin;
        ASSERT_NO_THROW(rle.LoadFromStream(stream));
        // The announced size lies beyond the end, so the position has to stop at the end of the
        // stream and not behind it.
        EXPECT_EQ(stream.Position(), stream.Size());
        Load(twin, UncompressedTwin(c.bitCount, c.width, c.height, c.indices));
        EXPECT_EQ(PixelsOf(rle), PixelsOf(twin));
    }
}

TEST(Bitmap, PictureRoundTripsThroughAnRle8FileAndTheNextPictureFollowsIt)
{
    const int width = 13, height = 6;
    Bytes indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            // A run, then distinct values of odd or even count, a different split on each row.
            indices.push_back(static_cast<uint8_t>(x < 4 + y % 3 ? 40 + y : x * 17 + y * 3));
    // Row 0 has four pixels of 40 and then nine distinct values, an odd count that needs padding.
    // Row 1 has five and eight, row 2 six and seven.
    const Bytes encoded = EncodeRle8(width, height, indices);
    const Bytes runThenAbsolute = {4, 40, 0, 9};
    // Makes sure that the encoder really wrote a run followed directly by an absolute run.
    // Otherwise the round trip could pass without trying that combination.
    ASSERT_NE(std::search(encoded.begin(), encoded.end(), runThenAbsolute.begin(), runThenAbsolute.end()),
              encoded.end());
    TBitmap twin;
    Load(twin, UncompressedTwin(8, width, height, indices));
    TBitmap next(2, 3, pf32bit);
    FillPattern(next);

    // The second pass leaves the image size at 0, so the reader has to find the end of the picture
    // from the codes alone.
    for (long sizeImage : {-1L, 0L}) {
        SCOPED_TRACE(sizeImage ? "image size in the header" : "no image size in the header");
        TMemoryStream stream(RunLengthBmp(8, width, height, encoded, sizeImage));
        const int64_t rleEnd = stream.Size();
        // Moves to the end so that the next picture is appended and does not overwrite the first.
        stream.SetPosition(rleEnd);
        next.SaveToStream(stream);
        stream.SetPosition(0);

        TBitmap a, b;
        a.LoadFromStream(stream);
        // The next picture starts here. Stopping a byte early or late would make the second load
        // fail on its signature.
        EXPECT_EQ(stream.Position(), rleEnd);
        b.LoadFromStream(stream);
        EXPECT_EQ(PixelsOf(a), PixelsOf(twin));
        EXPECT_EQ(PixelsOf(b), PixelsOf(next));
    }
}

TEST(Bitmap, RandomlyDamagedFilesEitherLoadWithinLimitsOrRaiseInvalidGraphic)
{
    BmpRecipe palettised;
    palettised.width = 5, palettised.height = 3, palettised.bitCount = 8;
    palettised.palette.assign(16 * 4, 0x40);
    palettised.colorsUsed = 16;
    palettised.rows.assign(3, Bytes{1, 2, 3, 4, 15});
    BmpRecipe fields;
    fields.headerSize = 124, fields.width = 3, fields.height = -2, fields.bitCount = 16, fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F, 0};
    fields.rows.assign(2, Bytes{1, 2, 3, 4, 5, 6});
    // One base for each way of reading: palette, bit masks with rows stored top first, and the two
    // run-length codings with absolute runs and a delta in them.
    const Bytes bases[] = {BuildBmp(palettised), BuildBmp(fields),
                           RunLengthBmp(8, 5, 3, {0, 3, 1, 2, 3, 0, 2, 4, 0, 0, 0, 2, 1, 3, 3, 4, 0, 1}),
                           RunLengthBmp(4, 6, 3, {0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 1, 1, 2, 0x56, 0, 1})};

    // The fixed start value makes each run see the same files, so a failing iteration can be
    // repeated. It must not be 0, because the shifts and exclusive ors would then give 0 for ever.
    uint32_t state = 12345;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int loaded = 0, refused = 0;
    for (const Bytes& base : bases) {
        for (int i = 0; i < 3000; ++i) {
            Bytes file = base;
            const int edits = 1 + static_cast<int>(next() % 4);
            for (int e = 0; e < edits; ++e) {
                // Most damage goes to the headers, where the sizes and offsets are.
                const size_t at = next() % 4 ? next() % 70 : next() % file.size();
                // Zero and the values around the sign bit are the ones most likely to upset a size
                // or an offset. One choice in five is a random byte.
                const uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, static_cast<uint8_t>(next())};
                file[at % file.size()] = values[next() % 5];
            }
            // About one file in ten is also cut, possibly down to nothing.
            if (next() % 10 == 0)
                file.resize(next() % file.size());
            TBitmap bmp;
            try {
                Load(bmp, file);
                ++loaded;
                ASSERT_GT(bmp.Width(), 0);
                // The product is formed in 64 bits so that the check itself cannot overflow. Four
                // bytes per pixel are counted for either format.
                ASSERT_LE(int64_t(bmp.Width()) * bmp.Height() * 4, MaxBitmapBytes);
                // Reading each byte touches all rows, so a buffer smaller than the size claims can
                // be noticed by a memory checker.
                unsigned sum = 0;
                for (int y = 0; y < bmp.Height(); ++y)
                    for (int x = 0; x < bmp.Width() * bmp.BytesPerPixel(); ++x)
                        sum += bmp.ScanLine(y)[x];
                (void)sum;
            } catch (const EInvalidGraphic&) {
                ++refused;
            } catch (const std::exception& e) {
                // Damage may be answered with EInvalidGraphic and with no other exception. The
                // iteration number is enough to find the file again.
                FAIL() << "iteration " << i << ": unexpected " << e.what();
            }
        }
    }
    // Both outcomes must occur, or the mutations missed the headers or never left a file readable.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(Bitmap, ResizingKeepsTheOverlapAndConvertingFormatsHandlesAlpha)
{
    TBitmap bmp(2, 2, pf24bit);
    FillPattern(bmp);
    // A copy is taken because the scan line pointer does not have to stay valid once the bitmap is
    // resized.
    const Bytes top(bmp.ScanLine(0), bmp.ScanLine(0) + 6);
    bmp.SetSize(3, 1);
    // The first row survives, the new third pixel is zero, and the second row is gone.
    EXPECT_EQ(PixelsOf(bmp), (Bytes{top[0], top[1], top[2], top[3], top[4], top[5], 0, 0, 0}));

    bmp.SetPixelFormat(pf32bit);
    // A 24-bit picture has no alpha, so each pixel gets 255, the new black one included.
    EXPECT_EQ(PixelsOf(bmp), (Bytes{top[0], top[1], top[2], 255, top[3], top[4], top[5], 255, 0, 0, 0, 255}));
    // An alpha other than 255 shows that going back to 24 bits drops it and does not blend the
    // colour with it.
    bmp.ScanLine(0)[3] = 7;
    bmp.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelsOf(bmp), (Bytes{top[0], top[1], top[2], top[3], top[4], top[5], 0, 0, 0}));

    TBitmap grown(1, 1, pf32bit);
    grown.SetSize(2, 1);
    // Byte 7 is the alpha of the second pixel, the one that SetSize added.
    EXPECT_EQ(grown.ScanLine(0)[7], 255) << "new 32-bit pixels are opaque";
}

TEST(Bitmap, RowsAndSizesOutsideTheLimitsRaise)
{
    TBitmap bmp(2, 3);
    ExpectRaises<EInvalidGraphic>([&] { bmp.ScanLine(3); }, "Scan line index 3 out of range (height 3)");
    ExpectRaises<EInvalidGraphic>([&] { bmp.ScanLine(-1); }, "Scan line index -1 out of range (height 3)");
    ExpectRaises<EInvalidGraphic>([&] { bmp.SetSize(-1, 2); }, "Invalid bitmap size -1 x 2 is negative");
    ExpectRaises<EInvalidGraphic>([&] { bmp.SetSize(MaxBitmapSide + 1, 1); },
                                  "Invalid bitmap size 16385 x 1 exceeds the limit of 16384 pixels a side");
    // Each side is allowed on its own. At four bytes per pixel, 4096 rows of 16384 fill the limit
    // exactly, so row 4097 exceeds it.
    ExpectRaises<EInvalidGraphic>([&] { bmp.SetSize(16384, 4097); },
                                  "Invalid bitmap size 16384 x 4097 exceeds the limit of 268435456 bytes");
    // The refused calls must leave the size alone, so the limits have to be checked before
    // anything is changed.
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 3);

    TBitmap empty;
    TMemoryStream stream;
    ExpectRaises<EInvalidGraphic>([&] { empty.SaveToStream(stream); }, "Cannot save an empty bitmap");
}

TEST(Bitmap, StretchDrawScalesTheSourceOverTheWholeBitmap)
{
    TBitmap source(2, 1, pf24bit);
    const uint8_t px[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(source.ScanLine(0), px, sizeof px);
    TBitmap dest(4, 2, pf32bit);
    dest.StretchDraw(source);
    // Four columns over two source pixels use each one twice, and the single row is repeated for
    // the second line. Colours are copied without mixing, and alpha becomes 255 because the source
    // has none.
    const Bytes row = {1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 255};
    Bytes both = row;
    both.insert(both.end(), row.begin(), row.end());
    EXPECT_EQ(PixelsOf(dest), both);
}

TEST(Bitmap, AssignCopiesIndependentlyAndFromNoneEmpties)
{
    TBitmap a(3, 2, pf32bit);
    FillPattern(a);
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &b);
        ++changes;
    };
    b.Assign(&a);
    // Size, format and pixels all change, yet the whole assignment is announced once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(PixelsOf(b), PixelsOf(a));
    // Writing to the copy must not show in the source, which a shared pixel buffer would cause.
    b.ScanLine(0)[0] ^= 0xFF;
    EXPECT_NE(PixelsOf(b), PixelsOf(a));
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());

    // A class that the bitmap cannot take pixels from. The error names both classes, source first.
    TPersistent other;
    ExpectRaises<EConvertAssign>([&] { b.Assign(&other); }, "Cannot assign a TPersistent to a TBitmap");
}

TEST(Picture, LoadFromFileChoosesTheGraphicByExtensionAndKeepsItOnFailure)
{
    TTempDir dir;
    TBitmap bmp(3, 2);
    FillPattern(bmp);
    // The extension is in capitals on purpose: the choice of the graphic class must not depend on
    // case.
    bmp.SaveToFile(dir.File("floor.BMP"));

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(dir.File("floor.BMP"));
    EXPECT_EQ(changes, 1);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(PixelsOf(*picture.Bitmap()), PixelsOf(bmp));
    EXPECT_EQ(picture.Width(), 3);

    picture.Bitmap()->SetSize(4, 4);
    // The picture listens to the graphic it holds, so editing the bitmap directly is passed on to
    // the picture's own handler.
    EXPECT_EQ(changes, 2) << "a change of the graphic is a change of the picture";

    try {
        // No such file exists either, so this message shows that the extension is checked before
        // the file is opened.
        picture.LoadFromFile(dir.File("floor.gif"));
        ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.gif)");
    }
    ExpectRaises<EFOpenError>([&] { picture.LoadFromFile(dir.File("missing.bmp")); },
                              "Cannot open file \"" + dir.File("missing.bmp") + "\"");
    std::FILE* f = std::fopen(dir.File("broken.bmp").c_str(), "wb");
    // 13 bytes with the right signature, one short of the 14-byte file header, so the refusal is
    // for length.
    std::fputs("BM not really", f);
    std::fclose(f);
    ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromFile(dir.File("broken.bmp")); },
                                  "Invalid BMP image: truncated file header");
    // After three failed loads the picture still holds the 4 x 4 bitmap, and none of the failures
    // was announced as a change.
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(changes, 2);

    picture.SaveToFile(dir.File("again.bmp"));
    TBitmap again;
    again.LoadFromFile(dir.File("again.bmp"));
    EXPECT_EQ(PixelsOf(again), PixelsOf(*picture.Bitmap()));
}

TEST(Picture, DataPropertyStoresClassNameAndBitmapAndDropsUnknownClasses)
{
    TPicture source;
    source.Bitmap()->SetSize(2, 2);
    FillPattern(*source.Bitmap());
    const TPropertyBlobs blobs = source.WriteBinaryProperties();
    ASSERT_EQ(blobs.count("Data"), 1u);
    const Bytes& data = blobs.at("Data");
    ASSERT_GT(data.size(), 12u);
    // The data starts with the class name behind a length byte, 1 + 7 bytes in all. The length of
    // the bitmap follows in four bytes and the bitmap itself from byte 12.
    EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "\x07TBitmap");
    EXPECT_EQ(Get32(data, 8), data.size() - 12);

    TPicture copy;
    copy.ReadBinaryProperties(blobs);
    ASSERT_NE(copy.Graphic(), nullptr);
    EXPECT_EQ(PixelsOf(*copy.Bitmap()), PixelsOf(*source.Bitmap()));

    // Built in the same layout with a class name of ten letters that is not known here, followed
    // by four bytes of content.
    Bytes jpeg = {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
    Put32(jpeg, 4);
    jpeg.insert(jpeg.end(), {0xFF, 0xD8, 0xFF, 0xE0});
    copy.ReadBinaryProperties({{"Data", jpeg}});
    // The copy held a bitmap from the read before. An unknown class must not raise an error, and
    // it must not leave the old graphic in place either.
    EXPECT_EQ(copy.Graphic(), nullptr);

    EXPECT_TRUE(TPicture().WriteBinaryProperties().empty()) << "an empty picture stores no data";
}

TEST(Picture, AssignCopiesTheGraphicBetweenPicturesAndBitmaps)
{
    TPicture a;
    a.Bitmap()->SetSize(2, 1);
    FillPattern(*a.Bitmap());
    TPicture b;
    b.Assign(&a);
    // The pointers have to differ: each picture holds a graphic of its own, and just the content
    // is copied.
    ASSERT_NE(b.Graphic(), a.Graphic());
    EXPECT_EQ(PixelsOf(*b.Bitmap()), PixelsOf(*a.Bitmap()));

    TBitmap fromPicture;
    // A bitmap accepts a picture as source and takes the content of the graphic inside it.
    fromPicture.Assign(&a);
    EXPECT_EQ(PixelsOf(fromPicture), PixelsOf(*a.Bitmap()));

    TBitmap bmp(1, 3);
    b.Assign(&bmp);
    EXPECT_EQ(b.Height(), 3);
    // Drops the graphic altogether. The next step relies on it, because b is then a picture with
    // nothing inside.
    b.Assign(nullptr);
    EXPECT_EQ(b.Graphic(), nullptr);
    fromPicture.Assign(&b);
    EXPECT_TRUE(fromPicture.Empty()) << "a picture without a graphic assigns as none";
}

// A picture file that cannot be decoded: the codec's reason first, the file on the line after.
TEST(BitmapFile, LoadErrorsNameTheFile)
{
    const TTempDir dir;
    struct TCase {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    for (const TCase& c :
         {TCase{"empty.bmp", "", "Invalid BMP image: "},
          TCase{"text.bmp", "this is no picture at all, only text", "Invalid BMP image: not a BMP file"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        TPicture picture;
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message().rfind(c.reason, 0), 0u) << e.Message();
            // The reason stands on the first line, so everything after the first line break must
            // be the path exactly as it was passed in.
            const size_t line = e.Message().find('\n');
            ASSERT_NE(line, std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().substr(line + 1), path);
        }
    }
}
