// Ellipse outlines and filled ellipses stepped in 1/64 pixel, and the anti-aliased ellipse (also the
// anti-aliased circle).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "draw.h"
#include "plotkit.h"

namespace plotkit {
namespace {

// Draws ellipses from a centre and two radii, after a shared opening has turned zero radii into
// straight lines and dropped what lies outside the clip. The plain outline and the fill walk a
// circle of the longer radius, scale its offsets down for the shorter axis and mirror them about
// the centre. The anti-aliased outline instead keeps an exact integer error and splits each step's
// intensity between two neighbouring pixels. Both outlines hold the surface lock while their pens
// plot; the fill goes through hlineColor and takes no lock itself.
constexpr int kUnset = 0xFFFF;  // no row or column drawn yet

// The opening of every ellipse call; `result` holds the answer when it returns false.
bool open_ellipse(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color, int &result) {
  const Clip c = clip_of(dst);
  result = 0;
  if (c.empty) return false;
  if (rx < 0 || ry < 0) {
    result = -1;
    return false;
  }
  // With both radii 0 this line is a single pixel. Past the two zero tests both radii are at least
  // 1, so the stepping can divide by the longer one.
  if (rx == 0) {
    result = vlineColor(dst, x, Sint16(y - ry), Sint16(y + ry), color);
    return false;
  }
  if (ry == 0) {
    result = hlineColor(dst, Sint16(x - rx), Sint16(x + rx), y, color);
    return false;
  }
  return !(Sint16(x + rx) < c.left || Sint16(x - rx) > c.right || Sint16(y + ry) < c.top || Sint16(y - ry) > c.bottom);
}

// Four points mirrored about the centre, or the two on the centre row or column when the offset is 0.
int plot4(const OutlinePen &pen, int x, int y, int dx, int dy) {
  // At dy = 0 the upper and lower points coincide, and plotting all four would blend translucent
  // pixels twice.
  if (dy > 0)
    return pen.plot(x - dx, y + dy) | pen.plot(x + dx, y + dy) | pen.plot(x - dx, y - dy) | pen.plot(x + dx, y - dy);
  return pen.plot(x - dx, y) | pen.plot(x + dx, y);
}

int rows2(SDL_Surface *dst, int x, int y, int dx, int dy, Uint32 color) {
  if (dy > 0)
    return hlineColor(dst, Sint16(x - dx), Sint16(x + dx), Sint16(y + dy), color) |
           hlineColor(dst, Sint16(x - dx), Sint16(x + dx), Sint16(y - dy), color);
  return hlineColor(dst, Sint16(x - dx), Sint16(x + dx), Sint16(y), color);
}

// One step of the 1/64-pixel stepping: h and i are the rounded offsets along the long axis, j and k the
// matching offsets along the short one.
struct EllipseStep {
  // ix and iy are the circle's offsets in 1/64 pixel, starting on the long axis at 64 times the
  // major radius.
  int ix = 0, iy, major, minor;
  int h = 0, i = 0, j = 0, k = 0;
  EllipseStep(int major_radius, int minor_radius) : iy(major_radius * 64), major(major_radius), minor(minor_radius) {}
  void compute() {
    // Adding 32, half a pixel, rounds to the nearest. Radii 10 and 5 give h 0, i 10, j 0, k 5, and
    // after one advance h 1 with the others unchanged.
    h = (ix + 32) >> 6, i = (iy + 32) >> 6;
    j = (h * minor) / major, k = (i * minor) / major;
  }
  void advance() {
    ix = ix + iy / major;
    // This uses the ix just advanced; with the old one the path would spiral outward.
    iy = iy - ix / major;
  }
};

}  // namespace
}  // namespace plotkit

using namespace plotkit;

extern "C" int ellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  int result;
  if (!open_ellipse(dst, x, y, rx, ry, color, result)) return result;
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  const OutlinePen pen(dst, color);
  // Radii are at most 32767, so no real offset equals kUnset.
  int lh = kUnset, li = kUnset, lj = kUnset, lk = kUnset;
  if (rx > ry) {
    EllipseStep e(rx, ry);
    do {
      e.compute();
      // h moves along the row while k may stay put, so k != j keeps the points coming on flat
      // stretches. Only a repeated row where j and k have met is skipped.
      if ((lk != e.k && lj != e.k) || (lj != e.j && lk != e.j) || e.k != e.j) {
        result |= plot4(pen, x, y, e.h, e.k);
        lk = e.k;
        result |= plot4(pen, x, y, e.i, e.j);
        lj = e.j;
      }
      // advance() leaves h and i alone, so the loop test sees the offsets just drawn, and the step
      // where h catches up with i is still plotted.
      e.advance();
    } while (e.i > e.h);
  } else {
    // The long axis is now vertical: i and h become row offsets, j and k column offsets. Equal
    // radii come here too.
    EllipseStep e(ry, rx);
    do {
      e.compute();
      if ((li != e.i && lh != e.i) || (lh != e.h && li != e.h && e.i != e.h)) {
        result |= plot4(pen, x, y, e.j, e.i);
        li = e.i;
        result |= plot4(pen, x, y, e.k, e.h);
        lh = e.h;
      }
      e.advance();
    } while (e.i > e.h);
  }
  return result;
}

extern "C" int filledEllipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  int result;
  if (!open_ellipse(dst, x, y, rx, ry, color, result)) return result;
  int lh = kUnset, li = kUnset, lj = kUnset, lk = kUnset;
  if (rx > ry) {
    EllipseStep e(rx, ry);
    do {
      e.compute();
      // k falls while j rises, so a row may already have been painted from the other side;
      // checking both last rows keeps a translucent fill from blending it again.
      if (lk != e.k && lj != e.k) {
        result |= rows2(dst, x, y, e.h, e.k, color);
        lk = e.k;
      }
      if (lj != e.j && lk != e.j && e.k != e.j) {
        result |= rows2(dst, x, y, e.i, e.j, color);
        lj = e.j;
      }
      e.advance();
    } while (e.i > e.h);
  } else {
    EllipseStep e(ry, rx);
    do {
      e.compute();
      if (li != e.i && lh != e.i) {
        result |= rows2(dst, x, y, e.j, e.i, color);
        li = e.i;
      }
      if (lh != e.h && li != e.h && e.i != e.h) {
        result |= rows2(dst, x, y, e.k, e.h, color);
        lh = e.h;
      }
      e.advance();
    } while (e.i > e.h);
  }
  return result;
}

extern "C" int aaellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  int result;
  if (!open_ellipse(dst, x, y, rx, ry, color, result)) return result;
  // 2 rx^2 ry leaves 32 bits for radii above about 1290, so the error terms are 64-bit.
  const int64_t a2 = int64_t(rx) * rx, b2 = int64_t(ry) * ry, ds = 2 * a2, dt = 2 * b2;
  // Twice the centre minus a coordinate is its mirror image.
  const int xc2 = 2 * x, yc2 = 2 * y;
  const double q = std::sqrt(double(a2 + b2));
  const long over = std::lrint(q * 0.01) + 1;
  // a2 / q and b2 / q are the offsets of the point where the outline slopes at 45 degrees: columns
  // to walk first, then rows. Radii 60 and 80 give q = 100, over = 2 and counts of 38 and 66.
  const long cnt1 = std::lrint(double(a2) / q) + over, cnt2 = std::lrint(double(b2) / q) + over;
  // With X and Y the distances from the centre, d is a2 * b2 - b2 * X * X - a2 * Y * Y: positive
  // inside, 0 on the curve, negative outside. t is -2 * b2 * X and s is -2 * a2 * Y, so each step
  // needs additions only.
  int64_t t = 0, s = -2 * a2 * ry, d = 0;
  int px = x, py = y - ry, xs, ys;

  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  WeightedPen pen(dst, color);
  // Coordinates wrap to 16 bits as every plotkit position does.
  auto plot = [&](int px_, int py_, Uint32 weight) { return pen.plot(Sint16(px_), Sint16(py_), weight); };
  auto coverage = [](int64_t num, int64_t den) {
    // The error over its slope approximates the distance to the curve in pixels, capped at 1.
    float cp = den == 0 ? 1.0f : float(std::llabs(num)) / float(std::llabs(den));
    if (cp > 1.0f) cp = 1.0f;
    return Uint32(cp * 255);
  };
  result |= pen.plot_full(Sint16(px), Sint16(py)) | pen.plot_full(Sint16(xc2 - px), Sint16(py));
  result |= pen.plot_full(Sint16(px), Sint16(yc2 - py)) | pen.plot_full(Sint16(xc2 - px), Sint16(yc2 - py));

  for (long n = 1; n <= cnt1; ++n) {
    px -= 1;
    d += t - b2;
    // ys is the second pixel of the pair. Inside the curve it is the row above; outside, the test
    // looks at d one row further in, and if the curve lies between, the nearer row becomes py.
    if (d >= 0) {
      ys = py - 1;
    } else if (d - s - a2 > 0) {
      if (2 * d - s - a2 >= 0) {
        ys = py + 1;
      } else {
        ys = py, py += 1;
        d -= s + a2, s += ds;
      }
    } else {
      py += 1, ys = py + 1;
      d -= s + a2, s += ds;
    }
    t -= dt;
    // The two weights add up to 255. For radius 10 the first step has d = -100 and s = -2000, so
    // 12 goes to ys and 243 to py.
    const Uint32 weight = coverage(d, s), iweight = 255 - weight;
    result |= plot(px, py, iweight) | plot(xc2 - px, py, iweight);
    result |= plot(px, ys, weight) | plot(xc2 - px, ys, weight);
    result |= plot(px, yc2 - py, iweight) | plot(xc2 - px, yc2 - py, iweight);
    result |= plot(px, yc2 - ys, weight) | plot(xc2 - px, yc2 - ys, weight);
  }
  // Past the 45-degree point the roles swap: one row per step, with the pair side by side in x.
  for (long n = 1; n <= cnt2; ++n) {
    py += 1;
    d -= s + a2;
    if (d <= 0) {
      xs = px + 1;
    } else if (d + t - b2 < 0) {
      if (2 * d + t - b2 <= 0) {
        xs = px - 1;
      } else {
        xs = px, px -= 1;
        d += t - b2, t -= dt;
      }
    } else {
      px -= 1, xs = px - 1;
      d += t - b2, t -= dt;
    }
    // s is updated only now because the tests above need just d and t.
    s += ds;
    const Uint32 weight = coverage(d, t), iweight = 255 - weight;
    result |= plot(px, py, iweight) | plot(xc2 - px, py, iweight);
    result |= plot(px, yc2 - py, iweight) | plot(xc2 - px, yc2 - py, iweight);
    result |= plot(xs, py, weight) | plot(xc2 - xs, py, weight);
    result |= plot(xs, yc2 - py, weight) | plot(xc2 - xs, yc2 - py, weight);
  }
  return result;
}

// Radius 0 ends in the opening as a one-pixel vertical line.
extern "C" int aacircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  return aaellipseColor(dst, x, y, rad, rad, color);
}

extern "C" int ellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b,
                           Uint8 a) {
  return ellipseColor(dst, x, y, rx, ry, pack(r, g, b, a));
}
extern "C" int filledEllipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b,
                                 Uint8 a) {
  return filledEllipseColor(dst, x, y, rx, ry, pack(r, g, b, a));
}
extern "C" int aaellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b,
                             Uint8 a) {
  return aaellipseColor(dst, x, y, rx, ry, pack(r, g, b, a));
}
extern "C" int aacircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return aacircleColor(dst, x, y, rad, pack(r, g, b, a));
}
