/*
 * Builds two regular solids around the local origin and hands them out as flat-shaded batches. The
 * icosahedron comes from literal tables; the dodecahedron's vertices and faces are worked out once
 * in double precision on first use, kept in function-local statics, and rounded to float for
 * drawing. The face index ties the dodecahedron together: face k of the table lies on the plane
 * whose outward normal is direction k, and drawing and ray tests both rely on that. BuildGeometry
 * and the dodecahedron's silhouette start from the same Geometry result, so they agree on the
 * shape.
 */
#include "GLPolyhedron.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/VectorGeometry.h"
#include "GLSilhouette.h"

namespace vornek {

namespace {

// Runs during static initialisation. The strings are the keys under which FindSceneObjectClass
// finds the factories, and copying a tree looks them up by ClassName, so the two must match.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLIcosahedron>("TGLIcosahedron");
    RegisterSceneObjectClass<TGLDodecahedron>("TGLDodecahedron");
    return true;
}();

constexpr float A = 0.5f;
// (√5 − 1)/4 in single precision.
constexpr float B = 0.309017f;

} // namespace

// Faces refers to these vertices by position, so reordering them means rewriting that table as
// well.
const std::array<TAffineVector, 12>& TGLIcosahedron::Vertices()
{
    static const std::array<TAffineVector, 12> vertices{{{0, -B, -A},
                                                         {0, -B, A},
                                                         {0, B, -A},
                                                         {0, B, A},
                                                         {-A, 0, -B},
                                                         {-A, 0, B},
                                                         {A, 0, -B},
                                                         {A, 0, B},
                                                         {-B, -A, 0},
                                                         {-B, A, 0},
                                                         {B, -A, 0},
                                                         {B, A, 0}}};
    return vertices;
}

// The corner order decides the front side and the sign of the normal that Geometry computes;
// swapping two indices turns a triangle inside out.
const std::array<std::array<int, 3>, 20>& TGLIcosahedron::Faces()
{
    static const std::array<std::array<int, 3>, 20> faces{{{2, 9, 11}, {3, 11, 9}, {3, 5, 1},  {3, 1, 7},  {2, 6, 0},
                                                           {2, 0, 4},  {1, 8, 10}, {0, 10, 8}, {9, 4, 5},  {8, 5, 4},
                                                           {11, 7, 6}, {10, 6, 7}, {3, 9, 5},  {3, 7, 11}, {2, 4, 9},
                                                           {2, 11, 6}, {0, 8, 4},  {0, 6, 10}, {1, 5, 8},  {1, 10, 7}}};
    return faces;
}

// Shared corners are written out again for each triangle, since each carries its own normal: 20
// triangles give 60 vertices.
TPrimitiveGeometry TGLIcosahedron::Geometry() const
{
    const auto& v = Vertices();
    TPrimitiveGeometry geometry;
    geometry.reserve(Faces().size());
    for (const auto& f : Faces()) {
        const TAffineVector& p1 = v[static_cast<size_t>(f[0])];
        const TAffineVector& p2 = v[static_cast<size_t>(f[1])];
        const TAffineVector& p3 = v[static_cast<size_t>(f[2])];
        const TAffineVector n = TriangleNormal3(p1, p2, p3);
        geometry.push_back({GL_TRIANGLES, true, false, {{p1, n, {}}, {p2, n, {}}, {p3, n, {}}}});
    }
    return geometry;
}

void TGLIcosahedron::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

namespace {

// The golden ratio, and the scale that puts the dodecahedron's farthest coordinates at ±0.5.
constexpr double phi = 1.6180339887498948482;
// φ is the largest coordinate before scaling and becomes 0.5; the cube corners at 1 end up at
// about 0.309 and 1/φ at about 0.191.
constexpr double dodecaScale = 0.5 / phi;

// The direction of face k's centre: the twelve vertices of the dual icosahedron,
// (0, ±φ, ±1) and its cyclic permutations.
TAffineVectorD DodecahedronFaceDirection(size_t k)
{
    // Bit 0 of k picks the sign of the 1, bit 1 that of φ, and k / 4 the axis left at zero. For k
    // = 7 that is axis 1 with both signs negative: (-1, 0, -φ), about (-0.526, 0, -0.851) after
    // the division by the length.
    const double a = (k & 1) ? -1.0 : 1.0, b = (k & 2) ? -phi : phi;
    TAffineVectorD d{};
    const size_t axis = k / 4;
    d[(axis + 1) % 3] = b;
    d[(axis + 2) % 3] = a;
    const double length = std::sqrt(1 + phi * phi);
    for (double& c : d)
        c /= length;
    return d;
}

double Dot(const TAffineVectorD& a, const TAffineVectorD& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vertices as exact doubles: the cube (±1, ±1, ±1) and (0, ±1/φ, ±φ) with its cyclic
// permutations, scaled.
const std::array<TAffineVectorD, 20>& DodecahedronVerticesD()
{
    // Indices 0 to 7 are the cube corners, 8 to 19 the groups of four with a zero on axis 0, 1 and
    // 2. Index 0 is the corner (1, 1, 1), which lies on face 0; RayHit measures the inradius with
    // it.
    static const std::array<TAffineVectorD, 20> vertices = [] {
        std::array<TAffineVectorD, 20> v{};
        size_t n = 0;
        for (int i = 0; i < 8; ++i)
            v[n++] = {(i & 1) ? -1.0 : 1.0, (i & 2) ? -1.0 : 1.0, (i & 4) ? -1.0 : 1.0};
        for (size_t axis = 0; axis < 3; ++axis)
            for (int i = 0; i < 4; ++i) {
                TAffineVectorD p{};
                p[(axis + 1) % 3] = (i & 1) ? -1 / phi : 1 / phi;
                p[(axis + 2) % 3] = (i & 2) ? -phi : phi;
                v[n++] = p;
            }
        for (TAffineVectorD& p : v)
            for (double& c : p)
                c *= dodecaScale;
        return v;
    }();
    return vertices;
}

} // namespace

const std::array<TAffineVector, 20>& TGLDodecahedron::Vertices()
{
    // Keeps the order of the double table, so the indices in Faces serve both.
    static const std::array<TAffineVector, 20> vertices = [] {
        std::array<TAffineVector, 20> v{};
        const auto& exact = DodecahedronVerticesD();
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {static_cast<float>(exact[i][0]), static_cast<float>(exact[i][1]), static_cast<float>(exact[i][2])};
        return v;
    }();
    return vertices;
}

const std::array<std::array<int, 5>, 12>& TGLDodecahedron::Faces()
{
    // Each face holds the five vertices farthest along its centre direction, ordered by their
    // angle round that direction.
    static const std::array<std::array<int, 5>, 12> faces = [] {
        const auto& v = DodecahedronVerticesD();
        std::array<std::array<int, 5>, 12> f{};
        for (size_t k = 0; k < f.size(); ++k) {
            const TAffineVectorD n = DodecahedronFaceDirection(k);
            std::array<int, 20> order{};
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = static_cast<int>(i);
            // Before scaling, direction (0, φ, 1) gives 2.618 for five vertices and at most 0.618
            // for the rest, so rounding cannot bring a wrong vertex into the first five. It can
            // only shuffle those five, which the second sort puts in order.
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return Dot(v[static_cast<size_t>(a)], n) > Dot(v[static_cast<size_t>(b)], n);
            });
            // u, w = n × u and n are right-handed, so growing angles run counter-clockwise
            // seen from outside.
            const TAffineVectorD& first = v[static_cast<size_t>(order[0])];
            // Taking away the part along n leaves u in the face's plane. As n has unit length, w
            // is perpendicular to u and equally long, which atan2 needs for true angles.
            const double along = Dot(first, n);
            const TAffineVectorD u{first[0] - along * n[0], first[1] - along * n[1], first[2] - along * n[2]};
            const TAffineVectorD w{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
            auto angle = [&](int i) {
                const TAffineVectorD& p = v[static_cast<size_t>(i)];
                return std::atan2(Dot(p, w), Dot(p, u));
            };
            // The first vertex sits at about 0 degrees and the others at about ±72 and ±144, well
            // away from the jump of atan2 at ±180, so the order has no ties.
            std::sort(order.begin(), order.begin() + 5, [&](int a, int b) { return angle(a) < angle(b); });
            std::copy(order.begin(), order.begin() + 5, f[k].begin());
        }
        return f;
    }();
    return faces;
}

TPrimitiveGeometry TGLDodecahedron::Geometry() const
{
    const auto& v = Vertices();
    TPrimitiveGeometry geometry;
    geometry.reserve(Faces().size());
    for (size_t k = 0; k < Faces().size(); ++k) {
        // The normal is taken from the direction with the same index, not from the rounded
        // corners. Five corners in angular order make a convex fan, so no centre vertex is needed.
        const TAffineVectorD d = DodecahedronFaceDirection(k);
        const TAffineVector n{static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
        TPrimitiveBatch fan{GL_TRIANGLE_FAN, true, false, {}};
        for (int i : Faces()[k])
            fan.Vertices.push_back({v[static_cast<size_t>(i)], n, {}});
        geometry.push_back(std::move(fan));
    }
    return geometry;
}

TVector TGLDodecahedron::UnscaledHalfExtents() const { return {0.5f, 0.5f, 0.5f, 0}; }

bool TGLDodecahedron::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                             TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    const TAffineVectorD s{ray.Start[0], ray.Start[1], ray.Start[2]}, d{ray.Vector[0], ray.Vector[1], ray.Vector[2]};
    // The solid is where every face plane n·p ≤ inradius holds: the ray is inside between the
    // last plane it enters and the first it leaves.
    const double inradius = Dot(DodecahedronVerticesD()[0], DodecahedronFaceDirection(0));
    // Face directions come in opposite pairs, so a nonzero ray that is not rejected replaces both
    // infinities. From (0, 3, 0) along (0, -1, 0), face 0 has height -2.127 and speed -0.851, so
    // it is entered at t = 2.5; the first plane left is at 3.5.
    double enter = -std::numeric_limits<double>::infinity(), leave = std::numeric_limits<double>::infinity();
    size_t enterFace = 0, leaveFace = 0;
    for (size_t k = 0; k < Faces().size(); ++k) {
        const TAffineVectorD n = DodecahedronFaceDirection(k);
        const double height = inradius - Dot(s, n), speed = Dot(d, n);
        // A ray parallel to a plane never crosses it: outside the plane it misses the solid,
        // inside it this face sets no limit.
        if (speed == 0) {
            if (height < 0)
                return false;
            continue;
        }
        const double t = height / speed;
        if (speed < 0 && t > enter) {
            enter = t;
            enterFace = k;
        } else if (speed > 0 && t < leave) {
            leave = t;
            leaveFace = k;
        }
    }
    // Entering one plane after leaving another means the ray passes beside the solid; a negative
    // leave puts the solid behind the start.
    if (enter > leave || leave < 0)
        return false;
    // From inside, enter is negative and the exit is reported instead, with a normal that still
    // points outward.
    const double t = enter >= 0 ? enter : leave;
    const TAffineVectorD n = DodecahedronFaceDirection(enter >= 0 ? enterFace : leaveFace);
    return ReportLocalHit(*this,
                          {static_cast<float>(s[0] + t * d[0]), static_cast<float>(s[1] + t * d[1]),
                           static_cast<float>(s[2] + t * d[2])},
                          {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])}, intersectPoint,
                          intersectNormal);
}

std::unique_ptr<TGLSilhouette> TGLDodecahedron::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    return GeometrySilhouette(Geometry(), silhouetteParameters);
}

void TGLDodecahedron::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

} // namespace vornek
