// Linked into the test programs that run the embedded Firebird engine. The
// engine keeps threads of its own running at exit, and LeakSanitizer's
// stop-the-world tracer crashes on them now and then; the address and
// undefined-behaviour checks stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
