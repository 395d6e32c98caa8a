/*
 * Appends everything in file order, with the revision character deciding which optional fields
 * appear. Tracks are written as one flat run of events with no lengths or pointers, so their order
 * and their row totals alone tell a reader where the sample data begins.
 */
#include "module_writer/ult.h"

#include "byte_writer.h"

namespace ult_writer {

using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;

// Expects events sorted by row and fills gaps with empty repeated events. One event at row 4 gives
// a gap of 4, the event, then a gap of 59, which adds up to 64 rows.
std::vector<event> track_with(std::vector<std::pair<int, event>> at) {
  std::vector<event> t;
  int row = 0;
  for (auto &[r, e] : at) {
    if (r > row) t.push_back({static_cast<uint8_t>(r - row)});
    t.push_back(e);
    row = r + e.repeat;
  }
  if (row < 64) t.push_back({static_cast<uint8_t>(64 - row)});
  return t;
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b;
  put_text(b, "MAS_UTrack_V00", 14);
  b.push_back(static_cast<uint8_t>(m.revision));
  put_text(b, m.title, 32);
  b.push_back(m.text_lines_field != 0xFF ? m.text_lines_field : static_cast<uint8_t>(m.text.size()));
  if (m.stores_text.value_or(m.revision >= '2'))
    for (const auto &line : m.text) put_text(b, line, 32);
  b.push_back(static_cast<uint8_t>(m.samples.size()));
  for (const sample &s : m.samples) {
    put_text(b, s.name, 32);
    put_text(b, s.file_name, 12);
    put_le32(b, s.loop_start);
    put_le32(b, s.loop_end);
    put_le32(b, static_cast<uint32_t>(s.size_start));
    // The end counts from size_start, so a start of 100 with 50 bytes of data ends at 150.
    put_le32(b, s.size_end >= 0 ? static_cast<uint32_t>(s.size_end)
                                : static_cast<uint32_t>(s.size_start + static_cast<int>(s.data.size())));
    b.push_back(s.volume);
    b.push_back(s.flags);
    if (m.revision == '4') put_le16(b, s.rate);
    put_le16(b, static_cast<uint16_t>(s.finetune));
  }
  for (size_t i = 0; i < 256; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  // The panning loop below repeats this 8-bit wrap, so its length always agrees with the stored
  // byte: 4 channels store 3 and get 4 entries.
  b.push_back(static_cast<uint8_t>(m.channels - 1));
  b.push_back(static_cast<uint8_t>(m.patterns - 1));
  if (m.revision >= '3')
    for (int c = 0; c < ((m.channels - 1) & 0xFF) + 1; ++c)
      b.push_back(static_cast<size_t>(c) < m.panning.size() ? m.panning[static_cast<size_t>(c)] : 7);
  for (const auto &t : m.tracks)
    for (const event &e : t) {
      // The prefix goes before the five event bytes, making a repeated event seven bytes long.
      if (e.repeat != 1) {
        b.push_back(0xFC);
        b.push_back(e.repeat);
      }
      for (uint8_t v : {e.note, e.sample, e.effects, e.data1, e.data2}) b.push_back(v);
    }
  for (const sample &s : m.samples)
    for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
  return b;
}

}  // namespace ult_writer
