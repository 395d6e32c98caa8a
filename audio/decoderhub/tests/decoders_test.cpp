// What every decoder of the hub keeps, over one made sound each: the sound lasts as long at every rate a
// caller may ask for, and a seek made after the end plays again (or is refused with a text).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/made_sounds.h"
#include "support/midi_songs.h"
#include "support/sound_writers.h"

using namespace hubtest;

namespace {

class EveryDecoder : public miditest::Midi {
 protected:
  void SetUp() override { start(sine_config()); }
  // A hub of its own for each sample: the module decoders fix their rates at their first open.
  void restart() {
    Tone_Quit();
    ASSERT_EQ(Tone_Init(), 1);
  }
};

double seconds_of(const Tone_Sample *s, size_t bytes) {
  const double frame = (s->desired.format & 0xFF) / 8 * s->desired.channels;
  return static_cast<double>(bytes) / frame / s->desired.rate;
}

// The rates a decoder or its player cannot make itself (cadrel and tambour mix at 4000 Hz at least, cadrel
// at 192,000 Hz at most, tambour's rate is 16 bits) are converted by the hub; the length in frames over
// the rate is the sound's own, in buffers of any size. RAW is left out: its rate is the one desired.
TEST_F(EveryDecoder, EveryRateKeepsTheSoundsLength) {
  const uint32_t rates[] = {1, 100, 1000, 3999, 8000, 44100, 192000, 400000};
  for (const MadeSound &m : made_sounds()) {
    SCOPED_TRACE(m.name);
    restart();
    Tone_Sample *native = open_bytes(m.file, m.hint);
    ASSERT_NE(native, nullptr) << error_text();
    ASSERT_EQ(decoder_name(native), m.decoder);
    const double seconds = seconds_of(native, decode_all(native).size());
    Tone_FreeSample(native);
    ASSERT_GT(seconds, 1.0);
    for (uint32_t rate : rates) {
      for (uint32_t buffer : {4096u, 1000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz, buffers of " + std::to_string(buffer));
        restart();
        Tone_AudioInfo want{AUDIO_S16LSB, 2, rate};
        Tone_Sample *s = open_bytes(m.file, m.hint, &want, buffer);
        ASSERT_NE(s, nullptr) << error_text();
        EXPECT_EQ(decoder_name(s), m.decoder);
        EXPECT_EQ(s->desired.rate, rate);
        const double frames = static_cast<double>(decode_all(s).size()) / 4;
        EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
        EXPECT_NEAR(frames, seconds * rate, seconds * rate * 0.01 + 2) << "actual rate " << s->actual.rate;
        Tone_FreeSample(s);
      }
    }
  }
}

// Decoded to the end, a sample that can seek plays again from where a seek puts it: from the middle, then
// from the start, the same frames as the first time. One that cannot refuses with a text and stays ended.
TEST_F(EveryDecoder, ASeekAfterTheEndPlaysAgainOrIsRefused) {
  struct Case {
    MadeSound sound;
    Tone_AudioInfo format;  // what RAW must be told
  };
  std::vector<Case> cases;
  for (MadeSound &m : made_sounds()) cases.push_back({std::move(m), {}});
  cases.push_back(
      {{"mpeg system stream", "MPEG audio Layers I to III through MOVIEPLAY", layer2_system_stream(100), "MPG"}, {}});
  cases.push_back({{"raw", "Raw audio", soundwriters::counting(88200 * 4, 1, 3), "RAW"}, {AUDIO_S16LSB, 2, 44100}});
  for (Case &c : cases) {
    SCOPED_TRACE(c.sound.name);
    restart();
    Tone_Sample *s = open_bytes(c.sound.file, c.sound.hint, c.format.rate != 0 ? &c.format : nullptr);
    ASSERT_NE(s, nullptr) << error_text();
    ASSERT_EQ(decoder_name(s), c.sound.decoder);
    const bytes first = decode_stepwise(s);
    ASSERT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
    const double seconds = seconds_of(s, first.size());
    const auto half = static_cast<uint32_t>(seconds * 500);
    if (!(s->flags & TONE_SAMPLEFLAG_CANSEEK)) {
      EXPECT_EQ(Tone_Seek(s, half), 0);
      EXPECT_EQ(error_text(), "Sample is not seekable");
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
      Tone_FreeSample(s);
      continue;
    }
    ASSERT_EQ(Tone_Seek(s, half), 1) << error_text();
    EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_EOF);
    const bytes rest = decode_stepwise(s);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
    // Where a seek lands is the decoder's (a frame, a block, the row of a note): within a tenth of the sound.
    EXPECT_NEAR(seconds_of(s, rest.size()), seconds - half / 1000.0, seconds / 10)
        << "after a seek to " << half << " ms";
    ASSERT_EQ(Tone_Seek(s, 0), 1) << error_text();
    const bytes again = decode_stepwise(s);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_TRUE(again == first) << "after a seek to the start";
    Tone_FreeSample(s);
  }
}

}  // namespace
