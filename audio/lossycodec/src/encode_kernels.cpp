// The portable forms of the encoder's per-bin loops, and the choice of the set in use.
#include "encode_kernels.h"

#include <algorithm>
#include <cmath>

#include "floor1_table.h"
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

const encode_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return &lossycodec::encode_avx2_kernels;
#endif
  return &lossycodec::encode_portable_kernels;
}

}  // namespace

const encode_kernel_set lossycodec::encode_portable_kernels = {"portable", nearest, remove_floor, threshold_indexes};
const encode_kernel_set *const lossycodec::encode_kernels = choose_kernels();
