// The steady frames on AVX2 (this unit alone is compiled for AVX2): eight frames a round, each position kept
// as a 32-bit offset from the first one's sample. Where a step moves at most one value, a round's values lie
// in a window of ten that two loads and lane selects read; wider steps gather. Runs whose offsets would
// not fit, and the last frames of a run, go to the portable kernel.
#include <immintrin.h>

#include "steady.h"

namespace tambour {
namespace {

struct values {
  __m256i at, next;  // each frame's value and the one after it
};

// The values at `index` values past `base`. Narrow: the indices lie within eight of the lowest one, which is
// the first lane's going forwards and the last one's going backwards; each frame's value and the next one
// are then one 32-bit word of the window at the lowest index (an even distance from it) or of the window one
// value on (an odd one). The lowest index is spread over the lanes inside the vector register, rather than
// through a general one.
template <bool Narrow> inline __m256i read_pairs(const int16_t *base, __m256i index, bool forwards) {
  __m256i pair;
  if constexpr (Narrow) {
    int32_t lowest = forwards ? _mm256_cvtsi256_si32(index) : _mm256_extract_epi32(index, 7);
    __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + lowest));
    __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + lowest + 1));
    __m256i rel = _mm256_sub_epi32(index, forwards ? _mm256_broadcastd_epi32(_mm256_castsi256_si128(index))
                                                   : _mm256_permutevar8x32_epi32(index, _mm256_set1_epi32(7)));
    __m256i word = _mm256_srli_epi32(rel, 1);
    __m256 odd_lanes = _mm256_castsi256_ps(_mm256_slli_epi32(rel, 31));
    pair = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, word)),
                                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, word)),
                                                odd_lanes));
  } else {
    pair = _mm256_i32gather_epi32(reinterpret_cast<const int *>(base), index, 2);
  }
  return pair;
}

template <bool Narrow> inline values read(const int16_t *base, __m256i index, bool forwards) {
  __m256i pair = read_pairs<Narrow>(base, index, forwards);
  return {_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16), _mm256_srai_epi32(pair, 16)};
}

// Each lane's weight w (below 2^14) as the 16-bit pair (-w, w): multiplied and added against a pair of
// values, it gives w times their difference.
inline __m256i across(__m256i w) { return _mm256_sub_epi16(_mm256_slli_epi32(w, 16), w); }

// Adds eight frames' values at the gains into out (interleaved when stereo).
template <int Channels> inline void add(int32_t *out, __m256i s, __m256i gain_left, __m256i gain_right) {
  if constexpr (Channels == 1) {
    auto *o = reinterpret_cast<__m256i *>(out);
    _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_mullo_epi32(s, gain_left)));
  } else {
    __m256i l = _mm256_mullo_epi32(s, gain_left), r = _mm256_mullo_epi32(s, gain_right);
    __m256i low = _mm256_unpacklo_epi32(l, r), high = _mm256_unpackhi_epi32(l, r);
    auto *o = reinterpret_cast<__m256i *>(out);
    _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_permute2x128_si256(low, high, 0x20)));
    _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), _mm256_permute2x128_si256(low, high, 0x31)));
  }
}

// 11 fraction bits: the offsets carry their fractions, and the whole part indexes the values.
template <bool Interpolate, int Channels, bool Narrow> int32_t steady_rounds(const int16_t *data, int64_t position,
                                                                             int64_t step, int32_t left, int32_t right,
                                                                             int32_t *out, int32_t frames) {
  const int16_t *base = data + (position >> fraction_bits);
  const auto step32 = static_cast<int32_t>(step);
  __m256i offset = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int32_t>(position & fraction_mask)),
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step32)));
  const __m256i advance = _mm256_set1_epi32(8 * step32);
  const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>(fraction_mask));
  const __m256i gain_left = _mm256_set1_epi32(left), gain_right = _mm256_set1_epi32(right);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8, offset = _mm256_add_epi32(offset, advance)) {
    values v = read<Narrow>(base, _mm256_srai_epi32(offset, fraction_bits), step >= 0);
    __m256i s = v.at;
    if constexpr (Interpolate) {
      __m256i lean = _mm256_mullo_epi32(_mm256_sub_epi32(v.next, s), _mm256_and_si256(offset, mask));
      s = _mm256_add_epi32(s, _mm256_srai_epi32(lean, fraction_bits));
    }
    add<Channels>(out + f * Channels, s, gain_left, gain_right);
  }
  return f;
}

template <bool Interpolate, int Channels> void steady(const int16_t *data, int64_t position, int64_t step, int32_t left,
                                                      int32_t right, int32_t *out, int32_t frames) {
  const steady_kernel rest = Channels == 1 ? portable_steady.mono[Interpolate ? 1 : 0]
                                           : portable_steady.stereo[Interpolate ? 1 : 0];
  const int64_t size = step < 0 ? -step : step;
  int32_t f = 0;
  if (frames >= 8 && (int64_t{frames} + 8) * size + fraction_mask < (int64_t{1} << 31)) {
    f = size <= (int64_t{1} << fraction_bits)
            ? steady_rounds<Interpolate, Channels, true>(data, position, step, left, right, out, frames)
            : steady_rounds<Interpolate, Channels, false>(data, position, step, left, right, out, frames);
  }
  rest(data, position + f * step, step, left, right, out + f * Channels, frames - f);
}

// 28 fraction bits: each lane keeps its whole offset from the first frame's sample and its fraction apart,
// and the 45-bit product of fraction and difference is taken in two 14-bit halves, floored the same way; the
// 16-bit multiply-add forms each half's product straight from the pair of values.
template <int Channels, bool Narrow> int32_t fine_rounds(const int16_t *data, int64_t position, int64_t step,
                                                         int32_t left, int32_t right, int32_t *out, int32_t frames) {
  const int64_t first = position >> fine_bits;
  const int16_t *base = data + first;
  alignas(32) int32_t whole[8], part[8];
  for (int k = 0; k < 8; ++k) {
    int64_t p = position + k * step;
    whole[k] = static_cast<int32_t>((p >> fine_bits) - first);
    part[k] = static_cast<int32_t>(p & fine_mask);
  }
  __m256i offset = _mm256_load_si256(reinterpret_cast<const __m256i *>(whole));
  __m256i fraction = _mm256_load_si256(reinterpret_cast<const __m256i *>(part));
  const __m256i whole_step = _mm256_set1_epi32(static_cast<int32_t>((8 * step) >> fine_bits));
  const __m256i part_step = _mm256_set1_epi32(static_cast<int32_t>((8 * step) & fine_mask));
  const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>(fine_mask)), half = _mm256_set1_epi32(0x3FFF);
  const __m256i first_of_pair = _mm256_set1_epi32(1);  // (1, 0): the pair's first value
  const __m256i gain_left = _mm256_set1_epi32(left), gain_right = _mm256_set1_epi32(right);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    __m256i pair = read_pairs<Narrow>(base, offset, step >= 0);
    __m256i at = _mm256_madd_epi16(pair, first_of_pair);
    __m256i high = _mm256_madd_epi16(pair, across(_mm256_srli_epi32(fraction, 14)));
    __m256i low = _mm256_srai_epi32(_mm256_madd_epi16(pair, across(_mm256_and_si256(fraction, half))), 14);
    __m256i s = _mm256_add_epi32(at, _mm256_srai_epi32(_mm256_add_epi32(high, low), 14));
    add<Channels>(out + f * Channels, s, gain_left, gain_right);
    fraction = _mm256_add_epi32(fraction, part_step);
    offset = _mm256_add_epi32(_mm256_add_epi32(offset, whole_step), _mm256_srli_epi32(fraction, fine_bits));
    fraction = _mm256_and_si256(fraction, mask);
  }
  return f;
}

template <int Channels> void fine(const int16_t *data, int64_t position, int64_t step, int32_t left, int32_t right,
                                  int32_t *out, int32_t frames) {
  const steady_kernel rest = Channels == 1 ? portable_steady.fine_mono : portable_steady.fine_stereo;
  const int64_t size = step < 0 ? -step : step;
  int32_t f = 0;
  if (frames >= 8 && ((int64_t{frames} + 8) * size >> fine_bits) + 1 < (int64_t{1} << 30)) {
    f = size <= (int64_t{1} << fine_bits)
            ? fine_rounds<Channels, true>(data, position, step, left, right, out, frames)
            : fine_rounds<Channels, false>(data, position, step, left, right, out, frames);
  }
  rest(data, position + f * step, step, left, right, out + f * Channels, frames - f);
}

// A mixed value divided by 512 towards zero (negative values biased by 511 first) and held to 16 bits.
inline __m256i scaled16(const int32_t *mix) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mix));
  __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(x, 31), 23);
  x = _mm256_srai_epi32(_mm256_add_epi32(x, bias), 9);
  return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
}

// Eight output values a round from 32 mixed ones: stereo sums each vector's four frames pair by pair, mono
// sums runs of four with two rounds of horizontal adds and puts the lanes back in order.
template <int Channels> void average16(const int32_t *mix, uint32_t frames, int16_t *out) {
  constexpr uint32_t per_round = 8 / Channels;
  uint32_t f = 0;
  for (; f + per_round <= frames; f += per_round, mix += 32, out += 8) {
    __m256i a = scaled16(mix), b = scaled16(mix + 8), c = scaled16(mix + 16), d = scaled16(mix + 24);
    __m256i sum;
    if constexpr (Channels == 1) {
      sum = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
      sum = _mm256_permutevar8x32_epi32(sum, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    } else {
      __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
      __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
      sum = _mm256_add_epi32(_mm256_permute2x128_si256(ab, cd, 0x20), _mm256_permute2x128_si256(ab, cd, 0x31));
    }
    sum = _mm256_srai_epi32(sum, 2);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
  }
  portable_steady.average16[Channels - 1](mix, frames - f, out);
}

}  // namespace

const steady_set avx2_steady = {
    "avx2",  {steady<false, 1>, steady<true, 1>}, {steady<false, 2>, steady<true, 2>}, fine<1>,
    fine<2>, {average16<1>, average16<2>}};

}  // namespace tambour
