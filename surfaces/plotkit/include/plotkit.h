/* plotkit: drawing primitives, surface rotation and zoom, byte image filters, an RGBA blit and a frame-rate
   manager for SDL 1.2 surfaces.

   Colours given as one value are 0xRRGGBBAA (alpha in the low byte); the calls ending in RGBA take the four
   bytes instead. Drawing calls return 0 (also when nothing was visible) or -1; surface calls return a new
   surface that the caller frees with SDL_FreeSurface, or NULL. */
#ifndef PLOTKIT_H
#define PLOTKIT_H

#include <SDL.h>

#include "plotkit_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixels */
PLOTKIT_EXPORT int pixelColor(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color);
/* The four bytes are the packed colour taken apart from the top: r 0x12, g 0x34, b 0x56, a 0x78 is
   0x12345678 in pixelColor. A six-digit 0xFF0000 passed as a packed value is read as r 0, g 0xFF,
   b 0, a 0, because alpha has the low byte. */
PLOTKIT_EXPORT int pixelRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a);

/* Horizontal and vertical lines, rectangles and boxes */
PLOTKIT_EXPORT int hlineColor(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint32 color);
/* Both x values come before the single y. All three are Sint16, so arguments in x, y, x order
   compile without a warning and draw another line. */
PLOTKIT_EXPORT int hlineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* Here the single coordinate comes first and the pair follows, the reverse of hlineColor. */
PLOTKIT_EXPORT int vlineColor(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint32 color);
PLOTKIT_EXPORT int vlineRGBA(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* Takes two corner points, not a corner with a width and height. The primitives fuzz target passes
   raw 16-bit values, so the corners arrive in either order and far outside the surface. */
PLOTKIT_EXPORT int rectangleColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);
/* Coordinates narrow to 16 bits at the call: an int of 40000 arrives as -25536. Callers with
   larger world coordinates have to clip or offset them before calling. */
PLOTKIT_EXPORT int rectangleRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g,
                                 Uint8 b, Uint8 a);
PLOTKIT_EXPORT int boxColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);
PLOTKIT_EXPORT int boxRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                           Uint8 a);

/* Lines, polygon outlines and curves */
PLOTKIT_EXPORT int lineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);
PLOTKIT_EXPORT int lineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                            Uint8 a);
/* Takes the same arguments as lineColor, so a caller can switch between the two without touching
   its coordinates. */
PLOTKIT_EXPORT int aalineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);
PLOTKIT_EXPORT int aalineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                              Uint8 a);
/* vx and vy are parallel arrays: vertex i is (vx[i], vy[i]), and n counts vertices. Both arrays
   need at least n entries, since nothing else tells the callee their length. */
PLOTKIT_EXPORT int polygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color);
PLOTKIT_EXPORT int polygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b,
                               Uint8 a);
PLOTKIT_EXPORT int aapolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color);
PLOTKIT_EXPORT int aapolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b,
                                 Uint8 a);
/* The three vertices are passed as six scalars in x, y pairs, so no arrays are needed, unlike the
   polygon calls. */
PLOTKIT_EXPORT int trigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                               Uint32 color);
PLOTKIT_EXPORT int trigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                              Uint8 r, Uint8 g, Uint8 b, Uint8 a);
PLOTKIT_EXPORT int aatrigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                 Uint32 color);
PLOTKIT_EXPORT int aatrigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* n counts the control points in the parallel arrays and s the steps along the curve, so the work
   grows with s. The primitives fuzz target keeps to 1 to 8 points and 2 to 17 steps. */
PLOTKIT_EXPORT int bezierColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint32 color);
PLOTKIT_EXPORT int bezierRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint8 r, Uint8 g,
                              Uint8 b, Uint8 a);

/* Circles, arcs and pies (angles in degrees, clockwise on screen from the positive x axis) */
PLOTKIT_EXPORT int circleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color);
/* The radius is signed, so a negative one can be passed. The primitives fuzz target reduces radii
   with v % 300, which keeps the sign: -1000 becomes -100, and the range tested is -299 to 299. */
PLOTKIT_EXPORT int circleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
PLOTKIT_EXPORT int filledCircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color);
PLOTKIT_EXPORT int filledCircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b,
                                    Uint8 a);
/* Angles are whole degrees. Clockwise from the positive x axis puts 90 straight down, 180 to the
   left and 270 straight up. The primitives fuzz target passes any 16-bit start and end, including
   negative values and a start greater than the end. */
PLOTKIT_EXPORT int arcColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color);
PLOTKIT_EXPORT int arcRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g,
                           Uint8 b, Uint8 a);
PLOTKIT_EXPORT int pieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color);
PLOTKIT_EXPORT int pieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g,
                           Uint8 b, Uint8 a);
/* Centre, radius and angles come in the same order as for arcColor and pieColor, so the three
   calls can share their arguments. */
PLOTKIT_EXPORT int filledPieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end,
                                  Uint32 color);
PLOTKIT_EXPORT int filledPieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r,
                                 Uint8 g, Uint8 b, Uint8 a);

/* Ellipses */
PLOTKIT_EXPORT int ellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color);
/* The horizontal radius comes before the vertical one. Both are Sint16, so swapping them compiles
   and turns a wide ellipse into a tall one. */
PLOTKIT_EXPORT int ellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b,
                               Uint8 a);
PLOTKIT_EXPORT int filledEllipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color);
PLOTKIT_EXPORT int filledEllipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g,
                                     Uint8 b, Uint8 a);
PLOTKIT_EXPORT int aaellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color);
PLOTKIT_EXPORT int aaellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b,
                                 Uint8 a);
/* One radius stands where aaellipseColor takes two, so the colour is the fifth argument here and
   the sixth there. */
PLOTKIT_EXPORT int aacircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color);
PLOTKIT_EXPORT int aacircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a);

/* Filled and textured polygons. The crossing buffer is a cache that only grows: the process-wide one below
   (guarded by a lock), or the caller's array pointer and count passed to the MT calls (freed by the caller
   with free). */
PLOTKIT_EXPORT extern int *plotPrimitivesPolyIntsGlobal;
/* Entry count of the array above. Pointer and count describe one buffer and belong together; the
   lock that guards them is not exported here, so code outside the library that reads or writes
   them while another thread fills a polygon can see a mismatched pair. */
PLOTKIT_EXPORT extern int plotPrimitivesPolyAllocatedGlobal;
/* Takes no buffer arguments and so relies on the process-wide crossing cache, which stays
   allocated between calls. */
PLOTKIT_EXPORT int filledPolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color);
PLOTKIT_EXPORT int filledPolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g,
                                     Uint8 b, Uint8 a);
/* polyInts and polyAllocated are passed by address because growing the cache changes both. Keep
   one pair per thread, hand the same pair to successive calls so that the buffer is reused, and
   hold no copy of the array pointer across a call, since growth can move the array. */
PLOTKIT_EXPORT int filledPolygonColorMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color,
                                        int **polyInts, int *polyAllocated);
PLOTKIT_EXPORT int filledPolygonRGBAMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g,
                                       Uint8 b, Uint8 a, int **polyInts, int *polyAllocated);
/* Takes its vertices as scalars and, like filledPolygonColor, has no buffer parameters. */
PLOTKIT_EXPORT int filledTrigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                     Uint32 color);
PLOTKIT_EXPORT int filledTrigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                    Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* Returns -1 for refused input, otherwise 1 when spans were blitted and 0 when none was. */
PLOTKIT_EXPORT int texturedPolygon(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                                   int texture_dx, int texture_dy);
/* The texture offsets are plain ints while the vertices are Sint16, so offsets are not narrowed at
   the call. The buffer pair follows the same rules as in filledPolygonColorMT. */
PLOTKIT_EXPORT int texturedPolygonMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                                     int texture_dx, int texture_dy, int **polyInts, int *polyAllocated);

/* Text in a fixed-cell bitmap font: the built-in 8x8 code page 437 font, or the caller's (NULL restores the
   built-in one). The font data must stay valid while installed. Text is drawn from one thread at a time. */
PLOTKIT_EXPORT int characterColor(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint32 color);
/* Where char is signed, codes from 128 up arrive as negative values: 0xDB is -37. The primitives
   fuzz target narrows a 16-bit value to char, so codes of both signs are exercised. */
PLOTKIT_EXPORT int characterRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* s is NUL-terminated and carries no encoding. With the built-in font the text has to be in code
   page 437, where an e with an acute accent is the single byte 0x82; the same letter in UTF-8 is
   two bytes, neither of them that code. */
PLOTKIT_EXPORT int stringColor(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint32 color);
PLOTKIT_EXPORT int stringRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
/* cw and ch are the cell size in pixels and the only description of the data: no length is passed,
   so a wrong cell size cannot be detected from the arguments. The font applies to the later text
   calls of the whole process. Install another font, or NULL, before freeing the current data. */
PLOTKIT_EXPORT void plotPrimitivesSetFont(const void *fontdata, Uint32 cw, Uint32 ch);

/* Rotation and zoom. Results larger than 16383 pixels a side, and factors or angles that are not finite,
   give NULL with an SDL error. */
PLOTKIT_EXPORT SDL_Surface *rotozoomSurface(SDL_Surface *src, double angle, double zoom, int smooth);
/* The source is separate from the result, so the caller still owns src and has two surfaces to
   free. Check for NULL before using the result. The rotozoom fuzz target passes negative factors,
   infinities and NaN for angle and zoom. */
PLOTKIT_EXPORT SDL_Surface *rotozoomSurfaceXY(SDL_Surface *src, double angle, double zoomx, double zoomy, int smooth);
/* Gives the result size through the two output pointers without a surface being involved, which
   lets a caller check the dimensions before asking for the pixels. */
PLOTKIT_EXPORT void rotozoomSurfaceSize(int width, int height, double angle, double zoom, int *dstwidth,
                                        int *dstheight);
/* The angle comes before the two factors, as in rotozoomSurfaceXY. zoomSurfaceSize has no angle,
   so its factors follow the height directly. */
PLOTKIT_EXPORT void rotozoomSurfaceSizeXY(int width, int height, double angle, double zoomx, double zoomy,
                                          int *dstwidth, int *dstheight);
/* The size limit applies to the result, not the source: a surface 4096 wide zoomed by 4 would be
   16384 wide, one past the limit, and gives NULL, while a factor of 3.5 gives 14336 and fits. */
PLOTKIT_EXPORT SDL_Surface *zoomSurface(SDL_Surface *src, double zoomx, double zoomy, int smooth);
PLOTKIT_EXPORT void zoomSurfaceSize(int width, int height, double zoomx, double zoomy, int *dstwidth, int *dstheight);
/* The factors are whole numbers that divide the size, unlike the multiplying doubles of
   zoomSurface. The rotozoom fuzz target uses 1 to 8. */
PLOTKIT_EXPORT SDL_Surface *shrinkSurface(SDL_Surface *src, int factorx, int factory);
/* Four quarter turns make a full circle, so 5 turns describe the same picture as 1, and -1 the
   same as 3. An odd number of turns swaps width and height. The rotozoom fuzz target passes -128
   to 127. */
PLOTKIT_EXPORT SDL_Surface *rotateSurface90Degrees(SDL_Surface *src, int numClockwiseTurns);

/* Frame pacing: the caller owns the record. */
typedef struct FramerateManager {
  /* Counts frames since the reset recorded in lastticks, so the two have to be reset together. */
  Uint32 framecount;
  /* Equals 1000 / rate and must change with it, so set the rate through SDL_setFramerate rather
     than by writing the field. It is a float because most rates do not divide 1000: 30 frames per
     second need 33.33 ms, and a whole 33 would run at 30.3. */
  float rateticks; /* milliseconds per frame */
  /* SDL_GetTicks wraps to 0 after about 49 days. Subtracting two Uint32 tick values still gives
     the right elapsed time across the wrap; comparing them directly does not. */
  Uint32 lastticks; /* SDL_GetTicks at the last reset */
  Uint32 rate; /* frames per second, 1 to 200 */
} FramerateManager;
/* At this rate a frame lasts 5 ms, only a few steps of the millisecond clock. */
#define FPS_UPPER_LIMIT 200
/* A floor of 1 means at most 1000 ms per frame and keeps rate away from 0, for which 1000 / rate
   has no finite value. */
#define FPS_LOWER_LIMIT 1
/* Gives 33.33 ms per frame. */
#define FPS_DEFAULT 30
/* Call this first: a record declared as a local variable holds indeterminate values until it is
   initialised. */
PLOTKIT_EXPORT void SDL_initFramerate(FramerateManager *manager);
/* rate is a signed int although the field is unsigned, so a negative argument can be told apart
   from a large one. */
PLOTKIT_EXPORT int SDL_setFramerate(FramerateManager *manager, int rate);
PLOTKIT_EXPORT int SDL_getFramerate(FramerateManager *manager);
/* Works on the timing state in the record, so each independently paced loop needs its own
   FramerateManager. */
PLOTKIT_EXPORT void SDL_framerateDelay(FramerateManager *manager);

/* Byte image filters over buffers of `length` bytes; 0 on success, -1 for a refused argument. */
PLOTKIT_EXPORT extern int SDL_imageFilterUseMMX;
PLOTKIT_EXPORT int SDL_imageFilterMMXdetect(void);
/* Returns nothing, like the matching on call. The setting is process-wide, not per thread or per
   buffer. */
PLOTKIT_EXPORT void SDL_imageFilterMMXoff(void);
PLOTKIT_EXPORT void SDL_imageFilterMMXon(void);
PLOTKIT_EXPORT void SDL_imageFilterAlignStack(void);
PLOTKIT_EXPORT void SDL_imageFilterRestoreStack(void);
/* length counts bytes, not pixels: a 64 by 64 surface with 4-byte pixels and no row padding is
   16384. Each of the three buffers needs that many bytes. Rows are unknown to these filters, so
   padding between rows is processed like image data. */
PLOTKIT_EXPORT int SDL_imageFilterAdd(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                      unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterMean(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                       unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterSub(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                      unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterAbsDiff(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                          unsigned int length);
/* The product of two bytes can reach 65025, far beyond what a Dest byte holds; 15 * 17 = 255 is
   about the largest kind of pair that fits exactly. */
PLOTKIT_EXPORT int SDL_imageFilterMult(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                       unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterMultNor(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                          unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterMultDivby2(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                             unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterMultDivby4(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                             unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterBitAnd(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                         unsigned int length);
PLOTKIT_EXPORT int SDL_imageFilterBitOr(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                        unsigned int length);
/* Where Src2 holds 0 the quotient byte is 255. */
PLOTKIT_EXPORT int SDL_imageFilterDiv(unsigned char *Src1, unsigned char *Src2, unsigned char *Dest,
                                      unsigned int length);
/* The filters with one source take Dest as the second argument, where the two-source filters take
   Src2. */
PLOTKIT_EXPORT int SDL_imageFilterBitNegation(unsigned char *Src1, unsigned char *Dest, unsigned int length);
/* C is narrowed to a byte at the call, so 300 arrives as 44. */
PLOTKIT_EXPORT int SDL_imageFilterAddByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                          unsigned char C);
PLOTKIT_EXPORT int SDL_imageFilterAddUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                          unsigned int C);
PLOTKIT_EXPORT int SDL_imageFilterAddByteToHalf(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                unsigned char C);
PLOTKIT_EXPORT int SDL_imageFilterSubByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                          unsigned char C);
PLOTKIT_EXPORT int SDL_imageFilterSubUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                          unsigned int C);
/* N is a bit count, not a divisor: shifting 180 right by 2 gives 45. */
PLOTKIT_EXPORT int SDL_imageFilterShiftRight(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                             unsigned char N);
/* The word shifts take whole 32-bit words (a trailing partial word is left alone); N = 32 gives 0. */
PLOTKIT_EXPORT int SDL_imageFilterShiftRightUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                 unsigned char N);
PLOTKIT_EXPORT int SDL_imageFilterMultByByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                             unsigned char C);
PLOTKIT_EXPORT int SDL_imageFilterShiftRightAndMultByByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                          unsigned char N, unsigned char C);
PLOTKIT_EXPORT int SDL_imageFilterShiftLeftByte(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                unsigned char N);
/* Bits cross byte borders inside a word, which the byte shifts do not allow. On a little-endian
   machine the bytes 80 00 00 00 shifted by 1 become 00 01 00 00. With a length of 10, the first 8
   bytes are shifted and the last 2 are left alone. */
PLOTKIT_EXPORT int SDL_imageFilterShiftLeftUint(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                unsigned char N);
PLOTKIT_EXPORT int SDL_imageFilterShiftLeft(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                            unsigned char N);
PLOTKIT_EXPORT int SDL_imageFilterBinarizeUsingThreshold(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                                         unsigned char T);
/* Both bounds are bytes, so passing them in the wrong order compiles silently; the lower one comes
   first. */
PLOTKIT_EXPORT int SDL_imageFilterClipToRange(unsigned char *Src1, unsigned char *Dest, unsigned int length,
                                              unsigned char Tmin, unsigned char Tmax);
/* A linear map from the range Cmin to Cmax onto Nmin to Nmax: with 50 to 100 mapped onto 0 to 200,
   a byte of 75 becomes 100. The slope divides by Cmax - Cmin, so equal C bounds describe no map. */
PLOTKIT_EXPORT int SDL_imageFilterNormalizeLinear(unsigned char *Src, unsigned char *Dest, unsigned int length,
                                                  int Cmin, int Cmax, int Nmin, int Nmax);
/* The convolution and Sobel filters have no portable form here: they always return -1. */
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel3x3Divide(unsigned char *Src, unsigned char *Dest, int rows,
                                                          int columns, signed short *Kernel, unsigned char Divisor);
/* Check the result and supply another implementation where one is needed; Dest must not be taken
   as filled after the -1. */
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel5x5Divide(unsigned char *Src, unsigned char *Dest, int rows,
                                                          int columns, signed short *Kernel, unsigned char Divisor);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel7x7Divide(unsigned char *Src, unsigned char *Dest, int rows,
                                                          int columns, signed short *Kernel, unsigned char Divisor);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel9x9Divide(unsigned char *Src, unsigned char *Dest, int rows,
                                                          int columns, signed short *Kernel, unsigned char Divisor);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel3x3ShiftRight(unsigned char *Src, unsigned char *Dest, int rows,
                                                              int columns, signed short *Kernel,
                                                              unsigned char NRightShift);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel5x5ShiftRight(unsigned char *Src, unsigned char *Dest, int rows,
                                                              int columns, signed short *Kernel,
                                                              unsigned char NRightShift);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel7x7ShiftRight(unsigned char *Src, unsigned char *Dest, int rows,
                                                              int columns, signed short *Kernel,
                                                              unsigned char NRightShift);
PLOTKIT_EXPORT int SDL_imageFilterConvolveKernel9x9ShiftRight(unsigned char *Src, unsigned char *Dest, int rows,
                                                              int columns, signed short *Kernel,
                                                              unsigned char NRightShift);
/* The same fixed -1 applies, so edge detection has to be done by the caller. */
PLOTKIT_EXPORT int SDL_imageFilterSobelX(unsigned char *Src, unsigned char *Dest, int rows, int columns);
PLOTKIT_EXPORT int SDL_imageFilterSobelXShiftRight(unsigned char *Src, unsigned char *Dest, int rows, int columns,
                                                   unsigned char NRightShift);

/* RGBA blit: blends a 32-bit source through the alpha curve below and ORs the curve's weight into the
   destination alpha. Surfaces whose pixels are not 4 bytes wide are refused (-1, SDL error). */
PLOTKIT_EXPORT extern const Uint32 PLOT_ALPHA_ADJUST[256]; /* floor(sqrt(255 i)) */
/* A NULL srcrect means the whole source and a NULL dstrect the top left corner. Only x and y of
   dstrect are used, and neither rectangle is written back, unlike SDL_BlitSurface, which stores
   the clipped rectangle in dstrect. */
PLOTKIT_EXPORT int SDL_plotBlitRGBA(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
/* Does not follow the 0 or -1 convention: it returns 0 for a NULL surface or one whose pixels are
   not 4 bytes wide, and 1 otherwise. */
PLOTKIT_EXPORT int SDL_plotSetAlpha(SDL_Surface *src, Uint8 a);

#ifdef __cplusplus
}
#endif

#endif
