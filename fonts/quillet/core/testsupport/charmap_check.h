// For the fuzz targets: every character map of a face walked, each code's lookup agreeing with the walk.
#pragma once

#include <cstdlib>

#include "quillet.h"

namespace quillet_test {

inline void check_charmap_walks(GY_Face *face, uint32_t max_codes = 4096) {
  for (int32_t m = 0; m < face->num_charmaps; ++m) {
    if (GY_Set_Charmap(face, face->charmaps[m])) continue;
    uint32_t glyph, n = 0;
    for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph && n < max_codes;
         code = GY_Get_Next_Char(face, code, &glyph), ++n)
      if (GY_Get_Char_Index(face, code) != glyph) std::abort();
  }
}

}  // namespace quillet_test
