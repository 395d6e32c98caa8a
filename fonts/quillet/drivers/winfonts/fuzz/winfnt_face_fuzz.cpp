// A Windows FNT resource or FON file from memory: open each face (a few at most), load every glyph (a few hundred at
// most), ask its header, size it to its strike and walk the character map. Whatever the
// bytes, each call ends in a status and the library frees everything it took.
#include <cstdint>

#include "fuzz_support.h"
#include "quillet.h"

namespace {

constexpr int32_t kMaxGlyphs = 400;

void exercise(GY_Face *face) {
  int32_t glyphs = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_DEFAULT);
  GY_WinFNT_Header header;
  GY_Get_WinFNT_Header(face, &header);
  if (face->num_fixed_sizes > 0) GY_Select_Size(face, 0);
  GY_Set_Pixel_Sizes(face, 0, 13);
  quillet_test::check_charmap_walks(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 4, exercise);
  return 0;
}
