// Fuzzer-chosen drawing on a PDF surface (paths, strokes, clips, operators, colours with alpha, linear and
// radial gradients of any extend and stops, images in the four formats, groups painted or used as masks,
// gradient masks, glyphs of a user font, page breaks, page sizes and fallback resolutions), written into
// memory. The run must end without a fault or a
// leak; a document that succeeded must be framed as a PDF file, from its header to its end-of-file marker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas.h"
#include "canvas_pdf.h"

namespace {

struct reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  double coordinate() { return (byte() - 32) * 0.75; }
  double unit() { return byte() / 255.0; }
};

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

void path(canvas_context_t *cr, reader &in) {
  canvas_move_to(cr, in.coordinate(), in.coordinate());
  for (int n = in.byte() % 4; n >= 0; n--) {
    if (in.byte() % 2) {
      canvas_line_to(cr, in.coordinate(), in.coordinate());
    } else {
      canvas_curve_to(cr, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                      in.coordinate());
    }
  }
  if (in.byte() % 2) canvas_close_path(cr);
}

void gradient(canvas_context_t *cr, reader &in) {
  canvas_pattern_t *g = in.byte() % 2 ? canvas_pattern_create_linear(in.coordinate(), in.coordinate(), in.coordinate(),
                                                                     in.coordinate())
                                      : canvas_pattern_create_radial(in.coordinate(), in.coordinate(), in.byte() / 8.0,
                                                                     in.coordinate(), in.coordinate(), in.byte() / 4.0);
  for (int n = in.byte() % 5; n > 0; n--)
    canvas_pattern_add_color_stop_rgba(g, in.unit(), in.unit(), in.unit(), in.unit(), in.byte() % 2 ? 1 : in.unit());
  canvas_pattern_set_extend(g, static_cast<canvas_extend_t>(in.byte() % 4));
  canvas_set_source(cr, g);
  canvas_pattern_destroy(g);
}

void image(canvas_context_t *cr, reader &in) {
  canvas_surface_t *picture = canvas_image_surface_create(static_cast<canvas_format_t>(in.byte() % 4),
                                                          in.byte() % 17 + 1, in.byte() % 17 + 1);
  canvas_context_t *inner = canvas_create(picture);
  canvas_set_source_rgba(inner, in.unit(), in.unit(), in.unit(), in.unit());
  canvas_rectangle(inner, in.byte() % 8, in.byte() % 8, in.byte() % 8, in.byte() % 8);
  canvas_fill(inner);
  canvas_destroy(inner);
  canvas_pattern_t *p = canvas_pattern_create_for_surface(picture);
  canvas_surface_destroy(picture);
  canvas_pattern_set_extend(p, static_cast<canvas_extend_t>(in.byte() % 4));
  canvas_matrix_t m;
  canvas_matrix_init(&m, in.byte() / 64.0, 0, 0, in.byte() / 64.0, in.coordinate(), in.coordinate());
  canvas_pattern_set_matrix(p, &m);
  canvas_set_source(cr, p);
  canvas_pattern_destroy(p);
}

void one_command(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth);

// A few commands into a group, then the group painted, or used as a mask.
void group(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth) {
  if (depth >= 2) return;
  canvas_push_group(cr);
  for (int n = in.byte() % 6; n > 0 && in.more(); n--) one_command(cr, pdf, in, face, depth + 1);
  canvas_pattern_t *drawn = canvas_pop_group(cr);
  if (in.byte() % 2) {
    canvas_set_source(cr, drawn);
    canvas_paint(cr);
  } else {
    canvas_mask(cr, drawn);
  }
  canvas_pattern_destroy(drawn);
}

void one_command(canvas_context_t *cr, canvas_surface_t *pdf, reader &in, canvas_font_face_t *face, int depth) {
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
    case 2:
      canvas_rectangle(cr, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
      canvas_clip(cr);
      break;
    case 3: canvas_reset_clip(cr); break;
    case 4: canvas_set_operator(cr, static_cast<canvas_operator_t>(in.byte() % 14)); break;
    case 5: canvas_set_source_rgba(cr, in.unit(), in.unit(), in.unit(), in.byte() % 2 ? 1 : in.unit()); break;
    case 6: canvas_paint(cr); break;
    case 7: gradient(cr, in); break;
    case 8: image(cr, in); break;
    case 9: {
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, in.byte() / 4.0);
      canvas_glyph_t run[3];
      for (canvas_glyph_t &g : run) g = {in.byte(), in.coordinate(), in.coordinate()};
      canvas_show_glyphs(cr, run, in.byte() % 4);
      break;
    }
    case 10: canvas_surface_show_page(pdf); break;
    case 11: canvas_pdf_surface_set_size(pdf, in.byte() % 80 + 1, in.byte() % 80 + 1); break;
    case 12: canvas_surface_set_fallback_resolution(pdf, in.byte() % 100 + 9, in.byte() % 100 + 9); break;
    case 13:
      if (in.byte() % 2) {
        canvas_save(cr);
        canvas_translate(cr, in.coordinate(), in.coordinate());
        canvas_scale(cr, in.byte() / 64.0, in.byte() / 64.0);
      } else {
        canvas_restore(cr);
      }
      break;
    case 14: group(cr, pdf, in, face, depth); break;
    case 15: {
      canvas_pattern_t *mask = canvas_pattern_create_linear(in.coordinate(), in.coordinate(), in.coordinate(),
                                                            in.coordinate());
      canvas_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, in.unit());
      canvas_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, in.unit());
      canvas_mask(cr, mask);
      canvas_pattern_destroy(mask);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  std::string bytes;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(keep, &bytes, in.byte() % 80 + 1, in.byte() % 80 + 1);
  canvas_surface_set_fallback_resolution(pdf, 36, 36);
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(
      face, [](canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr, canvas_text_extents_t *extents) {
        canvas_rectangle(cr, 0, -0.1 * (glyph % 8), 0.5, 0.1 * (glyph % 8));
        canvas_fill(cr);
        extents->x_advance = 0.6;
        return CANVAS_STATUS_SUCCESS;
      });
  canvas_context_t *cr = canvas_create(pdf);
  for (int n = 0; in.more() && n < 200; n++) one_command(cr, pdf, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  canvas_surface_finish(pdf);
  const canvas_status_t status = canvas_surface_status(pdf);
  canvas_surface_destroy(pdf);
  if (status == CANVAS_STATUS_SUCCESS && (bytes.compare(0, 9, "%PDF-1.4\n") != 0 || bytes.size() < 6 ||
                                          bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0))
    std::abort();
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_NO_MEMORY && status != CANVAS_STATUS_INVALID_MATRIX)
    std::abort();
  return 0;
}
