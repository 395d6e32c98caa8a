// UltraTracker files from a test-side writer of the layout: every revision's header and sample headers,
// tracks stored channel by channel, repeated events, both effect columns, song timing in ticks, hostile counts
// and cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/ult.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using ult_writer::event;
using ult_writer::track_with;

// Two channels, two patterns played 0 1 0: speed 3 on the first row, a break on pattern 1's row 4.
ult_writer::module song(char revision) {
  ult_writer::module m;
  m.revision = revision;
  m.text = {"first line", "second line"};
  m.channels = 2;
  m.patterns = 2;
  m.orders = {0, 1, 0, 255};
  m.panning = {3, 12};
  // Each entry pairs a row with an event: repeat count, note, sample number from 1, effect byte
  // and two data bytes. The upper half of the effect byte takes the second data byte and the lower
  // half the first, so 0xF0 with 0 and 3 is effect F with 3. Loaded notes are expected 23 higher
  // than stored: 37 becomes 60.
  m.tracks = {track_with({{0, {1, 37, 1, 0xF0, 0, 3}}, {2, {5, 40, 2, 0x0C, 64, 0}}}),  // channel 0, pattern 0
              track_with({{4, {1, 0, 0, 0xD0, 0, 0}}}),  // channel 0, pattern 1
              track_with({{1, {1, 50, 1, 0x99, 0x34, 0x12}}}),  // channel 1, pattern 0
              track_with({})};
  ult_writer::sample a, b;
  a.name = "looped";
  a.data.assign(100, 11);
  a.loop_start = 10;
  a.loop_end = 90;
  a.flags = 8;
  a.volume = 200;
  a.rate = 16000;
  b.name = "wide";
  // This sample gives its size and loop in bytes while the loader reports frames, so 200 bytes
  // with a loop from 20 to 180 are expected back as a loop from 10 to 90.
  b.data.assign(200, 22);
  b.flags = 4 | 8;
  b.loop_start = 20;
  b.loop_end = 180;
  b.finetune = 100;
  m.samples = {a, b};
  return m;
}

class Ult : public loader_test::LoaderTest {};

TEST_F(Ult, EveryRevisionLoadsWhatTheWriterWrote) {
  for (char revision : {'1', '2', '3', '4'}) {
    SCOPED_TRACE(revision);
    auto bytes = ult_writer::write(song(revision));
    ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
    // The revision digit is not the printed version: '1' must be described as v1.3 and '4' as
    // v1.6, two characters further on.
    EXPECT_EQ(std::string(module->format_description), std::string("Ultra Tracker v1.") + char(revision + 2));
    EXPECT_STREQ(module->title, "ult song");
    // song() sets text lines for each revision, but revision 1 must load with a null comment, so
    // the string checks belong to the other branch only.
    if (revision == '1') {
      EXPECT_EQ(module->comment, nullptr);
    } else {
      ASSERT_NE(module->comment, nullptr);
      EXPECT_NE(std::string(module->comment).find("second line"), std::string::npos);
    }
    EXPECT_EQ(module->channel_count, 2);
    EXPECT_EQ(module->pattern_count, 2);
    EXPECT_EQ(module->track_count, 4);
    ASSERT_EQ(module->position_count, 3);
    EXPECT_EQ(module->positions[1], 1);
    // Pattern t, channel c plays stored track c x patterns + t.
    EXPECT_EQ(module->patterns[0 * 2 + 1], 2);
    EXPECT_EQ(module->patterns[1 * 2 + 0], 1);
    // Stored panning is scaled by 16 here, 3 to 48 and 12 to 192. The panning effect B tested
    // below scales by 15 instead.
    if (revision >= '3') {
      EXPECT_EQ(module->channel_panning[0], 48);
      EXPECT_EQ(module->channel_panning[1], 192);
    }
    EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 60, OP_PT_F, 3}));
    // One event repeated over five rows; effect C in the second column takes data 1 / 4.
    for (int r = 2; r < 7; ++r)
      EXPECT_EQ(row(0, 0, r), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 63, OP_PT_C, 16})) << r;
    EXPECT_TRUE(row(0, 0, 7).empty());
    EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_D, 0}));
    // Two sample offsets make one: 0x12 << 8 | 0x34.
    EXPECT_EQ(row(0, 1, 1), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 73, OP_ULT_9, 0x12, 0x34}));
    ASSERT_EQ(module->sample_count, 2);
    const Tambour_Sample &a = module->samples[0], &b = module->samples[1];
    EXPECT_STREQ(a.name, "looped");
    EXPECT_EQ(a.length, 100u);
    EXPECT_EQ(a.loop_start, 10u);
    EXPECT_EQ(a.loop_end, 90u);
    EXPECT_EQ(a.volume, 50);
    EXPECT_EQ(a.disk_flags, SAMPLE_SIGNED | SAMPLE_LOOP);
    // Only revision 4 brings its own rate into the loaded sample; the earlier ones fall back to
    // 8363 although song() sets 16000 for them too.
    EXPECT_EQ(a.speed, revision == '4' ? 16000u : 8363u);
    EXPECT_EQ(b.disk_flags, SAMPLE_SIGNED | SAMPLE_LOOP | SAMPLE_16BIT);
    EXPECT_EQ(b.loop_start, 10u);
    EXPECT_EQ(b.loop_end, 90u);
    // The integer division matters: 100 * 8363 is 836300, which divided by 567290 gives 1, so the
    // expected speed is 8363 * 2 = 16726. Regrouping the factors or using floating point would
    // change the number.
    EXPECT_EQ(b.speed, 8363u * (1 + 100 * 8363 / 567290));
    char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "ult song");
    Tambour_free(title);
  }
}

TEST_F(Ult, EffectsOfBothColumns) {
  // The upper effect's opcode comes first, then the lower one's. Effect 0 yields an opcode only
  // when its data is not zero: 0x90 with 0x34 and 0x12 gives the offset 0x12 followed by OP_PT_0
  // with 0x34, while 0x30 with a first byte of 0 gives OP_IT_G alone. Effect 5 yields nothing, so
  // its row is empty.
  struct {
    uint8_t effects, data1, data2;
    std::vector<uint8_t> bytes;
    bool panning;
  } cases[] = {
      {0x30, 0, 0x20, {OP_IT_G, 0x20}, false},
      {0x03, 0x21, 0, {OP_IT_G, 0x21}, false},
      {0x50, 0, 0x10, {}, false},
      {0x90, 0x34, 0x12, {OP_ULT_9, 0x12, 0x00, OP_PT_0, 0x34}, false},
      {0x09, 0x34, 0x12, {OP_PT_0, 0x12, OP_ULT_9, 0x34, 0x00}, false},
      {0x99, 0x34, 0x12, {OP_ULT_9, 0x12, 0x34}, false},
      {0xB0, 0, 0x11, {OP_PT_8, static_cast<uint8_t>(0x11 * 15)}, true},
      {0x0B, 0x02, 0, {OP_PT_8, 30}, true},
      {0xC0, 0, 200, {OP_PT_C, 50}, false},
      {0x0C, 64, 0, {OP_PT_C, 16}, false},
      {0xA1, 0x05, 0x30, {OP_PT_A, 0x30, OP_PT_1, 0x05}, false},
      {0xE0, 0, 0x92, {OP_PT_E, 0x92}, false},
  };
  for (auto &c : cases) {
    auto m = song('4');
    // Stored track 3 is channel 1 of pattern 1, by the rule channel x patterns + pattern: 1 x 2 +
    // 1. The event has no note and no sample, so row 9 holds the effect opcodes and nothing else.
    m.tracks[3] = track_with({{9, {1, 0, 0, c.effects, c.data1, c.data2}}});
    ASSERT_NE(load(ult_writer::write(m)), nullptr) << int{c.effects};
    EXPECT_EQ(row(1, 1, 9), c.bytes) << std::hex << int{c.effects};
  }
}

TEST_F(Ult, SongsLastTheirRowsTimesTheirSpeeds) {
  ASSERT_NE(load(ult_writer::write(song('3'))), nullptr);
  // Speed 3 from the first row stays in force. The break on row 4 lets rows 0 to 4 of pattern 1
  // play, so the sum is 192 + 15 + 192 + 1 = 400 ticks.
  EXPECT_EQ(ticks_to_end(), 64 * 3 + 5 * 3 + 64 * 3 + 1);
}

TEST_F(Ult, HostileCountsAndEntries) {
  struct {
    const char *name;
    void (*change)(ult_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"no channels (a channel byte of 255)", [](ult_writer::module &m) { m.channels = 256; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"65 channels", [](ult_writer::module &m) { m.channels = 65; }, TAMBOUR_ERR_LOADING_HEADER},
      {"64 channels",
       [](ult_writer::module &m) {
         m.channels = 64;
         // The track list has to grow with the counts, since the layout holds one track for each
         // channel of each pattern: 64 x 2 = 128 here, 2 x 255 = 510 in the next case.
         m.tracks.assign(128, track_with({}));
       },
       0},
      {"255 patterns",
       [](ult_writer::module &m) {
         m.patterns = 255;
         m.tracks.assign(510, track_with({}));
       },
       0},
      {"no patterns (a pattern byte of 255)", [](ult_writer::module &m) { m.patterns = 256; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"orders naming no pattern are dropped",
       [](ult_writer::module &m) {
         m.orders = {1, 7, 0, 255};
       },
       0},
      {"no order names a pattern",
       [](ult_writer::module &m) {
         m.orders = {7, 200, 255};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"no 255: 256 orders", [](ult_writer::module &m) { m.orders.assign(256, 1); }, 0},
      {"size end before start",
       [](ult_writer::module &m) { m.samples[0].size_start = 500, m.samples[0].size_end = 100; }, 0},
      {"loop past the sample", [](ult_writer::module &m) { m.samples[0].loop_end = 5000; }, 0},
      {"negative finetune", [](ult_writer::module &m) { m.samples[0].finetune = -32768; }, 0},
      {"repeats past the pattern",
       [](ult_writer::module &m) {
         // A single event claims 255 rows of a track that has 64, so the loader has to stop
         // filling at the pattern's end.
         m.tracks[3] = {{255, 48, 1, 0, 0, 0}};
       },
       0},
      {"zero repeats are passed over",
       [](ult_writer::module &m) {
         m.tracks[3].insert(m.tracks[3].begin(), 3, event{0, 48, 1, 0, 0, 0});
       },
       0},
  };
  for (auto &c : cases) {
    auto m = song('4');
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(ult_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    EXPECT_LE(got->channel_count, 64) << c.name;
    for (int i = 0; i < got->position_count; ++i) EXPECT_LT(got->positions[i], got->pattern_count) << c.name;
    for (int i = 0; i < got->sample_count; ++i) {
      const Tambour_Sample &s = got->samples[i];
      // The two samples hold 100 and 200 bytes. With an end of 100 and a start of 500, an unsigned
      // subtraction would wrap to a number near the type's maximum, which this bound would catch.
      EXPECT_LE(s.length, 1000u) << c.name;
      if (s.flags & SAMPLE_LOOP) {
        EXPECT_LE(s.loop_end, s.length) << c.name;
      }
      // The finetune of -32768 is the hard case: -32768 * 8363 / 567290 is -483, so the formula
      // used for the other sample would give 8363 * -482, a negative speed.
      EXPECT_GT(s.speed, 0u) << c.name;
    }
    got->wrap_at_end = 0;
    Player_Start(got);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
  // The table above checks only that the positions are in range. Here the exact list is checked: 7
  // is taken out, the order of the rest is kept, and the 255 that ends the list is not a position.
  auto m = song('4');
  m.orders = {1, 7, 0, 255};
  ASSERT_NE(load(ult_writer::write(m)), nullptr);
  EXPECT_EQ(std::vector<uint16_t>(module->positions, module->positions + module->position_count),
            (std::vector<uint16_t>{1, 0}));
}

TEST_F(Ult, TestRefusesOtherRevisions) {
  for (char revision : {'0', '5'}) {
    auto m = song('4');
    auto bytes = ult_writer::write(m);
    // The revision digit is the last byte of the 15-byte signature, which is also why cuts shorter
    // than 15 bytes count as no module in the next test.
    bytes[14] = static_cast<uint8_t>(revision);
    Tambour_errno = 0;
    EXPECT_EQ(load(bytes), nullptr) << revision;
    EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_NOT_A_MODULE) << revision;
  }
}

TEST_F(Ult, CutFilesFailWithTheirCodesAndRewind) {
  auto bytes = ult_writer::write(song('4'));
  // These sums follow the layout of song('4') and must change with it: 48 bytes up to the text,
  // two lines of 32, one byte of sample count, two sample headers of 66, then 256 orders and 2
  // count bytes. The borders come to 112, 113, 245 and 503.
  const size_t text_end = 48 + 2 * 32, samples_at = text_end + 1, samples_end = samples_at + 2 * 66,
               counts_end = samples_end + 256 + 2;
  // The last 300 bytes are the data of the two samples, 100 + 200. Cuts inside them are not part
  // of this test.
  const size_t tracks_end = bytes.size() - 300;
  for (size_t n = 1; n < tracks_end; ++n) {
    // Each cut gets a buffer of its own, so a read past the end leaves the allocation instead of
    // finding the rest of the file.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr) << n;
    int want = n < 15            ? TAMBOUR_ERR_NOT_A_MODULE
               : n < samples_at  ? TAMBOUR_ERR_LOADING_HEADER
               : n < samples_end ? TAMBOUR_ERR_LOADING_SAMPLEINFO
               : n < counts_end  ? TAMBOUR_ERR_LOADING_HEADER
                                 : TAMBOUR_ERR_LOADING_TRACK;
    EXPECT_EQ(Tambour_errno, want) << n;
    EXPECT_EQ(r->Tell(r), 0) << n;
    _tb_delete_mem_reader(r);
  }
}

}  // namespace
