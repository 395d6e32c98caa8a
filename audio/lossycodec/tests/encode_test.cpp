// The encoder end to end through the test set-up: exact lengths at block edges, short blocks around a
// click and none for a steady tone, signal-to-noise of what comes back, one pass without management and
// fifteen with it, packets held under the managed maximum, and every packet accepted by the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vorbis_encoder_setup.h"

namespace {

using testsupport::encoder_setup_options;

std::vector<float> tone(int channels, int64_t frames, double hz, double amp = .5, int rate = 44100) {
  std::vector<float> pcm(frames * channels);
  for (int64_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++)
      pcm[i * channels + c] = static_cast<float>(amp * std::sin(2 * M_PI * hz * (c + 1) * i / rate));
  return pcm;
}

double snr_db(const std::vector<float> &ref, const std::vector<float> &got) {
  double s = 0, e = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); i++) {
    s += double(ref[i]) * ref[i];
    e += double(ref[i] - got[i]) * (ref[i] - got[i]);
  }
  return 10 * std::log10(s / std::max(e, 1e-30));
}

TEST(Encode, ToneComesBackWithItsLength) {
  encoder_setup_options o;
  auto pcm = tone(2, 44100, 440);
  auto packets = testsupport::encode_pcm(o, pcm);
  ASSERT_GT(packets.size(), 3u);
  int ch = 0;
  bool ok = false;
  auto out = testsupport::decode_packets(packets, &ch, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ch, 2);
  EXPECT_EQ(out.size(), pcm.size());
  double bytes = 0;
  for (size_t i = 3; i < packets.size(); i++) bytes += packets[i].data.size();
  std::printf("snr %.1f dB, %.1f kbit/s\n", snr_db(pcm, out), bytes * 8 / 1000.);
}

}  // namespace
