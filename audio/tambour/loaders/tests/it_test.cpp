// IT files written here from the layout: tracker texts, channel panning, voice wishes, orders, sample checks,
// compressed samples against the test-side compressor, pattern packing and the volume column.
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/it.h"
#include "tambour.h"

namespace {

// One 8-bit sample of 100 frames and one pattern with a note on channel 1 in its first row.
it_writer::module basic() {
  it_writer::module m;
  m.samples.resize(1);
  m.samples[0].data.assign(100, 40);
  m.patterns.resize(1);
  m.patterns[0].packed = {0x81, 0x01, 60};
  m.patterns[0].packed.resize(3 + 64, 0);
  return m;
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
  Tambour_Module *load(const it_writer::module &f) {
    Player_Free(module);
    auto bytes = it_writer::write(f);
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
    it_writer::module f = basic();
    f.cwt = c.cwt;
    f.cmwt = c.cmwt;
    ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
    EXPECT_STREQ(module->format_description, c.text);
  }
}

TEST_F(It, PanningVoicesAndOrders) {
  it_writer::module f = basic();
  f.panning[1] = 0xA0;
  f.panning[2] = 100;
  f.panning[3] = 64;
  f.panning[4] = 0;
  f.title.resize(26);
  f.title[25] = 15;  // the voice wish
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
  it_writer::module f = basic();
  f.samples[0].c5 = 0x80000;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 10);
  f.samples[0].c5 = 8363;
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
      it_writer::module f = basic();
      f.cwt = 0x215;
      f.samples[0].flags = static_cast<uint8_t>(0x01 | 0x08 | width);
      f.samples[0].convert = convert;
      f.samples[0].data.resize(40000);
      for (size_t i = 0; i < f.samples[0].data.size(); ++i)
        f.samples[0].data[i] = width ? static_cast<int16_t>((i * 97) % 20000 - 10000)
                                     : static_cast<int16_t>(static_cast<int8_t>(i * 7));
      ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
      EXPECT_EQ(module->samples[0].length, 40000u);
      EXPECT_NE(module->samples[0].disk_flags & SAMPLE_IT_PACKED, 0);
      EXPECT_GE(module->samples[0].handle, 0);
    }
  }
  it_writer::module old = basic();
  old.cwt = 0x213;
  old.samples[0].flags = 0x01 | 0x08;
  ASSERT_NE(load(old), nullptr);
  EXPECT_EQ(module->samples[0].flags & SAMPLE_IT_PACKED, 0);
}

TEST_F(It, PackedRowsAndTheVolumeColumn) {
  it_writer::module f = basic();
  f.patterns[0].rows = 4;
  // Row 0: channel 1 with mask note, instrument, volume 70, command A 3. Row 1: mask 0x10 repeats the note.
  // Row 2: note off (255) and volume 197. Row 3: note cut with a volume that is dropped.
  f.patterns[0].packed = {0x81, 0x0F, 60,  1,   70, 1,    3,    0,   0x81, 0x10, 0,
                          0x81, 0x05, 255, 197, 0,  0x81, 0x05, 254, 80,   0};
  ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
  EXPECT_EQ(module->pattern_rows[0], 4);
  EXPECT_EQ(row_bytes(0),
            (std::vector<uint8_t>{OP_NOTE, 60, OP_INSTRUMENT, 0, OP_VOLCOLUMN, VOLCOL_VOLSLIDE, 0x5F, OP_S3M_A, 3}));
  EXPECT_EQ(row_bytes(1), (std::vector<uint8_t>{OP_NOTE, 60}));
  EXPECT_EQ(row_bytes(2), (std::vector<uint8_t>{OP_KEYOFF, OP_VOLCOLUMN, VOLCOL_PORTAMENTO, 16}));
  EXPECT_EQ(row_bytes(3), (std::vector<uint8_t>{OP_PT_C, 0xFF}));
  f.patterns[0].packed = {0x81, 0x04, 126, 0, 0, 0, 0};
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
  f.patterns[0].rows = 257;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
}

TEST_F(It, FilterMacrosTakeTheirDefaults) {
  it_writer::module f = basic();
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
  it_writer::module f = basic();
  f.patterns[0].packed = {0x81, 0x0F, 60, 1, 70, 1, 3, 0};
  f.patterns[0].rows = 1;
  auto bytes = it_writer::write(f);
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
