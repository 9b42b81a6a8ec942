#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

#include "Base/VectorGeometry.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLBlur.h"
#include "GLCelShader.h"
#include "GLNavigator.h"
#include "GLObjects.h"
#include "GLTree.h"
#include "Base/RandomGenerator.h"
#include "GLViewer.h"
#include "Platform/Platform.h"
#include "Unit1.h"
#include "GLScene.h"
#include "GLVectorFileObjects.h"
#include "support/DemoDataSupport.h"
#include "support/FakeInputBackend.h"
#include "support/ViewerSupport.h"

using namespace vornek;

namespace {

// The demo form with keys and cursor from a fake backend (installed first: mouse look takes
// the screen centre when it is made), its data files in the current directory, and its
// cadencer stepped by hand on an external clock.
class DemoFormInputGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            GTEST_SKIP() << SDL_GetError();
        form = std::make_unique<TForm1>(nullptr);
        form->OnClose = [this](TObject*, TCloseAction&) { ++closes; };
        TGLCadencer* cadencer = form->GLCadencer1;
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        cadencer->SetClockTime(0);
        cadencer->Reset();
        camera = form->GLCamera1;
    }

    // One cadencer step of seconds, and the paint it asks for.
    void Step(double seconds)
    {
        clock += seconds;
        form->GLCadencer1->SetClockTime(clock);
        form->GLCadencer1->Advance();
        ProcessPendingMessages();
    }

    void Hold(std::initializer_list<int> keys) { input.down = keys; }

    TDemoDataDir data;
    TFakeInputBackend input;
    std::unique_ptr<TForm1> form;
    TGLCamera* camera = nullptr;
    double clock = 0;
    int closes = 0;
};

struct WalkCase {
    const char* name;
    std::set<int> keys;
    // Expected travel along the view direction and to the right, per second.
    float forward;
    float right;
};

const WalkCase kWalks[] = {
    {"nothing", {}, 0, 0},
    {"W", {'W'}, 10, 0},
    {"Z", {'Z'}, 10, 0},
    {"W and Z are one test", {'W', 'Z'}, 10, 0},
    {"S", {'S'}, -10, 0},
    {"W and S cancel", {'W', 'S'}, 0, 0},
    {"A", {'A'}, 0, -10},
    {"D", {'D'}, 0, 10},
    {"A and D cancel", {'A', 'D'}, 0, 0},
    {"W and D together", {'W', 'D'}, 10, 10},
    {"everything at once", {'W', 'Z', 'S', 'A', 'D'}, 0, 0},
    {"shift changes nothing", {'W', VK_SHIFT, VK_LSHIFT}, 10, 0},
};

TEST_F(DemoFormInputGL, HeldKeysWalkTheCameraTenUnitsPerSecond)
{
    for (const WalkCase& c : kWalks) {
        SCOPED_TRACE(c.name);
        input.down = c.keys;
        const TVector start = camera->Position()->Vec4();
        const TVector direction = camera->Direction()->Vec4();
        const TVector right = V4MakeDirection(V3Cross(camera->Direction()->Affine(), camera->Up()->Affine()));
        form->HandleKeys(0.25);
        const TVector expected =
            V4Add(start, V4Add(V4Scale(direction, c.forward * 0.25f), V4Scale(right, c.right * 0.25f)));
        const TVector at = camera->Position()->Vec4();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(at[i], expected[i], 1e-5) << "component " << i;
        // Walking never turns the camera.
        EXPECT_EQ(camera->Direction()->Vec4(), direction);
    }
}

TEST_F(DemoFormInputGL, LettersAreTheKeysThatTypeThemInTheLayout)
{
    // A layout with A and Q swapped: strafing left follows the key that types A.
    input.layout['A'] = 'Q';
    input.layout['Q'] = 'A';
    const TVector start = camera->Position()->Vec4();
    Hold({'A'});
    form->HandleKeys(1);
    EXPECT_EQ(camera->Position()->Vec4(), start);
    Hold({'Q'});
    form->HandleKeys(1);
    EXPECT_NEAR(V3Distance(camera->Position()->Vec4(), start), 10, 1e-5);

    // A character no key types never reads as down.
    input.layout['W'] = -1;
    input.layout['Z'] = -1;
    Hold({'W', 'Z'});
    const TVector before = camera->Position()->Vec4();
    form->HandleKeys(1);
    EXPECT_EQ(camera->Position()->Vec4(), before);
}

TEST_F(DemoFormInputGL, StepsMoveByTheCadencersTimeAndRepaintEachTime)
{
    TFrameGrab grab(*form->GLSceneViewer1);
    Hold({'W'});
    const TVector start = camera->Position()->Vec4();
    Step(0.1);
    Step(0.2);
    Step(0.05);
    EXPECT_EQ(grab.Frames(), 3);
    // 0.35 s forward along -z.
    EXPECT_NEAR(camera->Position()->Z(), start[2] - 3.5f, 1e-4);
    EXPECT_EQ(camera->Position()->X(), start[0]);

    // A key pressed and released between two steps is never seen.
    Hold({'S'});
    Hold({});
    const TVector after = camera->Position()->Vec4();
    Step(0.1);
    EXPECT_EQ(camera->Position()->Vec4(), after);
    EXPECT_EQ(grab.Frames(), 4);
}

TEST_F(DemoFormInputGL, FormCreateStartsMouseLookAtTheScreenCentre)
{
    ASSERT_FALSE(form->GLUserInterface1->LookActive());
    input.cursor = {5, 7};
    form->FormCreate(form.get());
    EXPECT_TRUE(form->GLUserInterface1->LookActive());
    EXPECT_EQ(input.visibility, (std::vector<bool>{false}));
    EXPECT_EQ(input.cursor, (TPoint{400, 300}));
}

TEST_F(DemoFormInputGL, CursorOffsetTurnsTheCameraOnTheFollowingStep)
{
    form->FormCreate(form.get());
    const TVector direction = camera->Direction()->Vec4();
    // 100 pixels to the right of the centre: 16 degrees toward the camera's right (+x).
    input.cursor = {500, 300};
    Step(0.01);
    EXPECT_EQ(camera->Direction()->Vec4(), direction) << "the step samples the cursor after looking";
    Step(0.01);
    const TVector turned = camera->Direction()->Vec4();
    const float angle = RadiansToDegrees(std::atan2(turned[0], -turned[2]));
    EXPECT_NEAR(angle, 16, 1e-3);
    EXPECT_NEAR(turned[1], 0, 1e-6);
    EXPECT_EQ(input.cursor, (TPoint{400, 300})) << "the cursor goes back to the centre";
    Step(0.01);
    EXPECT_EQ(camera->Direction()->Vec4(), turned);
}

TEST_F(DemoFormInputGL, LeftButtonTakesMouseLookAwayFromTheCamera)
{
    form->FormCreate(form.get());
    EXPECT_EQ(form->GLNavigator1->MovingObject(), camera);
    Hold({VK_LBUTTON});
    input.cursor = {400, 200};
    Step(0.01);
    Step(0.01);
    EXPECT_EQ(form->GLNavigator1->MovingObject(), form->GLFreeForm1);
    EXPECT_EQ(camera->Direction()->Vec4(), (TVector{0, 0, -1, 0})) << "the held button keeps the camera still";
    const TVector skeleton = form->GLFreeForm1->Direction()->Vec4();
    EXPECT_NEAR(RadiansToDegrees(std::asin(skeleton[1])), 16, 1e-3) << "the mouse pitched the skeleton";
    EXPECT_EQ(input.cursor, (TPoint{400, 300})) << "mouse look went on";

    // Released: the camera takes the mouse again, 100 pixels up pitch it up by 16 degrees.
    Hold({});
    input.cursor = {400, 200};
    Step(0.01);
    EXPECT_EQ(form->GLNavigator1->MovingObject(), camera);
    Step(0.01);
    const TVector d = camera->Direction()->Vec4();
    EXPECT_NEAR(RadiansToDegrees(std::asin(d[1])), 16, 1e-3);
}

struct TurnCase {
    const char* name;
    std::set<int> keys;
    // Degrees the skeleton turns in a second.
    float degrees;
};

const TurnCase kTurns[] = {
    // The keys that type the brackets in the US layout.
    {"]", {VK_OEM_6}, -30},
    {"[", {VK_OEM_4}, 30},
    {"both cancel", {VK_OEM_4, VK_OEM_6}, 0},
};

TEST_F(DemoFormInputGL, BracketsTurnTheSkeletonThirtyDegreesPerSecond)
{
    TGLBaseSceneObject* skeleton = form->GLFreeForm1;
    for (const TurnCase& c : kTurns) {
        SCOPED_TRACE(c.name);
        // The same turn made directly on a like object.
        TGLDummyCube expected(nullptr);
        expected.Direction()->SetVec4(skeleton->Direction()->Vec4());
        expected.Up()->SetVec4(skeleton->Up()->Vec4());
        expected.Turn(c.degrees * 0.5f);
        input.down = c.keys;
        form->HandleKeys(0.5);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(skeleton->Direction()->Vec4()[i], expected.Direction()->Vec4()[i], 1e-5) << i;
    }
    // A turn moves neither the camera nor the skeleton's place.
    EXPECT_EQ(camera->Direction()->Vec4(), (TVector{0, 0, -1, 0}));
    EXPECT_EQ(skeleton->Position()->Vec4(), (TVector{0, 0, 0, 1}));
}

// A key-down message polls F1, F2 and R whatever key it is for.
TEST_F(DemoFormInputGL, KeyDownTogglesCelShadingAndBlurAndRegrowsTheTree)
{
    TGLShader* cel = form->GLCelShader1;
    TGLBaseSceneObject* blur = form->GLBlur1;
    ASSERT_FALSE(cel->Enabled());
    ASSERT_FALSE(blur->Visible());
    const int seed = form->GLTree1->Seed();

    Word key = 'Q';
    Hold({VK_F1});
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_TRUE(cel->Enabled());
    EXPECT_FALSE(blur->Visible());
    EXPECT_EQ(form->GLTree1->Seed(), seed);
    EXPECT_EQ(key, 'Q');
    // Auto-repeat: every message toggles again.
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_FALSE(cel->Enabled());

    Hold({VK_F2});
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_TRUE(blur->Visible());
    EXPECT_FALSE(cel->Enabled());
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_FALSE(blur->Visible());

    // Nothing held: nothing changes.
    Hold({});
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_FALSE(cel->Enabled());
    EXPECT_FALSE(blur->Visible());
    EXPECT_EQ(form->GLTree1->Seed(), seed);

    // R draws the tree's next seed from the process-wide generator.
    for (uint32_t state : {1u, 12345u, 4000000000u}) {
        SCOPED_TRACE(state);
        RandomState = state;
        const int drawn = RandomInt(6000);
        RandomState = state;
        Hold({'R'});
        form->OnKeyDown(form.get(), key, 0);
        EXPECT_EQ(form->GLTree1->Seed(), drawn);
        // Grown once, at the new seed, and not again at the next render.
        EXPECT_FALSE(form->GLTree1->RebuildPending());
        EXPECT_GT(form->GLTree1->Leaves()->Vertices().Count(), 0);
        EXPECT_GE(drawn, 0);
        EXPECT_LT(drawn, 6000);
    }
}

TEST_F(DemoFormInputGL, EscapeHeldAtAStepClosesTheForm)
{
    form->Show();
    Hold({'W'});
    Step(0.01);
    EXPECT_EQ(closes, 0);
    // Escape as the key-down message alone does nothing: only the step polls it.
    Word key = VK_ESCAPE;
    form->OnKeyDown(form.get(), key, 0);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(key, VK_ESCAPE);
    Hold({VK_ESCAPE});
    Step(0.01);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->Visible());
}

} // namespace
