/*
 * Writes an Oktalyzer file as a run of chunks, each an id, a big-endian size and its data. In
 * `write`, `emit` builds the data for an id and hands it to `chunk`, which appends it. The ids
 * come from the module's own order when it has one, else from the usual sequence.
 */
#include "module_writer/okt.h"

namespace okt_writer {

namespace {

void u16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void u32(std::vector<uint8_t> &b, uint32_t v) {
  u16(b, v >> 16);
  u16(b, v & 0xFFFF);
}

}  // namespace

// A split hardware channel counts twice, so splits of {1, 0, 0, 1} give 6 channels. Pattern bodies
// are sized by this.
int channels(const module &m) {
  int n = 0;
  for (uint16_t w : m.split) n += w != 0 ? 2 : 1;
  return n;
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> out = {'O', 'K', 'T', 'A', 'S', 'O', 'N', 'G'};
  // Both positions live across `emit` calls, which is how repeated PBOD and SBOD ids move on to
  // the next item.
  size_t next_pattern = 0, next_sample = 0;
  auto chunk = [&](const std::string &id, const std::vector<uint8_t> &data) {
    out.insert(out.end(), id.begin(), id.end());
    // The size covers the data alone, without the eight bytes of id and size.
    u32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  auto emit = [&](const std::string &id) {
    std::vector<uint8_t> d;
    if (id == "CMOD") {
      for (uint16_t w : m.split) u16(d, w);
    } else if (id == "SAMP") {
      for (const sample &s : m.samples) {
        for (size_t i = 0; i < 20; ++i) d.push_back(i < s.name.size() ? static_cast<uint8_t>(s.name[i]) : 0);
        u32(d, s.stated_length != 0 ? s.stated_length : static_cast<uint32_t>(s.data.size()));
        u16(d, s.loop_start);
        u16(d, s.loop_length);
        d.push_back(0);
        d.push_back(s.volume);
        u16(d, 0);
      }
    } else if (id == "SPEE") {
      u16(d, m.speed);
    } else if (id == "SLEN") {
      u16(d, m.pattern_count >= 0 ? static_cast<uint32_t>(m.pattern_count) : static_cast<uint32_t>(m.patterns.size()));
    } else if (id == "PLEN") {
      u16(d, m.song_length >= 0 ? static_cast<uint32_t>(m.song_length) : static_cast<uint32_t>(m.orders.size()));
    } else if (id == "PATT") {
      d = m.orders;
      // Makes the table exactly 128 bytes, cutting longer lists too.
      d.resize(128, 0);
    } else if (id == "PBOD") {
      // Taken without a check, so an explicit order may not hold more PBOD ids than there are
      // patterns.
      const pattern &p = m.patterns[next_pattern++];
      u16(d, p.rows);
      for (size_t n = 0; n < size_t{p.rows} * static_cast<size_t>(channels(m)); ++n) {
        cell c = n < p.cells.size() ? p.cells[n] : cell{};
        for (uint8_t v : {c.note, c.sample, c.command, c.data}) d.push_back(v);
      }
    } else if (id == "SBOD") {
      while (next_sample < m.samples.size() && m.samples[next_sample].data.empty()) ++next_sample;
      // Empty samples have been skipped by now; they keep their SAMP record but get no body.
      if (next_sample < m.samples.size()) {
        for (int8_t v : m.samples[next_sample++].data) d.push_back(static_cast<uint8_t>(v));
      } else {
        d = {1, 2};  // data for no sample
      }
    } else {
      d = {1, 2, 3};  // a chunk the loader does not know
    }
    chunk(id, d);
  };
  // An explicit order is followed literally, so chunks can be left out, repeated or moved.
  if (!m.order.empty()) {
    for (const auto &id : m.order) emit(id);
    return out;
  }
  for (const char *id : {"CMOD", "SAMP", "SPEE", "SLEN", "PLEN", "PATT"}) emit(id);
  for (size_t p = 0; p < m.patterns.size(); ++p) emit("PBOD");
  // One id per non-empty sample, matching the skipping in `emit`.
  for (const sample &s : m.samples)
    if (!s.data.empty()) emit("SBOD");
  return out;
}

}  // namespace okt_writer
