// Paths in backend space: 24.8 fixed-point operations in a chain of buffers whose first one is embedded,
// walked forwards or backwards through callbacks, flattened, transformed, compared and measured.
#pragma once

#include "fixed.h"
#include "matrix.h"
#include "status.h"

// One byte each, so the embedded array of 25 operations takes 25 bytes. Coordinates are kept apart
// in the points array, because operations differ in how many points they carry.
enum canvas_path_op_t : uint8_t {
  CANVAS_PATH_OP_MOVE_TO = 0,
  CANVAS_PATH_OP_LINE_TO = 1,
  CANVAS_PATH_OP_CURVE_TO = 2,
  CANVAS_PATH_OP_CLOSE_PATH = 3,
};

enum canvas_direction_t { CANVAS_DIRECTION_FORWARD = 0, CANVAS_DIRECTION_REVERSE = 1 };

struct canvas_path_buf_t {
  // Linked both ways so that a walk can run from either end.
  canvas_path_buf_t *next, *prev;
  unsigned int buf_size;  // capacity in operations; the point capacity is twice that
  unsigned int num_ops;
  // Counted apart from num_ops, as the two arrays fill at different rates: going by the callbacks
  // below, a move or line carries one point, a curve three, a close none.
  unsigned int num_points;
  canvas_path_op_t *op;
  canvas_point_t *points;
};

// Gives 25 operations and 50 points. Sixteen curves use 48 points and a seventeenth would need 51,
// so a buffer can run out of points with operations to spare; room has to be checked for both.
constexpr unsigned CANVAS_PATH_BUF_SIZE = 25;

struct canvas_path_buf_fixed_t {
  canvas_path_buf_t base;
  canvas_path_op_t op[CANVAS_PATH_BUF_SIZE];
  canvas_point_t points[2 * CANVAS_PATH_BUF_SIZE];
};

// Holds pointers into itself: initialise and copy only through the functions below.
struct canvas_path_fixed_t {
  canvas_point_t last_move_point;  // where close-path returns to
  canvas_point_t current_point;  // valid while has_current_point
  unsigned int has_current_point : 1;
  unsigned int has_curve_to : 1;  // set by the first curve-to, cleared only when the path is emptied
  // While the embedded buffer is the only one, this points into the struct itself. A plain
  // assignment would leave the copy's tail, and its op and points pointers, aimed at the source's
  // storage.
  canvas_path_buf_t *buf_tail;
  canvas_path_buf_fixed_t buf_head;
};

typedef canvas_status_t (*canvas_path_fixed_move_to_func_t)(void *closure, const canvas_point_t *point);
// The same type as the move-to callback, so the compiler accepts the two in swapped order in the
// interpret calls.
typedef canvas_path_fixed_move_to_func_t canvas_path_fixed_line_to_func_t;
// The curve's starting point is not passed: a callback that needs it must keep the last point it
// saw in its closure.
typedef canvas_status_t (*canvas_path_fixed_curve_to_func_t)(void *closure, const canvas_point_t *p0,
                                                             const canvas_point_t *p1, const canvas_point_t *p2);
typedef canvas_status_t (*canvas_path_fixed_close_path_func_t)(void *closure);

void _canvas_path_fixed_init(canvas_path_fixed_t *path);
canvas_status_t _canvas_path_fixed_init_copy(canvas_path_fixed_t *path, const canvas_path_fixed_t *other);
void _canvas_path_fixed_fini(canvas_path_fixed_t *path);
canvas_path_fixed_t *_canvas_path_fixed_create();
void _canvas_path_fixed_destroy(canvas_path_fixed_t *path);

// Coordinates are in 1/256 units: 1.5 is passed as 384.
canvas_status_t _canvas_path_fixed_move_to(canvas_path_fixed_t *path, canvas_fixed_t x, canvas_fixed_t y);
void _canvas_path_fixed_new_sub_path(canvas_path_fixed_t *path);
canvas_status_t _canvas_path_fixed_rel_move_to(canvas_path_fixed_t *path, canvas_fixed_t dx, canvas_fixed_t dy);
canvas_status_t _canvas_path_fixed_line_to(canvas_path_fixed_t *path, canvas_fixed_t x, canvas_fixed_t y);
canvas_status_t _canvas_path_fixed_rel_line_to(canvas_path_fixed_t *path, canvas_fixed_t dx, canvas_fixed_t dy);
canvas_status_t _canvas_path_fixed_curve_to(canvas_path_fixed_t *path, canvas_fixed_t x0, canvas_fixed_t y0,
                                            canvas_fixed_t x1, canvas_fixed_t y1, canvas_fixed_t x2, canvas_fixed_t y2);
canvas_status_t _canvas_path_fixed_rel_curve_to(canvas_path_fixed_t *path, canvas_fixed_t dx0, canvas_fixed_t dy0,
                                                canvas_fixed_t dx1, canvas_fixed_t dy1, canvas_fixed_t dx2,
                                                canvas_fixed_t dy2);
canvas_status_t _canvas_path_fixed_close_path(canvas_path_fixed_t *path);
canvas_status_t _canvas_path_fixed_append(canvas_path_fixed_t *path, const canvas_path_fixed_t *other,
                                          canvas_direction_t dir);

// Look at the result before using x and y, since current_point means nothing while
// has_current_point is 0.
bool _canvas_path_fixed_get_current_point(const canvas_path_fixed_t *path, canvas_fixed_t *x, canvas_fixed_t *y);
bool _canvas_path_fixed_is_empty(const canvas_path_fixed_t *path);
bool _canvas_path_fixed_is_box(const canvas_path_fixed_t *path, canvas_box_t *box);
bool _canvas_path_fixed_is_rectangle(const canvas_path_fixed_t *path, canvas_box_t *box);
bool _canvas_path_fixed_is_equal(const canvas_path_fixed_t *path, const canvas_path_fixed_t *other);
void _canvas_path_fixed_bounds(const canvas_path_fixed_t *path, double *x1, double *y1, double *x2, double *y2,
                               double tolerance);

canvas_status_t _canvas_path_fixed_interpret(const canvas_path_fixed_t *path, canvas_direction_t dir,
                                             canvas_path_fixed_move_to_func_t move_to,
                                             canvas_path_fixed_line_to_func_t line_to,
                                             canvas_path_fixed_curve_to_func_t curve_to,
                                             canvas_path_fixed_close_path_func_t close_path, void *closure);
// Takes no curve callback: curves arrive at line_to as runs of segments, with tolerance bounding
// how far these stray from the curve.
canvas_status_t _canvas_path_fixed_interpret_flat(const canvas_path_fixed_t *path, canvas_direction_t dir,
                                                  canvas_path_fixed_move_to_func_t move_to,
                                                  canvas_path_fixed_line_to_func_t line_to,
                                                  canvas_path_fixed_close_path_func_t close_path, void *closure,
                                                  double tolerance);
// Works in place and reports no status. Results are held in steps of 1/256, so halving a
// coordinate of 3/256 cannot be exact, and applying the inverse afterwards may not restore the
// path.
void _canvas_path_fixed_transform(canvas_path_fixed_t *path, const canvas_matrix_t *matrix);

// The public path record handed out when memory runs out; never freed.
extern canvas_path_t _canvas_path_nil;
canvas_path_t *_canvas_path_create_in_error(canvas_status_t status);
