// The GLU-drawn shapes and the sphere as OpenGL receives them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Base/VectorGeometry.h"
#include "GLGeomObjects.h"
#include "GLState.h"
#include "XOpenGL.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"

namespace {

using QuadricGL = FeedbackGL;

struct TSpan {
    float minY = 1e9f, maxY = -1e9f, maxRadius = 0;
    // Polygons lying wholly in the planes y = low and y = high.
    int lowDisk = 0, highDisk = 0;
};

TSpan Measure(const std::vector<TFeedbackPrimitive>& prims, float low, float high)
{
    TSpan s;
    for (const TFeedbackPrimitive& p : prims) {
        bool allLow = true, allHigh = true;
        for (const TFeedbackVertex& v : p.Vertices) {
            s.minY = std::min(s.minY, v.Position[1]);
            s.maxY = std::max(s.maxY, v.Position[1]);
            s.maxRadius = std::max(s.maxRadius, Len2D(v.Position[0], v.Position[2]));
            allLow = allLow && std::fabs(v.Position[1] - low) < 1e-4f;
            allHigh = allHigh && std::fabs(v.Position[1] - high) < 1e-4f;
        }
        s.lowDisk += allLow;
        s.highDisk += allHigh;
    }
    return s;
}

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
        const TSpan s = Measure(Capture(cylinder), c.low, c.high);
        EXPECT_NEAR(s.minY, c.low, 1e-4f);
        EXPECT_NEAR(s.maxY, c.high, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 2, 1e-4f);
        if (c.low != c.high) {
            EXPECT_EQ(s.lowDisk > 0, c.lowDisk);
            EXPECT_EQ(s.highDisk > 0, c.highDisk);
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
        const TSpan s = Measure(prims, -2, 2);
        EXPECT_NEAR(s.minY, -2, 1e-4f);
        EXPECT_NEAR(s.maxY, 2, 1e-4f);
        EXPECT_NEAR(s.maxRadius, 1, 1e-4f);
        EXPECT_EQ(s.lowDisk > 0, withBottom);
        // The radius shrinks linearly to the apex.
        for (const TFeedbackPrimitive& p : prims)
            for (const TFeedbackVertex& v : p.Vertices)
                EXPECT_LE(Len2D(v.Position[0], v.Position[2]), (2 - v.Position[1]) / 4 + 1e-4f);
    }
}

TEST_F(QuadricGL, SphereIsScaledByItsRadiusAndCut)
{
    TGLSphere sphere(nullptr);
    sphere.SetRadius(3);
    sphere.SetTop(45);
    sphere.SetTopCap(ctFlat);
    sphere.SetNormalDirection(ndInside);
    const auto prims = Capture(sphere);
    const TSpan s = Measure(prims, -3, 3 * std::sin(static_cast<float>(M_PI) / 4));
    EXPECT_NEAR(s.minY, -3, 1e-4f);
    EXPECT_NEAR(s.maxY, 3 * std::sin(static_cast<float>(M_PI) / 4), 1e-4f);
    // The strips' latitudes miss the equator by a little.
    EXPECT_NEAR(s.maxRadius, 3, 5e-3f);
    EXPECT_GT(s.highDisk, 0) << "the flat cap closes the cut";
    for (const TFeedbackPrimitive& p : prims)
        for (const TFeedbackVertex& v : p.Vertices)
            EXPECT_LE(V3Length(v.Position), 3 + 1e-4f);

    // The winding was inverted for the inside only while drawing.
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW);
}

TEST_F(QuadricGL, SphereTextureCoordinatesGoThroughTheRouting)
{
    TGLSphere sphere(nullptr);
    sphere.SetSlices(4);
    sphere.SetStacks(2);
    for (TMapTexCoordMode mode : {mtcmMain, mtcmNull}) {
        SCOPED_TRACE(mode == mtcmMain ? "main" : "none");
        SetTexCoordRouting(mode);
        glTexCoord4f(-5, -5, 0, 1);
        float sMax = -1e9f;
        for (const TFeedbackPrimitive& p : Capture(sphere))
            for (const TFeedbackVertex& v : p.Vertices)
                sMax = std::max(sMax, v.TexCoord[0]);
        if (mode == mtcmMain)
            EXPECT_FLOAT_EQ(sMax, 1);
        else
            EXPECT_FLOAT_EQ(sMax, -5);
    }
}

} // namespace
