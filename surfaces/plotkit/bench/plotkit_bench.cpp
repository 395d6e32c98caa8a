// Drawing, transformation and filter speed on one core: boxes, spans, polygons and anti-aliased lines on
// 32-bit surfaces, smoothed rotation and zoom of a 1024 x 1024 RGBA picture, and byte filters.
#include <cmath>
#include <string>
#include <vector>

#include "plotkit.h"
#include "suite_bench.h"

namespace {

SDL_Surface *rgba(int w, int h) {
  SDL_Surface *s = SDL_CreateRGBSurface(0, w, h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  for (int y = 0; y < h; ++y) {
    Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | Uint32(x * 3) << 16 | Uint32(y * 5) << 8 | Uint32(x ^ y);
  }
  return s;
}

void primitives() {
  SDL_Surface *hd = rgba(1920, 1080);
  const double hd_pixels = 1920.0 * 1080.0;
  suite_bench::report_throughput("plotkit boxColor opaque 1920x1080", hd_pixels * 4,
                                 [&] { boxColor(hd, 0, 0, 1919, 1079, 0x336699FF); });
  suite_bench::report(
      "plotkit boxColor translucent 1920x1080",
      hd_pixels / suite_bench::seconds_per_call([&] { boxColor(hd, 0, 0, 1919, 1079, 0x33669980); }) / 1e6, "Mpixel/s");
  // Spans over a 256 x 128 area (128 KiB, in the second-level cache), so the figure is the cost of a call:
  // 50 M spans a second store 12.8 GB/s, more than the memory takes.
  suite_bench::report("plotkit hlineColor opaque 64-pixel spans",
                      1024 / suite_bench::seconds_per_call([&] {
                        for (int i = 0; i < 1024; ++i)
                          hlineColor(hd, Sint16(i % 4 * 64), Sint16(i % 4 * 64 + 63), Sint16(i % 128), 0xFFFFFFFF);
                      }) / 1e6,
                      "M spans/s");
  SDL_Surface *square = rgba(1024, 1024);
  std::vector<Sint16> vx(1000), vy(1000);
  for (int i = 0; i < 1000; ++i) {
    const double r = i % 2 == 0 ? 500 : 200, a = 6.283185307179586 * i / 1000;
    vx[size_t(i)] = Sint16(512 + r * std::cos(a));
    vy[size_t(i)] = Sint16(512 + r * std::sin(a));
  }
  suite_bench::report(
      "plotkit filledPolygonColor 1000-vertex star 1024x1024",
      1 / suite_bench::seconds_per_call([&] { filledPolygonColor(square, vx.data(), vy.data(), 1000, 0xFF8000FF); }),
      "polygons/s");
  // Lines across the square at many slopes; each step of an x-major line of length L blends two pixels.
  double aa_pixels = 0;
  for (int i = 0; i < 64; ++i) aa_pixels += 2.0 * std::max(1023, std::abs(1023 - 32 * i));
  suite_bench::report("plotkit aalineColor 1024x1024",
                      aa_pixels / suite_bench::seconds_per_call([&] {
                        for (int i = 0; i < 64; ++i)
                          aalineColor(square, 0, Sint16(16 * i), 1023, Sint16(1023 - 16 * i), 0xFFFFFFFF);
                      }) / 1e6,
                      "Mpixel/s");
  SDL_FreeSurface(square);
  SDL_FreeSurface(hd);
}

void transforms() {
  SDL_Surface *src = rgba(1024, 1024);
  int w, h;
  rotozoomSurfaceSize(1024, 1024, 30, 1, &w, &h);
  suite_bench::report(
      "plotkit rotozoomSurface smooth 30 degrees 1024x1024",
      double(w) * h / suite_bench::seconds_per_call([&] { SDL_FreeSurface(rotozoomSurface(src, 30, 1, 1)); }) / 1e6,
      "Mpixel/s out");
  suite_bench::report("plotkit zoomSurface x2 smooth 1024x1024", 2048.0 * 2048.0 / suite_bench::seconds_per_call([&] {
                                                                   SDL_FreeSurface(zoomSurface(src, 2, 2, 1));
                                                                 }) / 1e6,
                      "Mpixel/s out");
  SDL_FreeSurface(src);
}

void filters() {
  const unsigned n = 8u << 20;
  std::vector<unsigned char> a(n), b(n), d(n);
  for (unsigned i = 0; i < n; ++i)
    a[i] = static_cast<unsigned char>(i * 7), b[i] = static_cast<unsigned char>(i * 13 + 5);
  suite_bench::report_throughput("plotkit SDL_imageFilterAdd", n,
                                 [&] { SDL_imageFilterAdd(a.data(), b.data(), d.data(), n); });
  suite_bench::report_throughput("plotkit SDL_imageFilterMultDivby4", n,
                                 [&] { SDL_imageFilterMultDivby4(a.data(), b.data(), d.data(), n); });
  suite_bench::report_throughput("plotkit SDL_imageFilterAbsDiff", n,
                                 [&] { SDL_imageFilterAbsDiff(a.data(), b.data(), d.data(), n); });
  suite_bench::report_throughput("plotkit SDL_imageFilterAddUint", n,
                                 [&] { SDL_imageFilterAddUint(a.data(), d.data(), n, 0x01020304); });
  suite_bench::report_throughput("plotkit SDL_imageFilterShiftRight", n,
                                 [&] { SDL_imageFilterShiftRight(a.data(), d.data(), n, 3); });
  suite_bench::report_throughput("plotkit SDL_imageFilterDiv", n,
                                 [&] { SDL_imageFilterDiv(a.data(), b.data(), d.data(), n); });
  suite_bench::report_throughput("plotkit SDL_imageFilterNormalizeLinear", n,
                                 [&] { SDL_imageFilterNormalizeLinear(a.data(), d.data(), n, 10, 200, 0, 255); });
}

// A Bezier curve across a 640 x 480 surface at step counts up to INT_MAX, at 4 and 1 bytes a pixel: steps
// finer than the curve's pixels are not taken, so the time stops growing once the curve is drawn.
void bezier_steps() {
  const Sint16 vx[] = {10, 200, 630, 320}, vy[] = {470, 5, 470, 240};
  for (int bpp : {32, 8}) {
    SDL_Surface *s = SDL_CreateRGBSurface(0, 640, 480, bpp, 0, 0, 0, 0);
    for (int steps : {100, 10000, 10000000, 2147483647}) {
      const std::string name = "plotkit bezierColor " + std::to_string(steps) + " steps, " + std::to_string(bpp) +
                               " bpp";
      suite_bench::report(name.c_str(),
                          1e3 * suite_bench::seconds_per_call([&] { bezierColor(s, vx, vy, 4, steps, 0xFFFFFFFF); }),
                          "ms");
    }
    SDL_FreeSurface(s);
  }
}

}  // namespace

int main() {
  bezier_steps();
  primitives();
  transforms();
  filters();
  return 0;
}
