// Shrinking by whole factors with block averages, and exact rotation by quarter turns.
#include <cstdint>
#include <cstring>

#include "plotkit.h"
#include "transform.h"

namespace plotkit {
namespace {

// Each result byte is the truncated average of the matching bytes of its factorx x factory block. A block
// lies inside the source, so its size and sum fit 64 bits whatever the factors.
void shrink_blocks(const SDL_Surface *src, SDL_Surface *dst, int factorx, int factory, int bytes) {
  const uint64_t divisor = uint64_t(factorx) * uint64_t(factory);
  const Uint8 *in = static_cast<const Uint8 *>(src->pixels);
  for (int y = 0; y < dst->h; ++y) {
    Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
    for (int x = 0; x < dst->w; ++x) {
      for (int b = 0; b < bytes; ++b) {
        uint64_t sum = 0;
        for (int by = 0; by < factory; ++by) {
          const Uint8 *row = in + (y * factory + by) * src->pitch + x * factorx * bytes + b;
          for (int bx = 0; bx < factorx; ++bx) sum += row[bx * bytes];
        }
        out[x * bytes + b] = Uint8(sum / divisor);
      }
    }
  }
}

}  // namespace
}  // namespace plotkit

using namespace plotkit;

extern "C" SDL_Surface *shrinkSurface(SDL_Surface *src, int factorx, int factory) {
  if (src == nullptr || factorx < 1 || factory < 1) return nullptr;
  const WorkSource work(src, false);
  SDL_Surface *ws = work.get();
  if (ws == nullptr) return nullptr;
  const int w = ws->w / factorx, h = ws->h / factory;
  if (w == 0 || h == 0) {
    SDL_SetError("plotkit: shrinking %d x %d by %d x %d leaves no pixel", ws->w, ws->h, factorx, factory);
    return nullptr;
  }
  SDL_Surface *result = make_result(ws, w, h);
  if (result == nullptr) return nullptr;
  {
    const ReadLock lock(ws);
    shrink_blocks(ws, result, factorx, factory, work.is_8bit() ? 1 : 4);
  }
  finish_result(ws, result);
  return result;
}

extern "C" SDL_Surface *rotateSurface90Degrees(SDL_Surface *src, int numClockwiseTurns) {
  if (src == nullptr || src->format->BitsPerPixel != 32) return nullptr;
  const int turns = ((numClockwiseTurns % 4) + 4) % 4;
  const SDL_PixelFormat *f = src->format;
  const int dw = turns % 2 == 1 ? src->h : src->w, dh = turns % 2 == 1 ? src->w : src->h;
  SDL_Surface *result = SDL_CreateRGBSurface(src->flags, dw, dh, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
  if (result == nullptr) return nullptr;
  const ReadLock src_lock(src), dst_lock(result);
  for (int y = 0; y < src->h; ++y) {
    const Uint8 *in = static_cast<const Uint8 *>(src->pixels) + y * src->pitch;
    for (int x = 0; x < src->w; ++x) {
      // No turn copies the pixels as they are (a blit would blend a source with per-surface alpha).
      int tx = x, ty = y;
      switch (turns) {
        case 0: break;
        case 1: tx = dw - 1 - y, ty = x; break;
        case 2: tx = dw - 1 - x, ty = dh - 1 - y; break;
        default: tx = y, ty = dh - 1 - x; break;
      }
      std::memcpy(static_cast<Uint8 *>(result->pixels) + ty * result->pitch + tx * 4, in + x * 4, 4);
    }
  }
  return result;
}
