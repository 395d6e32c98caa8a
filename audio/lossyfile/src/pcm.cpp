// Floats to 8- and 16-bit integer samples, with the processor's best 16-bit kernel chosen at load time.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcm_kernels.h"
#include "suite/cpu.h"

namespace lossyfile {
namespace {

// Rounds to nearest, ties to even, for |x| < 2^22: adding 1.5 * 2^23 leaves the integer in the low mantissa bits.
constexpr float kRoundMagic = 12582912.0f;
constexpr int32_t kRoundBias = 0x4b400000;

inline int32_t round_even(float x) {
  const float shifted = x + kRoundMagic;
  int32_t bits;
  std::memcpy(&bits, &shifted, sizeof(bits));
  return bits - kRoundBias;
}

inline float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

void convert8(char *out, const float *const *pcm, int channels, int samples, bool sgned) {
  const int offset = sgned ? 0 : 128;
  for (int j = 0; j < samples; ++j)
    for (int i = 0; i < channels; ++i)
      *out++ = static_cast<char>(round_even(clamp(pcm[i][j] * 128.f, -128.f, 127.f)) + offset);
}

template <bool BigEndian, bool Signed> void convert16(char *out, const float *const *pcm, int channels, int samples) {
  constexpr int offset = Signed ? 0 : 32768;
  for (int i = 0; i < channels; ++i) {
    const float *src = pcm[i];
    unsigned char *dst = reinterpret_cast<unsigned char *>(out) + 2 * i;
    for (int j = 0; j < samples; ++j, dst += 2 * channels) {
      const auto v = static_cast<uint16_t>(round_even(clamp(src[j] * 32768.f, -32768.f, 32767.f)) + offset);
      // One two-byte store in the order asked for, rather than two byte stores.
      const uint16_t stored = (BigEndian == (std::endian::native == std::endian::big)) ? v : __builtin_bswap16(v);
      std::memcpy(dst, &stored, sizeof(stored));
    }
  }
}

void interleave16_portable(char *out, const float *const *pcm, int channels, int samples, bool bigendian, bool sgned) {
  if (bigendian) {
    if (sgned) return convert16<true, true>(out, pcm, channels, samples);
    return convert16<true, false>(out, pcm, channels, samples);
  }
  if (sgned) return convert16<false, true>(out, pcm, channels, samples);
  convert16<false, false>(out, pcm, channels, samples);
}

const pcm_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::sse2)) return &pcm_sse2_kernels;
#endif
  return &pcm_portable_kernels;
}

}  // namespace

const pcm_kernel_set pcm_portable_kernels = {"portable", interleave16_portable};
const pcm_kernel_set *const pcm_kernels = choose_kernels();

void convert(char *out, const float *const *pcm, int channels, int samples, int word, bool bigendian, bool sgned) {
  if (word == 1) return convert8(out, pcm, channels, samples, sgned);
  pcm_kernels->interleave16(out, pcm, channels, samples, bigendian, sgned);
}

}  // namespace lossyfile
