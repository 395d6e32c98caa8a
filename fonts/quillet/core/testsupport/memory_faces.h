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

// Memory runs out at each allocation of an open in turn, for that one or for good: the open (open(library,
// face out)) succeeds or says memory ran out, never that the data is no font it reads, and the library
// gives back everything; the first wrong answer is reported with `what'.
template <class Open> void expect_open_out_of_memory_only(Open open, const std::string &what) {
  for (bool onwards : {false, true})
    for (long fail = 0;; ++fail) {
      TestMemory memory;
      GY_Library *library;
      ASSERT_EQ(GY_New_Library(memory.get(), &library), 0);
      GY_Add_Default_Modules(library);
      memory.fail_at = memory.allocations + fail;
      memory.fail_onwards = onwards;
      GY_Face *face = nullptr;
      GY_Error error = open(library, &face);
      bool failed = memory.allocations > memory.fail_at;
      bool right = failed ? error == GY_Err_Ok || error == GY_Err_Out_Of_Memory : error == GY_Err_Ok;
      GY_Done_Library(library);
      std::string at = what + ", allocation " + std::to_string(fail) + (onwards ? " onwards" : "");
      EXPECT_TRUE(right) << at << ": error " << error;
      EXPECT_TRUE(memory.live.empty()) << at;
      if (!failed || !right || !memory.live.empty()) break;
    }
}

inline void expect_open_out_of_memory_only(const std::vector<uint8_t> &font, long face_index, const std::string &what) {
  expect_open_out_of_memory_only(
      [&](GY_Library *library, GY_Face **face) {
        return GY_New_Memory_Face(library, font.data(), static_cast<long>(font.size()), face_index, face);
      },
      what);
}

}  // namespace quillet_test
