#include "Base/VectorGeometry.h"

#include <cstring>
#include <limits>

#if VORNEK_VECTOR_GEOMETRY_SSE && defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
// Hot whole-matrix and array operations come in two versions, chosen once when the program loads:
// one for the baseline processor and one for processors with AVX2 (whose 256-bit units take two
// rows or points per instruction). AVX2 alone does not enable FMA, so neither version contracts a
// product and a sum: both round exactly alike.
#define VECTOR_GEOMETRY_DISPATCH 1
#define VECTOR_GEOMETRY_WIDE __attribute__((target("avx2")))
// The 256-bit vector type of the point transform is used only inside always-inline helpers of the
// AVX2 version, so none of its values passes through the baseline calling convention that -Wpsabi
// warns about (GCC still warns for the helpers' signatures).
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vornek {

namespace {

// Cofactor matrix C (C[i][j] = (-1)^(i+j) * minor(i, j)). Each 3x3 minor is expanded along one of its
// rows with the 2x2 sub-determinants of the other two rows of m, shared between the sixteen minors:
// rows 0 and 1 of C use those of rows 2, 3 of m, rows 2 and 3 of C those of rows 0, 1.
#if VORNEK_VECTOR_GEOMETRY_SSE
TMatrix Cofactors(const TMatrix& m) {
    // Lane j of a row of C combines the three columns other than j; P, Q, R pick them in order.
#define VG_P(v) _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1))
#define VG_Q(v) _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 2, 2))
#define VG_R(v) _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 3, 3))
    const __m128 r0 = _mm_loadu_ps(m[0].data()), r1 = _mm_loadu_ps(m[1].data());
    const __m128 r2 = _mm_loadu_ps(m[2].data()), r3 = _mm_loadu_ps(m[3].data());
    // (QR, PR, PQ) sub-determinants of a pair of rows: for lane 0 these are (c23, c13, c12).
    auto pairs = [](__m128 a, __m128 b, __m128& qr, __m128& pr, __m128& pq) {
        // Lane 1 belongs to column 1, so its P, Q and R are columns 0, 2 and 3; lane 3 picks 0, 1
        // and 2.
        const __m128 ap = VG_P(a), aq = VG_Q(a), ar = VG_R(a), bp = VG_P(b), bq = VG_Q(b), br = VG_R(b);
        qr = _mm_sub_ps(_mm_mul_ps(aq, br), _mm_mul_ps(ar, bq));
        pr = _mm_sub_ps(_mm_mul_ps(ap, br), _mm_mul_ps(ar, bp));
        pq = _mm_sub_ps(_mm_mul_ps(ap, bq), _mm_mul_ps(aq, bp));
    };
    auto minors = [](__m128 r, __m128 qr, __m128 pr, __m128 pq) {
        // The 3x3 expansion P * QR - Q * PR + R * PQ, done for four minors at once and still
        // without the checkerboard sign.
        return _mm_add_ps(_mm_sub_ps(_mm_mul_ps(VG_P(r), qr), _mm_mul_ps(VG_Q(r), pr)), _mm_mul_ps(VG_R(r), pq));
    };
#undef VG_P
#undef VG_Q
#undef VG_R
    __m128 cqr, cpr, cpq, sqr, spr, spq;
    pairs(r2, r3, cqr, cpr, cpq);
    pairs(r0, r1, sqr, spr, spq);
    // The signs (-1)^(i+j): even rows of the result start with +, odd rows with -.
    const __m128 even = _mm_setr_ps(1, -1, 1, -1), odd = _mm_setr_ps(-1, 1, -1, 1);
    TMatrix c;
    // Row i of the result must not use row i of m. Row 0 therefore expands along r1, the other row
    // of its pair, and row 1 along r0; rows 2 and 3 swap in the same way.
    _mm_storeu_ps(c[0].data(), _mm_mul_ps(minors(r1, cqr, cpr, cpq), even));
    _mm_storeu_ps(c[1].data(), _mm_mul_ps(minors(r0, cqr, cpr, cpq), odd));
    _mm_storeu_ps(c[2].data(), _mm_mul_ps(minors(r3, sqr, spr, spq), even));
    _mm_storeu_ps(c[3].data(), _mm_mul_ps(minors(r2, sqr, spr, spq), odd));
    return c;
}
#else
// The scalar form of the same scheme. An s value is a 2x2 determinant of rows 0 and 1, a c value
// one of rows 2 and 3, and the two digits name the columns. Twelve of them serve all sixteen
// minors.
TMatrix Cofactors(const TMatrix& m) {
    const float s01 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const float s02 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
    const float s03 = m[0][0] * m[1][3] - m[0][3] * m[1][0];
    const float s12 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const float s13 = m[0][1] * m[1][3] - m[0][3] * m[1][1];
    const float s23 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
    const float c01 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const float c02 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const float c03 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const float c12 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const float c13 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const float c23 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    auto upper = [&](const TVector& r) -> TVector {
        return {r[1] * c23 - r[2] * c13 + r[3] * c12, r[0] * c23 - r[2] * c03 + r[3] * c02,
                r[0] * c13 - r[1] * c03 + r[3] * c01, r[0] * c12 - r[1] * c02 + r[2] * c01};
    };
    auto lower = [&](const TVector& r) -> TVector {
        return {r[1] * s23 - r[2] * s13 + r[3] * s12, r[0] * s23 - r[2] * s03 + r[3] * s02,
                r[0] * s13 - r[1] * s03 + r[3] * s01, r[0] * s12 - r[1] * s02 + r[2] * s01};
    };
    // Each minor row takes its partner row as argument: minors of row 0 expand along row 1, those
    // of row 3 along row 2.
    const TVector m0 = upper(m[1]), m1 = upper(m[0]), m2 = lower(m[3]), m3 = lower(m[2]);
    return {{{m0[0], -m0[1], m0[2], -m0[3]},
             {-m1[0], m1[1], -m1[2], m1[3]},
             {m2[0], -m2[1], m2[2], -m2[3]},
             {-m3[0], m3[1], -m3[2], m3[3]}}};
}
#endif

// Expansion along row 0. Taking the cofactors as an argument lets MatInverse get the determinant
// without computing them twice.
float DeterminantFromCofactors(const TMatrix& m, const TMatrix& c) {
    return m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2] + m[0][3] * c[0][3];
}

TMatrix Transposed(const TMatrix& m) {
    TMatrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[j][i] = m[i][j];
    return t;
}

TVector Column(const TMatrix& m, int j) { return {m[0][j], m[1][j], m[2][j], m[3][j]}; }

// Plane (n, -(n . planePoint)) over xyz.
TVector PlaneFromPointNormal(const TVector& planePoint, const TVector& n) {
    return {n[0], n[1], n[2], -V4Dot3(n, planePoint)};
}

#if VORNEK_VECTOR_GEOMETRY_SSE
// Four consecutive affine vectors (12 floats) as the x, y and z of four lanes, and back.
struct Lanes3 {
    __m128 x, y, z;
};

// The loads cover x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3, so the vectors must be packed floats
// without padding. Each shuffle pairs up equal coordinates, for example x2 x2 x3 x3, and the last
// one picks one of each.
Lanes3 Load4(const TAffineVector* v) {
    const float* f = v[0].data();
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 b2c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128 a1b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), b3c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
    const __m128 a2b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c0c3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
    return {_mm_shuffle_ps(a, b2c1, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(a1b0, b3c2, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(a2b1, c0c3, _MM_SHUFFLE(2, 0, 2, 0))};
}

// The reverse of Load4: the intermediate pairs are arranged so that the three stores again write
// x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3.
void Store4(const Lanes3& l, TAffineVector* v) {
    float* f = v[0].data();
    const __m128 xy = _mm_unpacklo_ps(l.x, l.y), zx = _mm_shuffle_ps(l.z, l.x, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 yz = _mm_shuffle_ps(l.y, l.z, _MM_SHUFFLE(1, 1, 1, 1)), xy2 = _mm_shuffle_ps(l.x, l.y, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 zx3 = _mm_shuffle_ps(l.z, l.x, _MM_SHUFFLE(3, 3, 2, 2)), yz3 = _mm_shuffle_ps(l.y, l.z, _MM_SHUFFLE(3, 3, 3, 3));
    _mm_storeu_ps(f, _mm_shuffle_ps(xy, zx, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(yz, xy2, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0)));
}
#endif

}  // namespace

TMatrixD MatToDouble(const TMatrix& m) {
    TMatrixD d;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d[i][j] = m[i][j];
    return d;
}

// These compare bits, not values: 0 and -0 count as different, and a NaN equals a NaN with the
// same bits. There is no tolerance for rounding.
bool V4Equal(const TVector& a, const TVector& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * 4) == 0; }
bool V3Equal(const TAffineVector& a, const TAffineVector& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0; }
bool V3Equal(const TVector& a, const TVector& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0; }
bool V3Equal(const TVector& a, const TAffineVector& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0; }

TMatrix MatScaling(const TAffineVector& s) {
    TMatrix m = IdentityMatrix;
    m[0][0] = s[0];
    m[1][1] = s[1];
    m[2][2] = s[2];
    return m;
}

TMatrix MatScaling(const TVector& s) { return MatScaling(V3Make(s)); }

TMatrix MatTranslation(const TAffineVector& t) {
    TMatrix m = IdentityMatrix;
    m[3] = V4MakePoint(t);
    return m;
}

TMatrix MatTranslation(const TVector& t) { return MatTranslation(V3Make(t)); }

// Scales first, then moves: the translation row is set directly and is not multiplied by s.
TMatrix MatScalingTranslation(const TAffineVector& s, const TAffineVector& t) {
    TMatrix m = MatScaling(s);
    m[3] = V4MakePoint(t);
    return m;
}

// The three axis rotations take sine and cosine ready made, and the pair must belong to one angle.
// With row vectors MatRotationZ(1, 0) has row 0 = (0, 1, 0), so it turns x into y.
TMatrix MatRotationX(float sine, float cosine) {
    return {{{1, 0, 0, 0}, {0, cosine, sine, 0}, {0, -sine, cosine, 0}, {0, 0, 0, 1}}};
}

TMatrix MatRotationY(float sine, float cosine) {
    return {{{cosine, 0, -sine, 0}, {0, 1, 0, 0}, {sine, 0, cosine, 0}, {0, 0, 0, 1}}};
}

TMatrix MatRotationZ(float sine, float cosine) {
    return {{{cosine, sine, 0, 0}, {-sine, cosine, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Sine terms have the opposite sign to those of MatRotationX, Y and Z: axis (0, 0, 1) with sine 1
// and cosine 0 gives row 0 = (0, -1, 0), which turns x into -y. The axis is normalized here, so
// only its direction matters.
TMatrix MatAxisAngle(const TAffineVector& axis, float angle) {
    float s, c;
    SinAndCos(angle, s, c);
    const float t = 1 - c;
    const TAffineVector n = V3Normalize(axis);
    const float x = n[0], y = n[1], z = n[2];
    return {{{t * x * x + c, t * x * y - z * s, t * z * x + y * s, 0},
             {t * x * y + z * s, t * y * y + c, t * y * z - x * s, 0},
             {t * z * x - y * s, t * y * z + x * s, t * z * z + c, 0},
             {0, 0, 0, 1}}};
}

TMatrix MatAxisAngle(const TVector& axis, float angle) { return MatAxisAngle(V3Make(axis), angle); }

// For a row vector p the result is p * (plane . light) - light * (p . plane). A point on the plane
// has p . plane = 0 and is only scaled, which the division by w removes; other points slide along
// the line through the light. A light with w = 0 acts as a direction.
TMatrix MatShadow(const TVector& planePoint, const TVector& planeNormal, const TVector& light) {
    const TVector plane = PlaneFromPointNormal(planePoint, planeNormal);
    const float dot = V4Dot(plane, light);
    TMatrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = (i == j ? dot : 0.0f) - plane[i] * light[j];
    return m;
}

float MatDeterminant(const TMatrix& m) { return DeterminantFromCofactors(m, Cofactors(m)); }

// The adjugate is the transposed cofactor matrix, that is, the inverse before the division by the
// determinant.
void MatAdjugate(TMatrix& m) { m = Transposed(Cofactors(m)); }

void MatScaleAll(TMatrix& m, float f) {
    for (TVector& row : m) V4ScaleInPlace(row, f);
}

void MatTranspose(TMatrix& m) { m = Transposed(m); }

// Divides the adjugate by the determinant. A matrix whose determinant lies below the threshold
// becomes the identity, and the caller gets no other sign of it.
void MatInverse(TMatrix& m) {
    const TMatrix c = Cofactors(m);
    const float det = DeterminantFromCofactors(m, c);
    if (std::fabs(det) < DeterminantThreshold) {
        m = IdentityMatrix;
        return;
    }
    m = Transposed(c);
    const float scale = 1.0f / det;
    if (std::isfinite(scale)) {
        MatScaleAll(m, scale);
        return;
    }
    // Below about 2.9e-39 the reciprocal overflows single precision although the inverse need not.
    const double wide = 1.0 / det;
    for (TVector& row : m)
        for (float& e : row) e = static_cast<float>(e * wide);
}

// Valid only for a rotation with one common scale and a translation. The inverse of the 3x3 part
// is then its transpose divided by the squared scale, which is read from row 0 alone. With scale
// 2, n is 4 and an entry 2 becomes 0.25 * 2 = 0.5.
TMatrix MatInverseRigid(const TMatrix& m) {
    const float n = V3LengthSq(m[0]);
    if (std::fabs(n) < DeterminantThreshold) return IdentityMatrix;
    const float f = 1.0f / n;
    TMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[j][i] = f * m[i][j];
        r[i][3] = 0;
    }
    const TAffineVector t = V3Make(m[3]);
    // The translation is carried through the inverted 3x3 part, so that part must be complete:
    // with scale 2 and translation (6, 0, 0) the new row is (-3, 0, 0).
    for (int j = 0; j < 3; ++j) r[3][j] = -(r[0][j] * t[0] + r[1][j] * t[1] + r[2][j] * t[2]);
    r[3][3] = 1;
    return r;
}

// Row 1 keeps its direction, and row 0 is bent to be perpendicular to it. Rows 0 and 1 must be
// neither zero nor parallel, as they define the plane from which row 2 is built.
void MatOrthonormalize(TMatrix& m) {
    m[0] = V4Normalize3(m[0]);
    m[1] = V4Normalize3(m[1]);
    // Unless rows 0 and 1 were already perpendicular their cross product is shorter than 1.
    m[2] = V4Normalize3(V4Cross(m[0], m[1]));
    // Rows 1 and 2 are now perpendicular unit vectors, so this product needs no normalizing. The
    // old translation is dropped in the next step.
    m[0] = V4Cross(m[1], m[2]);
    m[3] = OriginPoint4;
}

// Row 2 is the matrix's own z direction, so it serves as the axis and is left unturned.
TMatrix MatRotateOwnZ(const TMatrix& m, float angle) { return MatMul(m, MatAxisAngle(m[2], angle)); }

void V4RotateAxisAngle(TVector& v, const TAffineVector& axis, float angle) { v = V4Transform(v, MatAxisAngle(axis, angle)); }

void V4RotateAxisAngle(TVector& v, const TVector& axis, float angle) { V4RotateAxisAngle(v, V3Make(axis), angle); }

// Splits a matrix into perspective, translation, scale, shear and rotation angles in radians. The
// parts are removed in that order, because each step assumes that the earlier ones are gone. On
// false every part is zero; this happens when m[3][3] is 0 or the 3x3 part has a zero determinant.
bool MatDecompose(const TMatrix& matrix, TTransformations& parts) {
    parts.fill(0);
    if (matrix[3][3] == 0) return false;
    TMatrix m = matrix;
    // Homogeneous matrices that differ by a factor mean the same, so the corner is brought to 1
    // before anything is read off.
    MatScaleAll(m, 1.0f / m[3][3]);

    // The upper 3x3 with translation; column 3 cleared to (0, 0, 0, 1).
    TMatrix pmat = m;
    for (int i = 0; i < 3; ++i) pmat[i][3] = 0;
    pmat[3][3] = 1;
    if (MatDeterminant(pmat) == 0) return false;

    if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
        // Column 3 of m is pmat times the perspective column, so the latter is that column solved
        // against pmat: as a row vector, column x transpose(inverse(pmat)).
        const TVector rhs = Column(m, 3);
        TMatrix inv = pmat;
        MatInverse(inv);
        MatTranspose(inv);
        const TVector p = V4Transform(rhs, inv);
        for (int i = 0; i < 4; ++i) parts[ttPerspectiveX + i] = p[i];
        m[0][3] = m[1][3] = m[2][3] = 0;
        m[3][3] = 1;
    }

    // Translation is taken out of row 3 as it stands, after the division by the corner element.
    for (int i = 0; i < 3; ++i) {
        parts[ttTranslateX + i] = m[3][i];
        m[3][i] = 0;
    }

    TAffineVector row[3] = {V3Make(m[0]), V3Make(m[1]), V3Make(m[2])};

    // Scale and shear, Gram-Schmidt over the rows.
    parts[ttScaleX] = V3Length(row[0]);
    row[0] = V3Scale(row[0], 1.0f / parts[ttScaleX]);
    // The part of row 1 along row 0 is the shear and is subtracted. Rows (2, 0, 0) and (3, 4, 0)
    // give scale x 2 and raw shear 3; what remains is (0, 4, 0), so scale y is 4 and the stored
    // shear 3 / 4 = 0.75.
    parts[ttShearXY] = V3Dot(row[0], row[1]);
    row[1] = V3Combine(row[1], row[0], -parts[ttShearXY]);
    parts[ttScaleY] = V3Length(row[1]);
    row[1] = V3Scale(row[1], 1.0f / parts[ttScaleY]);
    parts[ttShearXY] /= parts[ttScaleY];
    // Row 2 loses its parts along rows 0 and 1 before its length is taken; otherwise the shear
    // would be counted in the z scale.
    parts[ttShearXZ] = V3Dot(row[0], row[2]);
    row[2] = V3Combine(row[2], row[0], -parts[ttShearXZ]);
    parts[ttShearYZ] = V3Dot(row[1], row[2]);
    row[2] = V3Combine(row[2], row[1], -parts[ttShearYZ]);
    parts[ttScaleZ] = V3Length(row[2]);
    row[2] = V3Scale(row[2], 1.0f / parts[ttScaleZ]);
    parts[ttShearXZ] /= parts[ttScaleZ];
    parts[ttShearYZ] /= parts[ttScaleZ];

    // A left-handed frame means a negative scale: flip everything.
    if (V3Dot(row[0], V3Cross(row[1], row[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            // Scales and rows change sign together, so their products are unchanged, while three
            // negated rows turn a left-handed frame into a right-handed one that angles can
            // describe.
            parts[ttScaleX + i] = -parts[ttScaleX + i];
            row[i] = V3Negate(row[i]);
        }
    }

    // The rows now form Rx x Ry x Rz: row 0 = (cy cz, cy sz, -sy), row 1 = (sx sy cz - cx sz,
    // sx sy sz + cx cz, sx cy), row 2 = (cx sy cz + sx sz, cx sy sz - sx cz, cx cy).
    const float sy = -row[0][2];
    // This is the absolute value of cos y, so the y angle lies between -90 and 90 degrees, and the
    // x and z angles are chosen to fit.
    const float cy = Len2D(row[0][0], row[0][1]);
    parts[ttRotateY] = std::atan2(sy, cy);
    // Near zero the four terms used here all shrink with cos y, and their ratios would be mostly
    // rounding error.
    if (cy > 1e-6f) {
        parts[ttRotateX] = std::atan2(row[1][2], row[2][2]);
        parts[ttRotateZ] = std::atan2(row[0][1], row[0][0]);
    } else {
        // Gimbal lock: only x - z (sy = 1) or x + z (sy = -1) is defined; z is taken as 0.
        parts[ttRotateX] = std::atan2(sy > 0 ? row[1][0] : -row[1][0], row[1][1]);
        parts[ttRotateZ] = 0;
    }
    return true;
}

// The Hamilton product. It is not commutative, so swapping p and q generally gives another
// rotation.
TQuaternion QuatMul(const TQuaternion& p, const TQuaternion& q) {
    const float px = p.ImagPart[0], py = p.ImagPart[1], pz = p.ImagPart[2], pw = p.RealPart;
    const float qx = q.ImagPart[0], qy = q.ImagPart[1], qz = q.ImagPart[2], qw = q.RealPart;
    return {{pw * qx + px * qw + py * qz - pz * qy, pw * qy + py * qw + pz * qx - px * qz,
             pw * qz + pz * qw + px * qy - py * qx},
            pw * qw - px * qx - py * qy - pz * qz};
}

namespace {

double QuatLengthSqWide(const TQuaternion& q) {
    const double x = q.ImagPart[0], y = q.ImagPart[1], z = q.ImagPart[2], w = q.RealPart;
    return x * x + y * y + z * z + w * w;
}

}  // namespace

// In double: the squares of lengths near the 1e-30 threshold are far below the single range.
float QuatLength(const TQuaternion& q) { return static_cast<float>(std::sqrt(QuatLengthSqWide(q))); }

void QuatNormalize(TQuaternion& q) {
    const TVector v = QuatToVector(q);
    // In single precision this square can underflow to 0 or overflow, hence the window below;
    // values outside it are measured again in double.
    const float lengthSq = V4Dot(v, v);
    // The common case: a square that is a normal single, far above the threshold.
    if (lengthSq > 1e-36f && lengthSq < 1e36f) {
        q = VectorToQuat(V4Scale(v, 1 / std::sqrt(lengthSq)));
        return;
    }
    const double length = std::sqrt(QuatLengthSqWide(q));
    // A zero or tiny quaternion has no direction and becomes the identity. A NaN length fails the
    // comparison and ends there too.
    if (length > SmallThreshold)
        q = VectorToQuat(V4Scale(v, static_cast<float>(1 / length)));
    else
        q = IdentityQuaternion;
}

TQuaternion QuatFromAxisAngle(const TAffineVector& axis, float angleDegrees) {
    const double half = DegreesToRadians(angleDegrees * 0.5);
    // Dividing by the axis length makes any nonzero axis usable: (0, 0, 2) with 90 degrees gives
    // 0.7071 / 2 * 2 = 0.7071 for z and 0.7071 for the real part. A zero axis is not handled here.
    return {V3Scale(axis, static_cast<float>(std::sin(half) / V3Length(axis))), static_cast<float>(std::cos(half))};
}

// Builds one quaternion per axis and multiplies them in the requested order. order indexes both
// tables and is not checked, so it must be 0 to 5. Angles are in degrees.
TQuaternion QuatFromEuler(float x, float y, float z, int order) {
    // For each order, the slot (1 = leftmost factor) that the X, Y and Z quaternions take.
    static const int kSlots[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};
    // The axis in slot 2 of each row above, which is the one that causes gimbal lock. Row {2, 3,
    // 1} means Z * X * Y, so its entry is 0 for X; the two tables must change together.
    static const int kMiddleAxis[6] = {1, 2, 0, 2, 0, 1};
    const int* slots = kSlots[order];
    auto product = [slots](const float (&angles)[3]) {
        TQuaternion q[3];
        for (int axis = 0; axis < 3; ++axis) {
            TAffineVector dir = NullVector3;
            dir[axis] = 1;
            // Slots count from 1 and the array from 0.
            q[slots[axis] - 1] = QuatFromAxisAngle(dir, angles[axis]);
        }
        return QuatMul(q[0], QuatMul(q[1], q[2]));
    };
    // Wrapping first lets one test against 90 also catch angles such as 270, which becomes -90.
    float angles[3] = {WrapDegrees(x), WrapDegrees(y), WrapDegrees(z)};
    const int middle = kMiddleAxis[order];
    if (std::fabs(std::fabs(angles[middle]) - 90) > SmallThreshold) return product(angles);
    // Gimbal lock: average the rotations just either side of it.
    float below[3] = {angles[0], angles[1], angles[2]};
    float above[3] = {angles[0], angles[1], angles[2]};
    // 90 becomes the pair 89.999 and 90.001, and halfway between their rotations lies the wanted
    // one.
    below[middle] -= 0.001f;
    above[middle] += 0.001f;
    return QuatSlerp(product(below), product(above), 0.5f);
}

// The formula as it stands: weights outside [0, 1], other platforms and degenerate lengths.
TQuaternion VectorGeometryDetail::QuatSlerpPlain(const TQuaternion& q1, const TQuaternion& q2, float t) {
    const float ax = q1.ImagPart[0], ay = q1.ImagPart[1], az = q1.ImagPart[2], aw = q1.RealPart;
    float bx = q2.ImagPart[0], by = q2.ImagPart[1], bz = q2.ImagPart[2], bw = q2.RealPart;
    float cosom = ax * bx + ay * by + az * bz + aw * bw;
    // q and -q are the same rotation. Flipping q2 on a negative dot product makes the path take
    // the shorter way round: -0.8 becomes 0.8.
    if (cosom < 0) {
        cosom = -cosom;
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
    }
    float scale0, scale1;
    // For equal quaternions sinom would be 0 and the weights 0 / 0, so plain linear weights are
    // used. For a right angle between them and t = 0.5, both weights are 0.7071.
    if (1 - cosom > SmallThreshold) {
        const float omega = ArcCosine(cosom);
        const float sinom = std::sin(omega);
        scale0 = std::sin((1 - t) * omega) / sinom;
        scale1 = std::sin(t * omega) / sinom;
    } else {
        scale0 = 1 - t;
        scale1 = t;
    }
    TQuaternion result{{scale0 * ax + scale1 * bx, scale0 * ay + scale1 * by, scale0 * az + scale1 * bz},
                       scale0 * aw + scale1 * bw};
    // Linear weights do not keep unit length in general, and this also absorbs rounding and inputs
    // that were not quite unit.
    QuatNormalize(result);
    return result;
}

TMatrix QuatToMatrix(const TQuaternion& quat) {
    TQuaternion q = quat;
    // The formula below gives a pure rotation only for a unit quaternion, so a copy is normalized
    // and the caller's value is left alone.
    QuatNormalize(q);
    const float x = q.ImagPart[0], y = q.ImagPart[1], z = q.ImagPart[2], w = q.RealPart;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (z * x - y * w), 0},
             {2 * (x * y - z * w), 1 - 2 * (z * z + x * x), 2 * (y * z + x * w), 0},
             {2 * (z * x + y * w), 2 * (y * z - x * w), 1 - 2 * (y * y + x * x), 0},
             {0, 0, 0, 1}}};
}

// The winding decides the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1), and exchanging
// two corners reverses it.
TAffineVector TriangleNormal3(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3) {
    return V3Normalize(V3Cross(V3Sub(p2, p1), V3Sub(p3, p1)));
}

TAffineVector TriangleNormal4(const TVector& p1, const TVector& p2, const TVector& p3) {
    return TriangleNormal3(V3Make(p1), V3Make(p2), V3Make(p3));
}

// Scaling all four components keeps the plane where it is and makes evaluation give a distance:
// (0, 2, 0, -4) becomes (0, 1, 0, -2). The normal must not be zero.
void PlaneNormalize(TVector& plane) { V4ScaleInPlace(plane, 1.0f / V4Length3(plane)); }

// Solves for k in start + k * vector. From (0, 5, 0) along (0, -2, 0) to the plane y = 0, d is -2
// and k is -5 / -2 = 2.5. A start on the plane gives k = 0 and counts as no hit.
bool RayPlaneHit(const TVector& rayStart, const TVector& rayVector, const TVector& planePoint, const TVector& planeNormal,
                 TVector* intersection) {
    const float d = V4Dot(rayVector, planeNormal);
    // Rejects a ray parallel to the plane; written as a negation so that a NaN is rejected as
    // well.
    if (!(d > SmallThreshold || d < -SmallThreshold)) return false;
    const float k = V4Dot(V4Sub(planePoint, rayStart), planeNormal) / d;
    if (!(k > 0)) return false;
    if (intersection) *intersection = V4Combine(rayStart, rayVector, k);
    return true;
}

// Solves for the distance and the two barycentric coordinates u and v by triple products, without
// first finding the plane point. Either side of the triangle can be hit, and points on its edges
// count. The outputs are written only on a hit, and a null pointer skips one.
bool RayTriangleHit(const TVector& rayStart, const TVector& rayVector, const TAffineVector& p1, const TAffineVector& p2,
                    const TAffineVector& p3, TVector* point, TVector* normal) {
    const TAffineVector dir = V3Make(rayVector);
    const TAffineVector e1 = V3Sub(p2, p1), e2 = V3Sub(p3, p1);
    const TAffineVector pvec = V3Cross(dir, e2);
    const float det = V3Dot(e1, pvec);
    if (det > -SmallThreshold && det < SmallThreshold) return false;
    const float invDet = 1.0f / det;
    const TAffineVector tvec = V3Sub(V3Make(rayStart), p1);
    const float u = V3Dot(tvec, pvec) * invDet;
    // u is the weight of p2 and v that of p3; p1 gets 1 - u - v, so the hit is inside while none
    // of the three is negative.
    if (u < 0 || u > 1) return false;
    const TAffineVector qvec = V3Cross(tvec, e1);
    const float v = V3Dot(dir, qvec) * invDet;
    if (v < 0 || u + v > 1) return false;
    // For corners (0, 0, 0), (1, 0, 0), (0, 1, 0) and a ray from (0.25, 0.25, 1) along (0, 0, -1),
    // det is 1, u and v are 0.25 and k is 1.
    const float k = V3Dot(e2, qvec) * invDet;
    if (!(k > 0)) return false;
    if (point) *point = V4Combine(rayStart, rayVector, k);
    // The normal follows the corner order, is not turned towards the ray and is not of unit
    // length.
    if (normal) *normal = V4MakeDirection(V3Cross(e1, e2));
    return true;
}

// Returns how many intersections lie ahead of the start and writes just that many points.
// rayVector must have unit length, because distances are used directly as its multiples.
int RaySphereHit(const TVector& rayStart, const TVector& rayVector, const TVector& centre, float radius, TVector& i1,
                 TVector& i2) {
    const float proj = V3ProjectOn(centre, rayStart, rayVector);
    const TVector closest = V4Combine(rayStart, rayVector, proj);
    // The square of half the chord: negative when the line misses, zero when it just touches.
    const float d2 = radius * radius - V3DistanceSq(centre, closest);
    if (d2 < 0) return 0;
    if (d2 == 0) {
        if (!(proj > 0)) return 0;
        i1 = closest;
        return 1;
    }
    const float d = std::sqrt(d2);
    // The whole chord is ahead: with the centre 10 along the ray and radius 3, the hits are at 7
    // and 13, the nearer one in i1.
    if (proj >= d) {
        i1 = V4Combine(rayStart, rayVector, proj - d);
        i2 = V4Combine(rayStart, rayVector, proj + d);
        return 2;
    }
    // The start is inside the sphere, so only the exit counts: with the centre 2 ahead and radius
    // 3, it is at 5.
    if (proj + d >= 0) {
        i1 = V4Combine(rayStart, rayVector, proj + d);
        return 1;
    }
    return 0;
}

// Needs distance greater than radius. e is the length of the tangent from the viewer; the result
// equals radius * distance / e, so distance 5 and radius 3 give e = 4, k = 2.25 and 3.75.
float SphereApparentRadius(float distance, float radius) {
    const float r2 = radius * radius;
    const float d2 = distance * distance;
    const float e = std::sqrt(d2 - r2);
    const float k = (r2 + d2 - e * e) / (2 * e);
    return std::sqrt(r2 + k * k);
}

// A point is inside the left side when its clip x is at least -w, that is, when its product with
// column 3 plus column 0 is not negative. The other planes follow the same way, so all normals
// point inwards.
TFrustumPlanes FrustumFromMatrix(const TMatrix& m) {
    const TVector c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2), c3 = Column(m, 3);
    TFrustumPlanes f;
    f.pLeft = V4Add(c3, c0);
    f.pTop = V4Sub(c3, c1);
    f.pRight = V4Sub(c3, c0);
    f.pBottom = V4Add(c3, c1);
    f.pNear = V4Add(c3, c2);
    f.pFar = V4Sub(c3, c2);
    // The sphere test compares plane values with a radius, which works only with unit normals.
    for (TVector* p : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar}) PlaneNormalize(*p);
    return f;
}

bool SphereOutsideFrustum(const TAffineVector& centre, const TFrustumPlanes& f, float radius) {
    // One plane with the whole sphere behind it is enough. False does not prove visibility: near a
    // corner a sphere can lie outside without being fully behind a single plane.
    for (const TVector* p : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar})
        if (PlaneEvaluate(*p, centre) < -radius) return true;
    return false;
}

bool SphereOutsideFrustum(const TVector& centre, const TFrustumPlanes& frustum, float radius) {
    return SphereOutsideFrustum(V3Make(centre), frustum, radius);
}

bool BoxOutsideFrustum(const TAffineVector& min, const TAffineVector& max, const TFrustumPlanes& frustum) {
    // Tests the sphere around the box, which is cheap but generous. A box of 2 by 2 by 1 has a
    // diagonal of 3 and is tested with radius 1.5.
    return SphereOutsideFrustum(V3Scale(V3Add(min, max), 0.5f), frustum, V3Distance(min, max) * 0.5f);
}

float WrapDegrees(float degrees) {
    // Whole turns are removed first, then one correction is enough: 270 becomes -90, while 540
    // becomes 180 and stays there. The product is formed in double to limit rounding.
    double r = degrees - IntegerPart(degrees * InvThreeSixty) * 360.0;
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    return static_cast<float>(r);
}

void SinCosTable(float* sines, float* cosines, int count, float startDegrees, float stopDegrees) {
    // An empty table has nothing to fill (the start entry would lie outside it).
    if (count <= 0) return;
    const int high = count - 1;
    // The end is pushed out by a hundred-thousandth of a degree, so the last entry lies very
    // slightly past stopDegrees.
    const double stop = stopDegrees + 1e-5;
    // count entries span count - 1 steps. A single entry would divide by zero, so its step is 0
    // and it holds the start angle.
    const double step = high > 0 ? (stop - startDegrees) * DegToRadSingle / high : 0.0;
    const double start = startDegrees * static_cast<double>(DegToRadSingle);
    if (high < 1000) {
        // Rotating (cos, sin) by step each time: one sine and cosine evaluation for the whole table.
        const double h = 2 * std::sin(step / 2) * std::sin(step / 2);
        const double k = std::sin(step);
        sines[0] = static_cast<float>(std::sin(start));
        cosines[0] = static_cast<float>(std::cos(start));
        for (int i = 0; i < high; ++i) {
            // Both old values are read before either new one is written, as each update needs
            // both. Errors add up along the table, which is why long ones use direct evaluation.
            const double s = sines[i], c = cosines[i];
            cosines[i + 1] = static_cast<float>(c - h * c - k * s);
            sines[i + 1] = static_cast<float>(s - h * s + k * c);
        }
    } else {
        for (int i = 0; i <= high; ++i) {
            sines[i] = static_cast<float>(std::sin(start + i * step));
            cosines[i] = static_cast<float>(std::cos(start + i * step));
        }
    }
}

float PowerInt(float base, int n) {
    // The magnitude as unsigned so that n = INT_MIN does not overflow.
    unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    float result = 1, b = base;
    // Squares b once per binary digit of the exponent and multiplies it in where the digit is 1: 3
    // to the 5th takes 3, then 81, giving 243. A negative exponent inverts the finished product.
    while (m) {
        if (m & 1) result *= b;
        b *= b;
        m >>= 1;
    }
    return n < 0 ? 1 / result : result;
}

float PowerReal(float base, float exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    // Whole exponents avoid the logarithm, so a negative base works: -2 to the 3rd is -8. With a
    // fractional exponent a negative base ends as NaN.
    if (std::nearbyint(exponent) == exponent) {
        // Whole exponents beyond the int range would not survive the conversion.
        if (std::fabs(exponent) < 2147483648.0f) return PowerInt(base, RoundToInt(exponent));
        return std::pow(base, exponent);
    }
    return static_cast<float>(std::exp(exponent * std::log(static_cast<double>(base))));
}

float MinOfArray(const float* values, int count) {
    // An empty array yields 0, which cannot be told from a real minimum of 0; MaxOfArray does the
    // same.
    if (count <= 0) return 0;
    float r = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] < r) r = values[i];
    return r;
}

float MaxOfArray(const float* values, int count) {
    if (count <= 0) return 0;
    float r = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] > r) r = values[i];
    return r;
}

void ScaleArray(float* values, int count, float f) {
    for (int i = 0; i < count; ++i) values[i] *= f;
}

// src and dst may be the same array, since each element is read before it is written.
void OffsetVectorArray(const TAffineVector* src, const TAffineVector& delta, int count, TAffineVector* dst) {
    for (int i = 0; i < count; ++i) dst[i] = V3Add(src[i], delta);
}

void NormalizeArray3(TAffineVector* vectors, int count) {
    int i = 0;
#if VORNEK_VECTOR_GEOMETRY_SSE
    // Four at a time with the same operations in the same order as V3Normalize.
    const __m128 one = _mm_set1_ps(1);
    for (; i + 4 <= count; i += 4) {
        const Lanes3 v = Load4(vectors + i);
        const __m128 lengthSq =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
        const __m128 f = _mm_div_ps(one, _mm_sqrt_ps(lengthSq));
        Store4({_mm_mul_ps(v.x, f), _mm_mul_ps(v.y, f), _mm_mul_ps(v.z, f)}, vectors + i);
    }
#endif
    for (; i < count; ++i) V3NormalizeInPlace(vectors[i]);
}

namespace {

#if VORNEK_VECTOR_GEOMETRY_SSE
// The point-array transform is written once over GCC vector types: Lanes4 holds one group of four
// points, Lanes8 two groups side by side (one per 128-bit half). Every shuffle stays within a group,
// so the wide version needs no lane-crossing permutation, only the in-lane shufps of the baseline.
typedef float Lanes4 __attribute__((vector_size(16)));

// Four points are three vectors [x0 y0 z0 x1] [y1 z1 x2 y2] [z2 x3 y3 z3]; group g starts 12 g floats on.
template <typename Lanes>
inline Lanes LoadGroups(const float* f);
template <>
inline Lanes4 LoadGroups<Lanes4>(const float* f) {
    Lanes4 v;
    std::memcpy(&v, f, sizeof(v));
    return v;
}
inline void StoreGroups(float* f, Lanes4 v) { std::memcpy(f, &v, sizeof(v)); }

// shufps within each group: lanes A and B of x, then C and D of y (each index 0 to 3).
template <int A, int B, int C, int D>
inline Lanes4 Pick(Lanes4 x, Lanes4 y) { return __builtin_shufflevector(x, y, A, B, C + 4, D + 4); }

template <typename Lanes>
inline Lanes Repeat(float a, float b, float c, float d);
template <>
inline Lanes4 Repeat<Lanes4>(float a, float b, float c, float d) { return Lanes4{a, b, c, d}; }

#if VECTOR_GEOMETRY_DISPATCH
// The same for two groups side by side (see -Wpsabi above).
typedef float Lanes8 __attribute__((vector_size(32)));
#define VECTOR_GEOMETRY_LANES8 __attribute__((always_inline)) inline
template <>
VECTOR_GEOMETRY_LANES8 Lanes8 LoadGroups<Lanes8>(const float* f) {
    const Lanes4 lo = LoadGroups<Lanes4>(f), hi = LoadGroups<Lanes4>(f + 12);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
VECTOR_GEOMETRY_LANES8 void StoreGroups(float* f, const Lanes8& v) {
    StoreGroups(f, __builtin_shufflevector(v, v, 0, 1, 2, 3));
    StoreGroups(f + 12, __builtin_shufflevector(v, v, 4, 5, 6, 7));
}
template <int A, int B, int C, int D>
VECTOR_GEOMETRY_LANES8 Lanes8 Pick(const Lanes8& x, const Lanes8& y) {
    return __builtin_shufflevector(x, y, A, B, C + 8, D + 8, A + 4, B + 4, C + 12, D + 12);
}
template <>
VECTOR_GEOMETRY_LANES8 Lanes8 Repeat<Lanes8>(float a, float b, float c, float d) { return Lanes8{a, b, c, d, a, b, c, d}; }
#undef VECTOR_GEOMETRY_LANES8
#endif

// dst[i] = V3Transform(src[i], m) for groups of four points: each output vector is formed in place
// from broadcasts of the inputs against rows of the matrix rotated to the same pattern, with the
// operations and order of V3Transform. Returns the number of points done; dst may be src, since
// each step reads all its points before it writes any.
template <typename Lanes>
__attribute__((always_inline)) inline int TransformGroups(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst) {
    constexpr int kPoints = sizeof(Lanes) / sizeof(float);
    Lanes k[3][4];
    const int columns[3][4] = {{0, 1, 2, 0}, {1, 2, 0, 1}, {2, 0, 1, 2}};
    for (int o = 0; o < 3; ++o)
        for (int row = 0; row < 4; ++row) {
            const int* c = columns[o];
            k[o][row] = Repeat<Lanes>(m[row][c[0]], m[row][c[1]], m[row][c[2]], m[row][c[3]]);
        }
    int i = 0;
    for (; i + kPoints <= count; i += kPoints) {
        const float* s = src[i].data();
        const Lanes a = LoadGroups<Lanes>(s), b = LoadGroups<Lanes>(s + 4), c = LoadGroups<Lanes>(s + 8);
        const Lanes ab1 = Pick<1, 1, 0, 0>(a, b), ab2 = Pick<2, 2, 1, 1>(a, b);  // y0 y0 y1 y1, z0 z0 z1 z1
        const Lanes bc2 = Pick<2, 2, 1, 1>(b, c), bc3 = Pick<3, 3, 2, 2>(b, c);  // x2 x2 x3 x3, y2 y2 y3 y3
        const Lanes x[3] = {Pick<0, 0, 0, 3>(a, a), Pick<3, 3, 2, 2>(a, b), Pick<0, 2, 2, 2>(bc2, bc2)};
        const Lanes y[3] = {Pick<0, 0, 0, 2>(ab1, ab1), Pick<0, 0, 3, 3>(b, b), Pick<0, 2, 2, 2>(bc3, bc3)};
        const Lanes z[3] = {Pick<0, 0, 0, 2>(ab2, ab2), Pick<1, 1, 0, 0>(b, c), Pick<0, 3, 3, 3>(c, c)};
        float* d = dst[i].data();
        for (int o = 0; o < 3; ++o) StoreGroups(d + 4 * o, ((x[o] * k[o][0] + y[o] * k[o][1]) + z[o] * k[o][2]) + k[o][3]);
    }
    return i;
}
#endif

void V3TransformArrayBaseline(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst) {
    int i = 0;
#if VORNEK_VECTOR_GEOMETRY_SSE
    i = TransformGroups<Lanes4>(src, m, count, dst);
#endif
    for (; i < count; ++i) dst[i] = V3Transform(src[i], m);
}

TMatrix MatMulBaseline(const TMatrix& a, const TMatrix& b) {
    TMatrix p;
#if VORNEK_VECTOR_GEOMETRY_SSE
    const __m128 b0 = _mm_loadu_ps(b[0].data()), b1 = _mm_loadu_ps(b[1].data());
    const __m128 b2 = _mm_loadu_ps(b[2].data()), b3 = _mm_loadu_ps(b[3].data());
    // Each row of the product is that row of a transformed by b.
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(p[i].data(), VectorGeometryDetail::RowTimesMatrix(_mm_loadu_ps(a[i].data()), b0, b1, b2, b3));
#else
    for (int i = 0; i < 4; ++i) p[i] = V4Transform(a[i], b);
#endif
    return p;
}

}  // namespace

#if VECTOR_GEOMETRY_DISPATCH
namespace {

// Two rows of a (one per 128-bit half) times b, with the products and pairwise sums of
// RowTimesMatrix.
VECTOR_GEOMETRY_WIDE inline __m256 TwoRowsTimesMatrix(const float* rows, __m256 b0, __m256 b1, __m256 b2, __m256 b3) {
    const __m256 v = _mm256_loadu_ps(rows);
    const __m256 r01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(v, 0x00), b0), _mm256_mul_ps(_mm256_permute_ps(v, 0x55), b1));
    const __m256 r23 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(v, 0xAA), b2), _mm256_mul_ps(_mm256_permute_ps(v, 0xFF), b3));
    return _mm256_add_ps(r01, r23);
}

// The four rows of m, each in both halves of a 256-bit register.
struct WideRows {
    __m256 r0, r1, r2, r3;
};

VECTOR_GEOMETRY_WIDE inline WideRows LoadWideRows(const TMatrix& m) {
    return {_mm256_broadcast_ps(reinterpret_cast<const __m128*>(m[0].data())),
            _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m[1].data())),
            _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m[2].data())),
            _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m[3].data()))};
}

VECTOR_GEOMETRY_WIDE TMatrix MatMulWide(const TMatrix& a, const TMatrix& b) {
    const WideRows w = LoadWideRows(b);
    // Both halves are computed before either is stored, in case the result lands on a or b.
    const __m256 p01 = TwoRowsTimesMatrix(a[0].data(), w.r0, w.r1, w.r2, w.r3);
    const __m256 p23 = TwoRowsTimesMatrix(a[2].data(), w.r0, w.r1, w.r2, w.r3);
    TMatrix p;
    _mm256_storeu_ps(p[0].data(), p01);
    _mm256_storeu_ps(p[2].data(), p23);
    return p;
}

// Two groups of four points per step, then one group, then single points.
VECTOR_GEOMETRY_WIDE void V3TransformArrayWide(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst) {
    int i = TransformGroups<Lanes8>(src, m, count, dst);
    i += TransformGroups<Lanes4>(src + i, m, count - i, dst + i);
    for (; i < count; ++i) dst[i] = V3Transform(src[i], m);
}

}  // namespace

// Load-time choice of version (an indirect function): the resolvers run once, while the program's
// relocations are processed and before any sanitizer runtime is set up, so they are kept free of
// its instrumentation; they read no other state than the processor's features.
#define VECTOR_GEOMETRY_RESOLVER __attribute__((no_sanitize_address, no_sanitize_undefined))
extern "C" {
VECTOR_GEOMETRY_RESOLVER static decltype(&MatMulBaseline) VornekChooseMatMul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MatMulWide : MatMulBaseline;
}
VECTOR_GEOMETRY_RESOLVER static decltype(&V3TransformArrayBaseline) VornekChooseV3TransformArray() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? V3TransformArrayWide : V3TransformArrayBaseline;
}
}

TMatrix MatMul(const TMatrix& a, const TMatrix& b) __attribute__((ifunc("VornekChooseMatMul")));
void V3TransformArray(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst)
    __attribute__((ifunc("VornekChooseV3TransformArray")));
#else
TMatrix MatMul(const TMatrix& a, const TMatrix& b) { return MatMulBaseline(a, b); }

void V3TransformArray(const TAffineVector* src, const TMatrix& m, int count, TAffineVector* dst) {
    V3TransformArrayBaseline(src, m, count, dst);
}
#endif

void LerpArray3(const TAffineVector* a, const TAffineVector* b, int count, float t, TAffineVector* dst) {
    for (int i = 0; i < count; ++i) dst[i] = V3Lerp(a[i], b[i], t);
}

void LerpArray4(const TVector* a, const TVector* b, int count, float t, TVector* dst) {
    for (int i = 0; i < count; ++i) dst[i] = V4Lerp(a[i], b[i], t);
}

TAffineVector V3AngleLerp(const TAffineVector& a, const TAffineVector& b, float t) {
    // Returns the input exactly; the way through quaternions could give back different angles for
    // the same rotation.
    if (V3Equal(a, b)) return a;
    auto toQuat = [](const TAffineVector& r) {
        return QuatFromEuler(static_cast<float>(RadiansToDegrees(static_cast<double>(r[0]))),
                             static_cast<float>(RadiansToDegrees(static_cast<double>(r[1]))),
                             static_cast<float>(RadiansToDegrees(static_cast<double>(r[2]))), eulZYX);
    };
    TTransformations parts;
    // The input is in radians, QuatFromEuler wants degrees and MatDecompose answers in radians.
    // The Euler order must stay the one that MatDecompose takes apart, or the end points would not
    // come back as the same rotations.
    MatDecompose(QuatToMatrix(QuatSlerp(toQuat(a), toQuat(b), t)), parts);
    return {parts[ttRotateX], parts[ttRotateY], parts[ttRotateZ]};
}

} // namespace vornek
