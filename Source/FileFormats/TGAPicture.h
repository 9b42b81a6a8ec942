// Truevision TGA files as pictures: a bitmap that reads and writes the TGA format.
#pragma once

#include <memory>

#include "Framework/Graphics.h"

namespace vornek {

// A 32-bit bitmap (blue, green, red, alpha) read from a TGA file: true-colour (15, 16, 24 or
// 32 bits), grey and colour-mapped, plain or run-length encoded, either row order; only
// 32-bit files carry alpha, the others are opaque. A file whose pixel data ends before the
// picture does, or that cannot be read, raises EInvalidGraphic naming the file (when read
// from one) and the cause, and leaves the bitmap as it was. Saving writes an uncompressed
// 32-bit (or 24-bit, for a 24-bit bitmap) top-down TGA. Registered for ".tga" with the
// texture registry and with TPicture when the library starts.
class TTGAPicture : public TBitmap {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

} // namespace vornek
