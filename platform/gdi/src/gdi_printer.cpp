// The printer stand-in: DCs whose calls go into a journal, the escapes that tell a PostScript printer, paths
// (their clips taken as their device boxes), geometric pens, rectangle gradients, and the bookkeeping that
// tells, when the DC goes, which of the thread's objects were left undeleted.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gdi_dc.h"

namespace {

using namespace gdi;

// The objects made on this thread while a printer DC lived: numbered in order of making.
struct tracked_t {
  // A deleted object keeps its entry and only loses its alive mark, so the numbers in later
  // journal names do not shift.
  HGDIOBJ object;
  bool alive;
};

// All of this is per thread: an object made on one thread is not seen by a printer DC living on
// another. The table grows by doubling and is dropped with the thread's last printer DC.
thread_local tracked_t *tracked = nullptr;
thread_local int num_tracked = 0, tracked_capacity = 0;
thread_local int printers_alive = 0;
// Only the first printers_alive entries are valid, in no fixed order, since a removal moves the
// last one into the gap.
thread_local dc_t *printers[8];  // the thread's live printer DCs, for the selection check

// Sets the last error and yields FALSE. Functions that return a pointer or another number use it
// with the comma operator, as in "fail(code), nullptr".
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Null for a null handle, for another kind of object and for a DC that is not a printer's, so
// callers need just one check. It leaves the last error alone.
dc_t *printer_dc(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  return dc != nullptr && dc->printer != nullptr ? dc : nullptr;
}

// Searches from the newest entry and skips dead ones, because an address freed by a deletion can
// come back for a new object. The answer is -1 for an object that is not followed.
int tracked_index(HGDIOBJ object) {
  for (int i = num_tracked - 1; i >= 0; i--)
    if (tracked[i].object == object && tracked[i].alive) return i;
  return -1;
}

// Adds one line and its newline, keeping the journal null-terminated. The 2 in the size checks is
// room for the newline and the terminator.
void append(printer_t *p, const char *line, size_t length) {
  if (p->length + length + 2 > p->capacity) {
    // Doubling starts at 1024 bytes. With 1000 used and a line of 500, 1502 bytes are needed, so
    // the capacity becomes 2048.
    size_t capacity = p->capacity != 0 ? p->capacity : 1024;
    while (p->length + length + 2 > capacity) capacity *= 2;
    // The result goes into its own variable because a failed realloc leaves the old block valid,
    // and the journal must still own it.
    auto *grown = static_cast<char *>(realloc(p->journal, capacity));
    if (grown == nullptr) {
      // The mark stays set even if later lines fit, so a journal with a gap is never handed out as
      // whole.
      p->journal_incomplete = true;
      return;
    }
    p->journal = grown;
    p->capacity = capacity;
  }
  memcpy(p->journal + p->length, line, length);
  p->length += length;
  // The length counts the newline but not the terminator, so the next line overwrites the
  // terminator.
  p->journal[p->length++] = '\n';
  p->journal[p->length] = 0;
}

// A point added to the path, kept as the device box of all of them.
void path_point(dc_t *dc, int x, int y) {
  printer_t *p = dc->printer;
  // The transform in force when the point is added counts, so changing it later does not move
  // earlier points. With eM11 2, eM21 0 and eDx 5, an x of 10 lands at 25.
  const XFORM &t = dc->state.xform;
  const double dx = x * static_cast<double>(t.eM11) + y * static_cast<double>(t.eM21) + t.eDx;
  const double dy = x * static_cast<double>(t.eM12) + y * static_cast<double>(t.eM22) + t.eDy;
  // The first point sets both corners. Starting from a zeroed box instead would pull the device
  // origin into every path.
  if (!p->path_has_point) {
    p->path_x1 = p->path_x2 = dx;
    p->path_y1 = p->path_y2 = dy;
    p->path_has_point = true;
    return;
  }
  p->path_x1 = fmin(p->path_x1, dx), p->path_x2 = fmax(p->path_x2, dx);
  p->path_y1 = fmin(p->path_y1, dy), p->path_y2 = fmax(p->path_y2, dy);
}

// A call that adds to the path, inside BeginPath and EndPath only.
dc_t *building(HDC object) {
  // The two failures differ in the last error: an invalid handle for what is not a printer DC, an
  // invalid parameter for a call outside a path.
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  if (!dc->printer->in_path) return fail(ERROR_INVALID_PARAMETER), nullptr;
  return dc;
}

// A call that uses the ended path up.
dc_t *using_path(HDC object) {
  // This only checks that an ended path is there. The caller has to call forget_path itself, which
  // lets WidenPath keep the path for a following call.
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  if (!dc->printer->has_path) return fail(ERROR_INVALID_PARAMETER), nullptr;
  return dc;
}

// The box's numbers stay behind, but path_has_point being false makes the next point start it
// afresh.
void forget_path(printer_t *p) { p->has_path = p->in_path = p->path_has_point = false; }

}  // namespace

namespace gdi {

// A COLORREF holds red in its lowest byte, so 0x00FF8000 gives #0080ff. Seven characters and the
// terminator fill the buffer exactly.
colour_text::colour_text(COLORREF c) {
  snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
           static_cast<unsigned>((c >> 16) & 0xFF));
}

void journal(HDC object, const char *format, ...) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the full line would have had, which may exceed the buffer. The
  // length passed on is therefore capped at 511, the characters really written.
  const int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  append(dc->printer, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

const char *object_name(HGDIOBJ object, char (&buffer)[32]) {
  if (object == nullptr) return "null";
  // The number is the place in the tracking table, shared by all kinds: a brush made first and a
  // pen made second are brush1 and pen2.
  const int i = tracked_index(object);
  const char *kind = object->kind == kind_brush    ? "brush"
                     : object->kind == kind_pen    ? "pen"
                     : object->kind == kind_region ? "region"
                     : object->kind == kind_font   ? "font"
                     : object->kind == kind_bitmap ? "bitmap"
                                                   : "object";
  // An object that is not followed has no number. Brushes and pens are then called stock, other
  // kinds by their kind alone.
  if (i < 0) {
    snprintf(buffer, sizeof buffer, "%s", object->kind == kind_brush || object->kind == kind_pen ? "stock" : kind);
    return buffer;
  }
  snprintf(buffer, sizeof buffer, "%s%d", kind, i + 1);
  return buffer;
}

// The object's kind must be set before this call, because the name written to the journal is built
// from it.
void object_created(HGDIOBJ object, const char *call, const char *detail) {
  if (printers_alive == 0) return;
  if (num_tracked == tracked_capacity) {
    const int capacity = tracked_capacity != 0 ? tracked_capacity * 2 : 64;
    auto *grown = static_cast<tracked_t *>(realloc(tracked, sizeof(tracked_t) * static_cast<size_t>(capacity)));
    // Untracked, the object is simply not followed: it is the journal's loss, not the caller's.
    if (grown == nullptr) return;
    tracked = grown;
    tracked_capacity = capacity;
  }
  // The entry goes in before the name is asked for, since object_name finds the number by looking
  // it up here.
  tracked[num_tracked++] = {object, true};
  char name[32], line[256];
  // The line goes to each live printer DC of the thread, as the object could be used on any of
  // them. A longer line is cut to 255 characters.
  const int n = snprintf(line, sizeof line, "%s %s %s", call, object_name(object, name), detail);
  for (int i = 0; i < printers_alive; i++)
    append(printers[i]->printer, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// Must run while the object is still allocated, as its kind is read for the name. An object that
// is not followed may go, and no journal mentions it.
bool object_deleting(HGDIOBJ object) {
  const int i = tracked_index(object);
  if (i < 0) return true;
  char name[32];
  // The name is taken while the entry is alive. Once marked dead it would no longer be found, and
  // a brush or pen would show up as stock.
  object_name(object, name);
  // Selected into any printer DC, the object stays, and every journal says so.
  bool selected = false;
  for (int k = 0; k < printers_alive; k++) {
    const dc_state_t &s = printers[k]->state;
    if (s.brush == object || s.pen == object) selected = true;
  }
  char line[64];
  const int n = snprintf(line, sizeof line, "DeleteObject %s%s", name, selected ? " (still selected)" : "");
  for (int k = 0; k < printers_alive; k++) append(printers[k]->printer, line, static_cast<size_t>(n));
  // A refused deletion leaves the entry alive, so the object still counts in the balance when the
  // DC goes.
  if (selected) return false;
  tracked[i].alive = false;
  return true;
}

void printer_release(dc_t *dc) {
  for (int i = 0; i < printers_alive; i++)
    if (printers[i] == dc) {
      // The last entry fills the gap, which keeps the live DCs packed at the front of the array.
      printers[i] = printers[--printers_alive];
      break;
    }
  // With no printer DC left nothing is followed, so the table goes and numbering starts again at 1
  // for the next one.
  if (printers_alive == 0) {
    free(tracked);
    tracked = nullptr;
    num_tracked = tracked_capacity = 0;
  }
  free(dc->printer->journal);
  free(dc->printer);
  // The page bitmap is part of the freed record, so a DC state that still points at it must not be
  // used after this.
  dc->printer = nullptr;
}

// An index not listed answers 0, and the query is journaled all the same.
int printer_caps(dc_t *dc, int index) {
  const gdi_printer_caps &c = dc->printer->caps;
  int answer = 0;
  switch (index) {
    case TECHNOLOGY: answer = DT_RASPRINTER; break;
    case HORZRES: answer = c.width; break;
    case VERTRES: answer = c.height; break;
    case BITSPIXEL: answer = 24; break;
    case LOGPIXELSX: answer = c.dpi_x; break;
    case LOGPIXELSY: answer = c.dpi_y; break;
    case RASTERCAPS: answer = c.raster_caps; break;
    case SHADEBLENDCAPS: answer = c.shade_blend_caps; break;
    default: break;
  }
  journal(&dc->header, "GetDeviceCaps %d", index);
  return answer;
}

}  // namespace gdi

extern "C" {

// Makes a DC with GDI's usual defaults, refusing sizes or resolutions that are not positive. At
// most eight can live on a thread at once, the length of the printers array.
HDC gdi_printer_dc_create(const gdi_printer_caps *caps) {
  if (caps == nullptr || caps->width <= 0 || caps->height <= 0 || caps->dpi_x <= 0 || caps->dpi_y <= 0)
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  if (printers_alive == static_cast<int>(sizeof printers / sizeof printers[0]))
    return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  // calloc leaves no brush, pen or font selected, no clip, no saved states and an empty journal,
  // so only the fields that are not zero are set below.
  auto *dc = static_cast<dc_t *>(calloc(1, sizeof(dc_t)));
  auto *p = static_cast<printer_t *>(calloc(1, sizeof(printer_t)));
  if (dc == nullptr || p == nullptr) {
    free(dc);
    free(p);
    return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  p->caps = *caps;
  // The page: a bitmap of the printer's size that no call draws into.
  p->page.header.kind = kind_bitmap;
  p->page.width = caps->width;
  p->page.height = caps->height;
  p->page.bpp = 32;
  // The page lives inside the printer record and must never be freed by itself; shared keeps it
  // out of the counting and freeing of bitmaps.
  p->page.shared = true;
  dc->header.kind = kind_dc;
  dc->state.mode = GM_COMPATIBLE;
  dc->state.xform = {1, 0, 0, 1, 0, 0};
  dc->state.bitmap = &p->page;
  dc->state.poly_fill_mode = ALTERNATE;
  dc->state.miter_limit = 10;
  dc->printer = p;
  printers[printers_alive++] = dc;
  return &dc->header;
}

// Null means a bad handle or a journal with lost lines, while an empty string means that nothing
// was recorded. The text belongs to the DC: it can move when a line is added and is gone once the
// DC is deleted.
const char *gdi_printer_dc_journal(HDC object) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr || dc->printer->journal_incomplete) return nullptr;
  return dc->printer->journal != nullptr ? dc->printer->journal : "";
}

BOOL gdi_printer_dc_delete(HDC object, gdi_printer_balance *balance) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  // Everything is counted before DeleteDC, because releasing the thread's last printer DC frees
  // the tracking table.
  gdi_printer_balance b = {0, dc->num_saved};
  for (int i = 0; i < num_tracked; i++)
    if (tracked[i].alive) b.live_objects++;
  if (balance != nullptr) *balance = b;
  DeleteDC(object);
  // TRUE needs both no followed object alive and no SaveDC left without its restore.
  return b.live_objects == 0 && b.open_saves == 0;
}

int ExtEscape(HDC object, int escape, int in_size, const char *in, int out_size, char *out) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), -1;
  int value = 0;
  // The input is a plain byte buffer that may not be aligned for an int, hence memcpy. Missing or
  // short input leaves the value 0.
  if (in != nullptr && in_size >= static_cast<int>(sizeof value)) memcpy(&value, in, sizeof value);
  journal(object, "ExtEscape %d %d", escape, value);
  const int level = dc->printer->caps.postscript_level;
  // Not a PostScript driver: the escapes are not supported (0).
  if (level <= 0) return 0;
  // The identify escape succeeds for any value of full size; what was asked for shows only in the
  // journal.
  if (escape == POSTSCRIPT_IDENTIFY) return in_size >= static_cast<int>(sizeof value) ? 1 : -1;
  if (escape == GET_PS_FEATURESETTING && value == FEATURESETTING_PSLEVEL) {
    // The level is written only if the caller's buffer holds a whole int.
    if (out == nullptr || out_size < static_cast<int>(sizeof level)) return -1;
    memcpy(out, &level, sizeof level);
    return 1;
  }
  return 0;
}

BOOL BeginPath(HDC object) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  journal(object, "BeginPath");
  // Starting a path throws away an earlier one, whether it was still open or ended and unused.
  forget_path(dc->printer);
  dc->printer->in_path = true;
  return TRUE;
}

BOOL EndPath(HDC object) {
  // The check comes first but the line is written either way, so a journal also shows an EndPath
  // that failed.
  dc_t *dc = building(object);
  journal(object, "EndPath");
  if (dc == nullptr) return FALSE;
  dc->printer->in_path = false;
  dc->printer->has_path = true;
  return TRUE;
}

BOOL MoveToEx(HDC object, int x, int y, POINT *old) {
  journal(object, "MoveToEx %d %d", x, y);
  dc_t *dc = building(object);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = {0, 0};
  path_point(dc, x, y);
  return TRUE;
}

BOOL LineTo(HDC object, int x, int y) {
  journal(object, "LineTo %d %d", x, y);
  dc_t *dc = building(object);
  if (dc == nullptr) return FALSE;
  path_point(dc, x, y);
  return TRUE;
}

// Takes whole curves only, three points each: two control points and an end point.
BOOL PolyBezierTo(HDC object, const POINT *points, DWORD count) {
  if (points == nullptr || count == 0 || count % 3 != 0) return fail(ERROR_INVALID_PARAMETER);
  char line[256];
  int n = snprintf(line, sizeof line, "PolyBezierTo");
  // snprintf reports the full length even when it cuts, so n can pass the end of the buffer. The
  // loop's test stops before the remaining size would wrap around.
  for (DWORD i = 0; i < count && n < static_cast<int>(sizeof line); i++)
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d %d", static_cast<int>(points[i].x),
                  static_cast<int>(points[i].y));
  journal(object, "%s", line);
  dc_t *dc = building(object);
  if (dc == nullptr) return FALSE;
  // Control points go into the box too. A Bezier curve stays within the hull of its points, so the
  // box surely holds it, though it may be larger than the curve.
  for (DWORD i = 0; i < count; i++) path_point(dc, points[i].x, points[i].y);
  return TRUE;
}

BOOL CloseFigure(HDC object) {
  journal(object, "CloseFigure");
  return building(object) != nullptr;
}

int SetPolyFillMode(HDC object, int mode) {
  dc_t *dc = printer_dc(object);
  // The 0 returned on failure cannot be mistaken for an old mode, as ALTERNATE and WINDING are 1
  // and 2.
  if (dc == nullptr || (mode != ALTERNATE && mode != WINDING)) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "SetPolyFillMode %s", mode == WINDING ? "WINDING" : "ALTERNATE");
  const int old = dc->state.poly_fill_mode;
  dc->state.poly_fill_mode = mode;
  return old;
}

// Nothing is painted. The path is used up, so a second FillPath or StrokePath without a new path
// fails.
BOOL FillPath(HDC object) {
  journal(object, "FillPath");
  dc_t *dc = using_path(object);
  if (dc == nullptr) return FALSE;
  forget_path(dc->printer);
  return TRUE;
}

BOOL StrokePath(HDC object) {
  journal(object, "StrokePath");
  dc_t *dc = using_path(object);
  if (dc == nullptr) return FALSE;
  forget_path(dc->printer);
  return TRUE;
}

BOOL WidenPath(HDC object) {
  journal(object, "WidenPath");
  dc_t *dc = using_path(object);
  if (dc == nullptr) return FALSE;
  // The outline of the stroke the selected pen would draw: its box grows by half the pen, on the device.
  const pen_t *pen = as<pen_t>(dc->state.pen, kind_pen);
  const XFORM &t = dc->state.xform;
  // The longer of the two transformed unit vectors gives the scale. At scale 2 a pen 3 wide
  // reaches 3 device pixels to each side; with no pen a width of 1 is taken.
  const double scale = fmax(hypot(t.eM11, t.eM12), hypot(t.eM21, t.eM22));
  const double reach = (pen != nullptr ? pen->width : 1) * scale / 2;
  printer_t *p = dc->printer;
  // The path is not forgotten here: it remains for the call that follows, such as SelectClipPath.
  p->path_x1 -= reach, p->path_y1 -= reach, p->path_x2 += reach, p->path_y2 += reach;
  return TRUE;
}

BOOL SelectClipPath(HDC object, int mode) {
  journal(object, "SelectClipPath %d", mode);
  dc_t *dc = using_path(object);
  if (dc == nullptr) return FALSE;
  // Only intersecting with the current clip is supported. Another mode fails and leaves the path
  // in place.
  if (mode != RGN_AND) return fail(ERROR_INVALID_PARAMETER);
  printer_t *p = dc->printer;
  RECT box = {0, 0, 0, 0};
  // The limit keeps the casts to LONG in range, and a NaN fails the comparisons as well. Such a
  // path, or one without points, clips with the empty box.
  if (p->path_has_point && fabs(p->path_x1) < 1e9 && fabs(p->path_y1) < 1e9 && fabs(p->path_x2) < 1e9 &&
      fabs(p->path_y2) < 1e9)
    box = {static_cast<LONG>(floor(p->path_x1)), static_cast<LONG>(floor(p->path_y1)),
           static_cast<LONG>(ceil(p->path_x2)), static_cast<LONG>(ceil(p->path_y2))};
  forget_path(p);
  return intersect_clip_device(dc, box) != ERROR;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD style_count, const DWORD *styles) {
  // Solid brushes only, with up to 16 dash lengths, which must be given if a count is.
  if (brush == nullptr || brush->lbStyle != BS_SOLID || (style_count > 0 && styles == nullptr) || style_count > 16)
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  // The low four bits hold the line style, and a user-defined one means nothing without its dash
  // lengths.
  if ((style & 0xF) == PS_USERSTYLE && style_count == 0) return fail(ERROR_INVALID_PARAMETER), nullptr;
  auto *pen = static_cast<pen_t *>(calloc(1, sizeof(pen_t)));
  if (pen == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  pen->header.kind = kind_pen;
  pen->style = style;
  pen->width = width;
  pen->color = brush->lbColor;
  char detail[256];
  // The dash lengths go into the journal line only; the pen record keeps style, width and colour.
  int n = snprintf(detail, sizeof detail, "style %#lx width %lu %s", static_cast<unsigned long>(style),
                   static_cast<unsigned long>(width), colour_text(brush->lbColor).text);
  if (style_count > 0) n += snprintf(detail + n, sizeof detail - static_cast<size_t>(n), " dashes");
  for (DWORD i = 0; i < style_count && n < static_cast<int>(sizeof detail); i++)
    n += snprintf(detail + n, sizeof detail - static_cast<size_t>(n), " %lu", static_cast<unsigned long>(styles[i]));
  object_created(&pen->header, "ExtCreatePen", detail);
  return &pen->header;
}

BOOL SetMiterLimit(HDC object, FLOAT limit, FLOAT *old) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  journal(object, "SetMiterLimit %g", limit);
  if (old != nullptr) *old = dc->state.miter_limit;
  dc->state.miter_limit = limit;
  return TRUE;
}

BOOL GradientFill(HDC object, const TRIVERTEX *vertices, DWORD vertex_count, const void *mesh, DWORD mesh_count,
                  DWORD mode) {
  dc_t *dc = printer_dc(object);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (vertices == nullptr || mesh == nullptr || mode != GRADIENT_FILL_RECT_H) return fail(ERROR_INVALID_PARAMETER);
  const auto *rects = static_cast<const GRADIENT_RECT *>(mesh);
  // All indices are checked before anything is written, so a bad mesh leaves no half-recorded call
  // in the journal.
  for (DWORD i = 0; i < mesh_count; i++)
    if (rects[i].UpperLeft >= vertex_count || rects[i].LowerRight >= vertex_count) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "GradientFill RECT_H %lu vertices %lu rectangles", static_cast<unsigned long>(vertex_count),
          static_cast<unsigned long>(mesh_count));
  for (DWORD i = 0; i < mesh_count; i++) {
    const TRIVERTEX &a = vertices[rects[i].UpperLeft], &b = vertices[rects[i].LowerRight];
    // Vertex colours have 16 bits a channel and the journal shows the upper eight, so 0xFF00
    // appears as ff.
    journal(object, "  %d %d #%02x%02x%02x .. %d %d #%02x%02x%02x", static_cast<int>(a.x), static_cast<int>(a.y),
            a.Red >> 8, a.Green >> 8, a.Blue >> 8, static_cast<int>(b.x), static_cast<int>(b.y), b.Red >> 8,
            b.Green >> 8, b.Blue >> 8);
  }
  return TRUE;
}

bool gdi_printer_text(HDC object, int x, int y, UINT options, LPCWSTR text, UINT count, const int *dx) {
  if (printer_dc(object) == nullptr) return false;
  char line[512];
  int n = snprintf(line, sizeof line, "ExtTextOutW %d %d %s", x, y, (options & ETO_GLYPH_INDEX) ? "glyphs" : "text");
  // The 16 characters held back fit the longest entry, a space and a ten-digit number with its
  // sign and terminator, so no number is cut in half. Long texts simply end early.
  for (UINT i = 0; i < count && n < static_cast<int>(sizeof line) - 16; i++)
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %u", static_cast<unsigned>(text[i]));
  if (dx != nullptr && n < static_cast<int>(sizeof line) - 16) {
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " dx");
    for (UINT i = 0; i < count && n < static_cast<int>(sizeof line) - 16; i++)
      n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d", dx[i]);
  }
  journal(object, "%s", line);
  return true;
}

}  // extern "C"
