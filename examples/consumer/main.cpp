// Renders one lit cube off screen and writes the picture to a PNG file: a scene with a camera,
// an omni light and a cube, shown by a memory viewer instead of a window.
//
// offscreen-cube [OUT.png]   (default cube.png; 320 x 240 pixels)
#include <cstdio>
#include <exception>

#include <vornek/GLCamera.h>
#include <vornek/GLLightSource.h>
#include <vornek/GLMaterial.h>
#include <vornek/GLObjects.h>
#include <vornek/GLScene.h>
#include <vornek/GLSceneBuffer.h>
#include <vornek/Platform/Platform.h>

using namespace vornek;

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "cube.png";
    // A viewer without a window needs no display: where none answers, rendering runs on
    // SDL's off-screen driver by itself.
    InstallSDLPlatform();
    try {
        TGLScene scene(nullptr);
        auto* cube = &scene.ObjectRoot()->AddNewChild<TGLCube>();
        cube->Material()->FrontProperties()->Diffuse()->SetColor(0.9f, 0.5f, 0.1f, 1);
        cube->SetTurnAngle(-15);

        auto* light = &scene.ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(-1, 5, 3);

        auto* camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(1.6f, 1.8f, 2.6f);
        camera->SetTargetObject(cube);

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(320);
        viewer.SetHeight(240);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);
        viewer.Render();
        viewer.Buffer()->SaveSnapshot(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "offscreen-cube: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", out);
    return 0;
}
