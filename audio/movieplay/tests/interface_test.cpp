// The C interface: handles, texts, the playback record and the output formats a caller may ask for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "mpeg_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

// Streams built in memory go through the MOVIEPLAY calls, and the tests check what a caller gets
// back: handle, error text, filled record and PCM. A handle is made from a path, bytes, a
// descriptor or an SDL_RWops, then its error and record are read; MOVIEPLAY_play has to come
// before MOVIEPLAY_playAudio, and MOVIEPLAY_delete ends it. Where samples matter, mptest::pull_all
// decodes the whole stream once as a reference for a second run under another format, volume or
// tagging. The record's layout is pinned as plain numbers because callers allocate it themselves:
// duration at 136 plus its 8 bytes ends exactly at 144.
TEST(Interface, RecordLayoutAsCallersAllocateIt) {
  EXPECT_EQ(sizeof(MOVIEPLAY_PlaybackInfo), 144u);
  EXPECT_EQ(offsetof(MOVIEPLAY_PlaybackInfo, audio_text), 32u);
  EXPECT_EQ(offsetof(MOVIEPLAY_PlaybackInfo, bytes_consumed), 116u);
  EXPECT_EQ(offsetof(MOVIEPLAY_PlaybackInfo, duration), 136u);
}

TEST(Interface, ErrorTexts) {
  EXPECT_STREQ(MOVIEPLAY_error(nullptr), "NULL mpeg (unknown error)");
  // The record starts uninitialised, so the zeros expected below have to be written by the open,
  // even though it fails.
  MOVIEPLAY_PlaybackInfo info;
  // A failed open still returns a handle. It carries the error text and status -1, and it has to
  // be deleted like a working one.
  MOVIEPLAY_Handle *h = MOVIEPLAY_new("/nonexistent/file.mpg", &info, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(MOVIEPLAY_error(h), nullptr);
  EXPECT_EQ(MOVIEPLAY_status(h), -1);
  EXPECT_EQ(info.audio_found, 0);
  EXPECT_EQ(info.source_size, 0u);
  MOVIEPLAY_delete(h);

  std::vector<uint8_t> junk(5000, 0x11);
  // Passing no record is allowed. A run of 0x11 holds neither the 0x00 bytes of a start code nor
  // the 0xFF of a frame sync, so the search reaches the end empty-handed.
  h = MOVIEPLAY_new_data(junk.data(), int(junk.size()), nullptr, 0);
  EXPECT_STREQ(MOVIEPLAY_error(h), "Could not find the beginning of MPEG data\n");
  MOVIEPLAY_delete(h);

  // A system stream whose only audio stream is 0xC1.
  std::vector<uint8_t> frames = mptest::layer3_silence(4, false);
  // The packets are well formed, so the error differs from the one for junk: the system stream is
  // recognised, but 0xC1 is not taken as its audio.
  std::vector<uint8_t> muxed = mpegtest::mux_system(mpegtest::packetize(0xC1, frames, 2048));
  h = MOVIEPLAY_new_data(muxed.data(), int(muxed.size()), nullptr, 0);
  EXPECT_STREQ(MOVIEPLAY_error(h), "No audio/video stream found in MPEG");
  MOVIEPLAY_delete(h);
}

TEST(Interface, AudioText) {
  struct {
    std::vector<uint8_t> data;
    const char *text;
  } cases[] = {
      {mptest::layer3_silence(8, false), "MPEG-1 Layer 3 128kbit/s 44100Hz stereo"},
      {mptest::layer3_silence(8, true), "MPEG-1 Layer 3 128kbit/s 44100Hz mono"},
      {mptest::layer3_silence(8, false, true), "MPEG-2 Layer 3 64kbit/s 22050Hz stereo"},
      {mptest::layer2_tone(8), "MPEG-1 Layer 2 192kbit/s 44100Hz stereo"},
  };
  // Each stream is opened with a fresh record, which creation alone must fill; no sound has been
  // pulled when the text is compared.
  for (auto &c : cases) {
    MOVIEPLAY_PlaybackInfo info;
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(c.data.data(), int(c.data.size()), &info, 0);
    EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
    EXPECT_EQ(info.audio_found, 1);
    EXPECT_EQ(info.video_found, 0);
    EXPECT_STREQ(info.audio_text, c.text);
    EXPECT_EQ(info.source_size, c.data.size());
    // Switching audio off empties the text but leaves audio_found at 1, since that field tells
    // what the stream holds and not what is enabled. The record has to be fetched again to show
    // the change.
    MOVIEPLAY_enableaudio(h, 0);
    MOVIEPLAY_getinfo(h, &info);
    EXPECT_EQ(info.audio_found, 1);
    EXPECT_STREQ(info.audio_text, "");
    MOVIEPLAY_delete(h);
  }
}

TEST(Interface, DurationOfABareStream) {
  std::vector<uint8_t> data = mptest::layer3_silence(100, false);
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), &info, 0);
  // The duration comes from size and bit rate, not from counting frames: at 128 kbit/s, 16000
  // bytes make 16000 * 8 / 128000 = 1 second.
  EXPECT_NEAR(info.duration, data.size() * 8.0 / 128000.0, 1e-9);
  // Beyond the size, a seek changes nothing.
  MOVIEPLAY_seek(h, int(data.size()) + 10);
  // Status 0 means stopped without an error; an error would give -1.
  EXPECT_EQ(MOVIEPLAY_status(h), 0);
  MOVIEPLAY_delete(h);
}

// The counter lives outside the test because SDL's close callback is a plain function pointer and
// can't capture a local variable.
int closes = 0;
int counting_close(SDL_RWops *rw) {
  ++closes;
  // Replacing the close callback also takes over its duty to free the SDL_RWops itself; without
  // this the structure would leak.
  SDL_FreeRW(rw);
  return 0;
}

TEST(Interface, TakesTheStreamOverAndClosesItOnce) {
  std::vector<uint8_t> data = mptest::layer3_silence(8, false);
  // SDL reads straight from this memory without copying it, so data must outlive the handle.
  SDL_RWops *rw = SDL_RWFromConstMem(data.data(), int(data.size()));
  rw->close = counting_close;
  closes = 0;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_rwops(rw, nullptr, 0);
  EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_delete(h);
  EXPECT_EQ(closes, 1);
}

TEST(Interface, ADescriptorStaysOpen) {
  const std::vector<uint8_t> data = mptest::layer2_tone(4);
  const std::string path = testing::TempDir() + "movieplay_descriptor.mp2";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_descr(fd, &info, 0);
  EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
  EXPECT_EQ(info.audio_found, 1);
  EXPECT_EQ(info.source_size, data.size());
  MOVIEPLAY_delete(h);
  // fcntl with F_GETFD fails with -1 on a closed descriptor, so any other result shows that
  // deleting the handle left it open.
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the caller's descriptor is still open";
  close(fd);
  // The number now refers to nothing, as no file is opened between the close and this call. The
  // open must report that through the handle, which is still deleted.
  h = MOVIEPLAY_new_descr(fd, nullptr, 0);
  EXPECT_NE(MOVIEPLAY_error(h), nullptr) << "a closed descriptor";
  EXPECT_EQ(MOVIEPLAY_status(h), -1);
  MOVIEPLAY_delete(h);
  remove(path.c_str());
}

TEST(Interface, CopiesTheCallersBytes) {
  std::vector<uint8_t> data = mptest::layer2_tone(6);
  const std::vector<int16_t> want = mptest::pull_all(data).pcm;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  // Wiping the caller's bytes before playback starts means that a handle still reading from them
  // would decode zeros and fail the comparison.
  std::fill(data.begin(), data.end(), 0);
  MOVIEPLAY_play(h);
  // The 64 spare bytes let the returned count show where the sound ends. Six stereo frames give 6
  // * 1152 * 2 * 2 = 27648 bytes, and a buffer of just that size would hide any surplus.
  std::vector<uint8_t> buffer(want.size() * 2 + 64, 0);
  const int n = MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
  ASSERT_EQ(size_t(n), want.size() * 2);
  EXPECT_EQ(std::memcmp(buffer.data(), want.data(), size_t(n)), 0);
  MOVIEPLAY_delete(h);
}

TEST(Interface, OutputFormats) {
  // The second argument 3 selects a mono stream, which the sizes below confirm: 13824 samples for
  // stereo against 6912 for mono.
  const std::vector<uint8_t> stereo = mptest::layer2_tone(6), mono = mptest::layer2_tone(6, 3);
  const std::vector<int16_t> s = mptest::pull_all(stereo).pcm, m = mptest::pull_all(mono).pcm;
  ASSERT_EQ(s.size(), 6u * 1152 * 2);
  ASSERT_EQ(m.size(), 6u * 1152);
  SDL_AudioSpec spec{};
  spec.freq = 44100;
  spec.format = AUDIO_S16LSB;
  spec.channels = 1;
  // A stereo stream on one channel: its left channel.
  std::vector<int16_t> left = mptest::pull_all(stereo, 4096, &spec).pcm;
  ASSERT_EQ(left.size(), s.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], s[2 * i]);
  // A mono stream on two channels: equal pairs.
  spec.channels = 2;
  std::vector<int16_t> pairs = mptest::pull_all(mono, 4096, &spec).pcm;
  ASSERT_EQ(pairs.size(), m.size() * 2);
  for (size_t i = 0; i < m.size(); ++i) ASSERT_TRUE(pairs[2 * i] == m[i] && pairs[2 * i + 1] == m[i]);
  // Big-endian samples are the same samples swapped.
  spec.format = AUDIO_S16MSB;
  std::vector<int16_t> swapped = mptest::pull_all(stereo, 4096, &spec).pcm;
  ASSERT_EQ(swapped.size(), s.size());
  // Going through uint16_t keeps the sign of a negative sample out of the right shift: -2 is
  // 0xFFFE and must come back as 0xFEFF.
  for (size_t i = 0; i < s.size(); ++i)
    ASSERT_EQ(uint16_t(swapped[i]), uint16_t(uint16_t(s[i]) << 8 | uint16_t(s[i]) >> 8));
  // Half the rate: half the samples.
  spec.format = AUDIO_S16LSB;
  spec.freq = 22050;
  EXPECT_EQ(mptest::pull_all(stereo, 4096, &spec).pcm.size(), s.size() / 2);
  spec.freq = 32000;
  // 32000 Hz isn't reached by resampling: the count stays at that of the 44100 Hz stream, unlike
  // the halving above.
  EXPECT_EQ(mptest::pull_all(stereo, 4096, &spec).pcm.size(), s.size());
}

TEST(Interface, PullingWhileSDLAudioIsInitialisedWithoutADevice) {
  const std::vector<uint8_t> data = mptest::layer2_tone(4);
  const std::vector<int16_t> want = mptest::pull_all(data).pcm;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  EXPECT_EQ(mptest::pull_all(data).pcm, want);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // A reference of nothing but zeros would make the equality above meaningless, so at least one
  // sample has to differ from zero.
  EXPECT_NE(std::count(want.begin(), want.end(), 0), long(want.size()));
}

TEST(Interface, VolumeScalesTheMix) {
  std::vector<uint8_t> data = mptest::layer2_tone(4);
  const std::vector<int16_t> full = mptest::pull_all(data).pcm;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  MOVIEPLAY_setvolume(h, 50);
  MOVIEPLAY_setvolume(h, 101);  // ignored
  MOVIEPLAY_play(h);
  std::vector<int16_t> half(full.size());
  ASSERT_EQ(MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(half.data()), int(half.size() * 2)), int(half.size() * 2));
  // The tolerance of 1 absorbs rounding: for -7 the integer division gives -3, while a mix that
  // rounds down gives -4.
  for (size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] / 2, 1);
  MOVIEPLAY_delete(h);
}

TEST(Interface, TaggedFilesGiveTheUntaggedSamples) {
  const std::vector<uint8_t> plain = mptest::layer2_tone(6);
  const std::vector<int16_t> want = mptest::pull_all(plain).pcm;
  // The tag stands in front of the sound and the ID3v1 block behind it, so a byte of either taken
  // for audio would change the samples or their count.
  for (bool footer : {false, true}) {
    std::vector<uint8_t> tagged = mptest::id3v2_tag(3000, footer);
    tagged.insert(tagged.end(), plain.begin(), plain.end());
    const std::vector<uint8_t> v1 = mptest::id3v1_block();
    tagged.insert(tagged.end(), v1.begin(), v1.end());
    EXPECT_EQ(mptest::pull_all(tagged).pcm, want) << "footer " << footer;
  }
}

TEST(Interface, EveryFrameGivesOneFrameOfSound) {
  // Layer I frames with the padding bit are four bytes longer, at every rate.
  for (int rate : {44100, 48000, 32000}) {
    mpegtest::AudioParams p;
    p.layer = 1, p.kbps = 256, p.rate = rate, p.padding = true;
    std::vector<uint8_t> data = mpegtest::encode_audio(p, mpegtest::tone(rate, 2, 384 * 10, {700.0}, 0.4), 10);
    // At 44100 Hz the integer division gives 69, the padding slot makes it 70, and four bytes per
    // slot make a frame of 280 bytes.
    ASSERT_EQ(data.size(), size_t(10 * ((12000 * 256 / rate + 1) * 4)));
    EXPECT_EQ(mptest::pull_all(data).pcm.size(), 10u * 384 * 2) << rate;
  }
  // Layer I frames, then Layer II frames at the same rate: every slot holds the largest frame.
  {
    mpegtest::AudioParams one, two;
    one.layer = 1, one.kbps = 384;
    std::vector<uint8_t> mixed = mpegtest::encode_audio(one, mpegtest::tone(44100, 2, 384 * 5, {600.0}, 0.4), 5);
    const std::vector<uint8_t> l2 = mpegtest::encode_audio(two, mpegtest::tone(44100, 2, 1152 * 5, {600.0}, 0.4), 5);
    mixed.insert(mixed.end(), l2.begin(), l2.end());
    // Five frames of 384 and five of 1152 give 7680 samples per channel. A slot sized by the first
    // frame would hold 1536 bytes, while a Layer II frame needs 4608.
    EXPECT_EQ(mptest::pull_all(mixed).pcm.size(), size_t(5 * 384 + 5 * 1152) * 2);
  }
  // Layer III silence, in small reads and large.
  for (int chunk : {100, 4096, 100000})
    EXPECT_EQ(mptest::pull_all(mptest::layer3_silence(12, false), chunk).pcm.size(), 12u * 1152 * 2);
  // The lower sampling frequencies carry 576 samples per Layer III frame and channel, half of the
  // 1152 above.
  EXPECT_EQ(mptest::pull_all(mptest::layer3_silence(12, false, true)).pcm.size(), 12u * 576 * 2);
}

TEST(Interface, DamageBetweenFramesLosesNoFrame) {
  std::vector<uint8_t> data = mptest::layer2_tone(8);
  const std::vector<int16_t> want = mptest::pull_all(data).pcm;
  // 144 * 192000 / 44100 rounds down to 626 bytes for an unpadded frame, so the cut at 4 * 626 =
  // 2504 falls between two frames.
  const size_t frame = 626;
  std::vector<uint8_t> damaged(data.begin(), data.begin() + long(4 * frame));
  const uint8_t junk[] = {0xFF, 0xFF, 0xF0, 0x00, 0x12, 0xFF, 0xE0};
  damaged.insert(damaged.end(), junk, junk + sizeof junk);
  damaged.insert(damaged.end(), data.begin() + long(4 * frame), data.end());
  // Only the count is compared, not the samples: all eight frames are whole, so 8 * 1152 * 2 =
  // 18432 values are due.
  EXPECT_EQ(mptest::pull_all(damaged).pcm.size(), want.size());
}

}  // namespace
