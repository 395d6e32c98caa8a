// A font file from memory: open every face of it (a few at most), then load every glyph unscaled, at a
// size in grey and in mono, and from its strikes; walk its character maps. Whatever the bytes, each call
// ends in a status and the library frees everything it took.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "quillet.h"

namespace {

constexpr int32_t kMaxGlyphs = 400;  // enough to reach every table's odd entries, few enough to stay fast
constexpr int kMaxFaces = 3;

void exercise(GY_Face *face) {
  int32_t glyphs = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_SCALE);
  if (face->face_flags & GY_FACE_FLAG_SCALABLE) {
    GY_Set_Pixel_Sizes(face, 0, 13);
    for (int32_t g = 0; g < glyphs; ++g) {
      GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_RENDER | GY_LOAD_NO_BITMAP);
      GY_Load_Glyph(face, static_cast<uint32_t>(g),
                    GY_LOAD_RENDER | GY_LOAD_MONOCHROME | GY_LOAD_TARGET(GY_RENDER_MODE_MONO));
    }
  }
  for (int32_t s = 0; s < face->num_fixed_sizes && s < 2; ++s) {
    if (GY_Select_Size(face, s)) continue;
    for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_RENDER);
  }
  quillet_test::check_charmap_walks(face);
  GY_Vector kerning;
  GY_Get_Kerning(face, 1, 2, GY_KERNING_DEFAULT, &kerning);
  GY_Get_Postscript_Name(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, kMaxFaces, exercise);
  return 0;
}
