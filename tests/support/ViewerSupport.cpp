#include "support/ViewerSupport.h"

#include <SDL.h>

#include <GL/gl.h>

#include <stdexcept>

#include "GLViewer.h"

using namespace vornek;

TFrameGrab::TFrameGrab(TGLSceneViewer& viewer) : viewer_(viewer)
{
    viewer_.SetPostRender([this](TObject*) { Grab(); });
}

void TFrameGrab::Grab()
{
    ++frames_;
    width_ = viewer_.Buffer()->Width();
    height_ = viewer_.Buffer()->Height();
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels_.data());
}

std::array<int, 3> TFrameGrab::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel outside the last frame");
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void ProcessPendingMessages()
{
    // One pass delivers what was queued when it began; messages posted while handling
    // those wait for the next. Nothing here reposts itself, so a few passes empty the queue.
    for (int pass = 0; pass < 8; ++pass) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
            return;
        Application.ProcessMessages();
    }
}
