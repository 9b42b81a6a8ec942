/*
 * Sends texture calls on to the units picked by one static routing state. The public wrappers pass
 * the plain OpenGL call, and for coordinates also its unit form, to Route, which runs what the
 * current mode asks for; RouteServer and RouteClient build the unit form by selecting the unit
 * around the plain call. Mode changes go through Request, which applies them at once or, inside a
 * batch, keeps the latest until the outermost EndTexCoordBatch. The unit list and the reservation
 * flag bypass the batch and change immediately. Plain state calls reach unit 0 because the
 * selecting helpers switch back to it afterwards.
 */
#include "XOpenGL.h"

#include <GL/glext.h>

#include <algorithm>

#include "GLContext.h"
#include "GLExtensions.h"
#include "Framework/SysUtils.h"

namespace vornek {

namespace {

struct TRoutingState {
    TMapTexCoordMode mode = mtcmNull;
    std::vector<GLenum> units;
    int batchDepth = 0;
    // Has meaning only while batchDepth is above 0; BeginTexCoordBatch fills it.
    TMapTexCoordMode requested = mtcmNull;
    bool secondUnitReserved = false;
};

TRoutingState& State()
{
    static TRoutingState state;
    return state;
}

// Without the extension the unit entry points are absent, so unit forms are skipped. The
// entry points are called by their core names, which the OpenGL library exports; they
// are the extension's functions under another name.
bool HasUnitForms() { return CurrentGLExtensions().ARB_multitexture; }

// Calls plain() and unit(u) as the current mode asks.
template <class Plain, class Unit>
void Route(Plain plain, Unit unit)
{
    const TRoutingState& s = State();
    switch (s.mode) {
    case mtcmMain:
        plain();
        break;
    case mtcmDual:
        plain();
        if (HasUnitForms())
            unit(GLenum(GL_TEXTURE1_ARB));
        break;
    case mtcmSecond:
        if (HasUnitForms())
            unit(GLenum(GL_TEXTURE1_ARB));
        break;
    case mtcmArbitrary:
        if (HasUnitForms())
            for (GLenum u : s.units)
                unit(u);
        break;
    default:
        break;
    }
}

// Texture-unit state (generation, enables): the unit is selected around the plain call.
template <class Plain>
void RouteServer(Plain plain)
{
    Route(plain, [&](GLenum unit) {
        glActiveTexture(unit);
        plain();
        // mtcmMain and the plain half of mtcmDual act on whichever unit is active, so unit 0 has
        // to be active again before the next routed call.
        glActiveTexture(GL_TEXTURE0_ARB);
    });
}

// Client arrays: the client unit is selected for each unit and reset once at the end.
template <class Plain>
void RouteClient(Plain plain)
{
    // Stays false when no unit form ran, so without the extension glClientActiveTexture is not
    // called at all.
    bool selected = false;
    Route(plain, [&](GLenum unit) {
        glClientActiveTexture(unit);
        plain();
        selected = true;
    });
    if (selected)
        glClientActiveTexture(GL_TEXTURE0_ARB);
}

void Request(TMapTexCoordMode mode)
{
    TRoutingState& s = State();
    if (s.batchDepth > 0)
        s.requested = mode;
    else if (mode != s.mode)
        s.mode = mode;
}

int MaskOf(TMapTexCoordMode mode)
{
    switch (mode) {
    case mtcmMain:
        return 1;
    case mtcmDual:
        return 3;
    case mtcmSecond:
        return 2;
    case mtcmArbitrary: {
        int mask = 0;
        for (GLenum u : State().units) {
            // The subtraction is unsigned: an enumerant below GL_TEXTURE0_ARB wraps to a huge
            // number and the range test drops it. Units 0 and 2 give 1 | 4 = 5.
            const GLenum bit = u - GL_TEXTURE0_ARB;
            if (bit < 32)
                mask |= 1 << bit;
        }
        return mask;
    }
    default:
        return 0;
    }
}

} // namespace

void xglTexCoord2f(GLfloat s, GLfloat t)
{
    Route([&] { glTexCoord2f(s, t); }, [&](GLenum u) { glMultiTexCoord2f(u, s, t); });
}

void xglTexCoord2fv(const GLfloat* v)
{
    Route([&] { glTexCoord2fv(v); }, [&](GLenum u) { glMultiTexCoord2fv(u, v); });
}

void xglTexCoord3f(GLfloat s, GLfloat t, GLfloat r)
{
    Route([&] { glTexCoord3f(s, t, r); }, [&](GLenum u) { glMultiTexCoord3f(u, s, t, r); });
}

void xglTexCoord3fv(const GLfloat* v)
{
    Route([&] { glTexCoord3fv(v); }, [&](GLenum u) { glMultiTexCoord3fv(u, v); });
}

void xglTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q)
{
    Route([&] { glTexCoord4f(s, t, r, q); }, [&](GLenum u) { glMultiTexCoord4f(u, s, t, r, q); });
}

void xglTexCoord4fv(const GLfloat* v)
{
    Route([&] { glTexCoord4fv(v); }, [&](GLenum u) { glMultiTexCoord4fv(u, v); });
}

void xglTexGenf(GLenum coord, GLenum pname, GLfloat param)
{
    RouteServer([&] { glTexGenf(coord, pname, param); });
}

void xglTexGenfv(GLenum coord, GLenum pname, const GLfloat* params)
{
    RouteServer([&] { glTexGenfv(coord, pname, params); });
}

void xglTexGeni(GLenum coord, GLenum pname, GLint param)
{
    RouteServer([&] { glTexGeni(coord, pname, param); });
}

void xglTexGeniv(GLenum coord, GLenum pname, const GLint* params)
{
    RouteServer([&] { glTexGeniv(coord, pname, params); });
}

// Under mtcmNull the call is dropped altogether, whatever the capability.
void xglEnable(GLenum cap)
{
    RouteServer([&] { glEnable(cap); });
}

void xglDisable(GLenum cap)
{
    RouteServer([&] { glDisable(cap); });
}

void xglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    RouteClient([&] { glTexCoordPointer(size, type, stride, pointer); });
}

void xglEnableClientState(GLenum array)
{
    RouteClient([&] { glEnableClientState(array); });
}

void xglDisableClientState(GLenum array)
{
    RouteClient([&] { glDisableClientState(array); });
}

void SetTexCoordRouting(TMapTexCoordMode mode)
{
    if (State().secondUnitReserved) {
        if (mode == mtcmDual)
            mode = mtcmMain;
        else if (mode == mtcmSecond)
            mode = mtcmNull;
    }
    Request(mode);
}

void SetTexCoordUnits(const std::vector<GLenum>& units)
{
    TRoutingState& s = State();
    s.units = units;
    if (s.secondUnitReserved)
        s.units.erase(std::remove(s.units.begin(), s.units.end(), GLenum(GL_TEXTURE1_ARB)), s.units.end());
    Request(mtcmArbitrary);
}

void AddTexCoordUnits(int mask)
{
    // With mtcmMain in force the mask is 1; adding 4 gives 5, so units 0 and 2 are stored and the
    // mode becomes mtcmArbitrary, even where a named mode would cover the same units.
    mask |= TexCoordUnitMask();
    std::vector<GLenum> units;
    for (int k = 0; k < 8; ++k)
        if (mask & (1 << k))
            units.push_back(GL_TEXTURE0_ARB + k);
    SetTexCoordUnits(units);
}

int TexCoordUnitMask()
{
    const TRoutingState& s = State();
    // Reading the pending request lets several AddTexCoordUnits calls in one batch build on each
    // other.
    return MaskOf(s.batchDepth > 0 ? s.requested : s.mode);
}

void BeginTexCoordBatch()
{
    TRoutingState& s = State();
    // Only the outermost Begin copies the mode: a batch without requests then ends with no change,
    // and a nested Begin keeps what the outer one has gathered.
    if (s.batchDepth++ == 0)
        s.requested = s.mode;
}

void EndTexCoordBatch()
{
    TRoutingState& s = State();
    VORNEK_ASSERT(s.batchDepth > 0);
    if (--s.batchDepth == 0 && s.requested != s.mode)
        s.mode = s.requested;
}

TMapTexCoordMode MapTexCoordMode() { return State().mode; }

const std::vector<GLenum>& TexCoordUnits() { return State().units; }

bool SecondUnitReserved() { return State().secondUnitReserved; }

// Takes effect on later requests; the mode and unit list already in force are left as they are.
void SetSecondUnitReserved(bool value) { State().secondUnitReserved = value; }

} // namespace vornek
