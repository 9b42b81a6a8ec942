/*
 * Renders a small lit scene and reads pixels back to check where TGLShadowPlane draws its floor
 * and shadow, how its options bound and blend the shadow, and what happens during the shadow pass.
 * ShadowScene builds a fresh scene for each test; the tests then change it and either sample
 * points or count calls. The cases of a table share one scene without a reset, so a setting made
 * by one case stays in force for the next.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLLensFlare.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLSceneBuffer.h"
#include "GLShadowPlane.h"
#include "support/Expectations.h"
#include "support/GLCallProbe.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int FrameSize = 96;

enum TSeen { seFloor, seShadow, seBackground, seOther };

const char* SeenName(TSeen s)
{
    switch (s) {
    case seFloor:
        return "floor";
    case seShadow:
        return "shadow";
    case seBackground:
        return "background";
    default:
        return "other";
    }
}

// A white unlit floor of 12 x 12 in the z = 0 plane, seen from (0, 0, 14) against a blue
// background, and a unit cube at (-1, 0, 3) between it and the scene's light. The light
// stands at (4, 0, 6) unless a test moves it: the cube's shadow then reaches from x = -3.7
// past the floor's edge at x = -6.
class ShadowScene : public LitSceneTest {
protected:
    ShadowScene() : LitSceneTest(FrameSize, FrameSize, 14) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        // A short focal length gives a wide view, so that x = -7.5 still falls inside the 96
        // pixels; At reports a point that does not.
        camera->SetFocalLength(10);
        viewer->Buffer()->SetBackgroundColor(clBlue);
        light = static_cast<TGLLightSource*>(scene->ObjectRoot()->Children(0));
        light->Position()->AssignPoint(4, 0, 6);
        plane = &scene->ObjectRoot()->AddNewChild<TGLShadowPlane>();
        plane->SetWidth(12);
        plane->SetHeight(12);
        plane->Material()->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
        // Unlit, the floor stays pure white wherever the light moves, which Classify needs to
        // recognise it.
        plane->Material()->SetMaterialOptions({moNoLighting});
        plane->SetShadowedLight(light);
        plane->ShadowColor()->SetColor(0, 0, 0, 1);
        cube = AddCube({-1, 0, 3, 1});
        viewer->Render();
    }
    TGLCube* AddCube(const TVector& position)
    {
        auto* c = &scene->ObjectRoot()->AddNewChild<TGLCube>();
        c->Position()->SetVec4(position);
        c->Material()->FrontProperties()->Diffuse()->SetColor(1, 0, 0, 1);
        return c;
    }
    // Renders a frame and answers the colour where the world point is seen.
    TVector At(const TVector& world)
    {
        // The pixel is worked out before the new frame is drawn, so the camera has to stay where
        // the last Render saw it. The tests that sample points do not move it.
        const TVector w = viewer->Buffer()->WorldToScreen(world);
        const int x = static_cast<int>(w[0]), y = static_cast<int>(w[1]);
        EXPECT_TRUE(x >= 0 && x < FrameSize && y >= 0 && y < FrameSize) << "the point is in view";
        return RenderedPixel(x, y);
    }
    static TSeen Classify(const TVector& c)
    {
        // Each channel may be off by less than 0.1, so a half-dark floor at 0.5 or the red cube
        // counts as other.
        const auto near = [&](float r, float g, float b) {
            return std::fabs(c[0] - r) < 0.1f && std::fabs(c[1] - g) < 0.1f && std::fabs(c[2] - b) < 0.1f;
        };
        if (near(1, 1, 1))
            return seFloor;
        if (near(0, 0, 0))
            return seShadow;
        if (near(0, 0, 1))
            return seBackground;
        return seOther;
    }
    void ExpectSeen(const TVector& world, TSeen expected)
    {
        const TVector c = At(world);
        // Going through std::string compares the text, not two char pointers, and a failure prints
        // words instead of enum numbers.
        EXPECT_EQ(SeenName(Classify(c)), std::string(SeenName(expected)))
            << "at (" << world[0] << ", " << world[1] << "): " << c[0] << " " << c[1] << " " << c[2];
    }

    TGLLightSource* light = nullptr;
    TGLShadowPlane* plane = nullptr;
    TGLCube* cube = nullptr;
};

// With the light at (4, 0, 6) the shadow runs from x = 4 - 4.5 x 6 / 3.5 = -3.7 to 4 - 5.5 x 6 /
// 2.5 = -9.2, so -5 is both in shadow and on the floor.
const TVector onPlaneLeft{-5, 0, 0, 1};
// Inside the same shadow but past the floor's edge at -6: black here means that the shadow was not
// cut off.
const TVector offPlaneLeft{-7.5f, 0, 0, 1};
// With the light at (-4, 0, 6) the shadow spans about 0.3 to 4.4 instead and covers this point.
const TVector onPlaneRight{2.2f, 0, 0, 1};

TEST_F(ShadowScene, ShadowFollowsTheLight)
{
    struct TCase {
        const char* name;
        std::function<void()> place;
        TSeen left, right;
    };
    const std::vector<TCase> cases = {
        {"omni to the right", [&] { light->Position()->AssignPoint(4, 0, 6); }, seShadow, seFloor},
        {"omni to the left", [&] { light->Position()->AssignPoint(-4, 0, 6); }, seFloor, seShadow},
        {"parallel, slanting right",
         [&] {
             // The rays run along (1, 0, -1), so the cube's centre (-1, 0, 3) lands at (2, 0, 0),
             // near onPlaneRight.
             light->SetLightStyle(lsParallel);
             // Like the light itself, the projection takes the spot direction as the
             // direction towards the light.
             light->SpotDirection()->SetVec4({-1, 0, 1, 0});
         },
         seFloor, seShadow},
        {"no light", [&] { plane->SetShadowedLight(nullptr); }, seFloor, seFloor},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        ExpectSeen(onPlaneLeft, c.left);
        ExpectSeen(onPlaneRight, c.right);
    }
}

TEST_F(ShadowScene, StencilAndScissorKeepTheShadowOnThePlane)
{
    struct TCase {
        const char* name;
        TShadowPlaneOptions options;
        TSeen lit, shadow, beyondEdge;
    };
    // Stencil or scissor alone is enough here: the camera looks straight at the floor, whose
    // outline on screen is then an upright rectangle that a scissor box can match. With neither,
    // the flattened cube paints over the background. A transparent plane shows no floor but still
    // bounds the shadow.
    const std::vector<TCase> cases = {
        {"default", {spoUseStencil, spoScissor}, seFloor, seShadow, seBackground},
        {"stencil", {spoUseStencil}, seFloor, seShadow, seBackground},
        {"scissor", {spoScissor}, seFloor, seShadow, seBackground},
        {"neither", {}, seFloor, seShadow, seShadow},
        {"transparent", {spoUseStencil, spoScissor, spoTransparent}, seBackground, seShadow, seBackground},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        plane->SetShadowOptions(c.options);
        ExpectSeen(onPlaneRight, c.lit);
        ExpectSeen(onPlaneLeft, c.shadow);
        ExpectSeen(offPlaneLeft, c.beyondEdge);
    }
}

TEST_F(ShadowScene, EachShadowPixelIsBlendedOnceWithTheStencil)
{
    plane->ShadowColor()->SetColor(0, 0, 0, 0.5f);
    EXPECT_NEAR(At(onPlaneLeft)[1], 0.5f, 0.02f) << "half the floor's white";

    // Without the depth test nothing else stops the overlapping faces of the flattened cube
    // from darkening the floor again. Without the stencil the plane turns no blending on;
    // a blended floor leaves it on.
    plane->Material()->SetBlendingMode(bmTransparency);
    struct TCase {
        const char* name;
        TShadowPlaneOptions options;
        bool once;
    };
    for (const TCase& c : {TCase{"stencil", {spoUseStencil, spoScissor, spoIgnoreZ}, true},
                           TCase{"no stencil", {spoScissor, spoIgnoreZ}, false}}) {
        SCOPED_TRACE(c.name);
        plane->SetShadowOptions(c.options);
        const float green = At(onPlaneLeft)[1];
        // Black at alpha 0.5 leaves 0.5 of the white. A second layer would leave 0.5 x 0.5 = 0.25,
        // so 0.4 separates one layer from several.
        if (c.once)
            EXPECT_NEAR(green, 0.5f, 0.02f);
        else
            EXPECT_LT(green, 0.4f);
    }
}

TEST_F(ShadowScene, ShadowingObjectCastsAloneOrTheWholeSceneDoes)
{
    light->Position()->AssignPoint(-4, 0, 6);
    TGLCube* other = AddCube({-4, 3, 3, 1});
    // The second cube's centre is thrown to (-4, 6, 0), right on the floor's edge. The sample sits
    // a little inside it, clear of the first cube's shadow and not hidden by either cube.
    const TVector underOther{-3.8f, 5.2f, 0, 1};
    struct TCase {
        const char* name;
        TGLBaseSceneObject* caster;
        TSeen first, second;
    };
    const std::vector<TCase> cases = {
        {"whole scene", nullptr, seShadow, seShadow},
        {"first cube", cube, seShadow, seFloor},
        {"second cube", other, seFloor, seShadow},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        plane->SetShadowingObject(c.caster);
        ExpectSeen(onPlaneRight, c.first);
        ExpectSeen(underOther, c.second);
    }
}

// With the whole scene as the caster, effects without a body are drawn in the frame only,
// not once more inside the shadow pass: a lens flare tests its occlusion once, a render
// point calls its callbacks once.
TEST_F(ShadowScene, BodilessEffectsStayOutOfTheShadowPass)
{
    auto* flare = &scene->ObjectRoot()->AddNewChild<TGLLensFlare>();
    flare->SetSize(20);
    flare->Position()->AssignPoint(3, 3, 2);
    auto* point = &scene->ObjectRoot()->AddNewChild<TGLRenderPoint>();
    int pointCalls = 0;
    point->RegisterCallback(this, [&](TObject*, TRenderContextInfo&) { ++pointCalls; }, nullptr);
    ASSERT_EQ(plane->ShadowingObject(), nullptr);
    int queriesInShadowPass = 0, pointCallsInShadowPass = 0;
    // Subtracting the running totals at the start and adding them at the end leaves what was
    // counted in between: 5 and then 5 again give 0. The results add up over the three frames.
    plane->OnBeginRenderingShadows = [&](TObject*) {
        queriesInShadowPass -= BegunQueryCount();
        pointCallsInShadowPass -= pointCalls;
    };
    plane->OnEndRenderingShadows = [&](TObject*) {
        queriesInShadowPass += BegunQueryCount();
        pointCallsInShadowPass += pointCalls;
    };
    const int before = BegunQueryCount();
    for (int frame = 0; frame < 3; ++frame)
        viewer->Render();
    EXPECT_EQ(queriesInShadowPass, 0);
    EXPECT_EQ(BegunQueryCount() - before, 3);
    EXPECT_EQ(pointCallsInShadowPass, 0);
    EXPECT_EQ(pointCalls, 3);
    // The zeros above would also come out if no shadow pass ran, so the shadow itself is checked.
    // This draws another frame and therefore has to come after the counts.
    ExpectSeen(onPlaneLeft, seShadow);
}

// Counts how often the plane sends its geometry.
class TCountingShadowPlane : public TGLShadowPlane {
public:
    explicit TCountingShadowPlane(TComponent* owner) : TGLShadowPlane(owner) {}
    void BuildGeometry(TRenderContextInfo& rci) override
    {
        ++builds;
        TGLShadowPlane::BuildGeometry(rci);
    }
    int builds = 0;
};

TEST_F(ShadowScene, CameraBehindOrInThePlaneDrawsNothingOfItButItsChildren)
{
    // The other plane would draw this one inside its own shadow pass.
    plane->SetVisible(false);
    auto* counted = &scene->ObjectRoot()->AddNewChild<TCountingShadowPlane>();
    counted->SetShadowedLight(light);
    auto* child = &counted->AddNewChild<TTestQuad>();
    // Drawn directly, the quad is built anew in each frame instead of replayed from a display
    // list, so BuildCount tells how often it was drawn.
    child->SetDrawDirect(true);
    struct TCase {
        const char* name;
        TVector position, direction, up;
        bool planeDrawn;
    };
    // The second camera stands at z = 0, exactly in the plane. It looks along y, so its up vector
    // has to change to z.
    const std::vector<TCase> cases = {
        {"in front", {0, 0, 14, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, true},
        {"in the plane", {0, -20, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, false},
        {"behind", {0, 0, -14, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Position()->SetVec4(c.position);
        camera->Direction()->SetVec4(c.direction);
        camera->Up()->SetVec4(c.up);
        counted->builds = 0;
        child->BuildCount = 0;
        viewer->Render();
        EXPECT_EQ(counted->builds > 0, c.planeDrawn);
        // This holds in front of the plane as well: the whole scene casts, yet the plane's own
        // child is not drawn again in its shadow pass.
        EXPECT_EQ(child->BuildCount, 1);
    }
}

TEST_F(ShadowScene, CastersSeeTheProjectedModelViewWhileTheyDraw)
{
    // Taken from the frame that SetUp rendered. The camera does not move, so the same matrix must
    // be back after the next frame.
    const TMatrix view = viewer->Buffer()->ModelViewMatrix();
    std::vector<std::string> events;
    TMatrix during{};
    plane->OnBeginRenderingShadows = [&](TObject* sender) {
        EXPECT_EQ(sender, plane);
        events.push_back("begin");
        during = viewer->Buffer()->ModelViewMatrix();
    };
    plane->OnEndRenderingShadows = [&](TObject*) { events.push_back("end"); };
    viewer->Render();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(viewer->Buffer()->ModelViewMatrix(), view);

    // From the light at (4, 0, 6) the cube's centre falls on the plane at (-6, 0, 0).
    TVector projected = V4Transform(TVector{-1, 0, 3, 1}, during);
    // The projection can leave a w other than 1, so the point is divided by it before the
    // comparison. For x this gives 4 - 5 x 6 / 3 = -6.
    projected = V4Scale(projected, 1 / projected[3]);
    ExpectNear(projected, V4Transform(TVector{-6, 0, 0, 1}, view), 1e-3f);
}

} // namespace
