/*
 * Builds an IT file image in one growing byte vector. `write` puts down the header and orders,
 * reserves zeroed offset tables, then appends instruments, sample headers, patterns and sample
 * data, storing the buffer's current size in an item's table slot just before the item goes in.
 * `put_instrument` and `sample_data` encode the two parts that have more than one form. Sample
 * data comes last, so the data pointers in the sample headers are filled by a final pass.
 */
#include "module_writer/it.h"

#include <algorithm>

#include "byte_writer.h"
#include "module_writer/it_pack.h"

namespace it_writer {

using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;
using testsupport::set_le32;

// Switched on by flag 1, it falls from 64 at tick 0 to 32 at tick 20; the count of -1 makes the
// stored count follow the nodes.
envelope two_node_volume() { return {1, 0, 0, 0, 0, {{64, 0}, {32, 20}}, -1}; }

namespace {

// The 82-byte envelope block of the new layout at `at`.
void put_envelope(std::vector<uint8_t> &b, size_t at, const envelope &e) {
  b[at] = e.flags;
  // A count of zero or more replaces the real one, so a file can state a number that differs from
  // the nodes written.
  b[at + 1] = static_cast<uint8_t>(e.count >= 0 ? e.count : static_cast<int>(e.nodes.size()));
  b[at + 2] = e.loop_start;
  b[at + 3] = e.loop_end;
  b[at + 4] = e.sustain_start;
  b[at + 5] = e.sustain_end;
  // There is room for 25 nodes of three bytes, filling offsets 6 to 80 of the 82; nodes past that
  // are not written.
  for (size_t i = 0; i < e.nodes.size() && i < 25; ++i) {
    b[at + 6 + 3 * i] = static_cast<uint8_t>(e.nodes[i].value);
    b[at + 7 + 3 * i] = static_cast<uint8_t>(e.nodes[i].tick);
    b[at + 8 + 3 * i] = static_cast<uint8_t>(e.nodes[i].tick >> 8);
  }
}

// Offsets count from the "IMPI" signature.
void put_instrument(std::vector<uint8_t> &b, const instrument &in, bool old_layout) {
  const size_t at = b.size();
  // Growing with zeros first means that a field not set below reads as 0.
  b.resize(at + 554, 0);
  std::copy_n("IMPI", 4, b.begin() + static_cast<long>(at));
  for (size_t k = 0; k < in.name.size() && k < 26; ++k) b[at + 32 + k] = static_cast<uint8_t>(in.name[k]);
  // Each note maps to itself, with the sample beside it. The 120 pairs fill offsets 64 to 303,
  // right up to the first envelope block of the new layout.
  for (int j = 0; j < 120; ++j) {
    b[at + 64 + 2 * j] = static_cast<uint8_t>(j);
    b[at + 65 + 2 * j] = in.sample;
  }
  if (old_layout) {
    b[at + 17] = in.volume.flags;
    b[at + 18] = in.volume.loop_start;
    b[at + 19] = in.volume.loop_end;
    b[at + 20] = in.volume.sustain_start;
    b[at + 21] = in.volume.sustain_end;
    b[at + 24] = 8;  // fade-out 8 x 64
    b[at + 26] = 2;  // new note action: note off
    // The old layout has no node count here: 25 tick and value pairs run to the end of the 554
    // bytes, and a tick of 255 marks an unused pair.
    for (size_t i = 0; i < 25; ++i) {
      const bool node = i < in.volume.nodes.size();
      b[at + 504 + 2 * i] = node ? static_cast<uint8_t>(in.volume.nodes[i].tick) : 255;
      b[at + 505 + 2 * i] = node ? static_cast<uint8_t>(in.volume.nodes[i].value) : 0;
    }
    return;
  }
  b[at + 17] = 2;  // new note action: note off
  b[at + 20] = 8;  // fade-out 8 x 32
  b[at + 24] = 128;  // global volume
  b[at + 25] = 32 | 0x80;  // no default pan
  // The blocks lie 82 bytes apart and the last ends at 550, inside the record.
  put_envelope(b, at + 304, in.volume);
  put_envelope(b, at + 386, in.panning);
  put_envelope(b, at + 468, in.pitch);
}

// Compressed samples take their width from flag 0x02 and the 2.15 form from convert bit 0x04.
// Plain ones are stored low byte first, with the high byte only when wide.
std::vector<uint8_t> sample_data(const sample &s) {
  const bool wide = (s.flags & 0x02) != 0;
  if (s.flags & 0x08) return it_pack::pack(s.data, {wide, (s.convert & 0x04) != 0});
  std::vector<uint8_t> out;
  for (int16_t v : s.data) {
    out.push_back(static_cast<uint8_t>(v));
    if (wide) out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b;
  put_text(b, "IMPM", 4);
  put_text(b, m.title, 26);
  put_le16(b, m.highlight);
  const auto instruments = static_cast<uint32_t>(m.instruments.size()),
             samples = static_cast<uint32_t>(m.samples.size()), patterns = static_cast<uint32_t>(m.patterns.size());
  put_le16(b, static_cast<uint32_t>(m.orders.size()));
  put_le16(b, instruments);
  put_le16(b, samples);
  put_le16(b, patterns);
  put_le16(b, m.cwt);
  put_le16(b, m.cmwt);
  put_le16(b, m.flags);
  put_le16(b, m.special);
  b.insert(b.end(), {m.global_volume, m.mix_volume, m.speed, m.tempo, m.separation, 0});
  // The message length sits here and its offset two bytes later. Both stay 0 without a message.
  const size_t message_at = b.size();
  put_le16(b, static_cast<uint32_t>(m.message.size()));
  put_le32(b, 0);
  put_le32(b, 0);
  // Both vectors are indexed without a check, so they need at least 64 entries.
  for (size_t c = 0; c < 64; ++c) b.push_back(m.panning[c]);
  for (size_t c = 0; c < 64; ++c) b.push_back(m.volumes[c]);
  b.insert(b.end(), m.orders.begin(), m.orders.end());
  const size_t tables = b.size();
  // Slots run instruments, samples, patterns. With 2 instruments and 3 samples, pattern 0 has its
  // slot at `tables` + 20.
  b.resize(b.size() + 4 * (instruments + samples + patterns), 0);
  if (m.history_word) put_le16(b, 0);
  if (!m.message.empty()) {
    set_le32(b, message_at + 2, static_cast<uint32_t>(b.size()));
    put_text(b, m.message, m.message.size());
    b.push_back(0);
  }
  for (uint32_t i = 0; i < instruments; ++i) {
    set_le32(b, tables + 4 * i, static_cast<uint32_t>(b.size()));
    put_instrument(b, m.instruments[i], m.cwt < 0x200);
  }
  std::vector<size_t> data_pointers;
  for (uint32_t i = 0; i < samples; ++i) {
    const sample &s = m.samples[i];
    set_le32(b, tables + 4 * (instruments + i), static_cast<uint32_t>(b.size()));
    put_text(b, "IMPS", 4);
    put_text(b, s.file_name, 12);
    b.insert(b.end(), {0, s.global_volume, s.flags, s.volume});
    put_text(b, s.name, 26);
    b.insert(b.end(), {s.convert, s.default_pan});
    // The length counts values, not bytes: 100 values state 100 in either width.
    put_le32(b, static_cast<uint32_t>(s.data.size()));
    put_le32(b, s.loop_start);
    put_le32(b, s.loop_end);
    put_le32(b, s.c5);
    put_le32(b, 0);  // no sustain loop
    put_le32(b, 0);
    // Remembers where this header's data pointer lies, since the data's position is not known yet.
    data_pointers.push_back(b.size());
    put_le32(b, 0);
    put_le32(b, 0);  // no vibrato
  }
  for (uint32_t p = 0; p < patterns; ++p) {
    const pattern &pt = m.patterns[p];
    set_le32(b, tables + 4 * (instruments + samples + p), static_cast<uint32_t>(b.size()));
    put_le16(b, static_cast<uint32_t>(pt.packed.size()));
    put_le16(b, pt.rows);
    put_le32(b, 0);
    b.insert(b.end(), pt.packed.begin(), pt.packed.end());
  }
  for (uint32_t i = 0; i < samples; ++i) {
    set_le32(b, data_pointers[i], static_cast<uint32_t>(b.size()));
    const auto data = sample_data(m.samples[i]);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

}  // namespace it_writer
