// Fuzz target: the ABC reader alone (any text, every tune), then a walk of every cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cadrel_song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool quiet = setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1) == 0 &&
                            setenv("TBABC_NO_RANDOM_PICK", "all", 1) == 0;
  (void)quiet;
  if (size > (1u << 20)) return 0;
  CSoundFile *song = new CSoundFile();
  if (song->ReadABC(data, static_cast<uint32_t>(size))) {
    uint32_t sink = 0;
    for (uint32_t p = 0; p < MaxPatterns; ++p) {
      if (song->patterns[p] == nullptr) continue;
      for (uint32_t i = 0; i < song->patternRows[p] * song->channelCount; ++i) sink += song->patterns[p][i].note;
    }
    volatile uint32_t keep = sink;
    (void)keep;
  }
  song->Destroy();
  delete song;
  return 0;
}
