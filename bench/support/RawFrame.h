// The fixed state a hand-written comparison frame starts from: the whole view cleared to
// black, depth test, back-face culling and normalised lighting on, blending and the alpha
// test off. The scene graph ends its frame with the alpha test on (its default state), so
// a frame run after it must turn the test off, or it would pay for a test it never asked for.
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
    glDisable(GL_ALPHA_TEST);
}
