// A quillet face for the tests, over a font file or bytes in memory, with each glyph's unscaled outline and
// advance, so that an embedded or subset font can be compared glyph by glyph with its source.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillet.h"

namespace canvas_doc_test {

class quillet_face {
 public:
  explicit quillet_face(const std::vector<uint8_t> &memory) : bytes_(memory) {
    EXPECT_EQ(GY_Init_Quillet(&library_), 0);
    error_ = GY_New_Memory_Face(library_, bytes_.data(), static_cast<long>(bytes_.size()), 0, &face_);
  }
  explicit quillet_face(const std::string &path) {
    EXPECT_EQ(GY_Init_Quillet(&library_), 0);
    error_ = GY_New_Face(library_, path.c_str(), 0, &face_);
  }
  ~quillet_face() {
    if (face_ != nullptr) GY_Done_Face(face_);
    GY_Done_Quillet(library_);
  }
  quillet_face(const quillet_face &) = delete;
  quillet_face &operator=(const quillet_face &) = delete;
  bool ok() const { return error_ == 0 && face_ != nullptr; }
  GY_Face *get() const { return face_; }

  struct glyph {
    std::vector<long> points;
    std::vector<int> tags, contours;
    long advance = 0;
    bool loaded = false;
    bool operator==(const glyph &) const = default;
  };
  glyph load(uint32_t index) const {
    glyph g;
    if (GY_Load_Glyph(face_, index, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING) != 0) return g;
    const GY_Outline &o = face_->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      g.points.push_back(o.points[i].x);
      g.points.push_back(o.points[i].y);
      g.tags.push_back(GY_CURVE_TAG(o.tags[i]));
    }
    for (int i = 0; i < o.n_contours; ++i) g.contours.push_back(o.contours[i]);
    g.advance = face_->glyph->metrics.horiAdvance;
    g.loaded = true;
    return g;
  }

 private:
  std::vector<uint8_t> bytes_;
  GY_Library *library_ = nullptr;
  GY_Face *face_ = nullptr;
  int error_ = -1;
};

}  // namespace canvas_doc_test
