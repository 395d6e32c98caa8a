// Fuzz target: PCM of any values (NaN, infinities, 1e30 included) in chunks of any size through the test
// encoder set-up, with and without bitrate management; every packet must then decode, to the input's length.
// Input: [options: 1 byte: bit 0 stereo, bit 1 coupled, bit 2 managed, bit 3 64-sample short blocks]
// then records of [chunk: 1 byte, samples per channel = (value + 1) x 8][that many frames of 4-byte floats,
// zeros past the end of the input].
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorbis_encoder_setup.h"

namespace {

constexpr size_t kMaxFrames = 1 << 16;

bool encode_and_check(const uint8_t *data, size_t size) {
  if (size < 1) return true;
  testsupport::encoder_setup_options o;
  const uint8_t opt = data[0];
  o.channels = opt & 1 ? 2 : 1;
  o.coupled = o.channels == 2 && (opt & 2);
  if (opt & 4) {
    o.avg_bitrate = 48000;
    o.max_bitrate = 64000;
    o.min_bitrate = 16000;
    o.reservoir_bits = 4000;
  }
  if (opt & 8) o.short_block = 64;

  std::vector<float> pcm;
  testsupport::encode_options how;
  for (size_t pos = 1; pos < size && pcm.size() < kMaxFrames * o.channels;) {
    const int n = (data[pos++] + 1) * 8;
    how.chunks.push_back(n);
    for (int i = 0; i < n * o.channels; i++) {
      float v = 0.f;
      if (pos + 4 <= size) {
        std::memcpy(&v, data + pos, 4);
        pos += 4;
      }
      pcm.push_back(v);
    }
  }
  auto packets = testsupport::encode_pcm(o, pcm, how);
  if (packets.size() < 3) return false;
  int channels = 0;
  bool decoded = false;
  std::vector<float> out = testsupport::decode_packets(packets, &channels, &decoded);
  return decoded && channels == o.channels && out.size() == pcm.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!encode_and_check(data, size)) __builtin_trap();
  return 0;
}
