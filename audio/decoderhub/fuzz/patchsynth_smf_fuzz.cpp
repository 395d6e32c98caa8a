// Fuzz target: a Standard MIDI File loaded from memory and rendered, with a seek. The first byte picks the
// output format and block size; every instrument the song marks is a small in-memory GF1 patch with a
// ping-pong loop, an envelope, vibrato and tremolo. Rendering stops after ten seconds of output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "patchsynth/patchsynth_internal.h"

namespace {

struct Spec {
  int freq;
  uint16_t format;
  uint8_t channels;
  uint16_t samples;
};
// The first input byte modulo five selects the entry, so byte 7 gives 8000 Hz big-endian stereo
// with blocks of 7.
constexpr Spec kSpecs[] = {{44100, AUDIO_S16LSB, 2, 4096},
                           {22050, AUDIO_U8, 1, 100},
                           {8000, AUDIO_S16MSB, 2, 7},
                           {48000, AUDIO_U16LSB, 1, 1},
                           {1000, AUDIO_S8, 2, 333}};

// Stores the low n bytes of v, lowest first: 22050 (0x5622) with n = 2 becomes 0x22, 0x56. The
// vector must already reach at + n, as nothing here grows it.
void put_le(std::vector<uint8_t> &b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One looped 16-bit sample of 64 values.
std::vector<uint8_t> patch_image() {
  // The last term is 64 values of two bytes and must agree with the 128 stored at h + 8.
  std::vector<uint8_t> b(239 + 96 + 128, 0);
  std::memcpy(b.data(), "GF1PATCH110\0ID#000002", 22);
  b[82] = b[151] = b[198] = 1;
  const size_t h = 239;
  put_le(b, h + 8, 128, 4);
  put_le(b, h + 12, 16, 4);
  put_le(b, h + 16, 100, 4);
  put_le(b, h + 20, 22050, 2);
  put_le(b, h + 26, 0x7FFFFFFF, 4);
  put_le(b, h + 30, 261626, 4);
  const uint8_t env[12] = {50, 40, 30, 20, 10, 5, 250, 200, 180, 20, 10, 0};
  std::memcpy(&b[h + 37], env, 12);
  const uint8_t lfo[6] = {10, 20, 30, 5, 40, 50};
  std::memcpy(&b[h + 49], lfo, 6);
  b[h + 55] = PATCH_16BIT | PATCH_LOOPING | PATCH_PINGPONG | PATCH_ENVELOPE;
  // The product peaks at 64323, so the mask drops nothing; from i = 33 (33693) on, the values are
  // negative when read as signed samples.
  for (int i = 0; i < 64; ++i) put_le(b, h + 96 + 2 * i, static_cast<uint32_t>((i * 1021) & 0xFFFF), 2);
  return b;
}

void fill_marked(SynthSong *song, InstrumentBank **banks, const std::vector<uint8_t> &image) {
  for (int n = 0; n < patchsynth::kBankCount; ++n) {
    if (banks[n] == nullptr) continue;
    for (PatchInstrument *&slot : banks[n]->instruments) {
      // Null slots and loaded instruments stay as they are. Each marked slot gets a new stream, so
      // that reading starts at the image's first byte.
      if (slot != PATCHSYNTH_LOAD_MARKER) continue;
      SDL_RWops *rw = SDL_RWFromConstMem(image.data(), static_cast<int>(image.size()));
      slot = patchsynth::load_patch_from_stream(song, rw, -1, -1, -1, 0, 0, -1);
      SDL_RWclose(rw);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = Patchsynth_Init_NoConfig() == 0;
  static const std::vector<uint8_t> image = patch_image();
  if (size < 1 || !ready) return 0;
  const Spec &s = kSpecs[data[0] % (sizeof kSpecs / sizeof kSpecs[0])];
  SDL_AudioSpec spec{};
  spec.freq = s.freq;
  spec.format = s.format;
  spec.channels = s.channels;
  spec.samples = s.samples;
  SDL_RWops *rw = SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1));
  SynthSong *song = Patchsynth_LoadSong(rw, &spec);
  SDL_RWclose(rw);
  if (song == nullptr) return 0;
  // Both bank sets are filled before playback because a marker is not the address of a real
  // instrument.
  fill_marked(song, song->tone_banks, image);
  fill_marked(song, song->drum_sets, image);
  Patchsynth_SetVolume(song, 100 + data[0]);
  Patchsynth_Start(song);
  static uint8_t out[20000];
  int32_t total = 0;
  const int32_t limit = 10 * s.freq * 4;
  // Block lengths run 37, 115, 349 and so on. The remainder is at most 19996, so step never passes
  // the 20000 bytes of out; change the two numbers together.
  for (int32_t step = 37; total < limit; step = step * 3 % 19997 + 4) {
    const int32_t n = Patchsynth_PlaySome(song, out, step);
    // Zero or less must end the loop, since total would stop growing.
    if (n <= 0) break;
    total += n;
  }
  Patchsynth_Seek(song, 1500);
  Patchsynth_PlaySome(song, out, sizeof out);
  Patchsynth_FreeSong(song);
  return 0;
}
