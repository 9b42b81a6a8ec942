/*
 * Renders the parent's subtree off screen at intervals and lays the result over the view, so that
 * earlier pictures linger and grow. ProgressStep decides when a step is due and calls DoBlur,
 * which borrows the scene's camera, renders through the memory viewer and copies the picture into
 * the material's texture. RenderContent serves both passes: renderingBlur_, set during DoBlur,
 * makes CoveredRect return the enlarged rectangle. Texture image and viewer must agree in size, so
 * size changes go through ApplyRenderSize.
 */
#include "GLBlur.h"

#include <GL/gl.h>

#include <algorithm>

#include "Base/ScopeGuards.h"
#include "GLCamera.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "GLTexture.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLBlur>("TGLBlur");
    return true;
}();

// Rows keep the enum's order after pNone, so pDream (4) reads row 4 - 1 = 3; a new preset needs
// its row in the matching place.
struct TPresetRow {
    TBlendingMode BlendingMode;
    TVector Diffuse;
    float TopBottom;
    float LeftRight;
    double DeltaTime;
};

// Indexed by TGLBlurPreset from pGlossy on.
constexpr TPresetRow PresetRows[] = {
    {bmAdditive, {1, 1, 1, 0.7f}, 0.02f, 0.02f, 0.02},
    {bmAdditive, {1, 0, 0, 0.8f}, 0.001f, 0.03f, 0.02},
    {bmTransparency, {0.2f, 0.2f, 1, 0.99f}, 0.04f, 0.02f, 0.02},
    {bmTransparency, {1, 1, 1, 0.992f}, 0.02f, 0.02f, 0.1},
    {bmAdditive, {0.95f, 0.95f, 0.95f, 0.98f}, 0.01f, 0.01f, 0.02},
};

} // namespace

TGLBlur::TGLBlur(TComponent* owner) : TGLHUDSprite(owner), viewer_(std::make_unique<TGLMemoryViewer>(this))
{
    TGLMaterial* material = Material();
    TGLTexture* texture = material->Texture();
    texture->SetDisabled(false);
    // The image class is chosen before ApplyRenderSize, which resizes the image the texture holds
    // at that moment.
    texture->SetImageClassName("TGLBlankImage");
    ApplyRenderSize();
    material->SetMaterialOptions({moNoLighting});
    texture->SetTextureMode(tmModulate);
    material->SetBlendingMode(bmAdditive);
}

TGLBlur::~TGLBlur() { viewer_.reset(); }

void TGLBlur::ApplyRenderSize()
{
    Material()->Texture()->Image()->Resize(renderWidth_, renderHeight_);
    viewer_->SetWidth(renderWidth_);
    viewer_->SetHeight(renderHeight_);
}

void TGLBlur::SetRenderWidth(int value)
{
    renderWidth_ = value;
    ApplyRenderSize();
}

void TGLBlur::SetRenderHeight(int value)
{
    renderHeight_ = value;
    ApplyRenderSize();
}

void TGLBlur::SetPreset(TGLBlurPreset value)
{
    preset_ = value;
    if (value == pNone)
        return;
    const TPresetRow& row = PresetRows[value - pGlossy];
    Material()->SetBlendingMode(row.BlendingMode);
    Material()->FrontProperties()->Diffuse()->SetColor(row.Diffuse);
    SetBlurTop(row.TopBottom);
    SetBlurLeft(row.LeftRight);
    SetBlurRight(row.LeftRight);
    SetBlurBottom(row.TopBottom);
    SetBlurDeltaTime(row.DeltaTime);
}

// The fields are stored without their setters, so image and viewer are resized once, after the
// base class has copied its part. The time of the last step stays this object's own.
void TGLBlur::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLBlur*>(source)) {
        blurDeltaTime_ = src->blurDeltaTime_;
        blurTop_ = src->blurTop_;
        blurBottom_ = src->blurBottom_;
        blurLeft_ = src->blurLeft_;
        blurRight_ = src->blurRight_;
        renderWidth_ = src->renderWidth_;
        renderHeight_ = src->renderHeight_;
        preset_ = src->preset_;
    }
    TGLHUDSprite::Assign(source);
    ApplyRenderSize();
}

void TGLBlur::ProgressStep(const TProgressInfo& info)
{
    TGLHUDSprite::ProgressStep(info);
    // The comparison is strict and counts from the last step: with frames of 0.016 s and a delta
    // of 0.02, steps fall at 0.032 and 0.064.
    if (Visible() && info.newTime - lastBlurTime_ > blurDeltaTime_) {
        lastBlurTime_ = info.newTime;
        if (Parent())
            DoBlur(Parent());
    }
}

TGLSceneBuffer* TGLBlur::NormalView() const
{
    TGLScene* scene = Scene();
    if (!scene)
        return nullptr;
    // The blur's own buffer has the size of the off-screen picture, so measuring it would give
    // DoBlur the wrong scale.
    TGLSceneBuffer* own = viewer_->Buffer();
    if (scene->CurrentBuffer() != own)
        return scene->CurrentBuffer();
    // The last frame was this blur's own step: take another buffer showing the scene.
    for (TGLSceneBuffer* buffer : scene->Buffers())
        if (buffer != own)
            return buffer;
    return nullptr;
}

void TGLBlur::DoBlur(TGLBaseSceneObject* baseObject)
{
    TGLScene* scene = Scene();
    TGLCamera* sceneCamera = scene ? scene->CurrentCamera() : nullptr;
    if (viewer_->Camera() != sceneCamera)
        viewer_->SetCamera(sceneCamera);
    TGLCamera* camera = viewer_->Camera();
    if (!camera)
        return;

    // Locals unwind in reverse order: the camera gets its lens back first, then renderingBlur_ its
    // old value.
    TRestoreValue rendering(renderingBlur_, true);
    camera->BeginUpdate();
    // The camera's lens is put back and its update ended also when the render fails.
    TScopeExit restore([camera, focalLength = camera->FocalLength()] {
        camera->SetFocalLength(focalLength);
        camera->EndUpdate();
    });
    // The square picture shows the square of the larger view side around the normal view,
    // which is what the blur covers there. The viewer's own width serves before its buffer
    // has a viewport.
    TGLSceneBuffer* view = NormalView();
    if (view) {
        // A 1024 x 768 view and a 256 pixel wide picture turn a focal length of 50 into 256 * 50 /
        // 1024 = 12.5 for this render.
        const int m = std::max(view->ViewPort().Width, view->ViewPort().Height);
        if (m > 0)
            camera->SetFocalLength(static_cast<float>(viewer_->Width()) * camera->FocalLength() /
                                   static_cast<float>(m));
        if (view->BackgroundColor() != viewer_->Buffer()->BackgroundColor())
            viewer_->Buffer()->SetBackgroundColor(view->BackgroundColor());
    }
    viewer_->Render(baseObject);
    viewer_->CopyToTexture(Material()->Texture());
}

TGLHUDSprite::TPixelRect TGLBlur::CoveredRect(int width, int height, int dpi, bool enlarged) const
{
    // At 96 dpi a view of 800 x 600 gives k = 1, mx = 0 and my = 100, hence a square from -400 to
    // 400 both ways; fractions of 0.01 then move each edge out by 8 pixels.
    const float k = static_cast<float>(dpi) / 96;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float m = std::max(w, h);
    // Margins that make the rectangle the square of the larger side (not scaled by k).
    const float mx = h >= w ? (h - w) / 2 : 0;
    const float my = w > h ? (w - h) / 2 : 0;
    TPixelRect rect{-k * w / 2 - mx, -k * h / 2 - my, k * w / 2 + mx, k * h / 2 + my};
    if (enlarged) {
        rect.x0 -= m * blurLeft_;
        rect.x1 += m * blurRight_;
        // y grows upwards here, so the top edge is y1.
        rect.y1 += m * blurTop_;
        rect.y0 -= m * blurBottom_;
    }
    return rect;
}

void TGLBlur::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    (void)drawSelf;
    (void)drawChildren;
    RenderWithMaterial(rci, [&] {
        // Set inside the material's callback so that it overrides the alpha the material brought;
        // a value of 1 leaves that alpha alone.
        if (AlphaChannel() != 1)
            rci.StateCache->SetMaterialAlpha(GL_FRONT, AlphaChannel());
        const TPixelRect rect = CoveredRect(rci.ViewportWidth, rci.ViewportHeight, rci.RenderDPI, renderingBlur_);
        DrawPixelRect(rci, rect, {0, 0, Position()->Z()});
    });
}

} // namespace vornek
