/*
 * Implements a surface back end as two tables of callbacks, one for drawing and one for the
 * paginated surface's page and mode calls. The mode last set through the second table steers the
 * first: while classifying, paint, mask, stroke, fill and glyph calls return the test's prepared
 * answers; in the other modes they write a journal line and repeat the drawing on the mirror
 * image. Journal and mirror are each optional, and a callback with neither just reports success.
 * Two helpers at the end make font faces for text in the tests.
 */
#include "journal_surface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "canvas-gy.h"
#include "gstate_text.h"
#include "image_surface.h"
#include "pattern.h"
#include "surface_draw.h"
#include "surface_ops.h"
#include "test_fonts.h"

namespace canvas_test {
namespace {

// The callbacks get a pointer to the surface's base; base is the first member of
// journal_surface_t, so the same address is that of the whole struct.
journal_surface_t *as_journal(void *surface) { return static_cast<journal_surface_t *>(surface); }

const char *mode_name(canvas_paginated_mode_t mode) {
  switch (mode) {
    case CANVAS_PAGINATED_MODE_CLASSIFY: return "classify";
    case CANVAS_PAGINATED_MODE_NATIVE: return "native";
    case CANVAS_PAGINATED_MODE_FALLBACK: return "fallback";
  }
  return "?";
}

// Gives the two corners, not a width and height: a box at 10,20 that is 30 wide and 5 high reads
// "10,20,40,25". %g drops trailing zeros, so expected lines in tests can be written with short
// numbers.
std::string bounds(const canvas_path_fixed_t *path) {
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(path, &x1, &y1, &x2, &y2, 0.1);
  char text[96];
  std::snprintf(text, sizeof text, "%g,%g,%g,%g", x1, y1, x2, y2);
  return text;
}

std::string source_name(const canvas_pattern_t *source) {
  // The type has to be tested before the cast, as only a surface pattern has a surface member to
  // read.
  if (source->type == CANVAS_PATTERN_TYPE_SURFACE) {
    canvas_surface_t *surface = reinterpret_cast<const canvas_surface_pattern_t *>(source)->surface;
    if (_canvas_surface_is_image(surface)) {
      auto *image = reinterpret_cast<canvas_image_surface_t *>(surface);
      return "image " + std::to_string(image->width) + "x" + std::to_string(image->height);
    }
    return "surface";
  }
  // Whatever is neither a surface nor a solid colour is called a gradient here, with no
  // distinction between kinds.
  return source->type == CANVAS_PATTERN_TYPE_SOLID ? "solid" : "gradient";
}

// While classifying, the test's answer; otherwise the line, and the drawing on the mirror.
bool classifying(journal_surface_t *j, journal_op op, canvas_int_status_t *answer) {
  // Callers return at once on true, so a call answered this way leaves no journal line and no
  // pixel. On false the answer is not set and must not be read.
  if (j->mode != CANVAS_PAGINATED_MODE_CLASSIFY) return false;
  *answer = j->answers[op];
  return true;
}

// Takes a C string, so that without a journal no std::string is built. Lines written this way
// carry no mode in front, unlike those of note.
void write(journal_surface_t *j, const char *line) {
  if (j->log != nullptr) j->log->push_back(line);
}

// Callers build the line only when there is a journal: a test without one runs with failing allocations.
void note(journal_surface_t *j, const std::string &line) {
  // The mode in front lets a test tell native drawing from fallback drawing, as in "native fill
  // 0,0,10,20".
  j->log->push_back(std::string(mode_name(j->mode)) + " " + line);
}

// A document places a fallback image over its own box only, as an image with no extend is drawn.
canvas_int_status_t paint_fallback_image(canvas_surface_t *mirror, canvas_operator_t op,
                                         const canvas_pattern_t *source) {
  // source must be a surface pattern over an image surface, since the casts read the image's width
  // and height directly.
  auto *image = reinterpret_cast<canvas_image_surface_t *>(
      reinterpret_cast<const canvas_surface_pattern_t *>(source)->surface);
  // A pattern's matrix leads from user space to the image's pixels, so its inverse places the
  // image on the page: with a matrix scaling by 4, an image 400 pixels wide covers 100 units. The
  // copy is needed because source is const.
  canvas_matrix_t to_user = source->matrix;
  canvas_matrix_invert(&to_user);
  // Transforming two opposite corners is enough as long as the matrix only scales and moves; a
  // rotation would need all four.
  double x1 = 0, y1 = 0, x2 = image->width, y2 = image->height;
  canvas_matrix_transform_point(&to_user, &x1, &y1);
  canvas_matrix_transform_point(&to_user, &x2, &y2);
  canvas_path_fixed_t box;
  _canvas_path_fixed_init(&box);
  // Adding to a path can fail for want of memory, so each step runs only if the one before
  // succeeded, and the first failure is what the function returns.
  canvas_status_t status = _canvas_path_fixed_move_to(&box, _canvas_fixed_from_double(x1),
                                                      _canvas_fixed_from_double(y1));
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_path_fixed_line_to(&box, _canvas_fixed_from_double(x2), _canvas_fixed_from_double(y1));
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_path_fixed_line_to(&box, _canvas_fixed_from_double(x2), _canvas_fixed_from_double(y2));
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_path_fixed_line_to(&box, _canvas_fixed_from_double(x1), _canvas_fixed_from_double(y2));
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_close_path(&box);
  // A paint would cover the whole mirror, whatever the image's size; the fill stays within the
  // box. Without antialiasing a pixel is either covered or left alone, so the box has no
  // half-blended rim.
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_fill(mirror, op, source, &box, CANVAS_FILL_RULE_WINDING, 0.1, CANVAS_ANTIALIAS_NONE);
  // Reached on failure too, so that points already added to the path are released.
  _canvas_path_fixed_fini(&box);
  return status;
}

// The order matters here as in the callbacks that follow: first the classifying answer, then the
// journal, then the mirror. A call is therefore journalled even when there is no image to draw on.
canvas_int_status_t journal_paint(void *surface, canvas_operator_t op, const canvas_pattern_t *source) {
  journal_surface_t *j = as_journal(surface);
  canvas_int_status_t answer;
  if (classifying(j, JOURNAL_PAINT, &answer)) return answer;
  if (j->log != nullptr) note(j, "paint op=" + std::to_string(op) + " " + source_name(source));
  if (j->image == nullptr) return CANVAS_STATUS_SUCCESS;
  // Only surface patterns are confined to their own box; a solid or gradient painted in fallback
  // mode still covers the whole mirror.
  if (j->mode == CANVAS_PAGINATED_MODE_FALLBACK && source->type == CANVAS_PATTERN_TYPE_SURFACE)
    return paint_fallback_image(j->image, op, source);
  return _canvas_surface_paint(j->image, op, source);
}

canvas_int_status_t journal_mask(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                 const canvas_pattern_t *mask) {
  journal_surface_t *j = as_journal(surface);
  canvas_int_status_t answer;
  if (classifying(j, JOURNAL_MASK, &answer)) return answer;
  // Names the source first and the mask second, as in "native mask solid gradient".
  if (j->log != nullptr) note(j, "mask " + source_name(source) + " " + source_name(mask));
  return j->image != nullptr ? _canvas_surface_mask(j->image, op, source, mask) : CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_stroke(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                   canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                   canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias) {
  journal_surface_t *j = as_journal(surface);
  canvas_int_status_t answer;
  if (classifying(j, JOURNAL_STROKE, &answer)) return answer;
  // These are the bounds of the path itself; the line width in style does not widen them.
  if (j->log != nullptr) note(j, "stroke " + bounds(path));
  return j->image != nullptr
             ? _canvas_surface_stroke(j->image, op, source, path, style, ctm, ctm_inverse, tolerance, antialias)
             : CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_fill(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                 canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                                 canvas_antialias_t antialias) {
  journal_surface_t *j = as_journal(surface);
  canvas_int_status_t answer;
  if (classifying(j, JOURNAL_FILL, &answer)) return answer;
  if (j->log != nullptr) note(j, "fill " + bounds(path));
  return j->image != nullptr ? _canvas_surface_fill(j->image, op, source, path, fill_rule, tolerance, antialias)
                             : CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_fill_stroke(void *surface, canvas_operator_t fill_op, const canvas_pattern_t *fill_source,
                                        canvas_fill_rule_t fill_rule, double fill_tolerance,
                                        canvas_antialias_t fill_antialias, canvas_path_fixed_t *path,
                                        canvas_operator_t stroke_op, const canvas_pattern_t *stroke_source,
                                        canvas_stroke_style_t *stroke_style, canvas_matrix_t *stroke_ctm,
                                        canvas_matrix_t *stroke_ctm_inverse, double stroke_tolerance,
                                        canvas_antialias_t stroke_antialias) {
  // journal_op has no entry for the combined call, so no prepared answer is looked up, and the
  // line is written in whatever mode is current.
  journal_surface_t *j = as_journal(surface);
  if (j->log != nullptr) note(j, "fill_stroke " + bounds(path));
  if (j->image == nullptr) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_fill_stroke(j->image, fill_op, fill_source, fill_rule, fill_tolerance, fill_antialias, path,
                                     stroke_op, stroke_source, stroke_style, stroke_ctm, stroke_ctm_inverse,
                                     stroke_tolerance, stroke_antialias);
}

canvas_int_status_t journal_show_text_glyphs(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                             const char *utf8, int utf8_len, canvas_glyph_t *glyphs, int num_glyphs,
                                             const canvas_text_cluster_t *clusters, int num_clusters,
                                             canvas_text_cluster_flags_t cluster_flags,
                                             canvas_scaled_font_t *scaled_font) {
  journal_surface_t *j = as_journal(surface);
  canvas_int_status_t answer;
  if (classifying(j, JOURNAL_GLYPHS, &answer)) return answer;
  char first[64] = "";
  // Only the first glyph's position is noted, and with no glyphs the text stays empty, so
  // glyphs[0] is not read from an empty array.
  if (num_glyphs > 0) std::snprintf(first, sizeof first, " at %g,%g", glyphs[0].x, glyphs[0].y);
  // A count of -1 marks a call without a cluster array, which a test can then tell from an empty
  // one. Three glyphs with text give, for example, "native glyphs 3 at 10,20 text=abc clusters=3".
  if (j->log != nullptr)
    note(j, "glyphs " + std::to_string(num_glyphs) + first + " text=" + std::string(utf8 ? utf8 : "", utf8_len) +
                " clusters=" + std::to_string(clusters != nullptr ? num_clusters : -1));
  if (j->image == nullptr) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_show_text_glyphs(j->image, op, source, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                          num_clusters, cluster_flags, scaled_font);
}

// Reports no glyphs as remaining, so the caller has nothing left to draw by other means.
canvas_int_status_t journal_show_glyphs(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                        canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                        int *remaining_glyphs) {
  *remaining_glyphs = 0;
  // Passing no text and no clusters makes both entry points share JOURNAL_GLYPHS as their answer;
  // such calls show up in the journal with an empty text and clusters=-1.
  return journal_show_text_glyphs(surface, op, source, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                  canvas_text_cluster_flags_t{}, scaled_font);
}

canvas_int_status_t journal_intersect_clip_path(void *surface, canvas_path_fixed_t *path, canvas_fill_rule_t, double,
                                                canvas_antialias_t) {
  journal_surface_t *j = as_journal(surface);
  // A null path means that the clip is dropped. The clip is only written down and not passed on to
  // the mirror, so mirrored drawing appears unclipped.
  if (j->log != nullptr && j->mode != CANVAS_PAGINATED_MODE_CLASSIFY)
    note(j, path != nullptr ? "clip " + bounds(path) : "clip reset");
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_get_extents(void *surface, canvas_rectangle_int_t *rectangle) {
  journal_surface_t *j = as_journal(surface);
  *rectangle = {0, 0, static_cast<uint32_t>(j->width), static_cast<uint32_t>(j->height)};
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_show_page(void *surface) {
  journal_surface_t *j = as_journal(surface);
  write(j, "show_page");
  // The line is written before the status is returned, so a test that makes show_page fail still
  // finds the call in its journal.
  return j->show_page_status;
}

canvas_status_t journal_finish(void *surface) {
  journal_surface_t *j = as_journal(surface);
  write(j, "finish");
  canvas_surface_destroy(j->image);
  // Clearing the pointer keeps the released image from being drawn on or released again.
  j->image = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

// Starts from a zeroed table and sets entries by name, so their order here is free and callbacks
// not named stay null. The type is that of PDF, so code asking for it takes this for a document
// surface.
constexpr canvas_surface_backend_t journal_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_PDF;
  b.finish = journal_finish;
  b.show_page = journal_show_page;
  b.intersect_clip_path = journal_intersect_clip_path;
  b.get_extents = journal_get_extents;
  b.paint = journal_paint;
  b.mask = journal_mask;
  b.stroke = journal_stroke;
  b.fill = journal_fill;
  b.fill_stroke = journal_fill_stroke;
  b.show_glyphs = journal_show_glyphs;
  b.show_text_glyphs = journal_show_text_glyphs;
  return b;
}();

canvas_int_status_t journal_start_page(void *surface) {
  write(as_journal(surface), "start_page");
  return CANVAS_STATUS_SUCCESS;
}

// The mode changes before the line is written, and the line names the new one. Since classified
// drawing is not journalled, "mode classify" is the trace that pass leaves behind.
void journal_set_mode(void *surface, canvas_paginated_mode_t mode) {
  journal_surface_t *j = as_journal(surface);
  j->mode = mode;
  if (j->log != nullptr) j->log->push_back(std::string("mode ") + mode_name(mode));
}

// Converts the fixed-point corners to doubles; the line holds two corners, not an origin and a
// size.
canvas_int_status_t journal_set_bounding_box(void *surface, canvas_box_t *bbox) {
  char text[96];
  std::snprintf(text, sizeof text, "bbox %g,%g,%g,%g", _canvas_fixed_to_double(bbox->p1.x),
                _canvas_fixed_to_double(bbox->p1.y), _canvas_fixed_to_double(bbox->p2.x),
                _canvas_fixed_to_double(bbox->p2.y));
  write(as_journal(surface), text);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t journal_set_fallback_images_required(void *surface, bool required) {
  write(as_journal(surface), required ? "fallbacks yes" : "fallbacks no");
  return CANVAS_STATUS_SUCCESS;
}

bool journal_fine_grained(void *surface) { return as_journal(surface)->fine_grained; }

}  // namespace

// Filled in by position, so the entries must stay in the order in which the struct declares them.
const canvas_paginated_surface_backend_t journal_paginated_backend = {
    journal_start_page, journal_set_mode, journal_set_bounding_box, journal_set_fallback_images_required,
    journal_fine_grained};

// malloc runs no constructors and clears nothing, so each field is assigned below; a field added
// to the struct needs a line here, and must be of a type that works without construction.
journal_surface_t *journal_surface_create(std::vector<std::string> *log, int width, int height) {
  auto *j = static_cast<journal_surface_t *>(std::malloc(sizeof(journal_surface_t)));
  if (j == nullptr) return nullptr;
  _canvas_surface_init(&j->base, &journal_backend, CANVAS_CONTENT_COLOR_ALPHA);
  j->width = width;
  j->height = height;
  j->log = log;
  for (canvas_int_status_t &answer : j->answers) answer = CANVAS_STATUS_SUCCESS;
  j->fine_grained = false;
  j->show_page_status = CANVAS_STATUS_SUCCESS;
  j->image = nullptr;
  // Starting in native mode lets a journal surface be used without a paginated surface above it:
  // calls are journalled and drawn, not answered as in classifying.
  j->mode = CANVAS_PAGINATED_MODE_NATIVE;
  return j;
}

// Any earlier image is released first, so a second call starts again from a fresh one of the same
// size.
void journal_surface_mirror(journal_surface_t *surface) {
  canvas_surface_destroy(surface->image);
  surface->image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, surface->width, surface->height);
}

canvas_surface_t *journal_document_create(std::vector<std::string> *log, int width, int height,
                                          journal_surface_t **target) {
  *target = journal_surface_create(log, width, height);
  canvas_surface_t *document = _canvas_paginated_surface_create(&(*target)->base, CANVAS_CONTENT_COLOR_ALPHA, width,
                                                                height, &journal_paginated_backend);
  // Gives up the reference from creation, leaving the document to keep the journal surface alive.
  // *target is therefore good until the document lets go of it, and the caller destroys the
  // document alone.
  canvas_surface_destroy(&(*target)->base);
  return document;
}

// Keeps the journal's order. Prefixes need not end at a word: "native fill" also picks up "native
// fill_stroke" lines, while "native fill " with the space does not.
std::vector<std::string> lines_starting(const std::vector<std::string> &log, const std::string &prefix) {
  std::vector<std::string> out;
  for (const std::string &line : log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

}  // namespace canvas_test

namespace canvas_test {

canvas_font_face_t *box_font_face_create() {
  canvas_font_face_t *face = canvas_user_font_face_create();
  // The callback ignores the glyph number, so all characters look alike. Glyph space is one em
  // with y down from the baseline: at size 10 the box starts 1 to the right, is 5 wide and 7 high,
  // stands on the baseline, and the next glyph begins 7 further on.
  canvas_user_font_face_set_render_glyph_func(
      face, [](canvas_scaled_font_t *, unsigned long, canvas_context_t *cr, canvas_text_extents_t *extents) {
        canvas_rectangle(cr, 0.1, -0.7, 0.5, 0.7);
        canvas_fill(cr);
        extents->x_advance = 0.7;
        return CANVAS_STATUS_SUCCESS;
      });
  return face;
}

canvas_font_face_t *dejavu_sans_create() {
  const std::string path = quillet_test::font_path("fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Null lets a test skip itself when the font package is absent.
  if (path.empty()) return nullptr;
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  // The pattern is released here, while the face goes to the caller, who has to destroy it.
  TfPatternDestroy(pattern);
  return face;
}

}  // namespace canvas_test
