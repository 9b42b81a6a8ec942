/*
 * Builds dummy cubes, planes, cubes and spheres on their own, outside a scene and without
 * rendering, and checks the vertex batches they return, their extents, ray hits, streaming and
 * copying. The usual path is to set properties, ask for the geometry and compare it with numbers
 * worked out in the test, so the setters have to come before the geometry call. Setters are
 * checked through a helper that is given one action that must stay silent and one that must
 * signal. The tests share no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Base/VectorGeometry.h"
#include "Framework/SysUtils.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

using TEdge = std::pair<TAffineVector, TAffineVector>;

// Puts the smaller end first, so an edge drawn from a to b equals the same edge drawn from b to a.
TEdge Sorted(const TAffineVector& a, const TAffineVector& b) { return a < b ? TEdge{a, b} : TEdge{b, a}; }

// Dummy cube.

TEST(DummyCube, WireCubeDrawsEachOfTheTwelveEdgesOnce)
{
    TGLDummyCube cube(nullptr);
    cube.SetCubeSize(3);
    const TPrimitiveGeometry g = cube.WireGeometry();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].Mode, GLenum(GL_LINE_STRIP));
    EXPECT_EQ(g[1].Mode, GLenum(GL_LINES));
    for (const TPrimitiveBatch& b : g) {
        EXPECT_FALSE(b.Normals);
        EXPECT_FALSE(b.TexCoords);
    }
    // A multiset keeps repeats, so its size counts the edges drawn, while the set made from it
    // below counts the different ones. Both must be 12: 13 against 12 would be a repeat, and 12
    // against 11 a repeat with another edge missing.
    std::multiset<TEdge> edges;
    for (size_t i = 1; i < g[0].Vertices.size(); ++i)
        edges.insert(Sorted(g[0].Vertices[i - 1].Position, g[0].Vertices[i].Position));
    // An odd count would make the loop read i + 1 past the end.
    ASSERT_EQ(g[1].Vertices.size() % 2, 0u);
    for (size_t i = 0; i < g[1].Vertices.size(); i += 2)
        edges.insert(Sorted(g[1].Vertices[i].Position, g[1].Vertices[i + 1].Position));

    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(std::set<TEdge>(edges.begin(), edges.end()).size(), 12u) << "an edge drawn twice";
    for (const TEdge& e : edges) {
        // An edge joins corners that differ on one axis. Two differing axes would be a face
        // diagonal, three a diagonal through the body, and none a line without length.
        int differing = 0;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(std::fabs(e.first[axis]), 1.5f);
            differing += e.first[axis] != e.second[axis];
        }
        EXPECT_EQ(differing, 1) << "not an edge of the cube";
    }
}

TEST(DummyCube, ExtentsRayAndCentre)
{
    TGLDummyCube cube(nullptr);
    // The sign is dropped: a size of -3 gives extents of 3 / 2 = 1.5, whereas TGLCube keeps a
    // negative sign.
    cube.SetCubeSize(-3);
    ExpectNear(cube.UnscaledHalfExtents(), TVector{1.5f, 1.5f, 1.5f, 0}, 0);
    EXPECT_FALSE(cube.RayHit({0, 0, 10, 1}, {0, 0, -1, 0}));

    cube.Position()->AssignPoint(1, 2, 3);
    ExpectNear(cube.CenterAbsolutePosition(), TVector{1, 2, 3, 1}, 1e-6f);
    auto* a = &cube.AddNewChild<TGLDummyCube>();
    auto* b = &cube.AddNewChild<TGLDummyCube>();
    a->Position()->AssignPoint(2, 0, 0);
    b->Position()->AssignPoint(0, 4, 0);
    // The centre is the mean of the children's centres, and the cube's own position only when it
    // has none. As b now has a child, its own position (1, 6, 3) no longer counts. The mean of (3,
    // 2, 3) and (1, 6, 5) is (2, 4, 4).
    b->AddNewChild<TGLDummyCube>().Position()->AssignPoint(0, 0, 2);
    // a at (3, 2, 3); b's only child at (1, 6, 5) stands for b.
    ExpectNear(cube.CenterAbsolutePosition(), TVector{2, 4, 4, 1}, 1e-6f);
}

// For each property the first action sets the value already there and the second a new one. The
// edge colour is an object of its own, so a change to one of its components has to reach the cube
// too.
TEST(DummyCube, SettersSignalStructureChanges)
{
    ExpectSettersSignal<TGLDummyCube>({
        {"CubeSize", [](TGLDummyCube& c) { c.SetCubeSize(1); }, [](TGLDummyCube& c) { c.SetCubeSize(2); }},
        {"VisibleAtRunTime", [](TGLDummyCube& c) { c.SetVisibleAtRunTime(false); },
         [](TGLDummyCube& c) { c.SetVisibleAtRunTime(true); }},
        {"Amalgamate", [](TGLDummyCube& c) { c.SetAmalgamate(false); },
         [](TGLDummyCube& c) { c.SetAmalgamate(true); }},
        {"EdgeColor component", [](TGLDummyCube& c) { c.EdgeColor()->SetRed(1); },
         [](TGLDummyCube& c) { c.EdgeColor()->SetRed(0.5f); }},
    });
}

TEST(DummyCube, AmalgamateSwitchesResetStates)
{
    TGLDummyCube cube(nullptr);
    EXPECT_TRUE(cube.StyleFlags().Contains(sfDrawDirect));
    EXPECT_FALSE(cube.StyleFlags().Contains(sfResetStates));
    cube.SetAmalgamate(true);
    EXPECT_TRUE(cube.StyleFlags().Contains(sfResetStates));
    cube.SetAmalgamate(false);
    EXPECT_FALSE(cube.StyleFlags().Contains(sfResetStates));
}

TEST(DummyCube, AssignCopiesSizeColourAndRunTimeVisibility)
{
    TGLDummyCube source(nullptr), target(nullptr);
    source.SetCubeSize(4);
    source.EdgeColor()->SetColor(0.25f, 0.5f, 0.75f, 1);
    source.SetVisibleAtRunTime(true);
    source.Position()->AssignPoint(1, 2, 3);
    target.Assign(&source);
    EXPECT_EQ(target.CubeSize(), 4);
    ExpectNear(target.EdgeColor()->Color(), TVector{0.25f, 0.5f, 0.75f, 1}, 0);
    EXPECT_TRUE(target.VisibleAtRunTime());
    ExpectNear(target.Position()->Vec4(), TVector{1, 2, 3, 1}, 0);
}

// Plane.

TEST(Plane, DefaultIsOneQuadWithUnitTextureRange)
{
    TGLPlane plane(nullptr);
    plane.SetWidth(4);
    plane.SetHeight(2);
    const TPrimitiveGeometry g = plane.Geometry();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].Mode, GLenum(GL_QUADS));
    // The corners go counter-clockwise seen from +Z, beginning at the top right, and the texture
    // coordinates run from 0 at the left and bottom to 1 at the right and top. Width 4 and height
    // 2 give x = ±2 and y = ±1, which are exact in float, so no tolerance is needed.
    const TPrimitiveVertex expected[] = {{{2, 1, 0}, {0, 0, 1}, {1, 1}},
                                         {{-2, 1, 0}, {0, 0, 1}, {0, 1}},
                                         {{-2, -1, 0}, {0, 0, 1}, {0, 0}},
                                         {{2, -1, 0}, {0, 0, 1}, {1, 0}}};
    ASSERT_EQ(g[0].Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g[0].Vertices[i].Position, expected[i].Position) << i;
        EXPECT_EQ(g[0].Vertices[i].Normal, expected[i].Normal) << i;
        EXPECT_EQ(g[0].Vertices[i].TexCoord, expected[i].TexCoord) << i;
    }
    ExpectNear(plane.UnscaledHalfExtents(), TVector{2, 1, 0, 0}, 0);
}

// A tiled plane runs from the offset to the offset plus the tile count: 0.25 + 3 = 3.25 and -1 + 2
// = 1. A scope shortens the range: 4 * 0.5 = 2. Without psTileTexture only the scope counts, so
// the range is 0 to 0.5 although three tiles are set.
TEST(Plane, TextureRangeFollowsStyleTilesOffsetsAndScope)
{
    struct Case {
        const char* name;
        TPlaneStyles style;
        uint32_t xTiles, yTiles;
        float xOffset, yOffset, xScope, yScope;
        TTexPoint low, high;
    };
    const Case cases[] = {
        {"tiled", {psSingleQuad, psTileTexture}, 3, 2, 0, 0, 1, 1, {0, 0}, {3, 2}},
        {"tiled with offsets", {psSingleQuad, psTileTexture}, 3, 2, 0.25f, -1, 1, 1, {0.25f, -1}, {3.25f, 1}},
        {"tiled with scopes", {psSingleQuad, psTileTexture}, 4, 2, 0, 0, 0.5f, 0.25f, {0, 0}, {2, 0.5f}},
        {"untiled ignores tiles and offsets", {psSingleQuad}, 3, 2, 0.25f, 0.5f, 0.5f, 0.75f, {0, 0}, {0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLPlane plane(nullptr);
        plane.SetStyle(c.style);
        plane.SetXTiles(c.xTiles);
        plane.SetYTiles(c.yTiles);
        plane.SetXOffset(c.xOffset);
        plane.SetYOffset(c.yOffset);
        plane.SetXScope(c.xScope);
        plane.SetYScope(c.yScope);
        const TPrimitiveGeometry g = plane.Geometry();
        const auto& v = g.at(0).Vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].TexCoord, c.high);
        EXPECT_EQ(v[2].TexCoord, c.low);
    }
}

TEST(Plane, ScopeAboveOneIsStoredAsOne)
{
    TGLPlane plane(nullptr);
    plane.SetXScope(1.5f);
    plane.SetYScope(0.5f);
    EXPECT_EQ(plane.XScope(), 1);
    EXPECT_EQ(plane.YScope(), 0.5f);
    plane.SetYScope(7);
    EXPECT_EQ(plane.YScope(), 1);
}

// Eight tiles over 90 units are 11.25 units each. A row is one strip with two vertices at each of
// the 9 column lines, 18 in all.
TEST(Plane, TiledGridIsOneStripPerRowWithSharedEdges)
{
    TGLPlane plane(nullptr);
    plane.SetStyle({psTileTexture});
    plane.SetWidth(90);
    plane.SetHeight(90);
    plane.SetXTiles(8);
    plane.SetYTiles(8);
    const TPrimitiveGeometry g = plane.Geometry();
    ASSERT_EQ(g.size(), 8u);
    float sMin = 1e9f, sMax = -1e9f, tMin = 1e9f, tMax = -1e9f;
    for (size_t r = 0; r < g.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const auto& v = g[r].Vertices;
        EXPECT_EQ(g[r].Mode, GLenum(GL_TRIANGLE_STRIP));
        ASSERT_EQ(v.size(), 18u);
        for (size_t k = 0; k < v.size(); ++k) {
            const size_t c = k / 2;
            // Even vertices lie on the row's upper edge and odd ones on its lower edge. In row 0,
            // k = 0 gives y = 11.25 - 45 = -33.75 and k = 1 gives -45.
            const float rowEdge = static_cast<float>(r + (k % 2 == 0 ? 1 : 0));
            // Texture coordinates follow the vertex across the grid: 8 repeats over 90 units.
            EXPECT_NEAR(v[k].Position[0], c * 11.25f - 45, 1e-4f);
            EXPECT_NEAR(v[k].Position[1], rowEdge * 11.25f - 45, 1e-4f);
            EXPECT_EQ(v[k].Position[2], 0);
            EXPECT_NEAR(v[k].TexCoord[0], (v[k].Position[0] + 45) / 90 * 8, 1e-5f);
            EXPECT_NEAR(v[k].TexCoord[1], (v[k].Position[1] + 45) / 90 * 8, 1e-5f);
            EXPECT_EQ(v[k].Normal, (TAffineVector{0, 0, 1}));
            sMin = std::min(sMin, v[k].TexCoord[0]);
            sMax = std::max(sMax, v[k].TexCoord[0]);
            tMin = std::min(tMin, v[k].TexCoord[1]);
            tMax = std::max(tMax, v[k].TexCoord[1]);
        }
        // The shared edge is compared exactly, not within a tolerance: two rows that computed it
        // with different rounding could leave cracks between them.
        if (r > 0) {
            const auto& below = g[r - 1].Vertices;
            for (size_t k = 0; k < v.size(); k += 2)
                EXPECT_EQ(v[k + 1].Position, below[k].Position) << "lower edge is the previous upper edge";
        }
    }
    EXPECT_FLOAT_EQ(sMin, 0);
    EXPECT_FLOAT_EQ(sMax, 8);
    EXPECT_FLOAT_EQ(tMin, 0);
    EXPECT_FLOAT_EQ(tMax, 8);
}

// One count of zero is enough to leave no tiles, and the geometry then has no batches at all
// rather than empty ones.
TEST(Plane, GridWithoutTilesDrawsNothing)
{
    for (const auto& tiles : {std::pair<uint32_t, uint32_t>{0, 3}, {3, 0}, {0, 0}}) {
        TGLPlane plane(nullptr);
        plane.SetStyle({psTileTexture});
        plane.SetXTiles(tiles.first);
        plane.SetYTiles(tiles.second);
        EXPECT_TRUE(plane.Geometry().empty()) << tiles.first << " x " << tiles.second;
    }
}

// An XScope of 2 is stored as 1, the default, so it counts as no change. The silent style names
// both flags because that is the default set.
TEST(Plane, SettersSignalStructureChanges)
{
    ExpectSettersSignal<TGLPlane>({
        {"Width", [](TGLPlane& p) { p.SetWidth(1); }, [](TGLPlane& p) { p.SetWidth(2); }},
        {"Height", [](TGLPlane& p) { p.SetHeight(1); }, [](TGLPlane& p) { p.SetHeight(2); }},
        {"XOffset", [](TGLPlane& p) { p.SetXOffset(0); }, [](TGLPlane& p) { p.SetXOffset(1); }},
        {"YOffset", [](TGLPlane& p) { p.SetYOffset(0); }, [](TGLPlane& p) { p.SetYOffset(1); }},
        {"XScope clamped", [](TGLPlane& p) { p.SetXScope(2); }, [](TGLPlane& p) { p.SetXScope(0.5f); }},
        {"YScope", [](TGLPlane& p) { p.SetYScope(1); }, [](TGLPlane& p) { p.SetYScope(0.5f); }},
        {"XTiles", [](TGLPlane& p) { p.SetXTiles(1); }, [](TGLPlane& p) { p.SetXTiles(2); }},
        {"YTiles", [](TGLPlane& p) { p.SetYTiles(1); }, [](TGLPlane& p) { p.SetYTiles(2); }},
        {"Style", [](TGLPlane& p) { p.SetStyle({psSingleQuad, psTileTexture}); },
         [](TGLPlane& p) { p.SetStyle({psTileTexture}); }},
        {"NoZWrite", [](TGLPlane& p) { p.SetNoZWrite(false); }, [](TGLPlane& p) { p.SetNoZWrite(true); }},
    });
}

TEST(Plane, RayHitFromEitherSide)
{
    // A 4 x 2 plane at (1, 0, 0), pitched so that its face (+Z) looks up along +Y.
    TGLPlane plane(nullptr);
    plane.SetWidth(4);
    plane.SetHeight(2);
    plane.Position()->AssignPoint(1, 0, 0);
    plane.SetPitchAngle(-90);
    // Row 2 of the matrix is the plane's facing direction. The rays below are built from its
    // actual sign, so the cases hold whichever way the pitch turns the face.
    const TVector up = V4Normalize3(plane.AbsoluteMatrix()[2]);
    ASSERT_NEAR(std::fabs(up[1]), 1, 1e-5f);

    struct Case {
        const char* name;
        TVector start, vector;
        bool hit;
        float normalSign;
    };
    const float side = up[1];
    // The plane spans x from -1 to 3, so x = 1.5 hits and 3.5 misses. The slanted ray starts at x
    // = -2, 4 units off the plane, and meets it at x = 2. A hit from behind returns the normal
    // turned towards the ray's start, hence the sign of -1.
    const Case cases[] = {
        {"down onto the face", {1.5f, 5 * side, 0, 1}, {0, -side, 0, 0}, true, 1},
        {"up onto the back", {1.5f, -5 * side, 0, 1}, {0, side, 0, 0}, true, -1},
        {"going away", {1.5f, 5 * side, 0, 1}, {0, side, 0, 0}, false, 0},
        {"parallel", {1.5f, 5 * side, 0, 1}, {1, 0, 0, 0}, false, 0},
        {"beside it", {3.5f, 5 * side, 0, 1}, {0, -side, 0, 0}, false, 0},
        {"slanted onto the face", {-2, 4 * side, 0, 1}, {1, -side, 0, 0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVector point{}, normal{};
        ASSERT_EQ(plane.RayHit(c.start, c.vector, &point, &normal), c.hit);
        if (!c.hit)
            continue;
        EXPECT_NEAR(point[1], 0, 1e-5f);
        EXPECT_NEAR(point[3], 1, 1e-6f);
        EXPECT_NEAR(plane.PointDistance(point), 0, 1e-5f);
        ExpectNear(normal, V4Scale(up, c.normalSign), 1e-5f);
        // The hit lies on the ray.
        const TAffineVector toHit = V3Sub(V3Make(point), V3Make(c.start));
        EXPECT_NEAR(V3Length(V3Cross(toHit, V3Make(c.vector))), 0, 1e-4f);
    }
}

// The distance is measured from the plane's position along its direction: 5 - 2 = 3 in front and
// -1 - 2 = -3 behind. Once the plane faces +X only x counts, which gives 5.
TEST(Plane, PointDistanceIsSignedAlongTheDirection)
{
    TGLPlane plane(nullptr);
    plane.Position()->AssignPoint(0, 0, 2);
    EXPECT_FLOAT_EQ(plane.PointDistance({5, 7, 5, 1}), 3);
    EXPECT_FLOAT_EQ(plane.PointDistance({0, 0, -1, 1}), -3);
    plane.Direction()->AssignDirection(1, 0, 0);
    EXPECT_FLOAT_EQ(plane.PointDistance({5, 7, 5, 1}), 5);
}

TEST(Plane, ScreenRectWithoutBufferIsEmpty)
{
    TGLPlane plane(nullptr);
    const TPlaneScreenRect r = plane.ScreenRect();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 0);
    EXPECT_EQ(r.Bottom, 0);
}

TEST(Plane, AssignCopiesTheSize)
{
    TGLPlane source(nullptr), target(nullptr);
    source.SetWidth(3);
    source.SetHeight(5);
    target.Assign(&source);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Height(), 5);
}

// Cube.

TEST(Cube, FacesAreWoundAroundTheirNormals)
{
    // Only the normals may turn with the direction. The corners and their winding stay the same,
    // so for ndInside the normals point against the winding and the expected sign is -1.
    for (TNormalDirection nd : {ndOutside, ndInside}) {
        SCOPED_TRACE(nd == ndOutside ? "outside" : "inside");
        TGLCube cube(nullptr);
        cube.SetCubeWidth(2);
        cube.SetCubeHeight(3);
        cube.SetCubeDepth(4);
        cube.SetNormalDirection(nd);
        const TPrimitiveGeometry g = cube.Geometry();
        ASSERT_EQ(g.size(), 1u);
        ASSERT_EQ(g[0].Vertices.size(), 24u);
        // Outward windings whatever the normals say.
        ExpectQuadsWoundAroundNormals(g[0], nd == ndOutside ? 1.0f : -1.0f);
        // The faces are stored in this order with four vertices each. Neighbours share an axis, so
        // f / 2 finds the half extent: faces 2 and 3 give index 1, half of the width 2.
        const TAffineVector order[] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        // Half extents in the order of the faces' axes: z, x, y.
        const float half[] = {2, 1, 1.5f};
        for (size_t f = 0; f < 6; ++f) {
            const TAffineVector outward = order[f];
            const TAffineVector n = g[0].Vertices[f * 4].Normal;
            EXPECT_EQ(n, V3Scale(outward, nd == ndOutside ? 1.0f : -1.0f)) << "face " << f;
            for (size_t k = 0; k < 4; ++k) {
                const TPrimitiveVertex& v = g[0].Vertices[f * 4 + k];
                EXPECT_FLOAT_EQ(std::fabs(v.Position[0]), 1);
                EXPECT_FLOAT_EQ(std::fabs(v.Position[1]), 1.5f);
                EXPECT_FLOAT_EQ(std::fabs(v.Position[2]), 2);
                // The checks above accept either side of the box; the product with the outward
                // axis demands the right one.
                EXPECT_FLOAT_EQ(V3Dot(v.Position, outward), half[f / 2]) << "corner off its face plane";
                EXPECT_TRUE(v.TexCoord[0] == 0 || v.TexCoord[0] == 1);
                EXPECT_TRUE(v.TexCoord[1] == 0 || v.TexCoord[1] == 1);
            }
        }
    }
}

TEST(Cube, PartsSelectFacesWithoutMovingVertices)
{
    TGLCube cube(nullptr);
    cube.SetParts({cpTop});
    const TPrimitiveGeometry outside = cube.Geometry();
    ASSERT_EQ(outside.at(0).Vertices.size(), 4u);
    for (const TPrimitiveVertex& v : outside[0].Vertices) {
        EXPECT_EQ(v.Normal, (TAffineVector{0, 1, 0}));
        EXPECT_FLOAT_EQ(v.Position[1], 0.5f);
    }
    cube.SetNormalDirection(ndInside);
    const TPrimitiveGeometry inside = cube.Geometry();
    ASSERT_EQ(inside.at(0).Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inside[0].Vertices[i].Normal, (TAffineVector{0, -1, 0}));
        EXPECT_EQ(inside[0].Vertices[i].Position, outside[0].Vertices[i].Position);
    }
    // Without parts the geometry still has its one batch, only with no vertices in it.
    cube.SetParts({});
    EXPECT_TRUE(cube.Geometry().at(0).Vertices.empty());
    cube.SetParts({cpFront, cpBottom});
    EXPECT_EQ(cube.Geometry().at(0).Vertices.size(), 8u);
}

TEST(Cube, RayHitFindsTheEntryFace)
{
    // A 2 x 4 x 6 box at (10, 0, 0), turned by 90° so that its depth runs along x.
    TGLCube cube(nullptr);
    cube.SetCubeWidth(2);
    cube.SetCubeHeight(4);
    cube.SetCubeDepth(6);
    cube.Position()->AssignPoint(10, 0, 0);
    cube.Direction()->AssignDirection(1, 0, 0);

    struct Case {
        const char* name;
        TVector start, vector;
        bool hit;
        TVector point, normal;
    };
    // After the turn the box covers x from 7 to 13, y from -2 to 2 and z from -1 to 1. The slanted
    // ray from (10, 0, -5) reaches z = -1 after one step of (1, 0, 4), at (11, 0, -1). The vectors
    // need not have unit length. A start inside the box counts as a miss, because only an entry
    // from outside is reported.
    const Case cases[] = {
        {"along -x onto the front", {20, 0.5f, 0.5f, 1}, {-3, 0, 0, 0}, true, {13, 0.5f, 0.5f, 1}, {1, 0, 0, 0}},
        {"along +x onto the back", {0, 0, 0, 1}, {1, 0, 0, 0}, true, {7, 0, 0, 1}, {-1, 0, 0, 0}},
        {"down onto the top", {11, 9, 0.5f, 1}, {0, -1, 0, 0}, true, {11, 2, 0.5f, 1}, {0, 1, 0, 0}},
        {"slanted onto a side", {10, 0, -5, 1}, {1, 0, 4, 0}, true, {11, 0, -1, 1}, {0, 0, -1, 0}},
        {"beside the box", {20, 3, 0, 1}, {-1, 0, 0, 0}, false, {}, {}},
        {"away from the box", {20, 0, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
        {"from inside", {10, 0, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRayHit(cube, c.start, c.vector, c.hit, c.point, c.normal, 1e-4f);
    }
}

TEST(Cube, ExtentsKeepTheirSign)
{
    TGLCube cube(nullptr);
    // A negative size passes through to the extents: -2 gives -1. The height keeps its default of
    // 1 and gives 0.5.
    cube.SetCubeWidth(-2);
    cube.SetCubeDepth(3);
    ExpectNear(cube.UnscaledHalfExtents(), TVector{-1, 0.5f, 1.5f, 0}, 0);
}

TEST(Cube, SizeIsStreamedTogetherOnlyWhenNotUnit)
{
    TGLCube cube(nullptr);
    // A cube of 1 x 1 x 1 writes no entry. One side other than 1 is enough to write all three, in
    // the order width, height, depth.
    EXPECT_EQ(cube.WriteBinaryProperties().count("CubeSize"), 0u);

    cube.SetCubeWidth(2);
    const TPropertyBlobs blobs = cube.WriteBinaryProperties();
    ASSERT_EQ(blobs.count("CubeSize"), 1u);
    const std::vector<uint8_t>& bytes = blobs.at("CubeSize");
    const std::vector<uint8_t> expected{0, 0, 0, 0x40, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(bytes, expected);

    TGLCube copy(nullptr);
    TPropertyBlobs other = blobs;
    // 0.5, 1.5, 3 as little-endian floats.
    other["CubeSize"] = {0, 0, 0, 0x3F, 0, 0, 0xC0, 0x3F, 0, 0, 0x40, 0x40};
    copy.ReadBinaryProperties(other);
    EXPECT_EQ(copy.CubeWidth(), 0.5f);
    EXPECT_EQ(copy.CubeHeight(), 1.5f);
    EXPECT_EQ(copy.CubeDepth(), 3);

    // The lengths are no data, one byte short and one byte too many for three 4-byte floats. The
    // length has to be checked before anything is stored, which the unchanged width of 1 shows.
    for (size_t size : {0u, 11u, 13u}) {
        TGLCube target(nullptr);
        TPropertyBlobs bad{{"CubeSize", std::vector<uint8_t>(size, 0)}};
        ExpectRaises<EReadError>([&] { target.ReadBinaryProperties(bad); },
                                 "Invalid \"CubeSize\" data: " + std::to_string(size) + " bytes instead of 12");
        EXPECT_EQ(target.CubeWidth(), 1) << "nothing stored from bad data";
    }
}

// Naming all six faces is silent because that is the default. The values copied in the second half
// differ from the defaults, so a property left out of Assign would be noticed.
TEST(Cube, SettersSignalAndAssignCopies)
{
    ExpectSettersSignal<TGLCube>({
        {"CubeWidth", [](TGLCube& c) { c.SetCubeWidth(1); }, [](TGLCube& c) { c.SetCubeWidth(2); }},
        {"CubeHeight", [](TGLCube& c) { c.SetCubeHeight(1); }, [](TGLCube& c) { c.SetCubeHeight(2); }},
        {"CubeDepth", [](TGLCube& c) { c.SetCubeDepth(1); }, [](TGLCube& c) { c.SetCubeDepth(2); }},
        {"Parts", [](TGLCube& c) { c.SetParts({cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight}); },
         [](TGLCube& c) { c.SetParts({cpTop}); }},
        {"NormalDirection", [](TGLCube& c) { c.SetNormalDirection(ndOutside); },
         [](TGLCube& c) { c.SetNormalDirection(ndInside); }},
    });

    TGLCube source(nullptr), target(nullptr);
    source.SetCubeWidth(2);
    source.SetCubeHeight(3);
    source.SetCubeDepth(4);
    source.SetParts({cpLeft});
    source.SetNormalDirection(ndInside);
    target.Assign(&source);
    EXPECT_EQ(target.CubeWidth(), 2);
    EXPECT_EQ(target.CubeHeight(), 3);
    EXPECT_EQ(target.CubeDepth(), 4);
    EXPECT_EQ(target.Parts(), TCubeParts{cpLeft});
    EXPECT_EQ(target.NormalDirection(), ndInside);
}

// Sphere.

TEST(Sphere, DefaultIsSixteenStripsFromPoleToPole)
{
    // A strip has two vertices at each of 17 column lines, 16 slices plus the closing one, which
    // makes 34. The geometry is that of a sphere of radius 1; the radius is applied when drawing,
    // so the pole checks below multiply it in by hand.
    TGLSphere sphere(nullptr);
    const TPrimitiveGeometry g = sphere.Geometry();
    ASSERT_EQ(g.size(), 16u);
    for (size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "strip " << i);
        EXPECT_EQ(g[i].Mode, GLenum(GL_TRIANGLE_STRIP));
        ASSERT_EQ(g[i].Vertices.size(), 34u);
        // Vertices alternate between the strip's upper row, even k, and its lower row, odd k: k /
        // 2 is the column and i + k % 2 the row. In strip 3, k = 5 is column 2 of row 4, with u =
        // 2 / 16 and v = 1 - 4 / 16 = 0.75.
        for (size_t k = 0; k < g[i].Vertices.size(); ++k) {
            const TPrimitiveVertex& v = g[i].Vertices[k];
            EXPECT_NEAR(V3Length(v.Position), 1, 1e-5f);
            ExpectNear(v.Normal, v.Position, 1e-6f);
            // Texture u runs round the sphere, v from the top (1) to the bottom (0).
            EXPECT_NEAR(v.TexCoord[0], static_cast<float>(k / 2) / 16, 1e-6f);
            EXPECT_NEAR(v.TexCoord[1], 1 - static_cast<float>(i + k % 2) / 16, 1e-6f);
            // Rounding can lift y just above 1 at the pole, where asin would return NaN, hence the
            // limit.
            const float latitude = std::asin(std::min(1.0f, v.Position[1]));
            // Near a pole asin magnifies errors: y off by 1e-7 moves the angle by about 4.5e-4, so
            // this tolerance is wider than the others.
            EXPECT_NEAR(latitude, static_cast<float>(M_PI) / 2 - static_cast<float>(i + k % 2) * static_cast<float>(M_PI) / 16,
                        1e-3f);
        }
    }
    // After the radius scale the first vertex is the north pole and the last the south pole.
    ExpectNear(V3Scale(g.front().Vertices.front().Position, sphere.Radius()), TAffineVector{0, 0.5f, 0}, 1e-6f);
    ExpectNear(V3Scale(g.back().Vertices.back().Position, sphere.Radius()), TAffineVector{0, -0.5f, 0}, 1e-6f);
    // Longitude 0 is on +Z and rises towards +X.
    ExpectNear(g[8].Vertices[0].Position, TAffineVector{0, 0, 1}, 1e-6f);
    // Strip 8 begins at 90 - 8 * 11.25 = 0° latitude, on the equator, and vertex 2 is the next
    // column on the same row.
    EXPECT_GT(g[8].Vertices[2].Position[0], 0);
}

TEST(Sphere, InsideNegatesTheNormalsOnly)
{
    TGLSphere outside(nullptr), inside(nullptr);
    inside.SetNormalDirection(ndInside);
    // Both spheres get the same cuts and one cap of each kind, so the strips, the flat fan and the
    // cone fan are all compared. Equal positions in equal order mean that the winding is not
    // turned in the geometry.
    for (TGLSphere* s : {&outside, &inside}) {
        s->SetTop(30);
        s->SetBottom(-60);
        s->SetTopCap(ctCenter);
        s->SetBottomCap(ctFlat);
    }
    const TPrimitiveGeometry a = outside.Geometry(), b = inside.Geometry();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].Vertices.size(), b[i].Vertices.size());
        for (size_t k = 0; k < a[i].Vertices.size(); ++k) {
            EXPECT_EQ(a[i].Vertices[k].Position, b[i].Vertices[k].Position);
            EXPECT_EQ(a[i].Vertices[k].TexCoord, b[i].Vertices[k].TexCoord);
            EXPECT_EQ(V3Negate(a[i].Vertices[k].Normal), b[i].Vertices[k].Normal);
        }
    }
}

// One way of cutting a sphere, and whether a fan is expected at each end.
struct CapCase {
    const char* name;
    float top, bottom;
    TCapType topCap, bottomCap;
    TNormalDirection direction;
    bool topFan, bottomFan;
};

TEST(Sphere, CapsCloseTheCutSphere)
{
    const CapCase cases[] = {
        {"flat top", 45, -90, ctFlat, ctNone, ndOutside, true, false},
        {"centre top", 45, -90, ctCenter, ctNone, ndOutside, true, false},
        {"flat bottom", 90, -45, ctNone, ctFlat, ndOutside, false, true},
        {"flat bottom, inside", 90, -45, ctNone, ctFlat, ndInside, false, true},
        {"centre bottom", 90, -45, ctNone, ctCenter, ndOutside, false, true},
        {"both centre, inside", 60, -30, ctCenter, ctCenter, ndInside, true, true},
        {"bottom at the pole", 90, -90, ctFlat, ctFlat, ndOutside, false, false},
        {"no cap type", 45, -45, ctNone, ctNone, ndOutside, false, false},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSphere sphere(nullptr);
        sphere.SetTop(c.top);
        sphere.SetBottom(c.bottom);
        sphere.SetTopCap(c.topCap);
        sphere.SetBottomCap(c.bottomCap);
        sphere.SetNormalDirection(c.direction);
        const float sign = c.direction == ndInside ? -1.0f : 1.0f;
        const TPrimitiveGeometry g = sphere.Geometry();
        // The fans are added to the 16 strips, each bool counting as 0 or 1. A cap type set at a
        // pole adds none, as there is no hole to close.
        ASSERT_EQ(g.size(), 16u + c.topFan + c.bottomFan);

        struct Fan {
            const TPrimitiveBatch* batch;
            float phi, up;
            TCapType type;
        };
        std::vector<Fan> fans;
        if (c.topFan)
            fans.push_back({&g.front(), c.top, 1, c.topCap});
        if (c.bottomFan)
            fans.push_back({&g.back(), c.bottom, -1, c.bottomCap});
        for (const Fan& f : fans) {
            SCOPED_TRACE(f.up > 0 ? "top fan" : "bottom fan");
            ASSERT_EQ(f.batch->Mode, GLenum(GL_TRIANGLE_FAN));
            const auto& v = f.batch->Vertices;
            // The centre, 16 rim vertices and the first of them again to close the circle.
            ASSERT_EQ(v.size(), 18u);
            // At 45° the rim lies at y = sin(45°), about 0.707. A flat cap has its middle at that
            // height; a centre cap has it at the sphere's centre, which makes a cone going
            // inwards.
            const float rimY = std::sin(f.phi * static_cast<float>(M_PI) / 180);
            ExpectNear(v[0].Position, TAffineVector{0, f.type == ctFlat ? rimY : 0, 0}, 1e-6f);
            ExpectNear(v[0].Normal, TAffineVector{0, f.up * sign, 0}, 0);
            EXPECT_EQ(v[0].TexCoord, (TTexPoint{0.5f, 0.5f}));
            for (size_t k = 1; k < v.size(); ++k) {
                EXPECT_NEAR(v[k].Position[1], rimY, 1e-5f);
                EXPECT_NEAR(V3Length(v[k].Position), 1, 1e-5f);
                // Recovers the longitude from the position, with 0 on +Z. The texture is laid on
                // the cap as a disc, so theta = 0 maps to (0.5, 1) and 90° to (1, 0.5).
                const float theta = std::atan2(v[k].Position[0], v[k].Position[2]);
                EXPECT_NEAR(v[k].TexCoord[0], std::sin(theta) * 0.5f + 0.5f, 1e-5f);
                EXPECT_NEAR(v[k].TexCoord[1], std::cos(theta) * 0.5f + 0.5f, 1e-5f);
                if (f.type == ctFlat) {
                    ExpectNear(v[k].Normal, TAffineVector{0, f.up * sign, 0}, 0);
                } else {
                    // The cone to the centre: normals across the rim ray, away from the body.
                    EXPECT_NEAR(V3Dot(v[k].Normal, v[k].Position), 0, 1e-5f);
                    // The sign tells the two sides of the cone apart: the normal tilts upwards for
                    // a top cap, and a bottom cap or ndInside each reverse that.
                    EXPECT_GT(v[k].Normal[1] * f.up * sign, 0);
                }
            }
            // Each fan turns counter-clockwise seen from outside the closed body.
            const TAffineVector n = TriangleNormal3(v[0].Position, v[1].Position, v[2].Position);
            EXPECT_GT(n[1] * f.up, 0);
        }
    }
}

TEST(Sphere, LongitudeLimitsCutTheSphere)
{
    TGLSphere sphere(nullptr);
    // x follows the sine of the longitude and z its cosine. From 0 to 180° x is not negative, and
    // from 90 to 270° z is not positive; the tolerance covers values such as the sine of 180°,
    // which is not quite 0 in float.
    sphere.SetStop(180);
    for (const TAffineVector& p : AllPositions(sphere.Geometry()))
        EXPECT_GE(p[0], -1e-6f);
    sphere.SetStart(90);
    sphere.SetStop(270);
    for (const TAffineVector& p : AllPositions(sphere.Geometry()))
        EXPECT_LE(p[2], 1e-6f);
}

TEST(Sphere, SettersClampCountsAndGuardTheLongitudeOrder)
{
    TGLSphere sphere(nullptr);
    sphere.SetSlices(0);
    sphere.SetStacks(-4);
    EXPECT_EQ(sphere.Slices(), 1);
    EXPECT_EQ(sphere.Stacks(), 1);
    EXPECT_EQ(sphere.Geometry().size(), 1u);

    sphere.SetStop(100);
    // Start may not exceed Stop. Setting 120 against a stop of 100 raises the assertion before
    // anything is stored, so Start is still 0, and the opposite case below leaves Stop at 100.
    // Equal values are allowed.
    ExpectRaises<EAssertionFailed>([&] { sphere.SetStart(120); }, "Assertion failure");
    EXPECT_EQ(sphere.Start(), 0);
    sphere.SetStart(50);
    try {
        sphere.SetStop(40);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind("Assertion failure", 0), 0u) << e.Message();
    }
    EXPECT_EQ(sphere.Stop(), 100);
    sphere.SetStop(50);
    EXPECT_EQ(sphere.Stop(), 50);

    ExpectSettersSignal<TGLSphere>({
        {"Radius", [](TGLSphere& s) { s.SetRadius(0.5f); }, [](TGLSphere& s) { s.SetRadius(2); }},
        {"Slices", [](TGLSphere& s) { s.SetSlices(16); }, [](TGLSphere& s) { s.SetSlices(8); }},
        {"Stacks", [](TGLSphere& s) { s.SetStacks(16); }, [](TGLSphere& s) { s.SetStacks(8); }},
        {"Top", [](TGLSphere& s) { s.SetTop(90); }, [](TGLSphere& s) { s.SetTop(45); }},
        {"Bottom", [](TGLSphere& s) { s.SetBottom(-90); }, [](TGLSphere& s) { s.SetBottom(0); }},
        {"Start", [](TGLSphere& s) { s.SetStart(0); }, [](TGLSphere& s) { s.SetStart(10); }},
        {"Stop", [](TGLSphere& s) { s.SetStop(360); }, [](TGLSphere& s) { s.SetStop(10); }},
        {"TopCap", [](TGLSphere& s) { s.SetTopCap(ctNone); }, [](TGLSphere& s) { s.SetTopCap(ctFlat); }},
        {"BottomCap", [](TGLSphere& s) { s.SetBottomCap(ctNone); }, [](TGLSphere& s) { s.SetBottomCap(ctFlat); }},
        {"Normals", [](TGLSphere& s) { s.SetNormals(nsSmooth); }, [](TGLSphere& s) { s.SetNormals(nsFlat); }},
        {"NormalDirection", [](TGLSphere& s) { s.SetNormalDirection(ndOutside); },
         [](TGLSphere& s) { s.SetNormalDirection(ndInside); }},
    });
}

TEST(Sphere, RayHitGivesTheNearestPointAndItsNormal)
{
    TGLSphere sphere(nullptr);
    sphere.SetRadius(2);
    sphere.Position()->AssignPoint(0, 0, -10);
    sphere.Scale()->AssignVec4(0.5f, 0.5f, 0.5f, 0);

    TVector point{}, normal{};
    ASSERT_TRUE(sphere.RayHit({0, 0, 0, 1}, {0, 0, -3, 0}, &point, &normal));
    // Radius 2 scaled by one half: the near side is at z = -9.
    ExpectNear(point, TVector{0, 0, -9, 1}, 1e-5f);
    EXPECT_NEAR(normal[2], 1, 1e-5f);
    EXPECT_NEAR(normal[3], 0, 1e-6f);

    // This ray comes from behind at y = 0.5, so the nearest point is at z = -10 - sqrt(1 - 0.25),
    // about -10.87, and its normal points towards -z.
    ASSERT_TRUE(sphere.RayHit({0, 0.5f, -20, 1}, {0, 0, 1, 0}, &point, &normal));
    EXPECT_LT(point[2], -10);
    EXPECT_NEAR(V3Distance(V3Make(point), TAffineVector{0, 0, -10}), 1, 1e-5f);
    EXPECT_LT(normal[2], 0);

    // Passes 1.5 from the centre: outside the scaled radius of 1, though inside the unscaled 2.
    // The next ray points away from the sphere. The extents ignore the scale and stay at 2.
    EXPECT_FALSE(sphere.RayHit({0, 1.5f, 0, 1}, {0, 0, -1, 0}));
    EXPECT_FALSE(sphere.RayHit({0, 0, 0, 1}, {0, 0, 1, 0}));
    ExpectNear(sphere.UnscaledHalfExtents(), TVector{2, 2, 2, 0}, 0);
}

// Assign leaves the caps out: the target keeps its own ctNone although the source has ctFlat.
TEST(Sphere, AssignCopiesShapeButNotCaps)
{
    TGLSphere source(nullptr), target(nullptr);
    source.SetRadius(3);
    source.SetSlices(5);
    source.SetStacks(6);
    source.SetTop(40);
    source.SetBottom(-20);
    source.SetStop(200);
    source.SetStart(100);
    source.SetTopCap(ctFlat);
    source.SetNormalDirection(ndInside);
    source.SetNormals(nsFlat);
    target.Assign(&source);
    EXPECT_EQ(target.Radius(), 3);
    EXPECT_EQ(target.Slices(), 5);
    EXPECT_EQ(target.Stacks(), 6);
    EXPECT_EQ(target.Top(), 40);
    EXPECT_EQ(target.Bottom(), -20);
    EXPECT_EQ(target.Start(), 100);
    EXPECT_EQ(target.Stop(), 200);
    EXPECT_EQ(target.TopCap(), ctNone);
    EXPECT_EQ(target.NormalDirection(), ndInside);
    EXPECT_EQ(target.Normals(), nsFlat);
}

// The lookup result is asserted first, because the next step calls it to make an instance.
TEST(PrimitiveRegistry, ClassesAreFoundByName)
{
    for (const char* name : {"TGLDummyCube", "TGLPlane", "TGLCube", "TGLSphere"}) {
        const TGLSceneObjectClass cls = FindSceneObjectClass(name);
        ASSERT_TRUE(cls) << name;
        EXPECT_EQ(cls(nullptr)->ClassName(), name);
    }
}

} // namespace
