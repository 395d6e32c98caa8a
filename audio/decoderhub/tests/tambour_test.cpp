// The TAMBOUR decoder: modules of any hint (or none) rendered through tambour's software mixer give exactly
// what VC_WriteBytes gives with the hub's settings; the rate the first open fixes; the end of a song, a
// rewind replaying it, seeking refused; streams no loader takes pass on to the next decoder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cadrel.h"
#include "module_writer/mod.h"
#include "real_files.h"
#include "support/hub_fixture.h"
#include "tambour.h"

namespace {

using namespace hubtest;

class Tambour : public Hub {};

// A four-channel module (31 instruments, or the 15 of the old trackers): one looped square-wave cycle on
// row 0 and row 48 of one pattern; `jump_back` adds a second order whose last row jumps to the first.
bytes one_note_mod(bool fifteen = false, bool jump_back = false) {
  const size_t samples = fifteen ? 15 : 31;
  const size_t orders_at = 20 + samples * 30 + 2;
  const size_t patterns_at = orders_at + 128 + (fifteen ? 0 : 4);
  const size_t patterns = jump_back ? 2 : 1;
  bytes b(patterns_at + patterns * 1024, 0);
  std::memcpy(b.data(), "hub song", 8);
  uint8_t *s = b.data() + 20;  // sample 1: "st-01", 16 words, volume 64, loop over all 16 words
  std::memcpy(s, "st-01", 5);
  s[23] = 16;
  s[25] = 64;
  s[29] = 16;
  b[orders_at - 2] = static_cast<uint8_t>(patterns);
  b[orders_at - 1] = 0x78;
  b[orders_at + 1] = 1;
  if (!fifteen) std::memcpy(b.data() + orders_at + 128, "M.K.", 4);
  uint8_t *cell = b.data() + patterns_at;
  cell[0] = 428 >> 8;
  cell[1] = 428 & 0xFF;
  cell[2] = 0x10;
  std::memcpy(cell + 48 * 16, cell, 4);
  if (jump_back) {
    uint8_t *last = b.data() + patterns_at + 1024 + 63 * 16;
    last[2] = 0x0B;  // position jump to 0
  }
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(i < 16 ? 100 : -100));
  return b;
}

// A "nCHN" module with a note on every channel of row 0.
bytes wide_mod(int channels) {
  const size_t patterns_at = 20 + 31 * 30 + 2 + 128 + 4;
  bytes b(patterns_at + 64 * 4 * static_cast<size_t>(channels), 0);
  uint8_t *s = b.data() + 20;
  s[23] = 16;
  s[25] = 64;
  s[29] = 16;
  b[950] = 1;
  b[1080] = static_cast<uint8_t>('0' + channels);
  std::memcpy(b.data() + 1081, "CHN", 3);
  for (int c = 0; c < channels; ++c) {
    uint8_t *cell = b.data() + patterns_at + 4 * static_cast<size_t>(c);
    cell[0] = 428 >> 8;
    cell[1] = 428 & 0xFF;
    cell[2] = 0x10;
  }
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(i < 16 ? 100 : -100));
  return b;
}

// The same module pulled straight from tambour with the hub's settings.
bytes direct_render(const bytes &mod) {
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  md_mode |= 0x0009;
  md_mixfreq = 44100;
  md_reverb = 1;
  if (Tambour_Init("") != 0) return {};
  Tambour_Module *m = Player_LoadMem(mod.data(), static_cast<int>(mod.size()), 64, 0);
  if (m == nullptr) return {};
  m->extended_speed = 1;
  m->panning_enabled = 1;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 0;
  Player_Start(m);
  Player_SetPosition(0);
  bytes out;
  std::vector<uint8_t> block(4096);
  while (Player_Active()) {
    uint32_t n = VC_WriteBytes(block.data(), static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.begin() + n);
  }
  Player_Free(m);
  Tambour_Exit();
  md_mixfreq = 0;
  return out;
}

TEST_F(Tambour, RendersWhatTambourRendersWithTheHubSettings) {
  const bytes mod = one_note_mod();
  Tone_Sample *s = open_bytes(mod, nullptr);  // no hint: CADREL never takes it, TAMBOUR does
  ASSERT_NE(s, nullptr) << Tone_GetError();
  EXPECT_EQ(decoder_name(s), "Play modules through Tambour");
  EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
  EXPECT_EQ(s->actual.channels, 2);
  EXPECT_EQ(s->actual.rate, 44100u);
  EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
  const bytes hub = decode_stepwise(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  EXPECT_EQ(__Tone_DecoderFunctions_TAMBOUR.seek(s, 1000), 0);
  EXPECT_EQ(error_text(), "TAMBOUR: Seeking not implemented");
  ASSERT_EQ(Tone_Rewind(s), 1);
  // The replay is the same song to the byte: the mixer's tick phase restarts with it.
  const bytes again = decode_stepwise(s);
  EXPECT_EQ(again.size(), hub.size());
  EXPECT_TRUE(again == hub);
  Tone_FreeSample(s);
  Tone_Quit();
  // One pattern at speed 6, 882 frames a tick, four bytes a frame: the player finds the end at the tick after
  // the song's last, and the hub stops after that hundredth of a second (441 frames, counted from the song's
  // start); the direct render fills its last 4096 bytes. Both are the one mix.
  const size_t song = 64u * 6u * 882u * 4u;
  EXPECT_EQ(hub.size(), song + 441u * 4u);
  const bytes direct = direct_render(mod);
  ASSERT_FALSE(direct.empty());
  EXPECT_GT(direct.size(), song);
  EXPECT_LE(direct.size(), song + 4096u);
  const size_t common = std::min(hub.size(), direct.size());
  EXPECT_TRUE(std::equal(hub.begin(), hub.begin() + static_cast<std::ptrdiff_t>(common), direct.begin()));
  ASSERT_EQ(Tone_Init(), 1);
}

TEST_F(Tambour, HintsCadrelLacksOpenThroughTambour) {
  for (const char *hint : {"M15", "GDM", "STX"}) {
    Tone_Sample *s = open_bytes(one_note_mod(true), hint);
    ASSERT_NE(s, nullptr) << hint << ": " << Tone_GetError();
    EXPECT_EQ(decoder_name(s), "Play modules through Tambour") << hint;
    EXPECT_FALSE(decode_all(s).empty());
    Tone_FreeSample(s);
  }
}

TEST_F(Tambour, TheFirstOpenFixesTheRate) {
  struct {
    uint32_t first, second, fixed;
  } cases[] = {{22050, 48000, 22050}, {0, 22050, 44100},  {96000, 8000, 44100},
               {65536, 0, 44100},     {3000, 8000, 4000}, {1000, 22050, 4000}};
  for (const auto &c : cases) {
    Tone_AudioInfo first{AUDIO_S16LSB, 2, c.first}, second{AUDIO_S16LSB, 2, c.second};
    Tone_Sample *a = open_bytes(one_note_mod(), nullptr, &first);
    Tone_Sample *b = open_bytes(one_note_mod(), nullptr, &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->actual.rate, c.fixed) << c.first;
    EXPECT_EQ(b->actual.rate, c.fixed) << c.first;
    Tone_FreeSample(a);
    Tone_FreeSample(b);
    Tone_Quit();
    ASSERT_EQ(Tone_Init(), 1);
  }
}

// tambour mixes at 4000 Hz at least: below that the sample is labelled with the rate it is mixed at, and the
// hub's conversion gives the desired rate, so that the song lasts as long at every rate.
TEST_F(Tambour, RatesBelowTheMixersLeastAreConverted) {
  const double seconds = 64 * 6 * 2.5 / 125;  // one pattern at speed 6, tempo 125
  for (uint32_t rate : {3000u, 2000u, 1000u, 8000u}) {
    Tone_AudioInfo desired{AUDIO_S16LSB, 2, rate};
    Tone_Sample *s = open_bytes(one_note_mod(), nullptr, &desired);
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_EQ(s->actual.rate, rate < 4000 ? 4000u : rate);
    EXPECT_EQ(s->desired.rate, rate);
    const double frames = static_cast<double>(decode_all(s).size() / 4);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    // The song stops after the hundredth of a second (counted from its start) it ended in.
    EXPECT_GE(frames, seconds * rate - 2) << rate;
    EXPECT_LE(frames, seconds * rate + rate / 100.0 + 2) << rate;
    Tone_FreeSample(s);
    Tone_Quit();
    ASSERT_EQ(Tone_Init(), 1);
  }
}

// A rewind gives the state a fresh open gives: the replay is the first decode byte for byte, also for songs
// that end at a backward jump (satisfy.xm), at the rate the song is mixed at (pingus-1.it) and for every
// format Debian's game music comes in. The made songs, of 15 and 31 instruments, end at a backward jump too.
TEST_F(Tambour, ARewindReplaysTheFirstDecode) {
  const std::string data = TEST_DATA_DIR;
  const struct {
    const char *name;
    bytes song;
    uint32_t rate = 8000;  // 0: as mixed
  } cases[] = {
      {"satisfy.xm", testfiles::read_file(data + "/njam-data/usr/share/games/njam/data/satisfy.xm")},
      {"dali.xm", testfiles::read_file(data + "/njam-data/usr/share/games/njam/data/dali.xm")},
      {"ritam.s3m", testfiles::read_file(data + "/njam-data/usr/share/games/njam/data/ritam.s3m")},
      {"klovninarki.mod",
       testfiles::read_file(data + "/circuslinux-data/usr/share/games/circuslinux/data/music/klovninarki.mod")},
      {"area3-game.mod",
       testfiles::read_file(data + "/tecnoballz-data/usr/share/games/tecnoballz/musics/area3-game.mod")},
      {"pingus-1.it", testfiles::read_file(data + "/pingus-data/usr/share/games/pingus/data/music/pingus-1.it"), 0},
      {"pingus-2.it", testfiles::read_file(data + "/pingus-data/usr/share/games/pingus/data/music/pingus-2.it")},
      {"made 15-instrument jump", one_note_mod(true, true)},
      {"made 31-instrument jump", one_note_mod(false, true)},
  };
  for (const auto &c : cases) {
    if (c.song.empty()) {
      ADD_FAILURE() << c.name << " is not unpacked";
      continue;
    }
    Tone_AudioInfo desired{AUDIO_S16LSB, 2, c.rate};
    Tone_Sample *s = open_bytes(c.song, nullptr, &desired, 16384);
    ASSERT_NE(s, nullptr) << c.name << ": " << Tone_GetError();
    EXPECT_EQ(decoder_name(s), "Play modules through Tambour") << c.name;
    const bytes first = decode_all(s);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << c.name;
    // The first replay reads into the whole-sound buffer the first decode left, the second in pieces.
    for (int replay = 1; replay <= 2; ++replay) {
      ASSERT_EQ(Tone_Rewind(s), 1) << c.name;
      const bytes again = replay == 1 ? decode_all(s) : decode_stepwise(s);
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << c.name;
      EXPECT_EQ(again.size(), first.size()) << c.name << ", replay " << replay;
      EXPECT_TRUE(again == first) << c.name << ", replay " << replay;
    }
    Tone_FreeSample(s);
    Tone_Quit();
    ASSERT_EQ(Tone_Init(), 1);
  }
}

// A song at tempo 130 (848 frames a tick at 44100 Hz) that a pattern break ends after 17 rows, so that its
// end falls inside a hundredth of a second at every rate.
bytes odd_tempo_mod() {
  mod_writer::module m;
  m.samples.push_back({"square", {}, 0, 64, 0, 16});
  for (int i = 0; i < 32; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
  m.patterns.push_back(mod_writer::empty_pattern(4));
  m.patterns[0][0] = {428, 1, 0x0F, 130};
  m.patterns[0][4 * 9 + 1] = {320, 1, 0, 0};
  m.patterns[0][4 * 16] = {0, 0, 0x0D, 0};
  return mod_writer::write(m);
}

// Decodes with Tone_Decode at one buffer size, or with 0 at a size that changes before every call.
bytes decode_with_buffer(Tone_Sample *s, uint32_t size) {
  uint32_t varied = 1000;
  bytes out;
  while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
    if (size == 0) {
      varied = varied * 1103515245u + 12345u;
      EXPECT_EQ(Tone_SetBufferSize(s, 1000 + (varied >> 8) % 70000), 1);
    }
    const uint32_t n = Tone_Decode(s);
    const auto *p = static_cast<const uint8_t *>(s->buffer);
    out.insert(out.end(), p, p + n);
  }
  EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR) << error_text();
  return out;
}

// The song ends at one frame whatever the buffer: the pieces the decoder mixes in are counted from the
// song's start, not from each read's. Debian's area2-game.mod at 44100 Hz, the made song at every rate.
TEST_F(Tambour, TheEndDoesNotDependOnTheBufferSize) {
  const bytes area2 = testfiles::read_file(std::string(TEST_DATA_DIR) +
                                           "/tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod");
  const struct {
    const char *name;
    bytes song;
    uint32_t rate;
  } cases[] = {{"area2-game.mod", area2, 44100}, {"made", odd_tempo_mod(), 44100}, {"made", odd_tempo_mod(), 1000},
               {"made", odd_tempo_mod(), 7999},  {"made", odd_tempo_mod(), 22050}, {"made", odd_tempo_mod(), 400000}};
  for (const auto &c : cases) {
    if (c.song.empty()) continue;  // no game music unpacked (scripts/fetch-test-data)
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate) + " Hz");
    bytes longest;
    for (uint32_t size : {1u << 20, 65536u, 4096u, 1000u, 0u}) {
      SCOPED_TRACE(size);
      Tone_AudioInfo desired{AUDIO_S16LSB, 2, c.rate};
      Tone_Sample *s = open_bytes(c.song, nullptr, &desired, size == 0 ? 1000 : size);
      ASSERT_NE(s, nullptr) << Tone_GetError();
      ASSERT_EQ(decoder_name(s), "Play modules through Tambour");
      const bytes got = decode_with_buffer(s, size);
      Tone_FreeSample(s);
      if (longest.empty()) longest = got;
      EXPECT_EQ(got.size(), longest.size());
      const size_t common = std::min(got.size(), longest.size());
      EXPECT_EQ(std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common), longest.begin()).first -
                    got.begin(),
                static_cast<std::ptrdiff_t>(common));
      Tone_Quit();
      ASSERT_EQ(Tone_Init(), 1);
    }
  }
}

TEST_F(Tambour, ASongJumpingBackEndsThere) {
  Tone_Sample *s = open_bytes(one_note_mod(false, true), "mod");
  ASSERT_NE(s, nullptr);
  const bytes once = decode_all(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  // Two patterns of 64 rows at speed 6, 882 frames a tick, four bytes a frame; the jump's row plays out and
  // the song stops after the hundredth of a second (441 frames, counted from its start) it ended in: nothing
  // repeats.
  const size_t song = 2u * 64u * 6u * 882u * 4u;
  EXPECT_GE(once.size(), song);
  EXPECT_LE(once.size(), song + 6u * 882u * 4u + 441u * 4u);
  Tone_FreeSample(s);
}

// Reads alternate between a four-voice module and a nine-voice one opened after it: each keeps its own voice
// count, and the first never plays outside its arrays (the sanitizer watches).
TEST_F(Tambour, TwoSamplesOfDifferentWidthsAlternate) {
  Tone_Sample *narrow = open_bytes(wide_mod(4), nullptr);
  Tone_Sample *wide = open_bytes(wide_mod(9), nullptr);
  ASSERT_NE(narrow, nullptr);
  ASSERT_NE(wide, nullptr);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Tone_Decode(narrow), 4096u);
    EXPECT_EQ(Tone_Decode(wide), 4096u);
  }
  Tone_FreeSample(wide);
  Tone_FreeSample(narrow);
}

// Once a module is open, decoding takes no heap: not the first read, not reads the hub converts, not reads
// that switch between two modules, not Debian's game music with its instruments, envelopes and new-note
// actions.
TEST_F(Tambour, DecodingAfterOpenAllocatesNothing) {
  const std::string games = std::string(TEST_DATA_DIR) + "/";
  const bytes it = testfiles::read_file(games + "pingus-data/usr/share/games/pingus/data/music/pingus-1.it");
  const bytes xm = testfiles::read_file(games + "bomberclone-data/usr/share/games/bomberclone/music/zb-tnt.xm");
  Tone_AudioInfo converted{AUDIO_U8, 1, 0};
  struct {
    const char *name;
    bytes first, second;
    Tone_AudioInfo *desired;
  } cases[] = {{"as mixed", one_note_mod(), {}, nullptr},
               {"converted", one_note_mod(), {}, &converted},
               {"two modules", wide_mod(4), wide_mod(9), nullptr},
               {"Debian IT and XM", it, xm, nullptr}};
  for (const auto &c : cases) {
    if (c.first.empty()) continue;  // no game music unpacked (scripts/fetch-test-data)
    const uint64_t opening = alloc_hook::allocations();
    Tone_Sample *a = open_bytes(c.first, nullptr, c.desired);
    Tone_Sample *b = c.second.empty() ? nullptr : open_bytes(c.second, nullptr, c.desired);
    ASSERT_NE(a, nullptr) << c.name;
    const uint64_t before = alloc_hook::allocations();
    ASSERT_GT(before, opening) << c.name;  // the hook counts
    for (int i = 0; i < 200; ++i) {
      EXPECT_GT(Tone_Decode(a), 0u) << c.name;
      if (b != nullptr) {
        EXPECT_GT(Tone_Decode(b), 0u) << c.name;
      }
    }
    EXPECT_EQ(alloc_hook::allocations() - before, 0u) << c.name;
    if (b != nullptr) Tone_FreeSample(b);
    Tone_FreeSample(a);
  }
}

TEST_F(Tambour, StreamsNoLoaderTakesAreRefused) {
  const bytes noise(3000, 0x55);
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_TAMBOUR, noise, nullptr), "TAMBOUR: Not a module file.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_TAMBOUR, bytes{}, "mod"), "TAMBOUR: Not a module file.");
}

TEST_F(Tambour, AnEndlessModuleEndsAtTheTimeLimitInBothDecoders) {
  ASSERT_EQ(Player_GetTimeLimit(), 1800u);
  ASSERT_EQ(Cadrel_GetTimeLimit(), 1800u);
  // Both module decoders end it at their players' time limit (30 minutes), and Tone_DecodeAll ends with it.
  const bytes song = mod_writer::nested_loops_song();
  for (const char *hint : {static_cast<const char *>(nullptr), "MOD"}) {
    Tone_AudioInfo desired{AUDIO_U8, 1, 4000};
    Tone_Sample *s = open_bytes(song, hint, &desired, 1 << 16);
    ASSERT_NE(s, nullptr) << Tone_GetError();
    EXPECT_EQ(decoder_name(s), hint == nullptr ? "Play modules through Tambour" : "Play modules through Cadrel");
    const uint32_t got = Tone_DecodeAll(s);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << decoder_name(s);
    EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR) << decoder_name(s) << ": " << error_text();
    // Thirty minutes at 4000 one-byte frames a second, give or take a tick, the closing fade and a read.
    EXPECT_GE(got, 1800u * 4000u - 400u) << decoder_name(s);
    EXPECT_LE(got, 1800u * 4000u + 4000u + (1u << 16)) << decoder_name(s);
    Tone_FreeSample(s);
    Tone_Quit();
    ASSERT_EQ(Tone_Init(), 1);
  }
}

}  // namespace
