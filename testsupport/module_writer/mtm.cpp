/*
 * Writes a MultiTracker file front to back, with no offsets to patch: the counts in the header are
 * what place the later parts. `track_with` makes tracks that the pattern table in `write` refers
 * to by number.
 */
#include "module_writer/mtm.h"

#include <algorithm>

#include "byte_writer.h"

namespace mtm_writer {

using testsupport::put_text;

using testsupport::put_le16;
using testsupport::put_le32;

std::vector<uint8_t> track_with(int row, uint8_t a, uint8_t b, uint8_t c) {
  // 64 rows of three bytes, so `row` must be 0 to 63.
  std::vector<uint8_t> t(192, 0);
  t[static_cast<size_t>(row) * 3] = a;
  t[static_cast<size_t>(row) * 3 + 1] = b;
  t[static_cast<size_t>(row) * 3 + 2] = c;
  return t;
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b = {'M', 'T', 'M', 0x10};
  put_text(b, m.title, 20);
  put_le16(b, static_cast<uint32_t>(m.tracks.size()));
  // Patterns and orders are stored as the last index, 0 for one entry; an empty list would wrap to
  // 255.
  b.push_back(static_cast<uint8_t>(m.patterns.size() - 1));
  b.push_back(static_cast<uint8_t>(m.orders.size() - 1));
  put_le16(b, static_cast<uint32_t>(m.comment.size()));
  b.push_back(static_cast<uint8_t>(m.samples.size()));
  b.push_back(0);
  b.push_back(64);
  b.push_back(m.channels);
  for (size_t i = 0; i < 32; ++i) b.push_back(i < m.pannings.size() ? m.pannings[i] : m.panning);
  for (const auto &s : m.samples) {
    put_text(b, s.name, 22);
    put_le32(b, s.length);
    put_le32(b, s.loop_start);
    put_le32(b, s.loop_end);
    b.push_back(s.finetune);
    b.push_back(s.volume);
    b.push_back(s.attributes);
  }
  // Short lists are filled up to 128 orders with 0.
  for (size_t i = 0; i < std::max<size_t>(128, m.orders.size()); ++i)
    b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  for (const auto &t : m.tracks) b.insert(b.end(), t.begin(), t.end());
  for (const auto &p : m.patterns)
    for (size_t c = 0; c < 32; ++c) put_le16(b, c < p.size() ? p[c] : 0);
  b.insert(b.end(), m.comment.begin(), m.comment.end());
  for (const auto &s : m.samples) {
    if (s.data) {
      b.insert(b.end(), s.data->begin(), s.data->end());
    } else {
      // One wave lasts 32 bytes, half at 0xC0 and half at 0x40, evenly around the unsigned middle
      // 0x80.
      for (uint32_t i = 0; i < s.length; ++i) b.push_back(static_cast<uint8_t>(i % 32 < 16 ? 0xC0 : 0x40));
    }
  }
  return b;
}

}  // namespace mtm_writer
