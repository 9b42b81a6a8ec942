// A plane that receives planar projected shadows: it draws itself, marks its pixels in the
// stencil buffer, then draws the casters again flattened onto itself from one light, in one
// blended colour, only where it was drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "GLObjects.h"
#include "GLScene.h"

namespace vornek {

class TGLColor;
class TGLLightSource;

enum TShadowPlaneOption : uint8_t { spoUseStencil, spoScissor, spoTransparent, spoIgnoreZ };
using TShadowPlaneOptions = TEnumSet<TShadowPlaneOption, uint8_t>;

// Owns its shadow colour; the caster and the light are watched references, cleared when
// those objects are destroyed. Its geometry is drawn directly on every render.
class TGLShadowPlane : public TGLPlane {
public:
    explicit TGLShadowPlane(TComponent* owner);
    ~TGLShadowPlane() override;

    // The caster with its children; none casts the scene's whole object tree.
    TGLBaseSceneObject* ShadowingObject() const { return shadowingObject_; }
    void SetShadowingObject(TGLBaseSceneObject* value);
    // None: the plane draws no shadows.
    TGLLightSource* ShadowedLight() const { return shadowedLight_; }
    void SetShadowedLight(TGLLightSource* value);
    TGLColor* ShadowColor() const { return shadowColor_.get(); }
    void SetShadowColor(const TGLColor* value);
    TShadowPlaneOptions ShadowOptions() const { return shadowOptions_; }
    void SetShadowOptions(TShadowPlaneOptions value);

    // After the shadow projection and state are set, before the casters are drawn; the
    // scene buffer's model-view matrix then holds the projected one.
    TNotifyEvent OnBeginRenderingShadows;
    // After the casters are drawn.
    TNotifyEvent OnEndRenderingShadows;

    // Draws nothing while the camera is behind the plane or in it. Reached again inside its
    // own shadow pass, it does nothing.
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Stores value in field and watches it instead of the old one; answers whether it changed.
    template <class T>
    bool Watch(T*& field, T* value);
    void RenderPlane(TRenderContextInfo& rci, const TVector& point, const TVector& normal);
    void SetScissor(const TRenderContextInfo& rci);
    void RenderShadows(TRenderContextInfo& rci, TGLSceneBuffer& buffer, const TVector& point, const TVector& normal);
    void RenderCasters(TRenderContextInfo& rci);
    // The light's position, or a far point along its direction for a parallel light.
    TVector LightPoint() const;

    bool rendering_ = false;
    TGLBaseSceneObject* shadowingObject_ = nullptr;
    TGLLightSource* shadowedLight_ = nullptr;
    std::unique_ptr<TGLColor> shadowColor_;
    TShadowPlaneOptions shadowOptions_{spoUseStencil, spoScissor};
};

} // namespace vornek
