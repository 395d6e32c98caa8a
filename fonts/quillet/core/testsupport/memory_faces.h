// A library with the default modules over a counting allocator, which opens faces from bytes it keeps for
// as long as the faces may read them, and must get all its memory back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "quillet.h"
#include "test_memory.h"

namespace quillet_test {

struct MemoryLibrary {
  TestMemory memory;
  GY_Library *library = nullptr;
  std::list<std::vector<uint8_t>> files;
  MemoryLibrary() {
    EXPECT_EQ(GY_New_Library(memory.get(), &library), 0);
    GY_Add_Default_Modules(library);
  }
  ~MemoryLibrary() {
    GY_Done_Library(library);
    EXPECT_TRUE(memory.live.empty());
  }
  GY_Error open(const std::vector<uint8_t> &bytes, GY_Face **face) {
    const std::vector<uint8_t> &kept = files.emplace_back(bytes);
    return GY_New_Memory_Face(library, kept.data(), static_cast<long>(kept.size()), 0, face);
  }
  GY_Error open(const std::string &text, GY_Face **face) {
    return open(std::vector<uint8_t>(text.begin(), text.end()), face);
  }
};

// Every byte of a font flipped in turn (all bits, then the top one): each copy that still opens loads
// every glyph and walks its character maps, and every copy gives all its memory back.
inline void expect_flipped_bytes_handled(const std::vector<uint8_t> &font) {
  for (size_t i = 0; i < font.size(); ++i)
    for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x80)}) {
      std::vector<uint8_t> copy = font;
      copy[i] ^= mask;
      MemoryLibrary lib;
      GY_Face *face;
      if (lib.open(copy, &face)) continue;
      for (int32_t g = 0; g < face->num_glyphs && g < 512; ++g) GY_Load_Glyph(face, uint32_t(g), 0);
      for (int32_t m = 0; m < face->num_charmaps; ++m) {
        if (GY_Set_Charmap(face, face->charmaps[m])) continue;
        uint32_t glyph, n = 0;
        for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph && n < 4096;
             code = GY_Get_Next_Char(face, code, &glyph), ++n)
          EXPECT_EQ(GY_Get_Char_Index(face, code), glyph) << "byte " << i;
      }
      GY_Done_Face(face);
    }
}

}  // namespace quillet_test
