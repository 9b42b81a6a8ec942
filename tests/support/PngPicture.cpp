/*
 * Decodes a PNG file with libpng's simplified API, header first and pixels second.
 */
#include "support/PngPicture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

int Picture::Brightness(int x, int y) const
{
    const std::array<int, 3> c = At(x, y);
    return *std::max_element(c.begin(), c.end());
}

Picture ReadPng(const std::string& fileName)
{
    Picture picture;
    png_image image;
    // libpng requires a zeroed structure with the version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, fileName.c_str())) {
        ADD_FAILURE() << fileName << ": " << image.message;
        return picture;
    }
    // Set between the two calls: it makes libpng convert to RGB and fixes PNG_IMAGE_SIZE at three
    // bytes per pixel, so 10 x 4 gives 120.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << fileName << ": " << image.message;
        // Drops the size and any partly decoded rows.
        picture = Picture{};
    }
    return picture;
}
