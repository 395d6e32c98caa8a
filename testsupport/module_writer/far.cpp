/*
 * Writes the headers, then a table of 256 pattern sizes, and only after it the pattern blocks,
 * which are held back until the table is complete. Samples follow behind a bit map that tells
 * which of them exist. Absent patterns and samples keep their number but take no room of their
 * own.
 */
#include "module_writer/far.h"

#include "byte_writer.h"

namespace far_writer {

using testsupport::put_le16;
using testsupport::put_le32;

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b = {'F', 'A', 'R', 0xFE};
  for (size_t i = 0; i < 40; ++i) b.push_back(i < m.title.size() ? static_cast<uint8_t>(m.title[i]) : 0);
  b.insert(b.end(), {0x0D, 0x0A, 0x1A});
  // 869 is the 98-byte first header, 256 orders, three single bytes and 256 two-byte pattern
  // sizes; a text of 10 bytes makes it 879.
  put_le16(b, m.header_length.value_or(static_cast<uint16_t>(869 + m.text.size())));
  b.insert(b.end(), 26, 0);
  b.push_back(m.speed);
  for (size_t c = 0; c < 16; ++c) b.push_back(m.panning[c]);
  b.insert(b.end(), 4, 0);
  put_le16(b, static_cast<uint32_t>(m.text.size()));
  b.insert(b.end(), m.text.begin(), m.text.end());
  for (size_t i = 0; i < 256; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0xFF);
  b.push_back(0);
  b.push_back(m.song_length.value_or(static_cast<uint8_t>(m.orders.size())));
  b.push_back(0);
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t p = 0; p < 256; ++p) {
    std::vector<uint8_t> block;
    if (p < m.patterns.size() && m.patterns[p]) {
      const pattern &pat = *m.patterns[p];
      block.assign(2 + size_t{pat.rows} * 64, 0);
      block[0] = pat.break_row.value_or(pat.rows);
      for (const cell &c : pat.cells) {
        // Past the two leading bytes, row 1, channel 2 is cell 18, at 2 + 18 x 4 = 74.
        size_t at = 2 + static_cast<size_t>(c.row * 16 + c.channel) * 4;
        block[at] = c.note, block[at + 1] = c.instrument, block[at + 2] = c.volume, block[at + 3] = c.effect;
      }
      // A stated size changes only this table entry; the block keeps its real length.
      put_le16(b, pat.stated_size.value_or(static_cast<uint16_t>(block.size())));
    } else {
      put_le16(b, 0);
    }
    blocks.push_back(block);
  }
  for (const auto &block : blocks) b.insert(b.end(), block.begin(), block.end());
  uint8_t map[8] = {};
  for (size_t s = 0; s < m.samples.size(); ++s)
    if (m.samples[s]) map[s / 8] = static_cast<uint8_t>(map[s / 8] | 1 << (s % 8));
  b.insert(b.end(), map, map + 8);
  for (const auto &s : m.samples) {
    if (!s) continue;
    for (size_t i = 0; i < 32; ++i) b.push_back(i < s->name.size() ? static_cast<uint8_t>(s->name[i]) : 0);
    put_le32(b, static_cast<uint32_t>(s->data.size()));
    b.push_back(0);
    b.push_back(s->volume);
    put_le32(b, s->loop_start);
    put_le32(b, s->loop_end);
    b.push_back(s->type);
    b.push_back(s->loop_mode);
    b.insert(b.end(), s->data.begin(), s->data.end());
  }
  return b;
}

}  // namespace far_writer
