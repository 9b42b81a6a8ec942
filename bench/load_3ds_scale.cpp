// Loading 3DS files whose cost lies in their count of objects or keyframer nodes: the
// library's import into a free form with a material library and the mesh-info tool run on
// the file, each side by side with assimp's in-process import of the same file (smooth
// normals generated), reported per object. Files of 1,000, 10,000 and 80,000 one-triangle
// objects without nodes, and of 1,000, 10,000 and 32,000 objects with as many object nodes,
// flat or chained parent to child, are written into the temporary folder on first use.
//
// The per-object times at the largest size against those at 1,000 show the growth; the
// ratio counter is ours over assimp's. Where assimp dies on a file (a long chain of nodes
// overflows its stack), ours runs alone and assimp_crashed is set.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "GLCamera.h"
#include "GLMaterialLibrary.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "GLVectorFileObjects.h"
#include "support/Loading.h"
#include "support/Scale3DS.h"
#include "support/SideBySide.h"

#ifdef HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

using namespace vornek;

namespace {

// The files of one run, each written once and removed at exit.
class TScaleFiles {
public:
    ~TScaleFiles()
    {
        for (const auto& [key, name] : names_)
            std::remove(name.c_str());
    }
    const std::string& File(int objects, TScaleNodes3DS nodes)
    {
        const auto key = std::make_pair(objects, static_cast<int>(nodes));
        auto found = names_.find(key);
        if (found != names_.end())
            return found->second;
        const char* tmp = std::getenv("TMPDIR");
        const std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_load_3ds_scale_" +
            std::to_string(getpid()) + "_" + std::to_string(objects) + "_" +
            std::to_string(static_cast<int>(nodes)) + ".3ds";
        const std::vector<uint8_t> bytes = ScaleFile3DS(objects, nodes);
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return names_.emplace(key, name).first->second;
    }

private:
    std::map<std::pair<int, int>, std::string> names_;
};

TScaleFiles& Files()
{
    static TScaleFiles files;
    return files;
}

TScaleNodes3DS NodesOf(const benchmark::State& state) { return static_cast<TScaleNodes3DS>(state.range(1)); }

// Whether the tool ran and succeeded.
bool MeshInfoRun(const std::string& file) { return RunProgram(MESH_INFO_PATH, {file}); }

// Adds the per-object times (microseconds) of the two sides to the counters.
void PerObject(benchmark::State& state)
{
    const double objects = static_cast<double>(state.range(0));
    for (const char* side : {"ours", "assimp"}) {
        const std::string ms = std::string(side) + "_ms";
        if (state.counters.count(ms))
            state.counters[std::string(side) + "_us_per_object"] = state.counters[ms] * 1000.0 / objects;
    }
}

using TClock = std::chrono::steady_clock;

#ifdef HAVE_ASSIMP
// Returns the count of meshes assimp made.
unsigned AssimpImport(const std::string& file)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file, aiProcess_GenSmoothNormals);
    return scene ? scene->mNumMeshes : 0;
}
#endif

#ifdef HAVE_ASSIMP
// Whether assimp imports file without dying: it walks a node chain recursively, and a long
// chain (20,000 nodes here) overflows its stack. Tried once per file in a child process.
bool AssimpSurvives(const std::string& file)
{
    static std::map<std::string, bool> known;
    const auto found = known.find(file);
    if (found != known.end())
        return found->second;
    const pid_t pid = fork();
    if (pid == 0)
        _exit(AssimpImport(file) > 0 ? 0 : 1);
    int status = 0;
    const bool survives =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return known[file] = survives;
}
#endif

template <class Ours>
void SideBySideWithAssimp(benchmark::State& state, Ours ours)
{
    const std::string& file = Files().File(static_cast<int>(state.range(0)), NodesOf(state));
#ifdef HAVE_ASSIMP
    if (!AssimpSurvives(file)) {
        // Ours alone, the counters saying that assimp could not take part.
        TClock::duration oursTime{};
        for (auto _ : state) {
            const auto start = TClock::now();
            if (!ours(file))
                state.SkipWithError("a load failed");
            oursTime += TClock::now() - start;
        }
        state.counters["ours_ms"] =
            std::chrono::duration<double, std::milli>(oursTime).count() / static_cast<double>(state.iterations());
        state.counters["assimp_crashed"] = 1;
        PerObject(state);
        return;
    }
    bool failed = false;
    RunSideBySide(
        state, [&] { failed = !ours(file) || failed; }, [&] { failed = AssimpImport(file) == 0 || failed; },
        "ours", "assimp");
    if (failed)
        state.SkipWithError("a load failed");
#else
    for (auto _ : state)
        if (!ours(file))
            state.SkipWithError("a load failed");
#endif
    PerObject(state);
}

void BM_ImportScale(benchmark::State& state)
{
    SideBySideWithAssimp(state, [](const std::string& file) { return LibraryImport(file).meshObjects > 0; });
}

void BM_MeshInfoScale(benchmark::State& state) { SideBySideWithAssimp(state, MeshInfoRun); }

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int objects : {1000, 10000, 80000})
        b->Args({objects, static_cast<int>(TScaleNodes3DS::None)});
    for (TScaleNodes3DS nodes : {TScaleNodes3DS::Flat, TScaleNodes3DS::Chained})
        for (int objects : {1000, 10000, 32000})
            b->Args({objects, static_cast<int>(nodes)});
    b->ArgNames({"objects", "nodes"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// What follows the import: the octree over the loaded form, and the first frame, which
// compiles the form's display list, then a later one that replays it; per object.
void BM_AfterImportScale(benchmark::State& state)
{
    const std::string& file = Files().File(static_cast<int>(state.range(0)), TScaleNodes3DS::None);
    TClock::duration octree{}, first{}, later{};
    for (auto _ : state) {
        TGLScene scene(nullptr);
        TGLMaterialLibrary library(nullptr);
        auto* camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(150, 80, 150);
        camera->SetDepthOfView(1000);
        auto* form = &scene.ObjectRoot()->AddNewChild<TGLFreeForm>();
        form->SetMaterialLibrary(&library);
        form->LoadFromFile(file);
        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(320);
        viewer.SetHeight(240);
        viewer.SetCamera(camera);
        viewer.Buffer()->PostRender = [](TObject*) { glFinish(); };
        auto start = TClock::now();
        form->BuildOctree(3);
        octree += TClock::now() - start;
        start = TClock::now();
        viewer.Render();
        first += TClock::now() - start;
        start = TClock::now();
        viewer.Render();
        later += TClock::now() - start;
    }
    const double perObject = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    const auto us = [&](TClock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / perObject;
    };
    state.counters["octree_us_per_object"] = us(octree);
    state.counters["first_frame_us_per_object"] = us(first);
    state.counters["later_frame_us_per_object"] = us(later);
}

BENCHMARK(BM_ImportScale)->Apply(Sizes);
BENCHMARK(BM_AfterImportScale)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MeshInfoScale)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) { return RunHeadlessBenchmarks(argc, argv); }
