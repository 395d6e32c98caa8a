// A font file through the TrueType subsetter: the first byte picks how many glyphs the subset takes, the
// second where they start; the rest is the font, which quillet must open first (a refused font is skipped).
// A font that does not add up is refused, never read out of bounds; a subset made is opened again. The same
// glyphs are then shown on a PDF surface, which embeds whatever the subsetters make of the font.
#include <cstdint>
#include <vector>

#include "canvas_pdf.h"
#include "font_subsetters.h"
#include "fuzz_face.h"

namespace {

canvas_status_t discard(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_SUCCESS; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const document_fuzz::fuzz_face font(data + 2, size - 2);
  if (font.face == nullptr) return 0;
  GY_Library *library = font.library;
  GY_Face *gy = font.gy;
  canvas_font_face_t *face = font.face;
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_matrix_t font_matrix, identity;
  canvas_matrix_init_scale(&font_matrix, 12, 12);
  canvas_matrix_init_identity(&identity);
  canvas_scaled_font_t *scaled = canvas_scaled_font_create(face, &font_matrix, &identity, options);

  if (scaled->status == CANVAS_STATUS_SUCCESS) {
    // .notdef, then distinct glyphs, some past the font's end.
    const uint32_t span = static_cast<uint32_t>(gy->num_glyphs) + 2;
    const uint32_t count = 1 + data[0] % span, start = data[1];
    std::vector<uint32_t> glyphs = {0};
    for (uint32_t i = 1; i < count && i < 256; ++i) glyphs.push_back(1 + (start + i - 1) % (span - 1));
    canvas_scaled_font_subset_t subset = {};
    subset.scaled_font = scaled;
    subset.glyphs = glyphs.data();
    subset.num_glyphs = static_cast<unsigned int>(glyphs.size());
    subset.is_composite = true;
    canvas_truetype_subset_t result = {};
    if (_canvas_truetype_subset_init(&result, &subset) == CANVAS_STATUS_SUCCESS) {
      GY_Face *again;
      if (GY_New_Memory_Face(library, result.data, static_cast<long>(result.data_length), 0, &again) == 0) {
        for (long g = 0; g < again->num_glyphs && g < 64; ++g)
          GY_Load_Glyph(again, static_cast<uint32_t>(g), GY_LOAD_NO_SCALE);
        GY_Done_Face(again);
      }
      _canvas_truetype_subset_fini(&result);
    }
    std::vector<canvas_glyph_t> shown;
    for (uint32_t glyph : glyphs) shown.push_back({glyph, 3.0 * shown.size(), 20});
    canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(discard, nullptr, 200, 50);
    canvas_context_t *cr = canvas_create(pdf);
    canvas_set_scaled_font(cr, scaled);
    canvas_show_glyphs(cr, shown.data(), static_cast<int>(shown.size()));
    canvas_destroy(cr);
    canvas_surface_finish(pdf);
    canvas_surface_destroy(pdf);
  }
  canvas_scaled_font_destroy(scaled);
  canvas_font_options_destroy(options);
  return 0;
}
