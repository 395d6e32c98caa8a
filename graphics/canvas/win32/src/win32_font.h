// What the Win32 font back end's two files share: the scaled font's record, the lock of its DC, and the calls
// that select its GDI fonts and draw its glyphs.
#pragma once

#include <pthread.h>

#include "font.h"
#include "win32_surface.h"

struct canvas_win32_scaled_font_t {
  canvas_scaled_font_t base;
  LOGFONTW logfont;  // the face's, its height, width, escapement and orientation replaced when fonts are made
  BYTE quality;
  double logical_scale;  // logical units per font unit: 32 times the y scale
  double logical_size;  // the height asked of GDI
  canvas_matrix_t logical_to_device, device_to_logical;
  bool preserve_axes, swap_axes, swap_x, swap_y;
  double x_scale, y_scale;
  int em_square;  // design units per em, 0 until the unscaled font is made
  HFONT scaled_hfont, unscaled_hfont;
  bool is_bitmap, is_type1, delete_scaled_hfont;
  bool at_em_square;  // measured and outlined at the em square: turned, sheared, or beyond GDI's sizes
  bool empty;  // a zero scale: no ink, no advances, nothing asked of GDI
  bool beyond_gdi;  // larger than GDI makes fonts: no masks
  HDC dc;
  pthread_mutex_t dc_lock;  // the DC, the HFONTs and their selections
};

// The lock of a font's DC and HFONTs for one back-end call.
class canvas_win32_dc_scope {
 public:
  explicit canvas_win32_dc_scope(canvas_win32_scaled_font_t *font) : lock_(&font->dc_lock) {
    pthread_mutex_lock(lock_);
  }
  ~canvas_win32_dc_scope() { pthread_mutex_unlock(lock_); }
  canvas_win32_dc_scope(const canvas_win32_dc_scope &) = delete;
  canvas_win32_dc_scope &operator=(const canvas_win32_dc_scope &) = delete;

 private:
  pthread_mutex_t *lock_;
};

// Selects the font at its logical size into dc with the logical-to-device world transform.
canvas_status_t _canvas_win32_scaled_font_select(canvas_win32_scaled_font_t *font, HDC dc);
// Selects the font at its em square in design units into the font's DC, with the identity transform.
canvas_status_t _canvas_win32_scaled_font_select_unscaled(canvas_win32_scaled_font_t *font);
// Glyphs drawn on dc in colour, each at its device position less the offset, as runs of ExtTextOutW that
// share a logical baseline; 16-bit indices only. Under the font's DC lock.
canvas_status_t _canvas_win32_draw_glyph_runs(canvas_win32_scaled_font_t *font, HDC dc, COLORREF colour,
                                              double x_offset, double y_offset, const canvas_glyph_t *glyphs,
                                              int num_glyphs, bool by_character = false);
// The back end's glyph init: metrics, masks and outlines through GDI.
canvas_int_status_t _canvas_win32_scaled_font_glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info);
