// The packet queue of one elementary stream: the demultiplexer appends packets, one decoder reads their
// payloads as one byte stream. A reader that runs dry runs the demultiplexer's fill steps on its own thread.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include <atomic>

#include "mpeg_list.h"

class MPEGsystem;

struct MPEGstream_marker {
  MPEGlist *packet;
  uint8_t *cursor;
  uint8_t *cursor_end;
};

class MPEGstream {
 public:
  MPEGstream(MPEGsystem *system, uint8_t id) noexcept;
  MPEGstream(const MPEGstream &) = delete;
  MPEGstream &operator=(const MPEGstream &) = delete;
  ~MPEGstream();
  bool valid() const noexcept { return lock != nullptr && switched_on != nullptr && current != nullptr; }

  // Reader side.
  bool next_packet(bool pull = true, bool restamp = true) noexcept;
  int copy_byte() noexcept;
  int copy_data(uint8_t *area, int size, bool stop_at_word = false) noexcept;
  // Copies `size` bytes lying `offset` bytes past the reader's place without moving it, waiting for the
  // demultiplexer as a read does; false when the stream ends first.
  bool peek(int offset, uint8_t *area, int size) noexcept;
  bool eof() const noexcept;
  double time() const noexcept;
  MPEGstream_marker *new_marker(int offset) noexcept;
  bool seek_marker(const MPEGstream_marker *marker) noexcept;
  void delete_marker(MPEGstream_marker *marker) noexcept;
  void rewind_stream() noexcept;
  // The flag that tells the reader's thread to end. A reader that has read everything queued on a stream
  // switched off waits until it is switched on again or this flag is set (and the reader woken); a reader
  // without one finds the stream ended there.
  void set_reader_stop(const std::atomic<bool> *flag) noexcept { reader_stop = flag; }
  void wake_reader() noexcept;

  // Demultiplexer side.
  void insert_packet(const uint8_t *data, uint32_t size, double when) noexcept;
  void reset_stream() noexcept;
  void garbage_collect() noexcept;
  // A stream switched off drops every packet, the end mark too.
  void enable(bool on) noexcept;

  int32_t position = 0;  // bytes consumed by the reader (on the own stream: bytes stepped over)
  uint8_t stream_id;
  int32_t stamp_position = 0;
  double stamp_time = -1.0;

 private:
  bool next_system_buffer() noexcept;
  bool wait_until_switched_on() noexcept;
  void clear_list() noexcept;
  MPEGlist *recycled(uint32_t size) noexcept;
  void recycle(MPEGlist *node) noexcept;

  uint8_t *cursor = nullptr;
  uint8_t *cursor_end = nullptr;
  uint32_t queued_bytes = 0;
  MPEGsystem *demux;
  MPEGlist *current = nullptr;
  bool pass_empty = true;
  std::atomic<bool> accepting{true};
  const std::atomic<bool> *reader_stop = nullptr;
  SDL_sem *switched_on = nullptr;  // posted when the stream is switched on or its reader is to end
  SDL_mutex *lock = nullptr;
  // Consumed packets kept for reuse, linked through `next`: the steady state allocates nothing.
  MPEGlist *spare = nullptr;
  uint32_t spare_bytes = 0;
};
