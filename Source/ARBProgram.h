// Assembly-style ARB vertex and fragment programs: compiling a program text into an OpenGL
// program object, and the few program calls its users need. The linked OpenGL library does
// not export these functions; they are fetched from the driver on first use.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace vornek {

// Makes a new program of target (GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB), binds it
// and compiles text into it. name holds the new program as soon as it exists, so the caller
// can delete it when loading fails. Raises "GL_ARB_vertex_program required!" or
// "GL_ARB_fragment_program required!" when the context lacks the extension, "ARB Program
// Error - [Handle: %d][Pos: %d][Error %s]" when the driver rejects the text (the driver's
// error is taken off the error queue), and EOpenGLError for any other OpenGL error.
void LoadArbProgram(GLenum target, const std::string& text, GLuint& name);

// Deletes the program; 0 is ignored.
void DeleteArbProgram(GLuint name);
void BindArbProgram(GLenum target, GLuint name);
// Sets local parameter index of the program bound to target.
void SetArbProgramLocalParameter(GLenum target, GLuint index, const GLfloat* value);

} // namespace vornek
