/*
 * Tests a JPEG reader and writer with small flat-coloured pictures encoded in memory, since lossy
 * compression leaves a flat colour nearly unchanged. Good files must decode to opaque 32-bit
 * pixels within a small tolerance. Files cut short, given a false size or overloaded with scans
 * must raise an error that tells the cause and leave the picture with its old pixels. A final
 * round trip saves a picture and loads it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileFormats/JPEGPicture.h"
#include "Framework/Classes.h"
#include "support/Expectations.h"
#include "support/PictureFixtures.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

TJPEGPicture Decode(const std::string& file)
{
    TMemoryStream stream(Bytes(file.begin(), file.end()));
    TJPEGPicture picture;
    picture.LoadFromStream(stream);
    return picture;
}

// Samples of a flat colour, components per pixel.
std::vector<uint8_t> Flat(int width, int height, std::vector<uint8_t> colour)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < width * height; ++i)
        samples.insert(samples.end(), colour.begin(), colour.end());
    return samples;
}

// Compares all four channels, alpha included, in blue, green, red, alpha order. The format is
// asserted first, since the expected values assume 32-bit pixels.
void ExpectEveryPixelNear(const TBitmap& picture, const Bgra& expected, int tolerance)
{
    ASSERT_EQ(picture.PixelFormat(), pf32bit);
    for (const Bgra& p : PixelsOf(picture))
        for (int c = 0; c < 4; ++c)
            ASSERT_LE(std::abs(p[c] - expected[c]), tolerance) << "channel " << c;
}

std::string GoodFile() { return EncodeJpeg(16, 16, 3, Flat(16, 16, {200, 100, 50})); }

} // namespace

// JPEG is lossy: a flat colour comes back within a few steps, always opaque.
TEST(JPEGPicture, EveryColourSpaceDecodesToOpaqueBgra)
{
    // Samples go in as red, green, blue and are expected back as blue, green, red, alpha, so 200
    // 100 50 becomes 50 100 200 255. Sizes such as 9 x 7 and 20 x 3 are no multiples of the
    // 8-pixel JPEG block, so partly filled blocks at the edges are covered as well.
    struct Case {
        const char* name;
        std::string file;
        int width, height;
        Bgra expected;
    } cases[] = {
        {"rgb", EncodeJpeg(16, 8, 3, Flat(16, 8, {200, 100, 50})), 16, 8, {50, 100, 200, 255}},
        {"grey", EncodeJpeg(9, 7, 1, Flat(9, 7, {90})), 9, 7, {90, 90, 90, 255}},
        {"progressive", EncodeJpeg(20, 3, 3, Flat(20, 3, {10, 250, 128}), JpegScans::Progressive), 20, 3, {128, 250, 10, 255}},
        // libjpeg marks CMYK files as Adobe's, whose samples are inverted ink amounts: no
        // cyan (255), full magenta (0), no yellow, no black is magenta on screen.
        {"cmyk", EncodeJpeg(8, 8, 4, Flat(8, 8, {255, 0, 255, 255})), 8, 8, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops here if the encoder produced nothing, which would otherwise look like a fault of
        // the decoder.
        ASSERT_FALSE(c.file.empty());
        const TJPEGPicture picture = Decode(c.file);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        ExpectEveryPixelNear(picture, c.expected, 3);
    }
}

TEST(JPEGPicture, BadFilesRaiseTheCauseAndLeaveThePictureAsItWas)
{
    const std::string good = GoodFile();
    // Start of frame (FFC0): precision, then height and width, 16 bits each.
    const size_t frame = good.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Rewrites only the size in the header, leaving the pixel data as it was. From the marker, two
    // bytes of marker, two of length and one of precision put the height at 5 and the width at 7,
    // high byte first: 16385 is 0x4001, stored as 0x40 0x01.
    auto withSize = [&](int width, int height) {
        std::string file = good;
        file[frame + 5] = static_cast<char>(height >> 8);
        file[frame + 6] = static_cast<char>(height);
        file[frame + 7] = static_cast<char>(width >> 8);
        file[frame + 8] = static_cast<char>(width);
        return file;
    };
    // In the case of 16384 x 16384 both sides are exactly at the limit a side may have, so only
    // the limit on decoded bytes can refuse it.
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"empty", "", "Invalid JPEG image: not a JPEG file (bad signature)"},
        {"wrong magic", "\x89PNG" + good.substr(4), "Invalid JPEG image: not a JPEG file (bad signature)"},
        {"cut inside the header", good.substr(0, 40), "Invalid JPEG image: "},
        {"cut inside the pixels", good.substr(0, good.size() - 60), "Invalid JPEG image: Premature end of JPEG file"},
        {"zero width", withSize(0, 16), "Invalid JPEG image: "},
        {"side over the limit", withSize(MaxBitmapSide + 1, 1),
         "Invalid JPEG image: size 16385 x 1 exceeds the limit of 16384 pixels a side"},
        {"too many bytes", withSize(16384, 16384),
         "Invalid JPEG image: size 16384 x 16384 exceeds the limit of 268435456 bytes decoded"},
        // A valid file, but with more scans than any encoder writes.
        {"too many scans", EncodeJpeg(8, 8, 1, Flat(8, 8, {100}), JpegScans::EveryRefinement),
         "Invalid JPEG image: more than 500 scans"},
    };
    // One picture serves all cases, and its pixels are compared after each failure. Loading
    // therefore must not change the picture before the whole file has been decoded.
    TJPEGPicture picture = Decode(good);
    const std::vector<Bgra> before = PixelsOf(picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(Bytes(c.file.begin(), c.file.end()));
        ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromStream(stream); }, c.message);
        EXPECT_EQ(PixelsOf(picture), before);
    }
}

TEST(JPEGPicture, MessagesNameTheFile)
{
    TTempDir dir;
    const std::string path = dir.Write("cut.jpg", GoodFile().substr(0, 200));
    TJPEGPicture picture;
    // Loading by path puts the file name in brackets into the same message that loading from a
    // stream gives without it.
    ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromFile(path); },
                                  "Invalid JPEG image (" + path + "): Premature end of JPEG file");
}

TEST(JPEGPicture, SavedPicturesLoadBackClose)
{
    TJPEGPicture picture;
    // The loop below writes four bytes a pixel through ScanLine, which relies on this format.
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // Blue, green and red are set; JPEG stores no alpha, and the loaded picture is
            // expected to be opaque.
            uint8_t* p = picture.ScanLine(y) + x * 4;
            p[0] = 30;
            p[1] = 160;
            p[2] = 220;
        }
    TMemoryStream stream;
    picture.SaveToStream(stream);
    // Saving leaves the stream at its end, so loading has to start again from the beginning.
    stream.SetPosition(0);
    TJPEGPicture loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Width(), 24);
    EXPECT_EQ(loaded.Height(), 16);
    ExpectEveryPixelNear(loaded, {30, 160, 220, 255}, 3);
}
