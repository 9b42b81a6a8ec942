/*
 * Writes a bitmap as an 8-bit RGB or RGBA PNG file by reordering its pixels into one buffer for
 * libpng's simplified API.
 */
#include "FileFormats/PNGFile.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Framework/Graphics.h"
#include "Framework/SysUtils.h"

namespace vornek {

void SaveBitmapAsPNG(const TBitmap& bitmap, const std::string& fileName, bool keepAlpha)
{
    if (bitmap.Empty())
        throw Exception("cannot write " + fileName + ": the picture is empty");
    png_image image;
    // That API wants the structure zeroed, with the version set, before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.Width());
    image.height = static_cast<png_uint_32>(bitmap.Height());
    image.format = keepAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const size_t channels = keepAlpha ? 4 : 3, width = static_cast<size_t>(bitmap.Width());
    const bool hasAlpha = bitmap.PixelFormat() == pf32bit;
    const size_t from = static_cast<size_t>(bitmap.BytesPerPixel());
    // The bitmap's rows hold blue, green, red (and alpha) bytes, top row first.
    std::vector<uint8_t> rows(width * channels * static_cast<size_t>(bitmap.Height()));
    uint8_t* out = rows.data();
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        // The two steps differ: from a 24-bit bitmap to RGBA, in moves 3 bytes and out 4.
        for (size_t x = 0; x < width; ++x, in += from, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // A bitmap without alpha is written as opaque.
            if (keepAlpha)
                out[3] = hasAlpha ? in[3] : 255;
        }
    }
    // The 0 says the samples are already 8-bit; the positive stride says the first row in memory
    // is the top one.
    if (!png_image_write_to_file(&image, fileName.c_str(), 0, rows.data(),
                                 static_cast<png_int_32>(width * channels), nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw Exception("cannot write " + fileName + ": " + reason);
    }
}

} // namespace vornek
