// A DirectSound subset over the sound device: the device object, a primary buffer that carries the format, one
// looping secondary buffer with a play cursor, two-piece Lock/Unlock, lost buffers and their restoring, and
// notification positions that signal an event. Beside it the kernel objects the driver needs: a process-local
// named auto-reset event, a thread created behind a start gate, and a foreground window that is a dummy.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace directsound {

using HRESULT = long;
using DWORD = uint32_t;
using HWND = void *;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005L);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057L);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078L);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096L);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000AL);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002L);
inline bool FAILED(HRESULT r) { return r < 0; }

constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  WAVEFORMATEX *lpwfxFormat;
};

class event;
struct DSBPOSITIONNOTIFY {
  DWORD dwOffset;
  event *hEventNotify;
};

enum class interface_id { sound_notify };
constexpr interface_id IID_IDirectSoundNotify = interface_id::sound_notify;

class IDirectSoundBuffer;

class IDirectSoundNotify {
 public:
  explicit IDirectSoundNotify(IDirectSoundBuffer *buffer) : buffer_(buffer) {}
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY *positions);
  void Release();

 private:
  IDirectSoundBuffer *buffer_;
};

class IDirectSoundBuffer {
 public:
  HRESULT SetFormat(const WAVEFORMATEX *format);
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
  HRESULT Stop();
  HRESULT GetStatus(DWORD *status);
  HRESULT GetCurrentPosition(DWORD *play, DWORD *write);
  HRESULT SetCurrentPosition(DWORD position);
  HRESULT Lock(DWORD offset, DWORD bytes, void **first, DWORD *first_bytes, void **second, DWORD *second_bytes,
               DWORD flags);
  HRESULT Unlock(void *first, DWORD first_bytes, void *second, DWORD second_bytes);
  HRESULT Restore();
  HRESULT QueryInterface(interface_id id, void **object);
  void Release();

 private:
  friend class IDirectSound;
  friend class IDirectSoundNotify;
  static void pull(void *self, uint8_t *out, size_t bytes);

  bool primary_ = false;
  WAVEFORMATEX format_{};
  uint8_t *data_ = nullptr;
  DWORD size_ = 0;
  std::atomic<DWORD> cursor_{0};
  std::atomic<bool> playing_{false};
  std::atomic<unsigned> restored_epoch_{0};  // lost while it differs from the epoch lose_buffers moves on
  bool locked_ = false;
  // Held between Lock and Unlock, and while playing out; it checks errors, so a thread cannot take it twice.
  pthread_mutex_t data_lock_ = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
  DSBPOSITIONNOTIFY notify_[8]{};
  DWORD notify_count_ = 0;
};

class IDirectSound {
 public:
  HRESULT SetCooperativeLevel(HWND window, DWORD level);
  HRESULT CreateSoundBuffer(const DSBUFFERDESC *description, IDirectSoundBuffer **buffer, void *outer);
  void Release();

 private:
  bool cooperative_ = false;
};

// Null device identifier: the default device. Fails with DSERR_NODRIVER when no sound device opens.
HRESULT DirectSoundCreate(const void *device, IDirectSound **object, void *outer);

HWND GetForegroundWindow();

// A process-local named auto-reset event: the same name gives the same event while one handle is open.
class event {
 public:
  void set();
  void wait();

 private:
  friend event *CreateEventA(const void *, bool, bool, const char *);
  friend void CloseHandle(event *);
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t signalled_ = PTHREAD_COND_INITIALIZER;
  bool set_ = false;
  int handles_ = 0;
  char name_[64]{};
  event *next_ = nullptr;
};

event *CreateEventA(const void *attributes, bool manual_reset, bool initial_state, const char *name);
bool SetEvent(event *e);
bool WaitForSingleObject(event *e);  // waits without a time limit
void CloseHandle(event *e);

// A thread that starts only when resumed; waiting for it joins it.
using thread_function = DWORD (*)(void *argument);
constexpr DWORD CREATE_SUSPENDED = 0x4;

class thread {
 public:
  ~thread();

 private:
  friend thread *CreateThread(const void *, size_t, thread_function, void *, DWORD, DWORD *);
  friend void ResumeThread(thread *);
  friend void WaitForSingleObject(thread *);
  friend void CloseHandle(thread *);
  static void *run(void *self);
  pthread_t id_{};
  thread_function function_ = nullptr;
  void *argument_ = nullptr;
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t gate_ = PTHREAD_COND_INITIALIZER;
  bool open_ = false;
  bool started_ = false;
  bool joined_ = false;
};

thread *CreateThread(const void *attributes, size_t stack, thread_function function, void *argument, DWORD flags,
                     DWORD *id);
void ResumeThread(thread *t);
void WaitForSingleObject(thread *t);
void CloseHandle(thread *t);  // a thread never resumed is let go and joined here

// For tests on the virtual device: every buffer is lost until restored, and the count of Unlock calls.
void lose_buffers();
unsigned unlock_count();
// Waits until Unlock has been called at least `count` times since the process started.
void wait_for_unlocks(unsigned count);

}  // namespace directsound
