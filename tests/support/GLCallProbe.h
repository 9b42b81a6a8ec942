// Counts calls the library makes to a few OpenGL entry points. The test program defines
// those entry points itself, so the library's calls reach the counters first and then the
// driver's own functions.
#pragma once

// Queries begun (glBeginQuery) since the program started.
int BegunQueryCount();
