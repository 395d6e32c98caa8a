// Seeking: after a seek the next frame written starts at the target, and decoding on from there gives
// the matching slice of the full decode; native streams with and without a seek table, variable block
// sizes and Ogg FLAC.
#include <gtest/gtest.h>

#include "flac_writer.h"
#include "support/memory_decoder.h"
#include "support/memory_encoder.h"

namespace {

namespace tf = testsupport::flac;
using sorvane_test::harness;

struct Layout {
  const char *name;
  bool ogg;
  unsigned seek_points;
  bool variable;
};

TEST(Seek, LandsOnTheTargetAndDecodesOn) {
  const size_t total = 5 * 44100 + 123;
  const Layout layouts[] = {{"native", false, 0, false},
                            {"seek table", false, 20, false},
                            {"variable", false, 0, true},
                            {"ogg", true, 0, false}};
  for (const Layout &l : layouts) {
    tf::params p;
    p.seek_points = l.seek_points;
    p.variable = l.variable;
    if (l.variable) p.block_sizes = {4096, 1152, 3000};
    const auto pcm = tf::test_signal(2, total, 16, 11);
    const tf::stream s = tf::write(p, pcm);
    const std::vector<uint8_t> bytes = l.ogg ? tf::ogg_wrap(s, 9, total) : s.bytes;
    const uint64_t frame_start = s.frame_first_sample[s.frame_first_sample.size() / 2];
    for (uint64_t target :
         {uint64_t{0}, uint64_t{1000}, frame_start, frame_start - 1, uint64_t{total - 1}, uint64_t{3 * 44100}}) {
      SCOPED_TRACE(testing::Message() << l.name << " target " << target);
      harness h(bytes);
      ASSERT_EQ(h.init(l.ogg), FLAC__STREAM_DECODER_INIT_STATUS_OK);
      ASSERT_TRUE(FLAC__stream_decoder_seek_absolute(h.decoder, target));
      ASSERT_FALSE(h.out.frame_samples.empty());
      EXPECT_EQ(h.out.frame_samples[0], target);
      EXPECT_TRUE(h.out.metadata.empty()) << "metadata is read silently while seeking";
      EXPECT_TRUE(h.run());
      ASSERT_EQ(h.out.pcm.size(), 2u);
      EXPECT_TRUE(h.out.pcm[0] == std::vector<int32_t>(pcm[0].begin() + static_cast<long>(target), pcm[0].end()));
      EXPECT_TRUE(h.out.pcm[1] == std::vector<int32_t>(pcm[1].begin() + static_cast<long>(target), pcm[1].end()));
      EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
    }
    harness h(bytes);
    ASSERT_EQ(h.init(l.ogg), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_FALSE(FLAC__stream_decoder_seek_absolute(h.decoder, total)) << l.name;
  }
}

// Every target inside a stream of many Ogg pages lands on its sample, whatever the frames' and pages' sizes.
TEST(Seek, EveryTargetOfAnOggStreamLands) {
  const size_t total = 7 * 44100 + 517;
  // Four seconds of silence: their frames are small enough that one page spans far more than a seek
  // reads on.
  auto pcm = tf::test_signal(2, total, 16, 23);
  for (auto &channel : pcm) std::fill(channel.begin() + 44100, channel.begin() + 5 * 44100, 0);
  struct Stream {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Stream> streams;
  for (uint32_t block : {4096u, 1152u, 576u}) {
    tf::params p;
    p.block_sizes = {block};
    streams.push_back({"test writer", tf::ogg_wrap(tf::write(p, pcm), 5, total)});
  }
  for (unsigned blocksize : {0u, 1152u}) {
    sorvane_test::encode_settings settings;
    settings.ogg = true;
    settings.blocksize = blocksize;
    streams.push_back({"sorvane's encoder", sorvane_test::encode(settings, pcm).client.bytes});
  }
  for (const Stream &st : streams) {
    harness h(st.bytes);
    ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    constexpr unsigned kTargets = 70;
    for (unsigned i = 0; i < kTargets; ++i) {
      const uint64_t target = total * i / kTargets;
      SCOPED_TRACE(testing::Message() << st.name << " of " << st.bytes.size() << " bytes, target " << target);
      h.out.pcm.clear();
      h.out.frame_samples.clear();
      EXPECT_TRUE(FLAC__stream_decoder_seek_absolute(h.decoder, target))
          << FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(h.decoder)];
      if (h.out.frame_samples.size() != 1) {
        ADD_FAILURE() << h.out.frame_samples.size() << " frames written";
        ASSERT_TRUE(FLAC__stream_decoder_flush(h.decoder));
        continue;
      }
      EXPECT_EQ(h.out.frame_samples[0], target);
      EXPECT_EQ(h.out.pcm[0][0], pcm[0][target]);
      EXPECT_EQ(h.out.pcm[1][0], pcm[1][target]);
    }
  }
}

// A length callback that overstates the stream, or seek points far past its end, cannot make the search
// run for ever: probes that find nothing narrow the window, and the target is still found.
TEST(Seek, LengthsAndSeekPointsPastTheEndEndAtOnce) {
  constexpr uint64_t kFar = uint64_t{5} << 32;  // more than 4 GiB past the data
  struct Case {
    const char *name;
    bool ogg;
    uint64_t length_times;  // the length callback reports this many times the true length; 0: the truth
    std::vector<uint64_t> point_offsets;  // seek points at samples 0, 4096, 8192 ... with these offsets
  };
  const Case cases[] = {
      {"length 100,000 times the file", false, 100000, {}},
      {"ogg, length 100,000 times the file", true, 100000, {}},
      {"seek points past the end", false, 0, {kFar, kFar + 100, kFar + 200, kFar + 300}},
      {"seek points that wrap", false, 0, {0, ~uint64_t{0} - 10, ~uint64_t{0} - 5, ~uint64_t{0}}},
      {"both", false, 100000, {0, kFar, kFar * 2, kFar * 3}},
  };
  const size_t total = 16 * 4096 + 100;
  for (const Case &c : cases) {
    tf::params p;
    p.channels = 1;
    if (!c.point_offsets.empty()) {
      std::vector<uint64_t> samples;
      for (size_t i = 0; i < c.point_offsets.size(); ++i) samples.push_back(4096 * i);
      p.metadata = {tf::seektable(samples, c.point_offsets, std::vector<uint32_t>(samples.size(), 4096))};
    }
    const auto pcm = tf::test_signal(1, total, 16, 29);
    const tf::stream s = tf::write(p, pcm);
    const std::vector<uint8_t> bytes = c.ogg ? tf::ogg_wrap(s, 3, total) : s.bytes;
    for (uint64_t target : {uint64_t{0}, uint64_t{5000}, uint64_t{total - 1}}) {
      SCOPED_TRACE(testing::Message() << c.name << " (" << bytes.size() << " bytes) target " << target);
      harness h(bytes);
      h.src.reported_length = bytes.size() * c.length_times;
      h.src.seeks_past_the_end = true;
      ASSERT_EQ(h.init(c.ogg), FLAC__STREAM_DECODER_INIT_STATUS_OK);
      EXPECT_TRUE(FLAC__stream_decoder_seek_absolute(h.decoder, target))
          << FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(h.decoder)];
      EXPECT_LT(h.src.seeks, 64u) << "about as many probes as the length has bits, no retries";
      if (h.out.frame_samples.empty()) continue;
      EXPECT_EQ(h.out.frame_samples[0], target);
      EXPECT_TRUE(h.run());
      EXPECT_TRUE(h.out.pcm[0] == std::vector<int32_t>(pcm[0].begin() + static_cast<long>(target), pcm[0].end()));
    }
  }
}

TEST(Seek, UnknownTotalAndSeveralSeeks) {
  tf::params p;
  p.total_known = false;
  const size_t total = 100000;
  const auto pcm = tf::test_signal(1, total, 16, 3);
  p.channels = 1;
  const tf::stream s = tf::write(p, pcm);
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  for (uint64_t target : {uint64_t{0}, uint64_t{77777}, uint64_t{5}, uint64_t{99999}}) {
    h.out.pcm.clear();
    h.out.frame_samples.clear();
    ASSERT_TRUE(FLAC__stream_decoder_seek_absolute(h.decoder, target)) << target;
    EXPECT_EQ(h.out.frame_samples[0], target);
    EXPECT_EQ(h.out.pcm[0][0], pcm[0][target]);
  }
}

TEST(Seek, NeedsASeekableSource) {
  tf::params p;
  const tf::stream s = tf::write(p, tf::test_signal(2, 10000, 16, 3));
  harness h(s.bytes);
  h.src.seekable = false;
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_FALSE(FLAC__stream_decoder_seek_absolute(h.decoder, 10));
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_SEARCH_FOR_METADATA);
}

}  // namespace
