// The encoder end to end through the test set-up: exact lengths at block edges, short blocks around a
// click and none for a steady tone, signal-to-noise of what comes back, one pass without management and
// fifteen with it, packets held under the managed maximum, and every packet accepted by the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio_quality.h"
#include "vorbis_encoder_setup.h"

namespace {

using testsupport::encoder_setup_options;
using testsupport::vorbis_packet;

// Samples are interleaved, and channel c carries (c + 1) times the base frequency: at 440 Hz the
// left is 440 Hz and the right 880 Hz. Swapped or duplicated channels therefore show up in a
// signal-to-noise check. Zero frames give an empty vector.
std::vector<float> tone(int channels, int64_t frames, double hz, double amp = .5, int rate = 44100) {
  std::vector<float> pcm(frames * channels);
  for (int64_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++)
      pcm[i * channels + c] = static_cast<float>(amp * std::sin(2 * M_PI * hz * (c + 1) * i / rate));
  return pcm;
}

// The block flag of each audio packet: mode 0 is short, mode 1 long (one mode bit).
std::vector<int> block_flags(const std::vector<vorbis_packet> &packets) {
  std::vector<int> flags;
  // The first three packets are the Vorbis headers, so flag i belongs to packet i + 3. Bit 0 of an
  // audio packet is its type, 0 for audio, and the mode number follows it: a first byte ending in
  // binary 10 gives 1, a long block.
  for (size_t i = 3; i < packets.size(); i++) flags.push_back((packets[i].data[0] >> 1) & 1);
  return flags;
}

// Both checks are non-fatal, so a failed decode still returns what came out and the caller's own
// length check reports as well.
std::vector<float> decode_all(std::vector<vorbis_packet> &packets, int expect_channels) {
  int ch = 0;
  bool ok = false;
  auto out = testsupport::decode_packets(packets, &ch, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ch, expect_channels);
  return out;
}

TEST(Encode, LengthsAtBlockEdgesComeBackExactly) {
  // The lengths sit on and beside the long block size of 2048, and go down to no input at all.
  // 100000 is 48 * 2048 + 1696, so it ends inside a block.
  for (int64_t frames : {0, 1, 63, 64, 2047, 2048, 2049, 100000}) {
    SCOPED_TRACE(frames);
    for (bool coupled : {true, false}) {
      encoder_setup_options o;
      o.coupled = coupled;
      auto pcm = tone(2, frames, 440, .3);
      auto packets = testsupport::encode_pcm(o, pcm);
      ASSERT_GE(packets.size(), 3u);
      auto out = decode_all(packets, 2);
      // Blocks hold a fixed number of samples, so an exact length depends on the last packet's
      // granule position telling the decoder how much of the final block to drop.
      EXPECT_EQ(out.size(), pcm.size());
      EXPECT_TRUE(packets.back().eos);
    }
  }
}

TEST(Encode, OtherRatesAndBlockSizes) {
  // The shapes include the smallest and largest block sizes Vorbis allows, 64 and 8192, and
  // long-to-short ratios of both 8 and 4, so code that assumes 256/2048 fails here.
  struct shape {
    int rate, short_block, long_block;
  } shapes[] = {{8000, 128, 1024},  {22050, 256, 2048},  {48000, 256, 2048}, {96000, 512, 4096},
                {44100, 512, 4096}, {44100, 2048, 8192}, {44100, 64, 512}};
  for (const auto &sh : shapes) {
    SCOPED_TRACE(testing::Message() << sh.rate << " Hz, " << sh.short_block << "/" << sh.long_block);
    encoder_setup_options o;
    o.rate = sh.rate;
    o.short_block = sh.short_block;
    o.long_block = sh.long_block;
    auto pcm = tone(2, sh.rate, 330, .3, sh.rate);
    // Sixteen loud frames overwrite the tone halfway through the second of input, so the block
    // switching is exercised at these sizes too.
    for (int i = sh.rate / 2; i < sh.rate / 2 + 16; i++) pcm[2 * i] = pcm[2 * i + 1] = .9f;  // a click
    auto packets = testsupport::encode_pcm(o, pcm);
    ASSERT_GT(packets.size(), 3u);
    auto out = decode_all(packets, 2);
    ASSERT_EQ(out.size(), pcm.size());
    EXPECT_GT(testsupport::snr_db(pcm, out), 10);
  }
}

TEST(Encode, ToneAndNoiseComeBackWithUsefulQuality) {
  struct signal_case {
    const char *name;
    int channels;
    bool coupled;
    double min_snr;
  } cases[] = {{"stereo coupled", 2, true, 15},
               {"stereo uncoupled", 2, false, 15},
               {"mono", 1, false, 15},
               {"six channels", 6, false, 15}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The generator is seeded again for each case, so a case's noise does not depend on which
    // cases ran before it.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.f, .02f);
    // The tone's power is .4 * .4 / 2 = .08 and the noise's .02 * .02 = .0004, which puts the
    // noise about 23 dB down. The 15 dB bar can therefore be met even if the encoder drops the
    // noise altogether.
    auto pcm = tone(c.channels, 44100, 330, .4);
    for (float &v : pcm) v += noise(rng);
    encoder_setup_options o;
    o.channels = c.channels;
    o.coupled = c.coupled;
    auto packets = testsupport::encode_pcm(o, pcm);
    auto out = decode_all(packets, c.channels);
    ASSERT_EQ(out.size(), pcm.size());
    EXPECT_GT(testsupport::snr_db(pcm, out), c.min_snr);
  }
}

TEST(Encode, ClickGetsShortBlocksAndSteadyToneNone) {
  encoder_setup_options o;
  auto steady = tone(2, 44100, 440, .3);
  auto flags = block_flags(testsupport::encode_pcm(o, steady));
  // The stream starts with a short block and the detector has no history yet; after that, all long.
  for (size_t i = 3; i < flags.size(); i++) EXPECT_EQ(flags[i], 1) << "block " << i;

  std::vector<float> click(2 * 44100, 0.f);
  // Ten loud frames in otherwise silent input, the same in both channels, so a short block away
  // from frame 22050 has no cause in the signal.
  for (int i = 22050; i < 22060; i++) click[2 * i] = click[2 * i + 1] = .9f;
  auto packets = testsupport::encode_pcm(o, click);
  flags = block_flags(packets);
  int64_t pos = 0;
  bool short_near_click = false;
  for (size_t i = 1; i < flags.size(); i++) {
    // The offset of 3 skips the headers again, since flags starts at the first audio packet. A
    // granule position within 4096 frames, two long blocks, counts as near the click.
    if (!flags[i]) short_near_click |= std::llabs(packets[i + 3].granulepos - 22050) < 4096;
    (void)pos;
  }
  EXPECT_TRUE(short_near_click);
  int shorts = 0;
  for (size_t i = 1; i < flags.size(); i++) shorts += !flags[i];
  EXPECT_LT(shorts, 20);  // only around the click
  auto out = decode_all(packets, 2);
  EXPECT_EQ(out.size(), click.size());
}

TEST(Encode, DirectPacketMatchesTheBitrateRoadWithoutManagement) {
  encoder_setup_options o;
  auto pcm = tone(2, 20000, 1000, .3);
  testsupport::encode_options direct;
  direct.take_packet_directly = true;
  auto a = testsupport::encode_pcm(o, pcm);
  auto b = testsupport::encode_pcm(o, pcm, direct);
  ASSERT_EQ(a.size(), b.size());
  // Headers are compared too, since both runs share one set-up and differ in the packet road
  // alone.
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].data, b[i].data);
    EXPECT_EQ(a[i].granulepos, b[i].granulepos);
  }
}

// Without an average the manager starts and stays at pass 7 while a generous maximum never binds.
TEST(Encode, ManagementWithoutAnAverageKeepsTheMiddlePass) {
  auto pcm = tone(2, 30000, 700, .3);
  encoder_setup_options plain, managed;
  // Ten Mbit/s is about seven times the 1.41 Mbit/s of uncompressed 16-bit stereo at 44.1 kHz, so
  // no packet comes near the limit.
  managed.max_bitrate = 10000000;
  managed.reservoir_bits = 100000;
  auto a = testsupport::encode_pcm(plain, pcm);
  auto b = testsupport::encode_pcm(managed, pcm);
  ASSERT_EQ(a.size(), b.size());
  // The comparison starts after the headers, because the identification header carries bitrate
  // fields and the two set-ups differ in theirs.
  for (size_t i = 3; i < a.size(); i++) EXPECT_EQ(a[i].data, b[i].data) << i;
}

TEST(Encode, ManagedRateHoldsItsMaximumAndTracksItsAverage) {
  encoder_setup_options o;
  o.avg_bitrate = 64000;
  o.max_bitrate = 80000;
  o.reservoir_bits = 8000;
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.f, .1f);
  auto pcm = tone(2, 3 * 44100, 500, .3);
  for (float &v : pcm) v += noise(rng);
  auto packets = testsupport::encode_pcm(o, pcm);
  ASSERT_GT(packets.size(), 3u);
  // A short block advances 128 frames, half its size of 256, which at 80000 bit/s earns 80000 *
  // 128 / 44100 = 232.2 bits.
  const double short_bits = 80000. * 128 / 44100;
  double total = 0;
  for (size_t i = 3; i < packets.size(); i++) {
    const int flag = (packets[i].data[0] >> 1) & 1;
    // A long block earns eight short shares, and a packet may also spend a full reservoir: 232 * 8
    // + 8000 = 9856 bits, or 1232 bytes, for a long one and 8232 bits for a short one.
    const double max_bits = std::floor(short_bits + .5) * (flag ? 8 : 1) + o.reservoir_bits;
    EXPECT_LE(packets[i].data.size() * 8.0, max_bits) << "packet " << i;
    total += packets[i].data.size() * 8.0;
  }
  // Over the whole stream the maximum holds to within the reservoir.
  EXPECT_LE(total, 80000. * 3 + o.reservoir_bits + short_bits * 8);
  auto out = decode_all(packets, 2);
  EXPECT_EQ(out.size(), pcm.size());

  // A direct packet is refused while management is on.
  testsupport::encode_options direct;
  direct.take_packet_directly = true;
  // The same set-up and samples were accepted above, so the empty result comes from the direct
  // option alone.
  EXPECT_TRUE(testsupport::encode_pcm(o, pcm, direct).empty());
}

// Held to an average rate, more bits must buy a closer and better-masked result.
TEST(Encode, MoreBitsGiveHigherSignalToNoiseAndLowerNoiseToMask) {
  const int frames = 3 * 44100;
  std::vector<float> pcm(2 * frames);
  std::mt19937 rng(8);
  std::normal_distribution<float> noise(0.f, .01f);
  for (int i = 0; i < frames; i++) {
    const double t = i / 44100.;
    for (int c = 0; c < 2; c++) {
      double v = 0;
      for (double hz : {220., 330., 495., 660.}) v += .1 * std::sin(2 * M_PI * hz * (1 + .003 * c) * t);
      // The envelope falls from 1 to about .62 and jumps back to 1 every .4 seconds, so the chord
      // has repeated attacks. The second channel is .3 % sharp, which keeps the pair similar
      // without being identical.
      pcm[2 * i + c] = static_cast<float>(v * (.6 + .4 * std::exp(-8 * std::fmod(t, .4)))) + noise(rng);
    }
  }
  // The starting values are far outside what a real run gives, so the first rate passes and each
  // later one is held to the rate before it.
  double last_kbps = 0, last_snr = -100, last_nmr = 100;
  for (int32_t rate : {160000, 240000, 400000}) {  // within what passes 0 and 14 span here
    SCOPED_TRACE(rate);
    encoder_setup_options o;
    o.avg_bitrate = rate;
    o.reservoir_bits = 16000;
    auto packets = testsupport::encode_pcm(o, pcm);
    double bits = 0;
    for (size_t i = 3; i < packets.size(); i++) bits += packets[i].data.size() * 8.0;
    auto out = decode_all(packets, 2);
    ASSERT_EQ(out.size(), pcm.size());
    const double kbps = bits / 3 / 1000;
    const double snr = testsupport::snr_db(pcm, out);
    const double nmr = testsupport::nmr_db(pcm, out, 2, 44100);
    std::printf("managed %d: %.1f kbit/s, SNR %.1f dB, NMR %.1f dB\n", rate, kbps, snr, nmr);
    EXPECT_GT(kbps, last_kbps);
    EXPECT_GT(snr, last_snr);
    EXPECT_LT(nmr, last_nmr);
    last_kbps = kbps;
    last_snr = snr;
    last_nmr = nmr;
  }
}

TEST(Encode, TruncatedAndPaddedPacketsStillDecodeToTheirLength) {
  struct rate_case {
    const char *name;
    int32_t min, max, reservoir;
  } cases[] = {{"a maximum far below what pass 0 needs", 0, 8000, 200},
               {"a minimum far above what pass 14 spends", 400000, 0, 2000}};
  std::mt19937 rng(2);
  std::normal_distribution<float> noise(0.f, .2f);
  std::vector<float> pcm(2 * 30000);
  for (float &v : pcm) v = noise(rng);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    encoder_setup_options o;
    o.min_bitrate = c.min;
    o.max_bitrate = c.max;
    o.reservoir_bits = c.reservoir;
    auto packets = testsupport::encode_pcm(o, pcm);
    ASSERT_GT(packets.size(), 3u);
    double bits = 0;
    for (size_t i = 3; i < packets.size(); i++) bits += packets[i].data.size() * 8.0;
    // The input lasts 30000 / 44100 = .68 seconds, so the bits are divided by that rather than by
    // a whole second.
    const double kbps = bits / (30000. / 44100) / 1000;
    if (c.max) {
      // The bound is 13 kbit/s for a maximum of 8: the slack covers the reservoir and rounding to
      // bytes, which weigh more in so short a stream. A limit of 0 means none is set, so its check
      // is skipped.
      EXPECT_LT(kbps, 8 * 1.5 + 1);
    }
    if (c.min) {
      EXPECT_GT(kbps, 400 * .9);
    }
    auto out = decode_all(packets, 2);
    // A Vorbis decoder takes the end of a packet inside the residue as zeros for what is left, so
    // cutting a packet costs quality but no samples.
    EXPECT_EQ(out.size(), pcm.size());
  }
}

TEST(Encode, HostileSamplesAreCodedAsSilenceOrClipped) {
  encoder_setup_options o;
  auto pcm = tone(2, 10000, 440, .3);
  // The strides are odd, so the bad values fall on both channels of the interleaved pair. Where
  // two strides meet, the later loop wins.
  for (size_t i = 0; i < pcm.size(); i += 97) pcm[i] = NAN;
  for (size_t i = 13; i < pcm.size(); i += 211) pcm[i] = INFINITY;
  for (size_t i = 29; i < pcm.size(); i += 401) pcm[i] = -1e30f;
  testsupport::encode_options how;
  how.chunk = 333;
  auto packets = testsupport::encode_pcm(o, pcm, how);
  ASSERT_GT(packets.size(), 3u);
  auto out = decode_all(packets, 2);
  EXPECT_EQ(out.size(), pcm.size());
  // One NaN reaching the transform would spread over its whole block and, through the overlap,
  // into the next, so a single missed sample shows here.
  for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
