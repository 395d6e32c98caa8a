// The resampler's inner loops: one template over sample width, channels, volume ramp, resonant filter,
// interpolation and the equal-volume shortcut, its 80 named instantiations, and the two 64-entry dispatch
// tables indexed by 16-bit (1), stereo (2), ramp (4), filter (8) and interpolation (0x10 x mode).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <type_traits>
#include <utility>

#include "cadrel_song.h"

namespace cadrel::mix {

enum Interpolation { Nearest, Linear, Spline, Fir };
enum Layout { Mono, Stereo };
enum Volume { Steady, Ramp };
enum Filtering { Plain, Filtered };

// 1024 rows of four taps (frames -1..2), 14 fractional bits; built once at load.
struct SplineTable {
  int16_t lut[1024][4];
  SplineTable();
};

// 2049 rows of eight taps (frames -3..4), 15 fractional bits; built once at load.
struct FirTable {
  int16_t lut[2049][8];
  FirTable();
};

extern const SplineTable gSpline;
extern const FirTable gFir;

template <typename T, int Channels> inline int32_t At(const T *p, int k, int c) { return p[k * Channels + c]; }

// One interpolated value of sample channel c at frame k with fraction a (16 bits), on the 16-bit scale.
template <typename T, int Channels, Interpolation I> inline int32_t Sample(const T *base, int k, uint32_t a, int c) {
  constexpr bool wide = sizeof(T) == 2;
  if constexpr (I == Nearest) {
    return wide ? At<T, Channels>(base, k, c) : At<T, Channels>(base, k, c) * 256;
  } else if constexpr (I == Linear) {
    const int32_t s0 = At<T, Channels>(base, k, c), s1 = At<T, Channels>(base, k + 1, c);
    const int32_t w = static_cast<int32_t>((a >> 8) & 0xFF);
    return wide ? s0 + (((s1 - s0) * w) >> 8) : s0 * 256 + (s1 - s0) * w;
  } else if constexpr (I == Spline) {
    const int16_t *t = gSpline.lut[(a >> 6) & 0x3FF];
    const int32_t sum = t[0] * At<T, Channels>(base, k - 1, c) + t[1] * At<T, Channels>(base, k, c) +
                        t[2] * At<T, Channels>(base, k + 1, c) + t[3] * At<T, Channels>(base, k + 2, c);
    return wide ? sum >> 14 : sum >> 6;
  } else {
    const int16_t *t = gFir.lut[((a & 0xFFFF) + 16) >> 5];
    int32_t lo = 0, hi = 0;
    for (int j = 0; j < 4; ++j) lo += t[j] * At<T, Channels>(base, k - 3 + j, c);
    for (int j = 4; j < 8; ++j) hi += t[j] * At<T, Channels>(base, k - 3 + j, c);
    return wide ? ((lo >> 1) + (hi >> 1)) >> 14 : (lo + hi) >> 7;
  }
}

struct FilterState {
  int64_t a0, b0, b1;
  int32_t y1, y2;
  int32_t step(int32_t v) {
    const int32_t y = static_cast<int32_t>((v * a0 + y1 * b0 + y2 * b1 + 4096) >> 13);
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A routine's running state, handed to the vector kernels and back.
struct MixState {
  const void *base;  // frame 0 of the segment
  uint32_t a, increment;  // 16.16 position from base, step
  int32_t rampR, rampL, stepR, stepL, volR, volL;
};

// Vector kernels: mix whole groups of frames of a span (at most `frames`), update the state and return the
// frames mixed; the routine mixes the rest. A null kernel (or table) leaves every frame to the routine.
using VectorKernel = uint32_t (*)(MixState *state, int32_t *out, uint32_t frames);
// [index][shortcut], or null when this build or processor has none.
using VectorKernelTable = const VectorKernel (*)[2];
VectorKernelTable VectorKernels();
extern const VectorKernelTable gVectorKernels;

// Adds the frames from out to end (two slots each) and advances the voice. The voice's fields are copied
// into locals: the output stores could otherwise alias them. The equal-volume shortcut (mono, unfiltered)
// scales once for both slots and ramps the right volume alone.
template <typename T, Layout L, Volume V, Filtering F, Interpolation I, bool Fast = false>
void MixRoutine(_MODCHANNEL *ch, int32_t *out, int32_t *end) {
  static_assert(!Fast || (L == Mono && F == Plain), "the shortcut is for unfiltered mono samples");
  constexpr bool stereo = L == Stereo, ramp = V == Ramp, filtered = F == Filtered;
  constexpr int Channels = stereo ? 2 : 1;
  const T *base = reinterpret_cast<const T *>(ch->currentSample) + static_cast<size_t>(ch->position) * Channels;
  uint32_t a = ch->positionFrac & 0xFFFF;
  const uint32_t increment = static_cast<uint32_t>(ch->increment);
  int32_t rampR = ch->rampRightVolume, rampL = ch->rampLeftVolume;
  const int32_t stepR = ch->rightRamp, stepL = ch->leftRamp;
  int32_t volR = ch->rightVolume, volL = ch->leftVolume;
  FilterState f0{ch->filterA0, ch->filterB0, ch->filterB1, ch->filterY1, ch->filterY2};
  FilterState f1{ch->filterA0, ch->filterB0, ch->filterB1, ch->filterY3, ch->filterY4};
  if constexpr (!filtered) {
    constexpr uint32_t index = (sizeof(T) == 2 ? 1 : 0) | (stereo ? 2 : 0) | (ramp ? 4 : 0) | (I << 4);
    const VectorKernel kernel = gVectorKernels != nullptr ? gVectorKernels[index][Fast] : nullptr;
    if (kernel != nullptr) {
      MixState state{base, a, increment, rampR, rampL, stepR, stepL, volR, volL};
      out += 2 * kernel(&state, out, static_cast<uint32_t>((end - out) / 2));
      a = state.a;
      rampR = state.rampR;
      rampL = state.rampL;
      volR = state.volR;
      volL = state.volL;
    }
  }
  for (; out < end; out += 2) {
    const int k = static_cast<int32_t>(a) >> 16;
    int32_t v0 = Sample<T, Channels, I>(base, k, a, 0);
    int32_t v1 = stereo ? Sample<T, Channels, I>(base, k, a, 1) : v0;
    if constexpr (filtered) {
      v0 = f0.step(v0);
      v1 = stereo ? f1.step(v1) : v0;
    }
    if constexpr (ramp) {
      rampR += stepR;
      volR = rampR >> 12;
      if constexpr (!Fast) {
        rampL += stepL;
        volL = rampL >> 12;
      }
    }
    if constexpr (Fast) {
      const int32_t s = v0 * volR;
      out[0] += s;
      out[1] += s;
    } else {
      out[0] += v0 * volR;
      out[1] += v1 * volL;
    }
    a += increment;
  }
  ch->position += static_cast<uint32_t>(static_cast<int32_t>(a) >> 16);
  ch->positionFrac = a & 0xFFFF;
  if constexpr (ramp) {
    if constexpr (Fast) rampL = rampR;
    ch->rampRightVolume = rampR;
    ch->rampLeftVolume = rampL;
    ch->rightVolume = rampR >> 12;
    ch->leftVolume = rampL >> 12;
  }
  if constexpr (filtered) {
    ch->filterY1 = f0.y1;
    ch->filterY2 = f0.y2;
    ch->filterY3 = f1.y1;
    ch->filterY4 = f1.y2;
  }
}

using MixProc = void (*)(_MODCHANNEL *, int32_t *, int32_t *);

constexpr MixProc Mono8BitMix = &MixRoutine<int8_t, Mono, Steady, Plain, Nearest>;
constexpr MixProc Mono16BitMix = &MixRoutine<int16_t, Mono, Steady, Plain, Nearest>;
constexpr MixProc Stereo8BitMix = &MixRoutine<int8_t, Stereo, Steady, Plain, Nearest>;
constexpr MixProc Stereo16BitMix = &MixRoutine<int16_t, Stereo, Steady, Plain, Nearest>;
constexpr MixProc Mono8BitRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Nearest>;
constexpr MixProc Mono16BitRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Nearest>;
constexpr MixProc Stereo8BitRampMix = &MixRoutine<int8_t, Stereo, Ramp, Plain, Nearest>;
constexpr MixProc Stereo16BitRampMix = &MixRoutine<int16_t, Stereo, Ramp, Plain, Nearest>;
constexpr MixProc FilterMono8BitMix = &MixRoutine<int8_t, Mono, Steady, Filtered, Nearest>;
constexpr MixProc FilterMono16BitMix = &MixRoutine<int16_t, Mono, Steady, Filtered, Nearest>;
constexpr MixProc FilterStereo8BitMix = &MixRoutine<int8_t, Stereo, Steady, Filtered, Nearest>;
constexpr MixProc FilterStereo16BitMix = &MixRoutine<int16_t, Stereo, Steady, Filtered, Nearest>;
constexpr MixProc FilterMono8BitRampMix = &MixRoutine<int8_t, Mono, Ramp, Filtered, Nearest>;
constexpr MixProc FilterMono16BitRampMix = &MixRoutine<int16_t, Mono, Ramp, Filtered, Nearest>;
constexpr MixProc FilterStereo8BitRampMix = &MixRoutine<int8_t, Stereo, Ramp, Filtered, Nearest>;
constexpr MixProc FilterStereo16BitRampMix = &MixRoutine<int16_t, Stereo, Ramp, Filtered, Nearest>;
constexpr MixProc Mono8BitLinearMix = &MixRoutine<int8_t, Mono, Steady, Plain, Linear>;
constexpr MixProc Mono16BitLinearMix = &MixRoutine<int16_t, Mono, Steady, Plain, Linear>;
constexpr MixProc Stereo8BitLinearMix = &MixRoutine<int8_t, Stereo, Steady, Plain, Linear>;
constexpr MixProc Stereo16BitLinearMix = &MixRoutine<int16_t, Stereo, Steady, Plain, Linear>;
constexpr MixProc Mono8BitLinearRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Linear>;
constexpr MixProc Mono16BitLinearRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Linear>;
constexpr MixProc Stereo8BitLinearRampMix = &MixRoutine<int8_t, Stereo, Ramp, Plain, Linear>;
constexpr MixProc Stereo16BitLinearRampMix = &MixRoutine<int16_t, Stereo, Ramp, Plain, Linear>;
constexpr MixProc FilterMono8BitLinearMix = &MixRoutine<int8_t, Mono, Steady, Filtered, Linear>;
constexpr MixProc FilterMono16BitLinearMix = &MixRoutine<int16_t, Mono, Steady, Filtered, Linear>;
constexpr MixProc FilterStereo8BitLinearMix = &MixRoutine<int8_t, Stereo, Steady, Filtered, Linear>;
constexpr MixProc FilterStereo16BitLinearMix = &MixRoutine<int16_t, Stereo, Steady, Filtered, Linear>;
constexpr MixProc FilterMono8BitLinearRampMix = &MixRoutine<int8_t, Mono, Ramp, Filtered, Linear>;
constexpr MixProc FilterMono16BitLinearRampMix = &MixRoutine<int16_t, Mono, Ramp, Filtered, Linear>;
constexpr MixProc FilterStereo8BitLinearRampMix = &MixRoutine<int8_t, Stereo, Ramp, Filtered, Linear>;
constexpr MixProc FilterStereo16BitLinearRampMix = &MixRoutine<int16_t, Stereo, Ramp, Filtered, Linear>;
constexpr MixProc Mono8BitSplineMix = &MixRoutine<int8_t, Mono, Steady, Plain, Spline>;
constexpr MixProc Mono16BitSplineMix = &MixRoutine<int16_t, Mono, Steady, Plain, Spline>;
constexpr MixProc Stereo8BitSplineMix = &MixRoutine<int8_t, Stereo, Steady, Plain, Spline>;
constexpr MixProc Stereo16BitSplineMix = &MixRoutine<int16_t, Stereo, Steady, Plain, Spline>;
constexpr MixProc Mono8BitSplineRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Spline>;
constexpr MixProc Mono16BitSplineRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Spline>;
constexpr MixProc Stereo8BitSplineRampMix = &MixRoutine<int8_t, Stereo, Ramp, Plain, Spline>;
constexpr MixProc Stereo16BitSplineRampMix = &MixRoutine<int16_t, Stereo, Ramp, Plain, Spline>;
constexpr MixProc FilterMono8BitSplineMix = &MixRoutine<int8_t, Mono, Steady, Filtered, Spline>;
constexpr MixProc FilterMono16BitSplineMix = &MixRoutine<int16_t, Mono, Steady, Filtered, Spline>;
constexpr MixProc FilterStereo8BitSplineMix = &MixRoutine<int8_t, Stereo, Steady, Filtered, Spline>;
constexpr MixProc FilterStereo16BitSplineMix = &MixRoutine<int16_t, Stereo, Steady, Filtered, Spline>;
constexpr MixProc FilterMono8BitSplineRampMix = &MixRoutine<int8_t, Mono, Ramp, Filtered, Spline>;
constexpr MixProc FilterMono16BitSplineRampMix = &MixRoutine<int16_t, Mono, Ramp, Filtered, Spline>;
constexpr MixProc FilterStereo8BitSplineRampMix = &MixRoutine<int8_t, Stereo, Ramp, Filtered, Spline>;
constexpr MixProc FilterStereo16BitSplineRampMix = &MixRoutine<int16_t, Stereo, Ramp, Filtered, Spline>;
constexpr MixProc Mono8BitFirFilterMix = &MixRoutine<int8_t, Mono, Steady, Plain, Fir>;
constexpr MixProc Mono16BitFirFilterMix = &MixRoutine<int16_t, Mono, Steady, Plain, Fir>;
constexpr MixProc Stereo8BitFirFilterMix = &MixRoutine<int8_t, Stereo, Steady, Plain, Fir>;
constexpr MixProc Stereo16BitFirFilterMix = &MixRoutine<int16_t, Stereo, Steady, Plain, Fir>;
constexpr MixProc Mono8BitFirFilterRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Fir>;
constexpr MixProc Mono16BitFirFilterRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Fir>;
constexpr MixProc Stereo8BitFirFilterRampMix = &MixRoutine<int8_t, Stereo, Ramp, Plain, Fir>;
constexpr MixProc Stereo16BitFirFilterRampMix = &MixRoutine<int16_t, Stereo, Ramp, Plain, Fir>;
constexpr MixProc FilterMono8BitFirFilterMix = &MixRoutine<int8_t, Mono, Steady, Filtered, Fir>;
constexpr MixProc FilterMono16BitFirFilterMix = &MixRoutine<int16_t, Mono, Steady, Filtered, Fir>;
constexpr MixProc FilterStereo8BitFirFilterMix = &MixRoutine<int8_t, Stereo, Steady, Filtered, Fir>;
constexpr MixProc FilterStereo16BitFirFilterMix = &MixRoutine<int16_t, Stereo, Steady, Filtered, Fir>;
constexpr MixProc FilterMono8BitFirFilterRampMix = &MixRoutine<int8_t, Mono, Ramp, Filtered, Fir>;
constexpr MixProc FilterMono16BitFirFilterRampMix = &MixRoutine<int16_t, Mono, Ramp, Filtered, Fir>;
constexpr MixProc FilterStereo8BitFirFilterRampMix = &MixRoutine<int8_t, Stereo, Ramp, Filtered, Fir>;
constexpr MixProc FilterStereo16BitFirFilterRampMix = &MixRoutine<int16_t, Stereo, Ramp, Filtered, Fir>;
constexpr MixProc FastMono8BitMix = &MixRoutine<int8_t, Mono, Steady, Plain, Nearest, true>;
constexpr MixProc FastMono16BitMix = &MixRoutine<int16_t, Mono, Steady, Plain, Nearest, true>;
constexpr MixProc FastMono8BitRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Nearest, true>;
constexpr MixProc FastMono16BitRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Nearest, true>;
constexpr MixProc FastMono8BitLinearMix = &MixRoutine<int8_t, Mono, Steady, Plain, Linear, true>;
constexpr MixProc FastMono16BitLinearMix = &MixRoutine<int16_t, Mono, Steady, Plain, Linear, true>;
constexpr MixProc FastMono8BitLinearRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Linear, true>;
constexpr MixProc FastMono16BitLinearRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Linear, true>;
constexpr MixProc FastMono8BitSplineMix = &MixRoutine<int8_t, Mono, Steady, Plain, Spline, true>;
constexpr MixProc FastMono16BitSplineMix = &MixRoutine<int16_t, Mono, Steady, Plain, Spline, true>;
constexpr MixProc FastMono8BitSplineRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Spline, true>;
constexpr MixProc FastMono16BitSplineRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Spline, true>;
constexpr MixProc FastMono8BitFirFilterMix = &MixRoutine<int8_t, Mono, Steady, Plain, Fir, true>;
constexpr MixProc FastMono16BitFirFilterMix = &MixRoutine<int16_t, Mono, Steady, Plain, Fir, true>;
constexpr MixProc FastMono8BitFirFilterRampMix = &MixRoutine<int8_t, Mono, Ramp, Plain, Fir, true>;
constexpr MixProc FastMono16BitFirFilterRampMix = &MixRoutine<int16_t, Mono, Ramp, Plain, Fir, true>;

// The routine of an index, as the tables below must hold it; the shortcut only for mono, unfiltered,
// nearest or linear indices.
template <uint32_t Index, bool Fast> constexpr MixProc RoutineAt() {
  using T = std::conditional_t<(Index & 1) != 0, int16_t, int8_t>;
  constexpr bool fast = Fast && (Index & 0x2A) == 0;
  return &MixRoutine < T, (Index & 2) ? Stereo : Mono, (Index & 4) ? Ramp : Steady, (Index & 8) ? Filtered : Plain,
         static_cast<Interpolation>((Index >> 4) & 3), fast > ;
}

constexpr std::array<MixProc, 64> gpMixFunctionTable = {Mono8BitMix,
                                                        Mono16BitMix,
                                                        Stereo8BitMix,
                                                        Stereo16BitMix,
                                                        Mono8BitRampMix,
                                                        Mono16BitRampMix,
                                                        Stereo8BitRampMix,
                                                        Stereo16BitRampMix,
                                                        FilterMono8BitMix,
                                                        FilterMono16BitMix,
                                                        FilterStereo8BitMix,
                                                        FilterStereo16BitMix,
                                                        FilterMono8BitRampMix,
                                                        FilterMono16BitRampMix,
                                                        FilterStereo8BitRampMix,
                                                        FilterStereo16BitRampMix,
                                                        Mono8BitLinearMix,
                                                        Mono16BitLinearMix,
                                                        Stereo8BitLinearMix,
                                                        Stereo16BitLinearMix,
                                                        Mono8BitLinearRampMix,
                                                        Mono16BitLinearRampMix,
                                                        Stereo8BitLinearRampMix,
                                                        Stereo16BitLinearRampMix,
                                                        FilterMono8BitLinearMix,
                                                        FilterMono16BitLinearMix,
                                                        FilterStereo8BitLinearMix,
                                                        FilterStereo16BitLinearMix,
                                                        FilterMono8BitLinearRampMix,
                                                        FilterMono16BitLinearRampMix,
                                                        FilterStereo8BitLinearRampMix,
                                                        FilterStereo16BitLinearRampMix,
                                                        Mono8BitSplineMix,
                                                        Mono16BitSplineMix,
                                                        Stereo8BitSplineMix,
                                                        Stereo16BitSplineMix,
                                                        Mono8BitSplineRampMix,
                                                        Mono16BitSplineRampMix,
                                                        Stereo8BitSplineRampMix,
                                                        Stereo16BitSplineRampMix,
                                                        FilterMono8BitSplineMix,
                                                        FilterMono16BitSplineMix,
                                                        FilterStereo8BitSplineMix,
                                                        FilterStereo16BitSplineMix,
                                                        FilterMono8BitSplineRampMix,
                                                        FilterMono16BitSplineRampMix,
                                                        FilterStereo8BitSplineRampMix,
                                                        FilterStereo16BitSplineRampMix,
                                                        Mono8BitFirFilterMix,
                                                        Mono16BitFirFilterMix,
                                                        Stereo8BitFirFilterMix,
                                                        Stereo16BitFirFilterMix,
                                                        Mono8BitFirFilterRampMix,
                                                        Mono16BitFirFilterRampMix,
                                                        Stereo8BitFirFilterRampMix,
                                                        Stereo16BitFirFilterRampMix,
                                                        FilterMono8BitFirFilterMix,
                                                        FilterMono16BitFirFilterMix,
                                                        FilterStereo8BitFirFilterMix,
                                                        FilterStereo16BitFirFilterMix,
                                                        FilterMono8BitFirFilterRampMix,
                                                        FilterMono16BitFirFilterRampMix,
                                                        FilterStereo8BitFirFilterRampMix,
                                                        FilterStereo16BitFirFilterRampMix};

// The same with the equal-volume shortcut at the indices that are mono and unfiltered, without or with
// linear interpolation.
constexpr std::array<MixProc, 64> gpFastMixFunctionTable = [] {
  std::array<MixProc, 64> table = gpMixFunctionTable;
  table[0x00] = FastMono8BitMix;
  table[0x01] = FastMono16BitMix;
  table[0x04] = FastMono8BitRampMix;
  table[0x05] = FastMono16BitRampMix;
  table[0x10] = FastMono8BitLinearMix;
  table[0x11] = FastMono16BitLinearMix;
  table[0x14] = FastMono8BitLinearRampMix;
  table[0x15] = FastMono16BitLinearRampMix;
  return table;
}();

template <uint32_t... I> constexpr bool NamesMatchIndices(std::integer_sequence<uint32_t, I...>) {
  return ((gpMixFunctionTable[I] == RoutineAt<I, false>()) && ...) &&
         ((gpFastMixFunctionTable[I] == RoutineAt<I, true>()) && ...);
}
static_assert(NamesMatchIndices(std::make_integer_sequence<uint32_t, 64>{}), "each name sits at its index");

}  // namespace cadrel::mix
