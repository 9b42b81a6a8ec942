// The process-wide pseudo-random generator: one 32-bit state shared by every module (the tree sets
// it to its seed, the lens flare saves and restores it). Every draw first advances the state:
// state := state * 134775813 + 1 (mod 2^32).
#pragma once

#include <cstdint>

namespace vornek {

extern std::uint32_t RandomState;

// The advanced state read as unsigned times 2^-32: a value in [0, 1).
double RandomReal();
// High 32 bits of state * n: a value in [0, n); 0 when n <= 0 (the state still advances).
int RandomInt(int n);
// Seeds the state from the low 32 bits of the monotonic clock in nanoseconds.
void RandomizeState();

} // namespace vornek
