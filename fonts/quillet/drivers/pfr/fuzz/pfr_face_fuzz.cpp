// A PFR font from memory, each of its logical fonts (a few at most) opened and every glyph loaded as an
// outline, unscaled, hinted and from its strikes, with the PFR calls and kerning of each glyph pair with
// glyph 1. Whatever the bytes, each call ends in a status and the library frees everything it took.
#include <cstdint>

#include "fuzz_support.h"

namespace {

void exercise_pfr_face(GY_Face *face) {
  constexpr int32_t kMaxGlyphs = 300;
  int32_t glyphs = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  uint32_t outline_resolution, metrics_resolution;
  GY_Fixed x_scale, y_scale;
  GY_Get_PFR_Metrics(face, &outline_resolution, &metrics_resolution, &x_scale, &y_scale);
  for (int32_t strike = -1; strike < face->num_fixed_sizes && strike < 3; ++strike) {
    if (strike < 0) GY_Set_Pixel_Sizes(face, 0, 16);
    else GY_Select_Size(face, strike);
    for (int32_t g = 0; g < glyphs; ++g) {
      uint32_t glyph = static_cast<uint32_t>(g);
      GY_Load_Glyph(face, glyph, GY_LOAD_NO_HINTING);
      if (strike < 0) {
        GY_Load_Glyph(face, glyph, GY_LOAD_DEFAULT);
        GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE);
      }
    }
  }
  for (int32_t g = 0; g < glyphs; ++g) {
    GY_Vector kerning;
    GY_Pos advance;
    GY_Get_PFR_Kerning(face, 1, static_cast<uint32_t>(g), &kerning);
    GY_Get_Kerning(face, static_cast<uint32_t>(g), 1, GY_KERNING_DEFAULT, &kerning);
    GY_Get_PFR_Advance(face, static_cast<uint32_t>(g), &advance);
  }
  quillet_test::check_charmap_walks(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 3, exercise_pfr_face);
  return 0;
}
