// The effect engine tick by tick: one effect on row 0 of a song made in place, and the channel state the
// sequencer leaves after each of the row's six ticks, for the slides' first-tick and fine forms, memories,
// format differences, portamento towards a target, note cut and key off, panning and volume setters.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "cadrel_song.h"

namespace {

enum Field { Volume, Pan, Period, ChannelVolume, GlobalVolume, Surround, KeyedOff, Flags };

constexpr int32_t kEnvelopes = ChnVolumeEnvelope | ChnPanEnvelope | ChnPitchEnvelope;

// A value the row's first tick sets and the other five keep.
constexpr std::array<int32_t, 6> Held(int32_t v) { return {v, v, v, v, v, v}; }

int32_t Value(const CSoundFile &song, const _MODCHANNEL &v, Field f) {
  switch (f) {
    case Volume: return v.volume;
    case Pan: return v.pan;
    case Period: return v.period;
    case ChannelVolume: return v.globalVolume;
    case GlobalVolume: return static_cast<int32_t>(song.globalVolume);
    case Surround: return (v.flags & ChnSurround) != 0;
    case KeyedOff: return (v.flags & ChnKeyOff) != 0;
    case Flags: return static_cast<int32_t>(v.flags);
  }
  return 0;
}

struct Case {
  const char *what;
  uint32_t type;
  uint8_t command, param;
  Field field;
  int32_t initial;
  std::array<int32_t, 6> ticks;
  void (*setup)(_MODCHANNEL &v) = nullptr;
};

// One 64-row pattern at speed 6; channel 0 holds the effect on row 0 and no note.
std::unique_ptr<CSoundFile> Song(const Case &c) {
  auto song = std::make_unique<CSoundFile>();
  song->type = c.type;
  song->channelCount = 4;
  song->patterns[0] = CSoundFile::AllocatePattern(64, 4);
  song->patternRows[0] = 64;
  song->orders[0] = 0;
  song->speed = song->defaultSpeed = 6;
  song->tempo = song->defaultTempo = 125;
  song->tickCount = 6;  // the next tick starts row 0
  song->globalVolume = song->defaultGlobalVolume = 256;
  song->patterns[0][0] = {0, 0, VolNone, c.command, 0, c.param};
  _MODCHANNEL &v = song->channels[0];
  v.volume = v.pan = 128;
  v.globalVolume = 64;
  v.period = 1000;
  v.note = 61;
  return song;
}

TEST(Effects, TickByTick) {
  const uint32_t S3m = TypeS3m, It = TypeIt, Xm = TypeXm, Mod = TypeMod;
  const Case cases[] = {
      // Volume slides: S3M's D0F and DF0 act on the first tick too, then as ordinary slides.
      {"S3M D0F", S3m, CmdVolumeSlide, 0x0F, Volume, 256, {196, 136, 76, 16, 0, 0}},
      {"S3M DF0", S3m, CmdVolumeSlide, 0xF0, Volume, 0, {60, 120, 180, 240, 256, 256}},
      {"S3M D04, not on the first tick", S3m, CmdVolumeSlide, 0x04, Volume, 200, {200, 184, 168, 152, 136, 120}},
      {"S3M D00 repeats the last slide",
       S3m,
       CmdVolumeSlide,
       0x00,
       Volume,
       200,
       {200, 192, 184, 176, 168, 160},
       [](_MODCHANNEL &v) { v.oldVolumeSlide = 0x02; }},
      {"MOD A00 does nothing",
       Mod,
       CmdVolumeSlide,
       0x00,
       Volume,
       200,
       {200, 200, 200, 200, 200, 200},
       [](_MODCHANNEL &v) { v.oldVolumeSlide = 0x02; }},
      {"MOD A20", Mod, CmdVolumeSlide, 0x20, Volume, 200, {200, 208, 216, 224, 232, 240}},
      {"S3M DF2, fine: first tick only", S3m, CmdVolumeSlide, 0xF2, Volume, 200, {192, 192, 192, 192, 192, 192}},
      {"S3M D2F, fine up", S3m, CmdVolumeSlide, 0x2F, Volume, 250, {256, 256, 256, 256, 256, 256}},
      // Portamento: coarse every tick but the first, fine (Fx) and extra fine (Ex) on the first only.
      {"S3M E08 down", S3m, CmdPortamentoDown, 0x08, Period, 1000, {1000, 1032, 1064, 1096, 1128, 1160}},
      {"S3M F08 up", S3m, CmdPortamentoUp, 0x08, Period, 1000, {1000, 968, 936, 904, 872, 840}},
      {"S3M FF2 fine up", S3m, CmdPortamentoUp, 0xF2, Period, 1000, {992, 992, 992, 992, 992, 992}},
      {"S3M FE2 extra fine up", S3m, CmdPortamentoUp, 0xE2, Period, 1000, {998, 998, 998, 998, 998, 998}},
      {"S3M E00 repeats the last",
       S3m,
       CmdPortamentoDown,
       0x00,
       Period,
       1000,
       {1000, 1004, 1008, 1012, 1016, 1020},
       [](_MODCHANNEL &v) { v.oldPortamento = 1; }},
      {"MOD 100 does nothing",
       Mod,
       CmdPortamentoUp,
       0x00,
       Period,
       1000,
       {1000, 1000, 1000, 1000, 1000, 1000},
       [](_MODCHANNEL &v) { v.oldPortamento = 1; }},
      {"tone portamento stops at its target",
       S3m,
       CmdTonePortamento,
       0x08,
       Period,
       1000,
       {1000, 968, 936, 904, 900, 900},
       [](_MODCHANNEL &v) { v.portamentoDest = 900; }},
      {"a slide never takes the period below 1", S3m, CmdPortamentoUp, 0x20, Period, 30, {30, 1, 1, 1, 1, 1}},
      {"nor a fine one", S3m, CmdPortamentoUp, 0xFF, Period, 30, {1, 1, 1, 1, 1, 1}},
      // Panning slides: S3M's low nibble moves right, the others' left.
      {"S3M P04", S3m, CmdPanningSlide, 0x04, Pan, 128, {128, 144, 160, 176, 192, 208}},
      {"XM P04", Xm, CmdPanningSlide, 0x04, Pan, 128, {128, 112, 96, 80, 64, 48}},
      {"S3M P2F fine left", S3m, CmdPanningSlide, 0x2F, Pan, 128, {120, 120, 120, 120, 120, 120}},
      {"S3M P0F clamps at 256", S3m, CmdPanningSlide, 0x0F, Pan, 200, {200, 256, 256, 256, 256, 256}},
      // Channel and global volume slides; the global step is doubled outside IT.
      {"IT N01", It, CmdChannelVolumeSlide, 0x01, ChannelVolume, 64, {64, 63, 62, 61, 60, 59}},
      {"IT NF2 fine down", It, CmdChannelVolumeSlide, 0xF2, ChannelVolume, 64, {62, 62, 62, 62, 62, 62}},
      {"IT W01", It, CmdGlobalVolumeSlide, 0x01, GlobalVolume, 256, {256, 254, 252, 250, 248, 246}},
      {"XM H01", Xm, CmdGlobalVolumeSlide, 0x01, GlobalVolume, 256, {256, 252, 248, 244, 240, 236}},
      {"IT W10 clamps at 256", It, CmdGlobalVolumeSlide, 0x10, GlobalVolume, 256, {256, 256, 256, 256, 256, 256}},
      // Setters on tick 0.
      {"S3M C20", S3m, CmdVolume, 0x20, Volume, 200, {128, 128, 128, 128, 128, 128}},
      {"S3M C50 is full volume", S3m, CmdVolume, 0x50, Volume, 0, {256, 256, 256, 256, 256, 256}},
      {"S3M V20 doubled", S3m, CmdGlobalVolume, 0x20, GlobalVolume, 256, {128, 128, 128, 128, 128, 128}},
      {"IT V20", It, CmdGlobalVolume, 0x20, GlobalVolume, 256, {64, 64, 64, 64, 64, 64}},
      {"S3M XA4 is surround", S3m, CmdPanning, 0xA4, Surround, 0, {1, 1, 1, 1, 1, 1}},
      {"S3M XA4 centres", S3m, CmdPanning, 0xA4, Pan, 0, {128, 128, 128, 128, 128, 128}},
      {"IT XA4 is a pan", It, CmdPanning, 0xA4, Pan, 0, {164, 164, 164, 164, 164, 164}},
      {"S3M X40", S3m, CmdPanning, 0x40, Pan, 0, {128, 128, 128, 128, 128, 128}},
      {"S3M X90 leaves the pan", S3m, CmdPanning, 0x90, Pan, 40, {40, 40, 40, 40, 40, 40}},
      // Note cut and key off.
      {"S3M SC2 cuts on tick 2", S3m, CmdS3mExtended, 0xC2, Volume, 200, {200, 200, 0, 0, 0, 0}},
      {"MOD EC0 cuts on tick 0", Mod, CmdModExtended, 0xC0, Volume, 200, {0, 0, 0, 0, 0, 0}},
      {"XM K05 keys off on tick 0", Xm, CmdKeyOff, 0x05, KeyedOff, 0, {1, 1, 1, 1, 1, 1}},
      // S77..S7C switch the volume, pan and pitch envelopes off and on on tick 0; S7D..S7F name nothing.
      {"IT S77", It, CmdS3mExtended, 0x77, Flags, kEnvelopes, Held(kEnvelopes & ~ChnVolumeEnvelope)},
      {"IT S7A", It, CmdS3mExtended, 0x7A, Flags, 0, Held(ChnPanEnvelope)},
      {"IT S7B", It, CmdS3mExtended, 0x7B, Flags, kEnvelopes, Held(kEnvelopes & ~ChnPitchEnvelope)},
      {"IT S7C", It, CmdS3mExtended, 0x7C, Flags, 0, Held(ChnPitchEnvelope)},
      {"IT S7D", It, CmdS3mExtended, 0x7D, Flags, kEnvelopes, Held(kEnvelopes)},
      {"IT S7E", It, CmdS3mExtended, 0x7E, Flags, 0, Held(0)},
      {"S3M S7F", S3m, CmdS3mExtended, 0x7F, Flags, kEnvelopes, Held(kEnvelopes)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto song = Song(c);
    _MODCHANNEL &v = song->channels[0];
    switch (c.field) {
      case Volume: v.volume = c.initial; break;
      case Pan: v.pan = c.initial; break;
      case Period: v.period = c.initial; break;
      case ChannelVolume: v.globalVolume = c.initial; break;
      case GlobalVolume: song->globalVolume = static_cast<uint32_t>(c.initial); break;
      case Flags: v.flags = static_cast<uint32_t>(c.initial); break;
      default: break;
    }
    if (c.setup) c.setup(v);
    std::array<int32_t, 6> seen{};
    for (int tick = 0; tick < 6; ++tick) {
      ASSERT_TRUE(song->ProcessRow());
      ASSERT_EQ(song->row, 0u);
      seen[tick] = Value(*song, v, c.field);
    }
    EXPECT_EQ(seen, c.ticks);
  }
}

// The rows a song plays, one per row start, up to count of them.
std::vector<uint32_t> Rows(CSoundFile &song, size_t count) {
  std::vector<uint32_t> rows;
  while (rows.size() < count && song.ProcessRow()) {
    if (song.tickCount == 0) rows.push_back(song.currentOrder * 100 + song.row);
  }
  return rows;
}

TEST(Effects, PatternLoopsAcrossChannels) {
  Case c{"", TypeS3m, CmdS3mExtended, 0xB0, Volume, 0, {}};
  auto song = Song(c);
  // Channel 0 loops rows 0-1 twice more; channel 1's loop on row 1 waits until channel 0's has run out.
  song->patterns[0][4] = {0, 0, VolNone, CmdS3mExtended, 0, 0xB2};
  song->patterns[0][5] = {0, 0, VolNone, CmdS3mExtended, 0, 0xB1};
  EXPECT_EQ(Rows(*song, 10), (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0, 1, 2, 3}));
}

TEST(Effects, BackwardJumpsAndTheRepeatCount) {
  Case c{"", TypeS3m, CmdNone, 0, Volume, 0, {}};
  auto song = Song(c);
  song->patterns[1] = CSoundFile::AllocatePattern(64, 4);
  song->patternRows[0] = song->patternRows[1] = 2;
  song->orders[1] = 1;
  song->patterns[1][4] = {0, 0, VolNone, CmdPositionJump, 0, 0};  // order 1, row 1: back to order 0
  song->repeatCount = song->initialRepeatCount = 1;
  // Taken once (the count drops to 0), then ignored (the count is back to 1) and the song ends.
  EXPECT_EQ(Rows(*song, 20), (std::vector<uint32_t>{0, 1, 100, 101, 0, 1, 100, 101}));
  EXPECT_EQ(song->repeatCount, 1);
}

}  // namespace
