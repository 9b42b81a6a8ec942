// The windowed control that shows a scene: it owns a scene buffer, creates the buffer's
// OpenGL context on its form's window when that window is made and releases it before the
// window goes, keeps the buffer's viewport at its own size, renders on every paint and
// repaints whenever the buffer reports a change. Its mouse events, Enabled and Hint are
// those every windowed control has.
#pragma once

#include <memory>

#include "GLSceneBuffer.h"
#include "Framework/Forms.h"

namespace vornek {

class TGLLibraryHold;

enum TVSyncMode : uint8_t { vsmSync, vsmNoSync };

// A control on a form that shows a scene through a camera: owns the scene buffer that draws
// into the form's window, and repaints when the buffer changes or is invalidated.
class TGLSceneViewer : public TWinControl {
public:
    // 100 x 100 pixels; probes for OpenGL once, here.
    explicit TGLSceneViewer(TComponent* owner);
    ~TGLSceneViewer() override;

    TGLSceneBuffer* Buffer() const { return buffer_.get(); }
    // Held by the buffer; cleared when the camera is destroyed.
    TGLCamera* Camera() const { return buffer_->Camera(); }
    void SetCamera(TGLCamera* value) { buffer_->SetCamera(value); }

    // Swap interval wanted; applied before the first frame of each context and after each
    // change, where the platform can set it.
    TVSyncMode VSync() const { return vsync_; }
    void SetVSync(TVSyncMode value);

    // Events kept in the buffer.
    void SetBeforeRender(TNotifyEvent value) { buffer_->BeforeRender = std::move(value); }
    void SetPostRender(TNotifyEvent value) { buffer_->PostRender = std::move(value); }
    void SetAfterRender(TNotifyEvent value) { buffer_->AfterRender = std::move(value); }

    // The camera's field of view, in degrees, across the smaller side of the control; not
    // stored: it follows the camera's focal length and the control's current size. 0
    // without a camera, and setting it then does nothing.
    float FieldOfView() const;
    void SetFieldOfView(float angle);

    // False when the platform offers no OpenGL: the viewer then never creates a context
    // and never renders.
    bool OpenGLAvailable() const { return openGLAvailable_; }
    bool MouseInControl() const { return mouseInControl_; }
    // Screen position of the client origin at the last paint.
    TPoint LastScreenPos() const { return lastScreenPos_; }

    TPixelFormatChain PixelFormatRequests() override;
    // Once the stored settings are read, the viewer asks for its window, so the context
    // exists before the form is first shown.
    void Loaded() override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void EraseBackground() override;
    void Paint() override;
    void Resize() override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    void BufferChanged();
    void BufferStructureChanged();
    void ApplyVSync();

    std::unique_ptr<TGLLibraryHold> library_;
    std::unique_ptr<TGLSceneBuffer> buffer_;
    TVSyncMode vsync_ = vsmNoSync;
    // The context has the interval vsync_ asks for.
    bool vsyncApplied_ = false;
    bool mouseInControl_ = false;
    bool openGLAvailable_ = false;
    TPoint lastScreenPos_{0, 0};
};

} // namespace vornek
