#include "GLHUDObjects.h"

#include <GL/gl.h>

#include <algorithm>

#include "Base/StoreChanged.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "XOpenGL.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLHUDSprite>("TGLHUDSprite");
    return true;
}();

} // namespace

// TGLSprite

TGLSprite::TGLSprite(TComponent* owner) : TGLSceneObject(owner)
{
    SetStyleFlag(sfDrawDirect, true);
    SetStyleFlag(sfNeverCull, true);
}

void TGLSprite::ChangeSetting(float& field, float value)
{
    if (StoreChanged(field, value))
        SignalChange(this);
}

void TGLSprite::StoreSetting(bool& field, bool value)
{
    field = value;
    SignalChange(this);
}

void TGLSprite::SetWidth(float value) { ChangeSetting(width_, value); }
void TGLSprite::SetHeight(float value) { ChangeSetting(height_, value); }
void TGLSprite::SetRotation(float value) { ChangeSetting(rotation_, value); }

void TGLSprite::SetAlphaChannel(float value)
{
    if (alphaChannel_ == value)
        return;
    alphaChannel_ = std::clamp(value, 0.0f, 1.0f);
    SignalChange(this);
}

void TGLSprite::SetNoZWrite(bool value) { StoreSetting(noZWrite_, value); }
void TGLSprite::SetMirrorU(bool value) { StoreSetting(mirrorU_, value); }
void TGLSprite::SetMirrorV(bool value) { StoreSetting(mirrorV_, value); }

void TGLSprite::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLSprite*>(source)) {
        width_ = src->width_;
        height_ = src->height_;
        rotation_ = src->rotation_;
        alphaChannel_ = src->alphaChannel_;
        noZWrite_ = src->noZWrite_;
        mirrorU_ = src->mirrorU_;
        mirrorV_ = src->mirrorV_;
    }
    TGLSceneObject::Assign(source);
}

// TGLHUDSprite

TGLHUDSprite::TGLHUDSprite(TComponent* owner) : TGLSprite(owner)
{
    SetWidth(16);
    SetHeight(16);
}

void TGLHUDSprite::SetXTiles(int value)
{
    if (StoreChanged(xTiles_, value))
        SignalStructureChange();
}

void TGLHUDSprite::SetYTiles(int value)
{
    if (StoreChanged(yTiles_, value))
        SignalStructureChange();
}

void TGLHUDSprite::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLHUDSprite*>(source)) {
        xTiles_ = src->xTiles_;
        yTiles_ = src->yTiles_;
    }
    TGLSprite::Assign(source);
}

void TGLHUDSprite::RenderWithMaterial(TRenderContextInfo& rci, const std::function<void()>& pass)
{
    if (rci.IgnoreMaterials)
        return;
    Material()->Apply(rci);
    do
        pass();
    while (Material()->Unapply(rci));
    if (Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLHUDSprite::DrawPixelRect(TRenderContextInfo& rci, const TPixelRect& rect, const TAffineVector& offset) const
{
    const float w = static_cast<float>(rci.ViewportWidth);
    const float h = static_cast<float>(rci.ViewportHeight);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(rci.Buffer->BaseProjectionMatrix()[0].data());
    glScalef(2 / w, 2 / h, 1);
    glTranslatef(offset[0], offset[1], offset[2]);
    if (Rotation() != 0)
        glRotatef(Rotation(), 0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Direct calls: the attribute stack gives the depth test back as the cache knows it.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    const auto xTiles = static_cast<float>(xTiles_);
    const auto yTiles = static_cast<float>(yTiles_);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    xglTexCoord2f(0, 0);
    glVertex2f(rect.x0, rect.y0);
    xglTexCoord2f(xTiles, 0);
    glVertex2f(rect.x1, rect.y0);
    xglTexCoord2f(xTiles, yTiles);
    glVertex2f(rect.x1, rect.y1);
    xglTexCoord2f(0, yTiles);
    glVertex2f(rect.x0, rect.y1);
    glEnd();
    glDepthMask(GL_TRUE);
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void TGLHUDSprite::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    (void)drawSelf;
    (void)drawChildren;
    RenderWithMaterial(rci, [&] {
        if (AlphaChannel() != 1) {
            if (rci.LightingDisabledCount > 0) {
                const TVector& d = Material()->FrontProperties()->Diffuse()->Color();
                glColor4f(d[0], d[1], d[2], AlphaChannel());
            } else {
                rci.StateCache->SetMaterialAlpha(GL_FRONT, AlphaChannel());
            }
        }
        const float k = static_cast<float>(rci.RenderDPI) / 96;
        const float w = static_cast<float>(rci.ViewportWidth);
        const float h = static_cast<float>(rci.ViewportHeight);
        const TVector& pos = Position()->Vec4();
        const float hw = k * Width() / 2;
        const float hh = k * Height() / 2;
        DrawPixelRect(rci, {-hw, -hh, hw, hh}, {k * pos[0] - w / 2, h / 2 - k * pos[1], pos[2]});
    });
}

} // namespace vornek
