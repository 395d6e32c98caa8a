/* The three 8x8 inverse DCT kernels (accurate integer, fast integer, floating point) and the kernel K,
 * the accurate 8-point transform that every 8-point pass of the scaled kernels uses too.
 * Integer arithmetic wraps (unsigned) so that corrupt coefficients stay defined; the range table's
 * 10-bit mask keeps every lookup inside the table. */
#include "idct_internal.h"

/* Kernel K on eight inputs with the DC term d (13-bit fixed point, bias included); results >> s. */
void brisa_idct_k8(const uint32_t in[8], uint32_t d, int s, int32_t out[8]) {
  uint32_t i2 = in[2], i6 = in[6];
  // Sharing z1 makes this rotation cost three multiplications instead of four. in[0] is not read
  // in this function: the caller passes the DC term through d, already scaled and biased.
  uint32_t z1 = (i2 + i6) * 4433u;
  uint32_t t2 = z1 + i2 * 6270u;
  uint32_t t3 = z1 - i6 * 15137u;
  uint32_t t0 = d + (in[4] << 13);
  uint32_t t1 = d - (in[4] << 13);
  uint32_t p10 = t0 + t2, p13 = t0 - t2, p11 = t1 + t3, p12 = t1 - t3;

  // Odd part. With in[1] = 1 and the other odd inputs 0, o3, o2, o1 and o0 end as 11363, 9633,
  // 6437 and 2260, which is 8192 * sqrt(2) * cos(k pi / 16) for k = 1, 3, 5, 7 to within one unit.
  uint32_t o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
  uint32_t z2 = o0 + o2, z3 = o1 + o3;
  z1 = (z2 + z3) * 9633u;
  z2 = z1 - z2 * 16069u;
  z3 = z1 - z3 * 3196u;
  z1 = (0u - (o0 + o3)) * 7373u;
  o0 = o0 * 2446u + z1 + z2;
  o3 = o3 * 12299u + z1 + z3;
  z1 = (0u - (o1 + o2)) * 20995u;
  o1 = o1 * 16819u + z1 + z3;
  o2 = o2 * 25172u + z1 + z2;

  // Outputs come in mirrored pairs, even part plus and minus odd part. The cast to signed has to
  // precede the shift, or a negative sum would be shifted as a huge positive number.
  out[0] = (int32_t)(p10 + o3) >> s;
  out[7] = (int32_t)(p10 - o3) >> s;
  out[1] = (int32_t)(p11 + o2) >> s;
  out[6] = (int32_t)(p11 - o2) >> s;
  out[2] = (int32_t)(p12 + o1) >> s;
  out[5] = (int32_t)(p12 - o1) >> s;
  out[3] = (int32_t)(p13 + o0) >> s;
  out[4] = (int32_t)(p13 - o0) >> s;
}

// The workspace rows are `columns` wide, but coefficients and multipliers keep a stride of 8, so
// the scaled kernels can ask for fewer columns.
void brisa_idct_islow_columns(JCOEFPTR coef_block, const int32_t *quant, int columns, int32_t *ws) {
  for (int u = 0; u < columns; u++) {
    const JCOEF *c = coef_block + u;
    const int32_t *q = quant + u;
    if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
      // No AC terms in the column: every entry is the DC value, scaled by the extra pass bits.
      int32_t dc = (int32_t)(((uint32_t)c[0] * (uint32_t)q[0]) << PASS1_BITS);
      // Matches the full transform for ordinary values: a DC of 5 gives 5 << 2 = 20 here, and (5 *
      // 8192 + 1024) >> 11 = 20 there.
      for (int v = 0; v < 8; v++) ws[v * columns + u] = dc;
      continue;
    }
    uint32_t in[8];
    for (int v = 0; v < 8; v++) in[v] = (uint32_t)c[v * 8] * (uint32_t)q[v * 8];
    int32_t out[8];
    // The bias of 1024 is half of the 11-bit shift, so results are rounded and keep 2 fraction
    // bits for the row pass.
    brisa_idct_k8(in, (in[0] << CONST_BITS) + (1u << (CONST_BITS - PASS1_BITS - 1)), CONST_BITS - PASS1_BITS, out);
    for (int v = 0; v < 8; v++) ws[v * columns + u] = out[v];
  }
}

void jpeg_idct_islow(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                     JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *quant = (const int32_t *)compptr->dct_table;
  int32_t ws[DCTSIZE2];
  brisa_idct_islow_columns(coef_block, quant, 8, ws);
  for (int y = 0; y < 8; y++) {
    const int32_t *w = ws + y * 8;
    JSAMPROW out = output_buf[y] + output_col;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      // The shift by 5 removes the 2 fraction bits of the column pass and the division by 8. A DC
      // product of 80 arrives as 320, and (320 + 16) >> 5 = 10.
      JSAMPLE v = range[(wadd(w[0], 16) >> 5) & RANGE_MASK];
      memset(out, v, 8);
      continue;
    }
    uint32_t in[8];
    for (int k = 0; k < 8; k++) in[k] = (uint32_t)w[k];
    int32_t r[8];
    // The 16 becomes 1 << 17, half of the 18-bit shift, which drops 13 constant bits, 2
    // column-pass bits and 3 for the division by 8.
    brisa_idct_k8(in, (in[0] + 16u) << CONST_BITS, CONST_BITS + PASS1_BITS + 3, r);
    for (int x = 0; x < 8; x++) out[x] = range[r[x] & RANGE_MASK];
  }
}

/* Fast integer kernel: the Arai-Agui-Nakajima factorisation with 8-bit constants, products truncated. */
static inline uint32_t aan_mul(uint32_t x, uint32_t k) { return (uint32_t)((int32_t)(x * k) >> 8); }

// Works for columns and rows alike. Its inputs must already carry the aan_factor scaling that
// start_pass merged into the multipliers, which is why five multiplications are enough.
static inline void aan_butterfly(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4, uint32_t i5,
                                 uint32_t i6, uint32_t i7, uint32_t out[8]) {
  uint32_t p10 = i0 + i4, p11 = i0 - i4;
  uint32_t p13 = i2 + i6;
  uint32_t p12 = aan_mul(i2 - i6, 362) - p13;
  uint32_t e0 = p10 + p13, e3 = p10 - p13, e1 = p11 + p12, e2 = p11 - p12;
  uint32_t z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
  uint32_t t7 = z11 + z13;
  uint32_t t11 = aan_mul(z11 - z13, 362);
  uint32_t z5 = aan_mul(z10 + z12, 473);
  uint32_t t10 = aan_mul(z12, 277) - z5;
  // The operands are reversed relative to z10 so that the constant stays positive. Negating the
  // shifted product instead would round differently: a difference of 1 gives 669 >> 8 = 2, while
  // -(-669 >> 8) is 3.
  uint32_t t12 = aan_mul(i3 - i5, 669) + z5;
  uint32_t t6 = t12 - t7;
  uint32_t t5 = t11 - t6;
  uint32_t t4 = t10 + t5;
  out[0] = e0 + t7;
  out[7] = e0 - t7;
  out[1] = e1 + t6;
  out[6] = e1 - t6;
  out[2] = e2 + t5;
  out[5] = e2 - t5;
  // This pair has its signs the other way round from the three above, because t4 comes out
  // negated. Making it look like them would swap outputs 3 and 4.
  out[4] = e3 + t4;
  out[3] = e3 - t4;
}

void jpeg_idct_ifast(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                     JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  const int32_t *quant = (const int32_t *)compptr->dct_table;
  uint32_t ws[DCTSIZE2];
  for (int u = 0; u < 8; u++) {
    const JCOEF *c = coef_block + u;
    const int32_t *q = quant + u;
    if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
      // No extra shift is needed, since the fast multipliers already contain 2 fraction bits.
      uint32_t dc = (uint32_t)c[0] * (uint32_t)q[0];
      for (int v = 0; v < 8; v++) ws[v * 8 + u] = dc;
      continue;
    }
    uint32_t x[8], out[8];
    for (int v = 0; v < 8; v++) x[v] = (uint32_t)c[v * 8] * (uint32_t)q[v * 8];
    aan_butterfly(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], out);
    for (int v = 0; v < 8; v++) ws[v * 8 + u] = out[v];
  }
  for (int y = 0; y < 8; y++) {
    const uint32_t *w = ws + y * 8;
    JSAMPROW outp = output_buf[y] + output_col;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      // No rounding bias is added, so the shift rounds down and 31 gives 0. The full path below
      // uses the same shift, so a row with only its first term gets the same samples either way.
      memset(outp, range[((int32_t)w[0] >> 5) & RANGE_MASK], 8);
      continue;
    }
    uint32_t out[8];
    aan_butterfly(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], out);
    for (int x = 0; x < 8; x++) outp[x] = range[((int32_t)out[x] >> 5) & RANGE_MASK];
  }
}

/* Floating-point kernel: the same factorisation in single precision. */
static inline void float_butterfly(float i0, float i1, float i2, float i3, float i4, float i5, float i6, float i7,
                                   float out[8]) {
  float p10 = i0 + i4, p11 = i0 - i4;
  float p13 = i2 + i6;
  float p12 = (i2 - i6) * 1.414213562f - p13;
  float e0 = p10 + p13, e3 = p10 - p13, e1 = p11 + p12, e2 = p11 - p12;
  float z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
  float t7 = z11 + z13;
  float t11 = (z11 - z13) * 1.414213562f;
  float z5 = (z10 + z12) * 1.847759065f;
  float t10 = 1.082392200f * z12 - z5;
  float t12 = -2.613125930f * z10 + z5;
  // Each of t6, t5 and t4 needs the one before it, so the order is fixed. With i1 = 1 and the rest
  // 0, t7, t6, t5 and t4 are about 1, 0.848, 0.566 and -0.199.
  float t6 = t12 - t7;
  float t5 = t11 - t6;
  float t4 = t10 + t5;
  out[0] = e0 + t7;
  out[7] = e0 - t7;
  out[1] = e1 + t6;
  out[6] = e1 - t6;
  out[2] = e2 + t5;
  out[5] = e2 - t5;
  out[4] = e3 + t4;
  out[3] = e3 - t4;
}

/* Truncation toward zero; a value outside the 32-bit range becomes the most negative integer. */
static inline int32_t float_to_int(float r) {
  // Both bounds are exact as floats. Converting a value outside them would be undefined behaviour,
  // and a NaN fails both comparisons and so takes the fallback too.
  if (r >= -2147483648.0f && r < 2147483648.0f) return (int32_t)r;
  return INT32_MIN;
}

void jpeg_idct_float(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                     JDIMENSION output_col) {
  const JSAMPLE *range = idct_range_limit(cinfo);
  // Valid only while the table holds the floating-point form, which start_pass writes when it
  // selects this kernel.
  const float *quant = (const float *)compptr->dct_table;
  float ws[DCTSIZE2];
  for (int u = 0; u < 8; u++) {
    const JCOEF *c = coef_block + u;
    const float *q = quant + u;
    if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
      float dc = (float)c[0] * q[0];
      for (int v = 0; v < 8; v++) ws[v * 8 + u] = dc;
      continue;
    }
    float x[8], out[8];
    for (int v = 0; v < 8; v++) x[v] = (float)c[v * 8] * q[v * 8];
    float_butterfly(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], out);
    for (int v = 0; v < 8; v++) ws[v * 8 + u] = out[v];
  }
  for (int y = 0; y < 8; y++) {
    const float *w = ws + y * 8;
    JSAMPROW outp = output_buf[y] + output_col;
    float out[8];
    float_butterfly(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], out);
    // The fraction is dropped before the rounded division by 8: 11.9 becomes 11 and gives 15 >> 3
    // = 1, while 12.0 gives 16 >> 3 = 2.
    for (int x = 0; x < 8; x++) outp[x] = range[(wadd(float_to_int(out[x]), 4) >> 3) & RANGE_MASK];
  }
}
