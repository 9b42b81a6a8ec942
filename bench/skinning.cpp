// CPU skinning of 100,000 vertices (positions and normals), four weighted bones each out of 64:
// the library's kernel, the skeleton mesh object that calls it, and a plain scalar loop doing
// the same arithmetic one float at a time, in the same run. The target is 2 ms per frame on
// one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLSkeleton.h"

using namespace vornek;

namespace {

constexpr int kVertices = 100000;
constexpr int kBones = 64;

// One posed skeleton's skinning matrices and a mesh bound to it, made from a fixed seed.
struct TSkinningData {
    TSkinningData()
    {
        std::mt19937 engine(2027);
        std::uniform_real_distribution<float> unit(0, 1);
        for (TMatrix& m : matrices)
            m = MatMul(MatAxisAngle(V3Normalize(TAffineVector{unit(engine) + 0.1f, unit(engine), unit(engine)}),
                                    unit(engine) * 6),
                       MatTranslation(TAffineVector{unit(engine), unit(engine), unit(engine)}));
        for (int i = 0; i < kVertices; ++i) {
            points[i] = {unit(engine) * 2 - 1, unit(engine) * 2 - 1, unit(engine) * 2 - 1};
            normals[i] = V3Normalize(TAffineVector{unit(engine) - 0.5f, unit(engine) - 0.5f, 1});
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                weights[i].Bones[k] = static_cast<int32_t>(engine() % kBones);
                weights[i].Weights[k] = unit(engine) + 0.01f;
                sum += weights[i].Weights[k];
            }
            for (float& w : weights[i].Weights)
                w /= sum;
        }
    }

    std::vector<TMatrix> matrices = std::vector<TMatrix>(kBones);
    std::vector<TAffineVector> points = std::vector<TAffineVector>(kVertices);
    std::vector<TAffineVector> normals = std::vector<TAffineVector>(kVertices);
    std::vector<TVertexBoneWeights> weights = std::vector<TVertexBoneWeights>(kVertices);
};

const TSkinningData& Data()
{
    static const TSkinningData data;
    return data;
}

// The anchor: each bone's transform of the point and the normal summed by weight, float by
// float, then the normal normalised.
void ScalarSkin(const TSkinningData& d, std::vector<TAffineVector>& outPoints, std::vector<TAffineVector>& outNormals)
{
    for (int i = 0; i < kVertices; ++i) {
        const TAffineVector& p = d.points[i];
        const TAffineVector& n = d.normals[i];
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
        for (int k = 0; k < 4; ++k) {
            const TMatrix& m = d.matrices[d.weights[i].Bones[k]];
            const float w = d.weights[i].Weights[k];
            px += w * (p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0]);
            py += w * (p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1]);
            pz += w * (p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]);
            nx += w * (n[0] * m[0][0] + n[1] * m[1][0] + n[2] * m[2][0]);
            ny += w * (n[0] * m[0][1] + n[1] * m[1][1] + n[2] * m[2][1]);
            nz += w * (n[0] * m[0][2] + n[1] * m[1][2] + n[2] * m[2][2]);
        }
        const float f = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
        outPoints[i] = {px, py, pz};
        outNormals[i] = {nx * f, ny * f, nz * f};
    }
}

void BM_ScalarLoop(benchmark::State& state)
{
    const TSkinningData& d = Data();
    std::vector<TAffineVector> points(kVertices), normals(kVertices);
    for (auto _ : state) {
        ScalarSkin(d, points, normals);
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_ScalarLoop)->Unit(benchmark::kMillisecond);

void BM_SkinVertices(benchmark::State& state)
{
    const TSkinningData& d = Data();
    std::vector<TAffineVector> points(kVertices), normals(kVertices);
    std::vector<TAffineVector> expectedPoints(kVertices), expectedNormals(kVertices);
    ScalarSkin(d, expectedPoints, expectedNormals);
    SkinVertices(d.points.data(), d.normals.data(), d.weights.data(), kVertices, d.matrices.data(), points.data(),
                 normals.data());
    for (int i = 0; i < kVertices; ++i)
        if (V3Distance(points[i], expectedPoints[i]) > 1e-4f || V3Distance(normals[i], expectedNormals[i]) > 1e-4f) {
            state.SkipWithError("the kernel and the scalar loop disagree");
            return;
        }
    for (auto _ : state) {
        SkinVertices(d.points.data(), d.normals.data(), d.weights.data(), kVertices, d.matrices.data(), points.data(),
                     normals.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_SkinVertices)->Unit(benchmark::kMillisecond);

// The whole per-frame path of a skinned mesh object: its bind pose into its vertex lists.
void BM_SkeletonMeshObjectApplySkin(benchmark::State& state)
{
    const TSkinningData& d = Data();
    TSkeletonMeshObject mesh;
    TAffineVectorList points, normals;
    for (int i = 0; i < kVertices; ++i) {
        points.Add(d.points[i]);
        normals.Add(d.normals[i]);
    }
    mesh.SetBindVertices(&points);
    mesh.SetBindNormals(&normals);
    for (int i = 0; i < kVertices; ++i)
        mesh.SetVertexBones(i, d.weights[i].Bones.data(), d.weights[i].Weights.data(), 4);
    for (auto _ : state) {
        mesh.ApplySkin(d.matrices);
        benchmark::DoNotOptimize(mesh.Vertices()->List());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_SkeletonMeshObjectApplySkin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
