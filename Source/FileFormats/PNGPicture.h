// PNG files as pictures: a bitmap that reads and writes the PNG format.
#pragma once

#include <memory>
#include <string>

#include "Framework/Graphics.h"

namespace vornek {

// A 32-bit bitmap (blue, green, red, alpha) read from a PNG file: every colour type and bit
// depth, palettes with their transparency, interlaced or not; 16-bit channels are scaled to
// 8 bits and pictures without alpha are opaque. A file that cannot be read raises
// EInvalidGraphic naming the file (when read from one) and the cause, and leaves the bitmap as
// it was. Saving writes an 8-bit RGBA PNG. Registered for ".png" with the texture registry and
// with TPicture when the library starts.
class TPNGPicture : public TBitmap {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

// Writes bitmap as an opaque 8-bit RGB PNG file (a 32-bit bitmap's alpha is left out), as
// snapshots are saved. Raises EInvalidGraphic for an empty bitmap, and the stream's error
// when the file cannot be written.
void SaveBitmapAsPNG(const TBitmap& bitmap, const std::string& fileName);

} // namespace vornek
