/* canvas's Win32 display surfaces: drawing onto GDI device contexts, DIB sections and device-dependent
   bitmaps (on this system through the suite's GDI stand-in). */
#ifndef CANVAS_WIN32_H
#define CANVAS_WIN32_H

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gdi_object *HDC;
typedef struct gdi_object *HFONT;
typedef struct tagLOGFONTW LOGFONTW;

/* A surface on the caller's device context (RGB24); the context's clip at creation is restored at finish. */
CANVAS_EXPORT canvas_surface_t *canvas_win32_surface_create(HDC hdc);
/* A surface over a top-down DIB section of its own, with an image surface over the same pixels. */
CANVAS_EXPORT canvas_surface_t *canvas_win32_surface_create_with_dib(canvas_format_t format, int width, int height);
/* A surface over a bitmap compatible with hdc (the screen's without one); RGB24 only. */
CANVAS_EXPORT canvas_surface_t *canvas_win32_surface_create_with_ddb(HDC hdc, canvas_format_t format, int width,
                                                                     int height);
CANVAS_EXPORT HDC canvas_win32_surface_get_dc(canvas_surface_t *surface);
/* The image surface over a DIB surface's pixels; null for other surfaces. */
CANVAS_EXPORT canvas_surface_t *canvas_win32_surface_get_image(canvas_surface_t *surface);

/* A document surface on a printer DC (not owned): each page is printed with GDI paths, pens, brushes,
   clip paths, text, DIB images and, on PostScript level 3 printers, rectangle gradient fills, and what GDI
   cannot print goes as fallback images (canvas_surface_set_fallback_resolution). Starting and ending the
   document and its pages is the caller's; canvas_surface_show_page prints the page. On this system it
   prints only onto the GDI stand-in's printer DCs. */
CANVAS_EXPORT canvas_surface_t *canvas_win32_printing_surface_create(HDC hdc);

/* Fonts through GDI: a face from a LOGFONTW (its height and width are ignored: scaled fonts size it), from
   an HFONT (its LOGFONTW is read), or from both. */
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_logfontw(LOGFONTW *logfont);
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_hfont(HFONT font);
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_logfontw_hfont(LOGFONTW *logfont, HFONT font);
/* Selects the scaled font's GDI font into hdc in advanced graphics mode, with the logical-to-device world
   transform: the font is 32 times its device size in logical units, and text metrics read from hdc times
   the metrics factor are in font space. The done call ends the selection and undoes nothing. */
CANVAS_EXPORT canvas_status_t canvas_win32_scaled_font_select_font(canvas_scaled_font_t *scaled_font, HDC hdc);
CANVAS_EXPORT void canvas_win32_scaled_font_done_font(canvas_scaled_font_t *scaled_font);
/* 1 / (32 * the font's y scale); 1.0 for fonts of other kinds. */
CANVAS_EXPORT double canvas_win32_scaled_font_get_metrics_factor(canvas_scaled_font_t *scaled_font);
/* The font's transform without translation, over the logical scale, and its inverse; identity for other
   kinds. */
CANVAS_EXPORT void canvas_win32_scaled_font_get_logical_to_device(canvas_scaled_font_t *scaled_font,
                                                                  canvas_matrix_t *logical_to_device);
CANVAS_EXPORT void canvas_win32_scaled_font_get_device_to_logical(canvas_scaled_font_t *scaled_font,
                                                                  canvas_matrix_t *device_to_logical);

#ifdef __cplusplus
}
#endif

#endif
