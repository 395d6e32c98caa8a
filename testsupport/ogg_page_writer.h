// The test-side Ogg page writer: frames packets into RFC 3533 pages with its own lacing and CRC, so the
// fixtures the Vorbis and FLAC writers make do not depend on the framing code the tests check. Never part of
// a library.
//
// Pages follow the same plan a conforming encoder uses: the first page holds the first packet alone; later
// pages take segments while the body so far is at most 4096 bytes, up to 255 segments; a page is due once
// more than 4096 body bytes or 255 segments wait, or the stream has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport::ogg {

// The page checksum of RFC 3533: CRC-32 with polynomial 0x04c11db7, from zero, neither reflected nor
// inverted, over the whole page with its CRC field (bytes 22 to 25) taken as zero.
uint32_t page_crc(const uint8_t *page, size_t size);

class page_writer {
 public:
  explicit page_writer(uint32_t serial) : serial_(serial) {}

  // Buffers one packet; `granule` is the position at its end, `eos` marks the stream's last packet.
  void packet(const std::vector<uint8_t> &data, int64_t granule, bool eos = false);
  // Writes the pages that are due.
  void pageout();
  // Writes every buffered segment, so the next packet starts a page.
  void flush();

  // The pages written so far, each header and body together; taking them empties the list.
  std::vector<std::vector<uint8_t>> take_pages();

 private:
  struct segment {
    uint8_t size;
    bool packet_start;
    int64_t granule;  // of the packet this segment ends, or -1
  };
  void write_page();

  uint32_t serial_;
  uint32_t sequence_ = 0;
  bool ended_ = false;
  std::vector<segment> segments_;  // buffered, not yet on a page
  std::vector<uint8_t> body_;  // their bytes
  std::vector<std::vector<uint8_t>> pages_;
};

}  // namespace testsupport::ogg
