// What the stream classes share inside the library.
#pragma once

#include "toolbase.h"

// The superclass array of a class derived directly from one of the abstract classes.
extern const typeinfo_t *const ostream_superclasses[2];
extern const typeinfo_t *const styled_ostream_superclasses[3];

// The buffer of the plain descriptor stream; the styled terminal stream writes by the same measure.
constexpr size_t kStreamBufferSize = 4096;

// All five attributes of a terminal stream at once, as its five setters would leave them.
void term_ostream_set_attributes(term_ostream_t s, const class_attributes &a);
