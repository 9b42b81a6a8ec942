// The point cloud and the line strip: what they hold, the strip they draw and their extents.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLObjects.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

// Looks up each class by name, makes an instance through it and checks that the instance reports
// the same name, which ties the registration to ClassName().
TEST(PointsAndLines, RegisteredWithTheOtherSimpleObjects)
{
    for (const char* name :
         {"TGLSphere", "TGLCube", "TGLPlane", "TGLSprite", "TGLPoints", "TGLDummyCube", "TGLLines"}) {
        SCOPED_TRACE(name);
        const TGLSceneObjectClass cls = FindSceneObjectClass(name);
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls(nullptr)->ClassName(), name);
    }
}

// Each case names a property and gives two actions: the first must cause no notification, because
// the value is already set or is refused, and the second must cause one. Refused here are a point
// size of -2, and 0 for line width, pattern factor and division.
TEST(PointsAndLines, SettersSignalOnlyChangesAndIgnoreInvalidValues)
{
    ExpectSettersSignal<TGLPoints>({
        {"Positions", [](TGLPoints& p) { p.SetPositions({}); },
         [](TGLPoints& p) {
             p.SetPositions({{1, 2, 3}});
         }},
        {"Colors", [](TGLPoints& p) { p.SetColors({}); },
         [](TGLPoints& p) {
             p.SetColors({{1, 0, 0, 1}});
         }},
        {"Size", [](TGLPoints& p) { p.SetSize(-2); }, [](TGLPoints& p) { p.SetSize(4); }},
        {"Sizes",
         [](TGLPoints& p) {
             // One zero in the list is enough to have the whole list refused.
             p.SetSizes({3, 0});
         },
         [](TGLPoints& p) {
             p.SetSizes({3, 5});
         }},
        {"Style", [](TGLPoints& p) { p.SetStyle(psSquare); }, [](TGLPoints& p) { p.SetStyle(psRound); }},
    });
    ExpectSettersSignal<TGLLines>({
        {"Nodes", [](TGLLines& l) { l.SetNodes({}); },
         [](TGLLines& l) {
             l.SetNodes({{{1, 0, 0}, {1, 1, 1, 1}}});
         }},
        {"AddNode", [](TGLLines&) {},
         [](TGLLines& l) {
             // Adding a node has no silent form, so the first action of this case is empty.
             l.AddNode({1, 0, 0});
         }},
        {"LineWidth", [](TGLLines& l) { l.SetLineWidth(0); }, [](TGLLines& l) { l.SetLineWidth(3); }},
        {"LineColor",
         [](TGLLines& l) {
             l.SetLineColor({1, 1, 1, 1});
         },
         [](TGLLines& l) {
             l.SetLineColor({1, 0, 0, 1});
         }},
        {"NodeColors", [](TGLLines& l) { l.SetNodeColors(false); }, [](TGLLines& l) { l.SetNodeColors(true); }},
        {"LinePattern", [](TGLLines& l) { l.SetLinePattern(0xFFFF); },
         [](TGLLines& l) { l.SetLinePattern(0x00FF); }},
        {"PatternFactor", [](TGLLines& l) { l.SetPatternFactor(0); }, [](TGLLines& l) { l.SetPatternFactor(3); }},
        {"SplineMode", [](TGLLines& l) { l.SetSplineMode(lsmLines); },
         [](TGLLines& l) { l.SetSplineMode(lsmCubicSpline); }},
        {"Division", [](TGLLines& l) { l.SetDivision(0); }, [](TGLLines& l) { l.SetDivision(3); }},
    });
    TGLLines lines(nullptr);
    // Too large a factor is cut to 256, the most that glLineStipple takes, rather than refused
    // like 0.
    lines.SetPatternFactor(1000);
    EXPECT_EQ(lines.PatternFactor(), 256);
}

TEST(PointsAndLines, ExtentsHoldEveryPointDrawn)
{
    TGLPoints points(nullptr);
    EXPECT_EQ(points.UnscaledHalfExtents(), TVector{});
    // The extents are the largest absolute value on each axis, measured from the origin: x gives
    // |-3| = 3, y gives |-2| = 2 and z gives 0.5.
    points.SetPositions({{1, -2, 0.5f}, {-3, 1, 0}});
    ExpectNear(points.UnscaledHalfExtents(), TVector{3, 2, 0.5f, 0}, 0);

    // A spline through (0,0), (1,1), (2,0) rises above 1 between the nodes only if it
    // overshoots; its apex is at the middle node, so its extents are the nodes'. Through
    // (0,0), (1,1), (2,1), (3,0) it overshoots y = 1 between the middle nodes.
    TGLLines lines(nullptr);
    lines.SetNodes({{{0, 0, 0}}, {{1, 1, 0}}, {{2, 1, 0}}, {{3, 0, 0}}});
    ExpectNear(lines.UnscaledHalfExtents(), TVector{3, 1, 0, 0}, 0);
    lines.SetSplineMode(lsmCubicSpline);
    // The curve still starts and ends at the outer nodes, so x stays 3 while y grows past the
    // nodes' 1.
    const TVector curved = lines.UnscaledHalfExtents();
    EXPECT_FLOAT_EQ(curved[0], 3);
    EXPECT_GT(curved[1], 1.05f) << "the drawn curve, not the nodes";
}

TEST(PointsAndLines, SplineStripRunsThroughTheNodesBlendingTheirColours)
{
    TGLLines lines(nullptr);
    const std::vector<TGLLinesNode> nodes{
        {{0, 0, 0}, {1, 0, 0, 1}}, {{1, 2, 0}, {0, 1, 0, 1}}, {{3, 1, -1}, {0, 0, 1, 1}}};
    lines.SetNodes(nodes);
    EXPECT_EQ(lines.StripNodes(), nodes) << "straight lines draw the nodes as they are";
    lines.SetSplineMode(lsmCubicSpline);
    lines.SetDivision(16);
    const std::vector<TGLLinesNode> strip = lines.StripNodes();
    // Two spans of 16 steps plus the last node make 33 entries, so node i sits at index 16 * i: 0,
    // 16 and 32.
    ASSERT_EQ(strip.size(), 2u * 16 + 1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        ExpectNear(strip[16 * i].Position, nodes[i].Position, 1e-6f);
        ExpectNear(strip[16 * i].Color, nodes[i].Color, 1e-6f);
    }
    // Between the first two nodes the colour moves from red towards green.
    EXPECT_LT(strip[8].Color[0], 1);
    // Index 8 lies halfway through the first span of 16 steps, so both ends of the blend take
    // part.
    EXPECT_GT(strip[8].Color[1], 0);
    // The strip is smooth through the middle node, where the straight lines turn by 90°: the
    // chords on either side turn little.
    const TAffineVector before = V3Sub(strip[16].Position, strip[15].Position);
    const TAffineVector after = V3Sub(strip[17].Position, strip[16].Position);
    // The straight segments (1, 2, 0) and (2, -1, -1) have a dot product of 0. A limit of 0.9 on
    // the unit chords allows a turn of about 26° at most.
    EXPECT_GT(V3Dot(V3Normalize(before), V3Normalize(after)), 0.9f);
    // One node has no span to smooth.
    lines.SetNodes({nodes[0]});
    EXPECT_EQ(lines.StripNodes().size(), 1u);
}

// The copies start with defaults such as white lines and pattern 0xFFFF, so a setting that Assign
// left out would differ from the source. Single values are compared with the literals set above,
// so a source changed by Assign could not hide a wrong copy.
TEST(PointsAndLines, AssignCopiesEverySetting)
{
    TGLPoints points(nullptr), pointsCopy(nullptr);
    points.SetPositions({{1, 2, 3}, {4, 5, 6}});
    points.SetColors({{1, 0, 0, 1}});
    points.SetSize(3);
    points.SetSizes({2, 4});
    points.SetStyle(psRound);
    pointsCopy.Assign(&points);
    EXPECT_EQ(pointsCopy.Positions(), points.Positions());
    EXPECT_EQ(pointsCopy.Colors(), points.Colors());
    EXPECT_EQ(pointsCopy.Size(), 3);
    EXPECT_EQ(pointsCopy.Sizes(), points.Sizes());
    EXPECT_EQ(pointsCopy.Style(), psRound);

    TGLLines lines(nullptr), linesCopy(nullptr);
    lines.SetNodes({{{1, 2, 3}, {0, 1, 0, 1}}});
    lines.SetLineWidth(5);
    lines.SetLineColor({0, 0, 1, 1});
    lines.SetNodeColors(true);
    lines.SetLinePattern(0x0F0F);
    lines.SetPatternFactor(3);
    lines.SetSplineMode(lsmCubicSpline);
    lines.SetDivision(7);
    linesCopy.Assign(&lines);
    EXPECT_EQ(linesCopy.Nodes(), lines.Nodes());
    EXPECT_EQ(linesCopy.LineWidth(), 5);
    EXPECT_EQ(linesCopy.LineColor(), lines.LineColor());
    EXPECT_TRUE(linesCopy.NodeColors());
    EXPECT_EQ(linesCopy.LinePattern(), 0x0F0F);
    EXPECT_EQ(linesCopy.PatternFactor(), 3);
    EXPECT_EQ(linesCopy.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(linesCopy.Division(), 7);
}

} // namespace
