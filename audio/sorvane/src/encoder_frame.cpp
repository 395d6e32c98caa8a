// Frame encoding: input buffering with one sample of look-ahead, the MD5 and range check of each block,
// wasted bits, the stereo choice, the subframe search (CONSTANT, VERBATIM, FIXED, LPC), the Rice partition
// search, the hand-out of bytes (seek points, verify, the client) and the verify decoder's callbacks.
#include <cstdlib>
#include <cstring>

#include "encoder_private.h"

namespace {

using sorvane::ChannelCoder;

// Largest 64-bit value, standing for "no size yet" and for a candidate that could not be built.
// Since a candidate must have strictly fewer bits to win, one that reports this value is passed
// over without a separate test.
constexpr FLAC__uint64 kUnsetBits = ~FLAC__uint64{0};
constexpr unsigned kSubframeHeaderBits = 1 + 6 + 1;  // zero pad, type, wasted-bits flag (FLAC__SUBFRAME_*_LEN)
constexpr unsigned kMinQlpCoeffPrecision = 5;
// The subframe stores the precision less one in 4 bits and the pattern of all ones is invalid, so
// 15 is the largest precision that can be written.
constexpr unsigned kMaxQlpCoeffPrecision = 15;
constexpr unsigned kQlpPrecisionSearchOverhead = 5;  // bits per order assumed when every precision is tried
constexpr unsigned kRiceContentsMinOrder = 6;  // the contents are never made smaller than 2^6 entries

// The subtraction is done unsigned so that it wraps instead of overflowing a signed type. The
// result needs one bit more than the inputs: at 16 bits, 32767 and -32768 give 65535, which takes
// 17 bits.
FLAC__int32 side_of(FLAC__int32 left, FLAC__int32 right) {
  return static_cast<FLAC__int32>(static_cast<FLAC__uint32>(left) - static_cast<FLAC__uint32>(right));
}

// (left + right) >> 1 with sign: -3 and 0 give -2.
FLAC__int32 mid_of(FLAC__int32 left, FLAC__int32 right) {
  // The sum is widened to 64 bits so that two large samples cannot overflow. The bit lost in the
  // shift equals the low bit of the side signal, so nothing is lost overall: 5 and 2 give mid 3
  // and side 3, and 2 * 3 + 1 = 7 restores the sum.
  return static_cast<FLAC__int32>((static_cast<FLAC__int64>(left) + right) >> 1);
}

// The range is that of a signed sample of the given width, -32768 to 32767 for 16 bits. Results
// are gathered with &= instead of leaving early, so the whole block is read even after a sample
// has failed.
bool in_range(const FLAC__int32 signal[], unsigned samples, unsigned bps) {
  const FLAC__int32 hi = static_cast<FLAC__int32>((1u << (bps - 1)) - 1);
  const FLAC__int32 lo = -hi - 1;
  bool ok = true;
  for (unsigned i = 0; i < samples; ++i) ok &= signal[i] >= lo && signal[i] <= hi;
  return ok;
}

// The trailing zero bits every sample shares (0 when all are zero); the block is shifted down by them.
unsigned take_wasted_bits(FLAC__int32 signal[], unsigned samples) {
  FLAC__uint32 x = 0;
  // An odd sample settles the answer as 0, so the scan stops there. On most real material that
  // happens within a few samples.
  for (unsigned i = 0; i < samples && (x & 1) == 0; ++i) x |= static_cast<FLAC__uint32>(signal[i]);
  if (x == 0) return 0;
  const unsigned shift = static_cast<unsigned>(__builtin_ctz(x));
  if (shift > 0)
    for (unsigned i = 0; i < samples; ++i) signal[i] >>= shift;
  return shift;
}

// Negation is done unsigned so that the most negative value also has a result: -2147483648 gives
// 2147483648, which a signed 32-bit type could not hold.
FLAC__uint32 abs_u(FLAC__int32 v) { return v < 0 ? 0u - static_cast<FLAC__uint32>(v) : static_cast<FLAC__uint32>(v); }

// Sums of absolute residuals per partition, at every order from max_order down to min_order, the orders one
// after another in `sums`, highest first.
void precompute_partition_sums(const FLAC__int32 residual[], FLAC__uint64 sums[], unsigned residual_samples,
                               unsigned predictor_order, unsigned min_order, unsigned max_order, unsigned bps) {
  const unsigned block = residual_samples + predictor_order;
  const unsigned partitions = 1u << max_order;
  const unsigned partition_samples = block >> max_order;
  const bool narrow = bps + FLAC__bitmath_ilog2(partition_samples) < 32;
  unsigned at = 0;
  // Partitions are measured over the whole block, warm-up samples included, but the residual array
  // starts after the warm-up. The first partition is therefore shorter by the predictor order:
  // 4096 samples at partition order 3 and predictor order 8 give 504 residuals, then 512 in each
  // later one.
  unsigned end = partition_samples - predictor_order;
  for (unsigned part = 0; part < partitions; ++part) {
    if (narrow) {
      FLAC__uint32 sum = 0;
      for (; at < end; ++at) sum += abs_u(residual[at]);
      sums[part] = sum;
    } else {
      FLAC__uint64 sum = 0;
      for (; at < end; ++at) sum += abs_u(residual[at]);
      sums[part] = sum;
    }
    end += partition_samples;
  }
  // Lower orders are built by adding neighbouring pairs of the order above, without reading the
  // residual again. With max_order 3 and min_order 1 the layout is entries 0-7 for order 3, 8-11
  // for order 2 and 12-13 for order 1. find_best_partition_order walks the array in this same
  // order.
  unsigned from = 0;
  unsigned to = partitions;
  for (unsigned order = max_order; order > min_order; --order) {
    const unsigned count = 1u << (order - 1);
    for (unsigned i = 0; i < count; ++i) sums[to + i] = sums[from + 2 * i] + sums[from + 2 * i + 1];
    from = to;
    to += count;
  }
}

// Estimates the coded size from the sum alone. Each sample costs its stop bit plus `parameter` low
// bits; the unary parts are about twice the sum shifted right by the parameter, less half a bit
// per sample for rounding. With 16 samples, sum 100 and parameter 3 this is 4 + 64 + 25 - 8 = 85
// bits.
FLAC__uint64 partition_bits(FLAC__uint64 samples, FLAC__uint64 sum, unsigned parameter) {
  const FLAC__uint64 payload = parameter > 0 ? sum >> (parameter - 1) : 2 * sum;
  return FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_PARAMETER_LEN + samples * (parameter + 1) + payload - samples / 2;
}

// One order's parameters into `contents` and its estimated size; false when its first partition would hold
// no residual.
bool set_partitioned_rice(const FLAC__uint64 sums[], unsigned residual_samples, unsigned predictor_order,
                          unsigned rice_parameter, unsigned rice_parameter_limit, unsigned order,
                          FLAC__EntropyCodingMethod_PartitionedRiceContents *contents, FLAC__uint64 *bits) {
  FLAC__uint64 total = FLAC__ENTROPY_CODING_METHOD_TYPE_LEN + FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ORDER_LEN;
  // A single partition takes the caller's parameter, which comes from the predictor's expected
  // error, and not one derived from the sum as the higher orders do below.
  if (order == 0) {
    contents->parameters[0] = rice_parameter;
    contents->raw_bits[0] = 0;
    *bits = total + partition_bits(residual_samples, sums[0], rice_parameter);
    return true;
  }
  const unsigned partitions = 1u << order;
  const unsigned default_samples = (residual_samples + predictor_order) >> order;
  // The first partition gives up predictor_order of its samples to the warm-up, so it must hold
  // more than that. Nothing has been written to contents or bits when this returns false, and the
  // caller must not use them.
  if (default_samples <= predictor_order) return false;
  for (unsigned part = 0; part < partitions; ++part) {
    const unsigned samples = part == 0 ? default_samples - predictor_order : default_samples;
    const FLAC__uint64 sum = sums[part];
    // Picks the smallest parameter for which samples * 2^parameter reaches the sum. For 512
    // samples and sum 10000, 512 << 4 is 8192 and falls short, 512 << 5 is 16384, so the parameter
    // is 5. The cap is the limit less one, which keeps the escape code from being chosen; the
    // shift is done in 64 bits to hold large products.
    unsigned parameter = 0;
    while (parameter < rice_parameter_limit - 1 && (static_cast<FLAC__uint64>(samples) << parameter) < sum) ++parameter;
    contents->parameters[part] = parameter;
    // Raw bit counts only matter for partitions marked with the escape parameter, which this
    // search does not produce.
    contents->raw_bits[part] = 0;
    total += partition_bits(samples, sum, parameter);
  }
  *bits = total;
  return true;
}

// Searches for the smallest subframe of one channel at a time, for the length of one frame. Each
// ChannelCoder has two slots: `best` names the slot with the leading candidate, and the other is
// the workspace for the next one. Winning only flips the index, so residuals and parameters need
// no copying. The encoder's buffers are borrowed, not owned.
class FrameCoder {
 public:
  FrameCoder(FLAC__StreamEncoder *encoder, unsigned min_order, unsigned max_order)
      : s_(encoder->protected_),
        p_(encoder->private_),
        min_partition_order_(min_order),
        max_partition_order_(max_order),
        rice_parameter_limit_(s_->bits_per_sample <= 16 ? 15u : 31u) {}

  // The signal must already be shifted by its wasted bits, with coder->bps and both slots'
  // wasted_bits set to match. The result stays in coder as the best slot and its size in bits;
  // false is returned only when memory for Rice parameters could not be had.
  bool process_subframe(const FLAC__int32 signal[], unsigned blocksize, ChannelCoder *coder);

 private:
  // Returns the estimated size of the coded residual and fills in method and contents. On
  // allocation failure it clears *ok; it does not set *ok to true, so the caller must do that
  // beforehand.
  FLAC__uint64 find_best_partition_order(const FLAC__int32 residual[], unsigned residual_samples,
                                         unsigned predictor_order, unsigned rice_parameter, unsigned bps,
                                         FLAC__EntropyCodingMethod *method,
                                         FLAC__EntropyCodingMethod_PartitionedRiceContents *contents, bool *ok);
  FLAC__uint64 evaluate_fixed(const FLAC__int32 signal[], unsigned blocksize, unsigned order, unsigned rice_parameter,
                              ChannelCoder *coder, unsigned slot, bool *ok);
  FLAC__uint64 evaluate_lpc(const FLAC__int32 signal[], unsigned blocksize, const FLAC__real lp_coeff[], unsigned order,
                            unsigned precision, unsigned rice_parameter, ChannelCoder *coder, unsigned slot, bool *ok);
  void try_lpc(const FLAC__int32 signal[], unsigned blocksize, ChannelCoder *coder, bool *ok);

  // A candidate in the slot that does not hold the best becomes the best with strictly fewer bits.
  static void consider(ChannelCoder *coder, FLAC__uint64 bits) {
    // On a tie the earlier candidate stays, which makes the order of trial matter: verbatim first,
    // then constant or fixed, then LPC.
    if (bits < coder->best_bits) {
      coder->best = !coder->best;
      coder->best_bits = bits;
    }
  }
  static unsigned rice_parameter_for(double bits_per_sample, unsigned limit) {
    // Rounds the expected bits to the nearest integer and adds one: 6.3 gives 7, and a zero or
    // negative estimate gives 1. With a limit of 15, an estimate of 14.2 would give 15 and is
    // brought down to 14, below the escape code.
    const unsigned parameter = (bits_per_sample > 0.0 ? static_cast<unsigned>(bits_per_sample + 0.5) : 0u) + 1;
    return parameter >= limit ? limit - 1 : parameter;
  }

  FLAC__StreamEncoderProtected *s_;
  FLAC__StreamEncoderPrivate *p_;
  // Both orders are already clamped by process_frame to what the block allows, with the minimum no
  // greater than the maximum. find_best_partition_order narrows them again for each predictor
  // order.
  unsigned min_partition_order_;
  unsigned max_partition_order_;
  unsigned rice_parameter_limit_;
};

FLAC__uint64 FrameCoder::find_best_partition_order(const FLAC__int32 residual[], unsigned residual_samples,
                                                   unsigned predictor_order, unsigned rice_parameter, unsigned bps,
                                                   FLAC__EntropyCodingMethod *method,
                                                   FLAC__EntropyCodingMethod_PartitionedRiceContents *contents,
                                                   bool *ok) {
  const unsigned block = residual_samples + predictor_order;
  // The order is lowered until the first partition keeps at least one residual after the warm-up.
  // The highest order tried is therefore usable, and best_order always names an order that was
  // really evaluated.
  const unsigned max_order = FLAC__format_get_max_rice_partition_order_from_blocksize_limited_max_and_predictor_order(
      max_partition_order_, block, predictor_order);
  const unsigned min_order = min_partition_order_ < max_order ? min_partition_order_ : max_order;
  FLAC__uint64 *sums = p_->abs_residual_partition_sums;
  precompute_partition_sums(residual, sums, residual_samples, predictor_order, min_order, max_order, bps);

  // Two scratch sets alternate in the same way as the subframe slots: the candidate is built in
  // the one that does not hold the best, and a win flips the index.
  FLAC__EntropyCodingMethod_PartitionedRiceContents **scratch = p_->search_rice;
  unsigned best = 0;
  unsigned best_order = max_order;
  FLAC__uint64 best_bits = kUnsetBits;
  unsigned sums_at = 0;
  // The counter is signed because min_order can be 0; an unsigned one would wrap past zero and the
  // loop would not end. Going downwards matches the layout of the sums, and on equal size the
  // higher order is kept.
  for (int order = static_cast<int>(max_order); order >= static_cast<int>(min_order); --order) {
    FLAC__EntropyCodingMethod_PartitionedRiceContents *candidate = scratch[!best];
    if (!FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(candidate,
                                                                                  static_cast<unsigned>(order))) {
      *ok = false;
      return kUnsetBits;
    }
    FLAC__uint64 bits;
    if (!set_partitioned_rice(sums + sums_at, residual_samples, predictor_order, rice_parameter, rice_parameter_limit_,
                              static_cast<unsigned>(order), candidate, &bits))
      break;
    if (bits < best_bits) {
      best = !best;
      best_bits = bits;
      best_order = static_cast<unsigned>(order);
    }
    // Moves to the sums of the next lower order, which start right after the 2^order entries just
    // used.
    sums_at += 1u << order;
  }

  const unsigned capacity = best_order > kRiceContentsMinOrder ? best_order : kRiceContentsMinOrder;
  if (!FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(contents, capacity)) {
    *ok = false;
    return kUnsetBits;
  }
  // The winner is copied out because the scratch sets are overwritten by the next predictor tried,
  // while the subframe must keep its parameters until add_subframe writes them.
  const unsigned partitions = 1u << best_order;
  memcpy(contents->parameters, scratch[best]->parameters, sizeof(FLAC__uint32) * partitions);
  memcpy(contents->raw_bits, scratch[best]->raw_bits, sizeof(FLAC__uint32) * partitions);
  // The plain method has 4-bit parameters with 15 as its escape, so one parameter of 15 or more
  // forces the 5-bit method on the whole subframe. Streams of up to 16 bits stop at 14 and so stay
  // with the plain method.
  bool rice2 = false;
  for (unsigned i = 0; i < partitions; ++i)
    rice2 |= contents->parameters[i] >= FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ESCAPE_PARAMETER;
  method->type = rice2 ? FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2 : FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE;
  method->data.partitioned_rice.order = best_order;
  method->data.partitioned_rice.contents = contents;
  return best_bits;
}

// Builds a fixed-predictor subframe in the given slot and returns its estimated size. The slot's
// old content is overwritten, so it must not be the current best; the caller passes !coder->best.
FLAC__uint64 FrameCoder::evaluate_fixed(const FLAC__int32 signal[], unsigned blocksize, unsigned order,
                                        unsigned rice_parameter, ChannelCoder *coder, unsigned slot, bool *ok) {
  FLAC__Subframe &subframe = coder->subframe[slot];
  FLAC__int32 *residual = coder->residual[slot];
  const unsigned residual_samples = blocksize - order;
  // The pointer is advanced by the order because the predictor reads that many samples before the
  // first one it predicts. Those samples are stored verbatim as the warm-up.
  FLAC__fixed_compute_residual(signal + order, residual_samples, order, residual);
  subframe.type = FLAC__SUBFRAME_TYPE_FIXED;
  FLAC__Subframe_Fixed &fixed = subframe.data.fixed;
  fixed.order = order;
  for (unsigned i = 0; i < order; ++i) fixed.warmup[i] = signal[i];
  fixed.residual = residual;
  const FLAC__uint64 residual_bits = find_best_partition_order(residual, residual_samples, order, rice_parameter,
                                                               coder->bps, &fixed.entropy_coding_method,
                                                               coder->rice[slot], ok);
  // The wasted-bits count is written in unary and so costs as many bits as its own value. At 16
  // bits, order 2 and no wasted bits, the part before the residual is 8 + 0 + 32 = 40 bits.
  return kSubframeHeaderBits + subframe.wasted_bits + static_cast<FLAC__uint64>(order) * coder->bps + residual_bits;
}

FLAC__uint64 FrameCoder::evaluate_lpc(const FLAC__int32 signal[], unsigned blocksize, const FLAC__real lp_coeff[],
                                      unsigned order, unsigned precision, unsigned rice_parameter, ChannelCoder *coder,
                                      unsigned slot, bool *ok) {
  const unsigned bps = coder->bps;
  // Lowers the precision so that the prediction sum fits the 32-bit filter. At 16 bits and order 8
  // the cap is 32 - 16 - 3 = 13, so 14 becomes 13. A side channel of 17 bits is not capped and may
  // go to the wide filter instead.
  if (bps <= 16) {
    const unsigned cap = 32 - bps - FLAC__bitmath_ilog2(order);
    if (precision > cap) precision = cap;
  }
  FLAC__Subframe &subframe = coder->subframe[slot];
  FLAC__Subframe_LPC &lpc = subframe.data.lpc;
  int shift;
  // Coefficients that cannot be quantized rule out this candidate only. *ok is left alone, so the
  // search goes on with the next precision or order.
  if (FLAC__lpc_quantize_coefficients(lp_coeff, order, precision, lpc.qlp_coeff, &shift) != 0) return kUnsetBits;
  FLAC__int32 *residual = coder->residual[slot];
  const unsigned residual_samples = blocksize - order;
  // Chooses the filter by the width the sum may need: sample bits, coefficient bits and the growth
  // from adding `order` products. 16 + 13 + 3 = 32 stays with the 32-bit version, 17 + 13 + 3 = 33
  // takes the 64-bit one.
  if (bps + precision + FLAC__bitmath_ilog2(order) > 32)
    FLAC__lpc_compute_residual_from_qlp_coefficients_wide(signal + order, residual_samples, lpc.qlp_coeff, order, shift,
                                                          residual);
  else
    FLAC__lpc_compute_residual_from_qlp_coefficients(signal + order, residual_samples, lpc.qlp_coeff, order, shift,
                                                     residual);
  subframe.type = FLAC__SUBFRAME_TYPE_LPC;
  lpc.order = order;
  lpc.qlp_coeff_precision = precision;
  lpc.quantization_level = shift;
  for (unsigned i = 0; i < order; ++i) lpc.warmup[i] = signal[i];
  lpc.residual = residual;
  const FLAC__uint64 residual_bits = find_best_partition_order(residual, residual_samples, order, rice_parameter, bps,
                                                               &lpc.entropy_coding_method, coder->rice[slot], ok);
  // Each order costs one warm-up sample and one coefficient. At 16 bits, order 8 and precision 13
  // that is 8 * 29 = 232 bits, plus 8 for the header and 4 + 5 for the precision and shift fields,
  // before the residual.
  return kSubframeHeaderBits + subframe.wasted_bits + FLAC__SUBFRAME_LPC_QLP_COEFF_PRECISION_LEN +
         FLAC__SUBFRAME_LPC_QLP_SHIFT_LEN + static_cast<FLAC__uint64>(order) * (bps + precision) + residual_bits;
}

void FrameCoder::try_lpc(const FLAC__int32 signal[], unsigned blocksize, ChannelCoder *coder, bool *ok) {
  // At least one sample must remain to be predicted, so the order stays below the block size.
  unsigned max_order = s_->max_lpc_order < blocksize - 1 ? s_->max_lpc_order : blocksize - 1;
  if (max_order == 0) return;
  const unsigned bps = coder->bps;
  FLAC__real autoc[FLAC__MAX_LPC_ORDER + 1];
  FLAC__real lp_coeff[FLAC__MAX_LPC_ORDER][FLAC__MAX_LPC_ORDER];
  double lpc_error[FLAC__MAX_LPC_ORDER];
  // The working maximum carries from one window to the next.
  for (unsigned a = 0; a < s_->num_apodizations && *ok; ++a) {
    FLAC__lpc_window_data(signal, p_->window[a], p_->windowed_signal, blocksize);
    FLAC__lpc_compute_autocorrelation(p_->windowed_signal, blocksize, max_order + 1, autoc);
    // No energy under this window means there is nothing to fit, and the recursion that follows
    // divides by this value.
    if (autoc[0] == 0.0f) continue;
    // max_order is passed by address and comes back lower when the recursion reaches a zero error
    // early; entries of lp_coeff and lpc_error beyond it are not filled in.
    FLAC__lpc_compute_lp_coefficients(autoc, &max_order, lp_coeff, lpc_error);
    unsigned min_order = 1;
    if (!s_->do_exhaustive_model_search) {
      // The cost of one more order, used to weigh a smaller residual against a larger header: a
      // warm-up sample plus a coefficient, for example 16 + 14 = 30 bits.
      const unsigned overhead = bps +
                                (s_->do_qlp_coeff_prec_search ? kQlpPrecisionSearchOverhead : s_->qlp_coeff_precision);
      max_order = min_order = FLAC__lpc_compute_best_order(lpc_error, max_order, blocksize, overhead);
    }
    if (max_order >= blocksize) max_order = blocksize - 1;
    for (unsigned order = min_order; order <= max_order && *ok; ++order) {
      const double bits_per_sample = FLAC__lpc_compute_expected_bits_per_residual_sample(lpc_error[order - 1],
                                                                                         blocksize - order);
      // A residual expected to take as many bits as the samples themselves cannot beat verbatim,
      // so the costly evaluation is skipped. Both sides are bits per sample after wasted bits are
      // removed.
      if (bits_per_sample >= bps) continue;
      const unsigned rice_parameter = rice_parameter_for(bits_per_sample, rice_parameter_limit_);
      unsigned min_precision = s_->qlp_coeff_precision, max_precision = s_->qlp_coeff_precision;
      if (s_->do_qlp_coeff_prec_search) {
        min_precision = kMinQlpCoeffPrecision;
        max_precision = kMaxQlpCoeffPrecision;
        if (bps <= 17) {
          // Computed signed because it can go below zero: 17 bits and order 32 give -17. At 16
          // bits, order 8 leaves 8 as the highest precision, while order 12 leaves 4 and is raised
          // to the minimum of 5.
          const int room = 32 - static_cast<int>(bps) - static_cast<int>(order);
          if (room < static_cast<int>(max_precision))
            max_precision = room > static_cast<int>(kMinQlpCoeffPrecision) ? static_cast<unsigned>(room)
                                                                           : kMinQlpCoeffPrecision;
        }
      }
      for (unsigned precision = min_precision; precision <= max_precision && *ok; ++precision) {
        // The free slot is looked up anew for each candidate, since the consider call of the
        // previous round may have flipped it.
        const FLAC__uint64 bits = evaluate_lpc(signal, blocksize, lp_coeff[order - 1], order, precision, rice_parameter,
                                               coder, !coder->best, ok);
        consider(coder, bits);
      }
    }
  }
}

bool FrameCoder::process_subframe(const FLAC__int32 signal[], unsigned blocksize, ChannelCoder *coder) {
  const unsigned bps = coder->bps;
  bool ok = true;
  coder->best = 0;
  coder->best_bits = kUnsetBits;
  // The slot keeps a pointer to the signal, not a copy, so the samples must stay unchanged until
  // the frame is written.
  auto make_verbatim = [&](unsigned slot) {
    coder->subframe[slot].type = FLAC__SUBFRAME_TYPE_VERBATIM;
    coder->subframe[slot].data.verbatim.data = signal;
    return kSubframeHeaderBits + coder->subframe[slot].wasted_bits + static_cast<FLAC__uint64>(blocksize) * bps;
  };
  // Verbatim sets the size to beat: 4096 samples at 16 bits with no wasted bits make 65544. Blocks
  // shorter than the highest fixed order get it even when it is disabled, because no predictor is
  // tried for them.
  if (!p_->disable_verbatim_subframes || blocksize < FLAC__MAX_FIXED_ORDER) coder->best_bits = make_verbatim(0);

  if (blocksize >= FLAC__MAX_FIXED_ORDER) {
    float fixed_bits[FLAC__MAX_FIXED_ORDER + 1];
    // The start is moved past the first samples so that each fixed order has its history in front
    // of it. Besides the best order, the call fills fixed_bits with the expected residual bits per
    // sample of each order.
    const unsigned guess = p_->fixed_compute_best_predictor(signal + FLAC__MAX_FIXED_ORDER,
                                                            blocksize - FLAC__MAX_FIXED_ORDER, fixed_bits);
    bool constant = false;
    // A zero estimate at order 1 is only a hint, since the estimate starts after the first few
    // samples. The scan confirms that every sample equals the first, and it is only paid for when
    // the hint is there.
    if (!p_->disable_constant_subframes && fixed_bits[1] == 0.0f) {
      constant = true;
      for (unsigned i = 1; i < blocksize && constant; ++i) constant = signal[i] == signal[0];
    }
    if (constant) {
      FLAC__Subframe &subframe = coder->subframe[!coder->best];
      subframe.type = FLAC__SUBFRAME_TYPE_CONSTANT;
      subframe.data.constant.value = signal[0];
      consider(coder, kSubframeHeaderBits + subframe.wasted_bits + bps);
    } else {
      // With LPC off and verbatim disabled nothing else could code the block, so the fixed
      // predictors are tried even when they are disabled.
      if (!p_->disable_fixed_subframes || (s_->max_lpc_order == 0 && coder->best_bits == kUnsetBits)) {
        unsigned min_order = guess, max_order = guess;
        if (s_->do_exhaustive_model_search) {
          min_order = 0;
          max_order = FLAC__MAX_FIXED_ORDER;
        }
        if (max_order >= blocksize) max_order = blocksize - 1;
        for (unsigned order = min_order; order <= max_order && ok; ++order) {
          if (fixed_bits[order] >= static_cast<float>(bps)) continue;
          const unsigned rice_parameter = rice_parameter_for(fixed_bits[order], rice_parameter_limit_);
          consider(coder, evaluate_fixed(signal, blocksize, order, rice_parameter, coder, !coder->best, &ok));
        }
      }
      if (s_->max_lpc_order > 0) try_lpc(signal, blocksize, coder, &ok);
    }
  }
  // Reached when every permitted type was skipped or failed, and overrides the verbatim switch. It
  // also guarantees a real size: process_frame adds two channels' best_bits, and adding to
  // kUnsetBits would wrap to a small number.
  if (coder->best_bits == kUnsetBits) {
    coder->best = 0;
    coder->best_bits = make_verbatim(0);
  }
  return ok;
}

// Writes the winning slot to the shared bit writer. The residual count is the block size less the
// order, as the warm-up samples are written separately. A failed write sets the framing error
// state here, so process_frame only has to return.
bool add_subframe(FLAC__StreamEncoder *encoder, unsigned blocksize, const ChannelCoder &coder) {
  const FLAC__Subframe &subframe = coder.subframe[coder.best];
  FLAC__BitWriter *bw = encoder->private_->frame;
  bool ok;
  switch (subframe.type) {
    case FLAC__SUBFRAME_TYPE_CONSTANT:
      ok = FLAC__subframe_add_constant(&subframe.data.constant, coder.bps, subframe.wasted_bits, bw);
      break;
    case FLAC__SUBFRAME_TYPE_FIXED:
      ok = FLAC__subframe_add_fixed(&subframe.data.fixed, blocksize - subframe.data.fixed.order, coder.bps,
                                    subframe.wasted_bits, bw);
      break;
    case FLAC__SUBFRAME_TYPE_LPC:
      ok = FLAC__subframe_add_lpc(&subframe.data.lpc, blocksize - subframe.data.lpc.order, coder.bps,
                                  subframe.wasted_bits, bw);
      break;
    default:
      ok = FLAC__subframe_add_verbatim(&subframe.data.verbatim, blocksize, coder.bps, subframe.wasted_bits, bw);
      break;
  }
  if (!ok) encoder->protected_->state = FLAC__STREAM_ENCODER_FRAMING_ERROR;
  return ok;
}

void set_wasted_bits(ChannelCoder *coder, FLAC__int32 signal[], unsigned blocksize, unsigned bps, unsigned extra) {
  const unsigned wasted = take_wasted_bits(signal, blocksize);
  // Both slots get the count because either may end up as the winner, and the size estimates read
  // it from the slot.
  coder->subframe[0].wasted_bits = coder->subframe[1].wasted_bits = wasted;
  // Removing wasted bits narrows the samples, and a side signal starts one bit wider: 16-bit input
  // with 2 wasted bits in the side gives 16 - 2 + 1 = 15.
  coder->bps = bps - wasted + extra;
}

// Keeps a separate copy of the input for the verify decoder's output to be compared with, because
// the encoder's own buffers are shifted in place when a block has wasted bits. tail counts samples
// per channel and is where the next ones go.
void append_to_verify_fifo(sorvane::VerifyFifo *fifo, const FLAC__int32 *const input[], unsigned offset,
                           unsigned channels, unsigned samples) {
  for (unsigned c = 0; c < channels; ++c)
    memcpy(&fifo->data[c][fifo->tail], &input[c][offset], sizeof(FLAC__int32) * samples);
  fifo->tail += samples;
}

void append_to_verify_fifo_interleaved(sorvane::VerifyFifo *fifo, const FLAC__int32 input[], unsigned offset,
                                       unsigned channels, unsigned samples) {
  // offset counts samples per channel, not array elements: with two channels, offset 3 starts
  // reading at input[6].
  for (unsigned i = 0; i < samples; ++i)
    for (unsigned c = 0; c < channels; ++c) fifo->data[c][fifo->tail + i] = input[(offset + i) * channels + c];
  fifo->tail += samples;
}

// After a frame: the look-ahead sample becomes the first of the next block.
bool end_of_block(FLAC__StreamEncoder *encoder) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (!sorvane::process_frame(encoder, false, false)) return false;
  // Only the first blocksize samples are shifted for wasted bits, so the one carried over still
  // has its original value. Mid and side are carried as well, because they are computed only when
  // input arrives.
  for (unsigned c = 0; c < s->channels; ++c) p->integer_signal[c][0] = p->integer_signal[c][s->blocksize];
  if (s->do_mid_side_stereo)
    for (unsigned c = 0; c < 2; ++c) p->integer_signal_mid_side[c][0] = p->integer_signal_mid_side[c][s->blocksize];
  // process_frame leaves the count at 0; the carried sample makes it 1. Setting this before the
  // call would have no effect.
  p->current_sample_number = 1;
  return true;
}

FLAC__StreamEncoder *encoder_of(void *client_data) { return static_cast<FLAC__StreamEncoder *>(client_data); }

}  // namespace

namespace sorvane {

// Encodes the buffered block as one frame. The order is fixed by the data: range check and MD5
// need the original samples, the wasted-bits shift changes them, the search needs the shifted
// ones, and the header can only be written once the channel assignment is known. A failure sets
// the state and returns false without advancing the frame number.
FLAC__bool process_frame(FLAC__StreamEncoder *encoder, FLAC__bool is_fractional_block, FLAC__bool is_last_block) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  const unsigned blocksize = s->blocksize;
  const unsigned bps = s->bits_per_sample;

  for (unsigned c = 0; c < s->channels; ++c) {
    if (!in_range(p->integer_signal[c], blocksize, bps)) {
      s->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
      return false;
    }
  }
  // The digest covers whole bytes per sample, so 20-bit audio is hashed as 3 bytes.
  if (s->do_md5 && !FLAC__MD5Accumulate(&p->md5context, p->integer_signal, s->channels, blocksize, (bps + 7) / 8)) {
    s->state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }

  // A fractional block keeps partition order 0, that is one partition for the whole residual.
  // Otherwise the order is bounded by how often the block size can be halved and by the configured
  // maximum.
  unsigned max_partition_order = 0;
  if (!is_fractional_block) {
    max_partition_order = FLAC__format_get_max_rice_partition_order_from_blocksize(blocksize);
    if (max_partition_order > s->max_residual_partition_order) max_partition_order = s->max_residual_partition_order;
  }
  const unsigned min_partition_order = s->min_residual_partition_order < max_partition_order
                                           ? s->min_residual_partition_order
                                           : max_partition_order;

  FLAC__FrameHeader header;
  memset(&header, 0, sizeof header);
  header.blocksize = blocksize;
  header.sample_rate = s->sample_rate;
  header.channels = s->channels;
  header.channel_assignment = FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
  header.bits_per_sample = bps;
  header.number_type = FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER;
  header.number.frame_number = p->current_frame_number;

  bool do_independent = true, do_mid_side = false;
  // In loose mode only the first frame of each run measures both forms; the rest compute just the
  // one in use. With a run length of 4, frame 0 decides and frames 1 to 3 follow it. If frame 0
  // chose any form that uses side, the others are coded as mid/side.
  if (s->do_mid_side_stereo) {
    if (!s->loose_mid_side_stereo || p->loose_mid_side_stereo_frame_count == 0) {
      do_mid_side = true;
    } else {
      do_independent = p->last_channel_assignment == FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
      do_mid_side = !do_independent;
    }
  }

  if (do_independent)
    for (unsigned c = 0; c < s->channels; ++c) set_wasted_bits(&p->channel[c], p->integer_signal[c], blocksize, bps, 0);
  if (do_mid_side) {
    // Mid and side have buffers of their own, filled at input time, so shifting left and right
    // does not disturb them. Each of the four signals has its own wasted-bits count.
    set_wasted_bits(&p->mid_side[0], p->integer_signal_mid_side[0], blocksize, bps, 0);
    set_wasted_bits(&p->mid_side[1], p->integer_signal_mid_side[1], blocksize, bps, 1);
  }

  FrameCoder coder(encoder, min_partition_order, max_partition_order);
  bool ok = true;
  if (do_independent)
    for (unsigned c = 0; c < s->channels && ok; ++c)
      ok = coder.process_subframe(p->integer_signal[c], blocksize, &p->channel[c]);
  if (do_mid_side)
    for (unsigned c = 0; c < 2 && ok; ++c)
      ok = coder.process_subframe(p->integer_signal_mid_side[c], blocksize, &p->mid_side[c]);
  if (!ok) {
    s->state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }

  FLAC__ChannelAssignment assignment = FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
  if (do_mid_side) {
    if (s->loose_mid_side_stereo && p->loose_mid_side_stereo_frame_count > 0) {
      assignment = FLAC__CHANNEL_ASSIGNMENT_MID_SIDE;
    } else {
      const FLAC__uint64 left = p->channel[0].best_bits, right = p->channel[1].best_bits;
      const FLAC__uint64 mid = p->mid_side[0].best_bits, side = p->mid_side[1].best_bits;
      // The positions match the values of FLAC__ChannelAssignment, so the index can be cast
      // directly. With left 1000, right 900, mid 950 and side 400 the sums are 1900, 1400, 1300
      // and 1350, and right/side wins. On a tie the lower index, independent first, is kept.
      const FLAC__uint64 bits[4] = {left + right, left + side, right + side, mid + side};
      unsigned best = 0;
      for (unsigned a = 1; a < 4; ++a)
        if (bits[a] < bits[best]) best = a;
      assignment = static_cast<FLAC__ChannelAssignment>(best);
    }
  }
  header.channel_assignment = assignment;
  if (!FLAC__frame_add_header(&header, p->frame)) {
    s->state = FLAC__STREAM_ENCODER_FRAMING_ERROR;
    return false;
  }
  switch (assignment) {
    case FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE:
      ok = add_subframe(encoder, blocksize, p->channel[0]) && add_subframe(encoder, blocksize, p->mid_side[1]);
      break;
    case FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE:
      // The format puts the side channel first in this assignment, unlike the other two stereo
      // forms, where it comes second.
      ok = add_subframe(encoder, blocksize, p->mid_side[1]) && add_subframe(encoder, blocksize, p->channel[1]);
      break;
    case FLAC__CHANNEL_ASSIGNMENT_MID_SIDE:
      ok = add_subframe(encoder, blocksize, p->mid_side[0]) && add_subframe(encoder, blocksize, p->mid_side[1]);
      break;
    default:
      for (unsigned c = 0; c < s->channels && ok; ++c) ok = add_subframe(encoder, blocksize, p->channel[c]);
      break;
  }
  if (!ok) return false;

  // Advanced only after the assignment is settled, because a count of 0 is what marks a deciding
  // frame above. Wrapping to 0 makes the next frame decide again.
  if (s->loose_mid_side_stereo && ++p->loose_mid_side_stereo_frame_count >= p->loose_mid_side_stereo_frames)
    p->loose_mid_side_stereo_frame_count = 0;
  p->last_channel_assignment = assignment;

  FLAC__uint16 crc;
  // The CRC covers everything written so far, so the frame must be padded to a byte boundary first
  // and the value taken before it is itself appended.
  if (!FLAC__bitwriter_zero_pad_to_byte_boundary(p->frame) || !FLAC__bitwriter_get_write_crc16(p->frame, &crc) ||
      !FLAC__bitwriter_write_raw_uint32(p->frame, crc, FLAC__FRAME_FOOTER_CRC_LEN)) {
    s->state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  if (!write_bitbuffer(encoder, blocksize, is_last_block)) return false;
  p->current_sample_number = 0;
  // Raised only after the write, since write_bitbuffer passes the current number on to the client
  // and the verify statistics record it.
  p->current_frame_number++;
  p->streaminfo.data.stream_info.total_samples += blocksize;
  return true;
}

// Hands the finished bytes to the verify decoder and then to the client. Both metadata and audio
// come through here; samples is 0 for metadata. On success and on the failures handled by `fail`,
// the writer is released and cleared, so buffer must not be used after that.
FLAC__bool write_bitbuffer(FLAC__StreamEncoder *encoder, unsigned samples, FLAC__bool is_last_block) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  const FLAC__byte *buffer;
  size_t bytes;
  if (!FLAC__bitwriter_get_buffer(p->frame, &buffer, &bytes)) {
    s->state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  auto fail = [&](FLAC__StreamEncoderState state) {
    FLAC__bitwriter_release_buffer(p->frame);
    FLAC__bitwriter_clear(p->frame);
    s->state = state;
    return false;
  };
  if (s->verify) {
    // The decoder reads straight from the writer's buffer, which is why it has to run before the
    // release below. It also runs before the client's callback, so a frame that does not match is
    // not delivered.
    p->verify.pending = buffer;
    p->verify.pending_bytes = bytes;
    // The marker itself is not decoded from the buffer. The flag makes the next read supply it
    // from the library constant, ahead of the data then pending.
    if (p->verify.stage == VerifyStage::marker) {
      p->verify.needs_magic = true;
    } else if (!FLAC__stream_decoder_process_single(p->verify.decoder) || s->state != FLAC__STREAM_ENCODER_OK) {
      // A mismatch keeps its own state so that the caller can look up the error statistics.
      // Everything else that went wrong in the decoder is reported as a decoder error.
      return fail(s->state == FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA
                      ? FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA
                      : FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR);
    }
  }

  // Stays 0 when there is no tell callback, and the offsets below are then based on 0. Only the
  // error status ends the encoding; other results let it go on.
  FLAC__uint64 position = 0;
  if (p->tell_callback != nullptr &&
      p->tell_callback(encoder, &position, p->client_data) == FLAC__STREAM_ENCODER_TELL_STATUS_ERROR)
    return fail(FLAC__STREAM_ENCODER_CLIENT_ERROR);

  if (samples == 0 && bytes > 0) {
    // The top bit of a metadata header marks the last block and is masked off: 0x83 gives type 3,
    // a seek table. The stream marker starts with 'f', 0x66, which is neither of the two types
    // looked for.
    const unsigned type = buffer[0] & 0x7F;
    if (type == FLAC__METADATA_TYPE_STREAMINFO) s->streaminfo_offset = position;
    else if (type == FLAC__METADATA_TYPE_SEEKTABLE && s->seektable_offset == 0) s->seektable_offset = position;
  }

  FLAC__StreamMetadata *table = p->seek_table;
  // Fills in the seek points that fall in this frame. With 8192 samples written and a block size
  // of 4096, the frame covers 8192 to 12287, so a point asking for 10000 is moved to 8192, the
  // frame's start. Points must be in ascending order, because the saved index only moves forward
  // and the scan stops at the first point past the frame.
  if (table != nullptr && table->data.seek_table.num_points > 0 && s->audio_offset > 0) {
    const FLAC__uint64 first = p->samples_written;
    const FLAC__uint64 last = first + s->blocksize - 1;
    FLAC__StreamMetadata_SeekTable &st = table->data.seek_table;
    for (; p->first_seekpoint_to_check < st.num_points; ++p->first_seekpoint_to_check) {
      FLAC__StreamMetadata_SeekPoint &point = st.points[p->first_seekpoint_to_check];
      if (point.sample_number > last) break;
      if (point.sample_number >= first) {
        point.sample_number = first;
        // Seek offsets count from the first audio frame, not from the start of the stream, so the
        // metadata length is taken off.
        point.stream_offset = position - s->audio_offset;
        point.frame_samples = s->blocksize;
      }
    }
  }

  FLAC__StreamEncoderWriteStatus status;
  if (p->is_ogg) {
    status = FLAC__ogg_encoder_aspect_write_callback_wrapper(&s->ogg_encoder_aspect, buffer, bytes, samples,
                                                             p->current_frame_number, is_last_block, p->write_callback,
                                                             encoder, p->client_data);
  } else {
    status = p->write_callback(encoder, buffer, bytes, samples, p->current_frame_number, p->client_data);
  }
  if (status != FLAC__STREAM_ENCODER_WRITE_STATUS_OK) return fail(FLAC__STREAM_ENCODER_CLIENT_ERROR);
  p->bytes_written += bytes;
  p->samples_written += samples;
  if (p->frames_written < p->current_frame_number + 1) p->frames_written = p->current_frame_number + 1;

  FLAC__bitwriter_release_buffer(p->frame);
  FLAC__bitwriter_clear(p->frame);
  // Only audio frames count towards the smallest and largest frame size; metadata arrives with 0
  // samples and is left out.
  if (samples > 0) {
    FLAC__StreamMetadata_StreamInfo &si = p->streaminfo.data.stream_info;
    const auto frame_bytes = static_cast<FLAC__uint32>(bytes);
    if (frame_bytes < si.min_framesize) si.min_framesize = frame_bytes;
    if (frame_bytes > si.max_framesize) si.max_framesize = frame_bytes;
  }
  return true;
}

// On entry *bytes is the room in the decoder's buffer, on return the number of bytes supplied. The
// marker goes out alone in one read when it is requested, then the pending bytes in as many reads
// as the decoder needs.
FLAC__StreamDecoderReadStatus verify_read_callback(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                                   void *client_data) {
  VerifyState &v = encoder_of(client_data)->private_->verify;
  if (v.needs_magic) {
    if (*bytes < sizeof FLAC__STREAM_SYNC_STRING) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    memcpy(buffer, FLAC__STREAM_SYNC_STRING, sizeof FLAC__STREAM_SYNC_STRING);
    *bytes = sizeof FLAC__STREAM_SYNC_STRING;
    v.needs_magic = false;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  // The decoder is run once for each write and should find all it needs in those bytes. Asking for
  // more after they are used up means it could not parse them, so the decoding is ended.
  if (v.pending_bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  if (*bytes > v.pending_bytes) *bytes = v.pending_bytes;
  memcpy(buffer, v.pending, *bytes);
  v.pending += *bytes;
  v.pending_bytes -= *bytes;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Compares one decoded frame with the oldest samples in the fifo. On a difference it records the
// place and both values, sets the state and aborts, which write_bitbuffer then reports.
FLAC__StreamDecoderWriteStatus verify_write_callback(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                     const FLAC__int32 *const buffer[], void *client_data) {
  FLAC__StreamEncoder *encoder = encoder_of(client_data);
  VerifyState &v = encoder->private_->verify;
  const unsigned channels = frame->header.channels;
  const unsigned samples = frame->header.blocksize;
  // Must come before the comparison, which would otherwise read past the samples held or into
  // channels that the input does not have.
  if (samples > v.input.tail || channels != encoder->protected_->channels) {
    encoder->protected_->state = FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (unsigned c = 0; c < channels; ++c) {
    if (memcmp(buffer[c], v.input.data[c], sizeof(FLAC__int32) * samples) == 0) continue;
    // The loop needs no bound because memcmp has already shown that a difference exists in this
    // channel.
    unsigned i = 0;
    while (buffer[c][i] == v.input.data[c][i]) ++i;
    v.error_stats.absolute_sample = frame->header.number.sample_number + i;
    v.error_stats.frame_number = encoder->private_->current_frame_number;
    v.error_stats.channel = c;
    v.error_stats.sample = i;
    v.error_stats.expected = v.input.data[c][i];
    v.error_stats.got = buffer[c][i];
    encoder->protected_->state = FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // Drops the verified samples and moves the rest to the front. With 4097 samples held and a block
  // of 4096, the one look-ahead sample moves to index 0, where the next frame's comparison starts.
  v.input.tail -= samples;
  for (unsigned c = 0; c < channels; ++c)
    memmove(v.input.data[c], v.input.data[c] + samples, sizeof(FLAC__int32) * v.input.tail);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void verify_metadata_callback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {}

void verify_error_callback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client_data) {
  // The decoder may carry on after reporting an error, so its return value is not enough.
  // write_bitbuffer tests this state as well.
  encoder_of(client_data)->protected_->state = FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR;
}

}  // namespace sorvane

extern "C" {

// Buffers the input and encodes a block each time blocksize + 1 samples are held. With a block
// size of 4096 and an empty buffer, 10000 samples are taken as 4097, 4096 and 1807, giving two
// frames and leaving 1808 buffered. A call with 0 samples changes nothing and returns true. After
// a failure the rest of the input is not consumed.
FLAC__bool FLAC__stream_encoder_process(FLAC__StreamEncoder *encoder, const FLAC__int32 *const buffer[],
                                        unsigned samples) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (s->state != FLAC__STREAM_ENCODER_OK) return false;
  const unsigned channels = s->channels, blocksize = s->blocksize;
  unsigned j = 0;
  do {
    const unsigned room = blocksize + 1 - p->current_sample_number;
    const unsigned n = samples - j < room ? samples - j : room;
    // Must happen before end_of_block, whose verify step compares the decoded frame with these
    // samples.
    if (s->verify) append_to_verify_fifo(&p->verify.input, buffer, j, channels, n);
    for (unsigned c = 0; c < channels; ++c)
      memcpy(&p->integer_signal[c][p->current_sample_number], &buffer[c][j], sizeof(FLAC__int32) * n);
    if (s->do_mid_side_stereo) {
      for (unsigned i = 0; i < n; ++i) {
        // Mid and side are computed from the caller's samples as they arrive, so they are ready
        // when the block fills up.
        const FLAC__int32 left = buffer[0][j + i], right = buffer[1][j + i];
        p->integer_signal_mid_side[1][p->current_sample_number + i] = side_of(left, right);
        p->integer_signal_mid_side[0][p->current_sample_number + i] = mid_of(left, right);
      }
    }
    j += n;
    p->current_sample_number += n;
    // Strictly greater: a block that is exactly full waits for one more sample, so each frame
    // encoded here leaves at least one sample in the buffer.
    if (p->current_sample_number > blocksize && !end_of_block(encoder)) return false;
  } while (j < samples);
  return true;
}

FLAC__bool FLAC__stream_encoder_process_interleaved(FLAC__StreamEncoder *encoder, const FLAC__int32 buffer[],
                                                    unsigned samples) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (s->state != FLAC__STREAM_ENCODER_OK) return false;
  const unsigned channels = s->channels, blocksize = s->blocksize;
  const bool mid_side = s->do_mid_side_stereo && channels == 2;
  unsigned j = 0;
  do {
    const unsigned room = blocksize + 1 - p->current_sample_number;
    const unsigned n = samples - j < room ? samples - j : room;
    if (s->verify) append_to_verify_fifo_interleaved(&p->verify.input, buffer, j, channels, n);
    // The product is formed in size_t, as a long input with several channels could exceed 32 bits.
    const FLAC__int32 *in = buffer + static_cast<size_t>(j) * channels;
    const unsigned at = p->current_sample_number;
    // Local pointers: the stores below could otherwise alias the encoder's own fields, reloaded each time.
    FLAC__int32 *signal[FLAC__MAX_CHANNELS];
    // Set up anew on each pass, because the write position goes back to 1 after an encoded block.
    for (unsigned c = 0; c < channels; ++c) signal[c] = p->integer_signal[c] + at;
    if (mid_side) {
      FLAC__int32 *left = signal[0], *right = signal[1];
      FLAC__int32 *mid = p->integer_signal_mid_side[0] + at, *side = p->integer_signal_mid_side[1] + at;
      for (unsigned i = 0; i < n; ++i, in += 2) {
        left[i] = in[0];
        right[i] = in[1];
        side[i] = side_of(in[0], in[1]);
        mid[i] = mid_of(in[0], in[1]);
      }
    } else {
      for (unsigned i = 0; i < n; ++i, in += channels)
        for (unsigned c = 0; c < channels; ++c) signal[c][i] = in[c];
    }
    j += n;
    p->current_sample_number += n;
    if (p->current_sample_number > blocksize && !end_of_block(encoder)) return false;
  } while (j < samples);
  return true;
}

}  // extern "C"
