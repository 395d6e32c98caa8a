// The wave-device driver: six blocks of 120 ms cycle between Update, which mixes and queues them, and the
// device, whose done message gives each back on the device's own thread.
#include <time.h>

#include <atomic>

#include "core.h"
#include "sound_drivers.h"
#include "waveout.h"

namespace tambour {
namespace {

using namespace waveout;

constexpr int block_count = 6;

HWAVEOUT hwaveout = nullptr;
WAVEHDR header[block_count];
char *buffer[block_count];
uint32_t buffersize = 0;
uint16_t nextbuffer = 0;
uint16_t buffersout = 0;  // changed by Update and by the device's thread, always atomically

void device_callback(HWAVEOUT, UINT message, uintptr_t, uintptr_t, uintptr_t) {
  if (message == WOM_DONE) std::atomic_ref<uint16_t>(buffersout).fetch_sub(1);
}

int error_of(MMRESULT r) {
  switch (r) {
    case MMSYSERR_BADDEVICEID: return error_device_identifier;
    case MMSYSERR_NOTENABLED: return error_unknown;
    case MMSYSERR_ALLOCATED: return error_allocated;
    case MMSYSERR_INVALHANDLE: return error_device_handle;
    case MMSYSERR_NODRIVER: return TAMBOUR_ERR_OPENING_AUDIO;
    case MMSYSERR_NOMEM: return TAMBOUR_ERR_OUT_OF_MEMORY;
    case WAVERR_BADFORMAT: return TAMBOUR_ERR_FORMAT;
    default: return error_unknown;
  }
}

int win_detect() { return waveOutGetNumDevs() > 0 ? 1 : 0; }

int fail(int code) {
  Tambour_errno = code;
  return 1;
}

int win_init() {
  // Float output goes to the device labelled as such, which then refuses it (error 61).
  WAVEFORMATEX format = device_format<WAVEFORMATEX>(WAVE_FORMAT_PCM);
  if (md_mode & MODE_FLOAT) {
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<uint16_t>(format.nChannels * 4);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  }
  MMRESULT r = waveOutOpen(&hwaveout, WAVE_MAPPER, &format, device_callback, 0, CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    hwaveout = nullptr;
    return fail(error_of(r));
  }
  buffersize = static_cast<uint32_t>(uint64_t{md_mixfreq} * 120 * format.nBlockAlign / 1000);
  for (int i = 0; i < block_count; ++i) {
    header[i] = WAVEHDR{};
    buffer[i] = static_cast<char *>(Tambour_malloc(buffersize));
    if (buffer[i] == nullptr) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
    header[i].lpData = buffer[i];
    header[i].dwBufferLength = buffersize;
    r = waveOutPrepareHeader(hwaveout, &header[i], sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) return fail(error_of(r));
  }
  md_mode |= MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | mode_device_started;
  nextbuffer = 0;
  std::atomic_ref<uint16_t>(buffersout).store(0);
  return VC_Init();
}

void win_exit() {
  VC_Exit();
  if (hwaveout == nullptr) return;
  // Blocks still queued come back first, so none is freed while the device reads it.
  waveOutReset(hwaveout);
  for (int i = 0; i < block_count; ++i) {
    if (header[i].dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(hwaveout, &header[i], sizeof(WAVEHDR));
    Tambour_free(buffer[i]);
    buffer[i] = nullptr;
    header[i] = WAVEHDR{};
  }
  while (waveOutClose(hwaveout) == WAVERR_STILLPLAYING) {
    timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
  hwaveout = nullptr;
  std::atomic_ref<uint16_t>(buffersout).store(0);
}

void win_play_stop() {
  if (hwaveout != nullptr) waveOutReset(hwaveout);
  VC_PlayStop();
}

void win_update() {
  if (hwaveout == nullptr) return;
  std::atomic_ref<uint16_t> out(buffersout);
  while (out.load() < block_count) {
    uint32_t done = VC_WriteBytes(buffer[nextbuffer], buffersize);
    if (done == 0) break;
    header[nextbuffer].dwBufferLength = done;
    // Counted before queueing, so the done message never finds the count below the blocks out.
    out.fetch_add(1);
    if (waveOutWrite(hwaveout, &header[nextbuffer], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      out.fetch_sub(1);
      break;
    }
    nextbuffer = static_cast<uint16_t>((nextbuffer + 1) % block_count);
  }
}

}  // namespace

uint32_t wave_block_bytes() { return buffersize; }
int wave_blocks_queued() { return std::atomic_ref<uint16_t>(buffersout).load(); }
void *wave_device_handle() { return hwaveout; }

}  // namespace tambour

using namespace tambour;

Tambour_Driver drv_win = {
    nullptr,
    "Windows waveform-audio",
    "Windows waveform-audio driver v0.1",
    0,
    255,
    "winmm",
    nullptr,
    nullptr,
    win_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    win_init,
    win_exit,
    nullptr,
    VC_SetNumVoices,
    VC_PlayStart,
    win_play_stop,
    win_update,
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
