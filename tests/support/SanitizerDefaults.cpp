// Sanitizer settings built into the test programs, so they hold however the tests are started.
// The sanitizer runtimes call these hooks when present; other builds never do.

extern "C" {

// Allocations the system's OpenGL, X and SDL libraries keep to the end are not ours: the
// list is shared with the whole-program tests.
const char* __lsan_default_options() { return "suppressions=" LSAN_SUPPRESSIONS_FILE; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
