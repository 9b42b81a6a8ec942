#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "GLConnectivity.h"
#include "GLGeomObjects.h"
#include "GLObjects.h"
#include "GLSilhouette.h"
#include "GLVectorFileObjects.h"
#include "support/Chunk3DSBuilder.h"
#include "support/TempFiles.h"

namespace {

TGLSilhouetteParameters Request(TGLSilhouetteStyle style, const TAffineVector& v, bool caps)
{
    TGLSilhouetteParameters p;
    p.Style = style;
    (style == ssOmni ? p.SeenFrom : p.LightDirection) = v;
    p.CappingRequired = caps;
    return p;
}

TGLSilhouetteParameters Omni(const TAffineVector& seenFrom, bool caps = false)
{
    return Request(ssOmni, seenFrom, caps);
}

TGLSilhouetteParameters Parallel(const TAffineVector& direction, bool caps = false)
{
    return Request(ssParallel, direction, caps);
}

// Viewpoints and light directions around the shapes below, one seeing a cylinder's side
// faces exactly edge-on.
const std::vector<TGLSilhouetteParameters> Views = {
    Omni({3, 1, 2}, true),          Omni({0, 5, 0.5f}, true),       Omni({-2, -3, 1}, true),
    Omni({0.3f, 0.1f, -4}, true),   Parallel({-1, -0.2f, 0}, true), Parallel({0, -1, 0}, true),
    Parallel({0.4f, 0.5f, 0.7f}, true),
};

std::string Describe(const TGLSilhouetteParameters& p)
{
    const TAffineVector& v = p.Style == ssOmni ? p.SeenFrom : p.LightDirection;
    return std::string(p.Style == ssOmni ? "seen from (" : "along (") + std::to_string(v[0]) + ", " +
           std::to_string(v[1]) + ", " + std::to_string(v[2]) + ")";
}

TAffineVector Corner(const TGLSilhouette& s, int index) { return V3Make(s.Vertices()[index]); }

// Unit vector from a point on the shape towards the viewer.
TAffineVector TowardsViewer(const TGLSilhouetteParameters& p, const TAffineVector& at)
{
    return V3Normalize(p.Style == ssOmni ? V3Sub(p.SeenFrom, at) : V3Negate(p.LightDirection));
}

// Every vertex starts exactly one edge and ends exactly one, and walking the edges from the
// first one comes back to it through all of them: one closed loop.
void ExpectOneClosedLoop(const TGLSilhouette& s)
{
    ASSERT_GT(s.EdgeCount(), 2);
    std::map<int, int> next, ends;
    for (int e = 0; e < s.EdgeCount(); ++e) {
        const int from = s.Indices()[2 * e], to = s.Indices()[2 * e + 1];
        ASSERT_NE(from, to);
        ASSERT_TRUE(next.emplace(from, to).second) << "vertex " << from << " starts two edges";
        ASSERT_TRUE(ends.emplace(to, from).second) << "vertex " << to << " ends two edges";
    }
    ASSERT_EQ(next.size(), ends.size());
    int steps = 0;
    int at = s.Indices()[0];
    do {
        ASSERT_TRUE(next.count(at)) << "the loop breaks at vertex " << at;
        at = next[at];
        ++steps;
    } while (at != s.Indices()[0] && steps <= s.EdgeCount());
    EXPECT_EQ(steps, s.EdgeCount()) << "the edges form more than one loop";
}

// For a convex shape the plane through each outline edge and the viewer touches the shape
// without cutting it: the faces beside the edge look one towards the viewer and one away.
// The shape lies on the left of the edge as the viewer sees it (the loop runs
// counter-clockwise), within tolerance of the polygon the outline is cut from.
void ExpectSupportingEdges(const TGLSilhouette& s, const std::vector<TAffineVector>& shape, float tolerance)
{
    const TGLSilhouetteParameters& p = s.Parameters();
    for (int e = 0; e < s.EdgeCount(); ++e) {
        const TAffineVector a = Corner(s, s.Indices()[2 * e]), b = Corner(s, s.Indices()[2 * e + 1]);
        const TAffineVector normal = V3Normalize(V3Cross(V3Sub(b, a), TowardsViewer(p, a)));
        float worst = -1e30f;
        for (const TAffineVector& point : shape)
            worst = std::max(worst, V3Dot(normal, V3Sub(point, a)));
        EXPECT_LE(worst, tolerance) << "edge " << e << " cuts the shape";
    }
}

// Caps wind counter-clockwise seen from the viewer.
void ExpectCapsFaceTheViewer(const TGLSilhouette& s)
{
    for (int c = 0; c < s.CapCount(); ++c) {
        const TAffineVector a = Corner(s, s.CapIndices()[3 * c]), b = Corner(s, s.CapIndices()[3 * c + 1]),
                            d = Corner(s, s.CapIndices()[3 * c + 2]);
        const TAffineVector n = V3Cross(V3Sub(b, a), V3Sub(d, a));
        EXPECT_GT(V3Dot(n, TowardsViewer(s.Parameters(), a)), 0) << "cap " << c;
    }
}

// Points on a solid of revolution about Y from radius r0 at y0 to r1 at y1, end discs
// included.
std::vector<TAffineVector> SolidOfRevolution(float r0, float y0, float r1, float y1)
{
    std::vector<TAffineVector> points;
    for (int i = 0; i <= 8; ++i) {
        const float t = i / 8.0f, r = r0 + (r1 - r0) * t, y = y0 + (y1 - y0) * t;
        for (int k = 0; k < 90; ++k) {
            const float a = DegreesToRadians(4.0f * k);
            for (float f : {1.0f, 0.5f, 0.0f})
                points.push_back({f * r * std::sin(a), y, f * r * std::cos(a)});
        }
    }
    return points;
}

// How far the chords of a ring of n points lie inside the circle of radius r.
float Sagitta(float r, int n) { return r * (1 - std::cos(DegreesToRadians(180.0f / n))) + 1e-4f; }

} // namespace

TEST(Silhouette, PlaneGivesItsFourCornersAndEdgesAndCapsOnRequest)
{
    TGLPlane plane(nullptr);
    plane.SetWidth(4);
    plane.SetHeight(2);
    const std::vector<TVector> corners = {{2, 1, 0, 1}, {2, -1, 0, 1}, {-2, -1, 0, 1}, {-2, 1, 0, 1}};
    const std::vector<int> edges = {0, 1, 1, 2, 2, 3, 3, 0};
    struct Case {
        TGLSilhouetteParameters parameters;
        std::vector<int> caps;
    };
    for (const Case& c : {Case{Omni({0, 0, 5}), {}}, Case{Omni({1, 2, -3}, true), {0, 1, 2, 2, 3, 0}},
                          Case{Parallel({0, 0, -1}, true), {0, 1, 2, 2, 3, 0}}, Case{Parallel({1, 0, 0}), {}}}) {
        SCOPED_TRACE(Describe(c.parameters));
        const std::unique_ptr<TGLSilhouette> s = plane.GenerateSilhouette(c.parameters);
        ASSERT_EQ(s->Vertices().Count(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s->Vertices()[i], corners[static_cast<size_t>(i)]) << "vertex " << i;
        EXPECT_EQ(std::vector<int>(s->Indices().List(), s->Indices().List() + s->Indices().Count()), edges);
        EXPECT_EQ(std::vector<int>(s->CapIndices().List(), s->CapIndices().List() + s->CapIndices().Count()),
                  c.caps);
        EXPECT_EQ(s->Parameters().Style, c.parameters.Style);
    }
}

TEST(Silhouette, ObjectsWithoutAShapeGiveAnEmptyOne)
{
    TGLDummyCube cube(nullptr);
    const std::unique_ptr<TGLSilhouette> s = cube.GenerateSilhouette(Omni({1, 2, 3}, true));
    EXPECT_EQ(s->Vertices().Count(), 0);
    EXPECT_EQ(s->EdgeCount(), 0);
    EXPECT_EQ(s->CapCount(), 0);
}

TEST(Silhouette, SphereRingLiesOnTheGreatCirclePerpendicularToTheView)
{
    TGLSphere sphere(nullptr);
    sphere.SetRadius(1.5f);
    sphere.SetStacks(12);
    sphere.SetSlices(20);
    for (const TGLSilhouetteParameters& p : Views) {
        SCOPED_TRACE(Describe(p));
        const std::unique_ptr<TGLSilhouette> s = sphere.GenerateSilhouette(p);
        ASSERT_EQ(s->Vertices().Count(), 20);
        const TAffineVector view = TowardsViewer(p, {0, 0, 0});
        for (int i = 0; i < 20; ++i) {
            EXPECT_NEAR(V3Length(Corner(*s, i)), 1.5f, 1e-5);
            EXPECT_NEAR(V3Dot(Corner(*s, i), view), 0, 1e-5);
        }
        ExpectOneClosedLoop(*s);
        ExpectCapsFaceTheViewer(*s);
        EXPECT_EQ(s->CapCount(), 18);
        if (p.Style == ssParallel) {
            std::vector<TAffineVector> surface;
            for (int i = -9; i <= 9; ++i)
                for (int k = 0; k < 36; ++k)
                    surface.push_back(V3Scale(
                        {std::cos(DegreesToRadians(10.0f * i)) * std::sin(DegreesToRadians(10.0f * k)),
                         std::sin(DegreesToRadians(10.0f * i)),
                         std::cos(DegreesToRadians(10.0f * i)) * std::cos(DegreesToRadians(10.0f * k))},
                        1.5f));
            ExpectSupportingEdges(*s, surface, Sagitta(1.5f, 20));
        }
    }
    // From its own centre a sphere has no outline.
    EXPECT_EQ(sphere.GenerateSilhouette(Omni({0, 0, 0}, true))->EdgeCount(), 0);
}

TEST(Silhouette, CylindersAndConesGiveTheOutlineOfTheirStraightShape)
{
    struct Case {
        const char* name;
        std::unique_ptr<TGLCylinderBase> shape;
        float r0, y0, r1, y1;
        int slices;
    };
    std::vector<Case> cases;
    auto cylinder = [](float bottom, float top, TCylinderAlignment alignment, int slices) {
        auto c = std::make_unique<TGLCylinder>(nullptr);
        c->SetBottomRadius(bottom);
        c->SetTopRadius(top);
        c->SetHeight(2);
        c->SetAlignment(alignment);
        c->SetSlices(slices);
        return c;
    };
    cases.push_back({"cylinder", cylinder(0.5f, 0.5f, caCenter, 16), 0.5f, -1, 0.5f, 1, 16});
    cases.push_back({"truncated cone standing on its base", cylinder(0.8f, 0.3f, caBottom, 12), 0.8f, 0, 0.3f, 2, 12});
    cases.push_back({"cylinder hanging from its top", cylinder(0.5f, 0.5f, caTop, 16), 0.5f, -2, 0.5f, 0, 16});
    // Fewer than 5 slices are built with 5.
    cases.push_back({"cylinder of 3 slices", cylinder(0.5f, 0.5f, caCenter, 3), 0.5f, -1, 0.5f, 1, 5});
    auto cone = std::make_unique<TGLCone>(nullptr);
    cone->SetBottomRadius(0.7f);
    cone->SetHeight(1.5f);
    cases.push_back({"cone", std::move(cone), 0.7f, -0.75f, 0, 0.75f, 16});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TAffineVector> surface = SolidOfRevolution(c.r0, c.y0, c.r1, c.y1);
        for (const TGLSilhouetteParameters& p : Views) {
            SCOPED_TRACE(Describe(p));
            const std::unique_ptr<TGLSilhouette> s = c.shape->GenerateSilhouette(p);
            ExpectOneClosedLoop(*s);
            ExpectSupportingEdges(*s, surface, Sagitta(std::max(c.r0, c.r1), c.slices));
            ExpectCapsFaceTheViewer(*s);
            for (int i = 0; i < s->Vertices().Count(); ++i) {
                const float y = Corner(*s, i)[1];
                EXPECT_TRUE(y == c.y0 || y == c.y1) << "vertex " << i << " at y = " << y;
            }
        }
    }
}

TEST(Silhouette, CubeOutlineGoesThroughItsFaces)
{
    TGLCube cube(nullptr);
    cube.SetCubeWidth(2);
    cube.SetCubeHeight(1);
    cube.SetCubeDepth(3);
    std::vector<TAffineVector> box;
    for (int i = 0; i < 8; ++i)
        box.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 0.5f : -0.5f, i & 4 ? 1.5f : -1.5f});
    for (const TGLSilhouetteParameters& p : Views) {
        SCOPED_TRACE(Describe(p));
        const std::unique_ptr<TGLSilhouette> s = cube.GenerateSilhouette(p);
        ExpectOneClosedLoop(*s);
        ExpectSupportingEdges(*s, box, 1e-5f);
        ExpectCapsFaceTheViewer(*s);
    }
    // Seen from above the front, a closed cube shows the rims of its top and front; without
    // the front face the top's open edge takes the front's place.
    const TGLSilhouetteParameters aboveFront = Omni({0, 5, 10});
    EXPECT_EQ(cube.GenerateSilhouette(aboveFront)->EdgeCount(), 6);
    cube.SetParts({cpBack, cpLeft, cpRight, cpTop, cpBottom});
    const std::unique_ptr<TGLSilhouette> open = cube.GenerateSilhouette(aboveFront);
    ExpectOneClosedLoop(*open);
    EXPECT_EQ(open->EdgeCount(), 4);
    for (int i = 0; i < open->Vertices().Count(); ++i)
        EXPECT_FLOAT_EQ(Corner(*open, i)[1], 0.5f);
}
