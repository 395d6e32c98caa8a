// The GF1 patch bank the note-event readers (MIDI, ABC) play through, the image cursor they read with, and
// the one process-wide guard around every GF1 patch, MIDI and ABC load (they share the bank's tables).
#pragma once

#include <stdint.h>

#include "suite/mutex.h"

class CSoundFile;

namespace cadrel {

// A read cursor over an image in memory; reads past the end give 0.
struct TBFILE {
  const uint8_t *data;
  uint32_t size;
  uint32_t pos;

  bool eof() const { return pos >= size; }
  int getc() { return pos < size ? data[pos++] : -1; }
  uint8_t u8() { return pos < size ? data[pos++] : 0; }
  uint32_t left() const { return pos < size ? size - pos : 0; }
};

// Held for a whole GF1 patch, MIDI or ABC load: the patch bank is process-wide.
extern suite::static_mutex gLoadMutex;
class LoadGuard {
 public:
  LoadGuard() : lock_(gLoadMutex) {}

 private:
  suite::scoped_lock lock_;
};

constexpr int kGmSlots = 191;  // 128 programs, then 63 drum-set entries
constexpr int kSlotText = 40;

void pat_init_patnames();
void pat_resetsmp();
int pat_gmtosmp(int gm);
int pat_smptogm(int smp);
int pat_smplooped(int smp);
int pat_numsmp();
int pat_numinstr();
int pat_gm_drumnr(int key);
int pat_gm_drumnote(int key);
int pat_modnote(int key);
const char *pat_gm_name(int gm);
int PAT_Load_Instruments(CSoundFile *song);

}  // namespace cadrel
