// The SDL render engine: transform and paint stacks, outlines in surface pixels built from path operations,
// arcs by the endpoint-to-centre conversion, rectangles and ellipses as arc outlines, and view boxes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "context.h"
#include "document.h"

namespace {

using vectorart::kMaxOutline;
using vectorart::kStackDepth;

// Smallest capacities allocated for points and for contours; both double from there.
constexpr int kMinPoints = 256, kMinContours = 64;
constexpr double kQuarterTurn = 1.5717963267948964;  // a little over pi/2: at most four pieces per turn

SDL_vectorart_context *ctx_of(void *closure) { return static_cast<SDL_vectorart_context *>(closure); }

// Doubles the capacity until `need` fits: size 64 with need 70 becomes 128. On failure the array
// and its size are left as they were, so the old contents remain usable.
template <class T> bool grow(T **array, int *size, int need, int minimum) {
  if (need <= *size) return true;
  int n = *size < minimum ? minimum : *size;
  while (n < need) n *= 2;
  auto *grown = static_cast<T *>(std::realloc(*array, sizeof(T) * n));
  if (grown == nullptr) return false;
  *array = grown;
  *size = n;
  return true;
}

// Appends one point in surface pixels. The tag says what it is: 1 a point on the outline, 2 a
// control point of a cubic curve, 0 that of a quadratic one. Failures are not returned but kept as
// flags, which render_path reads before filling.
void add_point(SDL_vectorart_context *ctx, float x, float y, unsigned char tag) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    ctx->outline_not_finite = true;
    return;
  }
  // Measured before the transforms, so the box is in user space. Control points count too, so it
  // can be larger than the curve itself.
  if (x < ctx->bbox[0]) ctx->bbox[0] = x;
  if (y < ctx->bbox[1]) ctx->bbox[1] = y;
  if (x > ctx->bbox[2]) ctx->bbox[2] = x;
  if (y > ctx->bbox[3]) ctx->bbox[3] = y;
  // Contour ends are stored as int16_t; with 32767 points the last index is 32766, which still
  // fits.
  if (ctx->num_points >= kMaxOutline) {
    ctx->outline_too_large = true;
    return;
  }
  const int n = ctx->num_points;
  if (n == ctx->points_size) {  // points and tags share one capacity
    const int size = n < kMinPoints ? kMinPoints : 2 * n;
    // The grown tags are stored at once, since realloc may have moved them. If the points then
    // fail to grow, points_size keeps the old value, which both arrays still hold.
    auto *tags = static_cast<unsigned char *>(std::realloc(ctx->tags, static_cast<size_t>(size)));
    if (tags != nullptr) ctx->tags = tags;
    auto *points = tags == nullptr ? nullptr
                                   : static_cast<float *>(std::realloc(ctx->points, sizeof(float) * 2 * size));
    if (points == nullptr) {
      ctx->outline_too_large = true;
      return;
    }
    ctx->points = points;
    ctx->points_size = size;
  }
  float px = x, py = y;
  FixCoords(ctx, &px, &py);
  if (!std::isfinite(px) || !std::isfinite(py)) {  // finite in user space, but not through the transforms
    ctx->outline_not_finite = true;
    return;
  }
  ctx->points[2 * n] = px;
  ctx->points[2 * n + 1] = py;
  ctx->tags[n] = tag;
  ctx->num_points = n + 1;
}

// A contour is stored as the index of its last point. With a last end of 3, six points mean that 4
// and 5 are still open, while four points mean that nothing is. An outline without contours counts
// as open even with no points, so move_to checks the point count as well.
bool last_contour_open(const SDL_vectorart_context *ctx) {
  return ctx->num_contours == 0 || ctx->contours[ctx->num_contours - 1] + 1 < ctx->num_points;
}

void end_contour(SDL_vectorart_context *ctx) {
  if (ctx->num_contours >= kMaxOutline ||
      !grow(&ctx->contours, &ctx->contours_size, ctx->num_contours + 1, kMinContours)) {
    ctx->outline_too_large = true;
    return;
  }
  ctx->contours[ctx->num_contours++] = static_cast<int16_t>(ctx->num_points - 1);
}

// The arrays and their capacities are kept, so that the next element reuses the memory.
void reset_outline(SDL_vectorart_context *ctx) {
  ctx->num_points = ctx->num_contours = 0;
  ctx->outline_too_large = ctx->outline_not_finite = false;
}

bool save_fill_state(SDL_vectorart_context *ctx) {
  const int depth = ctx->state_depth;
  // Depths 0 to 15 lie in the context; depth 16 is entry 0 of the heap array, so one entry is
  // needed there.
  if (depth >= kStackDepth &&
      !grow(&ctx->state_overflow, &ctx->state_overflow_size, depth - kStackDepth + 1, kStackDepth))
    return false;
  (depth < kStackDepth ? ctx->state_stack[depth] : ctx->state_overflow[depth - kStackDepth]) = {
      ctx->fill_paint, ctx->fill_opacity, ctx->fill_rule};
  ctx->state_depth = depth + 1;
  return true;
}

void restore_fill_state(SDL_vectorart_context *ctx) {
  // An empty stack leaves the current fill state alone.
  if (ctx->state_depth == 0) return;
  const int d = --ctx->state_depth;
  const vectorart::FillState &s = d < kStackDepth ? ctx->state_stack[d] : ctx->state_overflow[d - kStackDepth];
  ctx->fill_paint = s.paint;
  ctx->fill_opacity = s.opacity;
  ctx->fill_rule = s.rule;
}

svg_status_t begin_group(void *c, double) {
  SDL_vectorart_context *ctx = ctx_of(c);
  if (!save_fill_state(ctx)) return SVGSTAT_NO_MEMORY;
  if (pushtmatrix(ctx) < 0) {
    // svg_element_render does not call the end function after a failed begin, so the state saved
    // above must be taken back here to keep both stacks level.
    restore_fill_state(ctx);
    return SVGSTAT_NO_MEMORY;
  }
  return SVGSTAT_OK;
}

svg_status_t begin_element(void *c) {
  SDL_vectorart_context *ctx = ctx_of(c);
  if (!save_fill_state(ctx)) return SVGSTAT_NO_MEMORY;
  if (pushtmatrix(ctx) < 0) {
    restore_fill_state(ctx);
    return SVGSTAT_NO_MEMORY;
  }
  // An inverted, empty box: the first point lowers the minima and raises the maxima, so it sets
  // all four sides.
  ctx->bbox[0] = ctx->bbox[1] = INFINITY;
  ctx->bbox[2] = ctx->bbox[3] = -INFINITY;
  return SVGSTAT_OK;
}

svg_status_t end_element(void *c) {
  SDL_vectorart_context *ctx = ctx_of(c);
  poptmatrix(ctx);
  restore_fill_state(ctx);
  return SVGSTAT_OK;
}

svg_status_t end_group(void *c, double) {
  SDL_vectorart_context *ctx = ctx_of(c);
  poptmatrix(ctx);
  restore_fill_state(ctx);
  return SVGSTAT_OK;
}

svg_status_t move_to(void *c, double x, double y) {
  SDL_vectorart_context *ctx = ctx_of(c);
  // A subpath left open by the path data is ended here, otherwise its points would run on into the
  // new one.
  if (ctx->num_points > 0 && last_contour_open(ctx)) end_contour(ctx);
  add_point(ctx, static_cast<float>(x), static_cast<float>(y), 1);
  // The current point stays in user space, untransformed, because arc_to computes from it.
  ctx->current_x = static_cast<float>(x);
  ctx->current_y = static_cast<float>(y);
  return SVGSTAT_OK;
}

svg_status_t line_to(void *c, double x, double y) {
  SDL_vectorart_context *ctx = ctx_of(c);
  add_point(ctx, static_cast<float>(x), static_cast<float>(y), 1);
  ctx->current_x = static_cast<float>(x);
  ctx->current_y = static_cast<float>(y);
  return SVGSTAT_OK;
}

svg_status_t curve_to(void *c, double x1, double y1, double x2, double y2, double x, double y) {
  SDL_vectorart_context *ctx = ctx_of(c);
  // A curve needs a start point, which is the last one in the outline; without one nothing is
  // added.
  if (ctx->num_points == 0) return SVGSTAT_BAD_CALL;
  add_point(ctx, static_cast<float>(x1), static_cast<float>(y1), 2);
  add_point(ctx, static_cast<float>(x2), static_cast<float>(y2), 2);
  add_point(ctx, static_cast<float>(x), static_cast<float>(y), 1);
  ctx->current_x = static_cast<float>(x);
  ctx->current_y = static_cast<float>(y);
  return SVGSTAT_OK;
}

svg_status_t quadratic_curve_to(void *c, double x1, double y1, double x, double y) {
  SDL_vectorart_context *ctx = ctx_of(c);
  if (ctx->num_points == 0) return SVGSTAT_BAD_CALL;
  add_point(ctx, static_cast<float>(x1), static_cast<float>(y1), 0);
  add_point(ctx, static_cast<float>(x), static_cast<float>(y), 1);
  ctx->current_x = static_cast<float>(x);
  ctx->current_y = static_cast<float>(y);
  return SVGSTAT_OK;
}

svg_status_t arc_to(void *c, double rx, double ry, double rotation, int large, int sweep, double x, double y) {
  SDL_vectorart_context *ctx = ctx_of(c);
  // An ellipse with a zero radius is flat, and SVG draws such an arc as a straight line.
  if (rx == 0 || ry == 0) return line_to(c, x, y);
  const double x0 = ctx->current_x, y0 = ctx->current_y;
  const double phi = rotation * std::numbers::pi / 180, s = std::sin(phi), co = std::cos(phi);
  const double dx = (x0 - x) * 0.5, dy = (y0 - y) * 0.5;
  // Half the chord, turned into the ellipse's own axes, to test whether the radii can span it.
  const double xp = co * dx + s * dy, yp = -s * dx + co * dy;
  rx = std::fabs(rx), ry = std::fabs(ry);
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  // Radii too small to reach both ends grow in proportion until they just do: radii of 5 over a
  // chord of 20 give lambda 4, so both become 10.
  if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
  // Maps into a space where the ellipse is a unit circle, so that centre and angles come from
  // circle geometry.
  const auto to_unit = [&](double p, double q, double *u, double *v) {
    *u = (co * p + s * q) / rx;
    *v = (-s * p + co * q) / ry;
  };
  double su, sv, eu, ev;
  to_unit(x0, y0, &su, &sv);
  to_unit(x, y, &eu, &ev);
  const double d = (eu - su) * (eu - su) + (ev - sv) * (ev - sv);
  // d is the squared chord length, and sqrt(1/d - 1/4) is the distance from the chord's middle to
  // the centre, in chord lengths. For a half circle d is 4 and f is 0; rounding can take it below
  // zero, hence the clamp before the root.
  double f = 1 / d - 0.25;
  if (f < 0) f = 0;
  double k = std::sqrt(f);
  // Two circles pass through both ends; the large and sweep flags together choose on which side of
  // the chord the centre lies.
  if ((large != 0) == (sweep != 0)) k = -k;
  const double cu = 0.5 * (su + eu) - k * (ev - sv), cv = 0.5 * (sv + ev) + k * (eu - su);
  const double theta0 = std::atan2(sv - cv, su - cu);
  double delta = std::atan2(ev - cv, eu - cu) - theta0;
  // atan2 gives the angle only up to a full turn, so it is shifted to run the way sweep asks:
  // positive when set, negative when not.
  if (delta < 0 && sweep != 0) delta += 2 * std::numbers::pi;
  else if (delta > 0 && sweep == 0) delta -= 2 * std::numbers::pi;
  const double pieces = std::ceil(std::fabs(delta / kQuarterTurn));
  // Equal end points make d zero and the angles NaN, so nothing is added for them; !(pieces > 0)
  // is written that way round to catch NaN as well.
  if ((x0 == x && y0 == y) || !(pieces > 0) || pieces > 4) return SVGSTAT_OK;
  const int n = static_cast<int>(pieces);
  const auto back = [&](double u, double v, double *px, double *py) {
    *px = co * rx * u - s * ry * v;
    *py = s * rx * u + co * ry * v;
  };
  for (int i = 0; i < n; ++i) {
    const double ta = theta0 + i * delta / n, tb = theta0 + (i + 1) * delta / n;
    const double h = 0.5 * (tb - ta);
    // Handle length for a cubic that follows the unit circle, equal to 4/3 * tan(h / 2), where h
    // is half the piece's angle. A quarter turn gives about 0.5523.
    const double t = (8.0 / 3.0) * std::sin(0.5 * h) * std::sin(0.5 * h) / std::sin(h);
    const double p3u = cu + std::cos(tb), p3v = cv + std::sin(tb);
    double p[6];
    back(cu + std::cos(ta) - t * std::sin(ta), cv + std::sin(ta) + t * std::cos(ta), &p[0], &p[1]);
    back(p3u + t * std::sin(tb), p3v - t * std::cos(tb), &p[2], &p[3]);
    back(p3u, p3v, &p[4], &p[5]);
    curve_to(c, p[0], p[1], p[2], p[3], p[4], p[5]);
  }
  return SVGSTAT_OK;
}

svg_status_t close_path(void *c) {
  end_contour(ctx_of(c));
  return SVGSTAT_OK;
}

svg_status_t set_fill_opacity(void *c, double opacity) {
  ctx_of(c)->fill_opacity = opacity;
  return SVGSTAT_OK;
}

svg_status_t set_fill_paint(void *c, const svg_paint_t *paint) {
  // Only the pointer is kept, here and in the saved states, so the paint must live until the
  // elements that use it have ended.
  ctx_of(c)->fill_paint = paint;
  return SVGSTAT_OK;
}

svg_status_t set_fill_rule(void *c, int rule) {
  ctx_of(c)->fill_rule = rule;
  return SVGSTAT_OK;
}

svg_status_t transform(void *c, double a, double b, double cc, double d, double e, double f) {
  svg_matrix_t *m = current_matrix(ctx_of(c));
  svg_matrix_t t;
  svg_matrix_init(&t, static_cast<float>(a), static_cast<float>(b), static_cast<float>(cc), static_cast<float>(d),
                  static_cast<float>(e), static_cast<float>(f));
  // The current matrix is both operand and result, so svg_matrix_multiply has to allow that.
  svg_matrix_multiply(m, m, &t);
  return SVGSTAT_OK;
}

// The view box maps to the viewport as SVG 1.1 (7.8) says: scaled, its origin at the viewport's corner, and
// aligned within the viewport in viewport units. The whole mapping applies to points before the current
// transform, so it holds under any enclosing transform too.
svg_status_t apply_view_box(void *c, svg_view_box_t vb, svg_length_t *width, svg_length_t *height) {
  SDL_vectorart_context *ctx = ctx_of(c);
  const double w = ConvertLength(width), h = ConvertLength(height);
  // SVG 1.1: a zero size disables the element's rendering, a negative one invalidates the view box.
  if (vb.width == 0 || vb.height == 0) return SVGSTAT_BAD_VALUE;
  // Written as a negated test so that NaN sizes are caught too; the view box is then ignored and
  // drawing goes on.
  if (!(vb.width > 0 && vb.height > 0)) return SVGSTAT_OK;
  const int align = vb.aspect_ratio & SVG_ASPECT_MASK;
  double sx = w / vb.width, sy = h / vb.height, tx = 0, ty = 0;
  if (align != SVG_ASPECT_NONE) {
    const int bits = vb.aspect_ratio & (SVG_ASPECT_MEET | SVG_ASPECT_SLICE);
    // Meet takes the smaller scale and slice the larger. A 200 by 100 viewport with a 50 by 50 box
    // has scales 4 and 2; it is wider than the box, so meet scales by height, by 2.
    const bool wider = w / h > vb.width / vb.height;
    const bool by_height = (wider && bits == SVG_ASPECT_MEET) || (!wider && bits == SVG_ASPECT_SLICE);
    const int column = (align - SVG_ASPECT_XMINYMIN) % 3, row = (align - SVG_ASPECT_XMINYMIN) / 3;  // min mid max
    sx = sy = by_height ? sy : sx;
    // Column and row are 0, 1 or 2, for none, half or all of the spare room. In the same example
    // xMidYMid has column 1, so tx = (200 - 100) * 0.5 = 50. With slice the room is negative and
    // the overflow is shared out instead.
    if (by_height) tx = (w - vb.width * sx) * 0.5 * column;
    else ty = (h - vb.height * sy) * 0.5 * row;
  }
  svg_matrix_t m;
  svg_matrix_init(&m, static_cast<float>(sx), 0, 0, static_cast<float>(sy), static_cast<float>(tx - vb.x * sx),
                  static_cast<float>(ty - vb.y * sy));
  svg_matrix_t *current = current_matrix(ctx);
  svg_matrix_multiply(current, current, &m);
  return SVGSTAT_OK;
}

svg_status_t render_path(void *c) {
  SDL_vectorart_context *ctx = ctx_of(c);
  // Filling needs each contour to have an end, so a path without a closing command gets one here.
  if (last_contour_open(ctx)) end_contour(ctx);
  if (!ctx->outline_too_large && !ctx->outline_not_finite) svg_render_solid(ctx);
  // Done whether or not the outline was filled, so that neither points nor failure flags carry
  // over to the next element.
  reset_outline(ctx);
  return SVGSTAT_OK;
}

svg_status_t render_rect(void *c, svg_length_t *lx, svg_length_t *ly, svg_length_t *lw, svg_length_t *lh,
                         svg_length_t *lrx, svg_length_t *lry) {
  const double x = ConvertLength(lx), y = ConvertLength(ly), w = ConvertLength(lw), h = ConvertLength(lh);
  const double rx = ConvertLength(lrx), ry = ConvertLength(lry);
  // Radii are capped at half the side, so opposite corners never overlap: width 10 with rx 8 uses
  // 5, and the line between the two arcs shrinks to nothing.
  const double rxe = std::fmin(0.5 * w, rx), rye = std::fmin(0.5 * h, ry), r = x + w, b = y + h;
  // If just one radius is positive, arc_to turns the corners into straight lines.
  if (rxe > 0 || rye > 0) {
    move_to(c, x + rxe, y);
    line_to(c, r - rxe, y);
    arc_to(c, rxe, rye, 0, 0, 1, r, y + rye);
    line_to(c, r, b - rye);
    arc_to(c, rxe, rye, 0, 0, 1, r - rxe, b);
    line_to(c, x + rxe, b);
    arc_to(c, rxe, rye, 0, 0, 1, x, b - rye);
    line_to(c, x, y + rye);
    arc_to(c, rxe, rye, 0, 0, 1, x + rxe, y);
  } else {
    move_to(c, x, y);
    line_to(c, r, y);
    line_to(c, r, b);
    line_to(c, x, b);
  }
  close_path(c);
  return render_path(c);
}

// An ellipse is a rectangle whose corner radii are half its sides. Centre 50 with radius 20 gives
// x 30 and width 40, so the four arcs meet and no straight edge is left.
svg_status_t render_ellipse(void *c, svg_length_t *cx, svg_length_t *cy, svg_length_t *rx, svg_length_t *ry) {
  svg_length_t x = *cx, y = *cy, w = *rx, h = *ry;
  x.value = cx->value - rx->value;
  y.value = cy->value - ry->value;
  w.value = 2 * rx->value;
  h.value = 2 * ry->value;
  return render_rect(c, &x, &y, &w, &h, rx, ry);
}

// Strokes, text, images and the other properties are accepted and not drawn.
svg_status_t ignore_color(void *, const svg_color_t *) { return SVGSTAT_OK; }
svg_status_t ignore_text(void *, const char *) { return SVGSTAT_OK; }
svg_status_t ignore_double(void *, double) { return SVGSTAT_OK; }
svg_status_t ignore_int(void *, int) { return SVGSTAT_OK; }
svg_status_t ignore_uint(void *, unsigned int) { return SVGSTAT_OK; }
svg_status_t ignore_dashes(void *, double *, int) { return SVGSTAT_OK; }
svg_status_t ignore_length(void *, svg_length_t *) { return SVGSTAT_OK; }
svg_status_t ignore_paint(void *, const svg_paint_t *) { return SVGSTAT_OK; }
svg_status_t ignore_two(void *, svg_length_t *, svg_length_t *) { return SVGSTAT_OK; }
svg_status_t ignore_line(void *, svg_length_t *, svg_length_t *, svg_length_t *, svg_length_t *) { return SVGSTAT_OK; }
svg_status_t ignore_text_at(void *, svg_length_t *, svg_length_t *, const char *) { return SVGSTAT_OK; }
svg_status_t ignore_image(void *, unsigned char *, unsigned int, unsigned int, svg_length_t *, svg_length_t *,
                          svg_length_t *, svg_length_t *) {
  return SVGSTAT_OK;
}

}  // namespace

// The pointer holds until the next pushtmatrix, which may move the heap array.
svg_matrix_t *current_matrix(SDL_vectorart_context *ctx) {
  const int i = ctx->transform_index;
  return i < kStackDepth ? &ctx->transform_stack[i] : &ctx->transform_overflow[i - kStackDepth];
}

extern "C" {

// Filled by position, so the order must follow the members of svg_render_engine_t. Swapping two
// entries of the same signature would still compile.
const svg_render_engine_t svg_sdl_engine = {
    begin_group,        begin_element,  end_element,   end_group,     move_to,          line_to,        curve_to,
    quadratic_curve_to, arc_to,         close_path,    ignore_color,  set_fill_opacity, set_fill_paint, set_fill_rule,
    ignore_text,        ignore_double,  ignore_int,    ignore_uint,   ignore_double,    ignore_dashes,  ignore_length,
    ignore_int,         ignore_int,     ignore_double, ignore_double, ignore_paint,     ignore_length,  ignore_uint,
    transform,          apply_view_box, ignore_two,    ignore_line,   render_path,      render_ellipse, render_rect,
    ignore_text_at,     ignore_image,
};

int pushtmatrix(SDL_vectorart_context *ctx) {
  const int next = ctx->transform_index + 1;
  if (next >= kStackDepth &&
      !grow(&ctx->transform_overflow, &ctx->transform_overflow_size, next - kStackDepth + 1, kStackDepth))
    return -1;
  // Copied after growing, which may move the array, and before the index changes, since
  // current_matrix depends on it. A failed push leaves the index as it was.
  const svg_matrix_t top = *current_matrix(ctx);
  ctx->transform_index = next;
  *current_matrix(ctx) = top;
  return next;
}

int poptmatrix(SDL_vectorart_context *ctx) {
  // The bottom matrix is never popped, so current_matrix has an entry to return even after surplus
  // pops.
  if (ctx->transform_index > 0) --ctx->transform_index;
  return ctx->transform_index;
}

void _translate(SDL_vectorart_context *ctx, float tx, float ty) { svg_matrix_translate(current_matrix(ctx), tx, ty); }

void _scale(SDL_vectorart_context *ctx, float sx, float sy) { svg_matrix_scale(current_matrix(ctx), sx, sy); }

// From user space through the current transform to surface pixels: with an identity matrix, offset
// 10, scale 2 and origin 5, x = 20 becomes (20 - 10) * 2 + 5 = 25.
void FixCoords(SDL_vectorart_context *ctx, float *x, float *y) {
  svg_apply_matrix(current_matrix(ctx), x, y);
  *x = static_cast<float>((*x - ctx->offset_x) * ctx->scale_x + ctx->origin_x);
  *y = static_cast<float>((*y - ctx->offset_y) * ctx->scale_y + ctx->origin_y);
}

// For extents rather than positions, so translation, offset and origin are left out: with the same
// numbers, 20 becomes 40.
void FixSizes(SDL_vectorart_context *ctx, float *x, float *y) {
  svg_apply_matrix_without_translation(current_matrix(ctx), x, y);
  *x = static_cast<float>(*x * ctx->scale_x);
  *y = static_cast<float>(*y * ctx->scale_y);
}

}  // extern "C"
