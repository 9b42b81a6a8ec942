/*
 * Runs a scene viewer inside a real form and window, and reads back pixels, frame counts and GL
 * state to check it. The fixture builds a scene, a form and a viewer but no window; the window,
 * and with it the GL context, appears only when a test calls HandleNeeded. After that, Invalidate
 * requests a paint and ProcessPendingMessages carries it out, so frame counts change at known
 * points. Input tests feed events to the form and record what the viewer's handlers receive. The
 * last test checks a viewer in a child process whose video driver has no OpenGL.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GLCamera.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLViewer.h"
#include "Framework/Forms.h"
#include "Platform/Platform.h"
#include "support/FakeInputBackend.h"
#include "support/GLSceneSupport.h"
#include "support/ViewerSupport.h"
#include "Platform/SDLEvents.h"
#include "Platform/SDLWindow.h"

using namespace vornek;

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;

// Counts the viewport updates that reach the viewer.
class TCountingViewer : public TGLSceneViewer {
public:
    using TGLSceneViewer::TGLSceneViewer;
    int Resizes = 0;

protected:
    void Resize() override
    {
        ++Resizes;
        TGLSceneViewer::Resize();
    }
};

// A form at (10, 20) whose client area the viewer fills, looking at a green quad over a
// black background. The form's window is made by the tests that need it.
class ViewerGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs; its resets then
        // act on empty pointers.
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            GTEST_SKIP() << SDL_GetError();
        scene = std::make_unique<TGLScene>(nullptr);
        camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(0, 0, 5);
        quad = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
        // Pure green whatever the light.
        TGLFaceProperties* front = quad->Material()->FrontProperties();
        front->Ambient()->SetColor({0, 0, 0, 1});
        front->Diffuse()->SetColor({0, 0, 0, 1});
        front->Emission()->SetColor({0, 1, 0, 1});
        form = std::make_unique<TForm>(nullptr);
        // The bounds include the frame: 128 x 112 here leaves a client area of 120 x 80, which the
        // aligned viewer takes over.
        form->SetBounds(10, 20, kWidth + 8, kHeight + 32);
        viewer = new TCountingViewer(form.get());
        viewer->SetParent(form.get());
        viewer->SetAlign(alClient);
        viewer->SetCamera(camera);
        viewer->Buffer()->SetBackgroundColor(clBlack);
        grab = std::make_unique<TFrameGrab>(*viewer);
    }
    void TearDown() override
    {
        form.reset();
        scene.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
    }
    // Creates the window and paints once.
    void ShowFirstFrame()
    {
        // The context must exist before the paint is requested. Ending at exactly one frame gives
        // the callers a base: they count on from 2.
        form->HandleNeeded();
        ASSERT_NE(viewer->Buffer()->RenderingContext(), nullptr);
        viewer->Invalidate();
        ProcessPendingMessages();
        ASSERT_EQ(grab->Frames(), 1);
    }
    std::array<int, 3> Centre() const { return grab->Pixel(grab->Width() / 2, grab->Height() / 2); }

    std::unique_ptr<TGLScene> scene;
    TGLCamera* camera = nullptr;
    TTestQuad* quad = nullptr;
    std::unique_ptr<TForm> form;
    TCountingViewer* viewer = nullptr;
    std::unique_ptr<TFrameGrab> grab;
};

// Availability and pixel format requests can be read before there is a window, while the context
// stays null until HandleNeeded and is null again after DestroyHandle.
TEST_F(ViewerGL, ContextLivesWithTheWindow)
{
    ASSERT_TRUE(viewer->OpenGLAvailable());
    EXPECT_FALSE(viewer->PixelFormatRequests().empty());
    EXPECT_EQ(viewer->Buffer()->RenderingContext(), nullptr);

    form->HandleNeeded();
    // The viewer draws in the form's window, so that window needs the OpenGL flag and is the
    // output device of the context.
    EXPECT_TRUE(SDL_GetWindowFlags(SDLWindowOf(form->Handle())) & SDL_WINDOW_OPENGL);
    TGLContext* context = viewer->Buffer()->RenderingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->IsCreated());
    EXPECT_EQ(context->OutputDevice(), form->Handle());
    EXPECT_EQ(viewer->Buffer()->Width(), kWidth);
    EXPECT_EQ(viewer->Buffer()->Height(), kHeight);

    form->DestroyHandle();
    EXPECT_EQ(viewer->Buffer()->RenderingContext(), nullptr);

    // A new window brings a new context.
    form->HandleNeeded();
    // Comparing this with the earlier pointer would prove nothing, because a new object may get
    // the address of a destroyed one.
    ASSERT_NE(viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_TRUE(viewer->Buffer()->RenderingContext()->IsCreated());
}

TEST_F(ViewerGL, PaintRendersTheCameraView)
{
    ShowFirstFrame();
    EXPECT_EQ(viewer->Buffer()->FrameCount(), 1);
    EXPECT_EQ(grab->Width(), kWidth);
    EXPECT_EQ(grab->Height(), kHeight);
    EXPECT_EQ(Centre(), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(grab->Pixel(0, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ViewerGL, SceneChangesRepaintExceptDuringTheFrame)
{
    ShowFirstFrame();
    // Moving the quad away while the frame renders must not schedule another frame.
    viewer->SetBeforeRender([this](TObject*) { quad->Position()->SetX(100); });
    viewer->Invalidate();
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 2);
    // Left in place, the handler would push the quad back to x = 100 in the next frame and the
    // centre would be black.
    viewer->SetBeforeRender(nullptr);

    // Once the frame is done, a change is seen by the next paint.
    quad->Position()->SetX(0);
    // No Invalidate here: the scene change alone must request the paint. The second round of
    // messages shows that it requested just one.
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 3);
    EXPECT_EQ(Centre(), (std::array<int, 3>{0, 255, 0}));
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 3);
}

TEST_F(ViewerGL, BufferSettingsRepaintOrRemakeTheContext)
{
    ShowFirstFrame();
    TGLContext* first = viewer->Buffer()->RenderingContext();
    viewer->Buffer()->SetBackgroundColor(clWhite);
    EXPECT_EQ(viewer->Buffer()->RenderingContext(), first);
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 2);
    EXPECT_EQ(grab->Pixel(0, 0), (std::array<int, 3>{255, 255, 255}));

    // A format setting makes a new window with the new format, and a context on it.
    ASSERT_EQ(viewer->WindowPixelFormat()->stencilBits, 0);
    TContextOptions options = viewer->Buffer()->ContextOptions();
    options.Include(roStencilBuffer);
    viewer->Buffer()->SetContextOptions(options);
    // The setter has already remade the window when it returns, so the format and context are
    // checked without another HandleNeeded.
    ASSERT_NE(viewer->WindowPixelFormat(), nullptr);
    EXPECT_EQ(viewer->WindowPixelFormat()->stencilBits, 8);
    ASSERT_NE(viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(viewer->Buffer()->RenderingContext()->OutputDevice(), form->Handle());
    GLint stencil = 0;
    viewer->Buffer()->RenderingContext()->Activate();
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    viewer->Buffer()->RenderingContext()->Deactivate();
    // A driver may grant more stencil bits than the 8 requested, so only the lower bound is fixed.
    EXPECT_GE(stencil, 8);
    viewer->Invalidate();
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 3);
    EXPECT_EQ(Centre(), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(ViewerGL, EmptyViewerPaintsNothing)
{
    const struct {
        int width, height;
    } cases[] = {{0, kHeight}, {kWidth, 0}, {0, 0}};
    form->HandleNeeded();
    viewer->SetAlign(alNone);
    for (const auto& c : cases) {
        std::ostringstream label;
        label << c.width << " x " << c.height;
        SCOPED_TRACE(label.str());
        viewer->SetBounds(0, 0, c.width, c.height);
        // A zero side reaches the buffer as 1, so 0 x 80 becomes 1 x 80. The viewer itself stays
        // empty, and its paint must still produce no frame.
        EXPECT_EQ(viewer->Buffer()->Width(), std::max(c.width, 1));
        EXPECT_EQ(viewer->Buffer()->Height(), std::max(c.height, 1));
        viewer->Invalidate();
        ProcessPendingMessages();
        EXPECT_EQ(grab->Frames(), 0);
    }
}

TEST_F(ViewerGL, MovingTheFormReappliesTheViewportOnce)
{
    ShowFirstFrame();
    EXPECT_EQ(viewer->LastScreenPos(), viewer->ClientToScreen(TPoint{0, 0}));
    viewer->Resizes = 0;
    viewer->Invalidate();
    ProcessPendingMessages();
    EXPECT_EQ(viewer->Resizes, 0) << "the form did not move";

    // Something else set the viewport meanwhile.
    TGLContext* context = viewer->Buffer()->RenderingContext();
    // A 1 x 1 viewport gives the check at the end its meaning: without a fresh glViewport call the
    // query would still return 1 x 1 instead of 120 x 80.
    context->Activate();
    glViewport(0, 0, 1, 1);
    context->Deactivate();

    form->SetBounds(200, 150, form->Width(), form->Height());
    ASSERT_EQ(viewer->ClientToScreen(TPoint{0, 0}), (TPoint{200, 150}));
    // The move changes no size, so nothing is applied yet; the next paint does it and stores the
    // new screen position.
    EXPECT_EQ(viewer->Resizes, 0);
    viewer->Invalidate();
    ProcessPendingMessages();
    EXPECT_EQ(viewer->Resizes, 1);
    EXPECT_EQ(viewer->LastScreenPos(), (TPoint{200, 150}));
    GLint viewport[4] = {};
    context->Activate();
    glGetIntegerv(GL_VIEWPORT, viewport);
    context->Deactivate();
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
}

TEST_F(ViewerGL, FieldOfViewFollowsFocalLengthAndSize)
{
    // Without a camera it reads 0, and writing it leaves nothing behind.
    viewer->SetCamera(nullptr);
    EXPECT_EQ(viewer->FieldOfView(), 0);
    viewer->SetFieldOfView(90);
    EXPECT_EQ(viewer->FieldOfView(), 0);
    viewer->SetCamera(camera);
    // Still 50, so the field written without a camera was dropped and not applied when the camera
    // came back.
    EXPECT_EQ(camera->FocalLength(), 50);

    const struct {
        int width, height;
        float angle;
    } cases[] = {{862, 608, 160}, {608, 862, 160}, {300, 200, 90}, {200, 200, 30}};
    viewer->SetAlign(alNone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        viewer->SetBounds(0, 0, c.width, c.height);
        viewer->SetFieldOfView(c.angle);
        // The angle spans the smaller side, so swapping width and height changes nothing. Halving
        // it and converting to radians gives angle * pi / 360: for 300 x 200 at 90 degrees the
        // focal length is 200 / (2 * tan 45) = 100.
        const double d = std::min(c.width, c.height);
        EXPECT_NEAR(camera->FocalLength(), d / (2 * std::tan(c.angle * M_PI / 360)), 1e-3);
        EXPECT_NEAR(viewer->FieldOfView(), c.angle, 1e-3);
    }
    // The field is not kept: it follows the size.
    camera->SetFocalLength(53.60340118408203f);
    viewer->SetBounds(0, 0, 862, 608);
    EXPECT_NEAR(viewer->FieldOfView(), 160, 1e-3);
    viewer->SetBounds(0, 0, 400, 300);
    EXPECT_NEAR(viewer->FieldOfView(), 2 * std::atan2(150, 53.60340118408203) * 180 / M_PI, 1e-3);
}

TEST_F(ViewerGL, SwapIntervalIsAppliedToEachContextAndAfterEachChange)
{
    form->HandleNeeded();
    TGLSceneBuffer* buffer = viewer->Buffer();
    ASSERT_NE(buffer->RenderingContext(), nullptr);
    if (!CurrentGLExtensions().PlatformSwapControl)
        GTEST_SKIP() << "the platform cannot set the swap interval";
    const auto frame = [&] {
        viewer->Invalidate();
        ProcessPendingMessages();
    };
    EXPECT_EQ(viewer->VSync(), vsmNoSync);
    // The first frame of the context.
    buffer->SetSwapInterval(1);
    frame();
    EXPECT_EQ(buffer->SwapInterval(), 0);
    // Each change of the setting, at the next frame.
    const struct {
        TVSyncMode mode;
        int before, after;
    } cases[] = {{vsmSync, 0, 1}, {vsmNoSync, 1, 0}, {vsmSync, 1, 1}};
    // The modes alternate from the initial vsmNoSync, so each row is a real change. The last row
    // leaves vsmSync set, and the checks after the loop depend on it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " from " << c.before);
        buffer->SetSwapInterval(c.before);
        viewer->SetVSync(c.mode);
        frame();
        EXPECT_EQ(buffer->SwapInterval(), c.after);
    }
    // Not before every frame: an interval set behind the viewer's back stays.
    buffer->SetSwapInterval(0);
    // Reapplying vsmSync here would give 1, so the 0 that remains shows that the frame did not
    // touch the interval.
    frame();
    EXPECT_EQ(buffer->SwapInterval(), 0);
    // A new context gets it again.
    viewer->RecreateWnd();
    ASSERT_NE(buffer->RenderingContext(), nullptr);
    buffer->SetSwapInterval(0);
    frame();
    EXPECT_EQ(buffer->SwapInterval(), 1);
}

TEST_F(ViewerGL, MouseEnterAndLeave)
{
    form->HandleNeeded();
    std::vector<std::pair<std::string, bool>> seen;
    viewer->OnMouseEnter = [&](TObject* sender) {
        EXPECT_EQ(sender, viewer);
        seen.emplace_back("enter", viewer->MouseInControl());
    };
    viewer->OnMouseLeave = [&](TObject*) { seen.emplace_back("leave", viewer->MouseInControl()); };
    EXPECT_FALSE(viewer->MouseInControl());

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 5;
    motion.motion.y = 5;
    form->HandleEvent(TranslateSDLEvent(motion));
    EXPECT_TRUE(viewer->MouseInControl());
    // A second motion inside the viewer must not report another enter; the expected list holds
    // only one.
    form->HandleEvent(TranslateSDLEvent(motion));

    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    form->HandleEvent(TranslateSDLEvent(leave));
    EXPECT_FALSE(viewer->MouseInControl());
    // MouseInControl is already updated when a handler runs: true on entering, false on leaving.
    const std::vector<std::pair<std::string, bool>> expected{{"enter", true}, {"leave", false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ViewerGL, MouseEventsCarryTheButtonTheShiftStateAndTheViewersCoordinates)
{
    form->HandleNeeded();
    TFakeInputBackend input;
    input.down = {VK_CONTROL};
    std::vector<std::string> seen;
    auto note = [&seen](const std::string& what, TShiftState shift, int x, int y) {
        seen.push_back(what + " " + std::to_string(shift) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    viewer->OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        EXPECT_EQ(sender, viewer);
        note(button == mbLeft ? "down" : "down other", shift, x, y);
    };
    viewer->OnMouseMove = [&](TObject*, TShiftState shift, int x, int y) { note("move", shift, x, y); };
    viewer->OnMouseUp = [&](TObject*, TMouseButton, TShiftState shift, int x, int y) { note("up", shift, x, y); };
    viewer->OnClick = [&](TObject*) { seen.push_back("click"); };
    viewer->OnDblClick = [&](TObject*) { seen.push_back("dblclick"); };
    auto send = [&](TEventKind kind, int x, int y, uint8_t clicks = 1) {
        TEvent e;
        e.Kind = kind;
        e.X = x;
        e.Y = y;
        e.Key = mbLeft;
        e.Clicks = clicks;
        form->HandleEvent(e);
    };
    send(ekMouseMotion, 7, 9);
    send(ekMouseDown, 7, 9);
    send(ekMouseUp, 7, 9);
    send(ekMouseDown, 7, 9, 2);
    send(ekMouseUp, 7, 9, 2);
    const std::string ctrl = std::to_string(ssCtrl), ctrlLeft = std::to_string(ssCtrl | ssLeft),
                      ctrlLeftDouble = std::to_string(ssCtrl | ssLeft | ssDouble);
    // Order matters: the click comes before its mouse up, and the double click before its mouse
    // down. The second release has a click count of 2 and produces no further click. ssLeft is set
    // on the press but gone on the release.
    EXPECT_EQ(seen, (std::vector<std::string>{"move " + ctrl + " 7,9", "down " + ctrlLeft + " 7,9", "click",
                                              "up " + ctrl + " 7,9", "dblclick", "down " + ctrlLeftDouble + " 7,9",
                                              "up " + ctrl + " 7,9"}));

    seen.clear();
    viewer->SetEnabled(false);
    send(ekMouseMotion, 8, 9);
    send(ekMouseDown, 8, 9);
    send(ekMouseUp, 8, 9);
    EXPECT_TRUE(seen.empty());
    viewer->SetHint("Scene");
    EXPECT_EQ(viewer->Hint(), "Scene");
}

TEST_F(ViewerGL, DestroyedCameraLeavesTheViewerWithout)
{
    ShowFirstFrame();
    delete camera;
    // The viewer has to drop its pointer when the camera is destroyed, so that later calls see no
    // camera rather than a dangling one.
    EXPECT_EQ(viewer->Camera(), nullptr);
    EXPECT_EQ(viewer->FieldOfView(), 0);
    // Still clears to the background.
    viewer->Invalidate();
    ProcessPendingMessages();
    EXPECT_EQ(grab->Frames(), 2);
    EXPECT_EQ(Centre(), (std::array<int, 3>{0, 0, 0}));
}

// Run in a fresh process whose video driver has no OpenGL.
TEST(ViewerWithoutOpenGL, NeverMakesAContextNorRenders)
{
    // This style starts the program anew for the child, so no SDL or GL state from earlier tests
    // is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child would not be counted here, so the checks are folded into
    // ok and leave as the exit code, 0 for success. The inner braces matter: std::exit does not
    // destroy local objects, so the form and viewer have to go out of scope first.
    EXPECT_EXIT(
        {
            // The test program's start-up has video running on its own driver already.
            SDL_Quit();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            bool ok = StartSDLSubSystems(SDL_INIT_VIDEO);
            {
                TForm form(nullptr);
                form.SetBounds(0, 0, 108, 132);
                auto* viewer = new TGLSceneViewer(&form);
                viewer->SetParent(&form);
                viewer->SetAlign(alClient);
                TFrameGrab grab(*viewer);
                ok = ok && !viewer->OpenGLAvailable() && viewer->PixelFormatRequests().empty();
                form.HandleNeeded();
                ok = ok && form.HandleAllocated() && !(SDL_GetWindowFlags(SDLWindowOf(form.Handle())) & SDL_WINDOW_OPENGL);
                ok = ok && viewer->Buffer()->RenderingContext() == nullptr;
                viewer->Invalidate();
                ProcessPendingMessages();
                ok = ok && grab.Frames() == 0 && viewer->Buffer()->FrameCount() == 0;
            }
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
