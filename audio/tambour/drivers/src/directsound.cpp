// The DirectSound driver: a looping secondary buffer of two halves; a thread of its own, woken when the play
// cursor reaches either half, mixes the half not playing.
#include <atomic>
#include <cstdlib>

#include "core.h"
#include "directsound.h"
#include "sound_drivers.h"

namespace tambour {
namespace {

using namespace directsound;

constexpr DWORD default_half = 65536;
constexpr DWORD default_flags = 0x1F0;

DWORD buffer_size = default_half;
DWORD buffer_flags = default_flags;

IDirectSound *sound = nullptr;
IDirectSoundBuffer *primary = nullptr;
IDirectSoundBuffer *secondary = nullptr;
IDirectSoundNotify *notify = nullptr;
event *wake = nullptr;
thread *refill = nullptr;
std::atomic<int> refill_running{0};
int first_fill_pending = 0;

// Locks `bytes` bytes at `offset`, restoring a lost buffer once.
bool lock_region(DWORD offset, void **first, DWORD *first_bytes, void **second, DWORD *second_bytes) {
  HRESULT r = secondary->Lock(offset, buffer_size, first, first_bytes, second, second_bytes, 0);
  if (r == DSERR_BUFFERLOST) {
    secondary->Restore();
    r = secondary->Lock(offset, buffer_size, first, first_bytes, second, second_bytes, 0);
  }
  return !FAILED(r);
}

void mix_into(void *piece, DWORD bytes) {
  if (piece == nullptr || bytes == 0) return;
  if (Player_Paused_internal()) {
    VC_SilenceBytes(piece, bytes);
  } else {
    VC_WriteBytes(piece, bytes);
  }
}

DWORD refill_loop(void *) {
  while (refill_running.load()) {
    WaitForSingleObject(wake);
    if (!refill_running.load()) break;
    // vars comes before the buffer's own lock (the device's thread takes that one without vars); it is
    // waited for in short steps so that Exit, whose caller may hold vars more than once, always ends the loop.
    bool have_vars = false;
    while (refill_running.load() && !(have_vars = lock_within(lock_name::vars, 10))) {
    }
    if (!have_vars) break;
    DWORD play = 0;
    secondary->GetCurrentPosition(&play, nullptr);
    void *first = nullptr;
    void *second = nullptr;
    DWORD first_bytes = 0;
    DWORD second_bytes = 0;
    if (lock_region(play < buffer_size ? buffer_size : 0, &first, &first_bytes, &second, &second_bytes)) {
      mix_into(first, first_bytes);
      mix_into(second, second_bytes);
      secondary->Unlock(first, first_bytes, second, second_bytes);
    }
    unlock(lock_name::vars);
  }
  return 0;
}

void ds_parse_options(const char *options) {
  if (char *value = MD_GetAtom("buffer", options, 0)) {
    char *end = nullptr;
    long n = std::strtol(value, &end, 10);
    buffer_size = (end != value && *end == '\0' && n >= 12 && n <= 19) ? DWORD{1} << n : default_half;
    Tambour_free(value);
  }
  if (char *present = MD_GetAtom("globalfocus", options, 1)) {
    buffer_flags |= DSBCAPS_GLOBALFOCUS;
    Tambour_free(present);
  } else {
    buffer_flags &= ~DSBCAPS_GLOBALFOCUS;
  }
}

int ds_detect() {
  IDirectSound *probe = nullptr;
  if (FAILED(DirectSoundCreate(nullptr, &probe, nullptr))) return 0;
  probe->Release();
  return 1;
}

int fail(int code) {
  Tambour_errno = code;
  return 1;
}

int ds_init() {
  // The device takes integer PCM only: float output is refused rather than played as noise.
  if (md_mode & MODE_FLOAT) return fail(TAMBOUR_ERR_FORMAT);
  // The refill thread mixes while the caller's thread drives the player: without the locks they would race.
  if (Tambour_InitThreads() == 0) return fail(error_create_thread);
  if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr))) return fail(TAMBOUR_ERR_OPENING_AUDIO);
  if (FAILED(sound->SetCooperativeLevel(GetForegroundWindow(), DSSCL_PRIORITY))) return fail(error_playback_priority);
  DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  if (FAILED(sound->CreateSoundBuffer(&description, &primary, nullptr))) return fail(error_playback_buffers);
  WAVEFORMATEX format = device_format<WAVEFORMATEX>(WAVE_FORMAT_PCM);
  if (FAILED(primary->SetFormat(&format))) return fail(error_playback_format);
  primary->Play(0, 0, DSBPLAY_LOOPING);
  description = {sizeof(DSBUFFERDESC), buffer_flags | DSBCAPS_GETCURRENTPOSITION2, 2 * buffer_size, 0, &format};
  if (FAILED(sound->CreateSoundBuffer(&description, &secondary, nullptr))) return fail(error_playback_buffers);
  void *notify_object = nullptr;
  if (FAILED(secondary->QueryInterface(IID_IDirectSoundNotify, &notify_object))) return fail(error_register_callback);
  notify = static_cast<IDirectSoundNotify *>(notify_object);
  wake = CreateEventA(nullptr, false, false, "libtambour DirectSound Driver positionNotify Event");
  if (wake == nullptr) return fail(error_register_event);
  refill = CreateThread(nullptr, 0, refill_loop, nullptr, CREATE_SUSPENDED, nullptr);
  if (refill == nullptr) return fail(error_create_thread);
  DSBPOSITIONNOTIFY positions[2] = {{0, wake}, {buffer_size, wake}};
  if (FAILED(notify->SetNotificationPositions(2, positions))) return fail(error_init_thread);
  md_mode |= mode_device_started;
  return VC_Init();
}

void release_buffer(IDirectSoundBuffer *&buffer) {
  if (buffer == nullptr) return;
  DWORD status = 0;
  if (!FAILED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) buffer->Stop();
  buffer->Release();
  buffer = nullptr;
}

void ds_exit() {
  if (refill != nullptr && refill_running.load()) {
    // vars stays held: a fill holds vars itself, so none is in progress, and a thread waiting for vars gives
    // up once this is cleared. Letting vars go and taking it back under lists would invert the lock order.
    refill_running = 0;
    SetEvent(wake);
    WaitForSingleObject(refill);
  }
  CloseHandle(refill);
  refill = nullptr;
  CloseHandle(wake);
  wake = nullptr;
  if (notify != nullptr) notify->Release();
  notify = nullptr;
  release_buffer(secondary);
  release_buffer(primary);
  if (sound != nullptr) sound->Release();
  sound = nullptr;
  first_fill_pending = 0;
  VC_Exit();
}

int ds_play_start() {
  first_fill_pending = 1;
  return VC_PlayStart();
}

void ds_play_stop() {
  first_fill_pending = 0;
  if (secondary != nullptr) secondary->Stop();
  VC_PlayStop();
}

void ds_update() {
  if (!first_fill_pending || secondary == nullptr) return;
  first_fill_pending = 0;
  void *first = nullptr;
  void *second = nullptr;
  DWORD first_bytes = 0;
  DWORD second_bytes = 0;
  if (lock_region(0, &first, &first_bytes, &second, &second_bytes)) {
    mix_into(first, first_bytes);
    mix_into(second, second_bytes);
    secondary->Unlock(first, first_bytes, second, second_bytes);
  }
  secondary->SetCurrentPosition(0);
  // Set before play starts: the notification at 0 fires as it does, and the thread must be ready for it.
  refill_running = 1;
  secondary->Play(0, 0, DSBPLAY_LOOPING);
  ResumeThread(refill);
}

}  // namespace

uint32_t directsound_half_bytes() { return buffer_size; }

}  // namespace tambour

using namespace tambour;

Tambour_Driver drv_ds = {
    nullptr,
    "DirectSound",
    "DirectSound Driver (DX6+) v0.4",
    0,
    255,
    "ds",
    "buffer:r:12,19,16:Audio buffer log2 size\nglobalfocus:b:0:Play if window does not have the focus\n",
    ds_parse_options,
    ds_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    ds_init,
    ds_exit,
    nullptr,
    VC_SetNumVoices,
    ds_play_start,
    ds_play_stop,
    ds_update,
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
