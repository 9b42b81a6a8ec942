/*
 * Checks the cone, cylinder and frustrum against values worked out by hand. Cylinder rays come
 * from a table in world coordinates, and a new cylinder is built for each row. The frustrum is
 * judged by the quads that Geometry returns, four vertices to a face in a fixed face order, whose
 * normals, winding and corners must fit the pyramid it is cut from. Its two heights are tied
 * together, so setting one may move the other. Each test builds its own objects, so the order in
 * which they run does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

// Cone and cylinder.

TEST(CylinderBase, SettersAndExtents)
{
    TGLCylinder cylinder(nullptr);
    cylinder.SetLoops(3);
    // Zero and negative counts are dropped without an error, so the 3 written before them stays.
    cylinder.SetLoops(0);
    cylinder.SetLoops(-2);
    EXPECT_EQ(cylinder.Loops(), 3);
    // Slices are not limited in the way loops are: a zero is kept.
    cylinder.SetSlices(0);
    EXPECT_EQ(cylinder.Slices(), 0) << "stored as written";

    // A negative radius is stored too, and the extents go by its size: the larger of 0.75 and
    // 0.25.
    cylinder.SetBottomRadius(-0.75f);
    cylinder.SetTopRadius(0.25f);
    cylinder.SetHeight(3);
    // The alignment shifts the body along y, but the extents stay at half the height, 1.5, for all
    // three.
    for (TCylinderAlignment a : {caCenter, caTop, caBottom}) {
        cylinder.SetAlignment(a);
        ExpectNear(cylinder.UnscaledHalfExtents(), TVector{0.75f, 1.5f, 0.75f, 0}, 0);
    }
    TGLCone cone(nullptr);
    cone.SetBottomRadius(-2);
    cone.SetHeight(5);
    ExpectNear(cone.UnscaledHalfExtents(), TVector{2, 2.5f, 2, 0}, 0);

    // Each row has a call that must stay silent, then one that must signal. The silent ones mostly
    // write the starting value again; for Loops it is the refused 0.
    ExpectSettersSignal<TGLCylinder>({
        {"BottomRadius", [](TGLCylinder& c) { c.SetBottomRadius(0.5f); },
         [](TGLCylinder& c) { c.SetBottomRadius(1); }},
        {"Height", [](TGLCylinder& c) { c.SetHeight(1); }, [](TGLCylinder& c) { c.SetHeight(2); }},
        {"Slices", [](TGLCylinder& c) { c.SetSlices(16); }, [](TGLCylinder& c) { c.SetSlices(3); }},
        {"Stacks", [](TGLCylinder& c) { c.SetStacks(4); }, [](TGLCylinder& c) { c.SetStacks(1); }},
        {"Loops", [](TGLCylinder& c) { c.SetLoops(0); }, [](TGLCylinder& c) { c.SetLoops(2); }},
        {"TopRadius", [](TGLCylinder& c) { c.SetTopRadius(0.5f); }, [](TGLCylinder& c) { c.SetTopRadius(1); }},
        {"Parts", [](TGLCylinder& c) { c.SetParts({cySides, cyBottom, cyTop}); },
         [](TGLCylinder& c) { c.SetParts({cySides}); }},
        {"Alignment", [](TGLCylinder& c) { c.SetAlignment(caCenter); },
         [](TGLCylinder& c) { c.SetAlignment(caTop); }},
    });
    // The cone has a set of parts of its own type, so this setter needs its own row.
    ExpectSettersSignal<TGLCone>({
        {"Parts", [](TGLCone& c) { c.SetParts({coSides, coBottom}); }, [](TGLCone& c) { c.SetParts({coSides}); }},
    });
}

TEST(CylinderBase, AssignCopiesTheShape)
{
    // The radii, height, slices and stacks all differ from the values that the silent calls above
    // write (0.5, 0.5, 1, 16 and 4), so a setting that is not copied shows up.
    TGLCylinder source(nullptr), target(nullptr);
    source.SetBottomRadius(2);
    source.SetTopRadius(1);
    source.SetHeight(4);
    source.SetSlices(7);
    source.SetStacks(2);
    source.SetLoops(3);
    source.SetParts({cyTop});
    source.SetNormals(nsNone);
    target.Assign(&source);
    EXPECT_EQ(target.BottomRadius(), 2);
    EXPECT_EQ(target.TopRadius(), 1);
    EXPECT_EQ(target.Height(), 4);
    EXPECT_EQ(target.Slices(), 7);
    EXPECT_EQ(target.Stacks(), 2);
    EXPECT_EQ(target.Loops(), 3);
    EXPECT_EQ(target.Parts(), TCylinderParts{cyTop});
    EXPECT_EQ(target.Normals(), nsNone);

    // The cone is copied separately because its parts are not the cylinder's.
    TGLCone cone(nullptr), coneCopy(nullptr);
    cone.SetParts({coBottom});
    cone.SetHeight(3);
    coneCopy.Assign(&cone);
    EXPECT_EQ(coneCopy.Parts(), TConeParts{coBottom});
    EXPECT_EQ(coneCopy.Height(), 3);
}

// A cylinder, a ray and the expected hit. The ray's vector need not have length 1: the first row
// uses -2 and expects a plain point on the top.
struct CylinderHitCase {
    const char* name;
    TCylinderAlignment alignment;
    TCylinderParts parts;
    float topRadius;
    TVector start, vector;
    bool hit;
    TVector point, normal;
};

TEST(Cylinder, RayHitFindsTheNearestDrawnPart)
{
    const TCylinderParts all{cySides, cyBottom, cyTop};
    // Bottom radius 1, height 2, at (5, 0, 0): the table's points are absolute.
    const CylinderHitCase cases[] = {
        {"down onto the top, centred", caCenter, all, 1, {5.5f, 9, 0, 1}, {0, -2, 0, 0}, true, {5.5f, 1, 0, 1}, {0, 1, 0, 0}},
        {"down onto the top, top aligned", caTop, all, 1, {5.5f, 9, 0, 1}, {0, -1, 0, 0}, true, {5.5f, 0, 0, 1}, {0, 1, 0, 0}},
        {"down onto the top, bottom aligned", caBottom, all, 1, {5.5f, 9, 0, 1}, {0, -1, 0, 0}, true, {5.5f, 2, 0, 1}, {0, 1, 0, 0}},
        {"up onto the bottom", caBottom, all, 1, {5, -4, 0.5f, 1}, {0, 1, 0, 0}, true, {5, 0, 0.5f, 1}, {0, -1, 0, 0}},
        {"sideways onto the side", caCenter, all, 1, {0, 0.5f, 0, 1}, {1, 0, 0, 0}, true, {4, 0.5f, 0, 1}, {-1, 0, 0, 0}},
        {"sideways above it", caCenter, all, 1, {0, 1.5f, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
        {"sideways beside it", caCenter, all, 1, {0, 0, 2, 1}, {1, 0, 0, 0}, false, {}, {}},
        {"down without the top reaches the bottom inside", caCenter, {cySides, cyBottom}, 1, {5, 9, 0, 1}, {0, -1, 0, 0}, true, {5, -1, 0, 1}, {0, -1, 0, 0}},
        {"down outside the top disk", caCenter, {cyTop}, 1, {6.5f, 9, 0, 1}, {0, -1, 0, 0}, false, {}, {}},
        // Enters the side's surface above the top, then meets the inner wall on the way down.
        {"slanted into an open tube hits the inner wall", caCenter, {cySides}, 1, {2, 5, 0, 1}, {1, -1.25f, 0, 0}, true, {6, 0, 0, 1}, {1, 0, 0, 0}},
        // Through the top disk; the side further down is not the nearest hit.
        {"slanted through the top keeps the top", caCenter, all, 1, {5, 3, 0, 1}, {0.4f, -1, 0, 0}, true, {5.8f, 1, 0, 1}, {0, 1, 0, 0}},
        {"tapered side at mid height", caCenter, all, 0.5f, {0, 0, 0, 1}, {1, 0, 0, 0}, true, {4.25f, 0, 0, 1}, {-0.75f, 0.1875f, 0, 0}},
        {"tapered: below the top radius", caBottom, {cySides}, 0, {0, 1.5f, 0, 1}, {1, 0, 0, 0}, true, {4.75f, 1.5f, 0, 1}, {-0.25f, 0.125f, 0, 0}},
    };
    // A new cylinder for each row keeps the alignment, parts and radius of one case out of the
    // next.
    for (const CylinderHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCylinder cylinder(nullptr);
        cylinder.Position()->AssignPoint(5, 0, 0);
        cylinder.SetBottomRadius(1);
        // The radius changes evenly with the height. From 1 to 0.5 it is 0.75 half way up, so the
        // side is met at x = 5 - 0.75 = 4.25. The table gives the normal's y as radius times
        // slope, 0.75 × 0.25 = 0.1875. With a top radius of 0, the radius 1.5 above the bottom is
        // 0.25.
        cylinder.SetTopRadius(c.topRadius);
        cylinder.SetHeight(2);
        // With a height of 2 the body spans y from -1 to 1 when centred, from -2 to 0 when aligned
        // by its top and from 0 to 2 when aligned by its bottom.
        cylinder.SetAlignment(c.alignment);
        // The parts decide which crossings count. The ray from (2, 5) reaches x = 4 at y = 2.5,
        // above the tube, and with no top to stop it goes on to the far wall at (6, 0), whose
        // normal stays outward. The ray from (5, 3) meets the top at x = 5.8 and would reach the
        // side only at y = 0.5.
        cylinder.SetParts(c.parts);
        ExpectRayHit(cylinder, c.start, c.vector, c.hit, c.point, c.normal);
    }
}

TEST(Cylinder, RayHitFollowsTheObjectsFrame)
{
    // Lying along x: the local Y axis turned onto world +x.
    TGLCylinder cylinder(nullptr);
    cylinder.SetHeight(4);
    cylinder.SetBottomRadius(1);
    cylinder.SetTopRadius(1);
    // The base is at the object's origin, so the cylinder covers x from 0 to 4 and its top faces
    // +x.
    cylinder.SetAlignment(caBottom);
    cylinder.Up()->AssignDirection(1, 0, 0);
    ExpectRayHit(cylinder, {10, 0, 0, 1}, {-1, 0, 0, 0}, true, {4, 0, 0, 1}, {1, 0, 0, 0});
    ExpectRayHit(cylinder, {2, 10, 0, 1}, {0, -1, 0, 0}, true, {2, 1, 0, 1}, {0, 1, 0, 0});
    // x = -2 lies behind the base. A cylinder centred on the origin would reach from -2 to 2, so
    // this ray also tells the alignments apart.
    ExpectRayHit(cylinder, {-2, 10, 0, 1}, {0, -1, 0, 0}, false, {}, {});
}

// Frustrum.

TEST(Frustrum, DefaultShapeAndNormals)
{
    TGLFrustrum frustrum(nullptr);
    const TPrimitiveGeometry g = frustrum.Geometry();
    ASSERT_EQ(g.size(), 1u);
    // Six faces of four vertices each; no vertex is shared, because neighbouring faces have
    // different normals.
    ASSERT_EQ(g[0].Vertices.size(), 24u);
    ExpectQuadsWoundAroundNormals(g[0], 1);
    for (const TPrimitiveVertex& v : g[0].Vertices) {
        // The base lies at y = 0 and has a half width of 0.5. The top is cut at half the apex
        // height of 1, so half of that width is left: 0.25.
        if (v.Position[1] == 0) {
            EXPECT_FLOAT_EQ(std::fabs(v.Position[0]), 0.5f);
            EXPECT_FLOAT_EQ(std::fabs(v.Position[2]), 0.5f);
        } else {
            EXPECT_FLOAT_EQ(v.Position[1], 0.5f);
            EXPECT_FLOAT_EQ(std::fabs(v.Position[0]), 0.25f);
            EXPECT_FLOAT_EQ(std::fabs(v.Position[2]), 0.25f);
        }
    }
    // Faces in the order front, back, left, right, top, bottom.
    const TAffineVector normals[] = {{0, 0.4472136f, 0.8944272f}, {0, 0.4472136f, -0.8944272f},
                                     {-0.8944272f, 0.4472136f, 0}, {0.8944272f, 0.4472136f, 0},
                                     {0, 1, 0},                    {0, -1, 0}};
    // A slanted face rises 1 while it moves in by 0.5, so its normal goes as 0.5 upwards to 1
    // outwards. Divided by the length √1.25 that gives 0.447 and 0.894.
    for (size_t f = 0; f < 6; ++f)
        ExpectNear(g[0].Vertices[f * 4].Normal, normals[f], 1e-6f);
}

TEST(Frustrum, SlantedFacesLieOnTheFullPyramid)
{
    // The lengths of one frustrum and the way its normals point.
    struct Case {
        const char* name;
        float apex, height, width, depth;
        TNormalDirection direction;
    };
    const Case cases[] = {
        {"wide and low", 1.5f, 0.75f, 2, 1, ndOutside},
        {"deep and tall", 4, 1, 0.5f, 3, ndOutside},
        {"inside", 2, 1.5f, 1, 2, ndInside},
        {"full pyramid", 2, 2, 1, 1, ndOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLFrustrum frustrum(nullptr);
        // In these cases the height is never above the apex height, so neither of the two setters
        // changes what the other has stored.
        frustrum.SetApexHeight(c.apex);
        frustrum.SetHeight(c.height);
        frustrum.SetBaseWidth(c.width);
        frustrum.SetBaseDepth(c.depth);
        frustrum.SetNormalDirection(c.direction);
        const TPrimitiveBatch quads = frustrum.Geometry().at(0);
        // When the cut is at the apex the top face has no area and is left out: 5 × 4 = 20
        // vertices instead of 24.
        const bool full = c.height == c.apex;
        ASSERT_EQ(quads.Vertices.size(), full ? 20u : 24u);
        // Full pyramids have degenerate top edges; their quads are checked through the apex.
        if (!full)
            ExpectQuadsWoundAroundNormals(quads, c.direction == ndInside ? -1.0f : 1.0f);
        // The plane of each slanted face runs through the apex, also when the shape is cut off
        // below it. The line from any corner to the apex is therefore at right angles to the
        // face's normal, whichever way that normal points.
        const TAffineVector apex{0, c.apex, 0};
        // The four slanted faces come first, before the top and the bottom.
        for (size_t f = 0; f < 4; ++f) {
            const TAffineVector n = quads.Vertices[f * 4].Normal;
            for (size_t k = 0; k < 4; ++k) {
                const TAffineVector& p = quads.Vertices[f * 4 + k].Position;
                EXPECT_NEAR(V3Dot(V3Sub(apex, p), n), 0, 1e-5f) << "face " << f << " corner " << k;
                // In a full pyramid the upper corners of a face fall together in the apex.
                if (full && p[1] != 0)
                    ExpectNear(p, apex, 1e-6f);
            }
        }
    }
}

TEST(Frustrum, LengthSettersKeepTheInvariants)
{
    TGLFrustrum frustrum(nullptr);
    // The height may not exceed the apex height. Raising it from 0.5 to 2 takes the apex along
    // from 1 to 2, and lowering the apex to 0.5 afterwards pulls the height down with it.
    frustrum.SetHeight(2);
    EXPECT_EQ(frustrum.Height(), 2);
    EXPECT_EQ(frustrum.ApexHeight(), 2);
    frustrum.SetApexHeight(0.5f);
    EXPECT_EQ(frustrum.ApexHeight(), 0.5f);
    EXPECT_EQ(frustrum.Height(), 0.5f);
    // A negative length is ignored and not cut to zero, so the values from before the loop remain.
    for (auto set : {&TGLFrustrum::SetApexHeight, &TGLFrustrum::SetHeight, &TGLFrustrum::SetBaseWidth,
                     &TGLFrustrum::SetBaseDepth})
        (frustrum.*set)(-1);
    EXPECT_EQ(frustrum.ApexHeight(), 0.5f);
    EXPECT_EQ(frustrum.Height(), 0.5f);
    EXPECT_EQ(frustrum.BaseWidth(), 1);
    EXPECT_EQ(frustrum.BaseDepth(), 1);

    ExpectSettersSignal<TGLFrustrum>({
        {"ApexHeight", [](TGLFrustrum& f) { f.SetApexHeight(1); }, [](TGLFrustrum& f) { f.SetApexHeight(2); }},
        {"ApexHeight lowering Height", [](TGLFrustrum& f) { f.SetApexHeight(-3); },
         [](TGLFrustrum& f) { f.SetApexHeight(0.25f); }},
        {"Height", [](TGLFrustrum& f) { f.SetHeight(0.5f); }, [](TGLFrustrum& f) { f.SetHeight(3); }},
        {"BaseWidth", [](TGLFrustrum& f) { f.SetBaseWidth(1); }, [](TGLFrustrum& f) { f.SetBaseWidth(3); }},
        {"BaseDepth", [](TGLFrustrum& f) { f.SetBaseDepth(-1); }, [](TGLFrustrum& f) { f.SetBaseDepth(3); }},
        {"Parts", [](TGLFrustrum& f) { f.SetParts({fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight}); },
         [](TGLFrustrum& f) { f.SetParts({fpTop}); }},
        {"NormalDirection", [](TGLFrustrum& f) { f.SetNormalDirection(ndOutside); },
         [](TGLFrustrum& f) { f.SetNormalDirection(ndInside); }},
    });
}

TEST(Frustrum, FlatPyramidStaysFinite)
{
    TGLFrustrum frustrum(nullptr);
    // An apex height of 0 also brings the height to 0. The size of the top depends on the ratio of
    // the two, which would be 0 / 0 here, and the normals must not become NaN either.
    frustrum.SetApexHeight(0);
    EXPECT_EQ(frustrum.Height(), 0);
    for (const TAffineVector& p : AllPositions(frustrum.Geometry()))
        for (float c : p)
            EXPECT_TRUE(std::isfinite(c));
}

TEST(Frustrum, PartsAndNormalDirection)
{
    TGLFrustrum frustrum(nullptr);
    // With a single part the batch holds one quad, so the two directions can be compared vertex by
    // vertex.
    frustrum.SetParts({fpBottom});
    const TPrimitiveBatch outside = frustrum.Geometry().at(0);
    frustrum.SetNormalDirection(ndInside);
    const TPrimitiveBatch inside = frustrum.Geometry().at(0);
    ASSERT_EQ(outside.Vertices.size(), 4u);
    ASSERT_EQ(inside.Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outside.Vertices[i].Normal, (TAffineVector{0, -1, 0}));
        EXPECT_EQ(inside.Vertices[i].Normal, (TAffineVector{0, 1, 0}));
        // The vertices keep their places and only the normals turn. That is why the winding check
        // for the inside case above passes -1.
        EXPECT_EQ(inside.Vertices[i].Position, outside.Vertices[i].Position);
        EXPECT_EQ(outside.Vertices[i].Position[1], 0);
    }
}

TEST(Frustrum, ExtentsHoldTheWholeShape)
{
    TGLFrustrum frustrum(nullptr);
    frustrum.SetBaseWidth(4);
    frustrum.SetBaseDepth(2);
    frustrum.SetApexHeight(10);
    frustrum.SetHeight(6);
    // The base is at y = 0 and the top at y = 6, so extents that hold the shape round its origin
    // must reach at least 6 in y; half the height would not do.
    const TVector e = frustrum.UnscaledHalfExtents();
    EXPECT_EQ(e[3], 0);
    for (const TAffineVector& p : AllPositions(frustrum.Geometry()))
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::fabs(p[axis]), e[axis]) << "axis " << axis;
    // The point is close to the top at y = 6, well above half the height, and still has to count
    // as inside.
    EXPECT_TRUE(frustrum.ContainsPoint({0, 5.5f, 0, 1}));
}

TEST(Frustrum, SizeIsStreamedTogetherOnlyWhenNotDefault)
{
    TGLFrustrum frustrum(nullptr);
    // At the default size there is nothing to store. One changed length is enough to have all four
    // written together.
    EXPECT_EQ(frustrum.WriteBinaryProperties().count("FrustrumSize"), 0u);
    frustrum.SetBaseWidth(2);
    const TPropertyBlobs blobs = frustrum.WriteBinaryProperties();
    ASSERT_EQ(blobs.count("FrustrumSize"), 1u);
    // 1, 1, 2, 0.5 as little-endian floats: apex height, base depth, base width, height.
    const std::vector<uint8_t> expected{0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0x3F};
    EXPECT_EQ(blobs.at("FrustrumSize"), expected);

    TGLFrustrum copy(nullptr);
    // 3, 0.5, 1.5, 2.
    copy.ReadBinaryProperties({{"FrustrumSize", {0, 0, 0x40, 0x40, 0, 0, 0, 0x3F, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40}}});
    EXPECT_EQ(copy.ApexHeight(), 3);
    EXPECT_EQ(copy.BaseDepth(), 0.5f);
    EXPECT_EQ(copy.BaseWidth(), 1.5f);
    EXPECT_EQ(copy.Height(), 2);

    TGLFrustrum target(nullptr);
    // The twelve zero bytes would hold three lengths of 0 but not the fourth.
    ExpectRaises<EReadError>([&] { target.ReadBinaryProperties({{"FrustrumSize", std::vector<uint8_t>(12, 0)}}); },
                             "Invalid \"FrustrumSize\" data: 12 bytes instead of 16");
    // The apex height is still the default 1 and not the 0 from the data, so a block of the wrong
    // size is refused before its first length is stored.
    EXPECT_EQ(target.ApexHeight(), 1);
}

TEST(Frustrum, AssignCopiesLengthsPartsAndDirection)
{
    TGLFrustrum source(nullptr), target(nullptr);
    // The four lengths all differ, so a mix-up between them would show, and the height of 2 stays
    // below the apex height of 3.
    source.SetApexHeight(3);
    source.SetHeight(2);
    source.SetBaseWidth(4);
    source.SetBaseDepth(5);
    source.SetParts({fpLeft, fpTop});
    source.SetNormalDirection(ndInside);
    target.Assign(&source);
    EXPECT_EQ(target.ApexHeight(), 3);
    EXPECT_EQ(target.Height(), 2);
    EXPECT_EQ(target.BaseWidth(), 4);
    EXPECT_EQ(target.BaseDepth(), 5);
    EXPECT_EQ(target.Parts(), (TFrustrumParts{fpLeft, fpTop}));
    EXPECT_EQ(target.NormalDirection(), ndInside);
}

TEST(PrimitiveRegistry, QuadricAndFrustrumClassesAreFoundByName)
{
    for (const char* name : {"TGLCone", "TGLCylinder", "TGLFrustrum"}) {
        const TGLSceneObjectClass cls = FindSceneObjectClass(name);
        // Must hold before the next line, which calls the result to build an object.
        ASSERT_TRUE(cls) << name;
        EXPECT_EQ(cls(nullptr)->ClassName(), name);
    }
}

} // namespace
