// The last steps of a rendered block: folding to mono, the four-channel layout and the converters from 32-bit mix
// values (full scale 2^27) to the caller's PCM.
#pragma once

#include <stdint.h>

namespace cadrel {

// Each converts count values, clipped to -0x8000000..0x7FFFFFF, into little-endian samples at dst, lowers
// *lo and raises *hi to the clipped values met, and returns the bytes written.
uint32_t X86_Convert32To8(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
uint32_t X86_Convert32To16(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
uint32_t X86_Convert32To24(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
uint32_t X86_Convert32To32(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
#if SUITE_X86_SIMD
uint32_t Convert32To16Avx2(void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
#endif
// The converter for a sample width: 16, 24 and 32 bits by name, anything else 8.
uint32_t ConvertMix(uint32_t bits, void *dst, const int32_t *src, uint32_t count, int32_t *lo, int32_t *hi);
// VU level of a block from its lowest and highest value: 0 when nothing was converted.
uint32_t VuLevel(int32_t lo, int32_t hi);
constexpr int32_t kVuStartLow = 0x7FFFFFFF, kVuStartHigh = -0x7FFFFFFF;
constexpr uint32_t kUnityGainValue = 512;

// In place: frame i becomes the mean of frame i's two slots (one value a frame).
void X86_MonoFromStereo(int32_t *buffer, uint32_t frames);
// In place: frames of two slots become frames of four, front left, front right, rear left, rear right, the
// rear equal to the front; buffer holds 4 x frames values.
void X86_InterleaveFrontRear(int32_t *buffer, uint32_t frames);

}  // namespace cadrel
