#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GLFreeTypeFont.h"
#include "support/DemoDataSupport.h"
#include "support/PngPicture.h"
#include "support/TempFiles.h"
#include "support/ToolRun.h"

using namespace vornek;

namespace {

// Real files from Debian's assimp-testmodels, which the set-up installs: a rock of 768
// triangles; nine boxes with three JPEG textures and a cube with a magenta PNG texture, both
// named in another letter case than the files beside the models have; five cubes whose
// texture picture is not there at all.
const char kRock[] = "/usr/share/assimp/models/3DS/fels.3ds";
const char kTexturedBoxes[] = "/usr/share/assimp/models/3DS/test1.3ds";
const char kPngCube[] = "/usr/share/assimp/models/3DS/cube_with_diffuse_texture.3DS";
const char kMissingTextureCubes[] = "/usr/share/assimp/models/3DS/cubes_with_alpha.3DS";

// The viewer's background, RGB 64 64 64.
constexpr int kBackground = 64;

// Where the picture differs from the background.
struct Coverage {
    int pixels = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The box of the viewer's corner text: the caption's three parts on three lines, in DejaVu
// Sans of 13 pixels from (6, 6), as the viewer draws them; in pixels from the top-left.
struct TextBox {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

TextBox CornerText(const std::string& toolOutput)
{
    // "model-viewer: wrote FILE (WxH): NAME - N triangles - F fps"
    const size_t start = toolOutput.find("): ");
    std::string text = start == std::string::npos ? "" : toolOutput.substr(start + 3);
    text = text.substr(0, text.find('\n'));
    for (size_t at; (at = text.find(" - ")) != std::string::npos;)
        text.replace(at, 3, "\n");
    TGLFreeTypeFont font(nullptr);
    font.SetPixelSize(13);
    TextBox box{1 << 30, 1 << 30, -1, -1};
    for (const TGLGlyphQuad& q : font.LayoutText(text, taLeftJustify, tlTop)) {
        box.left = std::min(box.left, 6 + static_cast<int>(std::floor(q.x0)));
        box.top = std::min(box.top, 6 + static_cast<int>(std::floor(q.y0)));
        box.right = std::max(box.right, 6 + static_cast<int>(std::ceil(q.x1)));
        box.bottom = std::max(box.bottom, 6 + static_cast<int>(std::ceil(q.y1)));
    }
    return box;
}

// The model's pixels: those that differ from the background outside the corner text.
Coverage ModelPixels(const Picture& p, const TextBox& text = {})
{
    Coverage c;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (text.Contains(x, y))
                continue;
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
    // background at the corners, the text in the top-left one, and the model lit, filling a
    // good part of the view around its centre.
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
        const TextBox text = CornerText(run.out);
        ASSERT_GT(text.right, text.left) << run.out;
        const Coverage c = ModelPixels(p, text);
        // The corner text is drawn, light on the background, inside its box.
        int textPixels = 0;
        for (int y = text.top; y <= text.bottom; ++y)
            for (int x = text.left; x <= text.right; ++x)
                textPixels += p.Brightness(x, y) > kBackground + 100;
        EXPECT_GT(textPixels, 60);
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

// glTF files are +Y up, as the viewer is: a tall red quad stands upright, in its colour,
// and a real engine shows centred.
TEST_F(ModelViewerGL, ShowsGLTFFilesUprightCentredAndInTheirColours)
{
    const float positions[] = {-0.1f, -1, 0, 0.1f, -1, 0, 0.1f, 1, 0, -0.1f, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::string bin(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
    dir.Write("tall.bin", bin);
    dir.Write("tall.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "materials": [{"name": "Red", "doubleSided": true,
                       "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
        "buffers": [{"uri": "tall.bin", "byteLength": 60}],
        "bufferViews": [{"buffer": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 4},
                      {"bufferView": 1, "componentType": 5123, "type": "SCALAR", "count": 6}]})");
    const TToolRun run = Run({"tall.gltf", "--png", "tall.png", "--size", "200x200"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture p = ReadPng(dir.File("tall.png"));
    const Coverage c = ModelPixels(p, CornerText(run.out));
    EXPECT_GT(c.bottom - c.top, 4 * (c.right - c.left)) << "lying on its side";
    const auto middle = p.At((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    EXPECT_GT(middle[0], 2 * std::max(middle[1], middle[2]) + 20) << "not red";
    ExpectCentredModel("/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 320, 240);
}

TEST_F(ModelViewerGL, ReportsEachMissingTextureOnceAndDrawsWithoutIt)
{
    const TToolRun run = Run({kMissingTextureCubes, "--png", "cubes.png", "--size", "160x120"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string line = "model-viewer: texture BERETTA_.JPG: not found; drawn without it\n";
    const size_t at = run.err.find(line);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "reported twice";
    EXPECT_GT(ModelPixels(ReadPng(dir.File("cubes.png")), CornerText(run.out)).pixels, 0);
    EXPECT_NE(run.out.find("cubes_with_alpha.3DS - 60 triangles"), std::string::npos) << run.out;
}

// The PNG and JPEG maps are found and drawn: the PNG cube shows its magenta, the JPEG boxes
// many more colours than flat-shaded faces would give (the corner text left out of both).
TEST_F(ModelViewerGL, ShowsPngAndJpegTexturesNamedInAnotherLetterCase)
{
    struct Case {
        const char* file;
        const char* stats;
    };
    for (const Case& c : {Case{kPngCube, "cube_with_diffuse_texture.3DS - 12 triangles"},
                          Case{kTexturedBoxes, "test1.3ds - 108 triangles"}}) {
        SCOPED_TRACE(c.file);
        const TToolRun run = Run({c.file, "--png", "shot.png", "--size", "400x300"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("not found"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(c.stats), std::string::npos) << run.out;
        const Picture p = ReadPng(dir.File("shot.png"));
        const TextBox text = CornerText(run.out);
        std::set<std::array<int, 3>> colours;
        int magenta = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (text.Contains(x, y))
                    continue;
                const auto rgb = p.At(x, y);
                colours.insert(rgb);
                if (rgb[0] > rgb[1] + 60 && rgb[2] > rgb[1] + 60)
                    ++magenta;
            }
        if (c.file == kPngCube)
            EXPECT_GT(magenta, p.width * p.height / 20);
        else
            EXPECT_GT(colours.size(), 200u);
    }
}

// The two animated test models move: their frames at two moments differ, and where the
// model moves. The skin's lower end hangs on its first joint, which stays (only its shading
// follows the bend a little); its upper part swings with the second. The cube's morph
// targets reshape all of it. A time past the end of the animation is that far into its next
// round.
TEST_F(ModelViewerGL, AnimatedModelsMoveBetweenTwoMoments)
{
    struct Case {
        const char* file;
        const char* later;
        // Whether the upper half moves much more than the lowest sixth.
        bool bendsAtTheTop;
        // The animation's length, where it starts again; none to skip that check.
        const char* roundEnd;
    };
    const std::string folder = "/usr/share/assimp/models/glTF2/";
    for (const Case& c : {Case{"simple_skin/simple_skin.gltf", "1", true, "5.5"},
                          Case{"glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", "1", false, nullptr}}) {
        SCOPED_TRACE(c.file);
        const std::string file = folder + c.file;
        std::vector<Picture> frames;
        for (const char* time : {"0", c.later, c.roundEnd}) {
            if (!time)
                continue;
            const std::string png = std::string("t") + time + ".png";
            const TToolRun run = Run({file, "--png", png, "--size", "320x240", "--time", time});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            frames.push_back(ReadPng(dir.File(png)));
        }
        ASSERT_EQ(frames[0].rgb.size(), frames[1].rgb.size());
        const int width = frames[0].width, height = frames[0].height;
        int changed = 0, changedAbove = 0, changedBelow = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (frames[0].At(x, y) != frames[1].At(x, y)) {
                    ++changed;
                    changedAbove += y < height / 2;
                    changedBelow += y >= height - height / 6;
                }
        EXPECT_GT(changed, width * height / 20);
        // Per row: the upper half against the lowest sixth.
        if (c.bendsAtTheTop) {
            EXPECT_GT(changedAbove / (height / 2), 4 * changedBelow / (height / 6));
        }
        // The end of the round is its start again.
        if (c.roundEnd) {
            EXPECT_EQ(frames[0].rgb, frames[2].rgb);
        }
    }
    // The skin's animation lasts 5.5 seconds: 6.5 is 1 into the second round.
    const std::string skin = folder + "simple_skin/simple_skin.gltf";
    ASSERT_EQ(Run({skin, "--png", "a.png", "--size", "160x120", "--time", "1"}).exitCode, 0);
    ASSERT_EQ(Run({skin, "--png", "b.png", "--size", "160x120", "--time", "6.5"}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("a.png")), ReadFileBytes(dir.File("b.png")));
    for (const char* bad : {"-1", "soon", "nan"}) {
        const TToolRun run = Run({skin, "--png", "c.png", "--time", bad});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_NE(run.err.find("--time needs a number of seconds"), std::string::npos) << run.err;
    }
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
    for (const Case& c : {Case{"empty.3ds",
                               "An invalid Chunk structure was encountered while reading\nthe database. "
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
    EXPECT_EQ(
        run.err.rfind("model-viewer: --size 100000x100000 is larger than the largest view OpenGL can draw", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.png")), "");
}

} // namespace
