/* The vector kernels, written once over eight 32-bit lanes (lanes_sse2.h or lanes_avx2.h, included
 * first by the unit that instantiates them). Each follows its portable twin step by step in the same
 * wrapping 32-bit arithmetic, eight columns or rows at a time, so the results are the same bits:
 *  - the inverse transforms wrap their products and reach the range table's wrap-around, which is
 *    ((x + 512) & 1023) - 512 and then saturation of x + 128 to 0..255;
 *  - the forward transforms never leave 32 bits for 8-bit samples (their portable twins accumulate in
 *    64 bits only because their general form serves every block size);
 *  - quantisation divides by the same reciprocals. */
#ifndef BRISA_VECTOR_KERNELS_H
#define BRISA_VECTOR_KERNELS_H

#include "dct_constants.h"
#include "fdct_constants.h"
#include "kernels.h"

namespace {

/* Samples of the inverse kernels, wrapped as the range table does, then saturated when stored. */
inline lanes8 range_wrap(lanes8 x) { return ((x + splat(512)) & splat(1023)) - splat(512 - RANGE_CENTER); }

inline void store_rows(lanes8 r[8], JSAMPARRAY output_buf, JDIMENSION output_col) {
  transpose8(r);
  for (int y = 0; y < 8; y++) store_u8_saturated(output_buf[y] + output_col, r[y]);
}

/* Kernel K (see idct_8x8.cpp) on eight lanes, DC term d with its bias, results >> S. */
template <int S> inline void idct_k8(const lanes8 in[8], lanes8 d, lanes8 out[8]) {
  lanes8 z1 = mulc(in[2] + in[6], 4433);
  lanes8 t2 = z1 + mulc(in[2], 6270), t3 = z1 - mulc(in[6], 15137);
  lanes8 t0 = d + sll<CONST_BITS>(in[4]), t1 = d - sll<CONST_BITS>(in[4]);
  lanes8 p10 = t0 + t2, p13 = t0 - t2, p11 = t1 + t3, p12 = t1 - t3;
  lanes8 o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
  lanes8 z2 = o0 + o2, z3 = o1 + o3;
  z1 = mulc(z2 + z3, 9633);
  z2 = z1 - mulc(z2, 16069);
  z3 = z1 - mulc(z3, 3196);
  z1 = mulc(o0 + o3, -7373);
  o0 = mulc(o0, 2446) + z1 + z2;
  o3 = mulc(o3, 12299) + z1 + z3;
  z1 = mulc(o1 + o2, -20995);
  o1 = mulc(o1, 16819) + z1 + z3;
  o2 = mulc(o2, 25172) + z1 + z2;
  out[0] = sra<S>(p10 + o3);
  out[7] = sra<S>(p10 - o3);
  out[1] = sra<S>(p11 + o2);
  out[6] = sra<S>(p11 - o2);
  out[2] = sra<S>(p12 + o1);
  out[5] = sra<S>(p12 - o1);
  out[3] = sra<S>(p13 + o0);
  out[4] = sra<S>(p13 - o0);
}

/* Coefficient rows times their multipliers; `ac` gathers the AC rows' coefficients. */
inline void dequantize(JCOEFPTR coef_block, const int32_t *quant, lanes8 x[8], lanes8 *ac) {
  lanes8 any = splat(0);
  for (int v = 0; v < 8; v++) {
    lanes8 c = load_s16(coef_block + v * 8);
    if (v > 0) any = any | c;
    x[v] = c * load_s32(quant + v * 8);
  }
  *ac = any;
}

/* Pass 1 of the accurate kernel: eight 8-point columns, results with PASS1_BITS of extra precision.
 * True when the block has a DC term alone: ws[0] then holds it in lane 0, and every sample of the
 * block is the same. */
inline bool islow_columns(JCOEFPTR coef_block, const int32_t *quant, lanes8 ws[8]) {
  lanes8 x[8], ac;
  dequantize(coef_block, quant, x, &ac);
  lanes8 dc = sll<PASS1_BITS>(x[0]);
  if (all_zero(ac)) {
    for (int v = 0; v < 8; v++) ws[v] = dc;
    uint64_t first_row[2];
    memcpy(first_row, coef_block, sizeof first_row);
    return (first_row[0] >> 16 | first_row[1]) == 0;  // coefficients 1 to 7 (little-endian)
  }
  // Columns without AC terms take the DC value, as the portable kernel's shortcut does; on wild input
  // that differs from the transform's wrapped result, so it is kept lane by lane.
  lanes8 only_dc = is_zero(ac);
  idct_k8<CONST_BITS - PASS1_BITS>(x, sll<CONST_BITS>(x[0]) + splat(1 << (CONST_BITS - PASS1_BITS - 1)), ws);
  for (int v = 0; v < 8; v++) ws[v] = (only_dc & dc) | andnot(only_dc, ws[v]);
  return false;
}

/* The one sample of a block with a DC term alone, from the columns' ws[0]: a row pass with no AC
 * terms (the 8-point and the 16-point ones agree), wrapped and saturated; fills `width` samples of
 * eight rows. */
inline void fill_dc_alone(lanes8 ws0, JSAMPARRAY output_buf, JDIMENSION output_col, size_t width) {
  uint8_t sample[8];
  store_u8_saturated(sample, range_wrap(sra<CONST_BITS + PASS1_BITS + 3>(sll<CONST_BITS>(ws0 + splat(16)))));
  for (int y = 0; y < 8; y++) memset(output_buf[y] + output_col, sample[0], width);
}

void idct_islow(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                JDIMENSION output_col) {
  lanes8 ws[8], r[8];
  if (islow_columns(coef_block, (const int32_t *)compptr->dct_table, ws)) {
    fill_dc_alone(ws[0], output_buf, output_col, 8);
    return;
  }
  transpose8(ws);
  idct_k8<CONST_BITS + PASS1_BITS + 3>(ws, sll<CONST_BITS>(ws[0] + splat(16)), r);
  for (int i = 0; i < 8; i++) r[i] = range_wrap(r[i]);
  store_rows(r, output_buf, output_col);
}

/* The fast kernel's factorisation (see idct_8x8.cpp); products by 8-bit constants truncated. */
inline lanes8 aan_mul(lanes8 x, int32_t k) { return sra<8>(mulc(x, k)); }

inline void aan_butterfly(const lanes8 i[8], lanes8 out[8]) {
  lanes8 p10 = i[0] + i[4], p11 = i[0] - i[4];
  lanes8 p13 = i[2] + i[6];
  lanes8 p12 = aan_mul(i[2] - i[6], 362) - p13;
  lanes8 e0 = p10 + p13, e3 = p10 - p13, e1 = p11 + p12, e2 = p11 - p12;
  lanes8 z13 = i[5] + i[3], z10 = i[5] - i[3], z11 = i[1] + i[7], z12 = i[1] - i[7];
  lanes8 t7 = z11 + z13;
  lanes8 t11 = aan_mul(z11 - z13, 362);
  lanes8 z5 = aan_mul(z10 + z12, 473);
  lanes8 t10 = aan_mul(z12, 277) - z5;
  lanes8 t12 = aan_mul(i[3] - i[5], 669) + z5;
  lanes8 t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
  out[0] = e0 + t7;
  out[7] = e0 - t7;
  out[1] = e1 + t6;
  out[6] = e1 - t6;
  out[2] = e2 + t5;
  out[5] = e2 - t5;
  out[4] = e3 + t4;
  out[3] = e3 - t4;
}

void idct_ifast(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                JDIMENSION output_col) {
  lanes8 x[8], ws[8], ac;
  dequantize(coef_block, (const int32_t *)compptr->dct_table, x, &ac);
  aan_butterfly(x, ws);  // a column without AC terms gives its DC value, as the shortcut does
  transpose8(ws);
  lanes8 r[8];
  aan_butterfly(ws, r);
  for (int i = 0; i < 8; i++) r[i] = range_wrap(sra<5>(r[i]));
  store_rows(r, output_buf, output_col);
}

/* A 16-point inverse pass from eight inputs (see idct_scaled.cpp): out[y] = d + sum x[k] c16(y, k).
 * Inputs that are zero in every lane add nothing and are passed over; real blocks have many. */
template <int S> inline void idct_16(const lanes8 x[8], lanes8 d, lanes8 out[16]) {
  lanes8 even[8], odd[8];
  for (int y = 0; y < 8; y++) {
    even[y] = d;
    odd[y] = splat(0);
  }
  for (int k = 1; k < 8; k++) {
    if (all_zero(x[k])) continue;
    lanes8 *sum = k % 2 == 0 ? even : odd;
    for (int y = 0; y < 8; y++) sum[y] = sum[y] + mulc(x[k], dct_cos16[y][k]);
  }
  for (int y = 0; y < 8; y++) {
    out[y] = sra<S>(even[y] + odd[y]);
    out[15 - y] = sra<S>(even[y] - odd[y]);
  }
}

// The AVX2 set has wider forms of this transform and the next.
[[maybe_unused]] void idct_16x16(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block,
                                 JSAMPARRAY output_buf, JDIMENSION output_col) {
  lanes8 x[8], ws[16], ac;
  dequantize(coef_block, (const int32_t *)compptr->dct_table, x, &ac);
  idct_16<CONST_BITS - PASS1_BITS>(x, sll<CONST_BITS>(x[0]) + splat(1 << (CONST_BITS - PASS1_BITS - 1)), ws);
  for (int half = 0; half < 2; half++) {
    lanes8 *rows = ws + half * 8;
    transpose8(rows);
    lanes8 r[16];
    idct_16<CONST_BITS + PASS1_BITS + 3>(rows, sll<CONST_BITS>(rows[0] + splat(16)), r);
    for (int i = 0; i < 16; i++) r[i] = range_wrap(r[i]);
    store_rows(r, output_buf + half * 8, output_col);
    store_rows(r + 8, output_buf + half * 8, output_col + 8);
  }
}

/* 16 x 8 samples (the chroma of 4:2:2): the accurate kernel's columns, then 16-point rows. */
[[maybe_unused]] void idct_16x8(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block,
                                JSAMPARRAY output_buf, JDIMENSION output_col) {
  lanes8 ws[8], r[16];
  if (islow_columns(coef_block, (const int32_t *)compptr->dct_table, ws)) {
    fill_dc_alone(ws[0], output_buf, output_col, 16);
    return;
  }
  transpose8(ws);
  idct_16<CONST_BITS + PASS1_BITS + 3>(ws, sll<CONST_BITS>(ws[0] + splat(16)), r);
  for (int i = 0; i < 16; i++) r[i] = range_wrap(r[i]);
  store_rows(r, output_buf, output_col);
  store_rows(r + 8, output_buf, output_col + 8);
}

/* Eight rows of eight samples from start_col, transposed: lane y of x[i] is sample i of row y. */
inline void load_columns(JSAMPARRAY sample_data, JDIMENSION start_col, lanes8 x[8]) {
  for (int y = 0; y < 8; y++) x[y] = load_u8(sample_data[y] + start_col);
  transpose8(x);
}

/* The accurate forward 8-point step (see fdct_kernels.cpp), results x 8192, not descaled. */
inline void fdct_8(const lanes8 x[8], lanes8 acc[8]) {
  lanes8 t0 = x[0] + x[7], t1 = x[1] + x[6], t2 = x[2] + x[5], t3 = x[3] + x[4];
  lanes8 p10 = t0 + t3, p12 = t0 - t3, p11 = t1 + t2, p13 = t1 - t2;
  lanes8 d0 = x[0] - x[7], d1 = x[1] - x[6], d2 = x[2] - x[5], d3 = x[3] - x[4];
  acc[0] = sll<13>(p10 + p11);
  acc[4] = sll<13>(p10 - p11);
  lanes8 z1 = mulc(p12 + p13, 4433);
  acc[2] = z1 + mulc(p12, 6270);
  acc[6] = z1 - mulc(p13, 15137);
  lanes8 q10 = d0 + d3, q11 = d1 + d2, q12 = d0 + d2, q13 = d1 + d3;
  z1 = mulc(q12 + q13, 9633);
  q12 = z1 - mulc(q12, 3196);
  q13 = z1 - mulc(q13, 16069);
  q10 = mulc(q10, -7373);
  q11 = mulc(q11, -20995);
  acc[1] = mulc(d0, 12299) + q10 + q12;
  acc[3] = mulc(d1, 25172) + q11 + q13;
  acc[5] = mulc(d2, 16819) + q11 + q12;
  acc[7] = mulc(d3, 2446) + q10 + q13;
}

template <int N> inline lanes8 descale(lanes8 v) { return sra<N>(v + splat(1 << (N - 1))); }

void fdct_islow(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  lanes8 x[8], acc[8];
  load_columns(sample_data, start_col, x);
  for (int i = 0; i < 8; i++) x[i] = x[i] - splat(CENTERJSAMPLE);
  fdct_8(x, acc);
  for (int u = 0; u < 8; u++) x[u] = descale<CONST_BITS - PASS1_BITS>(acc[u]);
  transpose8(x);
  fdct_8(x, acc);
  for (int v = 0; v < 8; v++) store_s32(data + v * 8, descale<CONST_BITS + PASS1_BITS>(acc[v]));
}

/* The fast forward factorisation (see fdct_kernels.cpp); `center` comes off the DC output. */
inline void aan_forward(const lanes8 x[8], lanes8 out[8], int32_t center) {
  lanes8 t0 = x[0] + x[7], t7 = x[0] - x[7], t1 = x[1] + x[6], t6 = x[1] - x[6];
  lanes8 t2 = x[2] + x[5], t5 = x[2] - x[5], t3 = x[3] + x[4], t4 = x[3] - x[4];
  lanes8 p10 = t0 + t3, p13 = t0 - t3, p11 = t1 + t2, p12 = t1 - t2;
  out[0] = p10 + p11 - splat(center);
  out[4] = p10 - p11;
  lanes8 z1 = aan_mul(p12 + p13, 181);
  out[2] = p13 + z1;
  out[6] = p13 - z1;
  lanes8 q10 = t4 + t5, q11 = t5 + t6, q12 = t6 + t7;
  lanes8 z5 = aan_mul(q10 - q12, 98);
  lanes8 z2 = aan_mul(q10, 139) + z5, z4 = aan_mul(q12, 334) + z5, z3 = aan_mul(q11, 181);
  lanes8 z11 = t7 + z3, z13 = t7 - z3;
  out[5] = z13 + z2;
  out[3] = z13 - z2;
  out[1] = z11 + z4;
  out[7] = z11 - z4;
}

void fdct_ifast(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  lanes8 x[8], out[8];
  load_columns(sample_data, start_col, x);
  aan_forward(x, out, 8 * CENTERJSAMPLE);
  transpose8(out);
  aan_forward(out, x, 0);
  for (int v = 0; v < 8; v++) store_s32(data + v * 8, x[v]);
}

/* The 16-point forward pass by its cosine matrix, mirrored samples folded first. */
inline void fdct_16(const lanes8 x[16], lanes8 acc[8]) {
  lanes8 sum[8], dif[8];
  for (int i = 0; i < 8; i++) {
    sum[i] = x[i] + x[15 - i];
    dif[i] = x[i] - x[15 - i];
  }
  for (int u = 0; u < 8; u++) {
    const lanes8 *in = u % 2 == 0 ? sum : dif;
    lanes8 s = splat(0);
    for (int i = 0; i < 8; i++) s = s + mulc(in[i], fdct_cos_16_1_1[i][u]);
    acc[u] = s;
  }
}

void fdct_16x16(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  lanes8 ws[16];  // pass-1 results: lane y of ws[8 h + u] is coefficient u of row 8 h + y
  for (int h = 0; h < 2; h++) {
    lanes8 x[16], acc[8];
    load_columns(sample_data + h * 8, start_col, x);
    load_columns(sample_data + h * 8, start_col + 8, x + 8);
    for (int i = 0; i < 16; i++) x[i] = x[i] - splat(CENTERJSAMPLE);
    fdct_16(x, acc);
    for (int u = 0; u < 8; u++) ws[h * 8 + u] = descale<CONST_BITS - PASS1_BITS>(acc[u]);
    transpose8(ws + h * 8);  // now lane u of ws[8 h + y] is coefficient u of row 8 h + y
  }
  lanes8 acc[8];
  fdct_16(ws, acc);
  for (int v = 0; v < 8; v++) store_s32(data + v * 8, descale<CONST_BITS + PASS1_BITS + 2>(acc[v]));
}

void quantize(const int32_t *workspace, const brisa_divisors *divisors, JCOEFPTR out) {
  for (int i = 0; i < DCTSIZE2; i += 8) {
    lanes8 t = load_s32(workspace + i);
    lanes8 sign = sra<31>(t);
    lanes8 n = ((t ^ sign) - sign) + load_s32(divisors->half + i);
    lanes8 q = divide(n, divisors->recip + i, divisors->shift + i);
    store_s16_wrapped(out + i, (q ^ sign) - sign);
  }
}

/* The JFIF equations in 16-bit fixed point (see the portable rows in kernels.cpp). */
void ycc_rgb(const JSAMPLE *y, const JSAMPLE *cb, const JSAMPLE *cr, JSAMPROW out, JDIMENSION n) {
  JDIMENSION col = 0;
  for (; col + 8 <= n; col += 8, out += 24) {
    lanes8 luma = load_u8(y + col);
    lanes8 b = load_u8(cb + col) - splat(CENTERJSAMPLE), r = load_u8(cr + col) - splat(CENTERJSAMPLE);
    lanes8 half = splat(1 << 15);
    lanes8 red = luma + sra<16>(mulc(r, 91881) + half);
    lanes8 green = luma + sra<16>(mulc(b, -22554) + half + mulc(r, -46802));
    lanes8 blue = luma + sra<16>(mulc(b, 116130) + half);
    store_rgb(out, red, green, blue);
  }
  brisa_ycc_rgb_portable(y + col, cb + col, cr + col, out, n - col);
}

void rgb_ycc(const JSAMPLE *in, JSAMPROW y, JSAMPROW cb, JSAMPROW cr, JDIMENSION n) {
  JDIMENSION col = 0;
  const lanes8 chroma_offset = splat((CENTERJSAMPLE << 16) + (1 << 15) - 1);
  for (; col + 8 <= n; col += 8, in += 24) {
    lanes8 r, g, b;
    load_rgb(in, &r, &g, &b);
    store_u8_saturated(y + col, sra<16>(mulc(r, 19595) + mulc(g, 38470) + mulc(b, 7471) + splat(1 << 15)));
    store_u8_saturated(cb + col, sra<16>(mulc(r, -11059) + mulc(g, -21709) + sll<15>(b) + chroma_offset));
    store_u8_saturated(cr + col, sra<16>(sll<15>(r) + mulc(g, -27439) + mulc(b, -5329) + chroma_offset));
  }
  brisa_rgb_ycc_portable(in, y + col, cb + col, cr + col, n - col);
}

/* Output pairs alternate their rounding bias; eight outputs per step keep the pattern in place. */
void h2v1_downsample(const JSAMPLE *in0, const JSAMPLE *, JSAMPROW out, JDIMENSION n) {
  JDIMENSION col = 0;
  const lanes8 bias = bias_pattern(0, 1);
  for (; col + 8 <= n; col += 8) {
    lanes8 even, odd;
    load_pairs(in0 + 2 * col, &even, &odd);
    store_u8_saturated(out + col, sra<1>(even + odd + bias));
  }
  brisa_h2v1_downsample_portable(in0 + 2 * col, nullptr, out + col, n - col);
}

void h2v2_downsample(const JSAMPLE *in0, const JSAMPLE *in1, JSAMPROW out, JDIMENSION n) {
  JDIMENSION col = 0;
  const lanes8 bias = bias_pattern(1, 2);
  for (; col + 8 <= n; col += 8) {
    lanes8 e0, o0, e1, o1;
    load_pairs(in0 + 2 * col, &e0, &o0);
    load_pairs(in1 + 2 * col, &e1, &o1);
    store_u8_saturated(out + col, sra<2>(e0 + o0 + e1 + o1 + bias));
  }
  brisa_h2v2_downsample_portable(in0 + 2 * col, in1 + 2 * col, out + col, n - col);
}

/* |c| as 16 bits (-32768 gives 32768, as the portable int does), taken once; then for each point
 * transform the magnitudes shifted right, one byte per coefficient packed and its sign bits taken: 32
 * coefficients at a time on AVX2, 16 on SSE2. */
#ifdef __AVX2__
inline uint64_t sign_bits(__m256i a, __m256i b) {
  // The pack interleaves the halves of a and b; the permutation restores their order.
  return (uint32_t)_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8));
}

inline void magnitude_planes(const JCOEF *block, int first, int last, uint64_t *nonzero, uint64_t *odd) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i mag[4];
  for (int i = 0; i < 4; i++) mag[i] = _mm256_abs_epi16(_mm256_loadu_si256((const __m256i *)(block + 16 * i)));
  for (int Al = first; Al <= last; Al++) {
    const __m128i shift = _mm_cvtsi32_si128(Al);
    uint64_t nz = 0, o = 0;
    for (int i = 0; i < 4; i += 2) {
      __m256i a = _mm256_srl_epi16(mag[i], shift), b = _mm256_srl_epi16(mag[i + 1], shift);
      nz |= (~sign_bits(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero)) & 0xFFFFFFFFu) << (16 * i);
      o |= sign_bits(_mm256_slli_epi16(a, 15), _mm256_slli_epi16(b, 15)) << (16 * i);
    }
    nonzero[Al - first] = nz;
    odd[Al - first] = o;
  }
}
#else
inline uint64_t sign_bits(__m128i a, __m128i b) { return (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(a, b)); }

inline void magnitude_planes(const JCOEF *block, int first, int last, uint64_t *nonzero, uint64_t *odd) {
  const __m128i zero = _mm_setzero_si128();
  __m128i mag[8];
  for (int i = 0; i < 8; i++) {
    __m128i c = _mm_loadu_si128((const __m128i *)(block + 8 * i));
    mag[i] = _mm_max_epi16(c, _mm_sub_epi16(zero, c));
  }
  for (int Al = first; Al <= last; Al++) {
    const __m128i shift = _mm_cvtsi32_si128(Al);
    uint64_t nz = 0, o = 0;
    for (int i = 0; i < 8; i += 2) {
      __m128i a = _mm_srl_epi16(mag[i], shift), b = _mm_srl_epi16(mag[i + 1], shift);
      nz |= (~sign_bits(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)) & 0xFFFFu) << (8 * i);
      o |= sign_bits(_mm_slli_epi16(a, 15), _mm_slli_epi16(b, 15)) << (8 * i);
    }
    nonzero[Al - first] = nz;
    odd[Al - first] = o;
  }
}
#endif

}  // namespace

/* A set may bring wider forms of its own of the 16 x 16 and 16 x 8 inverse transforms and the colour
 * conversion. */
#define BRISA_VECTOR_KERNEL_SET(name, idct_16x16_block, idct_16x8_block, ycc_rgb_row)                              \
  {                                                                                                                \
    name, idct_islow, idct_ifast, idct_16x16_block, idct_16x8_block, fdct_islow, fdct_ifast, fdct_16x16, quantize, \
        ycc_rgb_row, rgb_ycc, h2v1_downsample, h2v2_downsample, magnitude_planes                                   \
  }

#endif
