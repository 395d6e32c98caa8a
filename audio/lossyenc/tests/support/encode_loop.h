// Encoding through a lossyenc set-up and decoding the result through lossyfile, for the tests and the
// benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lossycodec.h"
#include "vorbis_writer.h"

namespace lossyenc_test {

// Fills a fresh info (after vorbis_info_init); returns the set-up's result.
using setup_fn = std::function<int(vorbis_info *)>;

struct encoded {
  int setup_result = -1;
  bool ok = false;  // every analysis call succeeded
  std::vector<testsupport::vorbis_packet> packets;  // three headers, then audio
  int64_t audio_bytes = 0;
  int32_t nominal = 0;  // the header's nominal bit rate
};

// Encodes interleaved PCM (frames x channels) in chunks of `chunk` frames.
encoded encode(const setup_fn &setup, int channels, const std::vector<float> &pcm, int chunk = 1024);

struct decoded {
  bool ok = false;  // opened and read to the end without an error
  int channels = 0;
  int32_t rate = 0;
  int64_t pcm_total = 0;
  std::vector<float> samples;  // interleaved
};

// One Ogg stream of the packets, opened and read by lossyfile.
decoded decode_with_lossyfile(std::vector<testsupport::vorbis_packet> &packets);

// A music-like test signal: a few harmonic notes with vibrato and decaying attacks over a little noise.
std::vector<float> music_like(int channels, int32_t rate, double seconds, uint32_t seed = 1);

}  // namespace lossyenc_test
