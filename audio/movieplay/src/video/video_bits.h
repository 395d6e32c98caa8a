// The bit reader of the video decoder over the elementary stream: a 64-bit window refilled from a block of
// the stream's bytes. Past the end of the stream it reads zero bits and says so.
#pragma once

#include <stdint.h>

#include "mpeg_stream.h"

class VideoBits {
 public:
  explicit VideoBits(MPEGstream *s) noexcept : stream(s) {}

  void reset() noexcept {
    pos = len = 0;
    window = 0;
    bits = 0;
    missing = 0;
    stream_end = false;
  }
  uint32_t peek32() noexcept {
    if (bits < 32) fill();
    return uint32_t(window >> 32);
  }
  uint32_t peek(int n) noexcept { return peek32() >> (32 - n); }
  void skip(int n) noexcept {
    if (bits < n) fill();
    window <<= n;
    bits -= n;
  }
  uint32_t get(int n) noexcept {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  bool get1() noexcept { return get(1) != 0; }
  void align() noexcept { skip(bits & 7); }
  // Moves to the next start code (0x000001xx) and leaves it unread; false at the end of the stream.
  bool next_start_code() noexcept {
    align();
    while (!exhausted()) {
      if ((peek32() >> 8) == 1) return true;
      skip(8);
    }
    return false;
  }
  // True once a read went past the last byte of the stream.
  bool exhausted() noexcept {
    if (bits < 32) fill();
    return missing > 0 && bits <= missing;
  }

 private:
  void fill() noexcept {
    while (bits <= 56) {
      if (pos == len && !stream_end) {
        len = stream->copy_data(block, int(sizeof block));
        pos = 0;
        if (len <= 0) {
          len = 0;
          stream_end = true;
        }
      }
      uint8_t byte = 0;
      if (pos < len) byte = block[pos++];
      else if (missing < 64) missing += 8;
      window |= uint64_t(byte) << (56 - bits);
      bits += 8;
    }
  }

  MPEGstream *stream;
  uint8_t block[4096];
  int pos = 0, len = 0;
  uint64_t window = 0;
  int bits = 0;  // valid bits at the top of the window
  int missing = 0;  // zero bits of the window that lie past the end of the stream
  bool stream_end = false;
};
