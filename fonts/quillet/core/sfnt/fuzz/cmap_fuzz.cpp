// A cmap table of any bytes inside a small valid font: every map of it must walk in increasing codes to
// glyphs below the glyph count, and each code's lookup must give what the walk gave.
#include <cstdint>
#include <cstdlib>

#include "quillet.h"
#include "sfnt_builder.h"
#include "test_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::Bytes cmap(data, data + size);
  quillet_test::TinyFontOptions options;
  options.cmap = &cmap;
  options.strike = false;
  quillet_test::Bytes font = quillet_test::tiny_font(options);
  TestMemory memory;
  GY_Library *library;
  if (GY_New_Library(memory.get(), &library)) std::abort();
  GY_Add_Default_Modules(library);
  GY_Face *face;
  if (GY_New_Memory_Face(library, font.data(), static_cast<long>(font.size()), 0, &face) == 0) {
    for (int32_t m = 0; m < face->num_charmaps; ++m) {
      if (GY_Set_Charmap(face, face->charmaps[m])) continue;
      GY_Get_CMap_Format(face->charmaps[m]);
      GY_Get_CMap_Language_ID(face->charmaps[m]);
      uint32_t glyph, n = 0, previous = 0;
      for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph && n < 70000;
           code = GY_Get_Next_Char(face, code, &glyph), ++n) {
        if ((n && code <= previous) || glyph >= static_cast<uint32_t>(face->num_glyphs)) std::abort();
        if (GY_Get_Char_Index(face, code) != glyph) std::abort();
        previous = code;
      }
      // codes taken from the input itself, including ones no walk reaches
      for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
        uint32_t code = uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 |
                        data[i + 3];
        if (GY_Get_Char_Index(face, code) >= static_cast<uint32_t>(face->num_glyphs)) std::abort();
        if (GY_Get_Char_Index(face, code & 0xFFFF) >= static_cast<uint32_t>(face->num_glyphs)) std::abort();
      }
    }
    GY_Done_Face(face);
  }
  GY_Done_Library(library);
  if (!memory.live.empty()) std::abort();
  return 0;
}
