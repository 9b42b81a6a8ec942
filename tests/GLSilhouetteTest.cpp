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
#include "support/DemoDataSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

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

// How far the chords of a ring of n points lie inside the circle of radius r, with a little
// room for rounding.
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

namespace {

using TPositionPair = std::pair<TAffineVector, TAffineVector>;

TPositionPair Unordered(const TAffineVector& a, const TAffineVector& b)
{
    return a < b ? TPositionPair{a, b} : TPositionPair{b, a};
}

// The outline of a closed triangle soup found the slow way: every edge of every triangle
// filed by the positions of its ends, and each triangle judged by its own corner plane.
// A triangle seen almost edge-on may be judged either way, and so may its edges.
struct TSlowOutline {
    std::map<TPositionPair, std::vector<int>> trianglesOfEdge;
    std::vector<int> facing; // 1 towards, -1 away, 0 too close to call
    const TAffineVectorList& corners;

    TSlowOutline(const TAffineVectorList& triangles, const TGLSilhouetteParameters& p) : corners(triangles)
    {
        for (int t = 0; t < triangles.Count() / 3; ++t) {
            const TAffineVector &a = triangles[3 * t], &b = triangles[3 * t + 1], &c = triangles[3 * t + 2];
            const TAffineVector n = V3Cross(V3Sub(b, a), V3Sub(c, a));
            if (V3Length(n) == 0) {
                facing.push_back(0);
                continue;
            }
            const float value = V3Dot(V3Normalize(n), TowardsViewer(p, a));
            facing.push_back(std::fabs(value) < 1e-4f ? 0 : value > 0 ? 1 : -1);
            for (int k = 0; k < 3; ++k)
                trianglesOfEdge[Unordered(triangles[3 * t + k], triangles[3 * t + (k + 1) % 3])].push_back(t);
        }
    }

    // Whether the triangle has the corner from followed by the corner to.
    bool Runs(int t, const TAffineVector& from, const TAffineVector& to) const
    {
        for (int k = 0; k < 3; ++k)
            if (corners[3 * t + k] == from && corners[3 * t + (k + 1) % 3] == to)
                return true;
        return false;
    }
};

// Every outline edge lies between a triangle that looks towards the viewer and one that
// looks away and runs as in the first; every such edge of the soup is in the outline once;
// and the outline is made of closed loops.
void ExpectOutlineOfClosedSoup(const TGLSilhouette& s, const TAffineVectorList& triangles)
{
    const TSlowOutline slow(triangles, s.Parameters());
    std::map<TPositionPair, int> outline;
    std::map<TAffineVector, int> balance;
    for (int e = 0; e < s.EdgeCount(); ++e) {
        const TAffineVector from = Corner(s, s.Indices()[2 * e]), to = Corner(s, s.Indices()[2 * e + 1]);
        ++outline[Unordered(from, to)];
        ++balance[from];
        --balance[to];
        const auto found = slow.trianglesOfEdge.find(Unordered(from, to));
        ASSERT_NE(found, slow.trianglesOfEdge.end()) << "edge " << e << " is no edge of the soup";
        ASSERT_EQ(found->second.size(), 2u) << "the soup is not closed at edge " << e;
        const int t0 = found->second[0], t1 = found->second[1];
        if (slow.facing[static_cast<size_t>(t0)] == 0 || slow.facing[static_cast<size_t>(t1)] == 0)
            continue;
        ASSERT_NE(slow.facing[static_cast<size_t>(t0)], slow.facing[static_cast<size_t>(t1)])
            << "edge " << e << " lies between triangles that look the same way";
        const int towards = slow.facing[static_cast<size_t>(t0)] > 0 ? t0 : t1;
        EXPECT_TRUE(slow.Runs(towards, from, to)) << "edge " << e << " runs against the triangle that shows it";
    }
    int expected = 0;
    for (const auto& [edge, faces] : slow.trianglesOfEdge) {
        ASSERT_EQ(faces.size(), 2u) << "the soup is not closed";
        const int f0 = slow.facing[static_cast<size_t>(faces[0])], f1 = slow.facing[static_cast<size_t>(faces[1])];
        const auto found = outline.find(edge);
        EXPECT_LE(found == outline.end() ? 0 : found->second, 1) << "an edge is in the outline twice";
        if (f0 == 0 || f1 == 0 || f0 == f1)
            continue;
        ++expected;
        EXPECT_NE(found, outline.end()) << "an edge between a shown and a hidden triangle is missing";
    }
    EXPECT_GT(expected, 0);
    for (const auto& [vertex, count] : balance)
        ASSERT_EQ(count, 0) << "the outline does not close at a vertex";
}

// Twelve triangles of a unit box, four corners per face as a quad strip would give them,
// each face with vertices of its own.
std::unique_ptr<TAffineVectorList> BoxTriangles()
{
    auto triangles = std::make_unique<TAffineVectorList>();
    const std::vector<std::array<TAffineVector, 4>> faces = {
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}}, {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}};
    for (const auto& q : faces) {
        triangles->Add(q[0], q[1], q[2]);
        triangles->Add(q[0], q[2], q[3]);
    }
    return triangles;
}

const std::vector<TGLSilhouetteParameters> MeshViews = {
    Omni({300, 120, 200}, true), Omni({-40, 90, -250}, true), Omni({5, 400, 30}, true),
    Parallel({-1, -0.3f, -0.2f}, true), Parallel({0.2f, -1, 0.6f}, true),
};

} // namespace

TEST(Connectivity, SharedEdgesJoinFacesWhoseVerticesMeetAtTheSamePosition)
{
    const std::unique_ptr<TAffineVectorList> box = BoxTriangles();
    const std::unique_ptr<TConnectivity> c = ConnectivityFromFaces(*box, 3);
    EXPECT_EQ(c->VertexCount(), 8);
    EXPECT_EQ(c->FaceCount(), 12);
    EXPECT_EQ(c->EdgeCount(), 18);
    EXPECT_EQ(c->OpenEdgeCount(), 0);
    for (const TGLSilhouetteParameters& p :
         {Omni({2, 3, 4}, true), Omni({0.5f, 0.5f, -3}), Parallel({1, 0.1f, 0.2f}, true)}) {
        SCOPED_TRACE(Describe(p));
        TGLSilhouette s(p);
        c->AddSilhouette(p, s);
        ExpectOutlineOfClosedSoup(s, *box);
        ExpectOneClosedLoop(s);
        ExpectCapsFaceTheViewer(s);
    }
    // A face of zero area joins nothing.
    TAffineVectorList flat;
    flat.Add({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(ConnectivityFromFaces(flat, 3)->FaceCount(), 0);
}

TEST(MeshSilhouette, DemoSkeletonOutlineSeparatesShownFromHiddenTriangles)
{
    TTempDir dir;
    const std::string skeleton = GenerateSkeletonFile(dir.Path());
    ASSERT_FALSE(skeleton.empty()) << "make-data did not run; is it built next to the tests?";
    TGLFreeForm mesh(nullptr);
    mesh.LoadFromFile(skeleton);
    const std::unique_ptr<TAffineVectorList> triangles = mesh.MeshObjects()->ExtractTriangles();
    ASSERT_GT(triangles->Count(), 0);
    EXPECT_EQ(ConnectivityFromFaces(*triangles, 3)->OpenEdgeCount(), 0);
    for (const TGLSilhouetteParameters& p : MeshViews) {
        SCOPED_TRACE(Describe(p));
        const std::unique_ptr<TGLSilhouette> s = mesh.GenerateSilhouette(p);
        ExpectOutlineOfClosedSoup(*s, *triangles);
        ExpectCapsFaceTheViewer(*s);
    }
}

TEST(MeshSilhouette, AGivenConnectivityServesInsteadOfTheMeshObjects)
{
    TGLFreeForm mesh(nullptr);
    auto* object = new TMeshObject(mesh.MeshObjects());
    object->Vertices()->Assign(BoxTriangles().get());
    const TGLSilhouetteParameters p = Omni({2, 3, 4});
    EXPECT_EQ(mesh.GenerateSilhouette(p)->EdgeCount(), 6);

    TAffineVectorList tetrahedron;
    const TAffineVector a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1};
    tetrahedron.Add(a, c, b);
    tetrahedron.Add(a, b, d);
    tetrahedron.Add(a, d, c);
    tetrahedron.Add(b, c, d);
    mesh.SetConnectivity(ConnectivityFromFaces(tetrahedron, 3));
    const std::unique_ptr<TGLSilhouette> s = mesh.GenerateSilhouette(p);
    ExpectOutlineOfClosedSoup(*s, tetrahedron);
    EXPECT_EQ(s->EdgeCount(), 3);
}
