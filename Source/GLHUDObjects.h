// Sprites: the settings every sprite shares, and the HUD sprite, a textured rectangle placed
// and sized in pixels of the view and drawn over the scene without depth test; and the HUD
// text, a string of a bitmap font drawn the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Base/VectorTypes.h"
#include "GLBitmapFont.h"
#include "GLScene.h"

namespace vornek {

class TGLColor;

// What a sprite is: a rectangle of Width x Height, turned by Rotation degrees, with its
// material's alpha replaced by AlphaChannel. The drawing is left to the sprite kinds.
class TGLSprite : public TGLSceneObject {
public:
    explicit TGLSprite(TComponent* owner);

    float Width() const { return width_; }
    void SetWidth(float value);
    float Height() const { return height_; }
    void SetHeight(float value);
    float Rotation() const { return rotation_; }
    void SetRotation(float value);
    float AlphaChannel() const { return alphaChannel_; }
    // Clamped to [0, 1].
    void SetAlphaChannel(float value);
    bool NoZWrite() const { return noZWrite_; }
    void SetNoZWrite(bool value);
    bool MirrorU() const { return mirrorU_; }
    void SetMirrorU(bool value);
    bool MirrorV() const { return mirrorV_; }
    void SetMirrorV(bool value);

    void Assign(const TPersistent* source) override;

private:
    // Store a different value and signal.
    void ChangeSetting(float& field, float value);
    // Store and signal without comparing.
    void StoreSetting(bool& field, bool value);

    float width_ = 1;
    float height_ = 1;
    float rotation_ = 0;
    float alphaChannel_ = 1;
    bool noZWrite_ = false;
    bool mirrorU_ = false;
    bool mirrorV_ = false;
};

// A sprite in view pixels: Position x and y are the rectangle's centre from the view's
// top-left corner, z its depth; the texture repeats XTiles x YTiles times across it.
class TGLHUDSprite : public TGLSprite {
public:
    // Corners of a rectangle in view pixels, around the origin of its frame.
    struct TPixelRect {
        float x0, y0, x1, y1;
    };

    // 16 x 16 pixels, one tile.
    explicit TGLHUDSprite(TComponent* owner);

    int XTiles() const { return xTiles_; }
    void SetXTiles(int value);
    int YTiles() const { return yTiles_; }
    void SetYTiles(int value);

    // The rectangle in every pass of the material, then the children.
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

protected:
    // Draws rect, with the tile counts as texture extent, in a frame of view pixels whose
    // origin is at offset from the view's centre; the caller has applied the material.
    void DrawPixelRect(TRenderContextInfo& rci, const TPixelRect& rect, const TAffineVector& offset) const;
    // Applies the material and calls pass for as many passes as it asks, then renders the
    // children; nothing at all when the pass ignores materials.
    void RenderWithMaterial(TRenderContextInfo& rci, const std::function<void()>& pass);

private:
    int xTiles_ = 1;
    int yTiles_ = 1;
};

// Text in view pixels: Position x and y are the anchor from the view's top-left corner; the
// lines of Text (UTF-8, split at line feeds) are placed about it as Alignment and Layout
// say, in BitmapFont's glyphs tinted by ModulateColor, over the scene without depth test,
// turned by Rotation degrees about the anchor. The font is a reference, not owned, cleared
// when the font is destroyed; without one nothing is drawn. The colour is owned.
class TGLHUDText : public TGLImmaterialSceneObject {
public:
    explicit TGLHUDText(TComponent* owner);
    ~TGLHUDText() override;

    TGLCustomBitmapFont* BitmapFont() const { return bitmapFont_; }
    void SetBitmapFont(TGLCustomBitmapFont* value);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    float Rotation() const { return rotation_; }
    void SetRotation(float value);
    // White by default; its alpha makes the text translucent.
    TGLColor* ModulateColor() const { return modulateColor_.get(); }
    void SetModulateColor(const TGLColor* value);

    bool Blended() const override { return true; }
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLCustomBitmapFont* bitmapFont_ = nullptr;
    std::string text_;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    float rotation_ = 0;
    std::unique_ptr<TGLColor> modulateColor_;
};

} // namespace vornek
