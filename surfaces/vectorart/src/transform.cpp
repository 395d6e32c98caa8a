// Affine transforms: the elementary ones, their products and the transform-list syntax of attributes.
#include <cmath>
#include <cstring>
#include <numbers>

#include "vectorart_svg.h"

namespace {

// Builds 2D affine matrices, multiplies them and parses transform lists into them. The six numbers
// map a point to x' = A·x + C·y + E and y' = B·x + D·y + F. The constructors overwrite their
// target, the add functions build a temporary matrix and multiply it in on the right, and the
// parser does the same for the items of a list. Products pass through one helper, so the order of
// its operands decides which transform reaches a point first.
enum { A, B, C, D, E, F };

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// r = x·y as matrices: y applies to points first, then x. r may alias either.
void product(const svg_transform_t &x, const svg_transform_t &y, svg_transform_t *r) {
  const double *p = x.m, *q = y.m;
  // Computed in full before anything is written, because r is often one of the operands and its
  // old values are still needed.
  const double out[6] = {p[A] * q[A] + p[C] * q[B], p[B] * q[A] + p[D] * q[B],        p[A] * q[C] + p[C] * q[D],
                         p[B] * q[C] + p[D] * q[D], p[A] * q[E] + p[C] * q[F] + p[E], p[B] * q[E] + p[D] * q[F] + p[F]};
  std::memcpy(r->m, out, sizeof out);
}

constexpr int kMaxNameLength = 31;
constexpr int kMaxArguments = 6;

// Checked before the number parser runs, so an argument starting with a letter is refused here.
bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// One item of the list after its name: the parenthesised arguments, combined into t.
svg_status_t apply_item(svg_transform_t *t, const char *name, const double *v, int n) {
  svg_transform_t item;
  // The count is tested together with the name because entries of v past n are not set. A known
  // name with the wrong count ends in the same syntax error as an unknown one.
  if (std::strcmp(name, "matrix") == 0 && n == 6) {
    _svg_transform_init_matrix(&item, v[0], v[1], v[2], v[3], v[4], v[5]);
  } else if (std::strcmp(name, "translate") == 0 && (n == 1 || n == 2)) {
    // A missing second value means no vertical shift here, while scale below reuses the first:
    // "scale(2)" is scale(2, 2).
    _svg_transform_init_translate(&item, v[0], n == 2 ? v[1] : 0.0);
  } else if (std::strcmp(name, "scale") == 0 && (n == 1 || n == 2)) {
    _svg_transform_init_scale(&item, v[0], n == 2 ? v[1] : v[0]);
  } else if (std::strcmp(name, "rotate") == 0 && n == 1) {
    _svg_transform_init_rotate(&item, v[0]);
  } else if (std::strcmp(name, "skewX") == 0 && n == 1) {
    _svg_transform_init_skew_x(&item, v[0]);
  } else if (std::strcmp(name, "skewY") == 0 && n == 1) {
    _svg_transform_init_skew_y(&item, v[0]);
  } else {
    return SVGSTAT_BAD_SYNTAX;
  }
  // The new item goes on the right, so later items reach a point first. With "translate(10,0)
  // scale(2)" the point (1, 0) is doubled to 2 and then shifted to 12.
  return _svg_transform_multiply_into_right(&item, t);
}

}  // namespace

extern "C" {

svg_status_t _svg_transform_init(svg_transform_t *t) { return _svg_transform_init_matrix(t, 1, 0, 0, 1, 0, 0); }

// A transform owns no memory, so this leaves an identity matrix that can be used again.
svg_status_t _svg_transform_deinit(svg_transform_t *t) { return _svg_transform_init(t); }

svg_status_t _svg_transform_init_matrix(svg_transform_t *t, double a, double b, double c, double d, double e,
                                        double f) {
  t->m[A] = a, t->m[B] = b, t->m[C] = c, t->m[D] = d, t->m[E] = e, t->m[F] = f;
  return SVGSTAT_OK;
}

svg_status_t _svg_transform_init_translate(svg_transform_t *t, double tx, double ty) {
  return _svg_transform_init_matrix(t, 1, 0, 0, 1, tx, ty);
}

svg_status_t _svg_transform_init_scale(svg_transform_t *t, double sx, double sy) {
  return _svg_transform_init_matrix(t, sx, 0, 0, sy, 0, 0);
}

svg_status_t _svg_transform_init_rotate(svg_transform_t *t, double degrees) {
  const double r = radians(degrees);
  // At 90 degrees the point (1, 0) goes to (0, 1), apart from rounding. That is clockwise on
  // screen where y points down.
  return _svg_transform_init_matrix(t, std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
}

svg_status_t _svg_transform_init_skew_x(svg_transform_t *t, double degrees) {
  // x grows by y times the tangent: at 45 degrees (0, 1) goes to about (1, 1).
  return _svg_transform_init_matrix(t, 1, 0, std::tan(radians(degrees)), 1, 0, 0);
}

svg_status_t _svg_transform_init_skew_y(svg_transform_t *t, double degrees) {
  return _svg_transform_init_matrix(t, 1, std::tan(radians(degrees)), 0, 1, 0, 0);
}

// Sets t to t·m, so m acts on points before what t already did.
svg_status_t _svg_transform_multiply_into_right(const svg_transform_t *m, svg_transform_t *t) {
  product(*t, *m, t);
  return SVGSTAT_OK;
}

// Sets t to m·t, so m acts on points after t.
svg_status_t _svg_transform_multiply_into_left(svg_transform_t *t, const svg_transform_t *m) {
  product(*m, *t, t);
  return SVGSTAT_OK;
}

// The operands are swapped on purpose: r becomes q·p, which applies p first and q second. r may be
// the same object as p or q.
svg_status_t _svg_transform_multiply(const svg_transform_t *p, const svg_transform_t *q, svg_transform_t *r) {
  product(*q, *p, r);
  return SVGSTAT_OK;
}

// The shift is measured in the coordinates t already sets up: added to a scale of 2, a shift of 5
// moves the result by 10.
svg_status_t _svg_transform_add_translate(svg_transform_t *t, double tx, double ty) {
  svg_transform_t item;
  _svg_transform_init_translate(&item, tx, ty);
  return _svg_transform_multiply_into_right(&item, t);
}

svg_status_t _svg_transform_add_scale(svg_transform_t *t, double sx, double sy) {
  svg_transform_t item;
  _svg_transform_init_scale(&item, sx, sy);
  return _svg_transform_multiply_into_right(&item, t);
}

svg_status_t _svg_transform_add_scale_uniform(svg_transform_t *t, double s) {
  return _svg_transform_add_scale(t, s, s);
}

svg_status_t _svg_transform_add_rotate(svg_transform_t *t, double degrees) {
  svg_transform_t item;
  _svg_transform_init_rotate(&item, degrees);
  return _svg_transform_multiply_into_right(&item, t);
}

svg_status_t _svg_transform_add_skew_x(svg_transform_t *t, double degrees) {
  svg_transform_t item;
  _svg_transform_init_skew_x(&item, degrees);
  return _svg_transform_multiply_into_right(&item, t);
}

svg_status_t _svg_transform_add_skew_y(svg_transform_t *t, double degrees) {
  svg_transform_t item;
  _svg_transform_init_skew_y(&item, degrees);
  return _svg_transform_multiply_into_right(&item, t);
}

// Starts from the identity, so the old content of t is lost and an empty string gives the
// identity. On an error t keeps the product of the items read before it.
svg_status_t _svg_transform_parse_str(svg_transform_t *t, const char *str) {
  _svg_transform_init(t);
  const char *p = str;
  for (;;) {
    _svg_str_skip_space_or_char(&p, ',');
    if (*p == '\0') return SVGSTAT_OK;
    char name[kMaxNameLength + 1];
    int len = 0;
    while ((svg_ascii_table[static_cast<unsigned char>(*p)] & SVG_ASCII_ALPHA) != 0 || *p == '-') {
      // Tested before the store, so that one byte stays free for the terminator.
      if (len == kMaxNameLength) return SVGSTAT_BAD_SYNTAX;
      name[len++] = *p++;
    }
    name[len] = '\0';
    _svg_str_skip_space(&p);
    if (*p != '(') return SVGSTAT_BAD_SYNTAX;
    ++p;
    double args[kMaxArguments];
    int n = 0;
    for (;;) {
      _svg_str_skip_space(&p);
      if (*p == ')') {
        ++p;
        break;
      }
      // The count is tested before the store too, so a seventh argument is an error and does not
      // run past args.
      if (!starts_number(*p) || n == kMaxArguments) return SVGSTAT_BAD_SYNTAX;
      const char *end;
      args[n++] = _svg_ascii_strtod(p, &end);
      if (end == p) return SVGSTAT_BAD_SYNTAX;  // a sign or point alone: no progress otherwise
      p = end;
      _svg_str_skip_space(&p);
      // Commas are optional and one may follow any argument, so "1 2", "1,2" and "1,2," all give
      // two values.
      if (*p == ',') ++p;
    }
    const svg_status_t status = apply_item(t, name, args, n);
    if (status != SVGSTAT_OK) return status;
  }
}

svg_status_t _svg_transform_apply_attributes(svg_transform_t *t, const char **attributes) {
  const char *text;
  // No attribute leaves t as the caller set it, unlike an empty one, which resets it to the
  // identity.
  if (_svg_attribute_get_string(attributes, "transform", &text, nullptr) != SVGSTAT_OK) return SVGSTAT_OK;
  return _svg_transform_parse_str(t, text);
}

}  // extern "C"
