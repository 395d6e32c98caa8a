// Fuzz target: a GF1 patch loaded from memory. The first byte picks the fixed note (pre-resampling) and the
// strip options; the patch is then played for a moment through a one-note song.
#include <cstddef>
#include <cstdint>

#include "patchsynth/patchsynth_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  SynthSong song{};
  song.rate = 44100;
  song.control_period = 44;
  const uint8_t opt = data[0];
  const int note = (opt & 1) ? (opt >> 1) & 0x7F : -1;
  const int strip_loop = (opt & 0x10) ? 1 : -1, strip_envelope = (opt & 0x20) ? 1 : ((opt & 0x40) ? 0 : -1);
  const int strip_tail = (opt & 0x80) ? 1 : -1;
  SDL_RWops *rw = SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1));
  PatchInstrument *ip = patchsynth::load_patch_from_stream(&song, rw, -1, (opt & 8) ? 100 : -1, note, strip_loop,
                                                           strip_envelope, strip_tail);
  SDL_RWclose(rw);
  patchsynth::free_instrument(ip);
  return 0;
}
