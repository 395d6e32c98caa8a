// Pitch tables: the constant period tables of each tracker family and the formula tables built once at
// start-up (linear frequencies and slide multipliers, 65536 = x1).
#pragma once

#include <stdint.h>

namespace cadrel {

extern const uint16_t FreqS3MTable[12];
extern const uint16_t ProTrackerPeriodTable[72];  // notes 37..108
extern const uint16_t ProTrackerTunedPeriods[16][12];
extern const uint16_t XMPeriodTable[104];
extern const uint16_t S3MFineTuneTable[16];
extern const uint32_t FineLinearSlideDownTable[16];

struct FormulaTables {
  uint32_t XMLinearTable[768];
  uint32_t LinearSlideUpTable[256];
  uint32_t LinearSlideDownTable[256];
  uint32_t FineLinearSlideUpTable[16];
};
const FormulaTables &Formulas();

// Which way a song's type measures pitch.
bool IsAmigaFamily(uint32_t type);
bool IsXmFamily(uint32_t type);
bool IsS3mFamily(uint32_t type);

}  // namespace cadrel
