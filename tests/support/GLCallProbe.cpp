/*
 * Puts a counting glBeginQuery in front of the driver's own, with an atomic counter that threads
 * can share.
 */
#include "support/GLCallProbe.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int> begunQueries{0};

template <class T>
T NextDefinition(const char* name)
{
    // RTLD_NEXT searches after this object; an ordinary lookup could find the wrapper itself and
    // recurse forever.
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        std::abort();
    return reinterpret_cast<T>(f);
}

} // namespace

int BegunQueryCount() { return begunQueries.load(); }

extern "C" void glBeginQuery(GLenum target, GLuint id)
{
    static const auto driver = NextDefinition<PFNGLBEGINQUERYPROC>("glBeginQuery");
    ++begunQueries;
    driver(target, id);
}
