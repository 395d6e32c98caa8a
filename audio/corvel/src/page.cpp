// Page field accessors, the page checksum and packets that own their bytes.
#include "page.h"

#include <cstdlib>
#include <cstring>

#include "crc.h"

namespace corvel {

// Works directly on the header bytes an ogg_page points at. The accessors index without looking at
// header_len, so the caller must know that the fixed part and the lacing values are present.
// page_checksum serves both directions: ogg_page_checksum_set stores its result, and
// ogg_sync_pageseek compares it with the stored field.
uint32_t page_checksum(const unsigned char *header, int32_t header_len, const unsigned char *body, int32_t body_len) {
  static constexpr unsigned char zeros[kChecksumLen] = {};
  uint32_t crc = crc_update(0, header, kChecksumAt);
  crc = crc_update(crc, zeros, kChecksumLen);
  crc = crc_update(crc, header + kChecksumAt + kChecksumLen,
                   static_cast<size_t>(header_len - kChecksumAt - kChecksumLen));
  return crc_update(crc, body, static_cast<size_t>(body_len));
}

}  // namespace corvel

using namespace corvel;

extern "C" {

int ogg_page_version(const ogg_page *og) { return og->header[4]; }

int ogg_page_continued(const ogg_page *og) { return og->header[5] & kFlagContinued; }

int ogg_page_bos(const ogg_page *og) { return og->header[5] & kFlagFirst; }

int ogg_page_eos(const ogg_page *og) { return og->header[5] & kFlagLast; }

int64_t ogg_page_granulepos(const ogg_page *og) {
  uint64_t v = 0;
  // Byte 13 is the most significant, so the loop runs downwards; eight 0xff bytes come out as -1.
  for (int i = 13; i >= 6; --i) v = v << 8 | og->header[i];
  return static_cast<int64_t>(v);
}

int ogg_page_serialno(const ogg_page *og) { return static_cast<int>(load_le32(og->header + 14)); }

int32_t ogg_page_pageno(const ogg_page *og) { return static_cast<int32_t>(load_le32(og->header + 18)); }

int ogg_page_packets(const ogg_page *og) {
  const int segments = og->header[kSegmentsAt];
  int count = 0;
  for (int i = 0; i < segments; ++i)
    if (og->header[kHeaderBase + i] < 255) ++count;
  return count;
}

void ogg_page_checksum_set(ogg_page *og) {
  if (!og) return;
  store_le32(og->header + kChecksumAt, page_checksum(og->header, og->header_len, og->body, og->body_len));
}

void ogg_packet_clear(ogg_packet *op) {
  // The packet must own a heap block. One filled by ogg_stream_packetout points into the stream's
  // body buffer and must not come here.
  std::free(op->packet);
  std::memset(op, 0, sizeof(*op));
}

}  // extern "C"
