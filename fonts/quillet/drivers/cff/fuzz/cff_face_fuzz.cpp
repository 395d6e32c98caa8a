// A CFF font from memory, bare or in an OpenType file or collection: open each face (a few at most), load
// every glyph unscaled, without recursion and rendered at a size, ask the names, CID data and PostScript
// information, and walk the character maps. Whatever the bytes, each call ends in a status and the library
// frees everything it took.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "quillet.h"
#include "quillet_driver.h"

namespace {

constexpr int32_t kMaxGlyphs = 300;
constexpr int kMaxFaces = 3;

void exercise(GY_Face *face) {
  int32_t glyphs = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  char name[64];
  for (int32_t g = 0; g < glyphs; ++g) {
    GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_SCALE);
    GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_RECURSE);
    GY_Get_Glyph_Name(face, static_cast<uint32_t>(g), name, sizeof name);
    uint32_t cid;
    GY_Get_CID_From_Glyph_Index(face, static_cast<uint32_t>(g), &cid);
  }
  GY_Set_Pixel_Sizes(face, 0, 13);
  for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_RENDER);
  GY_Fixed advances[8];
  if (face->num_glyphs >= 8) GY_Get_Advances(face, 0, 8, GY_LOAD_NO_SCALE, advances);
  quillet_test::check_charmap_walks(face);
  PsFontInfo info;
  GY_Get_PS_Font_Info(face, &info);
  const char *registry, *ordering;
  int32_t supplement;
  GY_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement);
  GY_Get_Name_Index(face, "A");
  GY_Get_Postscript_Name(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, kMaxFaces, exercise);
  return 0;
}
