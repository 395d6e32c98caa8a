// Fuzzer-chosen drawing (paths, clips, operators, masks, groups, recording patterns, glyphs, transforms,
// page breaks, page sizes and fallback resolutions) on a paginated document over a back end whose answers
// the fuzzer also chooses: every page is recorded, classified, replayed natively and painted as fallback
// images. The run must end without a fault or a leak, and the document's status must be success or no memory.
#include <cstdint>
#include <cstdlib>

#include "canvas.h"
#include "paginated_surface.h"
#include "pattern.h"

namespace {

// Hands out the input in order from one position that nested drawing shares. Once it is used up,
// byte() returns 0, so a command cut short finishes on zeros, while loops stop by asking more().
struct reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // From -24 for byte 0, through 0 for byte 32, to 167.25 for byte 255.
  double coordinate() { return (byte() - 32) * 0.75; }
  // Read in order: a braced list is evaluated left to right, function arguments in no fixed order.
  struct xy {
    double x, y;
  };
  xy point() { return {coordinate(), coordinate()}; }
};

// A back end that draws nothing and answers the classifying pass as the fuzzer says.
struct target_t {
  // Must stay the first member: the back end's functions receive the surface as a void pointer and
  // cast it straight to target_t, which works because both share one address.
  canvas_surface_t base;
  // Indexed by operation: 0 paint, 1 mask, 2 stroke, 3 fill, 4 glyphs. The answers are fixed
  // before drawing starts and hold for the whole run.
  canvas_int_status_t answers[5];
  bool fine_grained;
};

// Every drawing function ends here with its own index, so one operation gets the same answer each
// time, except where the source's type forces it to plain success.
canvas_int_status_t answer(void *surface, int op, const canvas_pattern_t *source) {
  canvas_int_status_t a = static_cast<target_t *>(surface)->answers[op];
  // Only a recording used as a pattern may be analysed command by command.
  if (a == CANVAS_INT_STATUS_ANALYZE_META_PATTERN && source->type != CANVAS_PATTERN_TYPE_SURFACE) return 0;
  return a;
}

canvas_int_status_t paint(void *s, canvas_operator_t, const canvas_pattern_t *source) { return answer(s, 0, source); }
// The answer depends on the source alone; the mask pattern plays no part in it.
canvas_int_status_t mask(void *s, canvas_operator_t, const canvas_pattern_t *source, const canvas_pattern_t *) {
  return answer(s, 1, source);
}
canvas_int_status_t stroke(void *s, canvas_operator_t, const canvas_pattern_t *source, canvas_path_fixed_t *,
                           canvas_stroke_style_t *, canvas_matrix_t *, canvas_matrix_t *, double, canvas_antialias_t) {
  return answer(s, 2, source);
}
canvas_int_status_t fill(void *s, canvas_operator_t, const canvas_pattern_t *source, canvas_path_fixed_t *,
                         canvas_fill_rule_t, double, canvas_antialias_t) {
  return answer(s, 3, source);
}
// Reports no glyphs left over, even when the answer is a refusal.
canvas_int_status_t glyphs(void *s, canvas_operator_t, const canvas_pattern_t *source, canvas_glyph_t *, int,
                           canvas_scaled_font_t *, int *remaining) {
  *remaining = 0;
  return answer(s, 4, source);
}
// Clips are accepted unconditionally, so the back end's clip function is not a cause of failure.
canvas_int_status_t clip(void *, canvas_path_fixed_t *, canvas_fill_rule_t, double, canvas_antialias_t) { return 0; }
// The same 64 by 48 that the document is created with. It stays fixed even after a command has
// changed the page size.
canvas_int_status_t extents(void *, canvas_rectangle_int_t *rectangle) {
  *rectangle = {0, 0, 64, 48};
  return 0;
}

// The empty braces null every entry not assigned here, so an operation left out shows up as a null
// pointer, not as garbage.
constexpr canvas_surface_backend_t target_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_PDF;
  b.intersect_clip_path = clip;
  b.get_extents = extents;
  b.paint = paint;
  b.mask = mask;
  b.stroke = stroke;
  b.fill = fill;
  b.show_glyphs = glyphs;
  return b;
}();

// Filled by position, so the entries must follow the order of the struct's fields. The mode setter
// does nothing; the last function reports the fuzzer's choice of fine-grained fallback.
const canvas_paginated_surface_backend_t paginated_backend = {
    nullptr, [](void *, canvas_paginated_mode_t) {}, nullptr, nullptr,
    [](void *s) { return static_cast<target_t *>(s)->fine_grained; }};

// Picked by a byte modulo 4, so the table's length and that divisor must change together. Byte 6
// picks index 2, flattening.
const canvas_int_status_t answers[] = {0, CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY,
                                       CANVAS_INT_STATUS_ANALYZE_META_PATTERN};

// Declared ahead because the group and recording commands call draw(), which calls one_command()
// again.
void draw(canvas_context_t *cr, reader &in, canvas_font_face_t *face, int depth);

void path(canvas_context_t *cr, reader &in) {
  const reader::xy start = in.point();
  canvas_move_to(cr, start.x, start.y);
  for (int n = in.byte() % 4; n >= 0; n--) {
    if (in.byte() % 2) {
      const reader::xy p = in.point();
      canvas_line_to(cr, p.x, p.y);
    } else {
      // Declarators in one declaration are evaluated left to right, so the three points take their
      // bytes in a fixed order.
      const reader::xy a = in.point(), b = in.point(), c = in.point();
      canvas_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
    }
  }
  if (in.byte() % 2) canvas_close_path(cr);
}

// The document is reached through the context's target, not passed in. Inside a recording the
// target is that recording, so page commands there act on it and not on the document.
void one_command(canvas_context_t *cr, reader &in, canvas_font_face_t *face, int depth) {
  switch (in.byte() % 16) {
    case 0: path(cr, in), canvas_fill(cr); break;
    case 1:
      canvas_set_line_width(cr, in.byte() / 16.0);
      path(cr, in);
      canvas_stroke(cr);
      break;
    case 2: {
      // Width and height come from the same range as positions and may be negative, down to -24.
      const reader::xy corner = in.point(), size = in.point();
      canvas_rectangle(cr, corner.x, corner.y, size.x, size.y);
      canvas_clip(cr);
      break;
    }
    case 3: canvas_reset_clip(cr); break;
    case 4: canvas_set_operator(cr, static_cast<canvas_operator_t>(in.byte() % 14)); break;
    case 5: {
      // Stored first because a braced list has a fixed evaluation order and the call's arguments
      // do not.
      const uint8_t rgba[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
      canvas_set_source_rgba(cr, rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0);
      break;
    }
    case 6: canvas_paint(cr); break;
    case 7: {
      const reader::xy c1 = in.point();
      const double r1 = in.byte() / 8.0;
      const reader::xy c2 = in.point();
      const double r2 = in.byte() / 4.0;
      canvas_pattern_t *gradient = canvas_pattern_create_radial(c1.x, c1.y, r1, c2.x, c2.y, r2);
      canvas_pattern_add_color_stop_rgba(gradient, 0, 0, 0, 0, 1);
      // The mask fades from opaque to a chosen alpha. A single read sits in this call, so argument
      // order cannot matter.
      canvas_pattern_add_color_stop_rgba(gradient, 1, 1, 1, 1, in.byte() / 255.0);
      canvas_mask(cr, gradient);
      canvas_pattern_destroy(gradient);
      break;
    }
    case 8:
      // Groups and recordings share this limit, so they nest at most two deep in any mixture. At
      // the limit the command reads nothing and draws nothing.
      if (depth < 2) {
        canvas_push_group(cr);
        // The nested run takes its own count from the shared input and stops when that ends, so
        // the pop below still follows every push.
        draw(cr, in, face, depth + 1);
        canvas_pop_group_to_source(cr);
        canvas_paint(cr);
      }
      break;
    case 9:
      if (depth < 2) {
        // A recording drawn as a pattern, which the analysis classifies command by command.
        const int width = in.byte() % 40 + 1, height = in.byte() % 40 + 1;
        // Made from the current target, so a recording at depth 1 may itself derive from another
        // recording or from the document.
        canvas_surface_t *recording = canvas_surface_create_similar(canvas_get_target(cr), CANVAS_CONTENT_COLOR_ALPHA,
                                                                    width, height);
        canvas_context_t *inner = canvas_create(recording);
        draw(inner, in, face, depth + 1);
        canvas_destroy(inner);
        const reader::xy at = in.point();
        canvas_set_source_surface(cr, recording, at.x, at.y);
        // Drops the local reference once the source is set; the paint below goes through the
        // context's source.
        canvas_surface_destroy(recording);
        canvas_paint(cr);
      }
      break;
    case 10: {
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, in.byte() / 4.0);
      canvas_glyph_t run[3];
      // Three glyphs are read even if fewer are shown; the count that follows is 0 to 3 and cannot
      // pass the array's end.
      for (canvas_glyph_t &g : run) g = {in.byte(), in.coordinate(), in.coordinate()};
      canvas_show_glyphs(cr, run, in.byte() % 4);
      break;
    }
    case 11: canvas_surface_show_page(canvas_get_target(cr)); break;
    case 12: canvas_surface_copy_page(canvas_get_target(cr)); break;
    case 13:
      // The context may belong to a recording, which has no page size to set, so the call is made
      // for a paginated target alone. Sizes run from 0 to 79, zero included.
      if (_canvas_surface_is_paginated(canvas_get_target(cr))) {
        const int width = in.byte() % 80, height = in.byte() % 80;
        _canvas_paginated_surface_set_size(canvas_get_target(cr), width, height);
      }
      break;
    case 14: {
      const double x_resolution = in.byte() % 100 + 9, y_resolution = in.byte() % 100 + 9;
      canvas_surface_set_fallback_resolution(canvas_get_target(cr), x_resolution, y_resolution);
      break;
    }
    case 15: {
      // Set outright rather than compounded: scales multiplied up without end only measure how long the
      // drawing core takes to render glyph masks thousands of pixels high.
      const double xx = (in.byte() + 1) / 64.0, yx = (in.byte() - 128) / 256.0, yy = (in.byte() + 1) / 64.0;
      const double x0 = in.coordinate(), y0 = in.coordinate();
      canvas_matrix_t matrix;
      // Both scales lie between 1/64 and 4, with byte 63 giving 1, and the shear between -0.5 and
      // just under 0.5. The other shear is 0, so the determinant is the product of the scales and
      // the matrix can be inverted.
      canvas_matrix_init(&matrix, xx, yx, 0, yy, x0, y0);
      canvas_set_matrix(cr, &matrix);
      break;
    }
  }
}

// Runs up to 255 commands. It takes its count byte even when that is 0, so each call uses up some
// input, and the entry point's loop over draw() is bound to end.
void draw(canvas_context_t *cr, reader &in, canvas_font_face_t *face, int depth) {
  for (int n = in.byte(); n > 0 && in.more(); n--) one_command(cr, in, face, depth);
}

}  // namespace

// The first five bytes set the answers, the sixth the granularity, and the rest is drawing. No
// minimum size is needed: an empty input reads as zeros, giving success for every operation and an
// empty document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  // Comes from malloc uninitialised, so the base, the answers and the flag are all set before the
  // document is created. It is not freed here; its life follows the base surface's references.
  auto *target = static_cast<target_t *>(std::malloc(sizeof(target_t)));
  _canvas_surface_init(&target->base, &target_backend, CANVAS_CONTENT_COLOR_ALPHA);
  for (canvas_int_status_t &a : target->answers) a = answers[in.byte() % 4];
  target->fine_grained = in.byte() % 2;
  canvas_surface_t *document = _canvas_paginated_surface_create(&target->base, CANVAS_CONTENT_COLOR_ALPHA, 64, 48,
                                                                &paginated_backend);
  // Gives up the local reference, leaving the target to the document; it must not be touched from
  // here on.
  canvas_surface_destroy(&target->base);
  // A starting value that command 14 may replace with anything from 9 to 108.
  canvas_surface_set_fallback_resolution(document, 36, 36);
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(
      face, [](canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr, canvas_text_extents_t *extents) {
        // Glyph 5 is a bar from -0.5 up to the baseline; multiples of 8 draw an empty one. The
        // advance of 0.6 leaves a gap of 0.1 after the bar.
        canvas_rectangle(cr, 0, -0.1 * (glyph % 8), 0.5, 0.1 * (glyph % 8));
        canvas_fill(cr);
        extents->x_advance = 0.6;
        return CANVAS_STATUS_SUCCESS;
      });
  canvas_context_t *cr = canvas_create(document);
  while (in.more()) draw(cr, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  // Finished after the context is gone and before the status is read, so an error raised while
  // finishing is caught too. The status must be taken before the last reference is dropped.
  canvas_surface_finish(document);
  const canvas_status_t status = canvas_surface_status(document);
  canvas_surface_destroy(document);
  // Aborting turns an unexpected status into a crash, which the fuzzer records as a finding;
  // running out of memory is an accepted outcome.
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_NO_MEMORY) std::abort();
  return 0;
}
