// GF1 patches: the configuration reader, the slot tables, patch files as instruments (and synthetic waves
// when one is missing), and a patch file played as a canon; Debian's freepats patches all load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cadrel_song.h"
#include "gf1.h"
#include "support/shared_writer.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

// The tests store these frames as 8-bit wave data, so the amplitude has to stay within a signed
// byte; a negative one just turns the wave upside down.
std::vector<int16_t> Tone(size_t n, int amplitude) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(amplitude * std::sin(i / 10.0));
  return v;
}

// A directory with patchsynth.cfg and instruments/, set in TBPAT_PATH_TO_CFG while it lives.
struct Bank {
  fs::path dir;
  explicit Bank(const std::string &config, const std::vector<std::pair<std::string, bytes>> &patches = {}) {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    char name[] = "/tmp/cadrel-bank-XXXXXX";
    dir = mkdtemp(name);
    fs::create_directories(dir / "instruments");
    std::ofstream(dir / "patchsynth.cfg") << config;
    for (const auto &[file, image] : patches) {
      std::ofstream out(dir / "instruments" / (file + ".pat"), std::ios::binary);
      out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // The variable is set last, when the configuration and patches are already in place.
    setenv("TBPAT_PATH_TO_CFG", dir.c_str(), 1);
  }
  // Unsetting the variable keeps later tests from being pointed at a directory that is about to be
  // removed.
  ~Bank() {
    unsetenv("TBPAT_PATH_TO_CFG");
    fs::remove_all(dir);
  }
};

TEST(Gf1Config, SlotsDrumsAndGaps) {
  // Programs count from 0 and slots from 1, so program 0 fills slot 1. The line for 200 must not
  // spill into the melodic slots: slot 128 still reads as piano.
  Bank bank(
      "0 tones/piano amp=120\nbank 0\n200 tones/too_high\nx tones/ignored\ndrumset 0\n35 drums/kick note=36\n24 "
      "drums/low\n87 drums/top\n5 tones/never");
  cadrel::LoadGuard guard;
  cadrel::pat_init_patnames();
  EXPECT_STREQ(cadrel::pat_gm_name(1), "piano:amp=120 ");
  EXPECT_STREQ(cadrel::pat_gm_name(128), "piano:amp=120 ");  // gaps take the slot below
  // Drum keys lie 104 above their number: key 35 is slot 139 and key 87 is slot 191, the highest.
  // Key 24 would fall on 128, a melodic slot, so it is lifted to 129 and shares that slot with key
  // 25.
  EXPECT_STREQ(cadrel::pat_gm_name(35 + 104), "kick:note=36 ");
  EXPECT_STREQ(cadrel::pat_gm_name(129), "low:");  // the line end counts as white space after the name
  EXPECT_STREQ(cadrel::pat_gm_name(191), "top:");  // the last line has no line end: 5 is not read
  EXPECT_STREQ(cadrel::pat_gm_name(6), "piano:amp=120 ");
  EXPECT_STREQ(cadrel::pat_gm_name(0), "invalid gm 0");
  EXPECT_EQ(cadrel::pat_gm_drumnr(24), 129);
  EXPECT_EQ(cadrel::pat_gm_drumnr(25), 129);
  EXPECT_EQ(cadrel::pat_gm_drumnr(86), 190);
  EXPECT_EQ(cadrel::pat_gm_drumnr(87), 191);
  EXPECT_EQ(cadrel::pat_gm_drumnote(35), 36);
  EXPECT_EQ(cadrel::pat_gm_drumnote(40), 36);  // slot 143 took the kick's text
  // Without a note= option in the slot's text, the key stands for itself.
  EXPECT_EQ(cadrel::pat_gm_drumnote(20), 20);
  cadrel::pat_resetsmp();
  // Sample numbers are handed out in order of first use and then kept: 5 gets 1, 7 gets 2, and
  // asking for 5 again returns 1 without raising the count.
  EXPECT_EQ(cadrel::pat_gmtosmp(5), 1);
  EXPECT_EQ(cadrel::pat_gmtosmp(7), 2);
  EXPECT_EQ(cadrel::pat_gmtosmp(5), 1);
  EXPECT_EQ(cadrel::pat_numsmp(), 2);
  // gm % 191 + 1 stays within 1 to 191 and passes through each slot once in 191 steps, so the loop
  // ends with every slot holding a sample number.
  for (int gm = 10; cadrel::pat_numsmp() < 191; ++gm) cadrel::pat_gmtosmp(gm % 191 + 1);
  EXPECT_EQ(cadrel::pat_numsmp(), 191);
  // A program outside the bank's slots plays the first program.
  EXPECT_EQ(cadrel::pat_gmtosmp(192), cadrel::pat_gmtosmp(1));
  EXPECT_EQ(cadrel::pat_gmtosmp(0), cadrel::pat_gmtosmp(1));
  EXPECT_EQ(cadrel::pat_numsmp(), 191);
}

TEST(Gf1Config, LongPathsCountAsMissing) {
  const std::string deep(200, 'd');
  setenv("TBPAT_PATH_TO_CFG", ("/tmp/" + deep).c_str(), 1);
  cadrel::LoadGuard guard;
  testing::internal::CaptureStderr();
  cadrel::pat_init_patnames();
  // The capture has to end before the checks, so that their own messages reach the terminal. The
  // search from position 0 tests just the start of the text, leaving the rest of the message free.
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("TBPAT_PATH_TO_CFG");
  EXPECT_EQ(err.rfind("load_pat > can not open", 0), 0u) << err;
  EXPECT_STREQ(cadrel::pat_gm_name(1), "");
}

TEST(Gf1Instruments, FilesAndSyntheticFallback) {
  PatWave w;
  w.frames = Tone(1000, -3 * 40);
  w.loop = true;
  w.bidirectional = true;
  w.loopStart = 100;
  w.loopEnd = 900;
  Bank bank("0 tones/soft amp=50\n1 tones/missing\n", {{"soft", build_pat("Soft", {w})}});
  CSoundFile song;
  {
    // The pat_ functions take no song, so their tables are shared; the guard therefore spans the
    // whole sequence. The tables are reset, the names read and the programs requested before
    // loading, since the load works from those requests: program 1 becomes sample 1 and program 2
    // sample 2.
    cadrel::LoadGuard guard;
    cadrel::pat_resetsmp();
    cadrel::pat_init_patnames();
    cadrel::pat_gmtosmp(1);
    cadrel::pat_gmtosmp(2);
    ASSERT_EQ(cadrel::PAT_Load_Instruments(&song), 1);
  }
  EXPECT_EQ(song.sampleCount, 3u);
  const _MODINSTRUMENT &s = song.samples[1];
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.length, 1000u);
  EXPECT_EQ(s.flags & (ChnLoop | ChnPingPongLoop), ChnLoop | ChnPingPongLoop);  // a bidirectional loop
  // amp=50 halves with truncation toward zero: -3 x 40 x sin() / 2, widened to 16 bits.
  const int16_t *p = reinterpret_cast<const int16_t *>(s.data);
  // For a frame of -119, -119 x 50 / 100 is -59 and not -60, and x 256 gives -15104. Scaling after
  // the widening would keep the lost half and give a different result.
  for (int i = 0; i < 1000; i += 97) EXPECT_EQ(p[i], static_cast<int16_t>(((w.frames[i] * 50) / 100) * 256)) << i;
  // The quotient is 0.25, so the expected rate is 11025; adding 0.5 rounds before the cast cuts
  // off the fraction.
  EXPECT_EQ(s.baseFrequency, static_cast<uint32_t>(44100 * 52325.1 / (523251 * 0.4) + 0.5));
  const _MODINSTRUMENT &missing = song.samples[2];
  ASSERT_NE(missing.data, nullptr);
  EXPECT_EQ(missing.length, 30000u);
  EXPECT_EQ(missing.baseFrequency, 8363u);
  ASSERT_NE(song.instruments[0], nullptr);
  EXPECT_NE(song.instruments[0], song.instruments[2]);  // a copy of its own
  EXPECT_STREQ(song.instruments[0]->name, "Patchsynth GM patches");
}

TEST(Gf1Canon, PatchFileAsASong) {
  PatWave w;
  w.frames = Tone(2000, 90);
  auto one = std::make_unique<CSoundFile>();
  bytes image = build_pat("Flute", {w});
  ASSERT_TRUE(one->Create(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(one->type, TypePat);
  EXPECT_STREQ(one->names[0], "Flute canon 1-v (Fr. Jacques)");
  EXPECT_EQ(one->channelCount, 1u);
  EXPECT_EQ(one->GetNumPatterns(), 2u);
  EXPECT_EQ(one->patterns[0][0].note, 60 + 13);
  EXPECT_EQ(one->patterns[0][0].volume, 44);
  EXPECT_EQ(one->patterns[0][2].note, 62 + 13);
  EXPECT_EQ(one->patterns[0][2].volume, 40);
  EXPECT_EQ(one->patterns[1][63].command, CmdNone);  // the end falls on the pattern's last row
  ASSERT_NE(one->samples[1].data, nullptr);
  EXPECT_EQ(reinterpret_cast<int16_t *>(one->samples[1].data)[33], w.frames[33] * 256);

  // The voices enter 16 rows apart and each lasts 128 rows, so the last one stops at row 176,
  // which needs a third pattern of 64 rows.
  std::vector<PatWave> four(4, w);
  auto canon = std::make_unique<CSoundFile>();
  image = build_pat("", four);
  ASSERT_TRUE(canon->Create(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_STREQ(canon->names[0], "4-voice canon (Fr. Jacques)");
  EXPECT_EQ(canon->GetNumPatterns(), 3u);
  const int starts[4] = {0, 16, 32, 48}, stops[4] = {128, 144, 160, 176};
  for (int c = 0; c < 4; ++c) {
    // Turns a row counted from the start of the song into a cell. Row 176 of voice 3 is pattern 2,
    // row 48, index 48 x 4 + 3 = 195.
    auto cell = [&](int t) { return canon->patterns[t / 64][(t % 64) * 4 + c]; };
    EXPECT_NE(cell(starts[c]).note, 0) << c;
    // The first voice starts on row 0 and has no earlier cell to look at.
    if (starts[c] > 0) {
      EXPECT_EQ(cell(starts[c] - 1).note, 0) << c;
    }
    EXPECT_EQ(cell(stops[c]).command, CmdKeyOff) << c;
  }
  EXPECT_EQ(canon->channelSettings[3].pan, ((3 + 2) % 5) * 32u + 48);

  // Cut wave data: only the bytes present are taken.
  image = build_pat("Cut", {w});
  // The wave data ends the image at one byte per frame, so cutting 500 bytes leaves 1500 of the
  // 2000 frames.
  image.resize(image.size() - 500);
  auto cut = std::make_unique<CSoundFile>();
  ASSERT_TRUE(cut->Create(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(cut->samples[1].length, 1500u);
}

TEST(Gf1Canon, LoopAndWaveLimits) {
  PatWave w;
  w.frames = Tone(500, 50);
  w.loop = true;
  // The wave has 500 frames, so both loop points lie outside it. The flag must go and the loop end
  // be cleared to 0, while the wave itself still plays.
  w.loopStart = 600;  // past the end: no loop
  w.loopEnd = 700;
  std::vector<PatWave> many(70, w);
  bytes image = build_pat("Many", many);
  auto song = std::make_unique<CSoundFile>();
  ASSERT_TRUE(song->Create(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(song->channelCount, 64u);  // the first 64 waves play
  EXPECT_FALSE(song->samples[1].flags & ChnLoop);
  EXPECT_EQ(song->samples[1].loopEnd, 0u);
}

TEST(Gf1Freepats, EveryPatchLoadsAsASong) {
  const fs::path root = fs::path(TEST_DATA_DIR) / "freepats/usr/share/midi/freepats";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
  size_t count = 0, maxWaves = 0;
  for (const auto &e : fs::recursive_directory_iterator(root, ec)) {
    if (e.path().extension() != ".pat") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Names the patch in any failure message, since all files run through the same checks.
    SCOPED_TRACE(e.path().filename().string());
    auto song = std::make_unique<CSoundFile>();
    ASSERT_TRUE(song->Create(image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(song->type, TypePat);
    EXPECT_GE(song->channelCount, 1u);
    // Samples count from 1, one for each channel, so the channel count is also the last sample to
    // check.
    for (uint32_t s = 1; s <= song->channelCount; ++s) EXPECT_NE(song->samples[s].data, nullptr) << s;
    maxWaves = std::max<size_t>(maxWaves, song->channelCount);
    ++count;
  }
  // The exact count catches a partly unpacked set, which would otherwise pass with fewer files.
  // The check on maxWaves makes sure that patches with many waves were among them.
  EXPECT_EQ(count, 128u);
  EXPECT_GE(maxWaves, 10u);
}

}  // namespace
