// Sanitizer settings of the viewer, read by the sanitizer runtimes when present; other builds
// never call them.
extern "C" {

// The viewer loads Mesa's driver, whose dynamic thread-local data the leak scan at exit trips
// over (the scan itself crashes on it); the library's leaks are checked by the tests that need
// no OpenGL.
const char* __asan_default_options() { return "detect_leaks=0"; }
}
