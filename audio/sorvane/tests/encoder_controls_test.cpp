// The encoder's settings that store nothing or only an estimate, Ogg FLAC written through stdio with its
// serial number, and the statistics of a verify mismatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "encoder_private.h"
#include "flac_writer.h"
#include "scratch_dir.h"
#include "support/memory_decoder.h"
#include "support/memory_encoder.h"

namespace {

namespace tf = testsupport::flac;

TEST(EncoderControls, EscapeCodingAndRiceSearchStoreNothing) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  EXPECT_FALSE(FLAC__stream_encoder_get_do_escape_coding(e));
  EXPECT_EQ(FLAC__stream_encoder_get_rice_parameter_search_dist(e), 0u);
  EXPECT_TRUE(FLAC__stream_encoder_set_do_escape_coding(e, true));
  EXPECT_TRUE(FLAC__stream_encoder_set_rice_parameter_search_dist(e, 5));
  EXPECT_FALSE(FLAC__stream_encoder_get_do_escape_coding(e));
  EXPECT_EQ(FLAC__stream_encoder_get_rice_parameter_search_dist(e), 0u);
  EXPECT_EQ(FLAC__stream_encoder_get_total_samples_estimate(e), 0u);
  FLAC__stream_encoder_delete(e);
}

// The estimate is what STREAMINFO carries when the output cannot be rewound to put the true count there.
TEST(EncoderControls, TotalSamplesEstimateReachesStreaminfo) {
  const auto pcm = tf::test_signal(2, 3000, 16, 4);
  for (FLAC__uint64 estimate : {FLAC__uint64{3000}, FLAC__uint64{1} << 35}) {
    sorvane_test::encode_settings s;
    s.tweak = [estimate](FLAC__StreamEncoder *e) {
      ASSERT_TRUE(FLAC__stream_encoder_set_total_samples_estimate(e, estimate));
      EXPECT_EQ(FLAC__stream_encoder_get_total_samples_estimate(e), estimate);
    };
    sorvane_test::encode_client client;
    client.seekable = false;
    const auto out = sorvane_test::encode(s, pcm, sorvane_test::feed::whole, 0, client);
    ASSERT_TRUE(out.finished);
    sorvane_test::harness h(out.client.bytes);
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder));
    ASSERT_TRUE(h.out.have_streaminfo);
    EXPECT_EQ(h.out.streaminfo.total_samples, estimate);
    EXPECT_EQ(FLAC__stream_decoder_get_total_samples(h.decoder), estimate);
  }
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(EncoderControls, OggThroughStdioCarriesTheSerialNumber) {
  const auto pcm = tf::test_signal(2, 10000, 16, 9);
  testsupport::scratch_dir dir("sorvane-ogg-file");
  const std::string path = dir.path() + "/out.oga";
  FILE *f = fopen(path.c_str(), "w+b");  // Ogg output is read back at finish to rewrite the header
  ASSERT_NE(f, nullptr);
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  ASSERT_TRUE(FLAC__stream_encoder_set_ogg_serial_number(e, 0x12345678));
  ASSERT_EQ(FLAC__stream_encoder_init_ogg_FILE(e, f, nullptr, nullptr), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  const std::vector<int32_t> inter = sorvane_test::interleave(pcm);
  ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(e, inter.data(), 10000));
  ASSERT_TRUE(FLAC__stream_encoder_finish(e));  // closes the file
  FLAC__stream_encoder_delete(e);

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Every page (RFC 3533: "OggS", version, type, granule, then the serial number) is of the one stream.
  size_t pages = 0;
  for (size_t at = 0; at + 27 <= bytes.size(); at += 27) {
    ASSERT_EQ(std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4), "OggS")
        << "page " << pages;
    EXPECT_EQ(le32(bytes, at + 14), 0x12345678u);
    const size_t segments = bytes[at + 26];
    ASSERT_LE(at + 27 + segments, bytes.size());
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    at += segments + body;
    ++pages;
  }
  EXPECT_GT(pages, 2u);

  sorvane_test::harness h(bytes);
  ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.pcm, pcm);
  EXPECT_EQ(h.out.streaminfo.total_samples, 10000u) << "rewritten at finish";
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
}

// A fault in the coded frames shows as a verify mismatch whose statistics point at the first wrong sample.
// The fault is put into what verify expects: the input held for the frame not yet coded.
TEST(EncoderVerify, MismatchStatisticsNameTheFirstDifference) {
  constexpr unsigned kBlock = 1152, kAt = 50;
  const auto pcm = tf::test_signal(2, 3 * kBlock, 16, 11);
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  sorvane_test::encode_settings s;
  s.blocksize = kBlock;
  s.verify = true;
  sorvane_test::apply(e, s);
  sorvane_test::encode_client client;
  ASSERT_EQ(sorvane_test::init_memory(e, s, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);

  FLAC__uint64 absolute = 1;
  unsigned frame = 1, channel = 1, sample = 1;
  FLAC__int32 expected = 1, got = 1;
  FLAC__stream_encoder_get_verify_decoder_error_stats(e, &absolute, &frame, &channel, &sample, &expected, &got);
  EXPECT_EQ(absolute, 0u);
  EXPECT_EQ(frame + channel + sample, 0u);
  EXPECT_EQ(expected, 0);
  EXPECT_EQ(got, 0);

  // Frame 0 goes out and verifies; the first 101 samples of frame 1 wait.
  auto feed = [&](unsigned from, unsigned n) {
    const FLAC__int32 *planes[2] = {pcm[0].data() + from, pcm[1].data() + from};
    return FLAC__stream_encoder_process(e, planes, n) != 0;
  };
  ASSERT_TRUE(feed(0, kBlock + 101));
  ASSERT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_OK);
  e->private_->verify.input.data[1][kAt] += 3;

  EXPECT_FALSE(feed(kBlock + 101, kBlock));
  EXPECT_EQ(FLAC__stream_encoder_get_state(e), FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA);
  FLAC__stream_encoder_get_verify_decoder_error_stats(e, &absolute, &frame, &channel, &sample, &expected, &got);
  EXPECT_EQ(absolute, kBlock + kAt);
  EXPECT_EQ(frame, 1u);
  EXPECT_EQ(channel, 1u);
  EXPECT_EQ(sample, kAt);
  EXPECT_EQ(got, pcm[1][kBlock + kAt]) << "the decoder gives back what was coded";
  EXPECT_EQ(expected, pcm[1][kBlock + kAt] + 3);
  // Null outputs are skipped.
  FLAC__stream_encoder_get_verify_decoder_error_stats(e, nullptr, nullptr, nullptr, nullptr, nullptr, &got);
  EXPECT_EQ(got, pcm[1][kBlock + kAt]);
  // The failure was the process call's to report; finish only lets go of the stream.
  FLAC__stream_encoder_finish(e);
  FLAC__stream_encoder_delete(e);
}

// STREAMINFO's MD5 is the input's (RFC 9639: the samples as little-endian signed integers of the stream's
// byte width, channels interleaved), or all zeros when the encoder is told not to compute it.
TEST(EncoderControls, Md5OfTheInputOrNone) {
  const auto pcm = tf::test_signal(2, 5000, 16, 13);
  uint8_t want[16];
  tf::pcm_md5(pcm, 16, want);
  for (bool md5 : {true, false}) {
    sorvane_test::encode_settings s;
    s.tweak = [md5](FLAC__StreamEncoder *e) {
      ASSERT_TRUE(FLAC__stream_encoder_set_do_md5(e, md5));
      EXPECT_EQ(FLAC__stream_encoder_get_do_md5(e) != 0, md5);
    };
    const auto out = sorvane_test::encode(s, pcm);
    ASSERT_TRUE(out.finished);
    sorvane_test::harness h(out.client.bytes);
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.out.pcm, pcm);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(memcmp(h.out.streaminfo.md5sum, md5 ? want : zeros, 16), 0) << md5;
  }
}

TEST(EncoderControls, GettersReturnTheSettings) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  EXPECT_STREQ(FLAC__stream_encoder_get_resolved_state_string(e), "FLAC__STREAM_ENCODER_UNINITIALIZED");
  EXPECT_TRUE(FLAC__stream_encoder_get_streamable_subset(e)) << "the default";
  ASSERT_TRUE(FLAC__stream_encoder_set_bits_per_sample(e, 20));
  ASSERT_TRUE(FLAC__stream_encoder_set_streamable_subset(e, false));
  ASSERT_TRUE(FLAC__stream_encoder_set_do_qlp_coeff_prec_search(e, true));
  ASSERT_TRUE(FLAC__stream_encoder_set_do_exhaustive_model_search(e, true));
  ASSERT_TRUE(FLAC__stream_encoder_set_min_residual_partition_order(e, 2));
  EXPECT_EQ(FLAC__stream_encoder_get_bits_per_sample(e), 20u);
  EXPECT_FALSE(FLAC__stream_encoder_get_streamable_subset(e));
  EXPECT_TRUE(FLAC__stream_encoder_get_do_qlp_coeff_prec_search(e));
  EXPECT_TRUE(FLAC__stream_encoder_get_do_exhaustive_model_search(e));
  EXPECT_EQ(FLAC__stream_encoder_get_min_residual_partition_order(e), 2u);
  FLAC__stream_encoder_delete(e);
}

// The search settings change how the stream is coded, never what it decodes to.
TEST(EncoderControls, ExhaustiveSearchAndPartitionOrdersRoundTrip) {
  const auto pcm = tf::test_signal(2, 6000, 16, 17);
  sorvane_test::encode_settings s;
  s.level = 5;
  s.tweak = [](FLAC__StreamEncoder *e) {
    FLAC__stream_encoder_set_do_exhaustive_model_search(e, true);
    FLAC__stream_encoder_set_do_qlp_coeff_prec_search(e, true);
    FLAC__stream_encoder_set_min_residual_partition_order(e, 3);
    FLAC__stream_encoder_set_max_residual_partition_order(e, 5);
  };
  const auto out = sorvane_test::encode(s, pcm);
  ASSERT_TRUE(out.finished);
  sorvane_test::harness h(out.client.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.pcm, pcm);
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
}

}  // namespace
