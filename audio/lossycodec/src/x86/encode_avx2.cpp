// The encoder's per-bin loops eight values at a time. Rounding down, the clamp, the table lookup and the
// product are each exact or correctly rounded, so every lane gives the portable value.
#include <immintrin.h>

#include <algorithm>

#include "../encode_kernels.h"
#include "../floor1_table.h"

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

}  // namespace

const lossycodec::encode_kernel_set lossycodec::encode_avx2_kernels = {"avx2", nearest, remove_floor,
                                                                       threshold_indexes};
