// One scripted run of the demo form: the frames, the script, the PNG files to write.
#pragma once

#include <set>
#include <string>

#include "FrameScript.h"

using namespace vornek;

struct TFrameRunOptions {
    int frames = 300;
    int width = 862;
    int height = 608;
    double step = 1.0 / 60;
    TFrameScript script;
    // Frame numbers from 0; when pngDefault, the last frame rendered.
    std::set<int> pngFrames;
    bool pngDefault = true;
    std::string outDir = ".";
};

// Builds the demo form on the current video driver, renders the frames and writes the PNG
// files; the last line printed is "frames=N median_ms=X min_ms=X max_ms=X fps=X". Escape
// in the script closes the form (without the closing note) and ends the run after that
// frame. Returns the exit code: 1 when frames asked for were not rendered. Raises on
// failures of the platform or of a frame.
int RunFrames(const TFrameRunOptions& options);
