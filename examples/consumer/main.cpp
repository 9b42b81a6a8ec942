// Renders one lit cube off screen and writes the picture to a PNG file: a scene with a camera,
// an omni light and a cube, shown by a memory viewer instead of a window.
//
// offscreen-cube [OUT.png]   (default cube.png; 320 x 240 pixels)
#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include <vornek/GLCamera.h>
#include <vornek/GLContext.h>
#include <vornek/GLLightSource.h>
#include <vornek/GLMaterial.h>
#include <vornek/GLObjects.h>
#include <vornek/GLScene.h>
#include <vornek/GLSceneBuffer.h>
#include <vornek/Platform/Platform.h>

using namespace vornek;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Writes RGB rows read by glReadPixels (bottom row first) as an 8-bit PNG.
bool WritePng(const char* fileName, const std::vector<png_byte>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    // A negative row stride tells libpng the rows run from the bottom up.
    return png_image_write_to_file(&image, fileName, 0, rgb.data(), -kWidth * 3, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "cube.png";
    // Without a display, SDL's offscreen driver still gives a real OpenGL context.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    InstallSDLPlatform();
    try {
        TGLScene scene(nullptr);
        auto* cube = scene.ObjectRoot()->AddNewChild<TGLCube>();
        cube->Material()->FrontProperties()->Diffuse()->SetColor(0.9f, 0.5f, 0.1f, 1);
        cube->SetTurnAngle(-15);

        auto* light = scene.ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(-1, 5, 3);

        auto* camera = scene.CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(1.6f, 1.8f, 2.6f);
        camera->SetTargetObject(cube);

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);
        viewer.Render();

        // The frame stays in the viewer's context until the next render.
        std::vector<png_byte> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        TGLContext* context = viewer.Buffer()->RenderingContext();
        context->Activate();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        context->Deactivate();

        if (!WritePng(out, rgb)) {
            std::fprintf(stderr, "offscreen-cube: cannot write %s\n", out);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "offscreen-cube: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", out);
    return 0;
}
