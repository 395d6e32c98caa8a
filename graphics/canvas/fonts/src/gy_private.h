// The glyph-library back end's records: unscaled fonts over quillet faces (at most 10 open at a time),
// faces carrying load flags, and scaled fonts that set the quillet face to their size on demand.
#pragma once

#include "canvas-gy.h"
#include "font.h"

// quillet's load flags and pixel modes as this back end uses them.
enum {
  CANVAS_GY_LOAD_NO_HINTING = 0x2,
  CANVAS_GY_LOAD_NO_BITMAP = 0x8,
  CANVAS_GY_LOAD_VERTICAL_LAYOUT = 0x10,
  CANVAS_GY_LOAD_FORCE_AUTOHINT = 0x20,
  CANVAS_GY_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH = 0x200,
  CANVAS_GY_LOAD_MONOCHROME = 0x1000,
  CANVAS_GY_LOAD_TARGET_MASK = 0xF0000,
  CANVAS_GY_LOAD_TARGET_NORMAL = 0,
  CANVAS_GY_LOAD_TARGET_LIGHT = 0x10000,
  CANVAS_GY_LOAD_TARGET_MONO = 0x20000,
  CANVAS_GY_LOAD_TARGET_LCD = 0x30000,
  CANVAS_GY_LOAD_TARGET_LCD_V = 0x40000,
};

enum { CANVAS_GY_OPTIONS_HINT_METRICS = 1u << 0, CANVAS_GY_OPTIONS_EMBOLDEN = 1u << 1 };

constexpr int CANVAS_GY_MAX_OPEN_FACES = 10;

struct canvas_gy_options_t {
  canvas_font_options_t base;
  int load_flags;
  unsigned int extra_flags;
};

struct canvas_gy_font_face_t;

struct canvas_gy_unscaled_font_t {
  canvas_unscaled_font_t base;
  bool from_face;  // an engine face the application owns: always open
  GY_Face *face;  // null while closed
  char *filename;
  int id;
  bool have_scale;
  canvas_matrix_t current_scale;
  double x_scale, y_scale;  // each at least 1
  bool have_shape;
  canvas_matrix_t current_shape;
  GY_Matrix current_shape_matrix;  // off-diagonal terms negated for the engine's y-up space
  canvas_mutex_t mutex;  // guards face, the scale state, lock_count and faces
  int lock_count;
  canvas_gy_font_face_t *faces;
};

struct canvas_gy_font_face_t {
  canvas_font_face_t base;
  canvas_gy_unscaled_font_t *unscaled;  // counted
  canvas_gy_options_t gy_options;
  canvas_gy_font_face_t *next;
};

struct canvas_gy_scaled_font_t {
  canvas_scaled_font_t base;
  canvas_gy_unscaled_font_t *unscaled;  // counted
  canvas_gy_options_t gy_options;  // what drives glyph loading
};

// The face open and locked (the font's lock held until the unlock); null with the reason in *status.
GY_Face *_canvas_gy_unscaled_font_lock_face(canvas_gy_unscaled_font_t *unscaled, canvas_status_t *status);
void _canvas_gy_unscaled_font_unlock_face(canvas_gy_unscaled_font_t *unscaled);
canvas_status_t _canvas_gy_unscaled_font_set_scale(canvas_gy_unscaled_font_t *unscaled, const canvas_matrix_t *scale);
// The engine library; rendering on it is serialised by the render lock.
GY_Library *_canvas_gy_library();
void _canvas_gy_render_lock();
void _canvas_gy_render_unlock();

canvas_int_status_t _canvas_gy_scaled_glyph_init(void *scaled_font, canvas_scaled_glyph_t *glyph, int info);
// The engine bitmap as a mask surface; with own_buffer the surface takes the buffer over (freed on failure).
canvas_status_t _canvas_gy_bitmap_surface(const GY_Bitmap *bitmap, bool own_buffer,
                                          const canvas_font_options_t *options, canvas_image_surface_t **surface_out);

// For tests: how many engine faces are open.
int _canvas_gy_open_face_count();
