// Helpers for tests of scene viewers on a form's window.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vornek {
class TGLSceneViewer;
} // namespace vornek

using namespace vornek;

// Keeps the picture of the last frame a viewer rendered, read before the frame is shown.
// Takes the viewer's PostRender event.
class TFrameGrab {
public:
    explicit TFrameGrab(TGLSceneViewer& viewer);

    int Frames() const { return frames_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Red, green and blue (0 to 255) at window position (x, y), y from the bottom row.
    std::array<int, 3> Pixel(int x, int y) const;

private:
    void Grab();

    TGLSceneViewer& viewer_;
    int frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Delivers queued messages, paints and posted size messages, and those that handling
// them posts, until the queue is empty.
void ProcessPendingMessages();
