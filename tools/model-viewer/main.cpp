// Shows a model file in a window to turn around and look at, or renders one frame of it
// without a display and writes it as a PNG file.
//
// model-viewer FILE [--png OUT.png] [--size WxH] [--time SECONDS]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileFormats/PNGPicture.h"
#include "Framework/Graphics.h"
#include "Framework/SysUtils.h"
#include "GLSceneBuffer.h"
#include "GLViewer.h"
#include "Platform/Platform.h"
#include "ViewerForm.h"
#include "support/ModelTextures.h"
#include "support/RenderLimits.h"
#include "support/TerminalText.h"
#include "support/ToolOptions.h"

using namespace vornek;

namespace {

// Turns of the message loop the headless run waits for its frame.
constexpr int kFrameAttempts = 10;

const char* const kUsage =
    "usage: model-viewer FILE [--png OUT.png] [--size WxH] [--time SECONDS]\n"
    "  --png OUT.png  render one frame without a display, write it to OUT.png and end\n"
    "  --size WxH     size of the view in pixels (default 800x600)\n"
    "  --time SECONDS with --png: the moment of the model's first animation drawn (default 0)\n"
    "In the window: drag with the left button to orbit, turn the wheel to zoom, F1 cel\n"
    "shading, F wireframe, Space pauses the animation, N plays the next one, Escape quits;\n"
    "drop a model file onto it to show that one.\n";

struct TOptions {
    std::string file;
    std::string png;
    TPixelSize size{800, 600};
    double time = 0;
};

double Seconds(const std::string& option, const std::string& value)
{
    size_t used = 0;
    double seconds = -1;
    try {
        seconds = std::stod(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size() || !std::isfinite(seconds) || seconds < 0)
        throw EUsage(option + " needs a number of seconds of 0 or more, not \"" + value + "\"");
    return seconds;
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            throw EUsage("");
        if (argument == "--png" || argument == "--size" || argument == "--time") {
            if (i + 1 >= argc)
                throw EUsage(argument + " needs a value");
            const std::string value = argv[++i];
            if (argument == "--png")
                options.png = value;
            else if (argument == "--time")
                options.time = Seconds(argument, value);
            else
                options.size = PixelSize(argument, value);
        } else if (argument.rfind("--", 0) == 0) {
            throw EUsage("unknown option \"" + argument + "\"");
        } else if (options.file.empty()) {
            options.file = argument;
        } else {
            throw EUsage("one model file only, not also \"" + argument + "\"");
        }
    }
    if (options.file.empty())
        throw EUsage("no model file given");
    return options;
}

// Loads the model into the form; on failure prints the loader's message, which names the
// file, and answers false. Textures that cannot be read are reported once each.
bool LoadModel(TModelViewerForm& form, const std::string& fileName)
{
    try {
        const TModelTextures textures(*form.GLMaterialLibrary1, fileName, true);
        form.LoadModel(fileName);
        for (const std::string& problem : textures.Problems())
            std::fprintf(stderr, "model-viewer: texture %s; drawn without it\n", TerminalText(problem).c_str());
        return true;
    } catch (const std::exception& e) {
        // The loader's messages name the file.
        std::fprintf(stderr, "model-viewer: %s\n", TerminalText(e.what()).c_str());
        return false;
    }
}

int RenderPng(const TOptions& options)
{
    Application.Initialize();
    std::unique_ptr<TModelViewerForm> form(new TModelViewerForm(nullptr));
    form->SetClientWidth(options.size.width);
    form->SetClientHeight(options.size.height);
    if (!LoadModel(*form, options.file))
        return 1;
    form->SetAnimationTime(options.time);

    TGLSceneViewer* viewer = form->GLSceneViewer1;
    // Taken before the frame is swapped away.
    std::unique_ptr<TBitmap> frame;
    viewer->SetPostRender([&](TObject*) { frame = viewer->Buffer()->Snapshot(); });
    form->Show();
    for (int i = 0; i < kFrameAttempts && !frame; ++i) {
        viewer->Invalidate();
        Application.ProcessMessages();
    }
    if (!frame || frame->Empty()) {
        std::fprintf(stderr, "model-viewer: no frame was rendered\n");
        return 1;
    }
    SaveBitmapAsPNG(*frame, options.png);
    std::printf("model-viewer: wrote %s (%dx%d): %s\n", options.png.c_str(), viewer->Buffer()->Width(),
                viewer->Buffer()->Height(), form->Caption().c_str());
    return 0;
}

int RunWindow(const TOptions& options)
{
    Application.Initialize();
    TModelViewerForm* form = nullptr;
    Application.CreateForm(form);
    form->SetClientWidth(options.size.width);
    form->SetClientHeight(options.size.height);
    if (!LoadModel(*form, options.file))
        return 1;
    // A file dropped onto the window is shown instead; one that cannot be loaded leaves
    // its message on the error output and whatever of it was read before the fault.
    form->OnDropFile = [form](TObject*, const std::string& fileName) {
        LoadModel(*form, fileName);
        form->GLSceneViewer1->Invalidate();
    };
    form->StartAnimating();
    Application.Run();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const EUsage& e) {
        return ReportUsage("model-viewer", e, kUsage);
    }
    // Without a display: SDL's off-screen video driver, unless the caller chose another.
    if (!options.png.empty())
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    InstallSDLPlatform();
    if (!RenderSizeFits("model-viewer", "--size", options.size))
        return kUsageError;
    try {
        return options.png.empty() ? RunWindow(options) : RenderPng(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "model-viewer: %s\n", TerminalText(e.what()).c_str());
        return 1;
    }
}
