// The OKT, ULT, MED and MDL readers over builder output, and their converters' tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

// Builds the small song each file format test starts from: two samples with the same waveform, of
// which only the first loops, and one note for each. Tests change the returned copy before handing
// it to a builder.
Song Tune(int channels) {
  Song song;
  song.channels = channels;
  Sample s;
  s.name = "lead";
  s.fileName = "lead.smp";
  // The wave stays within -70..70, so it fits signed 8-bit storage and the tests can compare
  // loaded frames for exact equality.
  for (int i = 0; i < 300; ++i) s.frames.push_back(static_cast<int16_t>(70 * std::sin(i / 30.0)));
  s.loop = true;
  s.loopStart = 40;
  s.loopEnd = 240;
  song.samples = {s, s};
  song.samples[1].name = "bass";
  song.samples[1].loop = false;
  // A cell is row, channel, note, instrument, effect, parameter, volume and a flag that the volume
  // is present. The effect numbers are those of the target format, so the same number means
  // different things in different tests.
  song.cells = {{0, 0, 61, 1, 0, 0, 0, false}, {1, 1, 49, 2, 0, 0, 0, false}};
  return song;
}

TEST(Okt, ModesPatternsAndSamples) {
  Song spec = Tune(6);
  spec.orders = {0, 1, 0, 0};
  spec.patternRows = {64, 32};
  spec.cells.push_back({2, 5, 70, 1, 31, 0x45, 0, false});
  // 0x45 and 0x50 bracket one slide range: the low nibble is the step, but 0x50 has a zero nibble
  // and has to come out as the full step 0x0F, not as an empty slide.
  spec.cells.push_back({3, 5, 0, 0, 31, 0x50, 0, false});
  // Rows count on through the patterns in steps of 256, so 256 + 4 is row 4 of pattern 1.
  spec.cells.push_back({256 + 4, 2, 60, 2, 28, 5, 0, false});
  auto song = load_song(build_okt(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeOkt);
  EXPECT_EQ(song->channelCount, 6u);
  EXPECT_EQ(song->orders[0], 0);
  EXPECT_EQ(song->orders[1], 1);
  EXPECT_EQ(song->orders[2], OrderEnd);  // trailing zeros end the list
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[6 + 1].instrument, 2);
  EXPECT_EQ(p[2 * 6 + 5].command, CmdVolumeSlide);
  EXPECT_EQ(p[2 * 6 + 5].param, 0x05);
  EXPECT_EQ(p[3 * 6 + 5].param, 0x0F);
  EXPECT_EQ(song->patternRows[1], 32);
  EXPECT_EQ(song->patterns[1][4 * 6 + 2].command, CmdSpeed);
  // Loaded samples are numbered from 1, the specification's from 0.
  EXPECT_EQ(song->samples[1].data[100], spec.samples[0].frames[100]);
  EXPECT_TRUE(song->samples[1].flags & ChnLoop);
}

TEST(Okt, RowCountZeroIsSixtyFour) {
  Song spec = Tune(4);
  bytes image = build_okt(spec);
  // Counts back from the end: two sample chunks of 8 + 300 bytes, then the pattern chunk with an
  // 8-byte header, a 2-byte row count and 64 rows x 4 channels x 4 bytes. Adding 8 skips the
  // header and lands on the row count.
  const size_t at = image.size() - 2 * (8 + 300) - (8 + 2 + 4 * 64 * 4) + 8;
  // The count is big-endian, so 64 sits in the second byte. This stops the test if the builder's
  // layout moves and the offset no longer fits.
  ASSERT_EQ(image[at + 1], 64);
  image[at + 1] = 0;  // the row count: the cells stay where they are
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->patternRows[0], 64);
}

TEST(Ult, VersionsTracksAndMessage) {
  Song spec = Tune(4);
  spec.message = std::string(64, 'm');
  spec.cells.push_back({5, 2, 50, 1, 3, 0x20, 48, true});
  for (char version : {'1', '4'}) {
    SCOPED_TRACE(version);
    auto song = load_song(build_ult(spec, version));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->type, TypeUlt);
    // 64 characters make two lines of 32, each closed by a carriage return: 64 + 2 = 66, with the
    // first return at index 32.
    EXPECT_EQ(strlen(song->songMessage), 66u);
    EXPECT_EQ(song->songMessage[32], '\r');
    const _MODCOMMAND *p = song->patterns[0];
    EXPECT_EQ(p[0].note, 61);
    EXPECT_EQ(p[5 * 4 + 2].volumeCommand, VolSetVolume);
    EXPECT_EQ(p[5 * 4 + 2].volume, 48);
    EXPECT_EQ(p[5 * 4 + 2].command, CmdTonePortamento);
    EXPECT_EQ(song->samples[1].baseFrequency, 8363u);
    EXPECT_EQ(song->samples[2].data[10], spec.samples[1].frames[10]);
    // Version 1 is expected to give alternating default pans, while version 4 yields a position
    // per channel, 3 x 16 + 8 = 56 for channel 1.
    if (version == '1') {
      EXPECT_EQ(song->channelSettings[0].pan, 192u);
      EXPECT_EQ(song->channelSettings[1].pan, 64u);
    } else {
      EXPECT_EQ(song->channelSettings[1].pan, 3u * 16 + 8);
    }
  }
}

TEST(Med, Mmd0AndMmd1) {
  Song spec = Tune(4);
  spec.tempo = 125;
  spec.cells.push_back({2, 2, 60, 1, 0x0C, 0x45, 0, false});
  spec.cells.push_back({3, 2, 60, 1, 0x09, 0x05, 0, false});
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    auto song = load_song(build_med(spec, version));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->type, TypeMed);
    EXPECT_EQ(song->defaultTempo, 125u);
    const _MODCOMMAND *p = song->patterns[0];
    EXPECT_EQ(p[0].note, 61);
    EXPECT_EQ(p[4 + 1].instrument, 2);
    EXPECT_EQ(p[2 * 4 + 2].command, CmdVolume);
    // The parameter's hex digits are read as decimal: 0x45 means volume 45, not 69.
    EXPECT_EQ(p[2 * 4 + 2].param, 45);
    EXPECT_EQ(p[3 * 4 + 2].command, CmdSpeed);
    EXPECT_EQ(song->samples[1].loopStart, 40u);
    EXPECT_EQ(song->samples[1].data[33], spec.samples[0].frames[33]);
  }
}

TEST(Med, ConverterAndTempo) {
  CSoundFile song;
  uint8_t structure[788] = {};
  _MODCOMMAND c{0, 0, 0, 0x0C, 0, 0x70};
  song.MedConvert(&c, structure);
  EXPECT_EQ(c.command, CmdVolume);
  // 0x70 exceeds the maximum whether read as 70 or as 112, so the result is clipped to 64.
  EXPECT_EQ(c.param, 64);
  c = {0, 0, 0, 0x0F, 0, 0xF1};
  song.MedConvert(&c, structure);
  EXPECT_EQ(c.command, CmdModExtended);
  EXPECT_EQ(c.param, 0x93);
  c = {0, 0, 0, 0x0F, 0, 0x00};
  song.MedConvert(&c, structure);
  EXPECT_EQ(c.command, CmdPatternBreak);
  // Tempo 200 without beats per minute: 754, reduced with the speed down to 3, then 255.
  Song spec = Tune(4);
  spec.tempo = 200;
  spec.speed = 6;
  bytes image = build_med(spec, 1);
  // The song structure follows the 52-byte file header; its byte 768 holds the flags that select
  // beats per minute.
  image[52 + 768] = 0;
  auto loaded = load_song(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->defaultTempo, 255u);
  EXPECT_EQ(loaded->defaultSpeed, 3u);
}

TEST(Mdl, ChunksTracksAndSamples) {
  Song spec = Tune(4);
  spec.message = "mdl message";
  spec.cells.push_back({9, 3, 40, 2, 7, 0x40, 32, true});
  auto song = load_song(build_mdl(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeMdl);
  EXPECT_STREQ(song->songMessage, "mdl message");
  EXPECT_EQ(song->channelSettings[1].pan, 8u);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[0].instrument, 1);
  EXPECT_EQ(p[4 + 1].note, 49);
  EXPECT_EQ(p[9 * 4 + 3].command, CmdTempo);
  EXPECT_EQ(p[9 * 4 + 3].param, 0x40);
  EXPECT_EQ(p[9 * 4 + 3].volume, 32);
  EXPECT_EQ(song->samples[1].data[50], spec.samples[0].frames[50]);
  EXPECT_EQ(song->samples[1].loopEnd, 240u);
}

TEST(Mdl, ConverterTable) {
  CSoundFile song;
  struct Case {
    uint32_t effect, param;
    uint8_t command, result;
  };
  // The cases cover clipping (offset 0x120 to 0xFF), scaling (pan 0x40 to 0x80), decimal digits
  // (0x12 to 12), a fine slide (0xF3 to 0x3F) and a renumbered subcommand (0x35 to 0x15).
  for (Case k : {Case{0xEF, 0x120, CmdOffset, 0xFF}, Case{0x08, 0x40, CmdPanning, 0x80},
                 Case{0x0D, 0x12, CmdPatternBreak, 12}, Case{0x10, 0xF3, CmdVolumeSlide, 0x3F},
                 Case{0x20, 0x40, CmdVolumeSlide, 0x10}, Case{0x0E, 0x35, CmdS3mExtended, 0x15}}) {
    _MODCOMMAND c{};
    song.ConvertMDLCommand(&c, k.effect, k.param);
    EXPECT_EQ(c.command, k.command) << k.effect << " " << k.param;
    EXPECT_EQ(c.param, k.result) << k.effect << " " << k.param;
  }
  // A track event 0x0C leaves four empty rows, then a note.
  const uint8_t track[] = {3, 0, 0x0C, (1 << 2) | 3, 50};
  _MODCOMMAND column[8] = {};
  // The track opens with its length, 3, in two little-endian bytes. An event's low two bits are
  // its type and the upper six its count or field mask: 0x0C is type 0 with count 3, thus 3 + 1
  // empty rows, and (1 << 2) | 3 announces a note alone.
  song.UnpackMDLTrack(column, 1, 8, 1, track, sizeof(track));
  for (int r = 0; r < 4; ++r) EXPECT_EQ(column[r].note, 0);
  // Stored notes lie an octave below the player's numbering: 50 + 12 = 62.
  EXPECT_EQ(column[4].note, 62);
}

}  // namespace
