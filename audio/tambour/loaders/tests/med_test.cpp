// OctaMED files from a test-side writer of the MMD0 and MMD1 layouts: blocks of different widths, cells,
// samples with their extras, tempo in both modes, the command conversion, song timing in ticks, hostile
// counts, synthesised sounds and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/med.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using med_writer::cell;

med_writer::block block_of(int tracks, int lines, std::vector<std::pair<int, cell>> cells) {
  med_writer::block b{tracks, lines, std::vector<cell>(static_cast<size_t>(tracks * lines))};
  for (auto &[at, c] : cells) b.cells[static_cast<size_t>(at)] = c;
  return b;
}

// Blocks of 4 and 8 tracks played 0 1 0; a looped sample, a plain one with finetune 3, and no third.
med_writer::module song(bool mmd1) {
  med_writer::module m;
  m.mmd1 = mmd1;
  m.sequence = {0, 1, 0};
  m.annotation = "notes";
  m.blocks = {block_of(4, 64, {{0, {0x15, 1, 0xC, 0x20}}, {4 * 3 + 2, {0x20, 2, 0x1, 0x05}}}),
              block_of(8, 32, {{7, {0x01, 1, 0x0, 0x00}}, {8 * 4, {0, 0, 0xF, 0x00}}})};
  med_writer::sample a, b, none;
  for (int i = 0; i < 64; ++i) a.data.push_back(static_cast<int8_t>(i % 16 < 8 ? 80 : -80));
  // Counted in words: the loop runs from byte 8 for 16 bytes, to 24.
  a.repeat = 4;
  a.repeat_length = 8;
  a.name = "looped";
  b.data.assign(100, 30);
  b.finetune = 3;
  b.name = "plain";
  none.present = false;
  m.samples = {a, b, none};
  return m;
}

class Med : public loader_test::LoaderTest {};

TEST_F(Med, BothLayoutsLoadWhatTheWriterWrote) {
  for (bool mmd1 : {false, true}) {
    SCOPED_TRACE(mmd1);
    auto bytes = med_writer::write(song(mmd1));
    ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
    EXPECT_STREQ(module->format_description, mmd1 ? "OctaMED (MMD1)" : "OctaMED (MMD0)");
    EXPECT_STREQ(module->title, "med song");
    EXPECT_STREQ(module->comment, "notes");
    // The widest block sets the channel count, and every pattern gets that many tracks: two
    // patterns of 8 make 16, though block 0 fills only four of its own.
    EXPECT_EQ(module->channel_count, 8);
    EXPECT_EQ(module->pattern_count, 2);
    EXPECT_EQ(module->track_count, 16);
    ASSERT_EQ(module->position_count, 3);
    EXPECT_EQ(module->positions[1], 1);
    EXPECT_EQ(module->pattern_rows[0], 64);
    EXPECT_EQ(module->pattern_rows[1], 32);
    EXPECT_EQ(module->initial_speed, 6);
    // 15625 / 33 truncates to 473, too large for a byte, and the song is marked MODULE_HIGH_BPM.
    EXPECT_EQ(module->initial_tempo, 125 * 125 / 33);
    EXPECT_NE(module->flags & MODULE_HIGH_BPM, 0);
    // Hexadecimal volumes: C20 stays 0x20; note 0x15 + 35; command 1 is ProTracker's 1.
    EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 56, OP_PT_C, 0x20}));
    // The arguments are pattern, channel and row. Notes are raised by 35, so 0x20 becomes 67, and
    // instruments count from zero.
    EXPECT_EQ(row(0, 2, 3), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 67, OP_PT_1, 0x05}));
    EXPECT_EQ(row(1, 7, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 36}));
    EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_D, 0}));
    for (int c = 4; c < 8; ++c) EXPECT_TRUE(row(0, c, 0).empty()) << c;  // beyond the block's tracks
    ASSERT_EQ(module->sample_count, 3);
    ASSERT_EQ(module->instrument_count, 3);
    EXPECT_STREQ(module->samples[0].name, "looped");
    EXPECT_EQ(module->samples[0].length, 64u);
    EXPECT_EQ(module->samples[0].loop_start, 8u);
    EXPECT_EQ(module->samples[0].loop_end, 24u);
    EXPECT_EQ(module->samples[0].flags & SAMPLE_LOOP, SAMPLE_LOOP);
    EXPECT_EQ(module->samples[1].flags & SAMPLE_LOOP, 0);
    EXPECT_EQ(module->samples[1].speed, finetune[3]);
    EXPECT_EQ(module->samples[0].speed, 8363u);
    // The missing third sample keeps its slot with no data, so that instrument numbers still
    // match.
    EXPECT_EQ(module->samples[2].length, 0u);
    char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "med song");
    Tambour_free(title);
  }
}

TEST_F(Med, CellsOfEachLayout) {
  // 0x95 0x3C 0x10 in MMD0: instrument 0x13, note 0x15, command C; the writer sets the high instrument bits.
  auto m = song(false);
  m.flags = 0;  // decimal volumes
  m.blocks[0].cells[0] = {0x15, 0x13, 0xC, 0x10};
  auto bytes = med_writer::write(m);
  // Checks the writer before the loader is judged. The blocks end the file, so the first cell is
  // found from the back: 64 * 4 * 3 bytes of block 0, a two-byte head, and 32 * 8 * 3 bytes of
  // block 1. In 0x95 the low six bits are note 0x15, and the top bit adds 0x10 to the instrument.
  ASSERT_EQ(bytes[bytes.size() - 64 * 4 * 3 - 2 - 32 * 8 * 3], 0x95);
  ASSERT_NE(load(bytes), nullptr);
  EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 18, OP_NOTE, 56, OP_PT_C, 10}));
  // MMD1 cells hold 7-bit notes and 6-bit instruments.
  m.mmd1 = true;
  // Both values need the wider fields: note 0x50 does not fit in six bits, nor instrument 0x3F in
  // five. The instrument is kept as 62 although the song has only three samples.
  m.blocks[0].cells[0] = {0x50, 0x3F, 0xB, 0x01};
  ASSERT_NE(load(med_writer::write(m)), nullptr);
  EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 62, OP_NOTE, 0x50 + 35, OP_PT_B, 1}));
}

TEST_F(Med, TempoInBothModes) {
  // Without bit 0x20 in flags2, the tempo becomes tempo * 125 / 33, truncated: 11 gives 41. Tempos
  // up to 10 are scaled once more by 33 / 6: 6 gives 22 and then 121, and 10 gives 37 and then
  // 203. Tempo 0 falls back to 128.
  struct {
    uint16_t tempo;
    uint8_t tempo2, flags2;
    uint8_t speed;
    uint16_t bpm;
    bool high_bpm;
  } cases[] = {
      {6, 6, 0, 6, 22 * 33 / 6, true},
      {125, 6, 0, 6, 473, true},
      {0, 5, 0, 5, 128, true},
      {10, 6, 0, 6, 37 * 33 / 6, true},
      {11, 6, 0, 6, 41, true},
      {120, 6, 0x20 | 7, 3, 120, false},
      {120, 6, 0x20 | 3, 6, 120, false},
      {130, 0, 0x20 | 5, 0, 130 * 6 / 24, false},
      {100, 9, 0x20 | 5, 3, 100 * 6 / 12, false},
  };
  // With bit 0x20 set, the low bits of flags2 plus one are the lines per beat, and the length of a
  // row is kept while speed and tempo are reduced together. At 8 lines per beat, tempo 120 with
  // speed 6 amounts to 240 at speed 6, expected here as 120 at speed 3. At 6 lines, 100 with speed
  // 9 amounts to 150 at 9, expected as 50 at 3.
  for (auto &c : cases) {
    auto m = song(false);
    m.tempo = c.tempo;
    m.tempo2 = c.tempo2;
    m.flags2 = c.flags2;
    ASSERT_NE(load(med_writer::write(m)), nullptr) << c.tempo;
    EXPECT_EQ(module->initial_speed, c.speed) << c.tempo << " " << int{c.flags2};
    EXPECT_EQ(module->initial_tempo, c.bpm) << c.tempo << " " << int{c.flags2};
    EXPECT_EQ((module->flags & MODULE_HIGH_BPM) != 0, c.high_bpm) << c.tempo;
  }
}

TEST_F(Med, CommandsBecomeTheirOpcodes) {
  // The same command can convert differently with the tempo mode and the volume flag. In tempo
  // mode, command 9 divides small data by four, 0x10 giving 4, but 0x40 becomes 64 * 125 / 132 =
  // 60 as a 16-bit OP_MED_SPEED. F with 0x78 becomes 120 * 125 / 33 = 454, high byte first.
  // Command 5 swaps its nibbles, 0x45 to 0x54.
  struct {
    uint8_t command, data;
    bool bpm, decimal;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x0, 0x37, false, false, {OP_PT_0, 0x37}},
      {0x3, 0x10, false, false, {OP_PT_3, 0x10}},
      {0x4, 0x45, false, false, {OP_PT_4, 0x45}},
      {0x5, 0x45, false, false, {OP_PT_4, 0x54}},
      {0x6, 0x45, false, false, {}},
      {0x8, 0x45, false, false, {}},
      {0x9, 0x10, false, false, {OP_PT_F, 4}},
      {0x9, 0x00, false, false, {OP_PT_F, 6}},
      {0x9, 0x40, false, false, {OP_MED_SPEED, 0, 60}},
      {0x9, 0x00, true, false, {OP_S3M_A, 6}},
      {0x9, 0x05, true, false, {OP_S3M_A, 5}},
      {0xA, 0x21, false, false, {OP_PT_A, 0x21}},
      {0xB, 0x01, false, false, {OP_PT_B, 1}},
      {0xC, 0x25, false, true, {OP_PT_C, 25}},
      {0xC, 0x25, false, false, {OP_PT_C, 0x25}},
      {0xD, 0x0F, false, false, {OP_PT_A, 0x0F}},
      {0xE, 0x12, false, false, {}},
      {0xF, 0x00, false, false, {OP_PT_D, 0}},
      {0xF, 0x05, false, false, {OP_PT_F, 5}},
      {0xF, 0x78, false, false, {OP_MED_SPEED, 454 >> 8, 454 & 0xFF}},
      {0xF, 0x78, true, false, {OP_PT_F, 0x78}},
      {0xF, 0x14, true, false, {OP_PT_F, 32}},
      {0xF, 0xF1, false, false, {OP_MED_F1}},
      {0xF, 0xF2, false, false, {OP_MED_F2}},
      {0xF, 0xF3, false, false, {OP_MED_F3}},
      {0xF, 0xF8, false, false, {}},
      {0xF, 0xFE, false, false, {OP_PT_B, 2}},
      {0xF, 0xFF, false, false, {OP_PT_C, 0}},
  };
  for (auto &c : cases) {
    auto m = song(true);
    // Bit 0x10 marks hexadecimal volumes. With it clear, the digits of C25 are read as decimal 25.
    m.flags = c.decimal ? 0 : 0x10;
    m.flags2 = c.bpm ? 0x20 | 3 : 0;
    m.blocks[0].cells[5] = {0, 0, c.command, c.data};
    ASSERT_NE(load(med_writer::write(m)), nullptr) << int{c.command} << " " << int{c.data};
    EXPECT_EQ(row(0, 1, 1), c.bytes) << int{c.command} << " " << int{c.data};
  }
}

TEST_F(Med, SongsLastTheirRowsTimesTheirSpeeds) {
  // Block 0 sets speed 3 on its first line; block 1 breaks after line 4; then block 0 again.
  for (bool mmd1 : {false, true}) {
    auto m = song(mmd1);
    m.blocks = {block_of(4, 16, {{0, {0, 0, 0xF, 0x03}}}), block_of(4, 16, {{4 * 4, {0, 0, 0xF, 0x00}}})};
    ASSERT_NE(load(med_writer::write(m)), nullptr);
    EXPECT_EQ(ticks_to_end(), 16 * 3 + 5 * 3 + 16 * 3 + 1) << mmd1;
  }
}

// Limits are tried on both sides where they matter: 63 samples load and 64 do not, as with 64 and
// 65 tracks. The 1100 blocks of 64 tracks are each legal, but together need 70400 tracks, more
// than a 16-bit count holds.
TEST_F(Med, HostileCountsAndEntries) {
  struct {
    const char *name;
    void (*change)(med_writer::module &);
    int error;  // 0: loads
    int curious = 0;
  } cases[] = {
      {"64 samples", [](med_writer::module &m) { m.samples.resize(64); }, TAMBOUR_ERR_LOADING_HEADER},
      {"63 samples", [](med_writer::module &m) { m.samples.resize(63); }, 0},
      {"no block", [](med_writer::module &m) { m.block_count = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"song length 0", [](med_writer::module &m) { m.song_length = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"song length above the sequence", [](med_writer::module &m) { m.song_length = 4000; }, 0},
      {"entries naming no block are dropped",
       [](med_writer::module &m) {
         m.sequence = {0, 9, 1, 200};
       },
       0},
      {"no entry names a block",
       [](med_writer::module &m) {
         m.sequence = {2, 9};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"65 tracks", [](med_writer::module &m) { m.blocks[1].tracks = 65, m.blocks[1].cells.clear(); },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"64 tracks", [](med_writer::module &m) { m.blocks[1].tracks = 64, m.blocks[1].cells.clear(); }, 0},
      {"no tracks", [](med_writer::module &m) { m.blocks[0].tracks = m.blocks[1].tracks = 0; },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"more tracks than a module holds", [](med_writer::module &m) { m.blocks.assign(1100, block_of(64, 1, {})); },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"3201 lines",
       [](med_writer::module &m) {
         m.mmd1 = true;
         m.blocks[0].lines = 3201;
       },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"synthesised sound", [](med_writer::module &m) { m.samples[1].type = -1; }, TAMBOUR_ERR_MED_SYNTHSAMPLES},
      {"hybrid sound, curious", [](med_writer::module &m) { m.samples[1].type = -2; }, 0, 1},
      {"huge sample length", [](med_writer::module &m) { m.samples[1].stated_length = 0x4D4D4430; }, 0},
      {"sample length past the file", [](med_writer::module &m) { m.samples[1].stated_length = 0x4D4D442F; }, 0},
      {"no expansion record", [](med_writer::module &m) { m.expansion = false; }, 0},
      {"short extras", [](med_writer::module &m) { m.extra_size = 3, m.info_size = 39; }, 0},
  };
  for (auto &c : cases) {
    auto m = song(false);
    c.change(m);
    Tambour_errno = 0;
    // The curious flag decides whether a file with a hybrid sound loads at all.
    Tambour_Module *got = load(med_writer::write(m), c.curious);
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    EXPECT_LE(got->channel_count, 64) << c.name;
    // A position is used as an index into the patterns, so an entry naming no block must not
    // survive.
    for (int i = 0; i < got->position_count; ++i) EXPECT_LT(got->positions[i], got->pattern_count) << c.name;
    got->wrap_at_end = 0;
    // Plays 4410 frames, so that rows and samples are also read by the player and mixer after
    // loading.
    Player_Start(got);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
  // With curious set, the hybrid sound stays in the list as an empty sample, and the samples after
  // it keep their numbers.
  auto m = song(false);
  m.samples[1].type = -2;
  ASSERT_NE(load(med_writer::write(m), 1), nullptr);
  EXPECT_EQ(module->samples[1].length, 0u);
  m = song(false);
  m.sequence = {0, 9, 1, 200};
  ASSERT_NE(load(med_writer::write(m)), nullptr);
  // Dropped entries leave no gap: 0, 9, 1, 200 closes up to 0, 1.
  EXPECT_EQ(std::vector<uint16_t>(module->positions, module->positions + module->position_count),
            (std::vector<uint16_t>{0, 1}));
  m = song(false);
  m.expansion = false;
  ASSERT_NE(load(med_writer::write(m)), nullptr);
  // Without the expansion record the title is an empty string, while a sample's name is a null
  // pointer, so readers of names have to check for it.
  EXPECT_STREQ(module->title, "");
  EXPECT_EQ(module->samples[0].name, nullptr);
}

TEST_F(Med, BlocksRunningPastTheFileFail) {
  // The last block is the file's end: a cut there leaves rows that no data backs, which must not be made up
  // (a small file could otherwise ask for 65535 tracks of 3200 rows each).
  for (bool mmd1 : {false, true}) {
    auto m = song(mmd1);
    m.blocks[1].lines = mmd1 ? 3200 : 256;
    auto bytes = med_writer::write(m);
    // The whole file must load first; the failures below then come from the cut alone.
    ASSERT_NE(load(bytes), nullptr) << mmd1;
    // The largest cut is 960 bytes, thirty rows of 8 four-byte cells in MMD1 or forty rows of
    // three-byte cells in MMD0, so it stays inside the last block in both layouts.
    for (size_t cut : {size_t{1}, size_t{100}, size_t{8 * 4 * 30}}) {
      Tambour_errno = 0;
      EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<long>(cut))), nullptr) << cut;
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_LOADING_PATTERN) << cut;
    }
  }
}

TEST_F(Med, CutFilesFailWithTheirCodesAndRewind) {
  auto m = song(false);
  // Removes the absent sample, so the last one has a head of its own for the cuts to reach.
  m.samples.pop_back();
  auto bytes = med_writer::write(m);
  // Header and song record, the two pointer tables; the texts, extras and the sample heads up to the last.
  const size_t tables_end = 52 + 788 + 56 + 4 * 2 + 4 * 2;
  const size_t texts = 8 + 5 + 2 * 4 + 2 * 40;
  // Beyond the texts come the first sample's 6-byte head, its 64 bytes of data and the second
  // head, which ends at 1089. Cuts from there on would only shorten sample data, so the loop stops
  // before it.
  const size_t last_head_end = tables_end + texts + 6 + 64 + 6;
  for (size_t n = 1; n < last_head_end; ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    // The reader is made here instead of going through load(), because its position is checked
    // after the failure. Player_LoadGeneric leaves it to the caller to delete.
    Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr) << n;
    // The code follows from what is missing: fewer than 4 bytes hold no whole signature, up to 912
    // the header or tables are short, and after that the sample information.
    int want = n < 4            ? TAMBOUR_ERR_NOT_A_MODULE
               : n < tables_end ? TAMBOUR_ERR_LOADING_HEADER
                                : TAMBOUR_ERR_LOADING_SAMPLEINFO;
    EXPECT_EQ(Tambour_errno, want) << n;
    EXPECT_EQ(r->Tell(r), 0) << n;
    _tb_delete_mem_reader(r);
  }
}

}  // namespace
