// The mix routines: the interpolation tables' known rows, every one of the 64 table entries (their vector
// forms where the processor runs them) against a plain per-frame evaluation of its interpolation, filter
// and ramp, the equal-volume shortcut giving what the general routine gives, each exported table entry
// being the routine its index names, and a routine called by name mixing as the player's choice does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cadrel_song.h"
#include "mix_routines.h"

using namespace cadrel::mix;

namespace {

// Spline weights are fractions of 16384. Row 0 passes frame 0 through unchanged, and row 512 of
// 1024, a fraction of one half, weighs both sides alike. Each row must sum to 16384, or a constant
// signal would change its level with the fraction.
TEST(Mixer, InterpolationTableRows) {
  EXPECT_EQ(std::vector<int16_t>(gSpline.lut[0], gSpline.lut[0] + 4), (std::vector<int16_t>{0, 16384, 0, 0}));
  EXPECT_EQ(std::vector<int16_t>(gSpline.lut[512], gSpline.lut[512] + 4),
            (std::vector<int16_t>{-1024, 9216, 9216, -1024}));
  for (const auto &row : gSpline.lut) EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 16384);
  EXPECT_EQ(std::vector<int16_t>(gFir.lut[0], gFir.lut[0] + 8),
            (std::vector<int16_t>{55, -727, 2306, 29549, 2306, -727, 55, -48}));
  // Row 1024 is the halfway point of the FIR table: fraction 0x8000 gives (0x8000 + 16) >> 5 =
  // 1024. Its weights mirror each other and sum to 32768, twice the spline's scale, so Interpolate
  // shifts one bit further for FIR.
  EXPECT_EQ(std::vector<int16_t>(gFir.lut[1024], gFir.lut[1024] + 8),
            (std::vector<int16_t>{0, 267, -2845, 18962, 18962, -2845, 267, 0}));
}

// Sample memory as the song keeps it: zeroed guard bytes before and after the frames.
struct Samples {
  // 200 stereo frames between the guards; a mono voice reads just the first 200 values. The guards
  // leave room for the interpolation's neighbours: FIR reaches 3 frames back and 4 ahead, which in
  // stereo is 8 values past the current frame.
  std::vector<int16_t> wide = std::vector<int16_t>(16 + 2 * 200 + 16);
  std::vector<int8_t> narrow = std::vector<int8_t>(32 + 2 * 200 + 32);
  Samples() {
    // The fixed seed gives the same samples on each run, so a failing index can be reproduced.
    std::mt19937 random(7);
    for (size_t i = 16; i < 16 + 400; ++i) wide[i] = static_cast<int16_t>(random());
    for (size_t i = 32; i < 32 + 400; ++i) narrow[i] = static_cast<int8_t>(random());
  }
};

// The low two index bits choose the sample format here; the ramp, filter and interpolation bits
// are left to the caller, since a routine called directly has those built in. Right and left get
// different volumes, ramps and filter histories, so swapped sides show up as a mismatch.
_MODCHANNEL Voice(Samples &s, uint32_t index) {
  _MODCHANNEL v{};
  v.flags = (index & 1 ? uint32_t{Chn16Bit} : 0u) | (index & 2 ? uint32_t{ChnStereo} : 0u);
  v.currentSample = index & 1 ? reinterpret_cast<int8_t *>(s.wide.data() + 16) : s.narrow.data() + 32;
  v.position = 5;
  // Position is whole frames plus a 16-bit fraction, and the increment is 16.16 fixed point:
  // 0x14321 steps about 1.26 frames, so the fraction changes from frame to frame.
  v.positionFrac = 0x1234;
  v.increment = 0x14321;
  v.rightVolume = 90;
  v.leftVolume = 37;
  // Ramp volumes carry 12 more fraction bits than plain volumes. They start at the plain volume
  // shifted up, so that ramped and unramped routines begin at the same level.
  v.rampRightVolume = 90 << 12;
  v.rampLeftVolume = 37 << 12;
  v.rightRamp = 3000;
  v.leftRamp = -1500;
  // Filter coefficients have 13 fraction bits, 8192 being one. The nonzero histories below make a
  // routine that ignores them differ from the first frame on.
  v.filterA0 = 3000;
  v.filterB0 = 9000;
  v.filterB1 = -3900;
  v.filterY1 = 100;
  v.filterY3 = -100;
  return v;
}

// The value of sample channel c at frame k, fraction f, on the 16-bit scale, as the interpolation defines it.
int32_t Interpolate(const _MODCHANNEL &v, uint32_t mode, int k, uint32_t a, int c) {
  const bool wide = v.flags & Chn16Bit;
  const int channels = v.flags & ChnStereo ? 2 : 1;
  // Reads frame k + j of interleaved data. k counts from the voice's start frame, because
  // Reference has already moved currentSample there, and it goes negative when the voice plays
  // backwards.
  auto s = [&](int j) -> int32_t {
    const int at = (k + j) * channels + c;
    return wide ? reinterpret_cast<const int16_t *>(v.currentSample)[at] : v.currentSample[at];
  };
  const uint32_t f = a & 0xFFFF;
  switch (mode) {
    case 0: return wide ? s(0) : s(0) * 256;
    case 1: {
      // Linear interpolation uses just the top 8 bits of the fraction. For 8-bit data the product
      // with w already brings the factor 256, so nothing is shifted: 10 and 20 at fraction 0x8000
      // give 2560 + 10 * 128 = 3840, which is 15 * 256.
      const int32_t w = (f >> 8) & 0xFF;
      return wide ? s(0) + (((s(1) - s(0)) * w) >> 8) : s(0) * 256 + (s(1) - s(0)) * w;
    }
    case 2: {
      const int16_t *t = gSpline.lut[(a >> 6) & 0x3FF];
      const int32_t sum = t[0] * s(-1) + t[1] * s(0) + t[2] * s(1) + t[3] * s(2);
      // Weights have 14 fraction bits. Dropping 14 keeps 16-bit data on its scale; dropping only 6
      // leaves 8-bit data multiplied by 256.
      return wide ? sum >> 14 : sum >> 6;
    }
    default: {
      // The fraction is rounded to the nearest of 2048 steps, not cut. From 0xFFF0 on it rounds up
      // to row 2048, so the table needs that extra row and the mask has to let it through.
      const int16_t *t = gFir.lut[((f + 16) >> 5) & 0xFFF];
      const int32_t lo = t[0] * s(-3) + t[1] * s(-2) + t[2] * s(-1) + t[3] * s(0);
      const int32_t hi = t[4] * s(1) + t[5] * s(2) + t[6] * s(3) + t[7] * s(4);
      // For 16-bit data each half sum loses its low bit before the addition, 15 bits in total.
      // Adding first and shifting by 15 could differ in the last bit, and the tests compare
      // exactly. For 8-bit data 7 bits go, which leaves the factor 256.
      return wide ? ((lo >> 1) + (hi >> 1)) >> 14 : (lo + hi) >> 7;
    }
  }
}

// Two's complement sums and products, as 64-bit values cut to their low 32 (or, for 128-bit sums, 64) bits.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The frames a routine adds into `out` (filled with `fill`); with `fast`, the equal-volume shortcut's: the
// right volume (and ramp) for both slots.
std::vector<int32_t> Reference(_MODCHANNEL v, uint32_t index, int frames, bool fast = false, int32_t fill = 11) {
  std::vector<int32_t> out(2 * frames, fill);
  uint32_t a = v.positionFrac;
  // One row per sample channel, newest output first: Y1 and Y2 belong to channel 0, Y3 and Y4 to
  // channel 1.
  int32_t y[2][2] = {{v.filterY1, v.filterY2}, {v.filterY3, v.filterY4}};
  const bool stereo = index & 2;
  // currentSample is a byte pointer, so the start frame is scaled by sample size and channel
  // count. The voice was passed by value, so the caller's copy stays as it was for the routine
  // under test.
  v.currentSample += (index & 1 ? 2 : 1) * (stereo ? 2 : 1) * v.position;
  for (int i = 0; i < frames; ++i, a += static_cast<uint32_t>(v.increment)) {
    // The signed shift rounds down, which backward playback needs: 0x1234 - 0x10800 is -0xF5CC,
    // giving frame -1 and fraction 0x0A34.
    const int k = static_cast<int32_t>(a) >> 16;
    int32_t value[2];
    for (int c = 0; c < 2; ++c) {
      value[c] = Interpolate(v, index >> 4, k, a, stereo ? c : 0);
      if (index & 8) {
        // Two products of the largest int already come to 2^63 - 2^33 + 2, so a third can pass the
        // signed 64-bit range. The sum is therefore taken in 128 bits and cut to 64 afterwards.
        // The 4096 is half of 8192 and rounds the shift by 13.
        const __int128 sum = static_cast<__int128>(value[c]) * v.filterA0 +
                             static_cast<__int128>(y[c][0]) * v.filterB0 + static_cast<__int128>(y[c][1]) * v.filterB1 +
                             4096;
        const int32_t out = Low32(static_cast<int64_t>(static_cast<uint64_t>(sum)) >> 13);
        // The previous output must move to the older slot before the new one overwrites it. The
        // output is fed back before any volume is applied, so ramps do not affect the filter.
        y[c][1] = y[c][0];
        y[c][0] = value[c] = out;
      }
    }
    // The ramp steps before the frame is scaled, so the first frame already has one step in it:
    // left goes from 151552 to 150052, and 150052 >> 12 is 36, no longer 37.
    if (index & 4) {
      v.rampRightVolume = Low32(int64_t{v.rampRightVolume} + v.rightRamp);
      v.rampLeftVolume = Low32(int64_t{v.rampLeftVolume} + v.leftRamp);
      v.rightVolume = v.rampRightVolume >> 12;
      v.leftVolume = v.rampLeftVolume >> 12;
    }
    const int32_t leftVolume = fast ? v.rightVolume : v.leftVolume;
    // The even slot takes the right volume and sample channel 0, the odd slot the left volume and,
    // in stereo, channel 1. Results are added to what the buffer holds, which is why a nonzero
    // fill is part of the check.
    out[2 * i] = Low32(int64_t{out[2 * i]} + int64_t{value[0]} * v.rightVolume);
    out[2 * i + 1] = Low32(int64_t{out[2 * i + 1]} + int64_t{value[stereo ? 1 : 0]} * leftVolume);
  }
  return out;
}

TEST(Mixer, EveryRoutineMixesAsItsIndexSays) {
  Samples samples;
  // Spans of whole vector steps and a rest, forwards at several pitches and backwards.
  const struct {
    // 0x14321 and 0x38000 skip frames, 0x3F00 reads the same frame several times, 0x10000 moves
    // exactly one frame, and the negative one starts at 150 to have room to run back. The spans
    // stay inside the 200 frames.
    int32_t increment;
    uint32_t position;
    int frames;
  } spans[] = {{0x14321, 5, 37}, {0x3F00, 5, 64}, {0x38000, 5, 35}, {-0x10800, 150, 37}, {0x10000, 60, 8}};
  for (const auto &span : spans) {
    for (uint32_t index = 0; index < 64; ++index) {
      _MODCHANNEL v = Voice(samples, index);
      v.increment = span.increment;
      v.position = span.position;
      const std::vector<int32_t> expected = Reference(v, index, span.frames);
      std::vector<int32_t> got(2 * span.frames, 11);
      // A routine gets no frame count: it runs until the output pointer reaches the end, two
      // values a frame.
      gpMixFunctionTable[index](&v, got.data(), got.data() + got.size());
      EXPECT_EQ(got, expected) << "index " << index << " increment " << span.increment;
      // The routine must leave the voice where the next block continues. For the first span, 5 *
      // 65536 + 0x1234 + 37 * 0x14321 = 3393017, which is position 51 and fraction 0xC5F9.
      const int64_t end = (static_cast<int64_t>(span.position) << 16) + 0x1234 + int64_t{span.frames} * span.increment;
      EXPECT_EQ(v.position, static_cast<uint32_t>(end >> 16)) << index;
      EXPECT_EQ(v.positionFrac, static_cast<uint32_t>(end & 0xFFFF)) << index;
      if (index & 4) {
        // After 37 frames the right ramp stands at 368640 + 111000 = 479640, a plain volume of
        // 117. Both forms must be written back, as later unramped mixing uses the plain one.
        EXPECT_EQ(v.rampRightVolume, (90 << 12) + span.frames * 3000) << index;
        EXPECT_EQ(v.rightVolume, v.rampRightVolume >> 12) << index;
      }
    }
  }
}

TEST(Mixer, EqualVolumeShortcutMatchesTheGeneralRoutine) {
  Samples samples;
  for (uint32_t index = 0; index < 64; ++index) {
    if (index & 0x0A) continue;  // mono, unfiltered
    _MODCHANNEL fast = Voice(samples, index);
    // The shortcut is meant for voices whose two sides agree in volume, ramp position and ramp
    // step, so the left side is made a copy of the right before either routine runs.
    fast.leftVolume = fast.rightVolume;
    fast.rampLeftVolume = fast.rampRightVolume;
    fast.leftRamp = fast.rightRamp;
    _MODCHANNEL general = fast;
    std::vector<int32_t> a(2 * 50), b(2 * 50);
    gpFastMixFunctionTable[index](&fast, a.data(), a.data() + a.size());
    gpMixFunctionTable[index](&general, b.data(), b.data() + b.size());
    EXPECT_EQ(a, b) << index;
    // A shortcut that computes one side still has to store the left state, or the sides would
    // drift apart once the general routine takes over.
    EXPECT_EQ(fast.rampLeftVolume, general.rampLeftVolume) << index;
    EXPECT_EQ(fast.leftVolume, general.leftVolume) << index;
  }
  // The shortcuts no table names give the same as well.
  const struct {
    MixProc fast, general;
    uint32_t index;
  } unlisted[] = {
      {FastMono8BitSplineMix, Mono8BitSplineMix, 0x20},
      {FastMono16BitSplineMix, Mono16BitSplineMix, 0x21},
      {FastMono8BitSplineRampMix, Mono8BitSplineRampMix, 0x24},
      {FastMono16BitSplineRampMix, Mono16BitSplineRampMix, 0x25},
      {FastMono8BitFirFilterMix, Mono8BitFirFilterMix, 0x30},
      {FastMono16BitFirFilterMix, Mono16BitFirFilterMix, 0x31},
      {FastMono8BitFirFilterRampMix, Mono8BitFirFilterRampMix, 0x34},
      {FastMono16BitFirFilterRampMix, Mono16BitFirFilterRampMix, 0x35},
  };
  for (const auto &u : unlisted) {
    // Confirms that the index in the row belongs to the general routine beside it, since Voice
    // takes the sample format from that index.
    EXPECT_EQ(u.general, gpMixFunctionTable[u.index]);
    _MODCHANNEL x = Voice(samples, u.index);
    x.leftVolume = x.rightVolume;
    x.rampLeftVolume = x.rampRightVolume;
    x.leftRamp = x.rightRamp;
    _MODCHANNEL y = x;
    std::vector<int32_t> a(2 * 50), b(2 * 50);
    u.fast(&x, a.data(), a.data() + a.size());
    u.general(&y, b.data(), b.data() + b.size());
    EXPECT_EQ(a, b) << u.index;
  }
}

// Every exported routine by its name, in no particular order.
const struct Named {
  // The macro makes this text from the routine's own identifier, so name and pointer cannot
  // disagree.
  const char *name;
  MixFunction *routine;
} kRoutines[] = {
#define NAMED(r) \
  { #r, r }
    NAMED(Mono8BitMix),
    NAMED(Mono16BitMix),
    NAMED(Stereo8BitMix),
    NAMED(Stereo16BitMix),
    NAMED(Mono8BitRampMix),
    NAMED(Mono16BitRampMix),
    NAMED(Stereo8BitRampMix),
    NAMED(Stereo16BitRampMix),
    NAMED(FilterMono8BitMix),
    NAMED(FilterMono16BitMix),
    NAMED(FilterStereo8BitMix),
    NAMED(FilterStereo16BitMix),
    NAMED(FilterMono8BitRampMix),
    NAMED(FilterMono16BitRampMix),
    NAMED(FilterStereo8BitRampMix),
    NAMED(FilterStereo16BitRampMix),
    NAMED(Mono8BitLinearMix),
    NAMED(Mono16BitLinearMix),
    NAMED(Stereo8BitLinearMix),
    NAMED(Stereo16BitLinearMix),
    NAMED(Mono8BitLinearRampMix),
    NAMED(Mono16BitLinearRampMix),
    NAMED(Stereo8BitLinearRampMix),
    NAMED(Stereo16BitLinearRampMix),
    NAMED(FilterMono8BitLinearMix),
    NAMED(FilterMono16BitLinearMix),
    NAMED(FilterStereo8BitLinearMix),
    NAMED(FilterStereo16BitLinearMix),
    NAMED(FilterMono8BitLinearRampMix),
    NAMED(FilterMono16BitLinearRampMix),
    NAMED(FilterStereo8BitLinearRampMix),
    NAMED(FilterStereo16BitLinearRampMix),
    NAMED(Mono8BitSplineMix),
    NAMED(Mono16BitSplineMix),
    NAMED(Stereo8BitSplineMix),
    NAMED(Stereo16BitSplineMix),
    NAMED(Mono8BitSplineRampMix),
    NAMED(Mono16BitSplineRampMix),
    NAMED(Stereo8BitSplineRampMix),
    NAMED(Stereo16BitSplineRampMix),
    NAMED(FilterMono8BitSplineMix),
    NAMED(FilterMono16BitSplineMix),
    NAMED(FilterStereo8BitSplineMix),
    NAMED(FilterStereo16BitSplineMix),
    NAMED(FilterMono8BitSplineRampMix),
    NAMED(FilterMono16BitSplineRampMix),
    NAMED(FilterStereo8BitSplineRampMix),
    NAMED(FilterStereo16BitSplineRampMix),
    NAMED(Mono8BitFirFilterMix),
    NAMED(Mono16BitFirFilterMix),
    NAMED(Stereo8BitFirFilterMix),
    NAMED(Stereo16BitFirFilterMix),
    NAMED(Mono8BitFirFilterRampMix),
    NAMED(Mono16BitFirFilterRampMix),
    NAMED(Stereo8BitFirFilterRampMix),
    NAMED(Stereo16BitFirFilterRampMix),
    NAMED(FilterMono8BitFirFilterMix),
    NAMED(FilterMono16BitFirFilterMix),
    NAMED(FilterStereo8BitFirFilterMix),
    NAMED(FilterStereo16BitFirFilterMix),
    NAMED(FilterMono8BitFirFilterRampMix),
    NAMED(FilterMono16BitFirFilterRampMix),
    NAMED(FilterStereo8BitFirFilterRampMix),
    NAMED(FilterStereo16BitFirFilterRampMix),
    NAMED(FastMono8BitMix),
    NAMED(FastMono16BitMix),
    NAMED(FastMono8BitRampMix),
    NAMED(FastMono16BitRampMix),
    NAMED(FastMono8BitLinearMix),
    NAMED(FastMono16BitLinearMix),
    NAMED(FastMono8BitLinearRampMix),
    NAMED(FastMono16BitLinearRampMix),
    NAMED(FastMono8BitSplineMix),
    NAMED(FastMono16BitSplineMix),
    NAMED(FastMono8BitSplineRampMix),
    NAMED(FastMono16BitSplineRampMix),
    NAMED(FastMono8BitFirFilterMix),
    NAMED(FastMono16BitFirFilterMix),
    NAMED(FastMono8BitFirFilterRampMix),
    NAMED(FastMono16BitFirFilterRampMix),
#undef NAMED
};

// The name an index stands for: Filter, Mono or Stereo, 8Bit or 16Bit, the interpolation, Ramp, Mix; with
// the shortcut, Fast before the mono unfiltered ones without or with linear interpolation.
std::string NameOf(uint32_t index, bool fast) {
  static const char *const kInterpolations[] = {"", "Linear", "Spline", "FirFilter"};
  // 0x2A covers stereo, filter and the upper interpolation bit, which spline and FIR share. With
  // any of them set the general name comes back even when fast is asked for: 0x15 gives
  // FastMono16BitLinearRampMix, but 0x25 gives Mono16BitSplineRampMix.
  std::string name = fast && (index & 0x2A) == 0 ? "Fast" : "";
  name += index & 8 ? "Filter" : "";
  name += index & 2 ? "Stereo" : "Mono";
  name += index & 1 ? "16Bit" : "8Bit";
  name += kInterpolations[(index >> 4) & 3];
  name += index & 4 ? "Ramp" : "";
  return name + "Mix";
}

MixFunction *Named(const std::string &name) {
  for (const auto &r : kRoutines) {
    if (name == r.name) return r.routine;
  }
  return nullptr;
}

TEST(Mixer, TableEntriesAreTheRoutinesTheirIndicesName) {
  // 64 general routines plus 16 shortcuts: two sample widths, with or without ramp, four
  // interpolations. The set then shows that no two names share one address, without which the
  // pointer comparisons below would prove little.
  ASSERT_EQ(std::size(kRoutines), 80u);
  std::set<MixFunction *> distinct;
  for (const auto &r : kRoutines) distinct.insert(r.routine);
  EXPECT_EQ(distinct.size(), 80u);
  // These pin NameOf to literal names first, since the loop below relies on it for what it
  // expects.
  EXPECT_EQ(NameOf(0x1B, false), "FilterStereo16BitLinearMix");
  EXPECT_EQ(NameOf(0x3F, false), "FilterStereo16BitFirFilterRampMix");
  EXPECT_EQ(NameOf(0x15, true), "FastMono16BitLinearRampMix");
  for (uint32_t index = 0; index < 64; ++index) {
    EXPECT_EQ(gpMixFunctionTable[index], Named(NameOf(index, false))) << NameOf(index, false);
    EXPECT_EQ(gpFastMixFunctionTable[index], Named(NameOf(index, true))) << NameOf(index, true);
  }
  // No table holds the spline and FIR shortcuts.
  for (const char *unlisted : {"FastMono8BitSplineMix", "FastMono16BitFirFilterRampMix"}) {
    EXPECT_EQ(std::count(gpFastMixFunctionTable, gpFastMixFunctionTable + 64, Named(unlisted)), 0) << unlisted;
    EXPECT_EQ(std::count(gpMixFunctionTable, gpMixFunctionTable + 64, Named(unlisted)), 0) << unlisted;
  }
}

// The player's settings that pick an index's interpolation: none by the voice's own flag, else linear,
// spline or FIR by the two resampler bits.
uint32_t SetupFor(uint32_t index) {
  switch ((index >> 4) & 3) {
    case 2: return MixHqResampler;
    // FIR needs both bits; the high-quality bit alone selects spline.
    case 3: return MixHqResampler | MixUltraHqResampler;
    default: return 0;
  }
}

TEST(Mixer, ARoutineCalledDirectlyMixesAsThePlayerDoes) {
  Samples samples;
  auto song = std::make_unique<CSoundFile>();
  // The setup is static, shared by all CSoundFile objects, so it is saved here and put back at the
  // end for the tests that follow.
  const uint32_t setup = CSoundFile::gdwSoundSetup;
  constexpr int kFrames = 100;
  for (uint32_t index = 0; index < 64; ++index) {
    for (bool equal : {false, true}) {
      _MODCHANNEL v = Voice(samples, index);
      // 100 frames at about 1.26 each, from position 5, end near 131. The sample's end is never
      // reached, so the player can mix the block in one run as the direct call does.
      v.length = 200;
      // The direct call has filter and interpolation fixed by its name, while the player reads
      // them from the voice and the setup. These flags make the two agree.
      if (index & 8) v.flags |= ChnFilter;
      if ((index & 0x30) == 0) v.flags |= ChnNoInterpolation;
      v.rampLength = index & 4 ? 1000 : 0;  // running past the block
      if (equal) {
        v.leftVolume = v.rightVolume;
        v.rampLeftVolume = v.rampRightVolume;
        v.leftRamp = v.rightRamp;
      }
      const std::string name = NameOf(index, equal);
      SCOPED_TRACE(name);
      MixFunction *routine = Named(name);
      ASSERT_NE(routine, nullptr);
      _MODCHANNEL direct = v;
      // The nonzero fill makes the comparison fail if X86_InitMixBuffer leaves a value uncleared.
      std::vector<int32_t> expected(2 * kFrames, 0x55);
      X86_InitMixBuffer(expected.data(), 2 * kFrames);
      routine(&direct, expected.data(), expected.data() + expected.size());

      CSoundFile::gdwSoundSetup = SetupFor(index);
      song->channels[0] = v;
      song->mixList[0] = 0;
      song->mixChannelCount = 1;
      // Mixing adds to the buffer, so the previous round's frames must go first.
      memset(song->MixSoundBuffer, 0, sizeof(song->MixSoundBuffer));
      EXPECT_EQ(song->CreateStereoMix(kFrames), 1u);
      EXPECT_EQ(std::vector<int32_t>(song->MixSoundBuffer, song->MixSoundBuffer + 2 * kFrames), expected);
      const _MODCHANNEL &played = song->channels[0];
      // Equal sound is not enough: the player must also hand back the voice's position, ramp and
      // filter history as the routine left them, or the next block would start with a jump.
      EXPECT_EQ(played.position, direct.position);
      EXPECT_EQ(played.positionFrac, direct.positionFrac);
      EXPECT_EQ(played.rampRightVolume, direct.rampRightVolume);
      EXPECT_EQ(played.rampLeftVolume, direct.rampLeftVolume);
      EXPECT_EQ(played.filterY1, direct.filterY1);
      EXPECT_EQ(played.filterY4, direct.filterY4);
    }
  }
  CSoundFile::gdwSoundSetup = setup;
}

TEST(Mixer, InitMixBufferClearsExactlyTheCount) {
  for (uint32_t count : {0u, 1u, 7u, 1024u}) {
    // The count is in 32-bit values, not frames or bytes. The buffer is longer than the largest
    // count, so the -9 tail shows a write past the end.
    std::vector<int32_t> buffer(1030, -9);
    X86_InitMixBuffer(buffer.data(), count);
    for (uint32_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], i < count ? 0 : -9) << count << " " << i;
  }
  // No buffer is nothing to clear.
  X86_InitMixBuffer(nullptr, 0);
  X86_InitMixBuffer(nullptr, 16);
}

// The index and shortcut a routine's name stands for.
struct Decoded {
  uint32_t index;
  bool fast;
};
Decoded Decode(const std::string &name) {
  for (uint32_t index = 0; index < 64; ++index) {
    // Trying false first matters: stereo, filtered, spline and FIR indices have the same name with
    // and without fast, and those names must decode as general routines.
    for (bool fast : {false, true}) {
      if (NameOf(index, fast) == name) return {index, fast};
    }
  }
  const bool fast = name.rfind("Fast", 0) == 0;  // the shortcuts no table names: mono, unfiltered
  for (uint32_t index = 0; index < 64; ++index) {
    // NameOf never puts Fast before a spline or FIR name, so the loop above misses these. Here
    // FastMono8BitSplineMix matches index 0x20.
    if ((index & 0x0A) == 0 && "Fast" + NameOf(index, false) == name) return {index, fast};
  }
  // 64 is one past the last index and means no match; the caller asserts against it.
  return {64, false};
}

// Volumes, ramps, filter coefficients and histories near the int limits, and a mix buffer near them: every
// routine (and its vector form) adds what two's complement arithmetic gives, and the sanitizer build sees
// no overflow; the player, which mixes the voice, too.
TEST(Mixer, ArgumentsNearTheIntLimitsWrap) {
  Samples samples;
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  const struct Case {
    const char *what;
    // Applied on top of Voice, so fields a case does not set keep their ordinary values.
    void (*set)(_MODCHANNEL &);
    int32_t fill;
  } cases[] = {
      {"largest volumes", [](_MODCHANNEL &v) { v.rightVolume = v.leftVolume = kMax; }, 0},
      {"smallest volumes",
       [](_MODCHANNEL &v) {
         v.rightVolume = kMin;
         v.leftVolume = kMin + 1;
       },
       0},
      {"volumes into a full buffer",
       [](_MODCHANNEL &v) {
         v.rightVolume = 30000;
         v.leftVolume = -30000;
       },
       kMax - 5},
      {"ramps past the largest",
       [](_MODCHANNEL &v) {
         // One step wraps both sides: right becomes -102 and left 100, plain volumes -1 and 0.
         v.rampRightVolume = kMax - 100;
         v.rampLeftVolume = kMin + 100;
         v.rightRamp = kMax;
         v.leftRamp = kMin;
       },
       0},
      {"largest filter coefficients and history",
       [](_MODCHANNEL &v) {
         v.filterA0 = v.filterB0 = v.filterB1 = kMax;
         v.filterY1 = v.filterY2 = v.filterY3 = v.filterY4 = kMax;
         v.rightVolume = v.leftVolume = kMax;
       },
       0},
      {"smallest filter coefficients and history",
       [](_MODCHANNEL &v) {
         v.filterA0 = v.filterB0 = v.filterB1 = kMin;
         v.filterY1 = v.filterY3 = kMin;
         v.filterY2 = v.filterY4 = kMax;
       },
       kMin},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto &r : kRoutines) {
      const Decoded d = Decode(r.name);
      ASSERT_LT(d.index, 64u) << r.name;
      _MODCHANNEL v = Voice(samples, d.index);
      c.set(v);
      // The ramp case gives the sides different steps, which a shortcut does not expect. Unequal
      // volumes may stay, because Reference uses the right one for both slots when fast is set.
      if (d.fast) v.leftRamp = v.rightRamp;
      const std::vector<int32_t> expected = Reference(v, d.index, 37, d.fast, c.fill);
      std::vector<int32_t> got(2 * 37, c.fill);
      r.routine(&v, got.data(), got.data() + got.size());
      EXPECT_EQ(got, expected) << r.name;
    }
    // Through the player's mixer: a ramp shorter than the block, then the sample's end inside it, so that
    // the click removal carries the voice's last values into the rest of the block and the next one.
    auto song = std::make_unique<CSoundFile>();
    // The spline setup matches both indices below: 0x21 is 16-bit mono spline, and 0x2D adds ramp
    // and filter.
    const uint32_t setup = CSoundFile::gdwSoundSetup;
    CSoundFile::gdwSoundSetup = MixHqResampler;
    for (uint32_t index : {0x21u, 0x2Du}) {
      _MODCHANNEL v = Voice(samples, index);
      c.set(v);
      // From position 5 at about 1.26 frames a step, frame 60 is reached after 44 output frames.
      // The block of 100 thus holds a ramped part of 20, an unramped part, and a rest after the
      // sample has ended.
      v.length = 60;
      v.rampLength = 20;
      if (index & 8) v.flags |= ChnFilter;
      song->channels[0] = v;
      song->mixList[0] = 0;
      song->mixChannelCount = 1;
      std::fill(std::begin(song->MixSoundBuffer), std::end(song->MixSoundBuffer), c.fill);
      EXPECT_EQ(song->CreateStereoMix(100), 1u) << index;
      // The voice does not loop, so the player drops its sample pointer at the end. The mixed
      // values are not compared here; this part checks that the run completes and the voice stops.
      EXPECT_EQ(song->channels[0].currentSample, nullptr) << index;
    }
    CSoundFile::gdwSoundSetup = setup;
  }
}

}  // namespace
