// Fixed-point paths. Invariants: an operation and its points live in the same buffer, operations are stored
// in order along the chain, and buf_tail is the last buffer (buf_head itself while there is one).
#include "path_fixed.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "spline.h"

namespace {

// Stores a path as a chain of buffers of operation codes and points, the first embedded in the
// path record and later ones allocated as it fills. The drawing calls append to the last buffer
// and then move the current point, which decides how the next call behaves. Interpretation walks
// the chain in either direction and hands each operation to callbacks; appending, flattening and
// bounds are all callback sets on top of that walk. The shape tests and the transform read or
// change the buffers directly. A path has to be initialised before use and finished afterwards to
// release its extra buffers.
constexpr int num_args[] = {1, 1, 3, 0};  // points per operation, by code

// Capacity rounded to the next multiple of 8 strictly above the request.
unsigned round_capacity(unsigned request) { return (request & ~7u) + 8; }

// One allocation holds the record, room for two points per operation and the operation codes, so a
// single free releases it all. A request of 27 gives a capacity of 32 operations and 64 points.
// Null means too large or out of memory; raising the error is left to the caller.
canvas_path_buf_t *path_buf_create(unsigned request) {
  unsigned size = round_capacity(request);
  size_t bytes = sizeof(canvas_path_buf_t) + size * sizeof(canvas_path_op_t) + 2 * size * sizeof(canvas_point_t) +
                 alignof(canvas_point_t);
  // The size sums are made before this test, but a request big enough to wrap them is turned away
  // here before they are used.
  if (request > INT_MAX / 32 || bytes >= INT_MAX) return nullptr;
  auto *buf = static_cast<canvas_path_buf_t *>(std::malloc(bytes));
  if (buf == nullptr) return nullptr;
  buf->next = buf->prev = nullptr;
  buf->buf_size = size;
  buf->num_ops = buf->num_points = 0;
  // Points first after the record keeps them aligned; the operation bytes follow.
  buf->points = reinterpret_cast<canvas_point_t *>(buf + 1);
  buf->op = reinterpret_cast<canvas_path_op_t *>(buf->points + 2 * size);
  return buf;
}

// op and points refer to arrays inside this same record. A plain struct copy would keep pointing
// into its source, so paths are duplicated by _canvas_path_fixed_init_copy.
void path_buf_init_head(canvas_path_buf_fixed_t *head) {
  head->base.next = head->base.prev = nullptr;
  head->base.buf_size = CANVAS_PATH_BUF_SIZE;
  head->base.num_ops = head->base.num_points = 0;
  head->base.op = head->op;
  head->base.points = head->points;
}

canvas_path_buf_t *head_of(canvas_path_fixed_t *path) { return &path->buf_head.base; }
const canvas_path_buf_t *head_of(const canvas_path_fixed_t *path) { return &path->buf_head.base; }

// The tail is empty only when the whole path is, because an added buffer receives an operation at
// once; callers check that first.
canvas_path_op_t last_op(const canvas_path_fixed_t *path) {
  const canvas_path_buf_t *tail = path->buf_tail;
  assert(tail->num_ops > 0);
  return tail->op[tail->num_ops - 1];
}

// Adds one operation with all its points, or changes nothing on failure.
canvas_status_t path_fixed_add(canvas_path_fixed_t *path, canvas_path_op_t op, const canvas_point_t *points,
                               int num_points) {
  canvas_path_buf_t *tail = path->buf_tail;
  // Either limit can be reached first: at capacity 8 there is room for 16 points, so five curves
  // fit and the sixth, needing 18, opens a new buffer. Moving the whole operation there keeps it
  // together with its points, which interpretation relies on.
  if (tail->num_ops >= tail->buf_size || tail->num_points + num_points > 2 * tail->buf_size) {
    canvas_path_buf_t *buf = path_buf_create(tail->buf_size * 2);
    if (buf == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    buf->prev = tail;
    tail->next = buf;
    path->buf_tail = tail = buf;
  }
  tail->op[tail->num_ops++] = op;
  for (int i = 0; i < num_points; i++) tail->points[tail->num_points++] = points[i];
  return CANVAS_STATUS_SUCCESS;
}

// Offsets wrap like the fixed-point sums they are; saturation happened when the coordinates were made.
canvas_fixed_t add_wrapping(canvas_fixed_t a, canvas_fixed_t b) {
  // Signed overflow is undefined in C++, so the sum is made on unsigned values, which wrap modulo
  // 2^32.
  return static_cast<canvas_fixed_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

canvas_fixed_t saturate(int64_t v) {
  return static_cast<canvas_fixed_t>(std::clamp<int64_t>(v, CANVAS_FIXED_MIN, CANVAS_FIXED_MAX));
}

}  // namespace

// Treats the record as raw memory. Calling it on a path that already has extra buffers would lose
// them; those go through _canvas_path_fixed_fini first.
void _canvas_path_fixed_init(canvas_path_fixed_t *path) {
  path_buf_init_head(&path->buf_head);
  path->buf_tail = head_of(path);
  path->current_point = {0, 0};
  path->last_move_point = path->current_point;
  path->has_current_point = false;
  path->has_curve_to = false;
}

// The target is initialised here, so it must not hold a live path. On failure it is left empty.
canvas_status_t _canvas_path_fixed_init_copy(canvas_path_fixed_t *path, const canvas_path_fixed_t *other) {
  _canvas_path_fixed_init(path);
  path->current_point = other->current_point;
  path->last_move_point = other->last_move_point;
  path->has_current_point = other->has_current_point;
  path->has_curve_to = other->has_curve_to;

  const canvas_path_buf_t *other_head = head_of(other);
  canvas_path_buf_t *head = head_of(path);
  // The embedded buffers have the same fixed capacity in every path, so the first one copies
  // across without a size check.
  head->num_ops = other_head->num_ops;
  head->num_points = other_head->num_points;
  std::memcpy(head->op, other_head->op, other_head->num_ops * sizeof(canvas_path_op_t));
  std::memcpy(head->points, other_head->points, other_head->num_points * sizeof(canvas_point_t));

  // Every further buffer is packed into one.
  uint64_t num_ops = 0, num_points = 0;
  for (const canvas_path_buf_t *buf = other_head->next; buf != nullptr; buf = buf->next) {
    num_ops += buf->num_ops;
    num_points += buf->num_points;
  }
  if (num_ops == 0) return CANVAS_STATUS_SUCCESS;
  // Capacity counts operations, with two points for each, so the points need half their number,
  // rounded up. Five curves carry 15 points: max(5, 8) = 8 is requested.
  uint64_t request = std::max(num_ops, (num_points + 1) / 2);
  canvas_path_buf_t *packed = request < INT_MAX ? path_buf_create(static_cast<unsigned>(request)) : nullptr;
  if (packed == nullptr) {
    _canvas_path_fixed_fini(path);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  for (const canvas_path_buf_t *buf = other_head->next; buf != nullptr; buf = buf->next) {
    std::memcpy(packed->op + packed->num_ops, buf->op, buf->num_ops * sizeof(canvas_path_op_t));
    packed->num_ops += buf->num_ops;
    std::memcpy(packed->points + packed->num_points, buf->points, buf->num_points * sizeof(canvas_point_t));
    packed->num_points += buf->num_points;
  }
  packed->prev = head;
  head->next = packed;
  path->buf_tail = packed;
  return CANVAS_STATUS_SUCCESS;
}

// Frees the added buffers but not the path record, and leaves an empty path that can be drawn into
// or finished again.
void _canvas_path_fixed_fini(canvas_path_fixed_t *path) {
  canvas_path_buf_t *buf = head_of(path)->next;
  while (buf != nullptr) {
    // The link is read before the buffer holding it is freed.
    canvas_path_buf_t *next = buf->next;
    std::free(buf);
    buf = next;
  }
  path_buf_init_head(&path->buf_head);
  path->buf_tail = head_of(path);
  path->has_current_point = false;
  path->has_curve_to = false;
}

canvas_path_fixed_t *_canvas_path_fixed_create() {
  auto *path = static_cast<canvas_path_fixed_t *>(std::malloc(sizeof(canvas_path_fixed_t)));
  if (path == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  _canvas_path_fixed_init(path);
  return path;
}

// Only for paths from _canvas_path_fixed_create, as the record itself is freed; a path embedded
// elsewhere or on the stack takes _canvas_path_fixed_fini instead.
void _canvas_path_fixed_destroy(canvas_path_fixed_t *path) {
  _canvas_path_fixed_fini(path);
  std::free(path);
}

canvas_status_t _canvas_path_fixed_move_to(canvas_path_fixed_t *path, canvas_fixed_t x, canvas_fixed_t y) {
  canvas_point_t point = {x, y};
  // Two move-tos never stand in a row: the later one replaces the earlier.
  if (path->buf_tail->num_ops > 0 && last_op(path) == CANVAS_PATH_OP_MOVE_TO) {
    // A move-to has one point and shares its buffer with it, so its point is the last one in the
    // tail.
    path->buf_tail->points[path->buf_tail->num_points - 1] = point;
  } else {
    canvas_status_t status = path_fixed_add(path, CANVAS_PATH_OP_MOVE_TO, &point, 1);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  path->current_point = point;
  path->has_current_point = true;
  path->last_move_point = point;
  return CANVAS_STATUS_SUCCESS;
}

// Stores no operation. With the flag cleared, the next line-to acts as a move-to, a curve starts
// at its own first control point, and the relative calls fail.
void _canvas_path_fixed_new_sub_path(canvas_path_fixed_t *path) { path->has_current_point = false; }

canvas_status_t _canvas_path_fixed_rel_move_to(canvas_path_fixed_t *path, canvas_fixed_t dx, canvas_fixed_t dy) {
  if (!path->has_current_point) return _canvas_error(CANVAS_STATUS_NO_CURRENT_POINT);
  return _canvas_path_fixed_move_to(path, add_wrapping(path->current_point.x, dx),
                                    add_wrapping(path->current_point.y, dy));
}

// Without a current point there is nothing to draw from, so the line only sets the start of a
// sub-path.
canvas_status_t _canvas_path_fixed_line_to(canvas_path_fixed_t *path, canvas_fixed_t x, canvas_fixed_t y) {
  if (!path->has_current_point) return _canvas_path_fixed_move_to(path, x, y);
  canvas_point_t point = {x, y};
  canvas_status_t status = path_fixed_add(path, CANVAS_PATH_OP_LINE_TO, &point, 1);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  path->current_point = point;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_path_fixed_rel_line_to(canvas_path_fixed_t *path, canvas_fixed_t dx, canvas_fixed_t dy) {
  if (!path->has_current_point) return _canvas_error(CANVAS_STATUS_NO_CURRENT_POINT);
  return _canvas_path_fixed_line_to(path, add_wrapping(path->current_point.x, dx),
                                    add_wrapping(path->current_point.y, dy));
}

canvas_status_t _canvas_path_fixed_curve_to(canvas_path_fixed_t *path, canvas_fixed_t x0, canvas_fixed_t y0,
                                            canvas_fixed_t x1, canvas_fixed_t y1, canvas_fixed_t x2,
                                            canvas_fixed_t y2) {
  canvas_point_t point[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
  if (!path->has_current_point) {
    // Appended directly: the sub-path's start, last_move_point, stays where it was.
    canvas_status_t status = path_fixed_add(path, CANVAS_PATH_OP_MOVE_TO, &point[0], 1);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  canvas_status_t status = path_fixed_add(path, CANVAS_PATH_OP_CURVE_TO, point, 3);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  path->current_point = point[2];
  path->has_current_point = true;
  // Set once and kept until the path is finished or initialised anew.
  path->has_curve_to = true;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_path_fixed_rel_curve_to(canvas_path_fixed_t *path, canvas_fixed_t dx0, canvas_fixed_t dy0,
                                                canvas_fixed_t dx1, canvas_fixed_t dy1, canvas_fixed_t dx2,
                                                canvas_fixed_t dy2) {
  if (!path->has_current_point) return _canvas_error(CANVAS_STATUS_NO_CURRENT_POINT);
  // All three points are offsets from the point current before the curve, not from one another:
  // from x = 10, dx0 = 1 and dx2 = 5 give 11 and 15.
  canvas_point_t c = path->current_point;
  return _canvas_path_fixed_curve_to(path, add_wrapping(c.x, dx0), add_wrapping(c.y, dy0), add_wrapping(c.x, dx1),
                                     add_wrapping(c.y, dy1), add_wrapping(c.x, dx2), add_wrapping(c.y, dy2));
}

// Closing without a current point does nothing and succeeds.
canvas_status_t _canvas_path_fixed_close_path(canvas_path_fixed_t *path) {
  if (!path->has_current_point) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = path_fixed_add(path, CANVAS_PATH_OP_CLOSE_PATH, nullptr, 0);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The pen returns to the sub-path's start, so a line drawn next begins there. An explicit
  // move-to that follows replaces this one. A closed rectangle is thus stored as six operations: a
  // move, three lines, the close and this move.
  return _canvas_path_fixed_move_to(path, path->last_move_point.x, path->last_move_point.y);
}

bool _canvas_path_fixed_get_current_point(const canvas_path_fixed_t *path, canvas_fixed_t *x, canvas_fixed_t *y) {
  if (!path->has_current_point) return false;
  *x = path->current_point.x;
  *y = path->current_point.y;
  return true;
}

// Looking at the head is enough, since the chain grows only when the head cannot take another
// operation.
bool _canvas_path_fixed_is_empty(const canvas_path_fixed_t *path) { return head_of(path)->num_ops == 0; }

// Backward reverses the order of the operations only; the three points of a curve still arrive in
// stored order. The first callback to return anything but success ends the walk, and its status is
// returned.
canvas_status_t _canvas_path_fixed_interpret(const canvas_path_fixed_t *path, canvas_direction_t dir,
                                             canvas_path_fixed_move_to_func_t move_to,
                                             canvas_path_fixed_line_to_func_t line_to,
                                             canvas_path_fixed_curve_to_func_t curve_to,
                                             canvas_path_fixed_close_path_func_t close_path, void *closure) {
  const bool forward = dir == CANVAS_DIRECTION_FORWARD;
  for (const canvas_path_buf_t *buf = forward ? head_of(path) : path->buf_tail; buf != nullptr;
       buf = forward ? buf->next : buf->prev) {
    // Going backward, points starts past the last one and steps down before each operation. For a
    // move, a line and a curve, with five points, the curve reads from index 2, the line from 1
    // and the move from 0.
    const canvas_point_t *points = forward ? buf->points : buf->points + buf->num_points;
    for (unsigned k = 0; k < buf->num_ops; k++) {
      canvas_path_op_t op = buf->op[forward ? k : buf->num_ops - 1 - k];
      int n = op <= CANVAS_PATH_OP_CLOSE_PATH ? num_args[op] : 0;
      if (!forward) points -= n;
      canvas_status_t status;
      switch (op) {
        case CANVAS_PATH_OP_MOVE_TO: status = move_to(closure, &points[0]); break;
        case CANVAS_PATH_OP_LINE_TO: status = line_to(closure, &points[0]); break;
        case CANVAS_PATH_OP_CURVE_TO:
          // A path with curves is interpreted only by callers that give a curve callback.
          assert(curve_to != nullptr);
          status = curve_to(closure, &points[0], &points[1], &points[2]);
          break;
        default: status = close_path(closure); break;
      }
      if (status != CANVAS_STATUS_SUCCESS) return status;
      if (forward) points += n;
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

// ---- appending another path ----

namespace {

canvas_status_t append_move_to(void *closure, const canvas_point_t *point) {
  return _canvas_path_fixed_move_to(static_cast<canvas_path_fixed_t *>(closure), point->x, point->y);
}

canvas_status_t append_line_to(void *closure, const canvas_point_t *point) {
  return _canvas_path_fixed_line_to(static_cast<canvas_path_fixed_t *>(closure), point->x, point->y);
}

canvas_status_t append_curve_to(void *closure, const canvas_point_t *p0, const canvas_point_t *p1,
                                const canvas_point_t *p2) {
  return _canvas_path_fixed_curve_to(static_cast<canvas_path_fixed_t *>(closure), p0->x, p0->y, p1->x, p1->y, p2->x,
                                     p2->y);
}

canvas_status_t append_close_path(void *closure) {
  return _canvas_path_fixed_close_path(static_cast<canvas_path_fixed_t *>(closure));
}

}  // namespace

// Replays other through the ordinary drawing calls, so their rules hold: its opening move-to
// replaces one that ends path. Operations added before a failure stay. other must be a different
// path, because a forward walk over a path that is growing would keep meeting its own additions.
canvas_status_t _canvas_path_fixed_append(canvas_path_fixed_t *path, const canvas_path_fixed_t *other,
                                          canvas_direction_t dir) {
  return _canvas_path_fixed_interpret(other, dir, append_move_to, append_line_to, append_curve_to, append_close_path,
                                      path);
}

// ---- flattening ----

namespace {

// Stands between the walk and the caller's callbacks, passing moves, lines and closes through and
// turning curves into lines.
struct path_flattener {
  double tolerance;
  // Where the next curve starts; a stored curve has only its other three points.
  canvas_point_t current_point;
  canvas_path_fixed_move_to_func_t move_to;
  canvas_path_fixed_line_to_func_t line_to;
  canvas_path_fixed_close_path_func_t close_path;
  void *closure;
};

canvas_status_t cpf_move_to(void *closure, const canvas_point_t *point) {
  auto *cpf = static_cast<path_flattener *>(closure);
  cpf->current_point = *point;
  return cpf->move_to(cpf->closure, point);
}

canvas_status_t cpf_line_to(void *closure, const canvas_point_t *point) {
  auto *cpf = static_cast<path_flattener *>(closure);
  cpf->current_point = *point;
  return cpf->line_to(cpf->closure, point);
}

// Approximates the curve by lines within the tolerance and sends each to the caller's line
// callback.
canvas_status_t cpf_curve_to(void *closure, const canvas_point_t *p1, const canvas_point_t *p2,
                             const canvas_point_t *p3) {
  auto *cpf = static_cast<path_flattener *>(closure);
  canvas_spline_t spline;
  if (_canvas_spline_init(&spline, &cpf->current_point, p1, p2, p3) == CANVAS_INT_STATUS_DEGENERATE)
    return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = _canvas_spline_decompose(&spline, cpf->tolerance);
  // Index 0 is passed over because the caller has already been brought to the start of the curve.
  // A failed decomposition or callback ends the loop without returning, so the spline is still
  // released below.
  for (int i = 1; status == CANVAS_STATUS_SUCCESS && i < spline.num_points; i++)
    status = cpf->line_to(cpf->closure, &spline.points[i]);
  _canvas_spline_fini(&spline);
  if (status == CANVAS_STATUS_SUCCESS) cpf->current_point = *p3;
  return status;
}

// current_point needs no change, as _canvas_path_fixed_close_path stores a move-to after the
// close.
canvas_status_t cpf_close_path(void *closure) {
  auto *cpf = static_cast<path_flattener *>(closure);
  return cpf->close_path(cpf->closure);
}

}  // namespace

canvas_status_t _canvas_path_fixed_interpret_flat(const canvas_path_fixed_t *path, canvas_direction_t dir,
                                                  canvas_path_fixed_move_to_func_t move_to,
                                                  canvas_path_fixed_line_to_func_t line_to,
                                                  canvas_path_fixed_close_path_func_t close_path, void *closure,
                                                  double tolerance) {
  // Lives on the stack for the duration of the walk, so callbacks must not keep it. Its zero point
  // is replaced by the first move-to.
  path_flattener flattener = {tolerance, {0, 0}, move_to, line_to, close_path, closure};
  return _canvas_path_fixed_interpret(path, dir, cpf_move_to, cpf_line_to, cpf_curve_to, cpf_close_path, &flattener);
}

// ---- shape queries ----

namespace {

// The operations and points of a single-buffer path, or false for a longer one.
bool single_buffer(const canvas_path_fixed_t *path, const canvas_path_buf_t **buf) {
  *buf = head_of(path);
  return (*buf)->next == nullptr;
}

}  // namespace

// Recognises an axis-aligned rectangle from its stored operations alone, whichever side comes
// first and in either winding. box may be null.
bool _canvas_path_fixed_is_box(const canvas_path_fixed_t *path, canvas_box_t *box) {
  const canvas_path_buf_t *buf;
  if (!single_buffer(path, &buf)) return false;
  if (buf->num_ops < 5 || buf->num_ops > 6) return false;
  const canvas_path_op_t *op = buf->op;
  if (op[0] != CANVAS_PATH_OP_MOVE_TO || op[1] != CANVAS_PATH_OP_LINE_TO || op[2] != CANVAS_PATH_OP_LINE_TO ||
      op[3] != CANVAS_PATH_OP_LINE_TO)
    return false;
  const canvas_point_t *p = buf->points;
  if (op[4] == CANVAS_PATH_OP_LINE_TO) {
    // A closing line must return exactly to the start. p[4] is read only in this branch, since a
    // close has no point of its own.
    if (p[4] != p[0]) return false;
  } else if (op[4] != CANVAS_PATH_OP_CLOSE_PATH) {
    return false;
  }
  // The sixth operation is usually the move-to that closing the path adds.
  if (buf->num_ops == 6 && op[5] != CANVAS_PATH_OP_MOVE_TO && op[5] != CANVAS_PATH_OP_CLOSE_PATH) return false;

  // For example (0, 0), (5, 0), (5, 3), (0, 3): the sides alternate between horizontal and
  // vertical and return to the starting x.
  bool horizontal_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  bool vertical_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!horizontal_first && !vertical_first) return false;
  // Opposite corners in drawing order, not sorted: a rectangle begun at its bottom right has that
  // corner first.
  if (box != nullptr) *box = {p[0], p[2]};
  return true;
}

// Accepts only boxes whose first side is horizontal. box may already be filled when the answer is
// false.
bool _canvas_path_fixed_is_rectangle(const canvas_path_fixed_t *path, canvas_box_t *box) {
  if (!_canvas_path_fixed_is_box(path, box)) return false;
  const canvas_point_t *p = head_of(path)->points;
  return p[0].y == p[1].y;
}

bool _canvas_path_fixed_is_equal(const canvas_path_fixed_t *path, const canvas_path_fixed_t *other) {
  // Pen state counts as well as content: a path on which a new sub-path was begun differs from one
  // with the same operations that still has its current point.
  if (path->current_point != other->current_point || path->has_current_point != other->has_current_point ||
      path->has_curve_to != other->has_curve_to || path->last_move_point != other->last_move_point)
    return false;
  const canvas_path_buf_t *a = head_of(path), *b = head_of(other);
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    if (a->num_ops != b->num_ops || a->num_points != b->num_points) return false;
    if (std::memcmp(a->op, b->op, a->num_ops * sizeof(canvas_path_op_t)) != 0) return false;
    if (std::memcmp(a->points, b->points, a->num_points * sizeof(canvas_point_t)) != 0) return false;
  }
  return a == nullptr && b == nullptr;
}

namespace {

// Gathers the extremes of the lines drawn. The four limits mean nothing until has_point is set.
struct path_bounder {
  // Held back until a line leaves it, so that a move-to with nothing drawn from it does not widen
  // the bounds. After a move to (0, 0), a line to (5, 5) and a move to (100, 100), the box still
  // ends at 5.
  canvas_point_t move_to_point;
  bool has_move_to_point;
  bool has_point;
  canvas_fixed_t min_x, min_y, max_x, max_y;
};

void bounder_add_point(path_bounder *bounder, const canvas_point_t *point) {
  if (!bounder->has_point) {
    bounder->min_x = bounder->max_x = point->x;
    bounder->min_y = bounder->max_y = point->y;
    bounder->has_point = true;
    return;
  }
  bounder->min_x = std::min(bounder->min_x, point->x);
  bounder->max_x = std::max(bounder->max_x, point->x);
  bounder->min_y = std::min(bounder->min_y, point->y);
  bounder->max_y = std::max(bounder->max_y, point->y);
}

canvas_status_t bounder_move_to(void *closure, const canvas_point_t *point) {
  auto *bounder = static_cast<path_bounder *>(closure);
  bounder->move_to_point = *point;
  bounder->has_move_to_point = true;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t bounder_line_to(void *closure, const canvas_point_t *point) {
  auto *bounder = static_cast<path_bounder *>(closure);
  if (bounder->has_move_to_point) {
    bounder_add_point(bounder, &bounder->move_to_point);
    bounder->has_move_to_point = false;
  }
  bounder_add_point(bounder, point);
  return CANVAS_STATUS_SUCCESS;
}

// The closing line runs between points already counted, so it cannot widen the box.
canvas_status_t bounder_close_path(void *) { return CANVAS_STATUS_SUCCESS; }

}  // namespace

// Measures the flattened path, so a curve counts by where it runs rather than by its control
// points.
void _canvas_path_fixed_bounds(const canvas_path_fixed_t *path, double *x1, double *y1, double *x2, double *y2,
                               double tolerance) {
  path_bounder bounder = {{0, 0}, false, false, 0, 0, 0, 0};
  canvas_status_t status = _canvas_path_fixed_interpret_flat(path, CANVAS_DIRECTION_FORWARD, bounder_move_to,
                                                             bounder_line_to, bounder_close_path, &bounder, tolerance);
  // A path with no lines and a failed walk both give zeros, which a caller cannot tell from a path
  // lying wholly at the origin.
  if (status != CANVAS_STATUS_SUCCESS || !bounder.has_point) {
    *x1 = *y1 = *x2 = *y2 = 0.;
    return;
  }
  *x1 = _canvas_fixed_to_double(bounder.min_x);
  *y1 = _canvas_fixed_to_double(bounder.min_y);
  *x2 = _canvas_fixed_to_double(bounder.max_x);
  *y2 = _canvas_fixed_to_double(bounder.max_y);
}

void _canvas_path_fixed_transform(canvas_path_fixed_t *path, const canvas_matrix_t *matrix) {
  // Converted now to be compared with the original below. 1.5 is 384 / 256 exactly, while 300 / 72
  // is at nearest 1067 / 256, about 0.0013 too much, which over 800 units is a whole pixel.
  const canvas_fixed_t xx = _canvas_fixed_from_double(matrix->xx);
  const canvas_fixed_t yy = _canvas_fixed_from_double(matrix->yy);
  // A scale 24.8 cannot hold exactly (300 / 72, say) would drift by a pixel across a page: those go through
  // doubles like any other matrix.
  const bool exact_scale = _canvas_fixed_to_double(xx) == matrix->xx && _canvas_fixed_to_double(yy) == matrix->yy;
  if (matrix->yx == 0.0 && matrix->xy == 0.0 && exact_scale) {
    // Axis-aligned: all in fixed point, saturating like every conversion into it.
    const canvas_fixed_t x0 = _canvas_fixed_from_double(matrix->x0);
    const canvas_fixed_t y0 = _canvas_fixed_from_double(matrix->y0);
    for (canvas_path_buf_t *buf = head_of(path); buf != nullptr; buf = buf->next) {
      for (unsigned i = 0; i < buf->num_points; i++) {
        canvas_point_t &p = buf->points[i];
        // The product carries the fraction bits twice, so one set is shifted off: 1.5 * 2 is 384 *
        // 512 = 196608, and shifted by 8 that is 768, or 3.0. The 64-bit width keeps the product
        // from overflowing before saturate limits the sum.
        int64_t x = xx == CANVAS_FIXED_ONE ? int64_t{p.x} : (int64_t{p.x} * xx) >> CANVAS_FIXED_FRAC_BITS;
        int64_t y = yy == CANVAS_FIXED_ONE ? int64_t{p.y} : (int64_t{p.y} * yy) >> CANVAS_FIXED_FRAC_BITS;
        p = {saturate(x + x0), saturate(y + y0)};
      }
    }
    return;
  }
  for (canvas_path_buf_t *buf = head_of(path); buf != nullptr; buf = buf->next) {
    for (unsigned i = 0; i < buf->num_points; i++) {
      double dx = _canvas_fixed_to_double(buf->points[i].x);
      double dy = _canvas_fixed_to_double(buf->points[i].y);
      canvas_matrix_transform_point(matrix, &dx, &dy);
      buf->points[i] = {_canvas_fixed_from_double(dx), _canvas_fixed_from_double(dy)};
    }
  }
}

// ---- public path records ----

canvas_path_t _canvas_path_nil = {CANVAS_STATUS_NO_MEMORY, nullptr, 0};

// Never returns null. Running out of memory gives the shared static record, since allocating
// another could fail as well; any other status gets a record of its own that the caller destroys.
canvas_path_t *_canvas_path_create_in_error(canvas_status_t status) {
  if (status == CANVAS_STATUS_NO_MEMORY) return &_canvas_path_nil;
  auto *path = static_cast<canvas_path_t *>(std::malloc(sizeof(canvas_path_t)));
  if (path == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_path_nil;
  }
  *path = {status, nullptr, 0};
  return path;
}

extern "C" void canvas_path_destroy(canvas_path_t *path) {
  // The shared record is static and may be held by several callers, so it is never freed; null is
  // accepted too.
  if (path == nullptr || path == &_canvas_path_nil) return;
  std::free(path->data);
  std::free(path);
}
