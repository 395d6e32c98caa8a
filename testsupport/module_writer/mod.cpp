/*
 * Writes a MOD file straight through, each part appended in file order with no offsets to patch.
 * `write` serves any module description, and `nested_loops_song` fills one in and passes it on.
 */
#include "module_writer/mod.h"

#include "byte_writer.h"
#include "module_writer.h"

namespace mod_writer {

using testsupport::put_be16;
using testsupport::put_text;

std::vector<cell> empty_pattern(int channels) { return std::vector<cell>(static_cast<size_t>(64 * channels)); }

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b;
  put_text(b, m.title, 20);
  // Headers beyond the given samples come from a default `sample`, with no name and length 0.
  for (size_t i = 0; i < static_cast<size_t>(m.sample_headers); ++i) {
    sample s = i < m.samples.size() ? m.samples[i] : sample{};
    put_text(b, s.name, 22);
    // Counted in words, so 64 bytes store 32.
    put_be16(b, static_cast<uint32_t>(s.data.size() / 2));
    b.push_back(s.finetune);
    b.push_back(s.volume);
    put_be16(b, s.repeat_start);
    put_be16(b, s.repeat_length);
  }
  b.push_back(m.song_length.value_or(static_cast<uint8_t>(m.orders.size())));
  b.push_back(m.restart);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  if (m.sample_headers == 31) put_text(b, m.signature, 4);
  for (const auto &p : m.patterns) {
    for (const cell &c : p) {
      // The sample number is split over two bytes: sample 17, period 428 and effect 0xC give 0x11,
      // 0xAC, 0x1C.
      b.push_back(static_cast<uint8_t>((c.sample & 0x10) | (c.period >> 8)));
      b.push_back(static_cast<uint8_t>(c.period));
      b.push_back(static_cast<uint8_t>((c.sample & 0x0F) << 4 | c.effect));
      b.push_back(c.parameter);
    }
  }
  for (const sample &s : m.samples) {
    if (s.adpcm) {
      put_text(b, "ADPCM", 5);
      const std::vector<uint8_t> packed = module_writer::mod_adpcm(s.data);
      b.insert(b.end(), packed.begin(), packed.end());
    } else {
      for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
    }
  }
  return b;
}

std::vector<uint8_t> nested_loops_song() {
  module m;
  m.orders.assign(128, 0);
  m.patterns = {empty_pattern(4)};
  auto &p = m.patterns[0];
  for (int c = 0; c < 4; ++c) {
    // Cells are indexed row x 4 + channel. Channel 0 loops over rows 0 to 63 and channel 3 over
    // rows 3 to 60, each inside the one before.
    p[static_cast<size_t>(c * 4 + c)] = {0, 0, 0xE, 0x60};
    p[static_cast<size_t>((63 - c) * 4 + c)] = {0, 0, 0xE, 0x6F};
  }
  // Sets two fields only, to keep the E60 already in this cell.
  p[0].period = 428;
  p[0].sample = 1;
  // Row 0 is free in channels 1 to 3, whose loops start further down.
  p[1] = {0, 0, 0xF, 31};
  p[2] = {0, 0, 0xF, 32};
  p[3] = {0, 0, 0xE, 0xEF};
  sample s;
  s.data.assign(64, 40);
  s.repeat_length = 32;
  m.samples.push_back(s);
  return write(m);
}

}  // namespace mod_writer
