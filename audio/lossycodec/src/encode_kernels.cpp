// The portable forms of the encoder's per-bin loops, and the choice of the set in use.
#include "encode_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "floor1_table.h"
#include "psy.h"
#include "suite/cpu.h"

namespace {

using lossycodec::encode_kernel_set;

void nearest(const float *in, float *out, int n) {
  for (int i = 0; i < n; i++) out[i] = std::floor(in[i] + .5f);
}

void remove_floor(const float *mdct, const int32_t *codedflr, float *residue, int n) {
  for (int i = 0; i < n; i++)
    residue[i] = mdct[i] * lossycodec::FLOOR1_fromdB_INV_LOOKUP.v[std::clamp(codedflr[i], 0, 255)];
}

// The count of thresholds at or below v, as std::upper_bound gives it over thresholds that never descend:
// a guess from the spacing, then walked to where the comparison changes (NaN compares below nothing, so
// it walks to the top, as upper_bound takes it).
int ascending_slot(const float *thresh, int count, float inv_step, float v) {
  const float r = (v - thresh[0]) * inv_step;
  int slot = !(r >= 0.f) ? 0 : r >= static_cast<float>(count) ? count : static_cast<int>(r) + 1;
  while (slot > 0 && v < thresh[slot - 1]) slot--;
  while (slot < count && !(v < thresh[slot])) slot++;
  return slot;
}

void threshold_indexes(const vorbis_encode_aux_threshmatch *tt, float inv_step, const float *vec, int vectors, int dim,
                       int32_t *index) {
  const int count = tt->threshvals - 1;
  for (int v = 0; v < vectors; v++, vec += dim) {
    int entry = 0;
    for (int o = dim - 1; o >= 0; o--)
      entry = entry * tt->quantvals + tt->quantmap[ascending_slot(tt->quantthresh, count, inv_step, vec[o])];
    index[v] = entry;
  }
}

void precomputed_couple_point(float premag, int floorA, int floorB, float *mag, float *ang) {
  const int test = std::abs(floorA - floorB);
  const float scale = lossycodec::hypot_lookup[std::max(31 - test, 0)] + 1.f;
  *mag = premag * scale * lossycodec::FLOOR1_fromdB_INV_LOOKUP.v[std::clamp(std::max(floorA, floorB), 0, 255)];
  *ang = 0.f;
}

// Lossless square-polar coupling of two quantised values; mapping 0's inverse gives them back exactly.
void couple_lossless(float A, float B, float *qA, float *qB) {
  int test1 = (std::fabs(*qA) > std::fabs(*qB)) - (std::fabs(*qA) < std::fabs(*qB));
  if (!test1) test1 = std::fabs(A) >= std::fabs(B) ? 1 : -1;
  if (test1 == 1) {
    *qB = *qA > 0.f ? *qA - *qB : *qB - *qA;
  } else {
    const float temp = *qB;
    *qB = *qB > 0.f ? *qA - *qB : *qB - *qA;
    *qA = temp;
  }
  if (*qB > std::fabs(*qA) * 1.9999f) {
    *qB = -std::fabs(*qA) * 2.f;
    *qA = -*qA;
  }
}

void couple_points(const float *rM, const float *rA, float *qM, float *qA, const float *premag, const int32_t *floorM,
                   const int32_t *floorA, int n, int post_from, float pre, float post, float *zero_energy) {
  for (int k = 0; k < n; k++) {
    zero_energy[k] = 0.f;
    const float aM = std::fabs(rM[k]), aA = std::fabs(rA[k]);
    if ((k >= post_from && aM < post && aA < post) || (aM < pre && aA < pre)) {
      precomputed_couple_point(premag[k], floorM[k], floorA[k], qM + k, qA + k);
      if (std::floor(qM[k] + .5f) == 0.f) zero_energy[k] = qM[k] * qM[k];
    } else {
      couple_lossless(rM[k], rA[k], qM + k, qA + k);
    }
  }
}

// The hypotenuses take their case without a branch, as the signs of the two channels change from bin to
// bin past any prediction; each case keeps its own expression, and so its rounding.
float dipole_hypot(float a, float b) {
  const bool a_positive = a > 0.f;
  const bool same = a_positive ? b > 0.f : b < 0.f;
  const bool a_larger = a_positive ? a > -b : -a > b;
  const float sum = a * a + b * b, a_diff = a * a - b * b, b_diff = b * b - a * a;
  const float root = std::sqrt(same ? sum : a_larger ? a_diff : b_diff);
  const bool negative = same ? !a_positive : a_positive != a_larger;
  return negative ? -root : root;
}

float round_hypot(float a, float b) {
  const float h = std::sqrt(a * a + b * b);
  const bool a_positive = a > 0.f;
  const bool negative = a_positive ? !((b > 0.f) | (a > -b)) : (b < 0.f) | (-a > b);
  return negative ? -h : h;
}

void couple_magnitudes(const float *m, const float *a, float *out, int n, int dipole_end) {
  for (int j = 0; j < dipole_end; j++) out[j] = dipole_hypot(m[j], a[j]);
  for (int j = dipole_end; j < n; j++) out[j] = round_hypot(m[j], a[j]);
}

void noise_fit(const lossycodec::noise_sums &s, const int32_t *b, int from, int to, float offset, float *noise) {
  for (int i = from; i < to; i++) {
    const int lo = b[i] >> 16, hi = b[i] & 0xffff;
    const float tN = s.N[hi] - s.N[lo], tX = s.X[hi] - s.X[lo], tXX = s.XX[hi] - s.XX[lo];
    const float tY = s.Y[hi] - s.Y[lo], tXY = s.XY[hi] - s.XY[lo];
    const float A = tY * tXX - tX * tXY, B = tN * tXY - tX * tY, D = tN * tXX - tX * tX;
    noise[i] = std::max((A + static_cast<float>(i) * B) / D, 0.f) - offset;
  }
}

void mask_and_attenuate(const float *noise, const float *offset, const float *tone, float toneatt, float maxsupp,
                        float cx, const float *logmdct, float *logmask, float *mdct, int n) {
  for (int i = 0; i < n; i++) {
    float val = std::min(noise[i] + offset[i], maxsupp);
    logmask[i] = std::max(val, tone[i] + toneatt);
    constexpr float kCoeff = -17.2f;
    val = val - logmdct[i];
    float de;
    if (val > kCoeff) {
      de = 1.f - (val - kCoeff) * .005f * cx;
      if (de < 0.f) de = .0001f;
    } else {
      de = 1.f - (val - kCoeff) * .0003f * cx;
    }
    mdct[i] *= de;
  }
}

void spread(float *row, const float *curve, float amp, int n) {
  for (int k = 0; k < n; k++) row[k] = std::max(row[k], amp + curve[k]);
}

float abs_max(const float *v, int n) {
  float m = 0.f;
  for (int i = 0; i < n; i++) m = std::max(m, std::fabs(v[i]));
  return m;
}

const encode_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return &lossycodec::encode_avx2_kernels;
#endif
  return &lossycodec::encode_portable_kernels;
}

}  // namespace

const encode_kernel_set lossycodec::encode_portable_kernels = {
    "portable",        nearest, remove_floor, threshold_indexes, couple_points, noise_fit, mask_and_attenuate,
    couple_magnitudes, spread,  abs_max};
const encode_kernel_set *const lossycodec::encode_kernels = choose_kernels();

float lossycodec::couple_threshold(double limit) {
  float t = static_cast<float>(limit);
  if (static_cast<double>(t) < limit) t = std::nextafter(t, std::numeric_limits<float>::infinity());
  return t;
}
