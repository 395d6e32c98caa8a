// IT files written here from the layout: tracker texts, channel panning, voice wishes, orders, sample checks,
// compressed samples against the test-side compressor, pattern packing and the volume column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "module_writer/it_pack.h"
#include "tambour.h"

namespace {

struct it_file {
  uint16_t cwt = 0x214, cmwt = 0x214, flags = 1, special = 0;
  std::vector<uint8_t> panning = std::vector<uint8_t>(64, 32);
  std::vector<uint8_t> orders = {0, 255};
  uint8_t title_last = 0;
  uint32_t c5 = 8363;
  uint8_t sample_flags = 0x01;  // has data
  uint8_t convert = 1;
  std::vector<int16_t> data = std::vector<int16_t>(100, 40);
  std::vector<uint8_t> pattern;  // packed rows; empty: one note on channel 1, then empty rows
  uint16_t rows = 64;
};

using testsupport::set_le16;
using testsupport::set_le32;

std::vector<uint8_t> write(const it_file &f) {
  std::vector<uint8_t> b(192, 0);
  std::memcpy(b.data(), "IMPMit test", 11);
  b[29] = f.title_last;
  set_le16(b, 32, static_cast<uint32_t>(f.orders.size()));
  set_le16(b, 34, 0);
  set_le16(b, 36, 1);
  set_le16(b, 38, 1);
  set_le16(b, 40, f.cwt);
  set_le16(b, 42, f.cmwt);
  set_le16(b, 44, f.flags);
  set_le16(b, 46, f.special);
  b[48] = 128;
  b[50] = 6;
  b[51] = 125;
  for (int c = 0; c < 64; ++c) b[64 + c] = f.panning[c], b[128 + c] = 64;
  b.insert(b.end(), f.orders.begin(), f.orders.end());
  size_t table = b.size();
  b.resize(b.size() + 8);
  size_t sample_at = b.size();
  set_le32(b, table, static_cast<uint32_t>(sample_at));
  b.resize(b.size() + 80);
  std::memcpy(b.data() + sample_at, "IMPS", 4);
  b[sample_at + 17] = 64;
  b[sample_at + 18] = f.sample_flags;
  b[sample_at + 19] = 64;
  b[sample_at + 46] = f.convert;
  set_le32(b, sample_at + 48, static_cast<uint32_t>(f.data.size()));
  set_le32(b, sample_at + 60, f.c5);
  size_t pattern_at = b.size();
  set_le32(b, table + 4, static_cast<uint32_t>(pattern_at));
  b.resize(b.size() + 8);
  set_le16(b, pattern_at + 2, f.rows);
  if (f.pattern.empty()) {
    b.insert(b.end(), {0x81, 0x01, 60});
    for (int r = 0; r < f.rows; ++r) b.push_back(0);
  } else {
    b.insert(b.end(), f.pattern.begin(), f.pattern.end());
  }
  set_le32(b, sample_at + 72, static_cast<uint32_t>(b.size()));
  if (f.sample_flags & 0x08) {
    auto packed = it_pack::pack(f.data, {(f.sample_flags & 2) != 0, (f.convert & 4) != 0, 0, false});
    b.insert(b.end(), packed.begin(), packed.end());
  } else {
    for (int16_t v : f.data) {
      b.push_back(static_cast<uint8_t>(v));
      if (f.sample_flags & 2) b.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return b;
}

class It : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  Tambour_Module *load(const it_file &f) {
    Player_Free(module);
    auto bytes = write(f);
    Tambour_errno = 0;
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
  std::vector<uint8_t> row_bytes(int row) {
    uint8_t *group = UniFindRow(module->tracks[module->patterns[0]], static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  Tambour_Module *module = nullptr;
};

TEST_F(It, TrackerTextsFollowTheVersions) {
  struct {
    uint16_t cwt, cmwt;
    const char *text;
  } cases[] = {{0x214, 0x200, "ImpulseTracker 2.14"},
               {0x214, 0x214, "Compressed ImpulseTracker 2.14"},
               {0x216, 0x200, "ImpulseTracker 2.14p3"},
               {0x218, 0x215, "Compressed ImpulseTracker 2.14p4"},
               {0x300, 0x200, "ImpulseTracker 2.14p3"}};
  for (auto &c : cases) {
    it_file f;
    f.cwt = c.cwt;
    f.cmwt = c.cmwt;
    ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
    EXPECT_STREQ(module->format_description, c.text);
  }
}

TEST_F(It, PanningVoicesAndOrders) {
  it_file f;
  f.panning[1] = 0xA0;
  f.panning[2] = 100;
  f.panning[3] = 64;
  f.panning[4] = 0;
  f.title_last = 15;
  f.orders = {0, 254, 200, 0, 255};
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(module->channel_panning[0], 128);
  EXPECT_EQ(module->channel_panning[1], 128);
  EXPECT_EQ(module->channel_panning[2], TAMBOUR_PAN_SURROUND);
  EXPECT_EQ(module->channel_panning[3], 255);
  EXPECT_EQ(module->channel_panning[4], 0);
  EXPECT_EQ(module->voice_count, 16);
  EXPECT_EQ(module->position_count, 1);  // 200 names no pattern and ends the list
  f.flags = 0;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(module->channel_panning[3], 128);
  f.flags = 1;
  f.panning[5] = 70;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 9);
}

TEST_F(It, SampleChecksAndLinearSpeeds) {
  it_file f;
  f.c5 = 0x80000;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 10);
  f.c5 = 8363;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(module->samples[0].speed, 8363u / 2);
  EXPECT_EQ(module->flags & MODULE_INSTRUMENTS, 0);
  f.flags = 1 | 8;
  ASSERT_NE(load(f), nullptr);
  EXPECT_NE(module->samples[0].speed, 8363u / 2);
  EXPECT_NE(module->flags & MODULE_INSTRUMENTS, 0);
  EXPECT_EQ(module->instrument_count, 1);
}

TEST_F(It, CompressedSamplesUnpackInBothForms) {
  for (uint8_t convert : {uint8_t{1}, uint8_t{5}}) {
    for (uint8_t width : {uint8_t{0}, uint8_t{2}}) {
      it_file f;
      f.cwt = 0x215;
      f.sample_flags = static_cast<uint8_t>(0x01 | 0x08 | width);
      f.convert = convert;
      f.data.resize(40000);
      for (size_t i = 0; i < f.data.size(); ++i)
        f.data[i] = width ? static_cast<int16_t>((i * 97) % 20000 - 10000)
                          : static_cast<int16_t>(static_cast<int8_t>(i * 7));
      ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
      EXPECT_EQ(module->samples[0].length, 40000u);
      EXPECT_NE(module->samples[0].disk_flags & SAMPLE_IT_PACKED, 0);
      EXPECT_GE(module->samples[0].handle, 0);
    }
  }
  it_file old;
  old.cwt = 0x213;
  old.sample_flags = 0x01 | 0x08;
  ASSERT_NE(load(old), nullptr);
  EXPECT_EQ(module->samples[0].flags & SAMPLE_IT_PACKED, 0);
}

TEST_F(It, PackedRowsAndTheVolumeColumn) {
  it_file f;
  f.rows = 4;
  // Row 0: channel 1 with mask note, instrument, volume 70, command A 3. Row 1: mask 0x10 repeats the note.
  // Row 2: note off (255) and volume 197. Row 3: note cut with a volume that is dropped.
  f.pattern = {0x81, 0x0F, 60, 1, 70, 1, 3, 0, 0x81, 0x10, 0, 0x81, 0x05, 255, 197, 0, 0x81, 0x05, 254, 80, 0};
  ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
  EXPECT_EQ(module->pattern_rows[0], 4);
  EXPECT_EQ(row_bytes(0),
            (std::vector<uint8_t>{OP_NOTE, 60, OP_INSTRUMENT, 0, OP_VOLCOLUMN, VOLCOL_VOLSLIDE, 0x5F, OP_S3M_A, 3}));
  EXPECT_EQ(row_bytes(1), (std::vector<uint8_t>{OP_NOTE, 60}));
  EXPECT_EQ(row_bytes(2), (std::vector<uint8_t>{OP_KEYOFF, OP_VOLCOLUMN, VOLCOL_PORTAMENTO, 16}));
  EXPECT_EQ(row_bytes(3), (std::vector<uint8_t>{OP_PT_C, 0xFF}));
  f.pattern = {0x81, 0x04, 126, 0, 0, 0, 0};
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
  f.rows = 257;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
}

TEST_F(It, FilterMacrosTakeTheirDefaults) {
  it_file f;
  f.cmwt = 0x216;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(filters, 1);
  EXPECT_EQ(filtermacros[0], 0x80);
  EXPECT_EQ(filtersettings[0x85].filter, 0x81);
  EXPECT_EQ(filtersettings[0x85].value, 40);
  EXPECT_EQ(filtersettings[5].filter, 0x80);
  EXPECT_EQ(filtersettings[5].value, 5);
  f.cmwt = 0x215;
  f.special = 8;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(filters, 0);
}

TEST_F(It, EveryCutFailsCleanly) {
  it_file f;
  f.pattern = {0x81, 0x0F, 60, 1, 70, 1, 3, 0};
  f.rows = 1;
  auto bytes = write(f);
  for (size_t n = 1; n < bytes.size(); ++n) {
    Tambour_errno = 0;
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(n), 64, 0);
    if (m == nullptr) {
      EXPECT_TRUE(Tambour_errno == 7 || Tambour_errno == 9 || Tambour_errno == 10 || Tambour_errno == 11) << n;
    }
    Player_Free(m);
  }
}

}  // namespace
