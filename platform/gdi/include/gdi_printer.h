// The printer stand-in: a device context without pixels that keeps a journal of the calls made on it, one
// line each, and answers the capabilities the caller gives it. While one lives, the thread's brushes, pens
// and regions are numbered and followed, so that its deletion tells what was left undeleted.
#pragma once

#include "win32_gdi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gdi_printer_caps {
  int width, height;  // the page in device pixels
  int dpi_x, dpi_y;  // LOGPIXELSX, LOGPIXELSY
  int raster_caps;  // RASTERCAPS
  int shade_blend_caps;  // SHADEBLENDCAPS
  int postscript_level;  // 0: not a PostScript printer (POSTSCRIPT_IDENTIFY fails)
} gdi_printer_caps;

typedef struct gdi_printer_balance {
  int live_objects;  // brushes, pens and regions made while the DC lived and not deleted
  int open_saves;  // SaveDC levels not restored
} gdi_printer_balance;

HDC gdi_printer_dc_create(const gdi_printer_caps *caps);
// The journal so far, NUL-terminated; null when a line could not be kept for want of memory.
const char *gdi_printer_dc_journal(HDC dc);
// Deletes the DC and says what was unbalanced; TRUE when nothing was.
BOOL gdi_printer_dc_delete(HDC dc, gdi_printer_balance *balance);

#ifdef __cplusplus
}
#endif
