// The state setters with any value a C caller may pass (enumerations as whole ints, widths, limits and
// tolerances as any double) between strokes, fills, paints and the getters, on a small image, and so the
// source pattern's extend and filter and the font options' four enumerations. A value the setter refuses
// puts the context (or the pattern) in error and every later call must return; none may reach the drawing.
#include <cstdint>
#include <cstring>

#include "canvas.h"

namespace {

struct reader {
  const uint8_t *data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  // Four bytes as they come, so that every int a C caller might pass can arrive.
  int32_t word() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) bits = bits << 8 | byte();
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double number() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++) bits = bits << 8 | byte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

void shape(canvas_context_t *cr, reader &in) {
  if (in.byte() & 1) {
    canvas_move_to(cr, 2, 3);
    canvas_curve_to(cr, 14, 1, 1, 14, 13, 12);
    canvas_close_path(cr);
  } else {
    canvas_rectangle(cr, 3, 3, 9, 7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  canvas_surface_t *target = canvas_image_surface_create(static_cast<canvas_format_t>(in.byte() % 4), 16, 16);
  canvas_context_t *cr = canvas_create(target);
  canvas_set_source_rgba(cr, 0.2, 0.6, 0.9, 0.7);
  for (int calls = 0; !in.empty() && calls < 200; calls++) {
    switch (in.byte() % 16) {
      case 0: canvas_set_operator(cr, static_cast<canvas_operator_t>(in.word())); break;
      case 1: canvas_set_antialias(cr, static_cast<canvas_antialias_t>(in.word())); break;
      case 2: canvas_set_fill_rule(cr, static_cast<canvas_fill_rule_t>(in.word())); break;
      case 3: canvas_set_line_cap(cr, static_cast<canvas_line_cap_t>(in.word())); break;
      case 4: canvas_set_line_join(cr, static_cast<canvas_line_join_t>(in.word())); break;
      case 5: canvas_set_line_width(cr, in.number()); break;
      case 6: canvas_set_miter_limit(cr, in.number()); break;
      case 7: canvas_set_tolerance(cr, in.number()); break;
      case 8:
        shape(cr, in);
        canvas_stroke(cr);
        break;
      case 9:
        shape(cr, in);
        canvas_fill(cr);
        break;
      case 10: canvas_paint_with_alpha(cr, 0.5); break;
      case 11: {
        shape(cr, in);
        double x1, y1, x2, y2;
        canvas_stroke_extents(cr, &x1, &y1, &x2, &y2);
        canvas_fill_extents(cr, &x1, &y1, &x2, &y2);
        canvas_in_stroke(cr, 5, 5);
        canvas_new_path(cr);
        break;
      }
      case 12: (in.byte() & 1) ? canvas_save(cr) : canvas_restore(cr); break;
      case 13:
        // Every getter reads back what the setters stored.
        canvas_get_operator(cr);
        canvas_get_antialias(cr);
        canvas_get_fill_rule(cr);
        canvas_get_line_cap(cr);
        canvas_get_line_join(cr);
        canvas_get_line_width(cr);
        canvas_get_miter_limit(cr);
        canvas_get_tolerance(cr);
        break;
      case 14: {
        canvas_pattern_t *source = canvas_get_source(cr);
        if (in.byte() & 1) canvas_pattern_set_extend(source, static_cast<canvas_extend_t>(in.word()));
        else canvas_pattern_set_filter(source, static_cast<canvas_filter_t>(in.word()));
        canvas_pattern_get_extend(source);
        canvas_pattern_get_filter(source);
        break;
      }
      case 15: {
        canvas_font_options_t *options = canvas_font_options_create();
        const int32_t value = in.word();
        switch (in.byte() % 4) {
          case 0: canvas_font_options_set_antialias(options, static_cast<canvas_antialias_t>(value)); break;
          case 1: canvas_font_options_set_subpixel_order(options, static_cast<canvas_subpixel_order_t>(value)); break;
          case 2: canvas_font_options_set_hint_style(options, static_cast<canvas_hint_style_t>(value)); break;
          case 3: canvas_font_options_set_hint_metrics(options, static_cast<canvas_hint_metrics_t>(value)); break;
        }
        canvas_set_font_options(cr, options);
        canvas_font_options_get_antialias(options);
        canvas_font_options_get_subpixel_order(options);
        canvas_font_options_get_hint_style(options);
        canvas_font_options_get_hint_metrics(options);
        canvas_font_options_destroy(options);
        break;
      }
    }
  }
  canvas_destroy(cr);
  canvas_surface_destroy(target);
  return 0;
}
