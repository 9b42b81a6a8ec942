// Small PNG and JPEG files made with libpng and libjpeg themselves, for the tests of the
// picture readers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Framework/Graphics.h"

// A PNG file to write: rows hold the samples as PNG stores them (big-endian 16-bit samples,
// packed sub-byte ones), top row first.
struct PngRecipe {
    int width = 1;
    int height = 1;
    int colorType = 2; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette; // RGB triples
    std::vector<uint8_t> paletteAlpha;
    std::vector<uint16_t> transparentColor; // grey, or red, green, blue: the tRNS colour
    std::vector<std::vector<uint8_t>> rows;
};

// The file's bytes; empty when libpng refuses the recipe.
std::string EncodePng(const PngRecipe& recipe);

// How a JPEG fixture's scans are laid out: one sequential scan, libjpeg's progressive script,
// or a progressive script of one grey component with every band and every refinement step in
// a scan of its own (694 scans).
enum class JpegScans { Sequential, Progressive, EveryRefinement };

// A JPEG file of the samples (components per pixel: 1 grey, 3 RGB, 4 CMYK as libjpeg takes
// it), top row first.
std::string EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                       JpegScans scans = JpegScans::Sequential, int quality = 95);

// One pixel as a 32-bit bitmap holds it: blue, green, red, alpha.
using Bgra = std::array<int, 4>;
// Every pixel of a 32-bit bitmap, rows from the top.
std::vector<Bgra> PixelsOf(const vornek::TBitmap& bitmap);
