// Elementary stream queues with markers and reference-counted packets.
#include "mpeg_stream.h"

#include <cstring>

#include "mp_memory.h"
#include "mpeg_system.h"

namespace {

// Below this many queued bytes the reader asks for one more fill step ahead of need.
constexpr uint32_t kQueueAhead = 262144;
// Consumed packets kept for reuse, up to this many bytes: fill steps come in bursts as long as the queue
// ahead of the reader (a quarter of a megabyte), and each packet of a burst takes a spare.
constexpr uint32_t kSpareBytes = 1 << 20;

class Hold {
 public:
  explicit Hold(SDL_mutex *m) noexcept : m_(m) { SDL_mutexP(m_); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
  ~Hold() { SDL_mutexV(m_); }

 private:
  SDL_mutex *m_;
};

}  // namespace

MPEGstream::MPEGstream(MPEGsystem *system, uint8_t id) noexcept : stream_id(id), demux(system) {
  current = mp_new<MPEGlist>();
  lock = SDL_CreateMutex();
  switched_on = SDL_CreateSemaphore(0);
}

MPEGstream::~MPEGstream() {
  clear_list();
  while (spare != nullptr) {
    MPEGlist *next = spare->next;
    spare->next = nullptr;
    mp_delete(spare);
    spare = next;
  }
  if (switched_on != nullptr) SDL_DestroySemaphore(switched_on);
  if (lock != nullptr) SDL_DestroyMutex(lock);
}

// A spare node that holds `size` bytes, or null. Called with `lock` held.
MPEGlist *MPEGstream::recycled(uint32_t size) noexcept {
  for (MPEGlist **at = &spare; *at != nullptr; at = &(*at)->next)
    if ((*at)->capacity >= size) {
      MPEGlist *node = *at;
      *at = node->next;
      spare_bytes -= node->capacity;
      node->next = nullptr;
      node->size = size;
      node->lock_count = 0;
      node->stamp = -1.0;
      return node;
    }
  return nullptr;
}

void MPEGstream::recycle(MPEGlist *node) noexcept {
  node->Unlink();
  if (spare_bytes + node->capacity > kSpareBytes || node->capacity == 0) {
    mp_delete(node);
    return;
  }
  node->next = spare;
  spare = node;
  spare_bytes += node->capacity;
}

void MPEGstream::clear_list() noexcept {
  if (current == nullptr) return;
  MPEGlist *first = current;
  while (first->prev != nullptr) first = first->prev;
  while (first != nullptr) {
    MPEGlist *next = first->next;
    mp_delete(first);
    first = next;
  }
  current = nullptr;
}

void MPEGstream::enable(bool on) noexcept {
  accepting = on;
  if (on) wake_reader();
}

void MPEGstream::wake_reader() noexcept {
  if (SDL_SemValue(switched_on) == 0) SDL_SemPost(switched_on);
}

// Called with `lock` held, when everything queued has been read. No packet comes to a stream switched off,
// nor its end mark: asking the demultiplexer would run it through the data again and again. False when the
// reader is to end instead.
bool MPEGstream::wait_until_switched_on() noexcept {
  while (!accepting) {
    if (reader_stop == nullptr || *reader_stop) return false;
    SDL_mutexV(lock);
    SDL_SemWait(switched_on);
    SDL_mutexP(lock);
  }
  return true;
}

bool MPEGstream::next_system_buffer() noexcept {
  while (current->next == nullptr) {
    if (!wait_until_switched_on()) return false;
    SDL_mutexV(lock);
    // The requests made ahead of need are enough when there are some: one more each time the queue runs
    // dry would make it, and the packets in use, grow by one every time.
    if (!demux->Pending()) demux->RequestBuffer();
    const bool ok = demux->Wait();
    SDL_mutexP(lock);
    if (!ok) return false;
  }
  if (current->size > 0 || pass_empty) {
    pass_empty = false;
    current = current->next;
    queued_bytes -= current->size;
  }
  return true;
}

bool MPEGstream::next_packet(bool, bool restamp) noexcept {
  SDL_mutexP(lock);
  current->Unlock();
  if (!next_system_buffer() || current->size == 0) {
    SDL_mutexV(lock);
    return false;
  }
  current->Lock();
  if (queued_bytes < kQueueAhead) demux->RequestBuffer();
  cursor = current->data;
  cursor_end = current->data + current->size;
  if (restamp) {
    stamp_time = current->stamp;
    stamp_position = position;
  }
  SDL_mutexV(lock);
  return true;
}

// The player's thread asks these while the decoding thread moves `current` on: both read under the lock
// (recursive, so the decoding side may already hold it).
bool MPEGstream::eof() const noexcept {
  SDL_mutexP(lock);
  const bool at_end = current->size == 0 && !pass_empty;
  SDL_mutexV(lock);
  return at_end;
}

double MPEGstream::time() const noexcept {
  SDL_mutexP(lock);
  const double stamp = current->stamp;
  SDL_mutexV(lock);
  return stamp;
}

int MPEGstream::copy_byte() noexcept {
  if (cursor == cursor_end && !next_packet(true, true)) return -1;
  ++position;
  return *cursor++;
}

int MPEGstream::copy_data(uint8_t *area, int size, bool stop_at_word) noexcept {
  if (size <= 0 || eof()) return 0;
  int copied = 0;
  bool took_stamp = false;
  for (;;) {
    if (cursor == cursor_end) {
      if (!next_packet(true, stamp_time == -1.0 || !took_stamp)) return copied;
      took_stamp = true;
    }
    SDL_mutexP(lock);
    int n = int(cursor_end - cursor);
    if (n > size) n = size;
    if (n > 0) std::memcpy(area, cursor, size_t(n));
    cursor += n;
    position += n;
    copied += n;
    size -= n;
    if (stop_at_word && copied % 4 == 0) {
      SDL_mutexV(lock);
      return copied;
    }
    SDL_mutexV(lock);
    if (size == 0 || eof()) return copied;
    area += n;
  }
}

void MPEGstream::insert_packet(const uint8_t *data, uint32_t size, double when) noexcept {
  if (!accepting) return;
  // The packets consumed since the last insertion become spares first, so that the new one can be one.
  garbage_collect();
  {
    Hold hold(lock);
    MPEGlist *last = current;
    while (last->next != nullptr) last = last->next;
    MPEGlist *node = size != 0 ? recycled(size) : nullptr;
    if (node != nullptr) last->Append(node);
    else node = last->Alloc(size);
    if (node == nullptr) return;  // out of memory: the packet is lost
    queued_bytes += size;
    if (size != 0) std::memcpy(node->data, data, size);
    node->stamp = when;
  }
}

void MPEGstream::garbage_collect() noexcept {
  Hold hold(lock);
  current->Lock();
  MPEGlist *node = current;
  while (node->prev != nullptr) node = node->prev;
  while (node->next != nullptr && node->lock_count == 0) {
    MPEGlist *next = node->next;
    recycle(node);
    node = next;
  }
  current->Unlock();
}

void MPEGstream::reset_stream() noexcept {
  Hold hold(lock);
  MPEGlist *fresh = mp_new<MPEGlist>();
  if (fresh == nullptr) return;  // keep the old list rather than lose the stream
  clear_list();
  current = fresh;
  pass_empty = true;
  cursor = cursor_end = nullptr;
  position = 0;
  queued_bytes = 0;
}

bool MPEGstream::peek(int offset, uint8_t *area, int size) noexcept {
  Hold hold(lock);
  // The packets after the reader's own are not collected, so the walk needs no locks of its own.
  const MPEGlist *node = current;
  const uint8_t *at = cursor, *end = cursor_end;
  while (size > 0) {
    if (at == end) {
      // An end mark the reader stands on is not passed, whatever the demultiplexer queued behind it.
      if (node->size == 0 && !(node == current && pass_empty)) return false;
      while (node->next == nullptr) {
        if (!wait_until_switched_on()) return false;
        SDL_mutexV(lock);
        if (!demux->Pending()) demux->RequestBuffer();
        const bool more = demux->Wait();
        SDL_mutexP(lock);
        if (!more) return false;
      }
      node = node->next;
      at = node->data;
      end = node->data + node->size;
      continue;
    }
    const int k = int(end - at) < (offset > 0 ? offset : size) ? int(end - at) : offset > 0 ? offset : size;
    if (offset > 0) {
      offset -= k;
    } else {
      std::memcpy(area, at, size_t(k));
      area += k;
      size -= k;
    }
    at += k;
  }
  return true;
}

MPEGstream_marker *MPEGstream::new_marker(int offset) noexcept {
  Hold hold(lock);
  if (current->size == 0) return nullptr;
  uint8_t *at = cursor + offset;
  if (at < current->data || at > cursor_end) return nullptr;
  MPEGstream_marker *marker = mp_new<MPEGstream_marker>();
  if (marker == nullptr) return nullptr;
  *marker = {current, at, cursor_end};
  current->Lock();
  return marker;
}

bool MPEGstream::seek_marker(const MPEGstream_marker *marker) noexcept {
  Hold hold(lock);
  if (marker == nullptr) return false;
  if (current->lock_count > 0) {
    current->Unlock();
    marker->packet->Lock();
  }
  current = marker->packet;
  cursor = marker->cursor;
  cursor_end = marker->cursor_end;
  return true;
}

void MPEGstream::delete_marker(MPEGstream_marker *marker) noexcept {
  if (marker == nullptr) return;
  if (marker->packet != nullptr) {
    Hold hold(lock);
    marker->packet->Unlock();
  }
  mp_delete(marker);
}

void MPEGstream::rewind_stream() noexcept { demux->Rewind(); }
