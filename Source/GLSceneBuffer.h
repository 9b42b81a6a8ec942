// The render target side of a scene: a buffer owns one OpenGL context, turns its settings
// into context options and per-frame state, and renders frames of its camera's scene. The
// non-visual viewers own such a buffer without a window; the memory viewer renders it
// off-screen and copies the picture into a texture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLMaterial.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "GLScene.h"
#include "GLSelection.h"
#include "Framework/Classes.h"
#include "Framework/PixelFormat.h"
#include "Framework/WindowTracking.h"

namespace vornek {

class TBitmap;
class TGLObjectEffect;
class TGLStateCache;
class TGLTexture;

enum TContextOption : uint8_t {
    roDoubleBuffer,
    roStencilBuffer,
    roRenderToWindow,
    roTwoSideLighting,
    roStereo,
    roDestinationAlpha,
    roNoColorBuffer,
    roNoColorBufferClear,
    roNoSwapBuffers
};
using TContextOptions = TEnumSet<TContextOption, uint16_t>;

enum TGLDepthPrecision : uint8_t { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLColorDepth : uint8_t { cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits, cdFloat128bits };
enum TGLShadeModel : uint8_t { smDefault, smSmooth, smFlat };

enum TFogMode : uint8_t { fmLinear, fmExp, fmExp2 };

// Fog settings a buffer applies when its fog is on.
class TGLFogEnvironment : public TGLUpdateAbleObject {
public:
    explicit TGLFogEnvironment(TPersistent* owner);
    TFogMode FogMode() const { return fogMode_; }
    void SetFogMode(TFogMode value);
    float FogStart() const { return fogStart_; }
    void SetFogStart(float value);
    float FogEnd() const { return fogEnd_; }
    void SetFogEnd(float value);
    float FogDensity() const { return fogDensity_; }
    void SetFogDensity(float value);
    const TVector& FogColor() const { return fogColor_; }
    void SetFogColor(const TVector& value);
    bool IsAtDefaultValues() const;
    // Sends the settings to OpenGL (the fog switch itself is the buffer's).
    void ApplyFog() const;
    void Assign(const TPersistent* source) override;

private:
    TFogMode fogMode_ = fmLinear;
    float fogStart_ = 10;
    float fogEnd_ = 1000;
    float fogDensity_ = 1;
    TVector fogColor_{0, 0, 0, 1};
};

// Renders frames of its camera's scene into the OpenGL context it owns, with its background,
// depth, fog and lighting settings; owned by a viewer, which it tells of every change. It
// fills the render record of each pass and is the scene's render target.
class TGLSceneBuffer : public TGLUpdateAbleObject, public TGLRenderTarget {
public:
    explicit TGLSceneBuffer(TPersistent* owner);
    ~TGLSceneBuffer() override;

    // Its context's state cache; none until CreateRC.
    TGLStateCache* StateCache() const;
    // None until CreateRC.
    TGLContext* RenderingContext() const override { return context_.get(); }

    // Matrices of the last frame, read back from OpenGL.
    const TMatrix& ProjectionMatrix() const { return projectionMatrix_; }
    const TMatrix& ModelViewMatrix() const { return modelViewMatrix_; }
    // The current model-view matrix itself, as the render record refers to it.
    TMatrix* ModelViewMatrixRef() { return &modelViewMatrix_; }
    const TMatrix& BaseProjectionMatrix() const { return baseProjectionMatrix_; }
    const TVector& CameraAbsolutePosition() const { return cameraAbsolutePosition_; }
    const TRectangle& ViewPort() const { return viewPort_; }
    int Width() const { return viewPort_.Width; }
    int Height() const { return viewPort_.Height; }

    // Settings that only need a repaint.
    bool FaceCulling() const { return faceCulling_; }
    void SetFaceCulling(bool value);
    bool FogEnable() const { return fogEnable_; }
    void SetFogEnable(bool value);
    bool Lighting() const { return lighting_; }
    void SetLighting(bool value);
    bool DepthTest() const override { return depthTest_; }
    void SetDepthTest(bool value);
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor value);
    float BackgroundAlpha() const { return backgroundAlpha_; }
    void SetBackgroundAlpha(float value);
    TGLColor* AmbientColor() const { return ambientColor_.get(); }
    void SetAmbientColor(const TGLColor* value);
    TGLShadeModel ShadeModel() const { return shadeModel_; }
    void SetShadeModel(TGLShadeModel value);
    TGLFogEnvironment* FogEnvironment() const { return fogEnvironment_.get(); }
    // Copies the settings and always signals.
    void SetFogEnvironment(const TGLFogEnvironment* value);

    // Settings of the context format: a change recreates the context (structural change).
    TContextOptions ContextOptions() const { return contextOptions_; }
    void SetContextOptions(TContextOptions value);
    TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TGLDepthPrecision DepthPrecision() const { return depthPrecision_; }
    void SetDepthPrecision(TGLDepthPrecision value);
    TGLColorDepth ColorDepth() const { return colorDepth_; }
    void SetColorDepth(TGLColorDepth value);
    int AccumBufferBits() const { return accumBufferBits_; }
    void SetAccumBufferBits(int value);

    int RenderDPI() const { return renderDPI_; }

    // Not owned; cleared when the camera is destroyed.
    TGLCamera* Camera() const { return camera_; }
    void SetCamera(TGLCamera* camera);
    // Field of view of the camera across the smaller viewport side (0 without a camera).
    float FieldOfView() const;
    void SetFieldOfView(float angle);

    // Frame statistics.
    int FrameCount() const { return frameCount_; }
    float LastFrameTime() const { return lastFrameTime_; }
    float FramesPerSecond() const { return framesPerSecond_; }
    void ResetFrameStats();
    // Counts the scene passes drawn by this buffer (frames, off-screen and selection
    // passes alike); never reset, so an object drawn twice in one pass can tell.
    uint64_t PassNumber() const { return passNumber_; }
    // A frame or a context creation is under way.
    bool Rendering() const { return rendering_; }

    // Applies the context settings to a context that is not created yet.
    void ConfigureContext(TGLContext& context);
    // The pixel formats a window for this buffer should try, most wanted first.
    TPixelFormatChain PixelFormatChain();
    // Creates the context on the window, or an off-screen one of the viewport's size.
    // Raises "Failed to create RenderingContext." when no context class is available.
    void CreateRC(TWindowHandle window, bool offscreen);
    void DestroyRC();
    // Viewport size (at least 1 x 1), applied to the context when there is one.
    void Resize(int width, int height);
    // Stores the rectangle as given, then signals.
    void SetViewPort(int left, int top, int width, int height);
    // Swap interval of the context (0 when there is none or it cannot tell).
    int SwapInterval();
    void SetSwapInterval(int interval);

    // Renders one frame of baseObject's subtree, or of the camera's whole scene.
    void Render(TGLBaseSceneObject* baseObject = nullptr);
    // The last frame rendered, as a 32-bit bitmap of the view's size (rows from the top, blue,
    // green, red and alpha bytes); empty without a context. Read from the colour buffer that
    // holds it: an off-screen buffer's own, or a window's front buffer once it was swapped
    // (where other windows cover that window, the covered pixels are undefined). Changes no
    // OpenGL state and may be called from PostRender or AfterRender too.
    std::unique_ptr<TBitmap> Snapshot();
    // Snapshot written as an opaque RGB PNG file (the colour buffer's alpha is left out).
    // Raises Exception naming the file and the reason when there is no frame or the file
    // cannot be written.
    void SaveSnapshot(const std::string& pngFileName);
    // The steps of a frame, for callers that render inside their own activation.
    void ApplyBufferStates();
    void ClearBuffers();
    void DrawScene(const TRectangle& viewport, int dpi, TGLBaseSceneObject* baseObject, TDrawState drawState);
    void PrepareView(const TRectangle& viewport, int dpi);

    // Window coordinates (origin bottom-left) and depth of a world point; unchanged
    // without a camera.
    TVector WorldToScreen(const TVector& point) const;
    // In place; each w becomes 1.
    void WorldToScreen(TVector* points, int count) const;
    // Depth buffer value at window position (x, y from the top); 0 without a camera.
    float PixelDepth(int x, int y);

    // The objects drawn in the size x size pixel square centred on window pixel (x, y from the
    // top), nearest first, found by a selection pass of the camera's scene. The pass draws
    // nothing on screen, counts no frame and leaves the matrices of the last frame as they
    // were. Empty without a context, without a camera in a scene, or during a frame.
    TGLPickList PickObjects(int x, int y, int size = 5);
    // The nearest object of PickObjects, or none.
    TGLBaseSceneObject* PickedObject(int x, int y, int size = 5);
    // The name table of the selection pass under way; none outside one.
    TGLSelectionNames* SelectionNames() const override { return selectionNames_.get(); }

    // The current model-view matrix is stacked and matrix becomes current.
    void PushModelViewMatrix(const TMatrix& matrix) override;
    // Fails an assertion "Unbalanced PopModelViewMatrix" on an empty stack.
    void PopModelViewMatrix() override;

    // Copies pixels of this buffer's context into the texture: the first copy defines the
    // texture's size from the read pixels, later ones replace a rectangle of it.
    void CopyToTexture(TGLTexture* texture, int xSrc, int ySrc, int width, int height, int xDest, int yDest,
                       int target = 0, bool forceUpload = false);

    // After effects queued during the pass, rendered once the tree has been drawn.
    void AddAfterRenderEffect(TGLObjectEffect* effect) override { afterRenderEffects_.push_back(effect); }
    const std::vector<TGLObjectEffect*>& AfterRenderEffects() const { return afterRenderEffects_; }
    void ClearAfterRenderEffects() { afterRenderEffects_.clear(); }

    // The render record of a pass over the scene for this buffer, as the scene's render pass
    // takes it: zero-filled, then filled from the scene, this buffer, its camera and the
    // OpenGL matrices current now (the camera's view and projection).
    TRenderContextInfo PassRecord(TGLScene& scene, TDrawState drawState);

    // Fires OnChange unless a frame is under way.
    void SignalChange(TObject* Sender) override;
    void SignalStructuralChange();

    TNotifyEvent OnChange;
    TNotifyEvent OnStructuralChange;
    TNotifyEvent BeforeRender;
    TNotifyEvent ViewerBeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;
    TDirectRenderEvent InitiateRendering;
    TDirectRenderEvent WrapUpRendering;
    // Called at the end of ConfigureContext, before the context is created.
    TNotifyEvent OnPrepareGLContext;

private:
    // The scene's side of the buffer, reached through TGLRenderTarget only.
    TGLSceneBuffer* SceneBuffer() override { return this; }
    void SetRegisteredScene(TGLScene* scene) override { scene_ = scene; }
    void SceneChanged(TObject* sender) override { SignalChange(sender); }
    // InitiateRendering, after which the state cache forgets what it believed.
    void InitiatePass(TRenderContextInfo& rci) override;
    // The queued after effects, then WrapUpRendering (and the cache forgets again).
    void WrapUpPass(TRenderContextInfo& rci) override;
    float CameraDepthOfView() const override;

    class TCameraWatch;
    void CameraDestroyed();
    // Registers the buffer with its camera's scene and brings the camera's matrix up to date.
    void AttachToCameraScene();

    std::unique_ptr<TGLContext> context_;
    std::vector<TGLObjectEffect*> afterRenderEffects_;
    TMatrix projectionMatrix_{};
    TMatrix modelViewMatrix_{};
    TMatrix baseProjectionMatrix_{};
    TVector cameraAbsolutePosition_{};
    TRectangle viewPort_{};
    // The context renders into an off-screen buffer of its own, which no swap replaces.
    bool offscreenContext_ = false;
    bool faceCulling_ = true;
    bool fogEnable_ = false;
    bool lighting_ = true;
    bool depthTest_ = true;
    TColor backgroundColor_;
    float backgroundAlpha_ = 1;
    std::unique_ptr<TGLColor> ambientColor_;
    TGLAntiAliasing antiAliasing_ = aaDefault;
    TGLDepthPrecision depthPrecision_ = dpDefault;
    TGLColorDepth colorDepth_ = cdDefault;
    TContextOptions contextOptions_{roDoubleBuffer, roRenderToWindow};
    TGLShadeModel shadeModel_ = smDefault;
    int renderDPI_ = 96;
    std::unique_ptr<TGLFogEnvironment> fogEnvironment_;
    int accumBufferBits_ = 0;
    TGLCamera* camera_ = nullptr;
    std::unique_ptr<TCameraWatch> cameraWatch_;
    // The scene this buffer is registered with; kept by the scene.
    TGLScene* scene_ = nullptr;
    int32_t frameCount_ = 0;
    uint64_t passNumber_ = 0;
    uint64_t firstPerfCounter_ = 0;
    float lastFrameTime_ = 0;
    float framesPerSecond_ = 0;
    bool rendering_ = false;
    std::vector<TMatrix> modelViewStack_;
    // While a selection pass runs: its names, and the pick region (centre in OpenGL's window
    // coordinates, then width and height) that PrepareView puts before the camera's projection.
    std::unique_ptr<TGLSelectionNames> selectionNames_;
    std::array<double, 4> pickRegion_{};
};

// A viewer without a window: owns a buffer and renders it somewhere other than the screen.
class TGLNonVisualViewer : public TComponent {
public:
    explicit TGLNonVisualViewer(TComponent* owner);
    ~TGLNonVisualViewer() override;

    TGLSceneBuffer* Buffer() const { return buffer_.get(); }
    TGLCamera* Camera() const { return buffer_->Camera(); }
    void SetCamera(TGLCamera* value) { buffer_->SetCamera(value); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Values below 1 become 1; a change makes the next Render recreate the context.
    void SetWidth(int value);
    void SetHeight(int value);
    void SetBeforeRender(TNotifyEvent value) { buffer_->BeforeRender = std::move(value); }
    void SetPostRender(TNotifyEvent value) { buffer_->PostRender = std::move(value); }
    void SetAfterRender(TNotifyEvent value) { buffer_->AfterRender = std::move(value); }

    virtual void Render(TGLBaseSceneObject* baseObject = nullptr) = 0;
    // The whole picture into the texture.
    virtual void CopyToTexture(TGLTexture* texture);
    void CopyToTexture(TGLTexture* texture, int xSrc, int ySrc, int width, int height, int xDest, int yDest);

protected:
    virtual void BufferChanged(TObject* Sender) { (void)Sender; }
    // Drops the context so the next Render makes it again.
    virtual void BufferStructureChanged(TObject* Sender);
    virtual void PrepareGLContext() {}
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TGLSceneBuffer> buffer_;
    int width_ = 256;
    int height_ = 256;
};

// A viewer without a window: renders its camera's scene into an off-screen context of
// Width x Height, with no display needed (where none answers, the SDL backend renders on
// SDL's off-screen driver by itself). After Render() the frame is in the buffer:
//
//     #include <vornek/Framework/Graphics.h>  // TBitmap
//     #include <vornek/GLSceneBuffer.h>
//
//     TGLMemoryViewer viewer(nullptr);
//     viewer.SetWidth(320);
//     viewer.SetHeight(240);
//     viewer.SetCamera(camera);
//     viewer.Render();
//     std::unique_ptr<TBitmap> frame = viewer.Buffer()->Snapshot(); // 32-bit, rows from the top
//     viewer.Buffer()->SaveSnapshot("frame.png");                    // or straight to a PNG file
class TGLMemoryViewer : public TGLNonVisualViewer {
public:
    explicit TGLMemoryViewer(TComponent* owner);
    void Render(TGLBaseSceneObject* baseObject = nullptr) override;
};

} // namespace vornek
