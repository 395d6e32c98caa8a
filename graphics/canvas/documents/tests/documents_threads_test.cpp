// Two documents drawn at once from two threads with one shared font: glyphs are measured by the analysis
// and rendered into fallback images on both threads, and each thread's page equals a lone run's.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "meta_surface.h"
#include "support/journal_surface.h"

namespace {

// A page of glyph runs and boxes whose text the back end cannot draw, so it lands in fallback images.
std::vector<unsigned char> draw_page(canvas_scaled_font_t *font, int seed) {
  std::vector<std::string> log;
  canvas_test::journal_surface_t *target = nullptr;
  canvas_surface_t *document = canvas_test::journal_document_create(&log, 120, 80, &target);
  canvas_test::journal_surface_mirror(target);
  target->fine_grained = seed % 2 == 0;
  target->answers[canvas_test::JOURNAL_GLYPHS] = CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_surface_set_fallback_resolution(document, 144, 144);
  canvas_context_t *cr = canvas_create(document);
  canvas_set_scaled_font(cr, font);
  for (int run = 0; run < 40; run++) {
    canvas_set_source_rgb(cr, run % 3 / 2.0, run % 5 / 4.0, 0.5);
    canvas_rectangle(cr, run * 3 % 110, run * 7 % 70, 6, 4);
    canvas_fill(cr);
    canvas_glyph_t glyphs[4];
    for (int g = 0; g < 4; g++)
      glyphs[g] = {static_cast<unsigned long>(run + g), 5.0 + g * 11 + run % 20, 15.0 + run % 60};
    canvas_show_glyphs(cr, glyphs, 4);
  }
  canvas_surface_show_page(document);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_surface_status(document), CANVAS_STATUS_SUCCESS);
  canvas_surface_flush(target->image);
  const unsigned char *data = canvas_image_surface_get_data(target->image);
  std::vector<unsigned char> pixels(data, data + canvas_image_surface_get_stride(target->image) * 80);
  canvas_destroy(cr);
  canvas_surface_destroy(document);
  return pixels;
}

TEST(DocumentThreads, TwoDocumentsShareOneFont) {
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_matrix_t font_matrix, ctm;
  canvas_matrix_init_scale(&font_matrix, 9, 9);
  canvas_matrix_init_identity(&ctm);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  ASSERT_EQ(canvas_scaled_font_status(font), CANVAS_STATUS_SUCCESS);
  const std::vector<unsigned char> alone[2] = {draw_page(font, 0), draw_page(font, 1)};
  // A font of another face drawing the same glyphs, so that the threads fill its glyph cache together.
  canvas_font_face_t *other_face = canvas_test::box_font_face_create();
  canvas_scaled_font_t *shared = canvas_scaled_font_create(other_face, &font_matrix, &ctm, options);
  canvas_scaled_font_destroy(font);
  std::vector<unsigned char> results[2][6];
  std::thread threads[2];
  for (int t = 0; t < 2; t++)
    threads[t] = std::thread([&, t] {
      for (auto &result : results[t]) result = draw_page(shared, t);
    });
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < 2; t++)
    for (const auto &result : results[t]) EXPECT_EQ(result, alone[t]) << "thread " << t;
  canvas_scaled_font_destroy(shared);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(other_face);
  canvas_font_face_destroy(face);
}

TEST(DocumentThreads, ThreadsMeasureOneRecordingAtOnce) {
  canvas_surface_t *recording = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, -1, -1);
  canvas_context_t *cr = canvas_create(recording);
  for (int i = 0; i < 50; i++) {
    canvas_rectangle(cr, i, 2 * i, 10, 10);
    canvas_fill(cr);
  }
  canvas_destroy(cr);
  canvas_box_t boxes[2][20];
  std::thread threads[2];
  for (int t = 0; t < 2; t++)
    threads[t] = std::thread([&, t] {
      for (canvas_box_t &box : boxes[t]) EXPECT_EQ(_canvas_meta_surface_get_ink_extents(recording, &box), 0);
    });
  for (auto &thread : threads) thread.join();
  for (const auto &run : boxes)
    for (const canvas_box_t &box : run) {
      EXPECT_EQ(_canvas_fixed_to_double(box.p2.x), 59);
      EXPECT_EQ(_canvas_fixed_to_double(box.p2.y), 108);
    }
  // Measuring leaves the commands as they were recorded.
  EXPECT_EQ(_canvas_meta_surface_command(recording, 0)->header.region, CANVAS_REPLAY_REGION_ALL);
  canvas_surface_destroy(recording);
}

}  // namespace
