/*
 * Steps one shared linear congruential state and scales it to a real or an integer, so restoring
 * RandomState replays the same draws.
 */
#include "Base/RandomGenerator.h"

#include <ctime>

namespace vornek {

std::uint32_t RandomState = 0;

namespace {

std::uint32_t NextRandomState() {
    RandomState = RandomState * 134775813u + 1u;
    return RandomState;
}

}  // namespace

// A double holds all 32 bits exactly, so the result never rounds up to 1.
double RandomReal() { return NextRandomState() * (1.0 / 4294967296.0); }

int RandomInt(int n) {
    const std::uint64_t state = NextRandomState();
    if (n <= 0) return 0;
    // The widened product stays below 2^32 * n; state 2^31 with n = 10 gives 5.
    return static_cast<int>((state * static_cast<std::uint64_t>(n)) >> 32);
}

void RandomizeState() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
        RandomState = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
                                                 static_cast<std::uint64_t>(ts.tv_nsec));
    else
        RandomState = static_cast<std::uint32_t>(std::clock());
}

} // namespace vornek
