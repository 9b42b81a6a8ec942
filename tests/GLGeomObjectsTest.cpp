#include <gtest/gtest.h>

#include <cmath>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "Platform/SysUtils.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

namespace {

const float kSin45 = std::sin(static_cast<float>(M_PI) / 4);

// Sphere.

TEST(Sphere, DefaultIsSixteenStripsFromPoleToPole)
{
    TGLSphere sphere(nullptr);
    const TPrimitiveGeometry g = sphere.Geometry();
    ASSERT_EQ(g.size(), 16u);
    for (size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "strip " << i);
        EXPECT_EQ(g[i].Mode, GLenum(GL_TRIANGLE_STRIP));
        ASSERT_EQ(g[i].Vertices.size(), 34u);
        for (size_t k = 0; k < g[i].Vertices.size(); ++k) {
            const TPrimitiveVertex& v = g[i].Vertices[k];
            EXPECT_NEAR(V3Length(v.Position), 1, 1e-5f);
            ExpectNear(v.Normal, v.Position, 1e-6f);
            // Texture u runs round the sphere, v from the top (1) to the bottom (0).
            EXPECT_NEAR(v.TexCoord[0], static_cast<float>(k / 2) / 16, 1e-6f);
            EXPECT_NEAR(v.TexCoord[1], 1 - static_cast<float>(i + k % 2) / 16, 1e-6f);
            const float latitude = std::asin(std::min(1.0f, v.Position[1]));
            EXPECT_NEAR(latitude, static_cast<float>(M_PI) / 2 - static_cast<float>(i + k % 2) * static_cast<float>(M_PI) / 16,
                        1e-3f);
        }
    }
    // After the radius scale the first vertex is the north pole and the last the south pole.
    ExpectNear(V3Scale(g.front().Vertices.front().Position, sphere.Radius()), TAffineVector{0, 0.5f, 0}, 1e-6f);
    ExpectNear(V3Scale(g.back().Vertices.back().Position, sphere.Radius()), TAffineVector{0, -0.5f, 0}, 1e-6f);
    // Longitude 0 is on +Z and rises towards +X.
    ExpectNear(g[8].Vertices[0].Position, TAffineVector{0, 0, 1}, 1e-6f);
    EXPECT_GT(g[8].Vertices[2].Position[0], 0);
}

TEST(Sphere, InsideNegatesTheNormalsOnly)
{
    TGLSphere outside(nullptr), inside(nullptr);
    inside.SetNormalDirection(ndInside);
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
            ASSERT_EQ(v.size(), 18u);
            const float rimY = std::sin(f.phi * static_cast<float>(M_PI) / 180);
            ExpectNear(v[0].Position, TAffineVector{0, f.type == ctFlat ? rimY : 0, 0}, 1e-6f);
            ExpectNear(v[0].Normal, TAffineVector{0, f.up * sign, 0}, 0);
            EXPECT_EQ(v[0].TexCoord, (TTexPoint{0.5f, 0.5f}));
            for (size_t k = 1; k < v.size(); ++k) {
                EXPECT_NEAR(v[k].Position[1], rimY, 1e-5f);
                EXPECT_NEAR(V3Length(v[k].Position), 1, 1e-5f);
                const float theta = std::atan2(v[k].Position[0], v[k].Position[2]);
                EXPECT_NEAR(v[k].TexCoord[0], std::sin(theta) * 0.5f + 0.5f, 1e-5f);
                EXPECT_NEAR(v[k].TexCoord[1], std::cos(theta) * 0.5f + 0.5f, 1e-5f);
                if (f.type == ctFlat) {
                    ExpectNear(v[k].Normal, TAffineVector{0, f.up * sign, 0}, 0);
                } else {
                    // The cone to the centre: normals across the rim ray, away from the body.
                    EXPECT_NEAR(V3Dot(v[k].Normal, v[k].Position), 0, 1e-5f);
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
    EXPECT_THROW(sphere.SetStart(120), EAssertionFailed);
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
    ExpectNear(point, TVector{0, 0, -9, 1}, 1e-5f, 4);
    EXPECT_NEAR(normal[2], 1, 1e-5f);
    EXPECT_NEAR(normal[3], 0, 1e-6f);

    ASSERT_TRUE(sphere.RayHit({0, 0.5f, -20, 1}, {0, 0, 1, 0}, &point, &normal));
    EXPECT_LT(point[2], -10);
    EXPECT_NEAR(V3Distance(V3Make(point), TAffineVector{0, 0, -10}), 1, 1e-5f);
    EXPECT_LT(normal[2], 0);

    EXPECT_FALSE(sphere.RayHit({0, 1.5f, 0, 1}, {0, 0, -1, 0}));
    EXPECT_FALSE(sphere.RayHit({0, 0, 0, 1}, {0, 0, 1, 0}));
    ExpectNear(sphere.UnscaledHalfExtents(), TVector{2, 2, 2, 0}, 0, 4);
}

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

// Cone and cylinder.

TEST(CylinderBase, SettersAndExtents)
{
    TGLCylinder cylinder(nullptr);
    cylinder.SetLoops(3);
    cylinder.SetLoops(0);
    cylinder.SetLoops(-2);
    EXPECT_EQ(cylinder.Loops(), 3);
    cylinder.SetSlices(0);
    EXPECT_EQ(cylinder.Slices(), 0) << "stored as written";

    cylinder.SetBottomRadius(-0.75f);
    cylinder.SetTopRadius(0.25f);
    cylinder.SetHeight(3);
    for (TCylinderAlignment a : {caCenter, caTop, caBottom}) {
        cylinder.SetAlignment(a);
        ExpectNear(cylinder.UnscaledHalfExtents(), TVector{0.75f, 1.5f, 0.75f, 0}, 0, 4);
    }
    TGLCone cone(nullptr);
    cone.SetBottomRadius(-2);
    cone.SetHeight(5);
    ExpectNear(cone.UnscaledHalfExtents(), TVector{2, 2.5f, 2, 0}, 0, 4);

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
    ExpectSettersSignal<TGLCone>({
        {"Parts", [](TGLCone& c) { c.SetParts({coSides, coBottom}); }, [](TGLCone& c) { c.SetParts({coSides}); }},
    });
}

TEST(CylinderBase, AssignCopiesTheShape)
{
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

    TGLCone cone(nullptr), coneCopy(nullptr);
    cone.SetParts({coBottom});
    cone.SetHeight(3);
    coneCopy.Assign(&cone);
    EXPECT_EQ(coneCopy.Parts(), TConeParts{coBottom});
    EXPECT_EQ(coneCopy.Height(), 3);
}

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
    for (const CylinderHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCylinder cylinder(nullptr);
        cylinder.Position()->AssignPoint(5, 0, 0);
        cylinder.SetBottomRadius(1);
        cylinder.SetTopRadius(c.topRadius);
        cylinder.SetHeight(2);
        cylinder.SetAlignment(c.alignment);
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
    cylinder.SetAlignment(caBottom);
    cylinder.Up()->AssignDirection(1, 0, 0);
    ExpectRayHit(cylinder, {10, 0, 0, 1}, {-1, 0, 0, 0}, true, {4, 0, 0, 1}, {1, 0, 0, 0});
    ExpectRayHit(cylinder, {2, 10, 0, 1}, {0, -1, 0, 0}, true, {2, 1, 0, 1}, {0, 1, 0, 0});
    ExpectRayHit(cylinder, {-2, 10, 0, 1}, {0, -1, 0, 0}, false, {}, {});
}

// Frustrum.

TEST(Frustrum, DefaultShapeAndNormals)
{
    TGLFrustrum frustrum(nullptr);
    const TPrimitiveGeometry g = frustrum.Geometry();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].Vertices.size(), 24u);
    ExpectQuadsWoundAroundNormals(g[0], 1);
    for (const TPrimitiveVertex& v : g[0].Vertices) {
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
    for (size_t f = 0; f < 6; ++f)
        ExpectNear(g[0].Vertices[f * 4].Normal, normals[f], 1e-6f);
}

TEST(Frustrum, SlantedFacesLieOnTheFullPyramid)
{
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
        frustrum.SetApexHeight(c.apex);
        frustrum.SetHeight(c.height);
        frustrum.SetBaseWidth(c.width);
        frustrum.SetBaseDepth(c.depth);
        frustrum.SetNormalDirection(c.direction);
        const TPrimitiveBatch quads = frustrum.Geometry().at(0);
        const bool full = c.height == c.apex;
        ASSERT_EQ(quads.Vertices.size(), full ? 20u : 24u);
        // Full pyramids have degenerate top edges; their quads are checked through the apex.
        if (!full)
            ExpectQuadsWoundAroundNormals(quads, c.direction == ndInside ? -1.0f : 1.0f);
        const TAffineVector apex{0, c.apex, 0};
        for (size_t f = 0; f < 4; ++f) {
            const TAffineVector n = quads.Vertices[f * 4].Normal;
            for (size_t k = 0; k < 4; ++k) {
                const TAffineVector& p = quads.Vertices[f * 4 + k].Position;
                EXPECT_NEAR(V3Dot(V3Sub(apex, p), n), 0, 1e-5f) << "face " << f << " corner " << k;
                if (full && p[1] != 0)
                    ExpectNear(p, apex, 1e-6f);
            }
        }
    }
}

TEST(Frustrum, LengthSettersKeepTheInvariants)
{
    TGLFrustrum frustrum(nullptr);
    frustrum.SetHeight(2);
    EXPECT_EQ(frustrum.Height(), 2);
    EXPECT_EQ(frustrum.ApexHeight(), 2);
    frustrum.SetApexHeight(0.5f);
    EXPECT_EQ(frustrum.ApexHeight(), 0.5f);
    EXPECT_EQ(frustrum.Height(), 0.5f);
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
    frustrum.SetApexHeight(0);
    EXPECT_EQ(frustrum.Height(), 0);
    for (const TAffineVector& p : AllPositions(frustrum.Geometry()))
        for (float c : p)
            EXPECT_TRUE(std::isfinite(c));
}

TEST(Frustrum, PartsAndNormalDirection)
{
    TGLFrustrum frustrum(nullptr);
    frustrum.SetParts({fpBottom});
    const TPrimitiveBatch outside = frustrum.Geometry().at(0);
    frustrum.SetNormalDirection(ndInside);
    const TPrimitiveBatch inside = frustrum.Geometry().at(0);
    ASSERT_EQ(outside.Vertices.size(), 4u);
    ASSERT_EQ(inside.Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outside.Vertices[i].Normal, (TAffineVector{0, -1, 0}));
        EXPECT_EQ(inside.Vertices[i].Normal, (TAffineVector{0, 1, 0}));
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
    const TVector e = frustrum.UnscaledHalfExtents();
    EXPECT_EQ(e[3], 0);
    for (const TAffineVector& p : AllPositions(frustrum.Geometry()))
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::fabs(p[axis]), e[axis]) << "axis " << axis;
    EXPECT_TRUE(frustrum.ContainsPoint({0, 5.5f, 0, 1}));
}

TEST(Frustrum, SizeIsStreamedTogetherOnlyWhenNotDefault)
{
    TGLFrustrum frustrum(nullptr);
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
    EXPECT_THROW(target.ReadBinaryProperties({{"FrustrumSize", std::vector<uint8_t>(12, 0)}}), EReadError);
    EXPECT_EQ(target.ApexHeight(), 1);
}

TEST(Frustrum, AssignCopiesLengthsPartsAndDirection)
{
    TGLFrustrum source(nullptr), target(nullptr);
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
    for (const char* name : {"TGLSphere", "TGLCone", "TGLCylinder", "TGLFrustrum"}) {
        const TGLSceneObjectClass cls = FindSceneObjectClass(name);
        ASSERT_TRUE(cls) << name;
        EXPECT_EQ(cls(nullptr)->ClassName(), name);
    }
}

} // namespace
