// The GLU-drawn cone and cylinder as OpenGL receives them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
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
        const TFeedbackSpan s = MeasureSpan(Capture(cylinder), c.low, c.high);
        EXPECT_NEAR(s.minY, c.low, 1e-4f);
        EXPECT_NEAR(s.maxY, c.high, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 2, 1e-4f);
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
        cone.SetHeight(4);
        cone.SetBottomRadius(1);
        cone.SetParts(withBottom ? TConeParts{coSides, coBottom} : TConeParts{coSides});
        const auto prims = Capture(cone);
        const TFeedbackSpan s = MeasureSpan(prims, -2, 2);
        EXPECT_NEAR(s.minY, -2, 1e-4f);
        EXPECT_NEAR(s.maxY, 2, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 1, 1e-4f);
        EXPECT_EQ(s.lowDisks > 0, withBottom);
        // The radius shrinks linearly to the apex.
        for (const TFeedbackPrimitive& p : prims)
            for (const TFeedbackVertex& v : p.Vertices)
                EXPECT_LE(Len2D(v.Position[0], v.Position[2]), (2 - v.Position[1]) / 4 + 1e-4f);
    }
}

} // namespace
