// The GLU-drawn cone and cylinder as OpenGL receives them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "GLSilhouette.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

using QuadricGL = FeedbackGL;

TEST_F(QuadricGL, CylinderAlignmentPutsTheNamedEndAtTheOrigin)
{
    struct Case {
        const char* name;
        TCylinderAlignment alignment;
        TCylinderParts parts;
        // Expected Y range of the drawn points. With height 3, centring gives -1.5 to 1.5 and top
        // alignment gives -3 to 0.
        float low, high;
        bool lowDisk, highDisk;
    };
    const TCylinderParts all{cySides, cyBottom, cyTop};
    const Case cases[] = {
        {"centre", caCenter, all, -1.5f, 1.5f, true, true},
        {"top", caTop, all, -3, 0, true, true},
        {"bottom", caBottom, all, 0, 3, true, true},
        {"bottom, sides only", caBottom, {cySides}, 0, 3, false, false},
        {"centre, top disk only", caCenter, {cyTop}, 1.5f, 1.5f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCylinder cylinder(nullptr);
        cylinder.SetHeight(3);
        cylinder.SetBottomRadius(2);
        cylinder.SetTopRadius(2);
        cylinder.SetAlignment(c.alignment);
        cylinder.SetParts(c.parts);
        // The expected ends are passed in so that disks can be counted at those two heights.
        const TFeedbackSpan s = MeasureSpan(Capture(cylinder), c.low, c.high);
        EXPECT_NEAR(s.minY, c.low, 1e-4f);
        EXPECT_NEAR(s.maxY, c.high, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 2, 1e-4f);
        // With the top disk alone, both ends are 1.5, so the one disk lies at the low and the high
        // end alike and the separate counts would say nothing.
        if (c.low != c.high) {
            EXPECT_EQ(s.lowDisks > 0, c.lowDisk);
            EXPECT_EQ(s.highDisks > 0, c.highDisk);
        }
    }
}

TEST_F(QuadricGL, ConeStandsOnItsBaseWithTheApexUp)
{
    for (bool withBottom : {true, false}) {
        SCOPED_TRACE(withBottom ? "sides and bottom" : "sides only");
        TGLCone cone(nullptr);
        // With height 4 and bottom radius 1, centred on the origin, the radius allowed at height y
        // is (2 - y) / 4: 1 at the base, 0.5 at y = 0 and 0 at the apex. The check below is an
        // upper bound because points of the bottom disk may lie inside the rim.
        cone.SetHeight(4);
        cone.SetBottomRadius(1);
        cone.SetParts(withBottom ? TConeParts{coSides, coBottom} : TConeParts{coSides});
        const auto prims = Capture(cone);
        const TFeedbackSpan s = MeasureSpan(prims, -2, 2);
        EXPECT_NEAR(s.minY, -2, 1e-4f);
        EXPECT_NEAR(s.maxY, 2, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 1, 1e-4f);
        // The low end is the base at y = -2, so a disk is expected there exactly when coBottom is
        // among the parts.
        EXPECT_EQ(s.lowDisks > 0, withBottom);
        // The radius shrinks linearly to the apex.
        for (const TFeedbackPrimitive& p : prims)
            for (const TFeedbackVertex& v : p.Vertices)
                EXPECT_LE(Len2D(v.Position[0], v.Position[2]), (2 - v.Position[1]) / 4 + 1e-4f);
    }
}

// The outline of a cylinder or cone is cut from the points GLU draws it with: for an odd
// count of slices the ring is not symmetric, so a mirrored ring would not lie on them.
TEST_F(QuadricGL, SilhouettePointsAreTheDrawnQuadricsPoints)
{
    TGLCylinder cylinder(nullptr);
    cylinder.SetBottomRadius(1.5f);
    // Unequal radii make the two rings differ, so a point taken from the wrong ring would not lie
    // on a drawn one.
    cylinder.SetTopRadius(0.75f);
    cylinder.SetHeight(2);
    TGLCone cone(nullptr);
    cone.SetBottomRadius(1.25f);
    cone.SetHeight(3);
    struct TCase {
        const char* name;
        // Points to one of the two local shapes without owning it; the base type lets one loop
        // serve both.
        TGLCylinderBase* shape;
    };
    for (const TCase& c : {TCase{"cylinder", &cylinder}, TCase{"cone", &cone}}) {
        for (int slices : {7, 9}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(slices) + " slices");
            // Set before both the capture and the silhouette, since the points can coincide just
            // when both use the same slice count.
            c.shape->SetSlices(slices);
            std::vector<TAffineVector> drawn;
            for (const TFeedbackPrimitive& p : Capture(*c.shape))
                for (const TFeedbackVertex& v : p.Vertices)
                    drawn.push_back(v.Position);
            // An empty capture would make every distance below stay at its starting value and
            // blame the outline instead of the drawing.
            ASSERT_FALSE(drawn.empty());
            // Seen from a side and from above, with caps, so that every ring point is used.
            for (const TAffineVector& from : {TAffineVector{4, 0.5f, 3}, TAffineVector{-2, 6, -1}}) {
                TGLSilhouetteParameters parameters;
                parameters.SeenFrom = from;
                parameters.CappingRequired = true;
                const std::unique_ptr<TGLSilhouette> outline = c.shape->GenerateSilhouette(parameters);
                // Without outline points the loop would check nothing and the test would pass.
                ASSERT_GT(outline->Vertices().Count(), 0);
                for (int i = 0; i < outline->Vertices().Count(); ++i) {
                    const TVector& v = outline->Vertices()[i];
                    // Starts far above any distance between these shapes' points, then shrinks to
                    // the closest drawn one. The test goes one way: an outline point needs a drawn
                    // partner, but drawn points off the outline are fine.
                    float nearest = 1e9f;
                    for (const TAffineVector& d : drawn)
                        nearest = std::min(nearest, V3Distance(d, TAffineVector{v[0], v[1], v[2]}));
                    EXPECT_LT(nearest, 1e-4f) << "outline point " << i << " (" << v[0] << ", " << v[1] << ", "
                                              << v[2] << ") is not drawn";
                }
            }
        }
    }
}

} // namespace
