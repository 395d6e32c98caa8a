// Colours and the stock colours, which callers recognise by address.
#include "color.h"

#include <cassert>

namespace {

// The 16-bit fields are written out by hand and must equal what compute_shorts gives, since
// comparison reads only them.
constexpr canvas_color_t canvas_color_white = {1.0, 1.0, 1.0, 1.0, 0xffff, 0xffff, 0xffff, 0xffff};
constexpr canvas_color_t canvas_color_black = {0.0, 0.0, 0.0, 1.0, 0x0, 0x0, 0x0, 0xffff};
constexpr canvas_color_t canvas_color_transparent = {0.0, 0.0, 0.0, 0.0, 0x0, 0x0, 0x0, 0x0};
constexpr canvas_color_t canvas_color_magenta = {1.0, 0.0, 1.0, 1.0, 0xffff, 0x0, 0xffff, 0xffff};

// Must run after every change to the doubles, or equality would compare stale values. Red 1.0 at
// alpha 0.5 gives 32768.
void compute_shorts(canvas_color_t *color) {
  color->red_short = _canvas_color_double_to_short(color->red * color->alpha);
  color->green_short = _canvas_color_double_to_short(color->green * color->alpha);
  color->blue_short = _canvas_color_double_to_short(color->blue * color->alpha);
  color->alpha_short = _canvas_color_double_to_short(color->alpha);
}

}  // namespace

const canvas_color_t *_canvas_stock_color(canvas_stock_t stock) {
  switch (stock) {
    case CANVAS_STOCK_WHITE: return &canvas_color_white;
    case CANVAS_STOCK_BLACK: return &canvas_color_black;
    case CANVAS_STOCK_TRANSPARENT: return &canvas_color_transparent;
  }
  // With assertions compiled out, an unknown value yields magenta instead of a null pointer.
  assert(!"unknown stock colour");
  return &canvas_color_magenta;
}

uint16_t _canvas_color_double_to_short(double d) {
  // Values outside 0..1 are the callers' to clamp; the conversion itself must stay defined for them.
  if (!(d > 0.0)) return 0;
  if (d >= 1.0) return 0xffff;
  // Here d is below 1, so the product is below 65536 and the shift on the next line gives 0: 0.25
  // becomes 16384. NaN has already left as 0, because it fails d > 0.0.
  uint32_t i = static_cast<uint32_t>(d * 65536.0);
  return static_cast<uint16_t>(i - (i >> 16));
}

void _canvas_color_init(canvas_color_t *color) { *color = canvas_color_white; }

void _canvas_color_init_rgb(canvas_color_t *color, double red, double green, double blue) {
  _canvas_color_init_rgba(color, red, green, blue, 1.0);
}

void _canvas_color_init_rgba(canvas_color_t *color, double red, double green, double blue, double alpha) {
  color->red = red;
  color->green = green;
  color->blue = blue;
  color->alpha = alpha;
  compute_shorts(color);
}

// Red, green and blue stay unpremultiplied, so repeated calls compound only alpha: 0.5 applied
// twice to an opaque colour leaves 0.25.
void _canvas_color_multiply_alpha(canvas_color_t *color, double alpha) {
  color->alpha *= alpha;
  compute_shorts(color);
}

void _canvas_color_get_rgba(const canvas_color_t *color, double *red, double *green, double *blue, double *alpha) {
  *red = color->red;
  *green = color->green;
  *blue = color->blue;
  *alpha = color->alpha;
}

void _canvas_color_get_rgba_premultiplied(const canvas_color_t *color, double *red, double *green, double *blue,
                                          double *alpha) {
  *red = color->red * color->alpha;
  *green = color->green * color->alpha;
  *blue = color->blue * color->alpha;
  *alpha = color->alpha;
}

// Compares at 16-bit precision after premultiplying, so doubles that differ slightly can be equal,
// and all colours with alpha 0 are equal whatever their red, green and blue.
bool _canvas_color_equal(const canvas_color_t *color_a, const canvas_color_t *color_b) {
  if (color_a == color_b) return true;
  return color_a->red_short == color_b->red_short && color_a->green_short == color_b->green_short &&
         color_a->blue_short == color_b->blue_short && color_a->alpha_short == color_b->alpha_short;
}
