// The implementation chain: the implementation record, the combiner and operation signatures, the fast-path
// table rows and the dispatch and region-walking functions that every implementation shares.
#pragma once

#include "mondrel-private.h"

struct mondrel_implementation_t;

using mondrel_combine_32_func_t = void (*)(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest,
                                           const uint32_t *src, const uint32_t *mask, int width);
using mondrel_combine_64_func_t = void (*)(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest,
                                           const uint64_t *src, const uint64_t *mask, int width);
using mondrel_composite_func_t = void (*)(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask,
                                          image_t *dest, int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y,
                                          int32_t dest_x, int32_t dest_y, int32_t width, int32_t height);
using mondrel_blt_func_t = mondrel_bool_t (*)(mondrel_implementation_t *imp, uint32_t *src_bits, uint32_t *dst_bits,
                                              int src_stride, int dst_stride, int src_bpp, int dst_bpp, int src_x,
                                              int src_y, int dst_x, int dst_y, int width, int height);
using mondrel_fill_func_t = mondrel_bool_t (*)(mondrel_implementation_t *imp, uint32_t *bits, int stride, int bpp,
                                               int x, int y, int width, int height, uint32_t xor_value);

// Operator values 0..0x3e index the combiner arrays; MONDREL_OP_NONE ends operator tables.
constexpr int kOperatorCount = MONDREL_OP_NONE;

struct mondrel_implementation_t {
  mondrel_implementation_t *toplevel;
  mondrel_implementation_t *delegate;
  mondrel_composite_func_t composite;
  mondrel_blt_func_t blt;
  mondrel_fill_func_t fill;
  mondrel_combine_32_func_t combine_32[kOperatorCount];
  mondrel_combine_32_func_t combine_32_ca[kOperatorCount];
  mondrel_combine_64_func_t combine_64[kOperatorCount];
  mondrel_combine_64_func_t combine_64_ca[kOperatorCount];
};

// The parameter list of a fast-path routine, which receives one rectangle of the composite region.
#define MONDREL_ROUTINE_ARGS                                                                                          \
  mondrel_implementation_t *, mondrel_op_t, image_t *src, image_t *mask, image_t *dest, int32_t src_x, int32_t src_y, \
      int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y, int32_t width, int32_t height

struct mondrel_fast_path_t {
  uint32_t op;
  uint32_t src_format;
  uint32_t mask_format;
  uint32_t dest_format;
  mondrel_composite_func_t func;
};

// Pseudo format codes of the fast-path tables: zero bits per pixel, so no real format matches them.
enum : uint32_t {
  MONDREL_null = 0,
  MONDREL_solid = MONDREL_FORMAT(0, 1, 0, 0, 0, 0),
  MONDREL_a8r8g8b8_ca = MONDREL_FORMAT(0, 2, 0, 0, 0, 0),
  MONDREL_a8b8g8r8_ca = MONDREL_FORMAT(0, 3, 0, 0, 0, 0),
  MONDREL_pixbuf = MONDREL_FORMAT(0, 4, 0, 0, 0, 0),
  MONDREL_rpixbuf = MONDREL_FORMAT(0, 5, 0, 0, 0, 0)
};

// Which links of the chain a composite may use; tests and benchmarks compare the paths with it.
enum mondrel_chain_choice_t : int32_t {
  MONDREL_CHAIN_GENERAL = 0,
  MONDREL_CHAIN_FAST_PATH = 1,
  MONDREL_CHAIN_VECTOR = 2,
  MONDREL_CHAIN_DEFAULT = 3
};

extern "C" {
MONDREL_EXPORT mondrel_implementation_t *_mondrel_implementation_create(mondrel_implementation_t *delegate);
MONDREL_EXPORT void _mondrel_implementation_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src,
                                                      image_t *mask, image_t *dest, int32_t src_x, int32_t src_y,
                                                      int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                                      int32_t width, int32_t height);
MONDREL_EXPORT mondrel_bool_t _mondrel_implementation_blt(mondrel_implementation_t *imp, uint32_t *src_bits,
                                                          uint32_t *dst_bits, int src_stride, int dst_stride,
                                                          int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x,
                                                          int dst_y, int width, int height);
MONDREL_EXPORT mondrel_bool_t _mondrel_implementation_fill(mondrel_implementation_t *imp, uint32_t *bits, int stride,
                                                           int bpp, int x, int y, int width, int height,
                                                           uint32_t xor_value);
MONDREL_EXPORT void _mondrel_implementation_combine_32(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest,
                                                       const uint32_t *src, const uint32_t *mask, int width);
MONDREL_EXPORT void _mondrel_implementation_combine_32_ca(mondrel_implementation_t *imp, mondrel_op_t op,
                                                          uint32_t *dest, const uint32_t *src, const uint32_t *mask,
                                                          int width);
MONDREL_EXPORT void _mondrel_implementation_combine_64(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest,
                                                       const uint64_t *src, const uint64_t *mask, int width);
MONDREL_EXPORT void _mondrel_implementation_combine_64_ca(mondrel_implementation_t *imp, mondrel_op_t op,
                                                          uint64_t *dest, const uint64_t *src, const uint64_t *mask,
                                                          int width);

MONDREL_EXPORT void _mondrel_setup_combiner_functions_32(mondrel_implementation_t *imp);
MONDREL_EXPORT void _mondrel_setup_combiner_functions_64(mondrel_implementation_t *imp);

MONDREL_EXPORT mondrel_implementation_t *_mondrel_implementation_create_general(void);
MONDREL_EXPORT mondrel_implementation_t *_mondrel_implementation_create_fast_path(void);
MONDREL_EXPORT mondrel_implementation_t *_mondrel_implementation_create_mmx(void);
MONDREL_EXPORT mondrel_implementation_t *_mondrel_choose_implementation(void);

MONDREL_EXPORT void _mondrel_walk_composite_region(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src,
                                                   image_t *mask, image_t *dest, int32_t src_x, int32_t src_y,
                                                   int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                                   int32_t width, int32_t height, mondrel_composite_func_t routine);
MONDREL_EXPORT mondrel_bool_t _mondrel_run_fast_path(const mondrel_fast_path_t *paths, mondrel_implementation_t *imp,
                                                     mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                                                     int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y,
                                                     int32_t dest_x, int32_t dest_y, int32_t width, int32_t height);

// Not exported: the tests and benchmarks link the object code.
// Selects the chain later composites, fills and copies run through.
mondrel_bool_t _mondrel_select_chain(int32_t choice);
// The fast-path tables, so tests can check every row against the general path.
const mondrel_fast_path_t *_mondrel_c_fast_paths(void);
const mondrel_fast_path_t *_mondrel_mmx_fast_paths(void);
}

// The fill of the fast-path implementation, also the portable form of mondrel_fill_mmx: 8, 16 and 32 bits
// per pixel, false for any other depth.
mondrel_bool_t _mondrel_fill_portable(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                      uint32_t xor_value);
// The portable form of mondrel_blt_mmx: 16 and 32 bits per pixel, equal depths.
mondrel_bool_t _mondrel_blt_portable(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                     int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width,
                                     int height);

// A new implementation delegating to the fast-path chain, for a vector set to fill in; nullptr without memory.
mondrel_implementation_t *_mondrel_implementation_create_over_fast_path();

#if SUITE_X86_SIMD
// The SSE2 kernels of x86/mondrel-mmx.cpp behind the vector implementation's exported names.
mondrel_implementation_t *_mondrel_sse2_implementation_create();
const mondrel_fast_path_t *_mondrel_sse2_fast_paths();
mondrel_bool_t _mondrel_sse2_fill(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                  uint32_t xor_value);
mondrel_bool_t _mondrel_sse2_blt(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride, int src_bpp,
                                 int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width, int height);
#endif

// Whether a value names an operator (0x0e, 0x0f, 0x1c..0x1f and 0x2c..0x2f do not).
inline bool _mondrel_op_is_defined(uint32_t op) {
  if (op >= static_cast<uint32_t>(kOperatorCount)) return false;
  uint32_t low = op & 0x0f;
  return op >= MONDREL_OP_MULTIPLY || low <= (op < 0x10 ? 0x0du : 0x0bu);
}
