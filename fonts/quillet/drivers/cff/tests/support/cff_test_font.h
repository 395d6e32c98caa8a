// A bare CFF font written by the test-side writer and opened from memory in a library of its own.
#pragma once

#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_driver.h"
#include "support/cff_writer.h"

namespace cff_test {

struct TestFont {
  Bytes bytes;
  GY_Library *library = nullptr;
  GY_Face *face = nullptr;
  GY_Error open_error;

  explicit TestFont(const FontSpec &spec, long face_index = 0) : bytes(build_font(spec)) {
    GY_Init_Quillet(&library);
    open_error = GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), face_index, &face);
  }
  ~TestFont() { GY_Done_Quillet(library); }
  TestFont(const TestFont &) = delete;
  TestFont &operator=(const TestFont &) = delete;

  GY_Error load(uint32_t glyph, int32_t flags = GY_LOAD_NO_SCALE) { return GY_Load_Glyph(face, glyph, flags); }

  // The loaded outline as "x,y" per point, "~" after control points, "|" after a contour's end.
  std::string points() const {
    std::string out;
    const GY_Outline &o = face->glyph->outline;
    int contour = 0;
    for (int i = 0; i < o.n_points; ++i) {
      if (!out.empty()) out += ' ';
      out += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y);
      if (o.tags[i] != GY_CURVE_TAG_ON) out += '~';
      if (contour < o.n_contours && o.contours[contour] == i) out += '|', ++contour;
    }
    return out;
  }
};

// A font of .notdef and the given glyphs, with default width 500 and nominal width 100.
inline FontSpec glyph_font(const std::vector<std::string> &glyphs) {
  FontSpec spec;
  spec.charstrings.push_back(charstring("endchar"));
  for (const std::string &g : glyphs) spec.charstrings.push_back(charstring(g));
  spec.private_extra = dict_int(500);
  spec.private_extra.push_back(20);
  Bytes nominal = dict_int(100);
  spec.private_extra.insert(spec.private_extra.end(), nominal.begin(), nominal.end());
  spec.private_extra.push_back(21);
  return spec;
}

}  // namespace cff_test
