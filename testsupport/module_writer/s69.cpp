/*
 * Builds the file by appending to one vector from front to back, so no offset is stored or patched
 * later. With the two-byte default marker the part before the samples is 2 + 108 + 3 + 384 = 497
 * bytes. Sample data follows the patterns in the same order as the headers, which is how a reader
 * finds it.
 */
#include "module_writer/s69.h"

#include "byte_writer.h"

namespace s69_writer {

// The instrument straddles two bytes and nothing is masked, so values must stay in range. Note 12,
// instrument 18, volume 15 give 12 << 2 | 1 = 0x31 and 2 << 4 | 15 = 0x2F.
cell note(int row, int channel, int note, int instrument, int volume, uint8_t command) {
  return {row, channel, static_cast<uint8_t>(note << 2 | instrument >> 4),
          static_cast<uint8_t>((instrument & 0xF) << 4 | volume), command};
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b(m.marker.begin(), m.marker.end());
  for (const std::string &line : m.lines)
    for (size_t i = 0; i < 36; ++i) b.push_back(i < line.size() ? static_cast<uint8_t>(line[i]) : ' ');
  b.push_back(static_cast<uint8_t>(m.stated_samples >= 0 ? m.stated_samples : static_cast<int>(m.samples.size())));
  b.push_back(static_cast<uint8_t>(m.stated_patterns >= 0 ? m.stated_patterns : static_cast<int>(m.patterns.size())));
  b.push_back(m.loop_order);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0xFF);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.patterns.size() ? m.patterns[i].speed : 6);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.patterns.size() ? m.patterns[i].break_row : 63);
  for (const sample &s : m.samples) {
    for (size_t i = 0; i < 13; ++i) b.push_back(i < s.name.size() ? static_cast<uint8_t>(s.name[i]) : 0);
    testsupport::put_le32(b, static_cast<uint32_t>(s.stated_length.value_or(static_cast<int32_t>(s.data.size()))));
    testsupport::put_le32(b, static_cast<uint32_t>(s.loop_start));
    testsupport::put_le32(b, static_cast<uint32_t>(s.loop_end));
  }
  for (const pattern &p : m.patterns) {
    std::vector<uint8_t> cells(64 * 8 * 3);
    // Untouched cells hold FF 00 FF, the same bytes as a default cell.
    for (size_t i = 0; i < cells.size(); i += 3) cells[i] = 0xFF, cells[i + 1] = 0, cells[i + 2] = 0xFF;
    for (const cell &c : p.cells) {
      // Row 2, channel 3 lands at (16 + 3) * 3 = 57; a later cell for the same place replaces an
      // earlier one.
      size_t at = static_cast<size_t>(c.row * 8 + c.channel) * 3;
      cells[at] = c.b0, cells[at + 1] = c.b1, cells[at + 2] = c.b2;
    }
    b.insert(b.end(), cells.begin(), cells.end());
  }
  for (const sample &s : m.samples) b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

}  // namespace s69_writer
