/* vectorart: SVG documents rendered into SDL 1.2 surfaces.

   Load a document from a file or memory, optionally set an offset, a scale, a clip rectangle and flags, render
   it onto any surface of 1, 2 or 4 bytes per pixel as often as needed, and free it. Only fills are drawn
   (solid colours and linear and radial gradients); strokes, text, images and patterns are not. Renders draw
   through one rasteriser shared by every document: renders must not overlap in time. */
#ifndef VECTORART_H
#define VECTORART_H

#include <SDL.h>

#include "vectorart_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_vectorart_context SDL_vectorart_context;

/* A point (x, y) maps to (a x + c y + e, b x + d y + f). */
typedef struct {
  float a, b, c, d, e, f;
} svg_matrix_t;

/* SVG_Set_Flags: on 4-byte surfaces, composite with the destination's alpha. */
#define SVG_FLAG_COMPOSITE 1

VECTORART_EXPORT SDL_vectorart_context *SVG_Load(const char *file);
VECTORART_EXPORT SDL_vectorart_context *SVG_LoadBuffer(char *data, int len);
/* 0, or the status of the first element that failed (see vectorart_svg.h). */
VECTORART_EXPORT int SVG_RenderToSurface(SDL_vectorart_context *ctx, int x, int y, SDL_Surface *dst);
VECTORART_EXPORT int SVG_SetOffset(SDL_vectorart_context *ctx, double x, double y);
VECTORART_EXPORT int SVG_SetScale(SDL_vectorart_context *ctx, double sx, double sy);
VECTORART_EXPORT void SVG_SetClipping(SDL_vectorart_context *ctx, int minx, int miny, int maxx, int maxy);
VECTORART_EXPORT void SVG_Set_Flags(SDL_vectorart_context *ctx, int flags);
VECTORART_EXPORT float SVG_Width(SDL_vectorart_context *ctx);
VECTORART_EXPORT float SVG_Height(SDL_vectorart_context *ctx);
VECTORART_EXPORT int SVG_Version(void);
VECTORART_EXPORT void SVG_Free(SDL_vectorart_context *ctx);

/* The engine's shared functions */
VECTORART_EXPORT SDL_vectorart_context *create_SDL_vectorart_context(void);
VECTORART_EXPORT void destroy_SDL_vectorart_context(SDL_vectorart_context *ctx);
VECTORART_EXPORT void FixCoords(SDL_vectorart_context *ctx, float *x, float *y);
VECTORART_EXPORT void FixSizes(SDL_vectorart_context *ctx, float *x, float *y);
VECTORART_EXPORT void _translate(SDL_vectorart_context *ctx, float tx, float ty);
VECTORART_EXPORT void _scale(SDL_vectorart_context *ctx, float sx, float sy);
VECTORART_EXPORT int pushtmatrix(SDL_vectorart_context *ctx);
VECTORART_EXPORT int poptmatrix(SDL_vectorart_context *ctx);

/* Matrices */
VECTORART_EXPORT void svg_matrix_init(svg_matrix_t *m, float a, float b, float c, float d, float e, float f);
VECTORART_EXPORT void svg_matrix_translate(svg_matrix_t *m, float tx, float ty);
VECTORART_EXPORT void svg_matrix_scale(svg_matrix_t *m, float sx, float sy);
VECTORART_EXPORT void svg_apply_matrix(const svg_matrix_t *m, float *x, float *y);
VECTORART_EXPORT void svg_apply_matrix_without_translation(const svg_matrix_t *m, float *x, float *y);
VECTORART_EXPORT void svg_matrix_multiply(svg_matrix_t *r, const svg_matrix_t *m1, const svg_matrix_t *m2);
VECTORART_EXPORT void svg_matrix_invert(svg_matrix_t *r, const svg_matrix_t *m);
VECTORART_EXPORT void svg_matrix_description(const svg_matrix_t *m);

#ifdef __cplusplus
}
#endif

#endif
