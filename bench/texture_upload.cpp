// Time to make a mipmapped texture from a 1024 x 1024 24-bit BMP file: reading the file,
// converting it to RGBA, the alpha and brightness treatment, and the upload, as a whole and
// step by step, on a headless off-screen context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "GLContext.h"
#include "GLExtensions.h"
#include "GLGraphics.h"
#include "GLTexture.h"
#include "Platform/GLSDLContext.h"
#include "Platform/Platform.h"
#include "Framework/Graphics.h"

using namespace vornek;

namespace {

constexpr int kSide = 1024;

// A picture with some structure, so that no step meets a uniform block.
std::unique_ptr<TBitmap> TestPicture()
{
    auto bitmap = std::make_unique<TBitmap>(kSide, kSide, pf24bit);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int x = 0; x < kSide; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(x ^ y);
            p[1] = static_cast<uint8_t>(x + 2 * y);
            p[2] = static_cast<uint8_t>((x * y) >> 6);
        }
    }
    return bitmap;
}

// The BMP file and a current off-screen context, made once for all benchmarks.
struct TFixture {
    TFixture()
    {
        // Headless: SDL's off-screen video driver, before anything initialises SDL.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        InstallSDLPlatform();
        char pattern[] = "/tmp/texture-upload-XXXXXX";
        if (mkdtemp(pattern))
            directory = pattern;
        file = directory + "/picture.bmp";
        TestPicture()->SaveToFile(file);
        context = std::make_unique<TGLSDLContext>();
        context->CreateOffscreen(64, 64);
        context->Activate();
    }
    ~TFixture()
    {
        context->Deactivate();
        context.reset();
        ::unlink(file.c_str());
        ::rmdir(directory.c_str());
    }

    std::string directory;
    std::string file;
    std::unique_ptr<TGLSDLContext> context;
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

// An enabled, mipmapped texture whose upload also makes the alpha channel and brightens.
std::unique_ptr<TGLTexture> TreatedTexture()
{
    auto texture = std::make_unique<TGLTexture>(nullptr);
    texture->SetDisabled(false);
    texture->SetImageAlpha(tiaSuperBlackTransparent);
    texture->SetImageBrightness(1.25f);
    return texture;
}

void Finish(benchmark::State& state)
{
    glFinish();
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("OpenGL error");
}

// Load, convert, treat and upload with driver-made mipmaps.
void BM_BmpToMipmappedTexture(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        std::unique_ptr<TGLTexture> texture = TreatedTexture();
        texture->Image()->LoadFromFile(fixture.file);
        benchmark::DoNotOptimize(texture->GetTextureHandle());
        Finish(state);
        if (texture->TexWidth() != kSide)
            state.SkipWithError("not uploaded");
    }
}

void BM_LoadBmp(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(fixture.file);
        benchmark::DoNotOptimize(picture.Graphic());
    }
}

void BM_ConvertToRGBA(benchmark::State& state)
{
    const std::unique_ptr<TBitmap> picture = TestPicture();
    for (auto _ : state) {
        TGLBitmap32 bitmap;
        bitmap.Assign(picture.get());
        benchmark::DoNotOptimize(bitmap.Data());
    }
}

void BM_TreatAlphaAndBrightness(benchmark::State& state)
{
    const std::unique_ptr<TBitmap> picture = TestPicture();
    TGLBitmap32 bitmap;
    bitmap.Assign(picture.get());
    for (auto _ : state) {
        bitmap.AlphaFromColorKey(0, 0, 0);
        bitmap.ScaleBrightness(1.25f);
        benchmark::DoNotOptimize(bitmap.Data());
    }
}

// Upload of converted pixels; argument 1 makes the mipmaps with GLU instead of the driver.
void BM_UploadMipmapped(benchmark::State& state)
{
    Fixture();
    const std::unique_ptr<TBitmap> picture = TestPicture();
    TGLBitmap32 bitmap;
    bitmap.Assign(picture.get());
    const bool driverMipmaps = CurrentGLExtensions().SGIS_generate_mipmap;
    CurrentContext()->Extensions().SGIS_generate_mipmap = driverMipmaps && state.range(0) == 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    int width = 0, height = 0;
    for (auto _ : state) {
        bitmap.UploadToGL(GL_TEXTURE_2D, true, GL_RGBA8, width, height);
        Finish(state);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    CurrentContext()->Extensions().SGIS_generate_mipmap = driverMipmaps;
}

BENCHMARK(BM_BmpToMipmappedTexture)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToRGBA)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreatAlphaAndBrightness)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadMipmapped)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
