// The Win32 display surface's record, shared with the Win32 printing back end of the document surfaces.
#pragma once

#include "canvas-image-surface.h"
#include "canvas-surface.h"
#include "canvas-win32.h"
#include "win32_gdi.h"

enum {
  CANVAS_WIN32_SURFACE_FOR_PRINTING = 1 << 0,
  CANVAS_WIN32_SURFACE_IS_DISPLAY = 1 << 1,
  CANVAS_WIN32_SURFACE_CAN_BITBLT = 1 << 2,
  CANVAS_WIN32_SURFACE_CAN_ALPHABLEND = 1 << 3,
  CANVAS_WIN32_SURFACE_CAN_STRETCHBLT = 1 << 4,
  CANVAS_WIN32_SURFACE_CAN_STRETCHDIB = 1 << 5,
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

// A Win32 scaled font's GDI font at its device size; null for fonts of other kinds.
HFONT _canvas_win32_scaled_font_get_hfont(canvas_scaled_font_t *scaled_font);

inline bool _canvas_surface_is_win32(const canvas_surface_t *surface) {
  return surface->backend == &_canvas_win32_surface_backend;
}
