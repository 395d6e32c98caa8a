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
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

// Builds one small valid image per format in memory, then feeds altered copies of it to the
// loader. Fixtures pairs a label with a builder, and both tests call the builder once per format
// and pass each changed copy to LoadAndDrop. A null result passes at once; a song that did load
// must also survive a look at its patterns and an unload. Nothing checks what a damaged song
// contains, so a failure shows as a crash or a sanitizer report, under the format's trace name.
bytes ModFixture() { return build_mod(fixture_mod()); }

struct Fixture {
  std::string name;
  std::function<bytes()> make;
};

std::vector<Fixture> Fixtures() {
  return {
      {"mod", ModFixture},
      {"s3m", [] { return build_s3m(fixture_song(false)); }},
      {"xm", [] { return build_xm(fixture_song(false)); }},
      {"it", [] { return build_it(fixture_song(false)); }},
      {"it_compressed", [] { return build_it(fixture_song(true)); }},
      {"wav",
       [] {
         std::vector<int16_t> pcm(300);
         for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 99);
         return build_wav(2, 16, 8000, pcm);
       }},
      {"stm", [] { return build_stm(fixture_song(false)); }},
      {"mtm", [] { return build_mtm(fixture_song(false)); }},
      {"669", [] { return build_669(fixture_song(false)); }},
      {"ptm", [] { return build_ptm(fixture_song(false)); }},
      {"umx", [] { return build_umx(build_xm(fixture_song(false)), 100); }},
      {"okt", [] { return build_okt(fixture_song(false)); }},
      {"ult", [] { return build_ult(fixture_song(false)); }},
      {"med0", [] { return build_med(fixture_song(false), 0); }},
      {"med1", [] { return build_med(fixture_song(false), 1); }},
      {"mdl", [] { return build_mdl(fixture_song(false)); }},
      {"far", [] { return build_far(fixture_song(false)); }},
      {"dsm", [] { return build_dsm(fixture_song(false)); }},
      {"dmf", [] { return build_dmf(fixture_song(false), true); }},
      {"dbm", [] { return build_dbm(fixture_song(false)); }},
      {"ams", [] { return build_ams(fixture_song(false)); }},
      {"ams2", [] { return build_ams2(fixture_song(false)); }},
      {"asylum", [] { return build_asylum(fixture_song(false)); }},
      {"dsmi", [] { return build_dsmi(fixture_song(false)); }},
      {"mt2", [] { return build_mt2(fixture_song(false), true); }},
      {"psm", [] { return build_psm(fixture_song(false)); }},
      {"mid", fixture_midi},
      {"pat", fixture_pat},
      {"abc", fixture_abc},
  };
}

void LoadAndDrop(const bytes &image) {
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  if (f == nullptr) return;
  for (int p = 0; p < 240; ++p) {
    uint32_t rows = 0;
    if (const _MODCOMMAND *cells = Cadrel_GetPattern(f, p, &rows)) {
      // Reads the last cell of the pattern, so a block shorter than the reported rows times
      // channels is caught: 64 rows of 4 channels touch index 255. The volatile sink keeps the
      // read from being optimised away.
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
    setenv("TBABC_NO_RANDOM_PICK", "all", 1);
    testing::internal::CaptureStderr();
  }
  // Runs on an early return from a failed ASSERT too, so the capture is closed before another test
  // starts its own.
  ~Quiet() {
    testing::internal::GetCapturedStderr();
    unsetenv("TBPAT_PATH_TO_CFG");
    unsetenv("TBABC_NO_RANDOM_PICK");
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
    // Copies each prefix into its own vector, since a read past n inside the full image would
    // still hit valid memory. n starts at 0, the empty file.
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
      // Steps of 3 walk through all the bit positions: 0, 3, 6, 1, 4, 7, 2, 5, then again.
      damaged[i] ^= static_cast<uint8_t>(1 << (i % 8));
      LoadAndDrop(damaged);
      // Replaces the flipped byte, so this copy too differs from the image in one byte at most.
      damaged[i] = 0xFF;
      LoadAndDrop(damaged);
    }
  }
}

}  // namespace
