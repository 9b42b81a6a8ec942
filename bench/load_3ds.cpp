// Loading a one-million-triangle 3DS file: the library's import into a free form with a
// material library, side by side with reading the file's bytes, lib3ds's bare load and
// walk and assimp's import with smooth normals (each when it was found at build time), and
// the mesh-info tool run on the same file. The tool is a new process whose memory is all
// touched for the first time, so beside it runs the same import in a new process (this
// program started again to import once and report the time it took), the like of what the
// tool does without its start and end.
//
// The file (20 meshes of 50,000 triangles, smoothing groups in patches, four materials) is
// written once per run into the temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/Loading.h"
#include "SkeletonModel.h"
#include "Writer3DS.h"

#ifdef HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif
#ifdef HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

using namespace vornek;

namespace {

constexpr int kMeshes = 20;
// Quads across and along each mesh's grid: 125 x 200 quads give 50,000 triangles on
// 25,326 vertices, within the format's 16-bit counts.
constexpr int kColumns = 125;
constexpr int kRows = 200;
// Side of the square patches that share a smoothing group.
constexpr int kPatch = 10;

// A wavy grid per mesh, each face in the smoothing group of its patch and in one of four
// materials by band.
TModel BuildBenchModel()
{
    TModel model;
    for (int m = 0; m < 4; ++m) {
        const uint8_t c = static_cast<uint8_t>(60 + 40 * m);
        model.materials.push_back({"Mat" + std::to_string(m), {c, c, c}, {c, 128, 64}, {255, 255, 255}, 30, 10});
    }
    for (int i = 0; i < kMeshes; ++i) {
        TModelMesh mesh;
        mesh.name = "Grid" + std::to_string(i);
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c) {
                const float x = static_cast<float>(c) + 130.0f * static_cast<float>(i % 5);
                const float z = static_cast<float>(r) + 210.0f * static_cast<float>(i / 5);
                mesh.vertices.push_back({x, 3 * std::sin(0.1f * x) * std::cos(0.07f * z), z});
            }
        const auto at = [](int r, int c) { return static_cast<uint16_t>(r * (kColumns + 1) + c); };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const int patch = (r / kPatch) * ((kColumns + kPatch - 1) / kPatch) + c / kPatch;
                const uint32_t smoothing = 1u << (patch % 32);
                const int material = (r * 4) / kRows;
                mesh.faces.push_back({at(r, c), at(r + 1, c), at(r + 1, c + 1), material, smoothing});
                mesh.faces.push_back({at(r, c), at(r + 1, c + 1), at(r, c + 1), material, smoothing});
            }
        model.meshes.push_back(std::move(mesh));
    }
    return model;
}

// Written on first use, removed at exit.
class TBenchFile {
public:
    TBenchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        name_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_load_3ds_" + std::to_string(getpid()) + ".3ds";
        const std::vector<uint8_t> bytes = Write3DS(BuildBenchModel());
        std::ofstream(name_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TBenchFile() { std::remove(name_.c_str()); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

const std::string& BenchFile()
{
    static const TBenchFile file;
    return file.Name();
}

void BM_ReadBytes(benchmark::State& state)
{
    const std::string& file = BenchFile();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        std::vector<char> bytes(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryImport(benchmark::State& state)
{
    const std::string& file = BenchFile();
    int triangles = 0;
    for (auto _ : state)
        triangles = LibraryImport(file).triangles;
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole tool as a user runs it, its output thrown away.
void BM_MeshInfoTool(benchmark::State& state)
{
    const std::string& file = BenchFile();
    for (auto _ : state)
        if (!RunProgram(MESH_INFO_PATH, {file}, nullptr)) {
            state.SkipWithError("mesh-info did not run");
            break;
        }
}
BENCHMARK(BM_MeshInfoTool)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kFreshImportOption = "--fresh-import";

// The import of BM_LibraryImport, once, in a new process: the time the import itself took
// there, as the process measured it.
void BM_FreshImport(benchmark::State& state)
{
    const std::string& file = BenchFile();
    for (auto _ : state) {
        std::string reported;
        if (!RunProgram("/proc/self/exe", {kFreshImportOption, file}, &reported) || reported.empty()) {
            state.SkipWithError("the import in a new process failed");
            break;
        }
        state.SetIterationTime(std::stod(reported) / 1000.0);
    }
}
BENCHMARK(BM_FreshImport)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef HAVE_LIB3DS
// lib3ds reads the file into its records; the walk touches every vertex and face once.
void BM_Lib3dsLoadWalk(benchmark::State& state)
{
    const std::string& file = BenchFile();
    for (auto _ : state) {
        Lib3dsFile* f = lib3ds_file_load(file.c_str());
        if (!f) {
            state.SkipWithError("lib3ds could not load the file");
            break;
        }
        double sum = 0;
        long faces = 0;
        for (Lib3dsMesh* m = f->meshes; m; m = m->next) {
            for (Lib3dsDword p = 0; p < m->points; ++p)
                sum += m->pointL[p].pos[0] + m->pointL[p].pos[1] + m->pointL[p].pos[2];
            for (Lib3dsDword k = 0; k < m->faces; ++k)
                sum += m->faceL[k].points[0] + m->faceL[k].points[1] + m->faceL[k].points[2] + m->faceL[k].smoothing;
            faces += static_cast<long>(m->faces);
        }
        benchmark::DoNotOptimize(sum);
        lib3ds_file_free(f);
        state.counters["triangles"] = static_cast<double>(faces);
    }
}
BENCHMARK(BM_Lib3dsLoadWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef HAVE_ASSIMP
void BM_AssimpImport(benchmark::State& state)
{
    const std::string& file = BenchFile();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file, aiProcess_GenSmoothNormals);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        unsigned faces = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            faces += scene->mMeshes[i]->mNumFaces;
        state.counters["triangles"] = faces;
    }
}
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

// With --fresh-import FILE: imports the file once and prints the milliseconds it took
// (BM_FreshImport's other side); otherwise runs the benchmarks.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == kFreshImportOption) {
        const auto start = std::chrono::steady_clock::now();
        const int triangles = LibraryImport(argv[2]).triangles;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.6f\n", ms);
        return triangles > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
