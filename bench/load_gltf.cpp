// Loading a one-million-triangle binary glTF file: the library's import into a free form
// with a material library, side by side in the same run with assimp's import (triangulated,
// as a viewer asks for it) and with tinygltf's bare parse into its own model, which is
// what the library's import starts with.
//
// The file (20 meshes of 50,000 indexed triangles with positions, normals and texture
// coordinates, four materials, about 28 MB) is written once per run into the temporary
// folder.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "FileFormats/GLFileGLTF.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

constexpr int kMeshes = 20;
// 125 x 200 quads: 50,000 triangles on 25,326 vertices per mesh.
constexpr int kColumns = 125;
constexpr int kRows = 200;

template <class T>
size_t Append(std::vector<uint8_t>& bin, const std::vector<T>& values)
{
    const size_t offset = bin.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    bin.insert(bin.end(), bytes, bytes + values.size() * sizeof(T));
    bin.resize((bin.size() + 3) & ~size_t(3));
    return offset;
}

// A wavy grid per mesh, each in a node of its own and in one of four materials.
std::vector<uint8_t> BuildBenchGlb()
{
    using nlohmann::json;
    json doc = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
    std::vector<uint8_t> bin;
    json views = json::array(), accessors = json::array(), meshes = json::array(), nodes = json::array();
    const auto addView = [&](size_t offset, size_t length, int componentType, const char* type, size_t count) {
        views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
        accessors.push_back(
            {{"bufferView", views.size() - 1}, {"componentType", componentType}, {"type", type}, {"count", count}});
        return accessors.size() - 1;
    };
    for (int m = 0; m < kMeshes; ++m) {
        std::vector<float> positions, normals, uvs;
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c) {
                const float x = float(c), z = float(r);
                const float y = 3 * std::sin(0.1f * x) * std::cos(0.07f * z);
                positions.insert(positions.end(), {x, y, z});
                const float nx = -0.3f * std::cos(0.1f * x) * std::cos(0.07f * z);
                const float nz = 0.21f * std::sin(0.1f * x) * std::sin(0.07f * z);
                const float length = std::sqrt(nx * nx + 1 + nz * nz);
                normals.insert(normals.end(), {nx / length, 1 / length, nz / length});
                uvs.insert(uvs.end(), {x / kColumns, z / kRows});
            }
        std::vector<uint32_t> indices;
        const auto at = [](int r, int c) { return uint32_t(r * (kColumns + 1) + c); };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                indices.insert(indices.end(),
                               {at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r, c + 1)});
        const size_t n = positions.size() / 3;
        const size_t p = addView(Append(bin, positions), positions.size() * 4, 5126, "VEC3", n);
        accessors[p]["min"] = {0, -3, 0};
        accessors[p]["max"] = {kColumns, 3, kRows};
        const size_t nl = addView(Append(bin, normals), normals.size() * 4, 5126, "VEC3", n);
        const size_t t = addView(Append(bin, uvs), uvs.size() * 4, 5126, "VEC2", n);
        const size_t i = addView(Append(bin, indices), indices.size() * 4, 5125, "SCALAR", indices.size());
        meshes.push_back({{"name", "Grid" + std::to_string(m)},
                          {"primitives",
                           {{{"attributes", {{"POSITION", p}, {"NORMAL", nl}, {"TEXCOORD_0", t}}},
                             {"indices", i},
                             {"material", m % 4}}}}});
        nodes.push_back({{"mesh", m}, {"translation", {130.0 * (m % 5), 0, 210.0 * (m / 5)}}});
    }
    json materials = json::array();
    for (int k = 0; k < 4; ++k)
        materials.push_back({{"name", "Mat" + std::to_string(k)},
                             {"pbrMetallicRoughness", {{"baseColorFactor", {0.2 * k, 0.5, 0.25, 1}}}}});
    json roots = json::array();
    for (int m = 0; m < kMeshes; ++m)
        roots.push_back(m);
    doc["scenes"] = {{{"nodes", roots}}};
    doc["nodes"] = nodes;
    doc["meshes"] = meshes;
    doc["materials"] = materials;
    doc["accessors"] = accessors;
    doc["bufferViews"] = views;
    doc["buffers"] = {{{"byteLength", bin.size()}}};
    std::string text = doc.dump();
    text.resize((text.size() + 3) & ~size_t(3), ' ');

    std::vector<uint8_t> out;
    const auto u32 = [&out](size_t v) {
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(v >> (8 * b)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    u32(12 + 8 + text.size() + 8 + bin.size());
    u32(text.size());
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    u32(bin.size());
    u32(0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

// Written on first use, removed at exit.
class TBenchFile {
public:
    TBenchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        name_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_load_gltf_" + std::to_string(getpid()) + ".glb";
        const std::vector<uint8_t> bytes = BuildBenchGlb();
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

// The library's import; false (and the state skipped) when the file does not load whole.
bool LibraryImport(benchmark::State& state)
{
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(&library);
    form.LoadFromFile(BenchFile());
    const int triangles = form.MeshObjects()->TriangleCount();
    if (triangles != kMeshes * kColumns * kRows * 2) {
        state.SkipWithError("the import lost triangles");
        return false;
    }
    return true;
}

void AssimpImport(benchmark::State& state)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(BenchFile(), aiProcess_Triangulate);
    unsigned faces = 0;
    for (unsigned i = 0; scene && i < scene->mNumMeshes; ++i)
        faces += scene->mMeshes[i]->mNumFaces;
    if (faces != kMeshes * kColumns * kRows * 2)
        state.SkipWithError("assimp did not import the file");
}

// tinygltf's parse alone, with no picture decoding: the file holds none.
void TinyGLTFParse(benchmark::State& state)
{
    tinygltf::TinyGLTF parser;
    tinygltf::Model model;
    std::string err, warn;
    if (!parser.LoadBinaryFromFile(&model, &err, &warn, BenchFile()) || model.buffers.empty())
        state.SkipWithError(("tinygltf could not parse the file: " + err).c_str());
    benchmark::DoNotOptimize(model.buffers.data());
}

void BM_LibraryImport(benchmark::State& state)
{
    for (auto _ : state)
        if (!LibraryImport(state))
            break;
}
BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ratio: the library's import over assimp's.
void BM_ImportVersusAssimp(benchmark::State& state)
{
    RunSideBySide(
        state, [&] { LibraryImport(state); }, [&] { AssimpImport(state); }, "library", "assimp");
}
BENCHMARK(BM_ImportVersusAssimp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ratio: the library's import over tinygltf's bare parse.
void BM_ImportVersusTinyGLTFParse(benchmark::State& state)
{
    RunSideBySide(
        state, [&] { LibraryImport(state); }, [&] { TinyGLTFParse(state); }, "library", "tinygltf");
}
BENCHMARK(BM_ImportVersusTinyGLTFParse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
