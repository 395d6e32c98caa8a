// What the stand-in's files share: the handle record's kind, a DC's selected font and a printer's journal.
#pragma once

#include "gdi_printer.h"
#include "win32_gdi.h"

enum gdi_kind { kind_dc = 1, kind_bitmap, kind_region, kind_brush, kind_font, kind_pen };

struct gdi_object {
  int kind;
};

extern "C" {
// The font selected into a DC, or null.
HFONT gdi_dc_font(HDC dc);
void gdi_font_destroy(HFONT font);
// The DC's world transform (identity on a bad handle), and its bitmap's rectangle in device pixels.
XFORM gdi_dc_transform(HDC dc);
RECT gdi_dc_bounds(HDC dc);
// One device pixel of text blended in the DC's text colour, within its clip: a coverage (0 to 255) for each
// of red, green and blue.
void gdi_dc_blend_text(HDC dc, int x, int y, int red, int green, int blue);
// On a printer DC, ExtTextOutW's call goes into the journal and the answer is true; false for other DCs.
bool gdi_printer_text(HDC dc, int x, int y, UINT options, LPCWSTR text, UINT count, const int *dx);
}
