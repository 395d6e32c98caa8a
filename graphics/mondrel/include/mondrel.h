/* mondrel: pixel compositing over caller memory: regions, images in 41 pixel formats, transforms,
   gradients and trapezoid rasterisation. */
#ifndef MONDREL_H
#define MONDREL_H

#include <stddef.h>
#include <stdint.h>

#include "mondrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit integer in both C and C++, so the size of a result does not depend on the caller's
   language. Test it for non-zero rather than for equality with 1. */
typedef int32_t mondrel_bool_t;
/* The upper 16 bits hold the whole part: 1.5 is 0x18000 and -0.5 is -0x8000. Values run from
   -32768 to just under 32768, so shifting a larger integer left by 16 does not fit. */
typedef int32_t mondrel_fixed_t; /* signed 16.16 */

/* The value 1.0, used for instance as the last matrix element of an affine transform. */
#define mondrel_fixed_1 ((mondrel_fixed_t)0x10000)

/* ---- version and allocation services ---- */

#define MONDREL_VERSION_MAJOR 0
/* The three numbers are repeated by hand in MONDREL_VERSION_STRING, so a version change has to
   touch both. */
#define MONDREL_VERSION_MINOR 17
#define MONDREL_VERSION_MICRO 4
#define MONDREL_VERSION_STRING "0.17.4"

/* The macros are fixed when the caller is compiled, while a call asks the library it is linked to;
   with a shared library the two can differ. */
MONDREL_EXPORT int mondrel_version(void);
MONDREL_EXPORT const char *mondrel_version_string(void);

/* Unsigned arithmetic wraps silently in C: with 32-bit ints 65536 * 65536 gives 0. The test
   therefore has to come before the multiplication or addition. */
MONDREL_EXPORT mondrel_bool_t mondrel_multiply_overflows_int(unsigned int a, unsigned int b);
MONDREL_EXPORT mondrel_bool_t mondrel_addition_overflows_int(unsigned int a, unsigned int b);
/* The factors are passed separately because a product formed by the caller could already have
   wrapped to a small number, and the block would then be too short. */
MONDREL_EXPORT void *mondrel_malloc_ab(unsigned int a, unsigned int b);
MONDREL_EXPORT void *mondrel_malloc_abc(unsigned int a, unsigned int b, unsigned int c);

/* ---- regions ---- */

typedef struct mondrel_box32 {
  /* Half-open: x2 and y2 are the first column and row outside. A box from 2 to 5 covers 2, 3 and
     4, and x1 == x2 is empty. */
  int32_t x1, y1, x2, y2;
} mondrel_box32_t;

typedef struct mondrel_region32_data {
  /* Header of a variable-length block. The boxes have no member of their own and lie directly
     behind it, so a block for 10 boxes takes 8 + 10 * 16 = 168 bytes. size is the length of that
     array, so numRects must not exceed it. */
  int32_t size;
  int32_t numRects;
  /* mondrel_box32_t rects[size] follow */
} mondrel_region32_data_t;

typedef struct mondrel_region32 {
  /* The extents are held by value and the box list by pointer, so a plain struct assignment would
     leave two regions sharing one list. Use the copy function, and call fini on each region. */
  mondrel_box32_t extents;
  mondrel_region32_data_t *data;
} mondrel_region32_t;

typedef struct mondrel_box16 {
  /* Coordinates stop at -32768 and 32767. A box takes 8 bytes, half of the 32-bit one, so the two
     box lists cannot be cast to each other. */
  int16_t x1, y1, x2, y2;
} mondrel_box16_t;

typedef struct mondrel_region16_data {
  /* The same header as the 32-bit block, but followed by 8-byte boxes: 10 of them make 8 + 10 * 8
     = 88 bytes. */
  int32_t size;
  int32_t numRects;
  /* mondrel_box16_t rects[size] follow */
} mondrel_region16_data_t;

typedef struct mondrel_region16 {
  /* Not layout-compatible with mondrel_region32_t, since the extents are narrower; convert with
     the two copy functions below rather than by casting the pointer. */
  mondrel_box16_t extents;
  mondrel_region16_data_t *data;
} mondrel_region16_t;

/* OUT is 0 while IN and PART are both non-zero, so a plain truth test tells overlap from none but
   not full cover from partial. Compare with MONDREL_REGION_IN when full cover matters. */
typedef enum { MONDREL_REGION_OUT = 0, MONDREL_REGION_IN = 1, MONDREL_REGION_PART = 2 } mondrel_region_overlap_t;

/* Declares one set of region functions for a name prefix P, region type R and box type B, so the
   two widths cannot drift apart and an added line needs an implementation in both. init, or
   another init function, must come before any other call on a region, and fini ends its use.
   Operations returning mondrel_bool_t can fail, so test them before using the result. */
#define MONDREL_REGION_FAMILY(P, R, B)                                                                     \
  MONDREL_EXPORT void P##_init(R *region);                                                                 \
  MONDREL_EXPORT void P##_init_rect(R *region, int x, int y, unsigned int width, unsigned int height);     \
  MONDREL_EXPORT void P##_init_with_extents(R *region, const B *extents);                                  \
  MONDREL_EXPORT mondrel_bool_t P##_init_rects(R *region, const B *boxes, int count);                      \
  MONDREL_EXPORT void P##_fini(R *region);                                                                 \
  MONDREL_EXPORT mondrel_bool_t P##_copy(R *dst, const R *src);                                            \
  MONDREL_EXPORT mondrel_bool_t P##_union(R *new_reg, const R *reg1, const R *reg2);                       \
  MONDREL_EXPORT mondrel_bool_t P##_union_rect(R *dest, const R *source, int x, int y, unsigned int width, \
                                               unsigned int height);                                       \
  MONDREL_EXPORT mondrel_bool_t P##_intersect(R *new_reg, const R *reg1, const R *reg2);                   \
  MONDREL_EXPORT mondrel_bool_t P##_subtract(R *reg_d, const R *reg_m, const R *reg_s);                    \
  MONDREL_EXPORT mondrel_bool_t P##_inverse(R *new_reg, const R *reg1, const B *inv_rect);                 \
  MONDREL_EXPORT void P##_translate(R *region, int dx, int dy);                                            \
  MONDREL_EXPORT void P##_reset(R *region, const B *box);                                                  \
  MONDREL_EXPORT mondrel_bool_t P##_contains_point(const R *region, int x, int y, B *box);                 \
  MONDREL_EXPORT int32_t P##_contains_rectangle(const R *region, const B *rect);                           \
  MONDREL_EXPORT mondrel_bool_t P##_not_empty(const R *region);                                            \
  MONDREL_EXPORT B *P##_extents(R *region);                                                                \
  MONDREL_EXPORT int P##_n_rects(const R *region);                                                         \
  MONDREL_EXPORT B *P##_rectangles(const R *region, int *n_rects);                                         \
  MONDREL_EXPORT mondrel_bool_t P##_equal(const R *reg1, const R *reg2);                                   \
  MONDREL_EXPORT mondrel_bool_t P##_selfcheck(const R *region);                                            \
  MONDREL_EXPORT int P##_print(const R *region);

/* The 32-bit functions are named mondrel_region32_..., but the 16-bit ones are plain
   mondrel_region_..., without a 16, although they take mondrel_region16_t. */
MONDREL_REGION_FAMILY(mondrel_region32, mondrel_region32_t, mondrel_box32_t)
MONDREL_REGION_FAMILY(mondrel_region, mondrel_region16_t, mondrel_box16_t)
#undef MONDREL_REGION_FAMILY

MONDREL_EXPORT void mondrel_region_set_static_pointers(mondrel_box16_t *empty_box, mondrel_region16_data_t *empty_data,
                                                       mondrel_region16_data_t *broken_data);
/* Widening: each 16-bit coordinate has an exact 32-bit value. */
MONDREL_EXPORT mondrel_bool_t mondrel_region32_copy_from_region16(mondrel_region32_t *dst,
                                                                  const mondrel_region16_t *src);
/* Narrowing: coordinates outside -32768 to 32767 have no exact 16-bit value, so keep the source
   within that range where the copy must be exact. */
MONDREL_EXPORT mondrel_bool_t mondrel_region16_copy_from_region32(mondrel_region16_t *dst,
                                                                  const mondrel_region32_t *src);

/* ---- transforms ---- */

typedef struct mondrel_transform {
  /* Indexed by row, then column. Set on an image it maps destination to source, so drawing at
     twice the size needs 0x8000 (0.5) in the first two diagonal elements. A bottom row of 0, 0,
     1.0 makes it affine. */
  mondrel_fixed_t matrix[3][3];
} mondrel_transform;

typedef struct mondrel_hvector {
  /* Three components to match the 3 x 3 matrix. An ordinary point carries mondrel_fixed_1 in the
     last: (10, 20) is 10 << 16, 20 << 16, 0x10000. */
  mondrel_fixed_t vector[3];
} mondrel_hvector;

typedef struct mondrel_f_transform {
  /* The same matrix in double, free of the 16.16 limits on range and step, which helps when
     several transforms are chained before one final conversion. */
  double m[3][3];
} mondrel_f_transform;

typedef struct mondrel_f_hvector {
  double v[3];
} mondrel_f_hvector;

MONDREL_EXPORT void mondrel_transform_init_identity(mondrel_transform *t);
/* The factors are 16.16, so passing a plain 2 would mean 2/65536 rather than a doubling. */
MONDREL_EXPORT void mondrel_transform_init_scale(mondrel_transform *t, mondrel_fixed_t sx, mondrel_fixed_t sy);
MONDREL_EXPORT void mondrel_transform_init_rotate(mondrel_transform *t, mondrel_fixed_t c, mondrel_fixed_t s);
MONDREL_EXPORT void mondrel_transform_init_translate(mondrel_transform *t, mondrel_fixed_t tx, mondrel_fixed_t ty);
/* The vector is not const: the result replaces the input, so keep a copy if the original point is
   still needed. The same holds for the next function. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_point_3d(const mondrel_transform *t, mondrel_hvector *vector);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_point(const mondrel_transform *t, mondrel_hvector *vector);
/* Matrix products depend on the order of the operands, so swapping l and r generally gives another
   transform. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_multiply(mondrel_transform *dst, const mondrel_transform *l,
                                                         const mondrel_transform *r);
/* A singular matrix, such as one with a zero scale, has no inverse. Test the result before using
   dst. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_invert(mondrel_transform *dst, const mondrel_transform *src);
/* The box is both input and output. Being 16-bit, it cannot hold bounds that a large scale pushes
   beyond 32767. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_bounds(const mondrel_transform *t, mondrel_box16_t *box);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_is_identity(const mondrel_transform *t);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_is_scale(const mondrel_transform *t);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_is_int_translate(const mondrel_transform *t);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_is_inverse(const mondrel_transform *a, const mondrel_transform *b);
/* Takes two matrices by non-const pointer, so one call can change a transform and its counterpart
   together without a separate inversion, which would add rounding. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_scale(mondrel_transform *forward, mondrel_transform *reverse,
                                                      mondrel_fixed_t sx, mondrel_fixed_t sy);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_rotate(mondrel_transform *forward, mondrel_transform *reverse,
                                                       mondrel_fixed_t c, mondrel_fixed_t s);
MONDREL_EXPORT mondrel_bool_t mondrel_transform_translate(mondrel_transform *forward, mondrel_transform *reverse,
                                                          mondrel_fixed_t tx, mondrel_fixed_t ty);

MONDREL_EXPORT void mondrel_f_transform_init_identity(mondrel_f_transform *t);
MONDREL_EXPORT void mondrel_f_transform_init_scale(mondrel_f_transform *t, double sx, double sy);
MONDREL_EXPORT void mondrel_f_transform_init_rotate(mondrel_f_transform *t, double c, double s);
MONDREL_EXPORT void mondrel_f_transform_init_translate(mondrel_f_transform *t, double tx, double ty);
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_point(const mondrel_f_transform *t, mondrel_f_hvector *v);
/* Returns nothing, unlike its fixed-point counterpart, whose result may not fit 16.16. */
MONDREL_EXPORT void mondrel_f_transform_point_3d(const mondrel_f_transform *t, mondrel_f_hvector *v);
MONDREL_EXPORT void mondrel_f_transform_multiply(mondrel_f_transform *dst, const mondrel_f_transform *l,
                                                 const mondrel_f_transform *r);
/* Doubles do not remove the singular case, so the result has to be tested here too. */
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_invert(mondrel_f_transform *dst, const mondrel_f_transform *src);
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_bounds(const mondrel_f_transform *t, mondrel_box16_t *box);
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_scale(mondrel_f_transform *forward, mondrel_f_transform *reverse,
                                                        double sx, double sy);
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_rotate(mondrel_f_transform *forward, mondrel_f_transform *reverse,
                                                         double c, double s);
MONDREL_EXPORT mondrel_bool_t mondrel_f_transform_translate(mondrel_f_transform *forward, mondrel_f_transform *reverse,
                                                            double tx, double ty);
/* Cannot lose anything: a 16.16 value has 32 bits and a double holds 53 significant ones. Hence no
   result to test. */
MONDREL_EXPORT void mondrel_f_transform_from_mondrel_transform(mondrel_f_transform *dst, const mondrel_transform *src);
/* The lossy direction, and the one with a result. A magnitude beyond 32768 does not fit, and finer
   fractions are rounded: 0.1 would be 6553.6 units. */
MONDREL_EXPORT mondrel_bool_t mondrel_transform_from_mondrel_f_transform(mondrel_transform *dst,
                                                                         const mondrel_f_transform *src);

/* ---- images ---- */

typedef uint32_t mondrel_format_code_t;

/* Packs a format into 32 bits: 8 for bits per pixel, 8 for the type and 4 for each channel width.
   r5g6b5 becomes 0x10020565 and a8r8g8b8 0x20028888. A channel wider than 15 bits would spill into
   the next field. */
#define MONDREL_FORMAT(bpp, type, a, r, g, b)                                                          \
  (((uint32_t)(bpp) << 24) | ((uint32_t)(type) << 16) | ((uint32_t)(a) << 12) | ((uint32_t)(r) << 8) | \
   ((uint32_t)(g) << 4) | (uint32_t)(b))
/* The result is unsigned, like the code itself. Callers that multiply it by a signed width cast it
   to int first, which keeps the arithmetic signed. */
#define MONDREL_FORMAT_BPP(f) (((f) >> 24))
#define MONDREL_FORMAT_TYPE(f) (((f) >> 16) & 0xff)
#define MONDREL_FORMAT_A(f) (((f) >> 12) & 0x0f)
#define MONDREL_FORMAT_R(f) (((f) >> 8) & 0x0f)
#define MONDREL_FORMAT_G(f) (((f) >> 4) & 0x0f)
#define MONDREL_FORMAT_B(f) (((f)) & 0x0f)
/* The three colour widths without alpha, so a8r8g8b8 and x8r8g8b8 both give 0x888. */
#define MONDREL_FORMAT_RGB(f) (((f)) & 0xfff)
/* Adds the alpha width: a1r5g5b5 gives 0x1555, while x1r5g5b5 gives 0x0555. Neither macro sees the
   channel order, so a comparison also needs the type. */
#define MONDREL_FORMAT_VIS(f) (((f)) & 0xffff)
/* Counts used bits, not storage: x8r8g8b8 has depth 24 at 32 bits per pixel. Palette, grey and YUV
   formats come out as 0, because their channel widths are zero. */
#define MONDREL_FORMAT_DEPTH(f) (MONDREL_FORMAT_A(f) + MONDREL_FORMAT_R(f) + MONDREL_FORMAT_G(f) + MONDREL_FORMAT_B(f))
/* True for the 10-bit formats, whose channels would lose their two low bits in an 8-bit pipeline. */
#define MONDREL_FORMAT_IS_WIDE(f) \
  (MONDREL_FORMAT_A(f) > 8 || MONDREL_FORMAT_R(f) > 8 || MONDREL_FORMAT_G(f) > 8 || MONDREL_FORMAT_B(f) > 8)

/* The type separates formats with equal sizes: a8r8g8b8 and a8b8g8r8 differ in this field alone.
   The numbers are part of each format code, so changing one changes the codes that callers were
   compiled with. */
#define MONDREL_TYPE_OTHER 0
#define MONDREL_TYPE_A 1
#define MONDREL_TYPE_ARGB 2
#define MONDREL_TYPE_ABGR 3
/* For COLOR and GRAY the pixel is an index, not a colour; its meaning comes from the table set
   with mondrel_image_set_indexed. */
#define MONDREL_TYPE_COLOR 4
#define MONDREL_TYPE_GRAY 5
#define MONDREL_TYPE_YUY2 6
#define MONDREL_TYPE_YV12 7
#define MONDREL_TYPE_BGRA 8

/* The codes are computed, not counted, so entries can be reordered freely, but two formats with
   the same six arguments would collide. Format parameters are plain uint32_t, so the compiler does
   not stop a caller from passing an undeclared code. */
enum {
  MONDREL_a8r8g8b8 = MONDREL_FORMAT(32, MONDREL_TYPE_ARGB, 8, 8, 8, 8),
  /* An x marks unused bits: the alpha width is 0 while the pixel still takes 32 bits, so the
     stored top byte carries no meaning. */
  MONDREL_x8r8g8b8 = MONDREL_FORMAT(32, MONDREL_TYPE_ARGB, 0, 8, 8, 8),
  MONDREL_a8b8g8r8 = MONDREL_FORMAT(32, MONDREL_TYPE_ABGR, 8, 8, 8, 8),
  MONDREL_x8b8g8r8 = MONDREL_FORMAT(32, MONDREL_TYPE_ABGR, 0, 8, 8, 8),
  MONDREL_b8g8r8a8 = MONDREL_FORMAT(32, MONDREL_TYPE_BGRA, 8, 8, 8, 8),
  MONDREL_b8g8r8x8 = MONDREL_FORMAT(32, MONDREL_TYPE_BGRA, 0, 8, 8, 8),
  /* The 10-bit layouts also fill 32 bits: 3 * 10 for colour leaves 2, which are alpha in the a2
     formats and unused here. */
  MONDREL_x2r10g10b10 = MONDREL_FORMAT(32, MONDREL_TYPE_ARGB, 0, 10, 10, 10),
  MONDREL_a2r10g10b10 = MONDREL_FORMAT(32, MONDREL_TYPE_ARGB, 2, 10, 10, 10),
  MONDREL_x2b10g10r10 = MONDREL_FORMAT(32, MONDREL_TYPE_ABGR, 0, 10, 10, 10),
  MONDREL_a2b10g10r10 = MONDREL_FORMAT(32, MONDREL_TYPE_ABGR, 2, 10, 10, 10),
  /* Three bytes per pixel, so pixels are not word-aligned and a row needs padding: 5 pixels are 15
     bytes in a stride of 16. */
  MONDREL_r8g8b8 = MONDREL_FORMAT(24, MONDREL_TYPE_ARGB, 0, 8, 8, 8),
  MONDREL_b8g8r8 = MONDREL_FORMAT(24, MONDREL_TYPE_ABGR, 0, 8, 8, 8),
  MONDREL_r5g6b5 = MONDREL_FORMAT(16, MONDREL_TYPE_ARGB, 0, 5, 6, 5),
  MONDREL_b5g6r5 = MONDREL_FORMAT(16, MONDREL_TYPE_ABGR, 0, 5, 6, 5),
  MONDREL_a1r5g5b5 = MONDREL_FORMAT(16, MONDREL_TYPE_ARGB, 1, 5, 5, 5),
  MONDREL_x1r5g5b5 = MONDREL_FORMAT(16, MONDREL_TYPE_ARGB, 0, 5, 5, 5),
  MONDREL_a1b5g5r5 = MONDREL_FORMAT(16, MONDREL_TYPE_ABGR, 1, 5, 5, 5),
  MONDREL_x1b5g5r5 = MONDREL_FORMAT(16, MONDREL_TYPE_ABGR, 0, 5, 5, 5),
  MONDREL_a4r4g4b4 = MONDREL_FORMAT(16, MONDREL_TYPE_ARGB, 4, 4, 4, 4),
  MONDREL_x4r4g4b4 = MONDREL_FORMAT(16, MONDREL_TYPE_ARGB, 0, 4, 4, 4),
  MONDREL_a4b4g4r4 = MONDREL_FORMAT(16, MONDREL_TYPE_ABGR, 4, 4, 4, 4),
  MONDREL_x4b4g4r4 = MONDREL_FORMAT(16, MONDREL_TYPE_ABGR, 0, 4, 4, 4),
  MONDREL_a8 = MONDREL_FORMAT(8, MONDREL_TYPE_A, 8, 0, 0, 0),
  MONDREL_r3g3b2 = MONDREL_FORMAT(8, MONDREL_TYPE_ARGB, 0, 3, 3, 2),
  MONDREL_b2g3r3 = MONDREL_FORMAT(8, MONDREL_TYPE_ABGR, 0, 3, 3, 2),
  MONDREL_a2r2g2b2 = MONDREL_FORMAT(8, MONDREL_TYPE_ARGB, 2, 2, 2, 2),
  MONDREL_a2b2g2r2 = MONDREL_FORMAT(8, MONDREL_TYPE_ABGR, 2, 2, 2, 2),
  MONDREL_c8 = MONDREL_FORMAT(8, MONDREL_TYPE_COLOR, 0, 0, 0, 0),
  MONDREL_g8 = MONDREL_FORMAT(8, MONDREL_TYPE_GRAY, 0, 0, 0, 0),
  /* Shares its type and alpha width with a4; the bits per pixel, 8 against 4, are what tells them
     apart. */
  MONDREL_x4a4 = MONDREL_FORMAT(8, MONDREL_TYPE_A, 4, 0, 0, 0),
  MONDREL_a4 = MONDREL_FORMAT(4, MONDREL_TYPE_A, 4, 0, 0, 0),
  MONDREL_r1g2b1 = MONDREL_FORMAT(4, MONDREL_TYPE_ARGB, 0, 1, 2, 1),
  MONDREL_b1g2r1 = MONDREL_FORMAT(4, MONDREL_TYPE_ABGR, 0, 1, 2, 1),
  MONDREL_a1r1g1b1 = MONDREL_FORMAT(4, MONDREL_TYPE_ARGB, 1, 1, 1, 1),
  MONDREL_a1b1g1r1 = MONDREL_FORMAT(4, MONDREL_TYPE_ABGR, 1, 1, 1, 1),
  MONDREL_c4 = MONDREL_FORMAT(4, MONDREL_TYPE_COLOR, 0, 0, 0, 0),
  MONDREL_g4 = MONDREL_FORMAT(4, MONDREL_TYPE_GRAY, 0, 0, 0, 0),
  MONDREL_a1 = MONDREL_FORMAT(1, MONDREL_TYPE_A, 1, 0, 0, 0),
  MONDREL_g1 = MONDREL_FORMAT(1, MONDREL_TYPE_GRAY, 0, 0, 0, 0),
  /* 16 bits per pixel is an average: two neighbouring pixels share 32 bits, holding two luma
     samples and one sample of each chroma channel. */
  MONDREL_yuy2 = MONDREL_FORMAT(16, MONDREL_TYPE_YUY2, 0, 0, 0, 0),
  /* Also an average: 8 bits of luma per pixel, and two chroma planes with one 8-bit sample for
     each 2 x 2 block, so 8 + 2 + 2 = 12. */
  MONDREL_yv12 = MONDREL_FORMAT(12, MONDREL_TYPE_YV12, 0, 0, 0, 0)
};

/* The four values fill exactly two bits, and the fuzz targets cast such a field straight to this
   type. A fifth mode would need those casts changed. */
typedef enum {
  MONDREL_REPEAT_NONE = 0,
  MONDREL_REPEAT_NORMAL = 1,
  MONDREL_REPEAT_PAD = 2,
  MONDREL_REPEAT_REFLECT = 3
} mondrel_repeat_t;

/* The values go up to 5, but a caller can still cast another number to the type; image_fuzz.cpp
   passes 6 as well. */
typedef enum {
  MONDREL_FILTER_FAST = 0,
  MONDREL_FILTER_GOOD = 1,
  MONDREL_FILTER_BEST = 2,
  MONDREL_FILTER_NEAREST = 3,
  MONDREL_FILTER_BILINEAR = 4,
  MONDREL_FILTER_CONVOLUTION = 5
} mondrel_filter_t;

/* The compositing operator; also the index of the combiner arrays. C++ sees it with an int base, so that
   any value a C caller passes is a valid value of the type and can be refused. */
#ifdef __cplusplus
#define MONDREL_OP_BASE : int
#else
#define MONDREL_OP_BASE
#endif
/* The values form groups of 16: standard from 0x00, disjoint from 0x10, conjoint from 0x20 and
   blend modes from 0x30. In the first three the low digit names the same operator, so OVER is
   0x03, 0x13 and 0x23. The groups leave gaps such as 0x0e and 0x0f, so a value below
   MONDREL_OP_NONE is not necessarily an operator, and tables indexed by it need slots for the
   gaps. */
typedef enum MONDREL_OP_BASE {
  MONDREL_OP_CLEAR = 0x00,
  MONDREL_OP_SRC = 0x01,
  MONDREL_OP_DST = 0x02,
  MONDREL_OP_OVER = 0x03,
  MONDREL_OP_OVER_REVERSE = 0x04,
  MONDREL_OP_IN = 0x05,
  MONDREL_OP_IN_REVERSE = 0x06,
  MONDREL_OP_OUT = 0x07,
  MONDREL_OP_OUT_REVERSE = 0x08,
  MONDREL_OP_ATOP = 0x09,
  MONDREL_OP_ATOP_REVERSE = 0x0a,
  MONDREL_OP_XOR = 0x0b,
  MONDREL_OP_ADD = 0x0c,
  MONDREL_OP_SATURATE = 0x0d,
  /* Subtracting 0x10 gives the standard operator of the same name. The group ends at XOR and has
     no counterpart of ADD or SATURATE. */
  MONDREL_OP_DISJOINT_CLEAR = 0x10,
  MONDREL_OP_DISJOINT_SRC = 0x11,
  MONDREL_OP_DISJOINT_DST = 0x12,
  MONDREL_OP_DISJOINT_OVER = 0x13,
  MONDREL_OP_DISJOINT_OVER_REVERSE = 0x14,
  MONDREL_OP_DISJOINT_IN = 0x15,
  MONDREL_OP_DISJOINT_IN_REVERSE = 0x16,
  MONDREL_OP_DISJOINT_OUT = 0x17,
  MONDREL_OP_DISJOINT_OUT_REVERSE = 0x18,
  MONDREL_OP_DISJOINT_ATOP = 0x19,
  MONDREL_OP_DISJOINT_ATOP_REVERSE = 0x1a,
  MONDREL_OP_DISJOINT_XOR = 0x1b,
  /* Laid out like the disjoint group, so subtracting 0x20 gives the standard operator. */
  MONDREL_OP_CONJOINT_CLEAR = 0x20,
  MONDREL_OP_CONJOINT_SRC = 0x21,
  MONDREL_OP_CONJOINT_DST = 0x22,
  MONDREL_OP_CONJOINT_OVER = 0x23,
  MONDREL_OP_CONJOINT_OVER_REVERSE = 0x24,
  MONDREL_OP_CONJOINT_IN = 0x25,
  MONDREL_OP_CONJOINT_IN_REVERSE = 0x26,
  MONDREL_OP_CONJOINT_OUT = 0x27,
  MONDREL_OP_CONJOINT_OUT_REVERSE = 0x28,
  MONDREL_OP_CONJOINT_ATOP = 0x29,
  MONDREL_OP_CONJOINT_ATOP_REVERSE = 0x2a,
  MONDREL_OP_CONJOINT_XOR = 0x2b,
  /* The blend modes have no counterparts in the lower groups, so the low digit carries no shared
     meaning here. */
  MONDREL_OP_MULTIPLY = 0x30,
  MONDREL_OP_SCREEN = 0x31,
  MONDREL_OP_OVERLAY = 0x32,
  MONDREL_OP_DARKEN = 0x33,
  MONDREL_OP_LIGHTEN = 0x34,
  MONDREL_OP_COLOR_DODGE = 0x35,
  MONDREL_OP_COLOR_BURN = 0x36,
  MONDREL_OP_HARD_LIGHT = 0x37,
  MONDREL_OP_SOFT_LIGHT = 0x38,
  MONDREL_OP_DIFFERENCE = 0x39,
  MONDREL_OP_EXCLUSION = 0x3a,
  MONDREL_OP_HSL_HUE = 0x3b,
  MONDREL_OP_HSL_SATURATION = 0x3c,
  MONDREL_OP_HSL_COLOR = 0x3d,
  MONDREL_OP_HSL_LUMINOSITY = 0x3e,
  /* One past the last operator. An array indexed by operator needs 0x3f entries to reach
     MONDREL_OP_HSL_LUMINOSITY, or 0x40 to include this value. */
  MONDREL_OP_NONE = 0x3f
} mondrel_op_t;
#undef MONDREL_OP_BASE

typedef struct mondrel_point_fixed {
  /* Coordinates are 16.16, so the pixel position 300 is written 300 << 16. */
  mondrel_fixed_t x, y;
} mondrel_point_fixed_t;

typedef struct mondrel_color {
  /* 16 bits per channel, with 0xffff as full. Widen an 8-bit value by 257, not by a shift: 0xff <<
     8 would be 0xff00, slightly less than opaque. Alpha comes last, unlike the a8r8g8b8 pixel,
     where it is the top byte. */
  uint16_t red, green, blue, alpha;
} mondrel_color_t;

typedef struct mondrel_gradient_stop {
  /* Position along the gradient, with 0 at the start and 0x10000 at the end. The callers here pass
     stops in ascending order. */
  mondrel_fixed_t x;
  mondrel_color_t color;
} mondrel_gradient_stop_t;

typedef struct mondrel_rectangle16 {
  /* The origin is signed and the size unsigned, so the far edge can reach 32767 + 65535 = 98302;
     add them in 32 bits. */
  int16_t x, y;
  uint16_t width, height;
} mondrel_rectangle16_t;

/* The number of values an 8-bit index can take; the 4-bit and 1-bit indexed formats can address
   just the first 16 or 2 entries. */
#define MONDREL_MAX_INDEXED 256

typedef struct mondrel_indexed {
  int32_t palette_kind;
  /* Looked up with the pixel value when an indexed image is read. */
  uint32_t colors[MONDREL_MAX_INDEXED];
  /* The reverse table for writing: 32768 is 2 to the power 15, one entry for each 5-5-5 colour. It
     makes the struct about 33 KB, a large object for a stack frame. */
  uint8_t rgb15_to_index[32768];
} mondrel_indexed_t;

/* Opaque here, so callers hold pointers and use the functions below; the layout can then change
   without recompiling them. */
typedef union mondrel_image mondrel_image_t;

/* Gets back the data pointer given with it, which lets a caller tie the lifetime of its pixel
   memory to that of the image. */
typedef void (*mondrel_image_destroy_func_t)(mondrel_image_t *image, void *data);
/* The value travels in 32 bits, so an access covers at most 4 bytes and wider pixels need several
   calls. */
typedef uint32_t (*mondrel_read_memory_func_t)(const void *src, int size);
typedef void (*mondrel_write_memory_func_t)(void *dst, uint32_t value, int size);

/* The stride is in bytes although bits points to 32-bit words, so it should be a multiple of 4: 5
   pixels at 24 bpp are 120 bits, rounded up to 4 words or 16 bytes. Memory passed in stays the
   caller's and must outlive the image; null with a stride of 0 leaves the allocation to the
   library. Test the returned pointer, as creation can fail. */
MONDREL_EXPORT mondrel_image_t *mondrel_image_create_bits(mondrel_format_code_t format, int width, int height,
                                                          uint32_t *bits, int rowstride_bytes);
/* Has no size and no pixel memory, so it suits any rectangle. */
MONDREL_EXPORT mondrel_image_t *mondrel_image_create_solid_fill(const mondrel_color_t *color);
MONDREL_EXPORT mondrel_image_t *mondrel_image_create_linear_gradient(const mondrel_point_fixed_t *p1,
                                                                     const mondrel_point_fixed_t *p2,
                                                                     const mondrel_gradient_stop_t *stops, int n_stops);
/* Takes both centres first and then both radii, not centre and radius in pairs; the radii are
   16.16 like the coordinates. */
MONDREL_EXPORT mondrel_image_t *mondrel_image_create_radial_gradient(const mondrel_point_fixed_t *inner,
                                                                     const mondrel_point_fixed_t *outer,
                                                                     mondrel_fixed_t inner_radius,
                                                                     mondrel_fixed_t outer_radius,
                                                                     const mondrel_gradient_stop_t *stops, int n_stops);
MONDREL_EXPORT mondrel_image_t *mondrel_image_create_conical_gradient(const mondrel_point_fixed_t *center,
                                                                      mondrel_fixed_t angle,
                                                                      const mondrel_gradient_stop_t *stops,
                                                                      int n_stops);

MONDREL_EXPORT mondrel_image_t *mondrel_image_ref(mondrel_image_t *image);
/* Balances one creation or one ref. An image handed to several owners needs a ref for each of
   them, or the first unref could release it under the others. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_unref(mondrel_image_t *image);
MONDREL_EXPORT void mondrel_image_set_destroy_function(mondrel_image_t *image, mondrel_image_destroy_func_t func,
                                                       void *data);

/* Takes 16-bit coordinates; use the next function for clips beyond 32767. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_set_clip_region(mondrel_image_t *image, mondrel_region16_t *region);
/* The region stays the caller's, which still has to call fini on it, as composite_fuzz.cpp does
   right after setting it. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_set_clip_region32(mondrel_image_t *image, mondrel_region32_t *region);
MONDREL_EXPORT void mondrel_image_set_has_client_clip(mondrel_image_t *image, mondrel_bool_t client_clip);
/* The matrix leads from destination to source, the reverse of how the picture is seen to change:
   to show an image at 2x, pass a scale of 0.5. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_set_transform(mondrel_image_t *image, const mondrel_transform *transform);
MONDREL_EXPORT void mondrel_image_set_repeat(mondrel_image_t *image, mondrel_repeat_t repeat);
/* The count is the number of entries in filter_params; filters that need none take null and 0.
   Parameters are 16.16, so a kernel size of 3 is 3 << 16. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_set_filter(mondrel_image_t *image, mondrel_filter_t filter,
                                                       const mondrel_fixed_t *filter_params, int n_filter_params);
MONDREL_EXPORT void mondrel_image_set_source_clipping(mondrel_image_t *image, mondrel_bool_t source_clipping);
MONDREL_EXPORT void mondrel_image_set_alpha_map(mondrel_image_t *image, mondrel_image_t *alpha_map, int16_t x,
                                                int16_t y);
/* Matters for an image used as a mask: each colour channel then has its own coverage, as subpixel
   text needs, instead of sharing the alpha. */
MONDREL_EXPORT void mondrel_image_set_component_alpha(mondrel_image_t *image, mondrel_bool_t component_alpha);
MONDREL_EXPORT void mondrel_image_set_accessors(mondrel_image_t *image, mondrel_read_memory_func_t read_func,
                                                mondrel_write_memory_func_t write_func);
/* Needed for the palette and grey formats, whose pixels are mere indexes; the other formats carry
   their colour themselves. */
MONDREL_EXPORT void mondrel_image_set_indexed(mondrel_image_t *image, const mondrel_indexed_t *indexed);

MONDREL_EXPORT uint32_t *mondrel_image_get_data(mondrel_image_t *image);
MONDREL_EXPORT int mondrel_image_get_width(mondrel_image_t *image);
MONDREL_EXPORT int mondrel_image_get_height(mondrel_image_t *image);
/* In bytes, so stride times height gives the size of a single-plane image. Do not add it to the
   uint32_t pointer from get_data without dividing by 4. */
MONDREL_EXPORT int mondrel_image_get_stride(mondrel_image_t *image);
MONDREL_EXPORT int mondrel_image_get_depth(mondrel_image_t *image);

/* dst needs room for width 64-bit pixels, twice the bytes of the source row. The format is
   required because the 32-bit source can have different layouts. */
MONDREL_EXPORT void mondrel_expand(uint64_t *dst, const uint32_t *src, mondrel_format_code_t format, int width);
/* The reverse direction takes no format, so the 32-bit layout it writes does not depend on the one
   the pixels were expanded from. */
MONDREL_EXPORT void mondrel_contract(uint32_t *dst, const uint64_t *src, int width);

/* Takes no image, so it is not a per-image setting, and this header declares no call that turns
   the workaround on again. */
MONDREL_EXPORT void mondrel_disable_out_of_bounds_workaround(void);

/* ---- compositing ---- */

MONDREL_EXPORT void mondrel_image_composite(mondrel_op_t op, mondrel_image_t *src, mondrel_image_t *mask,
                                            mondrel_image_t *dest, int16_t src_x, int16_t src_y, int16_t mask_x,
                                            int16_t mask_y, int16_t dest_x, int16_t dest_y, uint16_t width,
                                            uint16_t height);
/* One colour for all rectangles. They may reach beyond the image, so callers need not trim them
   first. */
MONDREL_EXPORT mondrel_bool_t mondrel_image_fill_rectangles(mondrel_op_t op, mondrel_image_t *dest,
                                                            const mondrel_color_t *color, int n_rects,
                                                            const mondrel_rectangle16_t *rects);
/* Writes xor_value as a raw pixel, with no blending or conversion. The general implementation
   alone provides no raw fill, so a caller must test the result and be ready to fill another way. */
MONDREL_EXPORT mondrel_bool_t mondrel_fill(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                           uint32_t xor_value);
/* Both depths are passed, but no format is, so pixels can be moved but not converted. Test the
   result as for mondrel_fill. */
MONDREL_EXPORT mondrel_bool_t mondrel_blt(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                          int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                                          int width, int height);
MONDREL_EXPORT mondrel_bool_t mondrel_fill_mmx(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                               uint32_t xor_value);
MONDREL_EXPORT mondrel_bool_t mondrel_blt_mmx(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                              int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                                              int width, int height);
/* Asked separately from the destination check below, because reading and writing a format are
   different abilities; image_fuzz.cpp fetches from YUY2 and YV12 images but never stores to them. */
MONDREL_EXPORT mondrel_bool_t mondrel_format_supported_source(mondrel_format_code_t format);
MONDREL_EXPORT mondrel_bool_t mondrel_format_supported_destination(mondrel_format_code_t format);
/* The result is held in 16-bit coordinates; the 32-bit variant below also takes 32-bit offsets and
   sizes, for areas beyond that range. */
MONDREL_EXPORT mondrel_bool_t mondrel_compute_composite_region(mondrel_region16_t *region, mondrel_image_t *src,
                                                               mondrel_image_t *mask, mondrel_image_t *dest,
                                                               int16_t src_x, int16_t src_y, int16_t mask_x,
                                                               int16_t mask_y, int16_t dest_x, int16_t dest_y,
                                                               uint16_t width, uint16_t height);
MONDREL_EXPORT mondrel_bool_t mondrel_compute_composite_region32(mondrel_region32_t *region, mondrel_image_t *src,
                                                                 mondrel_image_t *mask, mondrel_image_t *dest,
                                                                 int32_t src_x, int32_t src_y, int32_t mask_x,
                                                                 int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                                                 int32_t width, int32_t height);

/* ---- edges and trapezoids ---- */

typedef struct mondrel_line_fixed {
  mondrel_point_fixed_t p1, p2;
} mondrel_line_fixed_t;

typedef struct mondrel_trapezoid {
  /* Top and bottom are given apart from the side lines, which carry their own end points, so a
     line may extend beyond the part that is filled. The shape is empty unless top is less than
     bottom. */
  mondrel_fixed_t top, bottom;
  mondrel_line_fixed_t left, right;
} mondrel_trapezoid_t;

typedef struct mondrel_trap_row {
  /* A horizontal span at height y. Note the order, left and right before y, when using a braced
     initialiser. */
  mondrel_fixed_t left, right, y;
} mondrel_trap_row_t;

typedef struct mondrel_trap {
  /* The sides run from the ends of the top span to those of the bottom one, so unlike
     mondrel_trapezoid_t no separate lines are needed. */
  mondrel_trap_row_t top, bottom;
} mondrel_trap_t;

typedef struct mondrel_edge {
  /* Running state of one side while it is walked downwards. mondrel_edge_init must fill it first;
     stepping changes it in place, so walking the same side again needs a fresh init or a saved
     copy. */
  mondrel_fixed_t x;
  mondrel_fixed_t error_term;
  mondrel_fixed_t step;
  int32_t sign;
  mondrel_fixed_t delta_y;
  mondrel_fixed_t delta_x;
  mondrel_fixed_t step_small;
  mondrel_fixed_t step_big;
  mondrel_fixed_t delta_small;
  mondrel_fixed_t delta_big;
} mondrel_edge_t;

MONDREL_EXPORT mondrel_fixed_t mondrel_sample_ceil_y(mondrel_fixed_t y, int n);
MONDREL_EXPORT mondrel_fixed_t mondrel_sample_floor_y(mondrel_fixed_t y, int n);
/* Advances by n steps in one call. n is signed, and image_fuzz.cpp passes negative and very large
   values too. */
MONDREL_EXPORT void mondrel_edge_step(mondrel_edge_t *edge, int n);
/* y_start is separate from y_top, so a side can be entered partway down, for instance where its
   upper part lies above the image. */
MONDREL_EXPORT void mondrel_edge_init(mondrel_edge_t *edge, int bpp, mondrel_fixed_t y_start, mondrel_fixed_t x_top,
                                      mondrel_fixed_t y_top, mondrel_fixed_t x_bot, mondrel_fixed_t y_bot);
/* Takes the end points as a line and the offsets as plain integers, not 16.16, so 3 means 3 and
   not 3 << 16. */
MONDREL_EXPORT void mondrel_line_fixed_edge_init(mondrel_edge_t *edge, int bpp, mondrel_fixed_t y,
                                                 const mondrel_line_fixed_t *line, int x_off, int y_off);
/* Both edges must be initialised beforehand, with y_start matching t. They are passed by non-const
   pointer and should not be reused for another span without a new init. */
MONDREL_EXPORT void mondrel_rasterize_edges(mondrel_image_t *image, mondrel_edge_t *l, mondrel_edge_t *r,
                                            mondrel_fixed_t t, mondrel_fixed_t b);
MONDREL_EXPORT void mondrel_rasterize_edges_accessors(mondrel_image_t *image, mondrel_edge_t *l, mondrel_edge_t *r,
                                                      mondrel_fixed_t t, mondrel_fixed_t b);
MONDREL_EXPORT void mondrel_rasterize_trapezoid(mondrel_image_t *image, const mondrel_trapezoid_t *trap, int x_off,
                                                int y_off);
/* Adds coverage to what the image already holds, so clear it first for a fresh mask. x_off is
   16-bit while y_off is a full int, so a larger horizontal offset would be cut off in the
   conversion. */
MONDREL_EXPORT void mondrel_add_trapezoids(mondrel_image_t *image, int16_t x_off, int y_off, int ntraps,
                                           const mondrel_trapezoid_t *traps);
/* Here both offsets are 16-bit, unlike in mondrel_add_trapezoids. */
MONDREL_EXPORT void mondrel_add_traps(mondrel_image_t *image, int16_t x_off, int16_t y_off, int ntrap,
                                      const mondrel_trap_t *traps);

#ifdef __cplusplus
}
#endif

#endif
