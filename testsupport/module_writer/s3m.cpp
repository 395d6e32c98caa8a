/*
 * Builds an S3M image in which samples and patterns are found through pointers counted in 16-byte
 * units. `write` fills the header, reserves the pointer table, then appends empty sample headers,
 * packed patterns and sample data, with `align` called before each so its offset divides evenly.
 * The sample headers are filled in only in the last loop, when the place of their data is known.
 */
#include "module_writer/s3m.h"

#include <algorithm>

#include "byte_writer.h"

namespace s3m_writer {

using testsupport::set_le16;
using testsupport::set_le32;

namespace {

void align(std::vector<uint8_t> &b) {
  while (b.size() % 16 != 0) b.push_back(0);
}

}  // namespace

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b(96, 0);
  std::copy(m.title.begin(), m.title.begin() + static_cast<long>(std::min<size_t>(m.title.size(), 28)), b.begin());
  b[28] = 0x1A;
  b[29] = 16;
  set_le16(b, 32, static_cast<uint32_t>(m.orders.size()));
  set_le16(b, 34, static_cast<uint32_t>(m.samples.size()));
  set_le16(b, 36, static_cast<uint32_t>(m.patterns.size()));
  set_le16(b, 38, m.flags);
  set_le16(b, 40, m.tracker);
  set_le16(b, 42, 1);
  b[44] = 'S', b[45] = 'C', b[46] = 'R', b[47] = 'M';
  b[48] = m.global_volume;
  b[49] = m.speed;
  b[50] = m.tempo;
  b[51] = 0xB0;
  b[53] = m.panning_table.empty() ? 0 : 252;
  for (size_t c = 0; c < 32; ++c) b[64 + c] = m.channel_settings[c];
  b.insert(b.end(), m.orders.begin(), m.orders.end());
  // Two bytes an item, samples first and then patterns, patched as each is placed.
  size_t pointers_at = b.size();
  b.resize(b.size() + 2 * (m.samples.size() + m.patterns.size()));
  if (!m.panning_table.empty()) b.insert(b.end(), m.panning_table.begin(), m.panning_table.end());
  std::vector<size_t> sample_at;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    align(b);
    // An offset of 0x120 is stored as 0x12.
    set_le16(b, pointers_at + 2 * i, static_cast<uint32_t>(b.size() / 16));
    sample_at.push_back(b.size());
    b.resize(b.size() + 80);
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    align(b);
    set_le16(b, pointers_at + 2 * (m.samples.size() + p), static_cast<uint32_t>(b.size() / 16));
    size_t start = b.size();
    // Holds the place of the packed length, which is set after the last row and counts these two
    // bytes too.
    b.resize(b.size() + 2);
    // Entries may come in any order, as each row searches the whole list; those with a row outside
    // 0 to 63 are never written.
    for (int row = 0; row < 64; ++row) {
      for (const entry &e : m.patterns[p]) {
        if (e.row != row) continue;
        // The low five bits carry the channel and the upper three say which fields follow. Channel
        // 2 with note 0x40 and volume 32 becomes 0x62, 0x40, 0x00, 0x20.
        uint8_t flag = static_cast<uint8_t>(e.channel & 31);
        if (e.note >= 0 || e.instrument != 0) flag |= 0x20;
        if (e.volume >= 0) flag |= 0x40;
        if (e.command != 0) flag |= 0x80;
        b.push_back(flag);
        if (flag & 0x20) {
          // Note and instrument share one flag, so an instrument alone needs 255 in the note's
          // place.
          b.push_back(static_cast<uint8_t>(e.note >= 0 ? e.note : 255));
          b.push_back(static_cast<uint8_t>(e.instrument));
        }
        if (flag & 0x40) b.push_back(static_cast<uint8_t>(e.volume));
        if (flag & 0x80) {
          b.push_back(static_cast<uint8_t>(e.command));
          b.push_back(static_cast<uint8_t>(e.info));
        }
      }
      // A zero byte closes each row, empty ones included.
      b.push_back(0);
    }
    set_le16(b, start, static_cast<uint32_t>(b.size() - start));
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    align(b);
    const sample &s = m.samples[i];
    size_t h = sample_at[i];
    uint32_t para = static_cast<uint32_t>(b.size() / 16);
    b[h] = 1;
    std::copy(s.file_name.begin(), s.file_name.begin() + static_cast<long>(std::min<size_t>(s.file_name.size(), 12)),
              b.begin() + static_cast<long>(h + 1));
    // The data pointer has 24 bits, with its high byte stored ahead of the low word.
    b[h + 13] = static_cast<uint8_t>(para >> 16);
    set_le16(b, h + 14, para);
    // The length counts values, not bytes: 100 16-bit values state 100 and take up 200 bytes.
    const size_t frames = s.sixteen ? s.wide.size() : s.data.size();
    set_le32(b, h + 16, s.stated_length != 0 ? s.stated_length : static_cast<uint32_t>(frames));
    set_le32(b, h + 20, s.loop_start);
    set_le32(b, h + 24, s.loop_end);
    b[h + 28] = s.volume;
    b[h + 31] = static_cast<uint8_t>((s.loop ? 1 : 0) | (s.sixteen ? 4 : 0));
    set_le32(b, h + 32, s.c2_speed);
    std::copy(s.name.begin(), s.name.begin() + static_cast<long>(std::min<size_t>(s.name.size(), 28)),
              b.begin() + static_cast<long>(h + 48));
    if (s.scrs) b[h + 76] = 'S', b[h + 77] = 'C', b[h + 78] = 'R', b[h + 79] = 'S';
    // Both vectors are written, whatever `sixteen` says, so the one not in use must be empty for
    // the length to match.
    for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
    for (int16_t v : s.wide) b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
  }
  return b;
}

}  // namespace s3m_writer
