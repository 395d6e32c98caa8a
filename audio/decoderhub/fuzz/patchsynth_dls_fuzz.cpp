// Fuzz target: a DLS collection loaded from memory, printed, and its instruments converted: melodic and drum
// requests in banks 0 and 1 for the programs the first byte picks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "patchsynth/patchsynth_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  if (size < 1) return 0;
  SDL_RWops *rw = SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1));
  DlsCollection *d = LoadDLS(rw);
  SDL_RWclose(rw);
  if (d == nullptr) return 0;
  PrintRIFF(d->chunk, 0);
  PrintDLS(d);
  SynthSong song{};
  song.rate = 44100;
  song.control_period = 44;
  song.dls = d;
  for (int drum = 0; drum < 2; ++drum) {
    for (int bank = 0; bank < 2; ++bank) {
      for (int program : {0, data[0] & 0x7F, 36}) {
        patchsynth::free_instrument(patchsynth::load_instrument_dls(&song, drum, bank, program));
      }
    }
  }
  FreeDLS(d);
  return 0;
}
