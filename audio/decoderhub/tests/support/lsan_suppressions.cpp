// LeakSanitizer's built-in suppressions for the hub's tests. When an SDL thread exits, the C library loads the
// unwinder and the dynamic loader keeps the bookkeeping block in its own memory, which LeakSanitizer does
// not scan, so the block looks lost while it is not.
extern "C" const char *__lsan_default_suppressions() { return "leak:_dl_map_object_deps\n"; }
