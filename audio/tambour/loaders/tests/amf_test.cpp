// DSMI AMF modules from a test-side writer of the format's layout: shared bodies through the remap table,
// row events and their effect conversion, panning, data numbers, the five versions, hostile counts and cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/amf.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using amf_writer::event;
using bytes = std::vector<uint8_t>;
using loader_test::LoaderTest;

bytes ops(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// The number says where the sample's data stands among the stored data, which can differ from the
// place of its header.
amf_writer::sample square(const char *name, uint32_t number, size_t length) {
  amf_writer::sample s;
  s.name = name;
  s.number = number;
  for (size_t i = 0; i < length; ++i) s.data.push_back(i % 16 < 8 ? 0xC0 : 0x40);
  return s;
}

// Bodies: 0 notes and slides, 1 speed 3 and tempo 96 then a break on row 15, 2 speed 5 and a jump to order 2
// on row 7, 3 the other effects. Order 0 plays 16 rows at speed 3, order 1 8 rows at speed 5, order 2 its
// 16 rows at speed 5, all at 96 BPM.
amf_writer::module song() {
  // Track numbers in an order count from 1 and go through remap to a body, also counted from 1; 0
  // means no track. Track 3 reads remap[2] = 4 and so plays body 3. Tracks 1 and 5 both lead to
  // body 0, which makes it shared, and track 9 lies past the five remap entries, so it gets an
  // empty track.
  amf_writer::module m;
  // Stored panning runs around 0 and is loaded as (value + 64) * 2: -60 gives 8, 63 gives 254, 0
  // gives 128 and 10 gives 148.
  m.panning[0] = -60, m.panning[1] = 63, m.panning[2] = 0, m.panning[3] = 10;
  m.orders = {{64, {1, 2, 3, 0}}, {32, {4, 5, 9, 1}}, {16, {0, 0, 0, 0}}};
  m.remap = {1, 2, 4, 3, 1};
  // An event is row, command, argument. Commands below 0x7F are notes with a volume as argument,
  // 0x7F repeats another row, 0x80 sets the instrument, and the higher ones are effects, many with
  // a signed argument. Body 0 spells out its closing FF FF FF event so that a later case can
  // damage it through back().
  m.bodies = {
      {{{0, 0x80, 0},
        {0, 0x30, 0x3F},
        {1, 0x84, 3},
        {2, 0x84, 0},
        {3, 0x84, 0xFE},
        {4, 0x84, 0},
        {5, 0x88, 0x37},
        {5, 0x89, 0x12},
        {6, 0x82, 5},
        {7, 0x82, 0xFD},
        {8, 0x7F, 0xFE},
        {9, 0x0C, 0x1F},
        {10, 0x83, 0x10},
        {11, 0x40, 0x20},
        {11, 0x94, 0},
        {0xFF, 0xFF, 0xFF}}},
      {{{0, 0x81, 3}, {0, 0x95, 0x60}, {15, 0x8C, 0}}},
      {{{0, 0x81, 5}, {7, 0x8D, 2}}},
      {{{0, 0x86, 0x10},
        {1, 0x87, 0x21},
        {2, 0x8A, 4},
        {3, 0x8B, 0xFF},
        {4, 0x8F, 0x13},
        {5, 0x90, 0x20},
        {6, 0x91, 2},
        {7, 0x91, 0xFE},
        {8, 0x92, 3},
        {9, 0x92, 0},
        {10, 0x93, 5},
        {11, 0x96, 8},
        {12, 0x96, 0xF8},
        {13, 0x97, 32},
        {14, 0x97, 64},
        {15, 0x97, 100},
        {16, 0x97, 0x9C},
        {17, 0x85, 9},
        {18, 0x8E, 9}}},
  };
  // The headers stand in the order 2, 1, 3 while the data follows the numbers, so the 50 bytes of
  // "first" come before the 100 of "second".
  m.samples = {square("second", 2, 100), square("first", 1, 50), square("none", 3, 0)};
  m.samples[0].rate = 8368;
  m.samples[0].loop_start = 10, m.samples[0].loop_end = 80;
  // A loop from 0 to 2 is to be read as no loop at all.
  m.samples[1].loop_start = 0, m.samples[1].loop_end = 2;
  m.samples[2].type = 0;
  return m;
}

class Amf : public LoaderTest {};

TEST_F(Amf, LoadsWhatTheWriterWrote) {
  bytes b = amf_writer::write(song());
  loader_test::offer_seed("amf", b);
  ASSERT_NE(load(b), nullptr) << Tambour_errno;
  EXPECT_STREQ(module->format_description, "DSMI Module Format 1.4");
  EXPECT_STREQ(module->title, "dsmi");
  EXPECT_EQ(module->channel_count, 4);
  // Three orders of four channels need 12 tracks, and one more is the empty track.
  EXPECT_EQ(module->track_count, 13);
  ASSERT_EQ(module->position_count, 3);
  EXPECT_EQ(module->positions[2], 2);
  EXPECT_EQ(module->pattern_rows[1], 32);
  EXPECT_NE(module->flags & MODULE_S3M_SLIDES, 0);
  EXPECT_NE(module->flags & MODULE_PANNING, 0);
  EXPECT_EQ(module->channel_panning[0], 8);
  EXPECT_EQ(module->channel_panning[1], 254);
  EXPECT_EQ(module->channel_panning[2], 128);
  EXPECT_EQ(module->channel_panning[3], 148);
  // 0xFFFF marks a channel without a track, which differs from track 4, the empty one placed after
  // the four bodies.
  const uint16_t none = 0xFFFF;
  // Four entries per order. In the second, tracks 4, 5, 9 and 1 become body 2, body 0, the empty
  // track and body 0 again.
  const uint16_t patterns[] = {0, 1, 3, none, 2, 0, 4, 0, none, none, none, none};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(module->patterns[i], patterns[i]) << i;

  // Notes come out 12 lower, so 0x30 becomes 36 and 0x40 becomes 52. The sign of an argument picks
  // the direction: 0x82 with 5 slides the volume up as 0x50, with 0xFD, which is -3, down as 0x03.
  // The repeat on row 8 has 0xFE, which is -2, and so copies row 6. Extra fine slides are divided
  // by four, 8 giving 0xE2. Panning 32 becomes 192, 64 would make 256 and stops at 255, and 100
  // means surround. Commands 0x85 and 0x8E leave nothing.
  struct {
    int pattern, channel, row;
    bytes want;
  } rows[] = {
      {0, 0, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 36, OP_VOLCOLUMN, VOLCOL_VOLUME, 0x3F})},
      {0, 0, 1, ops({OP_S3M_E, 3})},
      {0, 0, 2, ops({OP_S3M_E, 0})},
      {0, 0, 3, ops({OP_S3M_F, 2})},
      {0, 0, 4, ops({OP_S3M_F, 0})},
      {0, 0, 5, ops({OP_PT_4, 0x12, OP_PT_0, 0x37})},  // the row's effects in reverse
      {0, 0, 6, ops({OP_S3M_D, 0x50})},
      {0, 0, 7, ops({OP_S3M_D, 0x03})},
      {0, 0, 8, ops({OP_S3M_D, 0x50})},  // row 6 repeated
      {0, 0, 9, ops({OP_VOLCOLUMN, VOLCOL_VOLUME, 0x1F})},  // note 12 dropped
      {0, 0, 10, ops({OP_VOLCOLUMN, VOLCOL_VOLUME, 0x10})},
      {0, 0, 11, ops({OP_NOTE, 52, OP_PT_C, 0})},
      {0, 1, 0, ops({OP_S3M_T, 0x60, OP_S3M_A, 3})},
      {0, 1, 15, ops({OP_PT_D, 0})},
      {1, 0, 0, ops({OP_S3M_A, 5})},
      {1, 0, 7, ops({OP_PT_B, 2})},
      {1, 1, 0, ops({OP_INSTRUMENT, 0, OP_NOTE, 36, OP_VOLCOLUMN, VOLCOL_VOLUME, 0x3F})},  // shared body
      {1, 2, 0, ops({})},
      {0, 2, 0, ops({OP_IT_G, 0x10})},
      {0, 2, 1, ops({OP_S3M_I, 0x21})},
      {0, 2, 2, ops({OP_PT_3, 0, OP_S3M_D, 0x40})},
      {0, 2, 3, ops({OP_PT_4, 0, OP_S3M_D, 0x01})},
      {0, 2, 4, ops({OP_S3M_Q, 3})},
      {0, 2, 5, ops({OP_PT_9, 0x20})},
      {0, 2, 6, ops({OP_S3M_D, 0x2F})},
      {0, 2, 7, ops({OP_S3M_D, 0xF2})},
      {0, 2, 8, ops({OP_S3M_E, 0xF3})},
      {0, 2, 9, ops({OP_S3M_E, 0})},
      {0, 2, 10, ops({OP_PT_E, 0xD5})},
      {0, 2, 11, ops({OP_S3M_E, 0xE2})},
      {0, 2, 12, ops({OP_S3M_F, 0xE2})},
      {0, 2, 13, ops({OP_PT_8, 192})},
      {0, 2, 14, ops({OP_PT_8, 255})},
      {0, 2, 15, ops({OP_IT_S0, 0x91})},
      {0, 2, 16, ops({OP_PT_8, 0})},  // -100 lies outside the format: left
      {0, 2, 17, ops({})},
      {0, 2, 18, ops({})},
  };
  for (auto &r : rows)
    EXPECT_EQ(row(r.pattern, r.channel, r.row), r.want) << r.pattern << "/" << r.channel << "/" << r.row;

  ASSERT_EQ(module->sample_count, 3);
  // The stated rate of 8368 has to come out as 8363.
  EXPECT_EQ(module->samples[0].speed, 8363u);
  EXPECT_NE(module->samples[0].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(module->samples[0].loop_end, 80u);
  EXPECT_EQ(module->samples[1].flags & SAMPLE_LOOP, 0);
  EXPECT_EQ(module->samples[2].length, 0u);
  EXPECT_EQ(module->samples[1].data_offset, b.size() - 150);  // data number 1 comes first
  EXPECT_EQ(module->samples[0].data_offset, b.size() - 100);

  expect_tracks_hold_their_rows(false);
  int ticks = play_once();
  // 48 + 40 + 80 = 168 ticks. Order 2 has no tracks, so its speed 5 and the tempo of 96 BPM are
  // carried over from the orders before it.
  EXPECT_EQ(ticks, 16 * 3 + 8 * 5 + 16 * 5);
  EXPECT_TRUE(ends_after(loader_test::frames_of(ticks, 96)));
}

TEST_F(Amf, VersionsTitleAndRecognition) {
  // Recognition and loading are judged apart. Versions 10 to 14 are recognised whatever their
  // channel count, and a bad count fails only in the load: 17 channels are too many for version 11
  // but fit version 12, and 33 or 0 are refused in version 14.
  struct {
    uint8_t version, channels;
    Tambour_Loader *taken_by;
    int error;
  } cases[] = {
      {9, 4, nullptr, TAMBOUR_ERR_NOT_A_MODULE},
      {15, 4, nullptr, TAMBOUR_ERR_NOT_A_MODULE},
      {10, 4, &load_amf, 0},
      {11, 4, &load_amf, 0},
      {11, 17, &load_amf, TAMBOUR_ERR_NOT_A_MODULE},
      {12, 17, &load_amf, 0},
      {13, 32, &load_amf, 0},
      {14, 33, &load_amf, TAMBOUR_ERR_NOT_A_MODULE},
      {14, 0, &load_amf, TAMBOUR_ERR_NOT_A_MODULE},
  };
  for (auto &c : cases) {
    amf_writer::module m = song();
    m.version = c.version;
    m.channels = c.channels;
    // The orders must list as many tracks as the header has channels; added channels play track 1.
    for (auto &o : m.orders) o.tracks.resize(c.channels, 1);
    bytes b = amf_writer::write(m);
    EXPECT_EQ(loader_test::recognised_by(b), c.taken_by) << int{c.version};
    Tambour_Module *got = load(b);
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << int{c.version};
      EXPECT_EQ(Tambour_errno, c.error) << int{c.version};
      continue;
    }
    ASSERT_NE(got, nullptr) << int{c.version} << " " << Tambour_errno;
    EXPECT_EQ(got->channel_count, c.channels);
    // The version digits stand at offsets 19 and 21 of "DSMI Module Format 1.4", on either side of
    // the point.
    EXPECT_EQ(got->format_description[19], '0' + c.version / 10);
    EXPECT_EQ(got->format_description[21], '0' + c.version % 10);
    // Up to version 12 tempo, speed and row counts fall back to defaults, so order 1 gets 64 rows
    // in spite of the 32 set in song().
    if (c.version <= 12) {
      EXPECT_EQ(got->initial_tempo, 125);
      EXPECT_EQ(got->initial_speed, 6);
      EXPECT_EQ(got->pattern_rows[1], 64);
    }
    if (c.version == 10) {
      EXPECT_EQ(got->channel_panning[0], 128);  // its 16 bytes are not panning
      // In version 10 the loop runs to the end of the sample: 100 here, not the 80 set in song().
      EXPECT_EQ(got->samples[0].loop_end, got->samples[0].length);
    }
    char *title = Player_LoadTitleMem(b.data(), static_cast<int>(b.size()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "dsmi");
    Tambour_free(title);
  }
}

TEST_F(Amf, HostileCountsAndEvents) {
  struct {
    const char *name;
    void (*change)(amf_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"tempo 31", [](amf_writer::module &m) { m.tempo = 31; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"speed 33", [](amf_writer::module &m) { m.speed = 33; }, TAMBOUR_ERR_NOT_A_MODULE},
      {"no orders", [](amf_writer::module &m) { m.orders.clear(); }, TAMBOUR_ERR_NOT_A_MODULE},
      {"a body past the tracks", [](amf_writer::module &m) { m.remap[2] = 200; }, TAMBOUR_ERR_LOADING_HEADER},
      // 13 tracks, 13 bodies stored: the empty track would go one past the tracks.
      {"a body count equal to the tracks",
       [](amf_writer::module &m) {
         // The 13 tracks have the indices 0 to 12. Thirteen bodies fill them all, and the empty
         // track would need index 13.
         m.remap[2] = 13;
         m.bodies.resize(13);
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"65535 stored tracks", [](amf_writer::module &m) { m.remap.resize(65535, 1); }, TAMBOUR_ERR_LOADING_HEADER},
      {"a data number past the samples", [](amf_writer::module &m) { m.samples[1].number = 0xFFFFFFFF; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"a fourth effect",
       [](amf_writer::module &m) {
         // Row 0 of body 1 already has a speed and a tempo, so these two bring it to four effects.
         m.bodies[1].events.push_back({0, 0x88, 1});
         m.bodies[1].events.push_back({0, 0x88, 2});
       },
       TAMBOUR_ERR_LOADING_TRACK},
      {"effect command 0x98",
       [](amf_writer::module &m) {
         // 0x97 is the highest effect used in song(); the next value up must be refused rather
         // than skipped.
         m.bodies[2].events.push_back({3, 0x98, 0});
       },
       TAMBOUR_ERR_LOADING_TRACK},
      {"row 64",
       [](amf_writer::module &m) {
         // Rows run from 0 to 63, so 64 is the first one outside.
         m.bodies[2].events.push_back({64, 0x30, 0});
       },
       TAMBOUR_ERR_LOADING_TRACK},
      {"a last event FF FF 00", [](amf_writer::module &m) { m.bodies[0].events.back().argument = 0; },
       TAMBOUR_ERR_LOADING_TRACK},
      {"an event count past the file", [](amf_writer::module &m) { m.bodies[3].stated_events = 0xFFFFFF; },
       TAMBOUR_ERR_LOADING_TRACK},
      {"track numbers past the stored ones",
       [](amf_writer::module &m) {
         // Tracks 60000 and 6 both lie past the five remap entries. They are to load like track 9
         // in song(), not to fail.
         m.orders[0].tracks = {60000, 6, 0, 5};
       },
       0},
      {"orders of 0 and 65535 rows",
       [](amf_writer::module &m) {
         // Both ends of the row count's range must give a module that still plays.
         m.orders[0].rows = 0;
         m.orders[2].rows = 65535;
       },
       0},
      {"a surround channel keeps the default panning", [](amf_writer::module &m) { m.panning[20] = 100; }, 0},
      {"panning below the format", [](amf_writer::module &m) { m.panning[1] = -100; }, 0},
      {"a repeat before row 0",
       [](amf_writer::module &m) {
         // 0x80 is -128 as a signed byte, so this repeat on row 1 points at row -127.
         m.bodies[2].events.insert(m.bodies[2].events.begin(), {1, 0x7F, 0x80});
       },
       0},
      {"unused data numbers", [](amf_writer::module &m) { m.samples[0].number = 3; }, 0},
      {"loop end before its start", [](amf_writer::module &m) { m.samples[0].loop_end = 5; }, 0},
  };
  for (auto &c : cases) {
    amf_writer::module m = song();
    c.change(m);
    // The distance from the start of the table gives each case its own index.
    Tambour_Module *got = load_hostile("amf", &c - cases, amf_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    // The loop over the channels matters for the two panning cases, whose stored values lie
    // outside the usual range.
    for (int i = 0; i < got->channel_count; ++i) EXPECT_LE(got->channel_panning[i], 255) << c.name;
    expect_sound(c.name);
  }
  // The table shows only that these two modules load and play soundly; the exact panning is
  // checked here. -100 would give (-100 + 64) * 2 = -72 and has to stop at 0.
  amf_writer::module m = song();
  m.panning[1] = -100;
  ASSERT_NE(load(amf_writer::write(m)), nullptr);
  EXPECT_EQ(module->channel_panning[1], 0);
  m = song();
  // Entry 20 belongs to none of the four channels, yet a surround value there makes the loader set
  // the whole table aside: channel 0 gets the default left instead of the 8 its own entry would
  // give.
  m.panning[20] = 100;
  ASSERT_NE(load(amf_writer::write(m)), nullptr);
  EXPECT_EQ(module->channel_panning[0], TAMBOUR_PAN_LEFT);
  EXPECT_EQ(module->channel_panning[1], TAMBOUR_PAN_RIGHT);
}

TEST_F(Amf, CutFilesFailWithTheirCodes) {
  amf_writer::module m = song();
  bytes b = amf_writer::write(m);
  // An order takes 10 bytes with four channels: two for its rows and two for each track number.
  // Sample headers take 65 bytes each.
  const size_t orders_at = amf_writer::header_size(14), samples_at = orders_at + 3 * 10;
  // The last 150 bytes are sample data, 50 + 100, and the cuts stop before them.
  const size_t remap_at = samples_at + 3 * 65, data_at = b.size() - 150;
  expect_cuts_fail(b, data_at, [&](size_t n) {
    // The bounds follow the order in which the parts stand in the file, so each cut is blamed on
    // the part it falls in. The remap table shares its code with the track bodies.
    return n < 4            ? TAMBOUR_ERR_NOT_A_MODULE
           : n < samples_at ? TAMBOUR_ERR_LOADING_HEADER
           : n < remap_at   ? TAMBOUR_ERR_LOADING_SAMPLEINFO
                            : TAMBOUR_ERR_LOADING_TRACK;
  });
}

}  // namespace
