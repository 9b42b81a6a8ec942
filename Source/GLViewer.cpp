#include "GLViewer.h"

#include <algorithm>

#include "GLContext.h"
#include "GLExtensions.h"
#include "GLLibrary.h"

namespace vornek {

TGLSceneViewer::TGLSceneViewer(TComponent* owner)
    : TWinControl(owner),
      library_(std::make_unique<TGLLibraryHold>()),
      buffer_(std::make_unique<TGLSceneBuffer>(this)),
      openGLAvailable_(library_->Loaded())
{
    SetBounds(0, 0, 100, 100);
    buffer_->OnChange = [this](TObject*) { BufferChanged(); };
    buffer_->OnStructuralChange = [this](TObject*) { BufferStructureChanged(); };
    buffer_->ViewerBeforeRender = [this](TObject*) { ApplyVSync(); };
}

TGLSceneViewer::~TGLSceneViewer()
{
    // The base destructor can no longer reach DestroyWnd: the context goes here.
    DestroyHandle();
    buffer_.reset();
}

float TGLSceneViewer::FieldOfView() const
{
    const TGLCamera* camera = Camera();
    return camera ? camera->FieldOfViewFor(static_cast<float>(std::min(Width(), Height()))) : 0;
}

void TGLSceneViewer::SetFieldOfView(float angle)
{
    if (TGLCamera* camera = Camera())
        camera->SetFieldOfViewFor(static_cast<float>(std::min(Width(), Height())), angle);
}

TPixelFormatChain TGLSceneViewer::PixelFormatRequests()
{
    return openGLAvailable_ ? buffer_->PixelFormatChain() : TPixelFormatChain{};
}

void TGLSceneViewer::Loaded()
{
    TWinControl::Loaded();
    HandleNeeded();
}

void TGLSceneViewer::CreateWnd()
{
    if (!openGLAvailable_)
        return;
    buffer_->Resize(Width(), Height());
    vsyncApplied_ = false;
    buffer_->CreateRC(Handle(), false);
}

void TGLSceneViewer::DestroyWnd() { buffer_->DestroyRC(); }

void TGLSceneViewer::EraseBackground()
{
    // The frame covers the whole control: nothing to erase under OpenGL.
    if (!openGLAvailable_)
        TWinControl::EraseBackground();
}

void TGLSceneViewer::Paint()
{
    const TPoint screenPos = ClientToScreen(TPoint{0, 0});
    if (screenPos != lastScreenPos_) {
        // Some drivers lose the viewport when the window moves: have it applied again.
        if (buffer_->RenderingContext()) {
            const LPARAM size = (static_cast<LPARAM>(Height() & 0xFFFF) << 16) | (Width() & 0xFFFF);
            PostMessage(this, WM_SIZE, SIZE_RESTORED, size);
        }
        lastScreenPos_ = screenPos;
    }
    if (openGLAvailable_ && Width() > 0 && Height() > 0)
        buffer_->Render();
}

void TGLSceneViewer::Resize() { buffer_->Resize(Width(), Height()); }

void TGLSceneViewer::MouseEnter()
{
    mouseInControl_ = true;
    TWinControl::MouseEnter();
}

void TGLSceneViewer::MouseLeave()
{
    mouseInControl_ = false;
    TWinControl::MouseLeave();
}

void TGLSceneViewer::BufferChanged()
{
    // A frame must not schedule the next one from its own rendering.
    if (!buffer_->Rendering())
        Invalidate();
}

void TGLSceneViewer::BufferStructureChanged() { RecreateWnd(); }

void TGLSceneViewer::SetVSync(TVSyncMode value)
{
    if (value == vsync_)
        return;
    vsync_ = value;
    vsyncApplied_ = false;
}

void TGLSceneViewer::ApplyVSync()
{
    // Asking the driver before every frame costs a context switch each time.
    if (vsyncApplied_ || !CurrentGLExtensions().PlatformSwapControl)
        return;
    vsyncApplied_ = true;
    const int wanted = vsync_ == vsmSync ? 1 : 0;
    if (buffer_->SwapInterval() != wanted)
        buffer_->SetSwapInterval(wanted);
}

} // namespace vornek
