// The packet queue of one elementary stream: the demultiplexer appends packets, one decoder reads their
// payloads as one byte stream. A reader that runs dry runs the demultiplexer's fill steps on its own thread.
#pragma once

#include <SDL.h>
#include <stdint.h>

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
  bool valid() const noexcept { return lock != nullptr && current != nullptr; }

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

  // Demultiplexer side.
  void insert_packet(const uint8_t *data, uint32_t size, double when) noexcept;
  void reset_stream() noexcept;
  void garbage_collect() noexcept;
  void enable(bool on) noexcept { accepting = on; }

  int32_t position = 0;  // bytes consumed by the reader (on the own stream: bytes stepped over)
  uint8_t stream_id;
  int32_t stamp_position = 0;
  double stamp_time = -1.0;

 private:
  bool next_system_buffer() noexcept;
  void clear_list() noexcept;
  MPEGlist *recycled(uint32_t size) noexcept;
  void recycle(MPEGlist *node) noexcept;

  uint8_t *cursor = nullptr;
  uint8_t *cursor_end = nullptr;
  uint32_t queued_bytes = 0;
  MPEGsystem *demux;
  MPEGlist *current = nullptr;
  bool pass_empty = true;
  bool accepting = true;
  SDL_mutex *lock = nullptr;
  // Consumed packets kept for reuse, linked through `next`: the steady state allocates nothing.
  MPEGlist *spare = nullptr;
  uint32_t spare_bytes = 0;
};
