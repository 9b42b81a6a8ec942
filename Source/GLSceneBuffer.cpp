/*
 * Owns an OpenGL context and draws a camera's scene into it, as frames, as selection passes for
 * picking, and as pixels read back into bitmaps or textures. CreateRC must come before Render can
 * do anything; Render and PickObjects then activate the context and go through DrawScene, which
 * sets view, lights and fog and hands the scene a pass record. These paths share rendering_, which
 * blocks nested passes and silences OnChange. Options that shape the context raise a structural
 * change instead, which the viewers at the end answer by dropping the context.
 */
#include "GLSceneBuffer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLSceneBehaviours.h"
#include "GLState.h"
#include "GLTexture.h"
#include "FileFormats/PNGPicture.h"
#include "Framework/Graphics.h"
#include "Framework/Messages.h"
#include "XOpenGL.h"

namespace vornek {

namespace {

// Runs body inside one activation of context, deactivating also when body raises.
template <class Body>
void WithActiveContext(TGLContext& context, Body body)
{
    context.Activate();
    try {
        body();
    } catch (...) {
        context.Deactivate();
        throw;
    }
    context.Deactivate();
}

int64_t PerformanceCounter()
{
    int64_t count = 0;
    QueryPerformanceCounter(&count);
    return count;
}

bool IsCubeMapFace(GLenum target)
{
    // The six face constants are consecutive in OpenGL, so a range test covers them all.
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

} // namespace

// TGLFogEnvironment

TGLFogEnvironment::TGLFogEnvironment(TPersistent* owner) : TGLUpdateAbleObject(owner) {}

void TGLFogEnvironment::SetFogMode(TFogMode value)
{
    if (StoreChanged(fogMode_, value))
        SignalChange(this);
}

void TGLFogEnvironment::SetFogStart(float value)
{
    if (StoreChanged(fogStart_, value))
        SignalChange(this);
}

void TGLFogEnvironment::SetFogEnd(float value)
{
    if (StoreChanged(fogEnd_, value))
        SignalChange(this);
}

void TGLFogEnvironment::SetFogDensity(float value)
{
    if (StoreChanged(fogDensity_, value))
        SignalChange(this);
}

void TGLFogEnvironment::SetFogColor(const TVector& value)
{
    fogColor_ = value;
    SignalChange(this);
}

bool TGLFogEnvironment::IsAtDefaultValues() const
{
    // A fresh object supplies the defaults, so they are not repeated here; a new property has to
    // join this comparison, and Assign as well.
    const TGLFogEnvironment defaults(nullptr);
    return fogMode_ == defaults.fogMode_ && fogStart_ == defaults.fogStart_ && fogEnd_ == defaults.fogEnd_ &&
           fogDensity_ == defaults.fogDensity_ && fogColor_ == defaults.fogColor_;
}

void TGLFogEnvironment::ApplyFog() const
{
    // Indexed by fogMode_, so the order must match that of TFogMode. These calls go to the active
    // context, and DrawScene makes them only while fogEnable_ is set.
    static const GLint modes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
    glFogi(GL_FOG_MODE, modes[fogMode_]);
    glFogf(GL_FOG_START, fogStart_);
    glFogf(GL_FOG_END, fogEnd_);
    glFogf(GL_FOG_DENSITY, fogDensity_);
    glFogfv(GL_FOG_COLOR, fogColor_.data());
}

void TGLFogEnvironment::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLFogEnvironment*>(source)) {
        fogMode_ = src->fogMode_;
        fogStart_ = src->fogStart_;
        fogEnd_ = src->fogEnd_;
        fogDensity_ = src->fogDensity_;
        fogColor_ = src->fogColor_;
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

// Hears of the destruction of the buffer's camera.
class TGLSceneBuffer::TCameraWatch : public TComponent {
public:
    explicit TCameraWatch(TGLSceneBuffer& buffer) : TComponent(nullptr), buffer_(buffer) {}

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        // The buffer holds a plain pointer to its camera, so it has to let go before the camera's
        // memory does.
        if (operation == opRemove && component == buffer_.camera_)
            buffer_.CameraDestroyed();
        TComponent::Notification(component, operation);
    }

private:
    TGLSceneBuffer& buffer_;
};

// TGLSceneBuffer

TGLSceneBuffer::TGLSceneBuffer(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      backgroundColor_(clBtnFace),
      ambientColor_(std::make_unique<TGLColor>(this, TVector{0.2f, 0.2f, 0.2f, 1})),
      fogEnvironment_(std::make_unique<TGLFogEnvironment>(this)),
      cameraWatch_(std::make_unique<TCameraWatch>(*this))
{
}

TGLSceneBuffer::~TGLSceneBuffer()
{
    // No events from here on: the owner may be half destroyed already.
    DestroyRC();
    // DestroyRC returns early when there is no context, so the scene is told here as well.
    if (scene_)
        scene_->RemoveBuffer(this);
    // The watch must stop listening to a camera that lives on, since it holds a reference to this
    // buffer.
    if (camera_)
        cameraWatch_->RemoveFreeNotification(camera_);
    camera_ = nullptr;
    cameraWatch_.reset();
}

void TGLSceneBuffer::SetFaceCulling(bool value)
{
    if (StoreChanged(faceCulling_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetFogEnable(bool value)
{
    if (StoreChanged(fogEnable_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetLighting(bool value)
{
    if (StoreChanged(lighting_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetDepthTest(bool value)
{
    if (StoreChanged(depthTest_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetBackgroundColor(TColor value)
{
    if (StoreChanged(backgroundColor_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetBackgroundAlpha(float value)
{
    if (StoreChanged(backgroundAlpha_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetAmbientColor(const TGLColor* value) { ambientColor_->Assign(value); }

void TGLSceneBuffer::SetShadeModel(TGLShadeModel value)
{
    if (StoreChanged(shadeModel_, value))
        SignalChange(this);
}

void TGLSceneBuffer::SetFogEnvironment(const TGLFogEnvironment* value)
{
    fogEnvironment_->Assign(value);
    SignalChange(this);
}

void TGLSceneBuffer::SetContextOptions(TContextOptions value)
{
    // ConfigureContext reads this when a context is created, so a change calls for a new context
    // rather than a redraw. The same goes for the setters down to SetAccumBufferBits.
    if (StoreChanged(contextOptions_, value))
        SignalStructuralChange();
}

void TGLSceneBuffer::SetAntiAliasing(TGLAntiAliasing value)
{
    if (StoreChanged(antiAliasing_, value))
        SignalStructuralChange();
}

void TGLSceneBuffer::SetDepthPrecision(TGLDepthPrecision value)
{
    if (StoreChanged(depthPrecision_, value))
        SignalStructuralChange();
}

void TGLSceneBuffer::SetColorDepth(TGLColorDepth value)
{
    if (StoreChanged(colorDepth_, value))
        SignalStructuralChange();
}

void TGLSceneBuffer::SetAccumBufferBits(int value)
{
    if (StoreChanged(accumBufferBits_, value))
        SignalStructuralChange();
}

void TGLSceneBuffer::SetCamera(TGLCamera* camera)
{
    if (camera_ == camera)
        return;
    // The buffer leaves the old camera's scene first; AttachToCameraScene joins the new one at the
    // next Render or pick.
    if (camera_) {
        if (scene_)
            scene_->RemoveBuffer(this);
        cameraWatch_->RemoveFreeNotification(camera_);
        camera_ = nullptr;
    }
    // A camera outside a scene is not taken: the buffer is then left with no camera.
    if (camera && camera->Scene()) {
        camera_ = camera;
        cameraWatch_->FreeNotification(camera_);
        camera_->TransformationChanged();
    }
    SignalChange(this);
}

void TGLSceneBuffer::CameraDestroyed()
{
    // Unlike SetCamera, this makes no call on the camera, which is being destroyed, and signals no
    // change.
    camera_ = nullptr;
    if (scene_)
        scene_->RemoveBuffer(this);
}

float TGLSceneBuffer::FieldOfView() const
{
    if (!camera_)
        return 0;
    return camera_->FieldOfViewFor(static_cast<float>(std::min(viewPort_.Width, viewPort_.Height)));
}

void TGLSceneBuffer::SetFieldOfView(float angle)
{
    if (camera_)
        camera_->SetFieldOfViewFor(static_cast<float>(std::min(viewPort_.Width, viewPort_.Height)), angle);
}

void TGLSceneBuffer::ResetFrameStats()
{
    // With frameCount_ at 0 the next Render takes a new start time. Until then Snapshot returns an
    // empty bitmap outside rendering, since it sees no frame.
    framesPerSecond_ = 0;
    frameCount_ = 0;
    firstPerfCounter_ = 0;
}

void TGLSceneBuffer::ConfigureContext(TGLContext& context)
{
    const TContextOptions& o = contextOptions_;
    TGLContextFlags flags = 0;
    if (o.Contains(roDoubleBuffer))
        flags |= cfDoubleBuffered;
    if (o.Contains(roStereo))
        flags |= cfStereo;
    context.SetContextFlags(flags);
    // Both tables are indexed by enum values, so their order must match the enums: a colorDepth_
    // of 2 asks for 16 bits. roNoColorBuffer overrides the table with 0.
    static const int colorBits[] = {24, 8, 16, 24, 64, 128};
    context.SetColorBitCount(o.Contains(roNoColorBuffer) ? 0 : colorBits[colorDepth_]);
    static const int depthBits[] = {24, 16, 24, 32};
    context.SetDepthBitCount(depthBits[depthPrecision_]);
    context.SetStencilBitCount(o.Contains(roStencilBuffer) ? 8 : 0);
    context.SetAlphaBitCount(o.Contains(roDestinationAlpha) ? 8 : 0);
    context.SetAccumBitCount(accumBufferBits_);
    context.SetAuxBufferCount(0);
    context.SetAntiAliasing(antiAliasing_);
    if (OnPrepareGLContext)
        OnPrepareGLContext(this);
}

TPixelFormatChain TGLSceneBuffer::PixelFormatChain()
{
    // A temporary context is configured just to be asked for its formats; context_ is not touched.
    std::unique_ptr<TGLContext> context = ContextManager() ? ContextManager()->NewContext() : nullptr;
    if (!context)
        return {};
    ConfigureContext(*context);
    return context->PixelFormatChain();
}

void TGLSceneBuffer::CreateRC(TWindowHandle window, bool offscreen)
{
    // The old context goes first, so when no new one can be had the buffer is left without any.
    DestroyRC();
    TRestoreValue guard(rendering_, true);
    std::unique_ptr<TGLContext> context = ContextManager() ? ContextManager()->NewContext() : nullptr;
    if (!context)
        throw Exception("Failed to create RenderingContext.");
    ConfigureContext(*context);
    if (offscreen)
        context->CreateOffscreen(viewPort_.Width, viewPort_.Height);
    else
        context->CreateOnDevice(window);
    // Stored before the first activation because ApplyBufferStates works on context_.
    context_ = std::move(context);
    offscreenContext_ = offscreen;
    WithActiveContext(*context_, [this] {
        if (!CurrentGLExtensions().VERSION_1_1)
            throw EOpenGLError("Need at least OpenGL version 1.1");
        glViewport(0, 0, viewPort_.Width, viewPort_.Height);
        ApplyBufferStates();
        const TVector c = WinColorToVector(backgroundColor_, 1);
        glClearColor(c[0], c[1], c[2], 1);
    });
}

void TGLSceneBuffer::DestroyRC()
{
    if (!context_)
        return;
    // The scene forgets this buffer (and its context) before the context goes.
    if (scene_)
        scene_->RemoveBuffer(this);
    context_.reset();
}

void TGLSceneBuffer::Resize(int width, int height)
{
    // Sides are kept at 1 or more: 0 by 480 becomes 1 by 480. No change is signalled, unlike in
    // SetViewPort.
    viewPort_.Width = width > 0 ? width : 1;
    viewPort_.Height = height > 0 ? height : 1;
    if (context_)
        WithActiveContext(*context_, [this] { glViewport(0, 0, viewPort_.Width, viewPort_.Height); });
}

void TGLSceneBuffer::SetViewPort(int left, int top, int width, int height)
{
    viewPort_ = {left, top, width, height};
    SignalChange(this);
}

int TGLSceneBuffer::SwapInterval()
{
    return context_ ? context_->SwapInterval() : 0;
}

void TGLSceneBuffer::SetSwapInterval(int interval)
{
    if (context_)
        context_->SetSwapInterval(interval);
}

void TGLSceneBuffer::SignalChange(TObject* Sender)
{
    (void)Sender;
    // Changes made by handlers during a pass would otherwise ask for another redraw from within
    // it.
    if (!rendering_ && OnChange)
        OnChange(this);
}

void TGLSceneBuffer::SignalStructuralChange()
{
    if (OnStructuralChange)
        OnStructuralChange(this);
}

TGLStateCache* TGLSceneBuffer::StateCache() const { return context_ ? &context_->StateCache() : nullptr; }

void TGLSceneBuffer::ApplyBufferStates()
{
    auto setState = [this](TGLState state, bool on) {
        // Cache and OpenGL are set together, so they agree even when the cache was stale.
        if (on) {
            context_->StateCache().Enable(state);
            glEnable(GLStateCapability(state));
        } else {
            context_->StateCache().Disable(state);
            glDisable(GLStateCapability(state));
        }
    };
    // Needs context_ to be set and active. It runs at context creation and before each frame and
    // pick pass, so these states do not depend on what earlier drawing left.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor_->AsAddress());
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, contextOptions_.Contains(roTwoSideLighting) ? 1 : 0);
    setState(stNormalize, true);
    setState(stDepthTest, depthTest_);
    setState(stCullFace, faceCulling_);
    setState(stLighting, lighting_);
    setState(stFog, fogEnable_);
    GLint blueBits = 0;
    glGetIntegerv(GL_BLUE_BITS, &blueBits);
    // Dithering helps only where colours are coarse: 5 blue bits turn it on, 8 turn it off.
    setState(stDither, blueBits < 8);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    switch (shadeModel_) {
    case smDefault:
    case smSmooth:
        glShadeModel(GL_SMOOTH);
        break;
    case smFlat:
        glShadeModel(GL_FLAT);
        break;
    default:
        VORNEK_ASSERT(false);
    }
}

void TGLSceneBuffer::ClearBuffers()
{
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (!contextOptions_.Contains(roNoColorBuffer) && !contextOptions_.Contains(roNoColorBufferClear))
        mask |= GL_COLOR_BUFFER_BIT;
    if (contextOptions_.Contains(roStencilBuffer))
        mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void TGLSceneBuffer::AttachToCameraScene()
{
    if (!camera_ || !camera_->Scene())
        return;
    camera_->AbsoluteMatrix();
    // A buffer belongs to one scene at a time: when the camera's scene has changed, the old one
    // lets go before the new one takes it.
    if (scene_ && scene_ != camera_->Scene())
        scene_->RemoveBuffer(this);
    camera_->Scene()->AddBuffer(this);
}

void TGLSceneBuffer::Render(TGLBaseSceneObject* baseObject)
{
    // A handler that calls Render during a pass, or a call before CreateRC, returns quietly
    // without AfterRender.
    if (rendering_ || !context_)
        return;
    const TVector c = WinColorToVector(backgroundColor_, backgroundAlpha_);
    // Taken before the context is activated and compared with a count after the swap, so the frame
    // time includes both.
    const int64_t t0 = PerformanceCounter();
    AttachToCameraScene();
    {
        TRestoreValue guard(rendering_, true);
        WithActiveContext(*context_, [&] {
            // The first frame after a reset starts the clock for the average rate.
            if (frameCount_ == 0)
                firstPerfCounter_ = PerformanceCounter();
            renderDPI_ = 96;
            // Drops errors left by earlier code, so that the checks below report only this
            // frame's.
            ClearOpenGLError();
            ApplyBufferStates();
            glClearColor(c[0], c[1], c[2], c[3]);
            ClearBuffers();
            CheckOpenGLError();
            DrawScene(viewPort_, renderDPI_, baseObject, dsRendering);
            CheckOpenGLError();
            if (!contextOptions_.Contains(roNoSwapBuffers))
                context_->SwapFrame();
            ++frameCount_;
            const int64_t t1 = PerformanceCounter();
            int64_t frequency = 0;
            QueryPerformanceFrequency(&frequency);
            if (frequency > 0) {
                // Ticks over ticks per second give seconds: 160000 ticks at 10000000 per second
                // are 0.016 s. The rate is an average since the last reset: 60 frames in 5000000
                // such ticks give 120 per second.
                lastFrameTime_ = static_cast<float>(static_cast<double>(t1 - t0) / static_cast<double>(frequency));
                if (t1 - firstPerfCounter_ > 0)
                    framesPerSecond_ = static_cast<float>(static_cast<double>(frameCount_) *
                                                          static_cast<double>(frequency) /
                                                          static_cast<double>(t1 - firstPerfCounter_));
            }
            CheckOpenGLError();
        });
    }
    // Outside the guard, so rendering_ is back to false and a handler may call Snapshot, change
    // the buffer or render again.
    if (AfterRender)
        AfterRender(this);
}

std::unique_ptr<TBitmap> TGLSceneBuffer::Snapshot()
{
    auto bitmap = std::make_unique<TBitmap>();
    // Without a frame to read, the caller gets an empty bitmap and no error. Inside the first pass
    // frameCount_ is still 0, so rendering_ is accepted too.
    if (!context_ || !context_->IsCreated() || (frameCount_ == 0 && !rendering_) || viewPort_.Width <= 0 ||
        viewPort_.Height <= 0)
        return bitmap;
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(viewPort_.Width, viewPort_.Height);
    const bool swapped = !offscreenContext_ && contextOptions_.Contains(roDoubleBuffer) &&
                         !contextOptions_.Contains(roNoSwapBuffers);
    std::vector<uint8_t> rows(static_cast<size_t>(viewPort_.Width) * static_cast<size_t>(viewPort_.Height) * 4);
    WithActiveContext(*context_, [&] {
        // Saved so that later reads by other code find the settings they left. They are put back
        // before CheckOpenGLError, which may raise.
        GLint readBuffer = 0, packAlignment = 0, packRowLength = 0;
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        // After a swap the back buffer's content is undefined; the front one shows the frame.
        if (swapped && !rendering_)
            glReadBuffer(GL_FRONT);
        // Rows are packed without padding or a foreign row length, to match the size of rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(viewPort_.Left, viewPort_.Top, viewPort_.Width, viewPort_.Height, GL_BGRA, GL_UNSIGNED_BYTE,
                     rows.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
        glReadBuffer(static_cast<GLenum>(readBuffer));
        CheckOpenGLError();
    });
    // OpenGL reads from the bottom row up; bitmaps count rows from the top.
    const size_t stride = static_cast<size_t>(viewPort_.Width) * 4;
    // For a height of 3, bitmap row 0 takes the read row 2, row 1 takes 1 and row 2 takes 0.
    for (int y = 0; y < viewPort_.Height; ++y)
        std::memcpy(bitmap->ScanLine(y), rows.data() + stride * static_cast<size_t>(viewPort_.Height - 1 - y), stride);
    return bitmap;
}

void TGLSceneBuffer::SaveSnapshot(const std::string& pngFileName)
{
    const std::unique_ptr<TBitmap> bitmap = Snapshot();
    if (bitmap->Empty())
        throw Exception("cannot write " + pngFileName + ": the buffer has no frame");
    SaveBitmapAsPNG(*bitmap, pngFileName);
}

TGLPickList TGLSceneBuffer::PickObjects(int x, int y, int size)
{
    if (rendering_ || !context_ || !camera_ || !camera_->Scene())
        return {};
    AttachToCameraScene();
    // A size of 0 or less becomes 1. In a view 100 rows high, x = 10 and y = 0 give the centre
    // (10.5, 99.5).
    size = std::max(size, 1);
    // Window rows count from the top, OpenGL rows from the bottom; the region is centred on
    // the middle of the pixel.
    pickRegion_ = {x + 0.5, viewPort_.Height - 1 - y + 0.5, static_cast<double>(size), static_cast<double>(size)};
    // The pass below overwrites these through PrepareView. They are put back so that WorldToScreen
    // keeps answering for the view before the pick.
    const TMatrix projection = projectionMatrix_, modelView = modelViewMatrix_,
                  baseProjection = baseProjectionMatrix_;
    const TVector cameraPosition = cameraAbsolutePosition_;
    auto restore = [&] {
        // PrepareView applies the pick matrix as long as this is set, so leaving it would narrow
        // later frames to the pick region.
        selectionNames_.reset();
        projectionMatrix_ = projection;
        modelViewMatrix_ = modelView;
        baseProjectionMatrix_ = baseProjection;
        cameraAbsolutePosition_ = cameraPosition;
    };

    TGLPickList result;
    TRestoreValue guard(rendering_, true);
    try {
        WithActiveContext(*context_, [&] {
            ClearOpenGLError();
            // Every primitive in the region is a hit; a buffer too small for them all is
            // reported as an overflow, and the pass runs again with a larger one.
            std::vector<GLuint> hits(1024);
            constexpr size_t MaxHitWords = size_t(1) << 22;
            for (;;) {
                // Names start afresh on each try, since the whole scene is drawn again.
                selectionNames_ = std::make_unique<TGLSelectionNames>();
                // OpenGL wants the buffer before it enters selection mode. In that mode nothing
                // reaches the colour or depth buffer, so there is no clear and no swap here.
                glSelectBuffer(static_cast<GLsizei>(hits.size()), hits.data());
                glRenderMode(GL_SELECT);
                glInitNames();
                // The name stack needs one entry, because glLoadName fails on an empty stack.
                glPushName(0);
                try {
                    ApplyBufferStates();
                    DrawScene(viewPort_, renderDPI_, nullptr, dsPicking);
                } catch (...) {
                    // Back to normal mode also on a raise, or later frames would draw nothing.
                    glRenderMode(GL_RENDER);
                    throw;
                }
                // Leaving selection mode returns the number of hits, or a negative value when the
                // buffer overflowed.
                const GLint count = glRenderMode(GL_RENDER);
                if (count >= 0) {
                    result = selectionNames_->ReadHits(hits.data(), hits.size(), count);
                    break;
                }
                // Sizes go 1024, 4096 and on to 4194304 words. If that overflows too, the result
                // stays empty.
                if (hits.size() >= MaxHitWords)
                    break;
                hits.resize(hits.size() * 4);
            }
            CheckOpenGLError();
        });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

TGLBaseSceneObject* TGLSceneBuffer::PickedObject(int x, int y, int size)
{
    const TGLPickList picked = PickObjects(x, y, size);
    return picked.empty() ? nullptr : picked.front().Object;
}

void TGLSceneBuffer::DrawScene(const TRectangle& viewport, int dpi, TGLBaseSceneObject* baseObject,
                               TDrawState drawState)
{
    ++passNumber_;
    // Comes before the handlers, which can then project points with this pass's matrices, and
    // before the lights, whose positions OpenGL transforms by the model view matrix current when
    // they are set.
    PrepareView(viewport, dpi);
    SetTexCoordRouting(mtcmNull);
    SetTexCoordRouting(mtcmMain);
    if (ViewerBeforeRender)
        ViewerBeforeRender(this);
    if (BeforeRender)
        BeforeRender(this);
    if (camera_ && camera_->Scene()) {
        TGLScene* scene = camera_->Scene();
        GLint maxLights = 0;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        scene->SetupLights(maxLights, context_->StateCache());
        // fogEnable_ is read again here because a BeforeRender handler may have changed it since
        // ApplyBufferStates.
        context_->StateCache().SetEnabled(stFog, fogEnable_);
        if (fogEnable_)
            fogEnvironment_->ApplyFog();
        // Effects queued by the previous pass must not be drawn again; this pass's queue fills
        // while the scene renders.
        ClearAfterRenderEffects();
        TRenderContextInfo rci = PassRecord(*scene, drawState);
        scene->RenderPass(rci, baseObject);
    }
    if (PostRender)
        PostRender(this);
    // Each PushModelViewMatrix needs its pop by now; a leftover would carry into the next pass.
    VORNEK_ASSERT_MSG(modelViewStack_.empty(), "Unbalance Push/PopModelViewMatrix.");
}

TRenderContextInfo TGLSceneBuffer::PassRecord(TGLScene& scene, TDrawState drawState)
{
    TRenderContextInfo rci{};
    rci.Scene = &scene;
    rci.Buffer = this;
    // The buffer is also the target, which is how after effects queued by RenderPostEffects reach
    // WrapUpPass.
    rci.Target = this;
    rci.ObjectsSorting = scene.ObjectsSorting();
    rci.VisibilityCulling = scene.VisibilityCulling();
    rci.BufferFaceCulling = faceCulling_;
    rci.DrawState = drawState;
    rci.AmbientColor = ambientColor_->Color();
    rci.CameraPosition = cameraAbsolutePosition_;
    if (camera_) {
        rci.CameraDirection = V4Normalize3(camera_->LastDirection());
        rci.CameraDirection[3] = 0;
        const TAffineVector dir = V3Make(rci.CameraDirection);
        // Takes the part of the camera's up vector that is square to its direction. Direction (0,
        // 0, -1) with up (0, 1, -1) gives (1, 0, 0) from the inner product and (0, 1, 0) from the
        // outer.
        rci.CameraUp = V4MakeDirection(V3Normalize(V3Cross(V3Cross(dir, camera_->Up()->Affine()), dir)));
        rci.ClipInfo.ViewportRadius = camera_->ViewportRadius();
        // The far plane lies DepthOfView beyond the near one: 1 and 100 give 101.
        rci.ClipInfo.FarClipDistance = camera_->NearPlane() + camera_->DepthOfView();
    }
    rci.ClipInfo.Origin = rci.CameraPosition;
    rci.ClipInfo.ClipDirection = rci.CameraDirection;
    TMatrix modelView, projection;
    // Read from OpenGL after the handlers ran, so the frustum follows any change they made. In a
    // pick pass it covers only the pick region.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView[0].data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection[0].data());
    rci.ClipInfo.Frustum = FrustumFromMatrix(MatMul(modelView, projection));
    rci.ViewportWidth = viewPort_.Width;
    rci.ViewportHeight = viewPort_.Height;
    rci.RenderDPI = renderDPI_;
    rci.ModelViewMatrix = &modelViewMatrix_;
    rci.StateCache = &context_->StateCache();
    // Picking needs only shapes, and without a colour buffer materials would have no visible
    // effect.
    rci.IgnoreMaterials = contextOptions_.Contains(roNoColorBuffer) || drawState == dsPicking;
    return rci;
}

void TGLSceneBuffer::InitiatePass(TRenderContextInfo& rci)
{
    // User draw callbacks may call OpenGL directly: the cache forgets what it believed.
    if (InitiateRendering) {
        InitiateRendering(this, rci);
        rci.StateCache->ResetState();
    }
}

void TGLSceneBuffer::WrapUpPass(TRenderContextInfo& rci)
{
    // The list may grow while effects render; indices keep that safe.
    for (size_t i = 0; i < afterRenderEffects_.size(); ++i)
        afterRenderEffects_[i]->Render(*this, rci);
    if (WrapUpRendering) {
        WrapUpRendering(this, rci);
        rci.StateCache->ResetState();
    }
}

float TGLSceneBuffer::CameraDepthOfView() const { return camera_ ? camera_->DepthOfView() : 0; }

void TGLSceneBuffer::PrepareView(const TRectangle& viewport, int dpi)
{
    glMatrixMode(GL_PROJECTION);
    // gluPickMatrix multiplies into the current matrix, so it needs the identity, and it must come
    // before the camera's projection.
    glLoadIdentity();
    if (selectionNames_) {
        // A selection pass sees only the pick region, which it stretches over the whole view.
        const GLint view[4] = {viewPort_.Left, viewPort_.Top, viewPort_.Width, viewPort_.Height};
        gluPickMatrix(pickRegion_[0], pickRegion_[1], pickRegion_[2], pickRegion_[3], const_cast<GLint*>(view));
    }
    // The projection without the camera's part: the identity in a normal pass, the pick matrix in
    // a selection pass.
    glGetFloatv(GL_PROJECTION_MATRIX, baseProjectionMatrix_[0].data());
    if (camera_) {
        camera_->ApplyProjection(viewport, viewPort_.Width, viewPort_.Height, dpi);
        glGetFloatv(GL_PROJECTION_MATRIX, projectionMatrix_[0].data());
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (camera_) {
        if (camera_->Scene())
            camera_->Scene()->SetCurrentCamera(camera_);
        camera_->ApplyView();
        cameraAbsolutePosition_ = camera_->AbsolutePosition();
    }
    // WorldToScreen uses this copy, so it works without an active context.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelViewMatrix_[0].data());
}

TVector TGLSceneBuffer::WorldToScreen(const TVector& point) const
{
    TVector result = point;
    // The array form writes 1 into the fourth component; the caller's own value goes back in
    // below. Without a camera the point returns unchanged.
    WorldToScreen(&result, 1);
    result[3] = point[3];
    return result;
}

void TGLSceneBuffer::WorldToScreen(TVector* points, int count) const
{
    if (!camera_)
        return;
    // The matrices date from the latest PrepareView; a pick restores the ones before it.
    // gluProject counts y from the bottom row: in a view of 800 by 600 at (0, 0), a point in the
    // middle becomes x = 400, y = 300.
    const TMatrixD modelView = MatToDouble(modelViewMatrix_);
    const TMatrixD projection = MatToDouble(projectionMatrix_);
    const GLint viewport[4] = {viewPort_.Left, viewPort_.Top, viewPort_.Width, viewPort_.Height};
    for (int i = 0; i < count; ++i) {
        TVector& p = points[i];
        GLdouble x = 0, y = 0, z = 0;
        gluProject(p[0], p[1], p[2], modelView[0].data(), projection[0].data(), viewport, &x, &y, &z);
        p = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
    }
}

float TGLSceneBuffer::PixelDepth(int x, int y)
{
    if (!camera_ || !context_)
        return 0;
    float z = 0;
    // Window rows count from the top, OpenGL rows from the bottom: row y is row H - 1 - y.
    WithActiveContext(*context_,
                      [&] { glReadPixels(x, viewPort_.Height - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z); });
    return z;
}

void TGLSceneBuffer::PushModelViewMatrix(const TMatrix& matrix)
{
    // Only the stored copy changes; OpenGL's matrix is left alone. The pass record points at
    // modelViewMatrix_, so drawing code sees the new matrix at once.
    modelViewStack_.push_back(modelViewMatrix_);
    modelViewMatrix_ = matrix;
}

void TGLSceneBuffer::PopModelViewMatrix()
{
    VORNEK_ASSERT_MSG(!modelViewStack_.empty(), "Unbalanced PopModelViewMatrix");
    modelViewMatrix_ = modelViewStack_.back();
    modelViewStack_.pop_back();
}

void TGLSceneBuffer::CopyToTexture(TGLTexture* texture, int xSrc, int ySrc, int width, int height, int xDest,
                                   int yDest, int target, bool forceUpload)
{
    if (!context_ || !texture)
        return;
    WithActiveContext(*context_, [&] {
        // A target of 0 or less means the texture's own. A cube map face can be copied to but not
        // bound, so the whole cube map is bound for it.
        const GLenum copyTarget = target > 0 ? static_cast<GLenum>(target) : texture->TextureTarget();
        const GLenum bindTarget = IsCubeMapFace(copyTarget) ? GL_TEXTURE_CUBE_MAP : copyTarget;
        // Asked before AllocateHandle, which would make the answer false.
        const bool fresh = texture->Handle().Handle() == 0;
        // A fresh texture is filled from the frame below, so its own image is not sent first.
        const GLuint name = fresh ? texture->AllocateHandle() : texture->GetTextureHandle();
        context_->StateCache().BindTexture(0, bindTarget, name);
        if (fresh || forceUpload) {
            // A full upload always reads from the lower-left corner.
            std::vector<uint8_t> pixels(static_cast<size_t>(std::max(width, 0)) *
                                        static_cast<size_t>(std::max(height, 0)) * 4);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glTexImage2D(copyTarget, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        } else {
            // Writes into an image that must already exist and be large enough; a fresh texture
            // has none, hence the full upload above.
            glCopyTexSubImage2D(copyTarget, 0, xDest, yDest, xSrc, ySrc, width, height);
        }
        // Errors of the copy are dropped, not raised.
        ClearOpenGLError();
    });
}

// TGLNonVisualViewer

TGLNonVisualViewer::TGLNonVisualViewer(TComponent* owner)
    : TComponent(owner), buffer_(std::make_unique<TGLSceneBuffer>(this))
{
    buffer_->OnChange = [this](TObject* sender) { BufferChanged(sender); };
    buffer_->OnStructuralChange = [this](TObject* sender) { BufferStructureChanged(sender); };
    buffer_->OnPrepareGLContext = [this](TObject*) { PrepareGLContext(); };
}

// reset clears buffer_ before it deletes the buffer, so a notification arriving meanwhile finds
// null.
TGLNonVisualViewer::~TGLNonVisualViewer() { buffer_.reset(); }

void TGLNonVisualViewer::SetWidth(int value)
{
    if (width_ == value)
        return;
    // An offscreen context gets its size when it is created, so a new width drops it and
    // TGLMemoryViewer::Render makes another. SetHeight does the same.
    width_ = std::max(value, 1);
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::SetHeight(int value)
{
    if (height_ == value)
        return;
    height_ = std::max(value, 1);
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::BufferStructureChanged(TObject* Sender)
{
    (void)Sender;
    buffer_->DestroyRC();
}

void TGLNonVisualViewer::CopyToTexture(TGLTexture* texture) { CopyToTexture(texture, 0, 0, width_, height_, 0, 0); }

void TGLNonVisualViewer::CopyToTexture(TGLTexture* texture, int xSrc, int ySrc, int width, int height, int xDest,
                                       int yDest)
{
    buffer_->CopyToTexture(texture, xSrc, ySrc, width, height, xDest, yDest, 0, false);
}

void TGLNonVisualViewer::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && buffer_ && component == buffer_->Camera())
        buffer_->SetCamera(nullptr);
    TComponent::Notification(component, operation);
}

// TGLMemoryViewer

TGLMemoryViewer::TGLMemoryViewer(TComponent* owner) : TGLNonVisualViewer(owner)
{
    SetWidth(256);
    SetHeight(256);
}

void TGLMemoryViewer::Render(TGLBaseSceneObject* baseObject)
{
    if (!Buffer()->RenderingContext()) {
        // The size must be in place before CreateRC, which passes it to CreateOffscreen. After a
        // size or structural change the context is gone, so this runs again.
        Buffer()->SetViewPort(0, 0, Width(), Height());
        Buffer()->CreateRC(nullptr, true);
    }
    Buffer()->Render(baseObject);
}

} // namespace vornek
