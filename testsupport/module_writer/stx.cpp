/*
 * Lays out the header and three tables first, leaving the pattern and sample pointers zero, then
 * appends sample headers, packed patterns and sample data. As each part is placed, its paragraph
 * number is written back into the table or header that refers to it. Byte offsets, not iterators,
 * are kept across these steps because the vector reallocates as it grows.
 */
#include "module_writer/stx.h"

#include "byte_writer.h"

namespace stx_writer {

using testsupport::set_le16;
using testsupport::set_le32;

namespace {

constexpr uint16_t pattern_size = 0x0400;

// Pads to the next paragraph and gives its number.
uint16_t paragraph(std::vector<uint8_t> &b) {
  // A size of 65 becomes 80, paragraph 5; an aligned size stays as it is. The 16-bit result limits
  // positions to below 1 MiB.
  b.resize((b.size() + 15) & ~size_t{15}, 0);
  return static_cast<uint16_t>(b.size() / 16);
}

// Scans the whole list once per row, so entries may come in any row order; those within a row keep
// their list order, and rows outside 0..63 are dropped.
std::vector<uint8_t> pack(const std::vector<entry> &p) {
  std::vector<uint8_t> out;
  for (int row = 0; row < 64; ++row) {
    for (const entry &e : p) {
      if (e.row != row) continue;
      // An instrument without a note still sets the note flag and stores 255 as the note. Channel
      // 2 with note 0x40, instrument 1 and volume 32 packs to 62 40 01 20 in hex. On channel 0 an
      // entry needs at least one part, because a bare 0 is the row's end.
      bool note = e.note >= 0 || e.instrument != 0, volume = e.volume >= 0, command = e.command >= 0;
      out.push_back(static_cast<uint8_t>(e.channel | (note ? 0x20 : 0) | (volume ? 0x40 : 0) | (command ? 0x80 : 0)));
      if (note) {
        out.push_back(static_cast<uint8_t>(e.note >= 0 ? e.note : 255));
        out.push_back(static_cast<uint8_t>(e.instrument));
      }
      if (volume) out.push_back(static_cast<uint8_t>(e.volume));
      if (command) {
        out.push_back(static_cast<uint8_t>(e.command));
        out.push_back(static_cast<uint8_t>(e.data));
      }
    }
    out.push_back(0);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b(64, 0);
  for (size_t i = 0; i < 20 && i < m.title.size(); ++i) b[i] = static_cast<uint8_t>(m.title[i]);
  for (size_t i = 0; i < 8 && i < m.signature.size(); ++i) b[20 + i] = static_cast<uint8_t>(m.signature[i]);
  // The stored counts also size the pointer tables. A count above the vector's size leaves zero
  // pointers at the end; a smaller one drops the remaining items.
  size_t patterns = m.pattern_count >= 0 ? static_cast<size_t>(m.pattern_count) : m.patterns.size();
  size_t samples = m.sample_count >= 0 ? static_cast<size_t>(m.sample_count) : m.samples.size();
  set_le16(b, 28, pattern_size);
  b[42] = 0x10;
  b[43] = m.speed;
  set_le16(b, 48, static_cast<uint32_t>(patterns));
  set_le16(b, 50, static_cast<uint32_t>(samples));
  set_le16(b, 52, static_cast<uint32_t>(m.orders.size()));
  b[60] = 'S';
  b[61] = 'C';
  b[62] = 'R';
  b[63] = 'M';

  uint16_t pattern_table = paragraph(b);
  set_le16(b, 32, pattern_table);
  b.resize(b.size() + 2 * patterns, 0);
  uint16_t sample_table = paragraph(b);
  set_le16(b, 34, sample_table);
  b.resize(b.size() + 2 * samples, 0);
  uint16_t channel_table = paragraph(b);
  set_le16(b, 36, channel_table);
  for (int c = 0; c < 32; ++c) b.push_back(c < 4 ? static_cast<uint8_t>(c) : 0xFF);
  for (uint8_t o : m.orders) b.insert(b.end(), {o, 0, 0, 0, 0});

  std::vector<size_t> headers;
  for (size_t i = 0; i < m.samples.size() && i < samples; ++i) {
    uint16_t at = paragraph(b);
    // Multiplying the paragraph by 16 turns it back into the table's byte offset.
    set_le16(b, sample_table * 16u + 2 * i, at);
    headers.push_back(b.size());
    b.resize(b.size() + 80, 0);
    const sample &s = m.samples[i];
    size_t h = headers.back();
    b[h] = 1;
    set_le32(b, h + 16, s.stated_length != 0 ? s.stated_length : static_cast<uint32_t>(s.data.size()));
    set_le32(b, h + 20, s.loop_start);
    set_le32(b, h + 24, s.loop_end);
    b[h + 28] = s.volume;
    b[h + 31] = s.loop ? 1 : 0;
    set_le32(b, h + 32, s.rate);
    for (size_t k = 0; k < 28 && k < s.name.size(); ++k) b[h + 48 + k] = static_cast<uint8_t>(s.name[k]);
    b[h + 76] = 'S';
    b[h + 77] = 'C';
    b[h + 78] = 'R';
    b[h + 79] = 'S';
  }
  for (size_t p = 0; p < m.patterns.size() && p < patterns; ++p) {
    uint16_t at = paragraph(b);
    set_le16(b, pattern_table * 16u + 2 * p, at);
    auto packed = pack(m.patterns[p]);
    if (m.version_10) {
      b.push_back(static_cast<uint8_t>(pattern_size));
      b.push_back(static_cast<uint8_t>(pattern_size >> 8));
    }
    b.insert(b.end(), packed.begin(), packed.end());
  }
  // Runs over the headers written, so samples dropped by the stored count get no data either.
  for (size_t i = 0; i < headers.size(); ++i) {
    uint32_t at = paragraph(b);
    b[headers[i] + 13] = static_cast<uint8_t>(at >> 16);
    set_le16(b, headers[i] + 14, at & 0xFFFF);
    for (int8_t v : m.samples[i].data) b.push_back(static_cast<uint8_t>(v));
  }
  return b;
}

}  // namespace stx_writer
