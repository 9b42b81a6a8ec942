/*
 * Paints a square stone floor pixel by pixel from hashed noise, with no random state kept, so the
 * picture is the same every time. PaintFloorTexture finds the stone and the distance to its
 * nearest side, then colours the pixel as joint or stone. Grain supplies the mottling by summing
 * PeriodicNoise, which blends Hash values. Noise lattice and stone layout both wrap at
 * FloorTextureSize, so copies join without a seam.
 */
#include "FloorTexture.h"

#include <algorithm>
#include <cstdint>

#include "Framework/Graphics.h"

using namespace vornek;

namespace {

constexpr int StoneSize = 64;
constexpr int Mortar = 3;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// A float holds 24 bits exactly, so the result stays below 1.
float Unit(uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / 16777216.0f; }

// Value noise whose lattice repeats across the picture, so the picture tiles without seams.
float PeriodicNoise(int px, int py, int cell, uint32_t seed)
{
    // cell must divide FloorTextureSize: 64 gives a period of 4, so the lattice point after column
    // 3 is column 0 again.
    const int period = FloorTextureSize / cell;
    const int cx = px / cell, cy = py / cell;
    const float fx = static_cast<float>(px % cell) / cell, fy = static_cast<float>(py % cell) / cell;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int x, int y) {
        return Unit(Hash(static_cast<uint32_t>(x % period), static_cast<uint32_t>(y % period), seed));
    };
    const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
    const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Sum of octaves from coarse to fine, in [0, 1).
float Grain(int px, int py, uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    for (int cell = 64; cell >= 2; cell /= 2, amplitude *= 0.55f) {
        sum += amplitude * PeriodicNoise(px, py, cell, seed + static_cast<uint32_t>(cell));
        weight += amplitude;
    }
    return sum / weight;
}

uint8_t Clamp(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

} // namespace

void PaintFloorTexture(TBitmap& bitmap)
{
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(FloorTextureSize, FloorTextureSize);
    for (int y = 0; y < FloorTextureSize; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        const int course = y / StoneSize;
        // Every other course is shifted by half a stone.
        const int shifted = (y / StoneSize) % 2 ? StoneSize / 2 : 0;
        for (int x = 0; x < FloorTextureSize; ++x) {
            // Wrapping the shift joins the half stones at the two sides: in course 1, x = 224
            // gives sx = 0 and x = 0 gives sx = 32, both stone 4.
            const int sx = (x + shifted) % FloorTextureSize;
            const int stone = course * (FloorTextureSize / StoneSize) + sx / StoneSize;
            const int edge = std::min({sx % StoneSize, StoneSize - 1 - sx % StoneSize, y % StoneSize,
                                       StoneSize - 1 - y % StoneSize});
            const float grain = Grain(x, y, 17);
            float r, g, b;
            // The bound is 2, so edge 0 and 1 are joint: two pixels from each stone, four between
            // neighbours.
            if (edge < Mortar / 2 + 1) {
                const float shade = 0.75f + 0.5f * grain;
                r = 82 * shade, g = 77 * shade, b = 70 * shade;
            } else {
                const uint32_t h = Hash(static_cast<uint32_t>(stone), 7, 3);
                const float tone = 125 + 55 * Unit(h);
                const float warmth = 28 * Unit(h >> 8) - 6;
                const float speck = Grain(x, y, 101) > 0.68f ? -18.0f : 0.0f;
                // A worn bevel darkens the last few pixels towards the joint.
                const float bevel = edge < Mortar + 4 ? (Mortar + 4 - edge) * 7.0f : 0.0f;
                const float shade = 0.62f + 0.76f * grain;
                r = (tone + warmth) * shade - bevel + speck;
                g = (tone + warmth * 0.5f) * shade - bevel + speck;
                b = tone * shade * 0.93f - bevel + speck;
            }
            // Pixels are stored blue, green, red.
            row[3 * x + 0] = Clamp(b);
            row[3 * x + 1] = Clamp(g);
            row[3 * x + 2] = Clamp(r);
        }
    }
}
