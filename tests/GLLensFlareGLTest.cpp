// The lens flare drawn for real: which elements reach OpenGL and where, the seeded shape and
// the shared generator, the occlusion test against a cube in front, and the rays texture.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Base/RandomGenerator.h"
#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLLensFlare.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLState.h"
#include "support/FeedbackSupport.h"
#include "support/GLCallProbe.h"
#include "support/GLContextSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 200;

bool SameColor(const TVector& a, const TGLColor* b)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b->Color()[i]) > 1e-3f)
            return false;
    return true;
}

float Distance(const TAffineVector& p, float x, float y) { return std::hypot(p[0] - x, p[1] - y); }

class LensFlareGL : public LitSceneTest {
protected:
    LensFlareGL() : LitSceneTest(kSize, kSize, 10) {}

    void SetUp() override
    {
        LitSceneTest::SetUp();
        flare.SetDynamic(false);
        flare.SetAutoZTest(false);
        flare.SetResolution(8);
        flare.SetSize(40);
        // About (23, 15) pixels from the centre: every element stays inside the view.
        flare.Position()->AssignPoint(1.2f, 0.8f, -10);
    }

    // What the flare sends when it draws at the end of a frame; positions are pixels from the
    // view's centre.
    std::vector<TFeedbackPrimitive> CaptureFlare()
    {
        std::vector<TFeedbackPrimitive> prims;
        viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo& rci) {
            prims = CaptureFeedback([&] { flare.BuildGeometry(rci); }, kSize / 2.0f);
        };
        viewer->Render();
        viewer->Buffer()->WrapUpRendering = nullptr;
        return prims;
    }

    // The flare's screen position in pixels from the view's centre (after a frame).
    std::array<float, 2> FlareOffset() const
    {
        const TVector s = viewer->Buffer()->WorldToScreen(flare.AbsolutePosition());
        return {s[0] - kSize / 2.0f, s[1] - kSize / 2.0f};
    }

    TGLLensFlare flare{nullptr};
};

int CountLines(const std::vector<TFeedbackPrimitive>& prims)
{
    int n = 0;
    for (const TFeedbackPrimitive& p : prims)
        n += p.Kind == GL_LINE_TOKEN;
    return n;
}

// Polygons counted as triangles, however the implementation splits quads.
int CountTriangles(const std::vector<TFeedbackPrimitive>& prims)
{
    int n = 0;
    for (const TFeedbackPrimitive& p : prims)
        if (p.Kind == GL_POLYGON_TOKEN)
            n += static_cast<int>(p.Vertices.size()) - 2;
    return n;
}

struct TElementsCase {
    std::string name;
    TFlareElements elements;
    int lines;
    int triangles;
};

void PrintTo(const TElementsCase& k, std::ostream* os) { *os << k.name; }

// Resolution 8: a fan of 8 rim vertices is 7 triangles; the ring has two quads per segment.
const TElementsCase kElementsCases[] = {
    {"None", {}, 0, 0},
    {"Glow", {feGlow}, 0, 7},
    {"Ring", {feRing}, 0, 8 * 2 * 2},
    {"Streaks", {feStreaks}, 5, 0},
    {"Rays", {feRays}, 160, 0},
    {"Secondaries", {feSecondaries}, 0, 3 * 7},
    {"All", {feGlow, feRing, feStreaks, feRays, feSecondaries}, 165, 7 + 32 + 21},
};

class LensFlareElementsGL : public LensFlareGL, public ::testing::WithParamInterface<TElementsCase> {};

TEST_P(LensFlareElementsGL, EachElementFlagDrawsItsShapes)
{
    flare.SetNumStreaks(5);
    flare.SetNumSecs(3);
    flare.SetElements(GetParam().elements);
    const auto prims = CaptureFlare();
    EXPECT_EQ(CountLines(prims), GetParam().lines);
    EXPECT_EQ(CountTriangles(prims), GetParam().triangles);
}

INSTANTIATE_TEST_SUITE_P(Elements, LensFlareElementsGL, ::testing::ValuesIn(kElementsCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

// The seeded draws: 20 x Resolution ray lengths, then a position and a size per secondary.
struct TSeededShape {
    std::vector<float> rayLengths;
    std::vector<float> secondaryV;
    std::vector<float> secondaryRadius;
};

TSeededShape ReplaySeed(int seed, int rays, int secondaries, float size)
{
    const uint32_t saved = RandomState;
    RandomState = static_cast<uint32_t>(seed);
    TSeededShape shape;
    for (int i = 0; i < rays; ++i)
        shape.rayLengths.push_back(static_cast<float>(RandomReal()) * (i % 2 ? 1.5f * size : size));
    for (int n = 0; n < secondaries; ++n) {
        float v = static_cast<float>(RandomReal()) * 2 - 1;
        shape.secondaryV.push_back(v >= 0 ? v * 0.8f : v);
        shape.secondaryRadius.push_back((static_cast<float>(RandomReal()) + 0.1f) * size * 0.25f);
    }
    RandomState = saved;
    return shape;
}

TEST_F(LensFlareGL, RaysAndSecondariesComeFromTheSeedAndTheGeneratorIsLeftAsFound)
{
    constexpr int kSecs = 6;
    flare.SetNumSecs(kSecs);
    flare.SetElements({feRays, feSecondaries});
    for (int seed : {1465, 99}) {
        SCOPED_TRACE(seed);
        flare.SetSeed(seed);
        RandomState = 777;
        const auto prims = CaptureFlare();
        EXPECT_EQ(RandomState, 777u);
        const auto c = FlareOffset();
        const TSeededShape expected = ReplaySeed(seed, 160, kSecs, 40);

        ASSERT_EQ(prims.size(), 160u + kSecs * 7u);
        for (size_t i = 0; i < 160; ++i) {
            const auto& line = prims[i].Vertices;
            ASSERT_EQ(line.size(), 2u);
            EXPECT_NEAR(Distance(line[0].Position, c[0], c[1]), 0, 1e-2f);
            EXPECT_NEAR(Distance(line[1].Position, c[0], c[1]), expected.rayLengths[i], 1e-2f) << "ray " << i;
            EXPECT_TRUE(SameColor(line[0].Color, flare.RaysGradient()->FromColor()));
            EXPECT_TRUE(SameColor(line[1].Color, flare.RaysGradient()->ToColor()));
        }

        bool before = false, beyond = false;
        for (int n = 1; n <= kSecs; ++n) {
            SCOPED_TRACE(n);
            const float v = expected.secondaryV[static_cast<size_t>(n - 1)];
            (v < 0 ? before : beyond) = true;
            const float qx = c[0] * v, qy = c[1] * v;
            const TGLFlareGradient* gradient = n % 3 == 0 ? flare.GlowGradient() : flare.SecondariesGradient();
            for (size_t t = 0; t < 7; ++t) {
                for (const TFeedbackVertex& vertex : prims[160 + 7 * static_cast<size_t>(n - 1) + t].Vertices) {
                    if (SameColor(vertex.Color, gradient->FromColor())) {
                        EXPECT_NEAR(Distance(vertex.Position, qx, qy), 0, 1e-2f);
                    } else {
                        EXPECT_TRUE(SameColor(vertex.Color, gradient->ToColor()));
                        EXPECT_NEAR(Distance(vertex.Position, qx, qy),
                                    expected.secondaryRadius[static_cast<size_t>(n - 1)], 1e-2f);
                    }
                }
            }
        }
        // Both sides of the view's centre occur, so the sign rule is exercised.
        EXPECT_TRUE(before && beyond);
    }
}

TEST_F(LensFlareGL, SqueezeFlattensGlowAndStreaksButNotTheSecondaries)
{
    flare.SetSqueeze(0.5f);
    flare.SetNumStreaks(4);
    flare.SetNumSecs(2);
    flare.SetElements({feGlow, feStreaks, feSecondaries});
    const auto prims = CaptureFlare();
    const auto c = FlareOffset();
    ASSERT_EQ(prims.size(), 7u + 4u + 2 * 7u);

    // Rim vertices of the glow lie on an ellipse half as tall as wide.
    for (size_t i = 0; i < 7; ++i)
        for (const TFeedbackVertex& v : prims[i].Vertices) {
            const float x = (v.Position[0] - c[0]) / 40, y = (v.Position[1] - c[1]) / 20;
            if (SameColor(v.Color, flare.GlowGradient()->ToColor())) {
                EXPECT_NEAR(x * x + y * y, 1, 1e-3f);
            }
        }
    // Streaks at 0, 90, 180 and 270 degrees, 1.5 x Size long.
    float streakX = 0, streakY = 0;
    for (size_t i = 7; i < 11; ++i) {
        streakX = std::max(streakX, std::fabs(prims[i].Vertices[1].Position[0] - c[0]));
        streakY = std::max(streakY, std::fabs(prims[i].Vertices[1].Position[1] - c[1]));
    }
    EXPECT_NEAR(streakX, 60, 0.05f);
    EXPECT_NEAR(streakY, 30, 0.05f);
    // Each secondary's rim is a circle around its centre.
    for (size_t n = 0; n < 2; ++n) {
        const TGLFlareGradient* g = flare.SecondariesGradient();
        TAffineVector centre{};
        std::vector<TAffineVector> rim;
        for (size_t i = 11 + 7 * n; i < 18 + 7 * n; ++i)
            for (const TFeedbackVertex& v : prims[i].Vertices) {
                if (SameColor(v.Color, g->FromColor()))
                    centre = v.Position;
                else
                    rim.push_back(v.Position);
            }
        ASSERT_FALSE(rim.empty());
        const float r = Distance(rim[0], centre[0], centre[1]);
        EXPECT_GT(r, 0);
        for (const TAffineVector& p : rim)
            EXPECT_NEAR(Distance(p, centre[0], centre[1]), r, 1e-2f);
    }
}

TEST_F(LensFlareGL, RaysTextureIsMadeOnceAtTheRenderPointAndThenDrawnAsOneSquare)
{
    struct Case {
        int size;
        int texture;
    };
    for (const Case& k : {Case{200, 512}, Case{160, 256}}) {
        SCOPED_TRACE(k.size);
        TGLLensFlare pre(nullptr);
        pre.SetResolution(8);
        pre.SetSize(k.size);
        pre.SetDynamic(false);
        pre.SetAutoZTest(false);
        pre.SetElements({feRays});
        pre.Position()->AssignPoint(0, 0, -10);
        auto* point = &scene->ObjectRoot()->AddNewChild<TGLRenderPoint>();
        pre.SetPreRenderPoint(point);

        // The pre-rendered rays continue the program-wide sequence: 160 draws.
        RandomState = 4242;
        for (int i = 0; i < 160; ++i)
            RandomReal();
        const uint32_t expected = RandomState;
        RandomState = 4242;
        viewer->Render();
        EXPECT_EQ(RandomState, expected);

        const GLuint name = pre.RaysTexture().Handle();
        ASSERT_NE(name, 0u);
        viewer->Buffer()->RenderingContext()->Activate();
        glBindTexture(GL_TEXTURE_2D, name);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_NO_GL_ERROR();
        viewer->Buffer()->RenderingContext()->Deactivate();
        EXPECT_EQ(width, k.texture);
        EXPECT_EQ(height, k.texture);

        // Later frames neither renew the texture (not even for a new size) nor draw from
        // the generator; the rays are one textured square of the current size.
        pre.SetSize(20);
        viewer->Render();
        EXPECT_EQ(pre.RaysTexture().Handle(), name);
        EXPECT_EQ(RandomState, expected);

        std::vector<TFeedbackPrimitive> prims;
        GLint boundAfter = 0;
        GLuint material = 0;
        viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo& rci) {
            // A material's texture bound before the flare is bound again after it.
            TGLTextureHandle other;
            other.Allocate();
            material = other.Handle();
            rci.StateCache->BindTexture(0, GL_TEXTURE_2D, material);
            prims = CaptureFeedback([&] { pre.BuildGeometry(rci); }, kSize / 2.0f);
            rci.StateCache->BindTexture(0, GL_TEXTURE_2D, material);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundAfter);
        };
        viewer->Render();
        viewer->Buffer()->WrapUpRendering = nullptr;
        EXPECT_EQ(static_cast<GLuint>(boundAfter), material);
        EXPECT_EQ(CountLines(prims), 0);
        EXPECT_EQ(CountTriangles(prims), 2);
        for (const TFeedbackPrimitive& p : prims)
            for (const TFeedbackVertex& v : p.Vertices) {
                EXPECT_NEAR(std::fabs(v.Position[0]), 20, 0.05f);
                EXPECT_NEAR(v.TexCoord[0], v.Position[0] > 0 ? 1 : 0, 1e-4f);
                EXPECT_NEAR(v.TexCoord[1], v.Position[1] > 0 ? 1 : 0, 1e-4f);
            }

        pre.SetPreRenderPoint(nullptr);
        EXPECT_EQ(point->CallbackCount(), 0);
        std::unique_ptr<TGLBaseSceneObject> owned = scene->ObjectRoot()->RemoveChild(point, false);
    }
}

// The occlusion test against a cube between the camera and the flare, through the query
// (Dynamic) and through the depth read.
struct TOcclusionCase {
    std::string name;
    bool dynamic;
    bool cubeInFront;
};

void PrintTo(const TOcclusionCase& k, std::ostream* os) { *os << k.name; }

const TOcclusionCase kOcclusionCases[] = {
    {"QueryFree", true, false},
    {"QueryCovered", true, true},
    {"DepthFree", false, false},
    {"DepthCovered", false, true},
};

class LensFlareOcclusionGL : public LensFlareGL, public ::testing::WithParamInterface<TOcclusionCase> {};

TEST_P(LensFlareOcclusionGL, FlareShowsOnlyWhereNothingCoversIt)
{
    const TOcclusionCase& k = GetParam();
    // A unit cube at the origin covers about 20 pixels around the centre.
    if (k.cubeInFront)
        scene->ObjectRoot()->AddNewChild<TGLCube>();
    auto* lit = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    lit->SetDynamic(k.dynamic);
    lit->SetSize(60);
    lit->Position()->AssignPoint(0, 0, -20);

    // With Dynamic the size grows by 10 x Size per second, here half the size per step.
    for (int frame = 0; frame < 6; ++frame) {
        scene->Progress(0.05, 0.05 * (frame + 1));
        viewer->Render();
        if (k.dynamic && frame == 0) {
            EXPECT_FLOAT_EQ(lit->CurrentSize(), 30);
        }
    }
    EXPECT_EQ(lit->FlareIsNotOccluded(), !k.cubeInFront);
    EXPECT_FLOAT_EQ(lit->CurrentSize(), k.cubeInFront ? 0 : 60);
    // 40 pixels right of the centre: inside the glow, outside the cube's picture.
    const TVector glow = RenderedPixel(kSize / 2 + 40, kSize / 2);
    if (k.cubeInFront) {
        EXPECT_EQ(glow[0], 0);
    } else {
        EXPECT_GT(glow[0], 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(Occlusion, LensFlareOcclusionGL, ::testing::ValuesIn(kOcclusionCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

TEST_F(LensFlareGL, PickingNeitherTestsNorResizesTheFlare)
{
    auto* lit = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    lit->SetDynamic(true);
    lit->SetSize(60);
    lit->Position()->AssignPoint(0, 0, -20);
    for (int frame = 0; frame < 3; ++frame) {
        scene->Progress(0.05, 0.05 * (frame + 1));
        viewer->Render();
    }
    ASSERT_FLOAT_EQ(lit->CurrentSize(), 60);
    // A screen-space light effect is nothing to pick, and a selection pass draws no samples
    // its occlusion query could count.
    EXPECT_TRUE(viewer->Buffer()->PickObjects(kSize / 2, kSize / 2, 200).empty());
    scene->Progress(0.05, 0.2);
    viewer->Render();
    EXPECT_TRUE(lit->FlareIsNotOccluded());
    EXPECT_FLOAT_EQ(lit->CurrentSize(), 60);
}

TEST_F(LensFlareGL, QueryOfAnotherContextGivesWayToTheDepthRead)
{
    auto* lit = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    lit->Position()->AssignPoint(0, 0, -20);
    viewer->Render();
    ASSERT_TRUE(lit->FlareIsNotOccluded());

    // The query lives in the first viewer's context; another viewer's frame tests at once.
    lit->SetIndex(0);
    scene->ObjectRoot()->AddNewChild<TGLCube>().SetIndex(0);
    TGLMemoryViewer second(nullptr);
    second.SetWidth(kSize);
    second.SetHeight(kSize);
    second.SetCamera(camera);
    second.Render();
    EXPECT_FALSE(lit->FlareIsNotOccluded());
}

TEST_F(LensFlareGL, WithoutAutoZTestTheApplicationDecidesAndTheFlareFades)
{
    auto* lit = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    lit->SetSize(60);
    lit->SetAutoZTest(false);
    lit->Position()->AssignPoint(0, 0, -20);
    scene->ObjectRoot()->AddNewChild<TGLCube>();
    for (double t : {0.05, 0.1, 0.15}) {
        scene->Progress(0.05, t);
        viewer->Render();
    }
    // The cube hides the flare's position, yet no test runs.
    EXPECT_TRUE(lit->FlareIsNotOccluded());
    EXPECT_FLOAT_EQ(lit->CurrentSize(), 60);
    lit->SetFlareIsNotOccluded(false);
    scene->Progress(0.05, 0.2);
    viewer->Render();
    EXPECT_FLOAT_EQ(lit->CurrentSize(), 30);
    EXPECT_FALSE(lit->FlareIsNotOccluded());
}

TEST_F(LensFlareGL, FlareBehindTheCameraDrawsNothingAndShrinks)
{
    EXPECT_FALSE(CaptureFlare().empty());
    EXPECT_FLOAT_EQ(flare.CurrentSize(), 40);
    flare.SetDynamic(true);
    flare.Position()->AssignPoint(0, 0, 20);
    flare.ProgressStep({0.05, 0.05});
    RandomState = 5;
    EXPECT_TRUE(CaptureFlare().empty());
    EXPECT_FLOAT_EQ(flare.CurrentSize(), 20);
    EXPECT_EQ(RandomState, 5u);
}

// A pass may reach the flare more than once (a proxy, a second call of its drawing step):
// its size still moves by the time that passed, and its query is begun once a pass.
TEST_F(LensFlareGL, DrawnTwiceInAPassTheFlareGrowsByTimeAndQueriesOnce)
{
    auto* lit = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    lit->SetSize(60);
    lit->Position()->AssignPoint(0, 0, -20);
    viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo& rci) { lit->BuildGeometry(rci); };
    const int queriesBefore = BegunQueryCount();
    // 10 x Size per second: 12 pixels a step.
    for (int frame = 0; frame < 3; ++frame) {
        scene->Progress(0.02, 0.02 * (frame + 1));
        viewer->Render();
    }
    viewer->Buffer()->WrapUpRendering = nullptr;
    EXPECT_FLOAT_EQ(lit->CurrentSize(), 36);
    EXPECT_EQ(BegunQueryCount() - queriesBefore, 3);
    EXPECT_TRUE(lit->FlareIsNotOccluded());
}

// A pass without materials (a planar shadow, a selection) gets nothing from the flare.
TEST_F(LensFlareGL, PassWithoutMaterialsDrawsNothingOfTheFlare)
{
    flare.SetElements({feGlow, feRing, feStreaks, feRays, feSecondaries});
    std::vector<TFeedbackPrimitive> prims;
    viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo& rci) {
        rci.IgnoreMaterials = true;
        prims = CaptureFeedback([&] { flare.BuildGeometry(rci); }, kSize / 2.0f);
        rci.IgnoreMaterials = false;
    };
    viewer->Render();
    viewer->Buffer()->WrapUpRendering = nullptr;
    EXPECT_TRUE(prims.empty());
    EXPECT_FALSE(CaptureFlare().empty());
}

} // namespace
