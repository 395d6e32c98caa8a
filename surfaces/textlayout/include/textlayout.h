/* textlayout: lays text out with Pango and draws it into SDL 1.2 surfaces, through a colour matrix that turns
   glyph coverage into pixel colours. Users need no Pango headers; the Pango objects the getters hand out
   are for direct use of Pango by programs that have them. */
#ifndef TEXTLAYOUT_H
#define TEXTLAYOUT_H

#include <stdint.h>

#include <SDL.h>

#include "textlayout_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

/* Row n is the output channel (red, green, blue, alpha); column 0 its value without ink, column 1 at full
   ink; columns 2 and 3 are unused. */
typedef struct SDLTextLayout_Matrix {
  Uint8 m[4][4];
} SDLTextLayout_Matrix;

/* An 8-bit coverage bitmap, the record pangoft2 renders into: rows, width, the pitch in bytes, the buffer,
   the number of grey levels, the pixel and palette modes and a palette. */
typedef struct SDLTextLayout_Bitmap {
  unsigned int rows;
  unsigned int width;
  int pitch;
  unsigned char *buffer;
  unsigned short num_grays;
  unsigned char pixel_mode;
  unsigned char palette_mode;
  void *palette;
} SDLTextLayout_Bitmap;

typedef struct SDLTextLayout_Context {
  PangoContext *context;
  PangoFontMap *font_map;
  PangoFontDescription *font_desc;
  PangoLayout *layout;
  Uint32 surface_flags;
  int surface_depth;
  Uint32 surface_rmask, surface_gmask, surface_bmask, surface_amask;
  SDLTextLayout_Bitmap *bitmap; /* scratch coverage, grown as drawing needs */
  SDLTextLayout_Matrix color_matrix;
  int min_width, min_height;
} SDLTextLayout_Context;

TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix _MATRIX_WHITE_BACK;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix _MATRIX_BLACK_BACK;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_BLACK_LETTER;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_WHITE_LETTER;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix *const MATRIX_WHITE_BACK;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix *const MATRIX_BLACK_BACK;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_BLACK_LETTER;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_WHITE_LETTER;
TEXTLAYOUT_EXPORT extern const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER;

/* Base directions of SDLTextLayout_SetBaseDirection. */
enum { SDLTextLayout_LTR = 0, SDLTextLayout_RTL, SDLTextLayout_WeakLTR, SDLTextLayout_WeakRTL, SDLTextLayout_Neutral };

TEXTLAYOUT_EXPORT int SDLTextLayout_Init(void);
TEXTLAYOUT_EXPORT int SDLTextLayout_WasInit(void);

TEXTLAYOUT_EXPORT SDLTextLayout_Context *SDLTextLayout_CreateContext(void);
TEXTLAYOUT_EXPORT void SDLTextLayout_FreeContext(SDLTextLayout_Context *context);

TEXTLAYOUT_EXPORT void SDLTextLayout_SetSurfaceCreateArgs(SDLTextLayout_Context *context, Uint32 flags, int depth,
                                                          Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetDefaultColor(SDLTextLayout_Context *context,
                                                     const SDLTextLayout_Matrix *matrix);
/* A width above 0 wraps lines at it; both are the least size of SDLTextLayout_CreateSurfaceDraw's surfaces. */
TEXTLAYOUT_EXPORT void SDLTextLayout_SetMinimumSize(SDLTextLayout_Context *context, int width, int height);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetDpi(SDLTextLayout_Context *context, double x_dpi, double y_dpi);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetLanguage(SDLTextLayout_Context *context, const char *language_tag);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetBaseDirection(SDLTextLayout_Context *context, int direction);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetText(SDLTextLayout_Context *context, const char *text, int length);
TEXTLAYOUT_EXPORT void SDLTextLayout_SetMarkup(SDLTextLayout_Context *context, const char *markup, int length);

TEXTLAYOUT_EXPORT int SDLTextLayout_GetLayoutWidth(SDLTextLayout_Context *context);
TEXTLAYOUT_EXPORT int SDLTextLayout_GetLayoutHeight(SDLTextLayout_Context *context);
TEXTLAYOUT_EXPORT PangoFontMap *SDLTextLayout_GetPangoFontMap(SDLTextLayout_Context *context);
TEXTLAYOUT_EXPORT PangoFontDescription *SDLTextLayout_GetPangoFontDescription(SDLTextLayout_Context *context);
TEXTLAYOUT_EXPORT PangoLayout *SDLTextLayout_GetPangoLayout(SDLTextLayout_Context *context);

/* Writes every pixel of rect (cut to the surface) from the bitmap's coverage at the same coordinates. */
TEXTLAYOUT_EXPORT void SDLTextLayout_CopyGYBitmapToSurface(const SDLTextLayout_Bitmap *bitmap, SDL_Surface *surface,
                                                           const SDLTextLayout_Matrix *matrix, SDL_Rect *rect);

/* Draws the layout with its top-left corner at (x, y); the layout's rectangle is cleared first. */
TEXTLAYOUT_EXPORT void SDLTextLayout_Draw(SDLTextLayout_Context *context, SDL_Surface *surface, int x, int y);
/* A new surface of the layout's size (at least the minimum size) with the layout drawn at (0, 0). */
TEXTLAYOUT_EXPORT SDL_Surface *SDLTextLayout_CreateSurfaceDraw(SDLTextLayout_Context *context);

#ifdef __cplusplus
}
#endif

#endif
