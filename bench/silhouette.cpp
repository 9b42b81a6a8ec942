// Silhouettes of a closed mesh: a torus of 64 × 128 quads (16,384 triangles, every triangle with
// vertices of its own, as loaders often give them) asked for its outline with a temporary
// connectivity built per request, and with one built once and kept on the mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "GLConnectivity.h"
#include "GLSilhouette.h"
#include "GLVectorFileObjects.h"

using namespace vornek;

namespace {

constexpr int kRings = 64;
constexpr int kSides = 128;

TAffineVector TorusPoint(int ring, int side)
{
    const float a = DegreesToRadians(360.0f * static_cast<float>(ring % kRings) / kRings);
    const float b = DegreesToRadians(360.0f * static_cast<float>(side % kSides) / kSides);
    const float r = 3 + std::cos(b);
    return {r * std::cos(a), std::sin(b), r * std::sin(a)};
}

std::unique_ptr<TGLFreeForm> Torus()
{
    auto mesh = std::make_unique<TGLFreeForm>(nullptr);
    auto* object = new TMeshObject(mesh->MeshObjects());
    TAffineVectorList& v = *object->Vertices();
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            const TAffineVector p00 = TorusPoint(i, j), p10 = TorusPoint(i + 1, j), p11 = TorusPoint(i + 1, j + 1),
                                p01 = TorusPoint(i, j + 1);
            v.Add(p00, p01, p11);
            v.Add(p00, p11, p10);
        }
    return mesh;
}

TGLSilhouetteParameters Request()
{
    TGLSilhouetteParameters p;
    p.SeenFrom = {10, 6, 4};
    p.CappingRequired = true;
    return p;
}

void BM_MeshSilhouetteTemporaryConnectivity(benchmark::State& state)
{
    const std::unique_ptr<TGLFreeForm> mesh = Torus();
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh->GenerateSilhouette(Request()));
}
BENCHMARK(BM_MeshSilhouetteTemporaryConnectivity)->Unit(benchmark::kMillisecond);

void BM_MeshSilhouetteKeptConnectivity(benchmark::State& state)
{
    const std::unique_ptr<TGLFreeForm> mesh = Torus();
    mesh->SetConnectivity(ConnectivityFromFaces(*mesh->MeshObjects()->ExtractTriangles(), 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh->GenerateSilhouette(Request()));
}
BENCHMARK(BM_MeshSilhouetteKeptConnectivity)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
