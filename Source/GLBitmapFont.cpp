/*
 * Turns text into textured quads, caching each character's pixels in one growing alpha atlas.
 * Layout decodes UTF-8, splits lines and asks for glyphs; a glyph not seen before makes the
 * derived font rasterize it, after which it gets a place in the atlas. Drawing uploads the atlas
 * if it changed and then emits the quads. Glyph map, shelf position and atlas are shared state
 * that a font change empties together, so quads laid out before such a change must be laid out
 * again. The derived font at the end cuts its glyphs out of a grid of equal cells in a picture.
 */
#include "GLBitmapFont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "Framework/Graphics.h"
#include "GLContext.h"
#include "GLState.h"

namespace vornek {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Empty pixels around each bitmap, so that linear filtering does not bleed a neighbour in.
constexpr int kPadding = 1;
// The atlas starts this tall and doubles from here as shelves are added.
constexpr int kInitialAtlasHeight = 64;

} // namespace

// Malformed input never fails; it yields replacement characters and decoding goes on. For the
// bytes C3 A9 the lead gives 3 and one trailing byte, so the code is (3 << 6) | 0x29 = 0xE9.
std::u32string DecodeUTF8(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        int extra;
        char32_t code;
        char32_t minimum;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, code = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, code = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, code = b & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Stops at the first byte that is not a continuation byte, so that byte is decoded afresh.
        // E2 82 41 gives one replacement character and then 'A'.
        size_t j = i + 1;
        for (; j < n && j <= i + static_cast<size_t>(extra) && (p[j] & 0xC0) == 0x80; ++j)
            code = (code << 6) | (p[j] & 0x3F);
        if (j != i + 1 + static_cast<size_t>(extra)) {
            // Truncated: the bytes read so far stand for one replacement character.
            out.push_back(kReplacement);
            i = j;
            continue;
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and
        // values past 0x10FFFF are rejected too, each whole sequence becoming one replacement
        // character.
        const bool valid = code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        out.push_back(valid ? code : kReplacement);
        i = j;
    }
    return out;
}

TGLCustomBitmapFont::TGLCustomBitmapFont(TComponent* owner) : TGLUpdateAbleComponent(owner) {}

TGLCustomBitmapFont::~TGLCustomBitmapFont() = default;

// The flag is set after PrepareFace returns, so a face that throws stays unprepared and the next
// call tries again.
void TGLCustomBitmapFont::EnsureFace()
{
    if (facePrepared_)
        return;
    PrepareFace();
    facePrepared_ = true;
}

// PrepareFace supplies these. The descender is a positive distance below the baseline, since
// LayoutText adds it to the block height.
void TGLCustomBitmapFont::SetLineMetrics(float ascender, float descender, float lineHeight)
{
    ascender_ = ascender;
    descender_ = descender;
    lineHeight_ = lineHeight;
}

// Pixels, map and shelf position must be dropped together: a cached glyph would otherwise point at
// atlas pixels that are gone. The texture name is kept and refilled at the next upload.
void TGLCustomBitmapFont::FontChanged()
{
    facePrepared_ = false;
    glyphs_.clear();
    atlas_.clear();
    atlasHeight_ = 0;
    shelfY_ = shelfHeight_ = shelfX_ = 0;
    atlasChanged_ = true;
    SignalChange(this);
}

float TGLCustomBitmapFont::LineHeight()
{
    EnsureFace();
    return lineHeight_;
}

float TGLCustomBitmapFont::Ascender()
{
    EnsureFace();
    return ascender_;
}

float TGLCustomBitmapFont::Descender()
{
    EnsureFace();
    return descender_;
}

// Packs glyphs left to right on shelves as tall as their tallest glyph. On an empty atlas a 10 x
// 12 glyph lands at (1, 1) and an 8 x 20 one after it at (12, 1), leaving column 11 empty; the
// shelf is then 22 high, so the next one starts at y 22.
void TGLCustomBitmapFont::Place(int w, int h, int& x, int& y)
{
    if (w + 2 * kPadding > AtlasWidth)
        throw EGLFont(Format("Glyph of %d x %d pixels is wider than the font's atlas", w, h));
    if (shelfX_ + w + kPadding > AtlasWidth) {
        shelfY_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    const int bottom = shelfY_ + h + 2 * kPadding;
    if (bottom > MaxAtlasHeight)
        throw EGLFont("The font's glyph atlas is full");
    if (bottom > atlasHeight_) {
        // With a height of 64 and a bottom of 70 this gives 128.
        int height = std::max(atlasHeight_, kInitialAtlasHeight);
        while (height < bottom)
            height *= 2;
        // Rows are appended: the glyphs already placed keep their pixel positions.
        atlas_.resize(static_cast<size_t>(AtlasWidth) * static_cast<size_t>(height), 0);
        atlasHeight_ = height;
    }
    x = shelfX_ + kPadding;
    y = shelfY_ + kPadding;
    shelfX_ += w + kPadding;
    shelfHeight_ = std::max(shelfHeight_, h + 2 * kPadding);
}

// The returned reference points into the cache and does not outlive a FontChanged. A glyph that
// throws on the way is not cached, so asking for it again repeats the attempt.
const TGLGlyph& TGLCustomBitmapFont::Glyph(char32_t code)
{
    if (auto found = glyphs_.find(code); found != glyphs_.end())
        return found->second;
    EnsureFace();
    TGLGlyph glyph;
    std::vector<uint8_t> coverage;
    RasterizeGlyph(code, glyph, coverage);
    if (glyph.width < 0 || glyph.height < 0 ||
        coverage.size() < static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height))
        throw EGLFont(Format("Glyph U+%04X came without its pixels", static_cast<unsigned>(code)));
    // A glyph without pixels, such as a blank, takes no atlas space but is still cached for its
    // advance.
    if (glyph.width > 0 && glyph.height > 0) {
        Place(glyph.width, glyph.height, glyph.atlasX, glyph.atlasY);
        // Coverage rows are packed at the glyph's width while atlas rows are AtlasWidth apart,
        // hence one copy per row.
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&atlas_[static_cast<size_t>(glyph.atlasY + row) * AtlasWidth + static_cast<size_t>(glyph.atlasX)],
                        &coverage[static_cast<size_t>(row) * static_cast<size_t>(glyph.width)],
                        static_cast<size_t>(glyph.width));
        atlasChanged_ = true;
    }
    return glyphs_.emplace(code, glyph).first->second;
}

float TGLCustomBitmapFont::Kerning(char32_t left, char32_t right)
{
    EnsureFace();
    return FaceKerning(left, right);
}

// Must move the pen exactly as LayoutText does, or centred and right-aligned lines would shift.
// The last glyph's full advance counts, and measuring already places new glyphs in the atlas.
float TGLCustomBitmapFont::LineWidth(const std::u32string& line)
{
    float pen = 0;
    char32_t previous = 0;
    for (char32_t c : line) {
        if (previous)
            pen += Kerning(previous, c);
        pen += Glyph(c).advance;
        previous = c;
    }
    return pen;
}

std::vector<TGLGlyphQuad> TGLCustomBitmapFont::LayoutText(const std::string& text, TAlignment alignment,
                                                          TTextLayout layout)
{
    const std::u32string codes = DecodeUTF8(text);
    std::vector<std::u32string> lines(1);
    for (char32_t c : codes) {
        // Dropping the carriage return makes CR LF one line break. Empty lines stay in the list
        // and keep their height.
        if (c == U'\n')
            lines.emplace_back();
        else if (c != U'\r')
            lines.back().push_back(c);
    }
    // Has to come before ascender_ and descender_ are read directly below, because this call
    // prepares the face that sets them.
    const float lineHeight = LineHeight();
    // From the top of the first line to the bottom of the last.
    const float blockHeight = static_cast<float>(lines.size() - 1) * lineHeight + ascender_ + descender_;
    // Y grows downwards here. Three lines with line height 20, ascender 15 and descender 5 make a
    // block of 60, so tlCenter starts at -30 and puts the first baseline at -15.
    float top = 0;
    if (layout == tlCenter)
        top = -blockHeight / 2;
    else if (layout == tlBottom)
        top = -blockHeight;

    std::vector<TGLGlyphQuad> quads;
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::u32string& line = lines[l];
        float pen = 0;
        if (alignment == taRightJustify)
            pen = -LineWidth(line);
        else if (alignment == taCenter)
            pen = -LineWidth(line) / 2;
        const float baseline = top + ascender_ + static_cast<float>(l) * lineHeight;
        char32_t previous = 0;
        for (char32_t c : line) {
            if (previous)
                pen += Kerning(previous, c);
            const TGLGlyph& g = Glyph(c);
            if (g.width > 0 && g.height > 0) {
                TGLGlyphQuad q;
                q.code = c;
                q.x0 = pen + g.left;
                q.y0 = baseline - g.top;
                q.x1 = q.x0 + static_cast<float>(g.width);
                q.y1 = q.y0 + static_cast<float>(g.height);
                // Kept in pixels rather than texture coordinates, because a later glyph may make
                // the atlas taller before these quads are drawn.
                q.atlasX = g.atlasX;
                q.atlasY = g.atlasY;
                q.width = g.width;
                q.height = g.height;
                quads.push_back(q);
            }
            pen += g.advance;
            previous = c;
        }
    }
    return quads;
}

// The pixels stay in memory, so marking them changed is enough for the next upload to fill a new
// texture.
void TGLCustomBitmapFont::DestroyHandle()
{
    if (texture_)
        texture_->Discard();
    atlasChanged_ = true;
}

// Leaves the atlas texture bound in the current context, sending pixels only when they changed or
// the texture name is new. Needs a current context.
void TGLCustomBitmapFont::UploadAtlas()
{
    if (!texture_)
        texture_ = std::make_unique<TGLTextureHandle>();
    // A name of another context that shares nothing with this one means nothing here.
    if (texture_->Handle() != 0 && texture_->RenderingContext() != CurrentContext()) {
        const std::vector<TGLContext*>& group = texture_->RenderingContext()->ShareGroup();
        if (std::find(group.begin(), group.end(), CurrentContext()) == group.end())
            texture_->Discard();
    }
    if (texture_->Handle() == 0) {
        texture_->Allocate();
        if (texture_->Handle() == 0)
            throw EGLFont("No texture name for the font's atlas (no current OpenGL context)");
        // A new name has no image yet, even if the atlas itself has not changed since the last
        // upload.
        atlasChanged_ = true;
    }
    glBindTexture(GL_TEXTURE_2D, texture_->Handle());
    if (!atlasChanged_)
        return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed single bytes, so alignment and row length are set for that; the
    // client attribute stack then restores the caller's unpacking settings.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, AtlasWidth, atlasHeight_, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas_.data());
    glPopClientAttrib();
    atlasChanged_ = false;
}

void TGLCustomBitmapFont::RenderQuads(TRenderContextInfo& rci, const std::vector<TGLGlyphQuad>& quads,
                                      const TVector& color)
{
    // The height test also protects the division by atlasHeight_ below, as after a font change
    // with old quads.
    if (quads.empty() || atlasHeight_ == 0)
        return;
    // Direct calls: the attribute stack gives back the enables, blending, binding and
    // texture environment as the state cache knows them.
    rci.StateCache->PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    // In fixed-function texturing an enabled cube map takes precedence over the 2D texture.
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    UploadAtlas();
    // With an alpha-only texture, modulating keeps the colour's red, green and blue and multiplies
    // its alpha by the coverage.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The attribute bits pushed above do not cover matrices, so the texture matrix is saved
    // separately.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    const float su = 1.0f / static_cast<float>(AtlasWidth);
    // Uses the height at drawing time: a glyph at row 32 has v 0.5 in a 64-row atlas and 0.25 once
    // it has grown to 128.
    const float sv = 1.0f / static_cast<float>(atlasHeight_);
    glColor4fv(color.data());
    glBegin(GL_QUADS);
    for (const TGLGlyphQuad& q : quads) {
        const float u0 = static_cast<float>(q.atlasX) * su;
        const float v0 = static_cast<float>(q.atlasY) * sv;
        const float u1 = static_cast<float>(q.atlasX + q.width) * su;
        const float v1 = static_cast<float>(q.atlasY + q.height) * sv;
        glTexCoord2f(u0, v0);
        // Layout has y downwards and the scene has it upwards, hence the negation.
        glVertex2f(q.x0, -q.y0);
        glTexCoord2f(u0, v1);
        glVertex2f(q.x0, -q.y1);
        glTexCoord2f(u1, v1);
        glVertex2f(q.x1, -q.y1);
        glTexCoord2f(u1, v0);
        glVertex2f(q.x1, -q.y0);
    }
    glEnd();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    rci.StateCache->PopAttrib();
}

// TGLBitmapFont

TGLBitmapFont::TGLBitmapFont(TComponent* owner)
    : TGLCustomBitmapFont(owner), glyphs_(std::make_unique<TPicture>())
{
    // Editing the picture in place also discards the cached glyphs. This glyphs_ is the source
    // picture, not the base class's glyph map of the same name.
    glyphs_->OnChange = [this](TObject*) { FontChanged(); };
}

TGLBitmapFont::~TGLBitmapFont() = default;

void TGLBitmapFont::SetGlyphs(const TPicture* value)
{
    glyphs_->Assign(value);
    FontChanged();
}

// Clamping comes before the comparison, so setting -5 where 0 is stored changes nothing and keeps
// the atlas.
void TGLBitmapFont::ChangeSetting(int& field, int value)
{
    value = std::max(value, 0);
    if (field == value)
        return;
    field = value;
    FontChanged();
}

void TGLBitmapFont::SetCharWidth(int value) { ChangeSetting(charWidth_, value); }
void TGLBitmapFont::SetCharHeight(int value) { ChangeSetting(charHeight_, value); }
void TGLBitmapFont::SetGlyphsIntervalX(int value) { ChangeSetting(glyphsIntervalX_, value); }
void TGLBitmapFont::SetGlyphsIntervalY(int value) { ChangeSetting(glyphsIntervalY_, value); }
void TGLBitmapFont::SetHSpace(int value) { ChangeSetting(hSpace_, value); }
void TGLBitmapFont::SetVSpace(int value) { ChangeSetting(vSpace_, value); }

void TGLBitmapFont::SetRanges(const std::vector<TGLBitmapFontRange>& value)
{
    ranges_ = value;
    FontChanged();
}

void TGLBitmapFont::PrepareFace()
{
    const auto* bitmap = dynamic_cast<const TBitmap*>(glyphs_->Graphic());
    if (!bitmap || bitmap->Empty())
        throw EGLFont("Bitmap font has no glyph bitmap");
    if (charWidth_ == 0 || charHeight_ == 0)
        throw EGLFont(Format("Bitmap font's glyph cells of %d x %d pixels are empty", charWidth_, charHeight_));
    // The whole cell stands above the baseline. Cells 16 high with a VSpace of 2 put the baselines
    // of top-aligned text at 16 and 34.
    SetLineMetrics(static_cast<float>(charHeight_), 0, static_cast<float>(charHeight_ + vSpace_));
}

// Relies on PrepareFace having refused zero cell sizes, which keeps the pitches above zero. A code
// with no range or no complete cell returns early without pixels but with its advance, so it shows
// as a gap.
void TGLBitmapFont::RasterizeGlyph(char32_t code, TGLGlyph& glyph, std::vector<uint8_t>& coverage)
{
    glyph.left = 0;
    glyph.top = static_cast<float>(charHeight_);
    glyph.advance = static_cast<float>(charWidth_ + hSpace_);
    const auto* bitmap = dynamic_cast<const TBitmap*>(glyphs_->Graphic());
    int64_t index = -1;
    // Where ranges overlap, the first one in the list wins.
    for (const TGLBitmapFontRange& range : ranges_)
        if (code >= range.StartCode && code <= range.StopCode) {
            index = static_cast<int64_t>(range.StartGlyphIndex) + (code - range.StartCode);
            break;
        }
    const int64_t pitchX = charWidth_ + glyphsIntervalX_;
    const int64_t pitchY = charHeight_ + glyphsIntervalY_;
    // The last column needs no interval after it: a width of 34 with 16-pixel cells and an
    // interval of 2 gives (34 + 2) / 18 = 2 columns.
    const int64_t columns = bitmap ? (bitmap->Width() + glyphsIntervalX_) / pitchX : 0;
    if (index < 0 || columns == 0)
        return;
    // Cells are numbered row by row from the top left; with 2 columns, index 5 is column 1 of row
    // 2.
    const int64_t x0 = (index % columns) * pitchX;
    const int64_t y0 = (index / columns) * pitchY;
    if (y0 + charHeight_ > bitmap->Height())
        return;
    glyph.width = charWidth_;
    glyph.height = charHeight_;
    coverage.resize(static_cast<size_t>(charWidth_) * static_cast<size_t>(charHeight_));
    const int bytes = bitmap->BytesPerPixel();
    for (int y = 0; y < charHeight_; ++y) {
        const uint8_t* row = bitmap->ScanLine(static_cast<int>(y0) + y) + x0 * bytes;
        for (int x = 0; x < charWidth_; ++x) {
            const uint8_t* p = row + x * bytes;
            // Blue, green, red (and alpha): the alpha where there is one, else the brightness.
            coverage[static_cast<size_t>(y) * static_cast<size_t>(charWidth_) + static_cast<size_t>(x)] =
                bytes == 4 ? p[3] : static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
    }
}

} // namespace vornek
