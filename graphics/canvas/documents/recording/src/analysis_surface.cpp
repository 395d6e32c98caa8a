// The analysis surface: each operation is put to the target's own back end, its device area measured, and
// the area joined to the native or the fallback region; and the null surface.
#include "analysis_surface.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "font.h"
#include "meta_surface.h"
#include "pattern.h"
#include "stroke.h"

namespace {

constexpr canvas_rectangle_int_t unbounded_rectangle = {-(1 << 23), -(1 << 23), (1u << 24) - 1, (1u << 24) - 1};

canvas_analysis_surface_t *as_analysis(void *surface) {
  assert(static_cast<canvas_surface_t *>(surface)->type == CANVAS_SURFACE_TYPE_ANALYSIS);
  return static_cast<canvas_analysis_surface_t *>(surface);
}

canvas_rectangle_int_t page_clip(const canvas_analysis_surface_t *analysis) {
  if (analysis->width < 0 || analysis->height < 0) return unbounded_rectangle;
  return {0, 0, static_cast<uint32_t>(analysis->width), static_cast<uint32_t>(analysis->height)};
}

// The whole units covering a box, within the range of device space: a box measured from huge line widths
// or miter limits (or not a number at all) covers everything rather than overflowing.
canvas_rectangle_int_t rounded_out(double x1, double y1, double x2, double y2) {
  constexpr double low = -(1 << 23), high = (1 << 23) - 1;
  auto floor_in = [](double v) { return v >= low ? (v <= high ? std::floor(v) : high) : low; };
  auto ceil_in = [](double v) { return v <= high ? (v >= low ? std::ceil(v) : low) : high; };
  const int left = static_cast<int>(floor_in(x1)), top = static_cast<int>(floor_in(y1));
  const int right = static_cast<int>(ceil_in(x2)), bottom = static_cast<int>(ceil_in(y2));
  return {left, top, static_cast<uint32_t>(std::max(right - left, 0)),
          static_cast<uint32_t>(std::max(bottom - top, 0))};
}

// A box of doubles, empty until its first point.
struct double_box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool has_point = false;

  void add(double x, double y) {
    if (!has_point) {
      x1 = x2 = x, y1 = y2 = y, has_point = true;
      return;
    }
    x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
  }
};

// Where one coordinate of a cubic turns: the roots in (0, 1) of its derivative a t^2 + b t + c.
template <class F> void cubic_turns(double p0, double p1, double p2, double p3, F &&at) {
  const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  if (std::fabs(a) < 1e-12) {
    if (b != 0) at(-c / b);
    return;
  }
  const double d = b * b - 4 * a * c;
  if (d < 0) return;
  const double r = std::sqrt(d);
  at((-b + r) / (2 * a));
  at((-b - r) / (2 * a));
}

// Adds a cubic's exact box: its ends and where it turns. A coordinate whose two control values lie within
// the box already holds all of that coordinate's curve (it stays in the hull of its control values).
void add_cubic(double_box *box, const canvas_point_t &p0, const canvas_point_t &p1, const canvas_point_t &p2,
               const canvas_point_t &p3) {
  const canvas_point_t points[4] = {p0, p1, p2, p3};
  double x[4], y[4];
  for (int i = 0; i < 4; i++) x[i] = _canvas_fixed_to_double(points[i].x), y[i] = _canvas_fixed_to_double(points[i].y);
  box->add(x[0], y[0]);
  box->add(x[3], y[3]);
  auto inside = [](double v, double low, double high) { return v >= low && v <= high; };
  auto at = [](const double *v, double t) {
    const double s = 1 - t;
    return s * s * s * v[0] + 3 * s * s * t * v[1] + 3 * s * t * t * v[2] + t * t * t * v[3];
  };
  if (!inside(x[1], box->x1, box->x2) || !inside(x[2], box->x1, box->x2))
    cubic_turns(x[0], x[1], x[2], x[3], [&](double t) {
      if (t > 0 && t < 1) box->add(at(x, t), y[0]);
    });
  if (!inside(y[1], box->y1, box->y2) || !inside(y[2], box->y1, box->y2))
    cubic_turns(y[0], y[1], y[2], y[3], [&](double t) {
      if (t > 0 && t < 1) box->add(x[0], at(y, t));
    });
}

// The exact box of a path's lines and curves; a move not followed by drawing adds nothing.
struct outline_box : double_box {
  canvas_point_t current = {0, 0}, start = {0, 0};

  static canvas_status_t move_to(void *closure, const canvas_point_t *p) {
    auto *box = static_cast<outline_box *>(closure);
    box->start = box->current = *p;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t line_to(void *closure, const canvas_point_t *p) {
    auto *box = static_cast<outline_box *>(closure);
    box->add(_canvas_fixed_to_double(box->current.x), _canvas_fixed_to_double(box->current.y));
    box->add(_canvas_fixed_to_double(p->x), _canvas_fixed_to_double(p->y));
    box->current = *p;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                                  const canvas_point_t *d) {
    auto *box = static_cast<outline_box *>(closure);
    add_cubic(box, box->current, *b, *c, *d);
    box->current = *d;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t close_path(void *closure) {
    auto *box = static_cast<outline_box *>(closure);
    box->current = box->start;
    return CANVAS_STATUS_SUCCESS;
  }
};

// The box of a stroke, found without stroking: each line's rectangle, the tips of miter joins and the
// corners of square caps exactly; round joins and caps, and curves (whose flattening the stroker joins too),
// by the farthest the pen can reach from them.
struct stroke_box {
  const canvas_stroke_style_t *style;
  canvas_matrix_t to_user, to_device;  // linear parts of the stroke's inverse CTM and CTM
  double half_width;
  double_box exact;
  double_box round;  // widened by half the line width
  double_box curved;  // widened by the reach of a miter inside a curve's flattening
  double_box dash_ends;  // dashed with caps: every point may end a dash, widened by the cap's reach

  // The sub-path so far: its start, the current point, and its first and last directions in user space.
  canvas_point_t start = {0, 0}, current = {0, 0};
  bool has_move = false, has_piece = false, has_in = false, closed = false;
  double in_x = 0, in_y = 0, first_x = 0, first_y = 0;

  void device(double *x, double *y) const { canvas_matrix_transform_distance(&to_device, x, y); }
  static double x_of(const canvas_point_t &p) { return _canvas_fixed_to_double(p.x); }
  static double y_of(const canvas_point_t &p) { return _canvas_fixed_to_double(p.y); }

  // Unit direction in user space of a backend-space step; false for no step.
  bool direction(double dx, double dy, double *ux, double *uy) const {
    canvas_matrix_transform_distance(&to_user, &dx, &dy);
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) return false;
    *ux = dx / length, *uy = dy / length;
    return true;
  }
  // The pen's edge on either side of a point moving along the user direction (ux, uy), moved along it by
  // `along` half widths.
  void sides(const canvas_point_t &p, double ux, double uy, double along) {
    double nx = -uy * half_width, ny = ux * half_width, tx = ux * half_width * along, ty = uy * half_width * along;
    device(&nx, &ny);
    device(&tx, &ty);
    exact.add(x_of(p) + tx + nx, y_of(p) + ty + ny);
    exact.add(x_of(p) + tx - nx, y_of(p) + ty - ny);
  }
  void cap(const canvas_point_t &p, double ux, double uy) {
    if (style->line_cap == CANVAS_LINE_CAP_ROUND) round.add(x_of(p), y_of(p));
    if (style->line_cap == CANVAS_LINE_CAP_SQUARE) sides(p, ux, uy, 1);
  }
  void join(const canvas_point_t &at, double ax, double ay, double bx, double by) {
    if (style->line_join == CANVAS_LINE_JOIN_ROUND) round.add(x_of(at), y_of(at));
    if (style->line_join != CANVAS_LINE_JOIN_MITER) return;
    // A miter reaches along the outer bisector to half the width over the sine of half the inner angle,
    // unless the limit makes it a bevel, which the pieces' own sides cover.
    const double half_cos = (1 + ax * bx + ay * by) / 2;
    if (!(half_cos > 0) || 1 / half_cos > style->miter_limit * style->miter_limit) return;
    double mx = ax - bx, my = ay - by;
    const double lm = std::hypot(mx, my);
    if (!(lm > 0)) return;
    const double length = half_width / std::sqrt(half_cos);
    mx = mx / lm * length, my = my / lm * length;
    device(&mx, &my);
    exact.add(x_of(at) + mx, y_of(at) + my);
  }
  // A piece from the current point to `to`, leaving along `out` and arriving along `arrive` (backend space).
  void piece(const canvas_point_t &to, double out_x, double out_y, double arrive_x, double arrive_y) {
    has_piece = true;
    if (style->num_dashes > 0 && style->line_cap != CANVAS_LINE_CAP_BUTT) {
      dash_ends.add(x_of(current), y_of(current));
      dash_ends.add(x_of(to), y_of(to));
    }
    double ox, oy, ax, ay;
    if (!direction(out_x, out_y, &ox, &oy) || !direction(arrive_x, arrive_y, &ax, &ay)) return;
    if (has_in) join(current, in_x, in_y, ox, oy);
    else first_x = ox, first_y = oy;
    in_x = ax, in_y = ay, has_in = true;
  }
  void end_sub_path() {
    if (!has_move || closed) return;
    if (has_in) {
      cap(start, -first_x, -first_y);
      cap(current, in_x, in_y);
    } else if (has_piece) {
      // A dot: a round cap is a disc, a square one a square along the user's axes.
      if (style->line_cap == CANVAS_LINE_CAP_ROUND) round.add(x_of(start), y_of(start));
      if (style->line_cap == CANVAS_LINE_CAP_SQUARE) sides(start, 1, 0, 1), sides(start, -1, 0, 1);
    }
  }

  static canvas_status_t move_to(void *closure, const canvas_point_t *p) {
    auto *box = static_cast<stroke_box *>(closure);
    box->end_sub_path();
    box->start = box->current = *p;
    box->has_move = true;
    box->has_piece = box->has_in = box->closed = false;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t line_to(void *closure, const canvas_point_t *p) {
    auto *box = static_cast<stroke_box *>(closure);
    const double dx = x_of(*p) - x_of(box->current), dy = y_of(*p) - y_of(box->current);
    box->piece(*p, dx, dy, dx, dy);
    double ux, uy;
    if (box->direction(dx, dy, &ux, &uy)) box->sides(box->current, ux, uy, 0), box->sides(*p, ux, uy, 0);
    box->current = *p;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                                  const canvas_point_t *d) {
    auto *box = static_cast<stroke_box *>(closure);
    const canvas_point_t points[4] = {box->current, *b, *c, *d};
    // The tangents at the ends: towards the first control point that differs from the end.
    int leave = 1, arrive = 2;
    while (leave < 3 && points[leave] == points[0]) leave++;
    while (arrive > 0 && points[arrive] == points[3]) arrive--;
    box->piece(*d, x_of(points[leave]) - x_of(points[0]), y_of(points[leave]) - y_of(points[0]),
               x_of(points[3]) - x_of(points[arrive]), y_of(points[3]) - y_of(points[arrive]));
    add_cubic(&box->curved, points[0], points[1], points[2], points[3]);
    box->current = *d;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t close_path(void *closure) {
    auto *box = static_cast<stroke_box *>(closure);
    if (box->current != box->start) line_to(closure, &box->start);
    if (box->has_in) box->join(box->start, box->in_x, box->in_y, box->first_x, box->first_y);
    // A sub-path closed where it starts is a dot under round caps, as the stroker draws it.
    else if (box->has_move && box->style->line_cap == CANVAS_LINE_CAP_ROUND)
      box->round.add(x_of(box->start), y_of(box->start));
    box->closed = box->has_move;
    return CANVAS_STATUS_SUCCESS;
  }

  // Everything, each box widened by how far the pen reaches from its points.
  double_box result() {
    end_sub_path();
    const double curve_reach = style->line_join == CANVAS_LINE_JOIN_MITER ? std::max(1.0, style->miter_limit) : 1.0;
    const double cap_reach = style->line_cap == CANVAS_LINE_CAP_SQUARE ? M_SQRT2 : 1.0;
    double_box all = exact;
    auto widen = [&](const double_box &box, double reach) {
      if (!box.has_point) return;
      double dx = half_width * reach * std::hypot(to_device.xx, to_device.xy);
      double dy = half_width * reach * std::hypot(to_device.yx, to_device.yy);
      all.add(box.x1 - dx, box.y1 - dy);
      all.add(box.x2 + dx, box.y2 + dy);
    };
    widen(round, 1);
    widen(curved, curve_reach);
    widen(dash_ends, cap_reach);
    return all;
  }
};

bool is_error(canvas_int_status_t status) { return status != CANVAS_STATUS_SUCCESS && _canvas_status_is_error(status); }

// A failed union leaves the region broken, which every later region call reports as malformed: the
// surface latches the failure and keeps an empty region instead (a broken one holds no memory).
canvas_int_status_t unite(canvas_analysis_surface_t *analysis, canvas_region_t *region,
                          const canvas_rectangle_int_t &rect) {
  canvas_status_t status = _canvas_region_union_rect(region, region, &rect);
  if (status == CANVAS_STATUS_SUCCESS) return status;
  _canvas_region_init(region);
  return _canvas_surface_set_error(&analysis->base, status);
}

// Records the area under the target's answer; the result is what the classifying replay acts on.
canvas_int_status_t add_operation(canvas_analysis_surface_t *analysis, canvas_rectangle_int_t rect,
                                  canvas_int_status_t answer) {
  // An invisible operation draws nothing, but one the target cannot draw must still not reach it.
  canvas_int_status_t invisible = CANVAS_INT_STATUS_IMAGE_FALLBACK;
  if (answer == CANVAS_STATUS_SUCCESS || answer == CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY)
    invisible = CANVAS_STATUS_SUCCESS;
  if (rect.width == 0 || rect.height == 0) return invisible;
  canvas_box_t box;
  _canvas_box_from_rectangle(&box, &rect);
  if (analysis->has_ctm) {
    bool tight;
    _canvas_matrix_transform_bounding_box_fixed(&analysis->ctm, &box, &tight);
    if (box.p1.x == box.p2.x || box.p1.y == box.p2.y) return invisible;
    _canvas_box_round_to_rectangle(&box, &rect);
  }
  if (analysis->first_op) {
    analysis->page_bbox = box;
    analysis->first_op = false;
  } else {
    canvas_box_t &bbox = analysis->page_bbox;
    bbox.p1 = {std::min(bbox.p1.x, box.p1.x), std::min(bbox.p1.y, box.p1.y)};
    bbox.p2 = {std::max(bbox.p2.x, box.p2.x), std::max(bbox.p2.y, box.p2.y)};
  }
  if (_canvas_region_contains_rectangle(&analysis->fallback_region, &rect) == MONDREL_REGION_IN)
    return CANVAS_INT_STATUS_IMAGE_FALLBACK;
  if (answer == CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY &&
      _canvas_region_contains_rectangle(&analysis->supported_region, &rect) == MONDREL_REGION_OUT)
    answer = CANVAS_STATUS_SUCCESS;
  if (answer == CANVAS_STATUS_SUCCESS) {
    analysis->has_supported = true;
    return unite(analysis, &analysis->supported_region, rect);
  }
  analysis->has_unsupported = true;
  canvas_int_status_t status = unite(analysis, &analysis->fallback_region, rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return CANVAS_INT_STATUS_IMAGE_FALLBACK;
}

// Classifies the commands of a recording used as a pattern, mapped into page space by the pattern matrix.
canvas_int_status_t analyze_meta_pattern(canvas_analysis_surface_t *analysis, const canvas_pattern_t *pattern) {
  assert(pattern->type == CANVAS_PATTERN_TYPE_SURFACE);
  canvas_surface_t *recording = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  assert(_canvas_surface_is_meta(recording));
  const int old_width = analysis->width, old_height = analysis->height;
  const canvas_rectangle_int_t old_clip = analysis->current_clip;
  canvas_rectangle_int_t extents;
  canvas_int_status_t status = _canvas_surface_get_extents(recording, &extents);
  if (is_error(status)) return status;
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) {
    analysis->width = analysis->height = -1;
  } else {
    analysis->width = static_cast<int>(extents.width);
    analysis->height = static_cast<int>(extents.height);
  }
  // The recording's own rectangle: for an unbounded one, the whole range both ways.
  analysis->current_clip = extents;
  const canvas_matrix_t old_ctm = analysis->ctm;
  const bool old_has_ctm = analysis->has_ctm;
  canvas_matrix_t to_user = pattern->matrix;
  [[maybe_unused]] canvas_status_t inverted = canvas_matrix_invert(&to_user);
  assert(inverted == CANVAS_STATUS_SUCCESS);
  canvas_matrix_multiply(&analysis->ctm, &to_user, &old_ctm);
  analysis->has_ctm = !_canvas_matrix_is_identity(&analysis->ctm);
  status = _canvas_meta_surface_replay_and_create_regions(recording, &analysis->base);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(&analysis->base);
  analysis->ctm = old_ctm;
  analysis->has_ctm = old_has_ctm;
  analysis->current_clip = old_clip;
  analysis->width = old_width;
  analysis->height = old_height;
  return status;
}

bool is_meta_pattern(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SURFACE &&
         _canvas_surface_is_meta(reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface);
}

// The area an operation can change before its shape is considered: the target's extents, narrowed by the
// source (and mask) where the operator is bounded by them, and by the clip.
canvas_int_status_t operation_extents(canvas_analysis_surface_t *analysis, canvas_operator_t op,
                                      const canvas_pattern_t *source, const canvas_pattern_t *mask,
                                      canvas_rectangle_int_t *rect) {
  canvas_int_status_t status = _canvas_surface_get_extents(&analysis->base, rect);
  if (is_error(status)) return status;
  canvas_rectangle_int_t pattern_extents;
  if (_canvas_operator_bounded_by_source(op)) {
    status = _canvas_pattern_get_extents(source, &pattern_extents);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_rectangle_intersect(rect, &pattern_extents);
  }
  if (mask != nullptr && _canvas_operator_bounded_by_mask(op)) {
    status = _canvas_pattern_get_extents(mask, &pattern_extents);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_rectangle_intersect(rect, &pattern_extents);
  }
  _canvas_rectangle_intersect(rect, &analysis->current_clip);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t meta_pattern_answer(canvas_analysis_surface_t *analysis, const canvas_pattern_t *source,
                                        canvas_int_status_t answer) {
  if (answer != CANVAS_INT_STATUS_ANALYZE_META_PATTERN) return answer;
  // Only a recording used as a pattern can be analysed so; a back end answering it for anything else gets
  // that drawn as an image.
  if (!is_meta_pattern(source)) return CANVAS_INT_STATUS_UNSUPPORTED;
  return analyze_meta_pattern(analysis, source);
}

canvas_int_status_t analysis_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = target->backend->paint != nullptr ? target->backend->paint(target, op, source)
                                                                 : CANVAS_INT_STATUS_UNSUPPORTED;
  answer = meta_pattern_answer(analysis, source, answer);
  if (is_error(answer)) return answer;
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = operation_extents(analysis, op, source, nullptr, &rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return add_operation(analysis, rect, answer);
}

canvas_int_status_t analysis_mask(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                  const canvas_pattern_t *mask) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = target->backend->mask != nullptr ? target->backend->mask(target, op, source, mask)
                                                                : CANVAS_INT_STATUS_UNSUPPORTED;
  if (answer == CANVAS_INT_STATUS_ANALYZE_META_PATTERN) {
    canvas_int_status_t source_answer = CANVAS_STATUS_SUCCESS, mask_answer = CANVAS_STATUS_SUCCESS;
    if (is_meta_pattern(source)) {
      source_answer = analyze_meta_pattern(analysis, source);
      if (is_error(source_answer)) return source_answer;
    }
    if (is_meta_pattern(mask)) {
      mask_answer = analyze_meta_pattern(analysis, mask);
      if (is_error(mask_answer)) return mask_answer;
    }
    answer = _canvas_analysis_surface_merge_status(source_answer, mask_answer);
  }
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = operation_extents(analysis, op, source, mask, &rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return add_operation(analysis, rect, answer);
}

canvas_int_status_t analysis_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                    canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                    canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = target->backend->stroke != nullptr
                                   ? target->backend->stroke(target, op, source, path, style, ctm, ctm_inverse,
                                                             tolerance, antialias)
                                   : CANVAS_INT_STATUS_UNSUPPORTED;
  answer = meta_pattern_answer(analysis, source, answer);
  if (is_error(answer)) return answer;
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = operation_extents(analysis, op, source, nullptr, &rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (_canvas_operator_bounded_by_mask(op)) {
    stroke_box box;
    box.style = style;
    box.to_user = *ctm_inverse;
    box.to_device = *ctm;
    box.half_width = style->line_width / 2;
    _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, stroke_box::move_to, stroke_box::line_to,
                                 stroke_box::curve_to, stroke_box::close_path, &box);
    const double_box reach = box.result();
    canvas_rectangle_int_t shape = {0, 0, 0, 0};
    if (reach.has_point && reach.x1 < reach.x2 && reach.y1 < reach.y2)
      shape = rounded_out(reach.x1, reach.y1, reach.x2, reach.y2);
    _canvas_rectangle_intersect(&rect, &shape);
  }
  return add_operation(analysis, rect, answer);
}

canvas_int_status_t analysis_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                  canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                                  canvas_antialias_t antialias) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = target->backend->fill != nullptr
                                   ? target->backend->fill(target, op, source, path, fill_rule, tolerance, antialias)
                                   : CANVAS_INT_STATUS_UNSUPPORTED;
  answer = meta_pattern_answer(analysis, source, answer);
  if (is_error(answer)) return answer;
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = operation_extents(analysis, op, source, nullptr, &rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (_canvas_operator_bounded_by_mask(op)) {
    // The box of the filled area is the box of the outline, but for pieces of no area, which only make it
    // larger: measured without flattening or tessellating, which would cost more than the drawing.
    outline_box box;
    _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, outline_box::move_to, outline_box::line_to,
                                 outline_box::curve_to, outline_box::close_path, &box);
    canvas_rectangle_int_t shape = {0, 0, 0, 0};
    if (box.has_point && box.x1 < box.x2 && box.y1 < box.y2) shape = rounded_out(box.x1, box.y1, box.x2, box.y2);
    _canvas_rectangle_intersect(&rect, &shape);
  }
  return add_operation(analysis, rect, answer);
}

canvas_int_status_t glyphs_operation(canvas_analysis_surface_t *analysis, canvas_operator_t op,
                                     const canvas_pattern_t *source, canvas_glyph_t *glyphs, int num_glyphs,
                                     canvas_scaled_font_t *scaled_font, canvas_int_status_t answer) {
  answer = meta_pattern_answer(analysis, source, answer);
  if (is_error(answer)) return answer;
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = operation_extents(analysis, op, source, nullptr, &rect);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (_canvas_operator_bounded_by_mask(op)) {
    canvas_rectangle_int_t ink;
    status = _canvas_scaled_font_glyph_device_extents(scaled_font, glyphs, num_glyphs, &ink);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_rectangle_intersect(&rect, &ink);
  }
  return add_operation(analysis, rect, answer);
}

canvas_int_status_t analysis_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                         canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                         int *) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = CANVAS_INT_STATUS_UNSUPPORTED;
  if (target->backend->show_glyphs != nullptr) {
    int remaining = 0;
    answer = target->backend->show_glyphs(target, op, source, glyphs, num_glyphs, scaled_font, &remaining);
    if (answer == CANVAS_STATUS_SUCCESS && remaining != 0) answer = CANVAS_INT_STATUS_UNSUPPORTED;
  } else if (target->backend->show_text_glyphs != nullptr) {
    answer = target->backend->show_text_glyphs(target, op, source, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                               canvas_text_cluster_flags_t{}, scaled_font);
  }
  return glyphs_operation(analysis, op, source, glyphs, num_glyphs, scaled_font, answer);
}

canvas_int_status_t analysis_show_text_glyphs(void *abstract_surface, canvas_operator_t op,
                                              const canvas_pattern_t *source, const char *utf8, int utf8_len,
                                              canvas_glyph_t *glyphs, int num_glyphs,
                                              const canvas_text_cluster_t *clusters, int num_clusters,
                                              canvas_text_cluster_flags_t cluster_flags,
                                              canvas_scaled_font_t *scaled_font) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  canvas_surface_t *target = analysis->target;
  canvas_int_status_t answer = CANVAS_INT_STATUS_UNSUPPORTED;
  if (target->backend->show_text_glyphs != nullptr)
    answer = target->backend->show_text_glyphs(target, op, source, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                               num_clusters, cluster_flags, scaled_font);
  if (answer == CANVAS_INT_STATUS_UNSUPPORTED && target->backend->show_glyphs != nullptr) {
    // The glyphs a back end leaves undrawn are the last of the run; any left means it cannot draw them all.
    int remaining = 0;
    answer = target->backend->show_glyphs(target, op, source, glyphs, num_glyphs, scaled_font, &remaining);
    if (answer == CANVAS_STATUS_SUCCESS && remaining != 0) answer = CANVAS_INT_STATUS_UNSUPPORTED;
  }
  return glyphs_operation(analysis, op, source, glyphs, num_glyphs, scaled_font, answer);
}

canvas_int_status_t analysis_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path, canvas_fill_rule_t,
                                                 double tolerance, canvas_antialias_t) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  if (path == nullptr) {
    analysis->current_clip = page_clip(analysis);
    return CANVAS_STATUS_SUCCESS;
  }
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(path, &x1, &y1, &x2, &y2, tolerance);
  canvas_rectangle_int_t rect = rounded_out(x1, y1, x2, y2);
  _canvas_rectangle_intersect(&analysis->current_clip, &rect);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t analysis_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  return _canvas_surface_get_extents(as_analysis(abstract_surface)->target, rectangle);
}

bool analysis_has_show_text_glyphs(void *abstract_surface) {
  return canvas_surface_has_show_text_glyphs(as_analysis(abstract_surface)->target);
}

canvas_status_t analysis_finish(void *abstract_surface) {
  canvas_analysis_surface_t *analysis = as_analysis(abstract_surface);
  _canvas_region_fini(&analysis->supported_region);
  _canvas_region_fini(&analysis->fallback_region);
  canvas_surface_destroy(analysis->target);
  analysis->target = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

// Slots left out are null: the generic layer falls back for them.
constexpr canvas_surface_backend_t analysis_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_ANALYSIS;
  b.finish = analysis_finish;
  b.intersect_clip_path = analysis_intersect_clip_path;
  b.get_extents = analysis_get_extents;
  b.paint = analysis_paint;
  b.mask = analysis_mask;
  b.stroke = analysis_stroke;
  b.fill = analysis_fill;
  b.show_glyphs = analysis_show_glyphs;
  b.has_show_text_glyphs = analysis_has_show_text_glyphs;
  b.show_text_glyphs = analysis_show_text_glyphs;
  return b;
}();

// ---- the null surface ----

canvas_int_status_t null_set_clip_region(void *, canvas_region_t *) { return CANVAS_STATUS_SUCCESS; }
canvas_int_status_t null_paint(void *, canvas_operator_t, const canvas_pattern_t *) { return CANVAS_STATUS_SUCCESS; }
canvas_int_status_t null_mask(void *, canvas_operator_t, const canvas_pattern_t *, const canvas_pattern_t *) {
  return CANVAS_STATUS_SUCCESS;
}
canvas_int_status_t null_stroke(void *, canvas_operator_t, const canvas_pattern_t *, canvas_path_fixed_t *,
                                canvas_stroke_style_t *, canvas_matrix_t *, canvas_matrix_t *, double,
                                canvas_antialias_t) {
  return CANVAS_STATUS_SUCCESS;
}
canvas_int_status_t null_fill(void *, canvas_operator_t, const canvas_pattern_t *, canvas_path_fixed_t *,
                              canvas_fill_rule_t, double, canvas_antialias_t) {
  return CANVAS_STATUS_SUCCESS;
}
canvas_int_status_t null_show_glyphs(void *, canvas_operator_t, const canvas_pattern_t *, canvas_glyph_t *, int,
                                     canvas_scaled_font_t *, int *remaining_glyphs) {
  *remaining_glyphs = 0;
  return CANVAS_STATUS_SUCCESS;
}

// Slots left out are null: the generic layer falls back for them.
constexpr canvas_surface_backend_t null_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_NULL;
  b.set_clip_region = null_set_clip_region;
  b.paint = null_paint;
  b.mask = null_mask;
  b.stroke = null_stroke;
  b.fill = null_fill;
  b.show_glyphs = null_show_glyphs;
  return b;
}();

}  // namespace

canvas_surface_t *_canvas_analysis_surface_create(canvas_surface_t *target, int width, int height) {
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(status);
  auto *analysis = static_cast<canvas_analysis_surface_t *>(std::malloc(sizeof(canvas_analysis_surface_t)));
  if (analysis == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  _canvas_surface_init(&analysis->base, &analysis_backend, CANVAS_CONTENT_COLOR_ALPHA);
  analysis->width = width;
  analysis->height = height;
  analysis->target = canvas_surface_reference(target);
  analysis->first_op = true;
  analysis->has_supported = analysis->has_unsupported = false;
  _canvas_region_init(&analysis->supported_region);
  _canvas_region_init(&analysis->fallback_region);
  analysis->current_clip = page_clip(analysis);
  analysis->page_bbox = {{0, 0}, {0, 0}};
  analysis->has_ctm = false;
  canvas_matrix_init_identity(&analysis->ctm);
  return &analysis->base;
}

void _canvas_analysis_surface_set_ctm(canvas_surface_t *surface, const canvas_matrix_t *ctm) {
  if (canvas_surface_status(surface) != CANVAS_STATUS_SUCCESS) return;
  canvas_analysis_surface_t *analysis = as_analysis(surface);
  analysis->ctm = *ctm;
  analysis->has_ctm = !_canvas_matrix_is_identity(ctm);
}

void _canvas_analysis_surface_get_ctm(canvas_surface_t *surface, canvas_matrix_t *ctm) {
  *ctm = as_analysis(surface)->ctm;
}

canvas_region_t *_canvas_analysis_surface_get_supported(canvas_surface_t *surface) {
  return &as_analysis(surface)->supported_region;
}

canvas_region_t *_canvas_analysis_surface_get_unsupported(canvas_surface_t *surface) {
  return &as_analysis(surface)->fallback_region;
}

bool _canvas_analysis_surface_has_supported(canvas_surface_t *surface) { return as_analysis(surface)->has_supported; }

bool _canvas_analysis_surface_has_unsupported(canvas_surface_t *surface) {
  return as_analysis(surface)->has_unsupported;
}

void _canvas_analysis_surface_get_bounding_box(canvas_surface_t *surface, canvas_box_t *bbox) {
  *bbox = as_analysis(surface)->page_bbox;
}

canvas_surface_t *_canvas_null_surface_create(canvas_content_t content) {
  auto *surface = static_cast<canvas_surface_t *>(std::malloc(sizeof(canvas_surface_t)));
  if (surface == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  _canvas_surface_init(surface, &null_backend, content);
  return surface;
}
