// The stream class model: type records, superclass arrays and operation tables, and the two abstract
// classes. A class's type record sits at the same distance from the end of the superclass array of
// every class derived from it, which is what the instance test relies on.
#include <stdlib.h>

#include "ostream_classes.h"

// The exported data is declared with its export attribute in toolbase.h.
extern "C" {

const typeinfo_t ostream_typeinfo = {"ostream"};
const typeinfo_t styled_ostream_typeinfo = {"styled_ostream"};

TOOLBASE_EXPORT void ostream__write_mem(ostream_t, const void *, size_t) { abort(); }
TOOLBASE_EXPORT void ostream__flush(ostream_t) { abort(); }
TOOLBASE_EXPORT void ostream__free(ostream_t) { abort(); }

TOOLBASE_EXPORT void styled_ostream__write_mem(ostream_t stream, const void *data, size_t len) {
  ostream_vtable.write_mem(stream, data, len);
}
TOOLBASE_EXPORT void styled_ostream__flush(ostream_t stream) { ostream_vtable.flush(stream); }
TOOLBASE_EXPORT void styled_ostream__free(ostream_t stream) { ostream_vtable.free(stream); }
TOOLBASE_EXPORT void styled_ostream__begin_use_class(styled_ostream_t, const char *) { abort(); }
TOOLBASE_EXPORT void styled_ostream__end_use_class(styled_ostream_t, const char *) { abort(); }

}  // extern "C"

const typeinfo_t *const ostream_superclasses[2] = {&ostream_typeinfo, nullptr};
const typeinfo_t *const styled_ostream_superclasses[3] = {&styled_ostream_typeinfo, &ostream_typeinfo, nullptr};

extern "C" {

const ostream_implementation ostream_vtable = {
    ostream_superclasses, 2, sizeof(any_ostream_representation), ostream__write_mem, ostream__flush, ostream__free};

const styled_ostream_implementation styled_ostream_vtable = {styled_ostream_superclasses,
                                                             3,
                                                             sizeof(any_ostream_representation),
                                                             styled_ostream__write_mem,
                                                             styled_ostream__flush,
                                                             styled_ostream__free,
                                                             styled_ostream__begin_use_class,
                                                             styled_ostream__end_use_class};

}  // extern "C"

static_assert(offsetof(ostream_implementation, write_mem) == 24 && offsetof(ostream_implementation, free) == 40,
              "operation table layout");
static_assert(offsetof(styled_ostream_implementation, end_use_class) == 56, "styled operation table layout");
