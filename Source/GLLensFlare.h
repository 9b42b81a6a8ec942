// The lens flare of a bright light: glow, ring, streaks, rays and secondary flares drawn
// in screen space with additive blending, growing and shrinking as an occlusion test finds
// its screen position covered or free. Also the render point at which objects may draw
// something early in the frame (the flare pre-renders its rays into a texture there).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLScene.h"

namespace vornek {

class TGLColor;
class TGLOcclusionQueryHandle;
class TGLTextureHandle;

// The two colours of one flare element: FromColor at its centre, ToColor at its rim.
class TGLFlareGradient : public TGLUpdateAbleObject {
public:
    // Both colours (0, 0, 0, 1).
    explicit TGLFlareGradient(TPersistent* owner);
    // With the two colours given.
    TGLFlareGradient(TPersistent* owner, const TVector& fromColor, const TVector& toColor);
    ~TGLFlareGradient() override;

    TGLColor* FromColor() const { return fromColor_.get(); }
    TGLColor* ToColor() const { return toColor_.get(); }
    // Copy the given colour.
    void SetFromColor(const TGLColor* value);
    void SetToColor(const TGLColor* value);

    void Assign(const TPersistent* source) override;

private:
    std::unique_ptr<TGLColor> fromColor_;
    std::unique_ptr<TGLColor> toColor_;
};

// Calls its registered render callbacks, in order, at its place in the object tree, in every
// pass but those that ignore materials. When it goes away it calls the release callbacks,
// last registered first.
class TGLRenderPoint : public TGLImmaterialSceneObject {
public:
    explicit TGLRenderPoint(TComponent* owner);
    ~TGLRenderPoint() override;

    // target names the object whose callbacks these are; UnregisterCallback finds them by it.
    void RegisterCallback(const void* target, TDirectRenderEvent renderEvent, TNotifyEvent releaseEvent);
    // Removes the first pair registered for target, keeping the order of the rest.
    void UnregisterCallback(const void* target);
    int CallbackCount() const { return static_cast<int>(callbacks_.size()); }

    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    struct TCallback {
        const void* Target;
        TDirectRenderEvent Render;
        TNotifyEvent Release;
    };
    std::vector<TCallback> callbacks_;
};

enum TFlareElement : uint8_t { feGlow, feRing, feStreaks, feRays, feSecondaries };
using TFlareElements = TEnumSet<TFlareElement, uint8_t>;

// Drawn directly and never culled. Its shape comes from the shared generator reseeded with
// Seed every frame, which it leaves as it found it. Owns its gradients, the occlusion query
// and the rays texture.
class TGLLensFlare : public TGLBaseSceneObject {
public:
    explicit TGLLensFlare(TComponent* owner);
    ~TGLLensFlare() override;

    // Radius of the glow at full size, pixels.
    int Size() const { return size_; }
    void SetSize(int value);
    // Seed of the shared generator while the flare draws.
    int Seed() const { return seed_; }
    void SetSeed(int value);
    // Vertical scale of glow, ring, streaks and rays.
    float Squeeze() const { return squeeze_; }
    void SetSqueeze(float value);
    int NumStreaks() const { return numStreaks_; }
    void SetNumStreaks(int value);
    float StreakWidth() const { return streakWidth_; }
    void SetStreakWidth(float value);
    // Degrees.
    float StreakAngle() const { return streakAngle_; }
    void SetStreakAngle(float value);
    int NumSecs() const { return numSecs_; }
    void SetNumSecs(int value);
    // Segments of glow, ring and secondaries; the rays number 20 times as many. Values
    // below 1 become 1.
    int Resolution() const { return resolution_; }
    void SetResolution(int value);
    // Run the occlusion test every frame.
    bool AutoZTest() const { return autoZTest_; }
    void SetAutoZTest(bool value);
    TFlareElements Elements() const { return elements_; }
    void SetElements(TFlareElements value);
    // Result of the last occlusion test; the application may set it.
    bool FlareIsNotOccluded() const { return flareIsNotOccluded_; }
    void SetFlareIsNotOccluded(bool value) { flareIsNotOccluded_ = value; }
    // Fade the size over time and use the occlusion queries.
    bool Dynamic() const { return dynamic_; }
    void SetDynamic(bool value) { dynamic_ = value; }

    TGLFlareGradient* GlowGradient() const { return glowGradient_.get(); }
    void SetGlowGradient(const TGLFlareGradient* value);
    TGLFlareGradient* RingGradient() const { return ringGradient_.get(); }
    TGLFlareGradient* StreaksGradient() const { return streaksGradient_.get(); }
    TGLFlareGradient* RaysGradient() const { return raysGradient_.get(); }
    TGLFlareGradient* SecondariesGradient() const { return secondariesGradient_.get(); }

    // Not owned: the point at which the rays are rendered once into a texture.
    TGLRenderPoint* PreRenderPoint() const { return preRenderPoint_; }
    void SetPreRenderPoint(TGLRenderPoint* value);

    // Radius drawn in the last frame, between 0 and Size. It moves by the time that passed
    // in progress steps, once, however many passes draw the flare.
    float CurrentSize() const { return currentSize_; }
    // The pre-rendered rays; no name until the render point has run.
    const TGLTextureHandle& RaysTexture() const { return *raysTexture_; }
    // Sine and cosine tables of the circles and of the rays.
    const std::vector<float>& CircleSines() const { return cSin_; }
    const std::vector<float>& CircleCosines() const { return cCos_; }
    const std::vector<float>& RaySines() const { return rSin_; }
    const std::vector<float>& RayCosines() const { return rCos_; }

    // Renders the rays into the rays texture, once, in the buffer's current frame.
    void PreRender(TGLSceneBuffer* buffer);

    void ProgressStep(const TProgressInfo& info) override;
    // Draws nothing in a pass that ignores materials (a shadow or selection pass): the flare
    // has no body to cast or pick.
    void BuildGeometry(TRenderContextInfo& rci) override;
    void DestroyHandle() override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Stores the value and signals a structure change, without comparing.
    template <class T>
    void StoreAndSignal(T& field, T value);
    // Sets FlareIsNotOccluded from a test at the flare's screen position; c is the
    // position in pixels from the view's centre, s in window coordinates.
    void TestOcclusion(TRenderContextInfo& rci, const TVector& c, const TVector& s);
    // Moves the current size toward Size or 0 by the time not yet applied.
    void StepSize(bool shown);
    // Reads the previous frame's count and begins this frame's query; false when the query
    // cannot be used in the current context.
    bool BeginOcclusionQuery();
    // The query was begun in this very pass of the buffer: its count is not in yet.
    bool QueryIssuedInPass(const TRenderContextInfo& rci) const;
    // The small diamond at the far plane, drawn under a query or the HP test.
    void DrawOcclusionProbe(const TVector& c, bool useQuery);
    void DrawGlow() const;
    void DrawStreaks() const;
    void DrawRays(float radius) const;
    void DrawRing() const;
    void DrawSecondaries(const TVector& c) const;
    void DrawRaysTexture(TRenderContextInfo& rci) const;
    // The point is going away: forget it without unregistering.
    void ForgetPreRenderPoint();

    int size_ = 50;
    // Progress time not yet applied to the size.
    float deltaTime_ = 0;
    float currentSize_ = 0;
    int seed_ = 1465;
    float squeeze_ = 1;
    int numStreaks_ = 4;
    float streakWidth_ = 2;
    float streakAngle_ = 0;
    int numSecs_ = 8;
    int resolution_ = 0;
    bool autoZTest_ = true;
    TFlareElements elements_{feGlow, feRing, feStreaks, feRays, feSecondaries};
    std::vector<float> rSin_, rCos_;
    std::vector<float> cSin_, cCos_;
    std::unique_ptr<TGLTextureHandle> raysTexture_;
    bool flareIsNotOccluded_ = true;
    std::unique_ptr<TGLOcclusionQueryHandle> occlusionQuery_;
    // The buffer and pass in which the query was last begun.
    const TGLSceneBuffer* queryBuffer_ = nullptr;
    uint64_t queryPass_ = 0;
    std::unique_ptr<TGLFlareGradient> glowGradient_;
    std::unique_ptr<TGLFlareGradient> ringGradient_;
    std::unique_ptr<TGLFlareGradient> streaksGradient_;
    std::unique_ptr<TGLFlareGradient> raysGradient_;
    std::unique_ptr<TGLFlareGradient> secondariesGradient_;
    bool dynamic_ = true;
    TGLRenderPoint* preRenderPoint_ = nullptr;
};

} // namespace vornek
