// MultiTracker modules from a test-side writer of the format's layout: tracks, the pattern table of track
// numbers, samples (16-bit ones halved), panning, the cell conversion, hostile counts and cut files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tambour.h"

namespace {

struct mtm_sample {
  std::string name;
  uint32_t length, loop_start, loop_end;
  uint8_t finetune = 0, volume = 64, attributes = 0;
};

struct mtm_module {
  std::string title = "multi";
  uint8_t channels = 4;
  std::vector<std::vector<uint8_t>> tracks;  // stored tracks 1.., 192 bytes each
  std::vector<std::vector<uint16_t>> patterns;  // 32 track numbers each
  std::vector<uint8_t> orders = {0};
  std::vector<mtm_sample> samples;
  std::string comment;
  uint8_t panning = 7;
};

std::vector<uint8_t> write(const mtm_module &m) {
  std::vector<uint8_t> b = {'M', 'T', 'M', 0x10};
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto text = [&](const std::string &s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  };
  text(m.title, 20);
  u16(static_cast<uint32_t>(m.tracks.size()));
  b.push_back(static_cast<uint8_t>(m.patterns.size() - 1));
  b.push_back(static_cast<uint8_t>(m.orders.size() - 1));
  u16(static_cast<uint32_t>(m.comment.size()));
  b.push_back(static_cast<uint8_t>(m.samples.size()));
  b.push_back(0);
  b.push_back(64);
  b.push_back(m.channels);
  for (int i = 0; i < 32; ++i) b.push_back(m.panning);
  for (const auto &s : m.samples) {
    text(s.name, 22);
    u32(s.length);
    u32(s.loop_start);
    u32(s.loop_end);
    b.push_back(s.finetune);
    b.push_back(s.volume);
    b.push_back(s.attributes);
  }
  for (size_t i = 0; i < std::max<size_t>(128, m.orders.size()); ++i)
    b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  for (const auto &t : m.tracks) b.insert(b.end(), t.begin(), t.end());
  for (const auto &p : m.patterns)
    for (int c = 0; c < 32; ++c) u16(c < static_cast<int>(p.size()) ? p[static_cast<size_t>(c)] : 0);
  b.insert(b.end(), m.comment.begin(), m.comment.end());
  for (const auto &s : m.samples)
    for (uint32_t i = 0; i < s.length; ++i) b.push_back(static_cast<uint8_t>(i % 32 < 16 ? 0xC0 : 0x40));
  return b;
}

std::vector<uint8_t> track_with(int row, uint8_t a, uint8_t b, uint8_t c) {
  std::vector<uint8_t> t(192, 0);
  t[static_cast<size_t>(row) * 3] = a;
  t[static_cast<size_t>(row) * 3 + 1] = b;
  t[static_cast<size_t>(row) * 3 + 2] = c;
  return t;
}

mtm_module song() {
  mtm_module m;
  m.tracks = {track_with(0, 0x64, 0x1A, 0x25), track_with(10, 0, 0x0D, 0x12), track_with(0, 0x64, 0x10, 0)};
  m.patterns = {{1, 2, 0, 3}, {3, 0, 0, 0}};
  m.orders = {0, 1, 0};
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
  Tambour_Module *load(const std::vector<uint8_t> &bytes) {
    Player_Free(module);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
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
  ASSERT_NE(load(write(song())), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "MTM");
  EXPECT_STREQ(module->title, "multi");
  EXPECT_EQ(module->channel_count, 4);
  EXPECT_EQ(module->track_count, 4);
  EXPECT_EQ(module->pattern_count, 2);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[1], 1);
  EXPECT_EQ(module->channel_panning[0], 112);
  EXPECT_NE(module->flags & MODULE_PANNING, 0);
  EXPECT_EQ(module->patterns[0], 1);
  EXPECT_EQ(module->patterns[2], 0);
  EXPECT_EQ(module->patterns[4], 3);
  // 0x64 0x1A 0x25: note 25, instrument 1, volume slide 0x25 kept as 0x20.
  EXPECT_EQ(row_bytes(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 49, OP_PT_A, 0x20}));
  EXPECT_EQ(row_bytes(0, 1, 10), (std::vector<uint8_t>{OP_PT_D, 12}));
  EXPECT_TRUE(row_bytes(0, 2, 0).empty());  // track 0: silent
  EXPECT_EQ(module->samples[0].flags & SAMPLE_LOOP, 0);
  EXPECT_NE(module->samples[1].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(module->samples[2].length, 1000u);
  EXPECT_EQ(module->samples[2].loop_start, 50u);
  EXPECT_EQ(module->samples[2].loop_end, 450u);
  EXPECT_NE(module->samples[2].flags & SAMPLE_16BIT, 0);
  char *title = Player_LoadTitleMem(write(song()).data(), static_cast<int>(write(song()).size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "multi");
  Tambour_free(title);
}

TEST_F(Mtm, HostileCountsAndEntries) {
  struct {
    const char *name;
    void (*change)(mtm_module &);
    int error;  // 0: loads
  } cases[] = {
      {"no channels", [](mtm_module &m) { m.channels = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"33 channels", [](mtm_module &m) { m.channels = 33; }, TAMBOUR_ERR_LOADING_HEADER},
      {"32 channels", [](mtm_module &m) { m.channels = 32; }, 0},
      {"orders naming no pattern are dropped",
       [](mtm_module &m) {
         m.orders = {0, 7, 1};
       },
       0},
      {"no order left",
       [](mtm_module &m) {
         m.orders = {9, 200};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"256 orders", [](mtm_module &m) { m.orders.assign(256, 1); }, 0},
      {"track numbers past the stored ones",
       [](mtm_module &m) {
         m.patterns[0] = {1, 999, 4, 65535};
       },
       0},
      {"finetune 200", [](mtm_module &m) { m.samples[0].finetune = 200; }, 0},
      {"loop end below its start", [](mtm_module &m) { m.samples[1].loop_end = 2; }, 0},
  };
  for (auto &c : cases) {
    mtm_module m = song();
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(write(m));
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
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
}

TEST_F(Mtm, CutFilesFailWithTheirCodes) {
  auto bytes = write(song());
  const size_t samples_at = 66, orders_at = samples_at + 3 * 37, tracks_at = orders_at + 128;
  for (size_t n = 1; n < tracks_at + 3 * 192; ++n) {
    Tambour_errno = 0;
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))), nullptr) << n;
    int want = n < 3            ? TAMBOUR_ERR_NOT_A_MODULE
               : n < samples_at ? TAMBOUR_ERR_LOADING_HEADER
               : n < orders_at  ? TAMBOUR_ERR_LOADING_SAMPLEINFO
               : n < tracks_at  ? TAMBOUR_ERR_LOADING_HEADER
                                : TAMBOUR_ERR_LOADING_TRACK;
    EXPECT_EQ(Tambour_errno, want) << n;
  }
}

}  // namespace
