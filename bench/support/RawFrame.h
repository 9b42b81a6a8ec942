// The fixed state a hand-written comparison frame starts from: the whole view cleared to
// black, depth test, back-face culling and normalised lighting on, blending off.
#pragma once

#include <GL/gl.h>

inline void BeginRawLitFrame(int width, int height)
{
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_BLEND);
}
