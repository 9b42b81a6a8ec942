/*
 * Finds a font file, opens it and turns its glyphs into coverage bitmaps. FindFontFile asks
 * fontconfig for a family, PrepareFace opens the file through FreeType and stores the line
 * metrics, and RasterizeGlyph and FaceKerning then read the open face. Both use face_ unchecked,
 * so PrepareFace must have succeeded first. A changed name, file or size drops the face through
 * CloseFace.
 */
#include "GLFreeTypeFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Base/StoreChanged.h"

namespace vornek {

namespace {

bool SameName(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // Compares byte by byte. The casts matter because tolower is undefined for negative char
    // values, which bytes above 127 can be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsGenericFamily(const std::string& family)
{
    for (const char* generic : {"sans-serif", "sans", "serif", "monospace", "mono"})
        if (SameName(family, generic))
            return true;
    return false;
}

// Pixels from FreeType's 26.6 fixed point.
float Pixels(FT_Pos value) { return static_cast<float>(value) / 64.0f; }

} // namespace

std::string FindFontFile(const std::string& family)
{
    const std::string notFound = "Font \"" + family + "\" not found among the installed fonts";
    // The configuration belongs to this function and is destroyed before either of the later
    // outcomes, the throw or the return.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        throw EGLFont(notFound + " (fontconfig has no configuration)");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig expects both substitutions, in this order, before FcFontMatch; they fill in the
    // configured aliases and the defaults the match works with.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    // A generic family is an alias, so the font found for it carries another name and the name
    // check is skipped.
    bool familyMatches = IsGenericFamily(family);
    if (match) {
        FcChar8* value = nullptr;
        // fontconfig always offers some font: it is the one asked for only if one of its
        // family names is the name asked for.
        for (int i = 0; !familyMatches && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
            familyMatches = SameName(family, reinterpret_cast<const char*>(value));
        // The string returned points into the match pattern, so it is copied before that pattern
        // is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
            file = reinterpret_cast<const char*>(value);
        FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
    if (!familyMatches || file.empty())
        throw EGLFont(notFound);
    return file;
}

struct TGLFreeTypeFont::TFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes before the library that made it. Null members are skipped, so a TFace that
    // PrepareFace abandons halfway is released correctly.
    ~TFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

TGLFreeTypeFont::TGLFreeTypeFont(TComponent* owner) : TGLCustomBitmapFont(owner) {}

TGLFreeTypeFont::~TGLFreeTypeFont() = default;

void TGLFreeTypeFont::CloseFace()
{
    face_.reset();
    openedFile_.clear();
    FontChanged();
}

void TGLFreeTypeFont::SetFontName(const std::string& value)
{
    if (StoreChanged(fontName_, value))
        CloseFace();
}

void TGLFreeTypeFont::SetFontFile(const std::string& value)
{
    if (StoreChanged(fontFile_, value))
        CloseFace();
}

void TGLFreeTypeFont::SetPixelSize(int value)
{
    // Clamps before comparing: 5000 on a font already at 1024 changes nothing and keeps the face
    // open.
    if (StoreChanged(pixelSize_, std::clamp(value, 1, 1024)))
        CloseFace();
}

void TGLFreeTypeFont::PrepareFace()
{
    // Drops the old face first and stores the new one last, so any throw in between leaves no face
    // and an empty openedFile_.
    face_.reset();
    openedFile_.clear();
    const std::string file = fontFile_.empty() ? FindFontFile(fontName_) : fontFile_;
    auto face = std::make_unique<TFace>();
    if (FT_Init_FreeType(&face->library) != 0)
        throw EGLFont("FreeType could not be initialised");
    if (FT_New_Face(face->library, file.c_str(), 0, &face->face) != 0)
        throw EGLFont("Font file \"" + file + "\" cannot be opened as a font");
    if (!FT_IS_SCALABLE(face->face) ||
        FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelSize_)) != 0)
        throw EGLFont(Format("Font file \"%s\" has no size of %d pixels", file.c_str(), pixelSize_));
    const FT_Size_Metrics& metrics = face->face->size->metrics;
    // FreeType gives the descender as a negative number below the baseline; the sign is turned to
    // pass a positive depth. A value of -256 becomes 4 pixels.
    SetLineMetrics(Pixels(metrics.ascender), -Pixels(metrics.descender), Pixels(metrics.height));
    face_ = std::move(face);
    openedFile_ = file;
}

void TGLFreeTypeFont::RasterizeGlyph(char32_t code, TGLGlyph& glyph, std::vector<uint8_t>& coverage)
{
    FT_Face face = face_->face;
    // A code the face lacks gets its missing-glyph box (glyph 0).
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // A glyph that fails to load or does not render to 8-bit grey is replaced by glyph 0; only if
    // that fails too does the call throw.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0 || face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        if (FT_Load_Glyph(face, 0, FT_LOAD_RENDER) != 0 || face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            throw EGLFont(Format("Font file \"%s\" cannot rasterise U+%04X", openedFile_.c_str(),
                                 static_cast<unsigned>(code)));
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.left = static_cast<float>(slot->bitmap_left);
    glyph.top = static_cast<float>(slot->bitmap_top);
    glyph.advance = Pixels(slot->advance.x);
    // The result is packed at one byte per pixel without padding, while FreeType's rows may be
    // padded, so the rows are copied singly. The slot is overwritten by the next load.
    coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // A negative pitch stores the rows from the bottom up.
        const long offset = bitmap.pitch >= 0 ? static_cast<long>(row) * bitmap.pitch
                                              : static_cast<long>(bitmap.rows - 1 - row) * -bitmap.pitch;
        std::memcpy(&coverage[static_cast<size_t>(row) * bitmap.width], bitmap.buffer + offset, bitmap.width);
    }
}

// Looks up both glyph indices and returns the horizontal adjustment in pixels; a face without
// kerning or a failed lookup counts as 0.
float TGLFreeTypeFont::FaceKerning(char32_t left, char32_t right)
{
    FT_Face face = face_->face;
    if (!FT_HAS_KERNING(face))
        return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return Pixels(delta.x);
}

} // namespace vornek
