// The decoded-data ring. Each slot is a uint32 length followed by slot_size payload bytes.
#include "mpeg_ring.h"

#include <cstdlib>
#include <cstring>

#include "suite/checked.h"

MPEG_ring::MPEG_ring(uint32_t size, uint32_t count) noexcept : slot_size(size) {
  size_t bytes = 0;
  // Any early return leaves usable at 0, and the reading and writing calls then give up at once.
  if (size == 0 || count == 0 || !suite::block_size(count, size_t(size) + 4, 0, bytes)) return;
  begin = static_cast<uint8_t *>(std::calloc(1, bytes));
  stamps = static_cast<double *>(std::calloc(count, sizeof(double)));
  filled_slots = SDL_CreateSemaphore(0);
  free_slots = SDL_CreateSemaphore(count);
  if (begin == nullptr || stamps == nullptr || filled_slots == nullptr || free_slots == nullptr) return;
  end = begin + bytes;
  read_slot = write_slot = begin;
  stamp_read = stamp_write = stamps;
  usable = 1;
}

MPEG_ring::~MPEG_ring() {
  ReleaseThreads();
  if (filled_slots != nullptr) SDL_DestroySemaphore(filled_slots);
  if (free_slots != nullptr) SDL_DestroySemaphore(free_slots);
  std::free(begin);
  std::free(stamps);
}

uint8_t *MPEG_ring::NextWriteBuffer() noexcept {
  if (!usable) return nullptr;
  SDL_SemWait(free_slots);
  // The wake may come from ReleaseThreads rather than from a freed slot, so usable is checked
  // again.
  if (!usable) return nullptr;
  return write_slot + 4;
}

void MPEG_ring::WriteDone(uint32_t len, double when) noexcept {
  if (!usable) return;
  if (len > slot_size) len = slot_size;
  std::memcpy(write_slot, &len, 4);
  write_slot += 4 + slot_size;
  // With size 8 and count 3 the slots start at 0, 12 and 24, and 36 equals end.
  if (write_slot == end) write_slot = begin;
  *stamp_write = when;
  if (++stamp_write == stamps + (end - begin) / (4 + slot_size)) stamp_write = stamps;
  // Counted before the post, so a reader woken by it finds read != written and does not take the
  // slot for Finish's wake.
  ++written;
  SDL_SemPost(filled_slots);
}

uint32_t MPEG_ring::NextReadBuffer(uint8_t **data) noexcept {
  *data = nullptr;
  if (!usable || (finished && read == written)) return 0;
  SDL_SemWait(filled_slots);
  if (!usable) return 0;
  if (read == written) {
    // Woken by Finish: keep the wake for the next reader.
    SDL_SemPost(filled_slots);
    return 0;
  }
  uint32_t len;
  std::memcpy(&len, read_slot, 4);
  *data = read_slot + 4;
  return len;
}

double MPEG_ring::ReadTimeStamp() const noexcept { return usable ? *stamp_read : 0.0; }

// Drops the used bytes and offers the same slot again: 10 bytes with 4 used leave 6 at the front.
// The post returns the count NextReadBuffer took, so a read is followed by this or ReadDone, not
// both.
void MPEG_ring::ReadSome(uint32_t used) noexcept {
  if (!usable) return;
  uint32_t len;
  std::memcpy(&len, read_slot, 4);
  if (used > len) used = len;
  std::memmove(read_slot + 4, read_slot + 4 + used, len - used);
  len -= used;
  std::memcpy(read_slot, &len, 4);
  SDL_SemPost(filled_slots);
}

void MPEG_ring::ReadDone() noexcept {
  if (!usable) return;
  read_slot += 4 + slot_size;
  if (read_slot == end) read_slot = begin;
  if (++stamp_read == stamps + (end - begin) / (4 + slot_size)) stamp_read = stamps;
  ++read;
  SDL_SemPost(free_slots);
}

void MPEG_ring::Finish() noexcept {
  finished = true;
  // One post is enough, since a reader that finds nothing left posts it back.
  if (filled_slots != nullptr) SDL_SemPost(filled_slots);
}

void MPEG_ring::ReleaseThreads() noexcept {
  // Cleared before the posts, so that a woken thread sees 0 and leaves.
  usable = 0;
  if (filled_slots != nullptr)
    while (SDL_SemValue(filled_slots) == 0) SDL_SemPost(filled_slots);
  if (free_slots != nullptr)
    while (SDL_SemValue(free_slots) == 0) SDL_SemPost(free_slots);
}
