// PNG writing and reading of a 512x512 ARGB32 image (a gradient under translucent discs, so that filters and
// deflate have real work) through memory streams, in MB/s of pixels.
#include <cmath>
#include <cstring>
#include <vector>

#include "canvas.h"
#include "suite_bench.h"

namespace {

constexpr int side = 512;
// Decimal megabytes of raw pixels, 512 * 512 * 4 = 1048576 bytes or about 1.05 MB; dividing by the
// seconds of one call gives a rate that doesn't depend on the compressed size.
constexpr double pixel_megabytes = side * side * 4 / 1e6;

canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  auto *out = static_cast<std::vector<unsigned char> *>(closure);
  out->insert(out->end(), data, data + length);
  return CANVAS_STATUS_SUCCESS;
}

struct source {
  const std::vector<unsigned char> *data;
  size_t at;
};

canvas_status_t take(void *closure, unsigned char *data, unsigned int length) {
  auto *in = static_cast<source *>(closure);
  // The position moves only after this check, so it stays within the size and the subtraction
  // cannot wrap.
  if (length > in->data->size() - in->at) return CANVAS_STATUS_READ_ERROR;
  std::memcpy(data, in->data->data() + in->at, length);
  in->at += length;
  return CANVAS_STATUS_SUCCESS;
}

canvas_surface_t *picture() {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
  canvas_context_t *cr = canvas_create(s);
  canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, side, side);
  canvas_pattern_add_color_stop_rgba(g, 0, 0.1, 0.3, 0.8, 1);
  canvas_pattern_add_color_stop_rgba(g, 1, 0.9, 0.8, 0.2, 0.5);
  canvas_set_source(cr, g);
  canvas_pattern_destroy(g);
  canvas_paint(cr);
  for (int i = 0; i < 40; i++) {
    // Periods 3, 5 and 7 repeat together only after 105 steps, so the 40 discs all differ in
    // colour.
    canvas_set_source_rgba(cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0, 0.4);
    // The remainders scatter the centres over the image: disc 6 lies at (70, 366) with radius 26.
    canvas_arc(cr, (i * 97) % side, (i * 61) % side, 20 + i, 0, 2 * M_PI);
    canvas_fill(cr);
  }
  canvas_destroy(cr);
  return s;
}

}  // namespace

int main() {
  canvas_surface_t *s = picture();
  std::vector<unsigned char> file;
  // Room for the raw pixel size up front, and clear() keeps it, so vector growth hardly enters the
  // timing.
  file.reserve(side * side * 4);
  double write = suite_bench::seconds_per_call([&] {
    file.clear();
    canvas_surface_write_to_png_stream(s, append, &file);
  });
  suite_bench::report("canvas png write 512x512 argb32", pixel_megabytes / write, "MB/s");
  double read = suite_bench::seconds_per_call([&] {
    // Each call needs a fresh position; the bytes are those of the last timed write.
    source in{&file, 0};
    canvas_surface_destroy(canvas_image_surface_create_from_png_stream(take, &in));
  });
  suite_bench::report("canvas png read 512x512 argb32", pixel_megabytes / read, "MB/s");
  canvas_surface_destroy(s);
  return 0;
}
