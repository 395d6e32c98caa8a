/* The scaled inverse DCT kernels: W x H samples from the 8x8 coefficients of a block, for output scaling
 * and for components whose block size differs from 8. Every kernel computes the separable transform
 * sample(y, x) = 128 + 1/8 sum a(v) a(u) D[v][u] cos((2y+1)v pi / 2H) cos((2x+1)u pi / 2W) in two passes
 * with 13-bit constants: columns (DC entering as X0 << 13 plus the rounding bias, results >> 11), then rows
 * (w0 entering as (w0 + 16) << 13, results >> 18). The 8-point passes use kernel K, the 4- and 6-point ones
 * the factorisations shown below, the other lengths the even/odd split of the cosine sums. */
#include "dct_constants.h"
#include "idct_internal.h"

template <int N> struct cos_table;
#define COS_TABLE(n) \
  template <> struct cos_table<n> { static constexpr const int32_t (*rows)[(n) < 8 ? (n) : 8] = dct_cos##n; }
COS_TABLE(2);
COS_TABLE(3);
COS_TABLE(5);
COS_TABLE(7);
COS_TABLE(9);
COS_TABLE(10);
COS_TABLE(11);
COS_TABLE(12);
COS_TABLE(13);
COS_TABLE(14);
COS_TABLE(15);
COS_TABLE(16);
#undef COS_TABLE

/* One N-point inverse transform from K inputs (x[0] is carried by the DC term d, bias included):
 * out[y] = d + sum over k >= 1 of x[k] * round(8192 sqrt2 cos((2y+1) k pi / 2N)), not yet shifted. */
template <int N, int K> static inline void idct_1d(const uint32_t *x, uint32_t d, uint32_t *out) {
  if constexpr (N == 4) {
    // The even part of kernel K: X0 +- X2 unscaled, X1 and X3 through the rotation 4433, 6270, 15137.
    uint32_t t0 = d + (x[2] << CONST_BITS), t2 = d - (x[2] << CONST_BITS);
    uint32_t z1 = (x[1] + x[3]) * 4433u;
    uint32_t o0 = z1 + x[1] * 6270u, o2 = z1 - x[3] * 15137u;
    out[0] = t0 + o0;
    out[3] = t0 - o0;
    out[1] = t2 + o2;
    out[2] = t2 - o2;
  } else if constexpr (N == 6) {
    uint32_t t2 = x[4] * 5793u;
    uint32_t e1 = d - 2 * t2;
    uint32_t t10 = d + t2, t1 = x[2] * 10033u;
    uint32_t e0 = t10 + t1, e2 = t10 - t1;
    uint32_t o = (x[1] + x[5]) * 2998u;
    uint32_t o0 = o + ((x[1] + x[3]) << CONST_BITS);
    uint32_t o2 = o + ((x[5] - x[3]) << CONST_BITS);
    uint32_t o1 = (x[1] - x[3] - x[5]) << CONST_BITS;
    out[0] = e0 + o0;
    out[5] = e0 - o0;
    out[1] = e1 + o1;
    out[4] = e1 - o1;
    out[2] = e2 + o2;
    out[3] = e2 - o2;
  } else {
    const int32_t(*c)[K] = cos_table<N>::rows;
    for (int y = 0; y < (N + 1) / 2; y++) {
      uint32_t even = d, odd = 0;
      for (int k = 2; k < K; k += 2) even += x[k] * (uint32_t)c[y][k];
      for (int k = 1; k < K; k += 2) odd += x[k] * (uint32_t)c[y][k];
      out[y] = even + odd;
      out[N - 1 - y] = even - odd;
    }
  }
}

/* How the passes of a kernel scale: the general rule, and the two kernels with a 2-point pass. */
enum scaled_form { FORM_TEMPLATE, FORM_4X2, FORM_2X4 };

template <int W, int H, scaled_form FORM> static void idct_scaled(j_decompress_ptr cinfo, jpeg_component_info *compptr,
                                                                  JCOEFPTR coef_block, JSAMPARRAY output_buf,
                                                                  JDIMENSION output_col) {
  constexpr int KU = W < 8 ? W : 8;
  constexpr int KV = H < 8 ? H : 8;
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *quant = (const int32_t *)compptr->dct_table;
  int32_t ws[H * KU];

  if constexpr (H == 8) {
    brisa_idct_islow_columns(coef_block, quant, KU, ws);
  } else {
    for (int u = 0; u < KU; u++) {
      uint32_t x[KV], out[H];
      for (int v = 0; v < KV; v++) x[v] = (uint32_t)coef_block[v * 8 + u] * (uint32_t)quant[v * 8 + u];
      uint32_t d = x[0] << CONST_BITS;
      int shift = CONST_BITS - PASS1_BITS;
      if constexpr (FORM == FORM_TEMPLATE) d += 1u << (CONST_BITS - PASS1_BITS - 1);
      if constexpr (FORM == FORM_4X2) shift = CONST_BITS;  // 2-point sums, unscaled
      if constexpr (FORM == FORM_2X4) shift = 0;  // kept at full precision
      uint32_t ac = 0;
      for (int v = 1; v < KV; v++) ac |= x[v];
      if (ac == 0) {
        // Only DC: every output is the DC term (the same value the transform gives).
        for (int y = 0; y < H; y++) ws[y * KU + u] = (int32_t)d >> shift;
        continue;
      }
      idct_1d<H, KV>(x, d, out);
      for (int y = 0; y < H; y++) ws[y * KU + u] = (int32_t)out[y] >> shift;
    }
  }

  for (int y = 0; y < H; y++) {
    const int32_t *w = ws + y * KU;
    JSAMPROW outp = output_buf[y] + output_col;
    if constexpr (FORM == FORM_2X4) {
      uint32_t d = (uint32_t)w[0] + 32768u;
      outp[0] = range[((int32_t)(d + (uint32_t)w[1]) >> 16) & RANGE_MASK];
      outp[1] = range[((int32_t)(d - (uint32_t)w[1]) >> 16) & RANGE_MASK];
    } else if constexpr (W == 8) {
      uint32_t x[8];
      for (int k = 0; k < 8; k++) x[k] = (uint32_t)w[k];
      int32_t r[8];
      brisa_idct_k8(x, (x[0] + 16u) << CONST_BITS, CONST_BITS + PASS1_BITS + 3, r);
      for (int i = 0; i < 8; i++) outp[i] = range[r[i] & RANGE_MASK];
    } else {
      uint32_t x[KU], out[W];
      uint32_t ac = 0;
      for (int k = 0; k < KU; k++) {
        x[k] = (uint32_t)w[k];
        if (k > 0) ac |= x[k];
      }
      uint32_t d;
      int shift;
      if constexpr (FORM == FORM_4X2) {
        d = (x[0] + 4u) << CONST_BITS;
        shift = CONST_BITS + 3;
      } else {
        d = (x[0] + 16u) << CONST_BITS;
        shift = CONST_BITS + PASS1_BITS + 3;
      }
      if (ac == 0) {
        memset(outp, range[((int32_t)d >> shift) & RANGE_MASK], W);
        continue;
      }
      idct_1d<W, KU>(x, d, out);
      for (int i = 0; i < W; i++) outp[i] = range[((int32_t)out[i] >> shift) & RANGE_MASK];
    }
  }
}

#define SCALED_KERNEL(w, h, form)                                                                     \
  void jpeg_idct_##w##x##h(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, \
                           JSAMPARRAY output_buf, JDIMENSION output_col) {                            \
    idct_scaled<w, h, form>(cinfo, compptr, coef_block, output_buf, output_col);                      \
  }
SCALED_KERNEL(3, 3, FORM_TEMPLATE)
SCALED_KERNEL(4, 4, FORM_TEMPLATE)
SCALED_KERNEL(5, 5, FORM_TEMPLATE)
SCALED_KERNEL(6, 6, FORM_TEMPLATE)
SCALED_KERNEL(7, 7, FORM_TEMPLATE)
SCALED_KERNEL(9, 9, FORM_TEMPLATE)
SCALED_KERNEL(10, 10, FORM_TEMPLATE)
SCALED_KERNEL(11, 11, FORM_TEMPLATE)
SCALED_KERNEL(12, 12, FORM_TEMPLATE)
SCALED_KERNEL(13, 13, FORM_TEMPLATE)
SCALED_KERNEL(14, 14, FORM_TEMPLATE)
SCALED_KERNEL(15, 15, FORM_TEMPLATE)
SCALED_KERNEL(16, 16, FORM_TEMPLATE)
SCALED_KERNEL(16, 8, FORM_TEMPLATE)
SCALED_KERNEL(14, 7, FORM_TEMPLATE)
SCALED_KERNEL(12, 6, FORM_TEMPLATE)
SCALED_KERNEL(10, 5, FORM_TEMPLATE)
SCALED_KERNEL(8, 4, FORM_TEMPLATE)
SCALED_KERNEL(6, 3, FORM_TEMPLATE)
SCALED_KERNEL(4, 2, FORM_4X2)
SCALED_KERNEL(8, 16, FORM_TEMPLATE)
SCALED_KERNEL(7, 14, FORM_TEMPLATE)
SCALED_KERNEL(6, 12, FORM_TEMPLATE)
SCALED_KERNEL(5, 10, FORM_TEMPLATE)
SCALED_KERNEL(4, 8, FORM_TEMPLATE)
SCALED_KERNEL(3, 6, FORM_TEMPLATE)
SCALED_KERNEL(2, 4, FORM_2X4)
#undef SCALED_KERNEL

/* The four smallest kernels need no multiplication beyond dequantisation. */
static inline uint32_t dq(JCOEFPTR c, const int32_t *q, int i) { return (uint32_t)c[i] * (uint32_t)q[i]; }

void jpeg_idct_1x1(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                   JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *q = (const int32_t *)compptr->dct_table;
  output_buf[0][output_col] = range[((int32_t)(dq(coef_block, q, 0) + 4u) >> 3) & RANGE_MASK];
}

void jpeg_idct_2x2(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                   JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *q = (const int32_t *)compptr->dct_table;
  uint32_t d = dq(coef_block, q, 0) + 4u, x10 = dq(coef_block, q, 8), x01 = dq(coef_block, q, 1),
           x11 = dq(coef_block, q, 9);
  output_buf[0][output_col] = range[((int32_t)(d + x10 + x01 + x11) >> 3) & RANGE_MASK];
  output_buf[0][output_col + 1] = range[((int32_t)(d + x10 - x01 - x11) >> 3) & RANGE_MASK];
  output_buf[1][output_col] = range[((int32_t)(d - x10 + x01 - x11) >> 3) & RANGE_MASK];
  output_buf[1][output_col + 1] = range[((int32_t)(d - x10 - x01 + x11) >> 3) & RANGE_MASK];
}

void jpeg_idct_2x1(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                   JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *q = (const int32_t *)compptr->dct_table;
  uint32_t d = dq(coef_block, q, 0) + 4u, x01 = dq(coef_block, q, 1);
  output_buf[0][output_col] = range[((int32_t)(d + x01) >> 3) & RANGE_MASK];
  output_buf[0][output_col + 1] = range[((int32_t)(d - x01) >> 3) & RANGE_MASK];
}

void jpeg_idct_1x2(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                   JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *q = (const int32_t *)compptr->dct_table;
  uint32_t d = dq(coef_block, q, 0) + 4u, x10 = dq(coef_block, q, 8);
  output_buf[0][output_col] = range[((int32_t)(d + x10) >> 3) & RANGE_MASK];
  output_buf[1][output_col] = range[((int32_t)(d - x10) >> 3) & RANGE_MASK];
}
