// The encoder's per-bin loops eight values at a time. Rounding down, the clamp, the table lookup and the
// product are each exact or correctly rounded, so every lane gives the portable value.
#include <immintrin.h>

#include <algorithm>

#include "../encode_kernels.h"
#include "../floor1_table.h"
#include "../psy.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

using lossycodec::encode_portable_kernels;

AVX2 void nearest(const float *in, float *out, int n) {
  const __m256 half = _mm256_set1_ps(.5f);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_floor_ps(_mm256_add_ps(_mm256_loadu_ps(in + i), half)));
  encode_portable_kernels.nearest(in + i, out + i, n - i);
}

AVX2 void remove_floor(const float *mdct, const int32_t *codedflr, float *residue, int n) {
  const float *table = lossycodec::FLOOR1_fromdB_INV_LOOKUP.v;
  const __m256i lo = _mm256_setzero_si256(), hi = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i post = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(codedflr + i));
    const __m256 inv = _mm256_i32gather_ps(table, _mm256_min_epi32(_mm256_max_epi32(post, lo), hi), 4);
    _mm256_storeu_ps(residue + i, _mm256_mul_ps(_mm256_loadu_ps(mdct + i), inv));
  }
  encode_portable_kernels.remove_floor(mdct + i, codedflr + i, residue + i, n - i);
}

// Eight values at a time, each value's slot counted as the thresholds it is not below, one threshold per
// step: as they do not descend, that count is the slot the portable walk finds. Past this many
// thresholds the portable walk is quicker.
constexpr int kVectorThresholds = 24;
// Values whose slots are counted before their entries are put together.
constexpr int kBatch = 256;

// The entries of `batch` vectors of D quantised values, for the common dimensions with the loop unrolled.
template <int D> void combine(const int32_t *quant, int quantvals, int batch, int32_t *index) {
  for (int i = 0; i < batch; i++, quant += D) {
    int entry = 0;
    for (int o = D - 1; o >= 0; o--) entry = entry * quantvals + quant[o];
    index[i] = entry;
  }
}

AVX2 void threshold_indexes(const vorbis_encode_aux_threshmatch *tt, float inv_step, const float *vec, int vectors,
                            int dim, int32_t *index) {
  const int count = tt->threshvals - 1;
  if (count > kVectorThresholds || dim > kBatch) {
    encode_portable_kernels.threshold_indexes(tt, inv_step, vec, vectors, dim, index);
    return;
  }
  const float *t = tt->quantthresh;
  const int per_batch = kBatch / dim;
  int32_t quant[kBatch];
  for (int first = 0; first < vectors; first += per_batch) {
    const int batch = std::min(per_batch, vectors - first);
    const float *v = vec + static_cast<size_t>(first) * dim;
    const int values = batch * dim;
    int j = 0;
    for (; j + 8 <= values; j += 8) {
      const __m256 x = _mm256_loadu_ps(v + j);
      __m256i s = _mm256_setzero_si256();
      // !(x < t) is all ones (minus one), also for a NaN value, as in the portable walk.
      for (int k = 0; k < count; k++)
        s = _mm256_sub_epi32(s, _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_broadcast_ss(t + k), _CMP_NLT_UQ)));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(quant + j), _mm256_i32gather_epi32(tt->quantmap, s, 4));
    }
    for (; j < values; j++) {
      int s = 0;
      for (int k = 0; k < count; k++) s += !(v[j] < t[k]);
      quant[j] = tt->quantmap[s];
    }
    switch (dim) {
      case 1: combine<1>(quant, tt->quantvals, batch, index + first); break;
      case 2: combine<2>(quant, tt->quantvals, batch, index + first); break;
      case 4: combine<4>(quant, tt->quantvals, batch, index + first); break;
      case 8: combine<8>(quant, tt->quantvals, batch, index + first); break;
      default:
        for (int i = 0; i < batch; i++) {
          int entry = 0;
          for (int o = dim - 1; o >= 0; o--) entry = entry * tt->quantvals + quant[i * dim + o];
          index[first + i] = entry;
        }
    }
  }
}

AVX2 __m256 select(__m256 mask, __m256 if_set, __m256 if_clear) { return _mm256_blendv_ps(if_clear, if_set, mask); }

AVX2 __m256 absolute(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.f), v); }

AVX2 void couple_points(const float *rM, const float *rA, float *qM, float *qA, const float *premag,
                        const int32_t *floorM, const int32_t *floorA, int n, int post_from, float pre, float post,
                        float *zero_energy) {
  const __m256 vpre = _mm256_set1_ps(pre), vpost = _mm256_set1_ps(post), zero = _mm256_setzero_ps();
  const __m256 sign = _mm256_set1_ps(-0.f), half = _mm256_set1_ps(.5f), one = _mm256_set1_ps(1.f);
  const __m256 near_double = _mm256_set1_ps(1.9999f), two = _mm256_set1_ps(2.f);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 A = _mm256_loadu_ps(rM + k), B = _mm256_loadu_ps(rA + k);
    const __m256 aA = absolute(A), aB = absolute(B);
    const __m256 from_post = _mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_set1_epi32(k), step), _mm256_set1_epi32(post_from - 1)));
    const __m256 below_post = _mm256_and_ps(_mm256_cmp_ps(aA, vpost, _CMP_LT_OQ), _mm256_cmp_ps(aB, vpost, _CMP_LT_OQ));
    const __m256 below_pre = _mm256_and_ps(_mm256_cmp_ps(aA, vpre, _CMP_LT_OQ), _mm256_cmp_ps(aB, vpre, _CMP_LT_OQ));
    const __m256 precomputed = _mm256_or_ps(_mm256_and_ps(from_post, below_post), below_pre);

    // The precomputed point: the magnitude scaled by how close the floors are, over the louder one.
    const __m256i fM = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(floorM + k));
    const __m256i fA = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(floorA + k));
    const __m256i closeness = _mm256_max_epi32(
        _mm256_sub_epi32(_mm256_set1_epi32(31), _mm256_abs_epi32(_mm256_sub_epi32(fM, fA))), _mm256_setzero_si256());
    const __m256 scale = _mm256_add_ps(_mm256_i32gather_ps(lossycodec::hypot_lookup, closeness, 4), one);
    const __m256i louder = _mm256_min_epi32(_mm256_max_epi32(_mm256_max_epi32(fM, fA), _mm256_setzero_si256()),
                                            _mm256_set1_epi32(255));
    const __m256 inv = _mm256_i32gather_ps(lossycodec::FLOOR1_fromdB_INV_LOOKUP.v, louder, 4);
    const __m256 pm = _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(premag + k), scale), inv);
    const __m256 rounds_to_zero = _mm256_cmp_ps(_mm256_floor_ps(_mm256_add_ps(pm, half)), zero, _CMP_EQ_OQ);
    _mm256_storeu_ps(zero_energy + k, _mm256_and_ps(_mm256_and_ps(precomputed, rounds_to_zero), _mm256_mul_ps(pm, pm)));

    // The lossless point, each selection as the portable code makes it.
    const __m256 qa = _mm256_loadu_ps(qM + k), qb = _mm256_loadu_ps(qA + k);
    const __m256 aqa = absolute(qa), aqb = absolute(qb);
    const __m256 gt = _mm256_cmp_ps(aqa, aqb, _CMP_GT_OQ), lt = _mm256_cmp_ps(aqa, aqb, _CMP_LT_OQ);
    const __m256 a_wins = _mm256_or_ps(gt, _mm256_andnot_ps(_mm256_or_ps(gt, lt), _mm256_cmp_ps(aA, aB, _CMP_GE_OQ)));
    const __m256 tested = select(a_wins, qa, qb);
    __m256 newB = select(_mm256_cmp_ps(tested, zero, _CMP_GT_OQ), _mm256_sub_ps(qa, qb), _mm256_sub_ps(qb, qa));
    __m256 newA = tested;
    const __m256 anewA = absolute(newA);
    const __m256 flip = _mm256_cmp_ps(newB, _mm256_mul_ps(anewA, near_double), _CMP_GT_OQ);
    newB = select(flip, _mm256_mul_ps(_mm256_xor_ps(anewA, sign), two), newB);
    newA = select(flip, _mm256_xor_ps(newA, sign), newA);

    _mm256_storeu_ps(qM + k, select(precomputed, pm, newA));
    _mm256_storeu_ps(qA + k, select(precomputed, zero, newB));
  }
  encode_portable_kernels.couple_points(rM + k, rA + k, qM + k, qA + k, premag + k, floorM + k, floorA + k, n - k,
                                        post_from - k, pre, post, zero_energy + k);
}

// A running sum over each lane's window.
AVX2 __m256 window(const float *sum, __m256i lo, __m256i hi) {
  return _mm256_sub_ps(_mm256_i32gather_ps(sum, hi, 4), _mm256_i32gather_ps(sum, lo, 4));
}

AVX2 void noise_fit(const lossycodec::noise_sums &s, const int32_t *b, int from, int to, float offset, float *noise) {
  const __m256 zero = _mm256_setzero_ps(), off = _mm256_set1_ps(offset);
  const __m256i low16 = _mm256_set1_epi32(0xffff);
  int i = from;
  for (; i + 8 <= to; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
    const __m256i lo = _mm256_srai_epi32(w, 16), hi = _mm256_and_si256(w, low16);
    const __m256 tN = window(s.N, lo, hi), tX = window(s.X, lo, hi), tXX = window(s.XX, lo, hi);
    const __m256 tY = window(s.Y, lo, hi), tXY = window(s.XY, lo, hi);
    const __m256 A = _mm256_sub_ps(_mm256_mul_ps(tY, tXX), _mm256_mul_ps(tX, tXY));
    const __m256 B = _mm256_sub_ps(_mm256_mul_ps(tN, tXY), _mm256_mul_ps(tX, tY));
    const __m256 D = _mm256_sub_ps(_mm256_mul_ps(tN, tXX), _mm256_mul_ps(tX, tX));
    const __m256 x = _mm256_cvtepi32_ps(
        _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    // max(v, 0) keeps v unless v < 0, as _mm256_max_ps(0, v) does.
    const __m256 fit = _mm256_div_ps(_mm256_add_ps(A, _mm256_mul_ps(x, B)), D);
    _mm256_storeu_ps(noise + i, _mm256_sub_ps(_mm256_max_ps(zero, fit), off));
  }
  encode_portable_kernels.noise_fit(s, b, i, to, offset, noise);
}

// Both attenuations worked out and one chosen per lane. std::min(x, m) keeps x unless m < x, as
// _mm256_min_ps(m, x) does; std::max(v, t) keeps v unless v < t, as _mm256_max_ps(t, v) does.
AVX2 void mask_and_attenuate(const float *noise, const float *offset, const float *tone, float toneatt, float maxsupp,
                             float cx, const float *logmdct, float *logmask, float *mdct, int n) {
  const __m256 vmax = _mm256_set1_ps(maxsupp), vatt = _mm256_set1_ps(toneatt), vcx = _mm256_set1_ps(cx);
  const __m256 coeff = _mm256_set1_ps(-17.2f), one = _mm256_set1_ps(1.f), zero = _mm256_setzero_ps();
  const __m256 steep_rate = _mm256_set1_ps(.005f), gentle_rate = _mm256_set1_ps(.0003f);
  const __m256 least = _mm256_set1_ps(.0001f);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 val = _mm256_min_ps(vmax, _mm256_add_ps(_mm256_loadu_ps(noise + i), _mm256_loadu_ps(offset + i)));
    _mm256_storeu_ps(logmask + i, _mm256_max_ps(_mm256_add_ps(_mm256_loadu_ps(tone + i), vatt), val));
    const __m256 over = _mm256_sub_ps(val, _mm256_loadu_ps(logmdct + i));
    const __m256 above = _mm256_sub_ps(over, coeff);
    const __m256 steep = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(above, steep_rate), vcx));
    const __m256 gentle = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(above, gentle_rate), vcx));
    const __m256 steep_floored = select(_mm256_cmp_ps(steep, zero, _CMP_LT_OQ), least, steep);
    const __m256 de = select(_mm256_cmp_ps(over, coeff, _CMP_GT_OQ), steep_floored, gentle);
    _mm256_storeu_ps(mdct + i, _mm256_mul_ps(_mm256_loadu_ps(mdct + i), de));
  }
  encode_portable_kernels.mask_and_attenuate(noise + i, offset + i, tone + i, toneatt, maxsupp, cx, logmdct + i,
                                             logmask + i, mdct + i, n - i);
}

// All ones in the lanes below count.
AVX2 __m256i lanes_below(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// max(v, r) keeps r unless v > r, as std::max(r, v) does.
// Each case of the portable hypotenuses in every lane, chosen by the same comparisons; the squares, the
// sums and the square roots are correctly rounded, so every lane gives the portable value.
AVX2 void couple_magnitudes(const float *m, const float *a, float *out, int n, int dipole_end) {
  const __m256 zero = _mm256_setzero_ps(), sign = _mm256_set1_ps(-0.f);
  const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  struct lanes {
    __m256 aa, bb, a_positive, b_positive, b_negative, a_above_minus_b, minus_a_above_b;
  };
  auto load = [&](int j) AVX2 {
    const __m256 A = _mm256_loadu_ps(m + j), B = _mm256_loadu_ps(a + j);
    return lanes{_mm256_mul_ps(A, A),
                 _mm256_mul_ps(B, B),
                 _mm256_cmp_ps(A, zero, _CMP_GT_OQ),
                 _mm256_cmp_ps(B, zero, _CMP_GT_OQ),
                 _mm256_cmp_ps(B, zero, _CMP_LT_OQ),
                 _mm256_cmp_ps(A, _mm256_xor_ps(B, sign), _CMP_GT_OQ),
                 _mm256_cmp_ps(_mm256_xor_ps(A, sign), B, _CMP_GT_OQ)};
  };
  int j = 0;
  for (; j + 8 <= dipole_end; j += 8) {
    const lanes l = load(j);
    const __m256 same = select(l.a_positive, l.b_positive, l.b_negative);
    const __m256 a_larger = select(l.a_positive, l.a_above_minus_b, l.minus_a_above_b);
    const __m256 squares = select(same, _mm256_add_ps(l.aa, l.bb),
                                  select(a_larger, _mm256_sub_ps(l.aa, l.bb), _mm256_sub_ps(l.bb, l.aa)));
    const __m256 negative = select(same, _mm256_xor_ps(l.a_positive, all), _mm256_xor_ps(l.a_positive, a_larger));
    _mm256_storeu_ps(out + j, _mm256_xor_ps(_mm256_sqrt_ps(squares), _mm256_and_ps(negative, sign)));
  }
  encode_portable_kernels.couple_magnitudes(m + j, a + j, out + j, dipole_end - j, dipole_end - j);
  for (j = dipole_end; j + 8 <= n; j += 8) {
    const lanes l = load(j);
    const __m256 negative = select(l.a_positive, _mm256_xor_ps(_mm256_or_ps(l.b_positive, l.a_above_minus_b), all),
                                   _mm256_or_ps(l.b_negative, l.minus_a_above_b));
    _mm256_storeu_ps(out + j, _mm256_xor_ps(_mm256_sqrt_ps(_mm256_add_ps(l.aa, l.bb)), _mm256_and_ps(negative, sign)));
  }
  encode_portable_kernels.couple_magnitudes(m + j, a + j, out + j, n - j, 0);
}

AVX2 void spread(float *row, const float *curve, float amp, int n) {
  const __m256 a = _mm256_set1_ps(amp);
  int k = 0;
  for (; k + 8 <= n; k += 8)
    _mm256_storeu_ps(row + k, _mm256_max_ps(_mm256_add_ps(a, _mm256_loadu_ps(curve + k)), _mm256_loadu_ps(row + k)));
  // Most curves end within a few seeds of a multiple of eight: the rest in one masked step.
  if (k < n) {
    const __m256i lanes = lanes_below(n - k);
    const __m256 sum = _mm256_add_ps(a, _mm256_maskload_ps(curve + k, lanes));
    _mm256_maskstore_ps(row + k, lanes, _mm256_max_ps(sum, _mm256_maskload_ps(row + k, lanes)));
  }
}

// max(v, m) keeps m for a NaN v, as std::max(m, v) does; the lanes' maxima are never NaN, so their order
// does not matter.
AVX2 float abs_max(const float *v, int n) {
  __m256 m = _mm256_setzero_ps();
  int i = 0;
  for (; i + 8 <= n; i += 8) m = _mm256_max_ps(absolute(_mm256_loadu_ps(v + i)), m);
  __m128 h = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
  h = _mm_max_ps(h, _mm_movehl_ps(h, h));
  h = _mm_max_ss(h, _mm_shuffle_ps(h, h, 1));
  return std::max(_mm_cvtss_f32(h), encode_portable_kernels.abs_max(v + i, n - i));
}

}  // namespace

const lossycodec::encode_kernel_set lossycodec::encode_avx2_kernels = {
    "avx2", nearest, remove_floor, threshold_indexes, couple_points, noise_fit, mask_and_attenuate, couple_magnitudes,
    spread, abs_max};
