// Frame time of the scene graph against a hand-written OpenGL loop that draws the same
// display lists with the same state, on an off-screen 862 x 608 context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"

#include "support/RawFrame.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

constexpr int kWidth = 862;
constexpr int kHeight = 608;

// A lit unit box compiled into the object's display list.
class TBenchBox : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;
    void BuildGeometry(TRenderContextInfo&) override
    {
        // Corners counter-clockwise seen from outside, one face per normal.
        static const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        static const float corners[6][4][3] = {
            {{.5f, -.5f, .5f}, {.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}},
            {{-.5f, -.5f, -.5f}, {-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}},
            {{-.5f, .5f, .5f}, {.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}},
            {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}},
            {{-.5f, -.5f, .5f}, {.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}},
            {{.5f, -.5f, -.5f}, {-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}},
        };
        glBegin(GL_QUADS);
        for (int f = 0; f < 6; ++f) {
            glNormal3fv(normals[f]);
            for (const auto& corner : corners[f])
                glVertex3fv(corner);
        }
        glEnd();
    }
};

// What the hand-written loop knows of one object: its frame, list and colours.
struct TRawNode {
    TMatrix local;
    GLuint list = 0;
    TVector ambient, diffuse, emission, specular;
    bool blended = false;
    // In drawing order: opaque children as they come, then blended ones farthest first.
    std::vector<TRawNode> children;
};

// The benchmark scene: objects / 4 boxes in a grid, each with three nested children (one
// of them with a child of its own in every other group), every 50th box blended; one omni
// light.
struct TBenchScene {
    explicit TBenchScene(int objectCount)
    {
        camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(0, 6, 40);
        camera->SetDepthOfView(200);
        auto* light = &scene.ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(20, 30, 40);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);

        int count = 0;
        auto style = [&count](TBenchBox* box) {
            const float shade = 0.3f + 0.1f * static_cast<float>(count % 7);
            box->Material()->FrontProperties()->Diffuse()->SetColor(shade, 1 - shade, 0.5f, 1);
            if (count % 50 == 49) {
                box->Material()->SetBlendingMode(bmTransparency);
                box->Material()->FrontProperties()->Diffuse()->SetAlpha(0.5f);
            }
            ++count;
        };
        const int groups = objectCount / 4;
        for (int g = 0; g < groups; ++g) {
            auto* top = &scene.ObjectRoot()->AddNewChild<TBenchBox>();
            top->Position()->AssignPoint(static_cast<float>(g % 25) * 2.4f - 30, static_cast<float>(g / 25) * 2.2f - 5,
                                         0);
            style(top);
            TGLBaseSceneObject* parent = top;
            for (int c = 0; c < 3 && count < objectCount; ++c) {
                auto* child = &parent->AddNewChild<TBenchBox>();
                child->Position()->AssignPoint(0.3f, 0.3f, 0.6f);
                child->Scale()->AssignVec4(0.6f, 0.6f, 0.6f, 0);
                child->Turn(25);
                style(child);
                // Deeper chains in every other group, siblings in the rest.
                if (g % 2 == 0)
                    parent = child;
            }
        }
        objects = count;
        // The first frame compiles every display list.
        viewer.Render();
        raw = Capture(scene.ObjectRoot());
        // Both loops must draw the same picture for the comparison to mean anything.
        const std::vector<uint8_t> sceneGraphPixels = ReadFrame();
        RawFrame();
        const std::vector<uint8_t> rawPixels = ReadFrame();
        for (size_t i = 0; i < rawPixels.size(); i += 4) {
            lit += sceneGraphPixels[i] + sceneGraphPixels[i + 1] > 0;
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

    TRawNode Capture(TGLBaseSceneObject* object) const
    {
        const TVector eye = camera->AbsolutePosition();
        TRawNode node;
        node.local = object->LocalMatrix();
        if (auto* box = dynamic_cast<TBenchBox*>(object)) {
            node.list = box->DisplayList()->Handle();
            const TGLFaceProperties* front = box->Material()->FrontProperties();
            node.ambient = front->Ambient()->Color();
            node.diffuse = front->Diffuse()->Color();
            node.emission = front->Emission()->Color();
            node.specular = front->Specular()->Color();
            node.blended = box->Blended();
        }
        std::vector<std::pair<float, TRawNode>> blended;
        for (int i = 0; i < object->Count(); ++i) {
            TGLBaseSceneObject* child = object->Children(i);
            if (!dynamic_cast<TBenchBox*>(child))
                continue;
            if (child->Blended())
                blended.emplace_back(V3DistanceSq(eye, child->AbsolutePosition()), Capture(child));
            else
                node.children.push_back(Capture(child));
        }
        std::stable_sort(blended.begin(), blended.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& b : blended)
            node.children.push_back(std::move(b.second));
        return node;
    }

    // The same frame without the scene graph: fixed state, the lights and the lists.
    void RawFrame()
    {
        TGLContext& context = *viewer.Buffer()->RenderingContext();
        context.Activate();
        BeginRawLitFrame(kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(viewer.Buffer()->ProjectionMatrix()[0].data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(viewer.Buffer()->ModelViewMatrix()[0].data());
        const TVector lightPosition{20, 30, 40, 1};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition.data());
        lastDiffuse = {-1, -1, -1, -1};
        blending = false;
        for (const TRawNode& child : raw.children)
            Draw(child);
        glFinish();
        context.Deactivate();
    }

    void Draw(const TRawNode& node)
    {
        glPushMatrix();
        glMultMatrixf(node.local[0].data());
        if (node.blended != blending) {
            blending = node.blended;
            if (blending) {
                glEnable(GL_BLEND);
                glEnable(GL_ALPHA_TEST);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
                glDisable(GL_ALPHA_TEST);
            }
        }
        if (node.diffuse != lastDiffuse) {
            lastDiffuse = node.diffuse;
            glMaterialfv(GL_FRONT, GL_AMBIENT, node.ambient.data());
            glMaterialfv(GL_FRONT, GL_DIFFUSE, node.diffuse.data());
        }
        glCallList(node.list);
        for (const TRawNode& child : node.children)
            Draw(child);
        glPopMatrix();
    }

    // One scene-graph frame, finished like the hand-written one.
    void SceneGraphFrame() { viewer.Render(); }

    TGLScene scene{nullptr};
    TGLMemoryViewer viewer{nullptr};
    TGLCamera* camera = nullptr;
    TRawNode raw;
    int objects = 0;
    // Pixels the scene covers, and pixels where the two loops' pictures differ.
    int lit = 0;
    int differing = 0;
    TVector lastDiffuse{};
    bool blending = false;
};

// The scene of that many objects, made once: one at a time, as the scenes hold their own
// contexts and display lists.
TBenchScene& Scene(int objects)
{
    static std::unique_ptr<TBenchScene> scene;
    if (!scene || scene->objects != objects) {
        scene.reset();
        scene = std::make_unique<TBenchScene>(objects);
        // The scene graph's frame ends with the same wait for the picture.
        scene->viewer.Buffer()->PostRender = [](TObject*) { glFinish(); };
    }
    return *scene;
}

void BM_SceneGraphFrame(benchmark::State& state)
{
    TBenchScene& s = Scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        s.SceneGraphFrame();
    state.counters["objects"] = s.objects;
}

void BM_RawOpenGLFrame(benchmark::State& state)
{
    TBenchScene& s = Scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        s.RawFrame();
    state.counters["objects"] = s.objects;
}

// Both frames alternately, so that drift of the machine affects both alike; reports the
// ratio of their total times.
void BM_SceneGraphOverRaw(benchmark::State& state)
{
    TBenchScene& s = Scene(static_cast<int>(state.range(0)));
    state.counters["lit_pixels"] = s.lit;
    state.counters["differing_pixels"] = s.differing;
    RunSideBySide(state, [&] { s.SceneGraphFrame(); }, [&] { s.RawFrame(); }, "scene", "raw");
}

// Size by size, so that each scene is made once: the two frames alone (for profiling one
// of them), then side by side.
const bool registered = [] {
    for (int objects : {100, 1000, 10000, 100000})
        for (auto [name, frame] : {std::pair{"BM_SceneGraphFrame", BM_SceneGraphFrame},
                                   std::pair{"BM_RawOpenGLFrame", BM_RawOpenGLFrame},
                                   std::pair{"BM_SceneGraphOverRaw", BM_SceneGraphOverRaw}})
            benchmark::RegisterBenchmark(name, frame)
                ->ArgName("objects")
                ->Arg(objects)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv) { return RunHeadlessBenchmarks(argc, argv); }
