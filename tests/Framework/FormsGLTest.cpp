#include <gtest/gtest.h>

#include <SDL.h>

#include "Framework/Forms.h"
#include "Platform/Platform.h"
#include "Platform/SDLWindow.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

class TRequestingControl : public TWinControl {
public:
    TRequestingControl(TComponent* owner, TPixelFormatChain chain) : TWinControl(owner), chain_(std::move(chain)) {}
    TPixelFormatChain PixelFormatRequests() override { return chain_; }

private:
    TPixelFormatChain chain_;
};

class FormsGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            GTEST_SKIP() << SDL_GetError();
        // Kept loaded for the whole run, so that the leak checker can still name the
        // driver libraries whose allocations it finds at exit.
        static const bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(loaded) << SDL_GetError();
    }

    static TPixelFormatRequest Request(int depthBits, int samples = -1)
    {
        TPixelFormatRequest r;
        r.depthBits = depthBits;
        r.samples = samples;
        r.doubleBuffered = true;
        return r;
    }
};

TEST_F(FormsGLTest, WindowIsMadeWithTheFirstRequestThatWorks)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 108, 132);
    auto* viewer = new TRequestingControl(&form, {Request(64), Request(24, 64), Request(24, 0), Request(16)});
    viewer->SetParent(&form);
    form.HandleNeeded();
    ASSERT_TRUE(form.HandleAllocated());
    EXPECT_TRUE(SDL_GetWindowFlags(SDLWindowOf(form.Handle())) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(form.WindowPixelFormatIndex(), 2);
    ASSERT_NE(viewer->WindowPixelFormat(), nullptr);
    EXPECT_EQ(viewer->WindowPixelFormat()->depthBits, 24);
    EXPECT_EQ(viewer->WindowPixelFormat()->samples, 0);

    // The context made on the window gets what was asked for.
    SDL_GLContext context = SDL_GL_CreateContext(SDLWindowOf(form.Handle()));
    ASSERT_NE(context, nullptr) << SDL_GetError();
    int depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    EXPECT_GE(depth, 24);
    SDL_GL_DeleteContext(context);
}

TEST_F(FormsGLTest, WithoutRequestsTheWindowHasNoOpenGL)
{
    TForm form(nullptr);
    new TWinControl(&form);
    form.HandleNeeded();
    ASSERT_TRUE(form.HandleAllocated());
    EXPECT_FALSE(SDL_GetWindowFlags(SDLWindowOf(form.Handle())) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(form.WindowPixelFormatIndex(), -1);
    EXPECT_EQ(form.WindowPixelFormat(), nullptr);
}

TEST_F(FormsGLTest, NoRequestThatWorksIsAnOSError)
{
    TForm form(nullptr);
    auto* viewer = new TRequestingControl(&form, {Request(64), Request(24, 64)});
    viewer->SetParent(&form);
    ExpectRaises<EOSError>([&] { form.HandleNeeded(); }, "OS Error : ");
    EXPECT_FALSE(form.HandleAllocated());

    // The requests that made no window leave no trace: the next window, or the hidden
    // window of an off-screen buffer, is not asked for 64 depth bits or 64 samples.
    SDL_Window* next = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    EXPECT_NE(next, nullptr) << SDL_GetError();
    if (next)
        SDL_DestroyWindow(next);
}

} // namespace
