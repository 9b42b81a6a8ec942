/*
 * Turns camera settings into OpenGL matrices and multiplies them into whichever matrix is current.
 * Setters store the lens values and announce a change; ApplyProjection later reads them and leaves
 * the near plane distance and viewport radius behind, so those two are only as fresh as the last
 * projection step. ApplyView uses none of the lens values, just the target or the camera's own
 * frame. The target is a plain pointer, kept valid by pairing each free notification with a
 * removal and by clearing it in Notification.
 */
#include "GLCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"

namespace vornek {

namespace {

// The initialiser runs during static initialisation, so the class gets registered without an
// explicit call.
const bool classRegistered = [] {
    RegisterSceneObjectClass<TGLCamera>("TGLCamera");
    return true;
}();

} // namespace

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner)
{
    Direction()->RawSet(TVector{0, 0, -1, 0});
}

TGLCamera::~TGLCamera()
{
    if (Scene() && Scene()->CurrentCamera() == this)
        Scene()->SetCurrentCamera(nullptr);
    // Without this the target would keep a registration pointing at a destroyed camera.
    if (targetObject_)
        targetObject_->RemoveFreeNotification(this);
}

void TGLCamera::SetFocalLength(float value)
{
    if (value <= 0)
        value = 1;
    if (!StoreChanged(focalLength_, value))
        return;
    // Transformation notices are held back while stored settings are still being read.
    if (!IsLoading())
        TransformationChanged();
}

void TGLCamera::SetDepthOfView(float value)
{
    if (!StoreChanged(depthOfView_, value))
        return;
    if (!IsLoading())
        TransformationChanged();
}

void TGLCamera::SetNearPlaneBias(float value)
{
    if (value <= 0)
        value = 1;
    if (StoreChanged(nearPlaneBias_, value))
        SignalChange(this);
}

void TGLCamera::SetSceneScale(float value)
{
    // ApplyProjection divides by the scale, so zero cannot stay. NaN needs its own test because it
    // compares unequal to zero; negative values pass unchanged.
    if (value == 0 || std::isnan(value))
        value = 1;
    if (StoreChanged(sceneScale_, value))
        SignalChange(this);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle value)
{
    if (StoreChanged(cameraStyle_, value))
        SignalChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* value)
{
    if (targetObject_ == value)
        return;
    if (targetObject_)
        targetObject_->RemoveFreeNotification(this);
    targetObject_ = value;
    // This registration is what brings the target's removal to Notification, where the pointer is
    // cleared.
    if (targetObject_)
        targetObject_->FreeNotification(this);
    if (!IsLoading() && !IsDestroying())
        TransformationChanged();
}

void TGLCamera::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component == targetObject_)
        targetObject_ = nullptr;
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLCamera::ApplyProjection(const TRectangle& viewport, int width, int height, int dpi)
{
    // An empty viewport leaves the matrix and the earlier results untouched; the sizes are
    // divisors below.
    if (width < 1 || height < 1)
        return;
    const double w = width;
    const double h = height;
    switch (cameraStyle_) {
    case csOrtho2D:
        gluOrtho2D(0, w, 0, h);
        // Matches the near value of -1 that gluOrtho2D implies.
        nearPlane_ = -1;
        viewportRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        return;
    case csCustom:
        // Half the window diagonal is the starting value the hook receives by reference: 800 x 600
        // gives 500. The near plane keeps its previous value in this style.
        viewportRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        if (OnCustomPerspective)
            OnCustomPerspective(viewport, width, height, dpi, viewportRadius_);
        return;
    case csPerspective:
    case csOrthogonal:
    case csInfinitePerspective:
        break;
    default:
        VORNEK_ASSERT(false);
    }
    const double m = std::max(w, h);
    const double bias = nearPlaneBias_;
    const double scale = sceneScale_;
    double fx, fy;
    // In the orthogonal style the focal length sizes the box itself: 50 gives a factor of 2, 100 a
    // factor of 1. In the perspective styles it moves the near plane instead, while the window on
    // that plane stays the same size.
    if (cameraStyle_ == csOrthogonal) {
        fx = 100 * bias / (w * focalLength_ * scale);
        fy = 100 * bias / (h * focalLength_ * scale);
    } else {
        fx = bias / (w * scale);
        fy = bias / (h * scale);
    }
    // The rectangle selects its part of the full window. With 800 x 600, bias 1 and scale 1 in
    // perspective, the full rectangle spans -0.5 to 0.5 across and -0.375 to 0.375 up; Left 400
    // with Width 400 spans 0 to 0.5, the right half.
    const double right = w * ((2.0 * viewport.Width + 2.0 * viewport.Left - w) * fx) / (2 * m);
    const double left = -w * ((w - 2.0 * viewport.Left) * fx) / (2 * m);
    const double top = h * ((2.0 * viewport.Height + 2.0 * viewport.Top - h) * fy) / (2 * m);
    const double bottom = -h * ((h - 2.0 * viewport.Top) * fy) / (2 * m);
    // The bias multiplies this distance as well as the window edges, so in perspective it shifts
    // the near plane without changing the field of view. Focal length 50, 96 dpi, 800 pixels and
    // bias 1 give about 0.472.
    nearPlane_ = static_cast<float>(focalLength_ * 2.0 * dpi / (25.4 * m) * bias);
    const double zNear = nearPlane_;
    const double zFar = zNear + depthOfView_;
    switch (cameraStyle_) {
    case csPerspective:
        glFrustum(left, right, bottom, top, zNear, zFar);
        break;
    case csOrthogonal:
        glOrtho(left, right, bottom, top, zNear, zFar);
        break;
    // Of the declared styles only csInfinitePerspective arrives here. Each p[i] is a matrix column
    // for OpenGL. Depth at the near plane maps to -1, and with growing distance it approaches 1 -
    // e, or 0.9999, so even very remote points stay inside the far limit; zFar plays no part.
    default: {
        const float e = InfinitePerspectiveEpsilon;
        TMatrix p = IdentityMatrix;
        p[0][0] = static_cast<float>(2 * zNear / (right - left));
        p[1][1] = static_cast<float>(2 * zNear / (top - bottom));
        p[2][0] = static_cast<float>((right + left) / (right - left));
        p[2][1] = static_cast<float>((top + bottom) / (top - bottom));
        p[2][2] = e - 1;
        p[2][3] = -1;
        p[3][2] = static_cast<float>((e - 2) * zNear);
        p[3][3] = 0;
        glMultMatrixf(p[0].data());
        break;
    }
    }
    // Distance of the window's top right corner from the axis, per unit of depth: 0.625 / 0.472,
    // about 1.32, in the example above.
    viewportRadius_ = static_cast<float>(std::sqrt(right * right + top * top) / zNear);
}

void TGLCamera::ApplyView()
{
    // The hook replaces everything below, including the update of lastDirection_ and the clearing
    // of the change flag.
    if (DeferredApply) {
        DeferredApply(this);
        return;
    }
    const TVector eye = AbsolutePosition();
    if (targetObject_) {
        const TVector centre = targetObject_->AbsolutePosition();
        lastDirection_ = V4Normalize3(V4Sub(centre, eye));
        const TVector& up = Up()->Vec4();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
    } else {
        // Direction and Up are relative to the parent, so its matrix takes them to world space,
        // where the eye position already is.
        const TMatrix& m = Parent() ? Parent()->AbsoluteMatrix() : IdentityMatrix;
        const TVector d = V4Transform(Direction()->Vec4(), m);
        const TVector u = V4Transform(Up()->Vec4(), m);
        lastDirection_ = d;
        gluLookAt(eye[0], eye[1], eye[2], eye[0] + d[0], eye[1] + d[1], eye[2] + d[2], u[0], u[1], u[2]);
    }
    ClearChange(chDisplayList);
}

float TGLCamera::FieldOfViewFor(float d) const
{
    if (focalLength_ == 0)
        return 0;
    // Half the extent over the focal length is the tangent of half the angle: d = 100 at focal
    // length 50 gives 2 * 45 = 90 degrees. SetFieldOfViewFor inverts this.
    return RadiansToDegrees(2 * std::atan2(d / 2, focalLength_));
}

void TGLCamera::SetFieldOfViewFor(float d, float angle)
{
    SetFocalLength(d / (2 * std::tan(DegreesToRadians(angle) / 2)));
}

void TGLCamera::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    (void)drawSelf;
    if (drawChildren)
        RenderChildObjects(0, Count() - 1, rci);
}

bool TGLCamera::RayHit(const TVector&, const TVector&, TVector*, TVector*) { return false; }

void TGLCamera::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCamera*>(source)) {
        depthOfView_ = src->depthOfView_;
        focalLength_ = src->focalLength_;
        sceneScale_ = src->sceneScale_;
        nearPlaneBias_ = src->nearPlaneBias_;
        cameraStyle_ = src->cameraStyle_;
        // The setter is needed here because this camera must register for the target's removal
        // itself. The plain copies above need no range checks, since the source's setters already
        // applied them.
        SetTargetObject(src->targetObject_);
    }
    TGLBaseSceneObject::Assign(source);
}

} // namespace vornek
