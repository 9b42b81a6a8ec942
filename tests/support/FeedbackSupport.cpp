/*
 * Records drawing through OpenGL's feedback mode and turns the float stream that comes back into
 * primitives in the drawing code's own coordinates. The fixture's Capture wraps an object's
 * BuildGeometry in a callback for CaptureFeedback, which sets up the projection, records, restores
 * the matrices and enable bits, and then parses the buffer. MeasureSpan works on the parsed
 * primitives alone and needs no context.
 */
#include "support/FeedbackSupport.h"

#include <algorithm>
#include <cmath>

#include "Base/VectorGeometry.h"
#include "GLScene.h"
#include "XOpenGL.h"
#include "support/GLContextSupport.h"

using namespace vornek;

void FeedbackGL::SetUp()
{
    OffscreenContextTest::SetUp();
    rci.StateCache = &cache;
}

void FeedbackGL::TearDown()
{
    // Runs while the context is still current, since the base TearDown deactivates it.
    SetTexCoordRouting(mtcmNull);
    OffscreenContextTest::TearDown();
}

std::vector<TFeedbackPrimitive> FeedbackGL::Capture(TGLBaseSceneObject& object)
{
    return CaptureFeedback([&] { object.BuildGeometry(rci); });
}

std::vector<TFeedbackPrimitive> CaptureFeedback(const std::function<void()>& draw, float extent,
                                                TGLStateCache* cache)
{
    // A viewport of 2·extent pixels makes window x and y the object's plus extent.
    const auto size = static_cast<GLsizei>(2 * extent);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Feedback reports primitives after clipping, so geometry beyond ±extent comes back cut or not
    // at all.
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    cache ? cache->PushAttrib(GL_ENABLE_BIT) : glPushAttrib(GL_ENABLE_BIT);
    // A culled polygon leaves nothing in the feedback buffer, so back faces would be missing from
    // the result.
    glDisable(GL_CULL_FACE);

    std::vector<GLfloat> buffer(1 << 20);
    // The buffer has to be set before feedback mode is entered. A triangle takes 2 + 3·11 = 35
    // floats, so 1 << 20 floats hold about 29,900 of them.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value on overflow;
    // the parsing loop then does not run and the result is empty.
    const GLint used = glRenderMode(GL_RENDER);
    cache ? cache->PopAttrib() : glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    EXPECT_GE(used, 0) << "feedback buffer overflow";

    // Per vertex: window x, y, z, RGBA, texture s, t, r, q.
    constexpr GLint stride = 3 + 4 + 4;
    // With extent 10, x = 3 arrives as window 13 and becomes 3 again; z = 5 arrives as depth 0.25
    // and becomes 10·(1 - 0.5) = 5.
    auto vertexAt = [&](GLint i) {
        const GLfloat* v = buffer.data() + i;
        // glOrtho maps z to window depth (1 - z / extent) / 2.
        return TFeedbackVertex{{v[0] - extent, v[1] - extent, extent * (1 - 2 * v[2])},
                               {v[7], v[8], v[9], v[10]},
                               {v[3], v[4], v[5], v[6]}};
    };
    std::vector<TFeedbackPrimitive> primitives;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        TFeedbackPrimitive p;
        GLint count = 0;
        switch (token) {
        case GL_POINT_TOKEN:
            p.Kind = GL_POINT_TOKEN;
            count = 1;
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            p.Kind = GL_LINE_TOKEN;
            count = 2;
            break;
        case GL_POLYGON_TOKEN:
            p.Kind = GL_POLYGON_TOKEN;
            // A polygon's vertex count follows its token; clipping can make it differ from the
            // count that was drawn.
            count = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
            break;
        default:
            ADD_FAILURE() << "unexpected feedback token " << token;
            return primitives;
        }
        for (GLint k = 0; k < count; ++k, i += stride)
            p.Vertices.push_back(vertexAt(i));
        primitives.push_back(std::move(p));
    }
    return primitives;
}

// Lines and points count towards the disks just as polygons do. An empty list keeps the starting
// values, with minY above maxY.
TFeedbackSpan MeasureSpan(const std::vector<TFeedbackPrimitive>& prims, float low, float high)
{
    TFeedbackSpan s;
    for (const TFeedbackPrimitive& p : prims) {
        bool allLow = true, allHigh = true;
        for (const TFeedbackVertex& v : p.Vertices) {
            s.minY = std::min(s.minY, v.Position[1]);
            s.maxY = std::max(s.maxY, v.Position[1]);
            s.maxRadius = std::max(s.maxRadius, Len2D(v.Position[0], v.Position[2]));
            allLow = allLow && std::fabs(v.Position[1] - low) < 1e-4f;
            allHigh = allHigh && std::fabs(v.Position[1] - high) < 1e-4f;
        }
        s.lowDisks += allLow;
        s.highDisks += allHigh;
    }
    return s;
}
