// Composer 669 modules from a test-side writer of the format's layout: orders, break rows, per-pattern speeds,
// the running command, samples, the message, recognition, hostile tables and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/s69.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using loader_test::LoaderTest;
using s69_writer::cell;
using s69_writer::note;
using bytes = std::vector<uint8_t>;

// The wave repeats every 16 bytes, eight at 0xC0 and eight at 0x40, so it swings equally far
// either side of 0x80. A length of 0 skips the loop and gives a sample without data.
s69_writer::sample square(const char *name, size_t length) {
  s69_writer::sample s;
  s.name = name;
  for (size_t i = 0; i < length; ++i) s.data.push_back(i % 16 < 8 ? 0xC0 : 0x40);
  return s;
}

// Three patterns played in order: 16 rows at speed 3, one row at speed 6, and 64 rows at speed 4 whose second
// half runs at speed 2.
s69_writer::module song() {
  // Fields not set here keep the writer's defaults; the title "six six nine" expected below is one
  // of them.
  s69_writer::module m;
  m.lines[1] = "second line";
  m.orders = {0, 1, 2};
  m.patterns.resize(3);
  m.patterns[0].speed = 3;
  // break_row is the last row that plays: 15 leaves 16 rows, and the 0 of the next pattern leaves
  // one.
  m.patterns[0].break_row = 15;
  // A note is given as row, channel, note, instrument, volume and a command byte, whose high
  // nibble is the command and low nibble its parameter. The two plain cells hold 0xFE where a note
  // would be, so they change the volume and leave note and instrument alone. A command byte of
  // 0xFF brings no new command, so a running one goes on.
  m.patterns[0].cells = {note(0, 0, 12, 0, 10, 0x01),  note(0, 1, 20, 1, 15, 0x12), note(0, 2, 0, 2, 0, 0x23),
                         note(0, 3, 30, 17, 5, 0x34),  note(0, 4, 40, 0, 1, 0x42),  note(1, 5, 5, 1, 2, 0x42),
                         cell{4, 5, 0xFE, 0x07, 0xFF}, note(5, 5, 6, 1, 3),         note(0, 6, 1, 0, 4, 0x60),
                         cell{2, 7, 0xFE, 0x0F, 0x11}};
  m.patterns[1].speed = 6;
  m.patterns[1].break_row = 0;
  m.patterns[2].speed = 4;
  // Command 5 sets the speed from row 32 on. The parameter 0 on row 33 must leave that speed
  // standing, or the tick count of the whole song would change.
  m.patterns[2].cells = {note(32, 0, 1, 0, 8, 0x52), note(33, 0, 1, 0, 8, 0x50)};
  m.samples = {square("first", 64), square("looped", 100), square("empty", 0)};
  m.samples[1].loop_start = 10;
  m.samples[1].loop_end = 90;
  return m;
}

class S69 : public LoaderTest {};

// Builds the expected bytes of one row, each opcode followed by its arguments. An empty list
// stands for a row without any commands.
bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

TEST_F(S69, LoadsWhatTheWriterWrote) {
  loader_test::offer_seed("669", s69_writer::write(song()));
  // This has to be an assertion, because all that follows reads through module.
  ASSERT_NE(load(s69_writer::write(song())), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Composer 669");
  EXPECT_STREQ(module->title, "six six nine");
  EXPECT_STREQ(module->comment, "six six nine\rsecond line\r\r");
  EXPECT_EQ(module->channel_count, 8);
  EXPECT_EQ(module->pattern_count, 3);
  EXPECT_EQ(module->track_count, 24);
  // The module starts at speed 4 although pattern 0 runs at 3, so a pattern's own speed has to
  // arrive as a command on its row 0. The table below expects it there, behind the tempo.
  EXPECT_EQ(module->initial_speed, 4);
  EXPECT_EQ(module->initial_tempo, 78);
  EXPECT_EQ(module->flags & (MODULE_XM_PERIODS | MODULE_LINEAR), MODULE_XM_PERIODS | MODULE_LINEAR);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[2], 2);
  EXPECT_EQ(module->pattern_rows[0], 16);
  EXPECT_EQ(module->pattern_rows[1], 1);
  EXPECT_EQ(module->pattern_rows[2], 64);

  // Notes come out 24 higher and volumes four times as large: note 12 at volume 10 becomes OP_NOTE
  // 36 and OP_PT_C 40, and the top volume 15 gives 60. Command 3 with parameter 4 turns into a
  // fine slide, 0xF4. Instrument 17 is kept though the module has three samples.
  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 0, OP_NOTE, 36, OP_PT_C, 40, OP_PT_1, 1})},
      {0, 1, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 1, OP_NOTE, 44, OP_PT_C, 60, OP_PT_2, 2})},
      {0, 2, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 2, OP_NOTE, 24, OP_PT_C, 0, OP_PT_3, 3})},
      {0, 3, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 17, OP_NOTE, 54, OP_PT_C, 20, OP_S3M_F, 0xF4})},
      {0, 4, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 0, OP_NOTE, 64, OP_PT_C, 4, OP_PT_4, 2})},
      // The running vibrato repeats on empty rows and on a volume-only cell, and stops at the next note.
      {0, 5, 1, ops({OP_INSTRUMENT, 1, OP_NOTE, 29, OP_PT_C, 8, OP_PT_4, 2})},
      {0, 5, 2, ops({OP_PT_4, 2})},
      {0, 5, 3, ops({OP_PT_4, 2})},
      {0, 5, 4, ops({OP_PT_C, 28, OP_PT_4, 2})},
      {0, 5, 5, ops({OP_INSTRUMENT, 1, OP_NOTE, 30, OP_PT_C, 12})},
      {0, 5, 6, ops({})},
      {0, 6, 0, ops({OP_PT_F, 78, OP_PT_F, 3, OP_INSTRUMENT, 0, OP_NOTE, 25, OP_PT_C, 16})},  // command 6: none
      {0, 7, 2, ops({OP_PT_C, 60, OP_PT_2, 1})},
      {0, 7, 3, ops({OP_PT_2, 1})},
      {1, 0, 0, ops({OP_PT_F, 78, OP_PT_F, 6})},
      {2, 0, 32, ops({OP_INSTRUMENT, 0, OP_NOTE, 25, OP_PT_C, 32, OP_PT_F, 2})},
      {2, 0, 33, ops({OP_INSTRUMENT, 0, OP_NOTE, 25, OP_PT_C, 32})},  // speed 0: nothing
  };
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  // The count is asserted first so that the indexing below stays within the sample array.
  ASSERT_EQ(module->sample_count, 3);
  EXPECT_STREQ(module->samples[0].name, "first");
  EXPECT_EQ(module->samples[0].length, 64u);
  EXPECT_EQ(module->samples[0].flags & SAMPLE_LOOP, 0);  // 0xFFFFF: no loop
  EXPECT_EQ(module->samples[1].loop_start, 10u);
  EXPECT_EQ(module->samples[1].loop_end, 90u);
  EXPECT_NE(module->samples[1].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(module->samples[2].length, 0u);

  // 16 x 3 + 1 x 6 + 32 x 4 + 32 x 2 ticks, all at 78 BPM.
  expect_tracks_hold_their_rows(true);
  // That is 48 + 6 + 128 + 64 = 246 ticks. Ticks don't depend on the tempo, so the frame check
  // after it is what notices a wrong BPM.
  int ticks = play_once();
  EXPECT_EQ(ticks, 16 * 3 + 6 + 32 * 4 + 32 * 2);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 78)));
}

TEST_F(S69, ExtendedMarkerTitleAndRecognition) {
  s69_writer::module m = song();
  // The marker alone changes the description; the same loader must take both kinds.
  m.marker = "JN";
  bytes b = s69_writer::write(m);
  EXPECT_EQ(loader_test::recognised_by(b), &load_669);
  EXPECT_EQ(loader_test::recognised_by(s69_writer::write(song())), &load_669);
  ASSERT_NE(load(b), nullptr);
  EXPECT_STREQ(module->format_description, "Extended 669");
  // The title is read straight from the bytes, apart from the loaded module, and the caller frees
  // the string.
  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "six six nine");
  Tambour_free(title);
}

TEST_F(S69, HostileTablesAndCounts) {
  // Each case changes one thing in a valid song. Values that break the format's ranges are refused
  // as not a module, while later failures carry the code of the stage that found them. With four
  // patterns stated, the fourth would need 1536 bytes where just the 164 bytes of sample data
  // remain.
  struct {
    const char *name;
    void (*change)(s69_writer::module &);
    int error;  // 0: loads
    // Compared only for cases that load; the failing ones put 0 here.
    int positions;
  } cases[] = {
      {"65 samples", [](s69_writer::module &m) { m.stated_samples = 65; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"129 patterns", [](s69_writer::module &m) { m.stated_patterns = 129; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"loop order 128", [](s69_writer::module &m) { m.loop_order = 128; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"order byte 0x80",
       [](s69_writer::module &m) {
         // 0x80 is refused outright, unlike the order 5 of a later case, which is a legal byte
         // that names no stored pattern.
         m.orders = {0, 0x80};
       },
       TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"speed 0", [](s69_writer::module &m) { m.patterns[1].speed = 0; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"speed 33", [](s69_writer::module &m) { m.patterns[0].speed = 33; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"break row 64", [](s69_writer::module &m) { m.patterns[0].break_row = 64; }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"no order names a pattern",
       [](s69_writer::module &m) {
         // The list ends at the first order beyond the three patterns, so the valid 1 behind the 5
         // is never reached and no position is left.
         m.orders = {5, 1};
       },
       TAMBOUR_ERR_LOADING_HEADER, 0},
      {"order list ends at a pattern beyond the count",
       [](s69_writer::module &m) {
         // Order 3 ends the list after one position, and the 0 behind it is dropped.
         m.orders = {1, 3, 0};
       },
       0, 1},
      {"128 orders", [](s69_writer::module &m) { m.orders.assign(128, 2); }, 0, 128},
      {"loop order past the orders", [](s69_writer::module &m) { m.loop_order = 100; }, 0, 3},
      {"negative length",
       [](s69_writer::module &m) {
         m.samples[0].stated_length = -5;
         m.samples[0].data.clear();
       },
       TAMBOUR_ERR_LOADING_HEADER, 0},
      {"loop start -2", [](s69_writer::module &m) { m.samples[1].loop_start = -2; }, TAMBOUR_ERR_LOADING_HEADER, 0},
      {"loop past the data", [](s69_writer::module &m) { m.samples[1].loop_end = 5000; }, 0, 3},
      {"loop start -1", [](s69_writer::module &m) { m.samples[1].loop_start = -1; }, 0, 3},
      {"no samples", [](s69_writer::module &m) { m.samples.clear(); }, TAMBOUR_ERR_NOT_A_MODULE, 0},
      {"a pattern more than the file holds", [](s69_writer::module &m) { m.stated_patterns = 4; },
       TAMBOUR_ERR_LOADING_PATTERN, 0},
  };
  for (auto &c : cases) {
    // A fresh song for each case keeps one change from leaking into the next.
    s69_writer::module m = song();
    c.change(m);
    Tambour_Module *got = load_hostile("669", &c - cases, s69_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    EXPECT_EQ(got->position_count, c.positions) << c.name;
    // A loop order of 100 with three orders must not survive as the restart position, since
    // playback would then index past the positions.
    EXPECT_LT(got->restart_position, got->position_count) << c.name;
    expect_sound(c.name);
  }
}

TEST_F(S69, CutFilesFailWithTheirCodes) {
  bytes b = s69_writer::write(song());
  // Each sample header takes 25 bytes, so the patterns start at 497 + 75 = 572. With 1536 bytes
  // per pattern they end at 5180, where the cuts stop; sample data lies beyond the range tested.
  const size_t patterns_at = s69_writer::header_size + 3 * 25;
  // Test reads the whole 497-byte header; the sample headers and patterns fail in Load.
  expect_cuts_fail(b, patterns_at + 3 * 1536, [&](size_t n) {
    return n < s69_writer::header_size ? TAMBOUR_ERR_NOT_A_MODULE
           : n < patterns_at           ? TAMBOUR_ERR_LOADING_HEADER
                                       : TAMBOUR_ERR_LOADING_PATTERN;
  });
}

}  // namespace
