// The largest view the tools can render and read back: what the OpenGL implementation
// can draw into, and what the read-back may take of the machine's memory.
#pragma once

#include <cstdint>

#include "support/ToolOptions.h"

namespace vornek {

struct TRenderLimits {
    // GL_MAX_VIEWPORT_DIMS; 0 where the implementation gives none.
    int viewportWidth = 0, viewportHeight = 0;
    // GL_MAX_RENDERBUFFER_SIZE; 0 where the implementation has no renderbuffers.
    int renderbuffer = 0;
    // Bytes the frame's read-back and its copy for the picture file may take together.
    uint64_t readBackBytes = 0;
};

// Asks a small off-screen context of the installed backend for the maxima and the system
// for its memory; the backend must be installed. A context that cannot be made raises.
TRenderLimits QueryRenderLimits();

// Whether size can be rendered where the backend runs: false after printing
// "tool: <why>" as one line on standard error. A backend that cannot make the small
// context passes every size on to the run, which reports its own failure.
bool RenderSizeFits(const char* tool, const char* option, const TPixelSize& size);

// Raises EUsage, one line naming option, the size and the limit it passes, when size is
// more than limits allow.
void CheckRenderSize(const char* option, const TPixelSize& size, const TRenderLimits& limits);

} // namespace vornek
