// What the bitmap-font drivers' fuzz targets do with each face: load every glyph (a few hundred at most),
// ask the format's own records, size it to its strike and walk its character maps.
#pragma once

#include "fuzz_support.h"
#include "quillet.h"

namespace quillet_test {

inline void exercise_bitmap_face(GY_Face *face) {
  constexpr int32_t kMaxGlyphs = 400;
  int32_t glyphs = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (int32_t g = 0; g < glyphs; ++g) GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_DEFAULT);
  GY_BDF_Property prop;
  for (const char *name : {"FONT_ASCENT", "FAMILY_NAME", "POINT_SIZE", "CHARSET_REGISTRY", ""})
    GY_Get_BDF_Property(face, name, &prop);
  const char *encoding, *registry;
  GY_Get_BDF_Charset_ID(face, &encoding, &registry);
  GY_WinFNT_Header header;
  GY_Get_WinFNT_Header(face, &header);
  if (face->num_fixed_sizes > 0) GY_Select_Size(face, 0);
  GY_Set_Pixel_Sizes(face, 0, 13);
  check_charmap_walks(face);
}

}  // namespace quillet_test
