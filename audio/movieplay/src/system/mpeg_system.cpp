// The system stream demultiplexer (MPEG-1 system streams, bare MPEG audio, bare MPEG-1 video).
#include "mpeg_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_header.h"
#include "mp_memory.h"

namespace {

constexpr long kBlockSize = 16384;
constexpr long kRefillBelow = 8192;
constexpr long kReadUnit = 4096;
// The largest packet: a 16-bit length behind a 6-byte start.
constexpr long kLongestPacket = 65535 + 6;

constexpr uint8_t kOwnStream = 0xBB;
constexpr uint8_t kAudioStream = 0xC0;
constexpr uint8_t kVideoStream = 0xE0;

bool start_code(const uint8_t *p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// The 33-bit clock of a pack header or a packet time stamp, in seconds; marker bits are ignored.
double read_time_code(const uint8_t *b) {
  uint64_t t = uint64_t((b[0] >> 3) & 1) << 32 | uint64_t((b[0] >> 1) & 3) << 30 | uint64_t(b[1]) << 22 |
               uint64_t(b[2] >> 1) << 15 | uint64_t(b[3]) << 7 | uint64_t(b[4] >> 1);
  return double(t) / 90000.0;
}

// Zero bytes to step over so that at most the three bytes of a start code's prefix remain.
long skip_zeros(const uint8_t *data, long length) {
  if (length < 4 || data[0] | data[1] | data[2] | data[3]) return 0;
  long z = 4;
  while (z < length && data[z] == 0) ++z;
  const long candidate = (z < length && data[z] == 1) ? z - 2 : z - 3;
  return candidate < length - 4 ? candidate : 0;
}

// Seconds per picture by the picture-rate code; the reserved codes count as 1/30 s.
double picture_duration(int code) {
  static constexpr double kRate[16] = {30, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 15, 30, 30, 30, 30, 30, 30};
  return 1.0 / kRate[code & 15];
}

bool packet_code(const uint8_t *p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == kOwnStream || p[3] >= 0xC0 || p[3] == 0xBE || p[3] == 0xB2);
}

}  // namespace

MPEGsystem::MPEGsystem(SDL_RWops *src) noexcept : source(src) {
  block = static_cast<uint8_t *>(std::malloc(kBlockSize));
  capacity = kBlockSize;
  cursor = block;
  lock = SDL_CreateMutex();
  requests = SDL_CreateSemaphore(0);
  if (block == nullptr || lock == nullptr || requests == nullptr || add_stream(kOwnStream) == nullptr) {
    failed = true;
    SetError("Out of memory");
    return;
  }
  if (!seek_first_header()) {
    failed = true;
    SetError("Could not find the beginning of MPEG data\n");
    return;
  }
  running = true;
  // Until both kinds of stream are known, or either after 20 packets; a stream that holds neither is read
  // through once.
  for (int repetition = 1;; ++repetition) {
    RequestBuffer();
    Wait();
    if (failed || at_end || passes > 0) break;
    const bool video = exist_stream(kVideoStream, 0xF0), audio = exist_stream(kAudioStream, 0xF0);
    if (repetition <= 20 ? video && audio : video || audio) break;
  }
}

MPEGsystem::~MPEGsystem() {
  Stop();
  for (MPEGstream *s : streams)
    if (s != nullptr) mp_delete(s);
  if (requests != nullptr) SDL_DestroySemaphore(requests);
  if (lock != nullptr) SDL_DestroyMutex(lock);
  std::free(block);
}

MPEGstream *MPEGsystem::add_stream(uint8_t id) noexcept {
  MPEGstream *s = mp_new<MPEGstream>(this, id);
  if (s == nullptr) return nullptr;
  if (!s->valid() || !streams.reserve(streams.size() + 2)) {
    mp_delete(s);
    return nullptr;
  }
  // The list stays null-terminated.
  if (!streams.empty()) streams.back() = s;
  else (void)streams.push_back(s);
  (void)streams.push_back(nullptr);
  return s;
}

MPEGstream *MPEGsystem::get_stream(uint8_t id) noexcept {
  for (MPEGstream *s : streams)
    if (s != nullptr && s->stream_id == id) return s;
  return nullptr;
}

bool MPEGsystem::exist_stream(uint8_t id, uint8_t mask) noexcept {
  for (MPEGstream *s : streams)
    if (s != nullptr && ((s->stream_id ^ id) & mask) == 0) return true;
  return false;
}

void MPEGsystem::end_all_streams() noexcept {
  for (MPEGstream *s : streams)
    if (s != nullptr) s->insert_packet(nullptr, 0, -1.0);
}

void MPEGsystem::reset_all_streams() noexcept {
  for (MPEGstream *s : streams)
    if (s != nullptr) s->reset_stream();
}

void MPEGsystem::step(long bytes) noexcept {
  cursor += bytes;
  streams[0]->position += int32_t(bytes);
}

void MPEGsystem::Read() noexcept {
  SDL_mutexP(lock);
  const long left = remaining();
  if (left < 0) failed = true;
  if (left >= kRefillBelow || left < 0) {
    SDL_mutexV(lock);
    return;
  }
  std::memmove(block, cursor, size_t(left));
  block_offset += long(cursor - block);
  long wanted = (capacity - left) / kReadUnit * kReadUnit, got = 0;
  while (got < wanted && !source_done) {
    const int n = SDL_RWread(source, block + left + got, 1, int(wanted - got));
    if (n < 0) read_failed();
    if (n <= 0) {
      source_done = true;
      break;
    }
    got += n;
  }
  filled = int32_t(left + got);
  cursor = block;
  if (filled == 0) at_end = true;
  SDL_mutexV(lock);
}

// A failed read of the source ends the data with an error text (the library writes nothing on standard error).
void MPEGsystem::read_failed() noexcept {
  failed = true;
  char text[300];
  std::snprintf(text, sizeof text, "Read: %s", errno != 0 ? std::strerror(errno) : SDL_GetError());
  SetError(text);
}

// Makes `bytes` bytes from the cursor buffered when the source still has them, growing the block once for
// the longest packet.
bool MPEGsystem::ensure(long bytes) noexcept {
  if (remaining() >= bytes) return true;
  if (bytes > capacity) {
    const long grown = (kLongestPacket + kBlockSize + kReadUnit - 1) / kReadUnit * kReadUnit;
    if (bytes > grown) return false;
    uint8_t *larger = static_cast<uint8_t *>(std::malloc(size_t(grown)));
    if (larger == nullptr) return false;
    const long left = remaining();
    std::memcpy(larger, cursor, size_t(left));
    block_offset += long(cursor - block);
    std::free(block);
    block = larger;
    cursor = block;
    filled = int32_t(left);
    capacity = grown;
  }
  SDL_mutexP(lock);
  const long left = remaining();
  std::memmove(block, cursor, size_t(left));
  block_offset += long(cursor - block);
  cursor = block;
  filled = int32_t(left);
  while (filled < bytes && !source_done) {
    const int n = SDL_RWread(source, block + filled, 1, int(capacity - filled));
    if (n < 0) read_failed();
    if (n <= 0) {
      source_done = true;
      break;
    }
    filled += n;
  }
  SDL_mutexV(lock);
  return remaining() >= bytes;
}

// A packet header at p of which `left` bytes are buffered: its size and the payload length behind it.
bool MPEGsystem::packet_start_at(const uint8_t *p, long left, long *header_size, long *length, double *stamp) noexcept {
  if (left < 7 || !packet_code(p)) return false;
  long n = p[4] << 8 | p[5], i = 6;
  while (i < left && p[i] == 0xFF) ++i, --n;
  if (i >= left) return false;
  if (p[i] & 0x40) {
    i += 2, n -= 2;
    if (i >= left) return false;
  }
  if (p[i] & 0x20) {
    const long stamps = (p[i] & 0x30) == 0x30 ? 10 : 5;
    if (i + stamps > left) return false;
    *stamp = read_time_code(p + i);
    i += stamps, n -= stamps;
  } else if (p[i] == 0x0F || p[i] == 0x80) {
    i += 1, n -= 1;
  } else {
    return false;
  }
  if (n < 0) return false;
  *header_size = i;
  *length = n;
  return true;
}

// Steps over pack headers and tests for a well-formed packet header behind them.
bool MPEGsystem::walk_packets() noexcept {
  const uint8_t *p = cursor;
  long left = remaining();
  bool stepped = false;
  while (left > 4) {
    if (start_code(p, 0xBA) && left > 12) {
      p += 12, left -= 12, stepped = true;
      continue;
    }
    long header = 0, length = 0;
    double stamp = 0;
    return packet_start_at(p, left, &header, &length, &stamp);
  }
  return stepped;
}

bool MPEGsystem::seek_first_header() noexcept {
  resyncing = false;
  Read();
  const bool data_start = block_offset == 0 && cursor == block;
  // A tag in front of a bare audio stream is stepped over whole: it may hold bytes that look like a frame.
  if (data_start) {
    uint32_t tag = id3v2_length(cursor, remaining());
    while (tag > 0 && !failed && !at_end) {
      const long n = remaining() < long(tag) ? remaining() : long(tag);
      step(n);
      tag -= uint32_t(n);
      Read();
    }
  }
  // A bare audio stream the player cannot read is refused at its first header, not searched through to
  // its end for another kind of data.
  if (data_start && !failed && !at_end && remaining() >= 4 && unplayable_audio_start()) return false;
  bool at_start = true;  // of the data, or right behind its tag
  while (!failed && !at_end) {
    MPEGframeheader h;
    if (remaining() >= 4 && parse_frame_header(cursor, h) && (at_start || next_frame_follows(h))) return true;
    if (walk_packets()) return true;
    if (remaining() >= 4 && start_code(cursor, 0xB3)) return true;
    step(1);
    Read();
    at_start = false;
  }
  return false;
}

// A frame header behind other bytes may be a pattern inside data of another kind (the frames of an MPEG 2.5
// stream, say): it counts when the next frame's header follows it, or when the data ends with its frame.
bool MPEGsystem::next_frame_follows(const MPEGframeheader &h) noexcept {
  if (!ensure(h.frame_length + 4)) return remaining() == h.frame_length;
  MPEGframeheader next;
  return parse_frame_header(cursor + h.frame_length, next) && next.version == h.version && next.layer == h.layer &&
         next.sampling_frequency == h.sampling_frequency;
}

// MPEG 2.5 frames (two headers of the same layer and rate in a row, or one frame that is the whole data)
// or a free-format header at the cursor.
bool MPEGsystem::unplayable_audio_start() noexcept {
  const int length = unplayable_frame_length(cursor);
  if (length <= 0) return length < 0;
  if (!ensure(length + 4)) return remaining() == length;
  const uint8_t *next = cursor + length;
  return unplayable_frame_length(next) > 0 && ((next[1] ^ cursor[1]) & 0x1E) == 0 &&
         ((next[2] ^ cursor[2]) & 0x0C) == 0;
}

bool MPEGsystem::seek_next_header() noexcept {
  Read();
  while (!failed && !at_end) {
    MPEGframeheader h;
    const uint8_t id = streams[0]->stream_id;
    if (id == kAudioStream && remaining() >= 4 && parse_frame_header(cursor, h)) return true;
    if (id == kOwnStream && walk_packets()) return true;
    if (id == kVideoStream && remaining() >= 4 && start_code(cursor, 0xB8)) return true;
    step(1);
    Read();
  }
  return false;
}

uint8_t MPEGsystem::FillBuffer() noexcept {
  Read();
  if (failed || at_end) {
    RequestBuffer();
    return 0;
  }
  step(skip_zeros(cursor, remaining()));
  double stamp = clock;
  if (remaining() > 12 && start_code(cursor, 0xBA)) {
    clock = stamp = read_time_code(cursor + 4);
    step(12);
  }
  long header = 0, length = 0;
  if (remaining() > 4 && packet_start_at(cursor, remaining(), &header, &length, &stamp)) {
    const uint8_t id = cursor[3];
    packet_time = stamp;
    step(header);
    return deliver(id, length);
  }
  if (remaining() >= 4 && (start_code(cursor, 0xB9) || start_code(cursor, 0xB7))) {
    uint8_t id = 0;
    for (MPEGstream *s : streams)
      if (s != nullptr && (s->stream_id & 0xF0) == kVideoStream) {
        id = s->stream_id;
        break;
      }
    return deliver(id, 4);
  }
  if (streams.size() > 2) {  // a system stream: damaged data
    step(1);
    seek_next_header();
    RequestBuffer();
    return 0;
  }
  return fill_bare();
}

// The bytes of a bare audio frame of `length` at the cursor. A last frame cut short (encoders leave its
// padding out) is what is left, for the decoder to zero-fill; an ID3v1 tag that ends the data is never part
// of it, also where it starts inside the frame's length.
long MPEGsystem::bare_frame_length(long length) noexcept {
  constexpr long kTagSize = 128;
  if (ensure(length + kTagSize) || !source_done) return length;
  const long left = remaining(), tag = left - kTagSize;
  if (tag >= 4 && tag < length && std::memcmp(cursor + tag, "TAG", 3) == 0) return tag;
  return left < length ? left : length;
}

// One step of a bare audio or video stream: the own stream carries it.
uint8_t MPEGsystem::fill_bare() noexcept {
  MPEGstream *own = streams[0];
  const uint8_t *p = cursor;
  const long left = remaining();
  if (own->stream_id != kVideoStream) {
    MPEGframeheader h;
    // A frame right behind the last one is taken on its header; one found behind skipped bytes only when
    // the next frame's header follows it, so damage that looks like a header never plays.
    if (left >= 4 && parse_frame_header(p, h) && (!resyncing || next_frame_follows(h))) {
      resyncing = false;
      frame_duration = h.frame_length * 8.0 / (h.kbps * 1000.0);
      own->stream_id = kAudioStream;
      packet_time += frame_duration;
      return deliver(kAudioStream, bare_frame_length(h.frame_length));
    }
    if (own->stream_id == kAudioStream) {
      // Between frames: a trailing tag block at the end of the data, or damage, is stepped over to the next
      // frame header and never queued as sound.
      resyncing = true;
      long u = 1;
      while (u + 4 <= left && !parse_frame_header(p + u, h)) ++u;
      step(u + 4 <= left ? u : left);
      RequestBuffer();
      return 0;
    }
  }
  long u = 0;
  for (;;) {
    if (left - u > 12 && start_code(p + u, 0xB3)) {
      frame_duration = picture_duration(p[u + 7]);
      own->stream_id = kVideoStream;
      u += 12;
    } else if (left - u > 8 && start_code(p + u, 0xB8)) {
      u += 8;
    } else if (left - u > 12 && start_code(p + u, 0x00)) {
      packet_time += frame_duration;
      u += 12;
    } else if (left - u >= 4 && p[u] == 0 && p[u + 1] == 0 && p[u + 2] == 1 && p[u + 3] >= 0x01 && p[u + 3] <= 0xAF) {
      u += 4;
    } else {
      break;
    }
  }
  // The payload runs to the next picture-level start code; a start code at the cursor that no rule above
  // took belongs to it, so that every step moves on.
  long end = u > 0 ? u : 1;
  for (; end + 4 <= left; ++end) {
    const uint8_t *q = p + end;
    if (q[0] == 0 && q[1] == 0 && q[2] == 1 && (q[3] <= 0xAF || q[3] == 0xB8 || q[3] == 0xB3)) break;
  }
  if (end + 4 > left) end = left;
  uint8_t id = own->stream_id;
  if (id == kOwnStream) id = 0;
  return deliver(id, end);
}

uint8_t MPEGsystem::deliver(uint8_t id, long length) noexcept {
  if (failed || at_end) {
    RequestBuffer();
    return 0;
  }
  if (clock < skip_target || id == 0) {
    skip_payload(length);
    RequestBuffer();
    return 0;
  }
  if (id == kOwnStream) {
    step(remaining() < 5 ? remaining() : 5);
    while (remaining() > 0 && (*cursor & 0x80)) {
      if (get_stream(*cursor) == nullptr) add_stream(*cursor);
      step(remaining() < 3 ? remaining() : 3);
    }
    if (!exist_stream(kVideoStream, 0xF0) && remaining() > 3 && cursor[3] == 0xB3) add_stream(kVideoStream);
    RequestBuffer();
    return kOwnStream;
  }
  MPEGstream *s = id == streams[0]->stream_id ? streams[0] : get_stream(id);
  if (s == nullptr && ((id & 0xF0) == kAudioStream || (id & 0xF0) == kVideoStream)) s = add_stream(id);
  if (s == nullptr) {
    skip_payload(length);
    RequestBuffer();
    return id;
  }
  if (!ensure(length)) {
    // The data end inside the packet.
    s->insert_packet(nullptr, 0, -1.0);
    failed = true;
    cursor = block + filled;
    return id;
  }
  if (length > 0) s->insert_packet(cursor, uint32_t(length), packet_time);
  cursor += length;
  return id;
}

void MPEGsystem::skip_payload(long length) noexcept {
  while (length > 0) {
    const long n = remaining() < length ? remaining() : length;
    step(n);
    length -= n;
    if (length == 0) break;
    Read();
    if (remaining() <= 0) break;
  }
}

bool MPEGsystem::SystemLoop(MPEGsystem *system) noexcept {
  if (system->failed || system->at_end) {
    system->end_all_streams();
    ++system->passes;
    long ignored = 0;
    if (!system->seek_source(0, RW_SEEK_SET, &ignored)) return false;
    system->filled = 0;
    system->at_end = system->failed = system->source_done = false;
    system->cursor = system->block;
    system->block_offset = 0;
    if (!system->seek_first_header()) {
      system->failed = true;
      system->SetError("Could not find the beginning of MPEG data\n");
    }
    return false;
  }
  if (SDL_SemTryWait(system->requests) != 0) return true;
  system->FillBuffer();
  return true;
}

bool MPEGsystem::Wait() noexcept {
  while (SDL_SemValue(requests) != 0) {
    SDL_mutexP(lock);
    const bool more = SystemLoop(this);
    SDL_mutexV(lock);
    if (!more) break;
  }
  return !failed;
}

// Moves the source; a refused seek on a source that cannot seek records nothing.
bool MPEGsystem::seek_source(long offset, int whence, long *result) noexcept {
  errno = 0;
  const int at = SDL_RWseek(source, int(offset), whence);
  if (at < 0) {
    if (errno != ESPIPE) {
      failed = true;
      SetError(errno != 0 ? std::strerror(errno) : SDL_GetError());
    }
    return false;
  }
  *result = at;
  return true;
}

void MPEGsystem::Start() noexcept {
  if (running) return;
  if (!seek_first_header() && !failed && !at_end) {
    failed = true;
    SetError("Could not find the beginning of MPEG data\n");
  }
  running = true;
}

void MPEGsystem::Stop() noexcept {
  if (!running) return;
  running = false;
  reset_all_streams();
}

bool MPEGsystem::Seek(int position) noexcept {
  Stop();
  SDL_mutexP(lock);
  long at = 0;
  if (!seek_source(position, RW_SEEK_SET, &at)) {
    SDL_mutexV(lock);
    return false;
  }
  filled = 0;
  at_end = failed = source_done = false;
  clock = 0.0;
  cursor = block;
  block_offset = position;
  skip_target = -1.0;
  reset_all_streams();
  streams[0]->position = position;
  SDL_mutexV(lock);
  Start();
  return true;
}

// The fill steps that read the target run on the decoding threads.
void MPEGsystem::Skip(double seconds) noexcept {
  SDL_mutexP(lock);
  skip_target = (skip_target > clock ? skip_target : clock) + seconds;
  SDL_mutexV(lock);
}

uint32_t MPEGsystem::Tell() noexcept {
  uint32_t sum = 0;
  for (MPEGstream *s : streams)
    if (s != nullptr) sum += uint32_t(s->position);
  const uint32_t size = TotalSize();
  return sum > size ? size : sum;
}

uint32_t MPEGsystem::TotalSize() noexcept {
  SDL_mutexP(lock);
  long here = 0, size = 0, back = 0;
  const bool ok = seek_source(0, RW_SEEK_CUR, &here) && seek_source(0, RW_SEEK_END, &size) &&
                  seek_source(here, RW_SEEK_SET, &back);
  SDL_mutexV(lock);
  return ok ? uint32_t(size) : 0;
}

// The first valid frame header of a bare audio stream, behind a leading tag. Called with `lock` held.
bool MPEGsystem::first_audio_header(MPEGframeheader &header) noexcept {
  uint8_t *scratch = static_cast<uint8_t *>(std::malloc(kBlockSize));
  if (scratch == nullptr) return false;
  long offset = 0, at = 0;
  bool found = false;
  for (bool first = true; !found && seek_source(offset, RW_SEEK_SET, &at); first = false) {
    const int n = SDL_RWread(source, scratch, 1, kBlockSize);
    if (n <= 0) break;
    long i = 0;
    if (first) {
      const uint32_t tag = id3v2_length(scratch, n);
      if (tag > 0) {
        offset = tag;
        continue;
      }
    }
    for (; i + 4 <= n; ++i)
      if (parse_frame_header(scratch + i, header)) {
        found = true;
        break;
      }
    if (n < 4) break;
    offset += n - 3;
  }
  std::free(scratch);
  return found;
}

double MPEGsystem::TotalTime() noexcept {
  SDL_mutexP(lock);
  long here = 0, back = 0;
  double result = 0.0;
  if (!seek_source(0, RW_SEEK_CUR, &here)) {
    SDL_mutexV(lock);
    return 0.0;
  }
  const uint8_t id = streams[0]->stream_id;
  if (id == kAudioStream) {
    MPEGframeheader h;
    if (first_audio_header(h)) result = TotalSize() * 8.0 / (h.kbps * 1000.0);
  } else if (id == kOwnStream || id == kVideoStream) {
    const long size = TotalSize();
    uint8_t *scratch = static_cast<uint8_t *>(std::malloc(kBlockSize));
    for (long k = 1; scratch != nullptr; ++k) {
      long start = size - kBlockSize * k, at = 0;
      const bool last = start <= 0;
      if (last) start = 0;
      if (!seek_source(start, RW_SEEK_SET, &at)) break;
      const int n = SDL_RWread(source, scratch, 1, kBlockSize);
      if (n <= 0) break;
      bool found = false;
      for (long i = n - 4; i >= 0; --i) {
        if (id == kOwnStream && start_code(scratch + i, 0xBA)) {
          if (n - i >= 13) result = read_time_code(scratch + i + 4);
          found = true;
        } else if (id == kVideoStream && start_code(scratch + i, 0xB8)) {
          if (n - i >= 9) {
            const uint8_t *g = scratch + i;
            const int hours = (g[4] >> 2) & 31, minutes = (g[4] & 3) << 4 | g[5] >> 4,
                      seconds = (g[5] & 7) << 3 | g[6] >> 5;
            result = hours * 3600.0 + minutes * 60.0 + seconds;
          }
          found = true;
        }
        if (found) break;
      }
      if (found || last) break;
    }
    std::free(scratch);
  }
  seek_source(here, RW_SEEK_SET, &back);
  SDL_mutexV(lock);
  return result;
}

double MPEGsystem::TimeElapsedAudio(int byte_position) noexcept {
  if (byte_position < 0) return -1.0;
  if (streams[0]->stream_id != kAudioStream) return -1.0;
  SDL_mutexP(lock);
  long here = 0, back = 0;
  double result = 0.0;
  if (seek_source(0, RW_SEEK_CUR, &here)) {
    MPEGframeheader h;
    if (first_audio_header(h)) {
      const double bytes = byte_position == 0 ? double(TotalSize()) : double(byte_position);
      result = bytes * 8.0 / (h.kbps * 1000.0);
    }
    seek_source(here, RW_SEEK_SET, &back);
  }
  SDL_mutexV(lock);
  return result;
}
