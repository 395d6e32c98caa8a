#include "module_writer/mod.h"

#include "module_writer.h"

namespace mod_writer {

std::vector<cell> empty_pattern(int channels) { return std::vector<cell>(static_cast<size_t>(64 * channels)); }

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b;
  auto text = [&](const std::string &s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  };
  auto word = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  text(m.title, 20);
  for (size_t i = 0; i < static_cast<size_t>(m.sample_headers); ++i) {
    sample s = i < m.samples.size() ? m.samples[i] : sample{};
    text(s.name, 22);
    word(static_cast<uint32_t>(s.data.size() / 2));
    b.push_back(s.finetune);
    b.push_back(s.volume);
    word(s.repeat_start);
    word(s.repeat_length);
  }
  b.push_back(m.song_length.value_or(static_cast<uint8_t>(m.orders.size())));
  b.push_back(m.restart);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0);
  if (m.sample_headers == 31) text(m.signature, 4);
  for (const auto &p : m.patterns) {
    for (const cell &c : p) {
      b.push_back(static_cast<uint8_t>((c.sample & 0x10) | (c.period >> 8)));
      b.push_back(static_cast<uint8_t>(c.period));
      b.push_back(static_cast<uint8_t>((c.sample & 0x0F) << 4 | c.effect));
      b.push_back(c.parameter);
    }
  }
  for (const sample &s : m.samples) {
    if (s.adpcm) {
      text("ADPCM", 5);
      const std::vector<uint8_t> packed = module_writer::mod_adpcm(s.data);
      b.insert(b.end(), packed.begin(), packed.end());
    } else {
      for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
    }
  }
  return b;
}

}  // namespace mod_writer
