// The camera: the scene object through which a buffer sees its scene. It turns its lens,
// the viewport and the output resolution into the projection, and its frame (or a target
// object) into the view transform.
#pragma once

#include <functional>

#include "GLScene.h"

namespace vornek {

enum TGLCameraStyle : uint8_t { csPerspective, csOrthogonal, csOrtho2D, csCustom, csInfinitePerspective };

// Output rectangle of a buffer.
struct TRectangle {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Projection hook for csCustom; it may adjust the viewport radius.
using TOnCustomPerspective = std::function<void(const TRectangle& viewport, int width, int height, int dpi,
                                                float& viewPortRadius)>;

// The far component of the infinite perspective matrix sits this close to the limit.
inline constexpr float InfinitePerspectiveEpsilon = 0.0001f;

// A scene object that a buffer looks through: its lens (focal length, depth of view, style)
// makes the projection, its position and direction (or its target object) the view.
class TGLCamera : public TGLBaseSceneObject {
public:
    // Looks along -z with Up (0, 1, 0).
    explicit TGLCamera(TComponent* owner);
    ~TGLCamera() override;

    float FocalLength() const { return focalLength_; }
    // Values <= 0 become 1.
    void SetFocalLength(float value);
    float DepthOfView() const { return depthOfView_; }
    void SetDepthOfView(float value);
    // Results of the last projection step.
    float NearPlane() const { return nearPlane_; }
    float ViewportRadius() const { return viewportRadius_; }
    float NearPlaneBias() const { return nearPlaneBias_; }
    // Values <= 0 become 1.
    void SetNearPlaneBias(float value);
    float SceneScale() const { return sceneScale_; }
    // 0 (or not a number) becomes 1.
    void SetSceneScale(float value);
    TGLCameraStyle CameraStyle() const { return cameraStyle_; }
    void SetCameraStyle(TGLCameraStyle value);
    // Not owned; cleared when the target is destroyed.
    TGLBaseSceneObject* TargetObject() const { return targetObject_; }
    void SetTargetObject(TGLBaseSceneObject* value);
    // World view direction of the last view step.
    const TVector& LastDirection() const { return lastDirection_; }

    // Replaces the view step when set.
    TNotifyEvent DeferredApply;
    TOnCustomPerspective OnCustomPerspective;

    // Multiplies the current (projection) matrix by this camera's projection for the
    // viewport rectangle, the viewport size and the resolution.
    void ApplyProjection(const TRectangle& viewport, int width, int height, int dpi);
    // Multiplies the current (model-view) matrix by the view transform.
    void ApplyView();

    // Field of view in degrees across d pixels, and the focal length that gives it.
    float FieldOfViewFor(float d) const;
    void SetFieldOfViewFor(float d, float angle);

    bool IsCamera() const override { return true; }
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    float focalLength_ = 50;
    float depthOfView_ = 100;
    float nearPlane_ = 0;
    float nearPlaneBias_ = 1;
    float viewportRadius_ = 0;
    TGLBaseSceneObject* targetObject_ = nullptr;
    TVector lastDirection_{0, 0, -1, 0};
    TGLCameraStyle cameraStyle_ = csPerspective;
    float sceneScale_ = 1;
};

} // namespace vornek
