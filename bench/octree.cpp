// The skeleton's octree against the import it follows: a model of about a million
// triangles (the demo's skeleton repeated on a grid) read from a 3DS file, then
// BuildOctree(3) over it, as the demo's form does with its skeleton.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "GLVectorFileObjects.h"
#include "Framework/Classes.h"
#include "SkeletonModel.h"
#include "Writer3DS.h"

#include "support/SideBySide.h"

using namespace vornek;

namespace {

constexpr int kCopies = 120;

// The skeleton, kCopies times side by side on a grid in x and z.
TModel BigModel()
{
    const TModel skeleton = BuildSkeleton();
    TModel model;
    model.materials = skeleton.materials;
    for (int copy = 0; copy < kCopies; ++copy) {
        const float dx = static_cast<float>(copy % 12) * 60, dz = static_cast<float>(copy / 12) * 60;
        for (const TModelMesh& mesh : skeleton.meshes) {
            TModelMesh moved = mesh;
            moved.name = mesh.name.substr(0, 6) + std::to_string(copy);
            for (TAffineVector& v : moved.vertices) {
                v[0] += dx;
                v[2] += dz;
            }
            model.meshes.push_back(std::move(moved));
        }
    }
    return model;
}

// The model's file, written once for the whole run and removed at its end.
struct TModelFile {
    TModelFile()
    {
        char name[] = "/tmp/bench-octree-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        path = std::string(name) + ".3DS";
        std::remove(name);
        const TModel model = BigModel();
        for (const TModelMesh& mesh : model.meshes)
            triangles += static_cast<int>(mesh.faces.size());
        const std::vector<uint8_t> bytes = Write3DS(model);
        TFileStream out(path, fmCreate);
        out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    ~TModelFile() { std::remove(path.c_str()); }
    std::string path;
    int triangles = 0;
};

const TModelFile& ModelFile()
{
    static const TModelFile file;
    return file;
}

void BM_Import(benchmark::State& state)
{
    const TModelFile& file = ModelFile();
    for (auto _ : state) {
        TGLFreeForm mesh(nullptr);
        mesh.LoadFromFile(file.path);
        benchmark::DoNotOptimize(mesh.MeshObjects());
    }
    state.counters["triangles"] = file.triangles;
}

void BM_BuildOctree(benchmark::State& state)
{
    TGLFreeForm mesh(nullptr);
    mesh.LoadFromFile(ModelFile().path);
    for (auto _ : state)
        mesh.BuildOctree(3);
    state.counters["triangles"] = mesh.Octree()->TriangleCount();
}

// Import and octree alternately, so that drift of the machine affects both alike;
// reports the octree's time over the import's.
void BM_OctreeOverImport(benchmark::State& state)
{
    const TModelFile& file = ModelFile();
    using Clock = std::chrono::steady_clock;
    Clock::duration importTime{}, octreeTime{};
    for (auto _ : state) {
        TGLFreeForm mesh(nullptr);
        const auto t0 = Clock::now();
        mesh.LoadFromFile(file.path);
        const auto t1 = Clock::now();
        mesh.BuildOctree(3);
        const auto t2 = Clock::now();
        importTime += t1 - t0;
        octreeTime += t2 - t1;
    }
    ReportSideBySide(state, octreeTime, importTime, "octree", "import");
}

BENCHMARK(BM_Import)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOctree)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeOverImport)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunHeadlessBenchmarks(argc, argv); }
