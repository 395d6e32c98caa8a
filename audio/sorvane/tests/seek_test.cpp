// Seeking: after a seek the next frame written starts at the target, and decoding on from there gives
// the matching slice of the full decode; native streams with and without a seek table, variable block
// sizes and Ogg FLAC.
#include <gtest/gtest.h>

#include "flac_writer.h"
#include "support/memory_decoder.h"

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
