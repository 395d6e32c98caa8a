/*
 * Builds sample headers, sample data and packed patterns in separate buffers first, because the
 * file header stores absolute positions that depend on their sizes. The header is then written and
 * the parts are appended in the same order in which the positions were added up. Changing that
 * order means changing both places.
 */
#include "module_writer/gdm.h"

#include <algorithm>

#include "byte_writer.h"

namespace gdm_writer {

using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;

std::vector<uint8_t> pattern_bytes(const std::vector<cell> &cells) {
  // At least 64 rows are written, and more when a cell lies beyond row 63.
  int last_row = 63;
  for (const cell &c : cells) last_row = std::max(last_row, c.row);
  std::vector<uint8_t> packed;
  for (int row = 0; row <= last_row; ++row) {
    for (const cell &c : cells) {
      if (c.row != row) continue;
      // Channel 3 with a note and an effect gives 0x63. The channel has the low five bits, so it
      // must stay below 32.
      packed.push_back(static_cast<uint8_t>(c.channel | (c.note ? 0x20 : 0) | (c.effects.empty() ? 0 : 0x40)));
      if (c.note) packed.push_back(*c.note), packed.push_back(c.sample.value_or(0));
      for (size_t i = 0; i < c.effects.size(); ++i) {
        const effect &e = c.effects[i];
        // Bit 5 says that another effect follows, so it is clear on the last one. Slot 1, number
        // 10 with a successor is 0x40 + 0x20 + 0x0A = 0x6A.
        packed.push_back(static_cast<uint8_t>(e.slot << 6 | (i + 1 < c.effects.size() ? 0x20 : 0) | e.number));
        packed.push_back(e.parameter);
      }
    }
    packed.push_back(0);
  }
  std::vector<uint8_t> b;
  // The length includes its own two bytes: an empty pattern is 64 row ends, stored as 66.
  put_le16(b, static_cast<uint32_t>(packed.size() + 2));
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> orders = m.orders;
  std::vector<uint8_t> headers, data, patterns;
  for (const sample &s : m.samples) {
    put_text(headers, s.name, 32);
    headers.insert(headers.end(), 13, 0);
    put_le32(headers, static_cast<uint32_t>(s.data.size()));
    put_le32(headers, s.loop_start);
    put_le32(headers, s.loop_end);
    headers.push_back(s.flags);
    put_le16(headers, s.rate);
    headers.push_back(s.volume);
    headers.push_back(s.panning);
    data.insert(data.end(), s.data.begin(), s.data.end());
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    std::vector<uint8_t> one = pattern_bytes(m.patterns[p]);
    if (p == 0 && m.first_pattern_length)
      one[0] = static_cast<uint8_t>(*m.first_pattern_length),
      one[1] = static_cast<uint8_t>(*m.first_pattern_length >> 8);
    patterns.insert(patterns.end(), one.begin(), one.end());
  }
  // With one order, two samples and one empty pattern, the headers start at 158, the patterns at
  // 158 + 2 x 62 = 282 and the data at 282 + 66 = 348.
  const uint32_t orders_at = header_size, headers_at = orders_at + static_cast<uint32_t>(orders.size());
  const uint32_t patterns_at = headers_at + static_cast<uint32_t>(headers.size());
  const uint32_t data_at = patterns_at + static_cast<uint32_t>(patterns.size());

  std::vector<uint8_t> b = {'G', 'D', 'M', 0xFE};
  put_text(b, m.title, 32);
  b.insert(b.end(), 35, 0);
  put_text(b, "GMFS", 4);
  b.push_back(m.major);
  b.push_back(m.minor);
  b.insert(b.end(), 4, 0);
  // Panning must hold at least 32 entries.
  b.insert(b.end(), m.panning.begin(), m.panning.begin() + 32);
  b.push_back(m.master_volume);
  b.push_back(m.speed);
  b.push_back(m.tempo);
  put_le16(b, 0);
  put_le32(b, orders_at);
  // Stores the last index, not the count, so one order gives 0 and an empty list wraps to 255.
  b.push_back(m.last_order.value_or(static_cast<uint8_t>(orders.size() - 1)));
  put_le32(b, patterns_at);
  b.push_back(static_cast<uint8_t>(m.patterns.size() - 1));
  put_le32(b, m.sample_headers_at.value_or(headers_at));
  put_le32(b, data_at);
  b.push_back(static_cast<uint8_t>(m.samples.size() - 1));
  b.insert(b.end(), 20, 0);
  b.insert(b.end(), orders.begin(), orders.end());
  b.insert(b.end(), headers.begin(), headers.end());
  b.insert(b.end(), patterns.begin(), patterns.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace gdm_writer
