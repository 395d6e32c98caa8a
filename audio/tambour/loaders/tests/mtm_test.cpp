// MultiTracker modules from the shared writer: tracks, the pattern table of track
// numbers, samples (16-bit ones halved), panning, the cell conversion, hostile counts and cut files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_writer/mtm.h"
#include "tambour.h"

namespace {

// Tests take this module as their starting point and change one thing at a time. Track numbers in
// a pattern count from 1, and 0 names no stored track, so pattern 0 plays tracks 1, 2, silence and
// 3.
mtm_writer::module song() {
  mtm_writer::module m;
  m.tracks = {mtm_writer::track_with(0, 0x64, 0x1A, 0x25), mtm_writer::track_with(10, 0, 0x0D, 0x12),
              mtm_writer::track_with(0, 0x64, 0x10, 0)};
  m.patterns = {{1, 2, 0, 3}, {3, 0, 0, 0}};
  m.orders = {0, 1, 0};
  // "plain" loops from 10 to 12 and must load without a loop, while "looped" ends one later and
  // must keep its loop, so the pair marks the boundary. "wide" gives its length and loop in bytes
  // of 16-bit data.
  m.samples = {{"plain", 64, 10, 12}, {"looped", 64, 10, 13}, {"wide", 2000, 100, 900, 0, 48, 1}};
  return m;
}

class Mtm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  // Frees the previous module first, so a test can load many times in a row. After a failed load
  // the member holds null, which keeps TearDown from freeing an old module twice.
  Tambour_Module *load(const std::vector<uint8_t> &bytes) {
    Player_Free(module);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
  // Returns the opcodes and operands of one row. The low five bits of a group's first byte give
  // the group's length with that byte included, so the copy runs from group + 1 to group + length.
  // A row that isn't found comes back empty.
  std::vector<uint8_t> row_bytes(int pattern, int channel, int row) {
    uint8_t *group = UniFindRow(module->tracks[module->patterns[pattern * module->channel_count + channel]],
                                static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  Tambour_Module *module = nullptr;
};

TEST_F(Mtm, LoadsWhatTheWriterWrote) {
  ASSERT_NE(load(mtm_writer::write(song())), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "MTM");
  EXPECT_STREQ(module->title, "multi");
  EXPECT_EQ(module->channel_count, 4);
  // Three stored tracks plus the silent track 0.
  EXPECT_EQ(module->track_count, 4);
  EXPECT_EQ(module->pattern_count, 2);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->channel_panning[0], 112);
  EXPECT_NE(module->flags & MODULE_PANNING, 0);
  // The table is flat, indexed by pattern * channel_count + channel, so entry 4 is channel 0 of
  // pattern 1.
  EXPECT_EQ(module->patterns[0], 1);
  EXPECT_EQ(module->patterns[2], 0);
  EXPECT_EQ(module->patterns[4], 3);
  // 0x64 0x1A 0x25: note 25, instrument 1, volume slide 0x25 kept as 0x20.
  EXPECT_EQ(row_bytes(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 49, OP_PT_A, 0x20}));
  // The operand 0x12 is read as two decimal digits: 1 * 10 + 2 = 12.
  EXPECT_EQ(row_bytes(0, 1, 10), (std::vector<uint8_t>{OP_PT_D, 12}));
  EXPECT_TRUE(row_bytes(0, 2, 0).empty());  // track 0: silent
  EXPECT_EQ(module->samples[0].flags & SAMPLE_LOOP, 0);
  EXPECT_NE(module->samples[1].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(module->samples[2].length, 1000u);
  EXPECT_EQ(module->samples[2].loop_start, 50u);
  EXPECT_EQ(module->samples[2].loop_end, 450u);
  EXPECT_NE(module->samples[2].flags & SAMPLE_16BIT, 0);
  // The temporary vector behind data() lives until the whole call expression ends, so the pointer
  // stays valid during the call. The second write serves only for the size.
  char *title = Player_LoadTitleMem(mtm_writer::write(song()).data(),
                                    static_cast<int>(mtm_writer::write(song()).size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "multi");
  Tambour_free(title);
}

TEST_F(Mtm, HostileCountsAndEntries) {
  struct {
    const char *name;
    void (*change)(mtm_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"no channels", [](mtm_writer::module &m) { m.channels = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"33 channels", [](mtm_writer::module &m) { m.channels = 33; }, TAMBOUR_ERR_LOADING_HEADER},
      {"32 channels", [](mtm_writer::module &m) { m.channels = 32; }, 0},
      {"orders naming no pattern are dropped",
       [](mtm_writer::module &m) {
         m.orders = {0, 7, 1};
       },
       0},
      {"no order left",
       [](mtm_writer::module &m) {
         m.orders = {9, 200};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"256 orders", [](mtm_writer::module &m) { m.orders.assign(256, 1); }, 0},
      {"track numbers past the stored ones",
       [](mtm_writer::module &m) {
         // Tracks 1 to 3 are stored, so 4 is the first number past them. The file must still load,
         // with each entry below track_count.
         m.patterns[0] = {1, 999, 4, 65535};
       },
       0},
      {"finetune 200", [](mtm_writer::module &m) { m.samples[0].finetune = 200; }, 0},
      {"loop end below its start", [](mtm_writer::module &m) { m.samples[1].loop_end = 2; }, 0},
  };
  for (auto &c : cases) {
    mtm_writer::module m = song();
    c.change(m);
    // Cleared before each load so that the code checked below comes from this case.
    Tambour_errno = 0;
    Tambour_Module *got = load(mtm_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    for (int i = 0; i < got->position_count; ++i) EXPECT_LT(got->positions[i], got->pattern_count) << c.name;
    for (int i = 0; i < got->pattern_count * got->channel_count; ++i)
      EXPECT_LT(got->patterns[i], got->track_count) << c.name;
    for (int i = 0; i < got->sample_count; ++i) {
      if (got->samples[i].flags & SAMPLE_LOOP) {
        EXPECT_GT(got->samples[i].loop_end, got->samples[i].loop_start) << c.name;
      }
    }
    got->wrap_at_end = 0;
    Player_Start(got);
    // A tenth of a second of 16-bit stereo at 44100 Hz: 4410 frames, 8820 values, 17640 bytes. The
    // output isn't compared; the point is that mixing gets through the altered module.
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
}

TEST_F(Mtm, CutFilesFailWithTheirCodes) {
  auto bytes = mtm_writer::write(song());
  // With three samples of 37 bytes the orders start at 66 + 111 = 177, and the tracks at 177 + 128
  // = 305.
  const size_t samples_at = 66, orders_at = samples_at + 3 * 37, tracks_at = orders_at + 128;
  // A track takes 192 bytes, 64 rows of 3, so the longest cut is 880 bytes, one short of the last
  // track's end.
  for (size_t n = 1; n < tracks_at + 3 * 192; ++n) {
    Tambour_errno = 0;
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))), nullptr) << n;
    // A cut exactly on a boundary belongs to the part that follows: 66 bytes hold the full header
    // and fail on sample info, and 177 fail on the orders, which share the header's code.
    int want = n < 3            ? TAMBOUR_ERR_NOT_A_MODULE
               : n < samples_at ? TAMBOUR_ERR_LOADING_HEADER
               : n < orders_at  ? TAMBOUR_ERR_LOADING_SAMPLEINFO
               : n < tracks_at  ? TAMBOUR_ERR_LOADING_HEADER
                                : TAMBOUR_ERR_LOADING_TRACK;
    EXPECT_EQ(Tambour_errno, want) << n;
  }
}

}  // namespace
