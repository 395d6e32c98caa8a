// Threads: PNG writing and reading and groups on contexts of their own in parallel, and one surface written
// by several threads at once (writing only reads it). Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "canvas.h"

namespace {

// Each call adds its piece at the end, so the pieces form the file in the order they were written.
// Every writer passes a vector of its own, so no lock is needed.
canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  auto *out = static_cast<std::vector<unsigned char> *>(closure);
  out->insert(out->end(), data, data + length);
  return CANVAS_STATUS_SUCCESS;
}

// A read position over a vector it does not own. `at` stays at or below the vector's size, so the
// subtraction in take cannot wrap.
struct source {
  const std::vector<unsigned char> *data;
  size_t at;
};

canvas_status_t take(void *closure, unsigned char *data, unsigned int length) {
  auto *in = static_cast<source *>(closure);
  // A request is served whole or refused with `at` unmoved.
  if (length > in->data->size() - in->at) return CANVAS_STATUS_READ_ERROR;
  std::memcpy(data, in->data->data() + in->at, length);
  in->at += length;
  return CANVAS_STATUS_SUCCESS;
}

TEST(PngThreads, GroupsAndPngRoundTripsInParallel) {
  canvas_surface_t *shared = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 64, 64);
  canvas_context_t *setup = canvas_create(shared);
  canvas_set_source_rgba(setup, 0.3, 0.6, 0.9, 0.8);
  canvas_paint(setup);
  // Painting ends before any thread starts; from here on the shared surface is only read.
  canvas_destroy(setup);

  constexpr int threads = 6;
  // Sized before the threads start, so the outer vector does not move while they hold references
  // to its slots.
  std::vector<std::vector<unsigned char>> shared_files(threads);
  std::vector<char> ok(threads, 0);  // one byte each: no two threads share a word
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 48, 40);
      canvas_context_t *cr = canvas_create(s);
      canvas_push_group(cr);
      // The colour and the rectangle's position depend on t, so the threads draw different images:
      // t = 3 gives 0.5, 0.5, 0.5.
      canvas_set_source_rgb(cr, t / 6.0, 0.5, 1 - t / 6.0);
      canvas_rectangle(cr, t, 2, 30, 20);
      canvas_fill(cr);
      canvas_pop_group_to_source(cr);
      canvas_paint_with_alpha(cr, 0.75);
      std::vector<unsigned char> file;
      bool written = canvas_surface_write_to_png_stream(s, append, &file) == CANVAS_STATUS_SUCCESS;
      source in{&file, 0};
      canvas_surface_t *back = canvas_image_surface_create_from_png_stream(take, &in);
      // The status is tested first so that pixels are compared only after a successful read. The
      // 7680 bytes go as one block, which relies on rows of 48 * 4 = 192 bytes without padding.
      bool same = canvas_surface_status(back) == CANVAS_STATUS_SUCCESS &&
                  std::memcmp(canvas_image_surface_get_data(back), canvas_image_surface_get_data(s), 48 * 40 * 4) == 0;
      canvas_surface_destroy(back);
      bool shared_written = canvas_surface_write_to_png_stream(shared, append, &shared_files[t]) ==
                            CANVAS_STATUS_SUCCESS;
      ok[t] = written && same && shared_written && canvas_status(cr) == CANVAS_STATUS_SUCCESS;
      canvas_destroy(cr);
      canvas_surface_destroy(s);
    });
  // Joining makes the threads' writes to ok and shared_files visible here, and lets the shared
  // surface be destroyed below.
  for (auto &thread : pool) thread.join();
  for (int t = 0; t < threads; t++) {
    EXPECT_TRUE(ok[t]) << t;
    EXPECT_EQ(shared_files[t], shared_files[0]) << t;
  }
  canvas_surface_destroy(shared);
}

}  // namespace
