// The test-side Ogg page writer; see ogg_page_writer.h. Written from RFC 3533 alone.
#include "ogg_page_writer.h"

#include <array>
#include <utility>

namespace testsupport::ogg {
namespace {

// Cuts packets into Ogg segments and gathers them into pages with header, segment table and
// checksum. packet only queues segments and bytes; pageout writes pages once enough has gathered,
// flush writes whatever waits, and take_pages hands over the finished ones. segments_ and body_
// must stay in step: write_page removes from the front of both exactly what it put in the page.
constexpr size_t kCrcAt = 22;
constexpr size_t kMaxSegments = 255;
constexpr size_t kPageBody = 4096;

// Built once, on first use, for the polynomial 0x04c11db7 with the highest bit first.
const std::array<uint32_t, 256> &crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

void put_le(std::vector<uint8_t> &out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t page_crc(const uint8_t *page, size_t size) {
  const std::array<uint32_t, 256> &table = crc_table();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // The checksum field counts as zero, so the result is the same before and after it is filled
    // in.
    const uint8_t byte = i >= kCrcAt && i < kCrcAt + 4 ? 0 : page[i];
    crc = (crc << 8) ^ table[(crc >> 24) ^ byte];
  }
  return crc;
}

void page_writer::packet(const std::vector<uint8_t> &data, int64_t granule, bool eos) {
  // A packet is its 255-byte segments and one shorter one, which may be empty.
  const size_t full = data.size() / 255;
  // The loop runs once more than the number of full segments, because a segment below 255 is what
  // ends a packet. 510 bytes give 255, 255, 0, and an empty packet gives a single 0.
  for (size_t i = 0; i <= full; ++i) {
    const bool last = i == full;
    const auto size = static_cast<uint8_t>(last ? data.size() % 255 : 255);
    segments_.push_back({size, i == 0, last ? granule : -1});
  }
  body_.insert(body_.end(), data.begin(), data.end());
  ended_ = ended_ || eos;
}

void page_writer::pageout() {
  // The first page goes out without waiting for the size limits, and after the end of the stream
  // everything queued is written.
  while (!segments_.empty() &&
         (ended_ || body_.size() > kPageBody || segments_.size() >= kMaxSegments || sequence_ == 0))
    write_page();
}

void page_writer::flush() {
  while (!segments_.empty()) write_page();
}

std::vector<std::vector<uint8_t>> page_writer::take_pages() { return std::exchange(pages_, {}); }

void page_writer::write_page() {
  const bool first = sequence_ == 0;
  size_t count = 0, bytes = 0;
  int64_t granule = -1;
  // The size is tested before a segment is added, so a page can pass 4096 bytes: with full
  // segments it stops at 17, or 4335 bytes.
  while (count < segments_.size() && count < kMaxSegments && bytes <= kPageBody) {
    const segment &s = segments_[count++];
    bytes += s.size;
    if (s.size < 255) {
      // The page takes the position of the last packet that ends on it; if none does, it stays -1,
      // written as eight 0xFF bytes.
      granule = s.granule;
      if (first) break;  // the first page carries the first packet alone
    }
  }
  const bool last = ended_ && count == segments_.size();

  std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0};
  // Flag 0x01 marks a page that starts inside a packet, 0x02 the first page and 0x04 the last.
  page.push_back(static_cast<uint8_t>((segments_[0].packet_start ? 0 : 0x01) | (first ? 0x02 : 0) | (last ? 0x04 : 0)));
  put_le(page, static_cast<uint64_t>(granule), 8);
  put_le(page, serial_, 4);
  put_le(page, sequence_++, 4);
  put_le(page, 0, 4);  // the CRC, filled in below
  page.push_back(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) page.push_back(segments_[i].size);
  page.insert(page.end(), body_.begin(), body_.begin() + static_cast<long>(bytes));
  const uint32_t crc = page_crc(page.data(), page.size());
  for (int i = 0; i < 4; ++i) page[kCrcAt + i] = static_cast<uint8_t>(crc >> (8 * i));

  segments_.erase(segments_.begin(), segments_.begin() + static_cast<long>(count));
  body_.erase(body_.begin(), body_.begin() + static_cast<long>(bytes));
  pages_.push_back(std::move(page));
}

}  // namespace testsupport::ogg
