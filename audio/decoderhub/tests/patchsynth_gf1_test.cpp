// GF1 patches: sample conversions, gain, padding, loop clamping, automatic envelope stripping, the
// pre-resampling of fixed-note samples, refused patches, bank fall-back, and Debian's freepats set.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "patchsynth/patchsynth_internal.h"
#include "support/midi_writers.h"

using namespace midiw;
namespace fs = std::filesystem;

namespace {

// Fixture for loading single patch images. A patch is converted for the rate and control period of
// a song, so SetUp loads a one-note song first, and instruments made through patch() are freed in
// TearDown.
class Gf1 : public Synth {
 protected:
  void SetUp() override {
    Synth::SetUp();
    Track t;
    t.ev(0, {0x90, 60, 100}).end();
    song = load(smf(0, 96, {t}));
    ASSERT_NE(song, nullptr);
  }
  // Loads a patch image; the instrument is freed with the fixture.
  PatchInstrument *patch(const bytes &file, int note = -1, int amp = -1, int strip_loop = -1, int strip_env = -1,
                         int strip_tail = -1) {
    held.push_back(file);
    SDL_RWops *rw = SDL_RWFromConstMem(held.back().data(), static_cast<int>(held.back().size()));
    // amp comes before note in this call, the reverse of the helper's own parameters. A value of
    // -1 leaves a setting to the loader, which the tests of automatic gain and stripping rely on.
    PatchInstrument *ip = patchsynth::load_patch_from_stream(song, rw, -1, amp, note, strip_loop, strip_env,
                                                             strip_tail);
    SDL_RWclose(rw);
    if (ip != nullptr) loaded.push_back(ip);
    return ip;
  }
  void TearDown() override {
    for (PatchInstrument *ip : loaded) patchsynth::free_instrument(ip);
    Synth::TearDown();
  }
  static std::vector<int16_t> data_of(const PatchSample &s) {
    // data_length carries 12 fraction bits, so the shift gives the number of frames, without the
    // padding behind them.
    return std::vector<int16_t>(s.data, s.data + (s.data_length >> 12));
  }
  SynthSong *song = nullptr;
  std::vector<PatchInstrument *> loaded;
};

// Eight-bit values move to the high byte, so signed 0xFF, which is -1, becomes -256. Unsigned data
// has its top bit flipped: the 16-bit pattern 0x7FFF, written here as 32767, turns into 0xFFFF, or
// -1.
TEST_F(Gf1, SampleConversions) {
  struct Case {
    const char *what;
    bytes data;
    uint8_t modes;
    std::vector<int16_t> want;
  } cases[] = {
      {"8-bit unsigned", {0x80, 0xFF, 0x00}, PATCH_UNSIGNED, {0, 0x7F00, -32768}},
      {"8-bit signed", {0x00, 0x7F, 0xFF}, 0, {0, 0x7F00, -256}},
      {"16-bit unsigned", pcm16({-32768, 0, 32767}), PATCH_16BIT | PATCH_UNSIGNED, {0, -32768, -1}},
      {"16-bit signed", pcm16({1, -2, 3}), PATCH_16BIT, {1, -2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Gf1Sample s;
    s.data = c.data;
    s.modes = c.modes;
    PatchInstrument *ip = patch(gf1({s}), -1, 100);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(data_of(ip->sample_list[0]), c.want);
    // Interpolation may read past the end: padding repeats the last sample.
    for (int i = 0; i < patchsynth::kSamplePadding; ++i)
      EXPECT_EQ(ip->sample_list[0].data[c.want.size() + i], c.want.back());
  }
}

TEST_F(Gf1, ReversedSampleTurnsAndLoops) {
  Gf1Sample s;
  s.data = pcm16({1, 2, 3, 4});
  s.modes = PATCH_16BIT | PATCH_REVERSE;
  s.loop_start = 0;
  // Loop points in the file are byte offsets, so 8 is the end of the four 16-bit frames. A loop
  // over all the data covers the same range once the sample is turned round.
  s.loop_end = 8;
  PatchInstrument *ip = patch(gf1({s}), -1, 100, -1, 0);
  ASSERT_NE(ip, nullptr);
  const PatchSample &p = ip->sample_list[0];
  EXPECT_EQ(data_of(p), (std::vector<int16_t>{4, 3, 2, 1}));
  EXPECT_EQ(p.loop_start, 0);
  EXPECT_EQ(p.loop_end, 4 << 12);
  EXPECT_TRUE(p.mode_flags & PATCH_LOOPING);
  // The data itself has been reversed, so the flag has to go and an ordinary forward loop takes
  // its place.
  EXPECT_FALSE(p.mode_flags & PATCH_REVERSE);
}

TEST_F(Gf1, Gain) {
  Gf1Sample s;
  s.data = pcm16({0, 16384, -8000});
  // A given amp is a percentage, so 150 is a gain of 1.5 whatever the data holds.
  EXPECT_FLOAT_EQ(patch(gf1({s}), -1, 150)->sample_list[0].gain, 1.5f);
  // Without an amp the gain comes from the largest magnitude: 32768 / 16384 = 2.
  EXPECT_FLOAT_EQ(patch(gf1({s}))->sample_list[0].gain, 2.0f);
  // The magnitude of -32768 does not fit in 16 bits, so this checks that the peak is taken as
  // 32768 and gives a gain of 1.
  s.data = pcm16({0, 0, -32768});
  EXPECT_FLOAT_EQ(patch(gf1({s}))->sample_list[0].gain, 1.0f);
}

// Byte offsets 2 and 6 are frames 1 and 3. The low half of the fraction byte 0x84 adds 4/16 of a
// frame to the start, 0x400, and the high half adds 8/16 to the end, 0x800. Where the end does not
// lie beyond the start, as with 6 and 4 or with both points clamped to frame 4, the loop flag is
// dropped.
TEST_F(Gf1, LoopsAreClampedIntoTheData) {
  struct Case {
    uint32_t start, end;
    uint8_t fractions;
    bool looping;
    int32_t want_start, want_end;
  } cases[] = {
      {2, 6, 0x84, true, (1 << 12) | 0x400, (3 << 12) | 0x800},
      {2, 100, 0, true, 1 << 12, 4 << 12},
      {6, 4, 0, false, 3 << 12, 2 << 12},
      {200, 300, 0, false, 4 << 12, 4 << 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    Gf1Sample s;
    s.data = pcm16({1, 2, 3, 4});
    s.modes = PATCH_16BIT | PATCH_LOOPING;
    s.loop_start = c.start;
    s.loop_end = c.end;
    s.fractions = c.fractions;
    // Both strip settings are 0, meaning keep, so a missing loop flag in the result comes from the
    // clamping and not from stripping.
    PatchInstrument *ip = patch(gf1({s}), -1, 100, 0, 0);
    ASSERT_NE(ip, nullptr);
    const PatchSample &p = ip->sample_list[0];
    EXPECT_EQ(static_cast<bool>(p.mode_flags & PATCH_LOOPING), c.looping);
    EXPECT_EQ(p.loop_start, c.want_start);
    EXPECT_EQ(p.loop_end, c.want_end);
    EXPECT_LE(p.loop_end, p.data_length);
  }
}

// Looping samples gain the sustain flag even though the file does not set it. An envelope needs
// sustain to survive, which is why the ping-pong row loses its envelope and the row without a loop
// loses both.
TEST_F(Gf1, AutomaticEnvelopeChoice) {
  struct Case {
    const char *what;
    uint8_t modes;
    uint8_t rate0, level5;
    uint8_t want;
  } cases[] = {
      {"no loop: sustain and envelope go", PATCH_16BIT | PATCH_SUSTAIN | PATCH_ENVELOPE, 20, 0, PATCH_16BIT},
      {"loop keeps a real envelope", PATCH_16BIT | PATCH_LOOPING | PATCH_ENVELOPE, 20, 0,
       PATCH_16BIT | PATCH_LOOPING | PATCH_SUSTAIN | PATCH_ENVELOPE},
      {"rates all 63", PATCH_16BIT | PATCH_LOOPING | PATCH_ENVELOPE, 63, 0,
       PATCH_16BIT | PATCH_LOOPING | PATCH_SUSTAIN},
      {"last level above 99", PATCH_16BIT | PATCH_LOOPING | PATCH_ENVELOPE, 20, 100,
       PATCH_16BIT | PATCH_LOOPING | PATCH_SUSTAIN},
      {"ping-pong without sustain", PATCH_16BIT | PATCH_PINGPONG | PATCH_ENVELOPE, 20, 0, PATCH_16BIT | PATCH_PINGPONG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Gf1Sample s;
    s.data = pcm16({1, 2, 3, 4, 5, 6, 7, 8});
    s.modes = c.modes;
    s.loop_start = 2;
    s.loop_end = 12;
    s.rates[0] = c.rate0;
    s.levels[5] = c.level5;
    PatchInstrument *ip = patch(gf1({s}), -1, 100);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->sample_list[0].mode_flags, c.want);
  }
}

TEST_F(Gf1, UnitConversions) {
  Gf1Sample s;
  s.data = pcm16({1, 2, 3, 4});
  // The low six bits are the mantissa 10 and the top two bits choose the shift, here 6, which
  // makes 640.
  s.rates[0] = 0x40 | 10;  // 10 << 6
  s.levels[0] = 200;
  s.tremolo[0] = 10;
  s.tremolo[1] = 20;
  s.tremolo[2] = 30;
  s.vibrato[0] = 5;
  s.vibrato[1] = 40;
  s.vibrato[2] = 50;
  s.balance = 3;
  PatchInstrument *ip = patch(gf1({s}), -1, 100);
  ASSERT_NE(ip, nullptr);
  const PatchSample &p = ip->sample_list[0];
  const int cp = song->control_period, rate = song->rate;
  // The expected values repeat the integer steps in order, because each division drops its
  // remainder. At 44100 Hz with 44 frames a period this is 640 x 44 << 10 = 28,835,840.
  EXPECT_EQ(p.envelope_rates[0], ((((10 << 6) * 44100) / rate) * cp) << 10);
  EXPECT_EQ(p.envelope_levels[0], 200 << 22);
  EXPECT_EQ(p.tremolo_sweep_step, ((cp * 38) << 16) / (10 * rate));
  EXPECT_EQ(p.tremolo_phase_step, ((cp << 10) * 20 << 5) / (rate * 38));
  EXPECT_EQ(p.tremolo_depth, 30);
  // At 44100 Hz this is 1,675,800 / 2560, cut to 654, and the sweep step below is worked out from
  // the cut value.
  EXPECT_EQ(p.vibrato_period, (rate * 38) / (40 * 64));
  EXPECT_EQ(p.vibrato_sweep_step,
            static_cast<int32_t>(static_cast<float>(p.vibrato_period * 38.0 * 65536.0) / (5.0 * rate)));
  // Balance 3 becomes 3 x 8 + 4 = 28.
  EXPECT_EQ(p.pan, 28);
  EXPECT_EQ(p.low_velocity, 0);
  EXPECT_EQ(p.high_velocity, 127);
}

TEST_F(Gf1, RefusedPatches) {
  Gf1Sample good;
  good.data = pcm16({1, 2, 3, 4});
  // Builds an image from the good sample with one change applied, so that each refusal can be put
  // down to that change.
  auto with = [&](auto change) {
    Gf1Sample s = good;
    change(s);
    return gf1({s});
  };
  bytes two_instruments = gf1({good});
  // The counts, the signature and the length are changed in the finished bytes.
  two_instruments[82] = 2;
  bytes two_layers = gf1({good});
  two_layers[151] = 2;
  bytes bad_magic = gf1({good});
  bad_magic[12] = 'X';
  bytes short_file = gf1({good});
  short_file.resize(short_file.size() - 1);
  struct Case {
    const char *what;
    bytes file;
  } cases[] = {
      {"sample count 0", gf1({good}, "GF1PATCH110", 0)},
      {"sample count 128", gf1({good}, "GF1PATCH110", 128)},
      {"rate 0", with([](Gf1Sample &s) { s.rate = 0; })},
      {"root 0", with([](Gf1Sample &s) { s.root = 0; })},
      {"data size beyond the file", with([](Gf1Sample &s) { s.size_override = 0x7FFFFFF0; })},
      {"two instruments", two_instruments},
      {"two layers", two_layers},
      {"magic", bad_magic},
      {"short data", short_file},
      {"short header", bytes(200, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(patch(c.file), nullptr);
  }
  // Images from the same builder are accepted with the older signature and with three samples, so
  // the refusals above do not come from the builder.
  EXPECT_NE(patch(gf1({good}, "GF1PATCH100")), nullptr);
  EXPECT_NE(patch(gf1({good, good, good})), nullptr);
}

TEST_F(Gf1, LongDataIsCutToWhatPositionsHold) {
  Gf1Sample s;
  // Positions are 32-bit with 12 fraction bits and so stay below 524,288 frames, which 600,000
  // would exceed.
  s.data.assign(600000, 0x40);  // 8-bit: 600,000 samples
  s.modes = 0;
  PatchInstrument *ip = patch(gf1({s, s}), -1, 100);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(ip->sample_count, 2);
  // Checking the second sample also shows that the reader skips the unused rest of the first;
  // otherwise it would look for the next header in the middle of the data.
  EXPECT_EQ(ip->sample_list[1].data_length, patchsynth::kMaxSampleFrames << 12);
  EXPECT_EQ(ip->sample_list[1].data[patchsynth::kMaxSampleFrames - 1], 0x4000);
}

TEST_F(Gf1, FixedNoteSamplesArePreResampled) {
  Gf1Sample s;
  std::vector<int16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<int16_t>(i * 30);
  s.data = pcm16(ramp);
  s.rate = 22050;
  s.root = static_cast<uint32_t>(freq_table[60]);
  // The fixed note equals the root, so the two rates alone set the ratio.
  PatchInstrument *ip = patch(gf1({s}), 60, 100, 1, 1);
  ASSERT_NE(ip, nullptr);
  const PatchSample &p = ip->sample_list[0];
  // A rate of 0 marks data already converted to the output rate.
  EXPECT_EQ(p.sample_rate, 0);
  // Half the recording rate: played one sample a frame, the data halves.
  const double a = 22050.0 * freq_table[60] / (static_cast<double>(freq_table[60]) * 44100);
  // a is 22050 / 44100 = 0.5 here, so 4,096,000 / 0.5 = 8,192,000, which is 2000 frames.
  EXPECT_EQ(p.data_length, static_cast<int32_t>((1000 << 12) / a));
  const int n = p.data_length >> 12;
  EXPECT_EQ(p.data[0], 0);
  EXPECT_NEAR(p.data[n - 1], ramp[999], 30);
  // Output frame i stands for recorded frame i x 999 / 1999, so the middle, frame 1000, should be
  // near 14992. The tolerance is about one step of the ramp.
  EXPECT_NEAR(p.data[n / 2], 30 * (n / 2) * (999.0 / (n - 1)), 31);
  // Too short to resample: kept as it is.
  s.data = pcm16({5, 6});
  s.rate = 44100;
  s.root = static_cast<uint32_t>(freq_table[60]);
  PatchInstrument *tiny = patch(gf1({s}), 60, 100, 1, 1);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->sample_list[0].sample_rate, 44100);
}

class Banks : public Synth {};

TEST_F(Banks, MissingProgramFallsBackToBankZero) {
  Gf1Sample s;
  s.data = pcm16({1, 2, 3, 4});
  configure(false, 10, scratch.write("tone.pat", gf1({s})));
  // Bank 5 is given program 11 but not 10, so the bank exists while the program the song asks for
  // is missing from it.
  ASSERT_EQ(patchsynth::parse_config_file(scratch.write_text("b.cfg", "bank 5\n11 nothing-here\n").c_str()), 0);
  Track t;
  t.ev(0, {0xB0, 0, 5}).ev(0, {0xC0, 10}).ev(0, {0x90, 60, 100}).end();
  SynthSong *song = load(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  // The entry in bank 5 stays empty; the instrument is loaded into bank 0 and not copied across.
  EXPECT_EQ(song->tone_banks[5]->instruments[10], nullptr);
  EXPECT_NE(song->tone_banks[0]->instruments[10], nullptr);
}

TEST_F(Banks, PatSuffixAndDrumDefaults) {
  Gf1Sample s;
  s.data = pcm16({100, 200, 300, 400, 500, 600});
  s.modes = PATCH_16BIT | PATCH_LOOPING | PATCH_ENVELOPE;
  s.loop_end = 12;
  s.rates[0] = 20;
  const fs::path file = scratch.write("kick.pat", gf1({s}));
  // The configured name lacks the suffix, so the file is found only if the loader tries ".pat" as
  // well.
  configure(true, 36, file.parent_path() / "kick");
  Track t;
  t.ev(0, {0x99, 36, 100}).end();
  SynthSong *song = load(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  const PatchInstrument *ip = song->drum_sets[0]->instruments[36];
  ASSERT_NE(ip, nullptr);
  const PatchSample &p = ip->sample_list[0];
  EXPECT_EQ(p.fixed_note, 36);
  // The file has a loop and an envelope with a rate of 20, which a melodic sample would keep. For
  // a drum they are stripped, the note is fixed to the drum's own key, and the sample can be
  // converted in advance.
  EXPECT_EQ(p.mode_flags & (PATCH_LOOPING | PATCH_SUSTAIN | PATCH_ENVELOPE), 0);
  EXPECT_EQ(p.sample_rate, 0);
}

TEST_F(Banks, DefaultInstrumentPlaysWhereNoProgramIsSet) {
  Gf1Sample s = sine_sample(10);
  const fs::path file = scratch.write("default.pat", gf1({s}));
  std::snprintf(patchsynth::default_instrument_name, sizeof patchsynth::default_instrument_name, "%s", file.c_str());
  Track t;
  t.ev(0, {0x90, 69, 100}).ev(100, {0x80, 69, 0}).end();
  SynthSong *song = load(smf(0, 96, {t}));
  // Cleared before the first assertion, so a failed load cannot leave this global set for later
  // tests.
  patchsynth::default_instrument_name[0] = '\0';
  ASSERT_NE(song, nullptr);
  ASSERT_NE(song->default_instrument, nullptr);
  // -1 stands for the default instrument in place of a program number.
  EXPECT_EQ(song->default_program, -1);
  Patchsynth_Start(song);
  int16_t peak = 0;
  for (int16_t v : render(song)) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
  EXPECT_GT(peak, 1000);
}

TEST(Freepats, EveryPatchLoads) {
  const fs::path root = fs::path(TEST_DATA_DIR) / "freepats/usr/share/midi/freepats";
  if (!fs::is_directory(root)) GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
  ASSERT_EQ(Patchsynth_Init_NoConfig(), 0);
  SynthSong song{};
  song.rate = 44100;
  song.control_period = 44;
  int count = 0;
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".pat") continue;
    SCOPED_TRACE(e.path().string());
    const bool drum = e.path().parent_path().filename() == "Drum_000";
    // Drum files start with a three-digit key number, which becomes the fixed note.
    const int note = drum ? std::stoi(e.path().filename().string().substr(0, 3)) : -1;
    PatchInstrument *ip = patchsynth::load_patch_instrument(&song, e.path().c_str(), -1, -1, note, drum ? 1 : -1,
                                                            drum ? 1 : -1, -1);
    ASSERT_NE(ip, nullptr);
    for (int i = 0; i < ip->sample_count; ++i) {
      const PatchSample &p = ip->sample_list[i];
      EXPECT_GT(p.data_length, 0);
      EXPECT_LE(p.loop_end, p.data_length);
      // Drums play pre-resampled, unless that would hold more than positions reach.
      if (drum && p.sample_rate != 0) {
        // Dividing by the playing ratio gives the length the converted sample would have had; 4096
        // is one frame in units of 12 fraction bits.
        EXPECT_GT(p.data_length * (p.root_frequency * 44100.0) / (p.sample_rate * double(freq_table[note])),
                  double(patchsynth::kMaxSampleFrames) * 4096);
      }
    }
    patchsynth::free_instrument(ip);
    ++count;
  }
  // The exact count keeps the test from passing on an empty or partly unpacked directory.
  EXPECT_EQ(count, 128);
  Patchsynth_Exit();
}

}  // namespace
