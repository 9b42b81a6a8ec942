#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/DemoDataSupport.h"
#include "support/PngPicture.h"
#include "support/TempFiles.h"
#include "support/ToolRun.h"

namespace {

// Real files from Debian's assimp-testmodels, which the set-up installs: a rock of 768
// triangles, and nine boxes whose three texture pictures are not where the file says.
const char kRock[] = "/usr/share/assimp/models/3DS/fels.3ds";
const char kTexturedBoxes[] = "/usr/share/assimp/models/3DS/test1.3ds";

// The viewer's background, RGB 64 64 64.
constexpr int kBackground = 64;

// Where the picture differs from the background.
struct Coverage {
    int pixels = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Coverage ModelPixels(const Picture& p)
{
    Coverage c;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto rgb = p.At(x, y);
            if (rgb[0] == kBackground && rgb[1] == kBackground && rgb[2] == kBackground)
                continue;
            ++c.pixels;
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
        }
    return c;
}

class ModelViewerGL : public ::testing::Test {
protected:
    TToolRun Run(const std::vector<std::string>& arguments) { return RunTool("model-viewer", arguments, dir.Path()); }

    // Renders file to a PNG of the size and checks what every view of a model shows: the
    // background at the corners, and the model lit, filling a good part of the view around
    // its centre.
    void ExpectCentredModel(const std::string& file, int width, int height)
    {
        SCOPED_TRACE(file);
        const TToolRun run = Run({file, "--png", "shot.png", "--size", std::to_string(width) + "x" + std::to_string(height)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Picture p = ReadPng(dir.File("shot.png"));
        ASSERT_EQ(p.width, width);
        ASSERT_EQ(p.height, height);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(p.At(corner % 2 ? width - 1 : 0, corner / 2 ? height - 1 : 0),
                      (std::array<int, 3>{kBackground, kBackground, kBackground}));
        const Coverage c = ModelPixels(p);
        // Scaled to the view: its box spans at least a third of the height.
        EXPECT_GT(c.bottom - c.top, height / 3);
        EXPECT_LT(c.bottom - c.top, height);
        // Centred: the box's middle lies near the view's middle.
        EXPECT_NEAR((c.left + c.right) / 2.0, width / 2.0, width / 8.0);
        EXPECT_NEAR((c.top + c.bottom) / 2.0, height / 2.0, height / 8.0);
        // Lit: its brightest pixel is well above the background.
        int brightest = 0;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                brightest = std::max(brightest, p.Brightness(x, y));
        EXPECT_GT(brightest, kBackground + 40);
    }

    TTempDir dir;
};

TEST_F(ModelViewerGL, ShowsTheDemoSkeletonAndARealFileCentredAndLit)
{
    ASSERT_FALSE(GenerateSkeletonFile(dir.Path()).empty());
    ExpectCentredModel("skelet.3DS", 320, 240);
    ExpectCentredModel(kRock, 200, 200);
}

TEST_F(ModelViewerGL, ReportsEachMissingTextureOnceAndDrawsWithoutIt)
{
    const TToolRun run = Run({kTexturedBoxes, "--png", "boxes.png", "--size", "160x120"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* texture : {"IMAGE1.JPG", "CWALL02.JPG", "IMAGE2.JPG"}) {
        const std::string line = std::string("model-viewer: texture ") + texture + ": not found; drawn without it\n";
        const size_t at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << texture << " twice";
    }
    EXPECT_GT(ModelPixels(ReadPng(dir.File("boxes.png"))).pixels, 0);
    EXPECT_NE(run.out.find("test1.3ds - 108 triangles"), std::string::npos) << run.out;
}

TEST_F(ModelViewerGL, AnUnreadableFileEndsWithTheLoadersMessage)
{
    dir.Write("empty.3ds", "");
    dir.Write("model.xyz", "not a model");
    // The loader's message, which names the file after its first sentence, with its lines
    // broken for the terminal.
    struct Case {
        const char* file;
        const char* start;
    };
    for (const Case& c : {Case{"empty.3ds", "An invalid Chunk structure was encountered while reading\nthe database. "
                                            "Usually caused by a corrupt database or file.\nempty.3ds: the chunk header"},
                          Case{"model.xyz", "model.xyz: Unknown file extension (xyz)"},
                          Case{"absent.3ds", "File not found: \"absent.3ds\""}}) {
        SCOPED_TRACE(c.file);
        const TToolRun run = Run({c.file, "--png", "out.png"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(std::string("model-viewer: ") + c.start, 0), 0u) << run.err;
        EXPECT_EQ(ReadFileBytes(dir.File("out.png")), "");
    }
    const TToolRun usage = Run({});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: model-viewer"), std::string::npos) << usage.err;
}

// A size past what OpenGL can draw is refused before any window: one line, exit 2.
TEST_F(ModelViewerGL, ASizeLargerThanOpenGLCanDrawIsAUsageError)
{
    const TToolRun run = Run({"skelet.3DS", "--png", "out.png", "--size", "100000x100000"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("model-viewer: --size 100000x100000 is larger than the largest view OpenGL can draw", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.png")), "");
}

} // namespace
