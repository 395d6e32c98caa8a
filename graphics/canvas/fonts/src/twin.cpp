// The stroke font's callbacks: glyphs 0-127 from the compiled-in records, stroked with round joins and caps.
#include "twin.h"

namespace {

// Pen width in em. Half of it, 0.03, lies on each side of a stroke's centre line, and the advance
// adds it twice as spacing.
constexpr double line_width = 0.06;
constexpr size_t outlines_size = sizeof _canvas_twin_outlines;

canvas_status_t twin_init(canvas_scaled_font_t *, canvas_context_t *, canvas_font_extents_t *extents) {
  // 50/64 and 14/64, which add up to one em. The extents not written here keep the values
  // create_font preset.
  extents->ascent = 0.78125;
  extents->descent = 0.21875;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t twin_unicode_to_glyph(canvas_scaled_font_t *, unsigned long unicode, unsigned long *glyph) {
  *glyph = unicode < 128 ? unicode : 0;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t twin_render_glyph(canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr,
                                  canvas_text_extents_t *extents) {
  if (glyph >= 128) glyph = 0;
  size_t at = _canvas_twin_charmap[glyph];
  const int8_t *b = _canvas_twin_outlines;
  const int right = b[at + 1];
  // Steps over the six header bytes and both snap lists, one byte per entry: counts of 2 and 3 put
  // the first command at offset 11. The unsigned casts keep a count from turning negative.
  at += 6 + static_cast<size_t>(static_cast<uint8_t>(b[at + 4])) + static_cast<size_t>(static_cast<uint8_t>(b[at + 5]));
  canvas_set_line_width(cr, line_width);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
  canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
  // Turns 1/64 units into em, so 32 gives 0.5. An operand past the end of the table reads as 0
  // instead of leaving the array.
  auto operand = [&](size_t i) { return at + i < outlines_size ? b[at + i] / 64.0 : 0.0; };
  bool done = false;
  while (!done && at < outlines_size) {
    const char command = static_cast<char>(b[at++]);
    switch (command) {
      case 'M':
      case 'L':
      case 'C': canvas_close_path(cr); [[fallthrough]];
      case 'm':
      case 'l':
      case 'c':
        if (command == 'm' || command == 'M') {
          canvas_move_to(cr, operand(0), operand(1));
          at += 2;
        } else if (command == 'l' || command == 'L') {
          canvas_line_to(cr, operand(0), operand(1));
          at += 2;
        } else {
          canvas_curve_to(cr, operand(0), operand(1), operand(2), operand(3), operand(4), operand(5));
          at += 6;
        }
        break;
      case 'E': canvas_close_path(cr); [[fallthrough]];
      case 'e':
        canvas_stroke(cr);
        done = true;
        break;
      case 'X': break;
      default: done = true; break;  // the stream ends at anything that is no command
    }
  }
  // A right edge of 32 gives 0.5 + 0.12 = 0.62.
  extents->x_advance = right / 64.0 + 2 * canvas_get_line_width(cr);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_font_face_t *_canvas_font_face_twin_create(canvas_font_slant_t, canvas_font_weight_t) {
  // Needs no check: the setters leave a face with an error status alone, and get_implementation
  // tests the status of what is returned.
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_init_func(face, twin_init);
  canvas_user_font_face_set_render_glyph_func(face, twin_render_glyph);
  canvas_user_font_face_set_unicode_to_glyph_func(face, twin_unicode_to_glyph);
  return face;
}
