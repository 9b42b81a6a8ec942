/*
 * Compiles assembly program text into an OpenGL program object and forwards the delete, bind and
 * parameter calls to the driver. All of them go through one shared table of function pointers that
 * is filled on demand. Only LoadArbProgram checks that the table is complete before calling
 * through it, so binding and setting parameters rely on an earlier load having succeeded.
 */
#include "ARBProgram.h"

#include "GLContext.h"
#include "GLExtensions.h"
#include "GLLibrary.h"
#include "Framework/SysUtils.h"

namespace vornek {

namespace {

struct TARBProgramFunctions {
    PFNGLGENPROGRAMSARBPROC GenPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC DeletePrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC BindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC ProgramString = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC ProgramLocalParameter4fv = nullptr;

    bool Complete() const
    {
        return GenPrograms && DeletePrograms && BindProgram && ProgramString && ProgramLocalParameter4fv;
    }
};

template <class F>
void Fetch(F& function, const char* name)
{
    // F is deduced from the table member, so the untyped address takes on that member's exact
    // signature.
    function = reinterpret_cast<F>(GLProcAddress(name));
}

// Fetched again while incomplete: before the driver is loaded the lookups give nothing.
const TARBProgramFunctions& Functions()
{
    static TARBProgramFunctions f;
    // One missing entry makes the next call look up all five again; once all are present, no
    // lookup is repeated.
    if (!f.Complete()) {
        Fetch(f.GenPrograms, "glGenProgramsARB");
        Fetch(f.DeletePrograms, "glDeleteProgramsARB");
        Fetch(f.BindProgram, "glBindProgramARB");
        Fetch(f.ProgramString, "glProgramStringARB");
        Fetch(f.ProgramLocalParameter4fv, "glProgramLocalParameter4fvARB");
    }
    return f;
}

} // namespace

void LoadArbProgram(GLenum target, const std::string& text, GLuint& name)
{
    if (target == GL_VERTEX_PROGRAM_ARB && (!CurrentGLExtensions().ARB_vertex_program || !Functions().Complete()))
        throw Exception("GL_ARB_vertex_program required!");
    if (target == GL_FRAGMENT_PROGRAM_ARB && (!CurrentGLExtensions().ARB_fragment_program || !Functions().Complete()))
        throw Exception("GL_ARB_fragment_program required!");
    const TARBProgramFunctions& f = Functions();
    f.GenPrograms(1, &name);
    f.BindProgram(target, name);
    // The length is passed explicitly, so the driver does not depend on a terminating zero.
    f.ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    // The position is -1 after a successful compile. 0 already means a failure, at the very first
    // byte, hence >= and not >.
    if (position >= 0) {
        const auto* error = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        const std::string message = Format("ARB Program Error - [Handle: %u][Pos: %d][Error %s]", name, position,
                                           error ? error : "");
        // The rejection is reported here; left queued it would be blamed on the next check.
        ClearOpenGLError();
        throw Exception(message);
    }
    CheckOpenGLError();
}

void DeleteArbProgram(GLuint name)
{
    // Returning early for 0 also skips the table, so cleaning up a name that was never generated
    // needs no driver.
    if (name != 0)
        Functions().DeletePrograms(1, &name);
}

void BindArbProgram(GLenum target, GLuint name) { Functions().BindProgram(target, name); }

void SetArbProgramLocalParameter(GLenum target, GLuint index, const GLfloat* value)
{
    Functions().ProgramLocalParameter4fv(target, index, value);
}

} // namespace vornek
