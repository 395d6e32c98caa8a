// The MOD reader over builder output: tags, sizes, orders, loops, volumes, cells, effects; the converters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

// Smallest song most tests start from: one 200-byte sample and one pattern of 256 cells, 64 rows
// by 4 channels. Cell 5 is therefore row 1, channel 1. Its instrument 17 is past 15, so it
// survives only if the reader joins both nibbles of the number. The tests change a copy, so edits
// in one never reach another.
ModSpec OneSample() {
  ModSpec spec;
  ModSample s;
  s.name = "kick";
  s.data.assign(200, 10);
  spec.samples = {s};
  spec.patterns = {std::vector<ModCell>(256)};
  spec.patterns[0][0] = {mod_period(61), 1, 0xC, 40};
  spec.patterns[0][5] = {mod_period(37), 17, 0xF, 0x20};
  return spec;
}

// Hands back the song even when ReadMod refuses the image, so a caller that cares must pass
// accepted and look at it.
std::unique_ptr<CSoundFile> Read(const bytes &image, bool *accepted = nullptr) {
  auto song = std::make_unique<CSoundFile>();
  bool ok = song->ReadMod(image.data(), static_cast<uint32_t>(image.size()));
  if (accepted) *accepted = ok;
  return song;
}

TEST(ModReader, MinimumSizeAndCells) {
  bytes image = build_mod(OneSample());
  // The cut to 1535 bytes below takes iterators into this image, so a shorter one has to stop the
  // test here.
  ASSERT_GE(image.size(), 1536u);
  bool ok = false;
  auto song = Read(image, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(song->type, TypeMod);
  EXPECT_EQ(song->channelCount, 4u);
  EXPECT_EQ(song->sampleCount, 31u);
  EXPECT_STREQ(song->names[0], "test song");
  EXPECT_STREQ(song->names[1], "kick");
  EXPECT_EQ(song->samples[1].length, 200u);
  const _MODCOMMAND *p = song->patterns[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[0].instrument, 1);
  EXPECT_EQ(p[0].command, CmdVolume);
  EXPECT_EQ(p[0].param, 40);
  EXPECT_EQ(p[5].note, 37);
  EXPECT_EQ(p[5].instrument, 17);
  EXPECT_EQ(p[5].command, CmdSpeed);  // F20 is a speed in MOD
  EXPECT_EQ(song->channelSettings[0].pan, 0x40u);
  EXPECT_EQ(song->channelSettings[1].pan, 0xC0u);

  // One byte under the minimum is refused; 1536 itself is accepted further down.
  bytes cut(image.begin(), image.begin() + 1535);
  Read(cut, &ok);
  EXPECT_FALSE(ok);
  // Exactly 1536 bytes: too short for the pattern, which stays empty; the sample takes what follows the
  // header.
  bytes exact = build_mod(OneSample());
  // After the 1084-byte header 452 bytes remain, less than the 1024 a 4-channel pattern takes.
  exact.resize(1536);
  auto cutSong = Read(exact, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(cutSong->patterns[0][0].note, 0);
}

TEST(ModReader, Tags) {
  struct Case {
    const char *tag;
    uint32_t channels, samples;
  };
  for (Case c :
       {Case{"6CHN", 6, 31}, Case{"12CH", 12, 31}, Case{"32CH", 32, 31}, Case{"FLT8", 8, 31}, Case{"TDZ4", 4, 31},
        Case{"16CN", 16, 31}, Case{"CD81", 8, 31}, Case{"OKTA", 8, 31}, Case{"N.T.", 4, 31}}) {
    ModSpec spec = OneSample();
    spec.tag = c.tag;
    spec.channels = static_cast<int>(c.channels);
    // Reset for each case, so a success from the previous tag cannot hide a refusal.
    bool ok = false;
    auto song = Read(build_mod(spec), &ok);
    EXPECT_TRUE(ok) << c.tag;
    EXPECT_EQ(song->channelCount, c.channels) << c.tag;
    EXPECT_EQ(song->sampleCount, c.samples) << c.tag;
  }
  // "33CH" is no tag: the image reads as a 15-sample module, whose counts no longer match.
  ModSpec spec = OneSample();
  spec.tag = "33CH";
  // Acceptance is left unchecked here; the sample count alone shows which layout was chosen.
  auto song = Read(build_mod(spec));
  EXPECT_EQ(song->sampleCount, 15u);
}

TEST(ModReader, FifteenSamples) {
  ModSpec spec = OneSample();
  spec.tag = "";
  bool ok = false;
  auto song = Read(build_mod(spec), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(song->sampleCount, 15u);
  EXPECT_EQ(song->patterns[0][0].note, 61);
  // FFF is no effect in a 15-sample module.
  _MODCOMMAND c{0, 0, 0, 0xF, 0, 0xFF};
  // Conversion depends on the song it is called on, so the cell goes through the one just loaded,
  // not a fresh CSoundFile.
  song->ConvertModCommand(&c);
  EXPECT_EQ(c.command, CmdNone);
}

TEST(ModReader, EightChannelsByItsSize) {
  ModSpec spec = OneSample();
  spec.channels = 8;  // written as 8 columns under an "M.K." tag
  // 64 rows by 8 channels. At four bytes a cell that is 2048 bytes, twice what the pattern would
  // take with 4 channels.
  spec.patterns[0].resize(512);
  // The sizes match 8 channels only without sample data after the patterns.
  spec.samples[0].data.clear();
  auto song = Read(build_mod(spec));
  EXPECT_EQ(song->channelCount, 8u);
}

TEST(ModReader, OrderCountsAndRestart) {
  // Neither stored count is usable, so both must lead to the same length worked out from the order
  // list.
  for (int stored : {0, 200}) {
    ModSpec spec = OneSample();
    spec.orders = {0, 1, 0, 1, 0, 0, 0};
    // Adds pattern 1, which the order list names.
    spec.patterns.resize(2, std::vector<ModCell>(256));
    spec.orderCount = stored;
    auto song = Read(build_mod(spec));
    EXPECT_EQ(song->GetNumPatterns(), 4u) << stored;  // up to the last non-zero entry
    EXPECT_EQ(song->orders[4], OrderEnd);
  }
  ModSpec spec = OneSample();
  spec.orders = {0, 0, 0, 0};
  // With four orders the bound is 3: a restart of 1 gives 1 + 1 = 2 and is kept, 2 gives 3 and
  // falls back to 0, as does 0x7F.
  spec.restart = 0x7F;
  EXPECT_EQ(Read(build_mod(spec))->restartPos, 0u);
  spec.restart = 1;
  EXPECT_EQ(Read(build_mod(spec))->restartPos, 1u);
  spec.restart = 2;  // restart + 1 reaches order count - 1
  EXPECT_EQ(Read(build_mod(spec))->restartPos, 0u);
}

TEST(ModReader, SampleHeaders) {
  ModSpec spec = OneSample();
  ModSample loud;
  loud.data.assign(100, 3);
  loud.volume = 65;
  loud.finetune = 8;
  ModSample bytesLoop;  // loop start stored in bytes: 180 would pass the end, 90 fits
  bytesLoop.data.assign(200, 4);
  bytesLoop.loopStartWords = 90;
  bytesLoop.loopLengthWords = 20;
  spec.samples = {spec.samples[0], loud, bytesLoop};
  auto song = Read(build_mod(spec));
  // 65 is limited to 64, then scaled by 4 to 256.
  EXPECT_EQ(song->samples[2].volume, 256);
  // Finetune is a signed nibble: 8 means -8, and times 16 that is -128.
  EXPECT_EQ(song->samples[2].fineTune, -128);
  EXPECT_EQ(song->samples[3].loopStart, 90u);
  // Only the start is taken as bytes; the length stays in words, 20 x 2 = 40. Read as words the
  // loop would end at 180 + 40 = 220, past the 200 bytes; read as bytes it ends at 90 + 40 = 130.
  EXPECT_EQ(song->samples[3].loopEnd, 130u);
  EXPECT_TRUE(song->samples[3].flags & ChnLoop);
}

TEST(ModReader, FifteenSampleModuleRefusedOnlyAtSixteenErrors) {
  ModSpec spec = OneSample();
  spec.tag = "";
  spec.samples[0].volume = 70;  // one error
  bool ok = false;
  bytes image = build_mod(spec);
  Read(image, &ok);
  EXPECT_TRUE(ok);
  // Unmatched pattern counts (8) and a base beyond the image (8): refused.
  ModSpec bad = spec;
  bad.orders = {0, 5};
  bad.orderCount = 1;
  bad.patternCount = 1;
  bad.samples[0].data.assign(8000, 1);
  image = build_mod(bad);
  // Cuts into the 8000 sample bytes only, so the headers still claim the full length.
  image.resize(image.size() - 7000);
  Read(image, &ok);
  EXPECT_FALSE(ok);
}

TEST(ModReader, AdpcmSample) {
  ModSpec spec = OneSample();
  spec.samples[0].adpcm = true;
  // A ramp from 0 to 15 that drops back by 15, so the packed steps go both up and down.
  for (size_t i = 0; i < spec.samples[0].data.size(); ++i) spec.samples[0].data[i] = static_cast<int8_t>(i % 16);
  auto song = Read(build_mod(spec));
  ASSERT_NE(song->samples[1].data, nullptr);
  const int8_t firstTable[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -48, -64};
  EXPECT_EQ(memcmp(song->compressionTable, firstTable, 16), 0);
  // The packer rounds each step down to a table entry: 0, 1, 2, 3 come out as 0, 0, 1, 2.
  EXPECT_EQ(song->samples[1].data[3], 2);
}

TEST(ModEffects, ConvertAndSave) {
  CSoundFile song;
  song.type = TypeMod;
  song.sampleCount = 31;
  struct Case {
    uint8_t effect, param, command, converted;
  };
  // Raw effect and parameter, then the expected command and parameter. When both slide nibbles are
  // set the upper one wins (0x55 gives 0x50), the pattern break is read as decimal digits (0x25
  // gives 25), and an effect without a command keeps its parameter.
  const Case cases[] = {
      {0x0, 0x00, CmdNone, 0},
      {0x0, 0x37, CmdArpeggio, 0x37},
      {0x1, 0x12, CmdPortamentoUp, 0x12},
      {0x5, 0x34, CmdTonePortaVolume, 0x30},
      {0xA, 0x05, CmdVolumeSlide, 0x05},
      {0xA, 0x55, CmdVolumeSlide, 0x50},
      {0xD, 0x25, CmdPatternBreak, 25},
      {0xF, 0x20, CmdSpeed, 0x20},
      {0xF, 0x21, CmdTempo, 0x21},
      {0x10, 0x40, CmdGlobalVolume, 0x40},
      {0x11, 0x21, CmdGlobalVolumeSlide, 0x20},
      {0x14, 3, CmdKeyOff, 3},
      {0x19, 0x0F, CmdPanningSlide, 0x0F},
      {0x1B, 0x31, CmdRetrigger, 0x31},
      {0x21, 0x15, CmdExtraFinePorta, 0x15},
      {0x23, 0x80, CmdMidiMacro, 0x80},
      {0x12, 0x11, CmdNone, 0x11},
      {0x24, 0x11, CmdNone, 0x11},
  };
  for (const Case &c : cases) {
    // The raw effect number sits in the command field, and the conversion replaces it in place.
    _MODCOMMAND cell{0, 0, 0, c.effect, 0, c.param};
    song.ConvertModCommand(&cell);
    EXPECT_EQ(cell.command, c.command) << int(c.effect) << " " << int(c.param);
    EXPECT_EQ(cell.param, c.converted) << int(c.effect);
    // Only effects up to 0xF are saved back. The word holds the effect above the parameter byte,
    // and just the effect is compared, since conversion may already have altered the parameter, as
    // 0x34 to 0x30.
    if (c.command != CmdNone && c.effect <= 0xF) {
      const uint16_t word = song.ModSaveCommand(&cell, false);
      EXPECT_EQ(word >> 8, c.effect) << int(c.effect);
    }
  }
  // The split between speed and tempo depends on the type: 0x20 is still a speed in MOD but
  // already a tempo in XM.
  CSoundFile xm;
  xm.type = TypeXm;
  _MODCOMMAND f20{0, 0, 0, 0xF, 0, 0x20};
  xm.ConvertModCommand(&f20);
  EXPECT_EQ(f20.command, CmdTempo);

  // From here on the cells hold converted commands, the form ModSaveCommand takes.
  _MODCOMMAND s91{0, 0, 0, CmdS3mExtended, 0, 0x91}, s61{0, 0, 0, CmdS3mExtended, 0, 0x61};
  EXPECT_EQ(song.ModSaveCommand(&s91, false), 0x2191);
  EXPECT_EQ(song.ModSaveCommand(&s61, false), 0);
  _MODCOMMAND pan{0, 0, 0, CmdPanning, 0, 0x80};
  // The same pan of 0x80 is written on two scales: 0xFF with the flag set, and halved to 0x40 for
  // the XM song without it.
  EXPECT_EQ(song.ModSaveCommand(&pan, true), 0x8FF);
  EXPECT_EQ(xm.ModSaveCommand(&pan, false), 0x840);
  _MODCOMMAND slow{0, 0, 0, CmdTempo, 0, 0x20}, fine{0, 0, 0, CmdPortamentoUp, 0, 0xF3};
  // Written as F20 this tempo would be read back as a speed, so nothing is saved.
  EXPECT_EQ(song.ModSaveCommand(&slow, false), 0);
  CSoundFile s3m;
  s3m.type = TypeS3m;
  // In S3M an upper nibble of F marks a fine slide, so 0xF3 becomes E1 with 3.
  EXPECT_EQ(s3m.ModSaveCommand(&fine, false), 0xE13);
  // An upper nibble of E marks an extra fine slide in quarter steps: 8 / 4 = 2, hence E12.
  fine.param = 0xE8;
  EXPECT_EQ(s3m.ModSaveCommand(&fine, false), 0xE12);
}

}  // namespace
