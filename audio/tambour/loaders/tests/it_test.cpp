// IT files written here from the layout: tracker texts, channel panning, voice wishes, orders, sample checks,
// compressed samples against the test-side compressor, pattern packing, the volume column and the instruments'
// envelopes in both layouts, also of a real module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_writer/it.h"
#include "real_files.h"
#include "tambour.h"

namespace {

// One 8-bit sample of 100 frames and one pattern with a note on channel 1 in its first row.
it_writer::module basic() {
  // 0x81 is channel 1 with a mask byte following, mask 0x01 says that a note follows, and 60 is
  // the note. The 64 zeros then end one row each, the first of them closing the row with the note.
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
  // Registration is done once for the whole suite, while Tambour_Init and Tambour_Exit run around
  // each test.
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  // The module goes before Tambour_Exit, while the driver that holds its samples is still up.
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  // Replaces the fixture's module, so pointers taken from the previous one end here. The error
  // code is cleared first, so that a code seen afterwards belongs to this load. After a failure
  // module is null.
  Tambour_Module *load(const it_writer::module &f) {
    Player_Free(module);
    auto bytes = it_writer::write(f);
    Tambour_errno = 0;
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    return module;
  }
  // Returns the opcodes of one row in the first track of pattern 0, which is channel 0. The low
  // five bits of a group's first byte give its length with that byte counted, so a note and its
  // operand make a group of 3 and return 2 bytes. A row that is not found gives an empty vector.
  std::vector<uint8_t> row_bytes(int row) {
    uint8_t *group = UniFindRow(module->tracks[module->patterns[0]], static_cast<uint16_t>(row));
    std::vector<uint8_t> out;
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  Tambour_Module *module = nullptr;
};

TEST_F(It, TrackerTextsFollowTheVersions) {
  // cmwt decides on the word "Compressed", from 0x214 on, and cwt decides on the version. A cwt
  // far above the known ones, such as 0x300, still gets the 2.14p3 text.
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
  // 0xA0 is 32, the centre, with the top bit set; the bit must not disturb the position, so 128 is
  // wanted. 100 stands for surround, and 0 and 64 are the ends, with 64 * 4 = 256 held at 255.
  f.panning[1] = 0xA0;
  f.panning[2] = 100;
  f.panning[3] = 64;
  f.panning[4] = 0;
  f.title.resize(26);
  // The wish counts from zero, so 15 asks for 16 voices.
  f.title[25] = 15;  // the voice wish
  // 254 is a separator and is skipped, so only the first 0 is kept before 200 stops the reading;
  // the second 0 is not reached.
  f.orders = {0, 254, 200, 0, 255};
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(module->channel_panning[0], 128);
  EXPECT_EQ(module->channel_panning[1], 128);
  EXPECT_EQ(module->channel_panning[2], TAMBOUR_PAN_SURROUND);
  EXPECT_EQ(module->channel_panning[3], 255);
  EXPECT_EQ(module->channel_panning[4], 0);
  EXPECT_EQ(module->voice_count, 16);
  EXPECT_EQ(module->position_count, 1);  // 200 names no pattern and ends the list
  // Without flag bit 0 the module is mono, and the channel that was at the far right goes to the
  // centre.
  f.flags = 0;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(module->channel_panning[3], 128);
  f.flags = 1;
  // 70 lies above 64 and is not the surround value 100, so the header is refused.
  f.panning[5] = 70;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 9);
}

TEST_F(It, SampleChecksAndLinearSpeeds) {
  it_writer::module f = basic();
  // 0x80000 is 524288, over the accepted sample rate, and the load has to stop with the sample
  // error.
  f.samples[0].c5 = 0x80000;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 10);
  f.samples[0].c5 = 8363;
  ASSERT_NE(load(f), nullptr);
  // With Amiga-style slides the speed is half the stored rate, 8363 / 2 = 4181 in whole numbers.
  EXPECT_EQ(module->samples[0].speed, 8363u / 2);
  EXPECT_EQ(module->flags & MODULE_INSTRUMENTS, 0);
  // Bit 3 asks for linear slides. The speed is then no longer half the rate, and the module gets
  // an instrument for its sample although the file has none.
  f.flags = 1 | 8;
  ASSERT_NE(load(f), nullptr);
  EXPECT_NE(module->samples[0].speed, 8363u / 2);
  EXPECT_NE(module->flags & MODULE_INSTRUMENTS, 0);
  EXPECT_EQ(module->instrument_count, 1);
}

// Runs both packing forms in both widths. Form 5 adds the bit for delta values to the signed bit
// of form 1, and width 2 is the 16-bit flag.
TEST_F(It, CompressedSamplesUnpackInBothForms) {
  for (uint8_t convert : {uint8_t{1}, uint8_t{5}}) {
    for (uint8_t width : {uint8_t{0}, uint8_t{2}}) {
      it_writer::module f = basic();
      f.cwt = 0x215;
      f.samples[0].flags = static_cast<uint8_t>(0x01 | 0x08 | width);
      f.samples[0].convert = convert;
      // 40000 frames do not fit one packed block, which unpacks to 32768 bytes, so the reader has
      // to begin a new block: 2 blocks at 8 bits and 3 at 16.
      f.samples[0].data.resize(40000);
      // The 16-bit values are a ramp from -10000 that climbs by 97 and wraps at 20000. The
      // subtraction is unsigned, and the cast brings the negative values back. The 8-bit values
      // step by 7 and wrap, so i = 19 gives 133, stored as -123.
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
  // The instrument is counted from zero, so 1 becomes 0. Volume 70 is in the fine slide-up range
  // that starts at 65: 70 - 65 = 5, written as 0x5F.
  EXPECT_EQ(row_bytes(0),
            (std::vector<uint8_t>{OP_NOTE, 60, OP_INSTRUMENT, 0, OP_VOLCOLUMN, VOLCOL_VOLSLIDE, 0x5F, OP_S3M_A, 3}));
  EXPECT_EQ(row_bytes(1), (std::vector<uint8_t>{OP_NOTE, 60}));
  // 197 is in the tone portamento range that starts at 193. The difference 4 is an index into the
  // speeds 0, 1, 4, 8, 16, which gives 16.
  EXPECT_EQ(row_bytes(2), (std::vector<uint8_t>{OP_KEYOFF, OP_VOLCOLUMN, VOLCOL_PORTAMENTO, 16}));
  EXPECT_EQ(row_bytes(3), (std::vector<uint8_t>{OP_PT_C, 0xFF}));
  // 126 falls in the gap between the pitch slides, which end at 124, and the panning values, which
  // start at 128, so the pattern is refused.
  f.patterns[0].packed = {0x81, 0x04, 126, 0, 0, 0, 0};
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
  f.patterns[0].rows = 257;
  EXPECT_EQ(load(f), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
}

// The filter tables are globals that a load fills, so the checks read them directly and not
// through the module.
TEST_F(It, FilterMacrosTakeTheirDefaults) {
  it_writer::module f = basic();
  f.cmwt = 0x216;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(filters, 1);
  EXPECT_EQ(filtermacros[0], 0x80);
  // Settings from 0x80 on belong to the second filter command in steps of 8: (0x85 - 0x80) * 8 =
  // 40. Below 0x80 the setting's own number is the value, as with 5.
  EXPECT_EQ(filtersettings[0x85].filter, 0x81);
  EXPECT_EQ(filtersettings[0x85].value, 40);
  EXPECT_EQ(filtersettings[5].filter, 0x80);
  EXPECT_EQ(filtersettings[5].value, 5);
  // The load before left filters at 1, so this also shows that a file below 0x216 resets it, even
  // with the special bit 8 set.
  f.cmwt = 0x215;
  f.special = 8;
  ASSERT_NE(load(f), nullptr);
  EXPECT_EQ(filters, 0);
}

// Tries each length from one byte to one short of the whole file. A cut may still load; if it
// fails, the code has to be one of the four, and a module that did load is freed at once.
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

// One shape for the three envelope kinds, whose fields have separate names in the instrument.
// point is borrowed from the instrument and is valid until the module is freed.
struct envelope_fields {
  uint8_t flags, points, loop_start, loop_end, sustain_start, sustain_end;
  const Tambour_EnvelopePoint *point;
};

envelope_fields volume_of(const Tambour_Instrument &in) {
  return {in.volume_envelope_flags,    in.volume_envelope_points,        in.volume_envelope_loop_start,
          in.volume_envelope_loop_end, in.volume_envelope_sustain_start, in.volume_envelope_sustain_end,
          in.volume_envelope};
}
envelope_fields panning_of(const Tambour_Instrument &in) {
  return {in.panning_envelope_flags,    in.panning_envelope_points,        in.panning_envelope_loop_start,
          in.panning_envelope_loop_end, in.panning_envelope_sustain_start, in.panning_envelope_sustain_end,
          in.panning_envelope};
}
envelope_fields pitch_of(const Tambour_Instrument &in) {
  return {in.pitch_envelope_flags,    in.pitch_envelope_points,        in.pitch_envelope_loop_start,
          in.pitch_envelope_loop_end, in.pitch_envelope_sustain_start, in.pitch_envelope_sustain_end,
          in.pitch_envelope};
}

// The record's flags for the file's bits 0 on, 1 loop, 2 sustain loop.
uint8_t record_flags(uint8_t bits) {
  return static_cast<uint8_t>(((bits & 1) ? ENVELOPE_ON : 0) | ((bits & 2) ? ENVELOPE_LOOP : 0) |
                              ((bits & 4) ? ENVELOPE_SUSTAIN : 0));
}

// Every field of a loaded envelope against the block as written, with the value scale of its kind.
void expect_envelope(const envelope_fields &got, const it_writer::envelope &e, uint8_t extra_flags, int (*scale)(int),
                     const std::string &what) {
  EXPECT_EQ(got.flags, record_flags(e.flags) | extra_flags) << what;
  // Stops this helper before the node loop when the counts differ, so that no point beyond the
  // loaded ones is read. It returns from the helper alone; the calling test goes on.
  ASSERT_EQ(got.points, e.nodes.size()) << what;
  EXPECT_EQ(got.loop_start, e.loop_start) << what;
  EXPECT_EQ(got.loop_end, e.loop_end) << what;
  EXPECT_EQ(got.sustain_start, e.sustain_start) << what;
  EXPECT_EQ(got.sustain_end, e.sustain_end) << what;
  for (size_t i = 0; i < e.nodes.size(); ++i) {
    EXPECT_EQ(got.point[i].position, e.nodes[i].tick) << what << " node " << i;
    EXPECT_EQ(got.point[i].value, scale(e.nodes[i].value)) << what << " node " << i;
  }
}

// File values run from 0 to 64 for volume, giving 0 to 256. The signed panning values -32, 0 and
// 32 give 0, 128 and 255, the last one held down from 256. Pitch moves -32 to 32 up to 0 to 64.
int volume_scale(int node) { return node * 4; }
int panning_scale(int node) { return std::min(node * 4 + 128, 255); }
int pitch_scale(int node) { return node + 32; }

TEST_F(It, EnvelopesReadAsWrittenInBothLayouts) {
  // Nodes are written as value, then tick. Ticks such as 300, 513 and 1000 need both bytes, so a
  // reader that takes only the low one fails here. Loop and sustain have different bounds, so
  // swapped fields would show.
  const it_writer::envelope volume{1 | 2 | 4, 1, 3, 0, 2, {{64, 0}, {10, 5}, {50, 300}, {0, 1000}}, -1};
  const it_writer::envelope panning{1 | 4, 0, 0, 1, 2, {{-32, 0}, {0, 7}, {16, 70}, {32, 700}}, -1};
  const it_writer::envelope pitch{1 | 2, 0, 2, 0, 0, {{-32, 0}, {-1, 3}, {5, 33}, {32, 513}, {0, 600}}, -1};
  it_writer::module f = basic();
  // Bit 2 makes the file use instruments; without it the envelopes would not come into play.
  f.flags = 1 | 4;
  f.instruments.resize(2);
  f.instruments[0].volume = volume;
  f.instruments[0].panning = panning;
  f.instruments[0].pitch = pitch;
  f.instruments[1].pitch = pitch;
  // A filter envelope must not run as a pitch envelope: its on flag is cleared, but its nodes are
  // still loaded.
  f.instruments[1].pitch.flags |= 0x80;  // a filter envelope
  ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
  ASSERT_EQ(module->instrument_count, 2);
  expect_envelope(volume_of(module->instruments[0]), volume, ENVELOPE_IT_VOLUME, volume_scale, "volume");
  expect_envelope(panning_of(module->instruments[0]), panning, 0, panning_scale, "panning");
  expect_envelope(pitch_of(module->instruments[0]), pitch, 0, pitch_scale, "pitch");
  EXPECT_EQ(module->instruments[1].pitch_envelope_flags & ENVELOPE_ON, 0);
  EXPECT_EQ(module->instruments[1].pitch_envelope_points, pitch.nodes.size());

  // The old layout holds the volume envelope alone, as {tick, value} bytes ended by a tick of 255.
  it_writer::envelope old_volume{1 | 4, 0, 0, 1, 2, {{0, 0}, {64, 4}, {32, 40}, {16, 200}}, -1};
  // This version number selects the old instrument layout. Its ticks are single bytes, so the
  // nodes used here stay below 255.
  f.cwt = 0x100;
  f.instruments.assign(1, {});
  f.instruments[0].volume = old_volume;
  ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
  expect_envelope(volume_of(module->instruments[0]), old_volume, ENVELOPE_IT_VOLUME, volume_scale, "old volume");
  // Adds 21 nodes with value 1 at tick 250 to reach 25. Equal ticks have to load as written, and
  // 250 does not touch the end mark.
  old_volume.nodes.resize(25, {1, 250});
  f.instruments[0].volume = old_volume;
  ASSERT_NE(load(f), nullptr) << Tambour_strerror(Tambour_errno);
  expect_envelope(volume_of(module->instruments[0]), old_volume, ENVELOPE_IT_VOLUME, volume_scale, "25 nodes");
}

// Reads n bytes with the lowest first, starting from the highest: 0x2C, 0x01 gives 0x012C, which
// is 300. at() throws when an offset leaves the file, so a bad offset fails the test and does not
// read stray memory.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

// A new-layout envelope block read straight from the file.
it_writer::envelope stored_envelope(const std::vector<uint8_t> &b, size_t at) {
  // The block holds flags, node count, loop start and end, sustain start and end, then 3 bytes per
  // node: a signed value and a 16-bit tick. The node count is capped at 25, the size of the table,
  // whatever the file states.
  it_writer::envelope e{b.at(at), b.at(at + 2), b.at(at + 3), b.at(at + 4), b.at(at + 5), {}, b.at(at + 1)};
  for (size_t i = 0; i < std::min<size_t>(b.at(at + 1), 25); ++i)
    e.nodes.push_back({static_cast<int8_t>(b.at(at + 6 + 3 * i)), static_cast<uint16_t>(le(b, at + 7 + 3 * i, 2))});
  return e;
}

TEST_F(It, RealModuleEnvelopesAreTheFilesAndShapeTheSound) {
  const std::string path = std::string(TEST_DATA_DIR) + "/pingus-data/usr/share/games/pingus/data/music/pingus-2.it";
  auto bytes = testfiles::read_file(path);
  if (bytes.empty()) GTEST_SKIP() << "pingus-data is not unpacked";
  ASSERT_GE(le(bytes, 40, 2), 0x200u);
  // Order and instrument counts stand at 32 and 34 in the header. The orders begin at 192 with one
  // byte each, and the instruments' 4-byte file offsets follow them.
  const size_t orders = le(bytes, 32, 2), instruments = le(bytes, 34, 2);
  Player_Free(module);
  module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
  ASSERT_NE(module, nullptr) << Tambour_strerror(Tambour_errno);
  ASSERT_EQ(module->instrument_count, instruments);
  int envelopes_on = 0;
  for (size_t n = 0; n < instruments; ++n) {
    const size_t at = le(bytes, 192 + orders + 4 * n, 4);
    // Confirms that the offset leads to an instrument record, so the envelope read from it below
    // is a real one.
    ASSERT_EQ(std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4), "IMPI");
    const Tambour_Instrument &in = module->instruments[n];
    const it_writer::envelope volume = stored_envelope(bytes, at + 304);
    const std::string what = "instrument " + std::to_string(n + 1);
    // Blocks this small or off are mended or left as stored; the check covers the ones that run.
    if (!(volume.flags & 1) || volume.nodes.size() < 2 || volume.sustain_end >= volume.nodes.size() ||
        volume.loop_end >= volume.nodes.size())
      continue;
    expect_envelope(volume_of(in), volume, ENVELOPE_IT_VOLUME, volume_scale, what);
    ++envelopes_on;
  }
  // Guards against a run in which the filter above skipped every instrument and nothing was
  // compared.
  EXPECT_GT(envelopes_on, 0);
  EXPECT_EQ(module->instruments[0].volume_envelope_flags, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_IT_VOLUME);
  EXPECT_EQ(module->instruments[0].volume_envelope_points, 7);

  // Plays from the start into a buffer of 352800 16-bit values, which is 4 seconds of stereo at
  // 44100 Hz. The mixer is called directly, so the result does not depend on a sound device or on
  // time.
  auto render = [&] {
    module->wrap_at_end = 0;
    Player_Start(module);
    std::vector<int16_t> pcm(2 * 44100 * 4);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
    return pcm;
  };
  const auto shaped = render();
  // Loads the file again so that both renders start from the same state and differ only in the
  // volume envelopes being switched off. Equal output would mean that the envelopes have no effect
  // on the sound.
  Player_Free(module);
  module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
  ASSERT_NE(module, nullptr);
  for (int n = 0; n < module->instrument_count; ++n)
    module->instruments[n].volume_envelope_flags &= static_cast<uint8_t>(~ENVELOPE_ON);
  EXPECT_NE(render(), shaped);
}

// Every IT module of pingus-data: each envelope that runs (on, two nodes or more, its loop and sustain inside
// them) loads as the file stores it, in all three kinds.
TEST_F(It, DebianModulesEnvelopesLoadAsStored) {
  const auto files = testfiles::files_under(
      std::string(TEST_DATA_DIR) + "/pingus-data/usr/share/games/pingus/data/music", ".it");
  if (files.empty()) GTEST_SKIP() << "pingus-data is not unpacked";
  int checked = 0;
  for (const std::string &path : files) {
    const auto bytes = testfiles::read_file(path);
    // Leaves out files too short for a header, files in the old instrument layout and files that
    // do not use instruments, as the offsets below would not hold for them.
    if (bytes.size() < 192 || le(bytes, 40, 2) < 0x200 || !(le(bytes, 44, 2) & 4)) continue;
    const size_t orders = le(bytes, 32, 2), instruments = le(bytes, 34, 2);
    Player_Free(module);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(module, nullptr) << path << ": " << Tambour_strerror(Tambour_errno);
    ASSERT_EQ(module->instrument_count, instruments) << path;
    for (size_t n = 0; n < instruments; ++n) {
      const size_t at = le(bytes, 192 + orders + 4 * n, 4);
      const Tambour_Instrument &in = module->instruments[n];
      // Envelope blocks are 82 bytes apart within the instrument record: 304, 386 and 468. Each
      // entry pairs the block with the loaded fields, the extra flag and the value scale of its
      // kind.
      const struct {
        size_t offset;
        envelope_fields loaded;
        uint8_t extra;
        int (*scale)(int);
        const char *kind;
      } kinds[] = {{304, volume_of(in), ENVELOPE_IT_VOLUME, volume_scale, "volume"},
                   {386, panning_of(in), 0, panning_scale, "panning"},
                   {468, pitch_of(in), 0, pitch_scale, "pitch"}};
      for (const auto &k : kinds) {
        const it_writer::envelope e = stored_envelope(bytes, at + k.offset);
        // Filter envelopes are skipped because they load switched off, and those with a bound
        // outside their nodes because the loader may change them.
        if (!(e.flags & 1) || (e.flags & 0x80) || e.nodes.size() < 2 || e.sustain_end >= e.nodes.size() ||
            e.loop_end >= e.nodes.size() || e.sustain_start >= e.nodes.size() || e.loop_start >= e.nodes.size())
          continue;
        expect_envelope(k.loaded, e, k.extra, k.scale, path + " instrument " + std::to_string(n + 1) + " " + k.kind);
        ++checked;
      }
    }
  }
  // Makes sure the filters above still leave enough envelopes, at least 12, for the comparison to
  // mean something.
  EXPECT_GT(checked, 11);
}

}  // namespace
