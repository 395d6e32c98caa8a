// Imago Orpheus modules from a test-side writer of the format's layout: channel statuses, orders, packed
// patterns with two effect columns, the effect table, instruments with their maps, envelopes and samples,
// hostile counts and cut files.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/imf.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using bytes = std::vector<uint8_t>;
using imf_writer::cell;
using loader_test::LoaderTest;

// Narrows the ints to bytes, so opcode constants and parameters can share one list. An empty list
// gives an empty row, which is what converted expects for an effect that is dropped.
bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// A cell with no note and no instrument that fills the first effect column and leaves the second
// at its default.
cell fx(int row, int channel, uint8_t e, uint8_t d) { return {row, channel, {}, {}, e, d}; }

// Pairs of effect number and parameter as the file holds them. song() puts pair i on row 21 + i of
// pattern 1, so the 41 pairs take rows 21 to 61, and a longer table has to stay within that
// pattern's rows.
const uint8_t effects[][2] = {{0x03, 0x05}, {0x04, 0x06}, {0x05, 0x12}, {0x06, 0x03}, {0x07, 0x22}, {0x08, 0x31},
                              {0x09, 0x37}, {0x0A, 0x20}, {0x0A, 0x90}, {0x0B, 0x11}, {0x0C, 0x30}, {0x0C, 0x41},
                              {0x0D, 0x05}, {0x0E, 0x00}, {0x0E, 0x05}, {0x0E, 0x30}, {0x0F, 0x40}, {0x10, 0x10},
                              {0x12, 0x10}, {0x13, 0x11}, {0x14, 0x08}, {0x14, 0x50}, {0x14, 0x00}, {0x15, 0x08},
                              {0x18, 0x10}, {0x1A, 0x00}, {0x1B, 0x13}, {0x1C, 0x21}, {0x1F, 0x20}, {0x1F, 0x41},
                              {0x20, 0x15}, {0x21, 0x53}, {0x21, 0x12}, {0x21, 0x34}, {0x21, 0x82}, {0x21, 0xA1},
                              {0x21, 0xB2}, {0x21, 0xC3}, {0x21, 0xE0}, {0x21, 0x21}, {0x22, 0x10}};
// Entry i is the track code wanted for effects[i], so both tables must keep the same length and
// order. Some parameters are rescaled: 0x0A doubles its value, so 0x20 gives 0x40 while 0x90 would
// give 0x120 and is held at 0xFF. Effect 0x0C passes 0x30 but drops 0x41, which is above 64.
// Effect 0x14 with 0x08 gives the extra-fine 0xE2 (8 / 4 = 2), and with 0x50 the fine 0xF5 (0x50 /
// 16 = 5).
const std::vector<bytes> converted = {ops({OP_IT_G, 5}),
                                      ops({OP_IT_G, 6, OP_S3M_D, 0}),
                                      ops({OP_XM_4, 0x12}),
                                      ops({OP_XM_6, 3}),
                                      ops({OP_IT_U, 0x22}),
                                      ops({OP_S3M_R, 0x31}),
                                      ops({OP_PT_0, 0x37}),
                                      ops({OP_PT_8, 0x40}),
                                      ops({OP_PT_8, 0xFF}),
                                      ops({OP_XM_P, 0x11}),
                                      ops({OP_PT_C, 0x30}),
                                      ops({}),
                                      ops({OP_S3M_D, 5}),
                                      ops({OP_S3M_D, 0}),
                                      ops({OP_S3M_D, 0xF5}),
                                      ops({OP_S3M_D, 0x3F}),
                                      ops({OP_PT_E, 0x54}),
                                      ops({}),
                                      ops({OP_S3M_F, 0x10}),
                                      ops({OP_S3M_E, 0x11}),
                                      ops({OP_S3M_F, 0xE2}),
                                      ops({OP_S3M_F, 0xF5}),
                                      ops({OP_S3M_F, 0}),
                                      ops({OP_S3M_E, 0xE2}),
                                      ops({OP_PT_9, 0x10}),
                                      ops({OP_KEYOFF}),
                                      ops({OP_S3M_Q, 0x13}),
                                      ops({OP_S3M_I, 0x21}),
                                      ops({OP_XM_G, 0x40}),
                                      ops({}),
                                      ops({OP_XM_H, 0x15}),
                                      ops({OP_PT_E, 0x43}),
                                      ops({OP_PT_E, 0x02}),
                                      ops({OP_PT_E, 0x34}),
                                      ops({OP_PT_E, 0x72}),
                                      ops({OP_PT_E, 0x61}),
                                      ops({OP_PT_E, 0xE2}),
                                      ops({OP_PT_E, 0xC3}),
                                      ops({OP_IT_S0, 0x77, OP_IT_S0, 0x79, OP_IT_S0, 0x7B}),
                                      ops({}),
                                      ops({})};

// File channels 0 (on), 1 (muted) and 3 (on) become module channels 0, 1 and 2. Pattern 0 plays rows 0..9 at
// speed 3 and breaks to row 12 of pattern 1, which jumps on row 20 to order 2, whose 16 rows run at speed 2;
// all at 96 BPM.
imf_writer::module song() {
  // Returns a fresh module by value, so a test can change its copy without touching what the
  // others start from.
  imf_writer::module m;
  m.status[0] = 0, m.status[1] = 1, m.status[3] = 0;
  m.panning[0] = 10, m.panning[1] = 20, m.panning[3] = 250;
  // The entries 0xFF and 7 name none of the three patterns and are left out on loading, which
  // leaves positions 0, 1 and 2. The jump to order 2 counts in that shortened list, where entry 2
  // is pattern 2; in the list as written, entry 2 is pattern 1.
  m.orders = {0, 0xFF, 1, 2, 7};
  m.patterns.resize(3);
  m.patterns[0].rows = 32;
  // Row 0 uses both effect columns: speed 3 and tempo 0x60, which is 96. The break parameter 0x12
  // is read as decimal digits and means row 12, not 18. Note 0x4B is octave 4, semitone 11, so 4 *
  // 12 + 11 = 59. The last cell sits on file channel 2, which is off, so its bytes must be read
  // past without reaching a track.
  m.patterns[0].cells = {{0, 0, {}, {}, 0x01, 3, 0x02, 0x60},
                         fx(9, 0, 0x1E, 0x12),
                         {0, 3, 0x4B, 1},
                         {1, 3, 0xC3, 0, 0x0C, 0x20},
                         {2, 2, 0x40, 1, 0x0C, 0x20}};
  // These rows lie behind the jump on row 20, so they are converted and compared but not played.
  // That keeps their tempo, delay and volume effects out of the tick count.
  for (size_t i = 0; i < sizeof effects / sizeof effects[0]; ++i)
    m.patterns[1].cells.push_back(fx(21 + static_cast<int>(i), 3, effects[i][0], effects[i][1]));
  m.patterns[1].cells.push_back(fx(20, 0, 0x1D, 2));
  m.patterns[2].rows = 16;
  m.patterns[2].cells = {fx(0, 3, 0x01, 2)};

  imf_writer::instrument lead;
  lead.name = "lead";
  // Only the upper 60 keys point at the second sample; the lower ones keep the map's default, so
  // the test can tell the two halves apart.
  for (int k = 60; k < 120; ++k) lead.map[static_cast<size_t>(k)] = 1;
  // Three points with sustain on point 1, a loop that ends on point 2 and all three flag bits set.
  // Both indices are inside the points here; the hostile cases move them to 3, the first index
  // outside.
  lead.volume = {{{0, 64}, {10, 32}, {20, 0}}, std::nullopt, 1, 0, 2, 7};
  lead.panning = {{{0, 32}}, std::nullopt, 0, 0, 0, 1};
  lead.pitch = {{{0, 32}, {5, 40}}, std::nullopt, 0, 0, 0, 1};
  lead.fadeout = 256;
  // The volume 0xC0 is 192, beyond the range of 64, and has to load as 64.
  imf_writer::sample looped{"looped", bytes(64, 0x30), 8, 56, 8363, 0xC0, 100, 1, "IS10"};
  // Length and loop are bytes in the file but frames once loaded. For this 16-bit sample 200 bytes
  // become 100 frames, and the loop 20 to 180 becomes 10 to 90.
  imf_writer::sample wide{"wide", bytes(200, 0x10), 20, 180, 16000, 40, 128, 2 | 4, "IW10"};
  lead.samples = {looped, wide};
  imf_writer::instrument second;
  second.name = "second";
  // This instrument has one sample, so entry 0 is the only one that names it. Entry 1 equals the
  // count and entry 2 is beyond it, which covers both sides of the range check.
  second.map[5] = 1, second.map[6] = 2;
  second.samples = {{"plain", bytes(30, 0x50), 0, 0, 8363, 64, 200, 8, "IS10"}};
  m.instruments = {lead, second};
  return m;
}

class Imf : public LoaderTest {};

// Loads the unchanged song and compares header, tracks, instruments and samples with the values
// song() set, then plays it to prove that the converted flow commands give the expected length.
TEST_F(Imf, LoadsWhatTheWriterWrote) {
  bytes b = imf_writer::write(song());
  loader_test::offer_seed("imf", b);
  EXPECT_EQ(loader_test::recognised_by(b), &load_imf);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "Imago Orpheus");
  EXPECT_STREQ(module->title, "orpheus");
  EXPECT_EQ(module->flags & (MODULE_INSTRUMENTS | MODULE_PANNING | MODULE_ARP_MEMORY),
            MODULE_INSTRUMENTS | MODULE_PANNING | MODULE_ARP_MEMORY);
  EXPECT_EQ(module->flags & MODULE_LINEAR, 0);
  EXPECT_EQ(module->initial_volume, 128);
  EXPECT_EQ(module->channel_count, 3);
  // Three patterns times three loaded channels; a track kept for a channel that is off would raise
  // this.
  EXPECT_EQ(module->track_count, 9);
  EXPECT_EQ(module->channel_panning[0], 10);
  EXPECT_EQ(module->channel_panning[2], 250);
  EXPECT_EQ(module->channel_volume[0], 64);
  EXPECT_EQ(module->channel_volume[1], 0);  // muted
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->positions[2], 2);
  EXPECT_EQ(module->pattern_rows[0], 32);
  EXPECT_EQ(module->pattern_rows[2], 16);

  // The channel here is the module's number, not the file's: file channel 3 is channel 2 in these
  // rows.
  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_S3M_A, 3, OP_S3M_T, 0x60})},
      {0, 0, 9, ops({OP_PT_D, 12})},
      {0, 2, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 59})},
      {0, 2, 1, ops({OP_PT_C, 0})},  // a note-off drops the cell's set-volume
      {0, 2, 2, ops({})},  // file channel 2 is off
      {1, 0, 20, ops({OP_PT_B, 2})},
      {2, 2, 0, ops({OP_S3M_A, 2})},
  };
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;
  // Rows are found by index, so a mismatch prints the effect pair in hex to show which entry of
  // the tables failed.
  for (size_t i = 0; i < converted.size(); ++i)
    EXPECT_EQ(row(1, 2, 21 + static_cast<int>(i)), converted[i])
        << std::hex << int{effects[i][0]} << " " << int{effects[i][1]};

  ASSERT_EQ(module->instrument_count, 2);
  const Tambour_Instrument &lead = module->instruments[0];
  EXPECT_STREQ(lead.name, "lead");
  EXPECT_EQ(lead.note_sample[0], 0);
  EXPECT_EQ(lead.note_sample[60], 1);
  EXPECT_EQ(lead.note_map[60], 60);
  EXPECT_EQ(lead.fadeout, 256);
  EXPECT_EQ(lead.volume_envelope_flags, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
  EXPECT_EQ(lead.volume_envelope_points, 3);
  EXPECT_EQ(lead.volume_envelope_sustain_start, 1);
  EXPECT_EQ(lead.volume_envelope_loop_end, 2);
  EXPECT_EQ(lead.volume_envelope[1].position, 10);
  EXPECT_EQ(lead.volume_envelope[1].value, 32);
  EXPECT_EQ(lead.panning_envelope_flags & ENVELOPE_ON, 0);  // one point
  EXPECT_EQ(lead.pitch_envelope_flags & ENVELOPE_ON, 0);  // never on
  const Tambour_Instrument &second = module->instruments[1];
  // Sample numbers run through the whole module: the first instrument holds samples 0 and 1, so
  // entry 0 of the second one becomes 2.
  EXPECT_EQ(second.note_sample[0], 2);
  EXPECT_EQ(second.note_map[5], 255);  // the entry equal to the count names the sample past the last
  EXPECT_EQ(second.note_map[6], 255);

  ASSERT_EQ(module->sample_count, 3);
  const Tambour_Sample *s = module->samples;
  EXPECT_STREQ(s[0].name, "looped");
  EXPECT_EQ(s[0].volume, 64);
  EXPECT_EQ(s[0].panning, 100);
  EXPECT_NE(s[0].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(s[1].length, 100u);
  EXPECT_EQ(s[1].loop_start, 10u);
  EXPECT_EQ(s[1].loop_end, 90u);
  EXPECT_EQ(s[1].flags & (SAMPLE_16BIT | SAMPLE_BIDI), SAMPLE_16BIT | SAMPLE_BIDI);
  EXPECT_EQ(s[1].speed, 16000u);
  EXPECT_NE(s[2].flags & SAMPLE_OWN_PANNING, 0);
  // The offsets are counted back from the end of the file, where the last sample's 30 data bytes
  // lie. Before them come its 64-byte header, the 384-byte instrument record and the 200 bytes of
  // "wide", and before those the header of "wide" and the 64 bytes of "looped".
  EXPECT_EQ(s[2].data_offset, b.size() - 30);
  EXPECT_EQ(s[1].data_offset, b.size() - 30 - 64 - 384 - 200);
  EXPECT_EQ(s[0].data_offset, b.size() - 30 - 64 - 384 - 200 - 64 - 64);

  expect_tracks_hold_their_rows(true);
  int ticks = play_once();
  // Pattern 0 plays rows 0 to 9, pattern 1 rows 12 to 20 and pattern 2 its 16 rows: 30 + 27 + 32 =
  // 89 ticks. A lost break, jump or speed change alters the sum.
  EXPECT_EQ(ticks, 10 * 3 + 9 * 3 + 16 * 2);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 96)));

  // The title reader works on the bytes without a loaded module and hands back a string that the
  // caller releases.
  char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "orpheus");
  Tambour_free(title);
}

TEST_F(Imf, ChannelStatusesAndLinearFrequencies) {
  imf_writer::module m = song();
  m.status.assign(32, 2);
  m.status[0] = 0;
  // One channel on and fifteen muted is a case of its own: all sixteen are expected at full
  // volume, while the single muted channel of song() loads with volume 0.
  for (int t = 1; t < 16; ++t) m.status[static_cast<size_t>(t)] = 1;
  ASSERT_NE(load(imf_writer::write(m)), nullptr) << Tambour_errno;
  EXPECT_EQ(module->channel_count, 16);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(module->channel_volume[c], 64) << c;
  m = song();
  m.flags = 1;
  ASSERT_NE(load(imf_writer::write(m)), nullptr) << Tambour_errno;
  EXPECT_NE(module->flags & MODULE_LINEAR, 0);
  expect_sound("linear");
}

// Each case spoils one thing in a fresh song and names the error wanted, or 0 if the loader has to
// cope. A case that loads must also keep its envelope indices inside the points and give sound.
TEST_F(Imf, HostileCountsRowsAndEnvelopes) {
  struct {
    const char *name;
    void (*change)(imf_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"every channel off", [](imf_writer::module &m) { m.status.assign(32, 2); }, TAMBOUR_ERR_LOADING_HEADER},
      {"no order names a pattern",
       [](imf_writer::module &m) {
         m.orders = {0xFF, 3, 200};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"order count 300", [](imf_writer::module &m) { m.stated_orders = 300; }, 0},
      {"257 rows", [](imf_writer::module &m) { m.patterns[2].rows = 257; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"256 rows",
       [](imf_writer::module &m) {
         // 256 is the largest row count accepted, as the case above shows. The added cell takes
         // the last row and the last channel; that channel is off, so the cell is parsed and
         // dropped.
         m.patterns[2].rows = 256;
         m.patterns[2].cells.push_back(fx(255, 31, 1, 4));
       },
       0},
      {"size 3", [](imf_writer::module &m) { m.patterns[0].stated_size = 3; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"no rows with data",
       [](imf_writer::module &m) {
         m.patterns[2].rows = 0;
         m.patterns[2].stated_size = 8;
       },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"rows without data", [](imf_writer::module &m) { m.patterns[2].stated_size = 4; }, TAMBOUR_ERR_LOADING_PATTERN},
      {"data past the last row", [](imf_writer::module &m) { m.patterns[2].stated_size = 4 + 16 + 3 + 2; },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"a size short of the data", [](imf_writer::module &m) { m.patterns[0].stated_size = 20; },
       TAMBOUR_ERR_LOADING_PATTERN},
      {"17 samples", [](imf_writer::module &m) { m.instruments[1].stated_samples = 17; },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"17 envelope points", [](imf_writer::module &m) { m.instruments[0].volume.stated_count = 17; },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"a bad instrument id", [](imf_writer::module &m) { m.instruments[1].id = "XX10"; },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"a zero instrument id", [](imf_writer::module &m) { m.instruments[1].id = "\0\0\0\0"; }, 0},
      {"a bad sample id", [](imf_writer::module &m) { m.instruments[0].samples[1].id = "IX10"; },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"no samples",
       [](imf_writer::module &m) {
         for (auto &in : m.instruments) in.samples.clear();
       },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
      {"no instruments", [](imf_writer::module &m) { m.instruments.clear(); }, TAMBOUR_ERR_NOT_A_MODULE},
      {"sustain and loop past the points",
       [](imf_writer::module &m) {
         m.instruments[0].volume.sustain = 3;
         m.instruments[0].volume.loop_end = 3;
       },
       0},
  };
  for (auto &c : cases) {
    imf_writer::module m = song();
    c.change(m);
    // The number passed is the case's place in the table, which needs c to be a reference; a copy
    // would have no place in the array.
    Tambour_Module *got = load_hostile("imf", &c - cases, imf_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    for (int n = 0; n < got->instrument_count; ++n) {
      const Tambour_Instrument &in = got->instruments[n];
      // Reads as "if the flag is set, the index is in range", so a loader may either drop the flag
      // or correct the index.
      EXPECT_TRUE(!(in.volume_envelope_flags & ENVELOPE_SUSTAIN) ||
                  in.volume_envelope_sustain_start < in.volume_envelope_points)
          << c.name;
      EXPECT_TRUE(!(in.volume_envelope_flags & ENVELOPE_LOOP) ||
                  in.volume_envelope_loop_end < in.volume_envelope_points)
          << c.name;
    }
    expect_sound(c.name);
  }
  // Stricter than the loop above: with three points and index 3, both the sustain and the loop
  // flag must be gone while the envelope itself stays on.
  imf_writer::module m = song();
  m.instruments[0].volume.sustain = 3;
  m.instruments[0].volume.loop_end = 3;
  ASSERT_NE(load(imf_writer::write(m)), nullptr);
  EXPECT_EQ(module->instruments[0].volume_envelope_flags, ENVELOPE_ON);
}

TEST_F(Imf, CutFilesFailWithTheirCodes) {
  imf_writer::module m = song();
  bytes b = imf_writer::write(m);
  // Adds up the written patterns to find where the first instrument begins, so the bounds follow
  // song() when its patterns change.
  size_t instruments_at = imf_writer::header_size;
  for (const auto &p : m.patterns) instruments_at += imf_writer::pattern_bytes(p).size();
  // The bound ends after the first 384-byte instrument record and the first 64-byte sample header,
  // where sample data starts. The conditions are tried in rising order, so a cut gets the code of
  // the section it falls in.
  expect_cuts_fail(b, instruments_at + 384 + 64, [&](size_t n) {
    return n < 64                        ? TAMBOUR_ERR_NOT_A_MODULE
           : n < imf_writer::header_size ? TAMBOUR_ERR_LOADING_HEADER
           : n < instruments_at          ? TAMBOUR_ERR_LOADING_PATTERN
                                         : TAMBOUR_ERR_LOADING_SAMPLEINFO;
  });
}

}  // namespace
