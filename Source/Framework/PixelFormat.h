// What a window's OpenGL pixel format is asked to have. A window's format is fixed when
// the window is created, so a control that renders with OpenGL hands its form a chain of
// requests, most wanted first, and the form creates its window with the first that works.
#pragma once

#include <vector>

namespace vornek {

// One pixel format a window's OpenGL context is asked for: colour, alpha, depth,
// stencil and accumulation bits, double buffering, stereo and multisampling.
struct TPixelFormatRequest {
    int colorBits = 32;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumBits = 0;
    int auxBuffers = 0;
    bool doubleBuffered = false;
    bool stereo = false;
    // -1: leave multisampling to the driver; 0: none; otherwise the sample count.
    int samples = -1;
    // When true only a hardware-accelerated format is acceptable.
    bool requireAccelerated = false;
};

using TPixelFormatChain = std::vector<TPixelFormatRequest>;

} // namespace vornek
