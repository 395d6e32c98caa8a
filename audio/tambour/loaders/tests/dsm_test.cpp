// DSIK modules from a test-side writer of the format's layout: blocks in any order, packed cells, the
// command conversion, panning, skipped orders, recognition, hostile counts and cut files.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/dsm.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using dsm_writer::bytes;
using dsm_writer::cell;
using loader_test::LoaderTest;

// Takes ints so that opcode constants and plain numbers can share one list; each is cut down to a
// byte. An empty list gives an empty result, which is how the tables below expect a row with
// nothing in it.
bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// The three empty braces leave note, instrument and volume unset, so the converted row can hold
// only what the command itself gives.
cell command(int row, int channel, uint8_t e, uint8_t d) { return {row, channel, {}, {}, {}, e, d}; }

// Kept as separate pieces so that a test can change one and build just that block again.
struct parts {
  dsm_writer::song song;
  std::vector<dsm_writer::sample> samples;
  std::vector<std::vector<cell>> patterns;
};

// Pattern 0 plays rows 0..11 at speed 4 and breaks to row 12 of pattern 1, which jumps on row 19 to order 2,
// whose 64 rows run at speed 3; all at 96 BPM.
parts song() {
  parts p;
  p.song.sample_count = 3;
  p.song.pattern_count = 3;
  // The loader keeps 0, 1 and 2 as its positions, so the jump to 2 in pattern 1 reaches pattern 2.
  // Counted in this raw list, entry 2 would be pattern 1 itself.
  p.song.orders = {0, 0xFE, 1, 0xFF, 2};
  // Channels get double the byte, capped at 255: 0x40 gives 128, 0x7F gives 254, 0x80 and 0xFF
  // both give 255. 0xA4 stands apart and means surround.
  p.song.panning = {0x40, 0x7F, 0x80, 0xA4, 0xFF, 0};
  // Notes and instruments count from one in the file: note 49 with instrument 1 becomes note 48
  // with instrument 0. The break parameter is read digit by digit, so 0x12 means row 12 and not
  // 18. On channel 2, rows 1 to 10 each try one case of the conversion.
  p.patterns = {
      {command(0, 0, 0xF, 4), command(0, 1, 0xF, 0x60), command(11, 0, 0xD, 0x12), cell{0, 2, 49, 1, 40},
       command(1, 2, 0x8, 0x40), command(2, 2, 0x8, 0xA4), command(3, 2, 0x8, 0x80), command(4, 2, 0x8, 0x90),
       command(5, 2, 0xB, 0x90), command(6, 2, 0x1A, 3), cell{7, 2, {}, {}, 65}, cell{8, 2, 0, {}, {}},
       command(9, 2, 0xA, 0x23), command(10, 2, 0x1, 5), cell{0, 3, 0xFF, 2, {}}},
      {command(19, 0, 0xB, 2)},
      {command(0, 0, 0xF, 3)},
  };
  // Flag bytes 3 here and 2 in the third sample differ only in bit 0, and only the first of the
  // two may come out looping.
  dsm_writer::sample looped{"loop", 3, 64, 4, 60, 8363, bytes(64, 0x30)};
  dsm_writer::sample plain{"plain", 0, 50, 0, 0, 22050, bytes(32, 0x90)};
  dsm_writer::sample signed_data{"signed", 2, 64, 0, 0, 8363, bytes(16, 0x10)};
  p.samples = {looped, plain, signed_data};
  return p;
}

// Song, an unknown block, then samples and patterns interleaved.
std::vector<bytes> blocks(const parts &p) {
  // The tests address these by index: pattern 0 is block 3 and the samples are blocks 2, 4 and 7.
  // Moving a block means changing those numbers too.
  return {dsm_writer::song_block(p.song),           dsm_writer::block("JUNK", bytes(7, 1)),
          dsm_writer::sample_block(p.samples[0]),   dsm_writer::pattern_block(p.patterns[0]),
          dsm_writer::sample_block(p.samples[1]),   dsm_writer::pattern_block(p.patterns[1]),
          dsm_writer::pattern_block(p.patterns[2]), dsm_writer::sample_block(p.samples[2])};
}

// Where block `index`'s data begins in the file.
size_t data_at(const std::vector<bytes> &b, size_t index) {
  // The file header takes 12 bytes. A block's size already includes its own 8-byte header, so
  // block 0 has its data at 20.
  size_t at = 12;
  for (size_t i = 0; i < index; ++i) at += b[i].size();
  return at + 8;
}

class Dsm : public LoaderTest {};

TEST_F(Dsm, LoadsWhatTheWriterWrote) {
  // Kept beside the joined file because the expected sample offsets are worked out from the block
  // sizes.
  std::vector<bytes> k = blocks(song());
  bytes b = dsm_writer::file(k);
  loader_test::offer_seed("dsm", b);
  EXPECT_EQ(loader_test::recognised_by(b), &load_dsm);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "DSIK DSM-format");
  EXPECT_STREQ(module->title, "dsik");
  EXPECT_EQ(module->channel_count, 4);
  // Three patterns of four channels each.
  EXPECT_EQ(module->track_count, 12);
  ASSERT_EQ(module->position_count, 3);  // 0xFE and 0xFF skipped
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->positions[2], 2);
  const uint16_t pans[] = {128, 254, 255, TAMBOUR_PAN_SURROUND, 255, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(module->channel_panning[c], pans[c]) << c;

  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_PT_F, 4})},
      {0, 1, 0, ops({OP_PT_F, 0x60})},
      {0, 0, 11, ops({OP_PT_D, 12})},
      {0, 2, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_C, 40})},
      {0, 2, 1, ops({OP_PT_8, 0x80})},
      {0, 2, 2, ops({OP_IT_S0, 0x91})},
      {0, 2, 3, ops({OP_PT_8, 0xFF})},
      {0, 2, 4, ops({})},
      {0, 2, 5, ops({})},
      {0, 2, 6, ops({})},  // command 0x1A lies outside the format
      {0, 2, 7, ops({})},  // volume 65: none
      {0, 2, 8, ops({})},  // note 0 lies outside the format
      {0, 2, 9, ops({OP_PT_A, 0x23})},
      {0, 2, 10, ops({OP_PT_1, 5})},
      {0, 3, 0, ops({OP_INSTRUMENT, 1})},
      {0, 3, 1, ops({})},
      {1, 0, 19, ops({OP_PT_B, 2})},
      {2, 0, 0, ops({OP_PT_F, 3})},
  };
  // Compares the whole op sequence, so an extra op fails just as a missing one does.
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  // Stops the test on a wrong count, since the checks below index the samples.
  ASSERT_EQ(module->sample_count, 3);
  const Tambour_Sample *s = module->samples;
  EXPECT_STREQ(s[0].name, "loop");
  // Loaded samples are signed whatever the file held, so only the loop flag tells.
  EXPECT_NE(s[0].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(s[0].loop_end, 60u);
  EXPECT_EQ(s[1].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(s[1].speed, 22050u);
  EXPECT_EQ(s[1].volume, 50);
  EXPECT_EQ(s[2].flags & SAMPLE_LOOP, 0);
  // A 64-byte sample header opens the block's data and the sound follows it.
  EXPECT_EQ(s[0].data_offset, data_at(k, 2) + 64);
  EXPECT_EQ(s[1].data_offset, data_at(k, 4) + 64);
  EXPECT_EQ(s[2].data_offset, data_at(k, 7) + 64);

  expect_tracks_hold_their_rows(true);
  int ticks = play_once();
  // Rows 0 to 11 give 48 ticks, rows 12 to 19 of pattern 1 give 32 at the speed carried over, and
  // pattern 2 gives 192: 272 in all.
  EXPECT_EQ(ticks, 12 * 4 + 8 * 4 + 64 * 3);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 96)));

  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "dsik");
  Tambour_free(title);
}

TEST_F(Dsm, HostileCountsBlocksAndPatterns) {
  // The change runs after the blocks are built, so altering the parts has an effect only once the
  // block concerned is built again from them. The lambdas capture nothing, which lets them convert
  // to plain function pointers.
  struct {
    const char *name;
    void (*change)(parts &, std::vector<bytes> &);
    int error;  // 0: loads
  } cases[] = {
      {"no channels",
       [](parts &p, std::vector<bytes> &k) {
         p.song.channels = 0;
         k[0] = dsm_writer::song_block(p.song);
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"17 channels",
       [](parts &p, std::vector<bytes> &k) {
         p.song.channels = 17;
         k[0] = dsm_writer::song_block(p.song);
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"16 channels",
       [](parts &p, std::vector<bytes> &k) {
         // Sixteen is the largest count that loads; 17 above is refused.
         p.song.channels = 16;
         k[0] = dsm_writer::song_block(p.song);
       },
       0},
      {"300 orders",
       [](parts &p, std::vector<bytes> &k) {
         p.song.stated_orders = 300;
         k[0] = dsm_writer::song_block(p.song);
       },
       0},
      {"no order names a pattern",
       [](parts &p, std::vector<bytes> &k) {
         // Only patterns 0 to 2 exist, so 3 is one past the last and nothing playable is left.
         p.song.orders = {3, 0xFE, 9};
         k[0] = dsm_writer::song_block(p.song);
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"a sample block first", [](parts &, std::vector<bytes> &k) { std::swap(k[0], k[2]); },
       TAMBOUR_ERR_LOADING_HEADER},
      {"a song block after others", [](parts &, std::vector<bytes> &k) { std::swap(k[0], k[1]); }, 0},
      {"blocks run out", [](parts &, std::vector<bytes> &k) { k.pop_back(); }, TAMBOUR_ERR_LOADING_HEADER},
      {"a block longer than the file", [](parts &, std::vector<bytes> &k) { k[1][4] = 0xFF, k[1][7] = 0x7F; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"a pattern shorter than its rows",
       [](parts &p, std::vector<bytes> &k) { k[3] = dsm_writer::pattern_block(p.patterns[0], 20); },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"a negative pattern length",
       [](parts &p, std::vector<bytes> &k) { k[3] = dsm_writer::pattern_block(p.patterns[0], -5); },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"a pattern cut by the end of the file",
       [](parts &p, std::vector<bytes> &k) {
         // Moves the last sample forward so that pattern 2 ends the file. The cut then falls
         // inside a pattern, with no sample block left after it.
         k.pop_back();
         k.insert(k.begin() + 2, dsm_writer::sample_block(p.samples[2]));
         k.back().resize(k.back().size() / 2);
       },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"a sample header cut by the end of the file", [](parts &, std::vector<bytes> &k) { k.back().resize(30); },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"cells on channels past the count",
       [](parts &p, std::vector<bytes> &k) {
         // Channel 15 lies past the four in use, yet its cell must not make the load fail.
         k[3] = dsm_writer::pattern_block({cell{5, 15, 30, 1, 20}});
         (void)p;
       },
       0},
      {"65535 patterns of one channel, three stored",
       [](parts &p, std::vector<bytes> &k) {
         // The file still holds only three pattern blocks, so the load has to fail when they run
         // out, whatever the count says.
         p.song.channels = 1, p.song.pattern_count = 65535;
         k[0] = dsm_writer::song_block(p.song);
       },
       TAMBOUR_ERR_LOADING_HEADER},
  };
  for (auto &c : cases) {
    // Built anew for each case, so that no change carries over to the next.
    parts p = song();
    std::vector<bytes> k = blocks(p);
    c.change(p, k);
    Tambour_Module *got = load_hostile("dsm", &c - cases, dsm_writer::file(k));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    // Matters for the 300 stated orders, which load but must not give 300 positions.
    EXPECT_LE(got->position_count, 128) << c.name;
    expect_sound(c.name);
  }
}

TEST_F(Dsm, CutHeadersFailWithTheirCodes) {
  bytes b = dsm_writer::file(blocks(song()));
  // The file header's 12 bytes, a block header's 8 and 192 of song data make 212. Below 12 the
  // file is too short to be recognised; from 12 on the format is known and the header code
  // applies.
  expect_cuts_fail(b, 12 + 8 + 192,
                   [](size_t n) { return n < 12 ? TAMBOUR_ERR_NOT_A_MODULE : TAMBOUR_ERR_LOADING_HEADER; });
}

}  // namespace
