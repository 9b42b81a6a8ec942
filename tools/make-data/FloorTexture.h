// The floor picture: flagstones laid in running bond, seamless when repeated.
#pragma once

namespace vornek {
class TBitmap;
} // namespace vornek

using namespace vornek;

// Side of the square floor picture in pixels.
constexpr int FloorTextureSize = 256;

// Paints the floor picture into bitmap as 24-bit pixels; the same every time.
void PaintFloorTexture(TBitmap& bitmap);
