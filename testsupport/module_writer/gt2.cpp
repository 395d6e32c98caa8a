#include "module_writer/gt2.h"

namespace gt2_writer {

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b = {'G', 'T', '2', 3};
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  auto text = [&](const std::string &s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  };
  auto tag = [&](const char *t) { b.insert(b.end(), t, t + 4); };
  u32(0);
  text(m.name, 32);
  text("comments and author", 160);
  b.push_back(28);
  b.push_back(12);
  u16(2026);
  text("Graoumf Tracker", 24);
  u16(m.speed);
  u16(m.tempo);
  u16(0x0FFF);
  u16(m.voices);
  for (uint16_t v = 0; v < m.voices; ++v) u16(v % 2 ? 0xC000 : 0x4000);
  tag("TVOL");
  u32(0);
  u16(static_cast<uint32_t>(m.track_volumes.size()));
  for (uint16_t v : m.track_volumes) u16(v);
  tag("XCOM");
  u32(0);
  u32(static_cast<uint32_t>(m.comment.size()));
  text(m.comment, m.comment.size());
  tag("SONG");
  u32(0);
  u16(static_cast<uint32_t>(m.orders.size()));
  u16(0);
  for (uint16_t o : m.orders) u16(o);
  tag("PATS");
  u32(0);
  u16(m.tracks);
  u16(static_cast<uint32_t>(m.patterns));
  for (int p = 0; p < m.patterns; ++p) {
    tag("PATD");
    u32(0);
    u16(static_cast<uint32_t>(p));
    text("pattern", 16);
    u16(0);
    u16(m.lines);
    u16(m.tracks);
    b.resize(b.size() + size_t{m.lines} * m.tracks * 5, 0);
  }
  tag("ORCH");
  u32(0);
  u16(1);
  for (const auto &t : m.bare) tag(t.c_str());
  return b;
}

}  // namespace gt2_writer
