/* canvas's glyph-library fonts: faces over quillet fonts, found through typeface patterns or opened by the
   application, and the scaled font's quillet face for callers that read it directly. */
#ifndef CANVAS_GY_H
#define CANVAS_GY_H

#include <quillet.h>
#include <typeface.h>

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pattern holds "gyface", or "file" and "index" (a matched font does); a file that cannot be opened gives
   a face in CANVAS_STATUS_FILE_NOT_FOUND. */
CANVAS_EXPORT canvas_font_face_t *canvas_gy_font_face_create_for_pattern(TfPattern *pattern);
/* The application keeps face open while anything made from the canvas face lives. */
CANVAS_EXPORT canvas_font_face_t *canvas_gy_font_face_create_for_gy_face(GY_Face *face, int load_flags);
/* Writes the options a pattern lacks into it, for matching. */
CANVAS_EXPORT canvas_status_t canvas_gy_font_options_substitute(const canvas_font_options_t *options,
                                                                TfPattern *pattern);
/* The quillet face set to the font's size; the caller serialises its own use until the unlock. */
CANVAS_EXPORT GY_Face *canvas_gy_scaled_font_lock_face(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT void canvas_gy_scaled_font_unlock_face(canvas_scaled_font_t *scaled_font);

#ifdef __cplusplus
}
#endif

#endif
