// The demultiplexer: reads the data source into a block, tells a system stream from bare audio or video,
// cuts it into packets with time stamps and queues each on its elementary stream. It has no thread: fill
// steps run on the thread of the reader that asked, one at a time under `lock`.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include "mpeg_error.h"
#include "mpeg_stream.h"
#include "suite/heap.h"

struct MPEGframeheader;

class MPEGsystem : public MPEGerror {
 public:
  explicit MPEGsystem(SDL_RWops *source) noexcept;
  MPEGsystem(const MPEGsystem &) = delete;
  MPEGsystem &operator=(const MPEGsystem &) = delete;
  virtual ~MPEGsystem();

  virtual void Start() noexcept;
  void Stop() noexcept;
  virtual bool Seek(int position) noexcept;
  bool Rewind() noexcept { return Seek(0); }
  void Skip(double seconds) noexcept;
  virtual uint32_t TotalSize() noexcept;
  virtual double TotalTime() noexcept;
  virtual double TimeElapsedAudio(int byte_position) noexcept;
  uint32_t Tell() noexcept;
  bool Eof() const noexcept { return failed || at_end; }

  MPEGstream **GetStreamList() noexcept { return streams.data(); }
  MPEGstream *get_stream(uint8_t id) noexcept;
  bool exist_stream(uint8_t id, uint8_t mask) noexcept;

  // Fill-step machinery used by the streams.
  void RequestBuffer() noexcept { SDL_SemPost(requests); }
  bool Pending() noexcept { return SDL_SemValue(requests) != 0; }
  bool Wait() noexcept;

 private:
  static bool SystemLoop(MPEGsystem *system) noexcept;
  virtual bool seek_first_header() noexcept;
  virtual bool seek_next_header() noexcept;
  virtual uint8_t FillBuffer() noexcept;
  virtual void Read() noexcept;

  MPEGstream *add_stream(uint8_t id) noexcept;
  void end_all_streams() noexcept;
  void reset_all_streams() noexcept;
  long remaining() const noexcept { return long(filled) - long(cursor - block); }
  void step(long bytes) noexcept;
  bool ensure(long bytes) noexcept;
  void read_failed() noexcept;
  bool packet_start_at(const uint8_t *p, long left, long *header_size, long *length, double *stamp) noexcept;
  bool walk_packets() noexcept;
  bool next_frame_follows(const MPEGframeheader &h) noexcept;
  bool unplayable_audio_start() noexcept;
  bool seek_source(long offset, int whence, long *result) noexcept;
  uint8_t deliver(uint8_t id, long length) noexcept;
  uint8_t fill_bare() noexcept;
  long bare_frame_length(long length) noexcept;
  void skip_payload(long length) noexcept;
  bool first_audio_header(struct MPEGframeheader &header) noexcept;

  SDL_RWops *source;
  bool running = false;
  suite::growable<MPEGstream *> streams;
  uint8_t *block = nullptr;
  long capacity = 0;
  long block_offset = 0;  // source position of block[0]
  uint8_t *cursor = nullptr;
  int32_t filled = 0;
  SDL_sem *requests = nullptr;
  SDL_mutex *lock = nullptr;
  bool at_end = false;
  bool failed = false;
  bool source_done = false;  // the last read got less than it asked for
  double frame_duration = 0.0;
  bool resyncing = false;  // a bare audio stream's damage was stepped over since the last frame
  double packet_time = 0.0;
  double clock = 0.0;
  double skip_target = -1.0;
  int passes = 0;  // times the data were read to their end
};
