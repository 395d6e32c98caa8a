// Rendering: pitch by autocorrelation, onset and release timing, the attack's shape, pan, voice handling
// (restrike, take-over, sustain), seeking, request sizes, saturation and the output converters.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "alloc_hook.h"
#include "patchsynth/patchsynth_internal.h"
#include "real_files.h"
#include "support/midi_writers.h"

using namespace midiw;
namespace fs = std::filesystem;

namespace {

// The period of one channel of interleaved stereo by autocorrelation, refined by a parabola.
double period_of(const std::vector<int16_t> &pcm, int channel, size_t from, size_t frames, double guess) {
  // Products are read up to frame from + frames - 1 + lag, with no bounds check, so the caller
  // must leave at least the largest lag plus one free after the window.
  auto corr = [&](int lag) {
    double s = 0;
    for (size_t i = from; i < from + frames; ++i) s += double(pcm[2 * i + channel]) * pcm[2 * (i + lag) + channel];
    return s;
  };
  int best = 0;
  double best_value = -1e300;
  // The search stays within about 20% of the guess, which keeps out the peaks at twice or half the
  // period: a guess of 100 tries lags 80 to 121.
  for (int lag = int(guess * 0.8); lag <= int(guess * 1.2) + 1; ++lag) {
    const double c = corr(lag);
    if (c > best_value) {
      best_value = c;
      best = lag;
    }
  }
  const double a = corr(best - 1), b = best_value, c = corr(best + 1);
  // The vertex of the parabola through the best lag and its two neighbours gives a fraction of a
  // frame. With a = 8, b = 10, c = 9 the shift is 0.5 * -1 / -3, about 0.17 towards the higher
  // neighbour.
  return best + 0.5 * (a - c) / (a - 2 * b + c);
}

// Tests configure patches first, since a song picks up its instruments while loading, then call
// started() and read the output through render() or step through it with advance().
class Render : public Synth {
 protected:
  // Program 0 of bank 0 plays the patch.
  void patch0(const Gf1Sample &s, int amp = 100) { configure(false, 0, scratch.write("p.pat", gf1({s})), -1, amp); }
  // A constant wave looped over its whole length makes the output show the voice's gain alone: the
  // pitch has no effect on the value, and a held note does not run out.
  static Gf1Sample dc(int16_t value) {
    Gf1Sample s;
    s.data = pcm16(std::vector<int16_t>(2000, value));
    s.modes = PATCH_16BIT | PATCH_LOOPING;
    s.loop_end = static_cast<uint32_t>(s.data.size());
    return s;
  }
  // A failed load is recorded without ending the test, because a fatal assertion cannot be used in
  // a function that returns a value. Callers check for null themselves.
  SynthSong *started(const bytes &midi) {
    SynthSong *song = load(midi);
    EXPECT_NE(song, nullptr);
    if (song != nullptr) Patchsynth_Start(song);
    return song;
  }
  // Held, sustained, released and fading voices count alike; a slot is left out only when it is
  // free.
  int active_voices(const SynthSong *song) {
    int n = 0;
    for (int v = 0; v < song->voice_limit; ++v) n += song->voices[v].status != VOICE_FREE;
    return n;
  }
  // Renders exactly `frames` stereo 16-bit frames.
  void advance(SynthSong *song, int frames) {
    // Four bytes a frame: two channels of 16 bits. A song that ends within the request returns
    // less and fails here, but the assertion leaves only this helper, not the calling test.
    std::vector<uint8_t> buf(static_cast<size_t>(frames) * 4);
    ASSERT_EQ(Patchsynth_PlaySome(song, buf.data(), frames * 4), frames * 4);
  }
};

TEST_F(Render, PitchFollowsTheNoteAndTheBend) {
  patch0(sine_sample());
  struct Case {
    int note, sensitivity, bend;
  } cases[] = {{57, 2, 8192}, {69, 2, 8192}, {81, 2, 8192}, {69, 2, 16383}, {69, 12, 16383}, {69, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "note " << c.note << " bend " << c.bend << " range " << c.sensitivity);
    Track t;
    t.ev(0, {0xB0, 101, 0}).ev(0, {0xB0, 100, 0}).ev(0, {0xB0, 6, static_cast<uint8_t>(c.sensitivity)});
    // The 14-bit bend goes out low seven bits first: the centre 8192 becomes 0, 0x40 and 16383
    // becomes 0x7F, 0x7F.
    t.ev(0, {0xE0, static_cast<uint8_t>(c.bend & 0x7F), static_cast<uint8_t>(c.bend >> 7)});
    t.ev(0, {0x90, static_cast<uint8_t>(c.note), 100}).ev(192, {0x80, static_cast<uint8_t>(c.note), 0}).end();
    SynthSong *song = started(smf(0, 96, {t}));
    ASSERT_NE(song, nullptr);
    const auto pcm = render(song);
    const int d = c.bend - 8192;
    // The bend reaches its full range downwards only: 0 with range 2 is exactly -2 semitones,
    // while 16383 with range 12 is 8191 * 12 / 8192, about 11.9985.
    const double semitones = d * c.sensitivity / 8192.0;
    const double want_hz = freq_table[c.note] / 1000.0 * std::pow(2.0, semitones / 12.0);
    // The note lasts 192 ticks, one second at the default tempo, so a window of 8000 frames
    // starting at 4410 skips the onset and, with its lags, ends well before the release.
    const double period = period_of(pcm, 0, 4410, 8000, 44100.0 / want_hz);
    // Half a percent is under 9 cents, far less than the 6% between neighbouring semitones.
    EXPECT_NEAR(44100.0 / period, want_hz, want_hz * 0.005);
  }
}

// Two notes panned hard to opposite sides let the right channel show one note alone. The left note
// at tick 0 also anchors the start of the song, so the removal of leading silence cannot move the
// right note.
TEST_F(Render, OnsetAndReleaseLandOnTheTempoMap) {
  Gf1Sample s = dc(16000);
  s.modes |= PATCH_ENVELOPE;
  for (uint8_t &r : s.rates) r = 62;
  patch0(s);
  Track t;
  t.ev(0, {0xB0, 10, 0})
      .ev(0, {0x90, 40, 100})  // left, from frame 0
      .ev(0, {0xB1, 10, 127})
      .ev(0, {0xC1, 0})
      .tempo(0, 400000)
      .ev(192, {0x91, 60, 100})  // right, later
      .ev(96, {0x81, 60, 0})
      .ev(192, {0x80, 40, 0})
      .end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  const auto pcm = render(song);
  const int64_t on = frames_at_tick(192, 44100, 400000, 96), off = on + frames_at_tick(96, 44100, 400000, 96);
  const int period = song->control_period;
  auto right = [&](int64_t f) { return pcm[2 * f + 1]; };
  EXPECT_EQ(right(on - 1), 0);
  bool sounding = false;
  // The envelope moves in steps of one control period, so the first nonzero frame may come up to a
  // period after the event; the frame before the event must still be silent.
  for (int64_t f = on; f <= on + period; ++f) sounding |= right(f) != 0;
  EXPECT_TRUE(sounding);
  EXPECT_NE(right(off - 1), 0);
  EXPECT_EQ(right(off + 2 * period), 0);
}

TEST_F(Render, AttackFollowsTheGainCurveOfALinearLevelRamp) {
  Gf1Sample s = dc(16384);
  s.modes |= PATCH_ENVELOPE;
  s.rates[0] = 0x80 | 10;
  s.rates[1] = s.rates[2] = 30;
  patch0(s);
  Track t;
  t.ev(0, {0xB0, 10, 64}).ev(0, {0x90, 60, 127}).ev(960, {0x80, 60, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  const PatchSample *sp = song->tone_banks[0]->instruments[0]->sample_list;
  const auto pcm = render(song);
  // Velocity and expression are 127 and the channel volume is its default 90. The factor 2^-21
  // below scales the three 7-bit values back, and centre pan takes nothing away.
  const double g = 127.0 * 90 * 127 * sp->gain * song->volume_factor;
  const float amp = static_cast<float>(g * 0x1p-21);
  const int period = song->control_period;
  for (int block = 0; block < 200; ++block) {
    // The first step is taken before the first block sounds, hence block + 1. The level stops at
    // 255 << 22, which the shift by 23 turns into table index 127, the last one used.
    const int64_t level = std::min<int64_t>(int64_t(block + 1) * sp->envelope_rates[0], 255 << 22);
    const int mix = std::min(int(amp * static_cast<float>(vol_table[level >> 23]) * 4096.0), 8191);
    // The gain has 12 fraction bits and the output drops 13, so a sample of 16384 comes out as
    // exactly twice the gain: 4096 gives 8192, and the cap of 8191 gives 16382.
    const int16_t want = static_cast<int16_t>((mix * 16384) >> 13);
    ASSERT_EQ(pcm[2 * (block * period + period / 2)], want) << "block " << block;
  }
}

// Off centre, the right side is weighted by the pan value and the left by 127 minus it. Pan 64 is
// a case of its own with equal sides: 64 / 63 would be 1.6% off and fail the 1% tolerance.
TEST_F(Render, PanSplitsTheAmplitude) {
  patch0(dc(8000));
  struct Case {
    int pan;
    double ratio;  // right : left
  } cases[] = {{64, 1.0}, {32, 32.0 / 95.0}, {96, 96.0 / 31.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pan);
    Track t;
    t.ev(0, {0xB0, 10, static_cast<uint8_t>(c.pan)}).ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
    SynthSong *song = started(smf(0, 96, {t}));
    ASSERT_NE(song, nullptr);
    const auto pcm = render(song);
    // Samples 2000 and 2001 are the left and right of frame 1000, well inside a note of about
    // 22050 frames.
    EXPECT_NEAR(double(pcm[2001]) / pcm[2000], c.ratio, 0.01 * c.ratio);
  }
  Track t;
  t.ev(0, {0xB0, 10, 0}).ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
  const auto left_only = render(started(smf(0, 96, {t})));
  EXPECT_NE(left_only[2000], 0);
  EXPECT_EQ(left_only[2001], 0);
}

TEST_F(Render, RestruckNoteFadesWithinTwentyFrames) {
  patch0(dc(8000));
  Track t;
  t.ev(0, {0xB0, 10, 64}).ev(0, {0x90, 60, 100}).ev(96, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  const auto pcm = render(song);
  const size_t again = static_cast<size_t>(frames_at_tick(96, 44100, 500000, 96));
  // The level just before the second strike serves as the reference. Both strikes have the same
  // velocity and the wave is constant, so once the old voice is gone the output must return to
  // exactly this value.
  const int16_t one_voice = pcm[2 * (again - 5)];
  ASSERT_GT(one_voice, 0);
  // The old voice fades over the first frames of the new one and is gone after 20.
  EXPECT_GT(pcm[2 * again], one_voice);
  for (size_t f = again + 20; f < again + 100; ++f) ASSERT_EQ(pcm[2 * f], one_voice) << f;
}

TEST_F(Render, TakeOverOfReleasedVoicesOnly) {
  patch0(dc(100));
  Track t;
  // Notes 30 to 61 occupy all the voices. Only 35 is released before 90 and 91 arrive at the same
  // tick, and as 90 comes first in the track it gets the one voice that may be taken.
  for (int n = 0; n < 32; ++n) t.ev(0, {0x90, static_cast<uint8_t>(30 + n), 100});
  t.ev(10, {0x80, 35, 0}).ev(10, {0x90, 90, 100}).ev(0, {0x90, 91, 100}).ev(96, {0x80, 90, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  // The extra frame carries the rendering past tick 20, so that the events due there have been
  // applied when the voices are inspected.
  advance(song, static_cast<int>(frames_at_tick(20, 44100, 500000, 96)) + 1);
  bool has90 = false, has91 = false, has35 = false;
  for (int v = 0; v < song->voice_limit; ++v) {
    const SynthVoice &vp = song->voices[v];
    if (vp.status == VOICE_FREE) continue;
    has90 |= vp.note == 90;
    has91 |= vp.note == 91;
    has35 |= vp.note == 35;
  }
  EXPECT_TRUE(has90);  // took over the released note 35
  EXPECT_FALSE(has91);  // every voice on: not played
  EXPECT_FALSE(has35);
}

// The note is released at tick 10 with the pedal down, and the pedal goes up at tick 30. The two
// advances add up, stopping at about ticks 15 and 35, on either side of that. The late note 70
// keeps the song from ending before then.
TEST_F(Render, SustainPedalHoldsReleasedNotes) {
  patch0(dc(100));
  Track t;
  t.ev(0, {0xB0, 64, 127})
      .ev(0, {0x90, 60, 100})
      .ev(10, {0x80, 60, 0})
      .ev(20, {0xB0, 64, 0})
      .ev(96, {0x90, 70, 1})
      .end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  advance(song, static_cast<int>(frames_at_tick(15, 44100, 500000, 96)));
  EXPECT_EQ(song->voices[0].status, VOICE_SUSTAINED);
  advance(song, static_cast<int>(frames_at_tick(20, 44100, 500000, 96)));
  EXPECT_EQ(song->voices[0].status, VOICE_OFF);
}

TEST_F(Render, RequestsOfAnySizeGiveTheSameBytes) {
  // A two-way loop, vibrato, tremolo and an envelope each carry state from one call to the next,
  // so a request that ends at an awkward place would show as a difference.
  Gf1Sample s = sine_sample(20);
  s.modes |= PATCH_PINGPONG;
  s.vibrato[1] = 40;
  s.vibrato[2] = 60;
  s.tremolo[1] = 30;
  s.tremolo[2] = 60;
  s.modes |= PATCH_ENVELOPE;
  const uint8_t rates[6] = {40, 30, 20, 10, 50, 50}, levels[6] = {255, 200, 180, 20, 10, 0};
  std::copy(rates, rates + 6, s.rates);
  std::copy(levels, levels + 6, s.levels);
  patch0(s);
  // Program 1 holds its envelope without tremolo, so that its control updates pause while it is held.
  s.tremolo[1] = s.tremolo[2] = 0;
  configure(false, 1, scratch.write("q.pat", gf1({s})), -1, 100);
  // Held, released, restruck and pedalled notes: envelopes that hold and move, and dying voices.
  Track t;
  t.ev(0, {0xC1, 1}).ev(0, {0x90, 60, 100}).ev(0, {0x91, 48, 100}).ev(30, {0x90, 64, 100}).ev(0, {0xE0, 0, 0x50});
  t.ev(50, {0x80, 60, 0}).ev(0, {0x81, 48, 0}).ev(7, {0x90, 64, 90}).ev(0, {0x91, 50, 90}).ev(0, {0xB0, 64, 127});
  t.ev(11, {0x80, 64, 0})
      .ev(13, {0xB0, 64, 0})
      .ev(40, {0x90, 67, 100})
      .ev(40, {0x80, 67, 0})
      .ev(9, {0x81, 50, 0})
      .end();
  const bytes midi = smf(0, 96, {t});
  // The song is 200 ticks, about 184,000 bytes, so a request of 4 MiB covers it in one call and
  // serves as the reference for the smaller steps.
  const auto whole = render(started(midi), 1 << 22);
  ASSERT_FALSE(whole.empty());
  // The sizes include a single frame, 10 bytes, which is no whole number of frames, and lengths
  // just past a round number.
  for (int step : {4, 10, 4096, 4097 * 4, 3 * 16384 + 8}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(render(started(midi), step), whole);
  }
  std::vector<uint8_t> buf(16);
  SynthSong *song = started(midi);
  // Requests are rounded down to whole frames of 4 bytes, so 10 bytes yield 8; zero and negative
  // lengths yield nothing.
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 10), 8);
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 0), 0);
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), -4), 0);
}

TEST_F(Render, SeekingAndTheEnd) {
  patch0(dc(100));
  Track t;
  // 96 * 420 ticks are 420 quarter notes of half a second, so the song lasts 210 seconds.
  t.ev(0, {0xB0, 7, 50}).ev(0, {0x90, 60, 100}).ev(96 * 420, {0x80, 60, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  Patchsynth_Seek(song, 200000);
  // Seek takes milliseconds while the position counts frames: 200000 * 44.1 = 8820000.
  EXPECT_EQ(song->position, 8820000);
  EXPECT_EQ(song->channel_state[0].volume, 50);
  Patchsynth_Seek(song, 0);
  EXPECT_EQ(song->position, 0);
  EXPECT_EQ(active_voices(song), 0);
  // The volume is back at the default 90, not 50, because the controller event at frame 0 has yet
  // to be played again.
  EXPECT_EQ(song->channel_state[0].volume, 90);
  std::vector<uint8_t> buf(4096);
  Patchsynth_Seek(song, 1000000);  // beyond the end: the next read ends the song
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 4096), 0);
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 4096), 0);
  Patchsynth_Seek(song, 209000);  // a seek after the end plays again
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 4096), 4096);
  Patchsynth_Start(song);
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 4096), 4096);
}

TEST_F(Render, VolumeIsClamped) {
  Track t;
  t.ev(0, {0x90, 60, 100}).end();
  SynthSong *song = load(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  Patchsynth_SetVolume(song, 1000);
  EXPECT_EQ(song->volume_percent, 800);
  Patchsynth_SetVolume(song, -5);
  EXPECT_EQ(song->volume_percent, 0);
}

TEST_F(Render, MonoEightBitIsOneBytePerFrame) {
  patch0(dc(8000));
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
  SynthSong *song = load(smf(0, 96, {t}), 44100, 1, AUDIO_U8);
  ASSERT_NE(song, nullptr);
  Patchsynth_Start(song);
  std::vector<uint8_t> buf(1000);
  EXPECT_EQ(Patchsynth_PlaySome(song, buf.data(), 1000), 1000);
  // Silence is 0x80 in unsigned 8-bit output, so a positive constant wave must lie above it.
  EXPECT_GT(buf[500], 0x80);
}

// With a gain cap of 8191, 32 voices at 32767 could add up to about 8.6 * 10^9, four times what a
// signed 32-bit sum holds. The output must stay at the maximum instead of wrapping round to
// negative values.
TEST_F(Render, ThirtyTwoLoudVoicesSaturate) {
  patch0(dc(32767), 800);
  Track t;
  for (int n = 0; n < 32; ++n) t.ev(0, {0x90, static_cast<uint8_t>(40 + n), 127});
  t.ev(96, {0x80, 40, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  Patchsynth_SetVolume(song, 800);
  const auto pcm = render(song);
  for (size_t i = 4000; i < 4100; ++i) ASSERT_EQ(pcm[i], 32767);
}

TEST_F(Render, RenderingAllocatesNothing) {
  Gf1Sample s = sine_sample(20);
  s.vibrato[1] = 40;
  s.vibrato[2] = 60;
  patch0(s);
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(30, {0x90, 60, 100}).ev(0, {0xE0, 0, 0x50}).ev(50, {0x80, 60, 0}).end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  std::vector<uint8_t> buf(5000);
  // The count starts after the song and the buffer exist, so only rendering and seeking are
  // measured. The restruck note, the bend and the vibrato bring in the voice updates that go
  // beyond plain mixing.
  const uint64_t before = alloc_hook::allocations();
  while (Patchsynth_PlaySome(song, buf.data(), static_cast<int32_t>(buf.size())) > 0) {
  }
  Patchsynth_Seek(song, 100);
  Patchsynth_PlaySome(song, buf.data(), static_cast<int32_t>(buf.size()));
  EXPECT_EQ(alloc_hook::allocations(), before);
}

TEST_F(Render, LoadingSurvivesEveryAllocationFailure) {
  Gf1Sample s = sine_sample(2);
  patch0(s);
  configure(true, 36, scratch.write("d.pat", gf1({s})), 40);
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(0, {0x99, 36, 100}).ev(30, {0x80, 60, 0}).end();
  const bytes midi = smf(0, 96, {t});
  bool loaded = false;
  // Each round makes a later allocation fail, until n lies beyond those that matter and both
  // instruments load. Before that a round gives either no song or one that must still render.
  for (uint64_t n = 1; !loaded; ++n) {
    SCOPED_TRACE(n);
    // The stream is created outside the hook, so that its own allocation is not among those made
    // to fail.
    SDL_RWops *rw = SDL_RWFromConstMem(midi.data(), static_cast<int>(midi.size()));
    SDL_AudioSpec spec{};
    spec.freq = 44100;
    spec.format = AUDIO_S16LSB;
    spec.channels = 2;
    spec.samples = 512;
    SynthSong *song = alloc_hook::failing_at(n, [&] { return Patchsynth_LoadSong(rw, &spec); });
    SDL_RWclose(rw);
    if (song == nullptr) continue;
    // This path does not go through load(), so the song is added to the fixture's list by hand.
    songs.push_back(song);
    // A failure past the song's own blocks leaves an instrument out, never the song in pieces.
    Patchsynth_Start(song);
    render(song);
    loaded = song->tone_banks[0]->instruments[0] != nullptr && song->drum_sets[0]->instruments[36] != nullptr;
  }
}

// Debian's freepats, configured the way its package does it.
class Freepats : public Render {
 protected:
  // A skip or a fatal failure in SetUp keeps the test body from running, so the tests below can
  // rely on a parsed configuration.
  void SetUp() override {
    Render::SetUp();
    const fs::path root = fs::path(TEST_DATA_DIR) / "freepats";
    if (testfiles::package_config(root.string(), "freepats.cfg").empty())
      GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
    patchsynth::add_to_pathlist((root / "usr/share/midi/freepats").c_str());
    ASSERT_EQ(patchsynth::parse_config_file(testfiles::package_config(root.string(), "freepats.cfg").c_str()), 0);
  }
};

TEST_F(Freepats, PatchesPlayAtThePitchOfTheirOwnData) {
  struct Case {
    int program, note;
  } cases[] = {{80, 57}, {80, 69}, {73, 69}, {73, 76}, {73, 86}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "program " << c.program << " note " << c.note);
    Track t;
    t.ev(0, {0xC0, static_cast<uint8_t>(c.program)}).ev(0, {0xB0, 10, 64});
    t.ev(0, {0x90, static_cast<uint8_t>(c.note), 100}).ev(96, {0x80, static_cast<uint8_t>(c.note), 0}).end();
    SynthSong *song = started(smf(0, 96, {t}));
    ASSERT_NE(song, nullptr);
    const PatchInstrument *ip = song->tone_banks[0]->instruments[c.program];
    ASSERT_NE(ip, nullptr);
    // The sample the note plays, and the period its own data repeats with.
    const int32_t f = freq_table[c.note];
    const PatchSample *sp = ip->sample_list;
    // The first sample whose range contains the note wins, both limits included; if none does, the
    // first sample of the instrument stands.
    for (int i = 0; i < ip->sample_count; ++i) {
      if (ip->sample_list[i].low_frequency <= f && f <= ip->sample_list[i].high_frequency) {
        sp = &ip->sample_list[i];
        break;
      }
    }
    std::vector<int16_t> data;
    // Loop points carry 12 fraction bits, so 8192 means sample 2. Each value is pushed twice
    // because period_of reads interleaved stereo, and the limit of 6000 entries means 3000 frames.
    for (int32_t i = sp->loop_start >> 12; i < (sp->loop_end >> 12) && data.size() < 6000; ++i) {
      data.push_back(sp->data[i]);
      data.push_back(sp->data[i]);
    }
    const double guess = sp->sample_rate * 1000.0 / sp->root_frequency;
    // The window is shortened by two periods and 4 frames to leave room for the largest lag: with
    // 3000 frames and a guess of 100, 2796 remain and reads end before 2920.
    const double data_hz = sp->sample_rate / period_of(data, 0, 0, data.size() / 2 - 2 * size_t(guess) - 4, guess);
    // The player scales by the ratio of the note to the stated root, so any mistuning of the data
    // carries over: data at 441 Hz with a root of 440000 should give 882 Hz for a note of 880000.
    const double want = data_hz * f / sp->root_frequency;
    const auto pcm = render(song);
    const double got = 44100.0 / period_of(pcm, 0, 8000, 8000, 44100.0 / want);
    EXPECT_NEAR(got, want, want * 0.005);
  }
}

TEST_F(Freepats, DrumsArePreResampledAndStartOnTime) {
  Track t;
  t.ev(0, {0xC0, 3})
      .ev(0, {0x90, 60, 100})  // program 3 has no patch: a silent first note
      .ev(96, {0x99, 38, 127})
      .ev(96, {0x89, 38, 0})
      .ev(0, {0x80, 60, 0})
      .end();
  SynthSong *song = started(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  const PatchInstrument *snare = song->drum_sets[0]->instruments[38];
  ASSERT_NE(snare, nullptr);
  // A rate of 0 marks a sample already converted to the output rate, which plays without further
  // resampling.
  EXPECT_EQ(snare->sample_list[0].sample_rate, 0);
  const auto pcm = render(song);
  const auto on = static_cast<size_t>(frames_at_tick(96, 44100, 500000, 96));
  for (size_t f = 0; f < on; ++f) ASSERT_EQ(pcm[2 * f], 0) << f;
  int loud = 0;
  // The sum is compared with 0 before it is added, so this counts frames that sound on either
  // side. At least 6 of the first 10 must, which leaves room for zero samples at the start of the
  // recording.
  for (size_t f = on; f < on + 10; ++f) loud += std::abs(pcm[2 * f]) + std::abs(pcm[2 * f + 1]) > 0;
  EXPECT_GT(loud, 5);
}

TEST(Converters, ExtremesAndFormats) {
  // The 16-bit converters drop 13 bits and the 8-bit ones 21, so 1 << 13 becomes 1 and -(1 << 21)
  // becomes -1. The two extremes exceed the output range even after the shift and must be clamped.
  const int32_t v[] = {INT32_MAX, INT32_MIN, 0, 1 << 13, -(1 << 21)};
  uint8_t out[16];
  s32tos16(out, v, 5);
  EXPECT_EQ(int16_t(out[0] | out[1] << 8), 32767);
  EXPECT_EQ(int16_t(out[2] | out[3] << 8), -32768);
  EXPECT_EQ(int16_t(out[6] | out[7] << 8), 1);
  // The x variants store the high byte first, so 32767 is written as 0x7F, 0xFF.
  s32tos16x(out, v, 1);
  EXPECT_EQ(out[0], 0x7F);
  EXPECT_EQ(out[1], 0xFF);
  // Unsigned output moves the zero point to the middle of the range: 0 becomes 0x8000, and the
  // lowest input becomes 0.
  s32tou16(out, v, 3);
  EXPECT_EQ(out[0] | out[1] << 8, 0xFFFF);
  EXPECT_EQ(out[2] | out[3] << 8, 0x0000);
  EXPECT_EQ(out[4] | out[5] << 8, 0x8000);
  s32tou16x(out, v + 2, 1);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x00);
  s32tos8(out, v, 5);
  EXPECT_EQ(int8_t(out[0]), 127);
  EXPECT_EQ(int8_t(out[1]), -128);
  EXPECT_EQ(int8_t(out[4]), -1);
  s32tou8(out, v, 3);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[2], 0x80);
}

}  // namespace
