// The geometry library against glm on identical data: each input is one block of floats that both
// sides read through their own types, and both write into the same output block, so neither gains
// from where its arrays happen to lie. A TMatrix and a glm::mat4 share their 16 floats (our row j
// is glm's column j): our v x M is glm's M * v and MatMul(A, B) is glm's B * A.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <xmmintrin.h>

#include "Base/VectorGeometry.h"

using namespace vornek;

namespace {

constexpr int kCount = 4096;
constexpr float kT = 0.37f;

// Both libraries index the same blocks, so element i must start at the same byte for both: i * 64
// for matrices, i * 12 for three-float vectors. A glm build that padded vec3 to 16 bytes stops
// here.
static_assert(sizeof(glm::mat4) == sizeof(TMatrix) && sizeof(glm::vec4) == sizeof(TVector), "same layout");
static_assert(sizeof(glm::vec3) == sizeof(TAffineVector) && sizeof(glm::quat) == sizeof(TQuaternion), "same layout");

struct Data {
    std::vector<float> a, b, v4, v3, q1, q2;
    // Large enough for kCount matrices; every benchmark writes here.
    std::vector<float> out = std::vector<float>(16 * kCount);

    Data() {
        unsigned seed = 12345;
        // The top 24 bits of the seed fit a float exactly, so the quotient stays below 1: 0 gives
        // -1, 8388608 gives 0 and 16777215 just under 1. Unsigned overflow in the step wraps by
        // definition.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f * 2 - 1;  // [-1, 1)
        };
        // Appends value as its raw floats: 16 for a matrix, 3 for a point. Only types made of
        // nothing but floats may be passed.
        auto put = [](std::vector<float>& to, const auto& value) {
            const float* f = reinterpret_cast<const float*>(&value);
            to.insert(to.end(), f, f + sizeof(value) / sizeof(float));
        };
        for (int i = 0; i < kCount; ++i) {
            // The ranges keep the matrices invertible: the axis has z from 1 up to 3, so it is
            // never the zero vector, and the scales run from 0.5 up to 2.5.
            for (std::vector<float>* to : {&a, &b}) {
                // Rotation, scale and translation with a little noise: invertible, like object matrices.
                TMatrix m = MatMul(MatAxisAngle(TAffineVector{next(), next(), next() + 2}, next() * 3),
                                   MatScaling(TAffineVector{1.5f + next(), 1.5f + next(), 1.5f + next()}));
                m[3] = {next() * 10, next() * 10, next() * 10, 1};
                // The noise reaches all 16 elements, the last column too, so that column is no
                // longer exactly 0, 0, 0, 1 and both inversions get a general matrix.
                for (TVector& row : m)
                    for (float& e : row) e += next() * 0.01f;
                put(*to, m);
            }
            put(v4, TVector{next() * 5, next() * 5, next() * 5, 1});
            // z lies in [1, 11), so a point is at least 1 long and normalising it never divides by
            // something near zero.
            put(v3, TAffineVector{next() * 5, next() * 5, next() * 5 + 6});
            for (std::vector<float>* to : {&q1, &q2})
                put(*to, QuatFromAxisAngle(TAffineVector{next(), next(), next() + 2}, next() * 180));
        }
    }
};

// Built on the first call, which main makes through ResultsAgree, so generating the data falls
// into no benchmark's time. The reference is not const because the output block gets written.
Data& Shared() {
    static Data data;
    return data;
}

template <typename T>
const T* As(const std::vector<float>& block) {
    return reinterpret_cast<const T*>(block.data());
}

// One block serves all the benchmarks and is sized for matrices, so smaller types fill only its
// front: 4096 points use 12288 of the 65536 floats.
template <typename T>
T* Out() {
    return reinterpret_cast<T*>(Shared().out.data());
}

// Fills the output block element by element, timing the whole array.
template <typename T, typename Element>
void PerElement(benchmark::State& state, Element element) {
    T* out = Out<T>();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = element(i);
        // The results are not read afterwards, so without these two calls the compiler could drop
        // the loop: the first lets the pointer escape, the second makes it assume that the memory
        // behind it is read.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // One iteration is a full pass of 4096 elements; counting items makes the reported rate one
    // per element.
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Runs an operation over a whole array.
template <typename Whole>
void WholeArray(benchmark::State& state, Whole whole) {
    for (auto _ : state) {
        whole();
        benchmark::DoNotOptimize(Shared().out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MatMul_Ours(benchmark::State& state) {
    // The input pointers are fetched before the timed loop and captured by value, so the loop
    // holds the arithmetic and not calls to Shared.
    const TMatrix *a = As<TMatrix>(Shared().a), *b = As<TMatrix>(Shared().b);
    PerElement<TMatrix>(state, [=](int i) { return MatMul(a[i], b[i]); });
}

void BM_MatMul_Glm(benchmark::State& state) {
    const glm::mat4 *a = As<glm::mat4>(Shared().a), *b = As<glm::mat4>(Shared().b);
    PerElement<glm::mat4>(state, [=](int i) { return b[i] * a[i]; });
}

void BM_V4Transform_Ours(benchmark::State& state) {
    const TMatrix* m = As<TMatrix>(Shared().a);
    const TVector* v = As<TVector>(Shared().v4);
    PerElement<TVector>(state, [=](int i) { return V4Transform(v[i], m[i]); });
}

void BM_V4Transform_Glm(benchmark::State& state) {
    const glm::mat4* m = As<glm::mat4>(Shared().a);
    const glm::vec4* v = As<glm::vec4>(Shared().v4);
    PerElement<glm::vec4>(state, [=](int i) { return m[i] * v[i]; });
}

// Not a comparison: the bytes V4Transform reads and writes, combined by additions alone (no shuffles,
// no products). What this takes bounds what any version of V4Transform can reach on this data.
void BM_V4Transform_MemoryFloor(benchmark::State& state) {
    const TMatrix* m = As<TMatrix>(Shared().a);
    const TVector* v = As<TVector>(Shared().v4);
    PerElement<TVector>(state, [=](int i) {
        const __m128 rows = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(m[i][0].data()), _mm_loadu_ps(m[i][1].data())),
                                       _mm_add_ps(_mm_loadu_ps(m[i][2].data()), _mm_loadu_ps(m[i][3].data())));
        TVector r;
        _mm_storeu_ps(r.data(), _mm_add_ps(rows, _mm_loadu_ps(v[i].data())));
        return r;
    });
}

// One matrix over an array of points, as a mesh transform does.
void BM_V3TransformArray_Ours(benchmark::State& state) {
    const TMatrix& m = As<TMatrix>(Shared().a)[0];
    const TAffineVector* p = As<TAffineVector>(Shared().v3);
    WholeArray(state, [&] { V3TransformArray(p, m, kCount, Out<TAffineVector>()); });
}

void BM_V3TransformArray_Glm(benchmark::State& state) {
    const glm::mat4& m = As<glm::mat4>(Shared().a)[0];
    const glm::vec3* p = As<glm::vec3>(Shared().v3);
    WholeArray(state, [&] {
        glm::vec3* out = Out<glm::vec3>();
        // w = 1 lets the translation act. The resulting w is dropped without dividing by it,
        // though the noise can leave it other than 1.
        for (int i = 0; i < kCount; ++i) out[i] = glm::vec3(m * glm::vec4(p[i], 1.0f));
    });
}

void BM_V3Normalize_Ours(benchmark::State& state) {
    const TAffineVector* v = As<TAffineVector>(Shared().v3);
    PerElement<TAffineVector>(state, [=](int i) { return V3Normalize(v[i]); });
}

void BM_V3Normalize_Glm(benchmark::State& state) {
    const glm::vec3* v = As<glm::vec3>(Shared().v3);
    PerElement<glm::vec3>(state, [=](int i) { return glm::normalize(v[i]); });
}

// In place over a copy of the points; normalising unit vectors again costs the same.
void BM_NormalizeArray3_Ours(benchmark::State& state) {
    // Outside the loop, so not timed. The library may call this function several times while it
    // settles the iteration count, and each call starts from the original points.
    std::copy(Shared().v3.begin(), Shared().v3.end(), Shared().out.begin());
    WholeArray(state, [] { NormalizeArray3(Out<TAffineVector>(), kCount); });
}

void BM_NormalizeArray3_Glm(benchmark::State& state) {
    std::copy(Shared().v3.begin(), Shared().v3.end(), Shared().out.begin());
    WholeArray(state, [] {
        glm::vec3* v = Out<glm::vec3>();
        for (int i = 0; i < kCount; ++i) v[i] = glm::normalize(v[i]);
    });
}

void BM_MatInverse_Ours(benchmark::State& state) {
    const TMatrix* a = As<TMatrix>(Shared().a);
    PerElement<TMatrix>(state, [=](int i) {
        // MatInverse works in place, so it gets a copy and the shared input stays intact for the
        // next pass; the copy is timed too.
        TMatrix m = a[i];
        MatInverse(m);
        return m;
    });
}

void BM_MatInverse_Glm(benchmark::State& state) {
    const glm::mat4* a = As<glm::mat4>(Shared().a);
    PerElement<glm::mat4>(state, [=](int i) { return glm::inverse(a[i]); });
}

void BM_QuatSlerp_Ours(benchmark::State& state) {
    const TQuaternion *q1 = As<TQuaternion>(Shared().q1), *q2 = As<TQuaternion>(Shared().q2);
    PerElement<TQuaternion>(state, [=](int i) { return QuatSlerp(q1[i], q2[i], kT); });
}

void BM_QuatSlerp_Glm(benchmark::State& state) {
    const glm::quat *q1 = As<glm::quat>(Shared().q1), *q2 = As<glm::quat>(Shared().q2);
    PerElement<glm::quat>(state, [=](int i) { return glm::slerp(q1[i], q2[i], kT); });
}

BENCHMARK(BM_MatMul_Ours);
BENCHMARK(BM_MatMul_Glm);
BENCHMARK(BM_V4Transform_Ours);
BENCHMARK(BM_V4Transform_Glm);
BENCHMARK(BM_V4Transform_MemoryFloor);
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
    const TMatrix *a = As<TMatrix>(d.a), *b = As<TMatrix>(d.b);
    const glm::mat4 *ga = As<glm::mat4>(d.a), *gb = As<glm::mat4>(d.b);
    const TQuaternion *q1 = As<TQuaternion>(d.q1), *q2 = As<TQuaternion>(d.q2);
    const glm::quat *gq1 = As<glm::quat>(d.q1), *gq2 = As<glm::quat>(d.q2);
    // glm keeps x, y, z, w in that order unless configured otherwise; the shared blocks rely on it.
    if (gq1[0].x != q1[0].ImagPart[0] || gq1[0].w != q1[0].RealPart) {
        std::fprintf(stderr, "glm::quat does not store x, y, z, w\n");
        return false;
    }
    float mul = 0, v4 = 0, v3 = 0, norm = 0, inv = 0, slerp = 0;
    for (int i = 0; i < kCount; ++i) {
        const TMatrix p = MatMul(a[i], b[i]);
        const glm::mat4 gp = gb[i] * ga[i];
        mul = std::fmax(mul, Diff(&p[0][0], &gp[0][0], 16));
        const TVector t = V4Transform(As<TVector>(d.v4)[i], a[i]);
        const glm::vec4 gt = ga[i] * As<glm::vec4>(d.v4)[i];
        v4 = std::fmax(v4, Diff(t.data(), &gt[0], 4));
        const TAffineVector t3 = V3Transform(As<TAffineVector>(d.v3)[i], a[0]);
        const glm::vec3 gt3 = glm::vec3(ga[0] * glm::vec4(As<glm::vec3>(d.v3)[i], 1.0f));
        v3 = std::fmax(v3, Diff(t3.data(), &gt3[0], 3));
        const TAffineVector n = V3Normalize(As<TAffineVector>(d.v3)[i]);
        const glm::vec3 gn = glm::normalize(As<glm::vec3>(d.v3)[i]);
        norm = std::fmax(norm, Diff(n.data(), &gn[0], 3));
        TMatrix m = a[i];
        MatInverse(m);
        const glm::mat4 gm = glm::inverse(ga[i]);
        inv = std::fmax(inv, Diff(&m[0][0], &gm[0][0], 16));
        const TQuaternion s = QuatSlerp(q1[i], q2[i], kT);
        const glm::quat gs = glm::slerp(gq1[i], gq2[i], kT);
        // Copied out by name, so both are x, y, z, w. The comparison is by component: q and -q are
        // the same rotation but would count as different.
        const float ours[4] = {s.ImagPart[0], s.ImagPart[1], s.ImagPart[2], s.RealPart};
        const float theirs[4] = {gs.x, gs.y, gs.z, gs.w};
        slerp = std::fmax(slerp, Diff(ours, theirs, 4));
    }
    std::printf("largest differences ours/glm: MatMul %g, V4Transform %g, V3Transform %g, V3Normalize %g, "
                "MatInverse %g, QuatSlerp %g\n", mul, v4, v3, norm, inv, slerp);
    // The limits are absolute. Normalised and slerped components stay within about 1 and get
    // tighter ones, while products can reach tens, where neighbouring floats already lie 2e-6 to
    // 4e-6 apart.
    return mul < 1e-4f && v4 < 1e-4f && v3 < 1e-4f && norm < 1e-6f && inv < 1e-4f && slerp < 1e-5f;
}

}  // namespace

// The check comes first, so its line of differences is printed even if the arguments are refused
// later. Initialize takes out the arguments it knows; whatever is left makes
// ReportUnrecognizedArguments return true.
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
