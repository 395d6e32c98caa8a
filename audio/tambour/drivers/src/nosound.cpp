// The no-sound driver: mixes in software and discards the PCM on each update, so that a song still advances.
// decoderhub pulls the PCM itself with VC_WriteBytes instead.
#include "tambour.h"

namespace {

constexpr uint32_t block_bytes = 32768;
void *block = nullptr;

int nos_detect() { return 1; }

int nos_init() {
  block = Tambour_malloc(block_bytes);
  if (block == nullptr) return 1;
  return VC_Init();
}

void nos_exit() {
  VC_Exit();
  Tambour_free(block);
  block = nullptr;
}

void nos_update() {
  if (block != nullptr) VC_WriteBytes(block, block_bytes);
}

}  // namespace

Tambour_Driver drv_nos = {
    nullptr,
    "No Sound",
    "Nosound Driver v3.0",
    255,
    255,
    "nosound",
    nullptr,
    nullptr,
    nos_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    nos_init,
    nos_exit,
    nullptr,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    nos_update,
    nullptr,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};
