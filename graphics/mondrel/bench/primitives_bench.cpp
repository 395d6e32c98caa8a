// Throughput of the main fetch paths, gradient scanlines and trapezoid rasterisation, and the cost of region
// union and intersection of 1,000-box regions.
#include <vector>

#include "mondrel-private.h"
#include "suite_bench.h"

namespace {

// Both the side of the source image and the length of a fetched row, so the pixel buffer made in
// main must hold kSize * kSize words.
constexpr int kSize = 1024;
constexpr int kRows = 64;

double mpixels_per_second(double pixels, double seconds) { return pixels / seconds / 1e6; }

// The pixels stay the caller's; the image made over them here is released before returning, so one
// buffer serves all the calls.
void bench_fetch(const char *name, mondrel_filter_t filter, double scale, std::vector<uint32_t> &pixels) {
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, kSize, kSize, pixels.data(), kSize * 4);
  // The matrix entries are 16.16: a scale of 0.5 stores 131072 (2.0), 2 stores 32768 (0.5), and
  // 1.5 stores 43690, cut down from 43690.67 by the cast.
  mondrel_transform t;
  // Shown at `scale`, so the destination-to-source matrix holds its inverse.
  mondrel_transform_init_scale(&t, static_cast<mondrel_fixed_t>(65536 / scale),
                               static_cast<mondrel_fixed_t>(65536 / scale));
  mondrel_image_set_transform(img, &t);
  mondrel_image_set_filter(img, filter, nullptr, 0);
  // The scanline getter is called directly rather than through a composite, so validation is done
  // by hand, after the last setter and before the first fetch.
  _mondrel_image_validate(img);
  std::vector<uint32_t> row(kSize);
  double s = suite_bench::seconds_per_call([&] {
    for (int y = 0; y < kRows; ++y) _mondrel_image_get_scanline_32(img, 0, y * 7, kSize, row.data(), nullptr, 0);
    suite_bench::keep(row[kSize / 2]);
  });
  suite_bench::report(name, mpixels_per_second(double(kSize) * kRows, s), "Mpixel/s");
  mondrel_image_unref(img);
}

// Takes over the caller's reference and drops it at the end, so the image can be created inside
// the call and must not be used afterwards.
void bench_gradient(const char *name, mondrel_image_t *img) {
  // The linear gradient spans 300 pixels across and the row is 1024 long, so most of the row lies
  // past its end and exercises the repeat.
  mondrel_image_set_repeat(img, MONDREL_REPEAT_REFLECT);
  _mondrel_image_validate(img);
  _mondrel_image_classify(img, 0, 0, kSize, kRows);
  std::vector<uint32_t> row(kSize);
  double s = suite_bench::seconds_per_call([&] {
    for (int y = 0; y < kRows; ++y) _mondrel_image_get_scanline_32(img, 0, y, kSize, row.data(), nullptr, 0);
    suite_bench::keep(row[kSize / 2]);
  });
  suite_bench::report(name, mpixels_per_second(double(kSize) * kRows, s), "Mpixel/s");
  mondrel_image_unref(img);
}

void bench_trapezoids() {
  constexpr int kW = 512, kH = 512, kTraps = 64;
  // An a8 pixel is one byte and kW is a multiple of 4, so the stride is exactly kW bytes and the
  // buffer needs kW / 4 * kH words.
  std::vector<uint32_t> mem(kW / 4 * kH);
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8, kW, kH, mem.data(), kW);
  std::vector<mondrel_trapezoid_t> traps;
  double area = 0;
  for (int i = 0; i < kTraps; ++i) {
    // Stacks 64 bands of 8 lines, shifted into 16.16, which fill the 512 lines exactly without
    // overlap.
    int32_t top = (i * 8) << 16, bottom = top + (8 << 16);
    // Both sides slope inwards but never cross: in the last band, i = 63, the bottom edge still
    // runs from 229 to 326.
    mondrel_trapezoid_t t = {top,
                             bottom,
                             {{(i * 3) << 16, top}, {(i * 3 + 40) << 16, bottom}},
                             {{(kW - i * 2) << 16, top}, {(kW - i * 2 - 60) << 16, bottom}}};
    traps.push_back(t);
    // Height times mean width, taken from the middle of each sloping side: for i = 0 that is 8 *
    // (482 - 20) = 3696 pixels. The rate therefore counts covered pixels, not the whole mask.
    area += 8.0 * ((kW - i * 2 - 30) - (i * 3 + 20));
  }
  // The mask is not cleared between calls, so each call adds to what the last one left.
  double s = suite_bench::seconds_per_call([&] {
    mondrel_add_trapezoids(img, 0, 0, kTraps, traps.data());
    suite_bench::keep(mem[kW]);
  });
  suite_bench::report("mondrel trapezoids into a8", mpixels_per_second(area, s), "Mpixel/s");
  mondrel_image_unref(img);
}

// A region of about 1,000 boxes: a checkerboard of 32 x 32 squares.
void checkerboard(mondrel_region32_t *r, int offset) {
  // Half of the 1024 cells give 512 squares of 8 x 8 on a pitch of 10; the gaps of 2 keep them
  // from being merged.
  std::vector<mondrel_box32_t> boxes;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x + y) % 2 == 0)
        boxes.push_back({x * 10 + offset, y * 10 + offset, x * 10 + offset + 8, y * 10 + offset + 8});
  // Brings the total to 512 + 488 = 1000. These small boxes start at y = 400, below the squares,
  // and ignore the offset, so both operands share them.
  for (int i = 0; i < 488; ++i) boxes.push_back({i * 4, 400 + (i % 7) * 3, i * 4 + 2, 401 + (i % 7) * 3});
  mondrel_region32_init_rects(r, boxes.data(), static_cast<int>(boxes.size()));
}

void bench_regions() {
  mondrel_region32_t a, b, out;
  checkerboard(&a, 0);
  // A shift of 5 makes squares of the two operands overlap in part: 0 to 8 meets 5 to 13, so union
  // and intersection both have to split boxes.
  checkerboard(&b, 5);
  // The output must be initialised once before the first operation; after that each timed call
  // replaces its former content.
  mondrel_region32_init(&out);
  double su = suite_bench::seconds_per_call([&] { mondrel_region32_union(&out, &a, &b); });
  suite_bench::report("mondrel region union of 1000-box regions", su * 1e6, "us");
  double si = suite_bench::seconds_per_call([&] { mondrel_region32_intersect(&out, &a, &b); });
  suite_bench::report("mondrel region intersect of 1000-box regions", si * 1e6, "us");
  // Prints the real box count, which shows whether the operand still has the size named in the two
  // titles above.
  suite_bench::report("mondrel region operand boxes", mondrel_region32_n_rects(&a), "boxes");
  mondrel_region32_fini(&a);
  mondrel_region32_fini(&b);
  mondrel_region32_fini(&out);
}

}  // namespace

int main() {
  std::vector<uint32_t> pixels(size_t{kSize} * kSize);
  uint32_t seed = 1;
  // A linear congruential step on unsigned values, where wrapping at 32 bits is defined, so the
  // pixels are the same on each run.
  for (auto &p : pixels) p = seed = seed * 1664525u + 1013904223u;
  bench_fetch("mondrel bilinear fetch 8888 at 0.5x", MONDREL_FILTER_BILINEAR, 0.5, pixels);
  bench_fetch("mondrel bilinear fetch 8888 at 1.5x", MONDREL_FILTER_BILINEAR, 1.5, pixels);
  bench_fetch("mondrel bilinear fetch 8888 at 2x", MONDREL_FILTER_BILINEAR, 2.0, pixels);
  bench_fetch("mondrel nearest fetch 8888 at 1.5x", MONDREL_FILTER_NEAREST, 1.5, pixels);

  const mondrel_gradient_stop_t stops[] = {
      {0, {0xffff, 0, 0, 0xffff}}, {0x8000, {0, 0xffff, 0, 0x8000}}, {0x10000, {0, 0, 0xffff, 0xffff}}};
  mondrel_point_fixed_t p1 = {0, 0}, p2 = {300 << 16, 40 << 16};
  bench_gradient("mondrel linear gradient scanline", mondrel_image_create_linear_gradient(&p1, &p2, stops, 3));
  // The inner circle lies well within the outer one: the centres are about 61 apart and the radii
  // are 10 and 300.
  mondrel_point_fixed_t c1 = {200 << 16, 30 << 16}, c2 = {260 << 16, 40 << 16};
  bench_gradient("mondrel radial gradient scanline",
                 mondrel_image_create_radial_gradient(&c1, &c2, 10 << 16, 300 << 16, stops, 3));
  bench_trapezoids();
  bench_regions();
  return 0;
}
