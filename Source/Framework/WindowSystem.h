// The top-level windows and message boxes forms are shown with. The framework declares
// it; the platform backend implements it and the program installs it once at start-up.
#pragma once

#include <string>

#include "Framework/Input.h"
#include "Framework/PixelFormat.h"
#include "Framework/WindowTracking.h"

namespace vornek {

// The top-level windows, the screen and the cursor as forms use them: an interface the
// platform backend implements (see InstallSDLPlatform).
class TWindowSystem {
public:
    virtual ~TWindowSystem() = default;

    // Starts the video and event services; raises EOSError when it cannot.
    virtual void Start() = 0;
    // A hidden, resizable window with a client area of width x height at left, top; with
    // format, one that OpenGL can draw into with that pixel format. Null on failure, with
    // the reason in LastError.
    virtual TWindowHandle CreateWindow(const std::string& caption, int left, int top, int width, int height,
                                       const TPixelFormatRequest* format) = 0;
    virtual std::string LastError() = 0;
    virtual void DestroyWindow(TWindowHandle window) = 0;
    virtual void SetWindowTitle(TWindowHandle window, const std::string& title) = 0;
    virtual void SetWindowBounds(TWindowHandle window, int left, int top, int width, int height) = 0;
    virtual TPoint WindowPosition(TWindowHandle window) = 0;
    virtual void ShowWindow(TWindowHandle window, bool visible) = 0;
    virtual void MinimizeWindow(TWindowHandle window) = 0;
    // Whether the window is on screen: shown and not minimised.
    virtual bool WindowOnScreen(TWindowHandle window) = 0;
    // One pointer the framework keeps with a window (its form).
    virtual void SetWindowData(TWindowHandle window, void* data) = 0;
    virtual void* WindowData(TWindowHandle window) = 0;

    // A modal error box with an OK button above owner, if any.
    virtual void ShowErrorBox(TWindowHandle owner, const std::string& text, const std::string& caption) = 0;
};

// Installs the window system (the caller keeps ownership); null uninstalls it.
void SetWindowSystem(TWindowSystem* system);
// The installed window system, or null.
TWindowSystem* WindowSystem();

} // namespace vornek
