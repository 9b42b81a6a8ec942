// The node list's polygon fill as OpenGL receives it, caught in feedback mode.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "GLMisc.h"
#include "support/GLContextSupport.h"

namespace {

struct TFeedbackVertex {
    float x, y, z;
    float s, t, r, q;
};

// Runs draw in feedback mode with window coordinates equal to object x and y, and
// returns the polygons OpenGL received.
std::vector<std::vector<TFeedbackVertex>> CapturePolygons(const std::function<void()>& draw)
{
    glViewport(0, 0, 8, 8);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 8, 0, 8, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";

    // Per vertex: x, y, z, RGBA, texture s, t, r, q.
    const int stride = 3 + 4 + 4;
    std::vector<std::vector<TFeedbackVertex>> polygons;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const auto count = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        std::vector<TFeedbackVertex> polygon;
        for (GLint k = 0; k < count; ++k, i += stride) {
            const GLfloat* v = buffer.data() + i;
            polygon.push_back({v[0], v[1], v[2], v[7], v[8], v[9], v[10]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

} // namespace

TEST(NodesGL, TessellateSendsTrianglesNormalAndTextureCoordinates)
{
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
        glNormal3f(1, 0, 0);
        glTexCoord4f(-5, -5, -5, 1);
        const auto polygons = CapturePolygons([&] { nodes.NodesTessellate(textured, &normal, 1, false); });
        EXPECT_NO_GL_ERROR();

        ASSERT_EQ(polygons.size(), 4u) << textured;
        double area = 0;
        for (const auto& p : polygons) {
            ASSERT_EQ(p.size(), 3u);
            area += ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y)) / 2;
            for (const TFeedbackVertex& v : p) {
                if (textured) {
                    EXPECT_FLOAT_EQ(v.s, v.x);
                    EXPECT_FLOAT_EQ(v.t, v.y);
                    EXPECT_FLOAT_EQ(v.r, 0);
                } else {
                    EXPECT_FLOAT_EQ(v.s, -5) << "texture coordinate touched without textured";
                }
            }
        }
        EXPECT_NEAR(area, 3, 1e-5) << textured;

        GLfloat current[4] = {};
        glGetFloatv(GL_CURRENT_NORMAL, current);
        EXPECT_EQ(current[0], 0);
        EXPECT_EQ(current[2], 1);
    }
    context->Deactivate();
}
