// Writing bitmaps as PNG files.
#pragma once

#include <string>

namespace vornek {

class TBitmap;

// Writes bitmap as an 8-bit RGB PNG file, or RGBA with keepAlpha (a 24-bit bitmap is then
// opaque). Raises Exception naming the file and libpng's reason when it cannot be written,
// and for an empty bitmap.
void SaveBitmapAsPNG(const TBitmap& bitmap, const std::string& fileName, bool keepAlpha = false);

} // namespace vornek
