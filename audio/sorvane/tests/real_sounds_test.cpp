// The conventions' properties of the decoder over real sounds (the deepin theme's WAV files, laid out as
// FLAC by the test-side writer, native and in Ogg): the samples do not depend on the read size, a seek
// back to the start gives them again, every frame written is one frame out, and damaged copies end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flac_writer.h"
#include "support/memory_decoder.h"
#include "wav_sounds.h"

namespace {

namespace tf = testsupport::flac;
using sorvane_test::harness;

struct Sound {
  std::string name;
  std::vector<std::vector<int32_t>> pcm;  // per channel
  tf::stream stream;
  std::vector<uint8_t> ogg;
};

// A few of the theme's sounds, short and long, the 24-bit one among them.
const std::vector<Sound> &sounds() {
  static const std::vector<Sound> all = [] {
    std::vector<Sound> v;
    for (const char *name : {"audio-volume-change.wav", "device-added.wav", "message.wav", "system-shutdown.wav"}) {
      const testsound::pcm_sound w = testsound::read_wav_file(std::string(testsound::kWavDir) + "/" + name);
      if (w.frames() == 0) continue;
      Sound s;
      s.name = name;
      s.pcm.assign(w.channels, std::vector<int32_t>(w.frames()));
      for (size_t i = 0; i < w.frames(); ++i)
        for (unsigned c = 0; c < w.channels; ++c) s.pcm[c][i] = w.interleaved[i * w.channels + c];
      tf::params p;
      p.channels = w.channels;
      p.bps = w.bps;
      p.rate = w.rate;
      p.block_sizes = {4096, 1152, 576};
      p.variable = true;
      p.seek_points = 8;
      p.frames = {tf::frame_spec{tf::assignment::mid_side, {}, {}}, tf::frame_spec{}};
      s.stream = tf::write(p, s.pcm);
      s.ogg = tf::ogg_wrap(s.stream, 77, w.frames());
      v.push_back(std::move(s));
    }
    return v;
  }();
  return all;
}

class RealSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sounds().empty()) GTEST_SKIP() << "no sounds under " << testsound::kWavDir << " (deepin-sound-theme)";
  }
};

TEST_F(RealSounds, ReadSizesRewindAndCountsHold) {
  EXPECT_EQ(sounds().size(), 4u) << "every sound of the table read";
  for (const Sound &s : sounds()) {
    for (bool ogg : {false, true}) {
      for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{0}}) {
        SCOPED_TRACE(testing::Message() << s.name << (ogg ? " in Ogg" : "") << ", reads of " << chunk);
        harness h(ogg ? s.ogg : s.stream.bytes, chunk);
        ASSERT_EQ(h.init(ogg), FLAC__STREAM_DECODER_INIT_STATUS_OK);
        EXPECT_TRUE(h.run());
        EXPECT_TRUE(h.out.errors.empty());
        EXPECT_TRUE(h.out.pcm == s.pcm) << "the sound, lossless";
        EXPECT_EQ(h.out.frame_samples, s.stream.frame_first_sample) << "one frame out for every frame in";
        if (chunk != 0) continue;
        // Rewound by a seek to the start: the same samples and frames again.
        h.out = {};
        ASSERT_TRUE(FLAC__stream_decoder_seek_absolute(h.decoder, 0));
        EXPECT_TRUE(h.run());
        EXPECT_TRUE(h.out.pcm == s.pcm) << "after the rewind";
        EXPECT_EQ(h.out.frame_samples, s.stream.frame_first_sample);
      }
    }
  }
}

// Cut short or with bytes overwritten, a real sound decodes to an end (a prefix of the sound, or frames
// lost and reported), and seeks on it end too.
TEST_F(RealSounds, DamagedCopiesEnd) {
  for (const Sound &s : sounds()) {
    for (bool ogg : {false, true}) {
      const std::vector<uint8_t> &whole = ogg ? s.ogg : s.stream.bytes;
      for (int damage = 0; damage < 6; ++damage) {
        SCOPED_TRACE(testing::Message() << s.name << (ogg ? " in Ogg" : "") << ", damage " << damage);
        std::vector<uint8_t> bytes = whole;
        if (damage < 2) {
          bytes.resize(whole.size() * (damage + 1) / 3);
        } else {
          for (size_t at = whole.size() / 7 * (damage - 1); at < bytes.size(); at += whole.size() / 5)
            bytes[at] ^= 0x5A;
        }
        harness h(bytes, 4096);
        ASSERT_EQ(h.init(ogg), FLAC__STREAM_DECODER_INIT_STATUS_OK);
        h.run();
        if (!h.out.pcm.empty()) {
          EXPECT_LE(h.out.pcm[0].size(), s.pcm[0].size());
        }
        FLAC__stream_decoder_flush(h.decoder);
        FLAC__stream_decoder_seek_absolute(h.decoder, s.pcm[0].size() / 2);
        EXPECT_LT(h.src.seeks, 400u) << "the seek narrows its search";
      }
    }
  }
}

}  // namespace
