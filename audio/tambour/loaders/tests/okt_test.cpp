// Oktalyzer files from a test-side writer of the chunk layout: split channels and their panning, sample
// lengths and loops, sample data found chunk by chunk, the command conversion, song timing in ticks, chunks
// out of order, repeated or missing, hostile counts and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/okt.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using okt_writer::cell;

// Builds a pattern of empty cells and fills in the listed ones. The first number of each pair is
// row * channels + channel, so with 6 channels 6 * 2 + 5 is row 2, channel 5. It must stay below
// rows * channels, and when an index is repeated the last cell wins.
okt_writer::pattern pattern_of(uint16_t rows, int channels, std::vector<std::pair<int, cell>> cells) {
  okt_writer::pattern p{rows, std::vector<cell>(size_t{rows} * static_cast<size_t>(channels))};
  for (auto &[at, c] : cells) p.cells[static_cast<size_t>(at)] = c;
  return p;
}

// Hardware channels 2 and 3 split (6 channels); two patterns played 0 1 0; samples of every loop kind, the
// third empty.
okt_writer::module song() {
  okt_writer::module m;
  m.split[1] = m.split[2] = 1;
  m.orders = {0, 1, 0};
  m.patterns = {pattern_of(64, 6, {{0, {1, 0, 28, 3}}, {6 * 2 + 5, {13, 3, 10, 0x37}}}),
                pattern_of(32, 6, {{6 * 4, {0, 0, 25, 0x02}}, {1, {36, 1, 0, 0}}})};
  okt_writer::sample a, b, c, d;
  a.name = "long";
  a.data.assign(1000, 11);
  // Loop start and length are in words while the data is in bytes: 400 and 200 mean bytes 800 to
  // 1200, past the end of this 1000-byte sample, so the loader has to clip the loop.
  a.loop_start = 400;
  a.loop_length = 200;
  b.name = "one word loop";
  b.data.assign(50, 22);
  b.loop_start = 5;
  b.loop_length = 1;
  b.volume = 40;
  c.name = "empty";
  d.name = "no loop";
  d.data.assign(30, 33);
  d.loop_start = 2;
  m.samples = {a, b, c, d};
  return m;
}

class Okt : public loader_test::LoaderTest {};

TEST_F(Okt, LoadsWhatTheWriterWrote) {
  auto bytes = okt_writer::write(song());
  ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Amiga Oktalyzer");
  EXPECT_STREQ(module->title, "");
  ASSERT_EQ(module->channel_count, 6);
  // The outer hardware channels sit on the left and the middle two on the right. Both halves of a
  // split channel take its side, which gives one, two, two and one entries.
  const uint16_t panning[] = {0, 255, 255, 255, 255, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(module->channel_panning[c], panning[c]) << c;
  EXPECT_EQ(module->pattern_count, 2);
  // Each of the two patterns has a track for each of the 6 channels.
  EXPECT_EQ(module->track_count, 12);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->pattern_rows[1], 32);
  EXPECT_EQ(module->initial_speed, 6);
  EXPECT_EQ(module->initial_tempo, 125);
  // Notes are shifted by 35, so 1 becomes 36, 13 becomes 48 and 36 becomes 71. Command 28 sets the
  // speed.
  EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_NOTE, 36, OP_INSTRUMENT, 0, OP_PT_F, 3}));
  EXPECT_EQ(row(0, 5, 2), (std::vector<uint8_t>{OP_NOTE, 48, OP_INSTRUMENT, 3, OP_OKT_ARP, 3, 0x37}));
  EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_B, 2}));
  EXPECT_EQ(row(1, 1, 0), (std::vector<uint8_t>{OP_NOTE, 71, OP_INSTRUMENT, 1}));
  ASSERT_EQ(module->sample_count, 4);
  EXPECT_EQ(module->instrument_count, 4);
  // Lengths come out one below the stored size: 1000 gives 999 and 50 gives 49. The one word loop
  // runs from 5 * 2 = 10 to 12. "no loop" has a start but no length, so start and end are both 4
  // and the loop flag stays off.
  struct {
    const char *name;
    uint32_t length, loop_start, loop_end;
    uint16_t flags;
    uint8_t volume;
  } want[] = {{"long", 999, 800, 999, SAMPLE_SIGNED | SAMPLE_LOOP, 64},
              {"one word loop", 49, 10, 12, SAMPLE_SIGNED | SAMPLE_LOOP, 40},
              {"empty", 0, 0, 0, 0, 64},
              {"no loop", 29, 4, 4, SAMPLE_SIGNED, 64}};
  for (int i = 0; i < 4; ++i) {
    const Tambour_Sample &s = module->samples[i];
    EXPECT_STREQ(s.name, want[i].name);
    EXPECT_EQ(s.length, want[i].length) << i;
    EXPECT_EQ(s.loop_start, want[i].loop_start) << i;
    EXPECT_EQ(s.loop_end, want[i].loop_end) << i;
    EXPECT_EQ(s.disk_flags, want[i].flags) << i;
    EXPECT_EQ(s.volume, want[i].volume) << i;
    EXPECT_EQ(s.speed, 8287u) << i;
  }
  // Each SBOD chunk goes to the next sample that has data: the first, second and fourth.
  EXPECT_EQ(bytes[module->samples[0].data_offset], 11);
  EXPECT_EQ(bytes[module->samples[1].data_offset], 22);
  EXPECT_EQ(bytes[module->samples[3].data_offset], 33);
  // Four id bytes and four length bytes come before a chunk's data, so nine back is the last byte
  // of the chunk before it.
  EXPECT_EQ(bytes[module->samples[1].data_offset - 9], 11);  // the end of the first sample's chunk
  char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "");
  Tambour_free(title);
}

TEST_F(Okt, CommandsBecomeTheirOpcodes) {
  struct {
    // Command 25 reads its data as decimal digits, 0x12 becoming 12, while 28 keeps the low
    // nibble, 0x35 becoming 5. For 31 the value picks the effect: up to 0x40 it is a volume, and
    // in the ranges above it the low nibble is the amount of a slide, moved to the high nibble for
    // 0x53.
    uint8_t command, data;
    // An empty list means the command leaves nothing in the track.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {1, 0x12, {OP_PT_1, 0x12}},
      {2, 0x05, {OP_PT_2, 0x05}},
      {10, 0x37, {OP_OKT_ARP, 3, 0x37}},
      {11, 0x37, {OP_OKT_ARP, 4, 0x37}},
      {12, 0x01, {OP_OKT_ARP, 5, 0x01}},
      {25, 0x12, {OP_PT_B, 12}},
      {27, 0x00, {OP_KEYOFF}},
      {28, 0x35, {OP_PT_F, 5}},
      {31, 0x40, {OP_PT_C, 0x40}},
      {31, 0x00, {OP_PT_C, 0}},
      {31, 0x45, {OP_XM_A, 5}},
      {31, 0x53, {OP_XM_A, 0x30}},
      {31, 0x61, {OP_XM_EB, 1}},
      {31, 0x7F, {OP_XM_EA, 0x0F}},
      {31, 0x81, {}},
      {0, 0x10, {}},
      {13, 0x10, {}},
      {30, 0x10, {}},
  };
  for (auto &c : cases) {
    auto m = song();
    // Row 7, channel 2 of pattern 1 is unused in song(), and note and instrument are 0, so the row
    // holds nothing but the converted command.
    m.patterns[1].cells[6 * 7 + 2] = {0, 0, c.command, c.data};
    ASSERT_NE(load(okt_writer::write(m)), nullptr) << int{c.command};
    EXPECT_EQ(row(1, 2, 7), c.bytes) << int{c.command} << " " << int{c.data};
  }
}

TEST_F(Okt, SongsLastTheirRowsTimesTheirSpeeds) {
  // Pattern 0 at speed 3; pattern 1 jumps to position 2 on its row 4; pattern 0 again.
  ASSERT_NE(load(okt_writer::write(song())), nullptr);
  // The speed 3 set on pattern 0's first row carries over into pattern 1. Rows 0 to 4 play there,
  // the jump row included, which makes five rows: 192 + 15 + 192 + 1 = 400.
  EXPECT_EQ(ticks_to_end(), 64 * 3 + 5 * 3 + 64 * 3 + 1);
}

TEST_F(Okt, ChunksOutOfPlaceAndHostileCounts) {
  using order = std::vector<std::string>;
  struct {
    const char *name;
    // Edits a fresh song() before it is written. Setting m.order lays the chunks out by hand,
    // which is how they get repeated, left out or moved.
    void (*change)(okt_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"PATT before PLEN",
       [](okt_writer::module &m) { m.order = order{"CMOD", "SAMP", "SLEN", "PATT", "PLEN", "PBOD", "PBOD"}; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"song length 0", [](okt_writer::module &m) { m.song_length = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"SLEN 3 with 2 PBOD", [](okt_writer::module &m) { m.pattern_count = 3; }, TAMBOUR_ERR_LOADING_HEADER},
      {"SLEN 1 with 2 PBOD", [](okt_writer::module &m) { m.pattern_count = 1; }, TAMBOUR_ERR_LOADING_HEADER},
      {"CMOD twice",
       [](okt_writer::module &m) { m.order = order{"CMOD", "CMOD", "SAMP", "SLEN", "PLEN", "PATT", "PBOD", "PBOD"}; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"SPEE twice",
       [](okt_writer::module &m) {
         m.order = order{"CMOD", "SAMP", "SPEE", "SPEE", "SLEN", "PLEN", "PATT", "PBOD", "PBOD"};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"PBOD before CMOD",
       [](okt_writer::module &m) { m.order = order{"SAMP", "SLEN", "PLEN", "PATT", "PBOD", "CMOD", "PBOD"}; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"no SAMP", [](okt_writer::module &m) { m.order = order{"CMOD", "SLEN", "PLEN", "PATT", "PBOD", "PBOD"}; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"SBOD before SAMP",
       [](okt_writer::module &m) { m.order = order{"CMOD", "SBOD", "SAMP", "SLEN", "PLEN", "PATT", "PBOD", "PBOD"}; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"more SBOD than samples with data",
       [](okt_writer::module &m) {
         // Four SBOD chunks, but only three samples have data to receive one.
         m.order = order{"CMOD", "SAMP", "SLEN", "PLEN", "PATT", "PBOD", "PBOD", "SBOD", "SBOD", "SBOD", "SBOD"};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"an unknown chunk is passed over",
       [](okt_writer::module &m) {
         // Also shows that missing sample data is accepted: one SBOD is present for three samples
         // with data.
         m.order = order{"CMOD", "XTRA", "SAMP", "SPEE", "SLEN", "PLEN", "PATT", "PBOD", "PBOD", "SBOD"};
       },
       0},
      {"more tracks than a module holds (8 channels x 8192 patterns)",
       [](okt_writer::module &m) {
         // Four split channels make 8, and 8 * 8192 = 65536 tracks, one more than sixteen bits can
         // count. The expected code is the pattern one, not the header code that the smaller SLEN
         // mismatches give.
         m.split[0] = m.split[1] = m.split[2] = m.split[3] = 1;
         m.pattern_count = 8192;
       },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"no rows", [](okt_writer::module &m) { m.patterns[1].rows = 0; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"200 positions are cut to the stored 128", [](okt_writer::module &m) { m.song_length = 200; }, 0},
      {"orders naming no pattern are dropped",
       [](okt_writer::module &m) {
         m.orders = {1, 5, 0, 200};
       },
       0},
      {"no order names a pattern",
       [](okt_writer::module &m) {
         // Patterns are numbered 0 and 1, so 2 is the first order that names none.
         m.orders = {2, 5};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"loop past the end",
       [](okt_writer::module &m) { m.samples[3].loop_start = 9000, m.samples[3].loop_length = 9000; }, 0},
      {"sample length past the file", [](okt_writer::module &m) { m.samples[3].stated_length = 0xFFFFFFFF; }, 0},
  };
  for (auto &c : cases) {
    auto m = song();
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(okt_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    // An ASSERT here ends the whole test, since the checks below read through the pointer. The
    // refused cases use EXPECT, so one failure there lets the rest run.
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    EXPECT_LE(got->position_count, 128) << c.name;
    for (int i = 0; i < got->position_count; ++i) EXPECT_LT(got->positions[i], got->pattern_count) << c.name;
    for (int i = 0; i < got->sample_count; ++i) {
      const Tambour_Sample &s = got->samples[i];
      // Loop ends are checked only for samples that have data. This covers the loop of 9000 words
      // put on a 30-byte sample.
      if (s.length != 0) {
        EXPECT_LE(s.loop_end, s.length) << c.name;
      }
    }
    got->wrap_at_end = 0;
    Player_Start(got);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
  // The loop above only checks that positions are in range. This load checks the exact list: 5 and
  // 200 go, and 1 and 0 keep their order.
  auto m = song();
  m.orders = {1, 5, 0, 200};
  ASSERT_NE(load(okt_writer::write(m)), nullptr);
  EXPECT_EQ(std::vector<uint16_t>(module->positions, module->positions + module->position_count),
            (std::vector<uint16_t>{1, 0}));
}

TEST_F(Okt, WalksEndOnHugeChunkLengths) {
  // An unknown chunk whose length runs past every position ends the walk; what came before it stands.
  auto bytes = okt_writer::write(song());
  // Each length upsets 32-bit arithmetic in its own way. 0x7FFFFFF0 passes the signed maximum once
  // a position is added, 0x80000000 is negative when signed, and 0xFFFFFFF8 plus the 8 header
  // bytes wraps to 0, so a careless walk would stay on the same chunk forever.
  for (uint32_t length : {0x7FFFFFF0u, 0xFFFFFFF8u, 0x80000000u}) {
    auto b = bytes;
    b.insert(b.end(),
             {'X', 'T', 'R', 'A', uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    // Some bytes follow the header, so the chunk isn't simply the end of the file.
    b.insert(b.end(), 16, 0);
    EXPECT_NE(load(b), nullptr) << length;
  }
}

TEST_F(Okt, CutFilesFailWithTheirCodesAndRewind) {
  auto m = song();
  auto bytes = okt_writer::write(m);
  // The chunks as the test side finds them; a cut inside a pattern's data is error 7, any other before the
  // last pattern's end error 9.
  struct span {
    // start is the chunk's header and end is one past its data.
    size_t start, end;
    bool pattern;
  };
  std::vector<span> chunks;
  // Starts after the 8-byte signature and stops when no complete chunk header is left.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    // The length is big-endian. Widening to size_t before the shift keeps a high top byte from
    // overflowing an int.
    size_t length = size_t{bytes[at + 4]} << 24 | size_t{bytes[at + 5]} << 16 | size_t{bytes[at + 6]} << 8 |
                    bytes[at + 7];
    bool pattern = std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) ==
                   "PBOD";
    chunks.push_back({at, at + 8 + length, pattern});
    at += 8 + length;
  }
  size_t last_pattern_end = 0;
  for (auto &c : chunks)
    if (c.pattern) last_pattern_end = c.end;
  // Stops before the last pattern's end because from there on a cut touches no PBOD data.
  for (size_t n = 1; n < last_pattern_end; ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    // Uses its own reader instead of load(), so that the read position can be checked afterwards.
    // The reader works on cut, which has to outlive it.
    Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr) << n;
    int want = n < 8 ? TAMBOUR_ERR_NOT_A_MODULE : TAMBOUR_ERR_LOADING_HEADER;
    for (auto &c : chunks)
      if (c.pattern && n >= c.start + 8 && n < c.end) want = TAMBOUR_ERR_LOADING_PATTERN;
    EXPECT_EQ(Tambour_errno, want) << n;
    // A failed load must leave the reader back at the start.
    EXPECT_EQ(r->Tell(r), 0) << n;
    _tb_delete_mem_reader(r);
  }
}

}  // namespace
