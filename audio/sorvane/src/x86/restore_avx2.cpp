// The LPC restore loops on AVX2 (this unit alone is built for AVX2), four samples a step. The prediction terms of
// samples three or more back from a step's first sample are summed four lanes at once (one broadcast sample times four
// coefficients); the two samples before the step and the ones inside it are added one by one, the newest term last, so
// that the chain from sample to sample stays one multiply, two adds and a shift. Each lane adds the same
// products as the portable loop, in wrapping 32-bit or exact 64-bit arithmetic, so the samples are the
// same bits. Orders 1, 2 and above 12, and the last samples of a block, go to the portable loops. The fixed
// predictors follow at the end.
#include <immintrin.h>

#include "decoder_private.h"

namespace {

using u32 = FLAC__uint32;
using u64 = FLAC__uint64;

constexpr unsigned kMaxOrder = 12;
constexpr unsigned kStep = 4;

// Sums wrap in 32 bits: four 32-bit lanes.
struct Narrow {
  using Acc = u32;
  using Vec = __m128i;
  static Vec zero() { return _mm_setzero_si128(); }
  static Vec coefficients(const FLAC__int32 *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); }
  static Vec add_product(Vec sum, const FLAC__int32 *sample, Vec q) {
    return _mm_add_epi32(sum, _mm_mullo_epi32(_mm_set1_epi32(*sample), q));
  }
  static void lanes(Vec v, Acc out[kStep]) { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v); }
  static Acc mul(FLAC__int32 c, FLAC__int32 d) { return static_cast<u32>(c) * static_cast<u32>(d); }
  static FLAC__int32 restored(FLAC__int32 residual, Acc sum, unsigned shift) {
    return static_cast<FLAC__int32>(static_cast<u32>(residual) +
                                    static_cast<u32>(static_cast<FLAC__int32>(sum) >> shift));
  }
};

// Sums of exact 64-bit products: four 64-bit lanes, each product from the low 32 bits of its lane.
struct Wide {
  using Acc = u64;
  using Vec = __m256i;
  static Vec zero() { return _mm256_setzero_si256(); }
  static Vec coefficients(const FLAC__int32 *q) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
  }
  static Vec add_product(Vec sum, const FLAC__int32 *sample, Vec q) {
    return _mm256_add_epi64(sum, _mm256_mul_epi32(_mm256_set1_epi32(*sample), q));
  }
  static void lanes(Vec v, Acc out[kStep]) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v); }
  static Acc mul(FLAC__int32 c, FLAC__int32 d) { return static_cast<u64>(static_cast<FLAC__int64>(c) * d); }
  static FLAC__int32 restored(FLAC__int32 residual, Acc sum, unsigned shift) {
    return static_cast<FLAC__int32>(static_cast<u32>(residual) +
                                    static_cast<u32>(static_cast<FLAC__int64>(sum) >> shift));
  }
};

// Restores whole steps of four; returns how many samples it did.
template <typename K, unsigned Order> unsigned restore_steps(const FLAC__int32 *residual, unsigned n,
                                                             const FLAC__int32 *q, unsigned shift, FLAC__int32 *data) {
  static_assert(Order >= 3 && Order <= kMaxOrder);
  using Acc = typename K::Acc;
  // Coefficients past the order are zero, so that every lane reads four of them.
  FLAC__int32 c[Order + kStep] = {};
  for (unsigned j = 0; j < Order; ++j) c[j] = q[j];
  typename K::Vec far[Order];
  for (unsigned t = 2; t < Order; ++t) far[t] = K::coefficients(c + t);
  auto term = [&c](unsigned j, FLAC__int32 sample) -> Acc { return j < Order ? K::mul(c[j], sample) : 0; };
  FLAC__int32 back2 = data[-2], back1 = data[-1];
  const unsigned steps = n / kStep * kStep;
  for (unsigned i = 0; i < steps; i += kStep) {
    FLAC__int32 *const s = data + i;
    // Lane k gets coefficient t + k of the sample t + 1 back from the step.
    typename K::Vec v = K::zero();
    for (unsigned t = Order - 1; t >= 2; --t) v = K::add_product(v, s - 1 - static_cast<int>(t), far[t]);
    Acc lane[kStep];
    K::lanes(v, lane);
    const FLAC__int32 s0 = K::restored(residual[i], lane[0] + term(1, back2) + term(0, back1), shift);
    const FLAC__int32 s1 = K::restored(residual[i + 1], lane[1] + term(2, back2) + term(1, back1) + term(0, s0), shift);
    const FLAC__int32 s2 = K::restored(residual[i + 2],
                                       lane[2] + term(3, back2) + term(2, back1) + term(1, s0) + term(0, s1), shift);
    const FLAC__int32 s3 = K::restored(
        residual[i + 3], lane[3] + term(4, back2) + term(3, back1) + term(2, s0) + term(1, s1) + term(0, s2), shift);
    s[0] = s0;
    s[1] = s1;
    s[2] = s2;
    s[3] = s3;
    back2 = s2;
    back1 = s3;
  }
  return steps;
}

template <typename K> unsigned restore_by_order(const FLAC__int32 *r, unsigned n, const FLAC__int32 *q, unsigned order,
                                                unsigned shift, FLAC__int32 *d) {
  switch (order) {
    case 3: return restore_steps<K, 3>(r, n, q, shift, d);
    case 4: return restore_steps<K, 4>(r, n, q, shift, d);
    case 5: return restore_steps<K, 5>(r, n, q, shift, d);
    case 6: return restore_steps<K, 6>(r, n, q, shift, d);
    case 7: return restore_steps<K, 7>(r, n, q, shift, d);
    case 8: return restore_steps<K, 8>(r, n, q, shift, d);
    case 9: return restore_steps<K, 9>(r, n, q, shift, d);
    case 10: return restore_steps<K, 10>(r, n, q, shift, d);
    case 11: return restore_steps<K, 11>(r, n, q, shift, d);
    case 12: return restore_steps<K, 12>(r, n, q, shift, d);
    default: return 0;
  }
}

// A fixed predictor of order k is k running sums: the residual summed gives the (k-1)th differences of the
// signal, those summed the (k-2)th, and so on up to the samples. Each sum runs four lanes at once; its
// carry is the previous step's last lane, first the warm-up's differences. The sums wrap in 32 bits as the
// portable loop's do.
inline __m128i running_sum(__m128i x, __m128i carry) {
  x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
  x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
  return _mm_add_epi32(x, carry);
}

template <unsigned Order> unsigned fixed_steps(const FLAC__int32 *residual, unsigned n, FLAC__int32 *data) {
  // The warm-up differenced in place: after m rounds its last entry is the mth difference at the last
  // warm-up sample, the carry of running sum Order-1-m.
  u32 v[Order];
  for (unsigned k = 0; k < Order; ++k) v[k] = static_cast<u32>(data[static_cast<int>(k) - static_cast<int>(Order)]);
  __m128i carry[Order];
  carry[Order - 1] = _mm_set1_epi32(static_cast<int>(v[Order - 1]));
  for (unsigned m = 1; m < Order; ++m) {
    for (unsigned j = Order - 1; j >= m; --j) v[j] -= v[j - 1];
    carry[Order - 1 - m] = _mm_set1_epi32(static_cast<int>(v[Order - 1]));
  }
  const unsigned steps = n / kStep * kStep;
  for (unsigned i = 0; i < steps; i += kStep) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(residual + i));
    for (unsigned level = 0; level < Order; ++level) {
      x = running_sum(x, carry[level]);
      carry[level] = _mm_shuffle_epi32(x, 0xFF);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(data + i), x);
  }
  return steps;
}

// The shift field as the portable loops take it.
unsigned shift_of(int field) { return static_cast<unsigned>(field) & 31u; }

}  // namespace

namespace sorvane {

void lpc_restore_avx2(const FLAC__int32 residual[], unsigned n, const FLAC__int32 q[], unsigned order, int shift,
                      FLAC__int32 data[]) {
  const unsigned done = restore_by_order<Narrow>(residual, n, q, order, shift_of(shift), data);
  FLAC__lpc_restore_signal(residual + done, n - done, q, order, shift, data + done);
}

void lpc_restore_wide_avx2(const FLAC__int32 residual[], unsigned n, const FLAC__int32 q[], unsigned order, int shift,
                           FLAC__int32 data[]) {
  const unsigned done = restore_by_order<Wide>(residual, n, q, order, shift_of(shift), data);
  FLAC__lpc_restore_signal_wide(residual + done, n - done, q, order, shift, data + done);
}

void fixed_restore_avx2(const FLAC__int32 residual[], unsigned n, unsigned order, FLAC__int32 data[]) {
  unsigned done = 0;
  switch (order) {
    case 1: done = fixed_steps<1>(residual, n, data); break;
    case 2: done = fixed_steps<2>(residual, n, data); break;
    case 3: done = fixed_steps<3>(residual, n, data); break;
    case 4: done = fixed_steps<4>(residual, n, data); break;
    default: break;
  }
  FLAC__fixed_restore_signal(residual + done, n - done, order, data + done);
}

}  // namespace sorvane
