/*
 * Queues prepared blocks and plays them in order through sound_device, reporting progress to a
 * callback. waveOutWrite appends a header; pull, on the device's thread, copies from the first
 * block and retires it when it is used up. Retiring posts a message to a ring, which a messenger
 * thread empties by calling the callback with the device lock released, so the callback may itself
 * queue more blocks. One lock guards queue, ring and header flags. Blocks must have been played
 * out or reset before waveOutClose succeeds.
 */
#include "waveout.h"

#include <pthread.h>

#include <cstring>

#include "sound_device.h"
#include "suite/heap.h"

namespace waveout {

struct message {
  UINT kind;
  WAVEHDR *header;
};

struct device {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  // Shared by three kinds of waiter: post for room, the messenger for messages, and
  // wait_for_messages for deliveries. Hence the broadcasts.
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  wave_callback callback = nullptr;
  uintptr_t instance = 0;
  uint8_t silence = 0;
  static constexpr size_t queue_room = 32;
  WAVEHDR *queue[queue_room]{};  // blocks in playing order
  size_t queued = 0;
  DWORD played = 0;  // bytes of the first block already played
  static constexpr size_t message_room = 64;
  message messages[message_room]{};
  size_t message_head = 0;
  size_t message_count = 0;
  // The gap between posted and delivered includes the message whose callback is running, which
  // message_count no longer shows.
  uint64_t posted = 0;
  uint64_t delivered = 0;
  bool closing = false;
  pthread_t messenger{};
};

namespace {

// Caller holds the device lock; a full ring waits for the messenger.
void post(device *d, UINT kind, WAVEHDR *header) {
  while (d->message_count == device::message_room) pthread_cond_wait(&d->changed, &d->lock);
  // The free slot after the last message, wrapping round: head 62 with 3 messages gives (62 + 3) %
  // 64 = 1.
  d->messages[(d->message_head + d->message_count) % device::message_room] = {kind, header};
  ++d->message_count;
  ++d->posted;
  pthread_cond_broadcast(&d->changed);
}

void *deliver(void *argument) {
  auto *d = static_cast<device *>(argument);
  pthread_mutex_lock(&d->lock);
  for (;;) {
    while (d->message_count == 0 && !d->closing) pthread_cond_wait(&d->changed, &d->lock);
    // Closing ends the loop only once the ring is empty, so messages posted before it still go
    // out.
    if (d->message_count == 0) break;
    message m = d->messages[d->message_head];
    d->message_head = (d->message_head + 1) % device::message_room;
    --d->message_count;
    pthread_mutex_unlock(&d->lock);
    d->callback(d, m.kind, d->instance, reinterpret_cast<uintptr_t>(m.header), 0);
    pthread_mutex_lock(&d->lock);
    // Counted after the callback has returned, so wait_for_messages also covers the work done in
    // it.
    ++d->delivered;
    pthread_cond_broadcast(&d->changed);
  }
  pthread_mutex_unlock(&d->lock);
  return nullptr;
}

// Caller holds the device lock.
void finish_first(device *d) {
  WAVEHDR *h = d->queue[0];
  // A prepared block in the queue has flags 0x12 and leaves with 0x03, prepared and done.
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  std::memmove(d->queue, d->queue + 1, (d->queued - 1) * sizeof d->queue[0]);
  --d->queued;
  d->played = 0;
  // Comes last because post may give up the lock while the ring is full; by then header and queue
  // must already agree.
  post(d, WOM_DONE, h);
}

void pull(void *user, uint8_t *out, size_t bytes) {
  auto *d = static_cast<device *>(user);
  pthread_mutex_lock(&d->lock);
  size_t done = 0;
  while (done < bytes && d->queued > 0) {
    WAVEHDR *h = d->queue[0];
    // A request may span blocks: with 400 bytes left in the first and 1024 wanted, 400 come from
    // it and up to 624 from the next. Whatever the queue cannot fill becomes silence.
    size_t piece = h->dwBufferLength - d->played;
    if (piece > bytes - done) piece = bytes - done;
    std::memcpy(out + done, h->lpData + d->played, piece);
    done += piece;
    d->played += static_cast<DWORD>(piece);
    if (d->played == h->dwBufferLength) finish_first(d);
  }
  std::memset(out + done, d->silence, bytes - done);
  pthread_mutex_unlock(&d->lock);
}

bool header_ok(const WAVEHDR *header, UINT size) {
  return header != nullptr && size >= sizeof(WAVEHDR) && header->lpData != nullptr;
}

}  // namespace

UINT waveOutGetNumDevs() { return sound_device::available() ? 1 : 0; }

MMRESULT waveOutOpen(HWAVEOUT *handle, UINT id, const WAVEFORMATEX *format, wave_callback callback, uintptr_t instance,
                     DWORD flags) {
  if (handle == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  if (id != WAVE_MAPPER && id != 0) return MMSYSERR_BADDEVICEID;
  if (flags != CALLBACK_FUNCTION || callback == nullptr) return MMSYSERR_INVALPARAM;
  // The device plays integer PCM only (SDL 1.2 has no float samples).
  if (format->wFormatTag != WAVE_FORMAT_PCM || (format->nChannels != 1 && format->nChannels != 2) ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nSamplesPerSec == 0 ||
      format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
    return WAVERR_BADFORMAT;
  if (!sound_device::available()) return MMSYSERR_NODRIVER;
  auto *d = suite::create<device>();
  if (d == nullptr) return MMSYSERR_NOMEM;
  d->callback = callback;
  d->instance = instance;
  d->silence = format->wBitsPerSample == 8 ? 0x80 : 0;
  // The messenger starts before the device opens, so it is there to empty the ring as soon as pull
  // can post.
  if (pthread_create(&d->messenger, nullptr, deliver, d) != 0) {
    suite::destroy(d);
    return MMSYSERR_NOMEM;
  }
  sound_device::pcm_format pcm{format->nSamplesPerSec, format->nChannels, format->wBitsPerSample};
  if (!sound_device::open(pcm, pull, d)) {
    // No message has been posted yet, so the messenger leaves without calling the callback.
    pthread_mutex_lock(&d->lock);
    d->closing = true;
    pthread_cond_broadcast(&d->changed);
    pthread_mutex_unlock(&d->lock);
    pthread_join(d->messenger, nullptr);
    suite::destroy(d);
    return MMSYSERR_ALLOCATED;
  }
  sound_device::set_playing(true);
  pthread_mutex_lock(&d->lock);
  // The callback can run before the caller's handle is set below, so it should use the device it
  // is passed.
  post(d, WOM_OPEN, nullptr);
  pthread_mutex_unlock(&d->lock);
  *handle = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT d, WAVEHDR *header, UINT size) {
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  if (!header_ok(header, size)) return MMSYSERR_INVALPARAM;
  pthread_mutex_lock(&d->lock);
  // The other bits are kept, so the caller must clear dwFlags before first use: a stray
  // WHDR_INQUEUE would make waveOutWrite refuse the block.
  header->dwFlags |= WHDR_PREPARED;
  pthread_mutex_unlock(&d->lock);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT d, WAVEHDR *header, UINT size) {
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  if (!header_ok(header, size)) return MMSYSERR_INVALPARAM;
  pthread_mutex_lock(&d->lock);
  MMRESULT result = MMSYSERR_NOERROR;
  if (header->dwFlags & WHDR_INQUEUE) {
    result = WAVERR_STILLPLAYING;
  } else {
    header->dwFlags &= ~WHDR_PREPARED;
  }
  pthread_mutex_unlock(&d->lock);
  return result;
}

MMRESULT waveOutWrite(HWAVEOUT d, WAVEHDR *header, UINT size) {
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  if (!header_ok(header, size) || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  pthread_mutex_lock(&d->lock);
  MMRESULT result = MMSYSERR_NOERROR;
  if ((header->dwFlags & WHDR_PREPARED) == 0) {
    result = WAVERR_UNPREPARED;
  } else if ((header->dwFlags & WHDR_INQUEUE) != 0) {
    result = WAVERR_STILLPLAYING;
  } else if (d->queued == device::queue_room) {
    result = MMSYSERR_NOMEM;
  } else {
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // The queue holds the caller's pointer, not a copy: header and data must stay in place until
    // the block is done.
    d->queue[d->queued++] = header;
  }
  pthread_mutex_unlock(&d->lock);
  return result;
}

MMRESULT waveOutReset(HWAVEOUT d) {
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  pthread_mutex_lock(&d->lock);
  while (d->queued > 0) finish_first(d);
  pthread_mutex_unlock(&d->lock);
  return MMSYSERR_NOERROR;
}

// Must not be called from the callback, since it joins the thread the callback runs on. The handle
// is gone after success.
MMRESULT waveOutClose(HWAVEOUT d) {
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  pthread_mutex_lock(&d->lock);
  bool busy = d->queued > 0;
  pthread_mutex_unlock(&d->lock);
  if (busy) return WAVERR_STILLPLAYING;
  sound_device::close();  // no pull runs after this
  pthread_mutex_lock(&d->lock);
  post(d, WOM_CLOSE, nullptr);
  d->closing = true;
  pthread_cond_broadcast(&d->changed);
  pthread_mutex_unlock(&d->lock);
  pthread_join(d->messenger, nullptr);  // every message is delivered first
  suite::destroy(d);
  return MMSYSERR_NOERROR;
}

void wait_for_messages(HWAVEOUT d) {
  if (d == nullptr) return;
  pthread_mutex_lock(&d->lock);
  // Fixed on entry, so later messages do not prolong the wait. Called from the callback, this
  // would wait for its own message.
  uint64_t target = d->posted;
  while (d->delivered < target) pthread_cond_wait(&d->changed, &d->lock);
  pthread_mutex_unlock(&d->lock);
}

}  // namespace waveout
