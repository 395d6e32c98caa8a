// The vector implementation at the head of the chain, under the names the interface gives it. With the x86
// kernels built it is the SSE2 code of x86/mondrel-mmx.cpp, which every x86-64 processor runs; without them it
// is the fast-path implementation with the portable fill and copy, so every build has the same chain, the same
// entry points and the same pixels.
#include <cstdlib>
#include <cstring>

#include "mondrel-implementation.h"

namespace {

#if !SUITE_X86_SIMD
// The portable form has no fast paths of its own: the fast-path implementation below it has them.
constexpr mondrel_fast_path_t no_fast_paths[] = {{MONDREL_OP_NONE, 0, 0, 0, nullptr}};

mondrel_bool_t portable_blt(mondrel_implementation_t *imp, uint32_t *src_bits, uint32_t *dst_bits, int src_stride,
                            int dst_stride, int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                            int width, int height) {
  if (_mondrel_blt_portable(src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x, src_y, dst_x, dst_y,
                            width, height))
    return true;
  return _mondrel_implementation_blt(imp->delegate, src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x,
                                     src_y, dst_x, dst_y, width, height);
}
#endif

}  // namespace

mondrel_bool_t _mondrel_blt_portable(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                     int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width,
                                     int height) {
  if (src_bpp != dst_bpp || (src_bpp != 16 && src_bpp != 32)) return false;
  const ptrdiff_t bytes_per_pixel = src_bpp / 8;
  const ptrdiff_t src_row_bytes = ptrdiff_t{src_stride} * 4, dst_row_bytes = ptrdiff_t{dst_stride} * 4;
  const uint8_t *s = reinterpret_cast<const uint8_t *>(src_bits) + ptrdiff_t{src_y} * src_row_bytes +
                     ptrdiff_t{src_x} * bytes_per_pixel;
  uint8_t *d = reinterpret_cast<uint8_t *>(dst_bits) + ptrdiff_t{dst_y} * dst_row_bytes +
               ptrdiff_t{dst_x} * bytes_per_pixel;
  const size_t length = size_t(width) * size_t(bytes_per_pixel);
  // An image copied onto itself may overlap its own rows.
  for (int r = 0; r < height; ++r, s += src_row_bytes, d += dst_row_bytes) std::memmove(d, s, length);
  return true;
}

extern "C" const mondrel_fast_path_t *_mondrel_mmx_fast_paths(void) {
#if SUITE_X86_SIMD
  return _mondrel_sse2_fast_paths();
#else
  return no_fast_paths;
#endif
}

extern "C" mondrel_bool_t mondrel_fill_mmx(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                           uint32_t xor_value) {
#if SUITE_X86_SIMD
  return _mondrel_sse2_fill(bits, stride, bpp, x, y, width, height, xor_value);
#else
  return _mondrel_fill_portable(bits, stride, bpp, x, y, width, height, xor_value);
#endif
}

extern "C" mondrel_bool_t mondrel_blt_mmx(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride,
                                          int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                                          int width, int height) {
#if SUITE_X86_SIMD
  return _mondrel_sse2_blt(src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x, src_y, dst_x, dst_y,
                           width, height);
#else
  return _mondrel_blt_portable(src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x, src_y, dst_x, dst_y,
                               width, height);
#endif
}

extern "C" mondrel_implementation_t *_mondrel_implementation_create_mmx(void) {
#if SUITE_X86_SIMD
  return _mondrel_sse2_implementation_create();
#else
  mondrel_implementation_t *imp = _mondrel_implementation_create_over_fast_path();
  if (!imp) return nullptr;
  imp->blt = portable_blt;
  return imp;
#endif
}
