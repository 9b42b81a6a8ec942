// The blur against a real scene: steps rendered off screen into its texture at their time
// step, the feedback of the previous picture, and the overlay in the normal view.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GLBlur.h"
#include "GLContext.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLSceneBuffer.h"
#include "GLTexture.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

// Larger than the 256 x 256 texture, so the overlay magnifies it.
constexpr int kSize = 300;

class BlurGL : public LitSceneTest {
protected:
    BlurGL() : LitSceneTest(kSize, kSize, 10) {}

    void SetUp() override
    {
        LitSceneTest::SetUp();
        // An unlit dark grey cube of about 40 pixels at the centre.
        auto* cube = &scene->ObjectRoot()->AddNewChild<TGLCube>();
        cube->Material()->SetMaterialOptions({moNoLighting});
        cube->Material()->FrontProperties()->Diffuse()->SetColor(0.25f, 0.25f, 0.25f, 1);
        blur = &scene->ObjectRoot()->AddNewChild<TGLBlur>();
        blur->SetVisible(false);
    }

    int BlurFrames() const { return blur->MemoryViewer()->Buffer()->FrameCount(); }

    // Red bytes of the blur's texture, rows from the bottom.
    std::vector<uint8_t> TextureReds()
    {
        const int w = blur->RenderWidth(), h = blur->RenderHeight();
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        TGLContext* context = viewer->Buffer()->RenderingContext();
        context->Activate();
        glBindTexture(GL_TEXTURE_2D, blur->Material()->Texture()->Handle().Handle());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_NO_GL_ERROR();
        context->Deactivate();
        std::vector<uint8_t> reds(rgba.size() / 4);
        for (size_t i = 0; i < reds.size(); ++i)
            reds[i] = rgba[4 * i];
        return reds;
    }

    TGLBlur* blur = nullptr;
};

uint8_t RedAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
}

// Texels of the texture's middle row that show anything.
int LitSpan(const std::vector<uint8_t>& reds)
{
    int n = 0;
    for (size_t x = 0; x < 256; ++x)
        n += reds[128 * 256 + x] > 4;
    return n;
}

TEST_F(BlurGL, StepsRenderIntoTheTextureAtTheirTimeStepWhileVisible)
{
    viewer->Render();
    struct Step {
        double newTime;
        bool visible;
        int frames;
        double lastBlurTime;
    };
    // BlurDeltaTime 0.02: a step needs more than that since the last one.
    const Step steps[] = {
        {0.01, true, 0, 0},    {0.03, true, 1, 0.03},   {0.04, true, 1, 0.03}, {0.045, true, 1, 0.03},
        {0.051, true, 2, 0.051}, {1.0, false, 2, 0.051}, {1.001, true, 3, 1.001},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.newTime);
        blur->SetVisible(k.visible);
        scene->Progress(0.01, k.newTime);
        EXPECT_EQ(BlurFrames(), k.frames);
        EXPECT_DOUBLE_EQ(blur->LastBlurTime(), k.lastBlurTime);
        EXPECT_FALSE(blur->RenderingBlur());
        // The lens is widened only for the off-screen render.
        EXPECT_FLOAT_EQ(camera->FocalLength(), 50);
    }
    EXPECT_EQ(blur->MemoryViewer()->Camera(), camera);
    // The texture holds the scene: the cube at the centre, the black background around it.
    const auto reds = TextureReds();
    EXPECT_GT(reds[128 * 256 + 128], 50);
    EXPECT_EQ(reds[0], 0);
    EXPECT_EQ(reds[250 * 256 + 250], 0);
}

TEST_F(BlurGL, SquarePictureFramesTheNormalViewAlsoAfterItsOwnStep)
{
    viewer->Render();
    blur->SetVisible(true);
    // Two steps without a normal frame between them: the second must frame the scene as the
    // first did, although the blur's own buffer rendered last.
    scene->Progress(0.03, 0.03);
    const auto first = TextureReds();
    scene->Progress(0.03, 0.06);
    const auto second = TextureReds();
    EXPECT_GT(LitSpan(first), 20);
    EXPECT_NEAR(LitSpan(second), LitSpan(first), 2);
}

// Fails while it is drawn into the given buffer.
class TFailingObject : public TGLBaseSceneObject {
public:
    explicit TFailingObject(TComponent* owner) : TGLBaseSceneObject(owner) { SetStyleFlag(sfDrawDirect, true); }
    void BuildGeometry(TRenderContextInfo& rci) override
    {
        if (rci.Buffer == FailIn)
            throw Exception("drawing failed");
    }
    TGLSceneBuffer* FailIn = nullptr;
};

TEST_F(BlurGL, FailedStepGivesTheCameraItsLensBack)
{
    viewer->Render();
    blur->SetVisible(true);
    scene->ObjectRoot()->AddNewChild<TFailingObject>().FailIn = blur->MemoryViewer()->Buffer();
    EXPECT_THROW(scene->Progress(0.03, 0.03), Exception);
    EXPECT_FLOAT_EQ(camera->FocalLength(), 50);
    EXPECT_EQ(camera->UpdateLevel(), 0);
    EXPECT_FALSE(blur->RenderingBlur());
}

TEST_F(BlurGL, NoStepWithoutAParentOrACurrentCamera)
{
    // Nothing rendered yet: the scene has no current camera.
    blur->SetVisible(true);
    scene->Progress(0.1, 1);
    EXPECT_EQ(BlurFrames(), 0);
    EXPECT_DOUBLE_EQ(blur->LastBlurTime(), 1);

    TGLBlur lone(nullptr);
    lone.ProgressStep({0.1, 1});
    EXPECT_EQ(lone.MemoryViewer()->Buffer()->FrameCount(), 0);
    EXPECT_DOUBLE_EQ(lone.LastBlurTime(), 1);
}

TEST_F(BlurGL, EachStepAddsThePreviousPictureEnlarged)
{
    viewer->Render();
    blur->SetVisible(true);
    double t = 0;
    scene->Progress(0.03, t += 0.03);
    const int once = LitSpan(TextureReds());
    for (int i = 0; i < 9; ++i)
        scene->Progress(0.03, t += 0.03);
    EXPECT_EQ(BlurFrames(), 10);
    // The first picture comes back in the tenth 1.02^9 times as wide, at 0.8^9 of its
    // brightness: the trail spreads about 3 texels to each side of the cube.
    EXPECT_GE(LitSpan(TextureReds()), once + 4);
}

TEST_F(BlurGL, VisibleBlurAddsItsPictureAndHiddenLeavesTheViewUnchanged)
{
    const auto plain = RenderedFrame();
    blur->SetVisible(true);
    scene->Progress(0.03, 0.03);
    const auto blurred = RenderedFrame();
    const int c = kSize / 2;
    // Additive, modulated by the diffuse 0.8: about 0.25 + 0.8 x 0.25 at the cube.
    EXPECT_GT(RedAt(blurred, kSize, c, c), RedAt(plain, kSize, c, c) + 30);
    EXPECT_EQ(RedAt(blurred, kSize, 2, 2), 0);

    blur->SetVisible(false);
    EXPECT_EQ(RenderedFrame(), plain);
}

TEST_F(BlurGL, IgnoringMaterialsDrawsNeitherTheBlurNorItsChildren)
{
    auto* child = &blur->AddNewChild<TTestQuad>();
    child->SetDrawDirect(true);
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        child->BuildCount = 0;
        std::vector<TFeedbackPrimitive> prims;
        viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo& rci) {
            rci.IgnoreMaterials = ignore;
            prims = CaptureFeedback([&] { blur->RenderContent(rci, true, true); }, kSize / 2.0f, rci.StateCache);
        };
        viewer->Render();
        viewer->Buffer()->WrapUpRendering = nullptr;
        EXPECT_EQ(prims.empty(), ignore);
        EXPECT_EQ(child->BuildCount, ignore ? 0 : 1);
    }
}

} // namespace
