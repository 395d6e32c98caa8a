// A library and a memory face over a test-made Type 1 program, for the driver's tests.
#pragma once

#include <gtest/gtest.h>

#include "quillet.h"
#include "quillet_driver.h"
#include "support/t1_writer.h"

namespace t1_test {

struct TestFace {
  GY_Library *library = nullptr;
  Bytes bytes;
  GY_Face *face = nullptr;
  GY_Error error = 0;

  explicit TestFace(Bytes program, long index = 0) : bytes(std::move(program)) {
    EXPECT_EQ(GY_Init_Quillet(&library), 0);
    error = GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), index, &face);
  }
  explicit TestFace(const FontSpec &spec, long index = 0) : TestFace(make_font(spec), index) {}
  ~TestFace() {
    if (face) GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
  uint32_t glyph(const char *name) const { return GY_Get_Name_Index(face, name); }
};

// A font of .notdef and the glyphs given.
inline FontSpec glyph_font(std::vector<std::pair<std::string, Bytes>> glyphs, std::vector<Bytes> subrs = {}) {
  FontSpec spec;
  spec.glyphs.push_back({".notdef", Charstring().n(0).n(500).op(13).op(14).bytes});
  for (auto &g : glyphs) spec.glyphs.push_back(std::move(g));
  spec.subrs = std::move(subrs);
  return spec;
}

}  // namespace t1_test
