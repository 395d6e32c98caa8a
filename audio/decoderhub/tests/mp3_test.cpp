// MPEG audio through the hub's MOVIEPLAY decoder: the player's own samples, tagged files, rewinding and
// seeking, and the first test's texts.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "movieplay.h"
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "support/hub_fixture.h"
#include "support/made_sounds.h"

namespace {

using namespace hubtest;

class Mp3 : public Hub {};

bytes layer2(int frames, int mode = 0) {
  mpegtest::AudioParams p;
  p.mode = mode;
  const int channels = mpegtest::channels_of(p);
  return mpegtest::encode_audio(p, mpegtest::tone(44100, channels, size_t(frames) * 1152, {1000.0, 1500.0}, 0.5),
                                frames);
}

// The player's PCM pulled directly: what the hub must hand on unchanged.
bytes pulled(const bytes &data) {
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), &info, 0);
  SDL_AudioSpec spec;
  MOVIEPLAY_wantedSpec(h, &spec);
  MOVIEPLAY_actualSpec(h, &spec);
  MOVIEPLAY_play(h);
  bytes out;
  std::vector<Uint8> buffer(4096);
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    const int n = MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    if (n < int(buffer.size())) break;
  }
  MOVIEPLAY_delete(h);
  return out;
}

TEST_F(Mp3, ThePlayersSamples) {
  for (int mode : {0, 3}) {
    const bytes file = layer2(12, mode);
    Tone_Sample *s = open_bytes(file, nullptr);
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_STREQ(s->decoder->description, "MPEG audio Layers I to III through MOVIEPLAY");
    EXPECT_EQ(s->actual.rate, 44100u);
    EXPECT_EQ(s->actual.channels, mode == 3 ? 1 : 2);
    EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
    const bytes all = decode_stepwise(s);
    EXPECT_EQ(all.size(), size_t(12) * 1152 * 2 * (mode == 3 ? 1 : 2));
    // The hub keeps SDL's audio subsystem initialised without a device: the sound must still come.
    EXPECT_GT(std::count_if(all.begin(), all.end(), [](uint8_t b) { return b != 0; }), long(all.size() / 2));
    EXPECT_EQ(all, pulled(file));
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    // A seek after the end plays on from the frame the time falls in (100 ms: 4410 of the 13,824 instants).
    ASSERT_EQ(Tone_Seek(s, 100), 1);
    const size_t frame_bytes = size_t(1152) * 2 * (mode == 3 ? 1 : 2);
    const bytes rest = decode_stepwise(s);
    EXPECT_NEAR(double(rest.size()), double(all.size()) - 4410.0 / 1152 * double(frame_bytes), double(frame_bytes));
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    // A rewind plays it all again.
    ASSERT_EQ(Tone_Rewind(s), 1);
    EXPECT_EQ(decode_stepwise(s), all);
    Tone_FreeSample(s);
  }
}

TEST_F(Mp3, SeekWhilePlaying) {
  const bytes file = layer2(40);
  Tone_Sample *s = open_bytes(file, "mp3", nullptr, 4608);
  ASSERT_NE(s, nullptr);
  const bytes all = decode_all(s);
  Tone_FreeSample(s);
  s = open_bytes(file, "mp3", nullptr, 4608);
  ASSERT_EQ(Tone_Decode(s), 4608u);
  // 10 frames of 1152 samples at 44100 Hz are 261 ms.
  ASSERT_EQ(Tone_Seek(s, 262), 1);
  const bytes rest = decode_stepwise(s);
  ASSERT_EQ(rest.size(), all.size() - size_t(11) * 4608);
  // Past the synthesis history's 512 samples the sound is the same as without the seek.
  EXPECT_TRUE(std::equal(rest.begin() + 4096, rest.end(), all.end() - long(rest.size()) + 4096));
  Tone_FreeSample(s);
}

TEST_F(Mp3, TaggedFiles) {
  const bytes plain = layer2(8);
  bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0};
  for (int i = 0; i < 0x800; ++i) tagged.push_back(i % 2 ? 0xFB : 0xFF);
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  bytes v1 = {'T', 'A', 'G'};
  v1.resize(128, 0xFF);
  tagged.insert(tagged.end(), v1.begin(), v1.end());
  // Without the hint the tag fails the first test; with it, the samples are the untagged ones.
  Tone_Sample *s = open_bytes(tagged, "MP3");
  ASSERT_NE(s, nullptr) << Tone_GetError();
  EXPECT_EQ(decode_all(s), pulled(plain));
  Tone_FreeSample(s);
}

TEST_F(Mp3, FirstTestTexts) {
  const bytes not_mpeg = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  const Tone_DecoderFunctions &f = __Tone_DecoderFunctions_MOVIEPLAY;
  for (auto [data, text] : {std::pair<bytes, const char *>{not_mpeg, "MOVIEPLAY: Not an MP3 stream."},
                            {bytes{0xFF}, "MOVIEPLAY: Could not read MP3 magic."}}) {
    SDL_RWops *rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    Tone_SampleInternal internal{};
    internal.stream = rw;
    Tone_Sample sample{};
    sample.internal = &internal;
    EXPECT_EQ(f.open(&sample, nullptr), 0);
    EXPECT_STREQ(Tone_GetError(), text);
    SDL_RWclose(rw);
  }
}

// A system stream is the player's under the hints that name it, under none and under another decoder's;
// it plays as the bare stream it carries. The hub's own MPEG audio decoder reads no system stream.
TEST_F(Mp3, SystemStreamsPlayUnderTheHintsThatNameThem) {
  const bytes bare = layer2_sound(20);
  const bytes system = layer2_system_stream(20);
  const bytes sound = pulled(bare);
  ASSERT_EQ(sound.size(), size_t(20) * 1152 * 4);
  for (const char *hint : {static_cast<const char *>(nullptr), "MPG", "MPEG", "mpg", "Mpeg", "MP3", "WAV"}) {
    for (const bytes *file : {&system, &bare}) {
      SCOPED_TRACE(std::string(hint != nullptr ? hint : "no hint") + (file == &system ? ", system" : ", bare"));
      Tone_Sample *s = open_bytes(*file, hint);
      ASSERT_NE(s, nullptr) << Tone_GetError();
      EXPECT_STREQ(s->decoder->description, "MPEG audio Layers I to III through MOVIEPLAY");
      EXPECT_TRUE(decode_stepwise(s) == sound);
      Tone_FreeSample(s);
    }
  }
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_LAYERDEC, system, nullptr), "LAYERDEC: Not an MP3 stream.");
}

TEST_F(Mp3, LayerThreeThroughTheHub) {
  mpegtest::L3Stream st;
  std::vector<mpegtest::L3Frame> frames(6);
  for (auto &f : frames)
    for (auto &gr : f.gr)
      for (auto &g : gr)
        for (int i = 0; i < 80; ++i) g.ix[size_t(i)] = (i * 3) % 7 - 3;
  const bytes file = mpegtest::encode_layer3(st, frames);
  const std::vector<int16_t> want = mpegtest::reference_layer3(st, frames);
  Tone_Sample *s = open_bytes(file, nullptr);
  ASSERT_NE(s, nullptr);
  const bytes all = decode_all(s);
  ASSERT_EQ(all.size(), want.size() * 2);

  for (size_t i = 0; i < want.size(); ++i) {
    const int16_t v = int16_t(all[2 * i] | all[2 * i + 1] << 8);
    ASSERT_LE(std::abs(v - want[i]), 1) << i << ": " << v << " against " << want[i];
  }
  Tone_FreeSample(s);
}

// A Layer III stream whose last frame ends 2 bytes short of what its header announces, as encoders write
// their last frame, with and without an ID3v1 tag after it: the player decodes every frame, the cut one
// with zeros for its missing bytes (here past its main data), never the tag's bytes.
TEST_F(Mp3, AFinalFrameCutShortStillPlays) {
  const mpegtest::L3Stream stream = mpegtest::layer3_stream(0, 128, 44100, 0);
  std::vector<mpegtest::L3Frame> frames(6);
  for (size_t k = 0; k < frames.size(); ++k)
    for (auto &granule : frames[k].gr)
      for (auto &g : granule)
        for (int i = 0; i < 160; ++i) g.ix[size_t(i)] = int((i * 7 + int(k) * 3) % 9) - 4;
  const bytes whole = mpegtest::encode_layer3(stream, frames);
  ASSERT_EQ(whole[whole.size() - 1], 0);
  ASSERT_EQ(whole[whole.size() - 2], 0);
  const bytes want = pulled(whole);
  ASSERT_EQ(want.size(), size_t(6) * 1152 * 2 * 2);
  const bytes cut(whole.begin(), whole.end() - 2);
  const bytes tagged = mpegtest::with_id3v1_tag(cut);
  for (const bytes *file : {&cut, static_cast<const bytes *>(&tagged)}) {
    const char *what = file == &cut ? "cut" : "cut and tagged";
    const bytes played = pulled(*file);
    EXPECT_EQ(played.size(), want.size()) << what;
    EXPECT_EQ(played, want) << what;
    Tone_Sample *s = open_bytes(*file, "MP3");
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_STREQ(s->decoder->description, "MPEG audio Layers I to III through MOVIEPLAY");
    EXPECT_EQ(decode_all(s), want) << what;
    Tone_FreeSample(s);
  }
  // Cut before its last byte of main data, the frame plays with zeros for what is missing, tagged or not.
  const auto last_set = std::find_if(whole.rbegin(), whole.rend(), [](uint8_t b) { return b != 0; }).base() - 1;
  const bytes deep(whole.begin(), last_set);
  const bytes deep_tagged = mpegtest::with_id3v1_tag(deep);
  const bytes zero_filled = pulled(deep);
  EXPECT_EQ(zero_filled.size(), want.size());
  EXPECT_NE(zero_filled, want);
  EXPECT_EQ(pulled(deep_tagged), zero_filled);
}

}  // namespace

namespace {

// A mono MPEG 2.5 Layer II stream (an MPEG-2 one at 22050 Hz relabelled 11025 Hz at half the bit rate, the
// same frame lengths) with the hint "MP3": the player does not read MPEG 2.5, and patterns in its frames
// that look like other headers must not make it take the stream; LAYERDEC decodes every frame.
TEST_F(Mp3, Mpeg25GoesWholeToLayerdec) {
  for (int kbps : {80, 96, 128}) {
    mpegtest::AudioParams p;
    p.version = 1, p.layer = 2, p.kbps = kbps, p.rate = 22050, p.mode = 3;
    bytes file = mpegtest::encode_audio(p, mpegtest::tone(22050, 1, size_t(12) * 1152, {22050 / 64.0 * 1.37}, 0.5), 12);
    for (size_t at = 0; at + 4 <= file.size(); at += size_t(mpegtest::frame_bytes(p))) {
      file[at + 1] &= 0xEF;  // version 00: MPEG 2.5
      file[at + 2] = uint8_t((file[at + 2] & 0x0F) | (kbps / 16) << 4);
    }
    Tone_Sample *s = open_bytes(file, "MP3");
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_STREQ(s->decoder->description, "MP3 decoding via internal layerdec") << kbps;
    EXPECT_EQ(s->actual.rate, 11025u);
    EXPECT_EQ(decode_all(s).size(), size_t(12) * 1152 * 2) << kbps;
    Tone_FreeSample(s);
  }
}

TEST_F(Mp3, TwoSamplesOnTwoThreads) {
  const bytes a = layer2(20), b = layer2(15, 3);
  bytes want[2];
  for (int i = 0; i < 2; ++i) {
    Tone_Sample *s = open_bytes(i == 0 ? a : b, nullptr);
    ASSERT_NE(s, nullptr);
    want[i] = decode_all(s);
    Tone_FreeSample(s);
  }
  Tone_Sample *s[2] = {open_bytes(a, nullptr), open_bytes(b, nullptr)};
  ASSERT_TRUE(s[0] != nullptr && s[1] != nullptr);
  bytes got[2];
  std::thread t0([&] { got[0] = decode_stepwise(s[0]); });
  std::thread t1([&] { got[1] = decode_stepwise(s[1]); });
  t0.join();
  t1.join();
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  Tone_FreeSample(s[0]);
  Tone_FreeSample(s[1]);
}

}  // namespace
