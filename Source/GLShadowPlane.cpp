/*
 * Draws a plane and then the shadows one light casts on it, by rendering the casters a second time
 * through a matrix that flattens them onto the plane. RenderContent decides whether the plane is
 * seen, RenderPlane draws it and, with spoUseStencil, marks its pixels, and RenderShadows draws
 * the casters over it. The plane has to come first, as the shadows are tested against its marks
 * and its depth.
 */
#include "GLShadowPlane.h"

#include <GL/gl.h>

#include <algorithm>

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLState.h"

namespace vornek {

namespace {

const bool classRegistered = [] {
    RegisterSceneObjectClass<TGLShadowPlane>("TGLShadowPlane");
    return true;
}();

// The shadow pass's matrices: the OpenGL model-view pushed and the buffer's model-view
// matrix replaced by the projected one, both undone at the end of the pass.
class TShadowMatrices {
public:
    TShadowMatrices(TGLSceneBuffer& buffer, const TMatrix& shadow) : buffer_(buffer)
    {
        glPushMatrix();
        glLoadIdentity();
        glLoadMatrixf(buffer_.ModelViewMatrix()[0].data());
        glMultMatrixf(shadow[0].data());
        // OpenGL works out view times shadow, and the result is read back for the buffer. The
        // plain view is then loaded again, because RenderShadows multiplies the shadow matrix in
        // itself.
        TMatrix projected;
        glGetFloatv(GL_MODELVIEW_MATRIX, projected[0].data());
        glLoadMatrixf(buffer_.ModelViewMatrix()[0].data());
        buffer_.PushModelViewMatrix(projected);
    }
    ~TShadowMatrices()
    {
        buffer_.PopModelViewMatrix();
        glLoadMatrixf(buffer_.ModelViewMatrix()[0].data());
        glPopMatrix();
    }
    TShadowMatrices(const TShadowMatrices&) = delete;
    TShadowMatrices& operator=(const TShadowMatrices&) = delete;

private:
    TGLSceneBuffer& buffer_;
};

} // namespace

TGLShadowPlane::TGLShadowPlane(TComponent* owner)
    : TGLPlane(owner), shadowColor_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 0.5f}))
{
    SetStyleFlag(sfDrawDirect, true);
}

// The component base drops the watches in both directions.
TGLShadowPlane::~TGLShadowPlane() = default;

template <class T>
bool TGLShadowPlane::Watch(T*& field, T* value)
{
    if (field == value)
        return false;
    if (field)
        field->RemoveFreeNotification(this);
    field = value;
    if (field)
        field->FreeNotification(this);
    return true;
}

void TGLShadowPlane::SetShadowingObject(TGLBaseSceneObject* value)
{
    if (Watch(shadowingObject_, value))
        SignalChange(this);
}

void TGLShadowPlane::SetShadowedLight(TGLLightSource* value)
{
    if (Watch(shadowedLight_, value))
        SignalChange(this);
}

void TGLShadowPlane::SetShadowColor(const TGLColor* value) { shadowColor_->Assign(value); }

void TGLShadowPlane::SetShadowOptions(TShadowPlaneOptions value)
{
    if (StoreChanged(shadowOptions_, value))
        SignalChange(this);
}

void TGLShadowPlane::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove) {
        if (component == shadowingObject_)
            SetShadowingObject(nullptr);
        else if (component == shadowedLight_)
            SetShadowedLight(nullptr);
    }
    TGLPlane::Notification(component, operation);
}

void TGLShadowPlane::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLShadowPlane*>(source)) {
        shadowOptions_ = src->shadowOptions_;
        SetShadowingObject(src->shadowingObject_);
        SetShadowedLight(src->shadowedLight_);
        SetShadowColor(src->shadowColor_.get());
    }
    TGLPlane::Assign(source);
}

TVector TGLShadowPlane::LightPoint() const
{
    // A parallel light is given a distant point on its direction, so that MatShadow can take both
    // kinds of light: (0, 1, 0) becomes (0, 1e10, 0). shadowedLight_ must be set, which
    // RenderPlane checks.
    if (shadowedLight_->LightStyle() == lsParallel)
        return V4Scale(shadowedLight_->SpotDirection()->Vec4(), 1e10f);
    return shadowedLight_->AbsolutePosition();
}

void TGLShadowPlane::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (rendering_)
        return;
    TRestoreValue renderingGuard(rendering_, true);
    if (drawSelf) {
        TRestoreValue insideProxy(rci.InsideProxy, true);
        const TVector point = AbsolutePosition();
        TVector normal = V4Normalize3(AbsoluteMatrix()[2]);
        normal[3] = 0;
        // Positive on the side the normal points to: a plane at the origin with normal (0, 0, 1)
        // gives 5 for a camera at z = 5 and is drawn, but gives -2 at z = -2 and is not. The
        // children below are drawn either way.
        if (V4Dot(V4Sub(rci.CameraPosition, point), normal) > 0)
            RenderPlane(rci, point, normal);
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

// The switches of the plane and its shadows are made directly inside pushed enables, which
// the cache pops with OpenGL.
void TGLShadowPlane::RenderPlane(TRenderContextInfo& rci, const TVector& point, const TVector& normal)
{
    rci.StateCache->PushAttrib(GL_ENABLE_BIT);
    TScopeExit popAttrib([&rci] { rci.StateCache->PopAttrib(); });

    // From within the bounding sphere part of the plane may lie behind the camera, where a screen
    // rectangle does not bound it. The scissor is set before the stencil is cleared because it
    // limits glClear too.
    if (shadowOptions_.Contains(spoScissor) && PointDistance(rci.CameraPosition) > BoundingSphereRadius())
        SetScissor(rci);
    if (shadowOptions_.Contains(spoUseStencil)) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 1);
        // Marks are written even where the depth test fails; there the shadows' own depth test, if
        // on, holds them back.
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    }
    if (shadowOptions_.Contains(spoIgnoreZ))
        glDisable(GL_DEPTH_TEST);
    // The alpha test comes before the stencil test, so a fragment it rejected would leave no mark.
    glDisable(GL_ALPHA_TEST);

    if (shadowOptions_.Contains(spoTransparent)) {
        // Only the stencil marks are wanted.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        BuildGeometry(rci);
        // The write masks are not part of the pushed enables and have to be put back by hand.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
        Material()->Apply(rci);
        do
            BuildGeometry(rci);
        while (Material()->Unapply(rci));
    }

    if (shadowedLight_ && rci.Buffer)
        RenderShadows(rci, *rci.Buffer, point, normal);
}

void TGLShadowPlane::SetScissor(const TRenderContextInfo& rci)
{
    const TPlaneScreenRect r = ScreenRect();
    const int left = r.Left - 1, top = r.Top - 1;
    const int right = std::max(r.Right + 1, left), bottom = std::max(r.Bottom + 1, top);
    int x0 = std::max(left, 0), y0 = std::max(top, 0);
    int x1 = std::min(right, rci.ViewportWidth), y1 = std::min(bottom, rci.ViewportHeight);
    // glScissor rejects a negative width. A rectangle from 900 to 950 in a viewport 800 wide gives
    // x0 = 899 and x1 = 800, so the box is made empty and nothing is drawn.
    if (x1 <= x0 || y1 <= y0)
        x0 = y0 = x1 = y1 = 0;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_SCISSOR_TEST);
}

void TGLShadowPlane::RenderShadows(TRenderContextInfo& rci, TGLSceneBuffer& buffer, const TVector& point,
                                   const TVector& normal)
{
    const TMatrix shadow = MatShadow(point, normal, LightPoint());
    TShadowMatrices matrices(buffer, shadow);

    glDisable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    // Pulls the flattened casters slightly towards the viewer, since they lie in the plane and
    // would otherwise compete with it for depth.
    glPolygonOffset(-1, -1);
    glEnable(GL_POLYGON_OFFSET_FILL);
    TRestoreValue ignoreMaterials(rci.IgnoreMaterials, true);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glColor4fv(shadowColor_->AsAddress());
    if (shadowOptions_.Contains(spoUseStencil)) {
        glEnable(GL_BLEND);
        // Outlives the pop of the enables: the cache sends it and knows it.
        rci.StateCache->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A shadow pixel lands only on the plane, and once: drawing it clears its mark.
        glStencilFunc(GL_EQUAL, 1, 1);
        // With the default alpha of 0.5 a white pixel darkens to 0.5; if its mark stayed, a second
        // overlapping face would take it to 0.25.
        glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    }
    glMultMatrixf(shadow[0].data());

    if (OnBeginRenderingShadows)
        OnBeginRenderingShadows(this);
    RenderCasters(rci);
    if (OnEndRenderingShadows)
        OnEndRenderingShadows(this);
}

void TGLShadowPlane::RenderCasters(TRenderContextInfo& rci)
{
    if (shadowingObject_) {
        // RenderContent is called on the caster directly, so its place in the scene is set here.
        // Both matrices are multiplied in after the shadow projection, so they act on a vertex
        // before it does.
        if (TGLBaseSceneObject* parent = shadowingObject_->Parent())
            glMultMatrixf(parent->AbsoluteMatrix()[0].data());
        glMultMatrixf(shadowingObject_->LocalMatrix()[0].data());
        shadowingObject_->RenderContent(rci, true, shadowingObject_->Count() > 0);
    } else if (Scene()) {
        // This plane is reached again there and skips itself.
        Scene()->ObjectRoot()->RenderContent(rci, true, true);
    }
}

} // namespace vornek
