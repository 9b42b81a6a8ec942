// Routes texture coordinates, coordinate arrays and coordinate generation to the
// texture units chosen by one program-wide mode. Geometry code sends its texture
// coordinates through these calls instead of the plain OpenGL ones.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace vornek {

// Which texture units the routed calls reach: none, unit 0, units 0 and 1, unit 1,
// or the list given to SetTexCoordUnits.
enum TMapTexCoordMode : uint8_t {
    mtcmUndefined,
    mtcmNull,
    mtcmMain,
    mtcmDual,
    mtcmSecond,
    mtcmArbitrary
};

// xglName is the routed form of the plain OpenGL call glName.
void xglTexCoord2f(GLfloat s, GLfloat t);
void xglTexCoord2fv(const GLfloat* v);
void xglTexCoord3f(GLfloat s, GLfloat t, GLfloat r);
void xglTexCoord3fv(const GLfloat* v);
void xglTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
void xglTexCoord4fv(const GLfloat* v);
void xglTexGenf(GLenum coord, GLenum pname, GLfloat param);
void xglTexGenfv(GLenum coord, GLenum pname, const GLfloat* params);
void xglTexGeni(GLenum coord, GLenum pname, GLint param);
void xglTexGeniv(GLenum coord, GLenum pname, const GLint* params);
void xglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void xglEnableClientState(GLenum array);
void xglDisableClientState(GLenum array);
void xglEnable(GLenum cap);
void xglDisable(GLenum cap);

// Requests mtcmNull, mtcmMain, mtcmDual or mtcmSecond. While the second unit is
// reserved, mtcmDual becomes mtcmMain and mtcmSecond becomes mtcmNull. Inside a batch
// the request is only remembered.
void SetTexCoordRouting(TMapTexCoordMode mode);
// Requests mtcmArbitrary with these unit enumerants (GL_TEXTURE0_ARB + k); the list is
// stored at once, without GL_TEXTURE1_ARB while the second unit is reserved.
void SetTexCoordUnits(const std::vector<GLenum>& units);
// SetTexCoordUnits with the units of (mask or TexCoordUnitMask()), bits 0 to 7.
void AddTexCoordUnits(int mask);
// The routing as a bit mask (bit k = unit k); inside a batch, of the last request.
int TexCoordUnitMask();

// Between Begin and the matching End only the mode requested last takes effect.
void BeginTexCoordBatch();
void EndTexCoordBatch();

// The mode the routed calls act by now.
TMapTexCoordMode MapTexCoordMode();
// The unit list of mtcmArbitrary.
const std::vector<GLenum>& TexCoordUnits();

// Set by mesh owners while unit 1 carries a light map.
bool SecondUnitReserved();
void SetSecondUnitReserved(bool value);

} // namespace vornek
