// LeakSanitizer's built-in suppressions for movieplay's tests. When an SDL thread exits, the C library loads the
// unwinder and the dynamic loader keeps the bookkeeping block in its own memory, which LeakSanitizer does
// not scan; with the allocation counter interposed the block looks lost while it is not.
extern "C" const char *__lsan_default_suppressions() { return "leak:_dl_map_object_deps\n"; }
