// Farandole Composer modules from a test-side writer of the format's layout: absent patterns, row counts,
// the effect conversion and its vibrato depth, the sample map, 16-bit samples, hostile counts and cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/far.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using bytes = std::vector<uint8_t>;
using far_writer::cell;
using loader_test::LoaderTest;

// Lets opcode constants and numbers mix in one list. A row expected to convert to nothing is
// written as an empty list.
bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Pattern 0's 32 rows at speed 3, pattern 2's 16 rows at speed 3 and pattern 3's 64 rows at speed 6, all at
// 80 BPM; pattern 1 is absent.
far_writer::module song() {
  far_writer::module m;
  // These 71 characters lie ahead of the patterns in the file, so the cut test adds the text's
  // size to find where the patterns start.
  m.text = std::string("hello") + std::string(61, ' ') + "world";
  m.orders = {0, 2, 3};
  // Panning steps are 16 wide, so 15 becomes 240. The second byte is out of range and must end up
  // at 255.
  m.panning[1] = 15, m.panning[2] = 0xF0;
  far_writer::pattern p0{32, {}};
  // A cell is row, channel, note, instrument, volume and effect. Note 12 becomes 47 and note 1
  // becomes 36, an offset of 35; instruments count from zero. Only the volume's low nibble counts,
  // times four: 0x0F gives 60 and 0x30 gives no volume at all.
  p0.cells = {{0, 0, 0, 0, 0, 0xF3}, {0, 1, 12, 0, 0x0F, 0}, {1, 1, 0, 0, 0, 0x53}, {2, 1, 0, 0, 0, 0x62},
              {2, 2, 0, 0, 0, 0x62}, {0, 3, 0, 0, 0, 0x35},  {1, 3, 0, 0, 0, 0x47}, {2, 3, 0, 0, 0, 0x74},
              {3, 3, 0, 0, 0, 0x84}, {4, 3, 0, 0, 0, 0xB2},  {5, 3, 0, 0, 0, 0x12}, {6, 3, 0, 0, 0, 0x95},
              {7, 3, 0, 0, 0, 0xC1}, {8, 3, 0, 0, 0x30, 0},  {0, 4, 1, 2, 1, 0}};
  // The single note sits on row 15, the last of this short pattern.
  far_writer::pattern p2{16, {{15, 0, 20, 1, 0, 0}}};
  far_writer::pattern p3{64, {{0, 0, 0, 0, 0, 0xF6}}};
  // The absent pattern keeps its number, so the orders can still name 2 and 3.
  m.patterns = {p0, std::nullopt, p2, p3};
  far_writer::sample looped{"looped", bytes(64, 0x30), 15, 8, 56, 0, 8};
  far_writer::sample wide{"wide", bytes(200, 0x10), 16, 20, 180, 1, 8};
  // The gap keeps its number as well: instrument 2 in the cells means the wide sample.
  m.samples = {looped, std::nullopt, wide};
  return m;
}

class Far : public LoaderTest {};

TEST_F(Far, LoadsWhatTheWriterWrote) {
  bytes b = far_writer::write(song());
  loader_test::offer_seed("far", b);
  EXPECT_EQ(loader_test::recognised_by(b), &load_far);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Farandole");
  EXPECT_STREQ(module->title, "farandole");
  ASSERT_NE(module->comment, nullptr);
  EXPECT_EQ(std::string(module->comment).substr(0, 5), "hello");
  EXPECT_NE(std::string(module->comment).find("world"), std::string::npos);
  EXPECT_EQ(module->channel_count, 16);
  EXPECT_EQ(module->pattern_count, 4);
  // Sixteen tracks for each of the four patterns, the absent one included.
  EXPECT_EQ(module->track_count, 64);
  EXPECT_EQ(module->initial_speed, 4);
  EXPECT_EQ(module->initial_tempo, 80);
  EXPECT_EQ(module->channel_panning[0], 128);
  EXPECT_EQ(module->channel_panning[1], 240);
  EXPECT_EQ(module->channel_panning[2], 255);  // 0xF0 lies outside the format
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 2);
  EXPECT_EQ(module->pattern_rows[0], 32);
  // An absent pattern still counts as 64 empty rows.
  EXPECT_EQ(module->pattern_rows[1], 64);
  EXPECT_EQ(module->pattern_rows[2], 16);
  // Track index is pattern times 16 plus channel, so 16 is the first track of pattern 1.
  EXPECT_EQ(module->tracks[16], nullptr);  // pattern 1 is absent

  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_PT_F, 3})},
      {0, 1, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 47, OP_PT_C, 60})},
      {0, 1, 1, ops({})},  // sets the depth only
      {0, 1, 2, ops({OP_PT_4, 0x23})},
      {0, 2, 2, ops({OP_PT_4, 0x21})},
      {0, 3, 0, ops({OP_PT_3, 0x50})},
      {0, 3, 1, ops({OP_PT_E, 0x97})},
      {0, 3, 2, ops({OP_PT_A, 0x40})},
      {0, 3, 3, ops({OP_PT_A, 0x04})},
      {0, 3, 4, ops({OP_PT_E, 0x82})},
      {0, 3, 5, ops({})},
      {0, 3, 6, ops({})},
      {0, 3, 7, ops({})},
      {0, 3, 8, ops({})},  // volume nibble 0: none
      {0, 4, 0, ops({OP_INSTRUMENT, 2, OP_NOTE, 36, OP_PT_C, 4})},
      {2, 0, 15, ops({OP_INSTRUMENT, 1, OP_NOTE, 55})},
      {3, 0, 0, ops({OP_PT_F, 6})},
  };
  // The vibrato rows show that depth is kept per channel. Effect 0x53 sets depth 3 on channel 1,
  // so 0x62 there gives 0x23; channel 2 set no depth, and the same 0x62 gives 0x21.
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  // The gap in the sample map still takes up an entry, checked below as an empty sample.
  ASSERT_EQ(module->sample_count, 3);
  const Tambour_Sample *s = module->samples;
  EXPECT_STREQ(s[0].name, "looped");
  EXPECT_EQ(s[0].volume, 60);
  EXPECT_EQ(s[0].length, 64u);
  EXPECT_NE(s[0].flags & SAMPLE_LOOP, 0);
  EXPECT_STREQ(s[1].name, "");
  EXPECT_EQ(s[1].length, 0u);
  // 200 stored bytes: 100 frames, the loop points halved with them.
  EXPECT_EQ(s[2].length, 100u);
  EXPECT_EQ(s[2].loop_start, 10u);
  EXPECT_EQ(s[2].loop_end, 90u);
  EXPECT_NE(s[2].flags & SAMPLE_16BIT, 0);
  // The wide sample's 200 bytes end the file.
  EXPECT_EQ(s[2].data_offset, b.size() - 200);
  // Going back from the end: 200 bytes of the wide sample, its 48-byte header, then this sample's
  // own 64 bytes. The absent sample between them stores nothing.
  EXPECT_EQ(s[0].data_offset, b.size() - 200 - 48 - 64);

  expect_tracks_hold_their_rows(true);
  int ticks = play_once();
  // 96, 48 and 384 ticks make 528. The speed of 3 set in pattern 0 carries over into pattern 2,
  // which sets none.
  EXPECT_EQ(ticks, 32 * 3 + 16 * 3 + 64 * 6);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 80)));

  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "farandole");
  Tambour_free(title);
}

TEST_F(Far, HostileCountsPatternsAndSamples) {
  // Each change is made to the module before it is written. In the case of a size below its rows,
  // pattern 2 needs 2 + 16 * 64 = 1026 bytes but states 962, one row short.
  struct {
    const char *name;
    void (*change)(far_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"song length 0", [](far_writer::module &m) { m.song_length = 0; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no patterns", [](far_writer::module &m) { m.patterns.clear(); }, TAMBOUR_ERR_NOT_A_MODULE},
      {"a size below its rows", [](far_writer::module &m) { m.patterns[2]->stated_size = 2 + 15 * 64; },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"a pattern past the end of the file",
       [](far_writer::module &m) { m.patterns[3]->stated_size = 60000, m.samples.clear(); },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"an empty sample map", [](far_writer::module &m) { m.samples.clear(); }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no order names a pattern",
       [](far_writer::module &m) {
         // The song has patterns 0 to 3, so none of these orders can be played.
         m.orders = {7, 8, 200};
         m.song_length = 3;
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"orders naming no pattern",
       [](far_writer::module &m) {
         // One bad order among good ones does not stop the load, unlike the case above.
         m.orders = {0, 9, 2};
       },
       0},
      {"the list ended early",
       [](far_writer::module &m) {
         m.orders = {2, 0xFF, 1};
       },
       0},
      {"a pattern of no rows",
       [](far_writer::module &m) {
         m.patterns[2] = far_writer::pattern{0, {}};
       },
       0},
      {"255 rows",
       [](far_writer::module &m) {
         // Puts a cell on the last row and last channel of the longest pattern tried here.
         m.patterns[2] = far_writer::pattern{255, {{254, 15, 9, 0, 9, 0x62}}};
       },
       0},
      {"a header length below its fields", [](far_writer::module &m) { m.header_length = 10; }, 0},
      {"a 16-bit sample of odd length", [](far_writer::module &m) { m.samples[2]->data.resize(201); }, 0},
      {"loop past the data", [](far_writer::module &m) { m.samples[0]->loop_end = 0xFFFFFFF0; }, 0},
  };
  for (auto &c : cases) {
    // A fresh song each time keeps the cases independent of one another.
    far_writer::module m = song();
    c.change(m);
    Tambour_Module *got = load_hostile("far", &c - cases, far_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    // Ends the whole test if the load fails, so the soundness check runs only on a loaded module.
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    expect_sound(c.name);
  }
  far_writer::module m = song();
  // Entries after 0xFF are not taken over. The stated length of three stays, but position 2 reads
  // 0 and not the 1 written here.
  m.orders = {2, 0xFF, 1};
  ASSERT_NE(load(far_writer::write(m)), nullptr);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[0], 2);
  EXPECT_EQ(module->positions[2], 0);
}

TEST_F(Far, CutFilesFailWithTheirCodes) {
  far_writer::module m = song();
  bytes b = far_writer::write(m);
  // With 71 characters of text the patterns start at 940. Each of the three stored ones has a
  // 2-byte prefix, then rows of 64 bytes, 16 channels of 4 bytes: 6 + 112 * 64 = 7174, which puts
  // the sample map at 8114.
  const size_t patterns_at = 869 + m.text.size(), map_at = patterns_at + 3 * 2 + (32 + 16 + 64) * 64;
  expect_cuts_fail(b, map_at + 8 + 48, [&](size_t n) {
    // The expected code follows the section the cut falls in. The 8-byte sample map reports the
    // header code again, although it comes after the patterns. The range ends with the first
    // sample's 48-byte header, so cuts in sample data are not tried.
    return n < 47            ? TAMBOUR_ERR_NOT_A_MODULE
           : n < patterns_at ? TAMBOUR_ERR_LOADING_HEADER
           : n < map_at      ? TAMBOUR_ERR_LOADING_PATTERN
           : n < map_at + 8  ? TAMBOUR_ERR_LOADING_HEADER
                             : TAMBOUR_ERR_LOADING_SAMPLEINFO;
  });
}

}  // namespace
