/*
 * Builds PNG files in memory with EncodePng, loads them through TPNGPicture and compares the
 * resulting Bgra pixels with values worked out by hand. Broken files come from cutting or patching
 * one good 2 x 2 file; loading them must raise EInvalidGraphic and leave the earlier pixels in
 * place. The last test fills a picture, saves it and loads the result into a second one.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "FileFormats/PNGPicture.h"
#include "Framework/Classes.h"
#include "support/Expectations.h"
#include "support/PictureFixtures.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh picture for each call keeps pixels of one case out of the next. Even a 1 bit grey file
// must arrive as pf32bit.
std::vector<Bgra> Decode(const std::string& file)
{
    TMemoryStream stream(Bytes(file.begin(), file.end()));
    TPNGPicture picture;
    picture.LoadFromStream(stream);
    EXPECT_EQ(picture.PixelFormat(), pf32bit);
    return PixelsOf(picture);
}

// Rows hold packed file bytes, not one value per pixel: three 1 bit pixels share one byte, while
// one 16 bit grey+alpha pixel takes four. Callers set palette, transparency and interlacing on the
// result.
PngRecipe Recipe(int width, int height, int colorType, int bitDepth, std::vector<std::vector<uint8_t>> rows)
{
    PngRecipe r;
    r.width = width;
    r.height = height;
    r.colorType = colorType;
    r.bitDepth = bitDepth;
    r.rows = std::move(rows);
    return r;
}

// A small opaque RGB file, 2 x 2.
std::string GoodFile()
{
    return EncodePng(Recipe(2, 2, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}}));
}

// The file with the IHDR width and height replaced, its checksum made right again, so that
// only the size is wrong.
std::string WithSize(std::string file, uint32_t width, uint32_t height)
{
    // PNG integers are stored high byte first: 16385 is 0x4001 and becomes 00 00 40 01.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Signature (8 bytes), chunk length (4) and chunk type (4) come first, so the width is at 16
    // and the height at 20.
    put32(16, width);
    put32(20, height);
    // The checksum covers the chunk type and its 13 data bytes, but not the length. It has to be
    // computed after both sizes are written, or the file would fail with a CRC error before its
    // size mattered.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17);
    put32(29, static_cast<uint32_t>(crc));
    return file;
}

} // namespace

// Every colour type and depth arrives as blue, green, red, alpha, with alpha where the file
// has it (alpha channel, palette transparency, colour key) and opaque elsewhere.
TEST(PNGPicture, EveryColourTypeAndDepthDecodesToBgra)
{
    PngRecipe palette = Recipe(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}});
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.paletteAlpha = {0, 128}; // entry 2 has none given: opaque
    // The high four bits are the left pixel: 0x10 means entry 1, then entry 0.
    PngRecipe palette4 = Recipe(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x10}});
    palette4.palette = {1, 2, 3, 4, 5, 6};
    // The second pixel differs from the key by one, in red alone, and must stay opaque: all three
    // channels have to match.
    PngRecipe keyed = Recipe(2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 11, 20, 30}});
    keyed.transparentColor = {10, 20, 30};
    PngRecipe keyedGrey = Recipe(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{5, 6}});
    keyedGrey.transparentColor = {6};
    PngRecipe interlaced = Recipe(3, 3, PNG_COLOR_TYPE_GRAY, 8, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    interlaced.interlaced = true;

    // Samples below 8 bits are spread over 0 to 255: 0x70 as 2 bit grey starts with 01 and 11,
    // giving 1 * 85 = 85 and 3 * 85 = 255. A pixel that matches the colour key keeps its colour
    // and only its alpha becomes 0.
    struct Case {
        const char* name;
        PngRecipe recipe;
        std::vector<Bgra> expected;
    } cases[] = {
        {"rgb 8", Recipe(2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 40, 50, 60}}), {{30, 20, 10, 255}, {60, 50, 40, 255}}},
        {"rgba 8 keeps alpha", Recipe(2, 1, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 128, 4, 5, 6, 0}}),
         {{3, 2, 1, 128}, {6, 5, 4, 0}}},
        {"grey 8", Recipe(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{77}}), {{77, 77, 77, 255}}},
        {"grey 1", Recipe(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}), {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"grey 2", Recipe(2, 1, PNG_COLOR_TYPE_GRAY, 2, {{0x70}}), {{85, 85, 85, 255}, {255, 255, 255, 255}}},
        {"grey+alpha 8", Recipe(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{100, 50}}), {{100, 100, 100, 50}}},
        {"grey+alpha 16", Recipe(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0xFF, 0xFF, 0x80, 0x80}}), {{255, 255, 255, 128}}},
        {"rgb 16", Recipe(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}}), {{128, 0, 255, 255}}},
        {"rgba 16", Recipe(1, 1, PNG_COLOR_TYPE_RGBA, 16, {{0, 0, 0, 0, 0xFF, 0xFF, 0x40, 0x40}}), {{255, 0, 0, 64}}},
        {"palette with transparency", palette, {{0, 0, 255, 0}, {0, 255, 0, 128}, {255, 0, 0, 255}}},
        {"palette 4", palette4, {{6, 5, 4, 255}, {3, 2, 1, 255}}},
        {"rgb colour key", keyed, {{30, 20, 10, 0}, {30, 20, 11, 255}}},
        {"grey colour key", keyedGrey, {{5, 5, 5, 255}, {6, 6, 6, 0}}},
        {"interlaced", interlaced,
         {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}, {6, 6, 6, 255},
          {7, 7, 7, 255}, {8, 8, 8, 255}, {9, 9, 9, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = EncodePng(c.recipe);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Decode(file), c.expected);
    }
}

TEST(PNGPicture, BadFilesRaiseTheCauseAndLeaveThePictureAsItWas)
{
    const std::string good = GoodFile();
    std::string badChecksum = good;
    // The IHDR checksum is at bytes 29 to 32, so this damages the checksum and leaves the header
    // data intact.
    badChecksum[30] = static_cast<char>(badChecksum[30] ^ 0x55);
    // In the last case each side is exactly at the limit, so only the byte limit can refuse it:
    // 16384 * 16384 * 4 = 1073741824, above 268435456.
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"empty", "", "Invalid PNG image: not a PNG file (bad signature)"},
        {"wrong magic", "GIF89a" + good.substr(6), "Invalid PNG image: not a PNG file (bad signature)"},
        {"signature only", good.substr(0, 8), "Invalid PNG image: the file ends early"},
        {"cut inside the header", good.substr(0, 20), "Invalid PNG image: the file ends early"},
        {"cut inside the pixels", good.substr(0, good.size() - 20), "Invalid PNG image: "},
        {"header checksum", badChecksum, "Invalid PNG image: IHDR: CRC error"},
        {"zero width", WithSize(good, 0, 2), "Invalid PNG image: "},
        {"side over the limit", WithSize(good, MaxBitmapSide + 1, 1),
         "Invalid PNG image: size 16385 x 1 exceeds the limit of 16384 pixels a side"},
        {"too many bytes", WithSize(good, 16384, 16384),
         "Invalid PNG image: size 16384 x 16384 exceeds the limit of 268435456 bytes decoded"},
    };
    // One picture serves all the cases, so a failed load that changed it would show against the
    // pixels taken before the loop.
    TPNGPicture picture;
    {
        TMemoryStream stream(Bytes(good.begin(), good.end()));
        picture.LoadFromStream(stream);
    }
    const std::vector<Bgra> before = PixelsOf(picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(Bytes(c.file.begin(), c.file.end()));
        ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromStream(stream); }, c.message);
        EXPECT_EQ(PixelsOf(picture), before);
    }
}

// Read from a file, the message names it.
TEST(PNGPicture, MessagesNameTheFile)
{
    TTempDir dir;
    // Thirty bytes end just after the first byte of the IHDR checksum.
    const std::string path = dir.Write("cut.png", GoodFile().substr(0, 30));
    TPNGPicture picture;
    ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromFile(path); },
                                  "Invalid PNG image (" + path + "): the file ends early");
}

TEST(PNGPicture, SavedPicturesLoadBackWithTheirAlpha)
{
    TPNGPicture picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = picture.ScanLine(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 90);
            p[2] = static_cast<uint8_t>(x + y);
            // Alpha runs 255, 155, 55 along a row, so alpha that is dropped or made constant is
            // noticed.
            p[3] = static_cast<uint8_t>(255 - x * 100);
        }
    TMemoryStream stream;
    picture.SaveToStream(stream);
    // Saving leaves the position at the end; loading must start from the first byte.
    stream.SetPosition(0);
    TPNGPicture loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(PixelsOf(loaded), PixelsOf(picture));
    auto clone = loaded.Clone();
    EXPECT_NE(dynamic_cast<TPNGPicture*>(clone.get()), nullptr);
}
