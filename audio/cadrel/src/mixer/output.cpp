// Output conversion and the automatic gain control of a rendered block.
#include "output.h"

#include "cadrel_song.h"
#include "suite/byte_order.h"
#include "suite/cpu.h"

namespace cadrel {
namespace {

// Clips 32-bit mix values and rescales them to PCM, tracking the lowest and highest clipped value,
// from which VuLevel derives a level. ConvertMix picks the converter by sample width. The gain
// control works in place on MixSoundBuffer: X86_AGC scales the values and returns the gain it
// ended with, and ProcessAGC carries that gain from call to call in gnAGC, lowering it at once and
// raising it in slow single steps.
constexpr int32_t kMixMax = 0x7FFFFFF, kMixMin = -0x8000000;
constexpr int32_t kLimiter = 0x8100000;

using Converter = uint32_t (*)(void *, const int32_t *, uint32_t, int32_t *, int32_t *);

Converter SixteenBitConverter() {
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) return Convert32To16Avx2;
#endif
  return X86_Convert32To16;
}

// Chosen once during static initialization; 16-bit calls of ConvertMix go through this pointer.
const Converter gConvert16 = SixteenBitConverter();

int32_t Clip(int32_t x, int32_t *lo, int32_t *hi) {
  if (x > kMixMax) x = kMixMax;
  if (x < kMixMin) x = kMixMin;
  // A value that lowers *lo is not tested against *hi, so from the start values the first one sets
  // only *lo. Convert32To16Avx2 relies on this order to match.
  if (x < *lo) *lo = x;
  else if (x > *hi) *hi = x;
  return x;
}

}  // namespace

uint32_t X86_Convert32To8(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi) {
  uint8_t *out = static_cast<uint8_t *>(dst);
  // The shift leaves -128..127; adding 128 makes it unsigned, with silence at 128.
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((Clip(src[i], lo, hi) >> 20) + 128);
  return count;
}

uint32_t X86_Convert32To16(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi) {
  uint8_t *out = static_cast<uint8_t *>(dst);
  for (uint32_t i = 0; i < count; ++i)
    suite::store_le16(out + 2 * i, static_cast<uint16_t>(Clip(src[i], lo, hi) >> 12));
  return 2 * count;
}

uint32_t X86_Convert32To24(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi) {
  uint8_t *out = static_cast<uint8_t *>(dst);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t y = static_cast<uint32_t>(Clip(src[i], lo, hi) >> 4);
    out[3 * i] = static_cast<uint8_t>(y);
    out[3 * i + 1] = static_cast<uint8_t>(y >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(y >> 16);
  }
  return 3 * count;
}

uint32_t X86_Convert32To32(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi) {
  uint8_t *out = static_cast<uint8_t *>(dst);
  // The cast comes before the shift so that negative values are shifted as unsigned.
  for (uint32_t i = 0; i < count; ++i) suite::store_le32(out + 4 * i, static_cast<uint32_t>(Clip(src[i], lo, hi)) << 4);
  return 4 * count;
}

uint32_t ConvertMix(uint32_t bits, void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi) {
  switch (bits) {
    case 16: return gConvert16(dst, src, count, lo, hi);
    case 24: return X86_Convert32To24(dst, src, count, lo, hi);
    case 32: return X86_Convert32To32(dst, src, count, lo, hi);
    default: return X86_Convert32To8(dst, src, count, lo, hi);
  }
}

uint32_t VuLevel(int32_t lo, int32_t hi) {
  lo >>= 20;
  hi >>= 20;
  // Holds while *hi still has its start value, as after an empty block.
  if (lo > hi) return 0;
  const int32_t level = hi - lo;
  return static_cast<uint32_t>(level > 255 ? 255 : level);
}

void X86_MonoFromStereo(int32_t *buffer, uint32_t frames) {
  // Going upwards is safe in place: slot i is written only after slots 2i and 2i + 1 are read.
  for (uint32_t i = 0; i < frames; ++i) buffer[i] = (buffer[2 * i] + buffer[2 * i + 1]) >> 1;
}

void X86_InterleaveFrontRear(int32_t *buffer, uint32_t frames) {
  // From the last frame down, so that no pair is overwritten before it is copied.
  for (uint32_t i = frames; i-- > 0;) {
    const int32_t left = buffer[2 * i], right = buffer[2 * i + 1];
    buffer[4 * i] = buffer[4 * i + 2] = left;
    buffer[4 * i + 1] = buffer[4 * i + 3] = right;
  }
}

}  // namespace cadrel

uint32_t X86_AGC(int32_t *buffer, uint32_t count, uint32_t gain) {
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t y = (static_cast<int64_t>(gain) * buffer[i]) >> 9;
    buffer[i] = static_cast<int32_t>(y);
    // Each value beyond the limit costs one gain step, effective from the next value: at gain 512,
    // 0x8200000 stays 0x8200000 and leaves 511.
    if ((y < -cadrel::kLimiter || y > cadrel::kLimiter) && gain > 0) --gain;
  }
  return gain;
}

void CSoundFile::ProcessAGC(uint32_t count) {
  const uint32_t max = sizeof(MixSoundBuffer) / sizeof(MixSoundBuffer[0]);
  if (count > max) count = max;
  const uint32_t gain = X86_AGC(MixSoundBuffer, count, gnAGC);
  if (gain < gnAGC) {
    gnAGC = gain;
    gAGCRecoverCount = 0;
    return;
  }
  // Recovery needs a gain below unity and a quiet enough meter: at gain 400 the level must be
  // under 155.
  if (gnAGC >= cadrel::kUnityGainValue || gnVUMeter >= 255 - gnAGC / 4) {
    gAGCRecoverCount = 0;
    return;
  }
  gAGCRecoverCount += count;
  // Counted in values, not frames: 44100 Hz, two channels and gain 400 need 89000 values for one
  // step up.
  uint32_t limit = gdwMixingFreq + gnAGC;
  if (gnChannels >= 2) limit *= 2;
  if (gAGCRecoverCount >= limit) {
    ++gnAGC;
    gAGCRecoverCount = 0;
  }
}

void CSoundFile::ResetAGC() { gnAGC = cadrel::kUnityGainValue; }
