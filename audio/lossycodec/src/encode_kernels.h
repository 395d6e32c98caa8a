// The encoder's loops that run over every bin of every candidate packet, in a portable form and vector
// forms that give the same bits.
#pragma once

#include <cstdint>

#include "lossycodec.h"

namespace lossycodec {

// Running sums of weights and weighted values over a block's bins, for the noise mask's line fits.
struct noise_sums {
  const float *N, *X, *XX, *Y, *XY;
};

struct encode_kernel_set {
  const char *name;
  // out[i] = floor(in[i] + 1/2) for i < n.
  void (*nearest)(const float *in, float *out, int n);
  // residue[i] = mdct[i] times the reciprocal of floor value codedflr[i] (clamped to the table), i < n.
  void (*remove_floor)(const float *mdct, const int32_t *codedflr, float *residue, int n);
  // The quantised entries of `vectors` vectors of dim values each (vec holds them one after another),
  // last value most significant: each value's slot is the number of thresholds it is not below. The
  // thresholds must not descend; inv_step is the number of thresholds per unit value, for the portable
  // guess.
  void (*threshold_indexes)(const vorbis_encode_aux_threshmatch *tt, float inv_step, const float *vec, int vectors,
                            int dim, int32_t *index);
  // Square-polar coupling of n bins of one channel pair below the lowpass, in place over the noise-
  // normalised values qM and qA: a bin whose two residues rM and rA are both below `pre` (or, from bin
  // post_from on, below `post`) takes the precomputed magnitude premag over the louder floor (floors in
  // floorM and floorA) and no angle, others are coupled losslessly. zero_energy[k] gets the square of a
  // precomputed magnitude that rounds to zero, else 0. The thresholds are compared as floats: see
  // couple_threshold.
  void (*couple_points)(const float *rM, const float *rA, float *qM, float *qA, const float *premag,
                        const int32_t *floorM, const int32_t *floorA, int n, int post_from, float pre, float post,
                        float *zero_energy);
  // The noise fit at bins [from, to): the weighted line through bin i's window [lo, hi) (b[i] holds lo
  // in its upper and hi in its lower 16 bits, lo not negative, hi below the sums' length), from the running
  // sums N, X, XX, Y and XY, evaluated at i, floored at 0, less offset.
  void (*noise_fit)(const noise_sums &sums, const int32_t *b, int from, int to, float offset, float *noise);
  // The mask of n bins as the larger of the noise mask (noise plus offset, at most maxsupp) and the tone
  // mask (tone plus toneatt), each mdct value attenuated by how far the noise mask lies above its own
  // log value (logmdct), with the rate factor cx.
  void (*mask_and_attenuate)(const float *noise, const float *offset, const float *tone, float toneatt, float maxsupp,
                             float cx, const float *logmdct, float *logmask, float *mdct, int n);
  // The signed magnitudes square-polar coupling starts from, of n bins of one channel pair m and a: below
  // dipole_end (at most n) the dipole form, whose magnitude is a difference of squares where the signs
  // differ, and from there on the hypotenuse with the sign of the louder side.
  void (*couple_magnitudes)(const float *m, const float *a, float *out, int n, int dipole_end);
  // row[k] = max(row[k], amp + curve[k]) for k < n: one tone curve spread over its seeds.
  void (*spread)(float *row, const float *curve, float amp, int n);
  // The largest magnitude of n values, at least 0; NaNs are passed over.
  float (*abs_max)(const float *v, int n);
};

// The float t with |v| < t exactly when |v| < limit, for every float v: the least float not below limit.
float couple_threshold(double limit);

extern const encode_kernel_set encode_portable_kernels;
#if SUITE_X86_SIMD
extern const encode_kernel_set encode_avx2_kernels;
#endif

// The best set this processor runs, chosen once at load time.
extern const encode_kernel_set *const encode_kernels;

}  // namespace lossycodec
