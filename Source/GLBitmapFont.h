// Bitmap fonts: glyphs rasterised once into one texture (the glyph atlas), laid out with
// the font's advances, kerning and line spacing, and drawn as textured quads in pixels; and
// the bitmap font whose glyphs are the cells of a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/VectorTypes.h"
#include "Framework/SysUtils.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"

namespace vornek {

class TGLTextureHandle;
class TPicture;

// Raised when a font cannot be found, opened or sized, or its atlas cannot hold a glyph.
class EGLFont : public Exception {
public:
    using Exception::Exception;
};

// Horizontal placement of each line about the text's anchor.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
// Vertical placement of the block of lines about the anchor: its top, middle or bottom.
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

// The code points of UTF-8 text; each malformed or truncated sequence, overlong form or
// surrogate becomes U+FFFD.
std::u32string DecodeUTF8(const std::string& text);

// One rasterised glyph: its bitmap's size and place in the atlas, and its metrics in
// pixels: the bitmap's left edge and top edge from the pen on the baseline (y up), and the
// pen's advance.
struct TGLGlyph {
    int width = 0;
    int height = 0;
    float left = 0;
    float top = 0;
    float advance = 0;
    int atlasX = 0;
    int atlasY = 0;
};

// One glyph of laid-out text: its rectangle in pixels from the anchor (x right, y down)
// and its bitmap's rectangle in the atlas.
struct TGLGlyphQuad {
    char32_t code = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int atlasX = 0, atlasY = 0, width = 0, height = 0;
};

// What every bitmap font does, whatever rasterises its glyphs: it owns the glyph table,
// the atlas image (8-bit coverage, 512 pixels wide, growing in height) and the texture
// handle the atlas is uploaded to, lays text out and draws it. Glyphs are rasterised on
// first use; the face is prepared (and its line metrics read) before the first glyph or
// metric is asked for, and a failure there raises EGLFont. A font used by several objects
// is referenced by them, not owned.
class TGLCustomBitmapFont : public TGLUpdateAbleComponent {
public:
    static constexpr int AtlasWidth = 512;
    static constexpr int MaxAtlasHeight = 4096;

    explicit TGLCustomBitmapFont(TComponent* owner);
    ~TGLCustomBitmapFont() override;

    // Line metrics from the font, in pixels: baseline to baseline, baseline to the top of
    // the tallest glyphs, baseline to the bottom of the deepest (positive downwards).
    float LineHeight();
    float Ascender();
    float Descender();
    // The glyph of code, rasterised now if it was not yet.
    const TGLGlyph& Glyph(char32_t code);
    // Pen adjustment between two neighbouring glyphs, in pixels.
    float Kerning(char32_t left, char32_t right);
    // Advance of one line, kerning included.
    float LineWidth(const std::u32string& line);
    // Lays text out: lines end at '\n' and are LineHeight apart; each line is placed about
    // x = 0 as alignment says and the block about y = 0 as layout says. Glyphs without
    // pixels (spaces) advance the pen and give no quad.
    std::vector<TGLGlyphQuad> LayoutText(const std::string& text, TAlignment alignment, TTextLayout layout);
    // Draws laid-out quads in the current model-view frame, taken as pixels with y up (so a
    // quad's y is negated), textured from the atlas and tinted by color. Uploads the atlas
    // first when it changed or has no texture in the current context. Sets its own state
    // (no lighting, blending, atlas texture) with direct calls under the attribute stack,
    // which gives back what the state cache believes; the depth test is the caller's.
    void RenderQuads(TRenderContextInfo& rci, const std::vector<TGLGlyphQuad>& quads, const TVector& color);

    int AtlasHeight() const { return atlasHeight_; }
    // Coverage bytes, AtlasWidth per row, rows from the top.
    const std::vector<uint8_t>& AtlasPixels() const { return atlas_; }
    // Releases the atlas texture; the next render uploads it again.
    void DestroyHandle();

protected:
    // Opens the face and calls SetLineMetrics; raises EGLFont on failure.
    virtual void PrepareFace() = 0;
    // Fills glyph's size and metrics and coverage with its bitmap, width x height bytes,
    // rows from the top. Called only after PrepareFace.
    virtual void RasterizeGlyph(char32_t code, TGLGlyph& glyph, std::vector<uint8_t>& coverage) = 0;
    // The face's kerning of the pair; none by default. Called only after PrepareFace.
    virtual float FaceKerning(char32_t /*left*/, char32_t /*right*/) { return 0; }
    void SetLineMetrics(float ascender, float descender, float lineHeight);
    // The face or its size changed: forgets glyphs and metrics, and signals.
    void FontChanged();

private:
    void EnsureFace();
    // Finds room for a bitmap of w x h pixels, growing the atlas; raises when full.
    void Place(int w, int h, int& x, int& y);
    void UploadAtlas();

    bool facePrepared_ = false;
    float ascender_ = 0;
    float descender_ = 0;
    float lineHeight_ = 0;
    std::unordered_map<char32_t, TGLGlyph> glyphs_;
    std::vector<uint8_t> atlas_;
    int atlasHeight_ = 0;
    // The shelf being filled: its top, height and the next free x.
    int shelfY_ = 0;
    int shelfHeight_ = 0;
    int shelfX_ = 0;
    bool atlasChanged_ = true;
    std::unique_ptr<TGLTextureHandle> texture_;
};

// A run of consecutive characters in a glyph picture: codes StartCode to StopCode are the
// cells from StartGlyphIndex on, the cells counted row by row from the top-left one.
struct TGLBitmapFontRange {
    char32_t StartCode = 0;
    char32_t StopCode = 0;
    int StartGlyphIndex = 0;
};

// A bitmap font drawn in a picture: each glyph a cell of CharWidth x CharHeight pixels, the
// cells GlyphsIntervalX and GlyphsIntervalY pixels apart, row by row; Ranges say which
// characters the cells hold. A glyph's coverage is its cell's alpha in a 32-bit picture and
// its brightness otherwise. The pen advances CharWidth + HSpace, lines are CharHeight +
// VSpace apart, there is no kerning. A character outside the ranges, or whose cell lies
// outside the picture, has no pixels and advances like the others. Owns its picture; a
// change of it or of a setting rasterises the glyphs again. Raises EGLFont when text is laid
// out without a bitmap or with no cell size.
class TGLBitmapFont : public TGLCustomBitmapFont {
public:
    explicit TGLBitmapFont(TComponent* owner);
    ~TGLBitmapFont() override;

    TPicture* Glyphs() const { return glyphs_.get(); }
    // Copies the picture.
    void SetGlyphs(const TPicture* value);
    int CharWidth() const { return charWidth_; }
    void SetCharWidth(int value);
    int CharHeight() const { return charHeight_; }
    void SetCharHeight(int value);
    int GlyphsIntervalX() const { return glyphsIntervalX_; }
    void SetGlyphsIntervalX(int value);
    int GlyphsIntervalY() const { return glyphsIntervalY_; }
    void SetGlyphsIntervalY(int value);
    int HSpace() const { return hSpace_; }
    void SetHSpace(int value);
    int VSpace() const { return vSpace_; }
    void SetVSpace(int value);
    const std::vector<TGLBitmapFontRange>& Ranges() const { return ranges_; }
    void SetRanges(const std::vector<TGLBitmapFontRange>& value);

protected:
    void PrepareFace() override;
    void RasterizeGlyph(char32_t code, TGLGlyph& glyph, std::vector<uint8_t>& coverage) override;

private:
    // Stores a changed value (negative ones as 0) and rasterises again.
    void ChangeSetting(int& field, int value);

    std::unique_ptr<TPicture> glyphs_;
    int charWidth_ = 16;
    int charHeight_ = 16;
    int glyphsIntervalX_ = 0;
    int glyphsIntervalY_ = 0;
    int hSpace_ = 1;
    int vSpace_ = 1;
    std::vector<TGLBitmapFontRange> ranges_;
};

} // namespace vornek
