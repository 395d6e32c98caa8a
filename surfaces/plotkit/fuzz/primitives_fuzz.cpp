// Fuzz target: the drawing calls with coordinates, radii, angles and colours from the input, on small
// surfaces of every pixel size with a clip rectangle from the input. The first bytes pick the surface; then
// each 18-byte record is one call: an opcode, a colour, six 16-bit values and a spare byte (polygons take their
// vertices from the rest of the input).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plotkit.h"

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  template <class T> T take() {
    T v{};
    const size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k, n -= k;
    return v;
  }
};

SDL_Surface *make(uint8_t kind, int w, int h) {
  switch (kind % 5) {
    case 0: return SDL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    case 1: return SDL_CreateRGBSurface(0, w, h, 32, 0xFF000000, 0xFF0000, 0xFF00, 0);
    case 2: return SDL_CreateRGBSurface(0, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    case 3: return SDL_CreateRGBSurface(0, w, h, 16, 0xF800, 0x7E0, 0x1F, 0);
    default: return SDL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
  }
}

// Keeps radii and curve steps small enough that one input cannot take seconds.
Sint16 small(Sint16 v) { return Sint16(v % 300); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in{data, size};
  const uint8_t kind = in.take<uint8_t>();
  const int w = 1 + in.take<uint8_t>() % 64, h = 1 + in.take<uint8_t>() % 64;
  SDL_Surface *s = make(kind, w, h);
  SDL_Surface *texture = SDL_CreateRGBSurface(0, 7, 5, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  if (s == nullptr || texture == nullptr) return 0;
  SDL_Rect clip{Sint16(in.take<int8_t>()), Sint16(in.take<int8_t>()), Uint16(in.take<uint8_t>()),
                Uint16(in.take<uint8_t>())};
  SDL_SetClipRect(s, &clip);
  std::vector<Sint16> vx, vy;
  for (int calls = 0; calls < 64 && in.n >= 18; ++calls) {
    const uint8_t op = in.take<uint8_t>();
    const Uint32 c = in.take<Uint32>();
    Sint16 a[6];
    for (Sint16 &v : a) v = in.take<Sint16>();
    in.take<uint8_t>();
    switch (op % 20) {
      case 0: pixelColor(s, a[0], a[1], c); break;
      case 1: hlineColor(s, a[0], a[1], a[2], c); break;
      case 2: vlineColor(s, a[0], a[1], a[2], c); break;
      case 3: rectangleColor(s, a[0], a[1], a[2], a[3], c); break;
      case 4: boxColor(s, a[0], a[1], a[2], a[3], c); break;
      case 5: lineColor(s, a[0], a[1], a[2], a[3], c); break;
      case 6: aalineColor(s, a[0], a[1], a[2], a[3], c); break;
      case 7: circleColor(s, a[0], a[1], small(a[2]), c); break;
      case 8: filledCircleColor(s, a[0], a[1], small(a[2]), c); break;
      case 9: arcColor(s, a[0], a[1], small(a[2]), a[3], a[4], c); break;
      case 10: filledPieColor(s, a[0], a[1], small(a[2]), a[3], a[4], c); break;
      case 11: ellipseColor(s, a[0], a[1], small(a[2]), small(a[3]), c); break;
      case 12: filledEllipseColor(s, a[0], a[1], small(a[2]), small(a[3]), c); break;
      case 13: aaellipseColor(s, a[0], a[1], small(a[2]), small(a[3]), c); break;
      case 14: characterColor(s, a[0], a[1], char(a[2]), c); break;
      case 15: filledTrigonColor(s, a[0], a[1], a[2], a[3], a[4], a[5], c); break;
      case 16: aatrigonColor(s, a[0], a[1], a[2], a[3], a[4], a[5], c); break;
      default: {
        // A polygon of the remaining input's vertices (at most 64).
        vx.clear(), vy.clear();
        while (in.n >= 4 && vx.size() < 64) vx.push_back(in.take<Sint16>()), vy.push_back(in.take<Sint16>());
        const int n = int(vx.size());
        if (op % 20 == 17) filledPolygonColor(s, vx.data(), vy.data(), n, c);
        else if (op % 20 == 18) texturedPolygon(s, vx.data(), vy.data(), n, texture, a[0], a[1]);
        else if (n > 0) bezierColor(s, vx.data(), vy.data(), n < 8 ? n : 8, 2 + (a[0] & 15), c);
        break;
      }
    }
  }
  SDL_FreeSurface(texture);
  SDL_FreeSurface(s);
  return 0;
}
