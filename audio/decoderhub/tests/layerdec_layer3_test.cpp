// layerdec's Layer III against the test-side double-precision decoding of the same hand-made frames: block
// types, mixed blocks, middle/side and intensity stereo, the lower rates and back references.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "layerdec.h"
#include "mpeg_layer3.h"
#include "support/hub_fixture.h"

namespace {

using mpegtest::L3Frame;
using mpegtest::L3Granule;
using mpegtest::L3Stream;
using mpegtest::layer3_stream;

std::vector<int16_t> decode_whole(const std::vector<uint8_t> &file, int *calls_with_output = nullptr) {
  MP3State st;
  InitMP3(&st);
  std::vector<unsigned char> out(8192);
  std::vector<int16_t> pcm;
  int done = 0, r = decodeMP3(&st, file.data(), int(file.size()), out.data(), int(out.size()), &done);
  int calls = 0;
  while (r != 1) {
    if (r == 0 && done > 0) ++calls;
    if (r == 0) {
      const auto *p = reinterpret_cast<const int16_t *>(out.data());
      pcm.insert(pcm.end(), p, p + done / 2);
    }
    r = decodeMP3(&st, nullptr, 0, out.data(), int(out.size()), &done);
  }
  ExitMP3(&st);
  if (calls_with_output != nullptr) *calls_with_output = calls;
  return pcm;
}

// Frames whose spectra fall off with frequency; `blocks` gives each granule's type in turn (4: mixed).
std::vector<L3Frame> frames_for(const L3Stream &s, const int (&blocks)[6], int count) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int channels = s.mode == 3 ? 1 : 2, granules = s.version == 0 ? 2 : 1;
  std::vector<L3Frame> frames(static_cast<size_t>(count));
  int k = 0;
  for (L3Frame &f : frames)
    for (int gr = 0; gr < granules; ++gr, ++k)
      for (int ch = 0; ch < channels; ++ch) {
        L3Granule &g = f.gr[gr][ch];
        const int type = blocks[k % 6];
        g.block_type = type == 4 ? 2 : type;
        g.mixed = type == 4;
        g.table = ch == 0 ? 27 : 13;  // escapes with 7 linbits, and a table without
        g.count1_table = (k + ch) & 1;
        g.global_gain = 148 + 4 * ch;
        g.scalefac_scale = (k + ch) % 3 == 1;
        const int lines = 180 - 30 * ch;
        for (int i = 0; i < lines; ++i) {
          int v = int(std::lround(u(rng) * (ch == 0 ? 50 : 12) * std::exp(-i / 45.0)));
          if (i >= lines - 32) v = v > 0 ? 1 : v < 0 ? -1 : 0;
          g.ix[size_t(i)] = v;
        }
        if (s.version == 0) {
          g.scalefac_compress = 9;  // slen 2 and 2
          g.preflag = g.block_type != 2 && (k & 1);
          for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = (b * 5 + k + ch) & 3;
          for (int w = 0; w < 3; ++w) {
            g.subblock_gain[w] = (w + k + ch) % 4;
            for (int b = 0; b < 12; ++b) g.sfs[w][b] = (b + 2 * w + ch) & 3;
          }
        }
        if (s.mode == 1 && (s.mode_extension & 1) && ch == 1) {
          // Intensity above line 48, or above line 20 in a mixed block: its long bands then carry it too.
          for (int i = g.mixed ? 20 : 48; i < 576; ++i) g.ix[size_t(i)] = 0;
          if (s.version == 0) {
            g.scalefac_compress = 15;  // slen 4 and 3: positions up to 7
            for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = (b + k) % 8;
            for (int w = 0; w < 3; ++w)
              for (int b = 0; b < 12; ++b) g.sfs[w][b] = (b + w + k) % 8;
          } else {
            // Widths 4, 3 and 2 over three groups (long blocks: seven bands each), so 7 and 3 mark bands
            // without intensity; the lowest bit picks the ratio table.
            g.scalefac_compress = 2 * (36 * 4 + 6 * 3 + 2) + (k & 1);
            for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = ((b + k) % 8) & (b < 7 ? 15 : b < 14 ? 7 : 3);
            for (int w = 0; w < 3; ++w)
              for (int b = 0; b < 12; ++b) g.sfs[w][b] = (b + w + k) % 4;
          }
        }
      }
  return frames;
}

struct Case {
  const char *name;
  L3Stream stream;
  int blocks[6];
};

class Layer3 : public hubtest::Hub, public testing::WithParamInterface<Case> {};

// layerdec within 1 LSB of the reference on frames of audible level, one frame of PCM per frame.
void expect_matches_reference(const L3Stream &s, const std::vector<L3Frame> &frames) {
  const std::vector<int16_t> want = mpegtest::reference_layer3(s, frames);
  const std::vector<int16_t> got = decode_whole(mpegtest::encode_layer3(s, frames));
  ASSERT_EQ(got.size(), want.size()) << "one frame of PCM per frame";
  const mpegtest::PcmDistance d = mpegtest::pcm_distance(got, want);
  EXPECT_GT(d.mean_energy, 100.0) << "the fixture is not silence";
  EXPECT_LE(d.worst, 1) << "at sample " << d.where << ": " << got[d.where] << " against " << want[d.where];
}

TEST_P(Layer3, MatchesTheReferenceDecoding) {
  const Case &c = GetParam();
  expect_matches_reference(c.stream, frames_for(c.stream, c.blocks, 6));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Layer3,
    testing::Values(
        Case{"long_stereo", layer3_stream(0, 320, 44100, 0), {0, 0, 0, 0, 0, 0}},
        Case{"switching", layer3_stream(0, 320, 48000, 2), {0, 1, 2, 2, 3, 0}},
        Case{"mixed_crc", layer3_stream(0, 320, 32000, 0, 0, 0, true), {4, 4, 3, 0, 1, 4}},
        Case{"mid_side", layer3_stream(0, 320, 44100, 1, 2), {0, 1, 2, 3, 0, 0}},
        Case{"intensity", layer3_stream(0, 320, 44100, 1, 1), {0, 0, 0, 0, 0, 0}},
        Case{"intensity_and_mid_side", layer3_stream(0, 320, 44100, 1, 3), {0, 0, 0, 0, 0, 0}},
        Case{"mono", layer3_stream(0, 160, 44100, 3), {0, 1, 2, 3, 4, 0}},
        Case{"back_reference_511", layer3_stream(0, 256, 44100, 0, 0, 511), {0, 0, 2, 2, 0, 0}},
        Case{"lower_rate_22050", layer3_stream(1, 160, 22050, 0), {0, 1, 2, 3, 4, 0}},
        Case{"lower_rate_16000_mid_side", layer3_stream(1, 160, 16000, 1, 2, 200), {0, 0, 2, 2, 0, 0}},
        Case{"lower_rate_intensity", layer3_stream(1, 160, 22050, 1, 1), {0, 0, 0, 0, 0, 0}},
        Case{"lower_rate_intensity_and_mid_side", layer3_stream(1, 160, 24000, 1, 3), {0, 0, 0, 0, 0, 0}},
        Case{"intensity_short_and_mixed", layer3_stream(0, 320, 48000, 1, 1), {2, 4, 2, 4, 4, 2}},
        Case{"lower_rate_intensity_short_and_mixed", layer3_stream(1, 160, 22050, 1, 3), {2, 4, 4, 2, 2, 4}}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

class Layer3Edges : public hubtest::Hub {};

// Granule 1 leaves out the scale-factor groups its scfsi bits name and takes granule 0's.
TEST_F(Layer3Edges, ScfsiReusesGranuleZerosScaleFactors) {
  const L3Stream s = layer3_stream(0, 320, 44100, 0);
  std::vector<L3Frame> frames = frames_for(s, {0, 0, 0, 1, 3, 0}, 6);
  static const int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (L3Frame &f : frames) {
    f.scfsi[0] = 15;
    f.scfsi[1] = 5;
    for (int ch = 0; ch < 2; ++ch)
      for (int group = 0; group < 4; ++group)
        if (f.scfsi[ch] >> (3 - group) & 1)
          for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b)
            f.gr[1][ch].sfl[size_t(b)] = f.gr[0][ch].sfl[size_t(b)];
  }
  expect_matches_reference(s, frames);
}

// A stream cut from the middle of a file: its first frame refers back to main data that is not there, and
// plays as a frame of silence.
TEST_F(Layer3Edges, FirstFrameCannotStepBack) {
  const L3Stream s = layer3_stream(0, 128, 44100, 0, 0, 25);
  const int blocks[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> file = mpegtest::encode_layer3(s, frames_for(s, blocks, 4));
  const int frame = 128 * 144000 / 44100;
  file.erase(file.begin(), file.begin() + frame);  // the second frame refers back into the first
  MP3State st;
  InitMP3(&st);
  std::vector<unsigned char> out(4608);
  int done = -1;
  out.assign(out.size(), 0x55);
  ASSERT_EQ(decodeMP3(&st, file.data(), int(file.size()), out.data(), 4608, &done), 0);
  EXPECT_EQ(done, 4608);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 4608);
  const int back = file[4] << 1 | file[5] >> 7;  // main_data_begin
  ASSERT_GT(back, 0);
  EXPECT_EQ(hubtest::error_text(), "LAYERDEC: Can't step back! " + std::to_string(back) + "!");
  ASSERT_EQ(decodeMP3(&st, nullptr, 0, out.data(), 4608, &done), 0);
  EXPECT_EQ(done, 4608);
  ExitMP3(&st);
}

// Back references reach across pieces: one byte at a time decodes exactly as the whole file.
TEST_F(Layer3Edges, SplitFeedingGivesTheSameSamples) {
  const L3Stream s = layer3_stream(0, 256, 44100, 1, 2, 511);
  const int blocks[6] = {0, 2, 4, 1, 3, 0};
  const std::vector<uint8_t> file = mpegtest::encode_layer3(s, frames_for(s, blocks, 5));
  const std::vector<int16_t> whole = decode_whole(file);
  MP3State st;
  InitMP3(&st);
  std::vector<unsigned char> out(4608);
  std::vector<int16_t> pcm;
  for (uint8_t byte : file) {
    int done = 0;
    for (const unsigned char *in = &byte; decodeMP3(&st, in, in ? 1 : 0, out.data(), 4608, &done) == 0; in = nullptr) {
      const auto *p = reinterpret_cast<const int16_t *>(out.data());
      pcm.insert(pcm.end(), p, p + done / 2);
    }
  }
  ExitMP3(&st);
  EXPECT_EQ(pcm, whole);
  EXPECT_EQ(whole.size(), size_t(5) * 2304);
}

// Damaged side information and main data (lengths past the granule, big regions, gains, intensity
// positions) end frames early or play them damaged, never more than one frame of PCM per call.
TEST_F(Layer3Edges, DamagedFramesEndCleanly) {
  const int blocks[6] = {0, 2, 4, 1, 3, 0};
  std::mt19937 rng(5);
  for (const L3Stream &s : {layer3_stream(0, 320, 44100, 1, 3, 300), layer3_stream(1, 160, 22050, 1, 2, 100)}) {
    const std::vector<uint8_t> clean = mpegtest::encode_layer3(s, frames_for(s, blocks, 6));
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> file = clean;
      for (int flips = 0; flips < 1 + round % 30; ++flips) file[rng() % file.size()] ^= uint8_t(1 << rng() % 8);
      const std::vector<int16_t> pcm = decode_whole(file);
      EXPECT_LE(pcm.size(), size_t(6) * 2304 / (s.version == 0 ? 1 : 2) + 4608);
    }
  }
}

}  // namespace
