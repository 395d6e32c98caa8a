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

}  // namespace quillet_test
