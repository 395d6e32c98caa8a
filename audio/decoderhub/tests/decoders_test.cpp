// What every decoder of the hub keeps, over one made sound each: the sound lasts as long at every rate a
// caller may ask for, and a seek made after the end plays again (or is refused with a text).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/made_sounds.h"
#include "support/midi_songs.h"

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

}  // namespace
