// PostScript documents into memory, the temporary file's copy included: pages of 10,000 filled paths of four
// curves each in random colours (pages per second), and pages of one 1,000 x 1,000 RGB image, whose pixels
// go out through LZW and ASCII85 (megabytes of RGB pixels per second).
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_ps.h"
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

}  // namespace

int main() {
  std::vector<double> n(paths_per_page * 15);
  uint64_t seed = 88172645463325252ull;
  for (double &v : n) v = static_cast<double>(next(seed) % 100000) / 100000.0;
  std::string bytes;
  const double path_seconds = suite_bench::seconds_per_call([&] {
    bytes.clear();
    canvas_surface_t *ps = canvas_ps_surface_create_for_stream(keep, &bytes, 595, 842);
    canvas_context_t *cr = canvas_create(ps);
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
    canvas_surface_destroy(ps);
  });
  suite_bench::report("canvas_ps_page_10k_paths", 1 / path_seconds, "pages/s");

  // Photograph-like noise over smooth ramps: neither trivially compressible nor random.
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, image_side, image_side);
  unsigned char *data = canvas_image_surface_get_data(image);
  const int stride = canvas_image_surface_get_stride(image);
  for (int y = 0; y < image_side; y++)
    for (int x = 0; x < image_side; x++) {
      const uint32_t noise = static_cast<uint32_t>(next(seed) & 0x070707);
      const uint32_t pixel = (static_cast<uint32_t>(x / 4) << 16 | static_cast<uint32_t>(y / 4) << 8 |
                              static_cast<uint32_t>((x + y) / 8)) +
                             noise;
      *reinterpret_cast<uint32_t *>(data + y * stride + 4 * x) = pixel;
    }
  canvas_surface_mark_dirty(image);
  const double image_seconds = suite_bench::seconds_per_call([&] {
    bytes.clear();
    canvas_surface_t *ps = canvas_ps_surface_create_for_stream(keep, &bytes, image_side, image_side);
    canvas_context_t *cr = canvas_create(ps);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
    canvas_destroy(cr);
    canvas_surface_destroy(ps);
  });
  canvas_surface_destroy(image);
  suite_bench::report("canvas_ps_image_1000x1000_rgb", 3.0 * image_side * image_side / 1e6 / image_seconds, "MB/s");
  return 0;
}
