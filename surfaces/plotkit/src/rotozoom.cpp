// Rotation combined with zoom, and zoom alone: 32-bit sources sampled in 16.16 steps, optionally with
// bilinear smoothing per byte; 8-bit sources sampled without smoothing, keeping their palette.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "draw.h"
#include "plotkit.h"
#include "transform.h"

namespace plotkit {

// Builds a new surface from a source by rotating and zooming it, or by zooming alone. An entry
// point checks its arguments and wraps the source in a WorkSource, which passes 8-bit and 32-bit
// surfaces through and converts other depths to 32-bit. make_result then allocates the target, a
// sampler walks the result pixels and looks up a source position for each, and finish_result sets
// the transparency. Angles too small to matter go to zoom_work, which steps through each axis
// separately; other angles use the transform functions, which follow a slanted line through the
// source. The samplers run while a ReadLock on the source is in scope.
WorkSource::WorkSource(SDL_Surface *src, bool keyed_copy) {
  const int bits = src->format->BitsPerPixel;
  if (bits == 32 || bits == 8) {
    // The surface is borrowed here; the destructor frees only a surface created below, where
    // owned_ is set.
    surface_ = src;
    return;
  }
  surface_ = SDL_CreateRGBSurface(SDL_SWSURFACE, src->w, src->h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  // A failed allocation leaves surface_ null, which callers test through get() before going on.
  if (surface_ == nullptr) return;
  owned_ = true;
  const bool keyed = keyed_copy && (src->flags & SDL_SRCCOLORKEY) != 0;
  const Uint32 key = src->format->colorkey;
  // With its key active the blit would skip key-coloured pixels. Switching it off copies them as
  // ordinary colours; the value was read beforehand so that it can be put back after the blit.
  if (keyed) SDL_SetColorKey(src, 0, 0);
  SDL_UpperBlit(src, nullptr, surface_, nullptr);
  if (keyed) SDL_SetColorKey(src, SDL_SRCCOLORKEY, key);
}

WorkSource::~WorkSource() {
  if (owned_) SDL_FreeSurface(surface_);
}

// The result takes its depth, masks and palette from the work surface, so samplers can copy pixel
// bytes or palette indices without converting them. Returns null with the SDL error set when a
// side exceeds kMaxSide or the allocation fails.
SDL_Surface *make_result(SDL_Surface *work, int w, int h) {
  if (w > kMaxSide || h > kMaxSide) {
    SDL_SetError("plotkit: a result of %d x %d pixels is too large", w, h);
    return nullptr;
  }
  const SDL_PixelFormat *f = work->format;
  if (f->BitsPerPixel == 8) {
    SDL_Surface *result = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
    if (result != nullptr && f->palette != nullptr && result->format->palette != nullptr) {
      SDL_Palette *to = result->format->palette;
      const int n = std::min(f->palette->ncolors, to->ncolors);
      std::memcpy(to->colors, f->palette->colors, sizeof(SDL_Color) * size_t(n));
      // Keeps the palette length equal to what was copied: a source with 16 entries gives a result
      // that reports 16, not 256.
      to->ncolors = n;
    }
    return result;
  }
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
}

// An 8-bit result takes over the work surface's key index, which transformSurfaceY also uses as
// its background. A 32-bit result gets SDL_SRCALPHA, so that later blits blend by per-pixel alpha
// where the format has it.
void finish_result(SDL_Surface *work, SDL_Surface *result) {
  if (work->format->BitsPerPixel == 8) SDL_SetColorKey(result, SDL_SRCCOLORKEY | SDL_RLEACCEL, work->format->colorkey);
  else SDL_SetAlpha(result, SDL_SRCALPHA, 255);
}

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// Bounds the inverse zoom: at 0.001 one result pixel advances the source by at most 1000 pixels,
// or 65536000 in 16.16.
constexpr double kMinZoom = 0.001;
// In degrees. At or below this the rotation is dropped and the zoom path runs, which scales the
// axes independently.
constexpr double kMinAngle = 0.001;

// A size from a double, saturated so that doubling it still fits an int.
int saturate_size(double v) {
  // The negated test is also true for NaN, whose conversion to int would be undefined. Values
  // below 1 become 1, so no side is ever zero.
  if (!(v < double(1 << 29))) return 1 << 29;
  return v < 1.0 ? 1 : int(v);
}

// Result size together with the cosine and sine already multiplied by the zoom; rotozoomSurfaceXY
// derives its source steps from the same two values.
struct Trig {
  int w, h;
  double cos_zoom, sin_zoom;
};

// Rotates the four corners around the centre and takes the largest absolute x and y as half sizes,
// rounded up and then doubled, so both sides are even. For 100 x 50 at 45 degrees and zoom 1,
// 35.36 + 17.68 = 53.03 rounds up to 54, giving 108 x 108.
Trig rotozoomSurfaceSizeTrig(int width, int height, double angle, double zoomx) {
  const double theta = angle * kDegreesToRadians;
  const double s = std::sin(theta) * zoomx, c = std::cos(theta) * zoomx;
  const double x = width / 2, y = height / 2;
  const double cx = c * x, cy = c * y, sx = s * x, sy = s * y;
  const double half_w = std::max({std::fabs(cx + sy), std::fabs(cx - sy), std::fabs(-cx + sy), std::fabs(-cx - sy)});
  const double half_h = std::max({std::fabs(sx + cy), std::fabs(sx - cy), std::fabs(-sx + cy), std::fabs(-sx - cy)});
  return Trig{2 * saturate_size(std::ceil(half_w)), 2 * saturate_size(std::ceil(half_h)), c, s};
}

// Sizes are truncated but never fall below 1: 10 pixels at 0.05 give 0.5, then 0, then 1. Negative
// factors would be raised to kMinZoom, so zoom_work passes absolute values and keeps the signs as
// mirror flags.
void zoom_size(int width, int height, double zoomx, double zoomy, int &w, int &h) {
  zoomx = zoomx < kMinZoom ? kMinZoom : zoomx;
  zoomy = zoomy < kMinZoom ? kMinZoom : zoomy;
  w = saturate_size(std::trunc(width * zoomx));
  h = saturate_size(std::trunc(height * zoomy));
}

// Does no bounds check; callers must have clipped or clamped x and y.
inline const Uint8 *pixel32(const SDL_Surface *s, int x, int y) {
  return static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * 4;
}

// Bilinear mix of four 32-bit pixels, each byte alike.
inline void interpolate(const Uint8 *p, const Uint8 *q, const Uint8 *r, const Uint8 *s, int fx, int fy, Uint8 *out) {
  for (int b = 0; b < 4; ++b) {
    // fx and fy are fractions of 65536. With p = 10, q = 20 and fx = 32768 the mix is 10 + (327680
    // >> 16) = 15. The shift rounds a negative difference down: from 20 to 10 at fx = 16384, -2.5
    // becomes -3 and gives 17.
    const int t1 = (p[b] + (((q[b] - p[b]) * fx) >> 16)) & 0xFF;
    const int t2 = (r[b] + (((s[b] - r[b]) * fx) >> 16)) & 0xFF;
    out[b] = Uint8(t1 + (((t2 - t1) * fy) >> 16));
  }
}

// Samples the smoothed pixel at (x, y) of the source; neighbours past the last column or row repeat the edge.
inline void smooth_sample(const SDL_Surface *src, int x, int y, int fx, int fy, bool flipx, bool flipy, Uint8 *out) {
  const int x1 = std::min(x + 1, src->w - 1), y1 = std::min(y + 1, src->h - 1);
  const Uint8 *p = pixel32(src, x, y), *q = pixel32(src, x1, y), *r = pixel32(src, x, y1), *s = pixel32(src, x1, y1);
  // On a mirrored axis the fraction grows towards the lower source coordinate, so the pair is
  // exchanged: at fraction 0 the pixel at x + 1 counts fully, and x gains weight as the fraction
  // rises.
  if (flipx) std::swap(p, q), std::swap(r, s);
  if (flipy) std::swap(p, r), std::swap(q, s);
  interpolate(p, q, r, s, fx, fy, out);
}

// Source positions are 16.16; kept in 64 bits so that tiny zooms (huge steps) cannot overflow.
void transformSurfaceRGBA(const SDL_Surface *src, SDL_Surface *dst, int cx, int cy, int64_t isin, int64_t icos,
                          bool flipx, bool flipy, bool smooth) {
  const int sw = src->w, sh = src->h, dw = dst->w, dh = dst->h;
  // Half the size difference in 16.16, since 32768 is half of 65536. It lines up the two centres:
  // for a source 100 wide and a result 108 wide it is -4 pixels, so result column 54 reads source
  // column 50.
  const int64_t ox = int64_t(sw - dw) * 32768, oy = int64_t(sh - dh) * 32768;
  const int64_t bx = int64_t(cx) * 65536 - icos * cx, by = int64_t(cy) * 65536 - isin * cx;
  for (int y = 0; y < dh; ++y) {
    // Source position of the row's first pixel. Each pixel to the right then adds (icos, isin), so
    // the inner loop needs no multiplication.
    int64_t u = bx + isin * (cy - y) + ox, v = by - icos * (cy - y) + oy;
    Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
    for (int x = 0; x < dw; ++x, out += 4, u += icos, v += isin) {
      // The shift rounds down, so a position just left of or above the source becomes -1 and is
      // rejected instead of landing on pixel 0.
      int64_t dx = u >> 16, dy = v >> 16;
      if (smooth) {
        // Skipped pixels keep what the result held before, which is the key colour when the caller
        // filled it. Testing before mirroring is equivalent to testing after it, because mirroring
        // maps 0..sw-1 onto itself.
        if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) continue;
        if (flipx) dx = sw - 1 - dx;
        if (flipy) dy = sh - 1 - dy;
        smooth_sample(src, int(dx), int(dy), int(u & 0xFFFF), int(v & 0xFFFF), flipx, flipy, out);
      } else {
        if (flipx) dx = sw - 1 - dx;
        if (flipy) dy = sh - 1 - dy;
        if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) continue;
        std::memcpy(out, pixel32(src, int(dx), int(dy)), 4);
      }
    }
  }
}

// Walks the source as transformSurfaceRGBA does but copies the nearest index, since a mix of two
// palette indices would be an unrelated colour.
void transformSurfaceY(const SDL_Surface *src, SDL_Surface *dst, int cx, int cy, int64_t isin, int64_t icos, bool flipx,
                       bool flipy) {
  const int sw = src->w, sh = src->h, dw = dst->w, dh = dst->h;
  // Corners the rotated source does not reach must show as transparent, so the whole result starts
  // as the key index that finish_result later sets.
  std::memset(dst->pixels, int(src->format->colorkey & 0xFF), size_t(dst->pitch) * size_t(dh));
  const int64_t ox = int64_t(sw - dw) * 32768, oy = int64_t(sh - dh) * 32768;
  const int64_t bx = int64_t(cx) * 65536 - icos * cx, by = int64_t(cy) * 65536 - isin * cx;
  for (int y = 0; y < dh; ++y) {
    int64_t u = bx + isin * (cy - y) + ox, v = by - icos * (cy - y) + oy;
    Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
    for (int x = 0; x < dw; ++x, u += icos, v += isin) {
      int64_t dx = u >> 16, dy = v >> 16;
      if (flipx) dx = sw - 1 - dx;
      if (flipy) dy = sh - 1 - dy;
      if (dx < 0 || dy < 0 || dx >= sw || dy >= sh) continue;
      out[x] = static_cast<const Uint8 *>(src->pixels)[dy * src->pitch + dx];
    }
  }
}

// Steps of one axis: how far the source moves after each result position, and each position's fraction.
// Steps that would pass the last source position become 0. Empty (ok() false) when it cannot be allocated.
class AxisSteps {
 public:
  explicit AxisSteps(int size) : table_(static_cast<int *>(std::malloc(sizeof(int) * 2 * size_t(size)))), size_(size) {}
  AxisSteps(const AxisSteps &) = delete;
  AxisSteps &operator=(const AxisSteps &) = delete;
  ~AxisSteps() { std::free(table_); }
  bool ok() const { return table_ != nullptr; }
  int &step(int k) { return table_[k]; }
  // Fractions follow the steps in the same allocation. Only fixed_steps fills them; after
  // exact_steps they are uninitialised and must not be read.
  int &fraction(int k) { return table_[size_ + k]; }

 private:
  int *table_;
  int size_;
};

void fixed_steps(AxisSteps &a, int src_size, int dst_size, bool smooth) {
  // Smoothing spans the gaps between pixels, one fewer than the pixels, so that samples have a
  // following neighbour to mix with. A source one pixel wide gives a span of 0 and stays at
  // position 0.
  const int span = smooth ? src_size - 1 : src_size;
  const int inc = int(65536.0 * float(span) / float(dst_size));
  int entry = 0, pos = 0;
  for (int k = 0; k < dst_size; ++k) {
    a.fraction(k) = entry & 0xFFFF;
    // Only the fraction is carried over; whole pixels go into the step. Unsmoothed, 4 source
    // pixels to 8 give inc = 32768 and positions 0, 0, 1, 1, 2, 2, 3, 3, and the last step, which
    // would reach 4, becomes 0.
    entry = (entry & 0xFFFF) + inc;
    int move = entry >> 16;
    if (pos + move > src_size - 1) move = 0;
    a.step(k) = move;
    pos += move;
  }
}

// The 8-bit zoom's exact integer steps: floor((k + 1) sw / dw) - floor(k sw / dw).
void exact_steps(AxisSteps &a, int src_size, int dst_size) {
  // The steps add up to floor(k * src / dst) without accumulated rounding. From 5 to 3 they are 1,
  // 2, 2, so positions 0, 1, 3 are read. The final step reaches the source size itself, but no
  // pixel is read after it.
  for (int k = 0; k < dst_size; ++k)
    a.step(k) = int(int64_t(k + 1) * src_size / dst_size - int64_t(k) * src_size / dst_size);
}

// Scratch of the smoothed zoom: each column's two source byte offsets and fraction, and the rows of
// horizontally mixed source bytes (t1 and t2 of the interpolation) for two source rows.
struct ZoomScratch {
  explicit ZoomScratch(int w)
      : block(static_cast<int *>(std::malloc(sizeof(int) * 3 * size_t(w)))),
        rows(static_cast<Uint8 *>(std::malloc(8 * size_t(w)))),
        width(w) {}
  ZoomScratch(const ZoomScratch &) = delete;
  ZoomScratch &operator=(const ZoomScratch &) = delete;
  ~ZoomScratch() {
    std::free(block);
    std::free(rows);
  }
  bool ok() const { return block != nullptr && rows != nullptr; }
  int *left() { return block; }
  int *right() { return block + width; }
  int *fraction() { return block + 2 * width; }
  int *block;
  Uint8 *rows;
  int width;
  // Rows are recognised by their address in the source pixels, so the cache is valid only for one
  // locked source and one set of column offsets.
  const Uint8 *mixed_line[2] = {nullptr, nullptr};  // the source row each buffer of `rows` holds
};

// One source row mixed horizontally at every result column, or the buffer that already holds it; the buffer
// holding `keep` is never the one replaced.
const Uint8 *mixed_row(ZoomScratch &z, const Uint8 *line, const Uint8 *keep) {
  for (int k = 0; k < 2; ++k)
    if (z.mixed_line[k] == line) return z.rows + size_t(k) * 4 * size_t(z.width);
  // Replaces buffer 0 unless it holds the row to keep. When enlarging, rows 0 and 1 fill buffers 0
  // and 1; on moving down, row 1 is found in buffer 1 and row 2 replaces row 0, so row 1 is not
  // mixed again.
  const int k = z.mixed_line[0] == keep && keep != nullptr ? 1 : 0;
  z.mixed_line[k] = line;
  Uint8 *out = z.rows + size_t(k) * 4 * size_t(z.width);
  const int *left = z.left(), *right = z.right(), *fraction = z.fraction();
  for (int x = 0; x < z.width; ++x, out += 4) {
    const Uint8 *p = line + left[x], *q = line + right[x];
    const int fx = fraction[x];
    for (int b = 0; b < 4; ++b) out[b] = Uint8((p[b] + (((q[b] - p[b]) * fx) >> 16)) & 0xFF);
  }
  return z.rows + size_t(k) * 4 * size_t(z.width);
}

// Returns false only when a table or the scratch memory cannot be allocated, before any pixel is
// written.
bool zoomSurfaceRGBA(const SDL_Surface *src, SDL_Surface *dst, bool flipx, bool flipy, bool smooth) {
  AxisSteps xs(dst->w), ys(dst->h);
  // Without smoothing the width is 0, for which malloc may return null, so z.ok() counts only when
  // smoothing.
  ZoomScratch z(smooth ? dst->w : 0);
  if (!xs.ok() || !ys.ok() || (smooth && !z.ok())) return false;
  fixed_steps(xs, src->w, dst->w, smooth);
  fixed_steps(ys, src->h, dst->h, smooth);
  const Uint8 *pixels = static_cast<const Uint8 *>(src->pixels);
  if (!smooth) {
    int sy = 0;
    for (int y = 0; y < dst->h; ++y) {
      const Uint8 *line = pixels + (flipy ? src->h - 1 - sy : sy) * src->pitch;
      Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
      // Entry x holds the move made after position x, so it has to be added before x advances.
      for (int x = 0, sx = 0; x < dst->w; sx += xs.step(x), ++x)
        std::memcpy(out + 4 * x, line + 4 * (flipx ? src->w - 1 - sx : sx), 4);
      sy += ys.step(y);
    }
    return true;
  }
  // The neighbour past the last column or row repeats it; mirrored axes exchange the pairs.
  for (int x = 0, sx = 0; x < dst->w; sx += xs.step(x), ++x) {
    const int col = flipx ? src->w - 1 - sx : sx;
    int c0 = col * 4, c1 = std::min(col + 1, src->w - 1) * 4;
    if (flipx) std::swap(c0, c1);
    z.left()[x] = c0, z.right()[x] = c1, z.fraction()[x] = xs.fraction(x);
  }
  int sy = 0;
  for (int y = 0; y < dst->h; ++y) {
    const int row = flipy ? src->h - 1 - sy : sy, below = std::min(row + 1, src->h - 1);
    const Uint8 *top = pixels + row * src->pitch, *bottom = pixels + below * src->pitch;
    if (flipy) std::swap(top, bottom);
    const Uint8 *t1 = mixed_row(z, top, bottom);
    // Passing top as the row to keep is essential: t1 still points into its buffer, and
    // overwriting that would blend the lower row with itself.
    const Uint8 *t2 = mixed_row(z, bottom, top);
    const int fy = ys.fraction(y);
    Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
    // Both rows hold four bytes per result pixel, so one loop over bytes finishes the vertical mix
    // for all channels.
    for (int i = 0; i < 4 * dst->w; ++i) out[i] = Uint8(t1[i] + (((t2[i] - t1[i]) * fy) >> 16));
    sy += ys.step(y);
  }
  return true;
}

bool zoomSurfaceY(const SDL_Surface *src, SDL_Surface *dst, bool flipx, bool flipy) {
  AxisSteps xs(dst->w), ys(dst->h);
  if (!xs.ok() || !ys.ok()) return false;
  exact_steps(xs, src->w, dst->w);
  exact_steps(ys, src->h, dst->h);
  const Uint8 *pixels = static_cast<const Uint8 *>(src->pixels);
  int sy = 0;
  for (int y = 0; y < dst->h; ++y) {
    const int row = flipy ? src->h - 1 - sy : sy;
    Uint8 *out = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch;
    int sx = 0;
    for (int x = 0; x < dst->w; ++x) {
      out[x] = pixels[row * src->pitch + (flipx ? src->w - 1 - sx : sx)];
      sx += xs.step(x);
    }
    sy += ys.step(y);
  }
  return true;
}

// Comparisons with NaN are false, so it would slip through later range checks; infinities would
// break the size and step arithmetic. zoomSurface passes 0.0 as its angle.
bool finite_args(double a, double b, double c) {
  if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) return true;
  SDL_SetError("plotkit: angle and zoom factors must be finite");
  return false;
}

// The zoom path shared by zoomSurface and unrotated rotozooms; `key` fills a 32-bit result first.
SDL_Surface *zoom_work(SDL_Surface *work, double zoomx, double zoomy, bool smooth, const SDL_Color *key) {
  const bool flipx = zoomx < 0, flipy = zoomy < 0;
  int w, h;
  zoom_size(work->w, work->h, std::fabs(zoomx), std::fabs(zoomy), w, h);
  SDL_Surface *result = make_result(work, w, h);
  if (result == nullptr) return nullptr;
  const bool y8 = work->format->BitsPerPixel == 8;
  if (key != nullptr && !y8) SDL_FillRect(result, nullptr, SDL_MapRGB(result->format, key->r, key->g, key->b));
  bool done;
  {
    // The inner block limits the lock to the sampling, so it has ended before the result is freed
    // or finished.
    const ReadLock lock(work);
    done = y8 ? zoomSurfaceY(work, result, flipx, flipy) : zoomSurfaceRGBA(work, result, flipx, flipy, smooth);
  }
  if (!done) {
    SDL_FreeSurface(result);
    SDL_OutOfMemory();
    return nullptr;
  }
  finish_result(work, result);
  return result;
}

}  // namespace
}  // namespace plotkit

using namespace plotkit;

// In a real rotation zoomx alone sets the scale of both axes and zoomy contributes only its sign,
// as a vertical mirror. Returns null on a null source, non-finite arguments or failed allocation;
// otherwise the caller owns the new surface.
extern "C" SDL_Surface *rotozoomSurfaceXY(SDL_Surface *src, double angle, double zoomx, double zoomy, int smooth) {
  if (src == nullptr || !finite_args(angle, zoomx, zoomy)) return nullptr;
  SDL_Color key{};
  const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
  // Read from the original source, because a converted work surface has other masks and no colour
  // key.
  if (keyed) SDL_GetRGB(src->format->colorkey, src->format, &key.r, &key.g, &key.b);
  const WorkSource work(src, true);
  SDL_Surface *ws = work.get();
  if (ws == nullptr) return nullptr;
  if (std::fabs(angle) <= kMinAngle) return zoom_work(ws, zoomx, zoomy, smooth != 0, keyed ? &key : nullptr);

  const bool flipx = zoomx < 0, flipy = zoomy < 0;
  zoomx = std::max(std::fabs(zoomx), kMinZoom);
  const Trig trig = rotozoomSurfaceSizeTrig(ws->w, ws->h, angle, zoomx);
  SDL_Surface *result = make_result(ws, trig.w, trig.h);
  if (result == nullptr) return nullptr;
  // The trig values already contain the zoom, so dividing by its square leaves cos / zoom and sin
  // / zoom in 16.16. At zoom 2 and 60 degrees, cos_zoom is 1 and zoominv 16384, so icos is 16384:
  // a quarter source pixel per result pixel.
  const double zoominv = 65536.0 / (zoomx * zoomx);
  const int64_t isin = int64_t(trig.sin_zoom * zoominv), icos = int64_t(trig.cos_zoom * zoominv);
  const bool y8 = work.is_8bit();
  // Gives the areas outside the rotated source the key colour, since transformSurfaceRGBA leaves
  // them untouched. It has to run before the sampling.
  if (keyed && !y8) SDL_FillRect(result, nullptr, SDL_MapRGB(result->format, key.r, key.g, key.b));
  {
    const ReadLock lock(ws);
    if (y8) transformSurfaceY(ws, result, trig.w / 2, trig.h / 2, isin, icos, flipx, flipy);
    else transformSurfaceRGBA(ws, result, trig.w / 2, trig.h / 2, isin, icos, flipx, flipy, smooth != 0);
  }
  finish_result(ws, result);
  return result;
}

extern "C" SDL_Surface *rotozoomSurface(SDL_Surface *src, double angle, double zoom, int smooth) {
  return rotozoomSurfaceXY(src, angle, zoom, zoom, smooth);
}

// zoomy is ignored because the rotated size depends on zoomx alone. Either output pointer may be
// null.
extern "C" void rotozoomSurfaceSizeXY(int width, int height, double angle, double zoomx, double /*zoomy*/,
                                      int *dstwidth, int *dstheight) {
  const Trig trig = rotozoomSurfaceSizeTrig(width, height, angle, zoomx);
  if (dstwidth != nullptr) *dstwidth = trig.w;
  if (dstheight != nullptr) *dstheight = trig.h;
}

extern "C" void rotozoomSurfaceSize(int width, int height, double angle, double zoom, int *dstwidth, int *dstheight) {
  rotozoomSurfaceSizeXY(width, height, angle, zoom, zoom, dstwidth, dstheight);
}

extern "C" SDL_Surface *zoomSurface(SDL_Surface *src, double zoomx, double zoomy, int smooth) {
  if (src == nullptr || !finite_args(0.0, zoomx, zoomy)) return nullptr;
  // Here the key stays active during a conversion, so key-coloured pixels are skipped rather than
  // copied, and no background colour is passed on.
  const WorkSource work(src, false);
  if (work.get() == nullptr) return nullptr;
  return zoom_work(work.get(), zoomx, zoomy, smooth != 0, nullptr);
}

// Either output pointer may be null; reported sides are at least 1.
extern "C" void zoomSurfaceSize(int width, int height, double zoomx, double zoomy, int *dstwidth, int *dstheight) {
  int w, h;
  zoom_size(width, height, zoomx, zoomy, w, h);
  if (dstwidth != nullptr) *dstwidth = w;
  if (dstheight != nullptr) *dstheight = h;
}
