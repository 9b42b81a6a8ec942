// PNG files of RGB frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height RGB pixels, 3 bytes each, rows from the bottom up as OpenGL reads
// them. Raises Exception with libpng's reason when the file cannot be written.
void WritePngBottomUp(const std::string& fileName, int width, int height, const std::vector<uint8_t>& rgb);
