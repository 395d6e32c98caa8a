// A fixed ring of slots that hands decoded audio from the decoding thread to whoever plays it. Two
// semaphores order the one writer and the one reader; nothing is allocated after construction.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include <atomic>

class MPEG_ring {
 public:
  MPEG_ring(uint32_t size, uint32_t count) noexcept;
  MPEG_ring(const MPEG_ring &) = delete;
  MPEG_ring &operator=(const MPEG_ring &) = delete;
  virtual ~MPEG_ring();

  uint32_t BufferSize() const noexcept { return slot_size; }

  // Writer side.
  uint8_t *NextWriteBuffer() noexcept;
  void WriteDone(uint32_t len, double when) noexcept;

  // Reader side. *data is null when no slot came: the ring was released or its writer finished.
  uint32_t NextReadBuffer(uint8_t **data) noexcept;
  double ReadTimeStamp() const noexcept;
  void ReadSome(uint32_t used) noexcept;
  void ReadDone() noexcept;

  // Makes the ring unusable for good and wakes both sides.
  void ReleaseThreads() noexcept;
  // The writer has ended: a reader waiting, or coming, once the filled slots are read gets 0 at once.
  void Finish() noexcept;

 private:
  uint32_t slot_size;
  uint8_t *begin = nullptr;
  uint8_t *end = nullptr;
  double *stamps = nullptr;
  double *stamp_read = nullptr;
  double *stamp_write = nullptr;
  uint8_t *read_slot = nullptr;
  uint8_t *write_slot = nullptr;
  std::atomic<int> usable{0};
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> written{0};  // slots handed over by WriteDone
  std::atomic<uint32_t> read{0};  // slots given back by ReadDone
  SDL_sem *filled_slots = nullptr;
  SDL_sem *free_slots = nullptr;
};
