#include "GLPolyhedron.h"

#include "Base/VectorGeometry.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLIcosahedron>("TGLIcosahedron");
    return true;
}();

constexpr float A = 0.5f;
// (√5 − 1)/4 in single precision.
constexpr float B = 0.309017f;

} // namespace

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

const std::array<std::array<int, 3>, 20>& TGLIcosahedron::Faces()
{
    static const std::array<std::array<int, 3>, 20> faces{{{2, 9, 11}, {3, 11, 9}, {3, 5, 1},  {3, 1, 7},  {2, 6, 0},
                                                           {2, 0, 4},  {1, 8, 10}, {0, 10, 8}, {9, 4, 5},  {8, 5, 4},
                                                           {11, 7, 6}, {10, 6, 7}, {3, 9, 5},  {3, 7, 11}, {2, 4, 9},
                                                           {2, 11, 6}, {0, 8, 4},  {0, 6, 10}, {1, 5, 8},  {1, 10, 7}}};
    return faces;
}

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

} // namespace vornek
