// Loading a one-million-triangle Wavefront OBJ file: the library's import into a free form
// with a material library, side by side in the same run with assimp's import (with
// triangulation) and with tinyobjloader's bare parse into its own arrays.
//
// The file (a wavy grid of 708 x 707 quads as triangles with positions, texture
// coordinates and normals, four materials in bands, about 97 MB) and its MTL file are
// written once per run into the temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>

#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/Loading.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

// Both constants count quads, so each direction has one more vertex: 709 * 708 = 501,972 vertices
// carry 708 * 707 * 2 = 1,001,112 triangles.
constexpr int kColumns = 708;
constexpr int kRows = 707;

// Written on first use, removed at exit.
class TBenchFile {
public:
    TBenchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset, and the process id keeps the files of concurrent runs
        // apart.
        const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_load_obj_" + std::to_string(getpid());
        name_ = base + ".obj";
        mtl_ = base + ".mtl";
        // This stream is closed when the constructor ends, so the materials are fully written
        // before a caller can get the file's name.
        std::ofstream mtl(mtl_);
        for (int m = 0; m < 4; ++m)
            mtl << "newmtl Band" << m << "\nKd " << 0.2 * (m + 1) << " 0.5 0.5\nd 1\n";
        FILE* out = std::fopen(name_.c_str(), "w");
        // Only the name after the last slash is written, so a reader has to look for the MTL file
        // in the OBJ file's own folder.
        std::fprintf(out, "mtllib %s\no Grid\n", mtl_.substr(mtl_.rfind('/') + 1).c_str());
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c) {
                const float x = 0.1f * static_cast<float>(c), z = 0.1f * static_cast<float>(r);
                const float y = std::sin(x) * std::cos(0.7f * z);
                std::fprintf(out, "v %.4f %.4f %.4f\n", x, y, z);
                std::fprintf(out, "vt %.4f %.4f\n", float(c) / kColumns, float(r) / kRows);
                // The normal is (-dy/dx, 1, -dy/dz) of the height above, written without being
                // scaled to unit length.
                std::fprintf(out, "vn %.4f %.4f %.4f\n", -std::cos(x) * std::cos(0.7f * z), 1.0f,
                             0.7f * std::sin(x) * std::sin(0.7f * z));
            }
        // OBJ indices start at 1 and run along rows of 709 vertices: at(0, 0) is 1 and at(1, 0) is
        // 710. One index serves position, texture coordinate and normal, as the loop above writes
        // all three per grid point.
        const auto at = [](int r, int c) { return r * (kColumns + 1) + c + 1; };
        for (int r = 0; r < kRows; ++r) {
            // A band is 707 / 4 + 1 = 177 rows, so bands start at rows 0, 177, 354 and 531.
            // Without the + 1, row 704 would start a Band4 that the MTL file does not define.
            if (r % (kRows / 4 + 1) == 0)
                std::fprintf(out, "usemtl Band%d\n", r / (kRows / 4 + 1));
            for (int c = 0; c < kColumns; ++c) {
                // The first quad gives 1, 710, 711 and 2, split along the diagonal a-d into 1 710
                // 711 and 1 711 2; both wind so that they face up, as the normals do.
                const int a = at(r, c), b = at(r + 1, c), d = at(r + 1, c + 1), e = at(r, c + 1);
                std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, d, d, d);
                std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, d, d, d, e, e, e);
            }
        }
        // Must be read before the close; after purely sequential writing the position is the
        // file's size.
        bytes_ = std::ftell(out);
        std::fclose(out);
    }
    ~TBenchFile()
    {
        std::remove(name_.c_str());
        std::remove(mtl_.c_str());
    }
    const std::string& Name() const { return name_; }
    double Megabytes() const { return static_cast<double>(bytes_) / 1e6; }

private:
    std::string name_, mtl_;
    long bytes_ = 0;
};

const TBenchFile& TheBenchFile()
{
    static const TBenchFile file;
    return file;
}

const std::string& BenchFile() { return TheBenchFile().Name(); }

void BM_OursVsAssimp(benchmark::State& state)
{
    // Fetched before the timed runs, so that writing the file on first use is not measured.
    const std::string& file = BenchFile();
    int ours = 0;
    unsigned theirs = 0;
    RunSideBySide(
        state, [&] { ours = LibraryImport(file).triangles; },
        [&] {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(file, aiProcess_Triangulate);
            // Reset because this side runs repeatedly; a failed import leaves a null scene and a
            // count of 0, which the comparison below reports.
            theirs = 0;
            for (unsigned i = 0; scene && i < scene->mNumMeshes; ++i)
                theirs += scene->mMeshes[i]->mNumFaces;
        },
        "ours", "assimp");
    state.counters["triangles"] = ours;
    state.counters["file_MB"] = TheBenchFile().Megabytes();
    if (unsigned(ours) != theirs)
        state.SkipWithError("assimp read another number of triangles");
}
BENCHMARK(BM_OursVsAssimp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OursVsTinyObjParse(benchmark::State& state)
{
    const std::string& file = BenchFile();
    // Keeps the trailing slash, since tinyobjloader looks for the MTL file under this folder.
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    int ours = 0;
    size_t theirs = 0;
    RunSideBySide(
        state, [&] { ours = LibraryImport(file).triangles; },
        [&] {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            std::vector<tinyobj::material_t> materials;
            std::string warning, error;
            // The last argument asks for triangulation, so that each entry of num_face_vertices
            // stands for one triangle.
            tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, file.c_str(), folder.c_str(), true);
            theirs = 0;
            for (const tinyobj::shape_t& s : shapes)
                theirs += s.mesh.num_face_vertices.size();
        },
        "ours", "tinyobj");
    state.counters["triangles"] = ours;
    if (size_t(ours) != theirs)
        state.SkipWithError("tinyobjloader read another number of triangles");
}
BENCHMARK(BM_OursVsTinyObjParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

BENCHMARK_MAIN();
