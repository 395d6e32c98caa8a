// The FAR, DSM, DMF, DBM, AMS, AMF, MT2 and PSM readers over builder output: each loads as its own type
// with its cells and samples, plus the edge cases of their layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

Song Tune(int channels) {
  Song song;
  song.channels = channels;
  Sample s;
  s.name = "lead";
  s.fileName = "lead.smp";
  for (int i = 0; i < 300; ++i) s.frames.push_back(static_cast<int16_t>(70 * std::sin(i / 30.0)));
  song.samples = {s, s};
  song.samples[1].name = "bass";
  song.cells = {{0, 0, 61, 1, 0, 0, 0, false}, {1, 1, 49, 2, 0, 0, 32, true}};
  return song;
}

struct Case {
  const char *name;
  uint32_t type;
  int channels;
  std::function<bytes(const Song &)> build;
  bool volumeColumn;
};

TEST(MoreFormats, EachLoadsItsCellsAndSamples) {
  const Case cases[] = {
      {"far", TypeFar, 16, build_far, true},
      {"dsm", TypeDsm, 4, build_dsm, true},
      {"dmf", TypeDmf, 4, [](const Song &s) { return build_dmf(s); }, true},
      {"dmf packed", TypeDmf, 4, [](const Song &s) { return build_dmf(s, true); }, true},
      {"dbm", TypeDbm, 4, build_dbm, true},
      {"ams", TypeAms, 4, build_ams, true},
      {"asylum", TypeAmf0, 8, build_asylum, false},
      {"dsmi", TypeAmf, 4, [](const Song &s) { return build_dsmi(s); }, true},
      {"dsmi 12", TypeAmf, 4, [](const Song &s) { return build_dsmi(s, 12); }, true},
      {"mt2", TypeMt2, 4, [](const Song &s) { return build_mt2(s); }, true},
      {"mt2 packed", TypeMt2, 4, [](const Song &s) { return build_mt2(s, true); }, true},
      {"psm", TypePsm, 4, build_psm, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Song spec = Tune(c.channels);
    auto song = load_song(c.build(spec));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->type, c.type);
    ASSERT_NE(song->patterns[0], nullptr);
    const uint32_t width = song->channelCount;
    const _MODCOMMAND *p = song->patterns[0];
    EXPECT_EQ(p[0].note, 61);
    EXPECT_EQ(p[0].instrument, 1);
    EXPECT_EQ(p[width + 1].note, 49);
    EXPECT_EQ(p[width + 1].instrument, 2);
    if (c.volumeColumn) {
      EXPECT_EQ(p[width + 1].volumeCommand, VolSetVolume);
      EXPECT_EQ(p[width + 1].volume, 32);
    }
    for (int i = 1; i <= 2; ++i) {
      const _MODINSTRUMENT &s = song->samples[i];
      ASSERT_NE(s.data, nullptr) << i;
      EXPECT_EQ(s.length, 300u);
      for (int k = 1; k < 300; k += 37) ASSERT_EQ(s.data[k], spec.samples[i - 1].frames[k]) << i << " " << k;
    }
  }
}

TEST(MoreFormats, EdgeCases) {
  // FAR: a volume nibble of 1 is volume 0; a retrigger of value 0 is 7.
  Song far = Tune(16);
  far.cells.push_back({2, 3, 0, 0, 4, 0, 4, true});
  auto f = load_song(build_far(far));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->patterns[0][2 * 16 + 3].volume, 0);
  EXPECT_EQ(f->patterns[0][2 * 16 + 3].command, CmdRetrigger);
  EXPECT_EQ(f->patterns[0][2 * 16 + 3].param, 7);
  EXPECT_EQ(f->patternRows[0], 64);
  // DSM: 2 channels read as 4; a flag naming channel 5 of a 4-channel song writes channel 1.
  Song dsm = Tune(2);
  dsm.cells.push_back({3, 5, 70, 1, 0, 0, 0, false});
  auto d = load_song(build_dsm(dsm));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->channelCount, 4u);
  EXPECT_EQ(d->patterns[0][3 * 4 + 1].note, 70);
  // DBM: a channel count of 80 gives 64.
  bytes dbm = build_dbm(Tune(4));
  dbm[77] = 80;
  EXPECT_EQ(load_song(dbm)->channelCount, 64u);
  // AMF DSMI: pan byte 100 makes a surround channel at 128; version 12 has 64-row patterns, tempo 125.
  auto a = load_song(build_dsmi(Tune(4), 12));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->channelSettings[1].flags & ChnSurround);
  EXPECT_EQ(a->channelSettings[1].pan, 128u);
  EXPECT_EQ(a->defaultTempo, 125u);
  // MT2: 2205 samples per tick give tempo 50.
  EXPECT_EQ(load_song(build_mt2(Tune(4)))->defaultTempo, 50u);
  // PSM: the play list's speed and tempo; "PSM" with 0xFE is not read.
  Song psm = Tune(4);
  psm.speed = 5;
  psm.tempo = 140;
  auto ps = load_song(build_psm(psm));
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->defaultSpeed, 5u);
  EXPECT_EQ(ps->defaultTempo, 140u);
  bytes old = build_psm(psm);
  old[3] = 0xFE;
  CSoundFile refuse;
  EXPECT_FALSE(refuse.ReadPSM(old.data(), static_cast<uint32_t>(old.size())));
}

// A chunk the file holds twice: the later one is read in place of the first, nothing of the first is kept
// (the leak checker sees the rest).
TEST(MoreFormats, DbmChunksGivenTwiceTakeTheLater) {
  Song other = Tune(4);
  other.cells = {{5, 2, 73, 2, 0, 0, 0, false}};
  const bytes first = build_dbm(Tune(4)), second = build_dbm(other);
  auto chunk = [](const bytes &file, const char *id) {
    const auto at = std::search(file.begin(), file.end(), id, id + 4);
    const size_t length = static_cast<size_t>(at[4]) << 24 | at[5] << 16 | at[6] << 8 | at[7];
    return bytes(at, at + 8 + static_cast<std::ptrdiff_t>(length));
  };
  bytes twice = first;
  for (const char *id : {"INST", "PATT", "SMPL"}) {
    const bytes again = chunk(second, id);
    twice.insert(twice.end(), again.begin(), again.end());
  }
  auto song = load_song(twice);
  ASSERT_NE(song, nullptr);
  const _MODCOMMAND *cells = song->patterns[0];
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells[0].note, 0);
  EXPECT_EQ(cells[5 * 4 + 2].note, 73);
  EXPECT_EQ(cells[5 * 4 + 2].instrument, 2);
  EXPECT_EQ(song->instrumentCount, 2u);
  EXPECT_EQ(song->samples[1].length, 300u);
  // A later sample record whose frames are not all there is not taken: the sample keeps its own length.
  bytes cut = twice;
  const uint8_t shortRecord[] = {'S', 'M', 'P', 'L', 0, 0, 0, 18, 0, 0, 0, 1, 0,
                                 1,   0,   0,   1,   2, 3, 4, 5,  6, 7, 8, 9, 10};
  cut.insert(cut.end(), std::begin(shortRecord), std::end(shortRecord));
  auto kept = load_song(cut);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->samples[1].length, 300u);
  EXPECT_NE(kept->samples[1].data, nullptr);
}

// Sample headers met again after the sample data, claiming far more frames than were read: no sample is
// left longer than the frames it holds.
TEST(MoreFormats, SampleHeadersAfterTheirDataNeverOutgrowIt) {
  constexpr uint32_t kClaimed = 60000;
  auto le32 = [](bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // DMF: a second SMPI chunk before the end mark.
  bytes dmf = build_dmf(Tune(4));
  bytes smpi = {'S', 'M', 'P', 'I', 0, 0, 0, 0, 2};
  for (int n = 0; n < 2; ++n) {
    smpi.push_back(0);  // no name
    le32(smpi, kClaimed);
    le32(smpi, 0);
    le32(smpi, 0);
    smpi.insert(smpi.end(), {0x0B, 0x20, 63, 0});
    smpi.resize(smpi.size() + 14, 0);
  }
  smpi[4] = static_cast<uint8_t>(smpi.size() - 8);
  const char *ende = "ENDE";
  dmf.insert(std::search(dmf.begin(), dmf.end(), ende, ende + 4), smpi.begin(), smpi.end());
  // MDL: a second IS chunk after the SA chunk.
  bytes mdl = build_mdl(Tune(4));
  const uint8_t sa[] = {'S', 'A', 0x58, 0x02, 0, 0};  // 600 bytes of sample data
  const auto data = std::search(mdl.begin(), mdl.end(), std::begin(sa), std::end(sa));
  ASSERT_NE(data, mdl.end());
  bytes is = {'I', 'S', 0, 0, 0, 0, 2};
  for (uint8_t n = 1; n <= 2; ++n) {
    is.push_back(n);
    is.resize(is.size() + 40, 0);  // names
    le32(is, 8363);
    le32(is, kClaimed);
    le32(is, 0);
    le32(is, 0);
    is.insert(is.end(), {64, 0});
  }
  is[2] = static_cast<uint8_t>(is.size() - 6);
  mdl.insert(data + 6 + 600, is.begin(), is.end());
  for (const bytes &image : {dmf, mdl}) {
    auto song = load_song(image);
    ASSERT_NE(song, nullptr);
    for (uint32_t n = 1; n <= 2; ++n) {
      const _MODINSTRUMENT &smp = song->samples[n];
      EXPECT_TRUE(smp.data == nullptr || smp.length <= 300) << song->type << " sample " << n << " " << smp.length;
    }
  }
}

TEST(MoreFormats, AmsVersion2Instruments) {
  auto song = load_song(build_ams2(Tune(4)));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeAms);
  EXPECT_EQ(song->instrumentCount, 2u);
  EXPECT_EQ(song->sampleCount, 2u);
  EXPECT_STREQ(song->instruments[2]->name, "bass");
  EXPECT_EQ(song->instruments[2]->keyboard[60], 2);
  EXPECT_EQ(song->instruments[1]->volumeCount, 2);
  EXPECT_EQ(song->instruments[1]->volumePoints[1], 10);
  EXPECT_EQ(song->instruments[1]->fadeOut, 0x40u * 8);
  EXPECT_TRUE(song->songFlags & SongLinearSlides);
}

}  // namespace
