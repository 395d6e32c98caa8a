// The GDI stand-in: device contexts over the suite's own pixel buffers. Memory DCs hold 32, 8 or 1 bit
// top-down DIB sections (a device-dependent bitmap is a 32-bit DIB whose top byte is unused); GetDC(NULL)
// gives a virtual 1024x768 32-bit screen. Clip regions are lists of rectangles; world transforms are kept:
// text is drawn and measured through the whole transform; blits, fills and clip rectangles take its scales
// and translation, and refuse a transform that turns or shears. Failures return
// FALSE, 0 or null and leave a code for the calling thread's GetLastError, whose text FormatMessageW gives. Nothing
// reaches a screen. Printer DCs (gdi_printer.h) have no pixels: they keep a journal of the calls made on them.
#pragma once

#include <stddef.h>

#include "win32_types.h"

typedef unsigned int UINT;
typedef void *HANDLE;
typedef struct gdi_object *HGDIOBJ;
typedef HGDIOBJ HDC, HBITMAP, HRGN, HBRUSH, HFONT, HPEN;
typedef void *HWND;
typedef struct gdi_module *HMODULE;
typedef void (*FARPROC)(void);
typedef DWORD COLORREF;
typedef float FLOAT;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | ((DWORD)((BYTE)(b)) << 16)))

typedef struct tagRECT {
  LONG left, top, right, bottom;
} RECT;

typedef struct tagXFORM {
  FLOAT eM11, eM12, eM21, eM22, eDx, eDy;
} XFORM;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBLENDFUNCTION {
  BYTE BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat;
} BLENDFUNCTION;

typedef struct tagRGNDATAHEADER {
  DWORD dwSize, iType, nCount, nRgnSize;
  RECT rcBound;
} RGNDATAHEADER;

typedef struct tagRGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];  // nCount RECTs
} RGNDATA;

typedef struct tagOSVERSIONINFOA {
  DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
  char szCSDVersion[128];
} OSVERSIONINFOA;

typedef struct tagLOGFONTW {
  LONG lfHeight;  // negative: the em in pixels; positive: the cell height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  WCHAR lfFaceName[32];
} LOGFONTW;

typedef struct tagTEXTMETRICW {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth, tmWeight,
      tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
} TEXTMETRICW;

typedef struct tagPOINT {
  LONG x, y;
} POINT;

typedef struct tagLOGBRUSH {
  UINT lbStyle;  // BS_SOLID
  COLORREF lbColor;
  uintptr_t lbHatch;
} LOGBRUSH;

typedef struct _TRIVERTEX {
  LONG x, y;
  WORD Red, Green, Blue, Alpha;  // 16 bits each
} TRIVERTEX;

typedef struct _GRADIENT_RECT {
  DWORD UpperLeft, LowerRight;  // vertex indices
} GRADIENT_RECT;

typedef struct tagGLYPHMETRICS {
  UINT gmBlackBoxX, gmBlackBoxY;
  POINT gmptGlyphOrigin;  // the black box's top left, y up from the baseline
  short gmCellIncX, gmCellIncY;
} GLYPHMETRICS;

typedef struct tagFIXED {
  WORD fract;
  short value;
} FIXED;

typedef struct tagMAT2 {
  FIXED eM11, eM12, eM21, eM22;  // x' = eM11 x + eM21 y, y' = eM12 x + eM22 y, y up
} MAT2;

typedef struct tagPOINTFX {
  FIXED x, y;
} POINTFX;

// Native outlines: each contour a TTPOLYGONHEADER of cb bytes in all, followed by its TTPOLYCURVEs.
typedef struct tagTTPOLYGONHEADER {
  DWORD cb;
  DWORD dwType;  // TT_POLYGON_TYPE
  POINTFX pfxStart;
} TTPOLYGONHEADER;

typedef struct tagTTPOLYCURVE {
  WORD wType;  // TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE
  WORD cpfx;
  POINTFX apfx[1];
} TTPOLYCURVE;

typedef struct tagPANOSE {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle, bLetterform, bMidline,
      bXHeight;
} PANOSE;

typedef struct _OUTLINETEXTMETRICW {
  UINT otmSize;
  TEXTMETRICW otmTextMetrics;
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection, otmfsType;
  int otmsCharSlopeRise, otmsCharSlopeRun, otmItalicAngle;
  UINT otmEMSquare;  // design units per em
  int otmAscent, otmDescent;
  UINT otmLineGap, otmsCapEmHeight, otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent, otmMacDescent;
  UINT otmMacLineGap, otmusMinimumPPEM;
  POINT otmptSubscriptSize, otmptSubscriptOffset, otmptSuperscriptSize, otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition, otmsUnderscoreSize, otmsUnderscorePosition;
  char *otmpFamilyName, *otmpFaceName, *otmpStyleName, *otmpFullName;  // null: the stand-in gives no names
} OUTLINETEXTMETRICW;

typedef struct tagWCRANGE {
  WCHAR wcLow;
  WORD cGlyphs;
} WCRANGE;

typedef struct tagGLYPHSET {
  DWORD cbThis, flAccel, cGlyphsSupported, cRanges;
  WCRANGE ranges[1];  // cRanges of them
} GLYPHSET;

#define ETO_GLYPH_INDEX 0x10
#define ETO_PDY 0x2000
#define TA_BASELINE 24
#define TRANSPARENT 1
#define GGO_METRICS 0
#define GGO_NATIVE 2
#define GGO_GRAY8_BITMAP 6
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3
#define TMPF_FIXED_PITCH 0x1  // set for variable pitch, as on the system
#define TMPF_VECTOR 0x2
#define TMPF_TRUETYPE 0x4
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define MM_TEXT 1
#define SPI_GETFONTSMOOTHING 0x004A
#define SPI_GETFONTSMOOTHINGTYPE 0x200A
#define FE_FONTSMOOTHINGSTANDARD 1
#define FE_FONTSMOOTHINGCLEARTYPE 2
#define GGO_GLYPH_INDEX 0x80
#define GGI_MARK_NONEXISTING_GLYPHS 0x1
#define GDI_ERROR 0xFFFFFFFFu
#define FW_BOLD 700
#define LF_FACESIZE 32

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020
#define PATCOPY 0x00F00021
#define BLACKONWHITE 1
#define HALFTONE 4
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define TECHNOLOGY 2
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define RASTERCAPS 38
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define POSTSCRIPT_IDENTIFY 4117
#define GET_PS_FEATURESETTING 4121
#define PSIDENT_GDICENTRIC 0
#define FEATURESETTING_PSLEVEL 2
#define ALTERNATE 1
#define WINDING 2
#define BS_SOLID 0
#define PS_GEOMETRIC 0x00010000
#define PS_USERSTYLE 7
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define GRADIENT_FILL_RECT_H 0
#define RC_BITBLT 0x1
#define RC_STRETCHBLT 0x800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x1
#define SB_PIXEL_ALPHA 0x2
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RDH_RECTANGLES 1
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x100
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x200

#ifdef __cplusplus
extern "C" {
#endif

DWORD GetLastError(void);
void SetLastError(DWORD code);
// FORMAT_MESSAGE_ALLOCATE_BUFFER puts a LocalAlloc'd text in *(LPWSTR *)buffer; its length, or 0.
DWORD FormatMessageW(DWORD flags, const void *source, DWORD message, DWORD language, LPWSTR buffer, DWORD size,
                     void *arguments);
void *LocalFree(void *memory);
BOOL GetVersionExA(OSVERSIONINFOA *info);
// SPI_GETFONTSMOOTHING (on) and SPI_GETFONTSMOOTHINGTYPE (standard, grey) into *(UINT *)value.
BOOL SystemParametersInfoA(UINT action, UINT param, void *value, UINT ini);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);
HBRUSH CreateSolidBrush(COLORREF color);
int GetDeviceCaps(HDC dc, int index);
BOOL GdiFlush(void);

int GetClipBox(HDC dc, RECT *rect);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int GetClipRgn(HDC dc, HRGN region);  // 1 with a clip (copied into region), 0 without, -1 on error
int SelectClipRgn(HDC dc, HRGN region);  // null removes the clip
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode);  // RGN_OR (2) only
// A region of the data's rectangles (no transform: xform must be null).
HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);  // RGN_AND with the clip there is, or RGN_COPY
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA *data);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int GetGraphicsMode(HDC dc);
int SetGraphicsMode(HDC dc, int mode);
BOOL GetWorldTransform(HDC dc, XFORM *xform);
BOOL SetWorldTransform(HDC dc, const XFORM *xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM *xform, DWORD mode);
int SetMapMode(HDC dc, int mode);  // MM_TEXT only

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
int StretchDIBits(HDC dst, int x, int y, int width, int height, int src_x, int src_y, int src_width, int src_height,
                  const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);
// Found through GetProcAddress(LoadLibraryW(u"msimg32"), "AlphaBlend"), as on the system.
typedef BOOL (*gdi_alpha_blend_t)(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                                  int src_width, int src_height, BLENDFUNCTION blend);
// Solid brushes and pattern brushes (a copy of the bitmap, tiled from the DC's brush origin, in device units).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT *old);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);  // PATCOPY with the selected brush
int SetStretchBltMode(HDC dc, int mode);  // kept; stretching is by nearest pixel whatever the mode

// Printer DCs only (gdi_printer.h): escapes, paths, geometric pens and rectangle gradients, journaled. A
// path's clip is its device box, widened by half the selected pen's width.
int ExtEscape(HDC dc, int escape, int in_size, const char *in, int out_size, char *out);
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL MoveToEx(HDC dc, int x, int y, POINT *old);
BOOL LineTo(HDC dc, int x, int y);
BOOL PolyBezierTo(HDC dc, const POINT *points, DWORD count);  // three points a curve
BOOL CloseFigure(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL WidenPath(HDC dc);
BOOL SelectClipPath(HDC dc, int mode);  // RGN_AND
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD style_count, const DWORD *styles);
BOOL SetMiterLimit(HDC dc, FLOAT limit, FLOAT *old);
BOOL GradientFill(HDC dc, const TRIVERTEX *vertices, DWORD vertex_count, const void *mesh, DWORD mesh_count,
                  DWORD mode);  // GRADIENT_FILL_RECT_H

// The text half: fonts found by the font finder of the library the stand-in is built into (gdi_font_finder.h)
// from the LOGFONTW (face name, weight, italic), sized by its height, and served by quillet. Each font has an engine of its own, so fonts in different DCs may be used at once. A
// font's height is in logical units: glyphs are made at the size and in the direction the DC's world
// transform gives them on the device. The quality decides how text is drawn: NONANTIALIASED_QUALITY in two
// levels, CLEARTYPE_QUALITY with a coverage of its own for each of a pixel's red, green and blue stripes.
HFONT CreateFontIndirectW(const LOGFONTW *logfont);
// Fonts of the process's own from a copy of a font file in memory, found by their family name before any
// installed font; a font made from one keeps it until the font goes, whenever it is removed.
HANDLE AddFontMemResourceEx(void *data, DWORD size, void *reserved, DWORD *count);
BOOL RemoveFontMemResourceEx(HANDLE handle);
int GetObjectW(HGDIOBJ object, int size, void *out);  // a font's LOGFONTW
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *metrics);  // logical units
// Without a buffer, the size needed; otmEMSquare and the text metrics are what the stand-in fills with care.
UINT GetOutlineTextMetricsW(HDC dc, UINT size, OUTLINETEXTMETRICW *metrics);
// The UTF-16 units the font maps, as ranges; without a buffer, the size needed.
DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET *glyphs);
// A surrogate pair gives the glyph of its code point at the high unit, and the low unit no glyph.
DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD *indices, DWORD flags);
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int *widths);  // advances in logical units
// GGO_METRICS, GGO_NATIVE or GGO_GRAY8_BITMAP (levels 0 to 64, rows of whole DWORDs), with GGO_GLYPH_INDEX
// for indices, each through the matrix after the world transform; device units, y up, except gmCellIncY,
// which grows downwards as device y does. The data's size (the size needed without a buffer), 0 for
// metrics, GDI_ERROR on failure (also for native outlines of glyphs that have none).
DWORD GetGlyphOutlineW(HDC dc, UINT glyph, UINT format, GLYPHMETRICS *metrics, DWORD size, void *buffer,
                       const MAT2 *matrix);
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, void *buffer, DWORD size);
COLORREF SetTextColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align);  // TA_BASELINE is what the stand-in draws at
int SetBkMode(HDC dc, int mode);  // TRANSPARENT only: text never paints a background
// With ETO_GLYPH_INDEX the text holds glyph indices; with ETO_PDY dx holds (dx, dy) pairs, dy growing down.
// Positions and dx are logical; each glyph is placed on the device to 1/64 pixel. A glyph the font cannot
// load draws nothing.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count, const int *dx);

#define RGN_AND 1
#define RGN_OR 2
#define RGN_COPY 5

#ifdef __cplusplus
}
#endif
