// The device context records the stand-in's files share: bitmaps, regions, brushes, pens and DCs with their
// saved states. A printer DC has no pixels: what is drawn on it goes into its journal (gdi_printer.cpp).
#pragma once

#include "gdi_objects.h"

namespace gdi {

struct bitmap_t {
  gdi_object header;
  int width, height, bpp, stride;
  uint8_t *bits;
  RGBQUAD palette[256];
  int palette_size;
  int selections;  // DCs it is selected into (and saved states holding it)
  bool shared;  // the stock bitmap and the screen's, in every thread's DCs at once: never counted or freed
};

struct region_t {
  gdi_object header;
  int count;
  RECT *rects;  // non-overlapping
};

struct brush_t {
  gdi_object header;
  COLORREF color;
  bool stock;
  bitmap_t *pattern;  // a copy of a pattern brush's bitmap, or null for a solid brush
};

struct pen_t {
  gdi_object header;
  DWORD style;
  DWORD width;
  COLORREF color;
};

struct dc_state_t {
  bool has_clip;
  region_t clip;
  int mode;
  XFORM xform;
  bitmap_t *bitmap;
  HFONT font;
  HBRUSH brush;  // the selected brush, or null
  HGDIOBJ pen;  // the selected pen, or null
  int poly_fill_mode;
  FLOAT miter_limit;
  POINT brush_origin;  // device units
  int stretch_mode;
  COLORREF text_color;
  UINT text_align;
  int bk_mode;
};

constexpr int max_saved = 16;

struct printer_t;

struct dc_t {
  gdi_object header;
  dc_state_t state;
  dc_state_t saved[max_saved];
  int num_saved;
  bool screen;
  printer_t *printer;  // null but for a printer DC
};

// A printer DC's page (a bitmap of its size without pixels), its capabilities, its path and its journal.
struct printer_t {
  gdi_printer_caps caps;
  bitmap_t page;
  char *journal;
  size_t length, capacity;
  bool journal_incomplete;  // a line could not be kept
  bool in_path;  // between BeginPath and EndPath
  bool has_path;  // a path ended and not used up yet
  bool path_has_point;
  double path_x1, path_y1, path_x2, path_y2;  // its device box
  int first_tracked;  // the thread's objects made from here on are this DC's to see deleted
};

template <class T> T *as(HGDIOBJ object, int kind) {
  if (object == nullptr || object->kind != kind) return nullptr;
  return reinterpret_cast<T *>(object);
}

// The clip met with a rectangle in device pixels; the region kind, or ERROR.
int intersect_clip_device(dc_t *dc, const RECT &cut);
// Frees a printer DC's own records (DeleteDC frees the rest).
void printer_release(dc_t *dc);
int printer_caps(dc_t *dc, int index);

// A colour as journals show it: #rrggbb.
struct colour_text {
  char text[8];
  explicit colour_text(COLORREF c);
};

// A line in a printer DC's journal (nothing for other DCs).
void journal(HDC dc, const char *format, ...) __attribute__((format(printf, 2, 3)));
// How an object is named in journals (only worth asking where a printer DC journals): "brush3", "pen4", "region5" for
// the objects made while a printer DC lives on the thread, else by kind ("stock", "font", "null").
const char *object_name(HGDIOBJ object, char (&buffer)[32]);
// Object bookkeeping for the printer DCs of the thread: made, and about to be deleted (false: it is still
// selected into a printer DC, and must not go).
// The creating call's journal line is "<call> <name> <detail>".
void object_created(HGDIOBJ object, const char *call, const char *detail);
bool object_deleting(HGDIOBJ object);

}  // namespace gdi
