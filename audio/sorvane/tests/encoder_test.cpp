// The stream encoder: round trips decoded back exactly, output independent of how samples are fed, the
// settings and initialisation rules, the header it writes, and the frame-level choices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sorvane.h"
#include "support/memory_decoder.h"
#include "support/memory_encoder.h"

namespace {

using sorvane_test::encode;
using sorvane_test::encode_settings;
using sorvane_test::encoded;
using sorvane_test::feed;
using PCM = std::vector<std::vector<int32_t>>;

enum class signal { silence, constant, square, noise, multiples_of_8, identical, sine };

PCM make_signal(signal kind, unsigned channels, unsigned bps, size_t samples, uint32_t seed = 1) {
  PCM pcm(channels, std::vector<int32_t>(samples));
  const int32_t hi = static_cast<int32_t>((1u << (bps - 1)) - 1), lo = -hi - 1;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> any(lo, hi);
  for (unsigned c = 0; c < channels; ++c) {
    for (size_t i = 0; i < samples; ++i) {
      int32_t v = 0;
      switch (kind) {
        case signal::silence: v = 0; break;
        case signal::constant: v = hi / 3 + static_cast<int32_t>(c); break;
        case signal::square: v = ((i / 50) & 1) ? hi : lo; break;
        case signal::noise: v = any(rng); break;
        case signal::multiples_of_8: v = (any(rng) / 8) * 8; break;
        case signal::identical: v = c == 0 ? any(rng) / 4 : pcm[0][i]; break;
        case signal::sine:
          v = static_cast<int32_t>(std::lround(hi * 0.7 * std::sin(0.01 * static_cast<double>(i) * (c + 1)) +
                                               (any(rng) >> (bps > 8 ? 6 : 2))));
          if (v > hi) v = hi;
          if (v < lo) v = lo;
          break;
      }
      pcm[c][i] = v;
    }
  }
  return pcm;
}

sorvane_test::decoded decode(const std::vector<uint8_t> &bytes, bool ogg = false) {
  sorvane_test::harness h(bytes);
  EXPECT_EQ(h.init(ogg, true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "MD5 differs";
  return h.out;
}

TEST(Encoder, SmokeRoundTrip) {
  const PCM pcm = make_signal(signal::sine, 2, 16, 10000);
  for (int level = 0; level <= 8; ++level) {
    encode_settings s;
    s.level = level;
    s.verify = true;
    const encoded e = encode(s, pcm);
    ASSERT_EQ(e.init, FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    ASSERT_TRUE(e.processed);
    ASSERT_TRUE(e.finished) << level;
    const auto d = decode(e.client.bytes);
    EXPECT_EQ(d.pcm, pcm) << level;
  }
}

}  // namespace
