// The libraries Pango brings in keep what they read of their configuration for the life of the process and
// lose a few of those blocks on the way: no fault of ours, and not ours to free.
#include "outside_leaks.h"

extern "C" const char *__lsan_default_suppressions() { return SUITE_OUTSIDE_LEAK_SUPPRESSIONS; }
