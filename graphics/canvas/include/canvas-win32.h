/* canvas's Win32 display surfaces: drawing onto GDI device contexts, DIB sections and device-dependent
   bitmaps (on this system through the suite's GDI stand-in). */
#ifndef CANVAS_WIN32_H
#define CANVAS_WIN32_H

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gdi_object *HDC;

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

#ifdef __cplusplus
}
#endif

#endif
