// Bad input through Cadrel_Load: every prefix of one fixture per format and single-bit damage give a song
// or null, nothing else (the sanitizers watch the reads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "support/modules.h"
#include "support/packers.h"

using namespace cadreltest;

namespace {

bytes ModFixture() {
  ModSpec mod;
  ModSample s;
  for (int i = 0; i < 300; ++i) s.data.push_back(static_cast<int8_t>(50 * std::sin(i / 4.0)));
  s.loopStartWords = 10;
  s.loopLengthWords = 100;
  mod.samples = {s, s};
  mod.samples[1].adpcm = true;
  mod.patterns = {std::vector<ModCell>(256)};
  mod.patterns[0][0] = {mod_period(49), 1, 0xA, 0x12};
  return build_mod(mod);
}

Song SongFixture(bool compressed) {
  Song song;
  Sample a, b;
  a.name = "a";
  b.name = "b";
  b.sixteen = true;
  for (int i = 0; i < 200; ++i) {
    a.frames.push_back(static_cast<int16_t>(60 * std::sin(i / 9.0)));
    b.frames.push_back(static_cast<int16_t>(9000 * std::sin(i / 13.0)));
  }
  a.compressed = b.compressed = compressed;
  b.it215 = true;
  a.loop = true;
  a.loopStart = 20;
  a.loopEnd = 180;
  song.samples = {a, b};
  song.instruments = 1;
  song.patternRows = {16, 8};
  song.orders = {0, 1, 0};
  song.cells = {{0, 0, 61, 1, 1, 0x10, 32, true}, {3, 2, 70, 2, 4, 0x22, 0, false}, {256 + 2, 1, 50, 1, 19, 0x91, 0, false}};
  song.message = "hostile";
  return song;
}

struct Fixture {
  std::string name;
  std::function<bytes()> make;
};

std::vector<Fixture> Fixtures() {
  return {
      {"mod", ModFixture},
      {"s3m", [] { return build_s3m(SongFixture(false)); }},
      {"xm", [] { return build_xm(SongFixture(false)); }},
      {"it", [] { return build_it(SongFixture(false)); }},
      {"it_compressed", [] { return build_it(SongFixture(true)); }},
      {"wav", [] {
         std::vector<int16_t> pcm(300);
         for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 99);
         return build_wav(2, 16, 8000, pcm);
       }},
      {"stm", [] { return build_stm(SongFixture(false)); }},
      {"mtm", [] { return build_mtm(SongFixture(false)); }},
      {"669", [] { return build_669(SongFixture(false)); }},
      {"ptm", [] { return build_ptm(SongFixture(false)); }},
      {"umx", [] { return build_umx(build_xm(SongFixture(false)), 100); }},
      {"okt", [] { return build_okt(SongFixture(false)); }},
      {"ult", [] { return build_ult(SongFixture(false)); }},
      {"med0", [] { return build_med(SongFixture(false), 0); }},
      {"med1", [] { return build_med(SongFixture(false), 1); }},
      {"mdl", [] { return build_mdl(SongFixture(false)); }},
      {"far", [] { return build_far(SongFixture(false)); }},
      {"dsm", [] { return build_dsm(SongFixture(false)); }},
      {"dmf", [] { return build_dmf(SongFixture(false), true); }},
      {"dbm", [] { return build_dbm(SongFixture(false)); }},
      {"ams", [] { return build_ams(SongFixture(false)); }},
      {"ams2", [] { return build_ams2(SongFixture(false)); }},
      {"asylum", [] { return build_asylum(SongFixture(false)); }},
      {"dsmi", [] { return build_dsmi(SongFixture(false)); }},
      {"mt2", [] { return build_mt2(SongFixture(false), true); }},
      {"psm", [] { return build_psm(SongFixture(false)); }},
      {"mid", [] {
         return build_midi(1, 96,
                           {{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}, {0, {0xFF, 0x03, 2, 'h', 'i'}}},
                            {{0, {0xC0, 3}}, {0, {0x90, 60, 90}}, {10, {0xB0, 1, 40}}, {40, {0xE0, 0, 0x50}},
                             {40, {0x80, 60, 0}}, {0, {0x90, 62, 90}}, {96, {0x80, 62, 0}}},
                            {{0, {0x99, 36, 120}}, {20, {0x89, 36, 0}}, {0, {0xF0, 1, 2, 0xF7}}}});
       }},
      {"pat", [] {
         PatWave w;
         for (int i = 0; i < 120; ++i) w.frames.push_back(static_cast<int16_t>(i * 2 - 120));
         w.loop = true;
         w.loopStart = 10;
         w.loopEnd = 100;
         PatWave v = w;
         v.sixteen = true;
         return build_pat("Hostile", {w, v});
       }},
      {"pp20", [] { return pp20_pack(ModFixture()); }},
      {"mmcmp8", [] { return mmcmp_pack(ModFixture(), MmcmpBlock::bits8_delta, 900); }},
      {"mmcmp16", [] { return mmcmp_pack(ModFixture(), MmcmpBlock::bits16, 900); }},
  };
}

void LoadAndDrop(const bytes &image) {
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  if (f == nullptr) return;
  for (int p = 0; p < 240; ++p) {
    uint32_t rows = 0;
    if (const _MODCOMMAND *cells = Cadrel_GetPattern(f, p, &rows)) {
      volatile uint8_t sink = cells[rows * f->channelCount - 1].note;
      (void)sink;
    }
  }
  Cadrel_Unload(f);
}

// Without a patch bank the note-event readers use synthetic waves (and say so on standard error).
struct Quiet {
  Quiet() {
    setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1);
    testing::internal::CaptureStderr();
  }
  ~Quiet() {
    testing::internal::GetCapturedStderr();
    unsetenv("TBPAT_PATH_TO_CFG");
  }
};

TEST(Hostile, EveryPrefix) {
  Quiet quiet;
  for (const Fixture &fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    const bytes image = fx.make();
    Cadrel_File *whole = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(whole, nullptr);
    Cadrel_Unload(whole);
    for (size_t n = 0; n < image.size(); ++n) LoadAndDrop(bytes(image.begin(), image.begin() + n));
  }
}

TEST(Hostile, BitFlips) {
  Quiet quiet;
  for (const Fixture &fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    const bytes image = fx.make();
    for (size_t i = 0; i < image.size(); i += 3) {
      bytes damaged = image;
      damaged[i] ^= static_cast<uint8_t>(1 << (i % 8));
      LoadAndDrop(damaged);
      damaged[i] = 0xFF;
      LoadAndDrop(damaged);
    }
  }
}

}  // namespace
