// Paths: path data turned into six absolute operations, stored in chunks of 64 codes and 64 arguments, and
// replayed to a render engine (or, for copies, into another path).
#include <cstdlib>
#include <cstring>

#include "vectorart_svg.h"

namespace {

// Codes come in pairs, the absolute form even and the relative form odd.
struct Command {
  char letter;
  int count;  // numbers per group
};

// Indexed by command code; the absolute codes are the stored operations, and a code's row also gives the
// argument count stored with it.
constexpr Command kCommands[] = {
    {'M', 2}, {'m', 2}, {'L', 2}, {'l', 2}, {'H', 1}, {'h', 1}, {'V', 1}, {'v', 1}, {'C', 6}, {'c', 6},
    {'S', 4}, {'s', 4}, {'Q', 4}, {'q', 4}, {'T', 2}, {'t', 2}, {'A', 7}, {'a', 7}, {'Z', 0}, {'z', 0},
};
constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];
constexpr int kArcCode = 16, kRelArcCode = 17, kCloseCode = 18;

// Both close letters give code 18, as closing has no relative form. Results run from 0 to 18, or
// -1 for a character that is no command.
int find_command(char c) {
  for (int i = 0; i < kCommandCount; ++i) {
    if (kCommands[i].letter == c) return i == kCommandCount - 1 ? kCloseCode : i;
  }
  return -1;
}

// v must hold as many numbers as the command's row says. Arc flags were read as doubles 0 or 1, so
// the casts back to int are exact.
svg_status_t run(svg_path_t *path, int code, const double *v) {
  switch (code) {
    case 0: return _svg_path_move_to(path, v[0], v[1]);
    case 1: return _svg_path_rel_move_to(path, v[0], v[1]);
    case 2: return _svg_path_line_to(path, v[0], v[1]);
    case 3: return _svg_path_rel_line_to(path, v[0], v[1]);
    case 4: return _svg_path_horizontal_line_to(path, v[0]);
    case 5: return _svg_path_rel_horizontal_line_to(path, v[0]);
    case 6: return _svg_path_vertical_line_to(path, v[0]);
    case 7: return _svg_path_rel_vertical_line_to(path, v[0]);
    case 8: return _svg_path_curve_to(path, v[0], v[1], v[2], v[3], v[4], v[5]);
    case 9: return _svg_path_rel_curve_to(path, v[0], v[1], v[2], v[3], v[4], v[5]);
    case 10: return _svg_path_smooth_curve_to(path, v[0], v[1], v[2], v[3]);
    case 11: return _svg_path_rel_smooth_curve_to(path, v[0], v[1], v[2], v[3]);
    case 12: return _svg_path_quadratic_curve_to(path, v[0], v[1], v[2], v[3]);
    case 13: return _svg_path_rel_quadratic_curve_to(path, v[0], v[1], v[2], v[3]);
    case 14: return _svg_path_smooth_quadratic_curve_to(path, v[0], v[1]);
    case 15: return _svg_path_rel_smooth_quadratic_curve_to(path, v[0], v[1]);
    case kArcCode:
      return _svg_path_arc_to(path, v[0], v[1], v[2], static_cast<int>(v[3]), static_cast<int>(v[4]), v[5], v[6]);
    case kRelArcCode:
      return _svg_path_rel_arc_to(path, v[0], v[1], v[2], static_cast<int>(v[3]), static_cast<int>(v[4]), v[5], v[6]);
    default: return _svg_path_close_path(path);
  }
}

bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// An arc flag is the single character 0 or 1, so "100" is two flags and the number 0. Another number there is
// bad syntax; anything else ends the group, as a missing number does.
svg_status_t parse_flag(const char *p, double *value, const char **end) {
  // The end pointer is set even when no flag is found, so the caller can resume at that character:
  // a "2" here is bad syntax, while a letter such as "L" reports exhausted numbers and is then
  // read as the next command.
  _svg_str_skip_space_or_char(&p, ',');
  *end = p;
  if (*p == '0' || *p == '1') {
    *value = *p - '0';
    *end = p + 1;
    return SVGSTAT_OK;
  }
  return starts_number(*p) ? SVGSTAT_BAD_SYNTAX : SVGSTAT_NUMBERS_EXHAUSTED;
}

// One group of arc arguments: radii and rotation, the two flags, the end point.
svg_status_t parse_arc_group(const char *p, double *v, const char **end) {
  svg_status_t status = _svg_str_parse_csv_doubles(p, v, 3, end);
  for (int i = 3; i < 5 && status == SVGSTAT_OK; ++i) status = parse_flag(*end, &v[i], end);
  if (status != SVGSTAT_OK) return status;
  return _svg_str_parse_csv_doubles(*end, &v[5], 2, end);
}

// The copy engine replays a path's operations into the path given as closure.
svg_status_t copy_move_to(void *p, double x, double y) { return _svg_path_move_to(static_cast<svg_path_t *>(p), x, y); }
svg_status_t copy_line_to(void *p, double x, double y) { return _svg_path_line_to(static_cast<svg_path_t *>(p), x, y); }
svg_status_t copy_curve_to(void *p, double x1, double y1, double x2, double y2, double x3, double y3) {
  return _svg_path_curve_to(static_cast<svg_path_t *>(p), x1, y1, x2, y2, x3, y3);
}
svg_status_t copy_quadratic_curve_to(void *p, double x1, double y1, double x2, double y2) {
  return _svg_path_quadratic_curve_to(static_cast<svg_path_t *>(p), x1, y1, x2, y2);
}
svg_status_t copy_arc_to(void *p, double rx, double ry, double rotation, int large, int sweep, double x, double y) {
  return _svg_path_arc_to(static_cast<svg_path_t *>(p), rx, ry, rotation, large, sweep, x, y);
}
svg_status_t copy_close_path(void *p) { return _svg_path_close_path(static_cast<svg_path_t *>(p)); }
// A replay finishes with this call, and a copy has nothing to paint.
svg_status_t copy_render_path(void *) { return SVGSTAT_OK; }

// Fills exactly the seven members that _svg_path_render calls; the others stay null, so an
// operation added to that replay needs a function here too.
svg_render_engine_t make_copy_engine() {
  svg_render_engine_t e{};
  e.move_to = copy_move_to;
  e.line_to = copy_line_to;
  e.curve_to = copy_curve_to;
  e.quadratic_curve_to = copy_quadratic_curve_to;
  e.arc_to = copy_arc_to;
  e.close_path = copy_close_path;
  e.render_path = copy_render_path;
  return e;
}

const svg_render_engine_t svg_path_copy_engine = make_copy_engine();

}  // namespace

extern "C" {

// Starts at the point 0,0, so a leading relative move counts from the origin. Nothing is freed: on
// a path that already holds chunks use _svg_path_deinit, which releases them first.
svg_status_t _svg_path_init(svg_path_t *path) {
  std::memset(path, 0, sizeof *path);
  return SVGSTAT_OK;
}

svg_status_t _svg_path_create(svg_path_t **path) {
  *path = static_cast<svg_path_t *>(std::malloc(sizeof(svg_path_t)));
  if (*path == nullptr) return SVGSTAT_NO_MEMORY;
  return _svg_path_init(*path);
}

// Each next pointer is read before its chunk is freed. The path ends up empty and initialised, so
// it can be filled or released again.
svg_status_t _svg_path_deinit(svg_path_t *path) {
  for (svg_path_op_buf_t *b = path->op_head; b != nullptr;) {
    svg_path_op_buf_t *next = b->next;
    std::free(b);
    b = next;
  }
  for (svg_path_arg_buf_t *b = path->arg_head; b != nullptr;) {
    svg_path_arg_buf_t *next = b->next;
    std::free(b);
    b = next;
  }
  return _svg_path_init(path);
}

svg_status_t _svg_path_destroy(svg_path_t *path) {
  _svg_path_deinit(path);
  std::free(path);
  return SVGSTAT_OK;
}

// Replaying instead of copying the struct gives the copy its own chunks and recomputes its current
// and reflected points. If an allocation fails, the operations copied so far remain in path and
// still have to be released.
svg_status_t _svg_path_init_copy(svg_path_t *path, const svg_path_t *other) {
  _svg_path_init(path);
  return _svg_path_render(other, &svg_path_copy_engine, path);
}

// Appends one operation and its arguments. Both chunks are made ready before anything is written,
// so a failed allocation leaves the recorded operations as they were; a fresh operation chunk may
// remain, empty, and the next call uses it.
svg_status_t _svg_path_add(svg_path_t *path, svg_path_op_t op, const double *args) {
  const int count = kCommands[op].count;
  if (path->op_tail == nullptr || path->op_tail->num_ops == SVG_PATH_CHUNK_SIZE) {
    auto *b = static_cast<svg_path_op_buf_t *>(std::calloc(1, sizeof(svg_path_op_buf_t)));
    if (b == nullptr) return SVGSTAT_NO_MEMORY;
    // The new chunk is linked behind the tail, or becomes the head of an empty list; calloc has
    // already set its counter and next pointer to zero.
    b->prev = path->op_tail;
    (path->op_tail ? path->op_tail->next : path->op_head) = b;
    path->op_tail = b;
  }
  // One operation's arguments are never split between chunks, which lets the replay hand out a
  // plain pointer to them. Ten curves fill 60 of the 64 places; an eleventh would need 66, so it
  // opens a new chunk and four places may stay unused.
  if (count > 0 && (path->arg_tail == nullptr || path->arg_tail->num_args + count > SVG_PATH_CHUNK_SIZE)) {
    auto *b = static_cast<svg_path_arg_buf_t *>(std::calloc(1, sizeof(svg_path_arg_buf_t)));
    if (b == nullptr) return SVGSTAT_NO_MEMORY;
    b->prev = path->arg_tail;
    (path->arg_tail ? path->arg_tail->next : path->arg_head) = b;
    path->arg_tail = b;
  }
  path->op_tail->op[path->op_tail->num_ops++] = op;
  // For a close the count is 0, so its null args pointer is not read.
  for (int i = 0; i < count; ++i) path->arg_tail->arg[path->arg_tail->num_args++] = args[i];
  path->last_op = op;
  return SVGSTAT_OK;
}

svg_status_t _svg_path_move_to(svg_path_t *path, double x, double y) {
  const double a[] = {x, y};
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_MOVE_TO, a);
  if (status != SVGSTAT_OK) return status;
  // The start of the subpath is remembered for _svg_path_close_path. As in the other operations,
  // the points change only once the operation has been stored.
  path->last_move_x = path->current_x = x;
  path->last_move_y = path->current_y = y;
  return SVGSTAT_OK;
}

svg_status_t _svg_path_rel_move_to(svg_path_t *path, double dx, double dy) {
  return _svg_path_move_to(path, path->current_x + dx, path->current_y + dy);
}

svg_status_t _svg_path_line_to(svg_path_t *path, double x, double y) {
  const double a[] = {x, y};
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_LINE_TO, a);
  if (status != SVGSTAT_OK) return status;
  path->current_x = x;
  path->current_y = y;
  return SVGSTAT_OK;
}

// Relative forms add the current point and call the absolute one, so only absolute coordinates are
// stored: from 10,20 an offset of 5,0 is recorded as a line to 15,20.
svg_status_t _svg_path_rel_line_to(svg_path_t *path, double dx, double dy) {
  return _svg_path_line_to(path, path->current_x + dx, path->current_y + dy);
}

// Stored as an ordinary line that keeps the current y, so render engines see no separate
// horizontal operation.
svg_status_t _svg_path_horizontal_line_to(svg_path_t *path, double x) {
  return _svg_path_line_to(path, x, path->current_y);
}

svg_status_t _svg_path_rel_horizontal_line_to(svg_path_t *path, double dx) {
  return _svg_path_line_to(path, path->current_x + dx, path->current_y);
}

svg_status_t _svg_path_vertical_line_to(svg_path_t *path, double y) {
  return _svg_path_line_to(path, path->current_x, y);
}

svg_status_t _svg_path_rel_vertical_line_to(svg_path_t *path, double dy) {
  return _svg_path_line_to(path, path->current_x, path->current_y + dy);
}

svg_status_t _svg_path_curve_to(svg_path_t *path, double x1, double y1, double x2, double y2, double x3, double y3) {
  const double a[] = {x1, y1, x2, y2, x3, y3};
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_CURVE_TO, a);
  if (status != SVGSTAT_OK) return status;
  path->current_x = x3;
  path->current_y = y3;
  // Mirrors the second control point in the end point, for a smooth curve that may follow: end
  // 100,50 with control 80,30 gives 120,70.
  path->reflected_cubic_x = 2 * x3 - x2;
  path->reflected_cubic_y = 2 * y3 - y2;
  return SVGSTAT_OK;
}

// All three points are offsets from the point where the curve starts, not from one another.
svg_status_t _svg_path_rel_curve_to(svg_path_t *path, double dx1, double dy1, double dx2, double dy2, double dx3,
                                    double dy3) {
  const double x = path->current_x, y = path->current_y;
  return _svg_path_curve_to(path, x + dx1, y + dy1, x + dx2, y + dy2, x + dx3, y + dy3);
}

// The mirrored point is used only directly after a cubic curve; after anything else the first
// control point is the current point. The result is stored as a full curve, so a chain of smooth
// curves keeps reflecting.
svg_status_t _svg_path_smooth_curve_to(svg_path_t *path, double x2, double y2, double x3, double y3) {
  const bool reflect = path->last_op == SVG_PATH_OP_CURVE_TO;
  const double x1 = reflect ? path->reflected_cubic_x : path->current_x;
  const double y1 = reflect ? path->reflected_cubic_y : path->current_y;
  return _svg_path_curve_to(path, x1, y1, x2, y2, x3, y3);
}

svg_status_t _svg_path_rel_smooth_curve_to(svg_path_t *path, double dx2, double dy2, double dx3, double dy3) {
  const double x = path->current_x, y = path->current_y;
  return _svg_path_smooth_curve_to(path, x + dx2, y + dy2, x + dx3, y + dy3);
}

svg_status_t _svg_path_quadratic_curve_to(svg_path_t *path, double x1, double y1, double x2, double y2) {
  const double a[] = {x1, y1, x2, y2};
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_QUADRATIC_CURVE_TO, a);
  if (status != SVGSTAT_OK) return status;
  path->current_x = x2;
  path->current_y = y2;
  // The single control point is mirrored in the end point: end 100,50 with control 60,20 gives
  // 140,80. It is kept apart from the cubic one, and last_op decides which of them may be used.
  path->reflected_quad_x = 2 * x2 - x1;
  path->reflected_quad_y = 2 * y2 - y1;
  return SVGSTAT_OK;
}

svg_status_t _svg_path_rel_quadratic_curve_to(svg_path_t *path, double dx1, double dy1, double dx2, double dy2) {
  const double x = path->current_x, y = path->current_y;
  return _svg_path_quadratic_curve_to(path, x + dx1, y + dy1, x + dx2, y + dy2);
}

// Without a quadratic curve just before it, the control point falls on the current point, which
// makes the curve a straight line.
svg_status_t _svg_path_smooth_quadratic_curve_to(svg_path_t *path, double x2, double y2) {
  const bool reflect = path->last_op == SVG_PATH_OP_QUADRATIC_CURVE_TO;
  const double x1 = reflect ? path->reflected_quad_x : path->current_x;
  const double y1 = reflect ? path->reflected_quad_y : path->current_y;
  return _svg_path_quadratic_curve_to(path, x1, y1, x2, y2);
}

svg_status_t _svg_path_rel_smooth_quadratic_curve_to(svg_path_t *path, double dx2, double dy2) {
  return _svg_path_smooth_quadratic_curve_to(path, path->current_x + dx2, path->current_y + dy2);
}

// The flags are stored as doubles among the seven arguments and turned back into ints on replay.
// Radii are stored as given, with no check or scaling here.
svg_status_t _svg_path_arc_to(svg_path_t *path, double rx, double ry, double x_axis_rotation, int large_arc_flag,
                              int sweep_flag, double x, double y) {
  const double a[] = {rx, ry, x_axis_rotation, static_cast<double>(large_arc_flag), static_cast<double>(sweep_flag),
                      x,  y};
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_ARC_TO, a);
  if (status != SVGSTAT_OK) return status;
  path->current_x = x;
  path->current_y = y;
  return SVGSTAT_OK;
}

// Only the end point is relative; radii, rotation and flags pass through unchanged.
svg_status_t _svg_path_rel_arc_to(svg_path_t *path, double rx, double ry, double x_axis_rotation, int large_arc_flag,
                                  int sweep_flag, double dx, double dy) {
  return _svg_path_arc_to(path, rx, ry, x_axis_rotation, large_arc_flag, sweep_flag, path->current_x + dx,
                          path->current_y + dy);
}

svg_status_t _svg_path_close_path(svg_path_t *path) {
  const svg_status_t status = _svg_path_add(path, SVG_PATH_OP_CLOSE_PATH, nullptr);
  if (status != SVGSTAT_OK) return status;
  // The current point returns to the subpath's start, so after moving to 10,20, drawing and
  // closing, a relative line counts from 10,20 again.
  path->current_x = path->last_move_x;
  path->current_y = path->last_move_y;
  return SVGSTAT_OK;
}

// Appends to whatever the path already holds, and on an error keeps the operations read before it.
// "M0,0 10,0 10,10z" gives a move, two lines and a close: the inner loop runs out of numbers at
// the z, and the outer one reads it as a command.
svg_status_t _svg_path_add_from_str(svg_path_t *path, const char *str) {
  const char *p = str;
  for (;;) {
    _svg_str_skip_space(&p);
    if (*p == '\0') return SVGSTAT_OK;
    int code = find_command(*p);
    if (code < 0) return SVGSTAT_BAD_SYNTAX;
    ++p;
    // A close takes no numbers, so it goes straight back to looking for a command; a digit after
    // it is bad syntax.
    if (code == kCloseCode) {
      const svg_status_t status = _svg_path_close_path(path);
      if (status != SVGSTAT_OK) return status;
      continue;
    }
    for (;;) {
      // Seven is the largest count in the table, that of an arc.
      double v[7];
      const char *end;
      const bool arc = code == kArcCode || code == kRelArcCode;
      svg_status_t status = arc ? parse_arc_group(p, v, &end)
                                : _svg_str_parse_csv_doubles(p, v, kCommands[code].count, &end);
      // The position is taken over before the status is examined, because running out of numbers
      // is the normal way to reach the next command letter.
      p = end;
      if (status == SVGSTAT_NUMBERS_EXHAUSTED) break;
      if (status != SVGSTAT_OK) return status;
      status = run(path, code, v);
      if (status != SVGSTAT_OK) return status;
      if (code == 0) code = 2;  // further groups after a move are lines
      else if (code == 1) code = 3;
    }
  }
}

svg_status_t _svg_path_apply_attributes(svg_path_t *path, const char **attributes) {
  if (path->op_head != nullptr) return SVGSTAT_OK;  // polyline and polygon came with their points
  const char *d;
  if (_svg_attribute_get_string(attributes, "d", &d, nullptr) != SVGSTAT_OK) return SVGSTAT_BAD_SYNTAX;
  return _svg_path_add_from_str(path, d);
}

// Replays the operations in order, walking two lists that advance independently: arguments have
// chunks of their own and no link from the operation. The first engine call to fail ends the
// replay, and render_path is then not called. An empty path calls render_path alone.
svg_status_t _svg_path_render(const svg_path_t *path, const svg_render_engine_t *engine, void *closure) {
  const svg_path_arg_buf_t *ab = path->arg_head;
  int ai = 0;
  for (const svg_path_op_buf_t *ob = path->op_head; ob != nullptr; ob = ob->next) {
    for (int i = 0; i < ob->num_ops; ++i) {
      const int op = ob->op[i];
      const int count = kCommands[op].count;
      // Mirrors the writer's rule of unsplit groups: if what is left in this chunk cannot hold the
      // whole group, it lies at the start of the next. After ten curves ai is 60 and num_args 60,
      // so an eleventh moves on.
      if (count > 0 && ai + count > ab->num_args) {  // the arguments moved on to the next chunk
        ab = ab->next;
        ai = 0;
      }
      // A close may come when no argument chunk exists, so ab is not touched for it.
      const double *v = count > 0 ? &ab->arg[ai] : nullptr;
      ai += count;
      svg_status_t status;
      switch (op) {
        case SVG_PATH_OP_MOVE_TO: status = engine->move_to(closure, v[0], v[1]); break;
        case SVG_PATH_OP_LINE_TO: status = engine->line_to(closure, v[0], v[1]); break;
        case SVG_PATH_OP_CURVE_TO: status = engine->curve_to(closure, v[0], v[1], v[2], v[3], v[4], v[5]); break;
        case SVG_PATH_OP_QUADRATIC_CURVE_TO:
          status = engine->quadratic_curve_to(closure, v[0], v[1], v[2], v[3]);
          break;
        case SVG_PATH_OP_ARC_TO:
          status = engine->arc_to(closure, v[0], v[1], v[2], static_cast<int>(v[3]), static_cast<int>(v[4]), v[5],
                                  v[6]);
          break;
        default: status = engine->close_path(closure); break;
      }
      if (status != SVGSTAT_OK) return status;
    }
  }
  return engine->render_path(closure);
}

}  // extern "C"
