#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/PngPicture.h"
#include "support/TempFiles.h"
#include "support/ToolRun.h"

namespace {

// Turns right by about 94 degrees toward the row of primitives, looking down a little, and
// walks up to it.
const char kWalkScript[] = "# toward the row\n"
                           "0-19 mouse 59 8\n"
                           "\n"
                           "25-149 key W   # up to it\n";

// Runs in a folder with the demo's data files, as the program does.
class RenderFramesGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        const TToolRun made = RunTool("make-data", {"."}, dir.Path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    TToolRun Run(const std::vector<std::string>& arguments) { return RunTool("render-frames", arguments, dir.Path()); }

    // The last line of the run's output.
    static std::string LastLine(const std::string& out)
    {
        std::string text = out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text.substr(text.find_last_of('\n') + 1);
    }

    TTempDir dir;
};

TEST_F(RenderFramesGL, WalkingUpToTheRowShowsEveryPrimitiveLit)
{
    dir.Write("walk.txt", kWalkScript);
    const TToolRun run = Run({"--frames", "160", "--script", "walk.txt", "--png", "0,159", "--out", "shots"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_match(LastLine(run.out),
                                 std::regex(R"(frames=160 median_ms=[0-9.]+ min_ms=[0-9.]+ max_ms=[0-9.]+ fps=[0-9.]+)")))
        << run.out;

    // The stored view: black sky over the textured floor.
    const Picture start = ReadPng(dir.File("shots/frame-00000.png"));
    ASSERT_EQ(start.width, 862);
    ASSERT_EQ(start.height, 608);
    std::set<std::array<int, 3>> floorColours;
    for (int x = 0; x < start.width; ++x) {
        EXPECT_EQ(start.Brightness(x, 10), 0) << x;
        floorColours.insert(start.At(x, start.height - 10));
    }
    EXPECT_GT(floorColours.size(), 20u) << "the floor's tiles";

    // Walked up: six lit shapes side by side above the floor's far edge, each well above
    // what the ambient light alone gives, with only background above them.
    const Picture end = ReadPng(dir.File("shots/frame-00159.png"));
    ASSERT_EQ(end.width, 862);
    std::vector<int> runBrightest;
    bool inRun = false;
    for (int x = 0; x < end.width; ++x) {
        int brightest = 0;
        for (int y = 290; y < 345; ++y)
            brightest = std::max(brightest, end.Brightness(x, y));
        const bool lit = brightest > 20;
        if (lit && !inRun)
            runBrightest.push_back(0);
        if (lit)
            runBrightest.back() = std::max(runBrightest.back(), brightest);
        inRun = lit;
    }
    ASSERT_EQ(runBrightest.size(), 6u);
    for (int b : runBrightest)
        EXPECT_GT(b, 100);
    for (int x = 0; x < end.width; ++x)
        EXPECT_EQ(end.Brightness(x, 10), 0) << x;
}

TEST_F(RenderFramesGL, TheSameScriptGivesTheSameBytes)
{
    dir.Write("walk.txt", kWalkScript);
    const std::vector<std::string> common = {"--frames", "60", "--size", "200x150", "--script", "walk.txt", "--png",
                                             "30,59"};
    std::vector<std::string> first = common, second = common;
    first.insert(first.end(), {"--out", "a"});
    second.insert(second.end(), {"--out", "b"});
    ASSERT_EQ(Run(first).exitCode, 0);
    ASSERT_EQ(Run(second).exitCode, 0);
    for (const char* name : {"frame-00030.png", "frame-00059.png"}) {
        SCOPED_TRACE(name);
        const std::string a = ReadFileBytes(dir.File(std::string("a/") + name));
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, ReadFileBytes(dir.File(std::string("b/") + name)));
        EXPECT_EQ(ReadPng(dir.File(std::string("a/") + name)).width, 200);
    }
    // The frames differ from each other: the script moved the view between them.
    EXPECT_NE(ReadFileBytes(dir.File("a/frame-00030.png")), ReadFileBytes(dir.File("a/frame-00059.png")));
}

// Larger than the form's design size, where a drawable kept at the first size leaves
// everything beyond it black.
TEST_F(RenderFramesGL, ALargeSizeIsRenderedToItsFarEdges)
{
    const TToolRun run = Run({"--frames", "2", "--size", "1920x1080"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture picture = ReadPng(dir.File("frame-00001.png"));
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1080);
    // The lit floor fills the bottom of the view, out to the right-most column.
    int litInLastColumn = 0, litInBottomRow = 0;
    for (int y = 0; y < picture.height; ++y)
        litInLastColumn += picture.Brightness(picture.width - 1, y) > 10;
    for (int x = 0; x < picture.width; ++x)
        litInBottomRow += picture.Brightness(x, picture.height - 1) > 10;
    EXPECT_GT(litInLastColumn, 100);
    EXPECT_GT(litInBottomRow, 1500);
}

TEST_F(RenderFramesGL, EscapeClosesTheFormAndEndsTheRun)
{
    dir.Write("quit.txt", "0-19 mouse 59 8\n25-30 key W\n40 press Escape\n");
    const TToolRun run = Run({"--frames", "100", "--size", "120x90", "--script", "quit.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("the form closed at frame 40"), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out).rfind("frames=41 ", 0), 0u) << run.out;
    // Without --png the last frame rendered is the one written.
    EXPECT_EQ(ReadPng(dir.File("frame-00040.png")).height, 90);
    EXPECT_TRUE(ReadFileBytes(dir.File("frame-00099.png")).empty());

    // Frames asked for that never came are an error.
    const TToolRun asked = Run({"--frames", "100", "--size", "120x90", "--script", "quit.txt", "--png", "10,50"});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("frames 50 were not rendered"), std::string::npos) << asked.err;
    EXPECT_FALSE(ReadFileBytes(dir.File("frame-00010.png")).empty());
}

// A broken data file is reported on standard error with its name, and the message's own
// line break prints as one; the run goes on without the skeleton, as the program does.
TEST_F(RenderFramesGL, DataFileErrorsNameTheFileAndBreakLinesOnTheTerminal)
{
    dir.Write("skelet.3DS", std::string("\x4D\x4D\x00\x10\x00\x00", 6) + "ab");
    const TToolRun run = Run({"--frames", "2", "--size", "40x30"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("render-frames: An invalid Chunk structure was encountered while reading\n"
                           "the database. Usually caused by a corrupt database or file.\n"
                           "./skelet.3DS: chunk 0x4D4D at byte 0 claims 4,096 bytes, the file holds 8"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

struct BadScript {
    const char* script;
    const char* message;
};

const BadScript kBadScripts[] = {
    {"0-5 hold W\n", "line 1: unknown instruction \"hold\""},
    {"# first\n\n0-5 key Q1\n", "line 3: unknown key \"Q1\""},
    {"0-5 key\n", "line 1: expected \"A-B key K\""},
    {"0-5 key W S\n", "line 1: expected \"A-B key K\""},
    {"5-2 key W\n", "line 1: frame range \"5-2\" ends before it starts"},
    {"-2-4 key W\n", "line 1: bad frame range \"-2-4\""},
    {"a-b key W\n", "line 1: bad frame range \"a-b\""},
    {"0-4 mouse 3\n", "line 1: expected \"A-B mouse DX DY\""},
    {"0-4 mouse 3 x\n", "line 1: bad cursor offset \"3 x\""},
    {"0-4 mouse 99999999999 0\n", "line 1: bad cursor offset"},
    {"1-3 press W\n", "line 1: bad frame number \"1-3\""},
    {"2 press\n", "line 1: expected \"A press K\""},
    {"key\n", "line 1: expected"},
};

TEST_F(RenderFramesGL, BadScriptLinesAreNamedWithTheirNumber)
{
    for (const BadScript& c : kBadScripts) {
        SCOPED_TRACE(c.script);
        dir.Write("bad.txt", c.script);
        const TToolRun run = Run({"--frames", "2", "--script", "bad.txt"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(std::string("bad.txt: ") + c.message), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFileBytes(dir.File("frame-00001.png")).empty());
    }
    const TToolRun missing = Run({"--script", "missing.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read missing.txt"), std::string::npos) << missing.err;
}

TEST_F(RenderFramesGL, BadCommandLinesAreRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0"},       {"--frames", "ten"},       {"--size", "200"},    {"--size", "0x10"},
        {"--step", "-1"},        {"--step", "fast"},        {"--png", "300"},     {"--frames", "5", "--png", "1,,2"},
        {"--colour", "red"},     {"--frames"},              {"extra"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const TToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("render-frames: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    }
}

TEST_F(RenderFramesGL, ASizeLargerThanOpenGLCanDrawIsAUsageError)
{
    const TToolRun run = Run({"--frames", "1", "--size", "10x100000"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("render-frames: --size 10x100000 is larger than the largest view OpenGL can draw", 0),
              0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

} // namespace
