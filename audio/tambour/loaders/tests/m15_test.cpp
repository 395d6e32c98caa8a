// 15-instrument MODs: the sanity checks and the vote between Soundtracker and Ultimate Soundtracker, their
// loops and effects, song timing, and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/mod.h"
#include "tambour.h"

namespace {

using mod_writer::cell;

// Holds one loaded module at a time. The driver and the loaders are registered once for the suite,
// before any Tambour_Init; each test then sets the mixer globals, opens the library and closes it
// again. A test writes a module to bytes, passes them to load() and reads the result through
// module.
class M15 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  // The module is freed first, while the library is still initialised.
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  // Frees the previous module before loading, so a pointer from an earlier call is dead after the
  // next one. A refused file leaves module null, and that null is what Player_Free gets the next
  // time.
  Tambour_Module *load(const std::vector<uint8_t> &bytes) {
    Player_Free(module);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
  // Copies the opcodes of one row of the first pattern, since patterns is indexed by the channel
  // alone. The low five bits of a group's first byte give its length with that byte included: a
  // length of 5 yields four bytes. A row without a group yields an empty vector.
  std::vector<uint8_t> row_bytes(int channel, int row) {
    uint8_t *group = UniFindRow(module->tracks[module->patterns[channel]], static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  Tambour_Module *module = nullptr;
};

// Builds 2 * words bytes of a square wave, 16 bytes at 60 and then 16 at -60. The repeat values
// stay the raw header numbers, because the two trackers count the start in different units.
mod_writer::sample named(const std::string &name, uint16_t words, uint16_t repeat_start, uint16_t repeat_length) {
  mod_writer::sample s;
  s.name = name;
  for (int i = 0; i < 2 * words; ++i) s.data.push_back(static_cast<int8_t>(i % 32 < 16 ? 60 : -60));
  s.repeat_start = repeat_start;
  s.repeat_length = repeat_length;
  return s;
}

mod_writer::module fifteen(std::vector<mod_writer::sample> samples) {
  mod_writer::module m;
  m.sample_headers = 15;
  m.title = "old song";
  m.patterns = {mod_writer::empty_pattern(4)};
  m.patterns[0][0] = {428, 1, 0, 0};
  m.samples = std::move(samples);
  return m;
}

// The case with a loop valid only in bytes has 1000 words, or 2000 bytes. A start of 1500 words
// would be byte 3000, past the end; as a byte offset, 1500 plus 200 words of loop ends at 1900 and
// fits.
TEST_F(M15, TheVoteBetweenTheTwoTrackers) {
  struct {
    const char *name;
    mod_writer::module m;
    const char *description;  // null: refused as no module
  } cases[] = {
      {"st- name, loop in words", fifteen({named("st-01", 1000, 0, 1)}), "Soundtracker"},
      {"loop valid only in bytes", fifteen({named("xyz", 1000, 1500, 200)}), "Ultimate Soundtracker"},
      {"digit name", fifteen({named("01", 100, 0, 1)}), "Soundtracker"},
      {"long sample clears the mark", fifteen({named("x", 6000, 0, 1)}), "Soundtracker"},
      {"far repeat start clears the mark", fifteen({named("x", 1000, 10000, 1)}), "Soundtracker"},
      {"sample above 32768 words", fifteen({named("x", 40000, 0, 1)}), nullptr},
  };
  for (auto &c : cases) {
    // Cleared so that a code left by an earlier case cannot satisfy the check below.
    Tambour_errno = 0;
    Tambour_Module *got = load(mod_writer::write(c.m));
    if (c.description == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_NOT_A_MODULE) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got->format_description, c.description) << c.name;
      EXPECT_EQ(got->sample_count, 15) << c.name;
    }
  }
}

// Fifteen samples called drum, short and without a loop, leave the choice to the effects. Effect 1
// with 0x30 and 2 with 0x20 keep Ultimate Soundtracker; the small parameters 0x02 and 0x10 turn
// the result to Soundtracker, and so do effects 3 and 4, the latter even with parameter 0.
TEST_F(M15, PatternsDecideWhenEverySampleVotesUltimate) {
  struct {
    cell first;
    const char *description;
  } cases[] = {
      {{0, 0, 1, 0x30}, "Ultimate Soundtracker"}, {{0, 0, 2, 0x20}, "Ultimate Soundtracker"},
      {{0, 0, 1, 0x02}, "Soundtracker"},          {{0, 0, 2, 0x10}, "Soundtracker"},
      {{0, 0, 3, 0x01}, "Soundtracker"},          {{0, 0, 4, 0x00}, "Soundtracker"},
  };
  for (auto &c : cases) {
    std::vector<mod_writer::sample> drums(15, named("drum", 16, 0, 1));
    auto m = fifteen(drums);
    m.patterns[0][0] = c.first;
    ASSERT_NE(load(mod_writer::write(m)), nullptr) << c.description;
    EXPECT_STREQ(module->format_description, c.description);
  }
}

// Each case changes one thing in a module that is otherwise accepted. The restart byte is judged
// against the song length: 0x6A is 106, which is refused inside a song of 110 orders and accepted
// beyond one of 100.
TEST_F(M15, HeaderSanityChecks) {
  struct {
    const char *name;
    void (*change)(mod_writer::module &);
    bool loads;
  } cases[] = {
      {"title byte 0xE9", [](mod_writer::module &m) { m.title = "caf\xE9"; }, false},
      {"text after the title's end", [](mod_writer::module &m) { m.title = std::string("ab\0cd", 5); }, false},
      {"sample name byte 0x0D", [](mod_writer::module &m) { m.samples[0].name = "a\rb"; }, false},
      {"finetune high nibble", [](mod_writer::module &m) { m.samples[0].finetune = 0x10; }, false},
      {"finetune not 0", [](mod_writer::module &m) { m.samples[0].finetune = 1; }, false},
      {"volume 65", [](mod_writer::module &m) { m.samples[0].volume = 65; }, false},
      {"song length 0", [](mod_writer::module &m) { m.song_length = 0, m.orders = {}; }, false},
      {"song length 129", [](mod_writer::module &m) { m.song_length = 129; }, false},
      {"order 64",
       [](mod_writer::module &m) {
         m.orders = {0, 64};
       },
       false},
      {"restart 0x7F, length 100", [](mod_writer::module &m) { m.orders.assign(100, 0), m.restart = 0x7F; }, true},
      {"restart 0x6A, length 110", [](mod_writer::module &m) { m.orders.assign(110, 0), m.restart = 0x6A; }, false},
      {"restart 0x6A, length 100", [](mod_writer::module &m) { m.orders.assign(100, 0), m.restart = 0x6A; }, true},
      {"CAKEWALK title", [](mod_writer::module &m) { m.title = "CAKEWALK tune"; }, false},
      {"SZDD title", [](mod_writer::module &m) { m.title = "SZDD"; }, false},
  };
  for (auto &c : cases) {
    auto m = fifteen({named("st-01", 100, 0, 1)});
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(mod_writer::write(m));
    EXPECT_EQ(got != nullptr, c.loads) << c.name;
    if (!c.loads) {
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_NOT_A_MODULE) << c.name;
    }
  }
}

// Soundtracker counts start and length in words, so 100 and 50 become bytes 200 to 300. Ultimate
// Soundtracker counts the start in bytes and the length in words, so the same numbers give 100 to
// 200.
TEST_F(M15, SamplesTakeEachTrackersLoops) {
  ASSERT_NE(load(mod_writer::write(fifteen({named("st-01", 1000, 100, 50), named("st-02", 64, 0, 2)}))), nullptr);
  EXPECT_STREQ(module->format_description, "Soundtracker");
  EXPECT_EQ(module->samples[0].length, 2000u);
  EXPECT_EQ(module->samples[0].loop_start, 200u);
  EXPECT_EQ(module->samples[0].loop_end, 300u);
  EXPECT_EQ(module->samples[0].flags & (SAMPLE_LOOP | SAMPLE_UST_LOOP | SAMPLE_SIGNED), SAMPLE_LOOP | SAMPLE_SIGNED);
  EXPECT_EQ(module->samples[1].flags & SAMPLE_LOOP, 0);  // two words do not loop

  // The first sample is here to win the vote, its loop fitting only in bytes; the second has the
  // numbers to compare.
  ASSERT_NE(load(mod_writer::write(fifteen({named("xyz", 1000, 1500, 200), named("ust", 1000, 100, 50)}))), nullptr);
  EXPECT_STREQ(module->format_description, "Ultimate Soundtracker");
  EXPECT_EQ(module->samples[1].loop_start, 100u);
  EXPECT_EQ(module->samples[1].loop_end, 200u);
  EXPECT_EQ(module->samples[1].flags & (SAMPLE_LOOP | SAMPLE_UST_LOOP), SAMPLE_LOOP | SAMPLE_UST_LOOP);
}

// Both halves load the same cells, one every fourth index, which is channel 0 of rows 0 to 5. Only
// the sample differs, and through the vote it decides how the effects are read.
TEST_F(M15, EachTrackersEffects) {
  auto cells = [](mod_writer::module m) {
    m.patterns[0][0] = {428, 1, 2, 0x40};
    m.patterns[0][4] = {0, 0, 2, 0x43};
    m.patterns[0][8] = {0, 0, 1, 0x37};
    m.patterns[0][12] = {0, 0, 3, 0x11};
    m.patterns[0][16] = {0, 0, 8, 0x80};
    m.patterns[0][20] = {0, 0, 0xD, 0x12};
    return mod_writer::write(m);
  };
  ASSERT_NE(load(cells(fifteen({named("xyz", 1000, 1500, 200)}))), nullptr);
  EXPECT_STREQ(module->format_description, "Ultimate Soundtracker");
  // Under Ultimate Soundtracker, effect 2 slides by nibble: 0x40 has an empty low nibble and gives
  // opcode 2 with a quarter of the value, 16, while 0x43 gives opcode 1 with the low nibble, 3.
  // Effect 1 becomes the arpeggio and effect 3 is dropped.
  EXPECT_EQ(row_bytes(0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_2, 16}));
  EXPECT_EQ(row_bytes(0, 1), (std::vector<uint8_t>{OP_PT_1, 3}));
  EXPECT_EQ(row_bytes(0, 2), (std::vector<uint8_t>{OP_PT_0, 0x37}));
  EXPECT_EQ(row_bytes(0, 3), (std::vector<uint8_t>{}));
  EXPECT_EQ(row_bytes(0, 4), (std::vector<uint8_t>{OP_PT_8, 0x80}));
  EXPECT_EQ(row_bytes(0, 5), (std::vector<uint8_t>{OP_PT_D, 12}));
  EXPECT_NE(module->flags & MODULE_PANNING, 0);

  ASSERT_NE(load(cells(fifteen({named("st-01", 1000, 0, 1)}))), nullptr);
  EXPECT_STREQ(module->format_description, "Soundtracker");
  EXPECT_EQ(row_bytes(0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_2, 0x40}));
  EXPECT_EQ(row_bytes(0, 2), (std::vector<uint8_t>{OP_PT_1, 0x37}));
  EXPECT_EQ(row_bytes(0, 3), (std::vector<uint8_t>{OP_PT_3, 0x11}));
}

TEST_F(M15, TheInstrumentIsTheHighNibbleOnly) {
  auto m = fifteen({named("st-01", 100, 0, 1), named("st-02", 100, 0, 1)});
  m.patterns[0][0] = {428, 0x12, 0, 0};  // bit 4 belongs to the 31-instrument layout only
  ASSERT_NE(load(mod_writer::write(m)), nullptr);
  // Read whole, 0x12 would be instrument 18, index 17. The low four bits alone are 2, stored from
  // zero as 1.
  EXPECT_EQ(row_bytes(0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 48}));
}

TEST_F(M15, TitleAndCutFiles) {
  auto bytes = mod_writer::write(fifteen({named("st-01", 100, 0, 1)}));
  char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "old song");
  // The title is a separate allocation that the caller has to release.
  Tambour_free(title);
  // The header takes 20 + 15 * 30 + 2 + 128 = 600 bytes: title, sample headers, length and
  // restart, orders. Every shorter cut must be refused.
  for (size_t n = 1; n < 600; ++n) {
    Tambour_errno = 0;
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))), nullptr) << n;
    EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_NOT_A_MODULE) << n;
  }
  // Cut inside the patterns or the samples: whatever loads stays inside its arrays.
  for (size_t n = 600; n < bytes.size(); n += 61)
    load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
}

TEST_F(M15, SongLastsItsRows) {
  auto m = fifteen({named("st-01", 100, 0, 1)});
  m.patterns.push_back(mod_writer::empty_pattern(4));
  m.patterns[1][10 * 4] = {0, 0, 0xD, 0};  // break on row 10 of the second pattern
  m.patterns[0][0] = {428, 1, 0xF, 3};  // speed 3
  m.orders = {0, 1};
  ASSERT_NE(load(mod_writer::write(m)), nullptr);
  // Without this the song would start over and Player_Active would not turn false.
  module->wrap_at_end = 0;
  Player_Start(module);
  // At tempo 125 a tick is 44100 * 125 / (125 * 50) = 882 frames, so each write asks for one tick,
  // at four bytes a stereo frame. The loop's limit of 60 seconds keeps a song that never ends from
  // hanging the test.
  std::vector<int16_t> pcm(2 * 882);
  uint64_t frames = 0;
  while (Player_Active() && frames < 44100 * 60) {
    VC_WriteBytes(pcm.data(), 882 * 4);
    frames += 882;
  }
  EXPECT_EQ(frames / 882, (64u + 11u) * 3u + 1u);  // the tick after the last row ends the song
}

}  // namespace

namespace {

// The header reader on its own, from a reader at the file's start: an order above 63 fails its checks, a
// volume above 64 is the identification's to refuse, not the header's.
TEST_F(M15, TheHeaderReaderAppliesItsSanityChecks) {
  struct {
    const char *name;
    void (*change)(mod_writer::module &);
    bool valid;
  } cases[] = {
      {"plain", [](mod_writer::module &) {}, true},
      {"order 64",
       [](mod_writer::module &m) {
         m.orders = {0, 64};
       },
       false},
      {"volume 65", [](mod_writer::module &m) { m.samples[0].volume = 65; }, true},
  };
  for (auto &c : cases) {
    auto m = fifteen({named("st-01", 100, 0, 1)});
    c.change(m);
    const std::vector<uint8_t> bytes = mod_writer::write(m);
    Tambour_Reader *reader = _tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Asserted before modreader is replaced, since leaving the test later would skip putting it
    // back.
    ASSERT_NE(reader, nullptr);
    // M15_ReadHeader has no reader parameter and takes its input from the global modreader. The
    // old value is restored before the reader is deleted, so the global is not left pointing at a
    // dead one.
    Tambour_Reader *saved = modreader;
    modreader = reader;
    alignas(16) unsigned char record[4096] = {};  // room for the loader's header record
    EXPECT_EQ(M15_ReadHeader(record) != 0, c.valid) << c.name;
    modreader = saved;
    _tb_delete_mem_reader(reader);
  }
}

}  // namespace
