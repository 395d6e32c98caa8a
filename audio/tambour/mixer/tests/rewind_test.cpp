// A rewind replays the song: after Player_SetPosition(0), at the song's end or in its middle, every mixer
// mode gives the bytes of its first decode again, over made MODs whose notes, slides and pans start ramps,
// interpolation and crossfades, and over Debian's satisfy.xm.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "module_writer.h"
#include "module_writer/mod.h"
#include "real_files.h"
#include "tambour.h"

namespace {

constexpr uint16_t kBase = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;

// The mixer modes the interface allows, each mixer and each output form among them.
const struct Mode {
  const char *name;
  uint16_t mode;
  uint8_t reverb;
} kModes[] = {
    {"plain", kBase, 0},
    {"interpolating", kBase | MODE_INTERPOLATE, 0},
    {"high quality", kBase | MODE_HIGH_QUALITY, 0},
    {"float", kBase | MODE_FLOAT, 0},
    {"float, interpolating", kBase | MODE_FLOAT | MODE_INTERPOLATE, 0},
    {"float, high quality", kBase | MODE_FLOAT | MODE_HIGH_QUALITY, 0},
    {"mono, interpolating", MODE_SOFT_MUSIC | MODE_16BIT | MODE_INTERPOLATE, 0},
    {"8-bit, high quality", MODE_SOFT_MUSIC | MODE_STEREO | MODE_HIGH_QUALITY, 0},
    {"interpolating, surround, noise reduction, reverb",
     kBase | MODE_INTERPOLATE | MODE_SURROUND | MODE_NOISE_REDUCTION | MODE_REVERSE_STEREO, 6},
    {"high quality, surround, noise reduction, reverb",
     kBase | MODE_HIGH_QUALITY | MODE_SURROUND | MODE_NOISE_REDUCTION, 6},
};

// One channel striking a looped square wave every four rows, over two orders.
std::vector<uint8_t> notes_every_four_rows() {
  mod_writer::module m;
  m.orders = {0, 0};
  m.patterns = {mod_writer::empty_pattern(4)};
  const uint16_t periods[] = {428, 381, 339, 320};
  for (int row = 0; row < 64; row += 4) m.patterns[0][static_cast<size_t>(row * 4)] = {periods[row / 4 % 4], 1};
  mod_writer::sample square;
  for (int i = 0; i < 32; ++i) square.data.push_back(static_cast<int8_t>(i % 2 == 0 ? 0 : (i / 2) % 2 ? -64 : 64));
  square.repeat_length = 16;
  m.samples = {square};
  return mod_writer::write(m);
}

// Four channels whose volume slides, pans, sample offsets, cuts and slides to notes change gains and steps
// from tick to tick; a saw that ends by itself beside the looped square.
std::vector<uint8_t> slides_and_pans() {
  mod_writer::module m;
  m.orders = {0, 1, 0};
  m.patterns = {mod_writer::empty_pattern(4), mod_writer::empty_pattern(4)};
  for (size_t p = 0; p < 2; ++p) {
    auto &cells = m.patterns[p];
    for (int row = 0; row < 64; row += 8) {
      const size_t at = static_cast<size_t>(row * 4);
      cells[at] = {static_cast<uint16_t>(p == 0 ? 428 : 254), 1, 0xA, 0x0F};
      cells[at + 1] = {static_cast<uint16_t>(320 + 8 * row), 2, 0x8, static_cast<uint8_t>(row % 16 == 0 ? 0x00 : 0xFF)};
      cells[at + 2] = {508, 2, 0x9, static_cast<uint8_t>(row)};
      cells[at + 3] = {static_cast<uint16_t>(row % 16 == 0 ? 214 : 0), 1, 0x3, 0x20};
      cells[at + 4 * 3] = {0, 0, 0xA, 0xF0};
      cells[at + 4 * 5 + 2] = {0, 0, 0xE, 0xC2};
      cells[at + 4 * 4 + 1] = {0, 0, 0x8, 0x80};
      cells[at + 4 * 4 + 3] = {240, 0, 0x3, 0x10};
    }
  }
  mod_writer::sample square;
  for (int i = 0; i < 64; ++i) square.data.push_back(static_cast<int8_t>((i / 8) % 2 ? -90 : 90));
  square.repeat_length = 32;
  mod_writer::sample saw;
  for (int i = 0; i < 2000; ++i) saw.data.push_back(static_cast<int8_t>((i * 5) % 240 - 120));
  m.samples = {square, saw};
  return mod_writer::write(m);
}

class Rewind : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void TearDown() override {
    Player_Free(module);
    module = nullptr;
    Tambour_Exit();
    md_mode = kBase;
    md_reverb = 0;
  }
  // Starts the song as decoderhub does: loaded, started, then sent to its first position.
  void start(const Mode &mode, const std::vector<uint8_t> &image) {
    md_mode = mode.mode;
    md_reverb = mode.reverb;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
    module = Player_LoadMem(image.data(), static_cast<int>(image.size()), 64, 0);
    ASSERT_NE(module, nullptr) << Tambour_strerror(Tambour_errno);
    module->wrap_at_end = 0;
    module->allow_backward_jumps = 0;
    Player_Start(module);
    Player_SetPosition(0);
  }
  // The song in reads of 4096 bytes until it ends, or `most` bytes.
  static std::vector<uint8_t> play(size_t most = 200u << 20) {
    std::vector<uint8_t> out, piece(4096);
    while (Player_Active() && out.size() < most) {
      const uint32_t got = VC_WriteBytes(piece.data(), static_cast<uint32_t>(piece.size()));
      out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
    return out;
  }
  static size_t first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
  }
  // Every mode: the first decode, then the replays after a rewind at the end and 100,000 bytes in.
  void expect_replays(const std::vector<uint8_t> &image) {
    for (const Mode &mode : kModes) {
      SCOPED_TRACE(mode.name);
      start(mode, image);
      const std::vector<uint8_t> first = play();
      ASSERT_GT(first.size(), 200000u);
      Player_SetPosition(0);
      const std::vector<uint8_t> again = play();
      EXPECT_EQ(again.size(), first.size());
      EXPECT_EQ(first_difference(again, first), first.size()) << "after the end";
      Player_SetPosition(0);
      EXPECT_EQ(play(100000).size(), 102400u);
      Player_SetPosition(0);
      const std::vector<uint8_t> third = play();
      EXPECT_EQ(third.size(), first.size());
      EXPECT_EQ(first_difference(third, first), first.size()) << "from the middle";
      Player_Free(module);
      module = nullptr;
      Tambour_Exit();
    }
  }
  Tambour_Module *module = nullptr;
};

TEST_F(Rewind, MadeModulesReplayInEveryMode) {
  for (const auto &[name, image] :
       {std::pair{"notes every four rows", notes_every_four_rows()}, std::pair{"slides and pans", slides_and_pans()}}) {
    SCOPED_TRACE(name);
    expect_replays(image);
  }
}

// The voices after the music's, which sound effects play on, are the caller's: a rewind leaves them playing.
TEST_F(Rewind, SoundEffectsPlayOnOverARewind) {
  for (const Mode &mode : {kModes[1], kModes[2]}) {
    SCOPED_TRACE(mode.name);
    start({mode.name, static_cast<uint16_t>(mode.mode | MODE_SOFT_EFFECTS), 0}, notes_every_four_rows());
    ASSERT_EQ(Tambour_SetNumVoices(-1, 2), 0);
    Player_Start(module);
    std::vector<int16_t> wave(4000);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(i % 50 < 25 ? 9000 : -9000);
    const auto file = module_writer::build_wav(1, 16, 22050, wave);
    Tambour_Sample *effect = Sample_LoadMem(file.data(), static_cast<int>(file.size()));
    ASSERT_NE(effect, nullptr);
    effect->flags |= SAMPLE_LOOP;
    effect->loop_start = 0;
    effect->loop_end = effect->length;
    const int voice = Sample_Play(effect, 0, EFFECT_CRITICAL);
    ASSERT_GE(voice, md_sngchn);
    Voice_SetVolume(static_cast<int8_t>(voice), 200);
    Voice_SetPanning(static_cast<int8_t>(voice), 40);
    play(50000);
    const uint16_t volume = Voice_GetVolume(static_cast<int8_t>(voice));
    const uint32_t frequency = Voice_GetFrequency(static_cast<int8_t>(voice));
    Player_SetPosition(0);
    EXPECT_FALSE(Voice_Stopped(static_cast<int8_t>(voice)));
    EXPECT_EQ(Voice_GetVolume(static_cast<int8_t>(voice)), volume);
    EXPECT_EQ(Voice_GetFrequency(static_cast<int8_t>(voice)), frequency);
    EXPECT_EQ(Voice_GetPanning(static_cast<int8_t>(voice)), 40u);
    play(50000);
    EXPECT_FALSE(Voice_Stopped(static_cast<int8_t>(voice)));
    Sample_Free(effect);
    Player_Free(module);
    module = nullptr;
    Tambour_Exit();
  }
}

TEST_F(Rewind, DebianXmReplaysInEveryMode) {
  const auto image = testfiles::read_file(TEST_DATA_DIR "/njam-data/usr/share/games/njam/data/satisfy.xm");
  if (image.empty()) GTEST_SKIP() << "njam-data is not unpacked";
  expect_replays(image);
}

}  // namespace
