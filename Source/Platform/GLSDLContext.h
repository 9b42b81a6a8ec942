// The rendering context of this platform: an SDL OpenGL context (compatibility profile)
// on a window that was created with one of the pixel formats of PixelFormatChain, or,
// off screen, on a hidden window of its own with a framebuffer object to draw into.
// Every context is created sharing names with one hidden root context of the process,
// so lists and textures can be shared between any two contexts after their creation.
#pragma once

#include <GL/gl.h>

#include "Framework/PixelFormat.h"
#include "GLContext.h"
#include "GLLibrary.h"

namespace vornek {

// The OpenGL context class the SDL backend installs: a window's context, or an off-screen
// one with a framebuffer object for memory viewers.
class TGLSDLContext : public TGLContext {
public:
    TGLSDLContext();
    ~TGLSDLContext() override;

    bool IsCreated() const override { return glContext_ != nullptr; }
    // Shows the back buffer of an on-screen, double-buffered context.
    void SwapFrame() override;
    // The window the context draws into; for an off-screen context its hidden window.
    TWindowHandle OutputDevice() const override { return window_; }

    // The formats to create this context's window with, most wanted first: as requested;
    // depth 32 then 24 lowered to 24 and 16; colour lowered to 16; finally as requested
    // without insisting on acceleration. Multisampling is asked for only by the first.
    TPixelFormatChain PixelFormatChain() const override;

    bool IsOffscreen() const { return offscreen_; }
    GLuint Framebuffer() const { return framebuffer_; }

    // An isolated context is created with names of its own instead of the root's, and so
    // cannot share lists with any other context. For tests that need disjoint names.
    bool Isolated() const { return isolated_; }
    void SetIsolated(bool value);

    // Swap interval of this context (0: no wait for the vertical retrace); activates the
    // context around the call. SetSwapInterval answers whether the platform took it.
    int SwapInterval() override;
    bool SetSwapInterval(int interval) override;

protected:
    void PlatformActivate() override;
    void PlatformDeactivate() override;
    void PlatformCreate(TWindowHandle device) override;
    void PlatformCreateOffscreen(int width, int height) override;
    void PlatformShareLists(TGLContext* other) override;
    void PlatformRelease() override;

private:
    // Makes the OpenGL context on window_ (current afterwards) and reads what it is.
    void CreateGLContext();
    void CreateFramebuffer(int width, int height);
    // Deletes the framebuffer object, the OpenGL context and a hidden window.
    void DestroyGLContext();
    bool AnotherContextOnWindow() const;

    TWindowHandle window_ = nullptr;
    void* glContext_ = nullptr;
    bool offscreen_ = false;
    bool isolated_ = false;
    GLuint framebuffer_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthStencilBuffer_ = 0;
};

// Makes TGLSDLContext the class the context manager creates.
void RegisterSDLContextClass();
// The process's one OpenGL library loader on SDL.
TGLLibraryLoader& SDLGLLibraryLoader();

} // namespace vornek
