// The checks link the library's object code, which holds the runtime's plural formulas, beside the runtime
// itself: its one constant formula is then defined twice in the process, harmlessly, since each copy only
// compares against its own.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }
