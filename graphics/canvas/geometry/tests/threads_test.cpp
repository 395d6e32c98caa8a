// Threads: fills tessellated in parallel share no state (the skip lists draw their levels per thread), and a
// surface's references and latched status may be handed between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "canvas-bentley-ottmann.h"
#include "canvas-image-surface.h"

namespace {

// Runs the polygon sweep and surface reference counting from four threads at once and compares the
// outcome with a single-threaded expectation. The helper builds a self-crossing star, fills it
// even-odd and returns the trapezoid count, so the fill test compares counts and not geometry.
// Results are read after the joins.
int tessellate_star(int points, int step) {
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  for (int i = 0; i < points; i++) {
    // Multiplication binds first: with 31 points and step 12, i = 3 gives 36 % 31 = 5. The two
    // share no factor, so the walk visits each vertex once.
    double a = 2 * M_PI * (i * step % points) / points;
    canvas_fixed_t x = _canvas_fixed_from_double(100 + 90 * std::cos(a));
    canvas_fixed_t y = _canvas_fixed_from_double(100 + 90 * std::sin(a));
    if (i == 0) _canvas_path_fixed_move_to(&path, x, y);
    else _canvas_path_fixed_line_to(&path, x, y);
  }
  _canvas_path_fixed_close_path(&path);
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  EXPECT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_EVEN_ODD, 0.1, &traps), CANVAS_STATUS_SUCCESS);
  int n = traps.num_traps;
  _canvas_traps_fini(&traps);
  _canvas_path_fixed_fini(&path);
  return n;
}

TEST(Threads, ParallelFillsGiveTheSameTrapezoids) {
  const int expected = tessellate_star(31, 12);
  std::vector<std::thread> threads;
  // Atomic because several workers may increment it at once.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int k = 0; k < 20; k++)
        if (tessellate_star(31, 12) != expected) mismatches++;
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(Threads, SurfaceReferencesAndErrorsAcrossThreads) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([s, t] {
      for (int k = 0; k < 1000; k++) canvas_surface_destroy(canvas_surface_reference(s));
      // Threads 0 and 2 report a read error, 1 and 3 a write error; which one sticks depends on
      // timing, so the check below accepts either.
      _canvas_surface_set_error(s, t % 2 ? CANVAS_STATUS_WRITE_ERROR : CANVAS_STATUS_READ_ERROR);
      _canvas_mutex_lock(&_canvas_font_face_mutex);
      _canvas_mutex_unlock(&_canvas_font_face_mutex);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(canvas_surface_get_reference_count(s), 1u);
  canvas_status_t status = canvas_surface_status(s);
  EXPECT_TRUE(status == CANVAS_STATUS_WRITE_ERROR || status == CANVAS_STATUS_READ_ERROR);
  canvas_surface_destroy(s);
}

}  // namespace
