// Win32 text from many threads at once: the threads share the scaled fonts of one face, each font's DC and
// GDI font used under the font's own lock, and each thread's pictures equal a lone run's.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/win32_fonts.h"

namespace {

using namespace win32_font_test;

const auto *const environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

// Text in a few sizes and turns, through masks onto an image and by ExtTextOutW onto an RGB24 DIB; the
// pixels summed up.
uint64_t draw(canvas_font_face_t *face, int seed) {
  uint64_t sum = 0;
  canvas_surface_t *targets[] = {canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 120, 90),
                                 canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 120, 90)};
  for (canvas_surface_t *target : targets) {
    canvas_context_t *cr = canvas_create(target);
    canvas_set_source_rgb(cr, 1, 1, 1);
    canvas_paint(cr);
    canvas_set_source_rgb(cr, 0, 0, 0);
    canvas_set_font_face(cr, face);
    for (int round = 0; round < 8; round++) {
      canvas_set_font_size(cr, 9 + (round + seed) % 4 * 3);
      canvas_identity_matrix(cr);
      canvas_translate(cr, 10, 12 + 10 * round);
      if (round % 3 == 2) canvas_rotate(cr, 0.2);
      canvas_move_to(cr, 0, 0);
      canvas_show_text(cr, "Sphinx of black quartz");
    }
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
    canvas_surface_t *image = canvas_win32_surface_get_image(target);
    if (image == nullptr) image = target;
    for (int y = 0; y < 90; y++)
      for (int x = 0; x < 120; x++) sum = sum * 31 + pixel(image, x, y);
    canvas_surface_destroy(target);
  }
  return sum;
}

TEST(Win32Threads, TextInSharedFontsDrawsAsAlone) {
  SKIP_WITHOUT_DEJAVU();
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  constexpr int threads = 4;
  std::vector<uint64_t> alone(threads), together(threads);
  for (int t = 0; t < threads; t++) alone[t] = draw(face, t);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back([&, t] { together[t] = draw(face, t); });
  for (auto &thread : pool) thread.join();
  EXPECT_EQ(alone, together);
  canvas_font_face_destroy(face);
}

}  // namespace
