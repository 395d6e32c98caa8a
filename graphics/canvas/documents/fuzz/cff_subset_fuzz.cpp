// A font file through the CFF subsetter: quillet opens it first (a font it refuses is skipped), the first
// byte picks how many glyphs the composite subset holds, and a subset that comes out is opened again and
// every glyph of it loaded. Damaged fonts give unsupported or an error, never a crash, hang or leak.
#include <cstdint>
#include <vector>

#include "font_subsetters.h"
#include "fuzz_face.h"

namespace {

struct context {
  GY_Library *library;
};

canvas_status_t subset_and_reopen(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *c = static_cast<context *>(closure);
  canvas_cff_subset_t cff = {};
  if (_canvas_cff_subset_init(&cff, "FuzzSubset", subset) == CANVAS_STATUS_SUCCESS) {
    GY_Face *face;
    if (GY_New_Memory_Face(c->library, reinterpret_cast<const uint8_t *>(cff.data), static_cast<long>(cff.data_length),
                           0, &face) == 0) {
      for (int32_t g = 0; g < face->num_glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_SCALE);
      GY_Done_Face(face);
    }
  }
  _canvas_cff_subset_fini(&cff);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const document_fuzz::fuzz_face font(data + 1, size - 1);
  if (font.face == nullptr) return 0;
  GY_Library *library = font.library;
  GY_Face *gy = font.gy;
  canvas_font_face_t *face = font.face;
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_matrix_t font_matrix, identity;
  canvas_matrix_init_scale(&font_matrix, 12, 12);
  canvas_matrix_init_identity(&identity);
  canvas_scaled_font_t *scaled = canvas_scaled_font_create(face, &font_matrix, &identity, options);
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  if (subsets != nullptr && scaled->status == CANVAS_STATUS_SUCCESS) {
    // Glyphs past the font's count too: the subsetter must refuse them, not read past its CharStrings.
    const unsigned long count = 1 + data[0] % 48;
    for (unsigned long g = 0; g < count; ++g) {
      canvas_scaled_font_subsets_glyph_t mapped;
      _canvas_scaled_font_subsets_map_glyph(subsets, scaled, (g * 7) % (static_cast<unsigned long>(gy->num_glyphs) + 2),
                                            nullptr, -1, &mapped);
    }
    context c{library};
    _canvas_scaled_font_subsets_foreach_unscaled(subsets, subset_and_reopen, &c);
  }
  _canvas_scaled_font_subsets_destroy(subsets);
  canvas_scaled_font_destroy(scaled);
  canvas_font_options_destroy(options);
  return 0;
}
