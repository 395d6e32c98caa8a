// LPC: windowing, autocorrelation, Levinson-Durbin, order choice and quantisation for the encoder; residual
// and restore for both. The 32-bit forms wrap in unsigned arithmetic; the wide forms sum in 64 bits. Orders
// 1 to 12 each get a loop of their own with the coefficients unrolled; higher orders fall through a switch.
#include <cmath>

#include "sorvane.h"

namespace {

using u32 = FLAC__uint32;

constexpr double kLn2 = 0.6931471805599453;
// Half the square of ln 2. Divided by the sample count it scales a prediction error for the bits
// estimate.
constexpr double kHalfLn2Squared = 0.2402265069591007;
constexpr unsigned kMaxUnrolledOrder = 12;
constexpr int kMaxShift = (1 << (5 - 1)) - 1;  // the signed 5-bit shift field of an LPC subframe
constexpr int kMinShift = -kMaxShift - 1;

// A stream's shift field is signed; only 0 to 31 is meaningful, so anything else is kept in range.
inline unsigned safe_shift(int shift) { return static_cast<unsigned>(shift) & 31u; }

// Gives the same answer as Wide only while the true sum fits a signed 32-bit number. Wrapping
// while adding is harmless, but the right shift brings down high bits that a wrapped sum has lost.
struct Narrow {
  using Acc = u32;
  static Acc mul(FLAC__int32 c, FLAC__int32 d) { return static_cast<u32>(c) * static_cast<u32>(d); }
  // The sum turns signed before the shift so that the sign is carried down; an unsigned shift
  // would turn a negative prediction into a large positive one.
  static u32 shifted(Acc sum, unsigned shift) { return static_cast<u32>(static_cast<FLAC__int32>(sum) >> shift); }
};

// Products of two 32-bit values fit 64 bits; the sum wraps (unsigned) only for coefficients no stream carries.
struct Wide {
  using Acc = FLAC__uint64;
  static Acc mul(FLAC__int32 c, FLAC__int32 d) { return static_cast<Acc>(static_cast<FLAC__int64>(c) * d); }
  static u32 shifted(Acc sum, unsigned shift) { return static_cast<u32>(static_cast<FLAC__int64>(sum) >> shift); }
};

// The newest sample's term goes in last: in restoring it is the one link from a sample to the next.
template <typename K, unsigned Order>
inline typename K::Acc predict_unrolled(const FLAC__int32 *q, const FLAC__int32 *history) {
  typename K::Acc sum = 0;
  // q[0] belongs to the newest sample, history[-1]. For order 3 the terms are q[2] with
  // history[-3], q[1] with history[-2], then q[0] with history[-1]. The caller must therefore have
  // Order readable samples before the pointer.
  for (unsigned j = Order - 1; j > 0; --j) sum += K::mul(q[j], history[-static_cast<int>(j) - 1]);
  return sum + K::mul(q[0], history[-1]);
}

template <typename K> inline typename K::Acc predict_any(const FLAC__int32 *q, unsigned order, const FLAC__int32 *h) {
  typename K::Acc sum = 0;
  // Jumps to the case for the order and falls through to 1, so order 14 adds taps 14 down to 1. An
  // order outside 1 to 32 gives 0.
  switch (order) {
#define SORVANE_TAP(n) \
  case n: sum += K::mul(q[n - 1], h[-(n)]); [[fallthrough]];
    SORVANE_TAP(32)
    SORVANE_TAP(31)
    SORVANE_TAP(30) SORVANE_TAP(29) SORVANE_TAP(28) SORVANE_TAP(27) SORVANE_TAP(26) SORVANE_TAP(25) SORVANE_TAP(24)
        SORVANE_TAP(23) SORVANE_TAP(22) SORVANE_TAP(21) SORVANE_TAP(20) SORVANE_TAP(19) SORVANE_TAP(18) SORVANE_TAP(17)
            SORVANE_TAP(16) SORVANE_TAP(15) SORVANE_TAP(14) SORVANE_TAP(13) SORVANE_TAP(12) SORVANE_TAP(11)
                SORVANE_TAP(10) SORVANE_TAP(9) SORVANE_TAP(8) SORVANE_TAP(7) SORVANE_TAP(6) SORVANE_TAP(5)
                    SORVANE_TAP(4) SORVANE_TAP(3) SORVANE_TAP(2) SORVANE_TAP(1)
#undef SORVANE_TAP
                        default : break;
  }
  return sum;
}

template <typename K, unsigned Order>
void residual_order(const FLAC__int32 *data, unsigned n, const FLAC__int32 *q, unsigned shift, FLAC__int32 *out) {
  for (unsigned i = 0; i < n; ++i) {
    const u32 pred = K::shifted(predict_unrolled<K, Order>(q, data + i), shift);
    // The difference is taken modulo 2^32, and restoring adds the same prediction back modulo
    // 2^32, so the sample returns exactly even if the difference wrapped. For coefficients {4,
    // -2}, shift 1 and previous samples 10 then 12, the prediction is (48 - 20) >> 1 = 14, and a
    // sample of 15 leaves 1.
    out[i] = static_cast<FLAC__int32>(static_cast<u32>(data[i]) - pred);
  }
}

template <typename K, unsigned Order>
void restore_order(const FLAC__int32 *residual, unsigned n, const FLAC__int32 *q, unsigned shift, FLAC__int32 *data) {
  // A copy the stores cannot alias, so the coefficients stay in registers.
  FLAC__int32 c[Order];
  for (unsigned j = 0; j < Order; ++j) c[j] = q[j];
  for (unsigned i = 0; i < n; ++i) {
    const u32 pred = K::shifted(predict_unrolled<K, Order>(c, data + i), shift);
    // The sample just written is history for the next step, so this loop must run forwards, one
    // sample at a time.
    data[i] = static_cast<FLAC__int32>(static_cast<u32>(residual[i]) + pred);
  }
}

template <typename K> void residual_any(const FLAC__int32 *data, unsigned n, const FLAC__int32 *q, unsigned order,
                                        unsigned shift, FLAC__int32 *out) {
  for (unsigned i = 0; i < n; ++i) {
    const u32 pred = K::shifted(predict_any<K>(q, order, data + i), shift);
    out[i] = static_cast<FLAC__int32>(static_cast<u32>(data[i]) - pred);
  }
}

template <typename K> void restore_any(const FLAC__int32 *residual, unsigned n, const FLAC__int32 *q, unsigned order,
                                       unsigned shift, FLAC__int32 *data) {
  for (unsigned i = 0; i < n; ++i) {
    const u32 pred = K::shifted(predict_any<K>(q, order, data + i), shift);
    data[i] = static_cast<FLAC__int32>(static_cast<u32>(residual[i]) + pred);
  }
}

template <typename K> void compute_residual(const FLAC__int32 *d, unsigned n, const FLAC__int32 *q, unsigned order,
                                            int shift_field, FLAC__int32 *r) {
  const unsigned s = safe_shift(shift_field);
  switch (order) {
    case 1: residual_order<K, 1>(d, n, q, s, r); break;
    case 2: residual_order<K, 2>(d, n, q, s, r); break;
    case 3: residual_order<K, 3>(d, n, q, s, r); break;
    case 4: residual_order<K, 4>(d, n, q, s, r); break;
    case 5: residual_order<K, 5>(d, n, q, s, r); break;
    case 6: residual_order<K, 6>(d, n, q, s, r); break;
    case 7: residual_order<K, 7>(d, n, q, s, r); break;
    case 8: residual_order<K, 8>(d, n, q, s, r); break;
    case 9: residual_order<K, 9>(d, n, q, s, r); break;
    case 10: residual_order<K, 10>(d, n, q, s, r); break;
    case 11: residual_order<K, 11>(d, n, q, s, r); break;
    case 12: residual_order<K, 12>(d, n, q, s, r); break;
    default:
      // Order 0 and orders above the maximum write nothing, leaving the output as it was. The
      // restoring dispatcher behaves the same way.
      if (order > kMaxUnrolledOrder && order <= FLAC__MAX_LPC_ORDER) residual_any<K>(d, n, q, order, s, r);
      break;
  }
}

template <typename K> void restore_signal(const FLAC__int32 *r, unsigned n, const FLAC__int32 *q, unsigned order,
                                          int shift_field, FLAC__int32 *d) {
  const unsigned s = safe_shift(shift_field);
  switch (order) {
    case 1: restore_order<K, 1>(r, n, q, s, d); break;
    case 2: restore_order<K, 2>(r, n, q, s, d); break;
    case 3: restore_order<K, 3>(r, n, q, s, d); break;
    case 4: restore_order<K, 4>(r, n, q, s, d); break;
    case 5: restore_order<K, 5>(r, n, q, s, d); break;
    case 6: restore_order<K, 6>(r, n, q, s, d); break;
    case 7: restore_order<K, 7>(r, n, q, s, d); break;
    case 8: restore_order<K, 8>(r, n, q, s, d); break;
    case 9: restore_order<K, 9>(r, n, q, s, d); break;
    case 10: restore_order<K, 10>(r, n, q, s, d); break;
    case 11: restore_order<K, 11>(r, n, q, s, d); break;
    case 12: restore_order<K, 12>(r, n, q, s, d); break;
    default:
      if (order > kMaxUnrolledOrder && order <= FLAC__MAX_LPC_ORDER) restore_any<K>(r, n, q, order, s, d);
      break;
  }
}

// Rounds half away from zero and clamps to the precision's range; NaN lands on the minimum.
FLAC__int32 quantise(double v, FLAC__int32 qmin, FLAC__int32 qmax) {
  const double r = std::trunc(v >= 0 ? v + 0.5 : v - 0.5);
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined.
  if (r >= qmax) return qmax;
  if (r > qmin) return static_cast<FLAC__int32>(r);
  return qmin;
}

}  // namespace

extern "C" {

void FLAC__lpc_window_data(const FLAC__int32 in[], const FLAC__real window[], FLAC__real out[], unsigned data_len) {
  for (unsigned i = 0; i < data_len; ++i) out[i] = static_cast<FLAC__real>(in[i]) * window[i];
}

void FLAC__lpc_compute_autocorrelation(const FLAC__real data[], unsigned data_len, unsigned lag, FLAC__real autoc[]) {
  for (unsigned c = 0; c < lag; ++c) autoc[c] = 0.0f;
  // The lags are zeroed first, so a block shorter than the lag count gives all zeros, not stale
  // values.
  if (lag == 0 || lag > data_len) return;
  const unsigned full = data_len - lag;
  // While s is at most data_len - lag, all lags stay inside the data. With 8 samples and 3 lags, s
  // from 0 to 5 uses all three; the tail loop then takes two lags at s = 6 and one at s = 7.
  for (unsigned s = 0; s <= full; ++s) {
    const FLAC__real v = data[s];
    for (unsigned c = 0; c < lag; ++c) autoc[c] += v * data[s + c];
  }
  for (unsigned s = full + 1; s < data_len; ++s) {
    const FLAC__real v = data[s];
    for (unsigned c = 0; c < data_len - s; ++c) autoc[c] += v * data[s + c];
  }
}

// Each pass extends the predictor by one order and saves it, so lp_coeff[i] and error[i] belong to
// order i + 1. autoc must hold one value more than the order, and autoc[0] must not be zero, as it
// is the first divisor.
void FLAC__lpc_compute_lp_coefficients(const FLAC__real autoc[], unsigned *max_order,
                                       FLAC__real lp_coeff[][FLAC__MAX_LPC_ORDER], double error[]) {
  double lpc[FLAC__MAX_LPC_ORDER];
  double err = autoc[0];
  const unsigned order = *max_order > FLAC__MAX_LPC_ORDER ? FLAC__MAX_LPC_ORDER : *max_order;
  for (unsigned i = 0; i < order; ++i) {
    double r = -autoc[i + 1];
    for (unsigned j = 0; j < i; ++j) r -= lpc[j] * autoc[i - j];
    r /= err;
    lpc[i] = r;
    const unsigned half = i >> 1;
    // Updates the coefficients in place, in mirrored pairs, each needing the other's old value;
    // hence the temporary. For odd i the middle one pairs with itself: at i = 3 the loop handles 0
    // and 2, and the line after it handles 1.
    for (unsigned j = 0; j < half; ++j) {
      const double t = lpc[j];
      lpc[j] += r * lpc[i - 1 - j];
      lpc[i - 1 - j] += r * t;
    }
    if (i & 1) lpc[half] += lpc[half] * r;
    err *= (1.0 - r * r);
    // The recursion works with the opposite sign, so the values are negated to become factors that
    // predict the next sample.
    for (unsigned j = 0; j <= i; ++j) lp_coeff[i][j] = static_cast<FLAC__real>(-lpc[j]);
    error[i] = err;
    // The prediction is already exact, and another pass would divide by zero. The caller learns
    // through max_order how many orders were filled in.
    if (err == 0.0) {
      *max_order = i + 1;
      return;
    }
  }
}

double FLAC__lpc_compute_expected_bits_per_residual_sample(double lpc_error, unsigned total_samples) {
  return FLAC__lpc_compute_expected_bits_per_residual_sample_with_error_scale(lpc_error,
                                                                              kHalfLn2Squared / total_samples);
}

double FLAC__lpc_compute_expected_bits_per_residual_sample_with_error_scale(double lpc_error, double error_scale) {
  if (lpc_error > 0.0) {
    // This is half the base-2 logarithm of the scaled error: a scaled error of 256 gives 4 bits.
    // Below 1 the logarithm is negative and the result is held at 0.
    const double bits = 0.5 * std::log(error_scale * lpc_error) / kLn2;
    return bits >= 0.0 ? bits : 0.0;
  }
  // A negative error has no meaningful estimate; the huge value keeps the order search from
  // choosing it.
  if (lpc_error < 0.0) return 1e32;
  return 0.0;
}

unsigned FLAC__lpc_compute_best_order(const double lpc_error[], unsigned max_order, unsigned total_samples,
                                      unsigned overhead_bits_per_order) {
  const double scale = kHalfLn2Squared / total_samples;
  double best_bits = 4294967295.0;
  unsigned best = 1;
  for (unsigned k = 1; k <= max_order; ++k) {
    // Weighs the residual's bits against the cost of the order itself. At 4 bits a sample, 4096
    // samples and 20 bits per order, order 8 costs 4 * 4088 + 160 = 16512 and order 9 costs 16528,
    // so order 8 wins. On a tie the lower order stays.
    const double bits = FLAC__lpc_compute_expected_bits_per_residual_sample_with_error_scale(lpc_error[k - 1], scale) *
                            static_cast<double>(static_cast<u32>(total_samples - k)) +
                        static_cast<double>(static_cast<u32>(k * overhead_bits_per_order));
    if (bits < best_bits) {
      best_bits = bits;
      best = k;
    }
  }
  return best;
}

// Returns 0 on success, 1 if the precision or the shift is out of range, and 2 if there are no
// non-zero coefficients to scale. On a non-zero return qlp_coeff has not been written.
int FLAC__lpc_quantize_coefficients(const FLAC__real lp_coeff[], unsigned order, unsigned precision,
                                    FLAC__int32 qlp_coeff[], int *shift) {
  if (precision == 0 || precision > 31) return 1;
  const FLAC__int32 qmax = static_cast<FLAC__int32>((1u << (precision - 1)) - 1);
  const FLAC__int32 qmin = -qmax - 1;
  double cmax = 0.0;
  for (unsigned i = 0; i < order; ++i) {
    const double d = std::fabs(static_cast<double>(lp_coeff[i]));
    if (d > cmax) cmax = d;
  }
  if (order == 0 || cmax <= 0.0) return 2;
  int exponent;
  std::frexp(cmax, &exponent);
  // frexp gives cmax as a fraction below 1 times 2^exponent, so this is the largest shift that
  // keeps cmax under 2^(precision - 1). For cmax 1.8 and precision 12 the exponent is 1 and the
  // shift 10: 1.8 * 1024 = 1843.2, within 2047.
  int s = static_cast<int>(precision) - 1 - exponent;
  if (s > kMaxShift) s = kMaxShift;
  if (s < kMinShift) {
    *shift = s;
    return 1;
  }
  double err = 0.0;
  if (s >= 0) {
    const float scale = static_cast<float>(1 << s);
    for (unsigned i = 0; i < order; ++i) {
      // The rounding error carries into the next coefficient. Scaled values 10.4 and 5.3 become
      // 10, leaving 0.4, and then 5.7, which rounds to 6.
      err += static_cast<double>(lp_coeff[i] * scale);
      const FLAC__int32 q = quantise(err, qmin, qmax);
      err -= q;
      qlp_coeff[i] = q;
    }
    *shift = s;
  } else {
    // Coefficients too large for the precision are divided down and stored with shift 0, since
    // prediction only shifts right. For cmax 40 and precision 5, s is -2 and 40 becomes 10.
    const float scale = static_cast<float>(1 << -s);
    for (unsigned i = 0; i < order; ++i) {
      err += static_cast<double>(lp_coeff[i] / scale);
      const FLAC__int32 q = quantise(err, qmin, qmax);
      err -= q;
      qlp_coeff[i] = q;
    }
    *shift = 0;
  }
  return 0;
}

// Suits input whose sums stay within 32 bits: 16-bit samples with 12-bit coefficients at order 12
// reach at most 12 * 2^26, under 2^31. data must have order samples before its start.
void FLAC__lpc_compute_residual_from_qlp_coefficients(const FLAC__int32 *data, unsigned data_len,
                                                      const FLAC__int32 qlp_coeff[], unsigned order,
                                                      int lp_quantization, FLAC__int32 residual[]) {
  compute_residual<Narrow>(data, data_len, qlp_coeff, order, lp_quantization, residual);
}

void FLAC__lpc_compute_residual_from_qlp_coefficients_wide(const FLAC__int32 *data, unsigned data_len,
                                                           const FLAC__int32 qlp_coeff[], unsigned order,
                                                           int lp_quantization, FLAC__int32 residual[]) {
  compute_residual<Wide>(data, data_len, qlp_coeff, order, lp_quantization, residual);
}

// The warm-up samples must already stand just before data[0]. Restoring gives the original samples
// only with the coefficients, order and shift used for the residual.
void FLAC__lpc_restore_signal(const FLAC__int32 residual[], unsigned data_len, const FLAC__int32 qlp_coeff[],
                              unsigned order, int lp_quantization, FLAC__int32 data[]) {
  restore_signal<Narrow>(residual, data_len, qlp_coeff, order, lp_quantization, data);
}

void FLAC__lpc_restore_signal_wide(const FLAC__int32 residual[], unsigned data_len, const FLAC__int32 qlp_coeff[],
                                   unsigned order, int lp_quantization, FLAC__int32 data[]) {
  restore_signal<Wide>(residual, data_len, qlp_coeff, order, lp_quantization, data);
}

}  // extern "C"
