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

/* Fonts through GDI: a face from a LOGFONTW (its height and width are ignored: scaled fonts size it), from
   an HFONT (its LOGFONTW is read), or from both. */
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_logfontw(LOGFONTW *logfont);
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_hfont(HFONT font);
CANVAS_EXPORT canvas_font_face_t *canvas_win32_font_face_create_for_logfontw_hfont(LOGFONTW *logfont, HFONT font);
/* Selects the scaled font's GDI font, at its device size, into hdc until the done call. */
CANVAS_EXPORT canvas_status_t canvas_win32_scaled_font_select_font(canvas_scaled_font_t *scaled_font, HDC hdc);
CANVAS_EXPORT void canvas_win32_scaled_font_done_font(canvas_scaled_font_t *scaled_font);

#ifdef __cplusplus
}
#endif

#endif
