// An application that defines symbols named like patchsynth's generic exports (open_file, freq_table,
// s32tos16 ...) and links the shared library: the library's own calls and tables stay its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patchsynth.h"

namespace {
bool ours_called = false;
}

// The application's own, unrelated definitions. Under AddressSanitizer, data defined twice is what this
// test is about, not a fault.
extern "C" {
const char *__asan_default_options() { return "detect_odr_violation=0"; }
SDL_RWops *open_file(const char *) {
  ours_called = true;
  return nullptr;
}
void add_to_pathlist(const char *) { ours_called = true; }
void s32tos16(void *, const int32_t *, int32_t) { ours_called = true; }
const int32_t freq_table[128] = {};
const double vol_table[128] = {};
const double bend_fine[256] = {};
const double bend_coarse[128] = {};
}

namespace {

using bytes = std::vector<uint8_t>;

void le(bytes &b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A looped 16-bit patch: 200 samples of a 100-sample-period square at 44100 Hz, root 441 Hz.
bytes square_patch() {
  bytes b(239 + 96 + 400, 0);
  std::memcpy(b.data(), "GF1PATCH110\0ID#000002", 22);
  b[82] = b[151] = b[198] = 1;
  le(b, 239 + 8, 400, 4);
  le(b, 239 + 16, 400, 4);
  le(b, 239 + 20, 44100, 2);
  le(b, 239 + 26, 0x7FFFFFFF, 4);
  le(b, 239 + 30, 441000, 4);
  b[239 + 55] = PATCH_16BIT | PATCH_LOOPING;
  for (int i = 0; i < 200; ++i) le(b, 239 + 96 + 2 * i, i % 100 < 50 ? 12000 : static_cast<uint16_t>(-12000), 2);
  return b;
}

bytes one_note_song() {
  const uint8_t track[] = {0, 0x90, 69, 100, 0x60, 0x80, 69, 0, 0, 0xFF, 0x2F, 0};
  bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
  f.insert(f.end(), track, track + sizeof track);
  return f;
}

TEST(Interposition, TheLibraryKeepsItsOwnCallsAndTables) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("patchsynth-interposition-" + std::to_string(getpid()));
  fs::create_directories(dir / "patches");
  const bytes patch = square_patch();
  std::ofstream(dir / "patches/square.pat", std::ios::binary)
      .write(reinterpret_cast<const char *>(patch.data()), static_cast<std::streamsize>(patch.size()));
  std::ofstream(dir / "patchsynth.cfg") << "dir " << (dir / "patches").string() << "\nbank 0\n0 square\n";
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ASSERT_EQ(Patchsynth_Init(), 0);
  fs::current_path(old);
  const bytes midi = one_note_song();
  SDL_RWops *rw = SDL_RWFromConstMem(midi.data(), static_cast<int>(midi.size()));
  SDL_AudioSpec spec{};
  spec.freq = 44100;
  spec.format = AUDIO_S16LSB;
  spec.channels = 2;
  spec.samples = 1024;
  SynthSong *song = Patchsynth_LoadSong(rw, &spec);
  SDL_RWclose(rw);
  ASSERT_NE(song, nullptr);
  ASSERT_NE(song->tone_banks[0]->instruments[0], nullptr);  // found through the library's own open_file
  Patchsynth_SetVolume(song, 100);
  Patchsynth_Start(song);
  std::vector<int16_t> pcm(2 * 22050);
  ASSERT_EQ(Patchsynth_PlaySome(song, pcm.data(), static_cast<int32_t>(pcm.size() * 2)),
            static_cast<int32_t>(pcm.size() * 2));
  // Note 69 at the library's 440 Hz: the square's sign changes every 44100 / 880 frames.
  int changes = 0;
  for (size_t i = 2; i < pcm.size(); i += 2) changes += (pcm[i] > 0) != (pcm[i - 2] > 0);
  EXPECT_NEAR(changes, 440, 3);
  EXPECT_FALSE(ours_called);
  Patchsynth_FreeSong(song);
  Patchsynth_Exit();
  fs::remove_all(dir);
}

}  // namespace
