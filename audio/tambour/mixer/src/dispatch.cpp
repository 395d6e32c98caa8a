// The VC_ calls: one table of 22 operations, filled with the standard mixer's or, when md_mode has
// MODE_HIGH_QUALITY, the high-quality mixer's.
#include "mixer.h"

namespace tambour {
namespace {

// Both tables below fill this struct by position, so a new field needs an entry at the same place
// in each. The compiler catches a swap only when the signatures differ: VoiceSetFrequency and
// VoiceSetPanning, for example, could trade places unnoticed.
struct mixer_table {
  int (*Init)();
  void (*Exit)();
  int (*SetNumVoices)();
  uint32_t (*SampleSpace)(int);
  uint32_t (*SampleLength)(int, Tambour_Sample *);
  int (*PlayStart)();
  void (*PlayStop)();
  int16_t (*SampleLoad)(Tambour_SampleLoader *, int);
  void (*SampleUnload)(int16_t);
  uint32_t (*WriteBytes)(void *, uint32_t);
  uint32_t (*SilenceBytes)(void *, uint32_t);
  void (*VoiceSetVolume)(uint8_t, uint16_t);
  uint16_t (*VoiceGetVolume)(uint8_t);
  void (*VoiceSetFrequency)(uint8_t, uint32_t);
  uint32_t (*VoiceGetFrequency)(uint8_t);
  void (*VoiceSetPanning)(uint8_t, uint32_t);
  uint32_t (*VoiceGetPanning)(uint8_t);
  void (*VoicePlay)(uint8_t, int16_t, uint32_t, uint32_t, uint32_t, uint32_t, uint16_t);
  void (*VoiceStop)(uint8_t);
  int (*VoiceStopped)(uint8_t);
  int32_t (*VoiceGetPosition)(uint8_t);
  uint32_t (*VoiceRealVolume)(uint8_t);
  // Has no VC_ function of its own; restart_mixing is the way in.
  void (*Restart)(int);
};

// Also the table in use before the first VC_SetupPointers, so the VC_ calls have a valid target
// from the start.
constexpr mixer_table standard = {
    VC1_Init,
    VC1_Exit,
    VC1_SetNumVoices,
    VC1_SampleSpace,
    VC1_SampleLength,
    VC1_PlayStart,
    VC1_PlayStop,
    VC1_SampleLoad,
    VC1_SampleUnload,
    VC1_WriteBytes,
    VC1_SilenceBytes,
    VC1_VoiceSetVolume,
    VC1_VoiceGetVolume,
    VC1_VoiceSetFrequency,
    VC1_VoiceGetFrequency,
    VC1_VoiceSetPanning,
    VC1_VoiceGetPanning,
    VC1_VoicePlay,
    VC1_VoiceStop,
    VC1_VoiceStopped,
    VC1_VoiceGetPosition,
    VC1_VoiceRealVolume,
    restart_standard_mixer,
};

constexpr mixer_table high_quality = {
    VC2_Init,
    VC2_Exit,
    VC2_SetNumVoices,
    VC2_SampleSpace,
    VC2_SampleLength,
    VC2_PlayStart,
    VC2_PlayStop,
    VC2_SampleLoad,
    VC2_SampleUnload,
    VC2_WriteBytes,
    VC2_SilenceBytes,
    VC2_VoiceSetVolume,
    VC2_VoiceGetVolume,
    VC2_VoiceSetFrequency,
    VC2_VoiceGetFrequency,
    VC2_VoiceSetPanning,
    VC2_VoiceGetPanning,
    VC2_VoicePlay,
    VC2_VoiceStop,
    VC2_VoiceStopped,
    VC2_VoiceGetPosition,
    VC2_VoiceRealVolume,
    restart_high_quality_mixer,
};

// VC_SetupPointers runs at the start of every Init, so the mode bit at init decides.
const mixer_table *table = &standard;

}  // namespace

// Lets code inside the library restart whichever mixer is current without knowing which one it is.
void restart_mixing(int song_voices) { table->Restart(song_voices); }

}  // namespace tambour

using tambour::table;

extern "C" {

// Changing md_mode afterwards does not switch mixers; the table moves only when this runs again.
// Samples and voices are not carried over, as this changes nothing but the pointer.
void VC_SetupPointers(void) { table = (md_mode & MODE_HIGH_QUALITY) ? &tambour::high_quality : &tambour::standard; }

// Enters through the table chosen earlier, which may no longer match md_mode. VC2_Init handles
// that by choosing again and passing on to VC1_Init when the high-quality bit is gone.
int VC_Init(void) { return table->Init(); }
// VC2_Exit calls VC_SetupPointers at its end, so after this call the table can already be the
// other mixer's, depending on md_mode at that moment.
void VC_Exit(void) { table->Exit(); }
int VC_SetNumVoices(void) { return table->SetNumVoices(); }
uint32_t VC_SampleSpace(int kind) { return table->SampleSpace(kind); }
uint32_t VC_SampleLength(int kind, Tambour_Sample *s) { return table->SampleLength(kind, s); }
int VC_PlayStart(void) { return table->PlayStart(); }
void VC_PlayStop(void) { table->PlayStop(); }
int16_t VC_SampleLoad(Tambour_SampleLoader *l, int kind) { return table->SampleLoad(l, kind); }
void VC_SampleUnload(int16_t handle) { table->SampleUnload(handle); }
// The return value is the number of bytes written, which can be below `bytes`: the high-quality
// mixer writes whole frames and leaves a partial one at the end untouched.
uint32_t VC_WriteBytes(void *buffer, uint32_t bytes) { return table->WriteBytes(buffer, bytes); }
uint32_t VC_SilenceBytes(void *buffer, uint32_t bytes) { return table->SilenceBytes(buffer, bytes); }
void VC_VoiceSetVolume(uint8_t v, uint16_t volume) { table->VoiceSetVolume(v, volume); }
uint16_t VC_VoiceGetVolume(uint8_t v) { return table->VoiceGetVolume(v); }
void VC_VoiceSetFrequency(uint8_t v, uint32_t rate) { table->VoiceSetFrequency(v, rate); }
uint32_t VC_VoiceGetFrequency(uint8_t v) { return table->VoiceGetFrequency(v); }
void VC_VoiceSetPanning(uint8_t v, uint32_t panning) { table->VoiceSetPanning(v, panning); }
uint32_t VC_VoiceGetPanning(uint8_t v) { return table->VoiceGetPanning(v); }
void VC_VoicePlay(uint8_t v, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start, uint32_t loop_end,
                  uint16_t flags) {
  table->VoicePlay(v, handle, start, size, loop_start, loop_end, flags);
}
void VC_VoiceStop(uint8_t v) { table->VoiceStop(v); }
int VC_VoiceStopped(uint8_t v) { return table->VoiceStopped(v); }
int32_t VC_VoiceGetPosition(uint8_t v) { return table->VoiceGetPosition(v); }
uint32_t VC_VoiceRealVolume(uint8_t v) { return table->VoiceRealVolume(v); }

}  // extern "C"
