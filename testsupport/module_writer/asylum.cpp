/*
 * Writes the fixed tables first, then one full grid per pattern and the raw sample data. Nothing
 * stores a position, so a reader finds each part by the fixed sizes and the counts before it, and
 * every table must be filled to its full length.
 */
#include "module_writer/asylum.h"

#include <cstring>

#include "byte_writer.h"

namespace asylum_writer {

std::vector<uint8_t> write(const module &m) {
  const char *id = "ASYLUM Music Format V1.0";
  std::vector<uint8_t> b(id, id + std::strlen(id));
  b.resize(35, 0);
  b.push_back(static_cast<uint8_t>(m.stated_patterns >= 0 ? m.stated_patterns : static_cast<int>(m.patterns.size())));
  b.push_back(static_cast<uint8_t>(m.orders.size()));
  b.push_back(0);
  for (size_t i = 0; i < 256; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  for (size_t i = 0; i < 64; ++i) {
    // The filler sets volume 0 and an empty name, since the struct's defaults would leave marks in
    // unused headers.
    sample s = i < m.samples.size() ? m.samples[i] : sample{"", 0, 0, {}, 0, 0};
    for (size_t k = 0; k < 22; ++k) b.push_back(k < s.name.size() ? static_cast<uint8_t>(s.name[k]) : 0);
    b.push_back(s.finetune);
    b.push_back(s.volume);
    b.push_back(0);
    testsupport::put_le32(b, static_cast<uint32_t>(s.data.size()));
    testsupport::put_le32(b, s.loop_start);
    testsupport::put_le32(b, s.loop_length);
  }
  for (const auto &p : m.patterns) {
    std::vector<uint8_t> cells(2048, 0);
    for (const cell &c : p) {
      // Row 2, channel 3 lands at (16 + 3) x 4 = 76. Rows must stay below 64 and channels below 8;
      // a later cell at the same place overwrites the earlier one.
      size_t at = static_cast<size_t>(c.row * 8 + c.channel) * 4;
      cells[at] = c.note, cells[at + 1] = c.instrument, cells[at + 2] = c.effect, cells[at + 3] = c.parameter;
    }
    b.insert(b.end(), cells.begin(), cells.end());
  }
  for (size_t i = 0; i < m.samples.size() && i < 31; ++i)
    for (int8_t v : m.samples[i].data) b.push_back(static_cast<uint8_t>(v));
  return b;
}

}  // namespace asylum_writer
