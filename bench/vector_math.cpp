// The geometry library against glm on identical data. A TMatrix and a glm::mat4 share their 16
// floats: our row j is glm's column j, so our v x M is glm's M * v and MatMul(A, B) is glm's B * A.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/VectorGeometry.h"

namespace {

constexpr int kCount = 4096;

struct Data {
    std::vector<TMatrix> a, b;
    std::vector<TVector> v4;
    std::vector<TAffineVector> v3;
    std::vector<TQuaternion> q1, q2;
    std::vector<glm::mat4> ga, gb;
    std::vector<glm::vec4> gv4;
    std::vector<glm::vec3> gv3;
    std::vector<glm::quat> gq1, gq2;

    Data() {
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f * 2 - 1;  // [-1, 1)
        };
        auto matrix = [&] {
            // Rotation, scale and translation with a little noise: invertible, like object matrices.
            TMatrix m = MatMul(MatAxisAngle(TAffineVector{next(), next(), next() + 2}, next() * 3),
                               MatScaling(TAffineVector{1.5f + next(), 1.5f + next(), 1.5f + next()}));
            m[3] = {next() * 10, next() * 10, next() * 10, 1};
            for (TVector& row : m)
                for (float& e : row) e += next() * 0.01f;
            return m;
        };
        auto quat = [&] {
            TQuaternion q = QuatFromAxisAngle(TAffineVector{next(), next(), next() + 2}, next() * 180);
            return q;
        };
        for (int i = 0; i < kCount; ++i) {
            a.push_back(matrix());
            b.push_back(matrix());
            v4.push_back({next() * 5, next() * 5, next() * 5, 1});
            v3.push_back({next() * 5, next() * 5, next() * 5 + 6});
            q1.push_back(quat());
            q2.push_back(quat());
        }
        for (int i = 0; i < kCount; ++i) {
            ga.push_back(ToGlm(a[i]));
            gb.push_back(ToGlm(b[i]));
            gv4.emplace_back(v4[i][0], v4[i][1], v4[i][2], v4[i][3]);
            gv3.emplace_back(v3[i][0], v3[i][1], v3[i][2]);
            gq1.push_back(ToGlm(q1[i]));
            gq2.push_back(ToGlm(q2[i]));
        }
    }

    static glm::mat4 ToGlm(const TMatrix& m) {
        glm::mat4 g;
        std::memcpy(static_cast<void*>(&g), m.data(), sizeof(g));
        return g;
    }
    static glm::quat ToGlm(const TQuaternion& q) { return glm::quat(q.RealPart, q.ImagPart[0], q.ImagPart[1], q.ImagPart[2]); }
};

const Data& Shared() {
    static const Data data;
    return data;
}

constexpr float kT = 0.37f;

// Fills an output array element by element, timing the whole array.
template <typename T, typename Element>
void PerElement(benchmark::State& state, Element element) {
    std::vector<T> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = element(i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Runs an operation over a whole array (in place or into a second one).
template <typename T, typename Whole>
void WholeArray(benchmark::State& state, std::vector<T> data, Whole whole) {
    for (auto _ : state) {
        whole(data);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MatMul_Ours(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<TMatrix>(state, [&d](int i) { return MatMul(d.a[i], d.b[i]); });
}

void BM_MatMul_Glm(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<glm::mat4>(state, [&d](int i) { return d.gb[i] * d.ga[i]; });
}

void BM_V4Transform_Ours(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<TVector>(state, [&d](int i) { return V4Transform(d.v4[i], d.a[i]); });
}

void BM_V4Transform_Glm(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<glm::vec4>(state, [&d](int i) { return d.ga[i] * d.gv4[i]; });
}

// One matrix over an array of points, as a mesh transform does.
void BM_V3TransformArray_Ours(benchmark::State& state) {
    const Data& d = Shared();
    std::vector<TAffineVector> out(kCount);
    WholeArray(state, d.v3, [&](const std::vector<TAffineVector>& v) { V3TransformArray(v.data(), d.a[0], kCount, out.data()); });
}

void BM_V3TransformArray_Glm(benchmark::State& state) {
    const Data& d = Shared();
    std::vector<glm::vec3> out(kCount);
    WholeArray(state, d.gv3, [&](const std::vector<glm::vec3>& v) {
        for (int i = 0; i < kCount; ++i) out[i] = glm::vec3(d.ga[0] * glm::vec4(v[i], 1.0f));
    });
}

void BM_V3Normalize_Ours(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<TAffineVector>(state, [&d](int i) { return V3Normalize(d.v3[i]); });
}

void BM_V3Normalize_Glm(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<glm::vec3>(state, [&d](int i) { return glm::normalize(d.gv3[i]); });
}

// In place over the whole array; normalising unit vectors again costs the same.
void BM_NormalizeArray3_Ours(benchmark::State& state) {
    WholeArray(state, Shared().v3, [](std::vector<TAffineVector>& v) { NormalizeArray3(v.data(), kCount); });
}

void BM_NormalizeArray3_Glm(benchmark::State& state) {
    WholeArray(state, Shared().gv3, [](std::vector<glm::vec3>& v) {
        for (glm::vec3& e : v) e = glm::normalize(e);
    });
}

void BM_MatInverse_Ours(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<TMatrix>(state, [&d](int i) {
        TMatrix m = d.a[i];
        MatInverse(m);
        return m;
    });
}

void BM_MatInverse_Glm(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<glm::mat4>(state, [&d](int i) { return glm::inverse(d.ga[i]); });
}

void BM_QuatSlerp_Ours(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<TQuaternion>(state, [&d](int i) { return QuatSlerp(d.q1[i], d.q2[i], kT); });
}

void BM_QuatSlerp_Glm(benchmark::State& state) {
    const Data& d = Shared();
    PerElement<glm::quat>(state, [&d](int i) { return glm::slerp(d.gq1[i], d.gq2[i], kT); });
}

BENCHMARK(BM_MatMul_Ours);
BENCHMARK(BM_MatMul_Glm);
BENCHMARK(BM_V4Transform_Ours);
BENCHMARK(BM_V4Transform_Glm);
BENCHMARK(BM_V3TransformArray_Ours);
BENCHMARK(BM_V3TransformArray_Glm);
BENCHMARK(BM_V3Normalize_Ours);
BENCHMARK(BM_V3Normalize_Glm);
BENCHMARK(BM_NormalizeArray3_Ours);
BENCHMARK(BM_NormalizeArray3_Glm);
BENCHMARK(BM_MatInverse_Ours);
BENCHMARK(BM_MatInverse_Glm);
BENCHMARK(BM_QuatSlerp_Ours);
BENCHMARK(BM_QuatSlerp_Glm);

// Both sides must compute the same thing before their times mean anything.
float Diff(const float* a, const float* b, int n) {
    float worst = 0;
    for (int i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    return worst;
}

bool ResultsAgree() {
    const Data& d = Shared();
    float mul = 0, v4 = 0, v3 = 0, norm = 0, inv = 0, slerp = 0;
    for (int i = 0; i < kCount; ++i) {
        const TMatrix p = MatMul(d.a[i], d.b[i]);
        const glm::mat4 gp = d.gb[i] * d.ga[i];
        mul = std::fmax(mul, Diff(&p[0][0], &gp[0][0], 16));
        const TVector t = V4Transform(d.v4[i], d.a[i]);
        const glm::vec4 gt = d.ga[i] * d.gv4[i];
        v4 = std::fmax(v4, Diff(t.data(), &gt[0], 4));
        const TAffineVector t3 = V3Transform(d.v3[i], d.a[0]);
        const glm::vec3 gt3 = glm::vec3(d.ga[0] * glm::vec4(d.gv3[i], 1.0f));
        v3 = std::fmax(v3, Diff(t3.data(), &gt3[0], 3));
        const TAffineVector n = V3Normalize(d.v3[i]);
        const glm::vec3 gn = glm::normalize(d.gv3[i]);
        norm = std::fmax(norm, Diff(n.data(), &gn[0], 3));
        TMatrix m = d.a[i];
        MatInverse(m);
        const glm::mat4 gm = glm::inverse(d.ga[i]);
        inv = std::fmax(inv, Diff(&m[0][0], &gm[0][0], 16));
        const TQuaternion s = QuatSlerp(d.q1[i], d.q2[i], kT);
        const glm::quat gs = glm::slerp(d.gq1[i], d.gq2[i], kT);
        const float ours[4] = {s.ImagPart[0], s.ImagPart[1], s.ImagPart[2], s.RealPart};
        const float theirs[4] = {gs.x, gs.y, gs.z, gs.w};
        slerp = std::fmax(slerp, Diff(ours, theirs, 4));
    }
    std::printf("largest differences ours/glm: MatMul %g, V4Transform %g, V3Transform %g, V3Normalize %g, "
                "MatInverse %g, QuatSlerp %g\n", mul, v4, v3, norm, inv, slerp);
    return mul < 1e-4f && v4 < 1e-4f && v3 < 1e-4f && norm < 1e-6f && inv < 1e-4f && slerp < 1e-5f;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ResultsAgree()) {
        std::fprintf(stderr, "results differ from glm's\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
