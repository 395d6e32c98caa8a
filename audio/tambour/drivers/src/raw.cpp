// The raw disk writer: the mixer's PCM as it comes, into a file ("music.raw" unless the file option names one).
#include <fcntl.h>
#include <unistd.h>

#include "core.h"
#include "file_drivers.h"

namespace tambour {

// Writes the mixer's output to a file with no header. The option text has to arrive before init,
// which opens the file under the chosen name and allocates one block; each update then mixes into
// that block and writes it out, and exit closes the file. The option and open helpers also serve
// the WAV writer.
void take_file_option(char *&name, const char *options) {
  char *value = MD_GetAtom("file", options, 0);
  if (value == nullptr) return;
  // Reached only when the option is present, so a text without it keeps the earlier name. The new
  // text now belongs to `name`.
  Tambour_free(name);
  name = value;
}

int open_output_file(const char *path) {
  // Read access is needed because the WAV writer opens a "w+b" stream on this descriptor.
  int descriptor = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) Tambour_errno = TAMBOUR_ERR_OPENING_FILE;
  return descriptor;
}

namespace {

char *file_name = nullptr;
int descriptor = -1;
uint8_t *block = nullptr;

const char *path() { return file_name != nullptr ? file_name : "music.raw"; }

bool open_file() {
  descriptor = open_output_file(path());
  return descriptor >= 0;
}

void close_file() {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

void raw_options(const char *options) { take_file_option(file_name, options); }
int raw_detect() { return 1; }

int raw_init() {
  if (!open_file()) return 1;
  md_mode |= MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC;
  block = static_cast<uint8_t *>(Tambour_malloc(driver_block_bytes));
  if (block == nullptr || VC_Init() != 0) {
    close_file();
    // A failed start leaves no file behind; the open had already emptied it.
    unlink(path());
    Tambour_free(block);
    block = nullptr;
    return 1;
  }
  return 0;
}

void raw_exit() {
  VC_Exit();
  close_file();
  Tambour_free(block);
  block = nullptr;
}

int raw_reset() {
  // Reopening truncates, so output starts again from byte 0; the mixer is left as it is.
  close_file();
  return open_file() ? 0 : 1;
}

void raw_update() {
  if (block == nullptr || descriptor < 0) return;
  uint32_t bytes = VC_WriteBytes(block, driver_block_bytes);
  // write may take only part: after 20000 of 32768 bytes, the next call starts at 20000 and asks
  // for 12768.
  for (uint32_t done = 0; done < bytes;) {
    ssize_t n = write(descriptor, block + done, bytes - done);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
}

}  // namespace
}  // namespace tambour

using namespace tambour;

Tambour_Driver drv_raw = {
    nullptr,
    "Disk writer (raw data)",
    "Raw disk writer (music.raw) v1.1",
    0,
    255,
    "raw",
    "file:t:music.raw:Output file name\n",
    raw_options,
    raw_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    raw_init,
    raw_exit,
    raw_reset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    raw_update,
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
