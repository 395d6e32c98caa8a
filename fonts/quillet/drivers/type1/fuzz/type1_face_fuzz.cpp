// Type 1 programs from the fuzzer: open, walk the character maps, load every glyph unscaled, scaled and as
// subglyphs, read names and advances, and try the multiple-master calls.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "quillet_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 1, [](GY_Face *face) {
    quillet_test::check_charmap_walks(face);
    GY_Set_Pixel_Sizes(face, 0, 16);
    int32_t glyphs = face->num_glyphs < 512 ? face->num_glyphs : 512;
    for (int32_t g = 0; g < glyphs; ++g) {
      for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING, GY_LOAD_NO_RECURSE})
        GY_Load_Glyph(face, uint32_t(g), flags);
      char name[64];
      GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name);
    }
    GY_Fixed advances[16];
    GY_Get_Advances(face, 0, glyphs < 16 ? uint32_t(glyphs) : 16, GY_LOAD_NO_SCALE, advances);
    GY_Multi_Master mm;
    if (GY_Get_Multi_Master(face, &mm) == 0) {
      const long design[GY_MAX_MM_AXIS] = {300, 300, 300, 300};
      GY_Set_MM_Design_Coordinates(face, mm.num_axis, design);
      GY_MM_Var *var;
      if (GY_Get_MM_Var(face, &var) == 0) GY_Done_MM_Var(face, var);
      for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE);
    }
  });
  return 0;
}
