// A thousand proxies of the demo's skeleton against a hand-written loop that calls the
// skeleton's one display list a thousand times at the same matrices, on an off-screen
// 862 x 608 context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLLightSource.h"
#include "GLProxyObjects.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "GLVectorFileObjects.h"
#include "Framework/Classes.h"
#include "SkeletonModel.h"
#include "Writer3DS.h"

#include "support/RawFrame.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

constexpr int kWidth = 862;
constexpr int kHeight = 608;
constexpr int kColumns = 40;
constexpr int kRows = 25;

// The skeleton's file as the data tool writes it, removed once loaded.
std::string WriteSkeletonFile()
{
    char name[] = "/tmp/bench-proxies-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    std::remove(name);
    const std::string path = std::string(name) + ".3DS";
    const std::vector<uint8_t> bytes = Write3DS(BuildSkeleton());
    TFileStream out(path, fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return path;
}

struct TProxyScene {
    TProxyScene()
    {
        camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
        auto* light = &scene.ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(0, 50, 200);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);

        master = &scene.ObjectRoot()->AddNewChild<TGLFreeForm>();
        const std::string file = WriteSkeletonFile();
        master->LoadFromFile(file);
        std::remove(file.c_str());
        master->SetVisible(false);
        triangles = master->MeshObjects()->TriangleCount();

        // A grid of proxies facing the camera, spaced by the skeleton's size.
        const float step = 2 * master->BoundingSphereRadius();
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto* proxy = &scene.ObjectRoot()->AddNewChild<TGLProxyObject>();
            proxy->SetMasterObject(master);
            proxy->Position()->AssignPoint((static_cast<float>(i % kColumns) - kColumns / 2.0f) * step,
                                           (static_cast<float>(i / kColumns) - kRows / 2.0f) * step, 0);
            proxy->Turn(static_cast<float>(i % 12) * 30);
            proxies.push_back(proxy);
        }
        camera->Position()->AssignPoint(0, 0, 0.45f * kColumns * step);
        camera->SetDepthOfView(2 * kColumns * step);

        // The first frame compiles the skeleton's list.
        viewer.Render();
        list = master->DisplayList() ? master->DisplayList()->Handle() : 0;
        if (list == 0)
            std::abort();
        // Both loops must draw the same picture for the comparison to mean anything.
        const std::vector<uint8_t> sceneGraphPixels = ReadFrame();
        RawFrame();
        const std::vector<uint8_t> rawPixels = ReadFrame();
        for (size_t i = 0; i < rawPixels.size(); i += 4) {
            lit += sceneGraphPixels[i] + sceneGraphPixels[i + 1] + sceneGraphPixels[i + 2] > 0;
            differing += std::abs(sceneGraphPixels[i] - rawPixels[i]) > 2 ||
                         std::abs(sceneGraphPixels[i + 1] - rawPixels[i + 1]) > 2 ||
                         std::abs(sceneGraphPixels[i + 2] - rawPixels[i + 2]) > 2;
        }
    }

    std::vector<uint8_t> ReadFrame()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        TGLContext& context = *viewer.Buffer()->RenderingContext();
        context.Activate();
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context.Deactivate();
        return pixels;
    }

    // The same frame without the scene graph: fixed state, the light, the skeleton's
    // material and its list at every proxy's matrix.
    void RawFrame()
    {
        TGLContext& context = *viewer.Buffer()->RenderingContext();
        context.Activate();
        BeginRawLitFrame(kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(viewer.Buffer()->ProjectionMatrix()[0].data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(viewer.Buffer()->ModelViewMatrix()[0].data());
        const TVector lightPosition{0, 50, 200, 1};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition.data());
        const TGLFaceProperties* front = master->Material()->FrontProperties();
        glMaterialfv(GL_FRONT, GL_AMBIENT, front->Ambient()->Color().data());
        glMaterialfv(GL_FRONT, GL_DIFFUSE, front->Diffuse()->Color().data());
        for (const TGLProxyObject* proxy : proxies) {
            glPushMatrix();
            glMultMatrixf(proxy->LocalMatrix()[0].data());
            glCallList(list);
            glPopMatrix();
        }
        glFinish();
        context.Deactivate();
    }

    void SceneGraphFrame() { viewer.Render(); }

    TGLScene scene{nullptr};
    TGLMemoryViewer viewer{nullptr};
    TGLCamera* camera = nullptr;
    TGLFreeForm* master = nullptr;
    std::vector<TGLProxyObject*> proxies;
    GLuint list = 0;
    int triangles = 0;
    int lit = 0;
    int differing = 0;
};

TProxyScene& Scene()
{
    static TProxyScene* scene = [] {
        auto* s = new TProxyScene;
        // The scene graph's frame ends with the same wait for the picture.
        s->viewer.Buffer()->PostRender = [](TObject*) { glFinish(); };
        return s;
    }();
    return *scene;
}

// Both frames alternately; the target is a ratio of at most 1.1.
void BM_ProxiesOverListCalls(benchmark::State& state)
{
    TProxyScene& s = Scene();
    state.counters["proxies"] = static_cast<double>(s.proxies.size());
    state.counters["master_triangles"] = s.triangles;
    state.counters["lit_pixels"] = s.lit;
    state.counters["differing_pixels"] = s.differing;
    RunSideBySide(state, [&] { s.SceneGraphFrame(); }, [&] { s.RawFrame(); }, "proxies", "lists");
}

BENCHMARK(BM_ProxiesOverListCalls)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunHeadlessBenchmarks(argc, argv); }
