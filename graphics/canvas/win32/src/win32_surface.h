// The Win32 display surface's record, shared with the Win32 printing back end of the document surfaces.
#pragma once

#include "canvas-win32.h"
#include "image_surface.h"
#include "surface.h"
#include "win32_gdi.h"

enum {
  CANVAS_WIN32_SURFACE_FOR_PRINTING = 1 << 0,
  CANVAS_WIN32_SURFACE_IS_DISPLAY = 1 << 1,
  CANVAS_WIN32_SURFACE_CAN_BITBLT = 1 << 2,
  CANVAS_WIN32_SURFACE_CAN_ALPHABLEND = 1 << 3,
  CANVAS_WIN32_SURFACE_CAN_STRETCHBLT = 1 << 4,
  CANVAS_WIN32_SURFACE_CAN_STRETCHDIB = 1 << 5,
  CANVAS_WIN32_SURFACE_CAN_RECT_GRADIENT = 1 << 6,
};

struct canvas_win32_surface_t {
  canvas_surface_t base;
  canvas_format_t format;  // RGB24 for a caller's device context and for DDBs
  HDC dc;
  HBITMAP bitmap;  // made by the surface, or null on a caller's device context
  bool is_dib;
  HGDIOBJ saved_dc_bitmap;  // what the surface's own DC held before its bitmap
  canvas_surface_t *image;  // over the DIB's pixels, or null
  canvas_rectangle_int_t extents;
  canvas_rectangle_int_t clip_rect;  // the device context's clip box at creation
  HRGN initial_clip_rgn;  // its complex clip at creation, or null
  bool had_simple_clip;
  uint32_t flags;
};

extern const canvas_surface_backend_t _canvas_win32_surface_backend;

// What a device context can do: display, blits, alpha blending and DIB stretching.
uint32_t _canvas_win32_flags_for_dc(HDC dc);
// Records the device context's clip box and complex clip (in device units), which finish puts back; no
// memory when the box cannot be read.
canvas_status_t _canvas_win32_save_initial_clip(HDC dc, canvas_win32_surface_t *surface);

// Prints the context and the text of the thread's last GDI error to standard error; answers no-memory.
canvas_status_t _canvas_win32_print_gdi_error(const char *context);

bool _canvas_scaled_font_is_win32(const canvas_scaled_font_t *scaled_font);
bool _canvas_win32_scaled_font_is_type1(canvas_scaled_font_t *scaled_font);
bool _canvas_win32_scaled_font_is_bitmap(canvas_scaled_font_t *scaled_font);
// Glyphs of a Win32 font (device positions, 16-bit indices, or UTF-16 characters when by_character) drawn on
// dc by ExtTextOutW in one colour; the DC's state is saved and restored around it.
canvas_status_t _canvas_win32_scaled_font_draw_glyphs(canvas_scaled_font_t *scaled_font, HDC dc, COLORREF colour,
                                                      const canvas_glyph_t *glyphs, int num_glyphs, bool by_character);

inline bool _canvas_surface_is_win32(const canvas_surface_t *surface) {
  return surface->backend == &_canvas_win32_surface_backend;
}
