// The node list's polygon fill as OpenGL receives it, caught in feedback mode.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "GLMisc.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"

using namespace vornek;

TEST(NodesGL, TessellateSendsTrianglesNormalAndTextureCoordinates)
{
    // OpenGL calls need a current context. Checking for errors first makes sure that a later error
    // comes from the tessellation.
    auto context = NewOffscreenContext();
    context->Activate();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    TGLNodes nodes(nullptr);
    // An L of area 3 with one reflex corner, counter-clockwise.
    const float corners[][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (const auto& c : corners) {
        TGLNode* n = nodes.Add();
        n->SetX(c[0]);
        n->SetY(c[1]);
    }

    for (bool textured : {true, false}) {
        const TAffineVector normal{0, 0, 1};
        // Sets a normal and texture coordinates that the fill would not produce, so a leftover
        // value can be told from one it sent.
        glNormal3f(1, 0, 0);
        glTexCoord4f(-5, -5, -5, 1);
        // An extent of 4 keeps the object coordinates exact through the window mapping.
        const auto polygons =
            CaptureFeedback([&] { nodes.NodesTessellate(textured, &normal, 1, false); }, 4);
        EXPECT_NO_GL_ERROR();

        // A simple polygon with 6 corners is cut into 6 - 2 = 4 triangles.
        ASSERT_EQ(polygons.size(), 4u) << textured;
        double area = 0;
        for (const TFeedbackPrimitive& prim : polygons) {
            EXPECT_EQ(prim.Kind, GLenum(GL_POLYGON_TOKEN));
            const auto& p = prim.Vertices;
            ASSERT_EQ(p.size(), 3u);
            const auto& p0 = p[0].Position;
            const auto& p1 = p[1].Position;
            const auto& p2 = p[2].Position;
            // Half the cross product of two edges is the signed area, positive when
            // counter-clockwise. The L is a 2 by 1 and a 1 by 1 block, so the sum must be 3.
            area += ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1])) / 2;
            for (const TFeedbackVertex& v : p) {
                if (textured) {
                    // With textured set, each vertex carries its own x, y and z as texture
                    // coordinates.
                    EXPECT_FLOAT_EQ(v.TexCoord[0], v.Position[0]);
                    EXPECT_FLOAT_EQ(v.TexCoord[1], v.Position[1]);
                    EXPECT_FLOAT_EQ(v.TexCoord[2], 0);
                } else {
                    EXPECT_FLOAT_EQ(v.TexCoord[0], -5) << "texture coordinate touched without textured";
                }
            }
        }
        EXPECT_NEAR(area, 3, 1e-5) << textured;

        GLfloat current[4] = {};
        // The normal passed in stays current after drawing and replaces the (1, 0, 0) set above.
        glGetFloatv(GL_CURRENT_NORMAL, current);
        EXPECT_EQ(current[0], 0);
        EXPECT_EQ(current[2], 1);
    }
    context->Deactivate();
}
