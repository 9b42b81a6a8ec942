/*
 * Checks vector, matrix, quaternion, plane, ray and array functions against hand-worked values,
 * algebraic identities and a double-precision reference. Vectors are rows multiplied as v x M, so
 * the left factor of a product acts first and translation sits in row 3. Later tests build their
 * inputs with MatMul and the rotation and scaling builders that the first tests check, so a
 * failure there can spread downwards. The last two tests compare bit for bit, because matrix
 * products and point arrays must round like the single-vector transforms.
 */
#include "Base/VectorGeometry.h"
#include "support/Expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vornek;

namespace {

// Single precision, so the cosine of kPi / 2 is about -4.4e-8 and not zero; angle-based results
// therefore need a small tolerance.
const float kPi = 3.14159265358979f;

// The angle is in degrees, and the builders take the sine first and the cosine second. Swapping
// the two would turn a rotation by a into one by 90 - a.
TMatrix RotX(float deg) { return MatRotationX(std::sin(deg * kPi / 180), std::cos(deg * kPi / 180)); }
TMatrix RotY(float deg) { return MatRotationY(std::sin(deg * kPi / 180), std::cos(deg * kPi / 180)); }
TMatrix RotZ(float deg) { return MatRotationZ(std::sin(deg * kPi / 180), std::cos(deg * kPi / 180)); }

// A well-conditioned matrix with every element distinct.
const TMatrix kGeneral{{{2, 0.5f, -1, 0.25f}, {1, 3, 0.5f, -0.5f}, {-0.5f, 1, 4, 0.75f}, {3, -2, 1, 1.5f}}};

TEST(VectorGeometry, RotationsTurnByTheirConventionalSense) {
    // The sine and cosine of a quarter turn are given exactly, so these rows do not depend on a
    // rounded angle.
    const float s90 = 1, c90 = 0;
    struct Case {
        const char* name;
        TMatrix m;
        TVector in, out;
    };
    // The two families turn in opposite senses. MatRotationZ with a positive quarter turn takes +X
    // to +Y, whereas MatAxisAngle about Z takes +X to -Y. The quaternion functions follow the
    // MatRotation sense and take degrees, while MatAxisAngle takes radians, so replacing one by
    // another needs a change of sign or unit.
    const Case cases[] = {
        {"MatRotationZ +X to +Y", MatRotationZ(s90, c90), XAxis4, YAxis4},
        {"MatRotationX +Y to +Z", MatRotationX(s90, c90), YAxis4, ZAxis4},
        {"MatRotationY +Z to +X", MatRotationY(s90, c90), ZAxis4, XAxis4},
        {"MatAxisAngle Z: +X to -Y", MatAxisAngle(ZAxis3, kPi / 2), XAxis4, {0, -1, 0, 0}},
        {"MatAxisAngle X: +Y to -Z", MatAxisAngle(XAxis3, kPi / 2), YAxis4, {0, 0, -1, 0}},
        {"MatAxisAngle unnormalised axis", MatAxisAngle(TAffineVector{0, 0, 5}, kPi / 2), XAxis4, {0, -1, 0, 0}},
        {"QuatToMatrix of +90 about Z", QuatToMatrix(QuatFromAxisAngle(ZAxis3, 90)), XAxis4, YAxis4},
        {"QuatToMatrix of +90 about X", QuatToMatrix(QuatFromAxisAngle(XAxis3, 90)), YAxis4, ZAxis4},
        {"MatRotateOwnZ turns about row 2", MatRotateOwnZ(IdentityMatrix, kPi / 2), XAxis4, {0, -1, 0, 0}},
        {"points keep w", MatRotationZ(s90, c90), {2, 0, 0, 1}, {0, 2, 0, 1}},
    };
    for (const Case& c : cases) ExpectNear(V4Transform(c.in, c.m), c.out, 1e-6f, c.name);

    TVector v = XAxis4;
    // Rotates its argument in place, with the same radians and the same sense as MatAxisAngle.
    V4RotateAxisAngle(v, ZAxis4, kPi / 2);
    ExpectNear(v, {0, -1, 0, 0}, 1e-6f, "V4RotateAxisAngle");
}

TEST(VectorGeometry, ProductsTransformByTheLeftMatrixFirst) {
    const TMatrix t = MatTranslation(TAffineVector{10, 20, 30});
    EXPECT_EQ(t[3][0], 10);
    EXPECT_EQ(t[3][1], 20);
    EXPECT_EQ(t[3][2], 30);
    ExpectNear(V4Transform({1, 2, 3, 1}, t), {11, 22, 33, 1}, 0, "translated point");
    ExpectNear(V4Transform({1, 2, 3, 0}, t), {1, 2, 3, 0}, 0, "directions ignore translation");

    // Translate, then scale: the translation is scaled too.
    const TMatrix ts = MatMul(t, MatScaling(TAffineVector{2, 3, 4}));
    ExpectNear(V4Transform({1, 1, 1, 1}, ts), {22, 63, 124, 1}, 1e-4f, "MatMul(T, S)");
    ExpectNear(V3Transform(TAffineVector{1, 1, 1}, ts), TAffineVector{22, 63, 124}, 1e-4f, "V3Transform");
    // Here the scaling acts before the translation, so row 3 keeps the plain offsets 10, 20, 30.
    ExpectNear(MatScalingTranslation({2, 3, 4}, {10, 20, 30}), MatMul(MatScaling(TAffineVector{2, 3, 4}), t), 0,
               "MatScalingTranslation scales first");

    const TMatrix a = MatMul(RotX(30), MatTranslation(TAffineVector{1, -2, 0.5f}));
    // This factor has a non-trivial last column, so the identity below also covers the w results
    // that affine matrices would leave at 1.
    const TMatrix b = kGeneral;
    const TVector v{0.3f, -1.2f, 2.5f, 1};
    ExpectNear(V4Transform(v, MatMul(a, b)), V4Transform(V4Transform(v, a), b), 1e-4f, "v x (A x B)");

    // The product is formed before it is stored, so an operand may receive it.
    TMatrix p = a;
    MatMulSafe(p, b, p);
    ExpectNear(p, MatMul(a, b), 0, "MatMulSafe into its operand");
}

TEST(VectorGeometry, InverseAndItsSingularFallbacks) {
    TMatrix inv = kGeneral;
    MatInverse(inv);
    ExpectNear(MatMul(kGeneral, inv), IdentityMatrix, 1e-5f, "M x inverse(M)");

    TMatrix adj = kGeneral;
    MatAdjugate(adj);
    TMatrix scaled = MatMul(kGeneral, adj);
    // M x adjugate(M) is the determinant times the identity, so dividing every element by the
    // determinant must leave the identity.
    MatScaleAll(scaled, 1 / MatDeterminant(kGeneral));
    ExpectNear(scaled, IdentityMatrix, 1e-5f, "M x adjugate(M) = det I");

    struct Case {
        const char* name;
        TMatrix m;
        float det;
    };
    // The rank 3 entry has a second row that is twice the first. It is used again below as
    // dets[4], so its position in this list matters.
    const Case dets[] = {
        {"identity", IdentityMatrix, 1},
        {"scaling", MatScaling(TAffineVector{2, 3, 4}), 24},
        {"rows swapped", {{YAxis4, XAxis4, ZAxis4, OriginPoint4}}, -1},
        {"translation", MatTranslation(TAffineVector{5, 6, 7}), 1},
        {"rank 3", {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, 0},
    };
    for (const Case& c : dets) EXPECT_NEAR(MatDeterminant(c.m), c.det, 1e-5f) << c.name;

    struct Singular {
        const char* name;
        TMatrix m;
    };
    // A matrix that cannot be inverted is replaced by the identity, so callers get a usable matrix
    // but no error signal. A determinant of 1e-41 is not zero, yet it already counts as singular.
    const Singular singular[] = {
        {"determinant 1e-41", MatScaling(TAffineVector{1e-41f, 1, 1})},
        {"zero matrix", ZeroMatrix},
        {"rank 3", dets[4].m},
    };
    for (const Singular& c : singular) {
        TMatrix m = c.m;
        MatInverse(m);
        EXPECT_EQ(m, IdentityMatrix) << c.name;
    }
    TMatrix small = MatScaling(TAffineVector{1e-13f, 1e-13f, 1e-13f});  // det 1e-39: above the threshold
    MatInverse(small);
    // Floats near 1e13 are 2^20, about 1e6, apart, so the tolerance allows roughly ten steps.
    EXPECT_NEAR(small[0][0], 1e13f, 1e7f);

    // Rotation x uniform scale + translation: the rigid inverse equals the general one.
    const TMatrix rigid = MatMul(MatMul(MatScaling(TAffineVector{2, 2, 2}), MatAxisAngle(TAffineVector{1, 2, 3}, 0.7f)),
                                 MatTranslation(TAffineVector{4, -5, 6}));
    TMatrix general = rigid;
    MatInverse(general);
    ExpectNear(MatInverseRigid(rigid), general, 1e-5f, "MatInverseRigid");
    // A zero first row leaves no scale to divide by, and the result falls back to the identity
    // here too.
    EXPECT_EQ(MatInverseRigid(MatScaling(TAffineVector{0, 1, 1})), IdentityMatrix);

    // kGeneral has distinct elements, so an element left in place by the transpose cannot pass as
    // a moved one.
    TMatrix tr = kGeneral;
    MatTranspose(tr);
    EXPECT_EQ(tr[0][3], kGeneral[3][0]);
    EXPECT_EQ(tr[2][1], kGeneral[1][2]);
}

TEST(VectorGeometry, OrthonormalizeKeepsTheYAxis) {
    // The rows are neither perpendicular nor unit length, and the w column and row 3 hold
    // leftovers. The result keeps only the direction of row 1, clears w in rows 0 to 2 and resets
    // row 3 to the origin.
    TMatrix m{{{2, 0.3f, 0.1f, 7}, {0.2f, 0, 3, 9}, {5, 5, 5, 5}, {1, 2, 3, 4}}};
    const TVector y = V4Normalize3(m[1]);
    MatOrthonormalize(m);
    ExpectNear(m[1], y, 1e-6f, "row 1");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(V4Length3(m[i]), 1, 1e-6f) << i;
        EXPECT_EQ(m[i][3], 0) << i;
        // With (i + 1) % 3 the loop visits the pairs 0-1, 1-2 and 2-0, so every pair of axes is
        // tested for a right angle.
        EXPECT_NEAR(V4Dot3(m[i], m[(i + 1) % 3]), 0, 1e-6f) << i;
    }
    ExpectNear(V4Cross(m[0], m[1]), m[2], 1e-6f, "right-handed");
    EXPECT_EQ(m[3], OriginPoint4);
}

TEST(VectorGeometry, QuaternionProductsAndEulerOrders) {
    // The units i and j give k in one order and -k in the other, which fixes the operand order of
    // QuatMul.
    const TQuaternion i{{1, 0, 0}, 0}, j{{0, 1, 0}, 0};
    const TQuaternion k = QuatMul(i, j);
    EXPECT_EQ(k.ImagPart, (TAffineVector{0, 0, 1}));
    EXPECT_EQ(k.RealPart, 0);
    EXPECT_EQ(QuatMul(j, i).ImagPart, (TAffineVector{0, 0, -1}));

    // QuatToMatrix(p x q) applies q first, so qx x qy x qz is Rz x Ry x Rx in row-vector form.
    const float x = 20, y = -35, z = 50;
    struct Case {
        int order;
        TMatrix expected;
    };
    const Case cases[] = {
        {eulXYZ, MatMul(MatMul(RotZ(z), RotY(y)), RotX(x))}, {eulXZY, MatMul(MatMul(RotY(y), RotZ(z)), RotX(x))},
        {eulYXZ, MatMul(MatMul(RotZ(z), RotX(x)), RotY(y))}, {eulYZX, MatMul(MatMul(RotX(x), RotZ(z)), RotY(y))},
        {eulZXY, MatMul(MatMul(RotY(y), RotX(x)), RotZ(z))}, {eulZYX, MatMul(MatMul(RotX(x), RotY(y)), RotZ(z))},
    };
    for (const Case& c : cases)
        ExpectNear(QuatToMatrix(QuatFromEuler(x, y, z, c.order)), c.expected, 1e-5f, "order " + std::to_string(c.order));

    // Angles are wrapped first; a locked middle axis still gives the rotation it names.
    ExpectNear(QuatToMatrix(QuatFromEuler(x + 360, y - 720, z, eulXYZ)), cases[0].expected, 1e-5f, "wrapped");
    ExpectNear(QuatToMatrix(QuatFromEuler(0, 90, 0, eulXYZ)), RotY(90), 1e-5f, "gimbal Y");
    // The Y angle is zero, so the eulXZY product RotY x RotZ x RotX shrinks to the two factors
    // expected here.
    ExpectNear(QuatToMatrix(QuatFromEuler(30, 0, -90, eulXZY)), MatMul(RotZ(-90), RotX(30)), 1e-5f, "gimbal Z");

    // A quaternion this short has no reliable direction, so normalising yields the identity and
    // not a division by almost zero.
    TQuaternion tiny{{1e-31f, 0, 0}, 0};
    QuatNormalize(tiny);
    EXPECT_EQ(tiny, IdentityQuaternion);
    // The length is sqrt(9 + 16) = 5, which gives 0.6 and 0.8.
    TQuaternion q{{3, 0, 0}, 4};
    QuatNormalize(q);
    EXPECT_FLOAT_EQ(q.ImagPart[0], 0.6f);
    EXPECT_FLOAT_EQ(q.RealPart, 0.8f);
    EXPECT_FLOAT_EQ(QuatLength(TQuaternion{{1, 2, 2}, 4}), 5);
}

TEST(VectorGeometry, SlerpTakesTheShortArc) {
    const TQuaternion q = QuatFromAxisAngle(TAffineVector{1, 2, -1}, 70);
    // q and -q are the same rotation. Without the sign flip for a negative dot product, the blend
    // at t = 0.5 would cancel to zero.
    const TQuaternion minusQ = VectorToQuat(V4Negate(QuatToVector(q)));
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const TQuaternion r = QuatSlerp(q, minusQ, t);
        ExpectNear(QuatToVector(r), QuatToVector(q), 1e-6f, "slerp with -q at t=" + std::to_string(t));
    }
    const TQuaternion half = QuatSlerp(IdentityQuaternion, QuatFromAxisAngle(ZAxis3, 90), 0.5f);
    ExpectNear(QuatToVector(half), QuatToVector(QuatFromAxisAngle(ZAxis3, 45)), 1e-6f, "halfway");
    // The half angle is 150 degrees, so the real part, and with it the dot product with the
    // identity, is negative. The flipped quaternion stands for -60 degrees, and halfway is -30.
    const TQuaternion longWay = QuatSlerp(IdentityQuaternion, QuatFromAxisAngle(ZAxis3, 300), 0.5f);
    ExpectNear(QuatToMatrix(longWay), RotZ(-30), 1e-5f, "300 degrees is -60 the short way");
}

// The slerp formula in double precision, as the reference for every path of QuatSlerp.
TQuaternion SlerpReference(const TQuaternion& q1, const TQuaternion& q2, double t) {
    const double a[4] = {q1.ImagPart[0], q1.ImagPart[1], q1.ImagPart[2], q1.RealPart};
    double b[4] = {q2.ImagPart[0], q2.ImagPart[1], q2.ImagPart[2], q2.RealPart};
    double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A negative dot product means that the other sign of q2 is nearer on the sphere, so its sign
    // is turned to take the shorter arc.
    if (c < 0) {
        c = -c;
        for (double& e : b) e = -e;
    }
    double s0 = 1 - t, s1 = t;
    // Equal inputs would divide by sin(0), so they keep the linear weights. The same branch
    // protects acos from arguments above 1: for the pair that is not unit length below, c is 6 and
    // 1 - c is -5.
    if (1 - c > 1e-30) {
        const double om = std::acos(c);
        s0 = std::sin((1 - t) * om) / std::sin(om);
        s1 = std::sin(t * om) / std::sin(om);
    }
    double r[4], len = 0;
    for (int i = 0; i < 4; ++i) {
        r[i] = s0 * a[i] + s1 * b[i];
        len += r[i] * r[i];
    }
    // The blend is divided by its own length, so inputs that are not unit length still give a unit
    // result.
    len = std::sqrt(len);
    return {{float(r[0] / len), float(r[1] / len), float(r[2] / len)}, float(r[3] / len)};
}

TEST(VectorGeometry, SlerpMatchesTheFormulaOnEveryPath) {
    const TQuaternion q = QuatFromAxisAngle(TAffineVector{1, 2, -1}, 70);
    struct Pair {
        const char* name;
        TQuaternion a, b;
    };
    // The angles run from wide to tiny, and the almost opposite pair adds the sign flip at a small
    // angle. For the right angle pair the dot product is close to zero, so rounding may decide its
    // sign; the reference reads the same float inputs and so sees the same rounding.
    const Pair pairs[] = {
        {"wide angle", q, QuatFromAxisAngle(TAffineVector{-3, 1, 2}, 150)},
        {"quarter turn", q, QuatMul(q, QuatFromAxisAngle(XAxis3, 90))},
        {"small angle", q, QuatMul(q, QuatFromAxisAngle(XAxis3, 2))},
        {"tiny angle", q, QuatMul(q, QuatFromAxisAngle(XAxis3, 0.05f))},
        {"almost opposite", q, VectorToQuat(V4Negate(QuatToVector(QuatMul(q, QuatFromAxisAngle(YAxis3, 3))))) },
        {"right angle", IdentityQuaternion, QuatFromAxisAngle(ZAxis3, 180)},
        {"not unit length", TQuaternion{{0, 0, 0}, 3}, TQuaternion{{0, 2, 0}, 2}},
    };
    for (const Pair& p : pairs)
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f, -0.5f, 1.5f}) {
            const std::string what = std::string(p.name) + " t=" + std::to_string(t);
            ExpectNear(QuatToVector(QuatSlerp(p.a, p.b, t)), QuatToVector(SlerpReference(p.a, p.b, t)), 5e-7f, what);
        }
}

TEST(VectorGeometry, DecomposeRecoversTheParts) {
    struct Case {
        const char* name;
        TAffineVector scale, shear, angles, translation;  // angles in degrees, applied X, Y, Z
    };
    // At a Y angle of +90 or -90 the X and Z turns act about the same axis, and only their
    // combination can be recovered. The gimbal lock rows expect the whole turn in X and zero in Z.
    const Case cases[] = {
        {"identity", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"scale, rotation, translation", {2, 0.5f, 3}, {0, 0, 0}, {30, -20, 60}, {5, -6, 7}},
        {"with shear", {1.5f, 2, 0.7f}, {0.3f, -0.2f, 0.4f}, {-45, 10, 120}, {1, 2, 3}},
        {"gimbal lock at +90", {1, 1, 1}, {0, 0, 0}, {40, 90, 0}, {0, 0, 0}},
        {"gimbal lock at -90", {2, 2, 2}, {0, 0, 0}, {-25, -90, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Shear fills the lower triangle: XY is element [1][0], XZ is [2][0] and YZ is [2][1]. The
        // diagonal stays at 1 because scale is a separate factor.
        const TMatrix shear{{XAxis4, {c.shear[0], 1, 0, 0}, {c.shear[1], c.shear[2], 1, 0}, OriginPoint4}};
        const TMatrix rotation = MatMul(MatMul(RotX(c.angles[0]), RotY(c.angles[1])), RotZ(c.angles[2]));
        // With row vectors this order scales first, then shears, rotates and translates.
        // Decomposition has to peel the factors off in the same arrangement, or shear and scale
        // would mix.
        const TMatrix m =
            MatMul(MatMul(MatMul(MatScaling(c.scale), shear), rotation), MatTranslation(c.translation));
        TTransformations p;
        ASSERT_TRUE(MatDecompose(m, p)) << c.name;
        ExpectNear(TAffineVector{p[ttScaleX], p[ttScaleY], p[ttScaleZ]}, c.scale, 2e-5f, std::string(c.name) + " scale");
        ExpectNear(TAffineVector{p[ttShearXY], p[ttShearXZ], p[ttShearYZ]}, c.shear, 2e-5f, std::string(c.name) + " shear");
        // Near 90 degrees the sine is almost flat: an error of 1e-7 in it shifts the angle by
        // about sqrt(2e-7), or 4.5e-4 radians. That is why the angles get a wider tolerance than
        // the other parts.
        ExpectNear(TAffineVector{p[ttRotateX], p[ttRotateY], p[ttRotateZ]}, V3Scale(c.angles, kPi / 180), 2e-3f,
                   std::string(c.name) + " angles");
        ExpectNear(TAffineVector{p[ttTranslateX], p[ttTranslateY], p[ttTranslateZ]}, c.translation, 2e-5f,
                   std::string(c.name) + " translation");
        ExpectNear(TVector{p[ttPerspectiveX], p[ttPerspectiveY], p[ttPerspectiveZ], p[ttPerspectiveW]}, NullVector4, 0,
                   std::string(c.name) + " no perspective");
    }

    // A negative determinant comes back as negative scales.
    TTransformations p;
    // All three scales must take the minus sign, so that what remains is a proper rotation of 30
    // degrees.
    ASSERT_TRUE(MatDecompose(MatMul(MatScaling(TAffineVector{-2, -2, -2}), RotZ(30)), p));
    ExpectNear(TAffineVector{p[ttScaleX], p[ttScaleY], p[ttScaleZ]}, TAffineVector{-2, -2, -2}, 1e-5f, "mirrored scale");
    EXPECT_NEAR(p[ttRotateZ], 30 * kPi / 180, 1e-5f);

    // Perspective column (m[i][3]) solved against the affine part.
    TMatrix persp = MatMul(MatScaling(TAffineVector{2, 3, 4}), RotY(25));
    const TVector pc{0.1f, -0.2f, 0.3f, 1};
    TMatrix pm = IdentityMatrix;
    // pm differs from the identity only in column 3, so the product keeps the first three columns
    // of persp and its rotation can still be read back unchanged.
    for (int i = 0; i < 4; ++i) pm[i][3] = pc[i];
    ASSERT_TRUE(MatDecompose(MatMul(persp, pm), p));
    ExpectNear(TVector{p[ttPerspectiveX], p[ttPerspectiveY], p[ttPerspectiveZ], p[ttPerspectiveW]}, pc, 1e-5f, "perspective");
    EXPECT_NEAR(p[ttRotateY], 25 * kPi / 180, 1e-5f);

    // A zero in element [3][3] and a zero scale on one axis must each be reported as failure.
    TMatrix noW = IdentityMatrix;
    noW[3][3] = 0;
    EXPECT_FALSE(MatDecompose(noW, p));
    EXPECT_FALSE(MatDecompose(MatScaling(TAffineVector{1, 0, 1}), p));
}

TEST(VectorGeometry, AngleLerpInterpolatesThroughQuaternions) {
    const TAffineVector a{0.2f, -0.4f, 0.9f}, b{-0.5f, 0.3f, 0.1f};
    // Equal inputs must come back exactly. Other inputs pass through quaternions and back, so even
    // t = 0 and t = 1 match only within a tolerance.
    EXPECT_EQ(V3AngleLerp(a, a, 0.7f), a);
    ExpectNear(V3AngleLerp(a, b, 0), a, 1e-4f, "t = 0");
    ExpectNear(V3AngleLerp(a, b, 1), b, 1e-4f, "t = 1");
    ExpectNear(V3AngleLerp({0, 0, 0}, {0, 0, 1}, 0.5f), {0, 0, 0.5f}, 1e-5f, "single axis halfway");
}

TEST(VectorGeometry, FrustumFromAPerspectiveProjection) {
    // glFrustum(-1, 1, -1, 1, 1, 10) as the 16 floats OpenGL reads: its column j is our row j.
    const float n = 1, f = 10;
    // Here clip x is x and clip w is -z. The left plane is w + x = x - z, or (1, 0, -1, 0), which
    // becomes (h, 0, -h, 0) once normalised.
    const TMatrix proj{{{n, 0, 0, 0}, {0, n, 0, 0}, {0, 0, -(f + n) / (f - n), -1}, {0, 0, -2 * f * n / (f - n), 0}}};
    const TFrustumPlanes fr = FrustumFromMatrix(proj);
    const float h = std::sqrt(0.5f);
    ExpectNear(fr.pLeft, {h, 0, -h, 0}, 1e-6f, "left");
    ExpectNear(fr.pTop, {0, -h, -h, 0}, 1e-6f, "top");
    ExpectNear(fr.pRight, {-h, 0, -h, 0}, 1e-6f, "right");
    ExpectNear(fr.pBottom, {0, h, -h, 0}, 1e-6f, "bottom");
    // The plane normals point into the frustum. A point at z = -5 gives 5 - 1 = 4 from the near
    // plane, positive because it lies inside.
    ExpectNear(fr.pNear, {0, 0, -1, -1}, 1e-6f, "near");
    ExpectNear(fr.pFar, {0, 0, 1, 10}, 1e-5f, "far");

    struct Case {
        TAffineVector centre;
        float radius;
        bool outside;
    };
    // A sphere is outside only when its centre lies further than the radius behind some plane. The
    // centre (0, -6, -5) is 0.707 behind the bottom plane, so radius 1 still reaches in. The
    // centre at z = -12 is 2 behind the far plane, so radius 1 is out and 2.5 is not.
    const Case spheres[] = {
        {{0, 0, -5}, 0.5f, false},  {{0, 0, -0.5f}, 0.2f, true}, {{0, 0, -0.5f}, 0.6f, false},
        {{20, 0, -5}, 1, true},     {{-20, 0, -5}, 1, true},     {{0, 20, -5}, 1, true},
        {{0, -6, -5}, 1, false},    {{0, 0, -12}, 1, true},      {{0, 0, -12}, 2.5f, false},
        {{0, 0, 5}, 1, true},
    };
    for (const Case& c : spheres) {
        EXPECT_EQ(SphereOutsideFrustum(c.centre, fr, c.radius), c.outside)
            << c.centre[0] << "," << c.centre[1] << "," << c.centre[2] << " r " << c.radius;
        EXPECT_EQ(SphereOutsideFrustum(V4MakePoint(c.centre), fr, c.radius), c.outside);
    }
    EXPECT_FALSE(BoxOutsideFrustum({-1, -1, -6}, {1, 1, -4}, fr));
    // On the right plane -x - z is at most -8 + 3 = -5 within this box, so every corner is behind
    // it.
    EXPECT_TRUE(BoxOutsideFrustum({8, -1, -3}, {9, 1, -2}, fr));

    // With a view matrix in front: the eye sits at z = +5 looking down -Z.
    const TFrustumPlanes world = FrustumFromMatrix(MatMul(MatTranslation(TAffineVector{0, 0, -5}), proj));
    EXPECT_FALSE(SphereOutsideFrustum(TAffineVector{0, 0, 0}, world, 0.5f));
    EXPECT_TRUE(SphereOutsideFrustum(TAffineVector{0, 0, 4.5f}, world, 0.2f));
}

TEST(VectorGeometry, RaySphereIntersections) {
    struct Case {
        const char* name;
        TVector start, dir;
        int count;
        TVector i1, i2;
    };
    const TVector centre{0, 0, 0, 1};
    // The count covers only hits ahead of the start, nearest first, so a ray from inside reports
    // just its exit. Touching the sphere counts as one hit.
    const Case cases[] = {
        {"through from outside", {0, 0, -5, 1}, {0, 0, 1, 0}, 2, {0, 0, -2, 1}, {0, 0, 2, 1}},
        {"from the centre", {0, 0, 0, 1}, {0, 1, 0, 0}, 1, {0, 2, 0, 1}, {}},
        {"from inside", {0, 0, 1, 1}, {0, 0, -1, 0}, 1, {0, 0, -2, 1}, {}},
        {"tangent ahead", {0, 2, -5, 1}, {0, 0, 1, 0}, 1, {0, 2, 0, 1}, {}},
        {"tangent behind", {0, 2, 5, 1}, {0, 0, 1, 0}, 0, {}, {}},
        {"sphere behind", {0, 0, 5, 1}, {0, 0, 1, 0}, 0, {}, {}},
        {"miss", {0, 3, -5, 1}, {0, 0, 1, 0}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // The filler values make a hit that is counted but not written show up. Points beyond the
        // returned count are not checked.
        TVector i1{9, 9, 9, 9}, i2{9, 9, 9, 9};
        ASSERT_EQ(RaySphereHit(c.start, c.dir, centre, 2, i1, i2), c.count) << c.name;
        if (c.count >= 1) ExpectNear(i1, c.i1, 1e-6f, c.name);
        if (c.count == 2) ExpectNear(i2, c.i2, 1e-6f, c.name);
    }
}

TEST(VectorGeometry, RayPlaneAndTriangleHits) {
    const TVector planePoint{0, 1, 0, 1}, planeNormal{0, 1, 0, 0};
    struct PlaneCase {
        const char* name;
        TVector start, dir;
        bool hit;
        TVector point;
    };
    // The direction need not have unit length: from y = 5 with step -2 the plane y = 1 is reached
    // at parameter (1 - 5) / -2 = 2. A negative parameter means the plane is behind the start,
    // which is a miss.
    const PlaneCase planes[] = {
        {"ahead", {2, 5, 3, 1}, {0, -2, 0, 0}, true, {2, 1, 3, 1}},
        {"oblique", {0, 0, 0, 1}, {1, 1, 0, 0}, true, {1, 1, 0, 1}},
        {"parallel", {0, 0, 0, 1}, {1, 0, 0, 0}, false, {}},
        {"behind", {0, 5, 0, 1}, {0, 1, 0, 0}, false, {}},
    };
    for (const PlaneCase& c : planes) {
        TVector out{7, 7, 7, 7};
        EXPECT_EQ(RayPlaneHit(c.start, c.dir, planePoint, planeNormal, &out), c.hit) << c.name;
        // The output pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(RayPlaneHit(c.start, c.dir, planePoint, planeNormal), c.hit) << c.name << " without output";
        if (c.hit)
            ExpectNear(out, c.point, 1e-6f, c.name);
        else
            EXPECT_EQ(out, (TVector{7, 7, 7, 7})) << c.name << " writes nothing";
    }

    const TAffineVector p1{0, 0, 0}, p2{2, 0, 0}, p3{0, 2, 0};
    struct TriCase {
        const char* name;
        TVector start, dir;
        bool hit;
        TVector point;
    };
    // Both faces can be hit, and the direction may have any length. At (1.5, 1.5) the edge
    // coordinates are 0.75 each; their sum of 1.5 exceeds 1, which puts the point past the
    // hypotenuse.
    const TriCase tris[] = {
        {"interior", {0.5f, 0.5f, 3, 1}, {0, 0, -1, 0}, true, {0.5f, 0.5f, 0, 1}},
        {"from below", {0.5f, 0.5f, -3, 1}, {0, 0, 2, 0}, true, {0.5f, 0.5f, 0, 1}},
        {"outside the hypotenuse", {1.5f, 1.5f, 3, 1}, {0, 0, -1, 0}, false, {}},
        {"u < 0", {-0.1f, 0.5f, 3, 1}, {0, 0, -1, 0}, false, {}},
        {"behind the start", {0.5f, 0.5f, 3, 1}, {0, 0, 1, 0}, false, {}},
        {"parallel", {0.5f, 0.5f, 3, 1}, {1, 0, 0, 0}, false, {}},
    };
    for (const TriCase& c : tris) {
        TVector point{7, 7, 7, 7}, normal{7, 7, 7, 7};
        EXPECT_EQ(RayTriangleHit(c.start, c.dir, p1, p2, p3, &point, &normal), c.hit) << c.name;
        // On a miss the contents of point and normal are not promised, so nothing further is
        // compared.
        if (!c.hit) continue;
        ExpectNear(point, c.point, 1e-6f, c.name);
        // The normal keeps its length, here 4, twice the triangle's area. It depends on the vertex
        // order and not on the side the ray comes from.
        ExpectNear(normal, {0, 0, 4, 0}, 1e-6f, std::string(c.name) + " normal is e1 x e2");
    }
}

TEST(VectorGeometry, ShadowMatrixProjectsOntoThePlane) {
    const TVector planePoint{0, 0, 0, 1}, planeNormal{0, 1, 0, 0};
    struct Case {
        const char* name;
        TVector light, point;
        TAffineVector expected;
    };
    // From the light at (2, 4, -2) through (3, 2, 0) each step adds (1, -2, 2), so two steps reach
    // y = 0 at (4, 0, 2). A light with w = 0 is a direction, here straight along Y, which leaves x
    // and z unchanged.
    const Case cases[] = {
        {"positional light", {0, 10, 0, 1}, {1, 5, 0, 1}, {2, 0, 0}},
        {"positional, off axis", {2, 4, -2, 1}, {3, 2, 0, 1}, {4, 0, 2}},
        {"directional light", {0, 1, 0, 0}, {3, 5, 2, 1}, {3, 0, 2}},
    };
    for (const Case& c : cases) {
        const TVector r = V4Transform(c.point, MatShadow(planePoint, planeNormal, c.light));
        // The projected point is homogeneous and means nothing until it is divided by its w.
        ExpectNear(V3Scale(V3Make(r), 1 / r[3]), c.expected, 1e-5f, c.name);
    }
}

TEST(VectorGeometry, PlanesAndTriangleNormals) {
    ExpectNear(TriangleNormal3({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), ZAxis3, 0, "counter-clockwise faces +Z");
    ExpectNear(TriangleNormal4({0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}), {0, 0, -1}, 0, "clockwise faces -Z");
    // The normal (0, 3, 4) has length 5, so d = 10 must become 2. Scaling the normal alone would
    // move the plane.
    TVector plane{0, 3, 4, 10};
    PlaneNormalize(plane);
    ExpectNear(plane, {0, 0.6f, 0.8f, 2}, 1e-6f, "PlaneNormalize scales d too");
    EXPECT_FLOAT_EQ(PlaneEvaluate(plane, TAffineVector{1, 1, 1}), 3.4f);
    EXPECT_FLOAT_EQ(PlaneSignedOffset(TAffineVector{1, 5, 1}, {0, 2, 0}, {0, 1, 0}), 3);
    EXPECT_TRUE(PointInFront(TVector{0, 3, 0, 1}, {0, 2, 0, 1}, {0, 1, 0, 0}));
    // A point exactly on the plane does not count as in front.
    EXPECT_FALSE(PointInFront(TVector{0, 2, 0, 1}, {0, 2, 0, 1}, {0, 1, 0, 0}));
    // The formula needs a distance greater than the radius of 1; at d = 2 it gives 2 / sqrt(3),
    // about 1.155.
    for (float d : {2.0f, 5.0f, 100.0f})
        EXPECT_NEAR(SphereApparentRadius(d, 1), d / std::sqrt(d * d - 1), 1e-4f) << d;
}

TEST(VectorGeometry, VectorOperationsKeepTheirW) {
    const TVector p{1, 2, 3, 1}, q{4, 6, 8, 1};
    ExpectNear(V4Cross(p, q), {-2, 4, -2, 0}, 0, "V4Cross builds a direction");
    ExpectNear(V4Normalize3({3, 0, 4, 7}), {0.6f, 0, 0.8f, 0}, 1e-7f, "V4Normalize3 sets w = 0");
    ExpectNear(V4SubAffine({4, 6, 8}, {1, 2, 3}), {3, 4, 5, 0}, 0, "affine difference is a direction");
    ExpectNear(V4Sub(q, TAffineVector{1, 1, 1}), {3, 5, 7, 1}, 0, "TVector - affine keeps w");
    ExpectNear(V3Perpendicular({1, 2, 3}, ZAxis3), {1, 2, 0}, 0, "V3Perpendicular");
    EXPECT_FLOAT_EQ(V3Distance(p, q), std::sqrt(50.0f));
    EXPECT_FLOAT_EQ(V3Manhattan(TAffineVector{1, 2, 3}, TAffineVector{0, 4, -1}), 7);
    // Subtracting the origin (1, 1, 1) leaves (2, 3, 4), whose component along Y is 3.
    EXPECT_FLOAT_EQ(V3ProjectOn(TAffineVector{3, 4, 5}, {1, 1, 1}, {0, 1, 0}), 3);
    // The maximum includes w: 0 against -4 keeps 0.
    TVector m{1, 5, -2, 0};
    V4MaxComponents(m, {3, 2, -1, -4});
    EXPECT_EQ(m, (TVector{3, 5, -1, 0}));

    EXPECT_TRUE(V3IsZero(TVector{0, 0, 0, 5}));
    EXPECT_TRUE(V3IsZero(TAffineVector{-0.0f, 0, 0}));
    EXPECT_TRUE(V4Equal({0, 0, 0, 1}, {0, 0, 0, 1}));
    // Unlike the == operator on floats, V4Equal tells -0.0f from 0, and V3Equal does the same
    // below. V3IsZero accepts both and ignores w.
    EXPECT_FALSE(V4Equal({0, 0, 0, 1}, {-0.0f, 0, 0, 1}));
    EXPECT_FALSE(V4Equal({0, 0, 0, 1}, {0, 0, 0, 2}));
    EXPECT_TRUE(V3Equal(TVector{1, 2, 3, 4}, TAffineVector{1, 2, 3}));
    EXPECT_FALSE(V3Equal(TAffineVector{0, 0, 0}, TAffineVector{0, -0.0f, 0}));
}

TEST(VectorGeometry, WrapDegreesIntoTheHalfTurnRange) {
    // Both ends of the range are kept, and the sign of the input picks the end: 540 gives 180 but
    // -540 gives -180. For 10000, taking off 28 turns, or 10080, leaves -80.
    const std::pair<float, float> cases[] = {
        {540, 180}, {-190, 170}, {180, 180}, {-180, -180}, {0, 0},     {370, 10},
        {-540, -180}, {725, 5}, {190, -170}, {359, -1},  {-359, 1}, {1e4f, -80},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(WrapDegrees(c.first), c.second) << c.first;
}

TEST(VectorGeometry, IntegerConversions) {
    struct Case {
        float x;
        int floor, round, trunc;
    };
    // Rounding sends halves to the even neighbour: 2.5 becomes 2 and 1.5 becomes 2. Floor and
    // truncation differ only for negative values with a fraction, such as -2.5 with -3 and -2.
    const Case cases[] = {
        {-2.0f, -2, -2, -2}, {-2.5f, -3, -2, -2}, {2.5f, 2, 2, 2},  {-0.5f, -1, 0, 0},
        {0.0f, 0, 0, 0},     {1.5f, 1, 2, 1},     {-1.5f, -2, -2, -1}, {3.7f, 3, 4, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(FloorToInt(static_cast<double>(c.x)), c.floor) << c.x;
        EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
        EXPECT_EQ(TruncToInt(c.x), c.trunc) << c.x;
    }
    // The fraction keeps the sign of its input, so together with the truncated integer part it
    // adds up to the original value.
    EXPECT_FLOAT_EQ(FractionalPart(-2.25f), -0.25f);
    EXPECT_FLOAT_EQ(IntegerPart(-2.75f), -2);
    EXPECT_EQ(ClampFloat(-1, 0, 1), 0);
    EXPECT_EQ(ClampFloat(2, 0, 1), 1);
    EXPECT_EQ(ClampFloat(0.5f, 0, 1), 0.5f);
}

TEST(VectorGeometry, Powers) {
    struct Case {
        float base, exponent, expected;
    };
    // A negative base is valid for whole exponents. The exponent 3e9 is whole and even but too
    // large for a 32-bit int, so it must not be forced through one.
    const Case cases[] = {
        {0, 0, 1}, {5, 0, 1},   {0, 2, 0},     {2, 3, 8},        {-2, 3, -8},          {2, -2, 0.25f},
        {4, 0.5f, 2}, {8, 1.0f / 3, 2}, {1.5f, 2, 2.25f}, {0, -1, std::numeric_limits<float>::infinity()},
        {-1, 3e9f, 1},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PowerReal(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
    EXPECT_TRUE(std::isnan(PowerReal(-2, 0.5f)));
    EXPECT_EQ(PowerInt(3, 0), 1);
    EXPECT_EQ(PowerInt(2, -3), 0.125f);
    EXPECT_EQ(PowerInt(-3, 5), -243);
    // The smallest int has no positive counterpart, so a plain negation of this exponent would
    // overflow.
    EXPECT_EQ(PowerInt(1, std::numeric_limits<int>::min()), 1);
}

TEST(VectorGeometry, SinCosTableMethods) {
    // 37 entries take the incremental path, 1201 the direct one; both end on stop.
    for (int count : {37, 1201}) {
        std::vector<float> s(count), c(count);
        SinCosTable(s.data(), c.data(), count, 0, 360);
        for (int i = 0; i < count; ++i) {
            // Both ends belong to the table, so count entries span count - 1 steps: 37 entries
            // over 360 degrees are 10 degrees apart.
            const double a = i * 2 * 3.14159265358979323846 / (count - 1);
            ASSERT_NEAR(s[i], std::sin(a), 1e-5) << count << " entry " << i;
            ASSERT_NEAR(c[i], std::cos(a), 1e-5) << count << " entry " << i;
        }
    }
    float s1[2] = {5, 5}, c1[2] = {5, 5};
    // A single entry takes the start angle, 30 degrees, and ignores the stop. There are no steps
    // to divide by, and the second slot must stay untouched.
    SinCosTable(s1, c1, 1, 30, 90);
    EXPECT_NEAR(s1[0], 0.5f, 1e-6f);
    EXPECT_NEAR(c1[0], std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_EQ(s1[1], 5);
    SinCosTable(s1, c1, 0, 0, 360);
    EXPECT_NEAR(s1[0], 0.5f, 1e-6f) << "an empty table is left alone";
}

TEST(VectorGeometry, ArrayFunctions) {
    // An empty array yields 0, and its null pointer must not be read.
    EXPECT_EQ(MinOfArray(nullptr, 0), 0);
    EXPECT_EQ(MaxOfArray(nullptr, 0), 0);
    float values[] = {3, -1, 7, 2};
    EXPECT_EQ(MinOfArray(values, 4), -1);
    EXPECT_EQ(MaxOfArray(values, 4), 7);
    ScaleArray(values, 4, 2);
    EXPECT_EQ(values[2], 14);

    // Seven elements: a group of four and a remainder; each equals the single-vector function.
    const TMatrix m = MatMul(MatAxisAngle(TAffineVector{1, 2, 3}, 0.4f), MatScalingTranslation({2, 3, 4}, {5, -6, 7}));
    TAffineVector points[7], normals[7];
    for (int i = 0; i < 7; ++i) points[i] = normals[i] = {i - 3.0f, 0.5f * i + 1, 2.0f - i * i};
    TAffineVector moved[7];
    V3TransformArray(points, m, 7, moved);
    // Source and destination are the same array here, so each point must be read completely before
    // it is overwritten.
    V3TransformArray(points, m, 7, points);
    NormalizeArray3(normals, 7);
    for (int i = 0; i < 7; ++i) {
        const TAffineVector p{i - 3.0f, 0.5f * i + 1, 2.0f - i * i};
        EXPECT_EQ(moved[i], V3Transform(p, m)) << i;
        EXPECT_EQ(points[i], V3Transform(p, m)) << "in place " << i;
        EXPECT_EQ(normals[i], V3Normalize(p)) << i;
    }

    TAffineVector v[] = {{3, 0, 4}, {0, 0, 2}};
    NormalizeArray3(v, 2);
    ExpectNear(v[0], {0.6f, 0, 0.8f}, 1e-7f, "NormalizeArray3");
    ExpectNear(v[1], ZAxis3, 0, "NormalizeArray3");
    TAffineVector off[2];
    // v was normalised in place just above, so v[1] is now (0, 0, 1) and the offset gives (1, 1,
    // 2).
    OffsetVectorArray(v, {1, 1, 1}, 2, off);
    ExpectNear(off[1], {1, 1, 2}, 0, "OffsetVectorArray");
    TAffineVector lerp3[2];
    LerpArray3(v, off, 2, 0.5f, lerp3);
    ExpectNear(lerp3[1], {0.5f, 0.5f, 1.5f}, 0, "LerpArray3");
    const TVector a4[] = {{0, 0, 0, 0}}, b4[] = {{4, 8, -4, 2}};
    TVector lerp4[1];
    LerpArray4(a4, b4, 1, 0.25f, lerp4);
    ExpectNear(lerp4[0], {1, 2, -1, 0.5f}, 0, "LerpArray4");
}

// Pseudo-random values over several orders of magnitude, so that any change in the order of the
// products and sums shows in the last bits.
float Scattered(unsigned& seed) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result in the range
    // from -1 up to but not including 1 carries no rounding of its own.
    const float unit = static_cast<float>(seed >> 8) / 16777216.0f * 2 - 1;
    // The remainder modulo 13 gives exponents from -6 to 6, so the factors run from 1/64 to 64.
    return std::ldexp(unit, static_cast<int>(seed % 13) - 6);
}

TMatrix ScatteredMatrix(unsigned& seed) {
    TMatrix m;
    for (TVector& row : m)
        for (float& e : row) e = Scattered(seed);
    return m;
}

// The processor may take a wider path for the matrix product and the point arrays; every path
// must round like the four-component transform, row by row.
TEST(VectorGeometry, ProductRoundsLikeTransformingEachRow) {
    // A fixed seed makes a failing matrix come up again under the same index.
    unsigned seed = 7;
    for (int n = 0; n < 200; ++n) {
        const TMatrix a = ScatteredMatrix(seed), b = ScatteredMatrix(seed);
        const TMatrix p = MatMul(a, b);
        // Equality is exact on purpose: a fused multiply-add or a different order of summing would
        // change the last bit and fail here.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(p[i], V4Transform(a[i], b)) << "matrix " << n << " row " << i;
        TMatrix in = a;
        in = MatMul(in, b);
        ASSERT_EQ(in, p) << "into its left operand, matrix " << n;
    }
}

TEST(VectorGeometry, PointArraysRoundLikeSinglePoints) {
    // Counts around the block sizes of every path, so that blocks and remainders both run.
    const int counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 33};
    unsigned seed = 11;
    for (int count : counts) {
        const TMatrix m = ScatteredMatrix(seed);
        // One spare element after the array: it must stay untouched.
        std::vector<TAffineVector> src(count + 1), out(count + 1, TAffineVector{-7, -7, -7});
        // Elements in braces are evaluated from left to right, so x, y and z take successive draws
        // in a fixed order.
        for (TAffineVector& p : src) p = {Scattered(seed), Scattered(seed), Scattered(seed)};
        // The copy includes the spare element, which lets the last check compare it with the
        // source.
        std::vector<TAffineVector> inPlace = src;
        V3TransformArray(src.data(), m, count, out.data());
        V3TransformArray(inPlace.data(), m, count, inPlace.data());
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(out[i], V3Transform(src[i], m)) << "count " << count << " point " << i;
            ASSERT_EQ(inPlace[i], V3Transform(src[i], m)) << "in place, count " << count << " point " << i;
        }
        EXPECT_EQ(out[count], (TAffineVector{-7, -7, -7})) << "count " << count;
        EXPECT_EQ(inPlace[count], src[count]) << "in place, count " << count;
    }
}

}  // namespace
