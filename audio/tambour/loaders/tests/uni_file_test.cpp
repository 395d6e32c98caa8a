// UNI and APUN files from a test-side writer of the format's layout: every version's header, titles and
// former types, samples and instruments of both layouts, the track check and opcode renumbering, hostile
// counts, cut files, and MOD and S3M songs converted into UNI that render the same PCM as their originals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_writer/mod.h"
#include "module_writer/s3m.h"
#include "module_writer/uni.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

using uni_writer::track;

// The APUN versions start at 0x0101, above 4, 5 and 6, so plain comparisons order the whole list:
// `version >= 6` selects the newer layout in UNI and APUN files alike.
constexpr uint16_t all_versions[] = {4, 5, 6, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106};

// Sample bits of the newer layout as each version numbers them: 16-bit, signed, loop, ping-pong.
struct sample_bits {
  uint16_t wide, is_signed, loop, bidi;
};
// The loop bits moved twice, so a test that sets them must ask for its version: a loop is 0x0020
// in 6 and 0x0101, 0x0040 in 0x0102 and 0x0103, and 0x0100 from 0x0104 on. Versions 4 and 5 have
// another numbering, which song() writes out itself.
sample_bits bits_of(uint16_t version) {
  if (version >= 0x0104) return {0x0001, 0x0002, 0x0100, 0x0200};
  if (version >= 0x0102) return {0x0001, 0x0002, 0x0040, 0x0080};
  return {0x0001, 0x0002, 0x0020, 0x0040};
}

std::vector<uint8_t> square(size_t bytes) {
  std::vector<uint8_t> d(bytes);
  // As signed bytes these are 96 and -96, 16 of each in turn. Read as 16-bit data, both bytes of a
  // frame are equal away from no edge, since the edges fall on even offsets, so byte order does
  // not alter the wave.
  for (size_t i = 0; i < bytes; ++i) d[i] = i % 32 < 16 ? 0x60 : 0xA0;
  return d;
}

// Two channels, two patterns, orders 0 1 0: speed 3 on pattern 0's first row, a break on pattern 1's row 4,
// a looped sample and a ping-pong 16-bit one. Opcodes stay below 25, numbered alike in every version.
uni_writer::module song(uint16_t version) {
  uni_writer::module m;
  m.version = version;
  m.channels = 2;
  m.positions = {0, 1, 0};
  m.pattern_rows = {64, 32};
  // One entry per channel, pattern after pattern: pattern 0 plays tracks 0 and 2, pattern 1 plays
  // tracks 1 and 2. Track 2 is shared, so a test that changes it alters both patterns, while track
  // 1 is heard in pattern 1 only.
  m.pattern_table = {0, 2, 1, 2};
  m.tracks = {track({{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_F, 3}, {OP_PT_A, 0x20}}),
              track({{}, {}, {}, {}, {OP_PT_D, 0}}), track({{OP_INSTRUMENT, 1, OP_NOTE, 60}})};
  sample_bits b = bits_of(version);
  uni_writer::sample looped;
  looped.name = "looped";
  looped.length = 64;
  looped.loop_start = 8;
  looped.loop_end = 40;
  looped.data = square(64);
  uni_writer::sample wide;
  wide.name = "wide";
  // The length and loop count frames, not bytes: 100 frames of 16 bits need the 200 bytes of data
  // set below. This differs from the byte counts of the UltraTracker tests.
  wide.length = 100;
  wide.loop_start = 10;
  wide.loop_end = 90;
  wide.data = square(200);
  if (version >= 6) {
    looped.flags = static_cast<uint16_t>(b.is_signed | b.loop);
    wide.flags = static_cast<uint16_t>(b.wide | b.is_signed | b.loop | b.bidi);
    m.samples = {looped, wide};
    m.instruments_field = 2;  // sample-based: the instrument numbers the tracks use
  } else {
    // In the older layout 0x0010 is the loop and 0x0020 the ping-pong bit. Samples live inside
    // instruments there, so each one is wrapped in its own, in an order that keeps the numbers 0
    // and 1 the tracks use. The longer instrument names let a test tell which of the two names the
    // loader kept.
    looped.flags = 0x0002 | 0x0010;
    wide.flags = 0x0001 | 0x0002 | 0x0010 | 0x0020;
    for (auto *s : {&looped, &wide}) {
      uni_writer::instrument i;
      i.name = s->name + " instrument";
      i.samples = {*s};
      m.instruments.push_back(i);
    }
  }
  return m;
}

class Uni : public loader_test::LoaderTest {
 protected:
  // Plays the loaded module from its start and returns interleaved 16-bit stereo, two values per
  // frame: 4410 frames give 8820 values and 17640 bytes. It needs a successful load() first and
  // leaves the player stopped, with the module still loaded.
  std::vector<int16_t> render(size_t frames) {
    module->wrap_at_end = 0;
    Player_Start(module);
    std::vector<int16_t> pcm(2 * frames);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
    return pcm;
  }
};

TEST_F(Uni, EveryVersionLoadsWhatTheWriterWrote) {
  for (uint16_t v : all_versions) {
    SCOPED_TRACE(v);
    auto bytes = uni_writer::write(song(v));
    ASSERT_NE(load(bytes), nullptr) << Tambour_errno;
    EXPECT_STREQ(module->title, "uni song");
    EXPECT_EQ(module->channel_count, 2);
    EXPECT_EQ(module->pattern_count, 2);
    EXPECT_EQ(module->track_count, 3);
    ASSERT_EQ(module->position_count, 3);
    EXPECT_EQ(module->positions[1], 1);
    EXPECT_EQ(module->pattern_rows[1], 32);
    EXPECT_EQ(module->initial_speed, 6);
    EXPECT_EQ(module->initial_tempo, 125);
    EXPECT_EQ(module->tempo_threshold, 32);
    EXPECT_EQ(row(0, 0, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 0, OP_NOTE, 48, OP_PT_F, 3}));
    EXPECT_EQ(row(1, 0, 4), (std::vector<uint8_t>{OP_PT_D, 0}));
    EXPECT_EQ(row(0, 1, 0), (std::vector<uint8_t>{OP_INSTRUMENT, 1, OP_NOTE, 60}));
    // The older layout's one-sample instruments without envelopes make a sample-based song.
    EXPECT_EQ(module->flags & MODULE_INSTRUMENTS, 0);
    ASSERT_EQ(module->sample_count, 2);
    const Tambour_Sample &a = module->samples[0], &b = module->samples[1];
    // Sample-based songs of the older layout name their samples after the instruments.
    EXPECT_STREQ(a.name, v >= 6 ? "looped" : "looped instrument");
    EXPECT_EQ(a.length, 64u);
    EXPECT_EQ(a.loop_start, 8u);
    EXPECT_EQ(a.loop_end, 40u);
    EXPECT_EQ(a.disk_flags, SAMPLE_SIGNED | SAMPLE_LOOP);
    EXPECT_EQ(b.length, 100u);
    EXPECT_EQ(b.disk_flags, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP | SAMPLE_BIDI);
    EXPECT_EQ(a.speed, 8363u);
    char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "uni song");
    Tambour_free(title);
  }
}

TEST_F(Uni, SongsLastTheirRowsTimesTheirSpeeds) {
  // Pattern 0 at speed 3: 64 x 3 ticks; pattern 1 breaks after row 4: 5 x 3; pattern 0 again: 64 x 3; the
  // tick after the last row ends the song.
  for (uint16_t v : all_versions) {
    ASSERT_NE(load(uni_writer::write(song(v))), nullptr) << v;
    EXPECT_EQ(ticks_to_end(), 64 * 3 + 5 * 3 + 64 * 3 + 1) << v;
  }
}

TEST_F(Uni, TypesTitlesAndThresholds) {
  // A stored threshold of 0 must come back as 32, in the versions tested here, and 40 in a 0x0106
  // file is kept. The description takes its first word from the version and adds the former type
  // in brackets when the file has one.
  struct {
    uint16_t version;
    const char *former;
    uint16_t threshold;
    const char *description;
    uint16_t tempo_threshold;
  } cases[] = {
      {5, "MOD", 0, "TambourCvt2 (was MOD)", 32},
      {5, "", 0, "TambourCvt3", 32},
      {4, "S3M", 0, "TambourCvt2 (was S3M)", 32},
      {6, "XM", 0, "TambourCvt2 (was XM)", 32},
      {0x0101, "XM", 0, "APlayer (was XM)", 32},
      {0x0101, "", 0, "APlayer", 32},
      {0x0104, "", 0, "APlayer", 32},
      {0x0106, "", 0, "APlayer", 32},
      {0x0106, "", 40, "APlayer", 40},
  };
  for (auto &c : cases) {
    auto m = song(c.version);
    m.former_type = c.former;
    m.threshold = c.threshold;
    m.comment = "notes";
    ASSERT_NE(load(uni_writer::write(m)), nullptr) << c.version;
    EXPECT_STREQ(module->format_description, c.description) << c.version;
    EXPECT_EQ(module->tempo_threshold, c.tempo_threshold) << c.version;
    EXPECT_STREQ(module->comment, "notes") << c.version;
  }
}

TEST_F(Uni, OnlyItsTagsAreTaken) {
  // Bytes 4 and 5 carry the APUN version, high byte first, so 1, 7 is 0x0107 and one above the
  // newest accepted. For the UN tags the digits in the tag decide, and the two zeros only fill the
  // head to six bytes.
  struct {
    std::vector<uint8_t> head;
    bool taken;
  } cases[] = {
      {{'U', 'N', '0', '7', 0, 0}, false}, {{'U', 'N', '0', '3', 0, 0}, false}, {{'A', 'P', 'U', 'N', 1, 7}, false},
      {{'A', 'P', 'U', 'N', 2, 1}, false}, {{'A', 'P', 'U', 'N', 1, 0}, false}, {{'U', 'N', '0', '4', 0, 0}, true},
      {{'A', 'P', 'U', 'N', 1, 6}, true},
  };
  for (auto &c : cases) {
    Tambour_Reader *r = _tb_new_mem_reader(c.head.data(), static_cast<int32_t>(c.head.size()));
    // Test() reads from the global modreader, not from an argument. It is called directly because
    // these heads have no song behind them and a full load would fail even for an accepted tag.
    modreader = r;
    EXPECT_EQ(load_uni.Test() != 0, c.taken) << c.head[3] << int{c.head[5]};
    _tb_delete_mem_reader(r);
  }
}

// A track whose one row holds the opcode as stored, with the operands of the opcode it stands for.
std::vector<uint8_t> one_opcode(uint8_t stored, uint8_t meant) {
  std::vector<uint8_t> row = {stored};
  // The operand count has to come from the meaning, not the stored number, because unioperands is
  // indexed by the current numbering. Stored 49 in version 0x0101 stands for 51, so the row is the
  // byte 49 followed by unioperands[51] bytes of 1.
  row.resize(1u + unioperands[meant], 1);
  return track({row});
}

TEST_F(Uni, OpcodesAreRenumberedByVersion) {
  // The shift depends on the opcode as well as the version: in 0x0101, 32 becomes 33, 49 becomes
  // 51 and 53 becomes 56, while 0x0105 leaves 32 alone. The refused rows probe both ends of the
  // range: 0, and the first number past the last one, which is 30 in version 4, 61 in 0x0104 and
  // 62 in 0x0106.
  struct {
    uint16_t version;
    uint8_t stored, meant;  // meant 0: the track is refused
  } cases[] = {
      {4, 28, OP_XM_H}, {5, 25, OP_S3M_T}, {4, 26, OP_XM_A}, {4, 27, OP_XM_G}, {5, 29, OP_XM_P}, {4, 24, 24},
      {4, 30, 0},       {5, 0, 0},         {0x0101, 32, 33}, {0x0101, 49, 51}, {0x0101, 53, 56}, {6, 31, 31},
      {6, 32, 33},      {0x0102, 49, 51},  {0x0102, 53, 55}, {0x0103, 53, 54}, {0x0104, 32, 33}, {0x0105, 32, 32},
      {0x0106, 61, 61}, {0x0106, 62, 0},   {0x0106, 0, 0},   {0x0104, 60, 61}, {0x0104, 61, 0},
  };
  for (auto &c : cases) {
    auto m = song(c.version);
    // A refused opcode has no meaning to take a length from, so its row borrows the operands of
    // OP_NOTE. The track is then well formed apart from the opcode, and the failure can be put
    // down to that alone.
    m.tracks[1] = one_opcode(c.stored, c.meant != 0 ? c.meant : uint8_t{OP_NOTE});
    Tambour_errno = 0;
    Tambour_Module *got = load(uni_writer::write(m));
    if (c.meant == 0) {
      EXPECT_EQ(got, nullptr) << c.version << " " << int{c.stored};
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_LOADING_TRACK);
      continue;
    }
    ASSERT_NE(got, nullptr) << c.version << " " << int{c.stored};
    // Byte 0 of a track is the header of its first row, so the first opcode is at index 1. The
    // loader is expected to rewrite it there in the loaded track.
    EXPECT_EQ(module->tracks[1][1], c.meant) << c.version << " " << int{c.stored};
  }
}

TEST_F(Uni, DamagedTracksAreRefused) {
  // The bytes are raw, without the help of track(). The low five bits of a row's first byte give
  // its length, that byte included, and a 0 ends the track. So 3 before OP_MED_SPEED leaves room
  // for one of its two operand bytes, 6 runs past the bytes present, 0x20 has length 0, and 0xE3
  // is length 3 with repeat bits above it.
  struct {
    const char *name;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"half of a two-byte operand", {3, OP_MED_SPEED, 0, 0}, false},
      {"operand past the track end", {4, OP_MED_SPEED, 0}, false},
      {"row past the track end", {6, OP_NOTE, 1}, false},
      {"no end marker", {3, OP_NOTE, 1}, false},
      {"row header of no length", {0x20, 0}, false},
      {"empty", {}, false},
      {"one row", {3, OP_NOTE, 1, 0}, true},
      {"repeated row", {0xE3, OP_NOTE, 1, 0}, true},
  };
  for (auto &c : cases) {
    auto m = song(0x0106);
    m.tracks[1] = c.bytes;
    Tambour_errno = 0;
    bool loaded = load(uni_writer::write(m)) != nullptr;
    EXPECT_EQ(loaded, c.loads) << c.name;
    if (!c.loads) {
      EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_LOADING_TRACK) << c.name;
    }
  }
}

TEST_F(Uni, TempoZeroNeverReachesThePlayer) {
  auto m = song(0x0106);
  // The zero operand is replaced by 32 inside the track while loading, so the row keeps its length
  // and the next one stays in place. The second row shows that a tempo of 90 passes unchanged.
  m.tracks[1] = track({{OP_MED_SPEED, 0, 0}, {OP_MED_SPEED, 0, 90}});
  ASSERT_NE(load(uni_writer::write(m)), nullptr) << Tambour_errno;
  EXPECT_EQ(row(1, 0, 0), (std::vector<uint8_t>{OP_MED_SPEED, 0, 32}));
  EXPECT_EQ(row(1, 0, 1), (std::vector<uint8_t>{OP_MED_SPEED, 0, 90}));
}

TEST_F(Uni, PositionsEndMarkersAndRestart) {
  // Entries that name no pattern are taken out, except that 255 becomes 0xFFFF before version
  // 0x0106. The restart is compared with the shortened list but not shifted with it: 3 is past the
  // two entries kept from {7, 0, 300, 1} and becomes 0, while 1 still fits {1, 0} and stays.
  struct {
    uint16_t version;
    std::vector<uint16_t> stored;
    uint16_t restart;
    std::vector<uint16_t> kept;
    uint16_t kept_restart;
  } cases[] = {
      {5, {0, 255, 1}, 2, {0, 0xFFFF, 1}, 2}, {0x0105, {0, 255, 1}, 0, {0, 0xFFFF, 1}, 0},
      {0x0106, {0, 255, 1}, 0, {0, 1}, 0},  // 255 names no pattern here
      {0x0106, {7, 0, 300, 1}, 3, {0, 1}, 0}, {6, {1, 9, 0}, 1, {1, 0}, 1},
  };
  for (auto &c : cases) {
    auto m = song(c.version);
    m.positions = c.stored;
    m.restart = c.restart;
    ASSERT_NE(load(uni_writer::write(m)), nullptr) << c.version << " " << Tambour_errno;
    EXPECT_EQ(std::vector<uint16_t>(module->positions, module->positions + module->position_count), c.kept)
        << c.version;
    if (c.version != 4) {
      EXPECT_EQ(module->restart_position, c.kept_restart) << c.version;
    }
  }
  // With 256 patterns, 255 is a pattern in APUN 0x0106 files and the end marker before.
  for (uint16_t v : {0x0105, 0x0106}) {
    auto m = song(v);
    // The pattern count must reach 256 for index 255 to exist; with the two patterns of song() a
    // 0x0106 file would lose the entry, as in the table above. The pattern table grows along with
    // it, 256 x 2 entries that all name track 0.
    m.pattern_rows.assign(256, 64);
    m.pattern_table.assign(256 * 2, 0);
    m.positions = {0, 255};
    ASSERT_NE(load(uni_writer::write(m)), nullptr) << v;
    EXPECT_EQ(module->positions[1], v == 0x0106 ? 255 : 0xFFFF);
  }
}

TEST_F(Uni, HostileCountsAndEntries) {
  struct {
    const char *name;
    uint16_t version;
    void (*change)(uni_writer::module &);
    int error;  // 0: loads
  } cases[] = {
      {"no channels", 0x0106, [](uni_writer::module &m) { m.channels_field = 0; }, TAMBOUR_ERR_LOADING_HEADER},
      {"65 channels", 0x0106,
       [](uni_writer::module &m) {
         m.channels = 65;
         // The table is sized for the changed channel count, two patterns of 65 entries, so the
         // count itself is what the loader has to refuse.
         m.pattern_table.assign(2 * 65, 0);
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"64 channels", 6,
       [](uni_writer::module &m) {
         m.channels = 64;
         m.pattern_table.assign(2 * 64, 2);
       },
       0},
      {"33 channels, older layout", 5, [](uni_writer::module &m) { m.channels_field = 33; },
       TAMBOUR_ERR_LOADING_HEADER},
      {"257 positions, older layout", 4, [](uni_writer::module &m) { m.positions.assign(257, 0); },
       TAMBOUR_ERR_LOADING_HEADER},
      {"no positions", 0x0104, [](uni_writer::module &m) { m.positions.clear(); }, TAMBOUR_ERR_LOADING_HEADER},
      {"no position names a pattern", 0x0104,
       [](uni_writer::module &m) {
         // song() has patterns 0 and 1, so 2 is the first number out of range. With nothing left
         // to play the load must fail, where a list with one usable entry would load.
         m.positions = {2, 0xFFFF, 900};
       },
       TAMBOUR_ERR_LOADING_HEADER},
      {"pattern table naming no track", 0x0106,
       [](uni_writer::module &m) {
         // There are three tracks, so 3 and 65535 name none. The file must still load, and the
         // check after the load demands that each table entry is below the track count.
         m.pattern_table = {0, 3, 65535, 2};
       },
       0},
      {"track of length 0", 0x0103, [](uni_writer::module &m) { m.tracks[2].clear(); }, TAMBOUR_ERR_LOADING_TRACK},
      {"no samples, older layout", 5,
       [](uni_writer::module &m) { m.instruments[1].samples.clear(), m.instruments[0].samples.clear(); },
       TAMBOUR_ERR_LOADING_SAMPLEINFO},
  };
  for (auto &c : cases) {
    auto m = song(c.version);
    c.change(m);
    Tambour_errno = 0;
    Tambour_Module *got = load(uni_writer::write(m));
    if (c.error != 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(Tambour_errno, c.error) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name << " " << Tambour_errno;
    for (int i = 0; i < got->pattern_count * got->channel_count; ++i)
      EXPECT_LT(got->patterns[i], got->track_count) << c.name;
    // 0xFFFF is let through for positions because it is how the end marker of the earlier versions
    // is held after loading. The track check above makes no such exception.
    for (int i = 0; i < got->position_count; ++i)
      EXPECT_TRUE(got->positions[i] < got->pattern_count || got->positions[i] == 0xFFFF) << c.name;
    render(4410);
  }
}

uni_writer::envelope ramp(uint8_t points, uint8_t flags, uint8_t sustain, uint8_t loop_start, uint8_t loop_end) {
  // The one sustain argument fills both the start and the end of the sustain. Nodes are stored as
  // pairs of position and value, so point 3 is at 3 * 4 = 12 with the value 64 - 3 = 61, which the
  // tests read back.
  uni_writer::envelope e{flags, points, sustain, sustain, loop_start, loop_end, {}};
  for (int i = 0; i < points; ++i) {
    e.nodes.push_back(static_cast<int16_t>(i * 4));
    e.nodes.push_back(static_cast<int16_t>(64 - i));
  }
  return e;
}

TEST_F(Uni, InstrumentsOfTheNewerLayout) {
  // A sustain or loop that points past the last point loses its flag while the envelope stays on.
  // With 4 points the last index is 3, so a sustain at 4 and a loop ending at 9 are dropped. Forty
  // points are cut to 32, which puts a loop end of 35 out of range, whereas 31 in the next case is
  // just inside.
  struct {
    uint16_t version;
    uni_writer::envelope volume;
    uint8_t points, flags;  // as loaded
  } cases[] = {
      {0x0106, ramp(4, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 1, 0, 3), 4,
       ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP},
      {0x0102, ramp(4, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 4, 0, 3), 4, ENVELOPE_ON | ENVELOPE_LOOP},
      {6, ramp(4, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 1, 2, 9), 4, ENVELOPE_ON | ENVELOPE_SUSTAIN},
      {6, ramp(40, ENVELOPE_ON | ENVELOPE_LOOP, 0, 0, 35), 32, ENVELOPE_ON},
      {0x0106, ramp(32, ENVELOPE_ON | ENVELOPE_LOOP, 0, 0, 31), 32, ENVELOPE_ON | ENVELOPE_LOOP},
  };
  for (auto &c : cases) {
    auto m = song(c.version);
    m.flags = MODULE_INSTRUMENTS | MODULE_NNA;
    uni_writer::instrument in;
    in.name = "lead";
    in.nna = 2;
    in.fadeout = 300;
    in.volume = c.volume;
    in.pitch = ramp(2, 0, 0, 0, 0);
    for (size_t n = 0; n < 120; ++n) in.note_sample[n] = n < 60 ? 0 : 1;
    in.note_map.assign(120, 0);
    for (size_t n = 0; n < 120; ++n) in.note_map[n] = static_cast<uint8_t>(n + 12);
    // The same instrument is written twice and the second copy is checked, so reading too many or
    // too few bytes for the first one shows up as wrong values in the second.
    m.instruments = {in, in};
    ASSERT_NE(load(uni_writer::write(m)), nullptr) << c.version << " " << Tambour_errno;
    ASSERT_EQ(module->instrument_count, 2);
    const Tambour_Instrument &i = module->instruments[1];
    EXPECT_STREQ(i.name, "lead");
    EXPECT_EQ(i.nna, 2);
    EXPECT_EQ(i.fadeout, 300);
    EXPECT_EQ(i.volume_envelope_points, c.points) << c.version;
    EXPECT_EQ(i.volume_envelope_flags, c.flags) << c.version;
    EXPECT_EQ(i.volume_envelope[3].position, 12);
    EXPECT_EQ(i.volume_envelope[3].value, 61);
    EXPECT_EQ(i.pitch_envelope_points, 2);
    EXPECT_EQ(i.note_sample[59], 0);
    EXPECT_EQ(i.note_sample[60], 1);
    EXPECT_EQ(i.note_map[5], 17);
    EXPECT_NE(module->flags & MODULE_NNA, 0);
    render(4410);
  }
}

TEST_F(Uni, InstrumentsOfTheOlderLayout) {
  auto m = song(5);
  // One instrument over both samples, the second transposed down an octave, with a volume envelope.
  uni_writer::instrument in;
  in.name = "both";
  in.samples = m.instruments[0].samples;
  // The samples come from the two one-sample instruments of song(), so their order decides the
  // numbering: 0 is the looped one and 1 the wide one. This must happen before m.instruments is
  // replaced below.
  in.samples.push_back(m.instruments[1].samples[0]);
  in.samples[1].transpose = -12;
  for (size_t n = 0; n < 96; ++n) in.note_sample[n] = n < 48 ? 0 : 1;
  in.volume = ramp(3, ENVELOPE_ON | ENVELOPE_SUSTAIN, 2, 0, 0);
  in.vibrato[0] = 1;
  in.vibrato[2] = 9;
  m.instruments = {in};
  // Only instrument 0 is left, whereas the track of song() asks for 1. Note 60 lies in the upper
  // half of the keyboard map and so picks the transposed sample.
  m.tracks[2] = track({{OP_INSTRUMENT, 0, OP_NOTE, 60}});
  ASSERT_NE(load(uni_writer::write(m)), nullptr) << Tambour_errno;
  // A second sample in one instrument, or an envelope, rules out the sample-based form that the
  // one-sample instruments of song() are turned into. Samples then keep their own names as well,
  // which the check for "wide" below relies on.
  EXPECT_NE(module->flags & MODULE_INSTRUMENTS, 0);
  EXPECT_NE(module->flags & MODULE_NO_WRAP, 0);
  ASSERT_EQ(module->instrument_count, 1);
  ASSERT_EQ(module->sample_count, 2);
  const Tambour_Instrument &i = module->instruments[0];
  EXPECT_STREQ(i.name, "both");
  EXPECT_EQ(i.note_sample[47], 0);
  EXPECT_EQ(i.note_sample[48], 1);
  // The older layout maps 96 notes, so those from 96 on have no sample and no target note: 0xFFFF
  // in one table and 255 in the other.
  EXPECT_EQ(i.note_sample[100], 0xFFFF);
  EXPECT_EQ(i.note_map[47], 47);
  // The transposition ends up in the note map: note 60 belongs to the sample lowered by 12 and
  // maps to 48, while note 47 belongs to the other sample and maps to itself.
  EXPECT_EQ(i.note_map[60], 48);
  EXPECT_EQ(i.note_map[100], 255);
  EXPECT_EQ(i.volume_envelope_points, 3);
  EXPECT_EQ(i.volume_envelope_sustain_start, 2);
  EXPECT_EQ(i.volume_envelope_sustain_end, 2);
  EXPECT_EQ(i.volume_envelope_flags, ENVELOPE_ON | ENVELOPE_SUSTAIN);
  // The vibrato was set on the instrument but is looked up in the sample, because loading hands it
  // down to the samples the instrument uses.
  EXPECT_EQ(module->samples[1].vibrato_type, 1);
  EXPECT_EQ(module->samples[1].vibrato_depth, 9);
  EXPECT_STREQ(module->samples[1].name, "wide");
  render(4410);

  // Envelope counts above the 12 stored points are cut to them; a sustain beyond them is off.
  m.instruments[0].volume = ramp(12, ENVELOPE_ON | ENVELOPE_SUSTAIN, 20, 0, 0);
  // The count is overwritten after ramp() has built twelve real nodes, so the file claims 200
  // points without storing them.
  m.instruments[0].volume.points = 200;
  ASSERT_NE(load(uni_writer::write(m)), nullptr) << Tambour_errno;
  EXPECT_EQ(module->instruments[0].volume_envelope_points, 12);
  EXPECT_EQ(module->instruments[0].volume_envelope_flags, ENVELOPE_ON);
}

TEST_F(Uni, CutFilesFailWithTheirCodesAndRewind) {
  for (uint16_t v : {5, 6, 0x0104, 0x0106}) {
    auto m = song(v);
    m.comment = "c";
    auto bytes = uni_writer::write(m);
    bool newer = v >= 6;
    // The ends of the header with its strings (title, former type, comment), of the sample and instrument
    // headers (the names counted apart), and of the tracks.
    size_t header = v == 5 ? 306 : v == 6 ? 24 : v == 0x0106 ? 27 : 25;
    // Strings have a two-byte length in front: 2 + 8 for "uni song", 2 for the former type in
    // versions that store it, and 2 + 1 for the comment "c". For version 6 this gives 24 + 10 + 2
    // + 3 = 39.
    size_t strings_end = header + 2 + 8 + (v < 0x0102 ? 2 : 0) + 2 + 1;
    // The trailing sums are the lengths of the names: 6 + 4 for "looped" and "wide", and 17 + 15
    // for their instrument names in the older layout. Renaming anything in song() moves these
    // borders, which come to 132 for version 6 and 827 for version 5.
    size_t samples_end = newer ? strings_end + (v == 6 ? 3 : 6) + 2 * 2 + 2 + 2 * (35 + 2) + 6 + 4
                               : strings_end + 2 * (1 + 96 + 2 * 53 + 4 + 2 + 2 + 19 + 2) + 17 + 15 + 6 + 4;
    // The file ends with 64 and 200 bytes of sample data; the loop stops before them, so the last
    // cut still lacks part of a track.
    size_t tracks_end = bytes.size() - 64 - 200;
    for (size_t n = 1; n < tracks_end; ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      Tambour_Reader *r = _tb_new_mem_reader(cut.data(), static_cast<int32_t>(cut.size()));
      Tambour_errno = 0;
      Tambour_Module *got = Player_LoadGeneric(r, 64, 0);
      int want = n < 6             ? TAMBOUR_ERR_NOT_A_MODULE
                 : n < strings_end ? TAMBOUR_ERR_LOADING_HEADER
                 : n < samples_end ? TAMBOUR_ERR_LOADING_SAMPLEINFO
                                   : TAMBOUR_ERR_LOADING_TRACK;
      EXPECT_EQ(got, nullptr) << v << " " << n;
      EXPECT_EQ(Tambour_errno, want) << v << " " << n;
      EXPECT_EQ(r->Tell(r), 0) << v << " " << n;
      // EXPECT_EQ lets the test go on after a cut that loads by mistake, so the module has to be
      // freed here before the next round.
      Player_Free(got);
      _tb_delete_mem_reader(r);
    }
  }
}

// The test side's reading of the sample bits of APUN 0x0104 and later.
uint16_t apun_bits(uint16_t flags) {
  // Each pair is the library's flag and the bit that stands for it in the file. A signed looped
  // sample becomes 0x0002 | 0x0100 = 0x0102, and a flag missing from the list is dropped from the
  // result.
  const std::pair<uint16_t, uint16_t> bits[] = {
      {SAMPLE_16BIT, 0x0001},   {SAMPLE_SIGNED, 0x0002},    {SAMPLE_STEREO, 0x0004},      {SAMPLE_BIG_ENDIAN, 0x0008},
      {SAMPLE_DELTA, 0x0010},   {SAMPLE_IT_PACKED, 0x0020}, {SAMPLE_LOOP, 0x0100},        {SAMPLE_BIDI, 0x0200},
      {SAMPLE_REVERSE, 0x0400}, {SAMPLE_SUSTAIN, 0x0800},   {SAMPLE_OWN_PANNING, 0x1000}, {SAMPLE_UST_LOOP, 0x2000},
  };
  uint16_t out = 0;
  for (auto [flag, bit] : bits)
    if (flags & flag) out = static_cast<uint16_t>(out | bit);
  return out;
}

// A loaded module written out as APUN 0x0106, with the sample bytes its own file stored.
uni_writer::module to_uni(const Tambour_Module &m, const std::vector<std::vector<uint8_t>> &data) {
  uni_writer::module u;
  u.version = 0x0106;
  u.flags = m.flags & 0x000F;
  u.channels = m.channel_count;
  u.voices = m.voice_count;
  u.restart = m.restart_position;
  u.speed = m.initial_speed;
  u.tempo = m.initial_tempo;
  u.global_volume = m.initial_volume;
  u.threshold = m.tempo_threshold;
  u.title = m.title != nullptr ? m.title : "";
  u.positions.assign(m.positions, m.positions + m.position_count);
  u.panning.assign(m.channel_panning, m.channel_panning + m.channel_count);
  u.channel_volume.assign(m.channel_volume, m.channel_volume + m.channel_count);
  for (int i = 0; i < m.sample_count; ++i) {
    const Tambour_Sample &s = m.samples[i];
    uni_writer::sample o;
    // disk_flags describe the bytes as the original file stored them, which is what `data` holds;
    // `flags` is the loaded sample's own field and could describe another form.
    o.flags = apun_bits(s.disk_flags);
    o.rate = s.speed;
    o.volume = s.volume;
    o.panning = static_cast<uint16_t>(s.panning);
    o.length = s.length;
    o.loop_start = s.loop_start;
    o.loop_end = s.loop_end;
    o.sustain_start = s.sustain_start;
    o.sustain_end = s.sustain_end;
    o.global_volume = s.global_volume;
    o.name = s.name != nullptr ? s.name : "";
    // Sample i takes entry i of the data, so the caller must list them in file order. A sample
    // without an entry keeps the writer's default data.
    if (static_cast<size_t>(i) < data.size()) o.data = data[static_cast<size_t>(i)];
    u.samples.push_back(o);
  }
  u.pattern_rows.assign(m.pattern_rows, m.pattern_rows + m.pattern_count);
  u.pattern_table.assign(m.patterns, m.patterns + m.pattern_count * m.channel_count);
  u.instruments_field = m.instrument_count;
  u.tracks.clear();
  for (int t = 0; t < m.track_count; ++t) u.tracks.push_back(uni_writer::stored_track(m.tracks[t]));
  return u;
}

mod_writer::module mod_song() {
  mod_writer::module m;
  m.orders = {0, 1, 0};
  auto p0 = mod_writer::empty_pattern(4), p1 = mod_writer::empty_pattern(4);
  p0[0] = {428, 1, 0xF, 4};
  p0[1] = {214, 2, 0x0, 0x37};
  // Cells are indexed as row * 4 + channel, so this is row 2, channel 2. Its values are period,
  // sample, effect and parameter, here effect 4 with 0x46.
  p0[4 * 2 + 2] = {320, 1, 0x4, 0x46};
  p0[4 * 4] = {0, 0, 0xA, 0x03};
  p0[4 * 6 + 1] = {160, 2, 0x3, 0x10};
  p0[4 * 8 + 3] = {500, 1, 0xC, 0x20};
  p1[0] = {254, 2, 0x1, 0x02};
  p1[4 * 3] = {0, 0, 0xE, 0x91};
  p1[4 * 9 + 1] = {0, 0, 0xD, 0x04};
  m.patterns = {p0, p1};
  mod_writer::sample a, b;
  a.name = "square";
  for (int i = 0; i < 64; ++i) a.data.push_back(static_cast<int8_t>(i % 16 < 8 ? 90 : -90));
  a.repeat_start = 0;
  a.repeat_length = 32;
  b.name = "saw";
  // The cast wraps the ramp into a saw: i = 25 gives 125, i = 26 gives 130 and is stored as -126,
  // so the wave falls back about every 51 values.
  for (int i = 0; i < 400; ++i) b.data.push_back(static_cast<int8_t>(i * 5));
  m.samples = {a, b};
  return m;
}

s3m_writer::module s3m_song() {
  s3m_writer::module m;
  m.channel_settings[0] = 0;
  m.channel_settings[1] = 9;
  m.speed = 4;
  s3m_writer::sample s;
  for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 90 : -90);
  s.loop = true;
  s.loop_end = 64;
  s.c2_speed = 16000;
  m.samples = {s};
  m.orders = {0, 1};
  // A cell starts with its row and channel, then the note, sample, volume, effect and parameter;
  // -1 stands for an empty note or volume.
  m.patterns = {{{0, 0, 0x45, 1, 50}, {0, 1, 0x52, 1, -1, 8, 0x44}, {5, 0, -1, 0, -1, 4, 0x20}},
                {{0, 0, 0x40, 1, -1, 17, 0x11}, {2, 1, 0x47, 1, 30}, {8, 0, 254}}};
  return m;
}

TEST_F(Uni, ConvertedSongsRenderTheirOriginals) {
  struct {
    const char *name;
    std::vector<uint8_t> original;
    std::vector<std::vector<uint8_t>> data;
  } cases[] = {{"MOD", mod_writer::write(mod_song()), {}}, {"S3M", s3m_writer::write(s3m_song()), {}}};
  // The element type changes from int8_t to uint8_t with the bit pattern kept, so -90 is stored as
  // 166.
  for (const auto &s : mod_song().samples) cases[0].data.emplace_back(s.data.begin(), s.data.end());
  for (const auto &s : s3m_song().samples) cases[1].data.emplace_back(s.data.begin(), s.data.end());
  for (auto &c : cases) {
    ASSERT_NE(load(c.original), nullptr) << c.name;
    // The conversion reads the loaded module's arrays, so it has to come before Player_Free below.
    auto uni = uni_writer::write(to_uni(*module, c.data));
    auto want = render(44100 * 3);
    Player_Free(module);
    // load() and TearDown() both free whatever this member points to, so a stale pointer here
    // would be freed twice.
    module = nullptr;
    // Restarting the library gives the second render the same fresh start as the first; state
    // carried over in the mixer could otherwise break the exact comparison.
    Tambour_Exit();
    ASSERT_EQ(Tambour_Init(""), 0);
    ASSERT_NE(load(uni), nullptr) << c.name << " " << Tambour_errno;
    EXPECT_STREQ(module->format_description, "APlayer");
    auto got = render(44100 * 3);
    size_t loud = 0;
    for (int16_t v : want) loud += v != 0;
    // Two silent renders would also be equal, so more than a quarter of the 264600 values must be
    // nonzero before the match below means anything.
    EXPECT_GT(loud, want.size() / 4) << c.name;
    EXPECT_TRUE(got == want) << c.name;
  }
}

}  // namespace
