/*
 * Builds the whole file front to back in one buffer, taking each count from the size of its list,
 * so no position has to be patched later. A stated length or event count replaces only the number
 * written, and the data itself still goes out in full. The version decides the panning size, the
 * tempo and speed bytes, the row counts of orders and the loop fields.
 */
#include "module_writer/amf.h"

#include <algorithm>

#include "byte_writer.h"

namespace amf_writer {

using testsupport::put_le16;
using testsupport::put_le32;

size_t header_size(uint8_t version) { return 41 + (version >= 13 ? 34 : 16); }

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b = {'A', 'M', 'F', m.version};
  for (size_t i = 0; i < 32; ++i) b.push_back(i < m.title.size() ? static_cast<uint8_t>(m.title[i]) : 0);
  b.push_back(static_cast<uint8_t>(m.samples.size()));
  b.push_back(static_cast<uint8_t>(m.orders.size()));
  put_le16(b, static_cast<uint32_t>(m.remap.size()));
  b.push_back(m.channels);
  size_t panning = m.version >= 13 ? 32 : 16;
  // Entries are read unchecked, so panning must hold at least 32 values from version 13 and 16
  // before it.
  for (size_t i = 0; i < panning; ++i) b.push_back(static_cast<uint8_t>(m.panning[i]));
  if (m.version >= 13) b.push_back(m.tempo), b.push_back(m.speed);
  for (const order &o : m.orders) {
    if (m.version == 14) put_le16(b, o.rows);
    // Missing tracks become 0 and surplus ones are dropped, keeping each order at exactly two
    // bytes a channel.
    for (size_t c = 0; c < m.channels; ++c) put_le16(b, c < o.tracks.size() ? o.tracks[c] : 0);
  }
  for (const sample &s : m.samples) {
    b.push_back(s.type);
    for (size_t i = 0; i < 32; ++i) b.push_back(i < s.name.size() ? static_cast<uint8_t>(s.name[i]) : 0);
    for (size_t i = 0; i < 13; ++i) b.push_back(i < s.file_name.size() ? static_cast<uint8_t>(s.file_name[i]) : 0);
    put_le32(b, s.number);
    put_le32(b, s.stated_length.value_or(static_cast<uint32_t>(s.data.size())));
    put_le16(b, s.rate);
    b.push_back(s.volume);
    if (m.version == 10) {
      put_le16(b, s.loop_start);
    } else {
      put_le32(b, s.loop_start);
      put_le32(b, s.loop_end);
    }
  }
  for (uint16_t r : m.remap) put_le16(b, r);
  for (const body &k : m.bodies) {
    // The count takes 24 bits, low word first: 70000 is stored as 0x1170, then 0x01.
    uint32_t count = k.stated_events.value_or(static_cast<uint32_t>(k.events.size()));
    put_le16(b, count & 0xFFFF);
    b.push_back(static_cast<uint8_t>(count >> 16));
    for (const event &e : k.events) b.push_back(e.row), b.push_back(e.command), b.push_back(e.argument);
  }
  // The data area holds the samples in the order of their data numbers.
  std::vector<const sample *> placed;
  for (const sample &s : m.samples)
    if (s.type != 0) placed.push_back(&s);
  // Samples numbered 2 and 1 get their data swapped against their headers; equal numbers keep
  // header order.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const sample *x, const sample *y) { return x->number < y->number; });
  for (const sample *s : placed) b.insert(b.end(), s->data.begin(), s->data.end());
  return b;
}

}  // namespace amf_writer
