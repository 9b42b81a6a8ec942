// The bitmap font of an installed or given font file, rasterised through FreeType and
// found through fontconfig.
#pragma once

#include <memory>
#include <string>

#include "GLBitmapFont.h"

namespace vornek {

// The file of the installed font whose family is family (matched without regard to case;
// the generic families "sans-serif", "serif" and "monospace" take what fontconfig gives
// them). Raises EGLFont naming the family when no installed font has it.
std::string FindFontFile(const std::string& family);

// Rasterises glyphs of a scalable font at PixelSize pixels per em, with its kerning and
// line spacing. The face is FontFile when one is set, otherwise the installed font of
// family FontName ("DejaVu Sans" by default). The face is opened on first use; a missing
// family or a file that FreeType cannot open raises EGLFont naming what was looked for.
// Owns its FreeType library and face.
class TGLFreeTypeFont : public TGLCustomBitmapFont {
public:
    explicit TGLFreeTypeFont(TComponent* owner);
    ~TGLFreeTypeFont() override;

    const std::string& FontName() const { return fontName_; }
    void SetFontName(const std::string& value);
    const std::string& FontFile() const { return fontFile_; }
    void SetFontFile(const std::string& value);
    int PixelSize() const { return pixelSize_; }
    // Clamped to [1, 1024].
    void SetPixelSize(int value);
    // The file the face was opened from; empty until it is.
    const std::string& OpenedFile() const { return openedFile_; }

protected:
    void PrepareFace() override;
    void RasterizeGlyph(char32_t code, TGLGlyph& glyph, std::vector<uint8_t>& coverage) override;
    float FaceKerning(char32_t left, char32_t right) override;

private:
    struct TFace;
    void CloseFace();

    std::string fontName_ = "DejaVu Sans";
    std::string fontFile_;
    int pixelSize_ = 16;
    std::string openedFile_;
    std::unique_ptr<TFace> face_;
};

} // namespace vornek
