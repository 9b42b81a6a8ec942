#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FileFormats/JPEGPicture.h"
#include "FileFormats/PNGPicture.h"
#include "FileFormats/PictureFormats.h"
#include "FileFormats/TGAPicture.h"
#include "Framework/Classes.h"
#include "GLTexture.h"
#include "support/Expectations.h"
#include "support/PictureFixtures.h"
#include "support/TempFiles.h"
#include "support/ToolRun.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// An 8 x 8 RGBA PNG of a gradient.
std::string SmallPng()
{
    PngRecipe r;
    r.width = r.height = 8;
    r.colorType = PNG_COLOR_TYPE_RGBA;
    for (int y = 0; y < 8; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 8; ++x)
            row.insert(row.end(), {static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 30), 77,
                                   static_cast<uint8_t>(x * y * 4)});
        r.rows.push_back(row);
    }
    return EncodePng(r);
}

std::string SmallJpeg()
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < 16 * 16; ++i)
        samples.insert(samples.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 90});
    return EncodeJpeg(16, 16, 3, samples);
}

// An 8 x 8 run-length TGA: each row one run and one raw packet.
std::string SmallTga()
{
    std::string file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    for (int y = 0; y < 8; ++y)
        file += std::string{static_cast<char>(0x84), 1, 2, static_cast<char>(y), 0x02, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    return file;
}

struct TFormat {
    const char* extension;
    std::string className;
    std::string file;
};

std::vector<TFormat> Formats()
{
    return {{".png", "TPNGPicture", SmallPng()},
            {".jpg", "TJPEGPicture", SmallJpeg()},
            {".jpeg", "TJPEGPicture", SmallJpeg()},
            {".tga", "TTGAPicture", SmallTga()}};
}

} // namespace

// TPicture, the texture registry and stored picture data all know each format, whatever the
// letter case of the extension.
TEST(PictureFormats, EveryRegistryKnowsEveryFormat)
{
    TTempDir dir;
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.extension);
        std::string upper = f.extension;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        for (const std::string& name : {"picture" + std::string(f.extension), "PICTURE" + upper}) {
            const std::string path = dir.Write(name, f.file);
            TPicture picture;
            picture.LoadFromFile(path);
            ASSERT_NE(picture.Graphic(), nullptr);
            EXPECT_EQ(picture.Graphic()->ClassName(), f.className);
            EXPECT_EQ(picture.Width(), picture.Height());
            EXPECT_GT(picture.Width(), 0);

            std::unique_ptr<TGraphic> graphic = LoadGraphicFile(path);
            ASSERT_NE(graphic, nullptr);
            EXPECT_EQ(graphic->ClassName(), f.className);
            EXPECT_EQ(graphic->Width(), picture.Width());
        }
        std::unique_ptr<TGraphic> stored = TPicture::CreateGraphicForClassName(f.className);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->ClassName(), f.className);
    }
    EXPECT_TRUE(RegisterPictureFormats());
}

// A program that links the static library and names no picture class still reads them all.
TEST(PictureFormats, AProgramNamingNoPictureClassReadsEveryFormat)
{
    TTempDir dir;
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.extension);
        const std::string path = dir.Write(std::string("probe") + f.extension, f.file);
        const TToolRun run = RunTool("picture-probe", {path}, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, f.className.size() + 1), f.className + " ");
    }
    const std::string bad = dir.Write("bad.png", "not a picture");
    const TToolRun run = RunTool("picture-probe", {bad}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Invalid PNG image (" + bad + "): not a PNG file"), std::string::npos) << run.err;
}

// Random damage to a small good file of each format may make it load or fail, but only with
// EInvalidGraphic, and what loads has a size within the limits (the sanitizer build checks
// that no byte outside the picture was touched).
TEST(PictureFormats, DamagedFilesLoadOrRaiseOnlyInvalidGraphic)
{
    std::mt19937 random(2027);
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.extension);
        const Bytes valid(f.file.begin(), f.file.end());
        int loaded = 0, refused = 0;
        for (int iteration = 0; iteration < 3000; ++iteration) {
            Bytes bytes = valid;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0: bytes[at] = static_cast<uint8_t>(random()); break;
                case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 2: bytes[at] = (random() % 2) ? 0xFF : 0x00; break;
                default: bytes.resize(std::max<size_t>(at, 1)); break;
                }
            }
            try {
                std::unique_ptr<TGraphic> graphic = TPicture::CreateGraphicForExtension(f.extension);
                TMemoryStream stream(bytes);
                graphic->LoadFromStream(stream);
                auto* bitmap = dynamic_cast<TBitmap*>(graphic.get());
                ASSERT_NE(bitmap, nullptr);
                ASSERT_LE(int64_t(bitmap->Width()) * bitmap->Height() * 4, MaxBitmapBytes);
                ++loaded;
            } catch (const EInvalidGraphic&) {
                ++refused;
            } catch (const std::exception& e) {
                FAIL() << "iteration " << iteration << " raised " << e.what();
            }
        }
        // Both outcomes occur, so the damage neither always breaks nor always misses the file.
        EXPECT_GT(loaded, 0);
        EXPECT_GT(refused, 0);
    }
}
