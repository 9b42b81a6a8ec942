// Helpers the side-by-side benchmarks share: the ratio of two alternately timed loops, and
// a main that installs the platform backend and runs headless on its off-screen video
// driver unless the caller chose another.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Platform/Platform.h"

using namespace vornek;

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
// reports as above. Which of the two goes first changes every iteration: the one that runs
// first after the other's frame was measured to pay about half a percent more, and a
// fixed order would charge that to one side only.
template <class TOurs, class TTheirs>
void RunSideBySide(benchmark::State& state, TOurs ours, TTheirs theirs, const std::string& oursName,
                   const std::string& theirsName)
{
    using TClock = std::chrono::steady_clock;
    TClock::duration oursTime{}, theirsTime{};
    const auto timed = [](auto& run, TClock::duration& total) {
        const auto start = TClock::now();
        run();
        total += TClock::now() - start;
    };
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            timed(ours, oursTime);
            timed(theirs, theirsTime);
        } else {
            timed(theirs, theirsTime);
            timed(ours, oursTime);
        }
        oursFirst = !oursFirst;
    }
    ReportSideBySide(state, oursTime, theirsTime, oursName, theirsName);
}

inline int RunHeadlessBenchmarks(int argc, char** argv)
{
    PreferOffscreenVideo();
    InstallSDLPlatform();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
