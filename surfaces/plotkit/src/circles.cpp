// Circle outlines by the integer midpoint algorithm, filled circles of spans, arcs limited by octant masks,
// and pies drawn as polygons of points on the arc.
#include <cmath>
#include <cstdlib>

#include "draw.h"
#include "plotkit.h"

namespace plotkit {
namespace {

// Draws circles, discs, arcs and pies around a centre; each drawing routine first goes through one
// shared opening that settles empty clips, negative or zero radii and shapes out of view.
// Outlines, discs and arcs then walk one eighth of the circle with the same midpoint stepper and
// mirror its points into the other octants, while pies compute arc points by sine and cosine and
// hand them to the polygon calls. The outline and arc loops plot through a pen that does not lock,
// so they hold the surface lock for the whole walk. Their results are ORed, so a nonzero one
// survives to the caller.
enum class Opening { kDraw, kDone };

// The opening every call of this family shares; `result` holds the call's answer when it is kDone.
Opening open_round(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 r, Uint32 color, int &result) {
  const Clip c = clip_of(dst);
  result = 0;
  // The clip is tested before the radius, so an empty clip answers 0 even for a negative radius.
  // Callers that get kDraw can rely on a radius of at least 1, which the pie's 3 / rad needs.
  if (c.empty) return Opening::kDone;
  if (r < 0) {
    result = -1;
    return Opening::kDone;
  }
  if (r == 0) {
    result = pixelColor(dst, x, y, color);
    return Opening::kDone;
  }
  if (Sint16(x + r) < c.left || Sint16(x - r) > c.right || Sint16(y + r) < c.top || Sint16(y - r) > c.bottom)
    return Opening::kDone;
  return Opening::kDraw;
}

// The midpoint decision variables, kept in 16 bits.
struct Midpoint {
  // df is the decision value for the next midpoint; d_e and d_se are what it grows by when only cx
  // moves and when cy drops too. Radius 3 gives (0,3), (1,3), (2,2) and stops at (3,1).
  Sint16 cx = 0, cy, df, d_e = 3, d_se;
  explicit Midpoint(Sint16 r) : cy(r), df(Sint16(1 - r)), d_se(Sint16(5 - 2 * r)) {}
  bool running() const { return cx <= cy; }
  void step() {
    // A negative df means the midpoint lies inside the circle, so cy stays; otherwise the row
    // drops by one.
    if (df < 0) {
      df = Sint16(df + d_e), d_e = Sint16(d_e + 2), d_se = Sint16(d_se + 2);
    } else {
      df = Sint16(df + d_se), d_e = Sint16(d_e + 2), d_se = Sint16(d_se + 4), cy = Sint16(cy - 1);
    }
    cx = Sint16(cx + 1);
  }
};

// f(oct, angle) of the octant masks: the coordinate whose crossing ends the arc inside that octant.
double octant_edge(int oct, double angle) {
  // Octants are 45 degrees each, numbered from the positive x axis toward growing y, which is
  // clockwise on screen. The signs make the result non-negative inside its own octant, so rad
  // times it can be compared with the walk's cx.
  switch (oct) {
    case 0:
    case 3: return std::sin(angle);
    case 1:
    case 6: return std::cos(angle);
    case 2:
    case 5: return -std::cos(angle);
    default: return -std::sin(angle);
  }
}

constexpr double kDegreesToRadians = 0.017453292519943295;

int doPieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color, bool filled) {
  int result;
  if (open_round(dst, x, y, rad, color, result) == Opening::kDone) return result;
  start = Sint16(start % 360), end = Sint16(end % 360);
  // Points 3 / rad radians apart lie 3 pixels apart along the arc at any radius; radius 30 steps
  // by 0.1.
  const double dr = rad, delta = 3.0 / dr;
  const double start_angle = start * kDegreesToRadians;
  double end_angle = end * kDegreesToRadians;
  // A sweep through 0 needs an end beyond the start: 300 to 60 runs on to 420 degrees.
  if (start > end) end_angle += 6.283185307179586;
  int n = 1;
  // n starts at 1 for the centre. Radius 30 from 0 to 90 degrees adds 16 arc points, so n is 17.
  for (double angle = start_angle; angle <= end_angle; angle += delta) ++n;
  if (n == 1) return pixelColor(dst, x, y, color);
  // A single arc point, as when both angles are 90, spans no polygon, so only the radius is drawn.
  if (n == 2)
    return lineColor(dst, x, y, Sint16(x + trunc_to_int(dr * std::cos(start_angle))),
                     Sint16(y + trunc_to_int(dr * std::sin(start_angle))), color);
  // One block holds both arrays, x in the first n slots and y in the rest, so freeing vx releases
  // both.
  Sint16 *vx = static_cast<Sint16 *>(std::malloc(sizeof(Sint16) * 2 * size_t(n)));
  if (vx == nullptr) return -1;
  Sint16 *vy = vx + n;
  vx[0] = x, vy[0] = y;
  double angle = start_angle;
  // Repeats the additions of the counting loop, so the points written match n.
  for (int i = 1; i < n; ++i, angle += delta) {
    vx[i] = Sint16(x + trunc_to_int(dr * std::cos(angle)));
    vy[i] = Sint16(y + trunc_to_int(dr * std::sin(angle)));
  }
  result = filled ? filledPolygonColor(dst, vx, vy, n, color) : polygonColor(dst, vx, vy, n, color);
  std::free(vx);
  return result;
}

}  // namespace
}  // namespace plotkit

using namespace plotkit;

extern "C" int circleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  int result;
  if (open_round(dst, x, y, rad, color, result) == Opening::kDone) return result;
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  const OutlinePen pen(dst, color);
  for (Midpoint m(rad); m.running(); m.step()) {
    const int cx = m.cx, cy = m.cy;
    if (cx > 0) {
      result |= pen.plot(x - cx, y + cy) | pen.plot(x + cx, y + cy) | pen.plot(x - cx, y - cy) |
                pen.plot(x + cx, y - cy);
      // On the diagonal these four points equal the four above, and a translucent colour would be
      // blended twice.
      if (cx != cy)
        result |= pen.plot(x - cy, y + cx) | pen.plot(x + cy, y + cx) | pen.plot(x - cy, y - cx) |
                  pen.plot(x + cy, y - cx);
    } else {
      // At cx = 0 the eight mirrored points collapse into the four on the axes, each plotted once.
      result |= pen.plot(x, y - cy) | pen.plot(x, y + cy) | pen.plot(x - cy, y) | pen.plot(x + cy, y);
    }
  }
  return result;
}

extern "C" int filledCircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  int result;
  if (open_round(dst, x, y, rad, color, result) == Opening::kDone) return result;
  // The walk never has a negative cy, so -1 lets the first row through.
  Sint16 last_cy = -1;
  for (Midpoint m(rad); m.running(); m.step()) {
    const Sint16 cx = m.cx, cy = m.cy;
    // Each row once: a translucent fill blends every pixel a single time.
    if (cy != last_cy) {
      if (cy > 0)
        result |= hlineColor(dst, Sint16(x - cx), Sint16(x + cx), Sint16(y + cy), color) |
                  hlineColor(dst, Sint16(x - cx), Sint16(x + cx), Sint16(y - cy), color);
      else result |= hlineColor(dst, Sint16(x - cx), Sint16(x + cx), y, color);
      last_cy = cy;
    }
    // These rows move outward as cy moves inward. When the two meet, the row was already painted
    // above.
    if (cx != cy) {
      if (cx > 0)
        result |= hlineColor(dst, Sint16(x - cy), Sint16(x + cy), Sint16(y - cx), color) |
                  hlineColor(dst, Sint16(x - cy), Sint16(x + cy), Sint16(y + cx), color);
      else result |= hlineColor(dst, Sint16(x - cy), Sint16(x + cy), y, color);
    }
  }
  return result;
}

extern "C" int arcColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color) {
  int result;
  if (open_round(dst, x, y, rad, color, result) == Opening::kDone) return result;
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;

  int from = start % 360, to = end % 360;
  while (from < 0) from += 360;
  while (to < 0) to += 360;
  // Both angles are now 0 to 359, so the octants are 0 to 7.
  const int o1 = from / 45, o2 = to / 45;
  unsigned mask = 0;
  int s1 = 0, s2 = 0;
  for (int oct = o1;; oct = (oct + 1) % 8) {
    if (oct == o1) {
      s1 = trunc_to_int(rad * octant_edge(oct, from * 3.141592653589793 / 180));
      // cx grows with the angle in even octants and against it in odd ones. The walk therefore
      // enters an odd start octant inside the arc, with its bit on, and an even one outside it;
      // for the end octant this is reversed.
      if (oct % 2 == 1) mask |= 1u << oct;
      else mask &= ~(1u << oct);
    }
    if (oct == o2) {
      s2 = trunc_to_int(rad * octant_edge(oct, to * 3.141592653589793 / 180));
      if (o1 == o2) {
        // With both ends in one octant and from > to, the arc covers everything but the gap
        // between them, so all bits begin on. Equal angles leave the mask 0 and draw nothing.
        if (from > to) mask = 255;
        else mask &= ~(1u << oct);
      } else if (oct % 2 == 1) {
        mask &= ~(1u << oct);
      } else {
        mask |= 1u << oct;
      }
      break;
    }
    if (oct != o1) mask |= 1u << oct;
  }

  const OutlinePen pen(dst, color);
  auto on = [&](int bit) { return (mask >> bit & 1u) != 0; };
  for (Midpoint m(rad); m.running(); m.step()) {
    const int cx = m.cx, cy = m.cy;
    if (cx > 0) {
      if (on(2)) result |= pen.plot(x - cx, y + cy);
      if (on(1)) result |= pen.plot(x + cx, y + cy);
      if (on(5)) result |= pen.plot(x - cx, y - cy);
      if (on(6)) result |= pen.plot(x + cx, y - cy);
      if (cx != cy) {
        if (on(3)) result |= pen.plot(x - cy, y + cx);
        if (on(0)) result |= pen.plot(x + cy, y + cx);
        if (on(4)) result |= pen.plot(x - cy, y - cx);
        if (on(7)) result |= pen.plot(x + cy, y - cx);
      }
    } else {
      // An axis point belongs to two neighbouring octants and is plotted once if either is on.
      if (on(1) || on(2)) result |= pen.plot(x, y + cy);
      if (on(5) || on(6)) result |= pen.plot(x, y - cy);
      if (on(3) || on(4)) result |= pen.plot(x - cy, y);
      if (on(0) || on(7)) result |= pen.plot(x + cy, y);
    }
    // Crossing an end angle flips its octant, after this step's plotting. For 0 to 90 degrees the
    // mask is 6 at cx = 0, then both flips make it 3, octants 0 and 1.
    if (s1 == cx) mask ^= 1u << o1;
    if (s2 == cx) mask ^= 1u << o2;
  }
  return result;
}

extern "C" int pieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color) {
  return doPieColor(dst, x, y, rad, start, end, color, false);
}
extern "C" int filledPieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end,
                              Uint32 color) {
  return doPieColor(dst, x, y, rad, start, end, color, true);
}

// The RGBA forms pack the channels as 0xRRGGBBAA and return the packed call's result.
extern "C" int circleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return circleColor(dst, x, y, rad, pack(r, g, b, a));
}
extern "C" int filledCircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return filledCircleColor(dst, x, y, rad, pack(r, g, b, a));
}
extern "C" int arcRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g,
                       Uint8 b, Uint8 a) {
  return arcColor(dst, x, y, rad, start, end, pack(r, g, b, a));
}
extern "C" int pieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g,
                       Uint8 b, Uint8 a) {
  return pieColor(dst, x, y, rad, start, end, pack(r, g, b, a));
}
extern "C" int filledPieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r,
                             Uint8 g, Uint8 b, Uint8 a) {
  return filledPieColor(dst, x, y, rad, start, end, pack(r, g, b, a));
}
