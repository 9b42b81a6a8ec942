// The cadencer's own cost per step with an empty scene: stepped by hand on an external
// clock, by hand on the performance counter, and by the message loop in as-fast-as-possible
// mode (post, dispatch, pending-message check and step).
#include <benchmark/benchmark.h>

#include "GLCadencer.h"
#include "GLScene.h"
#include "Framework/Forms.h"
#include "Platform/Platform.h"

using namespace vornek;

namespace {

// A hand-stepped cadencer on an empty scene that counts its steps.
struct TManualCadencer {
    explicit TManualCadencer(TGLCadencerTimeReference reference)
    {
        InstallSDLPlatform();
        cadencer.SetMode(cmManual);
        cadencer.SetTimeReference(reference);
        cadencer.Reset();
        cadencer.SetScene(&scene);
        cadencer.OnProgress = [this](TObject*, double, double) { ++steps; };
    }

    TGLScene scene{nullptr};
    TGLCadencer cadencer{nullptr};
    int steps = 0;
};

void BM_AdvanceExternalClock(benchmark::State& state)
{
    TManualCadencer manual(cmExternal);
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        manual.cadencer.SetClockTime(t);
        manual.cadencer.Advance();
    }
    state.counters["steps"] = manual.steps;
}
BENCHMARK(BM_AdvanceExternalClock);

void BM_AdvancePerformanceCounter(benchmark::State& state)
{
    TManualCadencer manual(cmPerformanceCounter);
    for (auto _ : state)
        manual.cadencer.Advance();
    state.counters["steps"] = manual.steps;
}
BENCHMARK(BM_AdvancePerformanceCounter);

// One loop turn: the single tick in flight is dispatched, the step runs and the next tick
// is posted.
void BM_ASAPLoopTurn(benchmark::State& state)
{
    InstallSDLPlatform();
    TGLScene scene(nullptr);
    auto cadencer = std::make_unique<TGLCadencer>(nullptr);
    int steps = 0;
    cadencer->OnProgress = [&steps](TObject*, double, double) { ++steps; };
    cadencer->SetScene(&scene);
    for (auto _ : state)
        Application.HandleMessage();
    state.counters["steps"] = steps;
    // Lets the handler see its empty list and go.
    cadencer.reset();
    Application.HandleMessage();
}
BENCHMARK(BM_ASAPLoopTurn);

} // namespace

BENCHMARK_MAIN();
