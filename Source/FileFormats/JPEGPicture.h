// JPEG files as pictures: a bitmap that reads and writes the JPEG format.
#pragma once

#include <memory>

#include "Framework/Graphics.h"

namespace vornek {

// A 32-bit opaque bitmap (blue, green, red, alpha 255) read from a baseline or progressive
// JPEG file in grey, YCbCr, RGB, CMYK or YCCK. A file that cannot be read, or that ends before
// its last scan line, raises EInvalidGraphic naming the file (when read from one) and the
// cause, and leaves the bitmap as it was. Saving writes a YCbCr JPEG of quality 90. Registered
// for ".jpg" and ".jpeg" with the texture registry and with TPicture when the library starts.
class TJPEGPicture : public TBitmap {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

} // namespace vornek
