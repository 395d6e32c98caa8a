// The standard-output driver: raw PCM to descriptor 1, offered only when that is not a terminal.
#include <unistd.h>

#include "core.h"
#include "file_drivers.h"

namespace tambour {
namespace {

// Sends the mixer's output to standard output with no header, so the reader has to know rate and
// sample format beforehand. Init allocates one block and starts the mixer, each update fills the
// block and writes it, and exit stops the mixer before freeing it.
uint8_t *block = nullptr;

int stdout_detect() { return isatty(STDOUT_FILENO) ? 0 : 1; }

int stdout_init() {
  block = static_cast<uint8_t *>(Tambour_malloc(driver_block_bytes));
  if (block == nullptr) return 1;
  return VC_Init();
}

void stdout_exit() {
  VC_Exit();
  Tambour_free(block);
  block = nullptr;
}

int stdout_reset() {
  // Restarts only the mixer; the block is kept, and bytes already written cannot be taken back.
  VC_Exit();
  return VC_Init();
}

void stdout_update() {
  if (block == nullptr) return;
  uint32_t bytes = VC_WriteBytes(block, driver_block_bytes);
  // A pipe may accept fewer bytes than asked, so the loop continues from `done`.
  for (uint32_t done = 0; done < bytes;) {
    ssize_t n = write(STDOUT_FILENO, block + done, bytes - done);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
}

}  // namespace
}  // namespace tambour

using namespace tambour;

Tambour_Driver drv_stdout = {
    nullptr,
    "stdout",
    "Standard output driver v1.1",
    0,
    255,
    "stdout",
    nullptr,
    nullptr,
    stdout_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    stdout_init,
    stdout_exit,
    stdout_reset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    stdout_update,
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
