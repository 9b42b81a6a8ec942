#include "support/FramePixels.h"

#include <GL/gl.h>

#include <cstddef>

std::vector<uint8_t> ReadFramePixels(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    // Rows of any width are packed without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}
