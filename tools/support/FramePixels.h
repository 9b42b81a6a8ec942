// The picture of the frame drawn in the current OpenGL context.
#pragma once

#include <cstdint>
#include <vector>

// width x height RGB pixels, 3 bytes each, rows from the bottom up, read from the current
// context's colour buffer before it is swapped.
std::vector<uint8_t> ReadFramePixels(int width, int height);
