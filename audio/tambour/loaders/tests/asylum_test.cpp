// Asylum modules from a test-side writer of the format's layout: notes through the period table, the
// instrument rules, effects, sample loops and offsets, orders naming no pattern, recognition and cuts.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/asylum.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using asylum_writer::cell;
using bytes = std::vector<uint8_t>;
using loader_test::LoaderTest;

bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// The data is signed here, 90 and -90, which fits the SAMPLE_SIGNED flag checked after loading.
asylum_writer::sample square(const char *name, size_t length) {
  asylum_writer::sample s;
  s.name = name;
  for (size_t i = 0; i < length; ++i) s.data.push_back(i % 16 < 8 ? 90 : -90);
  return s;
}

// Pattern 0 plays rows 0..9 at speed 3 and breaks to row 25 of pattern 1, which jumps on row 30 to order 2,
// whose 64 rows run at speed 2; all at 80 BPM.
asylum_writer::module song() {
  // A cell is row, channel, note index, instrument, effect and parameter. Instruments count from
  // 1, with 0 for none, so instrument 1 plays samples[0].
  asylum_writer::module m;
  // Order 7 lies past the three patterns and is there to end the list after three positions.
  m.orders = {0, 1, 2, 7};
  m.patterns.resize(3);
  m.patterns[0] = {
      {0, 0, 24, 1, 0xF, 0x03}, {0, 1, 0, 3, 0, 0},      {0, 2, 1, 1, 0, 0},      {0, 3, 0, 0, 0xF, 0x50},
      {0, 4, 0, 0, 0xA, 0x37},  {1, 4, 0, 0, 0xA, 0x05}, {2, 4, 0, 0, 0x1F, 3},   {3, 4, 200, 0, 0, 0},
      {4, 4, 36, 2, 0xC, 0x20}, {5, 4, 0, 0, 0x1, 4},    {6, 4, 0, 0, 0x0, 0x37}, {7, 4, 0, 0, 0x4, 0x44},
      {8, 4, 0, 4, 0x3, 0x10},  {9, 0, 0, 0, 0xD, 0x25}, {1, 5, 95, 0x21, 0, 0},
  };
  m.patterns[1] = {{30, 0, 0, 0, 0xB, 2}};
  m.patterns[2] = {{0, 0, 0, 0, 0xF, 2}};
  m.samples = {square("first", 64), square("empty", 0), square("clamped", 32), square("short loop", 16)};
  // The loop is stored as start and length, so it ends at 8 + 48 = 56.
  m.samples[0].loop_start = 8, m.samples[0].loop_length = 48;
  m.samples[2].volume = 40, m.samples[2].finetune = 0x13;
  // 10 + 100 = 110 runs past the 32 bytes of data, so the end must be cut back.
  m.samples[2].loop_start = 10, m.samples[2].loop_length = 100;
  // A loop length of 2 counts as no loop.
  m.samples[3].loop_length = 2, m.samples[3].volume = 200;
  return m;
}

class Asylum : public LoaderTest {};

TEST_F(Asylum, LoadsWhatTheWriterWrote) {
  bytes b = asylum_writer::write(song());
  loader_test::offer_seed("asylum", b);
  EXPECT_EQ(loader_test::recognised_by(b), &load_asy);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Asylum 1.0");
  EXPECT_STREQ(module->title, "");
  EXPECT_EQ(module->channel_count, 8);
  EXPECT_EQ(module->track_count, 24);
  ASSERT_EQ(module->position_count, 3);  // order 7 names no pattern
  EXPECT_EQ(module->positions[2], 2);

  // An instrument without a note sets its sample's volume, but beside the slide of effect 3 it
  // stays an instrument. Of two volume slide nibbles the upper wins, 0x37 becoming 0x30. The break
  // parameter is read as decimal digits, 0x25 giving row 25. Instrument 0x21 loads as sample 0,
  // just like instrument 1.
  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 24, OP_PT_F, 3})},  // period 1712: the table's first note
      {0, 1, 0, ops({OP_PT_C, 40})},  // an instrument alone: its sample's volume
      {0, 2, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 24})},  // period 6464, above every note
      {0, 3, 0, ops({OP_PT_F, 0x50})},
      {0, 4, 0, ops({OP_PT_A, 0x30})},
      {0, 4, 1, ops({OP_PT_A, 0x05})},
      {0, 4, 2, ops({})},  // effect 0x1F lies outside the format
      {0, 4, 3, ops({})},  // note index 200 lies outside the period table
      {0, 4, 4, ops({OP_PT_C, 0, OP_NOTE, 36})},  // the empty sample silences, its set-volume dropped
      {0, 4, 5, ops({OP_PT_1, 4})},
      {0, 4, 6, ops({OP_PT_0, 0x37})},
      {0, 4, 7, ops({OP_PT_4, 0x44})},
      {0, 4, 8, ops({OP_INSTRUMENT, 3, OP_PT_3, 0x10})},
      {0, 0, 9, ops({OP_PT_D, 25})},
      {0, 5, 1, ops({OP_INSTRUMENT, 0, OP_NOTE, 23 + 72})},  // index 95, period 28: B of the sixth octave
      {1, 0, 30, ops({OP_PT_B, 2})},
  };
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  // The module has 31 sample slots even though song() fills four.
  ASSERT_EQ(module->sample_count, 31);
  const Tambour_Sample *s = module->samples;
  EXPECT_STREQ(s[0].name, "first");
  EXPECT_NE(s[0].flags & SAMPLE_SIGNED, 0);
  EXPECT_NE(s[0].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(s[0].loop_end, 56u);
  EXPECT_EQ(s[2].loop_end, 32u);  // cut to the length
  // Only the low nibble of the stored 0x13 picks the finetune entry.
  EXPECT_EQ(s[2].speed, finetune[3]);
  EXPECT_EQ(s[3].flags & SAMPLE_LOOP, 0);
  // The stored 200 comes out as 200 - 128 = 72.
  EXPECT_EQ(s[3].volume, 72);
  // The header takes 2662 bytes and each pattern 2048, which is 64 rows of 8 channels at 4 bytes.
  // Sample data starts at 8806, and the empty second sample adds nothing to the offsets after it.
  const uint32_t data = 2662 + 3 * 2048;
  EXPECT_EQ(s[0].data_offset, data);
  EXPECT_EQ(s[2].data_offset, data + 64);
  EXPECT_EQ(s[3].data_offset, data + 96);

  expect_tracks_hold_their_rows(true);
  int ticks = play_once();
  // 30 + 18 + 128 = 176 ticks. Pattern 1 counts six rows, 25 to 30, because the break enters it at
  // row 25.
  EXPECT_EQ(ticks, 10 * 3 + 6 * 3 + 64 * 2);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 80)));

  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  // The title is an empty string, not null, and still has to be freed.
  EXPECT_STREQ(title, "");
  Tambour_free(title);
}

TEST_F(Asylum, HostileCountsAndOrders) {
  struct {
    const char *name;
    void (*change)(asylum_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"no orders", [](asylum_writer::module &m) { m.orders.clear(); }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no patterns", [](asylum_writer::module &m) { m.stated_patterns = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"no order names a pattern",
       [](asylum_writer::module &m) {
         // Patterns run from 0 to 2, so neither order is usable and no position is left.
         m.orders = {3, 200};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"255 patterns, three stored", [](asylum_writer::module &m) { m.stated_patterns = 255; }, 0},
      {"255 orders", [](asylum_writer::module &m) { m.orders.assign(255, 1); }, 0},
      {"a sample length past the file", [](asylum_writer::module &m) { m.samples[0].loop_start = 0xFFFFFFF0; }, 0},
      {"every note index and effect",
       [](asylum_writer::module &m) {
         // The 256 cells fill rows 0 to 31 of all eight channels, one cell per place, so every
         // byte value is tried as note, instrument, effect and parameter.
         for (int i = 0; i < 256; ++i)
           m.patterns[0].push_back({i / 8 % 64, i % 8, static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                    static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
       },
       0},
  };
  for (auto &c : cases) {
    asylum_writer::module m = song();
    c.change(m);
    Tambour_Module *got = load_hostile("asylum", &c - cases, asylum_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    expect_sound(c.name);
  }
}

TEST_F(Asylum, CutHeadersFailWithTheirCodes) {
  bytes b = asylum_writer::write(song());
  // The cuts stop at the end of the header, since a file that runs out of pattern data still
  // loads, as the case of 255 stated patterns shows. Below 24 bytes the file is not even
  // recognised.
  expect_cuts_fail(b, asylum_writer::header_size,
                   [](size_t n) { return n < 24 ? TAMBOUR_ERR_NOT_A_MODULE : TAMBOUR_ERR_LOADING_HEADER; });
}

}  // namespace
