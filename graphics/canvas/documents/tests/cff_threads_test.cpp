// Two threads subsetting one shared font at once, an OpenType font through its tables and a bare CFF font
// through its face's file: each subset equals the one a lone run writes.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "font_subsetters.h"
#include "support/cff_builder.h"
#include "support/document_fixtures.h"

namespace {

// Compares the bytes of repeated subsetting runs made alone with those made in parallel on one
// font. subsets_of maps glyphs into a collection of its own and hands subset_many to the foreach
// call, which gathers 20 results for each subset visited; expect_same_in_two_threads does this
// first in sequence, then on two threads. The bytes are copied out before fini, and null data
// becomes an empty string.
canvas_status_t subset_many(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *out = static_cast<std::vector<std::string> *>(closure);
  for (int i = 0; i < 20; ++i) {
    canvas_cff_subset_t cff = {};
    EXPECT_EQ(_canvas_cff_subset_init(&cff, "ThreadSubset", subset), CANVAS_STATUS_SUCCESS);
    out->push_back(cff.data != nullptr ? std::string(cff.data, cff.data_length) : std::string());
    _canvas_cff_subset_fini(&cff);
  }
  return CANVAS_STATUS_SUCCESS;
}

// The collection is created and destroyed within the call, so concurrent callers have only the
// font in common.
std::vector<std::string> subsets_of(canvas_scaled_font_t *font, const std::vector<unsigned long> &glyphs) {
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  for (unsigned long g : glyphs) {
    canvas_scaled_font_subsets_glyph_t mapped{};
    EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, font, g, nullptr, -1, &mapped), CANVAS_STATUS_SUCCESS);
  }
  std::vector<std::string> out;
  EXPECT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(subsets, subset_many, &out), CANVAS_STATUS_SUCCESS);
  _canvas_scaled_font_subsets_destroy(subsets);
  return out;
}

void expect_same_in_two_threads(canvas_scaled_font_t *font) {
  // The lists overlap in glyphs 2 and 3, so both threads ask the font for the same outlines.
  const std::vector<unsigned long> glyphs[2] = {{1, 2, 3}, {3, 2}};
  const std::vector<std::string> alone[2] = {subsets_of(font, glyphs[0]), subsets_of(font, glyphs[1])};
  // Without this, failed runs giving only empty strings would compare equal. A failure leaves just
  // this helper, so the caller's cleanup still runs.
  ASSERT_FALSE(alone[0].at(0).empty());
  std::vector<std::string> together[2];
  // Each thread writes its own element, so no lock is needed; the joins must come before the
  // comparisons read them.
  std::thread a([&] { together[0] = subsets_of(font, glyphs[0]); });
  std::thread b([&] { together[1] = subsets_of(font, glyphs[1]); });
  a.join();
  b.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

TEST(CffThreads, OneOpenTypeFontSubsetFromTwoThreads) {
  const std::string path = canvas_doc_test::font_path(
      "fonts-freefont-otf/usr/share/fonts/opentype/freefont/FreeSerif.otf");
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
  expect_same_in_two_threads(font);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

TEST(CffThreads, OneBareCffFontSubsetFromTwoThreads) {
  // Stays in scope until after the engine face built over its memory is done.
  const std::vector<uint8_t> bytes = canvas_doc_test::make_tiny_cff(true).cff;
  GY_Library *library = nullptr;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  GY_Face *gy = nullptr;
  ASSERT_EQ(GY_New_Memory_Face(library, bytes.data(), static_cast<long>(bytes.size()), 0, &gy), 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_gy_face(gy, 0);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
  expect_same_in_two_threads(font);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
  // Held-over fonts still point at the engine face: release them before it goes.
  canvas_debug_reset_static_data();
  GY_Done_Face(gy);
  GY_Done_Quillet(library);
}

}  // namespace
