/*
 * Builds the demo form with its real scene and viewer, then checks it both as a set of loaded
 * objects and as a painted picture. The tests that need a picture make a frame grabber first,
 * place the camera through LookAtTheRow, and compare pixels or picking results with the positions
 * where the objects project. The table of primitives joins them: it supplies each object and the
 * point to aim at. Automatic stepping is turned off, so a frame is painted when a test asks for
 * one.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Base/VectorGeometry.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLGeomObjects.h"
#include "GLLightSource.h"
#include "GLObjects.h"
#include "GLPolyhedron.h"
#include "GLScene.h"
#include "GLViewer.h"
#include "Platform/Platform.h"
#include "Unit1.h"
#include "support/ViewerSupport.h"

using namespace vornek;

namespace {

class DemoFormGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a video driver the test is skipped and the form is never made; TearDown still
        // runs, and resetting an empty pointer does nothing.
        if (!StartSDLSubSystems(SDL_INIT_VIDEO))
            GTEST_SKIP() << SDL_GetError();
        form = std::make_unique<TForm1>(nullptr);
        // Still frames: a stepping cadencer would keep the message queue from ever emptying.
        form->GLCadencer1->SetMode(cmManual);
    }
    void TearDown() override
    {
        // Destroying the form must also take down the viewer's context, which the check below
        // confirms.
        form.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
    }

    // Puts the camera beside the row, looking at its middle, and paints one frame.
    void LookAtTheRow(const TFrameGrab& grab)
    {
        // The grabber has to exist before this call in order to count the frame. An ASSERT here
        // returns from this function alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        TGLCamera* camera = form->GLCamera1;
        camera->Position()->SetVec4({28, 6, 11, 1});
        // From the camera at 28, 6, 11, a step of 12, -3, 0 arrives at 40, 3, 11, which lies on
        // the line x = 40, y = 3 where the primitives stand.
        camera->Direction()->SetVec4(V4Normalize3(TVector{12, -3, 0, 0}));
        // Invalidating requests a repaint, and handling the pending messages carries it out.
        form->GLSceneViewer1->Invalidate();
        ProcessPendingMessages();
        ASSERT_EQ(grab.Frames(), 1);
    }

    std::unique_ptr<TForm1> form;
};

// The six primitives with the world point at the middle of each shape; the frustum stands
// on its local origin.
struct Primitive {
    const char* name;
    // The table exists before any form does, so it stores a function that picks the object out of
    // the form it is given.
    TGLBaseSceneObject* (*object)(const TForm1& form);
    // The fourth component is 1 because this is a point, so the object's matrix applies its
    // translation too.
    TVector localCentre;
};

// The order must match that of the children of GLDummyCube1, because one test uses the same index
// for both.
const Primitive kPrimitives[] = {
    {"icosahedron", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLIcosahedron1; }, {0, 0, 0, 1}},
    {"cylinder", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLCylinder1; }, {0, 0, 0, 1}},
    {"cone", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLCone1; }, {0, 0, 0, 1}},
    {"sphere", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLSphere1; }, {0, 0, 0, 1}},
    {"cube", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLCube1; }, {0, 0, 0, 1}},
    {"frustum", [](const TForm1& f) -> TGLBaseSceneObject* { return f.GLFrustrum1; }, {0, 0.25f, 0, 1}},
};

TEST_F(DemoFormGL, ViewerFillsTheFormAndHasItsContextBeforeShowing)
{
    TGLSceneViewer* viewer = form->GLSceneViewer1;
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(viewer->Parent(), form.get());
    EXPECT_EQ(viewer->Width(), 862);
    EXPECT_EQ(viewer->Height(), 608);
    // Guards the next line, which goes through this pointer.
    ASSERT_NE(viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_TRUE(viewer->Buffer()->RenderingContext()->IsCreated());
    EXPECT_EQ(viewer->Camera(), form->GLCamera1);
    EXPECT_EQ(viewer->Buffer()->BackgroundColor(), clBlack);
    // The stored field of view and the stored focal length are one lens.
    EXPECT_NEAR(viewer->FieldOfView(), 160, 1e-3);
    // A component still marked as loading would mean that the form's stored properties had not
    // been completely taken in.
    for (int i = 0; i < form->ComponentCount(); ++i)
        EXPECT_FALSE(form->Components(i)->IsLoading()) << form->Components(i)->Name();
}

TEST_F(DemoFormGL, PrimitivesLineUpUnderTheDummyCube)
{
    TGLBaseSceneObject* root = form->GLScene1->ObjectRoot();
    ASSERT_GE(root->Count(), 2);
    EXPECT_EQ(root->Children(0), form->GLDummyCube1);
    EXPECT_EQ(root->Children(1), form->GLLightSource1);
    // The exact count guards the loop below, which indexes both the children and the table up to
    // 5.
    ASSERT_EQ(form->GLDummyCube1->Count(), 6);
    float z = 0;
    for (int i = 0; i < 6; ++i) {
        const Primitive& p = kPrimitives[i];
        SCOPED_TRACE(p.name);
        TGLBaseSceneObject* object = p.object(*form);
        EXPECT_EQ(form->GLDummyCube1->Children(i), object);
        const TVector at = object->AbsolutePosition();
        EXPECT_EQ(at[0], 40);
        EXPECT_EQ(at[1], 3);
        // The running z starts at 0 and is raised to each object's own, so the primitives must lie
        // strictly one after another, all at positive z.
        EXPECT_GT(at[2], z);
        EXPECT_EQ(at[3], 1);
        z = at[2];
    }
    EXPECT_EQ(form->GLLightSource1->LightID(), GLuint(GL_LIGHT0));
    EXPECT_EQ(form->GLCamera1->AbsolutePosition(), (TVector{10, 10, 8, 1}));
}

// Projects the middle of each shape to the screen and looks for a lit pixel there. The last check
// reads row 600 of 608, counted from the bottom and so near the top edge, at the middle column
// 431, where the background must be black.
TEST_F(DemoFormGL, EveryPrimitiveShowsLitWhereItProjects)
{
    TGLSceneViewer* viewer = form->GLSceneViewer1;
    TFrameGrab grab(*viewer);
    ASSERT_NO_FATAL_FAILURE(LookAtTheRow(grab));
    EXPECT_EQ(grab.Width(), 862);
    EXPECT_EQ(grab.Height(), 608);

    for (const Primitive& p : kPrimitives) {
        SCOPED_TRACE(p.name);
        const TGLBaseSceneObject* object = p.object(*form);
        const TVector centre = V4Transform(p.localCentre, object->AbsoluteMatrix());
        const TVector s = viewer->Buffer()->WorldToScreen(centre);
        // A depth strictly between 0 and 1 places the point between the near and far planes;
        // outside that range the pixel would say nothing about the object.
        ASSERT_GT(s[2], 0);
        ASSERT_LT(s[2], 1);
        const std::array<int, 3> c = grab.Pixel(static_cast<int>(s[0]), static_cast<int>(s[1]));
        // Well above what the ambient light alone gives the default grey material.
        EXPECT_GT(*std::max_element(c.begin(), c.end()), 60)
            << "at " << s[0] << ", " << s[1] << ": " << c[0] << " " << c[1] << " " << c[2];
    }
    // Above the row there is only the background.
    EXPECT_EQ(grab.Pixel(431, 600), (std::array<int, 3>{0, 0, 0}));
}

// Aims at the same projected points as the pixel test, but asks the buffer which object is there.
// Both the full pick list and the single-object call must name the primitive.
TEST_F(DemoFormGL, PickingAtEachPrimitiveOfTheRowReturnsThatPrimitive)
{
    TGLSceneViewer* viewer = form->GLSceneViewer1;
    TGLSceneBuffer* buffer = viewer->Buffer();
    TFrameGrab grab(*viewer);
    ASSERT_NO_FATAL_FAILURE(LookAtTheRow(grab));

    for (const Primitive& p : kPrimitives) {
        SCOPED_TRACE(p.name);
        TGLBaseSceneObject* object = p.object(*form);
        const TVector s = buffer->WorldToScreen(V4Transform(p.localCentre, object->AbsoluteMatrix()));
        // Window coordinates count rows from the bottom, picking from the top.
        const int x = static_cast<int>(s[0]);
        // With a height of 608, a point in row 599 from the bottom becomes 608 - 1 - 599 = 8 from
        // the top.
        const int y = buffer->Height() - 1 - static_cast<int>(s[1]);
        const TGLPickList picked = buffer->PickObjects(x, y);
        // Needs to stop here on an empty list, since front() below requires at least one entry.
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(picked.front().Object, object) << picked.front().Object->Name();
        EXPECT_TRUE(picked.front().SubObjects.empty());
        // The list must run from nearest to farthest, which is why its first entry is the object
        // seen at that point.
        for (size_t i = 1; i < picked.size(); ++i)
            EXPECT_LE(picked[i - 1].NearDepth, picked[i].NearDepth);
        EXPECT_EQ(buffer->PickedObject(x, y), object);
        // The pass leaves the last frame's matrices for the next projection.
        EXPECT_EQ(buffer->WorldToScreen(V4Transform(p.localCentre, object->AbsoluteMatrix())), s);
    }
    EXPECT_EQ(buffer->PickedObject(431, 8), nullptr) << "above the row there is nothing to pick";
    EXPECT_EQ(buffer->FrameCount(), 1) << "picking counts no frame";
}

} // namespace
