// Threads: fills tessellated in parallel share no state (the skip lists draw their levels per thread), a
// surface's references and latched status may be handed between threads, and contexts draw in parallel
// (patterns, clips and strokes included) exactly what one thread draws alone, while a shared source surface
// and pattern are referenced from every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "bentley_ottmann.h"
#include "context.h"
#include "image_surface.h"

namespace {

// A scene touching every drawing road: gradient paint, a clipped fill, a shared surface source, a stroke.
std::vector<uint32_t> draw_scene(canvas_surface_t *shared_source, canvas_pattern_t *shared_gradient) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 48, 48);
  canvas_context_t *cr = canvas_create(s);
  canvas_set_source(cr, shared_gradient);
  canvas_paint(cr);
  // The save and restore bracket both the clip and the shared surface source, so the dashed stroke
  // below is drawn unclipped.
  canvas_save(cr);
  canvas_move_to(cr, 24, 2);
  canvas_curve_to(cr, 50, 10, 40, 50, 4, 40);
  canvas_close_path(cr);
  canvas_clip(cr);
  canvas_set_source_surface(cr, shared_source, 10, 10);
  canvas_rectangle(cr, 0, 0, 48, 48);
  canvas_fill(cr);
  canvas_restore(cr);
  const double dashes[] = {3, 1};
  // The pattern repeats every 4 units and starts 0.5 in, so the first dash has 2.5 of its 3 units
  // left.
  canvas_set_dash(cr, dashes, 2, 0.5);
  canvas_set_line_width(cr, 2.5);
  canvas_set_source_rgba(cr, 0, 0, 1, 0.7);
  canvas_move_to(cr, 2, 46);
  canvas_line_to(cr, 30, 20);
  canvas_line_to(cr, 46, 44);
  canvas_stroke(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  const auto *data = reinterpret_cast<const uint32_t *>(canvas_image_surface_get_data(s));
  // Copies the rows as one run of 48 × 48 words, which needs a stride of exactly 48 × 4 = 192
  // bytes. The copy must come before the surface that owns the data is destroyed.
  std::vector<uint32_t> pixels(data, data + 48 * 48);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
  return pixels;
}

// One drawing made before any thread starts is the reference. Four threads then repeat it eight
// times each on surfaces of their own, sharing just the source and gradient, which are complete by
// then.
TEST(Threads, ContextsDrawInParallelAsAlone) {
  canvas_surface_t *source = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 16, 16);
  auto *px = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(source));
  // The width is even, so odd i always falls in an odd column: opaque green columns alternate with
  // half-transparent red ones, whose red is premultiplied (0x80 at alpha 0x80).
  for (int i = 0; i < 16 * 16; i++) px[i] = (i & 1) ? 0xff00ff00u : 0x80800000u;
  canvas_pattern_t *gradient = canvas_pattern_create_radial(24, 24, 2, 24, 24, 30);
  canvas_pattern_add_color_stop_rgb(gradient, 0, 1, 1, 0);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0.5, 1, 0.5);
  const std::vector<uint32_t> alone = draw_scene(source, gradient);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 8; i++)
        if (draw_scene(source, gradient) != alone) mismatches++;
    });
  // The threads hold the locals by reference, so they must be joined before the count is read and
  // the shared pattern and surface are released.
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  canvas_pattern_destroy(gradient);
  canvas_surface_destroy(source);
}

// Builds a closed star on a circle of radius 90 about (100, 100) and returns how many trapezoids
// its even-odd fill gives. Path and trapezoids are local, so concurrent calls share nothing
// through them.
int tessellate_star(int points, int step) {
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  for (int i = 0; i < points; i++) {
    // The remainder is taken in integers before the division. With 31 points and step 12 the
    // vertices run 0, 12, 24, 5 (36 % 31), and so on, meeting each one once because 12 and 31 have
    // no common factor.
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
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int k = 0; k < 20; k++)
        if (tessellate_star(31, 12) != expected) mismatches++;
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Each reference is paired with a destroy, so the creating reference keeps the surface alive
// throughout and the count ends at 1.
TEST(Threads, SurfaceReferencesAndErrorsAcrossThreads) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([s, t] {
      for (int k = 0; k < 1000; k++) canvas_surface_destroy(canvas_surface_reference(s));
      _canvas_surface_set_error(s, t % 2 ? CANVAS_STATUS_WRITE_ERROR : CANVAS_STATUS_READ_ERROR);
      _canvas_mutex_lock(&_canvas_font_face_mutex);
      _canvas_mutex_unlock(&_canvas_font_face_mutex);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(canvas_surface_get_reference_count(s), 1u);
  canvas_status_t status = canvas_surface_status(s);
  // Odd threads set the write error and even ones the read error; scheduling decides which is
  // kept, so either passes.
  EXPECT_TRUE(status == CANVAS_STATUS_WRITE_ERROR || status == CANVAS_STATUS_READ_ERROR);
  canvas_surface_destroy(s);
}

}  // namespace
