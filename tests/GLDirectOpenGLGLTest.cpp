// The direct-OpenGL object runs its callback with the render record at its place in the
// tree, compiled or every frame, and tells the state cache afterwards that foreign code ran.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "GLDirectOpenGL.h"
#include "GLState.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 64;

class DirectOpenGLGL : public LitSceneTest {
protected:
    DirectOpenGLGL() : LitSceneTest(kSize, kSize, 10) {}
};

} // namespace

TEST_F(DirectOpenGLGL, CallbackDrawsAtTheObjectsFrameAndTheCacheIsResetAfterIt)
{
    for (bool useBuildList : {false, true}) {
        SCOPED_TRACE(useBuildList);
        auto* direct = &scene->ObjectRoot()->AddNewChild<TGLDirectOpenGL>();
        direct->SetUseBuildList(useBuildList);
        direct->Position()->AssignPoint(-10, 0, 0);
        int calls = 0;
        TGLStateCache* cache = nullptr;
        direct->OnRender = [&](TObject* sender, TRenderContextInfo& rci) {
            ++calls;
            EXPECT_EQ(sender, direct);
            EXPECT_EQ(rci.Scene, scene.get());
            cache = rci.StateCache;
            // Foreign code: its own state, not through the cache.
            glDisable(GL_LIGHTING);
            glEnable(GL_LOGIC_OP);
            glLogicOp(GL_COPY);
            glColor3f(0, 1, 0);
            glBegin(GL_QUADS);
            glVertex3f(9.5f, -0.5f, 0);
            glVertex3f(10.5f, -0.5f, 0);
            glVertex3f(10.5f, 0.5f, 0);
            glVertex3f(9.5f, 0.5f, 0);
            glEnd();
        };
        // The quad is at x = 10 in the object's frame, which sits at x = -10: the centre.
        EXPECT_GT(RenderedCentre()[1], 0.9f);
        EXPECT_LT(RenderedPixel(2, 2)[1], 0.1f);
        EXPECT_EQ(calls, useBuildList ? 1 : 2);
        ASSERT_NE(cache, nullptr);
        // Nothing after the callback touched these: only the reset can have made them unknown.
        EXPECT_FALSE(cache->IsKnown(stLogicOp));
        EXPECT_FALSE(cache->IsKnown(stLighting));
        std::unique_ptr<TGLBaseSceneObject> owned = scene->ObjectRoot()->RemoveChild(direct, false);
    }
}

TEST_F(DirectOpenGLGL, ObjectsDrawnAfterTheCallbackGetTheStateTheyAskFor)
{
    // The callback leaves blending on with a blend function that wipes what follows; the
    // object drawn after it asks the cache for no blending, which must reach OpenGL.
    auto* direct = &scene->ObjectRoot()->AddNewChild<TGLDirectOpenGL>();
    direct->OnRender = [](TObject*, TRenderContextInfo&) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ZERO);
    };
    auto* after = &scene->ObjectRoot()->AddNewChild<TGLDirectOpenGL>();
    bool blendingOff = false;
    after->OnRender = [&blendingOff](TObject*, TRenderContextInfo& rci) {
        rci.StateCache->Disable(stBlend);
        blendingOff = !glIsEnabled(GL_BLEND);
    };
    RenderedCentre();
    EXPECT_TRUE(blendingOff);
}
