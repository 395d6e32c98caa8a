/*
 * Turns songs, samples and patterns into separate length-prefixed blocks, which the caller then
 * joins with the outer RIFF wrapper. The caller picks the block order and sets the sample and
 * pattern counts in the song itself, as nothing here compares them with the blocks passed in.
 */
#include "module_writer/dsm.h"

#include "byte_writer.h"

namespace dsm_writer {

using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;

// The id must have at least four characters; the length covers the data alone, not these eight
// leading bytes.
bytes block(const char *id, const bytes &data) {
  bytes b(id, id + 4);
  put_le32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

bytes song_block(const song &s) {
  bytes b;
  put_text(b, s.title, 28);
  put_le16(b, 0);
  put_le16(b, 0);
  put_le32(b, 0);
  put_le16(b, s.stated_orders.value_or(static_cast<uint16_t>(s.orders.size())));
  put_le16(b, s.sample_count);
  put_le16(b, s.pattern_count);
  put_le16(b, s.channels);
  b.push_back(s.global_volume);
  b.push_back(s.master_volume);
  b.push_back(s.speed);
  b.push_back(s.tempo);
  for (size_t i = 0; i < 16; ++i) b.push_back(i < s.panning.size() ? s.panning[i] : 0);
  for (size_t i = 0; i < 128; ++i) b.push_back(i < s.orders.size() ? s.orders[i] : 0xFF);
  return block("SONG", b);
}

bytes sample_block(const sample &s) {
  bytes b;
  put_text(b, s.file_name, 13);
  put_le16(b, s.flags);
  b.push_back(s.volume);
  put_le32(b, static_cast<uint32_t>(s.data.size()));
  put_le32(b, s.loop_start);
  put_le32(b, s.loop_end);
  put_le32(b, 0);
  put_le16(b, s.rate);
  put_le16(b, 0);
  put_text(b, s.name, 28);
  b.insert(b.end(), s.data.begin(), s.data.end());
  return block("INST", b);
}

// Goes through the cells once per row, so they may come in any row order, and cells outside rows
// 0..63 are left out. The count is of flag bytes, row ends included, not of stored bytes: one cell
// with note and instrument gives 65 flags but 67 bytes.
bytes pattern_block(const std::vector<cell> &cells, std::optional<int16_t> stated_length, bool length_word) {
  bytes packed;
  int flags = 0;
  for (int row = 0; row < 64; ++row) {
    for (const cell &c : cells) {
      if (c.row != row) continue;
      // Channel 2 with note and instrument gives 0xC2. The channel must fit the low four bits, and
      // a cell on channel 0 needs some field set, because a zero flag ends the row.
      uint8_t flag = static_cast<uint8_t>(c.channel | (c.note ? 0x80 : 0) | (c.instrument ? 0x40 : 0) |
                                          (c.volume ? 0x20 : 0) | (c.command ? 0x10 : 0));
      packed.push_back(flag);
      ++flags;
      if (c.note) packed.push_back(*c.note);
      if (c.instrument) packed.push_back(*c.instrument);
      if (c.volume) packed.push_back(*c.volume);
      if (c.command) packed.push_back(*c.command), packed.push_back(c.parameter.value_or(0));
    }
    packed.push_back(0);
    ++flags;
  }
  bytes b;
  if (length_word) put_le16(b, static_cast<uint16_t>(stated_length.value_or(static_cast<int16_t>(flags))));
  b.insert(b.end(), packed.begin(), packed.end());
  return block("PATT", b);
}

bytes file(const std::vector<bytes> &blocks) {
  bytes body = {'D', 'S', 'M', 'F'};
  for (const bytes &k : blocks) body.insert(body.end(), k.begin(), k.end());
  bytes b = {'R', 'I', 'F', 'F'};
  // The size counts from "DSMF" onwards, leaving out "RIFF" and the size field itself.
  put_le32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace dsm_writer
