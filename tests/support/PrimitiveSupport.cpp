/*
 * Checks the winding, normals and ray hits of geometric primitives and gathers their positions.
 * The quad check compares the normal sent with each face against the one WindingNormal derives
 * from its corners.
 */
#include "support/PrimitiveSupport.h"

#include <cmath>

#include "Base/VectorGeometry.h"

using namespace vornek;

TAffineVector WindingNormal(const TPrimitiveVertex* corners)
{
    return TriangleNormal3(corners[0].Position, corners[1].Position, corners[2].Position);
}

void ExpectQuadsWoundAroundNormals(const TPrimitiveBatch& quads, float sign)
{
    ASSERT_EQ(quads.Mode, GLenum(GL_QUADS));
    // Whole groups of four keep q[3] inside the vector in the loop below.
    ASSERT_EQ(quads.Vertices.size() % 4, 0u);
    for (size_t i = 0; i < quads.Vertices.size(); i += 4) {
        SCOPED_TRACE(testing::Message() << "quad " << i / 4);
        const TPrimitiveVertex* q = &quads.Vertices[i];
        const TAffineVector n = q[0].Normal;
        EXPECT_NEAR(V3Length(n), 1, 1e-5f);
        // Both vectors have unit length, so the dot product is 1 when they agree and -1 when the
        // winding is reversed.
        EXPECT_NEAR(V3Dot(WindingNormal(q), n), sign, 1e-5f);
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(q[k].Normal, n) << "one normal per face";
            // An edge from corner 0 that leaves the plane has a component along n.
            EXPECT_NEAR(V3Dot(V3Sub(q[k].Position, q[0].Position), n), 0, 1e-5f) << "corner " << k;
        }
    }
}

void ExpectRayHit(TGLBaseSceneObject& object, const TVector& start, const TVector& vector, bool hit,
                  const TVector& point, const TVector& normal, float eps)
{
    TVector gotPoint{}, gotNormal{};
    ASSERT_EQ(object.RayHit(start, vector, &gotPoint, &gotNormal), hit);
    // On an expected miss the point and normal are not compared.
    if (!hit)
        return;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(gotPoint[i], point[i], eps) << "point component " << i;
        EXPECT_NEAR(gotNormal[i], normal[i], eps) << "normal component " << i;
    }
}

std::vector<TAffineVector> AllPositions(const TPrimitiveGeometry& geometry)
{
    std::vector<TAffineVector> positions;
    for (const TPrimitiveBatch& b : geometry)
        for (const TPrimitiveVertex& v : b.Vertices)
            positions.push_back(v.Position);
    return positions;
}
