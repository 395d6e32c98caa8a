// For the fuzz targets: a library over a counting allocator that opens every face of the input (a few at
// most) for the target's own checks and must give all its memory back, and a walk of every character map
// in which each code's lookup agrees with the walk.
#pragma once

#include <cstdlib>

#include "quillet.h"
#include "test_memory.h"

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

template <class F> void fuzz_each_face(const uint8_t *data, size_t size, int max_faces, F &&exercise) {
  TestMemory memory;
  GY_Library *library;
  if (GY_New_Library(memory.get(), &library)) std::abort();
  GY_Add_Default_Modules(library);
  GY_Face *face;
  int32_t faces = 1;
  for (int32_t index = 0; index < faces && index < max_faces; ++index) {
    if (GY_New_Memory_Face(library, data, static_cast<long>(size), index, &face)) break;
    faces = face->num_faces;
    exercise(face);
    GY_Done_Face(face);
  }
  GY_Done_Library(library);
  if (!memory.live.empty()) std::abort();
}

}  // namespace quillet_test
