// The disk, annulus, arrow line, torus and polygon: their shapes against closed forms, ray
// hits (the torus's through its quartic, near-tangent rays included), extents and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "GLSilhouette.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

// One ray and its expected outcome. A miss leaves point and normal empty, since hit alone decides
// such a row.
struct TRayCase {
    std::string name;
    TVector start, vector;
    bool hit;
    TVector point, normal;
};

// Puts the row's name into the trace so that a failure can be told apart from its neighbours. The
// tolerance is passed on unchanged; the torus raises it because its near-tangent hits magnify
// rounding.
void ExpectRayCases(TGLBaseSceneObject& object, const std::vector<TRayCase>& cases, float eps = 1e-5f)
{
    for (const TRayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRayHit(object, c.start, c.vector, c.hit, c.point, c.normal, eps);
    }
}

TEST(NewShapes, AreRegisteredByClassName)
{
    // Looks the class up by name and has the object built from it report its name back, so an
    // entry that leads to the wrong class fails too.
    for (const char* name : {"TGLDisk", "TGLAnnulus", "TGLArrowLine", "TGLTorus", "TGLPolygon"}) {
        SCOPED_TRACE(name);
        const TGLSceneObjectClass cls = FindSceneObjectClass(name);
        // Stops here on an empty result, because the next line calls through it.
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls(nullptr)->ClassName(), name);
    }
}

TEST(NewShapes, SettersSignalOnlyChangesAndIgnoreInvalidValues)
{
    // Each row holds a call that must stay silent, because it changes nothing or is refused, and
    // then one that must signal. A new setter needs a row with a silent value and a value that
    // differs from the starting one.
    ExpectSettersSignal<TGLDisk>({
        {"InnerRadius", [](TGLDisk& d) { d.SetInnerRadius(0); }, [](TGLDisk& d) { d.SetInnerRadius(0.1f); }},
        {"OuterRadius", [](TGLDisk& d) { d.SetOuterRadius(0.5f); }, [](TGLDisk& d) { d.SetOuterRadius(1); }},
        {"Slices", [](TGLDisk& d) { d.SetSlices(0); }, [](TGLDisk& d) { d.SetSlices(5); }},
        {"Loops", [](TGLDisk& d) { d.SetLoops(-1); }, [](TGLDisk& d) { d.SetLoops(1); }},
        {"StartAngle", [](TGLDisk& d) { d.SetStartAngle(0); }, [](TGLDisk& d) { d.SetStartAngle(10); }},
        {"SweepAngle", [](TGLDisk& d) { d.SetSweepAngle(360); }, [](TGLDisk& d) { d.SetSweepAngle(90); }},
    });
    ExpectSettersSignal<TGLAnnulus>({
        {"TopRadius", [](TGLAnnulus& a) { a.SetTopRadius(0.5f); }, [](TGLAnnulus& a) { a.SetTopRadius(1); }},
        {"BottomInnerRadius", [](TGLAnnulus& a) { a.SetBottomInnerRadius(0.3f); },
         [](TGLAnnulus& a) { a.SetBottomInnerRadius(0.2f); }},
        {"TopInnerRadius", [](TGLAnnulus& a) { a.SetTopInnerRadius(0.3f); },
         [](TGLAnnulus& a) { a.SetTopInnerRadius(0.2f); }},
        {"Parts",
         [](TGLAnnulus& a) {
             // All four parts are the starting set, so writing them again counts as no change.
             a.SetParts({anInnerSides, anOuterSides, anBottom, anTop});
         },
         [](TGLAnnulus& a) { a.SetParts({anTop}); }},
    });
    ExpectSettersSignal<TGLArrowLine>({
        {"TopArrowHeadRadius", [](TGLArrowLine& a) { a.SetTopArrowHeadRadius(0.2f); },
         [](TGLArrowLine& a) { a.SetTopArrowHeadRadius(0.3f); }},
        {"TopArrowHeadHeight", [](TGLArrowLine& a) { a.SetTopArrowHeadHeight(0.5f); },
         [](TGLArrowLine& a) { a.SetTopArrowHeadHeight(0.3f); }},
        {"BottomArrowHeadRadius", [](TGLArrowLine& a) { a.SetBottomArrowHeadRadius(0.2f); },
         [](TGLArrowLine& a) { a.SetBottomArrowHeadRadius(0.3f); }},
        {"BottomArrowHeadHeight", [](TGLArrowLine& a) { a.SetBottomArrowHeadHeight(0.5f); },
         [](TGLArrowLine& a) { a.SetBottomArrowHeadHeight(0.3f); }},
        {"Parts",
         [](TGLArrowLine& a) {
             // The starting set is the shaft with its top head; the bottom head has to be asked
             // for.
             a.SetParts({alLine, alTopArrow});
         },
         [](TGLArrowLine& a) { a.SetParts({alLine}); }},
    });
    ExpectSettersSignal<TGLTorus>({
        {"MajorRadius", [](TGLTorus& t) { t.SetMajorRadius(0.4f); }, [](TGLTorus& t) { t.SetMajorRadius(1); }},
        {"MinorRadius", [](TGLTorus& t) { t.SetMinorRadius(0.1f); }, [](TGLTorus& t) { t.SetMinorRadius(0.2f); }},
        {"Rings", [](TGLTorus& t) { t.SetRings(2); }, [](TGLTorus& t) { t.SetRings(3); }},
        {"Sides", [](TGLTorus& t) { t.SetSides(15); }, [](TGLTorus& t) { t.SetSides(4); }},
        {"StartAngle", [](TGLTorus& t) { t.SetStartAngle(0); }, [](TGLTorus& t) { t.SetStartAngle(5); }},
        {"StopAngle", [](TGLTorus& t) { t.SetStopAngle(360); }, [](TGLTorus& t) { t.SetStopAngle(180); }},
    });
    // Adding a node has to signal just as a setter does. It has no counterpart that changes
    // nothing, so the silent call of that row is empty.
    ExpectSettersSignal<TGLPolygon>({
        {"Parts",
         [](TGLPolygon& p) {
             p.SetParts({ppTop, ppBottom});
         },
         [](TGLPolygon& p) { p.SetParts({ppTop}); }},
        {"Division", [](TGLPolygon& p) { p.SetDivision(0); }, [](TGLPolygon& p) { p.SetDivision(4); }},
        {"a node", [](TGLPolygon&) {}, [](TGLPolygon& p) { p.AddNode(1, 2); }},
    });
}

// Disk

TEST(Disk, RayHitsTheDrawnSectorOnly)
{
    // The disk lies in the plane z = 0 with its centre at the origin, so a hit is decided by the
    // distance from the centre and by the angle of the point where the ray crosses that plane.
    TGLDisk disk(nullptr);
    disk.SetInnerRadius(0.2f);
    disk.SetOuterRadius(1);
    // GLU's angles run from +Y towards +X: 0 … 90 is the quarter with x, y > 0.
    disk.SetStartAngle(0);
    disk.SetSweepAngle(90);
    const TVector down{0, 0, -1, 0};
    // The distance of (0.5, 0.5) is 0.71, between the radii 0.2 and 1. At (0.1, 0.1) it is 0.14,
    // inside the hole, and at (0.8, 0.8) it is 1.13, past the rim. The ray from below still gets
    // the normal +z: the normal belongs to the disk and does not turn towards the ray.
    ExpectRayCases(disk,
                   {
                       {"in the sector", {0.5f, 0.5f, 3, 1}, down, true, {0.5f, 0.5f, 0, 1}, {0, 0, 1, 0}},
                       {"other quarter", {-0.5f, 0.5f, 3, 1}, down, false, {}, {}},
                       {"in the hole", {0.1f, 0.1f, 3, 1}, down, false, {}, {}},
                       {"beyond the rim", {0.8f, 0.8f, 3, 1}, down, false, {}, {}},
                       {"from below", {0.5f, 0.5f, -3, 1}, {0, 0, 1, 0}, true, {0.5f, 0.5f, 0, 1}, {0, 0, 1, 0}},
                       {"pointing away", {0.5f, 0.5f, 3, 1}, {0, 0, 1, 0}, false, {}, {}},
                       {"parallel", {0.5f, 0.5f, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
                   });
    // A negative sweep runs the other way: 0 … −90 is the quarter with x < 0 < y.
    disk.SetSweepAngle(-90);
    ExpectRayCases(disk,
                   {{"mirrored sector", {-0.5f, 0.5f, 3, 1}, down, true, {-0.5f, 0.5f, 0, 1}, {0, 0, 1, 0}},
                    {"old sector", {0.5f, 0.5f, 3, 1}, down, false, {}, {}}});
    // The point tested next, (-0.5, -0.5), lies in neither of the two sectors above, so a hit
    // there needs the full sweep.
    disk.SetSweepAngle(360);
    disk.SetNormalDirection(ndInside);
    ExpectRayCases(
        disk,
        {{"whole disk, inside normal", {-0.5f, -0.5f, 3, 1}, down, true, {-0.5f, -0.5f, 0, 1}, {0, 0, -1, 0}}});
    // The extents follow the outer radius alone, without regard to the hole, and a flat shape has
    // no depth.
    ExpectNear(disk.UnscaledHalfExtents(), TVector{1, 1, 0, 0}, 0);
}

// Annulus and arrow line

TEST(Annulus, RayHitsWallsAndRingsWithOutwardNormals)
{
    // The annulus stands round the y axis and is centred on the origin, so a height of 2 puts its
    // rings at y = -1 and y = 1.
    TGLAnnulus annulus(nullptr);
    annulus.SetBottomRadius(1);
    annulus.SetTopRadius(1);
    annulus.SetBottomInnerRadius(0.5f);
    annulus.SetTopInnerRadius(0.5f);
    annulus.SetHeight(2);
    ExpectNear(annulus.UnscaledHalfExtents(), TVector{1, 1, 1, 0}, 0);
    // The rings cover distances from 0.5 to 1 from the axis: 0.75 and 0.7 strike them, while 0.2
    // falls through the hole. The ray at y = 1.5 passes above the top at y = 1.
    ExpectRayCases(
        annulus,
        {
            {"outer wall", {-5, 0, 0, 1}, {1, 0, 0, 0}, true, {-1, 0, 0, 1}, {-1, 0, 0, 0}},
            {"top ring", {0.75f, 5, 0, 1}, {0, -1, 0, 0}, true, {0.75f, 1, 0, 1}, {0, 1, 0, 0}},
            {"bottom ring", {0, -5, -0.7f, 1}, {0, 1, 0, 0}, true, {0, -1, -0.7f, 1}, {0, -1, 0, 0}},
            {"down the hole", {0.2f, 5, 0, 1}, {0, -1, 0, 0}, false, {}, {}},
            // From the axis the inner wall faces back towards it.
            {"inner wall from the hole", {0, 0, 0, 1}, {1, 0, 0, 0}, true, {0.5f, 0, 0, 1}, {-1, 0, 0, 0}},
            {"above", {-5, 1.5f, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
        });
    // Without the inner wall a ray from the axis goes on to the outer wall, seen from inside.
    annulus.SetParts({anOuterSides, anTop, anBottom});
    // The normal points the same way as the ray, because a wall struck from behind keeps its
    // outward normal.
    ExpectRayCases(annulus,
                   {{"through the missing wall", {0, 0, 0, 1}, {1, 0, 0, 0}, true, {1, 0, 0, 1}, {1, 0, 0, 0}}});

    // A flaring wall: the outer radius grows from 1 to 2 over the height of 2, so at y = 0 it
    // is 1.5 and its normal leans down by atan(1/2).
    annulus.SetTopRadius(2);
    // The radius grows by 1 over a height of 2, so the outward normal is (-1, -0.5) on the side
    // facing the ray. Its length is √1.25, which gives about (-0.894, -0.447).
    const float n = 1 / std::sqrt(1.25f);
    ExpectRayCases(annulus,
                   {{"flaring wall", {-5, 0, 0, 1}, {1, 0, 0, 0}, true, {-1.5f, 0, 0, 1}, {-n, -0.5f * n, 0, 0}}});
    // The wider of the two outer radii counts, here the top's 2, so the box holds the flare.
    ExpectNear(annulus.UnscaledHalfExtents(), TVector{2, 1, 2, 0}, 0);
}

TEST(ArrowLine, HeadsTakeTheirHeightsFromTheShaft)
{
    // The shaft search further down wants both radii of the shaft to be 0.1, although the bottom
    // one alone is set here. It therefore relies on the top radius being 0.1 as well.
    TGLArrowLine arrow(nullptr);
    arrow.SetHeight(2);
    arrow.SetBottomRadius(0.1f);
    arrow.SetTopArrowHeadRadius(0.4f);
    arrow.SetTopArrowHeadHeight(0.5f);
    arrow.SetBottomArrowHeadRadius(0.3f);
    arrow.SetBottomArrowHeadHeight(0.25f);
    // The parts to draw, the y range left for the side of the shaft, and the half extents that go
    // with them.
    struct Case {
        const char* name;
        TArrowLineParts parts;
        float shaftBottom, shaftTop;
        TVector extents;
    };
    // The whole arrow keeps its height of 2, from y = -1 to 1. A top head of 0.5 ends the shaft at
    // 1 - 0.5 = 0.5, and a bottom head of 0.25 starts it at -1 + 0.25 = -0.75. The extents take
    // the widest part that is drawn: 0.4 with the top head, 0.3 with the bottom head alone, 0.1
    // for the bare shaft.
    const Case cases[] = {
        {"top head", {alLine, alTopArrow}, -1, 0.5f, {0.4f, 1, 0.4f, 0}},
        {"both heads", {alLine, alTopArrow, alBottomArrow}, -0.75f, 0.5f, {0.4f, 1, 0.4f, 0}},
        {"bottom head", {alLine, alBottomArrow}, -0.75f, 1, {0.3f, 1, 0.3f, 0}},
        {"shaft only", {alLine}, -1, 1, {0.1f, 1, 0.1f, 0}},
    };
    // The ray at y = -0.6 at the end of the loop strikes the shaft in all four cases, as it passes
    // above the bottom head, which ends at -0.75.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrow.SetParts(c.parts);
        ExpectNear(arrow.UnscaledHalfExtents(), c.extents, 1e-6f);
        // The shaft's side spans exactly the part between the heads; a missing head leaves a
        // disk closing the shaft.
        bool sawShaft = false;
        int disks = 0;
        for (const TRevolvedPiece& p : arrow.Pieces()) {
            // The side of the shaft is picked out by its two equal radii. The exact comparison
            // needs the radii to reach the pieces unrounded.
            if (!p.Ring && p.R0 == 0.1f && p.R1 == 0.1f) {
                sawShaft = true;
                EXPECT_FLOAT_EQ(p.Y0, c.shaftBottom);
                EXPECT_FLOAT_EQ(p.Y1, c.shaftTop);
            }
            // The base ring of a head and a closing disk are both flat pieces, so they are counted
            // alike.
            disks += p.Ring ? 1 : 0;
        }
        // Without this check a list with no shaft in it would pass, since the two height checks
        // above would never run.
        EXPECT_TRUE(sawShaft);
        EXPECT_EQ(disks, 2) << "each end is closed by a head's base ring or a disk";
        // The side of the shaft is hit below any head.
        ExpectRayHit(arrow, {-5, -0.6f, 0, 1}, {1, 0, 0, 0}, true, {-0.1f, -0.6f, 0, 1}, {-1, 0, 0, 0});
    }

    // Half way up the top head its radius is half the head's: 0.2; the cone's outward normal
    // is (−h, r, 0)/|…| for a head of height h = 0.5 and radius r = 0.4.
    arrow.SetParts({alLine, alTopArrow});
    // For h = 0.5 and r = 0.4 the length is √0.41 = 0.64, so the normal comes to about (-0.78,
    // 0.62, 0).
    const float len = std::sqrt(0.5f * 0.5f + 0.4f * 0.4f);
    ExpectRayHit(arrow, {-5, 0.75f, 0, 1}, {1, 0, 0, 0}, true, {-0.2f, 0.75f, 0, 1},
                 {-0.5f / len, 0.4f / len, 0, 0});
    // The head's base ring faces down round the shaft.
    ExpectRayHit(arrow, {0.3f, -5, 0, 1}, {0, 1, 0, 0}, true, {0.3f, 0.5f, 0, 1}, {0, -1, 0, 0});
    // Heads without the line stand on full disks.
    arrow.SetParts({alTopArrow});
    // At x = 0.05 the ray runs where the shaft of radius 0.1 would be. A ring with a hole for the
    // shaft would let it through, so a hit at y = 0.5 shows that the base is closed to its centre.
    ExpectRayHit(arrow, {0.05f, -5, 0, 1}, {0, 1, 0, 0}, true, {0.05f, 0.5f, 0, 1}, {0, -1, 0, 0});
}

// Torus

TEST(Torus, GeometryLiesOnTheSurfaceWoundOutward)
{
    // Radii of 1 and 0.25 keep the arithmetic below simple: the centre line of the tube is the
    // unit circle in the plane z = 0.
    TGLTorus torus(nullptr);
    torus.SetMajorRadius(1);
    torus.SetMinorRadius(0.25f);
    torus.SetRings(12);
    torus.SetSides(8);
    // Whole, and cut with its angles given either way round.
    for (auto [start, stop] : std::vector<std::pair<float, float>>{{0, 360}, {30, 200}, {200, 30}}) {
        SCOPED_TRACE(testing::Message() << start << " to " << stop);
        // Swapping the two angles reverses the direction in which a plain loop from start to stop
        // would run, and that would turn the triangles inside out. The winding check below guards
        // against it.
        torus.SetStartAngle(start);
        torus.SetStopAngle(stop);
        const TPrimitiveGeometry g = torus.Geometry();
        // One strip for each of the 8 sides, running along the ring.
        ASSERT_EQ(g.size(), 8u);
        for (const TPrimitiveBatch& b : g) {
            EXPECT_EQ(b.Mode, GLenum(GL_TRIANGLE_STRIP));
            // 12 rings have 13 borders with two vertices each, which makes 26. A cut torus gives
            // the same number, so the rings are spread over the part that is drawn.
            ASSERT_EQ(b.Vertices.size(), 26u);
            for (const TPrimitiveVertex& v : b.Vertices) {
                const TAffineVector& p = v.Position;
                // The distance from the z axis, which is the axis of the torus.
                const float rho = std::hypot(p[0], p[1]);
                // (ρ − R)² + z² = r², the normal from the tube's centre line.
                EXPECT_NEAR((rho - 1) * (rho - 1) + p[2] * p[2], 0.0625f, 1e-5f);
                EXPECT_NEAR(V3Length(v.Normal), 1, 1e-5f);
                // Dividing by ρ moves the point onto the unit circle, which gives the centre of
                // the tube's cross-section there. This works only because the major radius is 1.
                const TAffineVector centre{p[0] / rho, p[1] / rho, 0};
                // From that centre to the surface is 0.25, so a factor of 4 gives a unit vector.
                // It also multiplies the rounding by 4, hence the wider tolerance.
                ExpectNear(V3Scale(V3Sub(p, centre), 4), v.Normal, 1e-4f);
            }
            // Every triangle of the strip (alternating order) turns counter-clockwise round the
            // outward normal.
            for (size_t i = 2; i < b.Vertices.size(); ++i) {
                const TAffineVector& a = b.Vertices[i - 2].Position;
                const TAffineVector& m = b.Vertices[i - 1].Position;
                const TAffineVector& c = b.Vertices[i].Position;
                TAffineVector n = V3Cross(V3Sub(m, a), V3Sub(c, a));
                // Every second triangle of a strip has its corners in the opposite order. The
                // first one, at i = 2, counts as even, so the odd ones are turned round before the
                // comparison.
                if (i % 2 == 1)
                    n = V3Negate(n);
                // The normal of one corner stands in for that of the flat triangle. The two differ
                // a little, so the sign alone is tested.
                EXPECT_GT(V3Dot(n, b.Vertices[i].Normal), 0) << "triangle " << i;
            }
        }
    }
    // 1 + 0.25 in the plane of the ring and 0.25 along the axis. The torus is still cut from the
    // last round of the loop, so a cut does not shrink the extents.
    ExpectNear(torus.UnscaledHalfExtents(), TVector{1.25f, 1.25f, 0.25f, 0}, 0);
}

TEST(Torus, RayHitsSolveTheQuartic)
{
    // A line can cross a torus up to four times, and the ray hit is the nearest crossing ahead of
    // its start. Rays close to a tangent are the hard ones, because two of the crossings then
    // almost coincide.
    TGLTorus torus(nullptr);
    torus.SetMajorRadius(1);
    torus.SetMinorRadius(0.25f);
    const float outer = 1.25f;
    // Rays along +x at height y in the torus's plane meet the outer circle first at
    // x = −√(1.25² − y²); rays along +x at height z above the plane meet the tube at
    // x = −(1 + √(0.25² − z²)).
    auto outerX = [&](double y) { return static_cast<float>(-std::sqrt(outer * outer - y * y)); };
    // Worked out in double: near z = 0.25 the difference is about 5e-7, of which float would keep
    // some two digits.
    auto tubeX = [](double z) { return static_cast<float>(-(1 + std::sqrt(0.0625 - z * z))); };
    // One millionth inside the tangent. The ray at nearY enters at x = -0.0016 and leaves at
    // 0.0016, and the one at nearZ meets the tube at about x = -1.0007. The partner rays in the
    // table lie one millionth outside and have to miss.
    const float nearY = outer - 1e-6f, nearZ = 0.25f - 1e-6f;
    const float x1 = outerX(nearY), x2 = tubeX(nearZ);
    // The normal is the hit point less the nearest point of the centre line, which is the hit
    // point divided by its distance from the axis, as the major radius is 1. So close to the
    // tangent it is almost +y, with x at about -0.0013.
    const TAffineVector n1 =
        V3Normalize({x1 - 1 * x1 / std::hypot(x1, nearY), nearY - nearY / std::hypot(x1, nearY), 0});
    // The tolerance is wide because of the grazing rays: there an error in y moves the hit about
    // 1.25 / 0.0016 = 790 times as far along x. The ray onto the top has a vector of length 2,
    // which must not shift its hit, and the one from inside the tube finds the wall where it
    // leaves, with the normal still outward.
    ExpectRayCases(torus,
                   {
                       {"through the middle of the tube",
                        {-5, 0, 0, 1},
                        {1, 0, 0, 0},
                        true,
                        {-1.25f, 0, 0, 1},
                        {-1, 0, 0, 0}},
                       {"onto the top", {1, 0, 5, 1}, {0, 0, -2, 0}, true, {1, 0, 0.25f, 1}, {0, 0, 1, 0}},
                       {"down the hole", {0, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
                       {"from inside the tube", {0, 1, 0, 1}, {0, 1, 0, 0}, true, {0, 1.25f, 0, 1}, {0, 1, 0, 0}},
                       {"grazing the outer equator",
                        {-5, nearY, 0, 1},
                        {1, 0, 0, 0},
                        true,
                        {x1, nearY, 0, 1},
                        V4MakeDirection(n1)},
                       {"just past the outer equator", {-5, outer + 1e-6f, 0, 1}, {1, 0, 0, 0}, false, {}, {}},
                       {"grazing the top",
                        {-5, 0, nearZ, 1},
                        {1, 0, 0, 0},
                        true,
                        {x2, 0, nearZ, 1},
                        V4MakeDirection(V3Normalize({x2 + 1, 0, nearZ}))},
                       {"just above the top", {-5, 0, 0.25f + 1e-6f, 1}, {1, 0, 0, 0}, false, {}, {}},
                   },
                   2e-4f);

    // Cut to the half with y ≥ 0: the other half is not there.
    torus.SetStopAngle(180);
    // Angles run from +x towards +y, so 0 to 180 keeps the half that holds (0, 1). The last ray
    // stays at y = -0.001 all the way, so its crossings of the full tube all lie on the cut side
    // and none of them counts.
    ExpectRayCases(torus,
                   {{"kept half", {0, 1, 5, 1}, {0, 0, -1, 0}, true, {0, 1, 0.25f, 1}, {0, 0, 1, 0}},
                    {"cut half", {0, -1, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
                    // Past the missing near side the ray meets the far side of the hole.
                    {"through the cut", {-5, -0.001f, 0, 1}, {1, 0, 0, 0}, false, {}, {}}});
}

TEST(Torus, RayHitFollowsTheObjectsPlacement)
{
    TGLTorus torus(nullptr);
    torus.SetMajorRadius(1);
    torus.SetMinorRadius(0.25f);
    // The expected values below are in world coordinates, so both the offset and the turn have to
    // be applied to the ray and then undone for the point and the normal.
    torus.Position()->AssignPoint(10, 0, 0);
    // Turned so that its axis lies along world x: the ring stands in the plane x = 10, and every
    // point one unit from that axis there is on the tube's centre line.
    torus.Direction()->AssignDirection(1, 0, 0);
    TVector point{}, normal{};
    // The ray runs parallel to the axis at a distance of 1, straight at the centre line, and meets
    // the tube 0.25 before it: x = 10 + 0.25.
    ASSERT_TRUE(torus.RayHit({20, 1, 0, 1}, {-1, 0, 0, 0}, &point, &normal));
    ExpectNear(point, TVector{10.25f, 1, 0, 1}, 1e-4f);
    ExpectNear(normal, TVector{1, 0, 0, 0}, 1e-4f);
    // The point and the normal are left out here; a caller that wants just the answer need not
    // supply them.
    EXPECT_FALSE(torus.RayHit({20, 0, 0, 1}, {-1, 0, 0, 0})) << "along the axis through the hole";
}

// Polygon

// The signed area of the triangles in the XY plane.
float SignedArea(const TPrimitiveBatch& b)
{
    float area = 0;
    // Takes the vertices three at a time as separate triangles, and the bound leaves out an
    // incomplete last group.
    for (size_t i = 0; i + 2 < b.Vertices.size(); i += 3) {
        const TAffineVector& a = b.Vertices[i].Position;
        const TAffineVector& m = b.Vertices[i + 1].Position;
        const TAffineVector& c = b.Vertices[i + 2].Position;
        // Half the z part of the cross product of two sides: positive for a counter-clockwise
        // triangle seen from +z, negative for a clockwise one. (0, 0), (1, 0), (0, 1) gives 0.5.
        area += 0.5f * ((m[0] - a[0]) * (c[1] - a[1]) - (m[1] - a[1]) * (c[0] - a[0]));
    }
    return area;
}

TEST(Polygon, ConcaveOutlineFillsItsAreaOnBothSides)
{
    TGLPolygon polygon(nullptr);
    // A U open at the top: 3 × 3 with a 1 × 2 notch, area 9 − 2 = 7.
    for (auto [x, y] :
         std::vector<std::pair<float, float>>{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})
        polygon.AddNode(x, y);
    const TPrimitiveGeometry g = polygon.Geometry();
    // The top comes first and the bottom second, which the checks below depend on.
    ASSERT_EQ(g.size(), 2u);
    // Fanning the outline out from a corner or taking its hull would not do for such a shape: the
    // hull alone has an area of 9.
    EXPECT_NEAR(SignedArea(g[0]), 7, 1e-5f) << "top, counter-clockwise from +z";
    EXPECT_NEAR(SignedArea(g[1]), -7, 1e-5f) << "bottom, the other way round";
    for (const TPrimitiveVertex& v : g[0].Vertices) {
        ExpectNear(v.Normal, TAffineVector{0, 0, 1}, 0);
        // Texture coordinates are the plain x and y, so here they run from 0 to 3 and not from 0
        // to 1.
        EXPECT_EQ(v.TexCoord, (TTexPoint{v.Position[0], v.Position[1]}));
    }
    ExpectNear(g[1].Vertices[0].Normal, TAffineVector{0, 0, -1}, 0);
    // The box is centred on the object's origin and not on the outline. It has to reach 3 both
    // ways to hold the corner (3, 3), although the shape is just 3 wide.
    ExpectNear(polygon.UnscaledHalfExtents(), TVector{3, 3, 0, 0}, 0);

    const TVector down{0, 0, -1, 0};
    // The notch covers x from 1 to 2 above y = 1, so (1.5, 2) is open and (1.5, 0.5) is filled.
    // Unlike the disk's, the normal depends on the side struck: from below it is -z.
    ExpectRayCases(polygon,
                   {
                       {"in the base", {1.5f, 0.5f, 2, 1}, down, true, {1.5f, 0.5f, 0, 1}, {0, 0, 1, 0}},
                       {"in an arm", {0.5f, 2.5f, 2, 1}, down, true, {0.5f, 2.5f, 0, 1}, {0, 0, 1, 0}},
                       {"in the notch", {1.5f, 2, 2, 1}, down, false, {}, {}},
                       {"outside", {4, 1, 2, 1}, down, false, {}, {}},
                       {"from below", {2.5f, 2.5f, -2, 1}, {0, 0, 1, 0}, true, {2.5f, 2.5f, 0, 1}, {0, 0, -1, 0}},
                   });
    // A part that is not drawn adds no batch, not even an empty one.
    polygon.SetParts({ppTop});
    EXPECT_EQ(polygon.Geometry().size(), 1u);
}

TEST(Polygon, SplineOutlinePassesThroughTheNodes)
{
    TGLPolygon polygon(nullptr);
    for (auto [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}})
        polygon.AddNode(x, y);
    // Taken before the division is set, as the count of the plain outline to compare with.
    const size_t straight = polygon.Geometry()[0].Vertices.size();
    polygon.SetDivision(5);
    const TPrimitiveGeometry g = polygon.Geometry();
    // 16 outline points make 14 triangles instead of 2.
    EXPECT_EQ(g[0].Vertices.size(), 14u * 3);
    EXPECT_EQ(straight, 2u * 3);
    // The curve has to give the node (2, 2) exactly, as the search below allows no tolerance.
    bool sawCorner = false;
    for (const TPrimitiveVertex& v : g[0].Vertices)
        sawCorner = sawCorner || (v.Position[0] == 2 && v.Position[1] == 2);
    EXPECT_TRUE(sawCorner);
    // The area under the curve is not worked out here; the sign is enough to show that the curved
    // outline keeps its direction.
    EXPECT_GT(SignedArea(g[0]), 0);
}

// Assign copies every setting of the shape (and of its bases).
template <class T>
void ExpectAssignCopies(const std::function<void(T&)>& configure, const std::function<void(const T&)>& check)
{
    // The target starts with the defaults, so a setting that Assign leaves out shows up only if
    // configure gives it some other value. Keep that in mind when adding one.
    T source(nullptr), target(nullptr);
    configure(source);
    target.Assign(&source);
    check(target);
}

TEST(NewShapes, AssignCopiesEverySetting)
{
    // Within a shape the numbers all differ from one another, so two settings copied into each
    // other's place are noticed as well. They are compared exactly, since a copy involves no
    // rounding.
    ExpectAssignCopies<TGLDisk>(
        [](TGLDisk& d) {
            d.SetInnerRadius(0.1f);
            d.SetOuterRadius(2);
            d.SetSlices(7);
            d.SetLoops(3);
            d.SetStartAngle(15);
            d.SetSweepAngle(100);
            d.SetNormalDirection(ndInside);
        },
        [](const TGLDisk& d) {
            EXPECT_EQ(d.InnerRadius(), 0.1f);
            EXPECT_EQ(d.OuterRadius(), 2);
            EXPECT_EQ(d.Slices(), 7);
            EXPECT_EQ(d.Loops(), 3);
            EXPECT_EQ(d.StartAngle(), 15);
            EXPECT_EQ(d.SweepAngle(), 100);
            EXPECT_EQ(d.NormalDirection(), ndInside);
        });
    ExpectAssignCopies<TGLAnnulus>(
        [](TGLAnnulus& a) {
            a.SetBottomRadius(2);
            a.SetTopRadius(3);
            a.SetBottomInnerRadius(1);
            a.SetTopInnerRadius(1.5f);
            a.SetHeight(4);
            a.SetParts({anTop});
        },
        [](const TGLAnnulus& a) {
            EXPECT_EQ(a.BottomRadius(), 2);
            EXPECT_EQ(a.TopRadius(), 3);
            EXPECT_EQ(a.BottomInnerRadius(), 1);
            EXPECT_EQ(a.TopInnerRadius(), 1.5f);
            EXPECT_EQ(a.Height(), 4);
            EXPECT_EQ(a.Parts(), TAnnulusParts{anTop});
        });
    // The bottom head alone is a set that shares nothing with the starting parts, and the bottom
    // radius is the shaft's own setting, beside those of the heads.
    ExpectAssignCopies<TGLArrowLine>(
        [](TGLArrowLine& a) {
            a.SetTopArrowHeadRadius(1);
            a.SetTopArrowHeadHeight(2);
            a.SetBottomArrowHeadRadius(3);
            a.SetBottomArrowHeadHeight(4);
            a.SetParts({alBottomArrow});
            a.SetBottomRadius(0.25f);
        },
        [](const TGLArrowLine& a) {
            EXPECT_EQ(a.TopArrowHeadRadius(), 1);
            EXPECT_EQ(a.TopArrowHeadHeight(), 2);
            EXPECT_EQ(a.BottomArrowHeadRadius(), 3);
            EXPECT_EQ(a.BottomArrowHeadHeight(), 4);
            EXPECT_EQ(a.Parts(), TArrowLineParts{alBottomArrow});
            EXPECT_EQ(a.BottomRadius(), 0.25f);
        });
    ExpectAssignCopies<TGLTorus>(
        [](TGLTorus& t) {
            t.SetMajorRadius(2);
            t.SetMinorRadius(0.5f);
            t.SetRings(5);
            t.SetSides(6);
            t.SetStartAngle(10);
            t.SetStopAngle(20);
        },
        [](const TGLTorus& t) {
            EXPECT_EQ(t.MajorRadius(), 2);
            EXPECT_EQ(t.MinorRadius(), 0.5f);
            EXPECT_EQ(t.Rings(), 5);
            EXPECT_EQ(t.Sides(), 6);
            EXPECT_EQ(t.StartAngle(), 10);
            EXPECT_EQ(t.StopAngle(), 20);
        });
    ExpectAssignCopies<TGLPolygon>(
        [](TGLPolygon& p) {
            p.AddNode(1, 2);
            p.AddNode(3, 4);
            p.SetParts({ppBottom});
            p.SetDivision(3);
        },
        [](const TGLPolygon& p) {
            // Checked first and fatal, because the lines below read the second node.
            ASSERT_EQ(p.Nodes()->Count(), 2);
            EXPECT_EQ(p.Nodes()->Items(1)->X(), 3);
            EXPECT_EQ(p.Nodes()->Items(1)->Y(), 4);
            EXPECT_EQ(p.Parts(), TPolygonParts{ppBottom});
            EXPECT_EQ(p.Division(), 3);
        });
}

// The distance from the axis (y for the annulus, z for the torus) of a silhouette vertex.
float AxisDistance(const TGLSilhouette& silhouette, int index, bool aroundY)
{
    // The index is an entry of the silhouette's index list, not a position in that list.
    const TVector& v = silhouette.Vertices()[index];
    return aroundY ? std::hypot(v[0], v[2]) : std::hypot(v[0], v[1]);
}

TEST(NewShapes, SilhouettesOfClosedSurfacesKeepTheirHoles)
{
    // Seen along its axis the torus's outline is its outer and its inner equator, and the
    // seams of the closed tube add nothing.
    TGLTorus torus(nullptr);
    // With 8 sides the mesh has an edge every 45 degrees round the tube, so both equators are rows
    // of edges and the outline can follow them exactly.
    torus.SetMajorRadius(1);
    torus.SetMinorRadius(0.25f);
    torus.SetRings(12);
    torus.SetSides(8);
    TGLSilhouetteParameters along;
    // A parallel outline is set by a direction and needs no eye point.
    along.Style = ssParallel;
    along.LightDirection = {0, 0, -1};
    const auto ring = torus.GenerateSilhouette(along);
    // Twelve edges for each equator, one for each ring.
    EXPECT_EQ(ring->EdgeCount(), 24);
    int inner = 0;
    for (int i = 0; i < ring->Indices().Count(); ++i) {
        const float d = AxisDistance(*ring, ring->Indices()[i], false);
        EXPECT_TRUE(std::fabs(d - 1.25f) < 1e-5f || std::fabs(d - 0.75f) < 1e-5f) << d;
        // Counts index entries and not edges. An edge has two ends, so twelve edges round the hole
        // give 24.
        inner += std::fabs(d - 0.75f) < 1e-5f ? 1 : 0;
        EXPECT_NEAR(ring->Vertices()[ring->Indices()[i]][2], 0, 1e-6f);
    }
    EXPECT_EQ(inner, 24) << "twelve edges round the hole";

    // From above, the annulus shows the outer rim of its top and, through the hole, the
    // inner rim of its bottom, where the inner wall (facing the axis) meets the bottom ring.
    TGLAnnulus annulus(nullptr);
    // The height stays at its default, which the checks below take to be 1, with the rims at y =
    // 0.5 and y = -0.5.
    annulus.SetBottomRadius(1);
    annulus.SetTopRadius(1);
    annulus.SetBottomInnerRadius(0.5f);
    annulus.SetTopInnerRadius(0.5f);
    annulus.SetSlices(10);
    TGLSilhouetteParameters above;
    above.SeenFrom = {0, 10, 0};
    const auto tube = annulus.GenerateSilhouette(above);
    // Ten slices give ten edges on each of two rims. The other two add nothing: at the inner rim
    // of the top both faces are turned to the eye, and at the outer rim of the bottom both are
    // turned away.
    ASSERT_EQ(tube->EdgeCount(), 20);
    for (int e = 0; e < tube->EdgeCount(); ++e) {
        // Edge e takes the entries 2e and 2e + 1; looking at its first end is enough to tell which
        // rim it is on.
        const int from = tube->Indices()[2 * e];
        const TVector& v = tube->Vertices()[from];
        const float d = AxisDistance(*tube, from, true);
        if (std::fabs(d - 1) < 1e-5f)
            EXPECT_NEAR(v[1], 0.5f, 1e-6f) << "the outer rim of the top";
        else
            EXPECT_NEAR(v[1], -0.5f, 1e-6f) << "the inner rim of the bottom";
    }
}

// Flat shapes show their rim from both sides, and nothing of their inside.
TEST(NewShapes, FlatShapesOutlineTheirRimFromEitherSide)
{
    struct Case {
        const char* name;
        float inner, sweep;
        int edges;
    };
    // With 12 slices the rim has 12 edges, and a hole adds 12 more. A sector keeps all 12, as the
    // slices are spread over its sweep, and gains one edge for each of its two straight sides: 12
    // + 2 = 14, or 24 + 2 = 26 with a hole.
    const Case cases[] = {
        {"whole disk", 0, 360, 12},
        {"ring", 0.5f, 360, 24},
        {"sector", 0, 90, 14},
        {"ring sector", 0.5f, 90, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLDisk disk(nullptr);
        disk.SetOuterRadius(1);
        disk.SetInnerRadius(c.inner);
        disk.SetSweepAngle(c.sweep);
        disk.SetSlices(12);
        // One eye above the disk and one below it. A flat shape has no second surface to form an
        // outline with, so its border has to count from both sides.
        for (float z : {5.0f, -5.0f}) {
            TGLSilhouetteParameters seen;
            seen.SeenFrom = {0.1f, 0.2f, z};
            const auto rim = disk.GenerateSilhouette(seen);
            EXPECT_EQ(rim->EdgeCount(), c.edges) << "seen from z = " << z;
            for (int i = 0; i < rim->Indices().Count(); ++i) {
                const float d = AxisDistance(*rim, rim->Indices()[i], false);
                // Allows the centre, where the straight sides of a sector meet, the outer rim and
                // the inner rim. A vertex at some distance in between would be an edge from inside
                // the shape.
                EXPECT_TRUE(d < 1e-6f || std::fabs(d - 1) < 1e-5f || std::fabs(d - c.inner) < 1e-5f) << d;
            }
        }
    }

    TGLPolygon polygon(nullptr);
    for (auto [x, y] :
         std::vector<std::pair<float, float>>{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})
        polygon.AddNode(x, y);
    for (float z : {5.0f, -5.0f}) {
        TGLSilhouetteParameters seen;
        // The eye is straight above or below the notch, where there is no surface. The eight sides
        // of the outline are still the whole result, without the edges between the triangles that
        // fill it.
        seen.SeenFrom = {1.5f, 1.5f, z};
        EXPECT_EQ(polygon.GenerateSilhouette(seen)->EdgeCount(), 8) << "seen from z = " << z;
    }
}

} // namespace
