// Whole SVG documents into memory: a page of 10,000 filled paths of four curves each in random colours
// (pages per second, the document assembled and written each time), and a 1,000 x 1,000 image painted as
// base64 PNG beside the PNG writer alone on the same image (megapixels per second each, and their ratio).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_svg.h"
#include "suite_bench.h"

namespace {

constexpr int paths_per_page = 10000;
constexpr int image_side = 1000;

// The document's bytes are kept, as a caller writing to memory would.
canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

uint64_t next(uint64_t &seed) {
  seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
  return seed;
}

// Smooth colour with some noise: a photograph's mix of runs and detail.
canvas_surface_t *photo() {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, image_side, image_side);
  unsigned char *data = canvas_image_surface_get_data(image);
  const int stride = canvas_image_surface_get_stride(image);
  uint64_t seed = 2463534242ull;
  for (int y = 0; y < image_side; y++)
    for (int x = 0; x < image_side; x++) {
      const uint32_t noise = static_cast<uint32_t>(next(seed) % 16);
      const uint32_t p = (x * 255 / image_side + noise) << 16 | (y * 255 / image_side) << 8 | ((x + y) / 8 % 256);
      std::memcpy(data + y * stride + 4 * x, &p, 4);
    }
  canvas_surface_mark_dirty(image);
  return image;
}

}  // namespace

int main() {
  std::vector<double> n(paths_per_page * 15);
  uint64_t seed = 88172645463325252ull;
  for (double &v : n) v = static_cast<double>(next(seed) % 100000) / 100000.0;
  std::string bytes;
  const double page_seconds = suite_bench::seconds_per_call([&] {
    bytes.clear();
    canvas_surface_t *svg = canvas_svg_surface_create_for_stream(keep, &bytes, 595, 842);
    canvas_context_t *cr = canvas_create(svg);
    for (int i = 0; i < paths_per_page; i++) {
      const double *p = &n[i * 15];
      canvas_set_source_rgb(cr, p[0], p[1], p[2]);
      canvas_move_to(cr, p[3] * 595, p[4] * 842);
      for (int c = 0; c < 4; c++)
        canvas_curve_to(cr, p[5 + c] * 595, p[6 + c] * 842, p[7 + c] * 595, p[8 + c] * 842, p[9 + c] * 595,
                        p[10 + c] * 842);
      canvas_close_path(cr);
      canvas_fill(cr);
    }
    canvas_destroy(cr);
    canvas_surface_destroy(svg);
  });
  suite_bench::report("canvas_svg_page_10k_paths", 1 / page_seconds, "pages/s");

  canvas_surface_t *image = photo();
  auto png_alone = [&] {
    bytes.clear();
    canvas_surface_write_to_png_stream(image, keep, &bytes);
  };
  auto svg_image = [&] {
    bytes.clear();
    canvas_surface_t *svg = canvas_svg_surface_create_for_stream(keep, &bytes, image_side, image_side);
    canvas_context_t *cr = canvas_create(svg);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
    canvas_destroy(cr);
    canvas_surface_destroy(svg);
  };
  // Taken in turns, so that a busy machine slows both alike; the best of each.
  double png_seconds = 1e300, svg_seconds = 1e300;
  for (int round = 0; round < 7; round++) {
    png_seconds = std::min(png_seconds, suite_bench::seconds_per_call(png_alone, 0.0, 1));
    svg_seconds = std::min(svg_seconds, suite_bench::seconds_per_call(svg_image, 0.0, 1));
  }
  canvas_surface_destroy(image);
  const double megapixels = image_side * image_side / 1e6;
  suite_bench::report("canvas_png_writer_1000x1000", megapixels / png_seconds, "Mpixel/s");
  suite_bench::report("canvas_svg_base64_png_1000x1000", megapixels / svg_seconds, "Mpixel/s");
  suite_bench::report("canvas_svg_base64_png_over_png_writer", svg_seconds / png_seconds, "x");
  return 0;
}
