/*
 * Counts and logs a build, then sends the quad in immediate mode, counter-clockwise as seen from
 * +z.
 */
#include "support/GLSceneSupport.h"

#include <GL/gl.h>

using namespace vornek;

void TTestQuad::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    ++BuildCount;
    if (Log)
        Log->push_back(Name());
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    glEnd();
}
