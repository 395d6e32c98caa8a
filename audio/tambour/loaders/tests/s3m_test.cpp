// S3M files: the tracker texts, orders, samples, channel mapping, cell conversion, pitch at the C4 rate, the
// command conversion shared with IT, bad headers and the S3M Debian's games ship.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_writer/s3m.h"
#include "real_files.h"
#include "tambour.h"

namespace {

using s3m_writer::entry;

// Each test gets a player freshly initialised in SetUp, and the fixture owns the one loaded
// module. TearDown frees that module before Tambour_Exit, so nothing from a load outlives the
// player it came from.
class S3m : public ::testing::Test {
 protected:
  // Runs once, ahead of the first SetUp, because Tambour_Init needs the driver and the loaders
  // already registered. The S3mitCommands tests below are plain TESTs and don't pass through here.
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  // The md_ settings have to stand before Tambour_Init. They also fix the layout the mixing tests
  // count on: two int16_t per frame, 44100 frames to the second.
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override {
    Player_Free(module);
    module = nullptr;
    Tambour_Exit();
  }
  // Frees the previous module first, so pointers into it are dead after any new load, even a
  // failed one. On failure module is null and Tambour_errno tells why.
  Tambour_Module *load(const std::vector<uint8_t> &bytes) {
    Player_Free(module);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
  // Indexes patterns by channel alone, which reaches the tracks of pattern 0 and no other pattern.
  std::vector<uint8_t> row_bytes(int channel, int row) {
    uint8_t *group = UniFindRow(module->tracks[module->patterns[channel]], static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    // The low five bits of the group's first byte give its length with that byte counted in, so a
    // 7 yields six bytes of opcodes and operands.
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  Tambour_Module *module = nullptr;
};

// File channels 0, 1 and 9 are in use and load as module channels 0, 1 and 2; the one set to 40
// leaves no gap between them.
s3m_writer::module basic() {
  s3m_writer::module m;
  m.channel_settings[0] = 0;
  m.channel_settings[1] = 1;
  m.channel_settings[9] = 9;
  m.channel_settings[3] = 40;  // disabled
  s3m_writer::sample s;
  // One square wave fills the whole loop: 32 samples up, 32 down, so each pass through it is one
  // cycle of 64 samples. The pitch test relies on this.
  for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 90 : -90);
  s.loop = true;
  s.loop_end = 64;
  s.c2_speed = 16000;
  m.samples.push_back(s);
  // An entry reads row, channel, note, instrument, volume, command, data, with -1 for a field that
  // is absent. The last one sits on the disabled channel 3 and must vanish.
  m.patterns = {{{0, 0, 0x45, 1, 80}, {0, 1, 254, 0, 30}, {0, 9, -1, 0, -1, 1, 0x86}, {1, 3, 0x40, 1}}};
  return m;
}

// The top digit of the word picks the tracker and the others its version. A digit above 9 is not
// turned into a letter: 0x130A ends in '0' + 10, which is the character ':'.
TEST_F(S3m, TrackerTextsFollowTheVersionWord) {
  struct {
    uint16_t word;
    const char *text;
  } cases[] = {{0x1320, "Screamtracker 3.20"},
               {0x2104, "Imago Orpheus 1.04 (S3M format)"},
               {0x3216, "Impulse Tracker 2.14p3 (S3M format)"},
               {0x3300, "Impulse Tracker 2.14p4 (S3M format)"},
               {0x3100, "Impulse Tracker 1.00 (S3M format)"},
               {0x0000, "Unknown tracker 0.00 (S3M format)"},
               {0x130A, "Screamtracker 3.0:"}};
  for (auto &c : cases) {
    auto m = basic();
    m.tracker = c.word;
    ASSERT_NE(load(s3m_writer::write(m)), nullptr) << c.word;
    EXPECT_STREQ(module->format_description, c.text);
    EXPECT_EQ((module->flags & MODULE_S3M_SLIDES) != 0, false);
  }
  // Two separate causes set MODULE_S3M_SLIDES: the word 0x1300, and header flag 0x40. The word
  // goes back to 0x1320 for the second load so that the flag alone can be the reason.
  auto m = basic();
  m.tracker = 0x1300;
  ASSERT_NE(load(s3m_writer::write(m)), nullptr);
  EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
  m.tracker = 0x1320;
  m.flags = 0x40;
  ASSERT_NE(load(s3m_writer::write(m)), nullptr);
  EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
}

TEST_F(S3m, ChannelsSamplesAndCellsConvert) {
  auto m = basic();
  // This sample has four bytes of data but its mark is switched off, so it keeps its name and
  // loads with length 0. The next holds 70000 bytes, states 100000 and is held to 64000.
  m.samples.push_back({"no mark", {1, 2, 3, 4}, 0, 0, false, 64, 8363, false});
  m.samples.push_back({"long", std::vector<int8_t>(70000, 1), 0, 0, false, 64, 8363, true, 100000});
  ASSERT_NE(load(s3m_writer::write(m)), nullptr);
  EXPECT_STREQ(module->title, "s3m test");
  EXPECT_EQ(module->channel_count, 3);
  // Channel settings 0 and 1 give panning 48, and setting 9, now module channel 2, gives 192.
  EXPECT_EQ(module->channel_panning[0], 48);
  EXPECT_EQ(module->channel_panning[1], 48);
  EXPECT_EQ(module->channel_panning[2], 192);
  EXPECT_EQ(module->samples[0].length, 64u);
  EXPECT_EQ(module->samples[0].speed, 16000u);
  EXPECT_NE(module->samples[0].flags & SAMPLE_LOOP, 0);
  EXPECT_STREQ(module->samples[1].name, "no mark");
  EXPECT_EQ(module->samples[1].length, 0u);
  EXPECT_EQ(module->samples[2].length, 0u + 64000u);
  EXPECT_EQ(module->tempo_threshold, 32);
  EXPECT_EQ(module->initial_volume, 128);
  // Note 0x45 is octave 4, note 5: 4 x 12 + 5 = 53. Instrument 1 is stored as 0, and volume 80 is
  // capped at 64.
  EXPECT_EQ(row_bytes(0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 53, OP_PT_C, 64}));
  // Note 254 is a cut: it writes volume 0 and the cell's own volume of 30 is lost.
  EXPECT_EQ(row_bytes(1, 0), (std::vector<uint8_t>{OP_PT_C, 0}));
  EXPECT_EQ(row_bytes(2, 0), (std::vector<uint8_t>{OP_S3M_A, 0x86}));
  EXPECT_EQ(row_bytes(0, 1), (std::vector<uint8_t>{}));
}

// The list runs 0, a dropped 254, 1, and then ends at 2; the 1 behind the 255 is never reached.
TEST_F(S3m, OrdersDropMarkersAndPatternsBeyondTheCount) {
  auto m = basic();
  m.patterns.push_back({});
  m.orders = {0, 254, 1, 2, 255, 1};
  ASSERT_NE(load(s3m_writer::write(m)), nullptr);
  // Order 2 names no pattern (two patterns): it becomes an end marker, and the song stops there.
  EXPECT_EQ(module->position_count, 2);
  EXPECT_EQ(module->positions[0], 0);
  EXPECT_EQ(module->positions[1], 1);
}

// At 16000 samples a second the 64-sample wave makes 250 cycles, so one second of sound should
// cross zero about 500 times: 500 / 2 x 64 = 16000. The tolerance of 160 allows five crossings
// either way.
TEST_F(S3m, TheBaseNotePlaysAtTheC4Rate) {
  auto m = basic();
  m.patterns = {{{0, 0, 0x40, 1, 64}}};
  ASSERT_NE(load(s3m_writer::write(m)), nullptr);
  module->wrap_at_end = 0;
  Player_Start(module);
  std::vector<int16_t> pcm(2 * 44100);
  VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
  int crossings = 0;
  for (size_t f = 1; f < 44100; ++f) {
    // Both sides are added so that the channel's panning can't hide the wave. Zero counts as not
    // negative, so silence ahead of the first, positive half-wave adds no crossing.
    int a = pcm[2 * (f - 1)] + pcm[2 * (f - 1) + 1], b = pcm[2 * f] + pcm[2 * f + 1];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings / 2.0 * 64, 16000.0, 160.0);
}

// A cut file may still load, so only failures are held to the listed codes. Tambour_errno is
// cleared each time, or a code left by a shorter cut could pass for this one's.
TEST_F(S3m, TruncatedFilesFailWithTheirCodes) {
  auto bytes = s3m_writer::write(basic());
  for (size_t n = 48; n < bytes.size(); ++n) {
    Tambour_errno = 0;
    Tambour_Module *got = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    if (got == nullptr) {
      EXPECT_TRUE(Tambour_errno == 7 || Tambour_errno == 9 || Tambour_errno == 10) << n << " " << Tambour_errno;
    }
  }
}

TEST_F(S3m, DebianS3mLoadsAndEnds) {
  auto files = testfiles::files_under(TEST_DATA_DIR "/pingus-data/usr/share/games/pingus/data/music", ".s3m");
  if (files.empty()) GTEST_SKIP() << "pingus-data is not unpacked";
  for (const std::string &path : files) {
    auto bytes = testfiles::read_file(path);
    ASSERT_NE(load(bytes), nullptr) << path << ": " << Tambour_strerror(Tambour_errno);
    // The expected counts are read from the raw header, low byte first, independently of the
    // loader: orders at 32, samples at 34, and the order list from 96.
    uint16_t orders = static_cast<uint16_t>(bytes[32] | bytes[33] << 8);
    uint16_t samples = static_cast<uint16_t>(bytes[34] | bytes[35] << 8);
    EXPECT_EQ(module->sample_count, samples);
    // Orders as the file lists them, skip markers dropped, up to the first end marker.
    std::vector<uint16_t> want;
    for (uint16_t i = 0; i < orders && bytes[96 + i] != 255; ++i)
      if (bytes[96 + i] < 254) want.push_back(bytes[96 + i]);
    std::vector<uint16_t> got(module->positions, module->positions + module->position_count);
    EXPECT_EQ(got, want) << path;
    // With wrapping and backward jumps both off the song has to finish. The limit of 900 seconds
    // of frames stops the loop if it doesn't, and the check after it then fails.
    module->wrap_at_end = 0;
    module->allow_backward_jumps = 0;
    Player_Start(module);
    std::vector<int16_t> pcm(2 * 4096);
    size_t frames = 0;
    while (Player_Active() && frames < 44100u * 900) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      frames += 4096;
    }
    EXPECT_LT(frames, 44100u * 900) << path;
  }
}

// Commands are numbered from A = 1, and the flags change how the same data is read. Break 0x15
// becomes row 15 with flags 1 but stays 0x15 with 2; pan 0x80 with flags 1 doubles to 256 and is
// capped at 0xFF. Commands 11 and 12 each write two opcodes, the first with operand 0.
TEST(S3mitCommands, LettersBecomeTheirOpcodes) {
  struct {
    uint8_t command, data;
    unsigned flags;
    std::vector<uint8_t> want;
  } cases[] = {
      {3, 0x15, 1, {OP_PT_D, 15}},
      {3, 0x15, 5, {OP_PT_D, 15}},
      {3, 0x15, 2, {OP_PT_D, 0x15}},
      {3, 0x15, 3, {OP_PT_D, 0x15}},
      {24, 0x40, 1, {OP_PT_8, 0x80}},
      {24, 0x80, 1, {OP_PT_8, 0xFF}},
      {24, 0xA4, 1, {OP_IT_S0, 0x91}},
      {24, 0x40, 2, {OP_PT_8, 0x40}},
      {20, 0x10, 1, {}},
      {20, 0x10, 2, {OP_IT_T, 0x10}},
      {20, 0x80, 1, {OP_S3M_T, 0x80}},
      {17, 0x30, 2, {OP_S3M_Q, 1}},
      {17, 0x30, 1, {OP_S3M_Q, 0x30}},
      {19, 0xA3, 5, {}},
      {19, 0xA3, 1, {OP_IT_S0, 0xA3}},
      {11, 0x05, 1, {OP_PT_4, 0, OP_S3M_D, 5}},
      {12, 0x05, 2, {OP_IT_G, 0, OP_S3M_D, 5}},
      {0, 1, 1, {}},
      {27, 1, 1, {}},
      {255, 1, 1, {}},
      {26, 0x10, 2, {}},
  };
  ASSERT_EQ(UniInit(), 1);
  for (auto &c : cases) {
    // The track being written is global state, so every case starts from a reset. UniNewline
    // closes the row before UniDup copies the track, and the copy is the caller's to free.
    UniReset();
    S3MIT_ProcessCmd(c.command, c.data, c.flags);
    UniNewline();
    uint8_t *t = UniDup();
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> got(t + 1, t + (t[0] & 0x1F));
    EXPECT_EQ(got, c.want) << int{c.command} << " " << int{c.data} << " flags " << c.flags;
    Tambour_free(t);
  }
  // Opcodes 62 and 0 write nothing. OP_MED_SPEED takes a 16-bit operand, high byte first. An
  // arpeggio of 0 is dropped, while effect 0xF is kept even with 0.
  UniReset();
  UniEffect(62, 1);
  UniEffect(0, 1);
  UniEffect(OP_MED_SPEED, 0x1234);
  UniPTEffect(0, 0);
  UniPTEffect(0xF, 0);
  UniNewline();
  uint8_t *t = UniDup();
  EXPECT_EQ(std::vector<uint8_t>(t + 1, t + (t[0] & 0x1F)),
            (std::vector<uint8_t>{OP_MED_SPEED, 0x12, 0x34, OP_PT_F, 0}));
  Tambour_free(t);
  UniCleanup();
}

TEST(S3mitCommands, OrdersWithSkipAndEndMarkers) {
  uint16_t file_orders[5] = {0, 254, 1, 255, 2};
  uint8_t lookup[256];
  // S3MIT_CreateOrders works on globals a loader would normally fill, so the test sets them
  // itself. The positions array has room for all five file orders, the most the list could need.
  std::memset(&of, 0, sizeof of);
  of.positions = static_cast<uint16_t *>(Tambour_calloc(5, sizeof(uint16_t)));
  origpositions = file_orders;
  poslookup = lookup;
  poslookupcnt = 5;
  S3MIT_CreateOrders(0);
  EXPECT_EQ(of.position_count, 2);
  EXPECT_EQ(of.positions[0], 0);
  EXPECT_EQ(of.positions[1], 1);
  // The lookup maps a file order to its place in the finished list: the skip at 1 shares place 1
  // with the order after it, the end marker at 3 gets 2, and later entries hold 255.
  EXPECT_EQ((std::vector<int>(lookup, lookup + 6)), (std::vector<int>{0, 1, 1, 2, 255, 255}));
  // With 1 the end marker no longer stops the list, so the pattern behind it joins as the third
  // position.
  S3MIT_CreateOrders(1);
  EXPECT_EQ(of.position_count, 3);
  EXPECT_EQ(of.positions[2], 2);
  EXPECT_EQ(lookup[4], 2);
  // A jump to a position that is not in the list writes nothing.
  ASSERT_EQ(UniInit(), 1);
  UniReset();
  lookup[1] = 200;
  file_orders[1] = 255;
  // Command 2 is a jump. The jump to file order 2 is written as 1, its place once the skip marker
  // is gone.
  S3MIT_ProcessCmd(2, 1, 1);
  S3MIT_ProcessCmd(2, 2, 1);
  UniNewline();
  uint8_t *t = UniDup();
  EXPECT_EQ(std::vector<uint8_t>(t + 1, t + (t[0] & 0x1F)), (std::vector<uint8_t>{OP_PT_B, 1}));
  Tambour_free(t);
  UniCleanup();
  Tambour_free(of.positions);
  // The globals still point at this test's local arrays and at freed memory, so they are cleared
  // before anything else can use them.
  std::memset(&of, 0, sizeof of);
  origpositions = nullptr;
  poslookup = nullptr;
}

}  // namespace
