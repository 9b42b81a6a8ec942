// Writes a model as a 3D Studio chunk file: version, materials, one named triangle object per
// mesh with its material groups and smoothing masks, and a keyframe section with one node each.
#pragma once

#include <cstdint>
#include <vector>

struct TModel;

std::vector<uint8_t> Write3DS(const TModel& model);
