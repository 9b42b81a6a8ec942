/*
 * Builds a small scene with the camera and an omni light at the same point on the z axis, renders
 * it into memory and reads pixels back. Each read renders a new frame first, then makes the
 * viewer's context current just for glReadPixels.
 */
#include "support/LitSceneSupport.h"

#include <GL/gl.h>

#include "GLContext.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "support/GLContextSupport.h"

using namespace vornek;

void LitSceneTest::SetUp()
{
    scene = std::make_unique<TGLScene>(nullptr);
    camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
    camera->Position()->AssignPoint(0, 0, distance_);
    auto* light = &scene->ObjectRoot()->AddNewChild<TGLLightSource>();
    light->SetLightStyle(lsOmni);
    light->Position()->AssignPoint(0, 0, distance_);
    viewer = std::make_unique<TGLMemoryViewer>(nullptr);
    viewer->SetWidth(width_);
    viewer->SetHeight(height_);
    viewer->SetCamera(camera);
    viewer->Buffer()->SetBackgroundColor(clBlack);
}

void LitSceneTest::TearDown()
{
    // The viewer goes first because it was given a camera that belongs to the scene.
    viewer.reset();
    scene.reset();
    EXPECT_EQ(CurrentContext(), nullptr);
}

TVector LitSceneTest::RenderedPixel(int x, int y)
{
    viewer->Render();
    TVector c{};
    TGLContext* context = viewer->Buffer()->RenderingContext();
    // Without a context the test fails but still gets a zero colour back.
    if (!context) {
        ADD_FAILURE() << "the viewer made no context";
        return c;
    }
    context->Activate();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, c.data());
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
    return c;
}

std::vector<uint8_t> LitSceneTest::RenderedFrame()
{
    viewer->Render();
    // Four bytes a pixel keep each row a multiple of four, so the default pack alignment adds no
    // padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    TGLContext* context = viewer->Buffer()->RenderingContext();
    if (!context) {
        ADD_FAILURE() << "the viewer made no context";
        return pixels;
    }
    context->Activate();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
    return pixels;
}
