/*
 * Appends the chunks in a fixed order, with a zero 32-bit word after each tag but the bare ones at
 * the end. No chunk is measured, so its extent follows only from the counts and fixed fields
 * inside it.
 */
#include "module_writer/gt2.h"

#include "byte_writer.h"

namespace gt2_writer {

using testsupport::put_be16;
using testsupport::put_be32;
using testsupport::put_text;

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b = {'G', 'T', '2', 3};
  auto tag = [&](const char *t) { b.insert(b.end(), t, t + 4); };
  put_be32(b, 0);
  put_text(b, m.name, 32);
  put_text(b, "comments and author", 160);
  b.push_back(28);
  b.push_back(12);
  put_be16(b, 2026);
  put_text(b, "Graoumf Tracker", 24);
  put_be16(b, m.speed);
  put_be16(b, m.tempo);
  put_be16(b, 0x0FFF);
  put_be16(b, m.voices);
  // Even voices get 0x4000 and odd ones 0xC000.
  for (uint16_t v = 0; v < m.voices; ++v) put_be16(b, v % 2 ? 0xC000 : 0x4000);
  tag("TVOL");
  put_be32(b, 0);
  put_be16(b, static_cast<uint32_t>(m.track_volumes.size()));
  for (uint16_t v : m.track_volumes) put_be16(b, v);
  tag("XCOM");
  put_be32(b, 0);
  put_be32(b, static_cast<uint32_t>(m.comment.size()));
  put_text(b, m.comment, m.comment.size());
  tag("SONG");
  put_be32(b, 0);
  put_be16(b, static_cast<uint32_t>(m.orders.size()));
  put_be16(b, 0);
  for (uint16_t o : m.orders) put_be16(b, o);
  tag("PATS");
  put_be32(b, 0);
  put_be16(b, m.tracks);
  put_be16(b, static_cast<uint32_t>(m.patterns));
  for (int p = 0; p < m.patterns; ++p) {
    tag("PATD");
    put_be32(b, 0);
    put_be16(b, static_cast<uint32_t>(p));
    put_text(b, "pattern", 16);
    put_be16(b, 0);
    put_be16(b, m.lines);
    put_be16(b, m.tracks);
    // Patterns hold only empty cells of five bytes: 64 lines of 4 tracks add 1280 zeros.
    b.resize(b.size() + size_t{m.lines} * m.tracks * 5, 0);
  }
  tag("ORCH");
  put_be32(b, 0);
  put_be16(b, 1);
  // Four characters are copied from each entry, so none may be shorter. The closing "ENDC" comes
  // from this list too.
  for (const auto &t : m.bare) tag(t.c_str());
  return b;
}

}  // namespace gt2_writer
