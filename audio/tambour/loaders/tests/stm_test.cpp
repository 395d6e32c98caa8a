// Scream Tracker 2 files from a test-side writer of the layout: signatures, orders that end the list,
// cell bits, the command conversion, sample data at 16-byte steps, song timing in ticks, bad headers and
// cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/stm.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using stm_writer::make;

// Two patterns played 0 1 0: speed 3 on the first row, a break to row 0 on pattern 1's row 4.
stm_writer::module song() {
  stm_writer::module m;
  m.orders = {0, 1, 0};
  auto p0 = stm_writer::empty_pattern(), p1 = stm_writer::empty_pattern();
  // Arguments run note, instrument, volume, command, data, and cells are indexed 4 x row +
  // channel. The next line's 4 * 2 + 3 is therefore row 2, channel 3, with -1 for no volume.
  p0[0] = make(0x32, 1, 40, 1, 0x30);
  p0[4 * 2 + 3] = make(0x40, 2, -1, 4, 0x0F);
  // Note 255 leaves the cell without a note, so only the break is written. The 254 on the next
  // line is a cut, given a volume of 50 to show that it is ignored.
  p1[4 * 4] = make(255, 0, -1, 3, 0x00);
  p1[2] = make(254, 2, 50, 0, 0);
  m.patterns = {p0, p1};
  stm_writer::sample a, b, c;
  a.name = "loop";
  a.data.assign(100, 11);
  a.loop_start = 20;
  a.loop_end = 80;
  a.rate = 16000;
  b.name = "one byte";
  // States a length of 1 with no data behind it, to check that such a sample neither loads nor
  // shifts the data of the one after it.
  b.stated_length = 1;
  c.name = "plain";
  c.data.assign(33, 33);
  c.volume = 50;
  m.samples = {a, b, c};
  return m;
}

// Adds nothing of its own: loading, row() and ticks_to_end() come from LoaderTest, and the name
// groups the tests below.
class Stm : public loader_test::LoaderTest {};

TEST_F(Stm, LoadsWhatTheWriterWrote) {
  auto bytes = stm_writer::write(song());
  ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Screamtracker 2");
  EXPECT_STREQ(module->title, "stm song");
  EXPECT_EQ(module->channel_count, 4);
  EXPECT_EQ(module->pattern_count, 2);
  // One track for each channel of each pattern: 2 x 4.
  EXPECT_EQ(module->track_count, 8);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->initial_speed, 6);
  EXPECT_EQ(module->initial_tempo, 125);
  EXPECT_EQ(module->tempo_threshold, 32);
  EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
  // Note 0x32: (3 + 2) x 12 + 2; volume 40 from its two bit fields; A30: speed 3.
  EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 62, OP_PT_C, 40, OP_PT_F, 3}));
  // The arguments of row() are pattern, channel, row. Note 0x40 gives (4 + 2) x 12 + 0 = 72, and
  // with no volume in the cell no OP_PT_C is written.
  EXPECT_EQ(row(0, 3, 2), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 72, OP_S3M_D, 0x0F}));
  EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_D, 0}));
  // A cut sets volume 0 and no other volume, whatever the cell holds.
  EXPECT_EQ(row(1, 2, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_PT_C, 0}));
  // The file has a fixed table of 31 sample headers, so all of them load though song() fills
  // three. The offset sum below counts on the same 31 x 32 bytes.
  ASSERT_EQ(module->sample_count, 31);
  const Tambour_Sample &a = module->samples[0], &b = module->samples[1], &c = module->samples[2];
  EXPECT_STREQ(a.name, "loop");
  EXPECT_EQ(a.length, 100u);
  EXPECT_EQ(a.loop_start, 20u);
  EXPECT_EQ(a.loop_end, 80u);
  EXPECT_EQ(a.disk_flags, SAMPLE_SIGNED | SAMPLE_LOOP);
  // The stored rate is scaled by 8363 / 8448 in whole numbers, so 16000 becomes 15839.
  EXPECT_EQ(a.speed, 16000u * 8363u / 8448u);
  EXPECT_EQ(b.length, 0u);  // a length of 1 is none and takes no room
  EXPECT_EQ(c.disk_flags, SAMPLE_SIGNED);
  EXPECT_EQ(c.volume, 50);
  // Headers, orders and patterns add up to 48 + 992 + 128 + 2048 = 3216, already a multiple of 16,
  // so rounding up changes nothing here. The 100 bytes of the first sample take 112, which puts
  // the third at 3328.
  size_t data_at = (48 + 31 * 32 + 128 + 2 * 1024 + 15) / 16 * 16;
  EXPECT_EQ(a.data_offset, data_at);
  EXPECT_EQ(c.data_offset, data_at + 112);
  EXPECT_EQ(bytes[c.data_offset], 33);
  // The title is read without loading the module, and the returned string has to be freed by the
  // caller.
  char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "stm song");
  Tambour_free(title);
}

// A file counts as STM only when its signature is known, its type is 2 and the scrm mark is
// absent; the three refused cases each break one of these.
TEST_F(Stm, SignaturesAndMarks) {
  struct {
    const char *signature;
    uint8_t file_type;
    bool scrm;
    const char *description;  // null: not an STM
  } cases[] = {
      {"!Scream!", 2, false, "Screamtracker 2"},
      {"BMOD2STM", 2, false, "Converted by MOD2STM (STM format)"},
      {"WUZAMOD!", 2, false, "Wuzamod (STM format)"},
      {"!Scream?", 2, false, nullptr},
      {"!Scream!", 1, false, nullptr},
      {"!Scream!", 2, true, nullptr},  // left to the STX reader
  };
  for (auto &c : cases) {
    auto m = song();
    m.signature = c.signature;
    m.file_type = c.file_type;
    m.scrm = c.scrm;
    Tambour_Module *got = load(stm_writer::write(m));
    if (c.description == nullptr) {
      // A file that STM refuses may still be taken by the STMIK loader, so either outcome passes.
      // The null test has to come first, as got is dereferenced after it.
      EXPECT_TRUE(got == nullptr || std::string(got->format_description).rfind("STMIK", 0) == 0) << c.signature;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.signature;
    EXPECT_STREQ(got->format_description, c.description);
  }
}

// Command 1 keeps the high digit, so 0x60 is speed 6. Command 3 reads its digits as decimal: 0x25
// is row 25, and 0xFF gives 15 x 10 + 15 = 165 without a cap at this stage. Commands 0 and 10 both
// become OP_PT_0, but 0 with no data writes nothing.
TEST_F(Stm, CommandsBecomeTheirOpcodes) {
  struct {
    uint8_t command, data;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, 0x00, {}},
      {0, 0x37, {OP_PT_0, 0x37}},
      {1, 0x60, {OP_PT_F, 6}},
      {2, 0x05, {OP_PT_B, 5}},
      {3, 0x25, {OP_PT_D, 25}},
      {3, 0xFF, {OP_PT_D, static_cast<uint8_t>(15 * 10 + 15)}},
      {4, 0x12, {OP_S3M_D, 0x12}},
      {5, 0x12, {OP_S3M_E, 0x12}},
      {6, 0x12, {OP_S3M_F, 0x12}},
      {7, 0x20, {OP_PT_3, 0x20}},
      {8, 0x44, {OP_PT_4, 0x44}},
      {9, 0x31, {OP_S3M_I, 0x31}},
      {10, 0x47, {OP_PT_0, 0x47}},
      {11, 0x03, {OP_PT_4, 0, OP_S3M_D, 0x03}},
      {12, 0x30, {OP_PT_3, 0, OP_S3M_D, 0x30}},
      {13, 0x30, {}},
      {15, 0x30, {}},
  };
  for (auto &c : cases) {
    auto m = song();
    // Row 9 of channel 1 is empty in song(), and this cell has no note, instrument or volume, so
    // the bytes read back come from the command alone.
    m.patterns[1][4 * 9 + 1] = make(255, 0, -1, c.command, c.data);
    ASSERT_NE(load(stm_writer::write(m)), nullptr) << int{c.command};
    EXPECT_EQ(row(1, 1, 9), c.bytes) << int{c.command} << " " << int{c.data};
  }
  // Notes 251 and 253 write nothing and leave the volume.
  for (uint8_t note : {251, 253}) {
    auto m = song();
    m.patterns[1][4 * 9 + 1] = make(note, 0, 20, 0, 0);
    ASSERT_NE(load(stm_writer::write(m)), nullptr);
    EXPECT_EQ(row(1, 1, 9), (std::vector<uint8_t>{OP_PT_C, 20})) << int{note};
  }
}

TEST_F(Stm, SongsLastTheirRowsTimesTheirSpeeds) {
  ASSERT_NE(load(stm_writer::write(song())), nullptr);
  // Speed 3 from the first row holds for the whole song: 64 rows, then rows 0 to 4 of pattern 1 up
  // to its break, then 64 rows again. With the one extra tick at the end that makes 400.
  EXPECT_EQ(ticks_to_end(), 64 * 3 + 5 * 3 + 64 * 3 + 1);
}

TEST_F(Stm, OrdersAndHostileHeaders) {
  // Each change is applied to a fresh song(), so the cases don't build on one another. The
  // positions count is used only by cases that load.
  struct {
    const char *name;
    void (*change)(stm_writer::module &);
    int error;  // 0: loads
    int positions = 0;
  } cases[] = {
      {"tempo 0", [](stm_writer::module &m) { m.tempo = 0x00; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"first order above 99",
       [](stm_writer::module &m) {
         m.orders = {100, 0};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"first order names no pattern",
       [](stm_writer::module &m) {
         m.orders = {2, 0};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"the list ends at 99",
       [](stm_writer::module &m) {
         m.orders = {0, 1, 99, 0};
       },
       0, 2},
      {"all 128 orders", [](stm_writer::module &m) { m.orders.assign(128, 1); }, 0, 128},
      {"order 99 with 100 patterns",
       [](stm_writer::module &m) {
         // With 100 patterns order 99 names a real one and is played; the list then ends at 100.
         // In the case above, with two patterns, the same 99 ends it.
         m.patterns.resize(100, stm_writer::empty_pattern());
         m.orders = {99, 0, 100};
       },
       0, 2},
      {"loop end past the sample", [](stm_writer::module &m) { m.samples[0].loop_end = 5000; }, 0, 3},
      {"loop end at its start", [](stm_writer::module &m) { m.samples[0].loop_end = 20; }, 0, 3},
      {"sample longer than the file", [](stm_writer::module &m) { m.samples[2].stated_length = 60000; }, 0, 3},
      {"patterns beyond the file", [](stm_writer::module &m) { m.pattern_count = 9; }, TAMBOUR_ERR_LOADING_PATTERN},
  };
  for (auto &c : cases) {
    auto m = song();
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(stm_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    EXPECT_EQ(got->position_count, c.positions) << c.name;
    for (int i = 0; i < got->sample_count; ++i) {
      const Tambour_Sample &s = got->samples[i];
      // The loader may drop a bad loop or trim it to fit. Either is accepted, as long as a sample
      // still marked as looping has a loop that isn't empty and lies inside its data.
      if (s.flags & SAMPLE_LOOP) {
        EXPECT_LE(s.loop_end, s.length) << c.name;
        EXPECT_LT(s.loop_start, s.loop_end) << c.name;
      }
    }
    // A short stretch is then mixed, so that the altered orders and samples are used by the player
    // and not just loaded.
    got->wrap_at_end = 0;
    Player_Start(got);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
}

// Every length short of the full patterns is tried: the header ends at 1168 and the patterns at
// 3216. Cuts inside the sample data are left out, since a sample longer than its file still loads,
// as the table above shows.
TEST_F(Stm, CutFilesFailWithTheirCodesAndRewind) {
  auto bytes = stm_writer::write(song());
  const size_t header_end = 48 + 31 * 32 + 128, patterns_end = header_end + 2 * 1024;
  for (size_t n = 1; n < patterns_end; ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    // The reader is made here instead of through load() so that its position can be checked after
    // the failure. It reads from cut, which must stay alive until the reader is deleted.
    Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr) << n;
    int want = n < 64           ? TAMBOUR_ERR_NOT_A_MODULE
               : n < header_end ? TAMBOUR_ERR_LOADING_HEADER
                                : TAMBOUR_ERR_LOADING_PATTERN;
    EXPECT_EQ(Tambour_errno, want) << n;
    // A failed load has to leave the reader back at the start, whichever stage refused the file.
    EXPECT_EQ(r->Tell(r), 0) << n;
    _tb_delete_mem_reader(r);
  }
}

}  // namespace
