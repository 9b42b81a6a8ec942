// Light sources: scene objects that describe one fixed-function OpenGL light each. The
// scene gives every light in its tree one of eight slots and loads them every frame.
#pragma once

#include <memory>

#include "GLScene.h"

namespace vornek {

class TGLColor;

enum TLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };

// One light of the scene (omni, spot or parallel) with its colours and attenuation; the
// scene gives it an OpenGL light slot while it is in the tree.
class TGLLightSource : public TGLBaseSceneObject, public TGLSceneLight {
public:
    explicit TGLLightSource(TComponent* owner);
    ~TGLLightSource() override;

    // GL_LIGHT0 + slot, or 0 without a slot.
    uint32_t LightID() const override { return lightID_; }
    void SetLightID(uint32_t value) override { lightID_ = value; }

    TGLCoordinates* SpotDirection() const { return spotDirection_.get(); }
    // Copies the value with w forced to 0.
    void SetSpotDirection(const TGLCoordinates* value);
    float SpotExponent() const { return spotExponent_; }
    void SetSpotExponent(float value);
    float SpotCutOff() const { return spotCutOff_; }
    // Accepts [0, 90] and 180; other values are ignored.
    void SetSpotCutOff(float value);
    float ConstAttenuation() const { return constAttenuation_; }
    void SetConstAttenuation(float value);
    float LinearAttenuation() const { return linearAttenuation_; }
    void SetLinearAttenuation(float value);
    float QuadraticAttenuation() const { return quadraticAttenuation_; }
    void SetQuadraticAttenuation(float value);
    bool Shining() const override { return shining_; }
    void SetShining(bool value);
    TLightStyle LightStyle() const { return lightStyle_; }
    void SetLightStyle(TLightStyle value);
    TGLColor* Ambient() const { return ambient_.get(); }
    TGLColor* Diffuse() const { return diffuse_.get(); }
    TGLColor* Specular() const { return specular_.get(); }
    void SetAmbient(const TGLColor* value);
    void SetDiffuse(const TGLColor* value);
    void SetSpecular(const TGLColor* value);

    // Loads this light into its OpenGL light, switching it on through the cache; the
    // model-view holds the camera's view.
    void SetupLight(TGLStateCache& cache) const override;
    const TGLBaseSceneObject& LightObject() const override { return *this; }
    TGLSceneLight* SceneLight() override { return this; }

    void CoordsModified(TGLCoordinates* Sender) override;
    uint32_t EnsureDisplayList(TRenderContextInfo& rci) override;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    void Assign(const TPersistent* source) override;

private:
    uint32_t lightID_ = 0;
    std::unique_ptr<TGLCoordinates> spotDirection_;
    float spotExponent_ = 0;
    float spotCutOff_ = 180;
    float constAttenuation_ = 1;
    float linearAttenuation_ = 0;
    float quadraticAttenuation_ = 0;
    bool shining_ = true;
    std::unique_ptr<TGLColor> ambient_;
    std::unique_ptr<TGLColor> diffuse_;
    std::unique_ptr<TGLColor> specular_;
    TLightStyle lightStyle_ = lsSpot;
};

} // namespace vornek
