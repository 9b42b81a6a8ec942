// Renders frames of the demo form without a display and without its dialogues, stepping
// it deterministically: its cadencer on an external clock advanced by a fixed step, the
// random generator seeded with a fixed value, and keys and cursor from a frame script read
// through the program's own key and cursor queries. Writes chosen frames as PNG files and
// prints per-frame render times.
//
// render-frames [--frames N] [--size WxH] [--step SECONDS] [--script FILE] [--png LIST] [--out DIR]
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "FrameRun.h"
#include "FrameScript.h"
#include "Framework/SysUtils.h"
#include "Platform/Platform.h"
#include "support/RenderLimits.h"
#include "support/TerminalText.h"
#include "support/ToolOptions.h"

using namespace vornek;

namespace {


const char* const kUsage =
    "usage: render-frames [--frames N] [--size WxH] [--step SECONDS] [--script FILE] [--png LIST] [--out DIR]\n"
    "  --frames N       frames to render (default 300)\n"
    "  --size WxH       size of the view in pixels (default 862x608)\n"
    "  --step SECONDS   clock advance per frame (default 1/60)\n"
    "  --script FILE    keys and cursor by frame (default none)\n"
    "  --png LIST       frames to save, numbers from 0 separated by commas (default the last)\n"
    "  --out DIR        folder for frame-NNNNN.png (default the current folder)\n";

std::set<int> FrameList(const std::string& text, int frames)
{
    std::set<int> list;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const int frame = WholeNumber("--png", item, 0);
        if (frame >= frames)
            throw EUsage("--png frame " + item + " is beyond the last frame " + std::to_string(frames - 1));
        list.insert(frame);
        if (comma == std::string::npos)
            return list;
        start = comma + 1;
    }
}

TFrameRunOptions ParseOptions(int argc, char** argv)
{
    TFrameRunOptions options;
    std::string png;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            throw EUsage("");
        if (i + 1 >= argc)
            throw EUsage(option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument \"" + option + "\"");
        const std::string value = argv[++i];
        if (option == "--frames") {
            options.frames = WholeNumber(option, value, 1);
        } else if (option == "--size") {
            const TPixelSize size = PixelSize(option, value);
            options.width = size.width;
            options.height = size.height;
        } else if (option == "--step") {
            char* end = nullptr;
            options.step = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !std::isfinite(options.step) || options.step < 0)
                throw EUsage("--step needs seconds of 0 or more, not \"" + value + "\"");
        } else if (option == "--script") {
            options.script = TFrameScript::Load(value);
        } else if (option == "--png") {
            png = value;
        } else if (option == "--out") {
            options.outDir = value;
        } else {
            throw EUsage("unknown option \"" + option + "\"");
        }
    }
    if (png.empty())
        options.pngFrames = {options.frames - 1};
    else
        options.pngFrames = FrameList(png, options.frames);
    options.pngDefault = png.empty();
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    TFrameRunOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const EUsage& e) {
        return ReportUsage("render-frames", e, kUsage);
    } catch (const EScriptError& e) {
        std::fprintf(stderr, "render-frames: %s\n", TerminalText(e.Message()).c_str());
        return kUsageError;
    }
    if (mkdir(options.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "render-frames: cannot create %s: %s\n", TerminalText(options.outDir).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Without a display: SDL's off-screen video driver, unless the caller chose another.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    InstallSDLPlatform();
    if (!RenderSizeFits("render-frames", "--size", TPixelSize{options.width, options.height}))
        return kUsageError;
    try {
        return RunFrames(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render-frames: %s\n", TerminalText(e.what()).c_str());
        return 1;
    }
}
