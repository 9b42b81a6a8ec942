/*
 * These tests check the generated icosahedron and dodecahedron geometry against mathematical facts
 * about regular solids instead of stored output. Each geometry test walks the primitive batches in
 * step with the static face table, comparing positions, lengths and normals, and tallies directed
 * edges in a map that is examined after the loop to show the surface is closed. Further tests aim
 * rays at the dodecahedron and extract its silhouette, taking the expected results from the
 * normals the geometry itself reports. Both solids are also looked up by class name and created
 * through the class found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Base/VectorGeometry.h"
#include "GLPolyhedron.h"
#include "GLSilhouette.h"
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
    // A fatal assertion, because f also indexes the face table in the loop below and a wrong batch
    // count would make that lookup meaningless.
    ASSERT_EQ(g.size(), 20u);
    // Each directed edge once: every edge is shared by two faces wound in opposite directions.
    std::map<std::pair<int, int>, int> directedEdges;
    // Zero means no edge measured yet; the first edge of the first face then becomes the reference
    // for all the others.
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
            // The modulo closes the loop: a face (a, b, c) records a-b, b-c and c-a. Direction
            // matters, since a neighbour with consistent winding records the shared edge reversed.
            ++directedEdges[{face[k], face[(k + 1) % 3]}];
            const float len = V3Distance(b.Vertices[k].Position, b.Vertices[(k + 1) % 3].Position);
            if (edgeLength == 0)
                edgeLength = len;
            EXPECT_NEAR(len, edgeLength, 1e-5f) << "edges of a regular solid are equal";
        }
        const TAffineVector n = b.Vertices[0].Normal;
        EXPECT_NEAR(V3Length(n), 1, 1e-5f);
        // The centroid is left as a plain sum, not divided by three, as only its direction counts.
        // With the solid centred on the origin, that direction points out of the face.
        EXPECT_GT(V3Dot(n, centroid), 0) << "normal points inward";
        // The normal is the face's own: parallel to the centroid direction.
        EXPECT_NEAR(V3Dot(n, V3Normalize(centroid)), 1, 1e-5f);
        // Ties the stored normal to the vertex order, so a face that is lit correctly but wound
        // backwards still fails.
        ExpectNear(WindingNormal(b.Vertices.data()), n, 1e-6f);
    }
    // 20 faces with 3 edges each give 60 directed edges, or 30 shared ones. A face listed twice
    // would push counts to 2, and a missing neighbour would leave an edge without its reverse.
    EXPECT_EQ(directedEdges.size(), 60u);
    for (const auto& [edge, count] : directedEdges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST(Icosahedron, KeepsTheDefaultBoxAndIsRegistered)
{
    TGLIcosahedron ico(nullptr);
    // The box is larger than the solid on purpose of this check: half extents stay at 0.5 with
    // zero tolerance, while the vertices lie about 0.588 from the centre.
    ExpectNear(ico.UnscaledHalfExtents(), TVector{0.5f, 0.5f, 0.5f, 0}, 0);
    const TGLSceneObjectClass cls = FindSceneObjectClass("TGLIcosahedron");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls(nullptr)->ClassName(), "TGLIcosahedron");
}

} // namespace

namespace {

TEST(Dodecahedron, ExactRegularSolidWoundAroundItsFaceNormals)
{
    const auto& vertices = TGLDodecahedron::Vertices();
    const float phi = (1 + std::sqrt(5.0f)) / 2;
    // The cube corners (±0.5/φ)³ lie on the circumsphere, and the farthest coordinates are ±0.5.
    const float radius = std::sqrt(3.0f) * 0.5f / phi;
    // Starts at zero and gathers the largest absolute x, y and z; the fourth component is never
    // touched and stays 0.
    TVector extents{};
    for (const TAffineVector& v : vertices) {
        EXPECT_NEAR(V3Length(v), radius, 1e-6f);
        for (size_t k = 0; k < 3; ++k)
            extents[k] = std::max(extents[k], std::fabs(v[k]));
    }
    ExpectNear(extents, TVector{0.5f, 0.5f, 0.5f, 0}, 1e-6f);

    TGLDodecahedron dodecahedron(nullptr);
    const TPrimitiveGeometry g = dodecahedron.Geometry();
    ASSERT_EQ(g.size(), 12u);
    // The edge of a dodecahedron is its circumradius · 4/(√3·(1 + √5)).
    const float edge = radius * 4 / (std::sqrt(3.0f) * (1 + std::sqrt(5.0f)));
    std::map<std::pair<int, int>, int> directedEdges;
    for (size_t f = 0; f < g.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const TPrimitiveBatch& b = g[f];
        EXPECT_EQ(b.Mode, GLenum(GL_TRIANGLE_FAN));
        EXPECT_FALSE(b.TexCoords);
        ASSERT_EQ(b.Vertices.size(), 5u);
        const auto& face = TGLDodecahedron::Faces()[f];
        const TAffineVector n = b.Vertices[0].Normal;
        EXPECT_NEAR(V3Length(n), 1, 1e-6f);
        float height = 0;
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(b.Vertices[k].Position, vertices[static_cast<size_t>(face[k])]);
            EXPECT_EQ(b.Vertices[k].Normal, n) << "flat shaded";
            // With phi about 1.618 the radius is about 0.5352, which makes the expected edge about
            // 0.3820.
            EXPECT_NEAR(V3Distance(b.Vertices[k].Position, b.Vertices[(k + 1) % 5].Position), edge, 1e-6f);
            ++directedEdges[{face[k], face[(k + 1) % 5]}];
            // Coplanar: every corner at the same height along the normal.
            const float h = V3Dot(b.Vertices[k].Position, n);
            // The first corner sets the reference height. Unlike a triangle, five corners can fail
            // to be flat, and the fan would then show creases under a single normal.
            if (k == 0)
                height = h;
            EXPECT_NEAR(h, height, 1e-6f);
        }
        EXPECT_GT(height, 0) << "normal points inward";
        ExpectNear(WindingNormal(b.Vertices.data()), n, 1e-5f);
    }
    EXPECT_EQ(directedEdges.size(), 60u);
    for (const auto& [e, count] : directedEdges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directedEdges.count({e.second, e.first}), 1u) << e.first << "-" << e.second;
    }
    ExpectNear(dodecahedron.UnscaledHalfExtents(), TVector{0.5f, 0.5f, 0.5f, 0}, 0);
    const TGLSceneObjectClass cls = FindSceneObjectClass("TGLDodecahedron");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls(nullptr)->ClassName(), "TGLDodecahedron");
}

TEST(Dodecahedron, RaysMeetTheFaceTheyAimAt)
{
    TGLDodecahedron dodecahedron(nullptr);
    const TPrimitiveGeometry g = dodecahedron.Geometry();
    for (const TPrimitiveBatch& b : g) {
        const TAffineVector n = b.Vertices[0].Normal;
        // Distance from the centre to the face plane, about 0.425. Scaling the unit normal by it
        // gives the face centre, where both rays must land.
        const float inradius = V3Dot(b.Vertices[0].Position, n);
        SCOPED_TRACE(testing::Message() << n[0] << ", " << n[1] << ", " << n[2]);
        // Straight at the face centre from outside, and out through it from the centre.
        ExpectRayHit(dodecahedron, V4MakePoint(V3Scale(n, 5)), V4MakeDirection(V3Negate(n)), true,
                     V4MakePoint(V3Scale(n, inradius)), V4MakeDirection(n));
        // Starting inside, the ray is still expected to report the outward normal, not one flipped
        // towards its origin.
        ExpectRayHit(dodecahedron, {0, 0, 0, 1}, V4MakeDirection(n), true, V4MakePoint(V3Scale(n, inradius)),
                     V4MakeDirection(n));
    }
    // Past a vertex, and beside the solid pointing away.
    const TAffineVector corner = TGLDodecahedron::Vertices()[0];
    // The direction is perpendicular to the corner vector (xy - yx = 0), so the ray never comes
    // closer to the centre than 1.01 times the circumradius and cannot touch the solid.
    EXPECT_FALSE(dodecahedron.RayHit(V4MakePoint(V3Scale(corner, 1.01f)), {corner[1], -corner[0], 0, 0}));
    // The line through this ray does cross the solid, but behind the start point, so intersections
    // at negative distance must be rejected.
    EXPECT_FALSE(dodecahedron.RayHit({2, 0, 0, 1}, {1, 0, 0, 0}));
}

TEST(Dodecahedron, OutlineSeenAlongAFaceNormalIsADecagon)
{
    TGLDodecahedron dodecahedron(nullptr);
    const TAffineVector n = dodecahedron.Geometry()[0].Vertices[0].Normal;
    TGLSilhouetteParameters along;
    along.Style = ssParallel;
    along.LightDirection = V3Negate(n);
    const auto outline = dodecahedron.GenerateSilhouette(along);
    // Seen along a face normal, that face and its five neighbours face one way and the other six
    // the opposite way. The zigzag boundary between the two groups has ten edges.
    ASSERT_EQ(outline->EdgeCount(), 10);
    // A closed loop: every vertex of the outline starts one edge and ends one.
    std::map<int, int> starts, ends;
    for (int e = 0; e < outline->EdgeCount(); ++e) {
        ++starts[outline->Indices()[2 * e]];
        ++ends[outline->Indices()[2 * e + 1]];
    }
    // Ten edges with ten distinct starts mean each vertex starts exactly one; equal maps then say
    // the same for the ends.
    EXPECT_EQ(starts.size(), 10u);
    EXPECT_EQ(starts, ends);
}

} // namespace
