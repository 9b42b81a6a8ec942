// Sanitizer settings built into the test programs, so they hold however the tests are started.
// The sanitizer runtimes call these hooks when present; other builds never do.

extern "C" {

// Allocations the system's OpenGL, X and SDL libraries never free; not ours.
const char* __lsan_default_suppressions()
{
    return "leak:libGLX_mesa\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:swrast_dri\n"
           "leak:libSDL2\n"
           "leak:libX11\n"
           "leak:libdbus\n"
           "leak:libglapi\n"
           "leak:libEGL_mesa\n"
           // What GTK and GLib set up at the first message box and keep to the end, with the
           // font cache GTK fills through fontconfig (whose stacks the fast unwinder ends there).
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\n";
}

// The OpenGL test program loads Mesa's driver, whose thread-local data the leak scan at exit
// trips over; leaks are checked in the program that needs no OpenGL.
const char* __asan_default_options()
{
#ifdef SANITIZE_WITHOUT_LEAK_CHECK
    return "detect_leaks=0";
#else
    return "";
#endif
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
