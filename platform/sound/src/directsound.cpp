/*
 * Plays one looping ring through sound_device, and wraps pthreads as events and gated threads. A
 * secondary buffer opens the device with itself as user pointer; a writer fills the ring between
 * Lock and Unlock, while pull, on the device's thread, copies it out, moves the cursor and signals
 * the positions it reaches. The data lock keeps writer and pull apart, and the cursor is atomic so
 * that it can be read without that lock. SetCooperativeLevel must come before CreateSoundBuffer,
 * and positions are set while the buffer is stopped.
 */
#include "directsound.h"

#include <cstdlib>
#include <cstring>

#include "sound_device.h"
#include "suite/heap.h"

namespace directsound {
namespace {

// One increment loses all buffers at once without a list of them: a buffer restored at epoch 2 is
// lost when this becomes 3, until Restore copies the 3.
std::atomic<unsigned> loss_epoch{0};
pthread_mutex_t unlocks_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t unlocks_moved = PTHREAD_COND_INITIALIZER;
unsigned unlocks = 0;

// Guards the list and the handle counts; an event's own lock covers just its signal flag.
pthread_mutex_t events_lock = PTHREAD_MUTEX_INITIALIZER;
event *named_events = nullptr;

int dummy_window;

// The block size must agree with the other fields, since the cursor rounding and the buffer size
// check divide by it: 2 channels of 16 bits need 2 * 16 / 8 = 4.
bool valid_pcm(const WAVEFORMATEX &f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec != 0 &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

}  // namespace

HRESULT DirectSoundCreate(const void *device, IDirectSound **object, void *outer) {
  if (object == nullptr || device != nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (!sound_device::available()) return DSERR_NODRIVER;
  *object = suite::create<IDirectSound>();
  return *object != nullptr ? DS_OK : DSERR_GENERIC;
}

HWND GetForegroundWindow() { return &dummy_window; }

HRESULT IDirectSound::SetCooperativeLevel(HWND window, DWORD level) {
  if (window == nullptr || level == 0) return DSERR_INVALIDPARAM;
  cooperative_ = true;
  return DS_OK;
}

HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC *description, IDirectSoundBuffer **buffer, void *outer) {
  if (description == nullptr || buffer == nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (!cooperative_) return DSERR_GENERIC;
  bool primary = (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
  // A primary buffer comes without format or size, a secondary one must bring a format. This test
  // goes first because the next one dereferences the format pointer.
  if (primary != (description->lpwfxFormat == nullptr) || (primary && description->dwBufferBytes != 0))
    return DSERR_INVALIDPARAM;
  // With a whole number of blocks in the ring, wrapping to offset 0 cannot split a sample frame.
  if (!primary && (!valid_pcm(*description->lpwfxFormat) || description->dwBufferBytes < 4 ||
                   description->dwBufferBytes % description->lpwfxFormat->nBlockAlign != 0))
    return DSERR_INVALIDPARAM;
  auto *made = suite::create<IDirectSoundBuffer>();
  if (made == nullptr) return DSERR_GENERIC;
  made->primary_ = primary;
  made->restored_epoch_ = loss_epoch.load();
  if (!primary) {
    made->format_ = *description->lpwfxFormat;
    made->size_ = description->dwBufferBytes;
    made->data_ = static_cast<uint8_t *>(std::malloc(made->size_));
    sound_device::pcm_format format{made->format_.nSamplesPerSec, made->format_.nChannels,
                                    made->format_.wBitsPerSample};
    bool have_memory = made->data_ != nullptr;
    // The device takes one user at a time, so a second secondary buffer gets DSERR_ALLOCATED until
    // the first is released. It opens paused, so pull does not run before the ring is filled with
    // silence below.
    if (!have_memory || !sound_device::open(format, IDirectSoundBuffer::pull, made)) {
      std::free(made->data_);
      suite::destroy(made);
      return have_memory ? DSERR_ALLOCATED : DSERR_GENERIC;
    }
    std::memset(made->data_, made->format_.wBitsPerSample == 8 ? 0x80 : 0, made->size_);
  }
  *buffer = made;
  return DS_OK;
}

// Buffers hold no pointer to this object, so they go on working after it is gone.
void IDirectSound::Release() { suite::destroy(this); }

HRESULT IDirectSoundBuffer::SetFormat(const WAVEFORMATEX *format) {
  if (!primary_) return DSERR_INVALIDPARAM;
  if (format == nullptr || !valid_pcm(*format)) return DSERR_INVALIDPARAM;
  format_ = *format;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
  if (restored_epoch_ != loss_epoch.load()) return DSERR_BUFFERLOST;
  if (primary_) {
    playing_ = true;
    return DS_OK;
  }
  if ((flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;  // the only kind of play tambour asks for
  // A position fires when the cursor reaches it, the one play starts at included.
  pthread_mutex_lock(&data_lock_);
  // pull leaves out the offset it starts from, so a position right at the cursor is signalled
  // here. With both at 0, the writer is woken at once and not a whole ring later.
  DWORD at = cursor_.load();
  for (DWORD i = 0; i < notify_count_; ++i)
    if (notify_[i].dwOffset == at) SetEvent(notify_[i].hEventNotify);
  // Released before set_playing, which takes the device's state lock: the device's thread holds
  // that lock while pull waits for this one, so nesting them the other way round could deadlock.
  pthread_mutex_unlock(&data_lock_);
  playing_ = true;
  sound_device::set_playing(true);
  return DS_OK;
}

// The cursor stays, so a later Play goes on from the same place. set_playing waits for a pull in
// progress to end.
HRESULT IDirectSoundBuffer::Stop() {
  playing_ = false;
  if (!primary_) sound_device::set_playing(false);
  return DS_OK;
}

// Both bits can be set together, since losing a buffer does not stop it playing.
HRESULT IDirectSoundBuffer::GetStatus(DWORD *status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (restored_epoch_ != loss_epoch.load() ? DSBSTATUS_BUFFERLOST : 0);
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD *play, DWORD *write) {
  if (primary_) return DSERR_INVALIDPARAM;
  DWORD at = cursor_.load();
  if (play != nullptr) *play = at;
  if (write != nullptr) *write = at;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
  if (primary_ || position >= size_) return DSERR_INVALIDPARAM;
  // Rounded down to a block start: with 4-byte blocks, 4098 becomes 4096.
  cursor_ = position - position % format_.nBlockAlign;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void **first, DWORD *first_bytes, void **second,
                                 DWORD *second_bytes, DWORD) {
  if (primary_ || first == nullptr || first_bytes == nullptr || offset >= size_ || bytes == 0 || bytes > size_)
    return DSERR_INVALIDPARAM;
  if (restored_epoch_ != loss_epoch.load()) return DSERR_BUFFERLOST;
  // The data lock checks errors: a second Lock on the thread holding the first is refused, not a deadlock.
  if (pthread_mutex_lock(&data_lock_) != 0) return DSERR_INVALIDPARAM;
  locked_ = true;  // the data lock stays held until Unlock
  // A region past the end continues at the start of the ring: with a size of 8192, offset 6144 and
  // 4096 bytes, the first piece is 2048 bytes and the second is 2048 at offset 0.
  DWORD head = bytes <= size_ - offset ? bytes : size_ - offset;
  *first = data_ + offset;
  *first_bytes = head;
  if (second != nullptr) *second = head < bytes ? data_ : nullptr;
  if (second_bytes != nullptr) *second_bytes = bytes - head;
  return DS_OK;
}

// The pieces passed in are ignored. The thread that called Lock must call this, since it owns the
// mutex.
HRESULT IDirectSoundBuffer::Unlock(void *, DWORD, void *, DWORD) {
  if (primary_ || !locked_) return DSERR_INVALIDPARAM;
  locked_ = false;
  pthread_mutex_unlock(&data_lock_);
  // Counted after the data lock is free, so a thread woken in wait_for_unlocks finds this Lock
  // over.
  pthread_mutex_lock(&unlocks_lock);
  ++unlocks;
  pthread_cond_broadcast(&unlocks_moved);
  pthread_mutex_unlock(&unlocks_lock);
  return DS_OK;
}

// Clears the lost state alone; ring contents, cursor and positions stay as they were.
HRESULT IDirectSoundBuffer::Restore() {
  restored_epoch_ = loss_epoch.load();
  return DS_OK;
}

// The new object points at this buffer without keeping it alive, so it must not be used after the
// buffer's Release. Positions set through it are stored in the buffer and outlast it.
HRESULT IDirectSoundBuffer::QueryInterface(interface_id id, void **object) {
  if (object == nullptr) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (primary_ || id != IID_IDirectSoundNotify) return E_NOINTERFACE;
  *object = suite::create<IDirectSoundNotify>(this);
  return *object != nullptr ? DS_OK : DSERR_GENERIC;
}

void IDirectSoundBuffer::Release() {
  if (!primary_) {
    sound_device::close();  // no pull runs after this
    std::free(data_);
  }
  suite::destroy(this);
}

// The device's thread: plays out the ring from the cursor and fires the positions the cursor reaches.
void IDirectSoundBuffer::pull(void *self, uint8_t *out, size_t bytes) {
  auto *b = static_cast<IDirectSoundBuffer *>(self);
  // The virtual clock advanced by the thread that holds a Lock: silence, since the ring is being written.
  if (pthread_mutex_lock(&b->data_lock_) != 0) {
    std::memset(out, b->format_.wBitsPerSample == 8 ? 0x80 : 0, bytes);
    return;
  }
  DWORD at = b->cursor_.load();
  size_t done = 0;
  while (done < bytes) {
    // Copies up to the end of the ring at most, then wraps: with a size of 8192, the cursor at
    // 7168 and 2048 bytes wanted, the passes take 1024 bytes at 7168 and 1024 at 0.
    size_t piece = bytes - done < b->size_ - at ? bytes - done : b->size_ - at;
    std::memcpy(out + done, b->data_ + at, piece);
    DWORD from = at;
    done += piece;
    at = static_cast<DWORD>((at + piece) % b->size_);
    b->cursor_ = at;  // moved before the events go, so a woken thread reads where play is
    // A position fires when it lies after the old cursor and up to the new one, so adjoining
    // pieces do not fire it twice. In the example above, offset 0 counts as 8192 and fires in the
    // first pass, offset 1024 in the second.
    for (DWORD i = 0; i < b->notify_count_; ++i) {
      DWORD n = b->notify_[i].dwOffset == 0 ? b->size_ : b->notify_[i].dwOffset;  // 0 is reached on wrapping
      if (n > from && n <= from + piece) SetEvent(b->notify_[i].hEventNotify);
    }
  }
  pthread_mutex_unlock(&b->data_lock_);
}

HRESULT IDirectSoundNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY *positions) {
  constexpr DWORD room = sizeof buffer_->notify_ / sizeof buffer_->notify_[0];
  if (count > room || (count > 0 && positions == nullptr) || buffer_->playing_) return DSERR_INVALIDPARAM;
  // All entries are checked before one is stored, so a refused call leaves the old positions in
  // force. The buffer keeps the bare event pointers: the events must stay open while it can still
  // signal them.
  for (DWORD i = 0; i < count; ++i)
    if (positions[i].dwOffset >= buffer_->size_ || positions[i].hEventNotify == nullptr) return DSERR_INVALIDPARAM;
  pthread_mutex_lock(&buffer_->data_lock_);
  for (DWORD i = 0; i < count; ++i) buffer_->notify_[i] = positions[i];
  buffer_->notify_count_ = count;
  pthread_mutex_unlock(&buffer_->data_lock_);
  return DS_OK;
}

void IDirectSoundNotify::Release() { suite::destroy(this); }

// The flag remembers a signal that comes before the wait; several signals before one wait count as
// one.
void event::set() {
  pthread_mutex_lock(&lock_);
  set_ = true;
  pthread_cond_signal(&signalled_);
  pthread_mutex_unlock(&lock_);
}

void event::wait() {
  pthread_mutex_lock(&lock_);
  while (!set_) pthread_cond_wait(&signalled_, &lock_);
  set_ = false;  // auto-reset: one waiter goes per signal
  pthread_mutex_unlock(&lock_);
}

event *CreateEventA(const void *, bool manual_reset, bool initial_state, const char *name) {
  if (manual_reset || initial_state) return nullptr;  // only the kind the driver makes
  pthread_mutex_lock(&events_lock);
  event *found = nullptr;
  if (name != nullptr)
    for (found = named_events; found != nullptr && std::strncmp(found->name_, name, sizeof found->name_) != 0;)
      found = found->next_;
  if (found == nullptr) {
    found = suite::create<event>();
    if (found != nullptr && name != nullptr) {
      std::strncpy(found->name_, name, sizeof found->name_ - 1);
      found->next_ = named_events;
      named_events = found;
    }
  }
  if (found != nullptr) ++found->handles_;
  pthread_mutex_unlock(&events_lock);
  return found;
}

bool SetEvent(event *e) {
  if (e == nullptr) return false;
  e->set();
  return true;
}

bool WaitForSingleObject(event *e) {
  if (e == nullptr) return false;
  e->wait();
  return true;
}

void CloseHandle(event *e) {
  if (e == nullptr) return;
  pthread_mutex_lock(&events_lock);
  if (--e->handles_ == 0) {
    // Walking the links themselves lets the head be removed like any other entry. An unnamed event
    // is not in the list, and the loop then changes nothing.
    for (event **link = &named_events; *link != nullptr; link = &(*link)->next_) {
      if (*link == e) {
        *link = e->next_;
        break;
      }
    }
    suite::destroy(e);
  }
  pthread_mutex_unlock(&events_lock);
}

void *thread::run(void *self) {
  auto *t = static_cast<thread *>(self);
  pthread_mutex_lock(&t->lock_);
  while (!t->open_) pthread_cond_wait(&t->gate_, &t->lock_);
  // Two flags tell the ways out of the gate apart: ResumeThread sets both and the function runs,
  // while CloseHandle on a thread never resumed sets open_ alone and it is skipped.
  bool go = t->started_;
  pthread_mutex_unlock(&t->lock_);
  if (go) t->function_(t->argument_);
  return nullptr;
}

thread::~thread() = default;

thread *CreateThread(const void *, size_t, thread_function function, void *argument, DWORD flags, DWORD *id) {
  if (function == nullptr) return nullptr;
  auto *t = suite::create<thread>();
  if (t == nullptr) return nullptr;
  t->function_ = function;
  t->argument_ = argument;
  // Set before pthread_create, so the new thread finds its function, argument and gate ready.
  t->open_ = t->started_ = (flags & CREATE_SUSPENDED) == 0;
  if (pthread_create(&t->id_, nullptr, thread::run, t) != 0) {
    suite::destroy(t);
    return nullptr;
  }
  if (id != nullptr) *id = 1;
  return t;
}

void ResumeThread(thread *t) {
  if (t == nullptr) return;
  pthread_mutex_lock(&t->lock_);
  t->open_ = t->started_ = true;
  pthread_cond_signal(&t->gate_);
  pthread_mutex_unlock(&t->lock_);
}

void WaitForSingleObject(thread *t) {
  // joined_ prevents a second pthread_join. It is read outside the lock, so waiting and closing
  // belong to one thread.
  if (t == nullptr || t->joined_) return;
  pthread_mutex_lock(&t->lock_);
  bool started = t->started_;
  pthread_mutex_unlock(&t->lock_);
  if (!started) return;  // a suspended thread never ends by itself
  pthread_join(t->id_, nullptr);
  t->joined_ = true;
}

// Blocks until a running thread's function returns, because the thread still uses this object.
void CloseHandle(thread *t) {
  if (t == nullptr) return;
  if (!t->joined_) {
    pthread_mutex_lock(&t->lock_);
    t->open_ = true;  // let a never-resumed thread out of its gate without running
    pthread_cond_signal(&t->gate_);
    pthread_mutex_unlock(&t->lock_);
    pthread_join(t->id_, nullptr);
  }
  suite::destroy(t);
}

void lose_buffers() { ++loss_epoch; }

unsigned unlock_count() {
  pthread_mutex_lock(&unlocks_lock);
  unsigned n = unlocks;
  pthread_mutex_unlock(&unlocks_lock);
  return n;
}

// The count runs from process start: to wait for the next Unlock, read unlock_count first, and if
// it gives 5, wait for 6.
void wait_for_unlocks(unsigned count) {
  pthread_mutex_lock(&unlocks_lock);
  while (unlocks < count) pthread_cond_wait(&unlocks_moved, &unlocks_lock);
  pthread_mutex_unlock(&unlocks_lock);
}

}  // namespace directsound
