/*
 * Writes the fixed-size parts first and the sample data last, when its positions are known. Each
 * sample's paragraph number is then patched back into the header already written for it.
 */
#include "module_writer/stm.h"

#include <cstring>

namespace stm_writer {

// The volume is split: its low three bits share a byte with the instrument, the next three sit
// above the command, which must therefore stay below 16. Volume 45 gives 5 and 5 << 4 = 0x50. No
// volume gives 0x80, which 0..63 cannot produce.
cell make(uint8_t note, uint8_t instrument, int volume, uint8_t command, uint8_t data) {
  cell c;
  c.b[0] = note;
  c.b[1] = static_cast<uint8_t>(instrument << 3 | (volume >= 0 ? volume & 7 : 0));
  c.b[2] = static_cast<uint8_t>((volume >= 0 ? (volume >> 3 & 7) << 4 : 0x80) | command);
  c.b[3] = data;
  return c;
}

std::vector<cell> empty_pattern() { return std::vector<cell>(256); }

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b(48, 0);
  // Indexes the vector afresh on each call, so it stays valid after the vector grows.
  auto u16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (size_t i = 0; i < 20 && i < m.title.size(); ++i) b[i] = static_cast<uint8_t>(m.title[i]);
  for (size_t i = 0; i < 8 && i < m.signature.size(); ++i) b[20 + i] = static_cast<uint8_t>(m.signature[i]);
  b[28] = 0x1A;
  b[29] = m.file_type;
  b[30] = 2;
  b[31] = 21;
  b[32] = m.tempo;
  b[33] = static_cast<uint8_t>(m.pattern_count >= 0 ? m.pattern_count : static_cast<int>(m.patterns.size()));
  b[34] = m.global_volume;
  for (size_t i = 0; i < 31; ++i) {
    sample s = i < m.samples.size() ? m.samples[i] : sample{};
    size_t at = b.size();
    b.resize(at + 32, 0);
    for (size_t k = 0; k < 12 && k < s.name.size(); ++k) b[at + k] = static_cast<uint8_t>(s.name[k]);
    u16(at + 16, s.stated_length >= 0 ? static_cast<uint32_t>(s.stated_length) : static_cast<uint32_t>(s.data.size()));
    u16(at + 18, s.loop_start);
    u16(at + 20, s.loop_end);
    b[at + 22] = s.volume;
    u16(at + 24, s.rate);
  }
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 99);
  for (const auto &p : m.patterns)
    for (size_t n = 0; n < 256; ++n) {
      cell c = n < p.size() ? p[n] : cell{};
      b.insert(b.end(), c.b, c.b + 4);
    }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    b.resize((b.size() + 15) & ~size_t{15}, 0);
    // With no patterns the first data starts at 48 + 992 + 128 = 1168, paragraph 73.
    if (i < 31) u16(48 + 32 * i + 14, static_cast<uint32_t>(b.size() / 16));  // the data's paragraph
    for (int8_t v : m.samples[i].data) b.push_back(static_cast<uint8_t>(v));
  }
  // Bytes 60 to 63 include the paragraph stored at 62, so this has to follow the loop that writes
  // it.
  if (m.scrm) std::memcpy(b.data() + 60, "SCRM", 4);  // over the first sample's paragraph
  return b;
}

}  // namespace stm_writer
