// What the stream classes share inside the library.
#pragma once

#include <string.h>

#include "toolbase.h"

// The superclass array of a class derived directly from one of the abstract classes.
extern const typeinfo_t *const ostream_superclasses[2];
extern const typeinfo_t *const styled_ostream_superclasses[3];

// The buffer of the plain descriptor stream; the styled terminal stream writes by the same measure.
constexpr size_t kStreamBufferSize = 4096;

// A class's attributes as a terminal stream's five setters would leave them: as set, and what the
// terminal can show of them. Worked out once per class nesting, then made current by term_ostream_write_as.
struct term_shown_attributes {
  term_attributes set;
  term_attributes shown;
};
term_shown_attributes term_ostream_attributes_of(term_ostream_t s, const class_attributes &a);

// The terminal stream's write_mem with the attributes a, for the styled stream that owns one.
void term_ostream_write_as(term_ostream_t s, const term_shown_attributes &a, const char *bytes, size_t len);
