// Layer III frames made by hand against the standard's decoding of the same frames in double precision:
// long, start, short, stop and mixed blocks, escapes and count1 values, scale factors with pre-emphasis,
// mid/side and intensity stereo, the lower sampling frequencies and back references into earlier frames.
#include <gtest/gtest.h>

#include <random>

#include "mpeg_layer3.h"
#include "support/pull.h"

namespace {

using mpegtest::L3Frame;
using mpegtest::L3Granule;
using mpegtest::L3Stream;
using mpegtest::layer3_stream;

// A spectrum falling off with frequency: big values with escapes at the bottom, then a count1 tail.
void fill(L3Granule &g, std::mt19937 &rng, int lines, int peak) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  g.ix.fill(0);
  for (int i = 0; i < lines; ++i) {
    const double scale = peak * std::exp(-i / 40.0);
    int v = int(std::lround(u(rng) * scale));
    if (i >= lines - 40) v = v > 0 ? 1 : v < 0 ? -1 : 0;
    g.ix[size_t(i)] = v;
  }
}

struct Case {
  const char *name;
  L3Stream stream;
  int blocks[6];  // block type of each granule; 4 = mixed short
};

class Layer3 : public testing::TestWithParam<Case> {};

TEST_P(Layer3, MatchesTheStandardsDecoding) {
  const Case &c = GetParam();
  std::mt19937 rng(1234);
  const int channels = c.stream.mode == 3 ? 1 : 2, granules = c.stream.version == 0 ? 2 : 1;
  std::vector<L3Frame> frames(6);
  int k = 0;
  for (L3Frame &f : frames)
    for (int gr = 0; gr < granules; ++gr, ++k) {
      const int type = c.blocks[k % 6];
      for (int ch = 0; ch < channels; ++ch) {
        L3Granule &g = f.gr[gr][ch];
        g.block_type = type == 4 ? 2 : type;
        g.mixed = type == 4;
        g.table = ch == 0 ? 27 : 15;  // escapes with 7 linbits, and the plain 16 x 16 table
        g.count1_table = k & 1;
        g.global_gain = 150 + 3 * ch;
        g.scalefac_scale = k % 3 == 2;
        fill(g, rng, 200 - 40 * ch, ch == 0 ? 60 : 14);
        if (c.stream.version == 0) {
          g.scalefac_compress = 7;  // slen 1 and 3
          g.preflag = g.block_type != 2 && (k & 1);
          for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = b < 11 ? (b + k) & 1 : (b * 3 + ch) & 7;
          for (int w = 0; w < 3; ++w) {
            g.subblock_gain[w] = (w + k) % 3;
            for (int b = 0; b < 12; ++b) g.sfs[w][b] = b < 6 ? (b + w) & 1 : (b + w + ch) & 7;
          }
        }
        if (c.stream.mode == 1 && (c.stream.mode_extension & 1) && ch == 1) {
          // Intensity: the right channel ends early, its upper bands' scale factors are the positions.
          for (int i = 60; i < 576; ++i) g.ix[size_t(i)] = 0;
          g.scalefac_compress = 15;  // slen 4 and 3
          for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = b % 7;
        }
      }
    }
  const std::vector<uint8_t> file = mpegtest::encode_layer3(c.stream, frames);
  const std::vector<int16_t> want = mpegtest::reference_layer3(c.stream, frames);
  const mptest::Pulled got = mptest::pull_all(file);
  ASSERT_EQ(got.error, nullptr);
  ASSERT_EQ(got.pcm.size(), want.size()) << "one frame of PCM per frame";
  const mpegtest::PcmDistance d = mpegtest::pcm_distance(got.pcm, want);
  EXPECT_GT(d.mean_energy, 100.0) << "the fixture is not silence";
  EXPECT_LE(d.worst, 1) << "at sample " << d.where << ": " << got.pcm[d.where] << " against " << want[d.where];
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Layer3,
    testing::Values(Case{"long_stereo", layer3_stream(0, 320, 44100, 0), {0, 0, 0, 0, 0, 0}},
                    Case{"switching", layer3_stream(0, 320, 48000, 2), {0, 1, 2, 2, 3, 0}},
                    Case{"mixed", layer3_stream(0, 320, 32000, 0, 0, 0, true), {4, 4, 3, 0, 1, 4}},
                    Case{"mid_side", layer3_stream(0, 320, 44100, 1, 2), {0, 1, 2, 3, 0, 0}},
                    Case{"intensity", layer3_stream(0, 320, 44100, 1, 1), {0, 0, 0, 0, 0, 0}},
                    Case{"intensity_and_mid_side", layer3_stream(0, 320, 44100, 1, 3), {0, 0, 0, 0, 0, 0}},
                    Case{"mono", layer3_stream(0, 160, 44100, 3), {0, 1, 2, 3, 4, 0}},
                    Case{"back_reference_511", layer3_stream(0, 256, 44100, 0, 0, 511), {0, 0, 2, 2, 0, 0}},
                    Case{"lower_rate_22050", layer3_stream(1, 160, 22050, 0), {0, 1, 2, 3, 4, 0}},
                    Case{"lower_rate_16000_mid_side", layer3_stream(1, 160, 16000, 1, 2, 200), {0, 0, 2, 2, 0, 0}}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Escapes up to 15 + 8191 are raised past the power table, exactly.
TEST(Layer3Values, LargestEscapes) {
  L3Stream s = layer3_stream(0, 320, 44100, 3);
  std::vector<L3Frame> frames(3);
  for (L3Frame &f : frames)
    for (auto &gr : f.gr) {
      L3Granule &g = gr[0];
      g.table = 31;  // 13 linbits
      g.global_gain = 90;
      const int values[] = {8206, -8200, 8192, 8191, -4000, 16, 15, -1};
      for (int i = 0; i < 8; ++i) g.ix[size_t(3 * i)] = values[i];
    }
  const std::vector<int16_t> want = mpegtest::reference_layer3(s, frames);
  const mptest::Pulled got = mptest::pull_all(mpegtest::encode_layer3(s, frames));
  ASSERT_EQ(got.pcm.size(), want.size());
  double energy = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    energy += double(want[i]) * want[i];
    ASSERT_LE(std::abs(got.pcm[i] - want[i]), 1) << i;
  }
  EXPECT_GT(energy, 0.0);
}

}  // namespace
