// Straight lines (clipped, stored or blended), Wu's anti-aliased line, polygon and triangle outlines, and
// Bezier curves drawn as chains of lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "draw.h"
#include "plotkit.h"

namespace plotkit {
namespace {

constexpr int kClipRounds = 16;

thread_local uint64_t bezier_points = 0;

enum Outcode : int { kLeft = 1, kRight = 2, kBottom = 4, kTop = 8 };

int outcode(const Clip &c, int x, int y) {
  int code = 0;
  if (x < c.left) code |= kLeft;
  else if (x > c.right) code |= kRight;
  if (y < c.top) code |= kTop;
  else if (y > c.bottom) code |= kBottom;
  return code;
}

// Cohen-Sutherland in single precision; the first point is always the one moved, so the ends may come back
// exchanged.
bool clipLine(const SDL_Surface *s, Sint16 &x1, Sint16 &y1, Sint16 &x2, Sint16 &y2) {
  const Clip c = clip_of(s);
  // Each round puts one end on an edge; ends that wrapped in 16 bits could make it cycle, so rounds are bounded.
  for (int round = 0; round < kClipRounds; ++round) {
    int code1 = outcode(c, x1, y1), code2 = outcode(c, x2, y2);
    if ((code1 | code2) == 0) return true;
    if ((code1 & code2) != 0) return false;
    if (code1 == 0) {
      std::swap(x1, x2), std::swap(y1, y2);
      std::swap(code1, code2);
    }
    const float m = x2 != x1 ? float(y2 - y1) / float(x2 - x1) : 1.0f;
    if (code1 & kLeft) {
      y1 = Sint16(Sint64(y1) + trunc_to_int(float(c.left - x1) * m));
      x1 = c.left;
    } else if (code1 & kRight) {
      y1 = Sint16(Sint64(y1) + trunc_to_int(float(c.right - x1) * m));
      x1 = c.right;
    } else if (code1 & kBottom) {
      if (x2 != x1) x1 = Sint16(Sint64(x1) + trunc_to_int(float(c.bottom - y1) / m));
      y1 = c.bottom;
    } else if (code1 & kTop) {
      if (x2 != x1) x1 = Sint16(Sint64(x1) + trunc_to_int(float(c.top - y1) / m));
      y1 = c.top;
    }
  }
  return false;
}

// Steps per control point beyond which the curve moves less than a pixel per step. The curve's speed in
// the parameter is at most (n - 1) times its longest control segment, and the parameter runs over n x s
// steps, so s = (n - 1) x longest / n keeps every step within a pixel; more steps draw nothing new. A segment
// longer than the clip's width plus height counts as that long, so that points far off the surface cost what
// the surface can show rather than their distance.
int visible_steps(const SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s) {
  const double shown = double(dst->clip_rect.w) + double(dst->clip_rect.h);
  double longest = 0;
  for (int i = 0; i + 1 < n; ++i)
    longest = std::max(longest, std::hypot(double(vx[i + 1] - vx[i]), double(vy[i + 1] - vy[i])));
  const double enough = std::ceil(double(n - 1) * std::min(longest, shown) / double(n)) + 1;
  return enough < double(s) ? std::max(2, int(enough)) : s;
}

// The value of the Bezier curve through data[0..n-1] at t. Each Bernstein weight follows from the one before
// by a ratio, so a point costs time linear in the points and no weight overflows.
double evaluateBezier(const double *data, int n, double t) {
  if (t < 0.0) return data[0];
  if (t >= n) return data[n - 1];
  const double mu = t / n;
  const int nn = n - 1;
  const double odds = mu / (1 - mu);
  double result = 0.0, weight = std::pow(1 - mu, double(nn));
  for (int k = 0; k <= nn; ++k) {
    result += data[k] * weight;
    weight *= odds * double(nn - k) / double(k + 1);
  }
  return result;
}

}  // namespace

int aalineColorInt(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color, bool draw_endpoint) {
  if (clip_of(dst).empty) return 0;
  if (!clipLine(dst, x1, y1, x2, y2)) return 0;
  Sint32 xx0 = x1, yy0 = y1, xx1 = x2, yy1 = y2;
  if (yy0 > yy1) std::swap(xx0, xx1), std::swap(yy0, yy1);
  Sint32 dx = xx1 - xx0;
  const Sint32 dy = yy1 - yy0;
  Sint32 xdir = 1;
  if (dx < 0) xdir = -1, dx = -dx;
  if (dx == 0) return vlineColor(dst, x1, y1, y2, color);
  if (dy == 0) return hlineColor(dst, x1, x2, y1, color);
  if (dx == dy) return lineColor(dst, x1, y1, x2, y2, color);

  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  WeightedPen pen(dst, color);
  int result = pen.plot_full(x1, y1);
  Uint32 acc = 0;
  if (dy > dx) {
    const Uint32 adj = Uint32(Sint32(Uint32(dx) << 16) / dy) << 16;
    Sint32 x0 = xx0, x0p = xx0 + xdir;
    for (Sint32 n = dy - 1; n > 0; --n) {
      const Uint32 old = acc;
      acc += adj;
      if (acc <= old) x0 = x0p, x0p += xdir;  // the accumulator rolled over
      ++yy0;
      const Uint32 w = acc >> 24;
      result |= pen.plot(x0, yy0, 255 - w) | pen.plot(x0p, yy0, w);
    }
  } else {
    const Uint32 adj = Uint32(Sint32(Uint32(dy) << 16) / dx) << 16;
    Sint32 y0 = yy0, y0p = yy0 + 1;
    for (Sint32 n = dx - 1; n > 0; --n) {
      const Uint32 old = acc;
      acc += adj;
      if (acc <= old) y0 = y0p, y0p += 1;
      xx0 += xdir;
      const Uint32 w = acc >> 24;
      result |= pen.plot(xx0, y0, 255 - w) | pen.plot(xx0, y0p, w);
    }
  }
  if (draw_endpoint) result |= pen.plot_full(x2, y2);
  return result;
}

uint64_t bezier_points_evaluated() { return bezier_points; }

}  // namespace plotkit

using namespace plotkit;

extern "C" int lineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  if (!clipLine(dst, x1, y1, x2, y2)) return 0;
  if (x1 == x2) {
    if (y1 == y2) return pixelColor(dst, x1, y1, color);
    return vlineColor(dst, x1, std::min(y1, y2), std::max(y1, y2), color);
  }
  if (y1 == y2) return hlineColor(dst, std::min(x1, x2), std::max(x1, x2), y1, color);
  const int sx = x2 - x1 >= 0 ? 1 : -1, sy = y2 - y1 >= 0 ? 1 : -1;
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;

  if ((color & 0xFF) == 0xFF) {
    // The clipped ends keep every pixel inside, so the stores need no test.
    const Uint32 mapped = map_color(dst, color);
    const int D = std::abs(x2 - x1) + 1, d = std::abs(y2 - y1) + 1;
    const bool x_major = D >= d;
    const int major = x_major ? D : d, minor = x_major ? d : D;
    int x = x1, y = y1, acc = 0;
    for (int i = 0; i < major; ++i) {
      store_pixel(dst, pixel_at(dst, x, y), mapped);
      acc += minor;
      if (acc >= major) {
        acc -= major;
        if (x_major) y += sy;
        else x += sx;
      }
      if (x_major) x += sx;
      else y += sy;
    }
    return 0;
  }

  int x = x1, y = y1;
  const int ax = 2 * std::abs(x2 - x1), ay = 2 * std::abs(y2 - y1);
  if (ax > ay) {
    int d = ay - (ax >> 1);
    while (x != x2) {
      pixelColorNolock(dst, Sint16(x), Sint16(y), color);
      if (d > 0 || (d == 0 && sx == 1)) y += sy, d -= ax;
      x += sx;
      d += ay;
    }
  } else {
    int d = ax - (ay >> 1);
    while (y != y2) {
      pixelColorNolock(dst, Sint16(x), Sint16(y), color);
      if (d > 0 || (d == 0 && sy == 1)) x += sx, d -= ay;
      y += sy;
      d += ax;
    }
  }
  pixelColorNolock(dst, Sint16(x), Sint16(y), color);
  return 0;
}

extern "C" int aalineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  return aalineColorInt(dst, x1, y1, x2, y2, color, true);
}

extern "C" int polygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  if (clip_of(dst).empty) return 0;
  if (vx == nullptr || vy == nullptr || n < 3) return -1;
  int result = 0;
  for (int i = 0; i + 1 < n; ++i) result |= lineColor(dst, vx[i], vy[i], vx[i + 1], vy[i + 1], color);
  return result | lineColor(dst, vx[n - 1], vy[n - 1], vx[0], vy[0], color);
}

extern "C" int aapolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  if (clip_of(dst).empty) return 0;
  if (vx == nullptr || vy == nullptr || n < 3) return -1;
  int result = 0;
  for (int i = 0; i + 1 < n; ++i) result |= aalineColorInt(dst, vx[i], vy[i], vx[i + 1], vy[i + 1], color, false);
  return result | aalineColorInt(dst, vx[n - 1], vy[n - 1], vx[0], vy[0], color, false);
}

extern "C" int trigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                           Uint32 color) {
  const Sint16 vx[3] = {x1, x2, x3}, vy[3] = {y1, y2, y3};
  return polygonColor(dst, vx, vy, 3, color);
}

extern "C" int aatrigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                             Uint32 color) {
  const Sint16 vx[3] = {x1, x2, x3}, vy[3] = {y1, y2, y3};
  return aapolygonColor(dst, vx, vy, 3, color);
}

extern "C" int bezierColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint32 color) {
  if (vx == nullptr || vy == nullptr || n < 3 || s < 2) return -1;
  s = visible_steps(dst, vx, vy, n, s);
  const double step = 1.0 / s;
  double *x = static_cast<double *>(std::malloc(sizeof(double) * size_t(n + 1)));
  if (x == nullptr) return -1;
  double *y = static_cast<double *>(std::malloc(sizeof(double) * size_t(n + 1)));
  if (y == nullptr) {
    std::free(x);
    return -1;
  }
  for (int i = 0; i < n; ++i) x[i] = vx[i], y[i] = vy[i];
  x[n] = vx[0], y[n] = vy[0];
  double t = 0.0;
  Sint16 x1 = trunc16(evaluateBezier(x, n + 1, t)), y1 = trunc16(evaluateBezier(y, n + 1, t));
  int result = 0;
  for (long i = 0; i <= long(n) * s; ++i) {
    t += step;
    ++bezier_points;
    const Sint16 x2 = trunc16(evaluateBezier(x, n, t)), y2 = trunc16(evaluateBezier(y, n, t));
    result |= lineColor(dst, x1, y1, x2, y2, color);
    x1 = x2, y1 = y2;
  }
  std::free(x);
  std::free(y);
  return result;
}

extern "C" int lineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                        Uint8 a) {
  return lineColor(dst, x1, y1, x2, y2, pack(r, g, b, a));
}
extern "C" int aalineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                          Uint8 a) {
  return aalineColor(dst, x1, y1, x2, y2, pack(r, g, b, a));
}
extern "C" int polygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b,
                           Uint8 a) {
  return polygonColor(dst, vx, vy, n, pack(r, g, b, a));
}
extern "C" int aapolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b,
                             Uint8 a) {
  return aapolygonColor(dst, vx, vy, n, pack(r, g, b, a));
}
extern "C" int trigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3, Uint8 r,
                          Uint8 g, Uint8 b, Uint8 a) {
  return trigonColor(dst, x1, y1, x2, y2, x3, y3, pack(r, g, b, a));
}
extern "C" int aatrigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3, Uint8 r,
                            Uint8 g, Uint8 b, Uint8 a) {
  return aatrigonColor(dst, x1, y1, x2, y2, x3, y3, pack(r, g, b, a));
}
extern "C" int bezierRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint8 r, Uint8 g, Uint8 b,
                          Uint8 a) {
  return bezierColor(dst, vx, vy, n, s, pack(r, g, b, a));
}
