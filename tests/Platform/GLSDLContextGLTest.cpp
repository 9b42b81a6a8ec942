// The SDL context on windows the test makes itself, as the form layer would: creation,
// sharing, and release before the window is destroyed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>

#include "GLExtensions.h"
#include "Framework/WindowTracking.h"
#include "Platform/SDLWindow.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

// Keeps the windows a test makes until TearDown. Contexts are locals of the test bodies, so they
// are gone before the fixture destroys the windows they were made on.
class WindowContextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override
    {
        for (TWindowHandle w : windows) {
            // The notice comes before the window is destroyed, because a context still attached to
            // it has to be released while the window exists. A window already announced by its
            // test gets a second notice here.
            NotifyWindowDestroying(w);
            SDL_DestroyWindow(SDLWindowOf(w));
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Makes a hidden window of 32 by 16 and hands it to the fixture for cleanup. Passing 0 as
    // flags gives a window without OpenGL support.
    TWindowHandle NewWindow(Uint32 flags = SDL_WINDOW_OPENGL)
    {
        // SDL reads these attributes when it creates an OpenGL window, so they must be set before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        TWindowHandle w = WindowHandleOf(SDL_CreateWindow("test", 0, 0, 32, 16, flags | SDL_WINDOW_HIDDEN));
        EXPECT_NE(w, nullptr) << SDL_GetError();
        windows.push_back(w);
        return w;
    }
    // The flags are set before CreateOnDevice, so they are in place when the context is made.
    static std::unique_ptr<TGLSDLContext> NewWindowContext(TWindowHandle window)
    {
        auto context = std::make_unique<TGLSDLContext>();
        context->SetContextFlags(cfDoubleBuffered);
        context->CreateOnDevice(window);
        return context;
    }

    std::vector<TWindowHandle> windows;
};

// Reads the red part of the clear colour from whichever context is current. Clear colour belongs
// to one context, so a known value serves as a marker for it.
float ClearRed()
{
    std::array<float, 4> c{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c.data());
    return c[0];
}

} // namespace

// The notice alone must release the context, drop the handle of the list allocated in it to 0 and
// leave no context current. The second round shows that a context made again on the same window
// also hears the next notice.
TEST_F(WindowContextTest, DestroyingTheWindowReleasesItsContextsFirst)
{
    TWindowHandle window = NewWindow();
    auto context = NewWindowContext(window);
    EXPECT_FALSE(context->IsOffscreen());
    EXPECT_EQ(context->OutputDevice(), window);
    EXPECT_NE(context->Acceleration(), accUnknown);

    TGLListHandle list;
    context->Activate();
    list.Allocate();
    EXPECT_NO_GL_ERROR();
    context->Deactivate();

    NotifyWindowDestroying(window);
    EXPECT_FALSE(context->IsCreated());
    EXPECT_EQ(list.Handle(), 0u);
    EXPECT_EQ(CurrentContext(), nullptr);

    // Made again on the same window, it is tracked again.
    context->CreateOnDevice(window);
    NotifyWindowDestroying(window);
    EXPECT_FALSE(context->IsCreated());
}

// Three contexts are made and the middle one is released, so the ones before and after it both
// have to stay registered for the window's notice.
TEST_F(WindowContextTest, ReleasingOneOfTwoContextsOfAWindowKeepsTheOtherTracked)
{
    TWindowHandle window = NewWindow();
    auto first = NewWindowContext(window);
    auto second = NewWindowContext(window);
    auto third = NewWindowContext(window);

    second->Release();
    EXPECT_TRUE(first->IsCreated());
    NotifyWindowDestroying(window);
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(third->IsCreated());
}

// A failed creation must leave the object as if it had not been tried: not created, with no share
// group and no output device. The same object is then created on a proper window to show that it
// remains usable.
TEST_F(WindowContextTest, AWindowWithoutOpenGLGetsNoContext)
{
    TWindowHandle plain = NewWindow(0);
    TGLSDLContext context;
    ExpectRaises<EOSError>([&] { context.CreateOnDevice(plain); }, "OS Error : ");
    EXPECT_FALSE(context.IsCreated());
    EXPECT_TRUE(context.ShareGroup().empty());
    EXPECT_EQ(context.OutputDevice(), nullptr);

    context.CreateOnDevice(NewWindow());
    EXPECT_TRUE(context.IsCreated());
}

// The offscreen context is marked with a red of 0.5. After another context has been created, the
// marker must still be readable without activating anything again.
TEST_F(WindowContextTest, CreationLeavesTheActiveContextCurrent)
{
    auto active = NewOffscreenContext();
    active->Activate();
    glClearColor(0.5f, 0, 0, 0);

    auto created = NewWindowContext(NewWindow());
    EXPECT_EQ(CurrentContext(), active.get());
    EXPECT_FLOAT_EQ(ClearRed(), 0.5f);
    EXPECT_NO_GL_ERROR();
    active->Deactivate();
}

// Both contexts exist before sharing is asked for. A list compiled in the offscreen one must then
// be known in the window's context.
TEST_F(WindowContextTest, ListsAreSharedWhenAskedAfterCreation)
{
    auto onWindow = NewWindowContext(NewWindow());
    auto offscreen = NewOffscreenContext();
    offscreen->ShareListsWith(onWindow.get());

    TGLListHandle list;
    offscreen->Activate();
    list.Allocate();
    glNewList(list.Handle(), GL_COMPILE);
    glEndList();
    offscreen->Deactivate();

    onWindow->Activate();
    EXPECT_TRUE(glIsList(list.Handle()));
    onWindow->Deactivate();

    // When the context that allocated the list goes away, the handle must pass to the remaining
    // member of the share group instead of being lost.
    offscreen->Release();
    EXPECT_EQ(list.RenderingContext(), onWindow.get());
}

// Sharing is tried from the normal to the isolated context and back, since the refusal must not
// depend on which side asks, and then with a context of another kind. A share group of size 1
// afterwards shows that no failed attempt left a partner behind.
TEST_F(WindowContextTest, IsolatedContextsAndOtherKindsCannotShare)
{
    auto normal = NewOffscreenContext();
    auto isolated = NewOffscreenContext(8, 8, true);
    auto foreign = NewCreatedFake();
    ExpectRaises<Exception>([&] { normal->ShareListsWith(isolated.get()); }, "Incompatible contexts");
    ExpectRaises<Exception>([&] { isolated->ShareListsWith(normal.get()); }, "Incompatible contexts");
    ExpectRaises<Exception>([&] { normal->ShareListsWith(foreign.get()); }, "Incompatible contexts");
    EXPECT_EQ(normal->ShareGroup().size(), 1u);
    EXPECT_EQ(isolated->ShareGroup().size(), 1u);
}

TEST_F(WindowContextTest, FramesAreSwappedAndTheIntervalIsSet)
{
    auto context = NewWindowContext(NewWindow());
    context->Activate();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    context->SwapFrame();
    EXPECT_NO_GL_ERROR();
    // Nested in an activation, and on its own.
    const bool taken = context->SetSwapInterval(0);
    EXPECT_EQ(taken, CurrentGLExtensions().PlatformSwapControl);
    if (taken) {
        EXPECT_EQ(context->SwapInterval(), 0);
    }
    context->Deactivate();
    // The context is no longer active here, so the call has to activate it for itself. The count
    // of 0 below shows that it also undoes that.
    EXPECT_EQ(context->SetSwapInterval(1), context->Extensions().PlatformSwapControl);
    EXPECT_EQ(context->ActivationCount(), 0);
}
