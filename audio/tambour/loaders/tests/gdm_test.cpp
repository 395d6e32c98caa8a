// General DigiMusic modules from a test-side writer of the format's layout: orders, packed cells with four
// effect slots, the effect and extended-command tables, panning, samples, hostile counts and cuts.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/gdm.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using bytes = std::vector<uint8_t>;
using gdm_writer::cell;
using loader_test::LoaderTest;

// An empty list stands for a row that must convert to nothing, which many entries of the effect
// table below do.
bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Puts one effect in slot 0 and leaves note and instrument unset, so that the converted row shows
// that effect alone.
cell fx(int row, int channel, uint8_t number, uint8_t parameter) {
  return {row, channel, {}, {}, {{0, number, parameter}}};
}

// Pattern 0 plays rows 0..9 at speed 3 and breaks to row 5 of pattern 1, which jumps on row 12 to order 2,
// whose 64 rows run at speed 2; all at 96 BPM.
gdm_writer::module song() {
  gdm_writer::module m;
  // The expected channel values do not follow one straight scale: 3 becomes 24, but 8 becomes 128
  // and 15 becomes 255.
  m.panning[0] = 0, m.panning[1] = 3, m.panning[2] = 8, m.panning[3] = 15;
  // Only 0, 1 and 2 survive as positions. The jump to 2 in pattern 1 counts in that shortened list
  // and reaches pattern 2; in this raw list, entry 2 is 0xFE.
  m.orders = {0, 1, 0xFE, 2, 0xFF, 9};
  m.patterns.resize(3);
  // In a note byte the high nibble is the octave and the low nibble the note from 1: 0x41 gives 4
  // * 12 + 0 = 48 and 0x4C gives 48 + 11 = 59. With its top bit dropped, 0xC1 reads as 0x41.
  // Instruments count from one, and 0xFF on row 3 yields none.
  m.patterns[0] = {{0, 0, {}, {}, {{0, 0x0F, 3}, {1, 0x1F, 0x60}}},
                   fx(9, 0, 0x0D, 5),
                   {0, 1, {}, {}, {{0, 0x01, 0x12}, {1, 0x02, 0x34}, {2, 0x03, 0x05}, {3, 0x04, 0x22}}},
                   {0, 2, 0x41, 1},
                   {1, 2, 0x4C, 2},
                   {2, 2, 0, 0},
                   {3, 2, 0xC1, 0xFF}};
  // Pairs of effect number and parameter. Each pair gets a row of its own, so an entry's place
  // here decides which row of the expected table belongs to it; add new pairs at the end or
  // renumber that table.
  const uint8_t table[][2] = {{0x05, 0x30}, {0x06, 0x03}, {0x07, 0x11}, {0x08, 0x21}, {0x09, 0x10}, {0x0A, 0x0F},
                              {0x0C, 0x20}, {0x10, 0x37}, {0x11, 0x05}, {0x12, 0x43}, {0x13, 0x40}, {0x14, 0x11},
                              {0x1E, 0x85}, {0x1F, 0x1F}, {0x0E, 0x15}, {0x0E, 0x23}, {0x0E, 0x34}, {0x0E, 0x45},
                              {0x0E, 0x56}, {0x0E, 0x63}, {0x0E, 0x77}, {0x0E, 0x84}, {0x0E, 0x92}, {0x0E, 0xA1},
                              {0x0E, 0xB4}, {0x0E, 0xC2}, {0x0E, 0x05}, {0x0E, 0xF1}, {0x00, 0x33}};
  // Starts at row 1, because row 0 of this channel holds the cell with four effects. The 29 pairs
  // fill rows 1 to 29. Pattern 0 breaks off after row 9, so the later ones are converted but not
  // played and cannot change the tick count.
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
    m.patterns[0].push_back(fx(static_cast<int>(i) + 1, 1, table[i][0], table[i][1]));
  m.patterns[1] = {fx(12, 0, 0x0B, 2)};
  m.patterns[2] = {fx(0, 0, 0x0F, 2)};
  // Bit 0 of the flags marks a loop and bit 1 marks 16-bit data: 1 here, 3 for the wide sample, 0
  // for the plain one.
  gdm_writer::sample looped{"looped", bytes(64, 0x90), 4, 60, 1, 8363, 64, 8};
  gdm_writer::sample wide{"wide", bytes(200, 0x10), 20, 180, 3, 22050, 48, 12};
  gdm_writer::sample plain{"plain", bytes(30, 0x70), 0, 0, 0, 8363, 64, 8};
  // The three samples hold 64, 200 and 30 bytes, 294 together. The offset checks and the cut test
  // both use that sum, so a change of size here must be made there too.
  m.samples = {looped, wide, plain};
  return m;
}

class Gdm : public LoaderTest {};

TEST_F(Gdm, LoadsWhatTheWriterWrote) {
  bytes b = gdm_writer::write(song());
  loader_test::offer_seed("gdm", b);
  EXPECT_EQ(loader_test::recognised_by(b), &load_gdm);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "General DigiMusic 1.05");
  EXPECT_STREQ(module->title, "digimusic");
  EXPECT_EQ(module->channel_count, 4);
  // Three patterns of four channels each.
  EXPECT_EQ(module->track_count, 12);
  EXPECT_EQ(module->initial_volume, 128);
  EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
  // The fifth entry is a channel past the four in use, which stays at the centre value.
  const uint16_t pans[] = {0, 24, 128, 255, 128};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(module->channel_panning[c], pans[c]) << c;
  ASSERT_EQ(module->position_count, 3);  // 0xFE, 0xFF and 9 dropped
  EXPECT_EQ(module->positions[2], 2);

  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_S3M_A, 3, OP_S3M_T, 0x60})},
      {0, 0, 9, ops({OP_PT_D, 5})},
      {0, 1, 0, ops({OP_S3M_F, 0x12, OP_S3M_E, 0x34, OP_IT_G, 0x05, OP_IT_H, 0x22})},  // slot order
      {0, 1, 1, ops({OP_IT_G, 0, OP_S3M_D, 0x30})},
      {0, 1, 2, ops({OP_IT_H, 0, OP_S3M_D, 0x03})},
      {0, 1, 3, ops({OP_S3M_R, 0x11})},
      {0, 1, 4, ops({OP_S3M_I, 0x21})},
      {0, 1, 5, ops({OP_PT_9, 0x10})},
      {0, 1, 6, ops({OP_S3M_D, 0x0F})},
      {0, 1, 7, ops({OP_PT_C, 0x20})},
      {0, 1, 8, ops({OP_PT_0, 0x37})},
      {0, 1, 9, ops({})},
      {0, 1, 10, ops({OP_S3M_Q, 0x43})},
      {0, 1, 11, ops({OP_XM_G, 0x80})},
      {0, 1, 12, ops({OP_IT_U, 0x11})},
      {0, 1, 13, ops({})},  // 0x1E: its branch is never taken
      {0, 1, 14, ops({})},  // a tempo below 0x20
      {0, 1, 15, ops({OP_S3M_F, 0x0F})},
      {0, 1, 16, ops({OP_S3M_E, 0xF3})},
      {0, 1, 17, ops({})},  // 0x3x, 0x4x, 0x5x and 0x7x come from no cell data
      {0, 1, 18, ops({})},
      {0, 1, 19, ops({})},
      {0, 1, 20, ops({OP_IT_S0, 0xB3})},
      {0, 1, 21, ops({})},
      {0, 1, 22, ops({OP_S3M_F, 0x0E})},
      {0, 1, 23, ops({OP_S3M_E, 0xE2})},
      {0, 1, 24, ops({OP_S3M_D, 0x0F})},
      {0, 1, 25, ops({OP_S3M_E, 0xF4})},
      {0, 1, 26, ops({OP_PT_E, 0xC2})},
      {0, 1, 27, ops({})},
      {0, 1, 28, ops({})},
      {0, 1, 29, ops({})},
      {0, 2, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 48})},
      {0, 2, 1, ops({OP_INSTRUMENT, 1, OP_NOTE, 59})},
      {0, 2, 2, ops({})},  // note byte 0 lies outside the format
      {0, 2, 3, ops({OP_NOTE, 48})},  // the note's high bit is not read
      {1, 0, 12, ops({OP_PT_B, 2})},
      {2, 0, 0, ops({OP_S3M_A, 2})},
  };
  // Matches the full sequence, including order. Effect 0x05 with 0x30, for instance, must give two
  // ops, first OP_IT_G with 0 and then the volume slide.
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  ASSERT_EQ(module->sample_count, 3);
  const Tambour_Sample *s = module->samples;
  EXPECT_STREQ(s[0].name, "looped");
  EXPECT_NE(s[0].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(s[0].length, 64u);
  // A sample's panning byte is kept as it stands, whereas the same 8 on a channel becomes 128.
  EXPECT_EQ(s[0].panning, 8);
  // 200 stored bytes: 100 frames, the loop points halved with them.
  EXPECT_EQ(s[1].length, 100u);
  EXPECT_EQ(s[1].loop_start, 10u);
  EXPECT_EQ(s[1].loop_end, 90u);
  EXPECT_NE(s[1].flags & SAMPLE_16BIT, 0);
  EXPECT_EQ(s[1].speed, 22050u);
  EXPECT_EQ(s[1].volume, 48);
  EXPECT_EQ(s[2].flags & SAMPLE_LOOP, 0);
  // Sample data ends the file, so its start is found by counting back from the end.
  const uint32_t data = static_cast<uint32_t>(b.size() - 294);
  EXPECT_EQ(s[0].data_offset, data);
  EXPECT_EQ(s[1].data_offset, data + 64);
  // Follows the 64 and 200 bytes of the two samples before it. Offsets count stored bytes, even
  // where the length counts 16-bit frames.
  EXPECT_EQ(s[2].data_offset, data + 264);

  expect_tracks_hold_their_rows(true);
  int ticks = play_once();
  // Ten rows at speed 3 give 30 ticks, rows 5 to 12 of pattern 1 give 24 and the 64 rows at speed
  // 2 give 128: 182 in all.
  EXPECT_EQ(ticks, 10 * 3 + 8 * 3 + 64 * 2);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 96)));

  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "digimusic");
  // The title is the caller's to release, and it goes back through the library's own function.
  Tambour_free(title);
}

TEST_F(Gdm, HostileCountsRowsAndPanning) {
  struct {
    const char *name;
    void (*change)(gdm_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"last order index 255", [](gdm_writer::module &m) { m.last_order = 255; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"no order names a pattern",
       [](gdm_writer::module &m) {
         // Patterns 0 to 2 exist, so 3 is one past the last, and the two markers are dropped. No
         // position remains.
         m.orders = {0xFE, 3, 0xFF};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"sample headers past the file", [](gdm_writer::module &m) { m.sample_headers_at = 0x7FFFFF00; },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"a pattern length of 1", [](gdm_writer::module &m) { m.first_pattern_length = 1; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"an item past the pattern's stated bytes", [](gdm_writer::module &m) { m.first_pattern_length = 4; },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"items past row 63",
       [](gdm_writer::module &m) {
         m.patterns[1].push_back({64, 31, 0x41, 1});  // one past the buffer
         // Here the channel is inside the count and only the row is out of range. The item also
         // carries an effect, so both note and effect have to be passed over.
         m.patterns[1].push_back({200, 3, 0x41, 1, {{0, 0x0C, 64}}});
       },
       0},
      {"cells on every channel",
       [](gdm_writer::module &m) {
         // The row is valid but channel 31 lies beyond the four in use, and the module must still
         // load.
         m.patterns[2].push_back({5, 31, 0x41, 1});
       },
       0},
      {"32 channels", [](gdm_writer::module &m) { m.panning[31] = 4; }, 0},
      {"no channel in use", [](gdm_writer::module &m) { m.panning.assign(32, 0xFF); }, 0},
      {"a stereo sample", [](gdm_writer::module &m) { m.samples[2].flags = 0x10; }, 0},
      {"a loop past the data", [](gdm_writer::module &m) { m.samples[0].loop_end = 0xFFFFFFF0; }, 0},
  };
  for (auto &c : cases) {
    // Starts from an unchanged song, so each case tests its own change only.
    gdm_writer::module m = song();
    c.change(m);
    Tambour_Module *got = load_hostile("gdm", &c - cases, gdm_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      // Nothing was loaded, so there is no module to check further.
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    expect_sound(c.name);
  }
  // Bytes above 15 on a channel: 16 means surround, 17 to 31 are multiplied by eight (17 gives
  // 136, 31 gives 248), and from 32 the result is held at 255.
  struct {
    uint8_t byte;
    uint16_t panning;
  } pans[] = {{16, TAMBOUR_PAN_SURROUND}, {17, 136}, {31, 248}, {32, 255}, {254, 255}};
  for (auto &p : pans) {
    gdm_writer::module m = song();
    // Changes one channel only and reads the same one back.
    m.panning[1] = p.byte;
    ASSERT_NE(load(gdm_writer::write(m)), nullptr);
    EXPECT_EQ(module->channel_panning[1], p.panning) << int{p.byte};
  }
  gdm_writer::module m = song();
  // With all 32 channels marked unused the count still comes out as one and not zero, although the
  // patterns hold cells on several channels.
  m.panning.assign(32, 0xFF);
  ASSERT_NE(load(gdm_writer::write(m)), nullptr);
  EXPECT_EQ(module->channel_count, 1);
}

TEST_F(Gdm, CutFilesFailWithTheirCodes) {
  gdm_writer::module m = song();
  bytes b = gdm_writer::write(m);
  // The six orders follow the fixed header, then come three sample headers of 62 bytes, 186 in
  // all, and then the patterns.
  const size_t headers_at = gdm_writer::header_size + m.orders.size(), patterns_at = headers_at + 3 * 62;
  const size_t data_at = b.size() - 294;
  // Tries cuts only up to the start of the sample data. The code changes with the section that is
  // cut: under 75 bytes the format is not recognised, then header, sample headers and patterns
  // each report their own.
  expect_cuts_fail(b, data_at, [&](size_t n) {
    return n < 75            ? TAMBOUR_ERR_NOT_A_MODULE
           : n < headers_at  ? TAMBOUR_ERR_LOADING_HEADER
           : n < patterns_at ? TAMBOUR_ERR_LOADING_SAMPLEINFO
                             : TAMBOUR_ERR_LOADING_PATTERN;
  });
}

}  // namespace
