// A stylised human skeleton as triangle meshes: standing on y = 0 with y up, facing +z,
// about 170 units tall, built from tubes, ellipsoids and boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/VectorTypes.h"

using namespace vornek;

// One triangle, counter-clockwise seen from outside, with its material index and smoothing mask.
struct TModelFace {
    uint16_t a, b, c;
    int material;
    uint32_t smoothing;
};

struct TModelMesh {
    std::string name;
    std::vector<TAffineVector> vertices;
    std::vector<TModelFace> faces;
};

struct TModelMaterial {
    std::string name;
    TVector3b ambient, diffuse, specular;
    int shininessPercent;  // stored as the material's shininess
    int strengthPercent;   // stored as its shininess strength
};

struct TModel {
    std::vector<TModelMaterial> materials;
    std::vector<TModelMesh> meshes;
};

TModel BuildSkeleton();
