/*
 * Makes and drives SDL windows for layers that know them only as opaque handles, which the methods
 * cast back to SDL_Window. Start comes first, as it brings up video, timers and events. SDL's
 * OpenGL attributes are global and apply to whatever window or context is made next, so
 * CreateWindow sets them before making a window and keeps track of the last format that worked.
 * Visibility watching begins with a window's creation and ends just before its destruction.
 */
#include "Platform/SDLWindows.h"

#include <SDL.h>

#include <optional>

#include "Platform/Dialogs.h"
#include "Platform/Platform.h"
#include "Platform/SDLWindow.h"
#include "Platform/X11Visibility.h"

namespace vornek {

namespace {

// SetWindowData and WindowData must use the same key, or the stored pointer is not found.
const char* const kDataKey = "TForm";

void ApplyPixelFormat(const TPixelFormatRequest& r)
{
    // Bits per channel from the total: 24 or 32 give 8-8-8, 16 gives 5-6-5 with the extra bit for
    // green, 15 gives 5-5-5, and less asks for no minimum.
    const int channel = r.colorBits >= 24 ? 8 : r.colorBits >= 15 ? 5 : 0;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, r.colorBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencilBits);
    // The total is shared equally by four channels and rounded down: 64 gives 16 each.
    const int accum = r.accumBits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r.doubleBuffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, r.stereo ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, r.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, r.samples > 0 ? r.samples : 0);
    // -1 accepts either kind of visual.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, r.requireAccelerated ? 1 : -1);
}

class TSDLWindowSystem : public TWindowSystem {
public:
    void Start() override
    {
        // Without a display this ends the program, so the next call is reached only with video
        // running; that one raises EOSError on failure.
        RequireDisplay();
        EnsureSDLSubSystems(SDL_INIT_TIMER | SDL_INIT_EVENTS);
    }

    TWindowHandle CreateWindow(const std::string& caption, int left, int top, int width, int height,
                               const TPixelFormatRequest* format) override
    {
        // Windows start hidden and appear only through ShowWindow.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        if (format) {
            // Must precede SDL_CreateWindow, which picks the window's visual by these attributes.
            // Without a format they stay untouched.
            ApplyPixelFormat(*format);
            flags |= SDL_WINDOW_OPENGL;
        }
        SDL_Window* window = SDL_CreateWindow(caption.c_str(), left, top, width, height, flags);
        WatchWindowVisibility(window);
        if (format) {
            // Once a window is made, its attributes stay set: the context made on it must
            // match it. A request that made none must not decide the format of the next
            // window or of an off-screen buffer's hidden window, so the last format that
            // made a window comes back (SDL's defaults before the first).
            if (window)
                lastMadeFormat_ = *format;
            else if (lastMadeFormat_)
                ApplyPixelFormat(*lastMadeFormat_);
            else
                SDL_GL_ResetAttributes();
        }
        // A failed creation comes back as the null handle.
        return WindowHandleOf(window);
    }

    std::string LastError() override { return SDL_GetError(); }
    void DestroyWindow(TWindowHandle window) override
    {
        // Comes first, while the pointer still names a live window.
        ForgetWindowVisibility(SDLWindowOf(window));
        SDL_DestroyWindow(SDLWindowOf(window));
    }

    void SetWindowTitle(TWindowHandle window, const std::string& title) override
    {
        SDL_SetWindowTitle(SDLWindowOf(window), title.c_str());
    }

    void SetWindowBounds(TWindowHandle window, int left, int top, int width, int height) override
    {
        // Position and size are two separate requests, so one call can bring both an ekWindowMoved
        // and an ekWindowSized event.
        SDL_SetWindowPosition(SDLWindowOf(window), left, top);
        SDL_SetWindowSize(SDLWindowOf(window), width, height);
    }

    TPoint WindowPosition(TWindowHandle window) override
    {
        TPoint p;
        SDL_GetWindowPosition(SDLWindowOf(window), &p.X, &p.Y);
        return p;
    }

    void ShowWindow(TWindowHandle window, bool visible) override
    {
        if (visible)
            SDL_ShowWindow(SDLWindowOf(window));
        else
            SDL_HideWindow(SDLWindowOf(window));
    }

    void MinimizeWindow(TWindowHandle window) override { SDL_MinimizeWindow(SDLWindowOf(window)); }

    bool WindowOnScreen(TWindowHandle window) override
    {
        // Coverage is asked about only when the window is neither hidden nor minimized.
        return !(SDL_GetWindowFlags(SDLWindowOf(window)) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) &&
               !WindowCovered(SDLWindowOf(window));
    }
    // SDL keeps just the pointer and never frees it, so the data stays the caller's. Reading gives
    // null when nothing was set.
    void SetWindowData(TWindowHandle window, void* data) override { SDL_SetWindowData(SDLWindowOf(window), kDataKey, data); }
    void* WindowData(TWindowHandle window) override { return SDL_GetWindowData(SDLWindowOf(window), kDataKey); }

    void ShowErrorBox(TWindowHandle owner, const std::string& text, const std::string& caption) override
    {
        MessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
    }

private:
    // Empty until a first OpenGL window is made. If format A made a window and B then fails, A is
    // applied again and stays stored here.
    std::optional<TPixelFormatRequest> lastMadeFormat_;
};

} // namespace

// One object serves the whole process, which lets its remembered format match SDL's equally global
// attributes.
TWindowSystem& SDLWindowSystem()
{
    static TSDLWindowSystem system;
    return system;
}

} // namespace vornek
