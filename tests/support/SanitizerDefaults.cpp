// Sanitizer settings built into the test programs, so they hold however the tests are started.
// The sanitizer runtimes call these hooks when present; other builds never do.

extern "C" {

// Allocations the system's OpenGL, X and SDL libraries keep to the end are not ours: the
// list is shared with the whole-program tests. Thread-local storage is not scanned: walking
// the dynamic TLS of Mesa's rendering threads at exit crashes the leak checker now and then
// ("Tracer caught signal 11"). Scanning fewer roots can only report more, never hide a leak;
// what the dynamic loader holds only from there is on the list.
const char* __lsan_default_options() { return "use_tls=0:suppressions=" LSAN_SUPPRESSIONS_FILE; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
