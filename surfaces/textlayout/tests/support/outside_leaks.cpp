// Fontconfig, which Pango loads, keeps what it read of its configuration for the life of the process and
// loses a few of those blocks on the way: no fault of ours, and not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
