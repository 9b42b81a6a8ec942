// Single-precision 3D arithmetic on the value types of VectorTypes.h.
//
// Conventions: vectors are row vectors and v' = v x M; an affine matrix keeps its translation in
// row 3 (elements 12, 13, 14); MatMul(A, B) = A x B transforms by A first, then by B; matrices go to
// OpenGL untransposed. Axes are right-handed; MatRotationX/Y/Z and QuatToMatrix turn counter-clockwise
// by +angle seen from the positive axis, MatAxisAngle (and what builds on it) by -angle.
// Angles are radians except where a function says degrees. Nothing here raises: degenerate input
// falls back where a threshold is stated and yields non-finite values elsewhere.
//
// Forms: a function named after the operation returns its result; the ...InPlace form updates its
// first argument. Functions whose name already states an update (MatInverse, QuatNormalize, ...)
// take that argument by reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Base/VectorTypes.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#define VORNEK_VECTOR_GEOMETRY_SSE 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornek {

#if VORNEK_VECTOR_GEOMETRY_SSE
namespace VectorGeometryDetail {

// One lane of v in all four; pshufd needs no register copy, unlike shufps.
template <int Lane>
inline __m128 Broadcast(__m128 v) {
#if defined(__SSE2__)
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), Lane * 0x55));
#else
    return _mm_shuffle_ps(v, v, Lane * 0x55);
#endif
}

// x m0 + y m1 + z m2 + w m3 for the four lanes of v, summed pairwise for a shorter chain.
inline __m128 RowTimesMatrix(__m128 v, __m128 m0, __m128 m1, __m128 m2, __m128 m3) {
    const __m128 r01 = _mm_add_ps(_mm_mul_ps(Broadcast<0>(v), m0), _mm_mul_ps(Broadcast<1>(v), m1));
    const __m128 r23 = _mm_add_ps(_mm_mul_ps(Broadcast<2>(v), m2), _mm_mul_ps(Broadcast<3>(v), m3));
    return _mm_add_ps(r01, r23);
}

}  // namespace VectorGeometryDetail
#endif

// Constants.

inline constexpr TAffineVector XAxis3{1, 0, 0};
inline constexpr TAffineVector YAxis3{0, 1, 0};
inline constexpr TAffineVector ZAxis3{0, 0, 1};
inline constexpr TVector XAxis4{1, 0, 0, 0};
inline constexpr TVector YAxis4{0, 1, 0, 0};
inline constexpr TVector ZAxis4{0, 0, 1, 0};
inline constexpr TVector OriginPoint4{0, 0, 0, 1};
inline constexpr TAffineVector NullVector3{0, 0, 0};
inline constexpr TVector NullVector4{0, 0, 0, 0};
inline constexpr TMatrix IdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TMatrix ZeroMatrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
inline constexpr TQuaternion IdentityQuaternion{{0, 0, 0}, 1};

// Below this |determinant| (a subnormal, 9.99995e-41) a matrix counts as singular.
inline constexpr float DeterminantThreshold = 1e-40f;
// General "too small to divide by" threshold.
inline constexpr float SmallThreshold = 1e-30f;

inline constexpr float DegToRadSingle = 0.017453292f;
inline constexpr float RadToDegSingle = 57.29578f;
inline constexpr double DegToRad = 0.017453292519943295769;
inline constexpr double RadToDeg = 57.295779513082320877;
inline constexpr double InvThreeSixty = 1.0 / 360.0;

// The 17 parts of MatDecompose's result, indexed by TTransType.
enum TTransType {
    ttScaleX, ttScaleY, ttScaleZ,
    ttShearXY, ttShearXZ, ttShearYZ,
    ttRotateX, ttRotateY, ttRotateZ,
    ttTranslateX, ttTranslateY, ttTranslateZ, ttTranslateW,
    ttPerspectiveX, ttPerspectiveY, ttPerspectiveZ, ttPerspectiveW
};
using TTransformations = std::array<float, ttPerspectiveW + 1>;

// Construction and copy.

inline TAffineVector V3Make(float x, float y, float z) { return {x, y, z}; }
inline TAffineVector V3Make(const TVector& v) { return {v[0], v[1], v[2]}; }
inline void V3Set(TAffineVector& v, float x, float y, float z) { v = {x, y, z}; }
inline TVector V4Make(float x, float y, float z, float w) { return {x, y, z, w}; }
inline void V4Set(TVector& v, float x, float y, float z, float w) { v = {x, y, z, w}; }
inline TVector V4MakePoint(float x, float y, float z) { return {x, y, z, 1}; }
inline TVector V4MakePoint(const TAffineVector& v) { return {v[0], v[1], v[2], 1}; }
inline TVector V4MakeDirection(const TAffineVector& v) { return {v[0], v[1], v[2], 0}; }
inline TVector V4Extend(const TAffineVector& v, float w) { return {v[0], v[1], v[2], w}; }
inline void V4SetXYZ(TVector& v, float x, float y, float z) { v[0] = x; v[1] = y; v[2] = z; }
inline void V4Zero(TVector& v) { v = {0, 0, 0, 0}; }
inline TAffineVectorD V3ToDouble(const TAffineVector& v) { return {v[0], v[1], v[2]}; }
inline TAffineVectorD V3ToDouble(const TVector& v) { return {v[0], v[1], v[2]}; }
TMatrixD MatToDouble(const TMatrix& m);

// A quaternion and a vector share their 16 bytes: imaginary part in xyz, real part in w.
inline TVector QuatToVector(const TQuaternion& q) { return {q.ImagPart[0], q.ImagPart[1], q.ImagPart[2], q.RealPart}; }
inline TQuaternion VectorToQuat(const TVector& v) { return {{v[0], v[1], v[2]}, v[3]}; }

// Arithmetic.

inline TAffineVector V3Add(const TAffineVector& a, const TAffineVector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline void V3AddInPlace(TAffineVector& a, const TAffineVector& b) { a = V3Add(a, b); }
inline TVector V4Add(const TVector& a, const TVector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
inline void V4AddInPlace(TVector& a, const TVector& b) { a = V4Add(a, b); }

inline TAffineVector V3Sub(const TAffineVector& a, const TAffineVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline void V3SubInPlace(TAffineVector& a, const TAffineVector& b) { a = V3Sub(a, b); }
inline TVector V4Sub(const TVector& a, const TVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
inline void V4SubInPlace(TVector& a, const TVector& b) { a = V4Sub(a, b); }
// Difference of two affine points as a direction (w = 0).
inline TVector V4SubAffine(const TAffineVector& a, const TAffineVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], 0}; }
// Keeps the w of a.
inline TVector V4Sub(const TVector& a, const TAffineVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3]}; }

inline TAffineVector V3Scale(const TAffineVector& v, float f) { return {v[0] * f, v[1] * f, v[2] * f}; }
inline void V3ScaleInPlace(TAffineVector& v, float f) { v = V3Scale(v, f); }
inline TVector V4Scale(const TVector& v, float f) { return {v[0] * f, v[1] * f, v[2] * f, v[3] * f}; }
inline void V4ScaleInPlace(TVector& v, float f) { v = V4Scale(v, f); }

inline void V3MulComponents(TAffineVector& a, const TAffineVector& b) { a[0] *= b[0]; a[1] *= b[1]; a[2] *= b[2]; }
inline void V4MulComponents(TVector& a, const TVector& b) { a[0] *= b[0]; a[1] *= b[1]; a[2] *= b[2]; a[3] *= b[3]; }

// a + f * b.
inline TAffineVector V3Combine(const TAffineVector& a, const TAffineVector& b, float f) { return {a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2]}; }
inline void V3CombineInPlace(TAffineVector& a, const TAffineVector& b, float f) { a = V3Combine(a, b, f); }
inline TVector V4Combine(const TVector& a, const TVector& b, float f) { return {a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2], a[3] + f * b[3]}; }
inline void V4CombineInPlace(TVector& a, const TVector& b, float f) { a = V4Combine(a, b, f); }

// f1 * a + f2 * b.
inline TAffineVector V3Combine2(const TAffineVector& a, const TAffineVector& b, float f1, float f2) {
    return {f1 * a[0] + f2 * b[0], f1 * a[1] + f2 * b[1], f1 * a[2] + f2 * b[2]};
}
inline TVector V4Combine2(const TVector& a, const TVector& b, float f1, float f2) {
    return {f1 * a[0] + f2 * b[0], f1 * a[1] + f2 * b[1], f1 * a[2] + f2 * b[2], f1 * a[3] + f2 * b[3]};
}

inline TAffineVector V3Negate(const TAffineVector& v) { return {-v[0], -v[1], -v[2]}; }
inline void V3NegateInPlace(TAffineVector& v) { v = V3Negate(v); }
inline TVector V4Negate(const TVector& v) { return {-v[0], -v[1], -v[2], -v[3]}; }
inline void V4NegateInPlace(TVector& v) { v = V4Negate(v); }

// a + t * (b - a), per component.
inline TAffineVector V3Lerp(const TAffineVector& a, const TAffineVector& b, float t) {
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}
inline TVector V4Lerp(const TVector& a, const TVector& b, float t) {
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), a[3] + t * (b[3] - a[3])};
}

inline TVector V4Abs(const TVector& v) { return {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2]), std::fabs(v[3])}; }
inline void V4AbsInPlace(TVector& v) { v = V4Abs(v); }
// a[i] := b[i] where b[i] > a[i].
inline void V4MaxComponents(TVector& a, const TVector& b) {
    for (int i = 0; i < 4; ++i)
        if (b[i] > a[i]) a[i] = b[i];
}

// Products, lengths and distances.

inline float V3Dot(const TAffineVector& a, const TAffineVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float V4Dot(const TVector& a, const TVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
inline float V4Dot3(const TVector& a, const TAffineVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float V4Dot3(const TVector& a, const TVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// (p - origin) . direction over xyz.
inline float V3ProjectOn(const TAffineVector& p, const TAffineVector& origin, const TAffineVector& direction) {
    return (p[0] - origin[0]) * direction[0] + (p[1] - origin[1]) * direction[1] + (p[2] - origin[2]) * direction[2];
}
inline float V3ProjectOn(const TVector& p, const TVector& origin, const TVector& direction) {
    return (p[0] - origin[0]) * direction[0] + (p[1] - origin[1]) * direction[1] + (p[2] - origin[2]) * direction[2];
}

inline TAffineVector V3Cross(const TAffineVector& a, const TAffineVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Cross product of the xyz parts; the result is a direction (w = 0).
inline TVector V4Cross(const TVector& a, const TVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
}
inline void V4Cross(const TVector& a, const TVector& b, TAffineVector& result) {
    result = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline float Len2D(float x, float y) { return std::sqrt(x * x + y * y); }
inline float V3LengthSq(const TAffineVector& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
inline float V3LengthSq(const TVector& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
inline float V3Length(const TAffineVector& v) { return std::sqrt(V3LengthSq(v)); }
inline float V4Length3(const TVector& v) { return std::sqrt(V3LengthSq(v)); }

// No zero test: a null vector gives non-finite components. Each call is one square root and one
// division, both on the processor's divide unit; over an array, NormalizeArray3 takes four at a time.
inline TAffineVector V3Normalize(const TAffineVector& v) { return V3Scale(v, 1.0f / std::sqrt(V3LengthSq(v))); }
inline void V3NormalizeInPlace(TAffineVector& v) { v = V3Normalize(v); }
// Normalises xyz and makes the result a direction (w = 0).
inline TVector V4Normalize3(const TVector& v) {
    const float f = 1.0f / std::sqrt(V3LengthSq(v));
    return {v[0] * f, v[1] * f, v[2] * f, 0};
}
inline void V4Normalize3InPlace(TVector& v) { v = V4Normalize3(v); }

inline float V3DistanceSq(const TAffineVector& a, const TAffineVector& b) { return V3LengthSq(V3Sub(a, b)); }
inline float V3DistanceSq(const TVector& a, const TVector& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float V3Distance(const TAffineVector& a, const TAffineVector& b) { return std::sqrt(V3DistanceSq(a, b)); }
inline float V3Distance(const TVector& a, const TVector& b) { return std::sqrt(V3DistanceSq(a, b)); }
inline float V3Manhattan(const TAffineVector& a, const TAffineVector& b) {
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}
inline float V3Manhattan(const TVector& a, const TVector& b) {
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// v - (v . n) n; n is expected to be unit length.
inline TAffineVector V3Perpendicular(const TAffineVector& v, const TAffineVector& n) { return V3Combine(v, n, -V3Dot(v, n)); }

// Comparison: bit-for-bit, so +0 and -0 differ and NaN equals an identical NaN.

bool V4Equal(const TVector& a, const TVector& b);
bool V3Equal(const TAffineVector& a, const TAffineVector& b);
bool V3Equal(const TVector& a, const TVector& b);
bool V3Equal(const TVector& a, const TAffineVector& b);
// x, y and z compare equal to 0 (-0 included); w is not looked at.
inline bool V3IsZero(const TAffineVector& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }
inline bool V3IsZero(const TVector& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// Matrix construction.

TMatrix MatScaling(const TAffineVector& s);
TMatrix MatScaling(const TVector& s);
TMatrix MatTranslation(const TAffineVector& t);
TMatrix MatTranslation(const TVector& t);
TMatrix MatScalingTranslation(const TAffineVector& s, const TAffineVector& t);
TMatrix MatRotationX(float sine, float cosine);
TMatrix MatRotationY(float sine, float cosine);
TMatrix MatRotationZ(float sine, float cosine);
// Rotation by -angle (radians) about axis; the axis is normalised here, without a zero test.
TMatrix MatAxisAngle(const TAffineVector& axis, float angle);
TMatrix MatAxisAngle(const TVector& axis, float angle);
// Projects points from light (w = 1 positional, w = 0 directional) onto the plane.
TMatrix MatShadow(const TVector& planePoint, const TVector& planeNormal, const TVector& light);

// Matrix operations.

// v' = v x M, four components.
inline TVector V4Transform(const TVector& v, const TMatrix& m) {
#if VORNEK_VECTOR_GEOMETRY_SSE
    TVector out;
    _mm_storeu_ps(out.data(), VectorGeometryDetail::RowTimesMatrix(_mm_loadu_ps(v.data()), _mm_loadu_ps(m[0].data()),
                                                                   _mm_loadu_ps(m[1].data()), _mm_loadu_ps(m[2].data()),
                                                                   _mm_loadu_ps(m[3].data())));
    return out;
#else
    TVector out;
    // Summed pairwise like the vector path.
    for (int j = 0; j < 4; ++j) out[j] = (v[0] * m[0][j] + v[1] * m[1][j]) + (v[2] * m[2][j] + v[3] * m[3][j]);
    return out;
#endif
}

// Affine point with an implied w = 1; column 3 of M is ignored.
inline TAffineVector V3Transform(const TAffineVector& p, const TMatrix& m) {
#if VORNEK_VECTOR_GEOMETRY_SSE
    __m128 r = _mm_mul_ps(_mm_set1_ps(p[0]), _mm_loadu_ps(m[0].data()));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p[1]), _mm_loadu_ps(m[1].data())));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p[2]), _mm_loadu_ps(m[2].data())));
    r = _mm_add_ps(r, _mm_loadu_ps(m[3].data()));
    TAffineVector out;
    _mm_storel_pi(reinterpret_cast<__m64*>(out.data()), r);
    _mm_store_ss(&out[2], _mm_movehl_ps(r, r));
    return out;
#else
    return {p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
            p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
            p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]};
#endif
}

// A x B: transforming by the product equals transforming by A, then by B. Returning by value makes
// P = MatMul(P, B) safe as well. Out of line so that processors with 256-bit vectors take two rows
// at a time; every path rounds the same (products, then pairwise sums).
TMatrix MatMul(const TMatrix& a, const TMatrix& b);
// The same product; p may be a or b.
inline void MatMulSafe(const TMatrix& a, const TMatrix& b, TMatrix& p) { p = MatMul(a, b); }

// 4x4 determinant by expansion along row 0 with 3x3 minors.
float MatDeterminant(const TMatrix& m);
// Replaces m by its adjugate (transposed cofactors).
void MatAdjugate(TMatrix& m);
void MatScaleAll(TMatrix& m, float f);
void MatTranspose(TMatrix& m);
// In place; a matrix with |det| below DeterminantThreshold becomes the identity.
void MatInverse(TMatrix& m);
// Inverse of rotation x uniform scale + translation; identity when row 0 is (nearly) null.
TMatrix MatInverseRigid(const TMatrix& m);
// Rows 0 and 1 are the X and Y axes of a frame: row 1 keeps its direction, the rest is rebuilt
// perpendicular to it; row 3 becomes (0, 0, 0, 1).
void MatOrthonormalize(TMatrix& m);
// m x MatAxisAngle(xyz of row 2 of m, angle): turns a frame about its own third axis.
TMatrix MatRotateOwnZ(const TMatrix& m, float angle);
// v := v x MatAxisAngle(axis, angle), four components.
void V4RotateAxisAngle(TVector& v, const TAffineVector& axis, float angle);
void V4RotateAxisAngle(TVector& v, const TVector& axis, float angle);
// Splits an affine (or projective) matrix into scale, shear, rotation angles (radians, applied in
// the order X, Y, Z), translation and perspective. False when m[3][3] is 0 or the upper 3x3 is singular.
bool MatDecompose(const TMatrix& m, TTransformations& parts);

// Quaternions.

TQuaternion QuatMul(const TQuaternion& p, const TQuaternion& q);
float QuatLength(const TQuaternion& q);
// Identity when the length is not above SmallThreshold.
void QuatNormalize(TQuaternion& q);
// Angle in degrees; the axis need not be unit length.
TQuaternion QuatFromAxisAngle(const TAffineVector& axis, float angleDegrees);
// Angles in degrees about X, Y and Z; order 0..5 picks the product (see TEulerOrder).
TQuaternion QuatFromEuler(float x, float y, float z, int order);
// Spherical interpolation along the short arc, normalised; t = 0 gives q1, t = 1 gives q2.
inline TQuaternion QuatSlerp(const TQuaternion& q1, const TQuaternion& q2, float t);
// v x QuatToMatrix(q) rotates v as q v q* does; q is normalised first.
TMatrix QuatToMatrix(const TQuaternion& q);

// Orders of QuatFromEuler: the product of the three axis quaternions.
enum TEulerOrder { eulXYZ, eulXZY, eulYXZ, eulYZX, eulZXY, eulZYX };

// Planes, rays and visibility. A plane is (a, b, c, d) with a x + b y + c z + d = 0.

// Unit normal of (p2 - p1) x (p3 - p1); no zero test.
TAffineVector TriangleNormal3(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3);
TAffineVector TriangleNormal4(const TVector& p1, const TVector& p2, const TVector& p3);
void PlaneNormalize(TVector& plane);
inline float PlaneEvaluate(const TVector& plane, const TAffineVector& p) { return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]; }
inline float PlaneEvaluate(const TVector& plane, const TVector& p) { return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]; }
inline float PlaneSignedOffset(const TAffineVector& p, const TAffineVector& planePoint, const TAffineVector& planeNormal) {
    return V3ProjectOn(p, planePoint, planeNormal);
}
inline float PlaneSignedOffset(const TVector& p, const TVector& planePoint, const TVector& planeNormal) {
    return V3ProjectOn(p, planePoint, planeNormal);
}
inline bool PointInFront(const TAffineVector& p, const TAffineVector& planePoint, const TAffineVector& planeNormal) {
    return PlaneSignedOffset(p, planePoint, planeNormal) > 0;
}
inline bool PointInFront(const TVector& p, const TVector& planePoint, const TVector& planeNormal) {
    return PlaneSignedOffset(p, planePoint, planeNormal) > 0;
}

// True when the ray meets the plane in front of its start (not parallel and the hit lies at k > 0);
// the hit point is written to intersection when one is given.
bool RayPlaneHit(const TVector& rayStart, const TVector& rayVector, const TVector& planePoint, const TVector& planeNormal,
                 TVector* intersection = nullptr);
// Moller-Trumbore test; point = first hit, normal = e1 x e2 (not normalised, w = 0), both optional.
bool RayTriangleHit(const TVector& rayStart, const TVector& rayVector, const TAffineVector& p1, const TAffineVector& p2,
                    const TAffineVector& p3, TVector* point = nullptr, TVector* normal = nullptr);
// Number of intersections (0, 1 or 2) of a ray (unit rayVector) with a sphere, nearest first.
int RaySphereHit(const TVector& rayStart, const TVector& rayVector, const TVector& centre, float radius, TVector& i1,
                 TVector& i2);
// Radius seen at distance d of a sphere of the given radius (d > radius).
float SphereApparentRadius(float distance, float radius);

// Planes of model-view x projection (p is in clip space as p x m), normalised, pointing inward.
TFrustumPlanes FrustumFromMatrix(const TMatrix& m);
bool SphereOutsideFrustum(const TAffineVector& centre, const TFrustumPlanes& frustum, float radius);
bool SphereOutsideFrustum(const TVector& centre, const TFrustumPlanes& frustum, float radius);
bool BoxOutsideFrustum(const TAffineVector& min, const TAffineVector& max, const TFrustumPlanes& frustum);

// Scalar functions.

inline double DegreesToRadians(double degrees) { return degrees * DegToRad; }
inline float DegreesToRadians(float degrees) { return degrees * DegToRadSingle; }
inline double RadiansToDegrees(double radians) { return radians * RadToDeg; }
inline float RadiansToDegrees(float radians) { return radians * RadToDegSingle; }
// Brings an angle in degrees into [-180, 180]; 180 and -180 stay as they are.
float WrapDegrees(float degrees);
inline void SinAndCos(float angle, float& sine, float& cosine) { sine = std::sin(angle); cosine = std::cos(angle); }
inline void SinAndCos(double angle, double& sine, double& cosine) { sine = std::sin(angle); cosine = std::cos(angle); }
inline void SinAndCos(float angle, float radius, float& sine, float& cosine) {
    SinAndCos(angle, sine, cosine);
    sine *= radius;
    cosine *= radius;
}
// Fills count sines and cosines from startDegrees to stopDegrees (inclusive), incrementally for
// fewer than 1001 entries, directly otherwise.
void SinCosTable(float* sines, float* cosines, int count, float startDegrees, float stopDegrees);
inline float ArcTangent2(float y, float x) { return std::atan2(y, x); }
inline double ArcTangent2(double y, double x) { return std::atan2(y, x); }
// atan2(sqrt(1 - x^2), x) and atan2(x, sqrt(1 - x^2)), which are acos and asin on [-1, 1] (NaN outside).
inline float ArcCosine(float x) { return std::acos(x); }
inline double ArcCosine(double x) { return std::acos(x); }
inline float ArcSine(float x) { return std::asin(x); }
inline double ArcSine(double x) { return std::asin(x); }
inline float Tangent(float x) { return std::tan(x); }
inline double Tangent(double x) { return std::tan(x); }
inline float InvSqrt(float x) { return 1.0f / std::sqrt(x); }
// Repeated squaring; n = 0 gives 1, negative n the reciprocal.
float PowerInt(float base, int n);
float PowerReal(float base, float exponent);

// Round to nearest, ties to even.
inline int RoundToInt(float x) {
#if VORNEK_VECTOR_GEOMETRY_SSE
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int>(std::nearbyint(x));
#endif
}
inline int RoundToInt(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return static_cast<int>(std::nearbyint(x));
#endif
}
// Toward zero. Out-of-range values give the processor's "integer indefinite" result, not a trap.
inline int TruncToInt(float x) {
#if VORNEK_VECTOR_GEOMETRY_SSE
    return _mm_cvttss_si32(_mm_set_ss(x));
#else
    return static_cast<int>(x);
#endif
}
inline int TruncToInt(double x) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    return static_cast<int>(x);
#endif
}
inline float IntegerPart(float x) { return std::trunc(x); }
inline double IntegerPart(double x) { return std::trunc(x); }
inline float FractionalPart(float x) { return x - std::trunc(x); }
inline double FractionalPart(double x) { return x - std::trunc(x); }
// Largest integer not above x.
inline int FloorToInt(float x) { return TruncToInt(std::floor(x)); }
inline int FloorToInt(double x) { return TruncToInt(std::floor(x)); }
inline float ClampFloat(float v, float min, float max) { return v < min ? min : (v > max ? max : v); }
inline float LargerOf(float a, float b) { return a > b ? a : b; }
inline double LargerOf(double a, double b) { return a > b ? a : b; }
inline int LargerInt(int a, int b) { return a > b ? a : b; }

// Array functions (contiguous arrays of count elements).

// Smallest / largest element; 0 for an empty array.
float MinOfArray(const float* values, int count);
float MaxOfArray(const float* values, int count);
void ScaleArray(float* values, int count, float f);
void OffsetVectorArray(const TAffineVector* src, const TAffineVector& delta, int count, TAffineVector* dst);
void NormalizeArray3(TAffineVector* vectors, int count);
// dst[i] = V3Transform(src[i], m); dst may be src.
void V3TransformArray(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst);
void LerpArray3(const TAffineVector* a, const TAffineVector* b, int count, float t, TAffineVector* dst);
void LerpArray4(const TVector* a, const TVector* b, int count, float t, TVector* dst);
// Interpolates two triples of rotation angles (radians) through quaternions.
TAffineVector V3AngleLerp(const TAffineVector& a, const TAffineVector& b, float t);

namespace VectorGeometryDetail {

TQuaternion QuatSlerpPlain(const TQuaternion& q1, const TQuaternion& q2, float t);

#if VORNEK_VECTOR_GEOMETRY_SSE
// acos on [0, 1] (Abramowitz and Stegun 4.4.46, error below 2e-8 before rounding); the polynomial
// is evaluated pairwise to keep the dependency chain short.
inline float AcosUnitInterval(float x) {
    const float x2 = x * x, x4 = x2 * x2;
    const float p01 = 1.5707963050f + x * -0.2145988016f, p23 = 0.0889789874f + x * -0.0501743046f;
    const float p45 = 0.0308918810f + x * -0.0170881256f, p67 = 0.0066700901f + x * -0.0012624911f;
    return std::sqrt(1 - x) * ((p01 + x2 * p23) + x4 * (p45 + x2 * p67));
}

// sin of four lanes in [-pi/2, pi/2]: Taylor series to x^13 (truncation below 7e-10).
inline __m128 SinQuarterTurn(__m128 x) {
    const __m128 u = _mm_mul_ps(x, x), u2 = _mm_mul_ps(u, u), u4 = _mm_mul_ps(u2, u2);
    auto pair = [u](float a, float b) { return _mm_add_ps(_mm_set1_ps(a), _mm_mul_ps(u, _mm_set1_ps(b))); };
    const __m128 p = _mm_add_ps(_mm_add_ps(pair(-1.0f / 6, 1.0f / 120), _mm_mul_ps(u2, pair(-1.0f / 5040, 1.0f / 362880))),
                                _mm_mul_ps(u4, pair(-1.0f / 39916800, 1.0f / 6227020800.0f)));
    return _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(x, u), p));
}
#endif

}  // namespace VectorGeometryDetail

inline TQuaternion QuatSlerp(const TQuaternion& q1, const TQuaternion& q2, float t) {
#if VORNEK_VECTOR_GEOMETRY_SSE
    // Between the keys both angles lie in [0, pi/2], where short polynomials replace three library
    // calls and the blend is formed four lanes at a time. Inline, like the rest of the hot path.
    using namespace VectorGeometryDetail;
    if (!(t >= 0 && t <= 1)) return QuatSlerpPlain(q1, q2, t);
    const float cosRaw = q1.ImagPart[0] * q2.ImagPart[0] + q1.ImagPart[1] * q2.ImagPart[1] +
                         q1.ImagPart[2] * q2.ImagPart[2] + q1.RealPart * q2.RealPart;
    const float cosom = std::fabs(cosRaw);
    // A quaternion is standard layout: its 16 bytes start at its address.
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(&q1));
    // q2 takes the sign of the dot product: the short arc, without a branch.
    const __m128 b = _mm_xor_ps(_mm_loadu_ps(reinterpret_cast<const float*>(&q2)),
                                _mm_and_ps(_mm_set1_ps(cosRaw), _mm_set1_ps(-0.0f)));
    __m128 w = _mm_setr_ps(1 - t, t, 0, 0);
    // sin(omega) is left out of both weights: the normalisation removes any common factor.
    if (1 - cosom > SmallThreshold) w = SinQuarterTurn(_mm_mul_ps(_mm_set1_ps(AcosUnitInterval(cosom)), w));
    __m128 r = _mm_add_ps(_mm_mul_ps(a, _mm_shuffle_ps(w, w, 0x00)), _mm_mul_ps(b, _mm_shuffle_ps(w, w, 0x55)));
    __m128 sq = _mm_mul_ps(r, r);
    sq = _mm_add_ps(sq, _mm_movehl_ps(sq, sq));
    const float lengthSq = _mm_cvtss_f32(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 0x55)));
    if (!(lengthSq > 1e-36f && lengthSq < 1e36f)) return QuatSlerpPlain(q1, q2, t);
    r = _mm_mul_ps(r, _mm_set1_ps(1 / std::sqrt(lengthSq)));
    TQuaternion result;
    std::memcpy(static_cast<void*>(&result), &r, sizeof(result));
    return result;
#else
    return VectorGeometryDetail::QuatSlerpPlain(q1, q2, t);
#endif
}

} // namespace vornek
