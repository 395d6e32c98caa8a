// MOD files through the loader, the player and the mixer: the signature table, cell conversion, song timing
// counted in ticks, pitch measured by zero crossings, bad headers, and the MODs Debian's games ship.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "module_writer/mod.h"
#include "real_files.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using mod_writer::cell;

class Mod : public loader_test::LoaderTest {};

mod_writer::module song(std::vector<std::vector<cell>> patterns, std::vector<uint8_t> orders) {
  mod_writer::module m;
  m.patterns = std::move(patterns);
  m.orders = std::move(orders);
  mod_writer::sample s;
  s.name = "square";
  for (int i = 0; i < 32; ++i) s.data.push_back(i < 16 ? 100 : -100);
  s.repeat_start = 0;
  s.repeat_length = 16;
  m.samples.push_back(s);
  return m;
}

std::vector<cell> pattern_with(std::vector<std::pair<int, cell>> cells_at) {
  auto p = mod_writer::empty_pattern(4);
  for (auto &[at, c] : cells_at) p[static_cast<size_t>(at)] = c;
  return p;
}

cell note(uint16_t period = 428, uint8_t effect = 0, uint8_t parameter = 0) { return {period, 1, effect, parameter}; }
cell fx(uint8_t effect, uint8_t parameter) { return {0, 0, effect, parameter}; }

struct timing_case {
  const char *name;
  std::vector<std::vector<cell>> patterns;
  std::vector<uint8_t> orders;
  int last_tick;  // the tick whose row advance ends the song
};

TEST_F(Mod, SongsLastTheirRowsTimesTheirSpeeds) {
  const int row = 4;  // cells per row
  timing_case cases[] = {
      {"plain", {pattern_with({{0, note()}})}, {0}, 64 * 6 + 1},
      {"speed 3 from row 0", {pattern_with({{0, note(428, 0xF, 3)}})}, {0}, 64 * 3 + 1},
      {"break on row 15", {pattern_with({{15 * row, fx(0xD, 0)}})}, {0, 0}, 2 * 16 * 6 + 1},
      {"break to row 0x12", {pattern_with({{0, fx(0xD, 0x12)}})}, {0, 0}, (1 + 64 - 12) * 6 + 1},
      {"pattern delay 2", {pattern_with({{0, fx(0xE, 0xE2)}})}, {0}, (64 + 2) * 6 + 1},
      {"loop twice", {pattern_with({{0, fx(0xE, 0x60)}, {3 * row, fx(0xE, 0x62)}})}, {0}, (64 + 8) * 6 + 1},
      {"backward jump moves on",
       {mod_writer::empty_pattern(4), pattern_with({{63 * row, fx(0xB, 0)}})},
       {0, 1},
       128 * 6 + 1},
      {"jump to its own position moves on", {pattern_with({{63 * row, fx(0xB, 0)}})}, {0}, 64 * 6 + 1},
      {"break on the last position ends", {pattern_with({{10 * row, fx(0xD, 5)}})}, {0}, 11 * 6 + 1},
      {"jump forward", {pattern_with({{0, fx(0xB, 2)}}), mod_writer::empty_pattern(4)}, {0, 1, 1}, 65 * 6 + 1},
  };
  for (auto &c : cases) {
    ASSERT_NE(load(mod_writer::write(song(c.patterns, c.orders))), nullptr) << c.name;
    EXPECT_EQ(ticks_to_end(), c.last_tick) << c.name;
  }
}

TEST_F(Mod, TicksLastTheirFramesAndTempoWaitsForASample) {
  // F40: tempo 64 on row 0 (MOD speeds stop below 33), so each tick is 44100 x 125 / (64 x 50) = 1722 frames,
  // from the first tick on.
  using loader_test::song_ticks;
  Tambour_RegisterPlayer(loader_test::counting_tick);
  song_ticks = 0;
  ASSERT_NE(load(mod_writer::write(song({pattern_with({{0, note(428, 0xF, 0x40)}})}, {0}))), nullptr);
  start_once();
  std::vector<int16_t> pcm(2 * 3445);
  VC_WriteBytes(pcm.data(), 4);
  EXPECT_EQ(md_bpm, 64);
  VC_WriteBytes(pcm.data(), (1722 - 1) * 4);
  EXPECT_EQ(song_ticks, 1);
  VC_WriteBytes(pcm.data(), 4);
  EXPECT_EQ(song_ticks, 2);

  // Without any note, no voice has a sample: the tempo command leaves the mixer's tick alone.
  md_bpm = 125;
  ASSERT_NE(load(mod_writer::write(song({pattern_with({{0, fx(0xF, 0x40)}})}, {0}))), nullptr);
  start_once();
  song_ticks = 0;
  VC_WriteBytes(pcm.data(), 882 * 4);
  EXPECT_EQ(md_bpm, 125);
  EXPECT_EQ(song_ticks, 1);
}

// Zero crossings of the output over one second of a looped one-cycle sample give its playing rate.
double measured_rate(uint32_t cycle_frames) {
  std::vector<int16_t> pcm(2 * 44100);
  VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
  int crossings = 0;
  for (size_t f = 1; f < 44100; ++f) {
    int a = pcm[2 * (f - 1)] + pcm[2 * (f - 1) + 1], b = pcm[2 * f] + pcm[2 * f + 1];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings / 2.0 * cycle_frames;
}

TEST_F(Mod, NotesPlayAtTheirAmigaRates) {
  // The model's periods are four times ProTracker's: C-2 (428) is 1712, 14317456 / 1712 = 8363 Hz at finetune 0;
  // finetune 1 plays at 8413 Hz, the period 14317456 / 8413 truncated.
  struct {
    uint16_t period;
    uint8_t finetune;
    uint32_t model_period;
  } cases[] = {{428, 0, 1712}, {214, 0, 856}, {856, 0, 3424}, {428, 1, 14317456u / 8413}};
  for (auto &c : cases) {
    auto m = song({pattern_with({{0, note(c.period)}})}, {0});
    m.samples[0].finetune = c.finetune;
    ASSERT_NE(load(mod_writer::write(m)), nullptr);
    start_once();
    double want = 14317456.0 / c.model_period;
    EXPECT_NEAR(measured_rate(32), want, want * 0.01) << c.period << " finetune " << int{c.finetune};
  }
}

TEST_F(Mod, SignaturesGiveChannelsAndRefuseTheRest) {
  struct {
    const char *signature;
    int channels;  // 0: refused
    int want_errno;
  } cases[] = {{"M.K.", 4, 0},  {"M!K!", 4, 0}, {"FLT4", 4, 0}, {"FLT8", 8, 0}, {"EXO4", 4, 0},  {"FLT6", 0, 11},
               {"EXO3", 0, 11}, {"OKTA", 8, 0}, {"CD81", 8, 0}, {"6CHN", 6, 0}, {"12CH", 12, 0}, {"32CN", 32, 0},
               {"0CHN", 0, 9},  {"00CH", 0, 9}, {"65CH", 0, 9}, {"99CN", 0, 9}, {"ABCD", 0, 11}};
  for (auto &c : cases) {
    auto m = song({mod_writer::empty_pattern(c.channels == 0 ? 4 : c.channels)}, {0});
    m.signature = c.signature;
    m.channels = c.channels;
    Tambour_errno = 0;
    Tambour_Module *got = load(mod_writer::write(m));
    if (c.channels == 0) {
      EXPECT_EQ(got, nullptr) << c.signature;
      EXPECT_EQ(Tambour_errno, c.want_errno) << c.signature;
    } else {
      ASSERT_NE(got, nullptr) << c.signature;
      EXPECT_EQ(got->channel_count, c.channels) << c.signature;
    }
  }
}

TEST_F(Mod, CellsBecomeTheirOpcodes) {
  auto m = song({pattern_with({{0, {0, 1, 0, 0}},  // instrument alone: set its volume
                               {1, {428, 1, 0xA, 0x34}},  // slide up wins
                               {2, {428, 1, 0xC, 0x50}},  // volume limited to 64
                               {3, {0, 0, 0xD, 0x12}},  // decimal break
                               {4, {0, 0, 1, 5}},  // portamento up, then a repeat of it
                               {8, {0, 0, 1, 0}},
                               {5, {0, 0, 4, 3}},  // vibrato, then an isolated 100
                               {9, {0, 0, 1, 0}}})},
                {0});
  m.samples[0].volume = 40;
  Tambour_Module *got = load(mod_writer::write(m));
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->format_description, "Protracker");
  EXPECT_EQ(got->flags & MODULE_PANNING, 0);
  EXPECT_EQ(got->channel_panning[1], 192);
  auto row_bytes = [&](int channel, int row) {
    uint8_t *group = UniFindRow(got->tracks[got->patterns[channel]], static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    if (group == nullptr) return out;
    out.assign(group + 1, group + (*group & 0x1F));
    return out;
  };
  EXPECT_EQ(row_bytes(0, 0), (std::vector<uint8_t>{OP_PT_C, 40}));
  EXPECT_EQ(row_bytes(1, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_A, 0x30}));
  EXPECT_EQ(row_bytes(2, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_C, 0x40}));
  EXPECT_EQ(row_bytes(3, 0), (std::vector<uint8_t>{OP_PT_D, 12}));
  EXPECT_EQ(row_bytes(0, 1), (std::vector<uint8_t>{OP_PT_1, 5}));
  EXPECT_EQ(row_bytes(0, 2), (std::vector<uint8_t>{OP_PT_1, 0}));
  EXPECT_EQ(row_bytes(1, 1), (std::vector<uint8_t>{OP_PT_4, 3}));
  EXPECT_EQ(row_bytes(1, 2), (std::vector<uint8_t>{}));
  EXPECT_EQ(got->samples[0].length, 32u);
  EXPECT_EQ(got->samples[0].loop_end, 32u);
  EXPECT_NE(got->samples[0].flags & SAMPLE_LOOP, 0);
}

TEST_F(Mod, LongSongsAreCutAndOrdersBeyondTheLengthAreCounted) {
  auto m = song({mod_writer::empty_pattern(4), mod_writer::empty_pattern(4), mod_writer::empty_pattern(4)}, {0, 1});
  m.song_length = 200;
  m.orders.resize(128, 0);
  m.orders[1] = 1;
  Tambour_Module *got = load(mod_writer::write(m));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->position_count, 128);

  m.song_length = 1;
  m.orders[5] = 2;
  got = load(mod_writer::write(m), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->position_count, 6);
  EXPECT_EQ(got->pattern_count, 3);
  got = load(mod_writer::write(m), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->position_count, 1);
}

TEST_F(Mod, TruncatedHeadersFailAndNoCutOverruns) {
  auto bytes = mod_writer::write(song({pattern_with({{0, note()}})}, {0}));
  for (size_t n = 1; n < bytes.size(); n += (n < 1100 ? 1 : 97)) {
    Tambour_errno = 0;
    Tambour_Module *got = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    if (n < 1084) {
      EXPECT_EQ(got, nullptr) << n;
      EXPECT_TRUE(Tambour_errno == 9 || Tambour_errno == 11) << n << " " << Tambour_errno;
    }
  }
}

TEST_F(Mod, DebianModulesLoadAndPlayTheSameEveryTime) {
  auto files = testfiles::files_under(TEST_DATA_DIR "/tecnoballz-data/usr/share/games/tecnoballz/musics", ".mod");
  if (files.empty()) GTEST_SKIP() << "tecnoballz-data is not unpacked";
  for (const std::string &path : files) {
    auto bytes = testfiles::read_file(path);
    ASSERT_GT(bytes.size(), 1084u) << path;
    // One of them is an XM file under a .mod name (the XM reader takes it); only 31-instrument MODs here.
    if (bytes[1080] < 0x20) continue;
    Tambour_Module *got = load(bytes);
    ASSERT_NE(got, nullptr) << path << ": " << Tambour_strerror(Tambour_errno);
    // What the file says: song length, orders and sample lengths in words.
    ASSERT_EQ(got->position_count, std::min<int>(bytes[950], 128)) << path;
    for (int i = 0; i < got->position_count; ++i) EXPECT_EQ(got->positions[i], bytes[952 + i]) << path;
    for (int s = 0; s < 31; ++s)
      EXPECT_EQ(got->samples[s].length, 2u * (bytes[42 + 30 * s] << 8 | bytes[43 + 30 * s])) << path << " " << s;
    uint64_t sums[2] = {0, 0};
    for (uint64_t &sum : sums) {
      // A fresh load and a fresh output stream each time: the mixer's tick phase starts again with it.
      Tambour_DisableOutput();
      ASSERT_NE(load(bytes), nullptr);
      start_once();
      std::vector<int16_t> pcm(2 * 4096);
      size_t frames = 0;
      while (Player_Active() && frames < 44100u * 600) {
        VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
        for (int16_t v : pcm) sum = sum * 31 + static_cast<uint16_t>(v);
        frames += 4096;
      }
      EXPECT_LT(frames, 44100u * 600) << path << " never ends";
      EXPECT_GT(frames, 44100u) << path;
    }
    EXPECT_EQ(sums[0], sums[1]) << path;
  }
}

}  // namespace
