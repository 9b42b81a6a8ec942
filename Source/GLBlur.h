// A full-view blur by feedback: at a fixed time step the blur renders its parent's subtree
// off screen into its material's texture, drawing itself there with the previous picture
// slightly enlarged; every frame it lays that texture over the whole view.
#pragma once

#include <cstdint>
#include <memory>

#include "GLHUDObjects.h"

namespace vornek {

class TGLMemoryViewer;
class TGLSceneBuffer;

enum TGLBlurPreset : uint8_t { pNone, pGlossy, pBeastView, pOceanDepth, pDream, pOverBlur };

// A feedback blur laid over the whole view: add it as a child of the object whose subtree
// it blurs and pick a Preset (pGlossy, pDream ...), or set the Blur* growth per step and
// BlurDeltaTime yourself. Owns the memory viewer that renders its steps.
class TGLBlur : public TGLHUDSprite {
public:
    explicit TGLBlur(TComponent* owner);
    ~TGLBlur() override;

    // The off-screen renderer of the blur steps, owned.
    TGLMemoryViewer* MemoryViewer() const { return viewer_.get(); }

    // Minimum time between two blur steps, seconds.
    double BlurDeltaTime() const { return blurDeltaTime_; }
    void SetBlurDeltaTime(double value) { blurDeltaTime_ = value; }
    // Growth of each edge of the captured picture per step, as a fraction of the larger view side.
    float BlurTop() const { return blurTop_; }
    void SetBlurTop(float value) { blurTop_ = value; }
    float BlurBottom() const { return blurBottom_; }
    void SetBlurBottom(float value) { blurBottom_ = value; }
    float BlurLeft() const { return blurLeft_; }
    void SetBlurLeft(float value) { blurLeft_ = value; }
    float BlurRight() const { return blurRight_; }
    void SetBlurRight(float value) { blurRight_ = value; }
    // Size of the off-screen picture and of the texture image.
    int RenderWidth() const { return renderWidth_; }
    void SetRenderWidth(int value);
    int RenderHeight() const { return renderHeight_; }
    void SetRenderHeight(int value);
    // The last preset applied; setting one applies its settings (pNone changes nothing).
    TGLBlurPreset Preset() const { return preset_; }
    void SetPreset(TGLBlurPreset value);

    // newTime of the last blur step.
    double LastBlurTime() const { return lastBlurTime_; }
    // True while a blur step renders into the memory viewer.
    bool RenderingBlur() const { return renderingBlur_; }

    // The square of the larger view side around the view's centre, for a view of width x
    // height pixels at dpi; enlarged by the four Blur fractions for a blur step's picture.
    TPixelRect CoveredRect(int width, int height, int dpi, bool enlarged) const;

    void ProgressStep(const TProgressInfo& info) override;
    // The texture over the square around the view, enlarged while a blur step renders.
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

private:
    // Renders baseObject's subtree into the texture through the scene's current camera.
    void DoBlur(TGLBaseSceneObject* baseObject);
    // The scene's current buffer, or another one that shows the scene when the current
    // one is the blur's own; none when there is no such buffer.
    TGLSceneBuffer* NormalView() const;
    // Texture image and memory viewer take RenderWidth x RenderHeight.
    void ApplyRenderSize();

    std::unique_ptr<TGLMemoryViewer> viewer_;
    double lastBlurTime_ = 0;
    bool renderingBlur_ = false;
    double blurDeltaTime_ = 0.02;
    float blurTop_ = 0.01f;
    float blurBottom_ = 0.01f;
    float blurLeft_ = 0.01f;
    float blurRight_ = 0.01f;
    int renderHeight_ = 256;
    int renderWidth_ = 256;
    TGLBlurPreset preset_ = pNone;
};

} // namespace vornek
