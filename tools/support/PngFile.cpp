/*
 * Writes a bottom-up RGB buffer as a PNG through libpng's simplified API, turning a failed write
 * into an Exception.
 */
#include "support/PngFile.h"

#include <png.h>

#include <cstring>

#include "Framework/SysUtils.h"

using namespace vornek;

void WritePngBottomUp(const std::string& fileName, int width, int height, const std::vector<uint8_t>& rgb)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    // libpng is given no buffer length, so the size must match exactly: 4x2 pixels have a stride
    // of 12 and need 24 bytes.
    Assert(rgb.size() == stride * static_cast<size_t>(height));
    png_image image;
    // libpng requires the opaque pointer to be null before the write.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A negative row stride starts at the last row of the buffer, the picture's top.
    if (!png_image_write_to_file(&image, fileName.c_str(), 0, rgb.data(), -static_cast<png_int_32>(stride), nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw Exception("cannot write " + fileName + ": " + reason);
    }
}
