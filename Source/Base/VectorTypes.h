// The single-precision value types of the geometry library. Vectors are row vectors;
// a matrix is four rows, stored exactly as OpenGL expects its 16 floats.
#pragma once

#include <array>

namespace vornek {

enum TVectorIndex { X = 0, Y = 1, Z = 2, W = 3 };

using TAffineVector = std::array<float, 3>;
using TVector = std::array<float, 4>;
using TMatrix = std::array<TVector, 4>;
using TTexPoint = std::array<float, 2>;
using TAffineVectorD = std::array<double, 3>;
using TVectorD = std::array<double, 4>;
using TMatrixD = std::array<std::array<double, 4>, 4>;
using TAffineMatrix = std::array<TAffineVector, 3>;
using TVector2f = std::array<float, 2>;
using TVector3b = std::array<unsigned char, 3>;
using TVector4b = std::array<unsigned char, 4>;
using TVector4i = std::array<int, 4>;

// Imaginary part followed by the real part: the same 16 bytes as a TVector with w real.
struct TQuaternion {
    TAffineVector ImagPart{0, 0, 0};
    float RealPart = 1;
    bool operator==(const TQuaternion& o) const { return ImagPart == o.ImagPart && RealPart == o.RealPart; }
    bool operator!=(const TQuaternion& o) const { return !(*this == o); }
};

// Left, top, right, bottom, near, far.
struct TFrustumPlanes {
    TVector pLeft, pTop, pRight, pBottom, pNear, pFar;
};

static_assert(sizeof(TAffineVector) == 12, "packed affine vector");
static_assert(sizeof(TVector) == 16, "packed vector");
static_assert(sizeof(TMatrix) == 64, "packed matrix");
static_assert(sizeof(TQuaternion) == 16, "quaternion overlays a vector");

} // namespace vornek
