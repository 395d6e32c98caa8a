// A font file through the glyph-library back end. The first byte picks antialiasing, subpixel order and hint
// style, the second the size; the rest is the font. Every glyph (up to 64) is measured, outlined and drawn;
// damaged fonts give errors or empty glyphs, never a crash, hang or leak.
#include <cstdint>
#include <vector>

#include "canvas-gy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> font(data + 2, data + size);
  GY_Library *library;
  if (GY_Init_Quillet(&library) != 0) return 0;
  GY_Face *gy;
  if (GY_New_Memory_Face(library, font.data(), static_cast<long>(font.size()), 0, &gy) != 0) {
    GY_Done_Quillet(library);
    return 0;
  }
  canvas_font_face_t *face = canvas_gy_font_face_create_for_gy_face(gy, 0);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_antialias(options, static_cast<canvas_antialias_t>(data[0] & 3));
  canvas_font_options_set_subpixel_order(options, static_cast<canvas_subpixel_order_t>((data[0] >> 2) % 5));
  canvas_font_options_set_hint_style(options, static_cast<canvas_hint_style_t>((data[0] >> 5) % 5));
  canvas_font_options_set_hint_metrics(options, (data[0] & 0x80) ? CANVAS_HINT_METRICS_ON : CANVAS_HINT_METRICS_OFF);

  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 64, 64);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 1 + data[1] % 48);
  canvas_set_font_options(cr, options);
  if (data[1] & 0x80) canvas_rotate(cr, 0.3);
  const int count = gy->num_glyphs < 64 ? gy->num_glyphs : 64;
  for (int i = 0; i < count; i++) {
    canvas_glyph_t glyph = {static_cast<unsigned long>(i), 8, 40};
    canvas_text_extents_t extents;
    canvas_glyph_extents(cr, &glyph, 1, &extents);
    canvas_show_glyphs(cr, &glyph, 1);
    canvas_glyph_path(cr, &glyph, 1);
    canvas_new_path(cr);
  }
  canvas_show_text(cr, "Ab\xc3\xa9 z");
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
  // Held-over fonts still point at the engine face: release them before it goes.
  canvas_debug_reset_static_data();
  GY_Done_Face(gy);
  GY_Done_Quillet(library);
  return 0;
}
