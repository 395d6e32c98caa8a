// The stream encoder: round trips judged by sorvane's decoder and by the test-side reader, output that does
// not depend on how samples are fed, the settings and initialisation rules, the header it writes, the
// frame-level choices, finish and its rewrites, and the stdio initialisers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "flac_reader.h"
#include "sorvane.h"
#include "support/memory_decoder.h"
#include "support/memory_encoder.h"
#include "wav_sounds.h"

namespace {

namespace ref = testsupport::flac;
using sorvane_test::encode;
using sorvane_test::encode_client;
using sorvane_test::encode_settings;
using sorvane_test::encoded;
using sorvane_test::feed;
using Bytes = std::vector<uint8_t>;
using PCM = std::vector<std::vector<int32_t>>;

// The shapes of test input. Silence, constant, multiples_of_8 and identical each give the encoder
// something to exploit, while square and noise strain it with full-scale jumps and samples that do
// not compress. The numeric value appears in the round-trip table's messages, so reordering the
// names changes what a failure prints.
enum class signal { silence, constant, square, noise, multiples_of_8, identical, sine };

// Builds planar PCM, one vector per channel, with values inside the signed range of bps bits. The
// generator is seeded from the argument, so equal arguments give equal samples and a failing case
// can be repeated.
PCM make_signal(signal kind, unsigned channels, unsigned bps, size_t samples, uint32_t seed = 1) {
  PCM pcm(channels, std::vector<int32_t>(samples));
  // At 16 bits this gives hi = 32767 and lo = -32768. Deriving lo from hi avoids negating a value
  // that does not fit.
  const int32_t hi = static_cast<int32_t>((1u << (bps - 1)) - 1), lo = -hi - 1;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> any(lo, hi);
  // Channels are filled one after the other, not sample by sample. The identical kind copies from
  // pcm[0], which must be complete before channel 1 begins.
  for (unsigned c = 0; c < channels; ++c) {
    for (size_t i = 0; i < samples; ++i) {
      int64_t v = 0;
      switch (kind) {
        case signal::silence: v = 0; break;
        // Channels differ by one: 10922, 10921 and so on at 16 bits. Each channel is constant, yet
        // no two are the same.
        case signal::constant: v = hi / 3 - static_cast<int32_t>(c); break;
        // Fifty samples at lo, then fifty at hi. The step at 16 bits is 65535, one bit wider than
        // a sample, so prediction has to cope with differences outside the sample range.
        case signal::square: v = ((i / 50) & 1) ? hi : lo; break;
        case signal::noise: v = any(rng); break;
        // Division truncates toward zero and the product clears the low three bits, so 32767
        // becomes 32760 and -32768 stays as it is. Neither end leaves the range.
        case signal::multiples_of_8: v = (any(rng) / 8) * 8; break;
        case signal::identical: v = c == 0 ? any(rng) / 4 : pcm[0][i]; break;
        case signal::sine:
          // The factor c + 1 gives each channel its own frequency. The noise is 1/32 of full
          // scale, about 1024 either way at 16 bits, so the residual is never trivially zero. With
          // a peak of 0.6 the sum stays below full scale.
          v = std::lround(hi * 0.6 * std::sin(0.013 * static_cast<double>(i) * (c + 1))) + (any(rng) >> 5);
          break;
      }
      // The value is worked out in 64 bits and clamped before narrowing, so a changed formula
      // still yields samples the encoder must accept. An out-of-range sample would fail its block
      // with CLIENT_ERROR.
      pcm[c][i] = static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
    }
  }
  return pcm;
}

// Decodes a whole stream with sorvane's decoder and returns what it collected. The checks are
// EXPECT and not ASSERT because ASSERT returns without a value, which a function returning a
// result cannot do. A failure is therefore recorded and the caller still gets whatever was
// decoded.
sorvane_test::decoded decode(const Bytes &bytes, bool ogg = false) {
  sorvane_test::harness h(bytes);
  EXPECT_EQ(h.init(ogg, true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "the decoder's MD5 differs";
  return h.out;
}

// Both readers give back the input, and STREAMINFO says what the test-side reader measures.
void expect_round_trip(const Bytes &bytes, const PCM &pcm, unsigned blocksize, const std::string &what) {
  // The trace adds the case's description to each failure below, which would otherwise give the
  // same line for every row of a table.
  SCOPED_TRACE(what);
  const auto d = decode(bytes);
  EXPECT_EQ(d.pcm, pcm);
  ref::decoded_stream r;
  // The test-side reader reports a malformed stream by throwing. FAIL records it and leaves this
  // function, so the comparisons below never run on a half-filled result.
  try {
    r = ref::read(bytes);
  } catch (const std::exception &e) {
    FAIL() << "test-side reader: " << e.what();
  }
  EXPECT_EQ(r.pcm, pcm);
  const ref::streaminfo_fields &si = r.streaminfo;
  EXPECT_EQ(si.total_samples, pcm[0].size());
  EXPECT_EQ(memcmp(si.md5, r.md5, 16), 0);
  // Both limits are the nominal block size even when the last block is shorter. 5000 samples at
  // 1152 end with a block of 392, and STREAMINFO still says 1152 for the minimum.
  EXPECT_EQ(si.min_blocksize, blocksize);
  EXPECT_EQ(si.max_blocksize, blocksize);
  // Frame sizes, unlike block sizes, do count the short last frame, which often sets the minimum.
  // The starting values assume at least one frame: with none, lo would stay at UINT32_MAX while
  // the encoder writes 0, so empty streams need a test of their own.
  uint32_t lo = UINT32_MAX, hi = 0;
  for (const auto &f : r.frames) {
    lo = std::min(lo, f.bytes);
    hi = std::max(hi, f.bytes);
  }
  EXPECT_EQ(si.min_framesize, lo);
  EXPECT_EQ(si.max_framesize, hi);
}

// One row of the round-trip table. A blocksize of 0 leaves the choice to the level, and a null
// apodization names no windows. Most sample counts are not a multiple of the block size, so that
// the last block is a short one.
struct round_trip_case {
  unsigned bps, channels, blocksize;
  signal kind;
  int level;
  const char *apodization;
  size_t samples;
};

// Each row is encoded with verify on, then judged by both readers. The rows walk through levels 0
// to 8, 1 to 8 channels, widths from 4 to 24 bits, blocks from 16 to 65535 samples and all the
// signal kinds, then the window names.
TEST(EncoderRoundTrip, Table) {
  const round_trip_case cases[] = {
      {16, 2, 0, signal::sine, 0, nullptr, 5000},
      {16, 2, 0, signal::sine, 1, nullptr, 5000},
      {16, 2, 0, signal::sine, 2, nullptr, 5000},
      {16, 2, 0, signal::sine, 3, nullptr, 9000},
      {16, 2, 0, signal::sine, 4, nullptr, 9000},
      {16, 2, 0, signal::sine, 5, nullptr, 9000},
      {16, 2, 0, signal::sine, 6, nullptr, 9000},
      {16, 2, 0, signal::sine, 7, nullptr, 9000},
      {16, 2, 0, signal::sine, 8, nullptr, 9000},
      {4, 1, 192, signal::noise, 5, nullptr, 3000},
      {5, 2, 256, signal::sine, 8, nullptr, 3000},
      {8, 3, 576, signal::square, 5, nullptr, 3000},
      {12, 4, 1152, signal::sine, 7, nullptr, 4000},
      {13, 2, 1000, signal::sine, 5, nullptr, 3500},
      {17, 2, 2048, signal::sine, 8, nullptr, 5000},
      {20, 5, 4096, signal::noise, 5, nullptr, 9000},
      {23, 2, 777, signal::sine, 8, nullptr, 2000},
      {24, 2, 4608, signal::sine, 8, nullptr, 10000},
      {24, 6, 4096, signal::square, 3, nullptr, 5000},
      {16, 7, 512, signal::multiples_of_8, 5, nullptr, 3000},
      {16, 8, 1024, signal::identical, 8, nullptr, 3000},
      {16, 2, 16, signal::sine, 8, nullptr, 500},
      {16, 2, 17, signal::sine, 5, nullptr, 500},
      {16, 1, 65535, signal::sine, 5, nullptr, 70000},
      {16, 2, 4096, signal::silence, 8, nullptr, 9000},
      {16, 2, 4096, signal::constant, 8, nullptr, 9000},
      {24, 2, 4096, signal::square, 8, nullptr, 9000},
      {16, 2, 4096, signal::noise, 8, nullptr, 9000},
      {16, 2, 4096, signal::multiples_of_8, 5, nullptr, 9000},
      {16, 2, 4096, signal::identical, 5, nullptr, 9000},
      {16, 2, 4096, signal::sine, 8, "bartlett;bartlett_hann;blackman;blackman_harris_4term_92db;connes", 9000},
      {16, 2, 4096, signal::sine, 8, "flattop;gauss(0.2);hamming;hann;kaiser_bessel;nuttall", 9000},
      {16, 2, 4096, signal::sine, 8, "rectangle;triangle;tukey(0);tukey(1);tukey(0.25);welch", 9000},
      {16, 2, 4095, signal::sine, 8, "triangle;welch;connes", 9000},
  };
  for (const round_trip_case &c : cases) {
    encode_settings s;
    s.level = c.level;
    s.bps = c.bps;
    s.channels = c.channels;
    s.blocksize = c.blocksize;
    s.apodization = c.apodization;
    s.verify = true;
    // Init answers NOT_STREAMABLE when the subset is asked for with a block size it does not
    // allow, so the subset is requested only where the row fits it. Zero is listed because the
    // sizes the levels choose, 1152 and 4096, both fit.
    const unsigned subset_sizes[] = {0, 192, 256, 512, 576, 1024, 1152, 2048, 2304, 4096, 4608};
    // 12, 16, 20 and 24 bits pass, as does 8. 13 fails the remainder test, and 4 passes it but
    // fails the lower bound.
    const bool subset_depth = c.bps % 4 == 0 && c.bps >= 8;
    s.subset = subset_depth &&
               std::find(std::begin(subset_sizes), std::end(subset_sizes), c.blocksize) != std::end(subset_sizes);
    // The multiplier 31 is larger than any channel count, so different width and channel pairs get
    // different seeds: 16 bits with 2 channels gives 498. Rows sharing a pair share their random
    // draws.
    const PCM pcm = make_signal(c.kind, c.channels, c.bps, c.samples, c.bps * 31 + c.channels);
    const encoded e = encode(s, pcm);
    const std::string what = "bps " + std::to_string(c.bps) + " channels " + std::to_string(c.channels) + " block " +
                             std::to_string(c.blocksize) + " level " + std::to_string(c.level) + " signal " +
                             std::to_string(static_cast<int>(c.kind));
    ASSERT_EQ(e.init, FLAC__STREAM_ENCODER_INIT_STATUS_OK) << what;
    ASSERT_TRUE(e.processed && e.finished) << what;
    // The block size expected when the row leaves it open: levels 0 to 2 use 1152 and levels from
    // 3 up use 4096. If the presets change, this line and the one in RealSounds must follow.
    const unsigned blocksize = c.blocksize != 0 ? c.blocksize : (c.level >= 3 ? 4096 : 1152);
    expect_round_trip(e.client.bytes, pcm, blocksize, what);
  }
}

// Output bytes do not depend on how the samples arrive, nor on verify.
TEST(EncoderRoundTrip, FeedingIndependence) {
  for (int level : {0, 5, 8}) {
    encode_settings s;
    s.level = level;
    s.blocksize = 1152;
    // Four full blocks and a tail of 300 samples, so the comparison also covers the short block
    // that finish writes.
    const PCM pcm = make_signal(signal::sine, 2, 16, 1152 * 4 + 300);
    const Bytes reference = encode(s, pcm).client.bytes;
    // Two failed encodes would both give no bytes and compare equal. This check keeps the
    // comparisons below from passing that way.
    ASSERT_FALSE(reference.empty());
    // The sizes place block edges differently within a call. One sample at a time never completes
    // a block together with its look-ahead sample; 7 does not divide 1152, so edges fall inside a
    // chunk; 1152 ends on the edge itself; 1153 drifts one sample further past it with each call.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{1152}, size_t{1153}}) {
      EXPECT_EQ(encode(s, pcm, feed::planar_chunks, chunk).client.bytes, reference) << level << " " << chunk;
      EXPECT_EQ(encode(s, pcm, feed::interleaved_chunks, chunk).client.bytes, reference) << level << " " << chunk;
    }
    encode_settings v = s;
    v.verify = true;
    EXPECT_EQ(encode(v, pcm, feed::interleaved_chunks, 7).client.bytes, reference) << level;
  }
}

// Debian's real sounds (made by other programs than ours), each at a level of its own with verify on.
TEST(EncoderRoundTrip, RealSounds) {
  const auto &files = testsound::wav_files();
  // The sounds come from the machine and not from the source tree, so their absence skips the test
  // and does not fail it.
  if (files.empty()) GTEST_SKIP() << "no sounds under " << testsound::kWavDir;
  int level = 0;
  for (const std::string &path : files) {
    const testsound::pcm_sound sound = testsound::read_wav_file(path);
    ASSERT_GT(sound.frames(), 0u) << path;
    // The reader hands over interleaved samples while the comparison needs planes. In stereo,
    // frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
    PCM pcm(sound.channels, std::vector<int32_t>(sound.frames()));
    for (size_t i = 0; i < sound.frames(); ++i)
      for (unsigned c = 0; c < sound.channels; ++c) pcm[c][i] = sound.interleaved[i * sound.channels + c];
    encode_settings s;
    s.level = level;
    s.channels = sound.channels;
    s.bps = sound.bps;
    s.rate = sound.rate;
    s.verify = true;
    const encoded e = encode(s, pcm, feed::interleaved_chunks, 4096);
    ASSERT_TRUE(e.processed && e.finished) << path;
    expect_round_trip(e.client.bytes, pcm, level >= 3 ? 4096 : 1152, path + " level " + std::to_string(level));
    // Real sound compresses: well under the PCM's size at every level.
    EXPECT_LT(e.client.bytes.size(), sound.interleaved.size() * (sound.bps / 8) * 9 / 10) << path;
    // Levels cycle from 0 to 8 across the files, so nine files are needed before all of them have
    // been tried, and a tenth starts again at 0.
    level = (level + 1) % 9;
  }
}

// A fresh encoder with only a write callback: marker, STREAMINFO (not last), an empty VORBIS_COMMENT (last).
TEST(EncoderHeader, DefaultsWithOnlyAWriteCallback) {
  encode_client client;
  // Without seeking, finish cannot go back to the header. With no samples either, the bytes are
  // exactly what init wrote.
  client.seekable = false;
  const encoded e = encode(encode_settings{}, PCM(2), feed::whole, 0, client);
  ASSERT_TRUE(e.finished);
  const Bytes &b = e.client.bytes;
  const size_t vendor = strlen(FLAC__VENDOR_STRING);
  // Marker 4, block header 4, STREAMINFO 34, block header 4, vendor length 4, the vendor text,
  // comment count 4. That is 54 bytes plus the text, with nothing after it.
  ASSERT_EQ(b.size(), 4 + 4 + 34 + 4 + 4 + vendor + 4);
  EXPECT_EQ(memcmp(b.data(), "fLaC", 4), 0);
  // A metadata block header is one byte holding the last-block flag in its top bit and the type in
  // the other seven, then a 24-bit big-endian length. Byte 7 is the low byte of that length.
  EXPECT_EQ(b[4], 0x00);  // not last, STREAMINFO
  EXPECT_EQ(b[7], 34);
  const ref::streaminfo_fields si = ref::read(b).streaminfo;
  EXPECT_EQ(si.min_blocksize, 1152u);
  EXPECT_EQ(si.max_blocksize, 1152u);
  EXPECT_EQ(si.sample_rate, 44100u);
  EXPECT_EQ(si.channels, 2u);
  EXPECT_EQ(si.bps, 16u);
  // Zero stands for unknown in the total, the frame sizes and the MD5, so these fields tell a
  // reader that the header was never completed.
  EXPECT_EQ(si.total_samples, 0u);
  EXPECT_EQ(si.min_framesize, 0u);
  EXPECT_EQ(si.max_framesize, 0u);
  for (uint8_t x : si.md5) EXPECT_EQ(x, 0);
  // Offset 42 is 4 + 4 + 34, where the second block header starts. 0x84 is the last flag 0x80 plus
  // type 4. The vendor text follows at 50, past this header and its own 4-byte length.
  EXPECT_EQ(b[42], 0x84);  // last, VORBIS_COMMENT
  EXPECT_EQ(memcmp(b.data() + 50, FLAC__VENDOR_STRING, vendor), 0);
}

TEST(EncoderSettings, SettersRefuseOnceInitialised) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  encode_client client;
  ASSERT_EQ(sorvane_test::init_memory(e, encode_settings{}, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  EXPECT_FALSE(FLAC__stream_encoder_set_channels(e, 1));
  EXPECT_FALSE(FLAC__stream_encoder_set_compression_level(e, 5));
  EXPECT_FALSE(FLAC__stream_encoder_set_apodization(e, "hann"));
  EXPECT_FALSE(FLAC__stream_encoder_set_do_escape_coding(e, true));
  EXPECT_FALSE(FLAC__stream_encoder_disable_constant_subframes(e, true));
  // A second init is refused without harming the stream already open: the finish below still
  // succeeds and brings the encoder back to UNINITIALIZED, where setters work again.
  EXPECT_EQ(sorvane_test::init_memory(e, encode_settings{}, &client),
            FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED);
  EXPECT_TRUE(FLAC__stream_encoder_finish(e));
  EXPECT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_UNINITIALIZED);
  EXPECT_TRUE(FLAC__stream_encoder_set_channels(e, 1));
  FLAC__stream_encoder_delete(e);
}

// One initialisation rule. set runs on a new encoder before init, expected is the status init must
// return, and check, which may be empty, looks at the settings afterwards.
struct init_case {
  const char *what;
  std::function<void(FLAC__StreamEncoder *)> set;
  FLAC__StreamEncoderInitStatus expected;
  std::function<void(FLAC__StreamEncoder *)> check;
};

TEST(EncoderSettings, InitRules) {
  // Static, so that the lambdas in the table can name these blocks without capturing them.
  static FLAC__StreamMetadata *vc1 = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  static FLAC__StreamMetadata *vc2 = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  static FLAC__StreamMetadata *si = FLAC__metadata_object_new(FLAC__METADATA_TYPE_STREAMINFO);
  const init_case cases[] = {
      {"level 8 at 44100", [](auto *e) { FLAC__stream_encoder_set_compression_level(e, 8); },
       FLAC__STREAM_ENCODER_INIT_STATUS_OK,
       [](auto *e) {
         // Order 12 is the most the subset allows at 44100 Hz, so level 8 just fits. The next row
         // asks for one more and is refused.
         EXPECT_EQ(FLAC__stream_encoder_get_max_lpc_order(e), 12u);
         EXPECT_TRUE(FLAC__stream_encoder_get_do_exhaustive_model_search(e));
       }},
      {"level 8 with order 13",
       [](auto *e) {
         // The level has to come first. It sets the LPC order itself, so called second it would
         // put 12 back over the 13 and init would succeed.
         FLAC__stream_encoder_set_compression_level(e, 8);
         FLAC__stream_encoder_set_max_lpc_order(e, 13);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE, nullptr},
      {"block 4000 in the subset", [](auto *e) { FLAC__stream_encoder_set_blocksize(e, 4000); },
       FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE, nullptr},
      {"block 4000 outside the subset",
       [](auto *e) {
         FLAC__stream_encoder_set_blocksize(e, 4000);
         FLAC__stream_encoder_set_streamable_subset(e, false);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_OK, nullptr},
      {"precision chosen for 16 bits and 4096",
       [](auto *e) {
         // The precision is left unset, so init picks it from the sample width and block size. The
         // order of 8 turns LPC on, since without it no coefficients are coded.
         FLAC__stream_encoder_set_blocksize(e, 4096);
         FLAC__stream_encoder_set_max_lpc_order(e, 8);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_OK,
       [](auto *e) { EXPECT_EQ(FLAC__stream_encoder_get_qlp_coeff_precision(e), 12u); }},
      {"mono turns mid/side off",
       [](auto *e) {
         // Mid/side coding needs a pair of channels. Asking for it in mono is not an error: init
         // clears both flags, which the getters then show.
         FLAC__stream_encoder_set_channels(e, 1);
         FLAC__stream_encoder_set_do_mid_side_stereo(e, true);
         FLAC__stream_encoder_set_loose_mid_side_stereo(e, true);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_OK,
       [](auto *e) {
         EXPECT_FALSE(FLAC__stream_encoder_get_do_mid_side_stereo(e));
         EXPECT_FALSE(FLAC__stream_encoder_get_loose_mid_side_stereo(e));
       }},
      {"partition order 20 outside the subset",
       [](auto *e) {
         // The partition order is a 4-bit field in the stream, so 20 is lowered to 15 and not
         // refused. The subset must be off because its own limit is lower.
         FLAC__stream_encoder_set_streamable_subset(e, false);
         FLAC__stream_encoder_set_max_residual_partition_order(e, 20);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_OK,
       [](auto *e) { EXPECT_EQ(FLAC__stream_encoder_get_max_residual_partition_order(e), 15u); }},
      {"no channels", [](auto *e) { FLAC__stream_encoder_set_channels(e, 0); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS, nullptr},
      {"9 channels", [](auto *e) { FLAC__stream_encoder_set_channels(e, 9); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS, nullptr},
      {"3 bits", [](auto *e) { FLAC__stream_encoder_set_bits_per_sample(e, 3); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE, nullptr},
      {"25 bits", [](auto *e) { FLAC__stream_encoder_set_bits_per_sample(e, 25); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE, nullptr},
      {"rate 0", [](auto *e) { FLAC__stream_encoder_set_sample_rate(e, 0); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE, nullptr},
      {"block 15", [](auto *e) { FLAC__stream_encoder_set_blocksize(e, 15); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BLOCK_SIZE, nullptr},
      {"order 33", [](auto *e) { FLAC__stream_encoder_set_max_lpc_order(e, 33); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_MAX_LPC_ORDER, nullptr},
      {"order above the block",
       [](auto *e) {
         // A predictor of order 17 needs 17 warm-up samples and the block has 16. The order is
         // also above the subset's limit, so this row fixes which of the two refusals init
         // reports.
         FLAC__stream_encoder_set_blocksize(e, 16);
         FLAC__stream_encoder_set_max_lpc_order(e, 17);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER, nullptr},
      {"precision 4", [](auto *e) { FLAC__stream_encoder_set_qlp_coeff_precision(e, 4); },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_QLP_COEFF_PRECISION, nullptr},
      {"two VORBIS_COMMENT blocks",
       [](auto *e) {
         FLAC__StreamMetadata *m[] = {vc1, vc2};
         FLAC__stream_encoder_set_metadata(e, m, 2);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA, nullptr},
      {"a STREAMINFO block",
       [](auto *e) {
         // The encoder writes STREAMINFO itself, so a caller may not supply one.
         FLAC__StreamMetadata *m[] = {si};
         FLAC__stream_encoder_set_metadata(e, m, 1);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA, nullptr},
      {"a null block",
       [](auto *e) {
         FLAC__StreamMetadata *m[] = {vc1, nullptr};
         FLAC__stream_encoder_set_metadata(e, m, 2);
       },
       FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA, nullptr},
  };
  for (const init_case &c : cases) {
    SCOPED_TRACE(c.what);
    FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
    c.set(e);
    encode_client client;
    // A new default encode_settings goes in here, yet the choices made by set stand, as the checks
    // after init show.
    EXPECT_EQ(sorvane_test::init_memory(e, encode_settings{}, &client), c.expected);
    // A rule broken at init leaves the encoder uninitialised and not in an error state, so a
    // caller can correct the setting and try again.
    if (c.expected != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      EXPECT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_UNINITIALIZED);
    }
    // Init is what resolves and limits the settings, so the getters give the final values only
    // after it. A nullptr in the table makes an empty function, which must not be called.
    if (c.check) c.check(e);
    FLAC__stream_encoder_delete(e);
  }
}

TEST(EncoderSettings, SeekWithoutTellIsInvalid) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  // Neither callback captures anything, which lets it convert to the plain function pointer the C
  // interface takes.
  auto write = [](const FLAC__StreamEncoder *, const FLAC__byte *, size_t, unsigned, unsigned, void *) {
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  };
  auto seek = [](const FLAC__StreamEncoder *, FLAC__uint64, void *) { return FLAC__STREAM_ENCODER_SEEK_STATUS_OK; };
  EXPECT_EQ(FLAC__stream_encoder_init_stream(e, nullptr, nullptr, nullptr, nullptr, nullptr),
            FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_CALLBACKS);
  // Seeking back to the header requires knowing where it was, so seek is accepted only together
  // with tell. The refusal just above did not use up the encoder, or this would answer
  // ALREADY_INITIALIZED.
  EXPECT_EQ(FLAC__stream_encoder_init_stream(e, write, seek, nullptr, nullptr, nullptr),
            FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_CALLBACKS);
  FLAC__stream_encoder_delete(e);
}

// The windows a text selects, read back through the settings part.
std::vector<std::pair<FLAC__ApodizationFunction, float>> windows_of(const char *text) {
  // The text is parsed by the setter, so no init is needed to see the result. The entries are
  // copied out before the encoder, which holds them, is deleted.
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_apodization(e, text);
  std::vector<std::pair<FLAC__ApodizationFunction, float>> out;
  for (unsigned i = 0; i < e->protected_->num_apodizations; ++i)
    out.emplace_back(e->protected_->apodizations[i].type, e->protected_->apodizations[i].parameter);
  FLAC__stream_encoder_delete(e);
  return out;
}

TEST(EncoderSettings, ApodizationList) {
  using W = std::vector<std::pair<FLAC__ApodizationFunction, float>>;
  // A bad entry is dropped and the rest of the list stays. The gauss parameter 0.6 is out of range
  // and foo is unknown, leaving two windows in the order written. A window without a parameter
  // reads back as 0.
  EXPECT_EQ(windows_of("tukey(0.7);gauss(0.6);hann;foo"),
            (W{{FLAC__APODIZATION_TUKEY, 0.7f}, {FLAC__APODIZATION_HANN, 0.0f}}));
  // When no entry survives, the encoder falls back to tukey(0.5) and does not end up without a
  // window. An empty text does the same.
  EXPECT_EQ(windows_of("foo;bar"), (W{{FLAC__APODIZATION_TUKEY, 0.5f}}));
  EXPECT_EQ(windows_of(""), (W{{FLAC__APODIZATION_TUKEY, 0.5f}}));
  // 1.5 is beyond tukey's range and x is not a number, so both go. The trailing semicolon adds no
  // entry.
  EXPECT_EQ(windows_of("gauss(0.25);tukey(1.5);tukey(x);welch;"),
            (W{{FLAC__APODIZATION_GAUSS, 0.25f}, {FLAC__APODIZATION_WELCH, 0.0f}}));
  // A name has to match as a whole: hannx is not taken for hann.
  EXPECT_EQ(windows_of("hannx;hann;blackman_harris_4term_92db").size(), 2u);
  // Forty valid windows are cut to the 32 the encoder has room for, without an error.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += i ? ";hann" : "hann";
  EXPECT_EQ(windows_of(forty.c_str()).size(), 32u);
}

// Parameters follow the C locale's rules whatever LC_NUMERIC says.
TEST(EncoderSettings, ApodizationIgnoresTheLocale) {
  const char *set = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (set == nullptr) {
    // Not installed: compile it from the system's locale sources into a private directory.
    const std::string dir = std::string(::testing::TempDir()) + "/sorvane_locales_" + std::to_string(getpid());
    const std::string make = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(("mkdir -p " + dir).c_str()) == 0 && system(make.c_str()) == 0) {
      // glibc searches LOCPATH for compiled locales, so the second setlocale call can find the one
      // just built without installing anything.
      setenv("LOCPATH", dir.c_str(), 1);
      set = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
  }
  if (set == nullptr) GTEST_SKIP() << "no comma-decimal locale on this machine";
  // Without a decimal comma actually in force, the test below would pass and prove nothing.
  ASSERT_EQ(*localeconv()->decimal_point, ',');
  const auto w = windows_of("tukey(0.7)");
  // The locale belongs to the whole process, so it is put back before the assertions. A failing
  // ASSERT returns at once and would leave the comma in force for later tests.
  setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].first, FLAC__APODIZATION_TUKEY);
  EXPECT_FLOAT_EQ(w[0].second, 0.7f);
}

TEST(EncoderSettings, TextTables) {
  // The tables are indexed by the enum values, so a value added or moved in an enum has to be
  // matched in its table. Each check picks an entry beyond the first, where a shift would show.
  EXPECT_STREQ(FLAC__StreamEncoderStateString[FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR],
               "FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR");
  EXPECT_STREQ(FLAC__StreamEncoderInitStatusString[FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED],
               "FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED");
  EXPECT_STREQ(FLAC__treamEncoderReadStatusString[FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED],
               "FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED");
  EXPECT_STREQ(FLAC__StreamEncoderWriteStatusString[1], "FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR");
  EXPECT_STREQ(FLAC__StreamEncoderSeekStatusString[2], "FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED");
  EXPECT_STREQ(FLAC__StreamEncoderTellStatusString[1], "FLAC__STREAM_ENCODER_TELL_STATUS_ERROR");
}

// ---- Frames ----

ref::decoded_stream encode_and_read(encode_settings s, const PCM &pcm, encoded *out = nullptr) {
  // Encodes, checks that finish succeeded and parses the bytes with the test-side reader, which
  // exposes the frames and subframes. A caller that also needs the raw result passes out and gets
  // a copy.
  const encoded e = encode(s, pcm);
  EXPECT_TRUE(e.finished);
  if (out != nullptr) *out = e;
  return ref::read(e.client.bytes);
}

TEST(EncoderFrames, ConstantAndWastedBits) {
  encode_settings s;
  s.channels = 1;
  s.blocksize = 1152;
  {
    const auto r = encode_and_read(s, make_signal(signal::silence, 1, 16, 1152));
    ASSERT_EQ(r.frames.size(), 1u);
    // Subframe kinds here are 0 constant, 1 verbatim, 2 fixed and 3 LPC. Silence has no set bits
    // at all, and must be coded as a plain constant without reporting wasted bits.
    EXPECT_EQ(r.frames[0].subframes[0].kind, 0u);
    EXPECT_EQ(r.frames[0].subframes[0].wasted, 0u);
  }
  {
    const auto r = encode_and_read(s, make_signal(signal::constant, 1, 16, 1152));
    EXPECT_EQ(r.frames[0].subframes[0].kind, 0u);
  }
  {
    PCM pcm = make_signal(signal::multiples_of_8, 1, 16, 1152);
    // Pins the common zero bits at exactly three: 8 has bit 3 set, so the block cannot by chance
    // consist of multiples of 16. The subframe is then coded at 16 - 3 = 13 bits.
    pcm[0][5] = 8;  // at least one odd multiple of 8
    const auto r = encode_and_read(s, pcm);
    EXPECT_EQ(r.frames[0].subframes[0].wasted, 3u);
    EXPECT_EQ(r.frames[0].subframes[0].bps, 13u);
  }
}

TEST(EncoderFrames, IdenticalChannelsChooseLeftSide) {
  encode_settings s;
  s.level = 2;
  const auto r = encode_and_read(s, make_signal(signal::identical, 2, 16, 3000));
  // Assignment 8 is left/side, 9 right/side and 10 mid/side. With equal channels the side is all
  // zero and left, right and mid are the same signal, so the three cost the same and the tie has
  // to go to left/side. Independent coding would store the signal twice.
  for (const auto &f : r.frames) EXPECT_EQ(f.assignment, 8u);
}

TEST(EncoderFrames, AFrameWaitsForItsLookAheadSample) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, 1);
  encode_client client;
  encode_settings s;
  s.channels = 1;
  ASSERT_EQ(sorvane_test::init_memory(e, s, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  std::vector<int32_t> x(1153, 5);
  const FLAC__int32 *planes[] = {x.data()};
  // Init has already written the header, so later writes are counted from here.
  const size_t header_writes = client.write_samples.size();
  ASSERT_TRUE(FLAC__stream_encoder_process(e, planes, 1152));
  // A full block is held back until one more sample arrives, since until then the encoder cannot
  // know whether it is the stream's last. The 1153rd sample releases it as one write of 1152, and
  // finish codes the single sample left over.
  EXPECT_EQ(client.write_samples.size(), header_writes);
  ASSERT_TRUE(FLAC__stream_encoder_process(e, planes, 1));
  ASSERT_EQ(client.write_samples.size(), header_writes + 1);
  EXPECT_EQ(client.write_samples.back(), 1152u);
  EXPECT_TRUE(FLAC__stream_encoder_finish(e));
  FLAC__stream_encoder_delete(e);
}

TEST(EncoderFrames, RiceParametersFollowTheStreamWidth) {
  encode_settings s;
  s.level = 5;
  s.bps = 16;
  bool rice2_at_16 = false;
  for (const auto &f : encode_and_read(s, make_signal(signal::noise, 2, 16, 9000)).frames)
    for (const auto &sf : f.subframes) {
      // Streams of up to 16 bits use 4-bit Rice parameters, where 15 is the escape code, so 14 is
      // the largest usable value.
      EXPECT_LE(sf.max_parameter, 14u);
      rice2_at_16 |= sf.rice2;
    }
  EXPECT_FALSE(rice2_at_16);
  s.bps = 24;
  bool rice2_at_24 = false;
  // At 24 bits the sine's noise reaches about 262144 either way, which calls for parameters above
  // 14 and so for the 5-bit form. One subframe using it is enough.
  for (const auto &f : encode_and_read(s, make_signal(signal::sine, 2, 24, 9000)).frames)
    for (const auto &sf : f.subframes) rice2_at_24 |= sf.rice2;
  EXPECT_TRUE(rice2_at_24);
}

TEST(EncoderFrames, PartitionOrders) {
  {
    // Defaults: no LPC and partition orders 0.
    const auto r = encode_and_read(encode_settings{}, make_signal(signal::sine, 2, 16, 5000));
    for (const auto &f : r.frames)
      for (const auto &sf : f.subframes) {
        EXPECT_NE(sf.kind, 3u);
        // Only fixed and LPC subframes have a residual to partition, and LPC is ruled out above,
        // so the order is checked for kind 2.
        if (sf.kind == 2) {
          EXPECT_EQ(sf.partition_order, 0u);
        }
      }
  }
  encode_settings s;
  s.level = 8;
  s.channels = 1;
  {
    // 1000 samples do not fill the level's block of 4096, so this is a short last block. Its
    // partition order is expected to be 0, though 1000 would divide evenly into 8 parts of 125.
    // STREAMINFO still gives the nominal 4096.
    const auto r = encode_and_read(s, make_signal(signal::noise, 1, 16, 1000));
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].blocksize, 1000u);
    for (const auto &sf : r.frames[0].subframes) EXPECT_EQ(sf.partition_order, 0u);
    EXPECT_EQ(r.streaminfo.min_blocksize, 4096u);
    EXPECT_EQ(r.streaminfo.max_blocksize, 4096u);
  }
  {
    // A full block of 4096 halves evenly many times, so here the search has room to choose an
    // order above 0.
    const auto r = encode_and_read(s, make_signal(signal::sine, 1, 16, 4096));
    ASSERT_EQ(r.frames.size(), 1u);
    unsigned highest = 0;
    for (const auto &sf : r.frames[0].subframes) highest = std::max(highest, sf.partition_order);
    EXPECT_GT(highest, 0u);
  }
}

TEST(EncoderFrames, DisabledSubframeKinds) {
  encode_settings s;
  s.level = 5;
  // With these three kinds off, LPC is what remains. The signal is constant, so without the
  // switches the encoder would take constant subframes and the check below would fail.
  s.tweak = [](FLAC__StreamEncoder *e) {
    FLAC__stream_encoder_disable_constant_subframes(e, true);
    FLAC__stream_encoder_disable_fixed_subframes(e, true);
    FLAC__stream_encoder_disable_verbatim_subframes(e, true);
  };
  const PCM pcm = make_signal(signal::constant, 2, 16, 9000);
  encoded e;
  const auto r = encode_and_read(s, pcm, &e);
  EXPECT_EQ(r.pcm, pcm);
  for (const auto &f : r.frames)
    for (const auto &sf : f.subframes) EXPECT_TRUE(sf.kind == 3 || (sf.kind == 1 && f.blocksize < 4));
}

// A block holding a sample outside the stream's width fails with CLIENT_ERROR and writes nothing of it.
TEST(EncoderFrames, OutOfRangeSampleFailsTheBlock) {
  for (bool verify : {false, true}) {
    encode_settings s;
    s.channels = 1;
    s.verify = verify;
    PCM pcm = make_signal(signal::sine, 1, 16, 3000);
    // 40000 is above the 16-bit maximum of 32767. Sample 1500 lies in the second block, 1152 to
    // 2303, so the first has been written when the error appears.
    pcm[0][1500] = 40000;
    const encoded e = encode(s, pcm);
    EXPECT_FALSE(e.processed);
    EXPECT_EQ(e.state_before_finish, FLAC__STREAM_ENCODER_CLIENT_ERROR);
    unsigned frames = 0;
    // Header writes are recorded with a sample count of 0, so counting the others counts the
    // frames.
    for (unsigned n : e.client.write_samples) frames += n > 0;
    EXPECT_EQ(frames, 1u);  // the first block, 0-1151, is fine; the second is not written
  }
}

// ---- Finish and the rewrites ----

TEST(EncoderFinish, NoSamples) {
  // This client can seek, so finish does rewrite the header. With no frame coded, the smallest
  // frame size must come out as 0 and not as the starting value of a minimum search. The metadata
  // callback is given the same figure.
  const encoded e = encode(encode_settings{}, PCM(2));
  ASSERT_TRUE(e.finished);
  const auto r = ref::read(e.client.bytes);
  EXPECT_EQ(r.streaminfo.total_samples, 0u);
  EXPECT_EQ(r.streaminfo.min_framesize, 0u);
  EXPECT_EQ(r.streaminfo.max_framesize, 0u);
  ASSERT_TRUE(e.client.have_streaminfo);
  EXPECT_EQ(e.client.streaminfo.min_framesize, 0u);
}

TEST(EncoderFinish, WithoutSeekingTheInitValuesStay) {
  for (bool unsupported : {false, true}) {
    encode_client client;
    // Two ways to be unable to seek: on the first pass there is no seeking at all, on the second a
    // seek callback exists but answers UNSUPPORTED. Neither makes finish fail.
    client.seekable = unsupported;
    client.seek_unsupported = unsupported;
    encode_settings s;
    s.tweak = [](FLAC__StreamEncoder *e) { FLAC__stream_encoder_set_total_samples_estimate(e, 1234); };
    const encoded e = encode(s, make_signal(signal::sine, 2, 16, 3000), feed::whole, 0, client);
    ASSERT_TRUE(e.finished);
    const auto r = ref::read(e.client.bytes);
    // The estimate stays in the header although 3000 samples were coded, because nothing could
    // replace it.
    EXPECT_EQ(r.streaminfo.total_samples, 1234u);
    EXPECT_EQ(r.streaminfo.max_framesize, 0u);
    for (uint8_t x : r.streaminfo.md5) EXPECT_EQ(x, 0);
  }
}

// Builds a seek table holding the target sample numbers in the order given, neither sorted nor
// freed of duplicates. The caller owns it and deletes it after the encode that uses it.
FLAC__StreamMetadata *seek_template(std::vector<FLAC__uint64> samples) {
  FLAC__StreamMetadata *t = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  for (FLAC__uint64 s : samples) FLAC__metadata_object_seektable_template_append_point(t, s);
  return t;
}

TEST(EncoderFinish, SeekPointsFilled) {
  // Sorted as a caller prepares a template: the duplicate becomes a placeholder at the end.
  FLAC__StreamMetadata *table = seek_template({0, 0, 5000});
  // Passing false keeps the table at three entries, so the second 0 becomes a placeholder and the
  // block's size does not change.
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_sort(table, false));
  encode_settings s;
  s.blocksize = 4096;
  s.metadata = {table};
  const encoded e = encode(s, make_signal(signal::sine, 2, 16, 10000));
  ASSERT_TRUE(e.finished);
  const auto r = ref::read(e.client.bytes);
  const ref::metadata_block *st = nullptr;
  for (const auto &m : r.metadata)
    if (m.type == 3) st = &m;
  ASSERT_NE(st, nullptr);
  // Three points of 18 bytes each: an 8-byte sample number, an 8-byte offset and a 2-byte frame
  // length, all big-endian.
  ASSERT_EQ(st->body.size(), 54u);
  auto be = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | st->body[at + i];
    return v;
  };
  EXPECT_EQ(be(0, 8), 0u);
  EXPECT_EQ(be(8, 8), 0u);
  EXPECT_EQ(be(16, 2), 4096u);
  // The point asked for sample 5000 but names the frame that holds it, which starts at 4096. Its
  // offset is counted from the first frame and not from the start of the file.
  EXPECT_EQ(be(18, 8), 4096u);
  EXPECT_EQ(be(26, 8), r.frames[1].offset - r.audio_offset);
  EXPECT_EQ(be(34, 2), 4096u);
  // A placeholder has all bits set in its sample number, which sorts it after any real point.
  EXPECT_EQ(be(36, 8), 0xFFFFFFFFFFFFFFFFull);
  FLAC__metadata_object_delete(table);
}

TEST(EncoderFinish, WriteFailuresAreClientErrors) {
  const PCM pcm = make_signal(signal::sine, 2, 16, 5000);
  // Writes: marker, STREAMINFO, VORBIS_COMMENT, five frames, then the rewrite's three.
  for (long k = 0; k < 11; ++k) {
    encode_client client;
    client.fail_write_at = k;
    const encoded e = encode(encode_settings{}, pcm, feed::whole, 0, client);
    SCOPED_TRACE(k);
    // Writes 0 to 2 happen inside init. The 5000 samples make four full blocks, writes 3 to 6
    // during process, and a tail of 392 that goes out as write 7 in finish, followed by the
    // rewrites 8 to 10. The failure shows in whichever call made the write.
    if (k < 3) {
      EXPECT_EQ(e.init, FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR);
      EXPECT_EQ(e.state_before_finish, FLAC__STREAM_ENCODER_CLIENT_ERROR);
      EXPECT_TRUE(e.finished);  // an encoder already in error returns to UNINITIALIZED
    } else if (k < 7) {
      EXPECT_FALSE(e.processed);
      EXPECT_EQ(e.state_before_finish, FLAC__STREAM_ENCODER_CLIENT_ERROR);
    } else {
      EXPECT_TRUE(e.processed);
      EXPECT_FALSE(e.finished);
    }
  }
}

// ---- stdio ----

std::string temp_path(const char *name) {
  // The process id keeps test runs going on at the same time from using each other's files.
  return std::string(::testing::TempDir()) + "/sorvane_" + name + "_" + std::to_string(getpid());
}

Bytes file_bytes(const std::string &path) {
  Bytes b;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    // An int and not a byte, since EOF must stay distinct from the value 0xFF, which FLAC frames
    // begin with. A file that cannot be opened gives an empty result.
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  return b;
}

TEST(EncoderFile, PathRoundTripWithProgress) {
  const PCM pcm = make_signal(signal::sine, 2, 16, 5000);
  for (bool ogg : {false, true}) {
    const std::string path = temp_path(ogg ? "enc.oga" : "enc.flac");
    FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
    // The frame estimate given to the callback comes from this: 5000 samples at 1152 per block
    // round up to 5 frames.
    FLAC__stream_encoder_set_total_samples_estimate(e, 5000);
    // Keeps the latest values of each call, so after finish it holds the final report. It is
    // reached through the client pointer because the callback, being a C function pointer, cannot
    // capture.
    struct progress {
      unsigned calls = 0;
      FLAC__uint64 samples = 0;
      unsigned frames = 0, estimate = 0;
    } seen;
    auto on_progress = [](const FLAC__StreamEncoder *, FLAC__uint64, FLAC__uint64 samples, unsigned frames,
                          unsigned estimate, void *client) {
      auto *p = static_cast<progress *>(client);
      p->calls++;
      p->samples = samples;
      p->frames = frames;
      p->estimate = estimate;
    };
    const auto status = ogg ? FLAC__stream_encoder_init_ogg_file(e, path.c_str(), on_progress, &seen)
                            : FLAC__stream_encoder_init_file(e, path.c_str(), on_progress, &seen);
    ASSERT_EQ(status, FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    std::vector<int32_t> inter = sorvane_test::interleave(pcm);
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(e, inter.data(), 5000));
    // Finish writes the last block, completes the header and closes the file, so the bytes may be
    // read back only after it.
    ASSERT_TRUE(FLAC__stream_encoder_finish(e));
    FLAC__stream_encoder_delete(e);
    EXPECT_GT(seen.calls, 0u);
    EXPECT_EQ(seen.samples, 5000u);
    EXPECT_EQ(seen.estimate, 5u);
    if (!ogg) {
      EXPECT_EQ(seen.frames, 5u);
    }
    const Bytes bytes = file_bytes(path);
    unlink(path.c_str());
    EXPECT_EQ(decode(bytes, ogg).pcm, pcm) << ogg;
    // expect_round_trip reads native FLAC, so the Ogg file gets the decoder's check alone.
    if (!ogg) expect_round_trip(bytes, pcm, 1152, "file");
  }
}

TEST(EncoderFile, OpenAndCloseFailures) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  EXPECT_EQ(FLAC__stream_encoder_init_file(e, "/nonexistent-dir/x.flac", nullptr, nullptr),
            FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR);
  // Failing to open the file is an error state, unlike a refused setting. Finish clears it, which
  // lets the same encoder be used for the cases below.
  EXPECT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_IO_ERROR);
  EXPECT_TRUE(FLAC__stream_encoder_finish(e));
  // A setting refused: the caller's stream stays open and usable.
  FILE *f = tmpfile();
  FLAC__stream_encoder_set_channels(e, 0);
  EXPECT_EQ(FLAC__stream_encoder_init_FILE(e, f, nullptr, nullptr),
            FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS);
  // The write succeeds because a refused init does not take over the stream. Ownership passes to
  // the encoder only when init accepts it, so the test closes this one itself.
  EXPECT_EQ(fputc('x', f), 'x');
  fclose(f);
  // Bytes that cannot reach the file when it is closed fail finish.
  cookie_io_functions_t io{};
  // Writing and seeking report success, so the failure can come only from closing.
  io.write = [](void *, const char *, size_t n) -> ssize_t { return static_cast<ssize_t>(n); };
  io.seek = [](void *, off64_t *, int) { return 0; };
  io.close = [](void *) { return -1; };
  FILE *broken = fopencookie(nullptr, "w+", io);
  ASSERT_NE(broken, nullptr);
  // The refused init kept the setting of 0 channels, so it has to be put right before the next
  // one.
  FLAC__stream_encoder_set_channels(e, 2);
  ASSERT_EQ(FLAC__stream_encoder_init_FILE(e, broken, nullptr, nullptr), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // The failed close is reported once and leaves IO_ERROR behind. The second finish finds an
  // encoder already in error, resets it and succeeds.
  EXPECT_FALSE(FLAC__stream_encoder_finish(e));
  EXPECT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_IO_ERROR);
  EXPECT_TRUE(FLAC__stream_encoder_finish(e));
  FLAC__stream_encoder_delete(e);
}

// Finish puts every setting back to its default.
TEST(EncoderFinish, DefaultsRestored) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  encode_settings s;
  s.level = 8;
  s.channels = 1;
  s.verify = true;
  sorvane_test::apply(e, s);
  encode_client client;
  ASSERT_EQ(sorvane_test::init_memory(e, s, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  ASSERT_TRUE(FLAC__stream_encoder_finish(e));
  EXPECT_EQ(FLAC__stream_encoder_get_channels(e), 2u);
  EXPECT_EQ(FLAC__stream_encoder_get_max_lpc_order(e), 0u);
  // 0 means that init chooses the block size, so what comes back is the open default and not the
  // size the finished stream used.
  EXPECT_EQ(FLAC__stream_encoder_get_blocksize(e), 0u);
  EXPECT_FALSE(FLAC__stream_encoder_get_verify(e));
  // A second stream with verify starts its own verify decoder.
  FLAC__stream_encoder_set_verify(e, true);
  ASSERT_EQ(sorvane_test::init_memory(e, encode_settings{}, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // Right after init the verify decoder has already taken in the header and waits for the first
  // frame. Its error statistics start at zero and carry nothing over from the earlier stream.
  EXPECT_EQ(FLAC__stream_encoder_get_verify_decoder_state(e), FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
  FLAC__uint64 sample = 1;
  unsigned frame = 1;
  FLAC__stream_encoder_get_verify_decoder_error_stats(e, &sample, &frame, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(sample, 0u);
  EXPECT_EQ(frame, 0u);
  FLAC__stream_encoder_delete(e);
}

}  // namespace
