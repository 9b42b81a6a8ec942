/*
 * Draws sprites and text at pixel positions over a rendered view. Positions count from the view's
 * top left corner with y down, in units of 1/96 inch; the two RenderContent methods scale them by
 * the DPI and turn them into offsets from the centre with y up. A local TPixelFrame then holds the
 * matrices and depth state for as long as the quads are drawn, and its destructor gives them back.
 * Setters report changes to the scene, while Assign writes most fields directly and leaves the
 * rest to the base class.
 */
#include "GLHUDObjects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Base/StoreChanged.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "XOpenGL.h"

namespace vornek {

namespace {

// Exists for its side effect: initialising it registers both classes under their names.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLHUDSprite>("TGLHUDSprite");
    RegisterSceneObjectClass<TGLHUDText>("TGLHUDText");
    return true;
}();

// A frame of view pixels (x right, y up) whose origin is at offset from the view's centre,
// turned by rotation degrees, drawn over the scene without depth test or depth writes while
// it lives.
class TPixelFrame {
public:
    // The whole transform goes into the modelview matrix and the projection becomes the identity.
    // Both stacks are pushed, so a current GL context with room on each is needed.
    TPixelFrame(const TRenderContextInfo& rci, const TAffineVector& offset, float rotation)
    {
        const float w = static_cast<float>(rci.ViewportWidth);
        const float h = static_cast<float>(rci.ViewportHeight);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(rci.Buffer->BaseProjectionMatrix()[0].data());
        // Vertices meet these calls in reverse order: turned about their own origin, moved by the
        // offset, then scaled. Turning while units are still pixels keeps a rectangle
        // square-cornered in a view that is not square. In a view 800 wide, an x of 400 becomes 1.
        glScalef(2 / w, 2 / h, 1);
        glTranslatef(offset[0], offset[1], offset[2]);
        if (rotation != 0)
            glRotatef(rotation, 0, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        // Direct calls: the attribute stack gives the depth test back as the cache knows it.
        glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    ~TPixelFrame()
    {
        // Each matrix stack has its own pop, so the mode is selected before each one. Modelview is
        // left as the current mode, as after the constructor.
        glPopAttrib();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    // A copy would pop the attribute and matrix stacks a second time.
    TPixelFrame(const TPixelFrame&) = delete;
    TPixelFrame& operator=(const TPixelFrame&) = delete;
};

} // namespace

// TGLSprite

TGLSprite::TGLSprite(TComponent* owner) : TGLSceneObject(owner)
{
    SetStyleFlag(sfDrawDirect, true);
    SetStyleFlag(sfNeverCull, true);
}

void TGLSprite::ChangeSetting(float& field, float value)
{
    // Signals only when StoreChanged returns true, unlike StoreSetting, which signals on each call
    // even if the value is the same.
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
    // The test sees the value before the clamp: 2 set over a stored 1 stores 1 again and still
    // signals.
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
    // A source of another type skips this block, but still reaches the base class below.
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
    // Tile counts report a structure change, where size and rotation send the plain change signal.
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

// Runs pass at least once, and again for as long as Unapply asks for another pass. With
// IgnoreMaterials set, neither the sprite nor its children are drawn.
void TGLHUDSprite::RenderWithMaterial(TRenderContextInfo& rci, const std::function<void()>& pass)
{
    if (rci.IgnoreMaterials)
        return;
    Material()->Apply(rci);
    do
        pass();
    while (Material()->Unapply(rci));
    // After the loop, so children are drawn once however many passes the material takes, and not
    // under this material.
    if (Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLHUDSprite::DrawPixelRect(TRenderContextInfo& rci, const TPixelRect& rect, const TAffineVector& offset) const
{
    // Lives until the function returns, so the matrices and depth state come back after glEnd.
    TPixelFrame frame(rci, offset, Rotation());
    const auto xTiles = static_cast<float>(xTiles_);
    const auto yTiles = static_cast<float>(yTiles_);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    // The corners run anticlockwise from the lower left. Tile counts serve directly as texture
    // coordinates: with 3 tiles across, u goes from 0 to 3, which shows the picture three times if
    // the texture repeats.
    xglTexCoord2f(0, 0);
    glVertex2f(rect.x0, rect.y0);
    xglTexCoord2f(xTiles, 0);
    glVertex2f(rect.x1, rect.y0);
    xglTexCoord2f(xTiles, yTiles);
    glVertex2f(rect.x1, rect.y1);
    xglTexCoord2f(0, yTiles);
    glVertex2f(rect.x0, rect.y1);
    glEnd();
}

void TGLHUDSprite::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    (void)drawSelf;
    (void)drawChildren;
    RenderWithMaterial(rci, [&] {
        // Inside the pass, after the material has been applied, so that this alpha replaces the
        // material's own.
        if (AlphaChannel() != 1) {
            // Without lighting the colour comes from glColor, so the diffuse colour is sent again
            // with the new alpha. With lighting it comes from the material, where just the alpha
            // is changed.
            if (rci.LightingDisabledCount > 0) {
                const TVector& d = Material()->FrontProperties()->Diffuse()->Color();
                glColor4f(d[0], d[1], d[2], AlphaChannel());
            } else {
                rci.StateCache->SetMaterialAlpha(GL_FRONT, AlphaChannel());
            }
        }
        // 96 DPI gives 1; at 144 DPI k is 1.5 and a sprite 16 wide covers 24 pixels.
        const float k = static_cast<float>(rci.RenderDPI) / 96;
        const float w = static_cast<float>(rci.ViewportWidth);
        const float h = static_cast<float>(rci.ViewportHeight);
        const TVector& pos = Position()->Vec4();
        const float hw = k * Width() / 2;
        const float hh = k * Height() / 2;
        // The rectangle is centred on the origin, so the position is the sprite's middle and the
        // point it turns about. In an 800 by 600 view at 96 DPI, position (100, 50) gives the
        // offset (-300, 250).
        DrawPixelRect(rci, {-hw, -hh, hw, hh}, {k * pos[0] - w / 2, h / 2 - k * pos[1], pos[2]});
    });
}

// TGLHUDText

TGLHUDText::TGLHUDText(TComponent* owner)
    : TGLImmaterialSceneObject(owner), modulateColor_(std::make_unique<TGLColor>(this, TVector{1, 1, 1, 1}))
{
    SetStyleFlag(sfDrawDirect, true);
    SetStyleFlag(sfNeverCull, true);
}

// The component base drops the watch in both directions.
TGLHUDText::~TGLHUDText() = default;

void TGLHUDText::SetBitmapFont(TGLCustomBitmapFont* value)
{
    if (bitmapFont_ == value)
        return;
    // The watch on the old font ends before the new one starts. It is what brings the font's
    // removal to Notification; the early return above keeps the same font from being watched
    // twice.
    if (bitmapFont_)
        bitmapFont_->RemoveFreeNotification(this);
    bitmapFont_ = value;
    if (bitmapFont_)
        bitmapFont_->FreeNotification(this);
    SignalChange(this);
}

void TGLHUDText::SetText(const std::string& value)
{
    if (StoreChanged(text_, value))
        SignalChange(this);
}

void TGLHUDText::SetAlignment(TAlignment value)
{
    if (StoreChanged(alignment_, value))
        SignalChange(this);
}

void TGLHUDText::SetLayout(TTextLayout value)
{
    if (StoreChanged(layout_, value))
        SignalChange(this);
}

void TGLHUDText::SetRotation(float value)
{
    if (StoreChanged(rotation_, value))
        SignalChange(this);
}

// Copies into the colour object owned here; the caller keeps its own.
void TGLHUDText::SetModulateColor(const TGLColor* value) { modulateColor_->Assign(value); }

void TGLHUDText::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // These conditions hold back the text alone. Children are drawn below even when there is no
    // font or no text.
    if (drawSelf && bitmapFont_ && !text_.empty() && !rci.IgnoreMaterials) {
        const std::vector<TGLGlyphQuad> quads = bitmapFont_->LayoutText(text_, alignment_, layout_);
        const float k = static_cast<float>(rci.RenderDPI) / 96;
        const float w = static_cast<float>(rci.ViewportWidth);
        const float h = static_cast<float>(rci.ViewportHeight);
        // k scales the anchor only; LayoutText is not given it. In a view 801 wide at 96 DPI, an x
        // of 100 gives -300.5, which std::round takes away from zero to -301.
        const TVector& pos = Position()->Vec4();
        // Whole pixels at the anchor keep the glyphs' texels on the view's pixels.
        TPixelFrame frame(rci, {std::round(k * pos[0] - w / 2), std::round(h / 2 - k * pos[1]), pos[2]}, rotation_);
        // The frame ends with this block, so the children below are drawn with the caller's
        // matrices and depth state.
        bitmapFont_->RenderQuads(rci, quads, modulateColor_->Color());
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLHUDText::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLHUDText*>(source)) {
        // Goes through the setter so that this object also registers its own watch on the shared
        // font. The colour, in contrast, is copied by value further down.
        SetBitmapFont(src->bitmapFont_);
        text_ = src->text_;
        alignment_ = src->alignment_;
        layout_ = src->layout_;
        rotation_ = src->rotation_;
        modulateColor_->Assign(src->modulateColor_.get());
    }
    TGLImmaterialSceneObject::Assign(source);
}

void TGLHUDText::Notification(TComponent* component, TOperation operation)
{
    // Without this, bitmapFont_ would still point to the removed font at the next draw. The setter
    // also drops the watch and signals the change.
    if (operation == opRemove && component == bitmapFont_)
        SetBitmapFont(nullptr);
    TGLImmaterialSceneObject::Notification(component, operation);
}

} // namespace vornek
