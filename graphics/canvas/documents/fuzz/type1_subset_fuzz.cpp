// A font file through the Type 1 subsetter, and through both fallbacks when it answers unsupported. The
// first byte picks hexadecimal or binary eexec and how many of the face's first glyphs the subset holds;
// the rest is the font, which quillet opens first (a font it refuses is skipped). Damaged fonts answer
// unsupported or an error, never a crash, hang, overrun or leak.
#include <cstdint>
#include <vector>

#include "font_subsetters.h"
#include "fuzz_face.h"
#include "type1_fallback.h"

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
  if (scaled->status == CANVAS_STATUS_SUCCESS && gy->num_glyphs > 0) {
    const bool hex = data[0] & 1;
    std::vector<uint32_t> glyphs;
    for (uint32_t g = 0; g < uint32_t(gy->num_glyphs) && g < 1u + (data[0] >> 1); ++g) glyphs.push_back(g);
    canvas_scaled_font_subset_t subset = {};
    subset.scaled_font = scaled;
    subset.glyphs = glyphs.data();
    subset.num_glyphs = static_cast<unsigned int>(glyphs.size());
    canvas_type1_subset_t type1 = {};
    if (_canvas_type1_subset_init(&type1, "Fuzz", &subset, hex) == CANVAS_STATUS_SUCCESS) {
      // What came out is a program quillet reads too.
      GY_Face *again;
      if (GY_New_Memory_Face(library, reinterpret_cast<const uint8_t *>(type1.data),
                             static_cast<long>(type1.header_length + type1.data_length + type1.trailer_length), 0,
                             &again) == 0)
        GY_Done_Face(again);
      _canvas_type1_subset_fini(&type1);
    } else {
      if (_canvas_type1_fallback_init_hex(&type1, "Fuzz", &subset) == CANVAS_STATUS_SUCCESS)
        _canvas_type1_fallback_fini(&type1);
      canvas_type2_charstrings_t type2 = {};
      if (_canvas_type2_charstrings_init(&type2, &subset) == CANVAS_STATUS_SUCCESS)
        _canvas_type2_charstrings_fini(&type2);
    }
  }
  canvas_scaled_font_destroy(scaled);
  canvas_font_options_destroy(options);
  return 0;
}
