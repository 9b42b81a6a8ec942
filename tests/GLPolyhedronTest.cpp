#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "Base/VectorGeometry.h"
#include "GLPolyhedron.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

TEST(Icosahedron, ClosedRegularSurfaceWithOutwardNormals)
{
    const auto& vertices = TGLIcosahedron::Vertices();
    const float radius = std::sqrt(0.5f * 0.5f + 0.309017f * 0.309017f);
    for (const TAffineVector& v : vertices)
        EXPECT_NEAR(V3Length(v), radius, 1e-6f);

    TGLIcosahedron ico(nullptr);
    const TPrimitiveGeometry g = ico.Geometry();
    ASSERT_EQ(g.size(), 20u);
    // Each directed edge once: every edge is shared by two faces wound in opposite directions.
    std::map<std::pair<int, int>, int> directedEdges;
    float edgeLength = 0;
    for (size_t f = 0; f < g.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const TPrimitiveBatch& b = g[f];
        EXPECT_EQ(b.Mode, GLenum(GL_TRIANGLES));
        EXPECT_TRUE(b.Normals);
        EXPECT_FALSE(b.TexCoords);
        ASSERT_EQ(b.Vertices.size(), 3u);
        const auto& face = TGLIcosahedron::Faces()[f];
        TAffineVector centroid{};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(b.Vertices[k].Position, vertices[static_cast<size_t>(face[k])]);
            centroid = V3Add(centroid, b.Vertices[k].Position);
            ++directedEdges[{face[k], face[(k + 1) % 3]}];
            const float len = V3Distance(b.Vertices[k].Position, b.Vertices[(k + 1) % 3].Position);
            if (edgeLength == 0)
                edgeLength = len;
            EXPECT_NEAR(len, edgeLength, 1e-5f) << "edges of a regular solid are equal";
        }
        const TAffineVector n = b.Vertices[0].Normal;
        EXPECT_NEAR(V3Length(n), 1, 1e-5f);
        EXPECT_GT(V3Dot(n, centroid), 0) << "normal points inward";
        // The normal is the face's own: parallel to the centroid direction.
        EXPECT_NEAR(V3Dot(n, V3Normalize(centroid)), 1, 1e-5f);
        ExpectNear(WindingNormal(b.Vertices.data()), n, 1e-6f);
    }
    EXPECT_EQ(directedEdges.size(), 60u);
    for (const auto& [edge, count] : directedEdges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST(Icosahedron, KeepsTheDefaultBoxAndIsRegistered)
{
    TGLIcosahedron ico(nullptr);
    ExpectNear(ico.UnscaledHalfExtents(), TVector{0.5f, 0.5f, 0.5f, 0}, 0);
    const TGLSceneObjectClass cls = FindSceneObjectClass("TGLIcosahedron");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls(nullptr)->ClassName(), "TGLIcosahedron");
}

} // namespace
