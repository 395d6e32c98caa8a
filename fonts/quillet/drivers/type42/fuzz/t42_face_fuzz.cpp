// Type 42 fonts from the fuzzer: open the wrapper and its inner TrueType face, walk the character maps and
// load the glyphs unscaled and scaled.
#include <cstdint>

#include "fuzz_support.h"
#include "quillet_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 1, [](GY_Face *face) {
    quillet_test::check_charmap_walks(face);
    GY_Set_Pixel_Sizes(face, 0, 16);
    int32_t glyphs = face->num_glyphs < 256 ? face->num_glyphs : 256;
    for (int32_t g = 0; g < glyphs; ++g) {
      GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE);
      GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_HINTING);
      char name[64];
      GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name);
    }
    GY_Get_Name_Index(face, "A");
  });
  return 0;
}
