// Layout of an Ogg page header, shared by the synchroniser and the logical streams.
#pragma once

#include <cstdint>

#include "corvel.h"

namespace corvel {

constexpr int kHeaderBase = 27;  // fixed part, before the lacing values
constexpr int kMaxSegments = 255;
constexpr int kSegmentsAt = 26;
constexpr int kChecksumAt = 22;
constexpr int kChecksumLen = 4;
constexpr unsigned char kCapture[4] = {'O', 'g', 'g', 'S'};
constexpr unsigned char kFlagContinued = 0x01;
constexpr unsigned char kFlagFirst = 0x02;
constexpr unsigned char kFlagLast = 0x04;

// The CRC of a page as if its checksum field were zero, without touching the page.
uint32_t page_checksum(const unsigned char *header, int32_t header_len, const unsigned char *body, int32_t body_len);

inline uint32_t load_le32(const unsigned char *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store_le32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace corvel
