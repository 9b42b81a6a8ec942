/*
 * Renders small scenes through memory viewers in real OpenGL contexts and checks what comes out:
 * pixels, depths, textures, snapshots, pick lists and the log in which test quads note that they
 * were drawn. The fixture holds the scene with its camera and light, and the viewers that look
 * through that camera; a test adds objects, renders, and then reads where they project. Both the
 * projection and the pixels belong to the last frame, so a render has to come before them. Viewers
 * on one scene share display lists but keep their own state cache and extension flags, which some
 * tests show by rendering them in turn. The axes test at the end uses feedback vertices instead of
 * pixels.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLSceneBehaviours.h"
#include "GLSceneBuffer.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"
#include "support/PngPicture.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// Width and height differ, so a mix-up of rows and columns cannot go unnoticed.
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A scene seen by a memory viewer: a camera at (0, 0, 10) looking down -z, an omni light
// beside it, and a black background.
class SceneGL : public ::testing::Test {
protected:
    // The order matters: the camera and light are added under the scene's roots, and NewViewer
    // hands the camera pointer to the viewer, so it must come last.
    void SetUp() override
    {
        scene = std::make_unique<TGLScene>(nullptr);
        camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(0, 0, 10);
        light = &scene->ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        // The light has the camera's own position, so a surface that faces the camera is also lit
        // head on.
        light->Position()->AssignPoint(0, 0, 10);
        viewer = NewViewer();
    }
    void TearDown() override
    {
        // The viewers go first, because they point to a camera that the scene owns. After both are
        // gone no context may be left current, and this is checked for every test of the fixture.
        for (auto& v : viewers)
            v.reset();
        scene.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
    }
    TGLMemoryViewer* NewViewer()
    {
        // The list owns the viewer. The raw pointer handed out stays good when the list grows,
        // because only the owning pointers move and not the viewers.
        viewers.push_back(std::make_unique<TGLMemoryViewer>(nullptr));
        TGLMemoryViewer* v = viewers.back().get();
        v->SetWidth(kWidth);
        v->SetHeight(kHeight);
        v->SetCamera(camera);
        v->Buffer()->SetBackgroundColor(clBlack);
        return v;
    }
    TTestQuad* AddQuad(TGLBaseSceneObject* parent, const std::string& name, const TAffineVector& at,
                       const TVector& diffuse = {0, 1, 0, 1})
    {
        // A null parent means the root of the scene's objects. The tree owns the quad, so callers
        // keep only a plain pointer, and some delete it to take it out of the scene.
        auto* q = &(parent ? parent : scene->ObjectRoot())->AddNewChild<TTestQuad>();
        q->SetName(name);
        q->Position()->AssignPoint(at[0], at[1], at[2]);
        q->Material()->FrontProperties()->Diffuse()->SetColor(diffuse);
        // The quad writes into the fixture's own log, which outlives it because TearDown destroys
        // the scene before the fixture's members go.
        q->Log = &log;
        return q;
    }
    static TVector ReadPixel(TGLMemoryViewer* v, int x, int y)
    {
        TVector c{};
        // glReadPixels reads from whichever context is current, and a viewer leaves none current
        // after rendering. Here y counts from the bottom row.
        v->Buffer()->RenderingContext()->Activate();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, c.data());
        v->Buffer()->RenderingContext()->Deactivate();
        return c;
    }
    // The colour where the object's centre lands in the last frame.
    static TVector PixelAt(TGLMemoryViewer* v, const TGLBaseSceneObject* object)
    {
        // WorldToScreen also measures y from the bottom, so its result goes to ReadPixel without a
        // flip.
        const TVector s = v->Buffer()->WorldToScreen(object->AbsolutePosition());
        return ReadPixel(v, static_cast<int>(s[0]), static_cast<int>(s[1]));
    }

    std::unique_ptr<TGLScene> scene;
    TGLCamera* camera = nullptr;
    TGLLightSource* light = nullptr;
    std::vector<std::unique_ptr<TGLMemoryViewer>> viewers;
    TGLMemoryViewer* viewer = nullptr;
    std::vector<std::string> log;
};

TEST_F(SceneGL, LitObjectShowsItsDiffuseColourWhereItProjects)
{
    // Positive x and y put the quad to the right of and above the centre. As y counts upwards,
    // both screen coordinates must exceed half the size.
    TTestQuad* quad = AddQuad(nullptr, "quad", {0.8f, 0.5f, 0});
    viewer->Render();
    // The context is made by the first render. It must exist afterwards but no longer be current.
    ASSERT_NE(viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(CurrentContext(), nullptr);

    const TVector s = viewer->Buffer()->WorldToScreen(quad->AbsolutePosition());
    EXPECT_GT(s[0], kWidth / 2.0f);
    EXPECT_LT(s[0], kWidth);
    EXPECT_GT(s[1], kHeight / 2.0f);
    EXPECT_LT(s[1], kHeight);
    const TVector c = ReadPixel(viewer, static_cast<int>(s[0]), static_cast<int>(s[1]));
    // The limits are loose because shading changes the exact value; it is enough that green
    // clearly leads.
    EXPECT_GT(c[1], 0.6f);
    EXPECT_LT(c[0], 0.2f);
    EXPECT_LT(c[2], 0.2f);
    ExpectNear(ReadPixel(viewer, 0, 0), TVector{0, 0, 0, 1}, 1e-3f, {}, 3);

    // Depth at the same pixel, addressed from the top of the window.
    const int rowFromTop = kHeight - 1 - static_cast<int>(s[1]);
    // PixelDepth counts rows from the top while WorldToScreen counts from the bottom. In a height
    // of 96, a y of 60 becomes row 96 - 1 - 60 = 35.
    const float depth = viewer->Buffer()->PixelDepth(static_cast<int>(s[0]), rowFromTop);
    EXPECT_NEAR(depth, s[2], 2e-3);
    EXPECT_LT(depth, 1.0f);
    // Nothing was drawn in the corner, so it still has the cleared depth of 1, the farthest value.
    EXPECT_EQ(viewer->Buffer()->PixelDepth(0, 0), 1.0f);
    EXPECT_EQ(viewer->Buffer()->FrameCount(), 1);
}

TEST_F(SceneGL, VisibleAndCullingDecideWhatIsDrawn)
{
    struct Case {
        const char* name;
        TGLVisibilityCulling culling;
        TAffineVector at;
        bool visible;
        bool neverCull;
        bool drawn;
    };
    // The camera is at z = 10 looking down -z, so z = 20 is behind it. Drawn here means that the
    // geometry was sent, not that it shows: without culling, even a quad behind the camera counts.
    // The last two rows make sure that distance from the origin alone culls nothing.
    const Case cases[] = {
        {"in view", vcNone, {0, 0, 0}, true, false, true},
        {"invisible", vcNone, {0, 0, 0}, false, false, false},
        {"behind the camera, no culling", vcNone, {0, 0, 20}, true, false, true},
        {"behind the camera, object culling", vcObjectBased, {0, 0, 20}, true, false, false},
        {"behind the camera, never culled", vcObjectBased, {0, 0, 20}, true, true, true},
        {"behind the camera, hierarchical", vcHierarchical, {0, 0, 20}, true, false, false},
        {"far from the origin, hierarchical", vcHierarchical, {3, 2, -30}, true, false, true},
        {"far from the origin, object culling", vcObjectBased, {3, 2, -30}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SetVisibilityCulling(c.culling);
        TTestQuad* quad = AddQuad(nullptr, "quad", c.at);
        // Direct drawing runs the geometry code on each render instead of replaying a list, so
        // BuildCount tells whether this render drew the quad. Each case has a new quad and starts
        // from 0.
        quad->SetDrawDirect(true);
        quad->SetNeverCull(c.neverCull);
        quad->SetVisible(c.visible);
        viewer->Render();
        EXPECT_EQ(quad->BuildCount, c.drawn ? 1 : 0);
        EXPECT_NO_GL_ERROR();
        delete quad;
    }
}

TEST_F(SceneGL, InvisibleParentHidesItsSubtree)
{
    auto* group = AddQuad(nullptr, "group", {0, 0, 0});
    auto* child = AddQuad(group, "child", {1, 0, 0});
    // Both quads draw directly, so each render that reaches them adds to the log; from a display
    // list a later render would add nothing.
    group->SetDrawDirect(true);
    child->SetDrawDirect(true);
    group->SetVisible(false);
    viewer->Render();
    // The child is itself visible, yet it must stay out of the log along with its hidden parent.
    EXPECT_TRUE(log.empty());
    group->SetVisible(true);
    viewer->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"group", "child"}));
}

TEST_F(SceneGL, ChildrenAreDrawnInTheSortedOrder)
{
    struct Case {
        TGLObjectsSorting sorting;
        std::vector<std::string> order;
    };
    // z decides the distance from the camera at z = 10; "b" names blended quads.
    const Case cases[] = {
        {osNone, {"oNear", "bNear", "oFar", "bFar", "bMid"}},
        {osRenderBlendedLast, {"oNear", "oFar", "bFar", "bMid", "bNear"}},
        {osRenderFarthestFirst, {"bFar", "oFar", "bMid", "oNear", "bNear"}},
        {osRenderNearestFirst, {"bNear", "oNear", "bMid", "oFar", "bFar"}},
    };
    // The sorting is set on a group of its own, so it orders exactly these five quads and leaves
    // the light out.
    auto* group = &scene->ObjectRoot()->AddNewChild<TGLSceneObject>();
    struct Child {
        const char* name;
        float z;
        bool blended;
    };
    // Distances from the camera are oNear 8, bNear 7, oFar 16, bFar 18 and bMid 11. Farthest first
    // therefore runs 18, 16, 11, 8, 7. With blended last, the opaque quads keep the order in which
    // they were added, and the blended ones follow from 18 through 11 to 7.
    for (const Child& c : {Child{"oNear", 2, false}, Child{"bNear", 3, true}, Child{"oFar", -6, false},
                           Child{"bFar", -8, true}, Child{"bMid", -1, true}}) {
        TTestQuad* q = AddQuad(group, c.name, {0, 0, c.z});
        q->SetDrawDirect(true);
        if (c.blended)
            q->Material()->SetBlendingMode(bmTransparency);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sorting));
        group->SetObjectsSorting(c.sorting);
        // The cases share the quads and the log, so the names of the previous order have to go
        // first.
        log.clear();
        viewer->Render();
        EXPECT_EQ(log, c.order);
    }
}

TEST_F(SceneGL, CameraInvariantObjectsIgnoreTheCameraPositionOrOrientation)
{
    // Unlit and unculled, so only where the quad lands matters.
    viewer->Buffer()->SetLighting(false);
    viewer->Buffer()->SetFaceCulling(false);
    struct Case {
        TGLCameraInvarianceMode mode;
        float childZ;
    };
    // With only the position ignored, the world's axes still hold and z = -5 is ahead of a camera
    // looking down -z. With the orientation ignored, the quad is expected ahead at z = +5, so
    // positive z points forward in that mode.
    for (const Case& c : {Case{cimPosition, -5}, Case{cimOrientation, 5}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto* invariant = &scene->ObjectRoot()->AddNewChild<TGLCameraInvariantObject>();
        invariant->SetCamInvarianceMode(c.mode);
        TTestQuad* quad = AddQuad(invariant, "quad", {0, 0, c.childZ});
        // Half size keeps the quad away from the corner pixel, which has to stay dark.
        quad->Scale()->AssignVec4(0.5f, 0.5f, 1, 0);
        // Seen from two places, the quad stays ahead of the camera, in the middle.
        for (const TAffineVector& eye : {TAffineVector{0, 0, 10}, TAffineVector{30, -20, 40}}) {
            // The camera moves in both modes but turns only when orientation is ignored; in
            // position mode a turn would carry the quad out of the middle.
            camera->Position()->AssignPoint(eye[0], eye[1], eye[2]);
            if (c.mode == cimOrientation)
                camera->Turn(35);
            viewer->Render();
            EXPECT_GT(ReadPixel(viewer, kWidth / 2, kHeight / 2)[1], 0.9f);
            EXPECT_LT(ReadPixel(viewer, 2, 2)[1], 0.1f);
        }
        EXPECT_EQ(quad->BuildCount, 1) << "drawn from its display list";
        // The object must go before the next case, or its quad could light the middle pixel in
        // place of the new one.
        delete invariant;
    }
}

TEST_F(SceneGL, TwoBuffersOnOneSceneShareTheDisplayList)
{
    TTestQuad* quad = AddQuad(nullptr, "quad", {0, 0, 0});
    // The second viewer uses the same camera and so shows the same scene through a context of its
    // own.
    TGLMemoryViewer* second = NewViewer();
    viewer->Render();
    second->Render();
    EXPECT_EQ(quad->BuildCount, 1) << "compiled once, replayed in the second context";
    ASSERT_NE(quad->DisplayList(), nullptr);
    EXPECT_NE(quad->DisplayList()->Handle(), 0u);
    EXPECT_GT(PixelAt(second, quad)[1], 0.6f);
    ASSERT_EQ(scene->Buffers().size(), 2u);
    // The first buffer to render supplies the scene's base context, and the second context has to
    // join its share group. Without that, the list compiled in one would mean nothing in the
    // other.
    EXPECT_EQ(scene->BaseContext(), viewer->Buffer()->RenderingContext());
    const auto& group = scene->BaseContext()->ShareGroup();
    EXPECT_NE(std::find(group.begin(), group.end(), second->Buffer()->RenderingContext()), group.end());

    // A geometry change compiles again, once.
    quad->SignalStructureChange();
    // The second viewer goes first this time, so the list is compiled again from a context that is
    // not the base. The first viewer must then reuse it, which makes two builds in all and not
    // three.
    second->Render();
    viewer->Render();
    EXPECT_EQ(quad->BuildCount, 2);

    // Dropping the first context leaves the second buffer as the base.
    viewer->Buffer()->DestroyRC();
    // The buffer leaves the scene's list as soon as its context is destroyed, and the remaining
    // one moves up. The quad must still draw afterwards, with what the two contexts had shared.
    EXPECT_EQ(scene->Buffers().size(), 1u);
    EXPECT_EQ(scene->BaseContext(), second->Buffer()->RenderingContext());
    second->Render();
    EXPECT_GT(PixelAt(second, quad)[1], 0.6f);
}

TEST_F(SceneGL, MemoryViewerCopiesItsPictureIntoATexture)
{
    TTestQuad* quad = AddQuad(nullptr, "quad", {0, 0, 0}, {1, 0, 0, 1});
    viewer->Render();
    TGLTexture texture(nullptr);
    // Copying needs a finished frame, so the render comes first. The texture has no OpenGL object
    // of its own until this first copy.
    viewer->CopyToTexture(&texture);
    ASSERT_NE(texture.Handle().Handle(), 0u);

    auto texel = [&](int x, int y) {
        // glGetTexImage writes the whole level, so the array has to hold the full picture: 128 ×
        // 96 × 4 = 49152 bytes.
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        viewer->Buffer()->RenderingContext()->Activate();
        glBindTexture(GL_TEXTURE_2D, texture.Handle().Handle());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_NO_GL_ERROR();
        viewer->Buffer()->RenderingContext()->Deactivate();
        // Rows start at the bottom, as in WorldToScreen, so its coordinates can be used as they
        // are. Texel (64, 48) begins at byte (48 × 128 + 64) × 4 = 24832.
        const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const TVector s = viewer->Buffer()->WorldToScreen(quad->AbsolutePosition());
    const int sx = static_cast<int>(s[0]), sy = static_cast<int>(s[1]);
    EXPECT_GT(texel(sx, sy)[0], 150);
    EXPECT_EQ(texel(0, 0), (std::vector<int>{0, 0, 0}));

    // Later copies replace pixels inside the texture defined by the first one.
    viewer->Buffer()->SetBackgroundColor(clBlue);
    // With the quad hidden and the background blue, both the old black corner and the old red
    // centre must change. A copy that left any of the first picture at these places would show.
    quad->SetVisible(false);
    viewer->Render();
    viewer->CopyToTexture(&texture);
    EXPECT_EQ(texel(0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(texel(sx, sy), (std::vector<int>{0, 0, 255}));
}

TEST_F(SceneGL, SnapshotIsTheLastFrameTopRowFirstAndSavesAsPNG)
{
    const TTempDir dir;
    // Before the first frame the snapshot is an empty bitmap and not a null pointer, while saving
    // it throws.
    EXPECT_TRUE(viewer->Buffer()->Snapshot()->Empty());
    EXPECT_THROW(viewer->Buffer()->SaveSnapshot(dir.File("none.png")), Exception);

    TTestQuad* quad = AddQuad(nullptr, "quad", {1.5f, 1, 0}, {1, 0, 0, 1});
    viewer->Buffer()->SetBackgroundColor(clBlue);
    viewer->Render();
    const TVector s = viewer->Buffer()->WorldToScreen(quad->AbsolutePosition());
    const int x = static_cast<int>(s[0]), rowFromTop = kHeight - 1 - static_cast<int>(s[1]);
    // If the quad were near the middle row, its mirror image could overlap it, and the check for
    // upside-down rows below would prove nothing.
    ASSERT_LT(rowFromTop, kHeight / 2) << "the quad is in the upper half";

    const std::unique_ptr<TBitmap> shot = viewer->Buffer()->Snapshot();
    ASSERT_EQ(shot->Width(), kWidth);
    ASSERT_EQ(shot->Height(), kHeight);
    ASSERT_EQ(shot->PixelFormat(), pf32bit);
    auto bgra = [&](int px, int py) {
        // The bitmap stores each pixel as blue, green, red, alpha. The blue background therefore
        // reads 255, 0, 0, 255, and the quad's red is the third byte.
        const uint8_t* p = shot->ScanLine(py) + px * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(bgra(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_GT(bgra(x, rowFromTop)[2], 150);
    EXPECT_LT(bgra(x, rowFromTop)[0], 50);
    // The mirrored row is background: rows are not upside down.
    EXPECT_EQ(bgra(x, kHeight - 1 - rowFromTop), (std::vector<int>{255, 0, 0, 255}));

    const std::string file = dir.File("shot.png");
    viewer->Buffer()->SaveSnapshot(file);
    const Picture png = ReadPng(file);
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    EXPECT_EQ(png.At(0, 0), (std::array<int, 3>{0, 0, 255}));
    // PNG loses nothing, so the red value must match the snapshot exactly. It is the first channel
    // in the picture and the third in the bitmap.
    EXPECT_EQ(png.At(x, rowFromTop)[0], bgra(x, rowFromTop)[2]);

    // Inside the frame, before any swap, it is the frame being drawn.
    std::unique_ptr<TBitmap> during;
    viewer->SetPostRender([&](TObject*) { during = viewer->Buffer()->Snapshot(); });
    // The previous frame was blue and this one is black, so the first byte tells which of the two
    // was captured: 255 would be the old frame, 0 is the one being drawn.
    viewer->Buffer()->SetBackgroundColor(clBlack);
    viewer->Render();
    ASSERT_TRUE(during && !during->Empty());
    EXPECT_EQ(during->ScanLine(0)[0], 0);
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST_F(SceneGL, EachContextKeepsWhatItsImplementationOffers)
{
    AddQuad(nullptr, "quad", {0, 0, 0});
    TGLMemoryViewer* second = NewViewer();
    viewer->Render();
    second->Render();
    TGLContext* first = viewer->Buffer()->RenderingContext();
    ASSERT_NE(first, second->Buffer()->RenderingContext());
    // If the second context lacked the extension as well, both would report false and the test
    // could not tell them apart.
    ASSERT_TRUE(second->Buffer()->RenderingContext()->Extensions().ARB_multitexture);
    // As if the first context's implementation had no multitexturing.
    first->Extensions().ARB_multitexture = false;

    std::vector<std::pair<int, bool>> seen;
    // The callback runs while the viewer's context is current, so the flags it asks for must be
    // those of that context.
    viewer->SetPostRender([&](TObject*) { seen.emplace_back(1, CurrentGLExtensions().ARB_multitexture); });
    second->SetPostRender([&](TObject*) { seen.emplace_back(2, CurrentGLExtensions().ARB_multitexture); });
    // The second round returns to each context after the other has been active, which shows that
    // the flags change back as well as forth.
    for (int round = 0; round < 2; ++round) {
        viewer->Render();
        second->Render();
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}, {1, false}, {2, true}}));
    EXPECT_TRUE(second->Buffer()->RenderingContext()->Extensions().ARB_multitexture);
    EXPECT_FALSE(first->Extensions().ARB_multitexture) << "activations do not read the flags again";
    EXPECT_FALSE(CurrentGLExtensions().VERSION_1_1) << "without a current context nothing is offered";
}

TEST_F(SceneGL, EachContextKeepsItsOwnStateCache)
{
    AddQuad(nullptr, "quad", {0, 0, 0});
    TGLMemoryViewer* second = NewViewer();
    // The settings are opposite, so with a single cache for both contexts the belief about
    // lighting would be wrong in one of them.
    viewer->Buffer()->SetLighting(false);
    second->Buffer()->SetLighting(true);
    // Each pass hands down its own context's cache, and what it believes of lighting is
    // what that context has, however the two viewers take turns.
    std::vector<std::tuple<int, bool, bool>> seen;
    auto watch = [&](int which, TGLMemoryViewer* v) {
        // The viewer and its number are copied into the callback because it runs long after this
        // helper has returned; only the list, which lives as long as the test, is held by
        // reference.
        v->SetPostRender([&seen, which, v](TObject*) {
            TGLStateCache* cache = v->Buffer()->StateCache();
            ASSERT_EQ(cache, &v->Buffer()->RenderingContext()->StateCache());
            seen.emplace_back(which, cache->IsEnabled(stLighting), glIsEnabled(GL_LIGHTING) == GL_TRUE);
        });
    };
    watch(1, viewer);
    watch(2, second);
    for (int round = 0; round < 2; ++round) {
        viewer->Render();
        second->Render();
    }
    // Each entry holds the viewer, what its cache believes and what OpenGL says. The last two must
    // agree in all four passes.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, bool, bool>>{
                        {1, false, false}, {2, true, true}, {1, false, false}, {2, true, true}}));
    EXPECT_NE(viewer->Buffer()->StateCache(), second->Buffer()->StateCache());
}

TEST_F(SceneGL, ResizingTheMemoryViewerMakesANewContextOfThatSize)
{
    viewer->Render();
    const TGLContext* first = viewer->Buffer()->RenderingContext();
    ASSERT_NE(first, nullptr);
    // A width of 0 is raised to 1. The change of size drops the context at once, and it stays away
    // until the next render makes a new one.
    viewer->SetWidth(0);
    EXPECT_EQ(viewer->Width(), 1);
    EXPECT_EQ(viewer->Buffer()->RenderingContext(), nullptr);
    viewer->SetWidth(64);
    viewer->Render();
    EXPECT_NE(viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(viewer->Buffer()->ViewPort().Width, 64);
}

TEST_F(SceneGL, BufferWithoutCameraOnlyClears)
{
    AddQuad(nullptr, "quad", {0, 0, 0})->SetDrawDirect(true);
    // No camera is set before the first frame, so a context still has to be made and cleared
    // without one. The quad draws directly, and any attempt to draw it would appear in the log.
    viewer->SetCamera(nullptr);
    viewer->Buffer()->SetBackgroundColor(clRed);
    viewer->Render();
    ExpectNear(ReadPixel(viewer, kWidth / 2, kHeight / 2), TVector{1, 0, 0, 1}, 1e-3f);
    EXPECT_TRUE(log.empty());
    const TVector p{1, 2, 3, 1};
    // With no camera there is nothing to project with, and the point comes back exactly as given.
    ExpectNear(viewer->Buffer()->WorldToScreen(p), p, 0);
}

TEST_F(SceneGL, ModelViewStackMustBalance)
{
    TGLSceneBuffer& buffer = *viewer->Buffer();
    ExpectRaises<EAssertionFailed>([&] { buffer.PopModelViewMatrix(); }, "Unbalanced PopModelViewMatrix");
    buffer.PushModelViewMatrix(IdentityMatrix);
    buffer.PopModelViewMatrix();

    int frames = 0;
    buffer.AfterRender = [&](TObject*) { ++frames; };
    // The callback pushes a matrix and never pops it, so the frame ends with one too many on the
    // stack.
    buffer.BeforeRender = [&](TObject*) { buffer.PushModelViewMatrix(IdentityMatrix); };
    ExpectRaises<EAssertionFailed>([&] { viewer->Render(); }, "Unbalance Push/PopModelViewMatrix.");
    // The error must not leave the buffer half way through a frame: it is no longer rendering, its
    // context is released, and AfterRender has not been called.
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(frames, 0);
    // The matrix pushed by the callback is still on the stack after the failed frame and has to
    // come off before the next one.
    buffer.PopModelViewMatrix();

    // The next frame runs again.
    buffer.BeforeRender = nullptr;
    viewer->Render();
    EXPECT_EQ(frames, 1);
}

TEST_F(SceneGL, ChangesDuringAFrameDoNotScheduleAnother)
{
    int changes = 0;
    viewer->Buffer()->OnChange = [&](TObject*) { ++changes; };
    TTestQuad* quad = AddQuad(nullptr, "quad", {0, 0, 0});
    viewer->Render();
    // Adding the quad may already have reported changes, so counting starts afresh after a
    // complete frame.
    changes = 0;
    // The quad moves while the frame is being drawn. If that were reported, a viewer that redraws
    // on change would keep asking for new frames without end.
    viewer->Buffer()->BeforeRender = [&](TObject*) { quad->Position()->AssignPoint(0, 1, 0); };
    viewer->Render();
    EXPECT_EQ(changes, 0);
    viewer->Buffer()->BeforeRender = nullptr;
    quad->Position()->AssignPoint(0, 2, 0);
    // Outside a frame the same kind of move is reported, and exactly once.
    EXPECT_EQ(changes, 1);
}

TEST_F(SceneGL, FrameStatistics)
{
    TGLSceneBuffer& buffer = *viewer->Buffer();
    // With no frames counted yet the rate is a plain 0. After rendering it is only required to be
    // positive, because timings vary from run to run.
    EXPECT_EQ(buffer.FramesPerSecond(), 0);
    for (int i = 0; i < 3; ++i)
        viewer->Render();
    EXPECT_EQ(buffer.FrameCount(), 3);
    EXPECT_GT(buffer.FramesPerSecond(), 0);
    EXPECT_GT(buffer.LastFrameTime(), 0);
    buffer.ResetFrameStats();
    EXPECT_EQ(buffer.FrameCount(), 0);
    EXPECT_EQ(buffer.FramesPerSecond(), 0);
}

TEST_F(SceneGL, PassEndsInAKnownState)
{
    TTestQuad* quad = AddQuad(nullptr, "quad", {0, 0, 0});
    // Additive blending makes the quad switch blending on, so finding it off after the pass means
    // that something has reset it.
    quad->Material()->SetBlendingMode(bmAdditive);
    // Each variable starts with the opposite of what is expected, so the test also fails if the
    // callback never runs.
    bool blend = true, alphaTest = false;
    GLint alphaFunc = 0;
    viewer->Buffer()->PostRender = [&](TObject*) {
        blend = glIsEnabled(GL_BLEND);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    };
    viewer->Render();
    EXPECT_FALSE(blend);
    EXPECT_TRUE(alphaTest);
    EXPECT_EQ(alphaFunc, GL_GREATER);
    // The scene still names the last object drawn and the camera used after the frame has ended.
    EXPECT_EQ(scene->RenderedObject(), quad);
    EXPECT_EQ(scene->CurrentCamera(), camera);
}

TEST_F(SceneGL, BufferFillsTheRecordThatThePassHandsDown)
{
    AddQuad(nullptr, "quad", {0, 0, 0});
    // These settings live on the scene and face culling on the buffer; the record must collect
    // values from both.
    scene->SetObjectsSorting(osRenderFarthestFirst);
    scene->SetVisibilityCulling(vcObjectBased);
    TGLSceneBuffer& buffer = *viewer->Buffer();
    buffer.SetFaceCulling(false);
    TRenderContextInfo seen{};
    int calls = 0;
    buffer.InitiateRendering = [&](TObject*, TRenderContextInfo& rci) {
        // The record is copied because it is examined only after the pass has ended.
        seen = rci;
        ++calls;
    };
    viewer->Render();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(seen.Scene, scene.get());
    EXPECT_EQ(seen.Buffer, &buffer);
    ASSERT_NE(seen.Target, nullptr);
    EXPECT_EQ(seen.Target->SceneBuffer(), &buffer);
    EXPECT_EQ(seen.StateCache, buffer.StateCache());
    EXPECT_EQ(seen.ModelViewMatrix, buffer.ModelViewMatrixRef());
    EXPECT_EQ(seen.DrawState, dsRendering);
    EXPECT_EQ(seen.ObjectsSorting, osRenderFarthestFirst);
    EXPECT_EQ(seen.VisibilityCulling, vcObjectBased);
    EXPECT_FALSE(seen.BufferFaceCulling);
    EXPECT_FALSE(seen.IgnoreMaterials);
    EXPECT_EQ(seen.ViewportWidth, kWidth);
    EXPECT_EQ(seen.ViewportHeight, kHeight);
    EXPECT_EQ(seen.RenderDPI, 96);
    ExpectNear(seen.AmbientColor, buffer.AmbientColor()->Color(), 0);
    // The camera at (0, 0, 10) looks down -z with y up.
    ExpectNear(seen.CameraPosition, TVector{0, 0, 10, 1}, 1e-6f);
    ExpectNear(seen.CameraDirection, TVector{0, 0, -1, 0}, 1e-6f);
    ExpectNear(seen.CameraUp, TVector{0, 1, 0, 0}, 1e-6f);
    ExpectNear(seen.ClipInfo.Origin, seen.CameraPosition, 0);
    EXPECT_EQ(seen.ClipInfo.ViewportRadius, camera->ViewportRadius());
    // The depth of view is measured from the near plane and not from the camera, so the far
    // distance is the sum of the two.
    EXPECT_EQ(seen.ClipInfo.FarClipDistance, camera->NearPlane() + camera->DepthOfView());
    // The frustum is the camera's: the point in front of it is inside, the one behind is not.
    EXPECT_FALSE(SphereOutsideFrustum(TVector{0, 0, 0, 1}, seen.ClipInfo.Frustum, 0.1f));
    EXPECT_TRUE(SphereOutsideFrustum(TVector{0, 0, 20, 1}, seen.ClipInfo.Frustum, 0.1f));

    // A selection pass ignores materials.
    (void)buffer.PickObjects(kWidth / 2, kHeight / 2);
    // Picking passes through the same callback as a frame, so seen now holds the record of the
    // selection pass.
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(seen.DrawState, dsPicking);
    EXPECT_TRUE(seen.IgnoreMaterials);
}

// An effect of the given kind that tells its drawing in a log.
template <class Kind>
class TLogged : public Kind {
public:
    void Render(TGLSceneBuffer& buffer, TRenderContextInfo& rci) override
    {
        // The name gets an addition if the buffer passed in is not the one in the record, so a
        // mismatch also fails the comparison of the log.
        Log->push_back(this->Name() + (&buffer == rci.Buffer ? "" : " (another buffer)"));
    }
    std::vector<std::string>* Log = nullptr;
};

TEST_F(SceneGL, EffectsDrawAroundTheirObjectAndAfterTheWholeTree)
{
    // Without sorting, the quads are drawn in the order they were added, which fixes where first
    // and second stand in the log.
    scene->SetObjectsSorting(osNone);
    TTestQuad* first = AddQuad(nullptr, "first", {-1, 0, 0});
    first->SetDrawDirect(true);
    AddQuad(nullptr, "second", {1, 0, 0})->SetDrawDirect(true);
    // The helper is generic because each effect has a type of its own. Name and log are set before
    // the move, since afterwards the object's list owns the effect.
    auto add = [&](auto effect, const std::string& name) {
        effect->SetName(name);
        effect->Log = &log;
        first->Effects()->Add(std::move(effect));
    };
    // Each kind once, in no helpful order; the plain effect is of no kind and never draws.
    add(std::make_unique<TLogged<TGLObjectAfterEffect>>(), "after");
    add(std::make_unique<TLogged<TGLObjectEffect>>(), "plain");
    add(std::make_unique<TLogged<TGLObjectPostEffect>>(), "post");
    add(std::make_unique<TLogged<TGLObjectPreEffect>>(), "pre");
    viewer->Buffer()->WrapUpRendering = [&](TObject*, TRenderContextInfo&) { log.push_back("wrap-up"); };

    // The second frame shows that the effects run again each time and that none left over from the
    // first is drawn twice.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        log.clear();
        viewer->Render();
        // The pre and post effects enclose their own object, while the after effect waits until
        // second has been drawn too and still comes before the wrap-up.
        EXPECT_EQ(log, (std::vector<std::string>{"pre", "first", "post", "second", "after", "wrap-up"}));
    }
}

// Draws its target again in its own frame as a proxied sub-object, as a shadow plane draws
// the scene's shadows.
class TProxyDrawer : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override
    {
        // The flag is put back to what it was rather than to false, so this object also works
        // inside another proxy.
        const bool saved = rci.InsideProxy;
        rci.InsideProxy = true;
        // The target applies its own position on top of this object's frame, so a target at x = 2
        // under a proxy at x = -4 appears at x = -2.
        Target->RenderObject(rci);
        rci.InsideProxy = saved;
        // The object has nothing of its own to draw, so only its children are passed on.
        TGLSceneObject::RenderContent(rci, false, drawChildren);
    }
    TGLBaseSceneObject* Target = nullptr;
};

// Objects under the pixel where a world point lands in the last frame.
TGLPickList PickAt(TGLSceneBuffer& buffer, const TVector& point)
{
    const TVector s = buffer.WorldToScreen(point);
    // PickObjects counts rows from the top, so the y from WorldToScreen is flipped. With a height
    // of 96, 60 becomes 35.
    return buffer.PickObjects(static_cast<int>(s[0]), buffer.Height() - 1 - static_cast<int>(s[1]));
}

TEST_F(SceneGL, PickingFindsTheObjectsUnderThePixelNearestFirst)
{
    TTestQuad* far = AddQuad(nullptr, "far", {0, 0, -2});
    // The position is relative to the parent, so near stands at z = -2 + 4 = 2, in front of far as
    // seen from z = 10. The hidden quad at z = 1 lies between them and must not be found.
    TTestQuad* near = AddQuad(far, "near", {0, 0, 4});
    TTestQuad* aside = AddQuad(nullptr, "aside", {3, 0, 0});
    AddQuad(nullptr, "hidden", {0, 0, 1})->SetVisible(false);
    TGLSceneBuffer& buffer = *viewer->Buffer();
    EXPECT_TRUE(buffer.PickObjects(kWidth / 2, kHeight / 2).empty()) << "no context yet";
    viewer->Render();
    // The selection pass needs a projection of its own, narrowed to the pixel, so the frame's
    // matrices are kept here to show that they come back unchanged.
    const TMatrix projection = buffer.ProjectionMatrix();
    const TMatrix modelView = buffer.ModelViewMatrix();

    const TGLPickList picked = PickAt(buffer, near->AbsolutePosition());
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].Object, near);
    EXPECT_EQ(picked[1].Object, far);
    // Both quads are flat and face the camera, so each covers a thin range of depth, and the
    // nearer range ends before the other begins.
    EXPECT_LT(picked[0].FarDepth, picked[1].NearDepth);
    EXPECT_NEAR(picked[0].NearDepth, buffer.WorldToScreen(near->AbsolutePosition())[2], 1e-3);
    EXPECT_TRUE(picked[0].SubObjects.empty());

    const TGLPickList beside = PickAt(buffer, aside->AbsolutePosition());
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].Object, aside);
    EXPECT_TRUE(buffer.PickObjects(0, 0).empty());
    EXPECT_EQ(buffer.PickedObject(0, 0), nullptr);

    // The pass is no frame and leaves the frame's matrices.
    EXPECT_EQ(buffer.ProjectionMatrix(), projection);
    EXPECT_EQ(buffer.ModelViewMatrix(), modelView);
    EXPECT_EQ(buffer.FrameCount(), 1);
    // The stack of names exists only while a selection pass runs.
    EXPECT_EQ(buffer.SelectionNames(), nullptr);
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST_F(SceneGL, ProxiedSubObjectsArePickedUnderTheirProxy)
{
    TTestQuad* quad = AddQuad(nullptr, "quad", {2, 0, 0});
    auto* proxy = &scene->ObjectRoot()->AddNewChild<TProxyDrawer>();
    proxy->SetName("proxy");
    proxy->Position()->AssignPoint(-4, 0, 0);
    proxy->Target = quad;
    viewer->Render();

    // The quad at x = 2, drawn in the frame of the proxy at x = -4, lands at -2. The hit there
    // belongs to the proxy and lists the quad as a sub-object.
    const TGLPickList copy = PickAt(*viewer->Buffer(), TVector{-2, 0, 0, 1});
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].Object, proxy);
    EXPECT_EQ(copy[0].SubObjects, (std::vector<TGLBaseSceneObject*>{quad}));
    // At its own place the same quad is an ordinary hit, with no sub-objects.
    const TGLPickList original = PickAt(*viewer->Buffer(), quad->AbsolutePosition());
    ASSERT_EQ(original.size(), 1u);
    EXPECT_EQ(original[0].Object, quad);
    EXPECT_TRUE(original[0].SubObjects.empty());
}

TEST_F(SceneGL, PickingFindsMoreObjectsThanTheFirstHitBufferHolds)
{
    // Each hit takes four words: 400 overflow the pass's first buffer.
    std::vector<TTestQuad*> quads;
    // The quads stand one behind another from z = 0 to z = -3.99 in steps of 0.01. The nearest has
    // the lowest index, so the sorted result must match the list one for one.
    for (int i = 0; i < 400; ++i)
        quads.push_back(AddQuad(nullptr, "q" + std::to_string(i), {0, 0, -0.01f * static_cast<float>(i)}));
    viewer->Render();
    // The 400 hits need 1600 words, so the pass has to run again with more room and must neither
    // lose nor repeat an object.
    const TGLPickList picked = PickAt(*viewer->Buffer(), TVector{0, 0, 0, 1});
    ASSERT_EQ(picked.size(), quads.size());
    for (size_t i = 0; i < quads.size(); ++i)
        EXPECT_EQ(picked[i].Object, quads[i]) << i;
}

} // namespace

namespace {

// A quad whose geometry switches fog on behind the state cache's back.
class TStraySwitchQuad : public TTestQuad {
public:
    explicit TStraySwitchQuad(TComponent* owner) : TTestQuad(owner) {}
    void BuildGeometry(TRenderContextInfo& rci) override
    {
        // The call goes straight to OpenGL, so from here on the cache still takes fog to be off
        // while it is on.
        glEnable(GL_FOG);
        TTestQuad::BuildGeometry(rci);
    }
};

} // namespace

// With the debug check built in, a clean scene renders without complaint, and a direct switch
// is reported right after the object that made it, by its class, name and material.
TEST_F(SceneGL, StateCheckNamesTheObjectThatSwitchedBehindTheCache)
{
#ifndef VORNEK_CHECK_GL_STATE
    // Without the check compiled in, nothing would be thrown and every search in the message would
    // fail, so the test is skipped.
    GTEST_SKIP() << "built without SCENE_CHECK_GL_STATE";
#else
    // These two change state through the cache alone, and one of them blends. The frame must
    // finish without a report, or the check would be complaining about ordinary drawing.
    AddQuad(nullptr, "clean", {0.8f, 0.5f, 0});
    AddQuad(nullptr, "blended", {-0.8f, 0.5f, 0})->Material()->SetBlendingMode(bmTransparency);
    viewer->Render();
    EXPECT_EQ(viewer->Buffer()->FrameCount(), 1);

    auto* stray = &scene->ObjectRoot()->AddNewChild<TStraySwitchQuad>();
    stray->SetName("stray");
    // Additive blending differs from the other quad's mode, so the number in the message shows
    // whose material is being described.
    stray->Material()->SetBlendingMode(bmAdditive);
    // The message stays empty if nothing is thrown, and the searches below then fail.
    std::string message;
    try {
        viewer->Render();
    } catch (const EOpenGLError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find(stray->ClassName() + " 'stray'"), std::string::npos) << message;
    EXPECT_NE(message.find("own material (blending mode " + std::to_string(int(bmAdditive)) + ")"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("capability " + std::to_string(GL_FOG)), std::string::npos) << message;
    // The clean quad is drawn earlier in the same frame, so its name would mean that the check had
    // blamed the wrong object.
    EXPECT_EQ(message.find("'clean'"), std::string::npos) << message;
#endif
}

namespace {

using SceneAxesGL = FeedbackGL;

TEST_F(SceneAxesGL, AxesReachTheDepthOfViewOfTheCameraRenderedThrough)
{
    TGLScene scene(nullptr);
    TGLCamera& camera = scene.CameraRoot()->AddNewChild<TGLCamera>();
    // The depth differs from the 100 expected without a target, so each case can be met by only
    // one of the two lengths.
    camera.SetDepthOfView(37);
    TGLSceneBuffer buffer(nullptr);
    buffer.SetCamera(&camera);
    ASSERT_EQ(buffer.Camera(), &camera);
    TGLSceneObject object(nullptr);
    object.SetShowAxes(true);

    struct Case {
        const char* name;
        TGLRenderTarget* target;
        float length;
    };
    const Case cases[] = {
        {"rendered for a buffer", &buffer, 37},
        {"outside a pass", nullptr, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object finds the camera through the target in the record. With none there, it falls
        // back to axes of length 100.
        rci.Target = c.target;
        const std::vector<TFeedbackPrimitive> lines =
            CaptureFeedback([&] { object.RenderObject(rci); }, 200, &cache);
        ASSERT_EQ(lines.size(), 6u) << "one line each way along each axis";
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].Vertices.size(), 2u);
            // From the origin to the end of the axis, -x, +x, -y, +y, -z, +z.
            const size_t axis = i / 2;
            const float sign = i % 2 ? 1.f : -1.f;
            TAffineVector end{0, 0, 0};
            end[axis] = sign * c.length;
            ExpectNear(lines[i].Vertices[0].Position, TAffineVector{0, 0, 0}, 1e-3f);
            ExpectNear(lines[i].Vertices[1].Position, end, 1e-3f);
        }
    }
    CheckOpenGLError();
}

} // namespace
