// Decoding the test writer's streams packet by packet: exact lengths, samples within the quantiser's
// tolerance, every window transition, several rates and channel counts, and half-rate output.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "lossycodec.h"
#include "support/read_headers.h"
#include "vorbis_writer.h"

namespace {

// Bounds the distance from expected_decode(p), the decoder's predicted output. The distance from
// the original input is bounded separately by expected_tolerance(p), which varies with the stream
// parameters.
constexpr float kFloatDecodeTolerance = 1e-4f;

using testsupport::block_pattern;
using testsupport::vorbis_stream_params;

// Holds copies of everything a decode yields, so it stays valid after the library structures it
// came from are cleared.
struct decoded {
  int channels = 0;
  int32_t rate = 0;
  std::vector<std::vector<float>> pcm;  // per channel
  std::string vendor;
  std::vector<std::string> comments;
};

// Runs the whole decoder lifecycle over one stream, headers first and then each audio packet.
// Failures are recorded with EXPECT and decoding carries on, so callers assert the channel count
// or sizes before they index pcm.
decoded decode_packets(std::vector<testsupport::vorbis_packet> packets, bool halfrate = false) {
  decoded out;
  vorbis_info vi;
  vorbis_comment vc;
  EXPECT_EQ(lossycodec_test::read_headers(&vi, &vc, packets), 0);
  out.channels = vi.channels;
  out.rate = vi.rate;
  // Building a std::string from a null pointer is undefined, so a missing vendor becomes an empty
  // string.
  out.vendor = vc.vendor ? vc.vendor : "";
  for (int i = 0; i < vc.comments; i++) out.comments.emplace_back(vc.user_comments[i]);
  if (halfrate) {
    // The switch is made on the stream info once the headers have filled it, and before
    // vorbis_synthesis_init sets up the decoder from that info.
    EXPECT_EQ(vorbis_synthesis_halfrate(&vi, 1), 0);
  }
  vorbis_dsp vd;
  vorbis_block vb;
  EXPECT_EQ(vorbis_synthesis_init(&vd, &vi), 0);
  vorbis_block_init(&vd, &vb);
  out.pcm.resize(vi.channels);
  // A Vorbis stream opens with three header packets, already consumed by read_headers, so audio
  // starts at index 3.
  for (size_t i = 3; i < packets.size(); i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    EXPECT_EQ(vorbis_synthesis(&vb, &op), 0);
    EXPECT_EQ(vorbis_synthesis_blockin(&vd, &vb), 0);
    float **pcm;
    int n;
    // Each block can make samples ready, and pcmout only exposes them. They are copied out first
    // and then consumed by vorbis_synthesis_read; without that call the same samples would be
    // offered again and the loop would not end.
    while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
      for (int c = 0; c < vi.channels; c++) out.pcm[c].insert(out.pcm[c].end(), pcm[c], pcm[c] + n);
      EXPECT_EQ(vorbis_synthesis_read(&vd, n), 0);
    }
  }
  // Teardown runs in reverse order of setup: the block is tied to the dsp state, and the dsp state
  // to the info, so the info goes last.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Decoded samples are stored per channel but input is interleaved: frame 3 of channel 1 in a
// stereo stream is input[3 * 2 + 1], or input[7]. Only decoded frames are visited, so an empty
// decode gives 0; lengths need their own check.
float max_error(const decoded &d, const std::vector<float> &input, int channels) {
  float worst = 0;
  for (int c = 0; c < channels; c++)
    for (size_t t = 0; t < d.pcm[c].size(); t++)
      worst = std::max(worst, std::fabs(d.pcm[c][t] - input[t * channels + c]));
  return worst;
}

struct length_case {
  int64_t frames;
  block_pattern pattern;
};

class DecodedLength : public ::testing::TestWithParam<length_case> {};

TEST_P(DecodedLength, EqualsWrittenLengthAndMatchesInput) {
  vorbis_stream_params p;
  p.frames = GetParam().frames;
  p.pattern = GetParam().pattern;
  p.channels = 2;
  decoded d = decode_packets(testsupport::encode_vorbis_packets(p));
  ASSERT_EQ(d.channels, 2);
  for (int c = 0; c < 2; c++) EXPECT_EQ(static_cast<int64_t>(d.pcm[c].size()), p.frames);
  EXPECT_LE(max_error(d, testsupport::expected_decode(p), 2), kFloatDecodeTolerance);
  EXPECT_LE(max_error(d, testsupport::input_pcm(p), 2), testsupport::expected_tolerance(p));
}

// Covers an empty stream, a single frame, lengths at or next to 64 and 2048 where an off-by-one at
// a block edge would show, and a long run of mixed blocks.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DecodedLength,
    ::testing::Values(length_case{0, block_pattern::long_only}, length_case{1, block_pattern::long_only},
                      length_case{63, block_pattern::short_only}, length_case{64, block_pattern::long_only},
                      length_case{2047, block_pattern::mixed}, length_case{2048, block_pattern::long_only},
                      length_case{2049, block_pattern::short_only}, length_case{100000, block_pattern::mixed}));

struct layout_case {
  int channels;
  int rate;
  int short_block;
  int long_block;
};

class StreamLayouts : public ::testing::TestWithParam<layout_case> {};

TEST_P(StreamLayouts, DecodeToTheInput) {
  const layout_case &lc = GetParam();
  vorbis_stream_params p;
  p.channels = lc.channels;
  p.rate = lc.rate;
  p.short_block = lc.short_block;
  p.long_block = lc.long_block;
  p.frames = 5000;
  p.pattern = block_pattern::mixed;
  // Two keys differ only in case, so the comparison below fails if comments are merged, reordered
  // or have their case changed.
  p.comments = {"ARTIST=someone", "artist=another", "TITLE=x"};
  decoded d = decode_packets(testsupport::encode_vorbis_packets(p));
  EXPECT_EQ(d.rate, lc.rate);
  ASSERT_EQ(d.channels, lc.channels);
  EXPECT_EQ(d.vendor, p.vendor);
  EXPECT_EQ(d.comments, p.comments);
  for (int c = 0; c < lc.channels; c++) EXPECT_EQ(d.pcm[c].size(), 5000u);
  EXPECT_LE(max_error(d, testsupport::expected_decode(p), lc.channels), kFloatDecodeTolerance);
  EXPECT_LE(max_error(d, testsupport::input_pcm(p), lc.channels), testsupport::expected_tolerance(p));
}

// The six-channel row has equal short and long blocks, so its mixed pattern changes no block size;
// the other rows switch between two sizes.
INSTANTIATE_TEST_SUITE_P(Layouts, StreamLayouts,
                         ::testing::Values(layout_case{1, 8000, 64, 512}, layout_case{2, 44100, 256, 2048},
                                           layout_case{3, 22050, 128, 1024}, layout_case{6, 48000, 256, 256},
                                           layout_case{2, 96000, 512, 4096}));

TEST(Decode, SilentChannelDecodesToZero) {
  vorbis_stream_params p;
  p.channels = 2;
  p.frames = 3000;
  p.pcm.assign(6000, 0.f);
  // Only even indexes of the interleaved buffer are written, which leaves channel 1 at zero. That
  // channel must then decode to exactly zero, not merely within tolerance.
  for (int t = 0; t < 3000; t++) p.pcm[t * 2] = static_cast<float>(0.3 * std::sin(t * 0.05));
  decoded d = decode_packets(testsupport::encode_vorbis_packets(p));
  for (float v : d.pcm[1]) ASSERT_EQ(v, 0.f);
  EXPECT_LE(max_error(d, p.pcm, 2), testsupport::expected_tolerance(p));
}

TEST(Decode, GranuleTrimsAtStartAndEnd) {
  vorbis_stream_params p;
  p.channels = 1;
  p.frames = 10000;
  const auto clean = testsupport::encode_vorbis_packets(p);
  const std::vector<float> full = decode_packets(clean).pcm[0];
  ASSERT_EQ(full.size(), 10000u);

  // In the first case the granule says 1000 where 1024 samples have been counted, so 24 are
  // dropped at the start. The final granule still asks for 10000, so the length is unchanged and
  // got[t] lines up with full[t + 24]; the last 24 samples have no counterpart in full.
  struct trim_case {
    const char *name;
    int64_t second_block_granule;  // -1: none; the running count there is 1024
    int64_t final_granule_delta;  // added to the true final granule
    size_t expected;
    size_t dropped_at_start;
  };
  const trim_case cases[] = {
      {"short first page", 1000, 0, 10000, 24},
      {"short last page", -1, -300, 10000 - 300, 0},
      {"final granule far behind", -1, -1000000, 0, 0},
  };
  for (const trim_case &c : cases) {
    auto packets = clean;
    // Clears every audio granule but the last, so only the positions set below can steer the
    // trimming. Index 4 is the second audio packet.
    for (size_t i = 3; i + 1 < packets.size(); i++) packets[i].granulepos = -1;
    packets[4].granulepos = c.second_block_granule;
    packets.back().granulepos += c.final_granule_delta;
    const std::vector<float> got = decode_packets(packets).pcm[0];
    if (c.final_granule_delta < -100000) {
      // A corrupt final granule trims at most what the last block made ready, never below it.
      EXPECT_LE(got.size(), full.size()) << c.name;
      // For 10000 frames the result may be anywhere from 7952 to 10000 samples, so the exact
      // length check is skipped.
      EXPECT_GE(got.size(), full.size() - 2048) << c.name;
      continue;
    }
    ASSERT_EQ(got.size(), c.expected) << c.name;
    // The start trim shifts the stream; its end is trimmed to the carried granule again.
    for (size_t t = 0; t < got.size() && t + c.dropped_at_start < full.size(); t++)
      ASSERT_EQ(got[t], full[t + c.dropped_at_start]) << c.name << " " << t;
  }
}

// Splits Ogg bytes into the packets of each logical stream, in order of first appearance.
std::vector<std::vector<testsupport::vorbis_packet>> unframe(const std::vector<uint8_t> &bytes) {
  ogg_sync oy;
  ogg_sync_init(&oy);
  // The sync layer lends a buffer of the requested size; the bytes count as input only once
  // ogg_sync_wrote reports them.
  char *buf = ogg_sync_buffer(&oy, static_cast<int32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buf);
  ogg_sync_wrote(&oy, static_cast<int32_t>(bytes.size()));
  std::map<int, ogg_stream> streams;
  std::map<int, size_t> order;
  std::vector<std::vector<testsupport::vorbis_packet>> out;
  ogg_page pg;
  while (ogg_sync_pageout(&oy, &pg) == 1) {
    int serial = ogg_page_serialno(&pg);
    // The lookup uses count because operator[] would insert the serial. The order map is needed
    // since std::map iterates by serial number, not by first appearance.
    if (!streams.count(serial)) {
      ogg_stream_init(&streams[serial], serial);
      order[serial] = out.size();
      out.emplace_back();
    }
    ogg_stream_pagein(&streams[serial], &pg);
    ogg_packet op;
    while (ogg_stream_packetout(&streams[serial], &op) == 1) {
      testsupport::vorbis_packet p;
      // The packet's bytes belong to the stream state and may be overwritten by later calls, so
      // they are copied.
      p.data.assign(op.packet, op.packet + op.bytes);
      p.granulepos = op.granulepos;
      p.eos = op.e_o_s;
      p.bos = op.b_o_s;
      p.packetno = op.packetno;
      out[order[serial]].push_back(std::move(p));
    }
  }
  for (auto &[serial, os] : streams) ogg_stream_clear(&os);
  ogg_sync_clear(&oy);
  return out;
}

TEST(Decode, ChainedAndMultiplexedFilesUnframeIntoTheirStreams) {
  vorbis_stream_params a, b;
  a.channels = 1;
  a.rate = 22050;
  a.frames = 7000;
  a.serial = 11;
  b.channels = 2;
  b.rate = 48000;
  b.frames = 3001;
  b.serial = 22;
  b.pattern = block_pattern::mixed;
  for (bool multiplexed : {false, true}) {
    auto bytes = multiplexed ? testsupport::write_multiplexed_file({a, b}) : testsupport::write_chained_file({a, b});
    auto streams = unframe(bytes);
    ASSERT_EQ(streams.size(), 2u);
    // Same order as the streams returned by unframe, which relies on a's first page preceding b's
    // in both layouts.
    const vorbis_stream_params *params[] = {&a, &b};
    for (int s = 0; s < 2; s++) {
      EXPECT_EQ(streams[s].back().granulepos, params[s]->frames);
      decoded d = decode_packets(streams[s]);
      EXPECT_EQ(d.rate, params[s]->rate);
      ASSERT_EQ(d.channels, params[s]->channels);
      EXPECT_EQ(static_cast<int64_t>(d.pcm[0].size()), params[s]->frames);
      EXPECT_LE(max_error(d, testsupport::expected_decode(*params[s]), d.channels), kFloatDecodeTolerance);
    }
  }
}

// Track-only decoding advances the position through the same blockin path but produces no audio,
// so pcmend and the ready count stay 0 while the granule still reaches the full 6000 frames.
TEST(Decode, TrackOnlyFollowsGranulesWithoutSamples) {
  vorbis_stream_params p;
  p.channels = 2;
  p.frames = 6000;
  p.pattern = block_pattern::mixed;
  auto packets = testsupport::encode_vorbis_packets(p);
  vorbis_info vi;
  vorbis_comment vc;
  ASSERT_EQ(lossycodec_test::read_headers(&vi, &vc, packets), 0);
  vorbis_dsp vd;
  vorbis_block vb;
  ASSERT_EQ(vorbis_synthesis_init(&vd, &vi), 0);
  vorbis_block_init(&vd, &vb);
  for (size_t i = 3; i < packets.size(); i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    ASSERT_EQ(vorbis_synthesis_trackonly(&vb, &op), 0);
    EXPECT_EQ(vb.pcmend, 0);
    // With two modes the mode number takes one bit: a first byte of 2 gives 2 >> 1 & 1 = 1, a long
    // block.
    EXPECT_EQ(vb.W, packets[i].data[0] >> 1 & 1);  // the mode bit follows the packet-type bit
    EXPECT_EQ(vorbis_packet_blocksize(&vi, &op), vb.W ? p.long_block : p.short_block);
    ASSERT_EQ(vorbis_synthesis_blockin(&vd, &vb), 0);
    EXPECT_EQ(vorbis_synthesis_pcmout(&vd, nullptr), 0);
  }
  EXPECT_EQ(vd.granulepos, 6000);
  EXPECT_EQ(vd.eofflag, 1);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

TEST(Decode, HalfRateGivesHalfTheSamples) {
  vorbis_stream_params p;
  p.channels = 1;
  p.frames = 8192;
  decoded full = decode_packets(testsupport::encode_vorbis_packets(p));
  decoded half = decode_packets(testsupport::encode_vorbis_packets(p), true);
  EXPECT_EQ(full.pcm[0].size(), 8192u);
  EXPECT_EQ(half.pcm[0].size(), 4096u);
}

// Half rate keeps the lower half of the spectrum: a sound well below a quarter of the rate comes out
// as the full-rate samples taken midway between each pair. Floors and residues must still be read at
// the full block size, or the residue's second stage reads the first stage's bits.
TEST(Decode, HalfRateOutputIsTheSameSoundAtHalfTheRate) {
  vorbis_stream_params p;
  p.channels = 2;
  p.frames = 16384;
  p.pattern = block_pattern::mixed;
  // Frames are the outer loop and channels the inner one, which yields the interleaved order the
  // writer takes. Each channel has its own base tone, 440 or 660 Hz, so swapped channels would
  // show as error.
  for (int64_t j = 0; j < p.frames; j++)
    for (int c = 0; c < p.channels; c++)
      p.pcm.push_back(float(0.3 * std::sin(2 * M_PI * (440.0 + 220 * c) * double(j) / p.rate) +
                            0.1 * std::sin(2 * M_PI * 1500.0 * double(j) / p.rate)));
  decoded full = decode_packets(testsupport::encode_vorbis_packets(p));
  decoded half = decode_packets(testsupport::encode_vorbis_packets(p), true);
  for (int c = 0; c < p.channels; c++) {
    ASSERT_EQ(half.pcm[c].size() * 2, full.pcm[c].size());
    double error = 0, signal = 0;
    for (size_t j = 0; j < half.pcm[c].size(); j++) {
      // Half-rate sample j sits between full-rate samples 2j and 2j + 1; for j = 3 it is compared
      // with the mean of samples 6 and 7.
      const double mid = 0.5 * (full.pcm[c][2 * j] + full.pcm[c][2 * j + 1]);
      error += (half.pcm[c][j] - mid) * (half.pcm[c][j] - mid);
      signal += mid * mid;
    }
    // The root of the energy ratio is a relative RMS error, so the limit is 2 % of the signal
    // whatever its level. It needs a channel that is not silent, or the divisor would be zero.
    EXPECT_LT(std::sqrt(error / signal), 0.02) << "channel " << c;
  }
}

}  // namespace
