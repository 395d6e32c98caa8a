// Streams made by lossycodec's encoder (through the test encoder set-up) open, report their length and
// decode to exactly that many samples, the ones seeking relies on included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/memory_source.h"
#include "vorbis_encoder_setup.h"

namespace {

TEST(EncodedStreams, LengthsAgreeWithWhatWasEncoded) {
  for (int64_t frames : {0, 1, 63, 64, 2047, 2048, 2049, 100000}) {
    SCOPED_TRACE(frames);
    testsupport::encoder_setup_options o;
    std::vector<float> pcm(frames * 2);
    for (int64_t i = 0; i < frames; i++) pcm[2 * i] = pcm[2 * i + 1] = .3f * std::sin(i * .05f);
    auto packets = testsupport::encode_pcm(o, pcm);
    ASSERT_GE(packets.size(), 3u);
    testfile::memory_source src;
    src.bytes = testsupport::ogg_stream_of(packets);
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
    EXPECT_EQ(ov_pcm_total(&vf, -1), frames);
    EXPECT_EQ(ov_info(&vf, -1)->channels, 2);
    auto got = testfile::read_all(&vf);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(static_cast<int64_t>(got.samples.size()), frames * 2);
    if (frames > 2 * 4096) {
      ASSERT_EQ(ov_pcm_seek(&vf, frames / 2), 0);
      EXPECT_EQ(ov_pcm_tell(&vf), frames / 2);
    }
    ov_clear(&vf);
  }
}

}  // namespace
