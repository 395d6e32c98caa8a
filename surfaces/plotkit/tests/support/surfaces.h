// Test-side surfaces of every pixel size, pixel access and the blending rule computed independently.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace plottest {

enum class Format { kArgb32, kRgba32, kRgb24, kRgb565, kPalette8 };

struct SurfaceDeleter {
  void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A cleared software surface; the palette surface gets a 6x6x6 colour cube plus greys.
Surface make_surface(Format f, int w, int h);

Uint32 get(const SDL_Surface *s, int x, int y);
void set(SDL_Surface *s, int x, int y, Uint32 value);
void fill(SDL_Surface *s, Uint32 value);

// The positions whose pixel differs from `background`.
std::set<std::pair<int, int>> drawn(const SDL_Surface *s, Uint32 background);

// d + floor((s - d) * a / 256), the channel rule.
inline int blend_channel(int d, int s, int a) {
  const int v = (s - d) * a;
  return d + (v >= 0 ? v / 256 : -((-v + 255) / 256));
}

}  // namespace plottest
