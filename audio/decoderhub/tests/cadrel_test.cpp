// The CADREL decoder: modules rendered through the hub give exactly what cadrel gives with the hub's
// settings; the shared output format (fixed by the first open, free again after the last close); hints;
// the end of a song and a rewind replaying it.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cadrel.h"
#include "support/hub_fixture.h"
#include "support/made_sounds.h"

namespace {

using namespace hubtest;

class Cadrel : public Hub {};

// A four-channel ProTracker module: one 32-frame square-wave cycle, looped, played on row 0 of a
// 64-row pattern at period 428, again on row 48; the song ends after the pattern (7.68 s).
bytes one_note_mod() {
  bytes b(20 + 31 * 30 + 2 + 128 + 4 + 1024, 0);
  std::memcpy(b.data(), "hub song", 8);
  uint8_t *s = b.data() + 20;  // sample 1: 16 words, volume 64, loop over all 16 words
  s[23] = 16;
  s[25] = 64;
  s[29] = 16;
  b[950] = 1;  // one order, of pattern 0
  std::memcpy(b.data() + 1080, "M.K.", 4);
  uint8_t *cell = b.data() + 1084;
  cell[0] = 428 >> 8;
  cell[1] = 428 & 0xFF;
  cell[2] = 0x10;
  std::memcpy(cell + 48 * 16, cell, 4);  // the same note on row 48
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(i < 16 ? 100 : -100));
  return b;
}

bytes decode_all(Tone_Sample *s) {
  const uint32_t n = Tone_DecodeAll(s);
  const uint8_t *p = static_cast<const uint8_t *>(s->buffer);
  return bytes(p, p + n);
}

TEST_F(Cadrel, RendersWhatCadrelRendersWithTheHubSettings) {
  const bytes mod = one_note_mod();
  Tone_Sample *s = open_bytes(mod, "mod");
  ASSERT_NE(s, nullptr) << Tone_GetError();
  EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
  EXPECT_EQ(s->actual.channels, 2);
  EXPECT_EQ(s->actual.rate, 44100u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
  const bytes hub = decode_all(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);

  Cadrel_Settings settings;
  Cadrel_GetSettings(&settings);
  EXPECT_EQ(settings.flags, 31);
  EXPECT_EQ(settings.resampling_mode, 3);
  Cadrel_File *f = Cadrel_Load(mod.data(), static_cast<int32_t>(mod.size()));
  ASSERT_NE(f, nullptr);
  bytes direct, block(4096);
  for (int32_t got; (got = Cadrel_Read(f, block.data(), 4096)) > 0;)
    direct.insert(direct.end(), block.begin(), block.begin() + got);
  Cadrel_Unload(f);
  EXPECT_GT(hub.size(), 44100u * 4 * 7);
  EXPECT_EQ(hub, direct);

  // A rewind replays the same bytes, the effects' delay lines starting empty again.
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_all(s), hub);
  Tone_FreeSample(s);
}

// Debian's game music through the hub: a rewind, after the whole song or from the middle of it, plays the
// first pass again, and a sample of another buffer size decodes the same bytes (the read that ends the song
// is filled up, so the larger buffer may go on past the end by less than one buffer).
TEST_F(Cadrel, RewoundRealSongsPlayTheirFirstPassAgain) {
  const std::string games = std::string(TEST_DATA_DIR);
  const char *const songs[] = {"pingus-data/usr/share/games/pingus/data/music/pingus-1.it",
                               "bomberclone-data/usr/share/games/bomberclone/music/zb-tnt.xm",
                               "tecnoballz-data/usr/share/games/tecnoballz/musics/area1-game.mod"};
  for (const char *song : songs) {
    SCOPED_TRACE(song);
    const std::string path = games + "/" + song;
    if (!std::ifstream(path)) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
    Tone_Sample *s = Tone_NewSampleFromFile(path.c_str(), nullptr, 16384);
    ASSERT_NE(s, nullptr) << Tone_GetError();
    const bytes first = decode_stepwise(s);
    ASSERT_GT(first.size(), 44100u * 4 * 10);
    ASSERT_EQ(Tone_Rewind(s), 1);
    EXPECT_TRUE(decode_stepwise(s) == first) << "after the whole song";
    ASSERT_EQ(Tone_Rewind(s), 1);
    for (int i = 0; i < 100; ++i) Tone_Decode(s);
    ASSERT_EQ(Tone_Rewind(s), 1);
    EXPECT_TRUE(decode_stepwise(s) == first) << "from the middle";
    Tone_FreeSample(s);
    Tone_Sample *small = Tone_NewSampleFromFile(path.c_str(), nullptr, 1000);
    ASSERT_NE(small, nullptr) << Tone_GetError();
    const bytes pieces = decode_stepwise(small);
    Tone_FreeSample(small);
    ASSERT_LE(pieces.size(), first.size());
    EXPECT_LT(first.size() - pieces.size(), 16384u);
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), first.begin())) << "in pieces of 1000 bytes";
  }
}

TEST_F(Cadrel, TheFirstOpenFixesTheFormatUntilTheLastCloses) {
  const bytes mod = one_note_mod();
  Tone_AudioInfo narrow = {AUDIO_U8, 1, 22050};
  Tone_Sample *a = open_bytes(mod, "MOD", &narrow);
  ASSERT_NE(a, nullptr) << Tone_GetError();
  EXPECT_EQ(a->actual.format, AUDIO_U8);
  EXPECT_EQ(a->actual.channels, 1);
  EXPECT_EQ(a->actual.rate, 22050u);
  Tone_AudioInfo wide = {AUDIO_S16LSB, 2, 48000};
  Tone_Sample *b = open_bytes(mod, "mod", &wide);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->actual.format, AUDIO_U8);
  EXPECT_EQ(b->actual.channels, 1);
  EXPECT_EQ(b->actual.rate, 22050u);
  // Two samples of one song read in turn render as each would alone.
  Tone_Sample *twin = open_bytes(mod, "mod", &narrow);
  ASSERT_NE(twin, nullptr);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Tone_Decode(a), Tone_Decode(twin));
    ASSERT_EQ(std::memcmp(a->buffer, twin->buffer, 4096), 0) << i;
  }
  Tone_FreeSample(a);
  Tone_FreeSample(b);
  Tone_FreeSample(twin);
  Tone_Sample *c = open_bytes(mod, "mod", &wide);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->actual.format, AUDIO_S16LSB);
  EXPECT_EQ(c->actual.channels, 2);
  EXPECT_EQ(c->actual.rate, 48000u);
  Tone_FreeSample(c);
  // Channel counts cadrel cannot render are asked for as two (the hub converts).
  Tone_AudioInfo eight = {AUDIO_S16LSB, 8, 44100};
  Tone_Sample *d = open_bytes(mod, "mod", &eight);
  ASSERT_NE(d, nullptr) << Tone_GetError();
  EXPECT_EQ(d->actual.channels, 2);
  EXPECT_GT(Tone_Decode(d), 0u);
  Tone_FreeSample(d);
}

// cadrel mixes at 4000 to 192,000 Hz: a sample desiring a rate outside them is mixed at the nearer end,
// labelled with that rate, and converted by the hub, so that the two-order song lasts its 15.4 s.
TEST_F(Cadrel, RatesCadrelCannotMixAreConverted) {
  const bytes song = plain_module(2);
  const struct {
    uint32_t desired, mixed;
  } cases[] = {{1, 4000}, {100, 4000}, {1000, 4000}, {3999, 4000}, {4000, 4000}, {192000, 192000}, {400000, 192000}};
  for (const auto &c : cases) {
    Tone_AudioInfo want{AUDIO_S16LSB, 2, c.desired};
    Tone_Sample *s = open_bytes(song, "MOD", &want);
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_EQ(s->actual.rate, c.mixed) << c.desired;
    EXPECT_EQ(s->desired.rate, c.desired);
    // The read in which the song ends may be filled up: one read (1024 mixed frames) more at most.
    const double seconds = static_cast<double>(decode_all(s).size()) / 4 / c.desired;
    EXPECT_NEAR(seconds, 15.4, 0.15 + 1024.0 / c.mixed + 2.0 / c.desired) << c.desired;
    Tone_FreeSample(s);
  }
}

TEST_F(Cadrel, HintsAndRefusals) {
  const bytes mod = one_note_mod();
  // Without a hint (or with another) CADREL never takes it: TAMBOUR, which tries every stream, does.
  for (const char *hint : {static_cast<const char *>(nullptr), "wav"}) {
    Tone_Sample *s = open_bytes(mod, hint);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decoder_name(s), "Play modules through Tambour");
    Tone_FreeSample(s);
  }
  const bytes junk(5000, 0x41);
  EXPECT_EQ(open_bytes(junk, "xm"), nullptr);
}

TEST_F(Cadrel, SeekLandsInsideTheSong) {
  Tone_Sample *s = open_bytes(one_note_mod(), "mod");
  ASSERT_NE(s, nullptr);
  // 7 s of the 8 s length is row 56 of 64, which steps back to the note on row 48: 16 rows and the fade.
  ASSERT_EQ(Tone_Seek(s, 7000), 1);
  const bytes rest = decode_all(s);
  EXPECT_GE(rest.size(), (16 * 5292 + 4410) * 4u);
  EXPECT_LT(rest.size(), (16 * 5292 + 4410 + 4096) * 4u);
  Tone_FreeSample(s);
}

}  // namespace
