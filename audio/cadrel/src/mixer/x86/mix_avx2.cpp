// AVX2 forms of the mix routines without the resonant filter: eight frames at a time (four for stereo
// samples), each frame's taps gathered by plain loads beside its table row (or linear weight) and summed
// by 16-bit multiply-adds. Every product and partial sum is the integer the routine computes, so
// the mix is the same to the bit.
#include <immintrin.h>
#include <string.h>

#include <utility>

#include "mix_routines.h"
#include "suite/cpu.h"

namespace cadrel::mix {
namespace {

constexpr uint32_t kGroup = 8;  // frames a step mixes

inline int64_t Load64(const void *p) {
  int64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline int32_t Load32(const void *p) {
  int32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Positions of the frames of one step.
struct Step {
  int k[kGroup];
  uint32_t a[kGroup];
  uint32_t increment;
};

inline Step Positions(uint32_t a, uint32_t increment) {
  Step s;
  s.increment = increment;
  for (uint32_t j = 0; j < kGroup; ++j, a += increment) {
    s.a[j] = a;
    s.k[j] = static_cast<int32_t>(a) >> 16;
  }
  return s;
}

inline const int16_t *SplineRow(uint32_t a) { return gSpline.lut[(a >> 6) & 0x3FF]; }
inline const int16_t *FirRow(uint32_t a) { return gFir.lut[((a & 0xFFFF) + 16) >> 5]; }

// Interleaved stereo taps regrouped channel by channel, left first: two frames of four 8-bit pairs, or
// four 16-bit pairs within each 128-bit half.
__attribute__((target("avx2"))) inline __m128i SplitStereo8(__m128i bytes) {
  return _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15));
}

__attribute__((target("avx2"))) inline __m256i SplitStereo16(__m256i values) {
  const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13,
                                         2, 3, 6, 7, 10, 11, 14, 15);
  return _mm256_shuffle_epi8(values, order);
}

// Interpolated values of eight frames of a mono sample.
inline int16_t Load16(const void *p) {
  int16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The linear weights (a >> 8) & 0xFF of eight frames, computed in the vector unit (a load of the
// positions just stored would wait for the stores).
__attribute__((target("avx2"))) inline __m256i LinearWeights(const Step &s) {
  const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(s.increment)),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(s.a[0])), steps);
  return _mm256_and_si256(_mm256_srli_epi32(positions, 8), _mm256_set1_epi32(0xFF));
}

// s0 + (((s1 - s0) x w) >> 8) on 16-bit values widened to 32 bits.
__attribute__((target("avx2"))) inline __m256i Linear16(__m256i s0, __m256i s1, __m256i w) {
  return _mm256_add_epi32(s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), w), 8));
}

// Eight FIR values from four multiply-adds, each holding two sets of taps (one in each 128-bit half) as
// four pair sums: a set's sums over taps 0-3 and 4-7 (halved for 16-bit samples), then their sum, in the
// order of the sets (the low half's set first).
template <bool Wide> __attribute__((target("avx2"))) inline __m256i FirValues(const __m256i m[4]) {
  __m256i first = _mm256_hadd_epi32(m[0], m[1]), second = _mm256_hadd_epi32(m[2], m[3]);
  if constexpr (Wide) {
    first = _mm256_srai_epi32(first, 1);
    second = _mm256_srai_epi32(second, 1);
  }
  // Sets 0 2 4 6 | 1 3 5 7 of the four registers' halves, then in order.
  const __m256i sums = _mm256_hadd_epi32(first, second);
  const __m256i ordered = _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return _mm256_srai_epi32(ordered, Wide ? 14 : 7);
}

template <typename T, Interpolation I>
__attribute__((target("avx2"), always_inline)) inline __m256i MonoValues(const T *base, const Step &s) {
  constexpr bool wide = sizeof(T) == 2;
  if constexpr (I == Nearest) {
    const int *k = s.k;
    const __m256i v = _mm256_setr_epi32(base[k[0]], base[k[1]], base[k[2]], base[k[3]], base[k[4]], base[k[5]],
                                        base[k[6]], base[k[7]]);
    return wide ? v : _mm256_slli_epi32(v, 8);
  } else if constexpr (I == Linear) {
    const int *k = s.k;
    const __m256i w = LinearWeights(s);
    if constexpr (wide) {
      const __m256i pairs = _mm256_setr_epi32(Load32(base + k[0]), Load32(base + k[1]), Load32(base + k[2]),
                                              Load32(base + k[3]), Load32(base + k[4]), Load32(base + k[5]),
                                              Load32(base + k[6]), Load32(base + k[7]));
      return Linear16(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16), _mm256_srai_epi32(pairs, 16), w);
    } else {
      // s0 x 256 + (s1 - s0) x w = s0 x (256 - w) + s1 x w: one multiply-add a frame.
      const __m256i pairs = _mm256_cvtepi8_epi16(
          _mm_setr_epi16(Load16(base + k[0]), Load16(base + k[1]), Load16(base + k[2]), Load16(base + k[3]),
                         Load16(base + k[4]), Load16(base + k[5]), Load16(base + k[6]), Load16(base + k[7])));
      const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), w), _mm256_slli_epi32(w, 16));
      return _mm256_madd_epi16(pairs, weights);
    }
  } else if constexpr (I == Spline) {
    __m256i m[2];
    for (int h = 0; h < 2; ++h) {
      const int *k = s.k + 4 * h;
      const uint32_t *a = s.a + 4 * h;
      __m256i taps;
      if constexpr (wide) {
        taps = _mm256_setr_epi64x(Load64(base + k[0] - 1), Load64(base + k[1] - 1), Load64(base + k[2] - 1),
                                  Load64(base + k[3] - 1));
      } else {
        taps = _mm256_cvtepi8_epi16(_mm_setr_epi32(Load32(base + k[0] - 1), Load32(base + k[1] - 1),
                                                   Load32(base + k[2] - 1), Load32(base + k[3] - 1)));
      }
      const __m256i rows = _mm256_setr_epi64x(Load64(SplineRow(a[0])), Load64(SplineRow(a[1])), Load64(SplineRow(a[2])),
                                              Load64(SplineRow(a[3])));
      m[h] = _mm256_madd_epi16(taps, rows);
    }
    // Pair sums of frames 0-1 | 2-3 and 4-5 | 6-7 become 0 1 4 5 | 2 3 6 7.
    const __m256i sums = _mm256_permute4x64_epi64(_mm256_hadd_epi32(m[0], m[1]), 0xD8);
    return _mm256_srai_epi32(sums, wide ? 14 : 6);
  } else {
    __m256i m[4];
    for (int q = 0; q < 4; ++q) {
      const int *k = s.k + 2 * q;
      const uint32_t *a = s.a + 2 * q;
      __m256i taps;
      if constexpr (wide) {
        taps = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(base + k[1] - 3),
                                   reinterpret_cast<const __m128i *>(base + k[0] - 3));
      } else {
        taps = _mm256_cvtepi8_epi16(_mm_set_epi64x(Load64(base + k[1] - 3), Load64(base + k[0] - 3)));
      }
      const __m256i rows = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(FirRow(a[1])),
                                               reinterpret_cast<const __m128i *>(FirRow(a[0])));
      m[q] = _mm256_madd_epi16(taps, rows);
    }
    // Frames 0 | 1, 2 | 3, 4 | 5, 6 | 7.
    return FirValues<wide>(m);
  }
}

// Interpolated left and right values of four frames of a stereo sample, interleaved.
template <typename T, Interpolation I>
__attribute__((target("avx2"), always_inline)) inline __m256i StereoValues(const T *base, const int *k,
                                                                           const uint32_t *a) {
  constexpr bool wide = sizeof(T) == 2;
  if constexpr (I == Nearest) {
    if constexpr (wide) {
      return _mm256_cvtepi16_epi32(_mm_setr_epi32(Load32(base + 2 * k[0]), Load32(base + 2 * k[1]),
                                                  Load32(base + 2 * k[2]), Load32(base + 2 * k[3])));
    } else {
      const __m128i bytes = _mm_setr_epi16(Load16(base + 2 * k[0]), Load16(base + 2 * k[1]), Load16(base + 2 * k[2]),
                                           Load16(base + 2 * k[3]), 0, 0, 0, 0);
      return _mm256_slli_epi32(_mm256_cvtepi8_epi32(bytes), 8);
    }
  } else if constexpr (I == Linear) {
    // Each frame's weight for both of its channels.
    const __m256i w = _mm256_setr_epi32((a[0] >> 8) & 0xFF, (a[0] >> 8) & 0xFF, (a[1] >> 8) & 0xFF, (a[1] >> 8) & 0xFF,
                                        (a[2] >> 8) & 0xFF, (a[2] >> 8) & 0xFF, (a[3] >> 8) & 0xFF, (a[3] >> 8) & 0xFF);
    if constexpr (wide) {
      const __m128i now = _mm_setr_epi32(Load32(base + 2 * k[0]), Load32(base + 2 * k[1]), Load32(base + 2 * k[2]),
                                         Load32(base + 2 * k[3]));
      const __m128i next = _mm_setr_epi32(Load32(base + 2 * k[0] + 2), Load32(base + 2 * k[1] + 2),
                                          Load32(base + 2 * k[2] + 2), Load32(base + 2 * k[3] + 2));
      return Linear16(_mm256_cvtepi16_epi32(now), _mm256_cvtepi16_epi32(next), w);
    } else {
      // Frames L0 R0 L1 R1 become the pairs (L0, L1), (R0, R1).
      const __m128i bytes = _mm_setr_epi32(Load32(base + 2 * k[0]), Load32(base + 2 * k[1]), Load32(base + 2 * k[2]),
                                           Load32(base + 2 * k[3]));
      const __m128i pairs = _mm_shuffle_epi8(bytes,
                                             _mm_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15));
      const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), w), _mm256_slli_epi32(w, 16));
      return _mm256_madd_epi16(_mm256_cvtepi8_epi16(pairs), weights);
    }
  } else if constexpr (I == Spline) {
    __m256i m[2];
    for (int h = 0; h < 2; ++h) {
      const int k0 = k[2 * h], k1 = k[2 * h + 1];
      __m256i taps;
      if constexpr (wide) {
        taps = SplitStereo16(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(base + 2 * (k1 - 1)),
                                                 reinterpret_cast<const __m128i *>(base + 2 * (k0 - 1))));
      } else {
        const __m128i bytes = _mm_set_epi64x(Load64(base + 2 * (k1 - 1)), Load64(base + 2 * (k0 - 1)));
        taps = _mm256_cvtepi8_epi16(SplitStereo8(bytes));
      }
      const __m256i r0 = _mm256_set1_epi64x(Load64(SplineRow(a[2 * h]))),
                    r1 = _mm256_set1_epi64x(Load64(SplineRow(a[2 * h + 1])));
      m[h] = _mm256_madd_epi16(taps, _mm256_blend_epi32(r0, r1, 0xF0));
    }
    // Left pair sums, right pair sums of frames 0 | 1 and 2 | 3 become L0 R0 L2 R2 | L1 R1 L3 R3.
    const __m256i sums = _mm256_hadd_epi32(m[0], m[1]);
    return _mm256_srai_epi32(_mm256_permute4x64_epi64(sums, 0xD8), wide ? 14 : 6);
  } else {
    __m256i m[4];
    for (int j = 0; j < 4; ++j) {
      __m256i taps;
      if constexpr (wide) {
        const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + 2 * (k[j] - 3)));
        // Left taps to the low half, right taps to the high half.
        taps = _mm256_permute4x64_epi64(SplitStereo16(values), 0xD8);
      } else {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + 2 * (k[j] - 3)));
        const __m128i split = _mm_shuffle_epi8(bytes,
                                               _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
        taps = _mm256_cvtepi8_epi16(split);
      }
      const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(FirRow(a[j])));
      m[j] = _mm256_madd_epi16(taps, _mm256_broadcastsi128_si256(row));
    }
    // Frame 0's left | right, then frames 1, 2, 3: the values come out L0 R0 L1 R1 ...
    return FirValues<wide>(m);
  }
}

// Volumes of the next frames: steady, or the ramp accumulators stepped once a frame (>> 12).
template <Volume V>
__attribute__((target("avx2"))) inline __m256i Volumes(int32_t vol, int32_t ramp, int32_t step, __m256i frame) {
  if constexpr (V == Ramp) {
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(ramp), _mm256_mullo_epi32(frame, _mm256_set1_epi32(step))), 12);
  } else {
    (void)ramp;
    (void)step;
    (void)frame;
    return _mm256_set1_epi32(vol);
  }
}

template <typename T, Layout L, Volume V, Interpolation I, bool Fast>
__attribute__((target("avx2"))) uint32_t MixAvx2(MixState *st, int32_t *out, uint32_t frames) {
  const T *base = static_cast<const T *>(st->base);
  uint32_t a = st->a;
  const uint32_t increment = st->increment;
  int32_t rampR = st->rampR, rampL = st->rampL;
  const uint32_t groups = frames / kGroup;
  for (uint32_t g = 0; g < groups; ++g, out += 2 * kGroup) {
    const Step s = Positions(a, increment);
    a += increment * kGroup;
    if constexpr (L == Mono) {
      const __m256i v = MonoValues<T, I>(base, s);
      const __m256i frame = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
      const __m256i volR = Volumes<V>(st->volR, rampR, st->stepR, frame);
      const __m256i volL = Fast ? volR : Volumes<V>(st->volL, rampL, st->stepL, frame);
      const __m256i right = _mm256_mullo_epi32(v, volR), left = Fast ? right : _mm256_mullo_epi32(v, volL);
      const __m256i lo = _mm256_unpacklo_epi32(right, left), hi = _mm256_unpackhi_epi32(right, left);
      __m256i *o = reinterpret_cast<__m256i *>(out);
      _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_permute2x128_si256(lo, hi, 0x20)));
      _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
    } else {
      for (int h = 0; h < 2; ++h) {
        const __m256i v = StereoValues<T, I>(base, s.k + 4 * h, s.a + 4 * h);
        // Slot 0 takes the right volume, slot 1 the left, frame by frame.
        const __m256i frame = _mm256_setr_epi32(1, 1, 2, 2, 3, 3, 4, 4);
        __m256i vol;
        if constexpr (V == Ramp) {
          const __m256i ramp = _mm256_setr_epi32(rampR, rampL, rampR, rampL, rampR, rampL, rampR, rampL);
          const int32_t stepR = st->stepR, stepL = st->stepL;
          const __m256i step = _mm256_setr_epi32(stepR, stepL, stepR, stepL, stepR, stepL, stepR, stepL);
          vol = _mm256_srai_epi32(_mm256_add_epi32(ramp, _mm256_mullo_epi32(frame, step)), 12);
          rampR = static_cast<int32_t>(static_cast<uint32_t>(rampR) + 4u * static_cast<uint32_t>(stepR));
          rampL = static_cast<int32_t>(static_cast<uint32_t>(rampL) + 4u * static_cast<uint32_t>(stepL));
        } else {
          vol = _mm256_setr_epi32(st->volR, st->volL, st->volR, st->volL, st->volR, st->volL, st->volR, st->volL);
        }
        __m256i *o = reinterpret_cast<__m256i *>(out) + h;
        _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_mullo_epi32(v, vol)));
      }
    }
    if constexpr (V == Ramp && L == Mono) {
      rampR = static_cast<int32_t>(static_cast<uint32_t>(rampR) + kGroup * static_cast<uint32_t>(st->stepR));
      if constexpr (!Fast)
        rampL = static_cast<int32_t>(static_cast<uint32_t>(rampL) + kGroup * static_cast<uint32_t>(st->stepL));
    }
  }
  st->a = a;
  if constexpr (V == Ramp) {
    if (groups > 0) {
      st->rampR = rampR;
      st->rampL = rampL;
      st->volR = rampR >> 12;
      st->volL = rampL >> 12;
    }
  }
  return groups * kGroup;
}

template <uint32_t Index, bool Fast> constexpr VectorKernel KernelAt() {
  constexpr auto interpolation = static_cast<Interpolation>((Index >> 4) & 3);
  if constexpr ((Index & 8) != 0 || (Fast && (Index & 2) != 0)) {
    return nullptr;
  } else {
    using T = std::conditional_t<(Index & 1) != 0, int16_t, int8_t>;
    return &MixAvx2 < T, (Index & 2) ? Stereo : Mono, (Index & 4) ? Ramp : Steady, interpolation, Fast > ;
  }
}

template <uint32_t... I> struct Kernels {
  static constexpr VectorKernel table[64][2] = {{KernelAt<I, false>(), KernelAt<I, true>()}...};
};

template <uint32_t... I> constexpr Kernels<I...> MakeKernels(std::integer_sequence<uint32_t, I...>) { return {}; }

using AllKernels = decltype(MakeKernels(std::make_integer_sequence<uint32_t, 64>{}));

}  // namespace

VectorKernelTable VectorKernels() { return suite::cpu::has(suite::cpu::feature::avx2) ? AllKernels::table : nullptr; }

}  // namespace cadrel::mix
