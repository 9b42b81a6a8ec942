#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLBlur.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLCelShader.h"
#include "GLLensFlare.h"
#include "GLLightSource.h"
#include "GLMaterialLibrary.h"
#include "GLNavigator.h"
#include "GLObjects.h"
#include "GLScene.h"
#include "GLShadowPlane.h"
#include "GLTexture.h"
#include "GLTree.h"
#include "GLVectorFileObjects.h"
#include "GLViewer.h"
#include "Platform/Platform.h"
#include "Unit1.h"
#include "support/DemoDataSupport.h"
#include "support/FakeInputBackend.h"
#include "support/ViewerSupport.h"

using namespace vornek;

namespace {

using TPicture = std::vector<std::array<int, 3>>;

// The demo form created as the program creates it, in a folder with its data files, with
// still frames and a camera that sees the skeleton, the tree and the floor.
class DemoSceneGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            GTEST_SKIP() << SDL_GetError();
        ASSERT_TRUE(data.Ready());
        form = std::make_unique<TForm1>(nullptr);
        TGLCadencer* cadencer = form->GLCadencer1;
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        cadencer->SetClockTime(0);
        cadencer->Reset();
        form->FormCreate(form.get());
        grab = std::make_unique<TFrameGrab>(*form->GLSceneViewer1);
        TGLCamera* camera = form->GLCamera1;
        camera->Position()->SetVec4({5, 8, -20, 1});
        camera->Direction()->SetVec4(V4Normalize3(TVector{2, -4, 27, 0}));
    }
    void TearDown() override
    {
        grab.reset();
        form.reset();
    }

    TPicture Render()
    {
        const int before = grab->Frames();
        form->GLSceneViewer1->Invalidate();
        ProcessPendingMessages();
        EXPECT_EQ(grab->Frames(), before + 1);
        TPicture picture;
        for (int y = 0; y < grab->Height(); ++y)
            for (int x = 0; x < grab->Width(); ++x)
                picture.push_back(grab->Pixel(x, y));
        return picture;
    }

    // Cadencer steps of 0.05 s, each with its repaint.
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            clock += 0.05;
            form->GLCadencer1->SetClockTime(clock);
            form->GLCadencer1->Advance();
            ProcessPendingMessages();
        }
    }

    // A key-down message with key held.
    void Press(int key)
    {
        input.down = {key};
        Word vk = static_cast<Word>(key);
        form->OnKeyDown(form.get(), vk, 0);
        input.down.clear();
    }

    // Window position of a world point in the last frame; fails the test unless it is in view.
    TVector OnScreen(const TVector& world)
    {
        TGLSceneViewer* viewer = form->GLSceneViewer1;
        const TVector s = viewer->Buffer()->WorldToScreen(world);
        EXPECT_TRUE(s[0] >= 0 && s[0] < viewer->Width() && s[1] >= 0 && s[1] < viewer->Height() && s[2] > 0 &&
                    s[2] < 1)
            << s[0] << ", " << s[1] << ", " << s[2];
        return s;
    }

    // The middle of the skeleton's box, in the world.
    TVector SkeletonCentre() const
    {
        TAffineVector min{}, max{};
        form->GLFreeForm1->GetExtents(min, max);
        const TVector local = {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2, 1};
        return V4Transform(local, form->GLFreeForm1->AbsoluteMatrix());
    }

    TDemoDataDir data;
    TFakeInputBackend input;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFrameGrab> grab;
    double clock = 0;
};

int DifferingPixels(const TPicture& a, const TPicture& b)
{
    EXPECT_EQ(a.size(), b.size());
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST_F(DemoSceneGL, ObjectsStandInTheirTreeOrderAndShareTheirLinks)
{
    TGLBaseSceneObject* root = form->GLScene1->ObjectRoot();
    const std::vector<TGLBaseSceneObject*> order = {form->GLDummyCube1,   form->GLLightSource1, form->GLFreeForm1,
                                                    form->GLShadowPlane1, form->GLTree1,        form->GLLensFlare1,
                                                    form->GLBlur1};
    ASSERT_EQ(root->Count(), static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(root->Children(static_cast<int>(i)), order[i]) << i;
    EXPECT_EQ(form->GLCamera1->Parent(), form->GLScene1->CameraRoot());

    // The skeleton's material is the library's, and the library material carries the cel
    // shader, off at start; the floor catches the light's shadows.
    TGLLibMaterial* skeletonMat = form->GLMaterialLibrary1->Materials()->GetLibMaterialByName("skeletonMat");
    ASSERT_NE(skeletonMat, nullptr);
    EXPECT_EQ(form->GLFreeForm1->Material()->LibMaterial(), skeletonMat);
    EXPECT_EQ(skeletonMat->Shader(), form->GLCelShader1);
    EXPECT_FALSE(form->GLCelShader1->Enabled());
    EXPECT_EQ(form->GLShadowPlane1->ShadowedLight(), form->GLLightSource1);
    EXPECT_FALSE(form->GLBlur1->Visible());

    // Pitched by 90 degrees: the floor and the tree's trunk axis lie in the y = 0 plane.
    EXPECT_NEAR(form->GLShadowPlane1->PitchAngle(), 90, 1e-3);
    EXPECT_NEAR(form->GLTree1->PitchAngle(), 90, 1e-3);
    const TVector treeAt = form->GLTree1->AbsolutePosition();
    EXPECT_EQ(treeAt, (TVector{15, 0, 15, 1}));
}

TEST_F(DemoSceneGL, FormCreateLoadsTheFloorPictureAndTheScaledSkeleton)
{
    TGLTexture* floor = form->GLShadowPlane1->Material()->Texture();
    EXPECT_FALSE(floor->Disabled());
    EXPECT_EQ(floor->TextureMode(), tmModulate);
    EXPECT_EQ(floor->Image()->Width(), 256);
    EXPECT_EQ(floor->Image()->Height(), 256);

    TGLFreeForm* skeleton = form->GLFreeForm1;
    EXPECT_GT(skeleton->MeshObjects()->Count(), 0);
    EXPECT_EQ(skeleton->Scale()->Vec4(), (TVector{0.1f, 0.1f, 0.1f, 0}));
    EXPECT_EQ(skeleton->Octree()->Depth(), 3);
    EXPECT_GT(skeleton->Octree()->TriangleCount(), 0);
    EXPECT_TRUE(form->GLUserInterface1->LookActive());
    // Standing on the floor at the origin.
    TAffineVector min{}, max{};
    skeleton->GetExtents(min, max);
    const TVector feet = V4Transform(TVector{0, min[1], 0, 1}, skeleton->AbsoluteMatrix());
    EXPECT_NEAR(feet[1], 0, 0.5);
}

TEST_F(DemoSceneGL, TheFramesShowTheTexturedFloorAndTheSkeleton)
{
    const TPicture scene = Render();
    OnScreen(SkeletonCentre());

    form->GLFreeForm1->SetVisible(false);
    const TPicture withoutSkeleton = Render();
    EXPECT_GT(DifferingPixels(scene, withoutSkeleton), 2000) << "the skeleton covers part of the view";
    form->GLFreeForm1->SetVisible(true);

    form->GLShadowPlane1->Material()->Texture()->SetDisabled(true);
    const TPicture plainFloor = Render();
    EXPECT_GT(DifferingPixels(scene, plainFloor), 50000) << "the floor's picture shows";
    form->GLShadowPlane1->Material()->Texture()->SetDisabled(false);

    EXPECT_EQ(DifferingPixels(scene, Render()), 0) << "the same scene gives the same frame";
}

// Each key changes the picture; undoing the change gives back the first frame.
struct KeyEffect {
    const char* name;
    int key;
    // Puts the effect back as it was at start.
    void (*undo)(TForm1& form, int startSeed);
};

const KeyEffect kEffects[] = {
    {"F1 cel shading", VK_F1, [](TForm1& f, int) { f.GLCelShader1->SetEnabled(false); }},
    {"F2 blur", VK_F2, [](TForm1& f, int) { f.GLBlur1->SetVisible(false); }},
    {"R regrows the tree", 'R',
     [](TForm1& f, int seed) {
         f.GLTree1->SetSeed(seed);
         f.GLTree1->ScheduleRebuild();
     }},
};

TEST_F(DemoSceneGL, ToggleKeysChangeThePictureAndBackAgain)
{
    Step(3);
    const TPicture start = Render();
    // Its trunk's foot.
    OnScreen(form->GLTree1->AbsolutePosition());
    const int seed = form->GLTree1->Seed();
    for (const KeyEffect& e : kEffects) {
        SCOPED_TRACE(e.name);
        Press(e.key);
        // The blur takes its picture at its steps.
        Step(3);
        const TPicture changed = Render();
        EXPECT_GT(DifferingPixels(start, changed), 200);
        e.undo(*form, seed);
        Step(3);
        EXPECT_EQ(DifferingPixels(start, Render()), 0);
    }
}

TEST_F(DemoSceneGL, CelShadingOutlinesTheSkeletonOnly)
{
    const TPicture plain = Render();
    Press(VK_F1);
    ASSERT_TRUE(form->GLCelShader1->Enabled());
    const TPicture cel = Render();
    // Only where the skeleton is: hiding it makes both frames the same.
    form->GLFreeForm1->SetVisible(false);
    const TPicture without = Render();
    Press(VK_F1);
    EXPECT_EQ(DifferingPixels(without, Render()), 0);
    EXPECT_GT(DifferingPixels(plain, cel), 200);
}

// A missing or broken data file ends FormCreate at its step; the form goes on without it.
struct DataCase {
    const char* name;
    bool makeFiles;
    // Replaces the skeleton file's bytes; "-" removes it.
    std::string skeleton;
    // Of the exception, or none when FormCreate runs to its end.
    const char* message;
    bool floorPicture;
};

const DataCase kDataCases[] = {
    {"no files", false, "", "Could not open file: ./1.bmp", false},
    {"no skeleton", true, "-", "File not found: \"./skelet.3DS\"", true},
    // A model chunk longer than the file; the error names the file and the chunk.
    {"cut-off skeleton", true, std::string("\x4D\x4D\x00\x10\x00\x00", 6) + "ab",
     "file.\n./skelet.3DS: chunk 0x4D4D at byte 0 claims 4,096 bytes, the file holds 8", true},
    // Not a 3DS file at all is no empty model.
    {"other file", true, "no model in here",
     "The file does not begin with a 3DS main chunk: it is not a 3DS file.\n./skelet.3DS", true},
    {"zero bytes", true, std::string(4096, '\0'),
     "The file does not begin with a 3DS main chunk: it is not a 3DS file.\n./skelet.3DS", true},
};

TEST(DemoFormDataGL, MissingOrBrokenFilesStopFormCreateAtTheirStep)
{
    if (!StartSDLSubSystems(SDL_INIT_VIDEO))
        GTEST_SKIP() << SDL_GetError();
    for (const DataCase& c : kDataCases) {
        SCOPED_TRACE(c.name);
        TDemoDataDir data(c.makeFiles);
        ASSERT_TRUE(data.Ready());
        if (c.skeleton == "-")
            std::remove(data.Dir().File("skelet.3DS").c_str());
        else if (!c.skeleton.empty())
            data.Dir().Write("skelet.3DS", c.skeleton);
        TFakeInputBackend input;
        TForm1 form(nullptr);
        form.GLCadencer1->SetMode(cmManual);
        std::string message;
        try {
            form.FormCreate(&form);
        } catch (const std::exception& e) {
            message = e.what();
        }
        const bool completes = c.message == nullptr;
        if (completes)
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << message;

        TGLTexture* floor = form.GLShadowPlane1->Material()->Texture();
        EXPECT_EQ(floor->Image()->Width() > 0, c.floorPicture);
        EXPECT_EQ(floor->Disabled(), !completes);
        EXPECT_EQ(form.GLFreeForm1->Scale()->X(), completes ? 0.1f : 1.0f);
        EXPECT_EQ(form.GLUserInterface1->LookActive(), completes);
        EXPECT_EQ(form.GLFreeForm1->Octree()->TriangleCount(), 0);
        EXPECT_EQ(form.GLFreeForm1->MeshObjects()->Count(), 0);

        // The scene still renders.
        TFrameGrab grab(*form.GLSceneViewer1);
        form.GLSceneViewer1->Invalidate();
        ProcessPendingMessages();
        EXPECT_EQ(grab.Frames(), 1);
    }
}

} // namespace
