// Colours: four doubles as given, and their premultiplied 16-bit form.
#pragma once

#include <cstdint>

struct canvas_color_t {
  double red;
  double green;
  double blue;
  double alpha;

  uint16_t red_short;  // premultiplied by alpha
  uint16_t green_short;
  uint16_t blue_short;
  uint16_t alpha_short;
};

enum canvas_stock_t { CANVAS_STOCK_WHITE, CANVAS_STOCK_BLACK, CANVAS_STOCK_TRANSPARENT };

const canvas_color_t *_canvas_stock_color(canvas_stock_t stock);

void _canvas_color_init(canvas_color_t *color);
void _canvas_color_init_rgb(canvas_color_t *color, double red, double green, double blue);
void _canvas_color_init_rgba(canvas_color_t *color, double red, double green, double blue, double alpha);
void _canvas_color_multiply_alpha(canvas_color_t *color, double alpha);
void _canvas_color_get_rgba(const canvas_color_t *color, double *red, double *green, double *blue, double *alpha);
void _canvas_color_get_rgba_premultiplied(const canvas_color_t *color, double *red, double *green, double *blue,
                                          double *alpha);
bool _canvas_color_equal(const canvas_color_t *color_a, const canvas_color_t *color_b);

// A value in 0..1 as 0..65535: 1.0 gives 65535 and every value below 1 its 16-bit truncation.
uint16_t _canvas_color_double_to_short(double d);
