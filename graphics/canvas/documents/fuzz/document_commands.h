// The drawing commands the document fuzzers share: a fuzzer-chosen sequence of paths, strokes, clips,
// operators, colours with alpha, linear and radial gradients of any extend and stops, images in the four
// formats, groups painted or used as masks, gradient masks, glyphs of a user font, page breaks, page sizes
// and fallback resolutions, drawn on a document surface.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "canvas.h"

namespace document_fuzz {

// The back end's own page-size call.
typedef void (*set_size_func)(canvas_surface_t *surface, double width, double height);
// Null until a fuzz target assigns its back end's call. Command 11 calls through it without a
// check, so it must be assigned before the first command runs; being inline, it is one variable
// for the whole program.
inline set_size_func set_size = nullptr;

// Takes the input front to back through one shared position. Past the end, byte() gives 0 and
// leaves the position alone, so a command begun near the end still completes on zeros; loops that
// must stop there ask more(). The bytes are not copied and must outlive the reader.
struct reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Byte 0 gives -24, 32 gives 0 and 255 gives 167.25, so shapes can start left of or above the
  // origin. Exhausted input gives -24.
  double coordinate() { return (byte() - 32) * 0.75; }
  // Covers 0 to 1 with both ends reachable: byte 255 gives exactly 1.
  double unit() { return byte() / 255.0; }
  // Several values read in order: arguments of one call are evaluated in an order each compiler picks, so a
  // call never reads the input itself, or an input would draw differently in the fuzzer and in the replay.
  template <size_t n> std::array<double, n> coordinates() {
    // Left uninitialised because the loop fills every element, in index order: element 0 takes the
    // earliest byte.
    std::array<double, n> values;
    for (double &value : values) value = coordinate();
    return values;
  }
  template <size_t n> std::array<double, n> units() {
    std::array<double, n> values;
    for (double &value : values) value = unit();
    return values;
  }
};

inline void path(canvas_context_t *cr, reader &in) {
  const auto start = in.coordinates<2>();
  canvas_move_to(cr, start[0], start[1]);
  // The count runs down to 0 inclusive, so a remainder of 0 still draws one segment and 3 draws
  // four.
  for (int n = in.byte() % 4; n >= 0; n--) {
    if (in.byte() % 2) {
      const auto end = in.coordinates<2>();
      canvas_line_to(cr, end[0], end[1]);
    } else {
      const auto c = in.coordinates<6>();
      canvas_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
  }
  if (in.byte() % 2) canvas_close_path(cr);
}

// Leaves the new gradient as the context's source for later commands; it paints nothing itself.
// The local reference is dropped once the source is set.
inline void gradient(canvas_context_t *cr, reader &in) {
  canvas_pattern_t *g;
  if (in.byte() % 2) {
    const auto c = in.coordinates<4>();
    g = canvas_pattern_create_linear(c[0], c[1], c[2], c[3]);
  } else {
    const auto c0 = in.coordinates<2>();
    // Neither radius can be negative: the first reaches 31.875, the second 63.75. The circles are
    // independent, so they may nest, overlap or lie apart.
    const double r0 = in.byte() / 8.0;
    const auto c1 = in.coordinates<2>();
    const double r1 = in.byte() / 4.0;
    g = canvas_pattern_create_radial(c0[0], c0[1], r0, c1[0], c1[1], r1);
  }
  // Zero to four stops, so a gradient without stops is covered as well. Offsets are not sorted and
  // may repeat.
  for (int n = in.byte() % 5; n > 0; n--) {
    const auto stop = in.units<4>();
    // An odd byte means opaque and reads nothing more; an even one takes a further byte for the
    // alpha. The choice therefore shifts where all later values are read from.
    const double alpha = in.byte() % 2 ? 1 : in.unit();
    canvas_pattern_add_color_stop_rgba(g, stop[0], stop[1], stop[2], stop[3], alpha);
  }
  canvas_pattern_set_extend(g, static_cast<canvas_extend_t>(in.byte() % 4));
  canvas_set_source(cr, g);
  canvas_pattern_destroy(g);
}

inline void image(canvas_context_t *cr, reader &in) {
  const auto format = static_cast<canvas_format_t>(in.byte() % 4);
  // Adding 1 after the remainder keeps both sides between 1 and 17, so the picture has no empty
  // side.
  const int width = in.byte() % 17 + 1;
  const int height = in.byte() % 17 + 1;
  canvas_surface_t *picture = canvas_image_surface_create(format, width, height);
  canvas_context_t *inner = canvas_create(picture);
  const auto colour = in.units<4>();
  canvas_set_source_rgba(inner, colour[0], colour[1], colour[2], colour[3]);
  // Whole numbers from 0 to 7 for x, y, width and height. The box may be empty, or overrun a small
  // picture: x 7 and width 7 end at 14, past a picture 5 wide.
  int box[4];
  for (int &value : box) value = in.byte() % 8;
  canvas_rectangle(inner, box[0], box[1], box[2], box[3]);
  canvas_fill(inner);
  canvas_destroy(inner);
  canvas_pattern_t *p = canvas_pattern_create_for_surface(picture);
  canvas_surface_destroy(picture);
  canvas_pattern_set_extend(p, static_cast<canvas_extend_t>(in.byte() % 4));
  canvas_matrix_t m;
  // The scales run from 0 to about 3.98, with 64 giving 1. A zero byte, or exhausted input, gives
  // a matrix that cannot be inverted.
  const double xx = in.byte() / 64.0;
  const double yy = in.byte() / 64.0;
  const auto offset = in.coordinates<2>();
  canvas_matrix_init(&m, xx, 0, 0, yy, offset[0], offset[1]);
  canvas_pattern_set_matrix(p, &m);
  canvas_set_source(cr, p);
  canvas_pattern_destroy(p);
}

// Declared ahead because group() and one_command() call each other.
inline void one_command(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth);

// A few commands into a group, then the group painted, or used as a mask.
inline void group(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth) {
  // Returns before reading anything, so a group command at the limit costs its selector byte
  // alone. Groups open at depths 0 and 1, which bounds the recursion at two nested groups.
  if (depth >= 2) return;
  canvas_push_group(cr);
  for (int n = in.byte() % 6; n > 0 && in.more(); n--) one_command(cr, pdf, in, face, depth + 1);
  canvas_pattern_t *drawn = canvas_pop_group(cr);
  // Painting replaces the context's source with the group. Masking keeps the current source and
  // lets the group's alpha decide where it shows.
  if (in.byte() % 2) {
    canvas_set_source(cr, drawn);
    canvas_paint(cr);
  } else {
    canvas_mask(cr, drawn);
  }
  canvas_pattern_destroy(drawn);
}

// One byte selects the command, and each case then reads what it needs. Page commands go to pdf
// rather than to the context's current target, so they reach the document even from inside a
// group.
inline void one_command(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth) {
  switch (in.byte() % 16) {
    case 0:
      path(cr, in);
      canvas_fill(cr);
      break;
    case 1:
      canvas_set_line_width(cr, in.byte() / 16.0);
      path(cr, in);
      canvas_stroke(cr);
      break;
    case 2: {
      const auto c = in.coordinates<4>();
      canvas_rectangle(cr, c[0], c[1], c[2], c[3]);
      canvas_clip(cr);
      break;
    }
    case 3: canvas_reset_clip(cr); break;
    case 4: canvas_set_operator(cr, static_cast<canvas_operator_t>(in.byte() % 14)); break;
    case 5: {
      const auto colour = in.units<3>();
      const double alpha = in.byte() % 2 ? 1 : in.unit();
      canvas_set_source_rgba(cr, colour[0], colour[1], colour[2], alpha);
      break;
    }
    case 6: canvas_paint(cr); break;
    case 7: gradient(cr, in); break;
    case 8: image(cr, in); break;
    case 9: {
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, in.byte() / 4.0);
      // All three glyphs are read whatever the count, which is drawn last and stays between 0 and
      // 3, within the array.
      canvas_glyph_t run[3];
      for (canvas_glyph_t &g : run) g = {in.byte(), in.coordinate(), in.coordinate()};
      canvas_show_glyphs(cr, run, in.byte() % 4);
      break;
    }
    case 10: canvas_surface_show_page(pdf); break;
    case 11: {
      const double width = in.byte() % 80 + 1;
      const double height = in.byte() % 80 + 1;
      set_size(pdf, width, height);
      break;
    }
    case 12: {
      // Between 9 and 108, so neither resolution is ever zero.
      const double x = in.byte() % 100 + 9;
      const double y = in.byte() % 100 + 9;
      canvas_surface_set_fallback_resolution(pdf, x, y);
      break;
    }
    case 13:
      if (in.byte() % 2) {
        canvas_save(cr);
        // The translation and scale multiply onto the current matrix, so repeated commands
        // compound until a restore brings an earlier matrix back.
        const auto offset = in.coordinates<2>();
        canvas_translate(cr, offset[0], offset[1]);
        const double sx = in.byte() / 64.0;
        const double sy = in.byte() / 64.0;
        canvas_scale(cr, sx, sy);
      } else {
        canvas_restore(cr);
      }
      break;
    case 14: group(cr, pdf, in, face, depth); break;
    case 15: {
      const auto c = in.coordinates<4>();
      canvas_pattern_t *mask = canvas_pattern_create_linear(c[0], c[1], c[2], c[3]);
      const auto alpha = in.units<2>();
      // Both stops are black, since a mask uses alpha alone; the mask fades from the first alpha
      // to the second along the line.
      canvas_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, alpha[0]);
      canvas_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, alpha[1]);
      canvas_mask(cr, mask);
      canvas_pattern_destroy(mask);
      break;
    }
  }
}

// A user font whose glyphs are bars of eight heights.
inline canvas_font_face_t *bar_font() {
  // The caller owns the returned face and must destroy it.
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(
      face, [](canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr, canvas_text_extents_t *extents) {
        // The bar stands on the baseline and grows upwards, towards negative y: glyph 3 spans -0.3
        // to 0, and glyph 8 has no height, just like glyph 0.
        canvas_rectangle(cr, 0, -0.1 * (glyph % 8), 0.5, 0.1 * (glyph % 8));
        canvas_fill(cr);
        extents->x_advance = 0.6;
        return CANVAS_STATUS_SUCCESS;
      });
  return face;
}

}  // namespace document_fuzz
