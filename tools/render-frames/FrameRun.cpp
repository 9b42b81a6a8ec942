#include "FrameRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Base/RandomGenerator.h"
#include "Base/ScopeGuards.h"
#include "FileFormats/PNGPicture.h"
#include "Framework/Graphics.h"
#include "Framework/SysUtils.h"
#include "GLCadencer.h"
#include "GLContext.h"
#include "GLSceneBuffer.h"
#include "GLViewer.h"
#include "ScriptedInput.h"
#include "Unit1.h"
#include "support/TerminalText.h"

using namespace vornek;

namespace {

// The same random draws on every run.
constexpr uint32_t kRandomSeed = 0;

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

std::string PngName(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    return folder + "/" + name;
}

// The picture of the viewer's frame, read after the scene is drawn and before it is shown.
struct TFrameGrab {
    bool wanted = false;
    bool taken = false;
    double milliseconds = 0;
    std::unique_ptr<TBitmap> picture;

    void Take(const TGLSceneViewer& viewer)
    {
        const TClock::time_point start = TClock::now();
        picture = viewer.Buffer()->Snapshot();
        taken = true;
        milliseconds += MillisecondsSince(start);
    }
};

// True when the buffer's drawable holds the pixel at (width - 1, height - 1): a clear of
// the whole drawable must show there. A read outside the drawable leaves the memory as it
// was, so a marker the clear colour cannot produce tells the two apart.
bool DrawableCovers(TGLSceneBuffer& buffer, int width, int height)
{
    TGLContext* context = buffer.RenderingContext();
    if (!context)
        return false;
    context->Activate();
    // Direct calls before the first frame: the buffer sets all of this state again.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {1, 2, 3, 4};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    context->Deactivate();
    return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
}

void PrintTimes(std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("frames=0 median_ms=0 min_ms=0 max_ms=0 fps=0\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    double total = 0;
    for (double m : ms)
        total += m;
    std::printf("frames=%zu median_ms=%.3f min_ms=%.3f max_ms=%.3f fps=%.1f\n", n, median, ms.front(), ms.back(),
                total > 0 ? 1000.0 * static_cast<double>(n) / total : 0.0);
}

} // namespace

int RunFrames(const TFrameRunOptions& options)
{
    // Installed before the form is made: the mouse look takes the screen centre from it.
    TScriptedInput input({options.width, options.height});
    Application.Initialize();

    std::unique_ptr<TForm1> form(new TForm1(nullptr));
    Form1 = form.get();
    TScopeExit clearForm1([] { Form1 = nullptr; });
    bool closed = false;
    form->OnClose = [&closed](TObject*, TCloseAction&) { closed = true; };
    form->SetClientWidth(options.width);
    form->SetClientHeight(options.height);
    // The window was made at the form's design size while the form was composed, and not
    // every video driver resizes a window's drawable afterwards (the off-screen one keeps
    // it): a window made afresh gets the asked size from the start.
    form->RecreateWnd();

    // Steps only when asked, by exactly the time the run gives.
    TGLCadencer* cadencer = form->GLCadencer1;
    cadencer->SetMode(cmManual);
    cadencer->SetTimeReference(cmExternal);
    cadencer->SetClockTime(0);
    cadencer->Reset();

    try {
        form->DoCreate();
    } catch (const std::exception& e) {
        // The program reports it in a box and goes on with the form.
        std::fprintf(stderr, "render-frames: %s\n", TerminalText(e.what()).c_str());
    }
    RandomState = kRandomSeed;
    form->Show();
    Application.ProcessMessages();

    TGLSceneViewer* viewer = form->GLSceneViewer1;
    if (viewer->Buffer()->Width() != options.width || viewer->Buffer()->Height() != options.height)
        throw Exception(Format("the view is %dx%d, not the %dx%d asked for", viewer->Buffer()->Width(),
                               viewer->Buffer()->Height(), options.width, options.height));
    if (!DrawableCovers(*viewer->Buffer(), options.width, options.height))
        throw Exception(Format("the window's drawable does not reach %dx%d", options.width, options.height));
    TFrameGrab grab;
    int renders = 0;
    TNotifyEvent formPostRender = viewer->Buffer()->PostRender;
    viewer->SetPostRender([&](TObject* sender) {
        if (formPostRender)
            formPostRender(sender);
        ++renders;
        if (grab.wanted || (options.pngDefault && closed))
            grab.Take(*viewer);
    });

    std::vector<double> times;
    std::set<int> written;
    int frame = 0;
    for (; frame < options.frames && !closed; ++frame) {
        const TFrameInput in = options.script.InputAt(frame);
        input.SetHeld(in.held);
        if (in.moveCursor)
            input.PlaceCursor(in.cursorOffset);
        for (int vk : in.pressed) {
            Word key = static_cast<Word>(vk);
            if (form->OnKeyDown)
                form->OnKeyDown(form.get(), key, 0);
        }
        grab = TFrameGrab{};
        grab.wanted = options.pngDefault ? frame == options.frames - 1 : options.pngFrames.count(frame) != 0;
        renders = 0;

        const TClock::time_point start = TClock::now();
        cadencer->SetClockTime(options.step * (frame + 1));
        cadencer->Advance();
        Application.ProcessMessages();
        times.push_back(MillisecondsSince(start) - grab.milliseconds);

        if (renders == 0)
            throw Exception(Format("frame %d was not rendered", frame));
        if (grab.taken) {
            const std::string name = PngName(options.outDir, frame);
            SaveBitmapAsPNG(*grab.picture, name);
            written.insert(frame);
            std::printf("render-frames: wrote %s\n", name.c_str());
        }
    }

    int code = 0;
    if (closed)
        std::printf("render-frames: the form closed at frame %d\n", frame - 1);
    if (!options.pngDefault) {
        std::string missing;
        for (int f : options.pngFrames)
            if (!written.count(f))
                missing += (missing.empty() ? "" : ",") + std::to_string(f);
        if (!missing.empty()) {
            std::fprintf(stderr, "render-frames: frames %s were not rendered\n", missing.c_str());
            code = 1;
        }
    }
    PrintTimes(times);
    return code;
}
