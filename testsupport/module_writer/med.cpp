/*
 * Builds an OctaMED image whose pointers are absolute file offsets. `write` starts with a zeroed
 * area for the header, song and expansion records, then appends the pointer tables, texts, samples
 * and blocks, going back to store each item's offset as it is reached. `out` does both the
 * appending and the patching, in big-endian order.
 */
#include "module_writer/med.h"

namespace med_writer {

namespace {

// The `u` methods append, while the `put` methods overwrite bytes that must already exist.
struct out {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void put16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, v >> 16);
    put16(at + 2, v & 0xFFFF);
  }
  // The offset the next appended byte will get, and so the pointer to whatever is written next.
  uint32_t here() const { return static_cast<uint32_t>(b.size()); }
};

}  // namespace

std::vector<uint8_t> write(const module &m) {
  out o;
  const size_t song_at = 52, expansion_at = song_at + 788, tables_at = expansion_at + 56;
  // The overrides set both the stated counts and the table sizes. With 3 samples and a count of 5
  // the last two pointers stay 0; with a count of 2 the third sample's data is left out.
  size_t samples = m.sample_count >= 0 ? static_cast<size_t>(m.sample_count) : m.samples.size();
  size_t blocks = m.block_count >= 0 ? static_cast<size_t>(m.block_count) : m.blocks.size();
  o.b.assign(tables_at, 0);
  o.b[0] = 'M';
  o.b[1] = 'M';
  o.b[2] = 'D';
  o.b[3] = m.mmd1 ? '1' : '0';
  o.put32(8, song_at);
  o.put32(32, m.expansion ? static_cast<uint32_t>(expansion_at) : 0);
  // 63 records of eight bytes take up 504 bytes, so the block count follows them directly.
  for (size_t i = 0; i < m.samples.size() && i < 63; ++i) {
    o.put16(song_at + 8 * i, m.samples[i].repeat);
    o.put16(song_at + 8 * i + 2, m.samples[i].repeat_length);
    o.b[song_at + 8 * i + 6] = m.samples[i].volume;
  }
  o.put16(song_at + 504, static_cast<uint32_t>(blocks));
  o.put16(song_at + 506,
          m.song_length >= 0 ? static_cast<uint32_t>(m.song_length) : static_cast<uint32_t>(m.sequence.size()));
  for (size_t i = 0; i < m.sequence.size() && i < 256; ++i) o.b[song_at + 508 + i] = m.sequence[i];
  o.put16(song_at + 764, m.tempo);
  o.b[song_at + 767] = m.flags;
  o.b[song_at + 768] = m.flags2;
  o.b[song_at + 769] = m.tempo2;
  o.b[song_at + 786] = m.master_volume;
  o.b[song_at + 787] = static_cast<uint8_t>(samples);

  // Pointer tables, then the texts and per-sample extras the expansion record points at.
  size_t sample_table = o.here();
  o.put32(24, static_cast<uint32_t>(sample_table));
  o.b.resize(o.b.size() + 4 * samples);
  size_t block_table = o.here();
  o.put32(16, static_cast<uint32_t>(block_table));
  o.b.resize(o.b.size() + 4 * blocks);
  if (m.expansion) {
    o.put32(expansion_at + 44, o.here());
    o.put32(expansion_at + 48, static_cast<uint32_t>(m.title.size()));
    o.b.insert(o.b.end(), m.title.begin(), m.title.end());
    // Without an annotation its pointer and size both stay 0.
    if (!m.annotation.empty()) {
      o.put32(expansion_at + 12, o.here());
      o.put32(expansion_at + 16, static_cast<uint32_t>(m.annotation.size()));
      o.b.insert(o.b.end(), m.annotation.begin(), m.annotation.end());
    }
    o.put32(expansion_at + 4, o.here());
    // This count, and the one for the names, follows the real samples and not `sample_count`. The
    // entry size stored after it tells a reader how far to step.
    o.put16(expansion_at + 8, static_cast<uint32_t>(m.samples.size()));
    o.put16(expansion_at + 10, m.extra_size);
    for (const sample &s : m.samples) {
      size_t at = o.b.size();
      o.b.resize(at + m.extra_size);
      // The finetune is an entry's fourth byte, so shorter entries go without it.
      if (m.extra_size >= 4) o.b[at + 3] = s.finetune;
    }
    o.put32(expansion_at + 20, o.here());
    o.put16(expansion_at + 24, static_cast<uint32_t>(m.samples.size()));
    o.put16(expansion_at + 26, m.info_size);
    for (const sample &s : m.samples) {
      size_t at = o.b.size();
      o.b.resize(at + m.info_size);
      // A name is cut at the entry size, and one that fills the entry has no closing zero.
      for (size_t i = 0; i < s.name.size() && i < m.info_size; ++i) o.b[at + i] = static_cast<uint8_t>(s.name[i]);
    }
  }
  for (size_t i = 0; i < m.samples.size() && i < samples; ++i) {
    const sample &s = m.samples[i];
    if (!s.present) continue;
    o.put32(sample_table + 4 * i, o.here());
    // A stated length changes only the head; the data bytes that follow are the same.
    o.u32(s.stated_length != 0 ? s.stated_length : static_cast<uint32_t>(s.data.size()));
    o.u16(static_cast<uint16_t>(s.type));
    for (int8_t v : s.data) o.u8(static_cast<uint8_t>(v));
  }
  for (size_t p = 0; p < m.blocks.size() && p < blocks; ++p) {
    const block &k = m.blocks[p];
    o.put32(block_table + 4 * p, o.here());
    if (m.mmd1) {
      o.u16(static_cast<uint32_t>(k.tracks));
      // Stored as lines less one, 63 for 64 lines, so a block needs at least one line.
      o.u16(static_cast<uint32_t>(k.lines - 1));
      o.u32(0);
    } else {
      o.u8(static_cast<uint32_t>(k.tracks));
      o.u8(static_cast<uint32_t>(k.lines - 1));
    }
    // Cells run row by row, and those missing at the end are written as empty, so a block has its
    // full size.
    for (size_t n = 0; n < static_cast<size_t>(k.lines * k.tracks); ++n) {
      cell c = n < k.cells.size() ? k.cells[n] : cell{};
      if (m.mmd1) {
        for (uint8_t v : {c.note, c.instrument, c.command, c.data}) o.u8(v);
      } else {
        // MMD0 squeezes a cell into three bytes: instrument bits 4 and 5 go to bits 7 and 6 of the
        // note byte, the low four bits above the command. Note 3, instrument 0x25 and command 0xC
        // give 0x43, 0x5C. Notes must stay below 64 and commands below 16, or they run into those
        // bits.
        o.u8(static_cast<uint32_t>(c.note | (c.instrument & 0x10 ? 0x80 : 0) | (c.instrument & 0x20 ? 0x40 : 0)));
        o.u8(static_cast<uint32_t>((c.instrument & 0x0F) << 4 | c.command));
        o.u8(c.data);
      }
    }
  }
  return o.b;
}

}  // namespace med_writer
