// Random bytes as UTF-8 text through text-to-glyphs with clusters, then the clusters checked against the
// text and glyphs and drawn with them; a second pass hands the bytes in as forged cluster records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "canvas.h"

namespace {

// Each glyph a bar as wide as a tenth of its index.
canvas_status_t bar(canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr, canvas_text_extents_t *extents) {
  canvas_rectangle(cr, 0, -0.5, 0.1 + (glyph % 10) / 10.0, 0.5);
  canvas_fill(cr);
  extents->x_advance = 0.6;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char *text = reinterpret_cast<const char *>(data);
  const int length = static_cast<int>(size);
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, bar);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t font_matrix, ctm;
  canvas_matrix_init_scale(&font_matrix, 10, 10);
  canvas_matrix_init_identity(&ctm);
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);

  canvas_glyph_t stack[8], *glyphs = stack;
  canvas_text_cluster_t *clusters = nullptr;
  int num_glyphs = 8, num_clusters = 0;
  canvas_text_cluster_flags_t flags;
  canvas_status_t status = canvas_scaled_font_text_to_glyphs(font, 1, 2, text, length, &glyphs, &num_glyphs, &clusters,
                                                             &num_clusters, &flags);
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_A8, 16, 16);
  canvas_context_t *cr = canvas_create(surface);
  if (status == CANVAS_STATUS_SUCCESS)
    canvas_show_text_glyphs(cr, text, length, glyphs, num_glyphs, clusters, num_clusters, flags);
  if (glyphs != stack) canvas_glyph_free(glyphs);
  canvas_text_cluster_free(clusters);

  // The same bytes as cluster records against a text of their own length.
  std::vector<canvas_text_cluster_t> forged(size / sizeof(canvas_text_cluster_t));
  if (!forged.empty()) std::memcpy(forged.data(), data, forged.size() * sizeof(canvas_text_cluster_t));
  std::vector<canvas_glyph_t> some(4, canvas_glyph_t{1, 0, 0});
  canvas_context_t *other = canvas_create(surface);
  canvas_show_text_glyphs(other, text, length, some.data(), static_cast<int>(some.size()), forged.data(),
                          static_cast<int>(forged.size()), static_cast<canvas_text_cluster_flags_t>(data[0] & 1));
  canvas_destroy(other);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
  return 0;
}
