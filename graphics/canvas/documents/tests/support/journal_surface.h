// A test-side document back end: it answers the classifying pass as a test says, writes one journal line
// per call it receives, and can mirror what it is asked to draw onto an image, so that tests see exactly
// what the recording, analysis and paginated surfaces ask of a document.
#pragma once

#include <string>
#include <vector>

#include "paginated_surface.h"
#include "surface.h"

namespace canvas_test {

enum journal_op { JOURNAL_PAINT, JOURNAL_MASK, JOURNAL_STROKE, JOURNAL_FILL, JOURNAL_GLYPHS, JOURNAL_OPS };

struct journal_surface_t {
  canvas_surface_t base;
  int width, height;
  std::vector<std::string> *log;  // the test's; none to write no journal
  canvas_int_status_t answers[JOURNAL_OPS];  // given while classifying; success by default
  bool fine_grained;  // answers supports_fine_grained_fallbacks
  canvas_int_status_t show_page_status;  // what show_page answers
  canvas_surface_t *image;  // one reference, or none: drawing is mirrored onto it
  canvas_paginated_mode_t mode;
};

// A journal surface of width x height, writing into log; the caller destroys it. Null when memory runs out.
journal_surface_t *journal_surface_create(std::vector<std::string> *log, int width, int height);
// Mirrors native drawing onto an image of the surface's size, which the journal surface keeps.
void journal_surface_mirror(journal_surface_t *surface);

extern const canvas_paginated_surface_backend_t journal_paginated_backend;

// A paginated surface over a new journal surface; *target is that journal surface, whose reference the
// paginated surface holds.
canvas_surface_t *journal_document_create(std::vector<std::string> *log, int width, int height,
                                          journal_surface_t **target);

// The lines of the log that begin with prefix.
std::vector<std::string> lines_starting(const std::vector<std::string> &log, const std::string &prefix);

}  // namespace canvas_test

namespace canvas_test {

// DejaVu Sans from the unpacked fonts-dejavu-core, or null when it is not there.
canvas_font_face_t *dejavu_sans_create();

// A user font whose every glyph is a box 0.1..0.6 wide and 0.7 high, advancing 0.7 em: text without font files.
canvas_font_face_t *box_font_face_create();

}  // namespace canvas_test
