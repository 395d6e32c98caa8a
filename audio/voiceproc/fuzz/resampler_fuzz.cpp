// Fuzzes the resampler: fuzzer-chosen rates, quality, channel count, strides and piece sizes, with rate and
// quality changes mid-stream, through the float, 16-bit and interleaved paths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "voiceproc_resampler.h"

namespace {

// Turns the input into a short script for one resampler: the first values pick its configuration,
// and each later step picks an operation on the same state, so rate, quality and history carry
// over from step to step. Sample values come from a fixed pattern instead of the input, which
// leaves the input bytes for control decisions.
struct reader {
  const uint8_t *data;
  size_t size;
  // Consumes up to three bytes, high byte first, and reduces them below `bound`; a bound of 0
  // returns them whole. Bytes 1, 2, 3 give 66051, so take(4096) yields 515. Once the input is
  // exhausted the result is 0.
  uint32_t take(uint32_t bound) {
    uint32_t v = 0;
    for (int i = 0; i < 3 && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
    return bound ? v % bound : v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader r{data, size};
  const uint32_t channels = 1 + r.take(3);
  const uint32_t in_rate = 1 + r.take(200000), out_rate = 1 + r.take(200000);
  // Very uneven ratios make filters of millions of taps: keep the case small enough to run quickly.
  if (in_rate / out_rate > 64) return 0;
  int err = 0;
  // Quality runs 0 to 11, one past SPEEX_RESAMPLER_QUALITY_MAX, so a refused setting is tried too.
  SpeexResamplerState *st = speex_resampler_init(channels, in_rate, out_rate, static_cast<int>(r.take(12)), &err);
  if (!st) return 0;
  if (r.take(2)) speex_resampler_skip_zeros(st);
  // Room for 12288 samples: interleaved steps touch fewer than 4096, and the stride step at most 3
  // * 1024.
  std::vector<float> fin(4096 * 3), fout(4096 * 3);
  std::vector<spx_int16_t> iin(4096 * 3), iout(4096 * 3);
  for (size_t i = 0; i < fin.size(); ++i) {
    // The remainder is 0 to 65535, so the shifted value fits 16 bits exactly; i = 1 gives 31153 -
    // 32768 = -1615.
    fin[i] = static_cast<float>((i * 2654435761u) % 65536) - 32768.0f;
    iin[i] = static_cast<spx_int16_t>(fin[i]);
  }
  for (int step = 0; step < 32 && r.size > 0; ++step) {
    const uint32_t op = r.take(8);
    // Lengths count samples per channel, hence the division; three channels allow up to 1364 each.
    uint32_t ilen = r.take(4096 / channels), olen = r.take(4096 / channels);
    const bool null_input = r.take(4) == 0;
    switch (op) {
      case 0:
        speex_resampler_process_float(st, r.take(channels), null_input ? nullptr : fin.data(), &ilen, fout.data(),
                                      &olen);
        break;
      case 1:
        speex_resampler_process_int(st, r.take(channels), null_input ? nullptr : iin.data(), &ilen, iout.data(), &olen);
        break;
      case 2:
        speex_resampler_process_interleaved_float(st, null_input ? nullptr : fin.data(), &ilen, fout.data(), &olen);
        break;
      case 3:
        speex_resampler_process_interleaved_int(st, null_input ? nullptr : iin.data(), &ilen, iout.data(), &olen);
        break;
      case 4: {
        const uint32_t a = 1 + r.take(200000), b = 1 + r.take(200000);
        // Keeps the limit applied at creation; a steeper ratio is skipped and the current one
        // stays.
        if (a / b <= 64) speex_resampler_set_rate(st, a, b);
        break;
      }
      case 5: speex_resampler_set_quality(st, static_cast<int>(r.take(12))); break;
      case 6: {
        // Strides within the buffers: at most 3 apart for 1024 samples.
        const uint32_t s = 1 + r.take(3);
        speex_resampler_set_input_stride(st, s);
        speex_resampler_set_output_stride(st, s);
        uint32_t in_len = 1024, out_len = 1024;
        speex_resampler_process_float(st, 0, fin.data(), &in_len, fout.data(), &out_len);
        // Later steps start again from adjacent samples.
        speex_resampler_set_input_stride(st, 1);
        speex_resampler_set_output_stride(st, 1);
        break;
      }
      default: speex_resampler_reset_mem(st); break;
    }
  }
  speex_resampler_destroy(st);
  return 0;
}
