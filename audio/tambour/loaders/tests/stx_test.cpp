// STMIK files from a test-side writer of the layout: both versions, paragraph pointers, order entries with
// skips and ends, packed entries (channels past the fourth dropped), the commands, song timing in ticks,
// hostile counts and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/stx.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

// Two patterns played 0 1 0: A30 (speed 3) on the first row, a break on pattern 1's row 4.
stx_writer::module song() {
  stx_writer::module m;
  m.orders = {0, 1, 0};
  // An entry reads row, channel, note, instrument, volume, command, data, with -1 for an absent
  // field. The last one here lies on channel 5, counted from 0, outside the four channels the
  // format plays.
  m.patterns = {{{0, 0, 0x32, 1, 40, 1, 0x30}, {2, 3, 0x40, 2, -1, 4, 0x0F}, {3, 5, 0x20, 1, 10, 2, 0}},
                {{4, 0, -1, 0, -1, 3, 0x00}, {0, 2, 254, 2, 50}, {1, 1, -1, 0, 80}}};
  stx_writer::sample a, b;
  a.name = "loop";
  a.data.assign(100, 11);
  a.loop = true;
  a.loop_start = 20;
  a.loop_end = 80;
  a.rate = 16000;
  b.name = "plain";
  b.data.assign(33, 33);
  b.volume = 50;
  // The samples are filled with different values, 11 and 33, so that reading one byte at each
  // loaded offset shows whether the right data was found.
  m.samples = {a, b};
  return m;
}

// Gives the tests their suite name; the player setup, load(), row() and ticks_to_end() are those
// of LoaderTest.
class Stx : public loader_test::LoaderTest {};

// Both layouts are written from the same song and must load alike. Only the description tells them
// apart.
TEST_F(Stx, BothVersionsLoadWhatTheWriterWrote) {
  for (bool v10 : {false, true}) {
    SCOPED_TRACE(v10);
    auto m = song();
    m.version_10 = v10;
    auto bytes = stx_writer::write(m);
    ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
    EXPECT_STREQ(module->format_description, v10 ? "STMIK 0.2 (STM2STX 1.0)" : "STMIK 0.2 (STM2STX 1.1)");
    EXPECT_STREQ(module->title, "stx song");
    EXPECT_EQ(module->channel_count, 4);
    EXPECT_EQ(module->track_count, 8);
    ASSERT_EQ(module->position_count, 3);
    EXPECT_EQ(module->positions[1], 1);
    EXPECT_EQ(module->initial_speed, 6);
    EXPECT_EQ(module->tempo_threshold, 32);
    EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
    EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 62, OP_PT_C, 40, OP_PT_F, 3}));
    EXPECT_EQ(row(0, 3, 2), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 72, OP_S3M_D, 0x0F}));
    EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_D, 0}));
    EXPECT_EQ(row(1, 2, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_PT_C, 0}));  // a cut
    EXPECT_EQ(row(1, 1, 1), (std::vector<uint8_t>{OP_PT_C, 64}));  // volume 80 is 64
    // All four channels are checked, not just one, because a channel number of 5 folded into range
    // instead of dropped would turn up on channel 1.
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(row(0, c, 3).empty()) << c;  // channel 5's entry is dropped
    // The count is the number of samples the song really has, unlike STM with its fixed 31.
    ASSERT_EQ(module->sample_count, 2);
    const Tambour_Sample &a = module->samples[0], &b = module->samples[1];
    EXPECT_STREQ(a.name, "loop");
    EXPECT_EQ(a.length, 100u);
    EXPECT_EQ(a.loop_start, 20u);
    EXPECT_EQ(a.loop_end, 80u);
    EXPECT_EQ(a.disk_flags, SAMPLE_SIGNED | SAMPLE_LOOP);
    // The rate is scaled in whole numbers: 16000 x 8363 / 8448 is 15839.
    EXPECT_EQ(a.speed, 16000u * 8363u / 8448u);
    EXPECT_EQ(b.disk_flags, SAMPLE_SIGNED);
    EXPECT_EQ(b.volume, 50);
    // The offsets come from the loaded module and are looked up in the written file, so a pointer
    // decoded wrongly shows up as the wrong fill value.
    EXPECT_EQ(bytes[a.data_offset], 11);
    EXPECT_EQ(bytes[b.data_offset], 33);
    char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "stx song");
    Tambour_free(title);
  }
}

// An order that names no pattern is skipped and doesn't end the list: with two patterns 1, 7, 0,
// 200 plays 1, 0. A 255 ends it unless curious is 1, when the 0 behind it is played too. A list
// with nothing left to play is refused.
TEST_F(Stx, OrderEntriesSkipAndEnd) {
  struct {
    std::vector<uint8_t> orders;
    int curious;
    std::vector<uint16_t> positions;  // empty: refused with error 9
  } cases[] = {
      {{0, 254, 1, 255, 0}, 0, {0, 1}},
      {{0, 254, 1, 255, 0}, 1, {0, 1, 0}},
      {{1, 7, 0, 200}, 0, {1, 0}},
      {{255, 0}, 0, {}},
      {{254, 9}, 1, {}},
  };
  for (auto &c : cases) {
    auto m = song();
    m.orders = c.orders;
    // Cleared for every case, so that the code seen after a refusal must come from this load.
    Tambour_errno = 0;
    Tambour_Module *got = load(stx_writer::write(m), c.curious);
    if (c.positions.empty()) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_LOADING_HEADER);
      continue;
    }
    ASSERT_NE(got, nullptr) << Tambour_errno;
    // Comparing whole vectors checks the length as well, so an extra position at the end would
    // fail.
    EXPECT_EQ(std::vector<uint16_t>(got->positions, got->positions + got->position_count), c.positions);
  }
}

// The commands are a selection of those STM has, plus 24 for panning. Its 0x40 is passed on
// undoubled, and it is the one case here that may set MODULE_PANNING. Numbers without a meaning,
// such as 200, write nothing.
TEST_F(Stx, CommandsBecomeTheirOpcodes) {
  struct {
    int command, data;
    std::vector<uint8_t> bytes;
    bool panning;
  } cases[] = {
      {1, 0x60, {OP_PT_F, 6}, false},
      {3, 0x25, {OP_PT_D, 25}, false},
      {11, 0x03, {OP_PT_4, 0, OP_S3M_D, 0x03}, false},
      {12, 0x30, {OP_PT_3, 0, OP_S3M_D, 0x30}, false},
      {24, 0x40, {OP_PT_8, 0x40}, true},
      {13, 0x30, {}, false},
      {0, 0x00, {}, false},
      {200, 0x10, {}, false},
  };
  for (auto &c : cases) {
    auto m = song();
    // Row 9 of channel 1 is otherwise unused, and the entry carries a command and nothing else, so
    // row() returns just what the command wrote.
    m.patterns[1].push_back({9, 1, -1, 0, -1, c.command, c.data});
    ASSERT_NE(load(stx_writer::write(m)), nullptr) << c.command;
    EXPECT_EQ(row(1, 1, 9), c.bytes) << c.command;
    EXPECT_EQ((module->flags & MODULE_PANNING) != 0, c.panning) << c.command;
  }
}

TEST_F(Stx, SongsLastTheirRowsTimesTheirSpeeds) {
  ASSERT_NE(load(stx_writer::write(song())), nullptr);
  // The same song as in the STM tests has to last as long: 192 + 15 + 192 + 1 = 400 ticks. The 15
  // are rows 0 to 4 of pattern 1 at speed 3, up to and including the row with the break.
  EXPECT_EQ(ticks_to_end(), 64 * 3 + 5 * 3 + 64 * 3 + 1);
}

// Where a file is refused decides the code: a wrong signature or a count of 0 patterns or samples
// means it is not recognised at all, while missing orders or too many patterns fail later, in the
// header. Bad loops and overlong samples are repaired and load.
TEST_F(Stx, MarksAndHostileCounts) {
  struct {
    const char *name;
    void (*change)(stx_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"a signature outside the table", [](stx_writer::module &m) { m.signature = "SCREAM!!"; },
       TAMBOUR_ERR_NOT_A_MODULE},
      {"no patterns", [](stx_writer::module &m) { m.pattern_count = 0; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no samples", [](stx_writer::module &m) { m.sample_count = 0; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no orders", [](stx_writer::module &m) { m.orders.clear(); }, TAMBOUR_ERR_LOADING_HEADER},
      {"more patterns than the tables hold", [](stx_writer::module &m) { m.pattern_count = 20000; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"loop end past the sample", [](stx_writer::module &m) { m.samples[0].loop_end = 5000; }, 0},
      {"loop end before its start", [](stx_writer::module &m) { m.samples[0].loop_end = 10; }, 0},
      {"sample longer than the file", [](stx_writer::module &m) { m.samples[1].stated_length = 0x7FFFFFFF; }, 0},
  };
  for (auto &c : cases) {
    auto m = song();
    // Works on a fresh song each time, so one case's damage can't reach the next.
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(stx_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    for (int i = 0; i < got->sample_count; ++i) {
      const Tambour_Sample &s = got->samples[i];
      // The first sample has 100 bytes and a loop from 20, so an end of 5000 or of 10 can't be
      // kept as written. The flag may be cleared or the loop adjusted, but a loop that remains has
      // to fit.
      if (s.flags & SAMPLE_LOOP) {
        EXPECT_LE(s.loop_end, s.length) << c.name;
        EXPECT_LT(s.loop_start, s.loop_end) << c.name;
      }
    }
    // Mixing a little of each accepted file makes the player read the samples with the lengths and
    // loops the loader settled on.
    got->wrap_at_end = 0;
    Player_Start(got);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
}

TEST_F(Stx, PointerTablesPastTheFileAreRefused) {
  // A count whose table runs past the end would point every missing pattern or sample at the file's start.
  for (size_t at : {size_t{48}, size_t{50}}) {
    auto bytes = stx_writer::write(song());
    // The count is patched into the finished bytes, low byte first: 0x23 x 256 + 0x28 = 9000. The
    // tables themselves stay at the size the writer gave them.
    bytes[at] = 0x28;
    bytes[at + 1] = 0x23;  // 9000
    Tambour_errno = 0;
    EXPECT_EQ(load(bytes), nullptr) << at;
    EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_LOADING_HEADER) << at;
  }
}

TEST_F(Stx, CutFilesFailWithTheirCodesAndRewind) {
  auto bytes = stx_writer::write(song());
  // Header; tables and orders (through the orders' end); sample headers; patterns.
  const size_t tables_end = 64 + 16 + 16 + 32 + 3 * 5;
  // Sample headers start at the next multiple of 16, here 144, and two of 80 bytes end at 304. A
  // cut at 143 therefore fails in the sample headers and one at 304 in the patterns.
  const size_t headers_end = (tables_end + 15) / 16 * 16 + 80 + 80;
  // Sample data starts at the paragraph after the last pattern.
  ASSERT_NE(load(bytes), nullptr);
  // Rounding up to a paragraph adds at most 15 bytes, so the patterns end no earlier than this.
  // Stopping below it keeps every tried length truly short; going on to the data offset could
  // include a file whose patterns are complete.
  const size_t patterns_end = module->samples[0].data_offset - 15;
  for (size_t n = 1; n < patterns_end; ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    // The reader works on cut without load(), so that Tell can show it was put back to 0. Both
    // last for one pass, with the reader deleted first.
    Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr) << n;
    int want = n < 64            ? TAMBOUR_ERR_NOT_A_MODULE
               : n < tables_end  ? TAMBOUR_ERR_LOADING_HEADER
               : n < headers_end ? TAMBOUR_ERR_LOADING_SAMPLEINFO
                                 : TAMBOUR_ERR_LOADING_PATTERN;
    EXPECT_EQ(Tambour_errno, want) << n;
    EXPECT_EQ(r->Tell(r), 0) << n;
    _tb_delete_mem_reader(r);
  }
}

}  // namespace
