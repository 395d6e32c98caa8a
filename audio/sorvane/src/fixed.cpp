// The fixed polynomial predictors of orders 0 to 4: the encoder's order choice with its bit estimates, the
// residual, and the decoder's restore. Sample arithmetic wraps in 32 bits, done in unsigned form.
#include <cmath>

#include "sorvane.h"

namespace {

using u32 = FLAC__uint32;

// Unsigned arithmetic is modulo 2^32, whereas signed overflow is undefined in C++, so the
// predictor sums run on u32 and only the result is turned back into a signed sample.
inline u32 as_u(FLAC__int32 v) { return static_cast<u32>(v); }
inline FLAC__int32 as_s(u32 v) { return static_cast<FLAC__int32>(v); }
// Negating in unsigned form also covers the most negative sample: 0x80000000 stays as it is and
// counts as 2147483648.
inline u32 abs_u(u32 v) { return static_cast<FLAC__int32>(v) < 0 ? 0u - v : v; }

constexpr double kLn2 = 0.6931471805599453;

// Each order's residual is computed from the samples themselves rather than from the previous order's, so
// that the iterations are independent and the loop vectorises; in 32-bit wrapping arithmetic both give the
// same values.
template <typename Total>
unsigned best_predictor(const FLAC__int32 data[], unsigned data_len, float bits[FLAC__MAX_FIXED_ORDER + 1]) {
  // With 64-bit totals no sum can overflow, as each term is at most 2^31 and there are fewer than
  // 2^32 of them; with 32-bit totals the sums are exact only while they stay below 2^32.
  Total t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  for (unsigned i = 0; i < data_len; ++i) {
    // The first samples reach back to data[-4], so four readable values must lie in front of data.
    // The index is made signed because i - 1 in unsigned form would be 4294967295 at i = 0.
    const u32 d0 = as_u(data[i]), d1 = as_u(data[static_cast<int>(i) - 1]), d2 = as_u(data[static_cast<int>(i) - 2]),
              d3 = as_u(data[static_cast<int>(i) - 3]), d4 = as_u(data[static_cast<int>(i) - 4]);
    t0 += abs_u(d0);
    t1 += abs_u(d0 - d1);
    // For the samples 1, 4, 9 this gives 9 - 8 + 1 = 2, and with 16 next the third order gives 16
    // - 27 + 12 - 1 = 0.
    t2 += abs_u(d0 - 2u * d1 + d2);
    t3 += abs_u(d0 - 3u * d1 + 3u * d2 - d3);
    t4 += abs_u(d0 - 4u * d1 + 6u * d2 - 4u * d3 + d4);
  }
  auto min2 = [](Total a, Total b) { return a < b ? a : b; };
  unsigned order;
  // The comparisons are strict, so a tie goes to the higher order; a silent block, where every
  // total is 0, yields order 4.
  if (t0 < min2(min2(t1, t2), min2(t3, t4))) {
    order = 0;
  } else if (t1 < min2(t2, min2(t3, t4))) {
    order = 1;
  } else if (t2 < min2(t3, t4)) {
    order = 2;
  } else if (t3 < t4) {
    order = 3;
  } else {
    order = 4;
  }
  const Total totals[5] = {t0, t1, t2, t3, t4};
  for (unsigned k = 0; k <= FLAC__MAX_FIXED_ORDER; ++k) {
    // The estimate is log2(ln 2 * mean magnitude): a mean of 100 gives about 6.1 bits, and a mean
    // of 1 gives about -0.53. A zero total skips the logarithm, which would be minus infinity, and
    // an empty block also avoids the division that way.
    bits[k] = totals[k] > 0 ? static_cast<float>(std::log(static_cast<double>(totals[k]) * kLn2 / data_len) / kLn2)
                            : 0.0f;
  }
  return order;
}

}  // namespace

extern "C" {

unsigned FLAC__fixed_compute_best_predictor(const FLAC__int32 data[], unsigned data_len,
                                            float residual_bits_per_sample[FLAC__MAX_FIXED_ORDER + 1]) {
  return best_predictor<u32>(data, data_len, residual_bits_per_sample);
}

unsigned FLAC__fixed_compute_best_predictor_wide(const FLAC__int32 data[], unsigned data_len,
                                                 float residual_bits_per_sample[FLAC__MAX_FIXED_ORDER + 1]) {
  return best_predictor<FLAC__uint64>(data, data_len, residual_bits_per_sample);
}

// data needs order samples of history in front of it, while residual starts at the first predicted
// sample. An order above 4 writes nothing.
void FLAC__fixed_compute_residual(const FLAC__int32 data[], unsigned data_len, unsigned order, FLAC__int32 residual[]) {
  const int n = static_cast<int>(data_len);
  switch (order) {
    case 0:
      for (int i = 0; i < n; ++i) residual[i] = data[i];
      break;
    case 1:
      for (int i = 0; i < n; ++i) residual[i] = as_s(as_u(data[i]) - as_u(data[i - 1]));
      break;
    case 2:
      for (int i = 0; i < n; ++i) residual[i] = as_s(as_u(data[i]) - 2u * as_u(data[i - 1]) + as_u(data[i - 2]));
      break;
    case 3:
      for (int i = 0; i < n; ++i)
        residual[i] = as_s(as_u(data[i]) - 3u * as_u(data[i - 1]) + 3u * as_u(data[i - 2]) - as_u(data[i - 3]));
      break;
    case 4:
      for (int i = 0; i < n; ++i)
        residual[i] = as_s(as_u(data[i]) - 4u * as_u(data[i - 1]) + 6u * as_u(data[i - 2]) - 4u * as_u(data[i - 3]) +
                           as_u(data[i - 4]));
      break;
    default: break;
  }
}

// Inverse of the residual step: with history 10, 13 and sample 17, order 2 stores 17 - 26 + 10 =
// 1, and here 1 + 26 - 10 gives 17 back. The loops must run upwards, since each sample is built
// from those just restored, and the order warm-up samples must already stand in front of data.
void FLAC__fixed_restore_signal(const FLAC__int32 residual[], unsigned data_len, unsigned order, FLAC__int32 data[]) {
  const int n = static_cast<int>(data_len);
  switch (order) {
    case 0:
      for (int i = 0; i < n; ++i) data[i] = residual[i];
      break;
    case 1:
      for (int i = 0; i < n; ++i) data[i] = as_s(as_u(residual[i]) + as_u(data[i - 1]));
      break;
    case 2:
      for (int i = 0; i < n; ++i) data[i] = as_s(as_u(residual[i]) + 2u * as_u(data[i - 1]) - as_u(data[i - 2]));
      break;
    case 3:
      for (int i = 0; i < n; ++i)
        data[i] = as_s(as_u(residual[i]) + 3u * as_u(data[i - 1]) - 3u * as_u(data[i - 2]) + as_u(data[i - 3]));
      break;
    case 4:
      for (int i = 0; i < n; ++i)
        data[i] = as_s(as_u(residual[i]) + 4u * as_u(data[i - 1]) - 6u * as_u(data[i - 2]) + 4u * as_u(data[i - 3]) -
                       as_u(data[i - 4]));
      break;
    default: break;
  }
}

}  // extern "C"
