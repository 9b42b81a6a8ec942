// Helpers the side-by-side benchmarks share: the ratio of two alternately timed loops, and
// a main that installs the SDL backend and runs headless on SDL's off-screen driver unless
// the caller chose another.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Platform/Platform.h"

// Sets "ratio" (ours over theirs) and the two per-iteration times in milliseconds, named
// ours_ms and theirs_ms by the given names.
inline void ReportSideBySide(benchmark::State& state, std::chrono::steady_clock::duration ours,
                             std::chrono::steady_clock::duration theirs, const std::string& oursName,
                             const std::string& theirsName)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] =
        std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
    state.counters[oursName + "_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
    state.counters[theirsName + "_ms"] = std::chrono::duration<double, std::milli>(theirs).count() / n;
}

// Runs ours and theirs alternately, so that drift of the machine affects both alike, and
// reports as above.
template <class TOurs, class TTheirs>
void RunSideBySide(benchmark::State& state, TOurs ours, TTheirs theirs, const std::string& oursName,
                   const std::string& theirsName)
{
    using TClock = std::chrono::steady_clock;
    TClock::duration oursTime{}, theirsTime{};
    for (auto _ : state) {
        const auto t0 = TClock::now();
        ours();
        const auto t1 = TClock::now();
        theirs();
        const auto t2 = TClock::now();
        oursTime += t1 - t0;
        theirsTime += t2 - t1;
    }
    ReportSideBySide(state, oursTime, theirsTime, oursName, theirsName);
}

inline int RunHeadlessBenchmarks(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    InstallSDLPlatform();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
