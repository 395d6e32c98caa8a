// The resampler's inner loops: one template over sample width, channels, volume ramp, resonant filter,
// interpolation and the equal-volume shortcut. Its 80 exported instantiations and the two dispatch tables
// over them are in mix_routines.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

// The mix arithmetic wraps as two's complement, as the vector forms' lanes do, so that a voice whose
// volumes, ramps or filter coefficients lie near the int limits mixes to defined values; in the ranges the
// player sets nothing wraps.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// One frame's step of a decaying click-removal offset: o / 256 rounded away from 0, so that it reaches 0
// exactly; o minus its step never overflows.
inline int32_t ClickStep(int32_t o) { return o > 0 ? (o >> 8) + ((o & 255) != 0) : o >> 8; }

struct FilterState {
  int64_t a0, b0, b1;  // int32 values: each product fits in 64 bits, their sum may wrap
  int32_t y1, y2;
  int32_t step(int32_t v) {
    const uint64_t sum = static_cast<uint64_t>(v * a0) + static_cast<uint64_t>(y1 * b0) +
                         static_cast<uint64_t>(y2 * b1) + 4096;
    const int32_t y = static_cast<int32_t>(static_cast<int64_t>(sum) >> 13);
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
      rampR = WrapAdd(rampR, stepR);
      volR = rampR >> 12;
      if constexpr (!Fast) {
        rampL = WrapAdd(rampL, stepL);
        volL = rampL >> 12;
      }
    }
    if constexpr (Fast) {
      const int32_t s = WrapMul(v0, volR);
      out[0] = WrapAdd(out[0], s);
      out[1] = WrapAdd(out[1], s);
    } else {
      out[0] = WrapAdd(out[0], WrapMul(v0, volR));
      out[1] = WrapAdd(out[1], WrapMul(v1, volL));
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

// The routines' type, as cadrel_song.h exports them.
using MixProc = MixFunction *;

}  // namespace cadrel::mix
