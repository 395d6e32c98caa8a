// Polygon fills on several threads: the process-wide crossing cache behind its lock, and callers' own caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "plotkit.h"

namespace {

int count_color(SDL_Surface *s, Uint32 value) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) n += static_cast<Uint32 *>(s->pixels)[y * s->pitch / 4 + x] == value;
  return n;
}

// Each thread fills stars of a growing vertex count into its own surface, so the shared cache keeps growing
// while other threads read it.
void fill_stars(SDL_Surface *s, bool own_cache, int *reference_area) {
  int *ints = nullptr, allocated = 0;
  for (int n = 3; n < 200; n += 7) {
    std::vector<Sint16> vx(size_t(2 * n)), vy(size_t(2 * n));
    for (int i = 0; i < 2 * n; ++i) {
      const double r = i % 2 == 0 ? 60 : 25, a = 3.141592653589793 * i / n;
      vx[size_t(i)] = Sint16(64 + r * std::cos(a));
      vy[size_t(i)] = Sint16(64 + r * std::sin(a));
    }
    SDL_FillRect(s, nullptr, 0);
    if (own_cache) filledPolygonColorMT(s, vx.data(), vy.data(), 2 * n, 0xFFFFFFFF, &ints, &allocated);
    else filledPolygonColor(s, vx.data(), vy.data(), 2 * n, 0xFFFFFFFF);
    reference_area[n] = count_color(s, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  }
  std::free(ints);
}

TEST(Threads, PolygonFillsAgreeWithOneThread) {
  constexpr int kThreads = 4;
  std::vector<SDL_Surface *> surfaces;
  for (int i = 0; i < kThreads + 1; ++i)
    surfaces.push_back(SDL_CreateRGBSurface(0, 128, 128, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
  std::vector<std::vector<int>> areas(kThreads + 1, std::vector<int>(200, 0));
  fill_stars(surfaces[kThreads], true, areas[kThreads].data());
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(fill_stars, surfaces[size_t(i)], i % 2 == 0, areas[size_t(i)].data());
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(areas[size_t(i)], areas[kThreads]) << "thread " << i;
  for (SDL_Surface *s : surfaces) SDL_FreeSurface(s);
}

}  // namespace
