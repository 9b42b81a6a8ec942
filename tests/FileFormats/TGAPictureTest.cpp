/*
 * Assembles TGA files byte by byte, loads them through TTGAPicture and compares the pixels, as
 * Bgra values with the top row first, with expected ones. A TgaRecipe goes through BuildTga to
 * become file bytes, which Decode or a test's own stream hands to the picture. Broken files must
 * raise EInvalidGraphic with the exact cause and leave the picture unchanged, and saved pictures
 * must load back with equal pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileFormats/TGAPicture.h"
#include "Framework/Classes.h"
#include "support/Expectations.h"
#include "support/PictureFixtures.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// A TGA file built by hand: the 18-byte header, an optional colour map and the pixel data as
// given.
struct TgaRecipe {
    // The types used below are 1 colour-mapped, 2 true colour, 3 grey, 10 run-length true colour
    // and 11 run-length grey; 4 stands for an unknown one.
    uint8_t imageType = 2;
    int width = 1;
    int height = 1;
    uint8_t bits = 24;
    uint8_t descriptor = 0; // 0x20: top row first
    Bytes colourMap;        // entries of mapBits
    uint8_t mapBits = 24;
    Bytes pixels;
};

// Sizes are stored in 16 bits, low byte first: 16385 is 0x4001 and becomes 01 40. Higher bits of a
// larger value would be dropped.
Bytes BuildTga(const TgaRecipe& r)
{
    // Bits are rounded up to whole bytes per entry: 9 map bytes at 24 bits are 9 / 3 = 3 entries.
    // An empty map gives 0.
    const int mapEntries = static_cast<int>(r.colourMap.size()) / ((r.mapBits + 7) / 8);
    Bytes b = {0,
               static_cast<uint8_t>(r.colourMap.empty() ? 0 : 1),
               r.imageType,
               0,
               0,
               static_cast<uint8_t>(mapEntries),
               static_cast<uint8_t>(mapEntries >> 8),
               static_cast<uint8_t>(r.colourMap.empty() ? 0 : r.mapBits),
               0,
               0,
               0,
               0,
               static_cast<uint8_t>(r.width),
               static_cast<uint8_t>(r.width >> 8),
               static_cast<uint8_t>(r.height),
               static_cast<uint8_t>(r.height >> 8),
               r.bits,
               r.descriptor};
    // The first header byte announces no identification field, so the map has to follow the header
    // directly, and the pixels the map.
    b.insert(b.end(), r.colourMap.begin(), r.colourMap.end());
    b.insert(b.end(), r.pixels.begin(), r.pixels.end());
    return b;
}

// The image type stays 2, true colour; callers with grey, mapped or run-length data must set it
// afterwards.
TgaRecipe Plain(int width, int height, uint8_t bits, Bytes pixels, uint8_t descriptor = 0)
{
    TgaRecipe r;
    r.width = width;
    r.height = height;
    r.bits = bits;
    r.pixels = std::move(pixels);
    r.descriptor = descriptor;
    return r;
}

std::vector<Bgra> Decode(const Bytes& file)
{
    TMemoryStream stream(file);
    TTGAPicture picture;
    picture.LoadFromStream(stream);
    EXPECT_EQ(picture.PixelFormat(), pf32bit);
    return PixelsOf(picture);
}

} // namespace

TEST(TGAPicture, EveryKindOfFileDecodesToTopFirstBgra)
{
    TgaRecipe grey = Plain(2, 1, 8, {10, 200});
    grey.imageType = 3;
    // The pixels are indices into the map, so 2, 0, 1 picks its third, first and second colours.
    TgaRecipe mapped = Plain(3, 1, 8, {2, 0, 1});
    mapped.imageType = 1;
    mapped.colourMap = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // blue, green, red entries
    // A run of three pixels, then a raw packet of one.
    TgaRecipe runs = Plain(4, 1, 24, {0x82, 10, 20, 30, 0x00, 40, 50, 60});
    // A packet byte with its high bit set is a run, and the low seven bits hold the count less
    // one: 0x82 repeats the next pixel 2 + 1 = 3 times.
    runs.imageType = 10;
    TgaRecipe greyRuns = Plain(3, 1, 8, {0x81, 7, 0x00, 9});
    greyRuns.imageType = 11;
    // The 16 bit pixels are low byte first with five bits a channel: 0x7C00 is full red and 0x001F
    // full blue. Their top bit is clear, yet they must come out opaque. In 0x28, 0x20 means top
    // row first and 8 is the number of alpha bits.
    struct Case {
        const char* name;
        TgaRecipe recipe;
        std::vector<Bgra> expected;
    } cases[] = {
        // Bottom row first in the file unless the descriptor says otherwise.
        {"24 bit bottom-up", Plain(1, 2, 24, {1, 2, 3, 4, 5, 6}), {{4, 5, 6, 255}, {1, 2, 3, 255}}},
        {"24 bit top-down", Plain(1, 2, 24, {1, 2, 3, 4, 5, 6}, 0x20), {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"32 bit keeps alpha", Plain(2, 1, 32, {1, 2, 3, 40, 5, 6, 7, 0}, 0x28), {{1, 2, 3, 40}, {5, 6, 7, 0}}},
        {"16 bit", Plain(2, 1, 16, {0x00, 0x7C, 0x1F, 0x00}), {{0, 0, 255, 255}, {255, 0, 0, 255}}},
        {"grey", grey, {{10, 10, 10, 255}, {200, 200, 200, 255}}},
        {"colour-mapped", mapped, {{7, 8, 9, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"run-length", runs, {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}, {40, 50, 60, 255}}},
        {"run-length grey", greyRuns, {{7, 7, 7, 255}, {7, 7, 7, 255}, {9, 9, 9, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(BuildTga(c.recipe)), c.expected);
    }
}

TEST(TGAPicture, BadFilesRaiseTheCauseAndLeaveThePictureAsItWas)
{
    const Bytes good = BuildTga(Plain(2, 2, 24, Bytes(12, 90)));
    // The run supplies three of the four pixels; the raw packet then has one byte of the three it
    // needs.
    TgaRecipe cutRuns = Plain(4, 1, 24, {0x82, 10, 20, 30, 0x00, 40});
    cutRuns.imageType = 10;
    TgaRecipe runsPastTheEnd = Plain(4, 1, 24, {0x82, 10, 20});
    runsPastTheEnd.imageType = 10;
    TgaRecipe cutMap = Plain(1, 1, 8, {0});
    cutMap.imageType = 1;
    cutMap.colourMap = Bytes(9, 1);
    Bytes cutMapFile = BuildTga(cutMap);
    // At three bytes an entry the map would need 600 bytes, but only 10 follow the header.
    cutMapFile[5] = 200; // announces 200 entries
    TgaRecipe unknown = Plain(1, 1, 24, {1, 2, 3});
    unknown.imageType = 4;
    // The three size cases carry no pixel data, so their messages also show that the size is
    // judged before pixels are read.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"empty", {}, "Invalid TGA image: the file ends inside its header"},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 10), "Invalid TGA image: the file ends inside its header"},
        {"unknown image type", BuildTga(unknown), "Invalid TGA image: not a TGA file (unknown image type)"},
        {"odd bits per pixel", BuildTga(Plain(1, 1, 7, {1})), "Invalid TGA image: unsupported bits per pixel"},
        {"zero width", BuildTga(Plain(0, 2, 24, {})), "Invalid TGA image: size 0 x 2 has no pixels"},
        {"side over the limit", BuildTga(Plain(MaxBitmapSide + 1, 1, 24, {})),
         "Invalid TGA image: size 16385 x 1 exceeds the limit of 16384 pixels a side"},
        {"too many bytes", BuildTga(Plain(16384, 16384, 32, {})),
         "Invalid TGA image: size 16384 x 16384 exceeds the limit of 268435456 bytes decoded"},
        {"cut inside the pixels", Bytes(good.begin(), good.end() - 1), "Invalid TGA image: the file ends inside its pixel data"},
        {"cut inside a raw packet", BuildTga(cutRuns), "Invalid TGA image: the file ends inside its pixel data"},
        {"cut inside a run", BuildTga(runsPastTheEnd), "Invalid TGA image: the file ends inside its pixel data"},
        {"cut inside the colour map", cutMapFile, "Invalid TGA image: the file ends inside its colour map"},
    };
    TTGAPicture picture;
    {
        TMemoryStream stream(good);
        picture.LoadFromStream(stream);
    }
    const std::vector<Bgra> before = PixelsOf(picture);
    // The same picture takes every bad file in turn, so each failure must leave the good 2 x 2
    // pixels in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(c.file);
        ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromStream(stream); }, c.message);
        EXPECT_EQ(PixelsOf(picture), before);
    }
}

TEST(TGAPicture, MessagesNameTheFile)
{
    TTempDir dir;
    // Ten bytes are fewer than the 18 of a header, and that must be reported rather than the image
    // type of 0 among them.
    const std::string path = dir.Write("cut.tga", std::string(10, '\0'));
    TTGAPicture picture;
    ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromFile(path); },
                                  "Invalid TGA image (" + path + "): the file ends inside its header");
}

TEST(TGAPicture, SavedPicturesLoadBackExactly)
{
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        SCOPED_TRACE(format == pf32bit ? "32 bit" : "24 bit");
        TTGAPicture picture;
        picture.SetPixelFormat(format);
        picture.SetSize(3, 2);
        // At 24 bits a row has 3 * 3 = 9 bytes, not a multiple of four, so padding wrongly written
        // or expected between rows would shift the second row.
        const int bpp = picture.BytesPerPixel();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < bpp; ++c)
                    picture.ScanLine(y)[x * bpp + c] = static_cast<uint8_t>(x * 50 + y * 20 + c * 3);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        stream.SetPosition(0);
        TTGAPicture loaded;
        loaded.LoadFromStream(stream);
        // PixelsOf gives Bgra values for both sides, so the comparison does not depend on the two
        // pictures storing pixels alike.
        EXPECT_EQ(PixelsOf(loaded), PixelsOf(picture));
    }
}
