// Catches what a piece of drawing code sends to OpenGL, through feedback mode.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLRenderContextInfo.h"
#include "GLState.h"
#include "Platform/GLSDLContext.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace vornek {
class TGLBaseSceneObject;
} // namespace vornek

struct TFeedbackVertex {
    TAffineVector Position{};
    TVector TexCoord{};
    // RGBA as rasterised (the current colour when lighting is off).
    TVector Color{};
};

// One point, line or polygon as OpenGL rasterises it; Kind is GL_POINT_TOKEN,
// GL_LINE_TOKEN (line resets included) or GL_POLYGON_TOKEN.
struct TFeedbackPrimitive {
    GLenum Kind = GL_POLYGON_TOKEN;
    std::vector<TFeedbackVertex> Vertices;
};

// Runs draw in feedback mode, with face culling off and identity model-view, inside an
// orthographic box of ±extent on every axis, and hands back the primitives with their
// positions in draw's own coordinates. Needs a current context. When draw renders through a
// state cache, pass it, so that the culling switch is bracketed where the cache sees it.
std::vector<TFeedbackPrimitive> CaptureFeedback(const std::function<void()>& draw, float extent = 10,
                                                TGLStateCache* cache = nullptr);

// The extent of captured shapes standing along the y axis.
struct TFeedbackSpan {
    float minY = 1e9f, maxY = -1e9f;
    // The largest distance from the y axis.
    float maxRadius = 0;
    // Polygons lying wholly in the planes y = low and y = high.
    int lowDisks = 0, highDisks = 0;
};
TFeedbackSpan MeasureSpan(const std::vector<TFeedbackPrimitive>& prims, float low, float high);

// A current off-screen context and a render record with a state cache, for drawing scene
// objects' geometry outside a scene. Checks that no OpenGL error is left at the end.
class FeedbackGL : public OffscreenContextTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // What the object's BuildGeometry sends.
    std::vector<TFeedbackPrimitive> Capture(TGLBaseSceneObject& object);

    TGLStateCache cache;
    TRenderContextInfo rci{};
};
