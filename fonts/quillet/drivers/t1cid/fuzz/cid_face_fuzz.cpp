// CID-keyed Type 1 fonts from the fuzzer: open, load the first glyphs unscaled, scaled and as subglyphs, and
// ask the CID and PostScript services.
#include <cstdint>

#include "fuzz_support.h"
#include "quillet_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 1, [](GY_Face *face) {
    GY_Set_Pixel_Sizes(face, 0, 16);
    int32_t glyphs = face->num_glyphs < 256 ? face->num_glyphs : 256;
    for (int32_t g = 0; g < glyphs; ++g)
      for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING, GY_LOAD_NO_RECURSE})
        GY_Load_Glyph(face, uint32_t(g), flags);
    const char *registry, *ordering;
    int32_t supplement;
    GY_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement);
    PsFontInfo info;
    GY_Get_PS_Font_Info(face, &info);
    GY_Get_Postscript_Name(face);
  });
  return 0;
}
