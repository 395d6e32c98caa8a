// The coverage bitmap and its copy into surfaces through a colour matrix.
#pragma once

#include "textlayout.h"

namespace textlayout {

// A zeroed 8-bit bitmap of width x height (the pitch rounded up to 4), from GLib's allocator.
SDLTextLayout_Bitmap *bitmap_new(int width, int height);
void bitmap_free(SDLTextLayout_Bitmap *bitmap);

// The surface pixel of every coverage level through a matrix.
struct CoverageColours {
  CoverageColours(const SDLTextLayout_Matrix &matrix, const SDL_PixelFormat *format);
  Uint32 pixel[256];
};

// Writes the surface's pixels (x, y, w, h) from the bitmap's coverage at (bx, by) and on; the area must lie
// inside both (the caller cuts it). False, with SDL's error set, when the surface cannot take it.
bool copy_coverage(const SDLTextLayout_Bitmap &bitmap, int bx, int by, SDL_Surface *surface,
                   const CoverageColours &colours, int x, int y, int w, int h);

// copy_coverage of the bitmap's (0, 0, w, h), leaving those levels zero; a failure leaves them as they were.
bool take_coverage(SDLTextLayout_Bitmap &bitmap, SDL_Surface *surface, const CoverageColours &colours, int x, int y,
                   int w, int h);

// Stores the matrix's letter colour in the surface's pixels x0 .. x1 - 1 of row y, cut to the surface.
void span(SDL_Surface *surface, const SDLTextLayout_Matrix &matrix, int y, int x0, int x1);

// (x, y, w, h) cut to left <= x < right, top <= y < bottom; false when nothing is left.
bool cut(int &x, int &y, int &w, int &h, int left, int top, int right, int bottom);

}  // namespace textlayout
