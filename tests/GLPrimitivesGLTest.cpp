// The points, lines, disk, annulus, arrow line, torus, polygon and dodecahedron drawn for
// real: what reaches OpenGL, the state they leave, and where their pixels show.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLPolyhedron.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "support/Expectations.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

using NewPrimitiveEmitGL = FeedbackGL;

// Each shape is drawn in feedback mode, where OpenGL hands back the transformed vertices instead
// of pixels. They are judged by a distance function per shape, not by a list of expected vertices,
// so a different tessellation still passes as long as its corners lie on the surface.
TEST_F(NewPrimitiveEmitGL, EveryShapeSendsPolygonsOnItsSurfaceAndLeavesTheCacheTrue)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TGLSceneObject>()> make;
        // Zero where a sent vertex lies on the shape.
        std::function<float(const TAffineVector&)> surface;
    };
    // Where a surface function also limits the region, it returns 1 for a vertex outside it. That
    // is far above the 2e-3 the check below allows, so such a vertex fails however well it lies in
    // the plane.
    const Case cases[] = {
        {"disk",
         [] {
             auto disk = std::make_unique<TGLDisk>(nullptr);
             disk->SetInnerRadius(0.5f);
             disk->SetOuterRadius(2);
             disk->SetSweepAngle(90);
             return disk;
         },
         // In the plane, between the radii, in the quarter x, y ≥ 0.
         [](const TAffineVector& p) {
             const float r = std::hypot(p[0], p[1]);
             // The 1e-4 of slack admits vertices right on the radii and on the straight edges,
             // where rounding of the sine and cosine can leave a tiny negative x or y.
             const bool inside = r > 0.5f - 1e-4f && r < 2 + 1e-4f && p[0] > -1e-4f && p[1] > -1e-4f;
             return inside ? std::fabs(p[2]) : 1.0f;
         }},
        {"torus",
         [] {
             auto torus = std::make_unique<TGLTorus>(nullptr);
             torus->SetMajorRadius(2);
             torus->SetMinorRadius(0.5f);
             return torus;
         },
         [](const TAffineVector& p) {
             // rho is the distance from the z axis, and the tube's centre runs at rho = 2, z = 0.
             // The outermost point (2.5, 0, 0) gives hypot(0.5, 0) - 0.5 = 0.
             const float rho = std::hypot(p[0], p[1]);
             return std::fabs(std::hypot(rho - 2, p[2]) - 0.5f);
         }},
        {"annulus",
         [] {
             auto annulus = std::make_unique<TGLAnnulus>(nullptr);
             annulus->SetBottomRadius(2);
             annulus->SetTopRadius(2);
             annulus->SetHeight(2);
             annulus->SetBottomInnerRadius(1);
             annulus->SetTopInnerRadius(1);
             return annulus;
         },
         // On a wall (radius 1 or 2) or on an end ring (y = ±1 between them).
         [](const TAffineVector& p) {
             // The axis is y here, so the radius comes from x and z. A vertex (1.5, 1, 0) is 0.5
             // away from both walls but 0 from the upper ring, and the smaller value counts.
             const float r = std::hypot(p[0], p[2]);
             const float wall = std::min(std::fabs(r - 1), std::fabs(r - 2));
             const float ring = r > 1 - 1e-4f && r < 2 + 1e-4f ? std::fabs(std::fabs(p[1]) - 1) : 1.0f;
             return std::fabs(p[1]) <= 1 + 1e-4f ? std::min(wall, ring) : 1.0f;
         }},
        {"arrow line",
         [] {
             auto arrow = std::make_unique<TGLArrowLine>(nullptr);
             arrow->SetHeight(4);
             // All three parts are switched on, and together they must stay within the height of
             // 4, which is y from -2 to 2. Only this extent is judged, not the radii.
             arrow->SetParts({alLine, alTopArrow, alBottomArrow});
             return arrow;
         },
         [](const TAffineVector& p) { return std::fabs(p[1]) <= 2 + 1e-4f ? 0.0f : 1.0f; }},
        {"dodecahedron", [] { return std::make_unique<TGLDodecahedron>(nullptr); },
         [](const TAffineVector& p) {
             // Between the insphere and the circumsphere.
             const float r = V3Length(p);
             // A yes or no answer rather than a distance: 0 inside the range of radii and 1
             // outside it, so it fits the same near-zero check as the others.
             return r > 0.39f && r < 0.54f ? 0.0f : 1.0f;
         }},
        {"polygon",
         [] {
             auto polygon = std::make_unique<TGLPolygon>(nullptr);
             for (auto [x, y] : std::vector<std::pair<float, float>>{
                      {0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})
                 polygon->AddNode(x, y);
             return polygon;
         },
         // In the plane, outside the notch 1 < x < 2, y > 1.
         [](const TAffineVector& p) {
             // The bounds are drawn in by 1e-4 so that the notch's own corners, such as (1, 3) and
             // (2, 1), do not count as inside it.
             const bool inNotch = p[0] > 1 + 1e-4f && p[0] < 2 - 1e-4f && p[1] > 1 + 1e-4f;
             return inNotch ? 1.0f : std::fabs(p[2]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TGLSceneObject> object = c.make();
        // The flag is compared with its value before the drawing, so the check does not depend on
        // how the fixture starts out.
        const bool lighting = cache.IsEnabled(stLighting);
        const auto prims = Capture(*object);
        // Without this stop, a shape that sends nothing would pass, because the loop below would
        // have nothing to check.
        ASSERT_FALSE(prims.empty());
        for (const TFeedbackPrimitive& p : prims) {
            EXPECT_EQ(p.Kind, GLenum(GL_POLYGON_TOKEN));
            for (const TFeedbackVertex& v : p.Vertices)
                EXPECT_NEAR(c.surface(v.Position), 0, 2e-3f)
                    << v.Position[0] << ", " << v.Position[1] << ", " << v.Position[2];
        }
        EXPECT_EQ(cache.IsEnabled(stLighting), lighting);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(NewPrimitiveEmitGL, PointsAndLinesDrawUnlitInTheirColoursAndRestoreState)
{
    // Lighting is on beforehand, so the unlit drawing has something to switch off and to put back.
    // Were it left on during the drawing, OpenGL would work out the colours from lights and
    // material instead of using the ones set here.
    cache.Enable(stLighting);
    TGLPoints points(nullptr);
    points.SetPositions({{1, 0, 0}, {0, 2, 0}});
    points.SetColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
    // Size 6 and the round style both differ from the state expected at the end, which gives the
    // restore checks something to catch.
    points.SetSize(6);
    points.SetStyle(psRound);
    const auto dots = Capture(points);
    ASSERT_EQ(dots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dots[i].Kind, GLenum(GL_POINT_TOKEN));
        ExpectNear(dots[i].Vertices[0].Color, points.Colors()[i], 1e-3f, "point colour");
    }
    TGLLines lines(nullptr);
    // Three nodes make two segments, 0 to 1 and 1 to 2, so the second vertex of the second segment
    // carries the blue of the last node.
    lines.SetNodes({{{0, 0, 0}, {1, 0, 0, 1}}, {{1, 1, 0}, {0, 1, 0, 1}}, {{2, 0, 0}, {0, 0, 1, 1}}});
    lines.SetNodeColors(true);
    // The pattern makes the drawing use stippling, which must be off again afterwards. It does not
    // change the number of segments fed back.
    lines.SetLinePattern(0x0F0F);
    const auto segments = Capture(lines);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].Kind, GLenum(GL_LINE_TOKEN));
    ExpectNear(segments[1].Vertices[1].Color, TVector{0, 0, 1, 1}, 1e-3f, "last node's colour");
    lines.SetSplineMode(lsmCubicSpline);
    // Each of the two spans between nodes is cut into 8 pieces, which gives 2 × 8 = 16 segments.
    lines.SetDivision(8);
    EXPECT_EQ(Capture(lines).size(), 16u);

    // Everything switched for the drawing is back, in OpenGL and in the cache alike.
    EXPECT_TRUE(cache.IsEnabled(stLighting));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(cache.IsEnabled(stPointSmooth));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
    EXPECT_FALSE(cache.IsEnabled(stLineStipple));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // Both start at 0, so a query that writes nothing fails against the expected 1, which is
    // OpenGL's default for either value.
    GLfloat width = 0, size = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(size, 1);
    cache.Disable(stLighting);
}

// A 200 × 200 view from z = 6 of objects in the XY plane.
class NewPrimitiveSceneGL : public LitSceneTest {
protected:
    NewPrimitiveSceneGL() : LitSceneTest(200, 200, 6) { }

    // The rendered colour where the point of the object's frame projects.
    TVector PixelAt(const TGLBaseSceneObject& object, const TVector& local)
    {
        // Rendering comes first so that WorldToScreen projects with the matrices of the current
        // view and not with those of an earlier frame.
        viewer->Render();
        // local needs w = 1, as a point does; with w = 0 the object's position would drop out of
        // the transform.
        const TVector s = viewer->Buffer()->WorldToScreen(V4Transform(local, object.AbsoluteMatrix()));
        return RenderedPixel(static_cast<int>(s[0]), static_cast<int>(s[1]));
    }
    static bool IsBlack(const TVector& c) { return c[0] < 0.05f && c[1] < 0.05f && c[2] < 0.05f; }
};

TEST_F(NewPrimitiveSceneGL, HolesAndCutsShowTheBackground)
{
    // The three shapes take turns in one scene. Each is hidden once it has been checked, otherwise
    // it could cover the background that the next one must show.
    auto* torus = &scene->ObjectRoot()->AddNewChild<TGLTorus>();
    torus->SetMajorRadius(1);
    torus->SetMinorRadius(0.3f);
    torus->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    // The centre circle has radius 1, so (1, 0, 0.3) is the top of the tube, facing the camera.
    // The tube spans radii 0.7 to 1.3, which leaves both 0 and 1.5 clear of it.
    EXPECT_GT(PixelAt(*torus, {1, 0, 0.3f, 1})[1], 0.3f) << "the tube";
    EXPECT_TRUE(IsBlack(PixelAt(*torus, {0, 0, 0, 1}))) << "the hole";
    EXPECT_TRUE(IsBlack(PixelAt(*torus, {0, 1.5f, 0, 1}))) << "beyond the tube";
    torus->SetVisible(false);

    auto* disk = &scene->ObjectRoot()->AddNewChild<TGLDisk>();
    disk->SetOuterRadius(1.5f);
    disk->SetStartAngle(0);
    disk->SetSweepAngle(90);
    disk->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    // Both sample points lie about 0.99 from the centre, well within the radius of 1.5. They
    // differ only in angle, 45° inside the sweep and 135° outside it.
    EXPECT_GT(PixelAt(*disk, {0.7f, 0.7f, 0, 1})[1], 0.3f) << "the sector";
    EXPECT_TRUE(IsBlack(PixelAt(*disk, {-0.7f, 0.7f, 0, 1}))) << "outside the sector";
    disk->SetVisible(false);

    auto* polygon = &scene->ObjectRoot()->AddNewChild<TGLPolygon>();
    // The outline is a U whose notch spans x from -0.5 to 0.5 above y = -0.5. The sample (-1, 1)
    // is in the left arm and (0, 1) in the notch at the same height.
    for (auto [x, y] : std::vector<std::pair<float, float>>{{-1.5f, -1.5f},
                                                            {1.5f, -1.5f},
                                                            {1.5f, 1.5f},
                                                            {0.5f, 1.5f},
                                                            {0.5f, -0.5f},
                                                            {-0.5f, -0.5f},
                                                            {-0.5f, 1.5f},
                                                            {-1.5f, 1.5f}})
        polygon->AddNode(x, y);
    polygon->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    EXPECT_GT(PixelAt(*polygon, {-1, 1, 0, 1})[1], 0.3f) << "an arm";
    EXPECT_TRUE(IsBlack(PixelAt(*polygon, {0, 1, 0, 1}))) << "the notch of the concave outline";
}

TEST_F(NewPrimitiveSceneGL, StippledLinesLeaveGaps)
{
    auto* lines = &scene->ObjectRoot()->AddNewChild<TGLLines>();
    lines->SetNodes({{{-2, 0, 0}}, {{2, 0, 0}}});
    // Three pixels of width keep the sampled row on the line even if the projected centre is cut
    // down to a neighbouring row.
    lines->SetLineWidth(3);
    lines->SetLineColor({1, 1, 1, 1});
    // Lit and dark along the line's row, sampled every pixel.
    auto litAndDark = [&] {
        viewer->Render();
        // Sampling from -1.5 to 1.5 stays clear of the line's ends at -2 and 2, so a dark pixel
        // can only be a gap.
        const TVector a = viewer->Buffer()->WorldToScreen(V4Transform({-1.5f, 0, 0, 1}, lines->AbsoluteMatrix()));
        const TVector b = viewer->Buffer()->WorldToScreen(V4Transform({1.5f, 0, 0, 1}, lines->AbsoluteMatrix()));
        const std::vector<uint8_t> frame = RenderedFrame();
        std::pair<int, int> counts{0, 0};
        const int y = static_cast<int>(a[1]);
        for (int x = static_cast<int>(a[0]); x <= static_cast<int>(b[0]); ++x) {
            // Four bytes a pixel and 200 pixels a row, with 1 added for green: x = 50, y = 100 is
            // byte (20000 + 50) × 4 + 1 = 80201. The line is white, so green alone tells lit from
            // dark.
            const uint8_t g = frame[(static_cast<size_t>(y) * 200 + static_cast<size_t>(x)) * 4 + 1];
            (g > 128 ? counts.first : counts.second)++;
        }
        return counts;
    };
    const auto solid = litAndDark();
    EXPECT_GT(solid.first, 50);
    EXPECT_EQ(solid.second, 0);
    // Eight bits set and eight clear, each stretched by the factor of 2, make runs of 16 lit and
    // 16 dark pixels.
    lines->SetLinePattern(0x00FF);
    lines->SetPatternFactor(2);
    const auto stippled = litAndDark();
    EXPECT_GT(stippled.first, 20);
    EXPECT_GT(stippled.second, 20);
}

TEST_F(NewPrimitiveSceneGL, PointsTakeTheirOwnSizesAndRoundShapes)
{
    auto* points = &scene->ObjectRoot()->AddNewChild<TGLPoints>();
    points->SetPositions({{-1, 0, 0}, {1, 0, 0}});
    points->SetColors({{0, 1, 0, 1}});
    // There is one size for each position, but a single colour that has to serve both points.
    points->SetSizes({3, 15});
    // Lit pixels in the 21 × 21 square round where each point projects.
    auto litAround = [&](const std::vector<uint8_t>& frame, const TVector& s, int dx, int dy) {
        const int x = static_cast<int>(s[0]) + dx, y = static_cast<int>(s[1]) + dy;
        return frame[(static_cast<size_t>(y) * 200 + static_cast<size_t>(x)) * 4 + 1] > 128;
    };
    auto count = [&](const std::vector<uint8_t>& frame, const TVector& s) {
        int lit = 0;
        // Ten pixels each way hold the larger point, which reaches about 7 from its centre, with
        // room to spare.
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx)
                lit += litAround(frame, s, dx, dy) ? 1 : 0;
        return lit;
    };
    viewer->Render();
    const TVector small = viewer->Buffer()->WorldToScreen(V4Transform({-1, 0, 0, 1}, points->AbsoluteMatrix()));
    const TVector large = viewer->Buffer()->WorldToScreen(V4Transform({1, 0, 0, 1}, points->AbsoluteMatrix()));
    const std::vector<uint8_t> square = RenderedFrame();
    // A square point covers its size squared: 3 × 3 = 9 and 15 × 15 = 225. The margins allow for
    // an edge falling on another pixel; one more row on the large point makes 240.
    EXPECT_NEAR(count(square, small), 9, 4);
    EXPECT_NEAR(count(square, large), 225, 30);
    // The offset (6, 6) is within the half width of 7.5, yet about 8.5 from the centre. It is
    // therefore lit on a square point and dark on a round one of the same size.
    EXPECT_TRUE(litAround(square, large, 6, 6)) << "a square point fills its corners";

    points->SetStyle(psRound);
    // The projected positions found above still hold, since neither the camera nor the points have
    // moved.
    const std::vector<uint8_t> round = RenderedFrame();
    EXPECT_TRUE(litAround(round, large, 0, 0));
    EXPECT_FALSE(litAround(round, large, 6, 6)) << "a round point leaves its corners out";
    EXPECT_LT(count(round, large), count(square, large));
}

} // namespace
