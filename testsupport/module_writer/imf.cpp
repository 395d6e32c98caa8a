/*
 * Writes the song header, channel table and orders at fixed sizes, then packed patterns and
 * instruments one after another. Each instrument carries its own samples, and each sample its
 * data, with no table of positions, so a reader gets to the next item only through the lengths and
 * counts before it. The stated values replace such a number without changing what is written.
 */
#include "module_writer/imf.h"

#include <cstring>

#include "byte_writer.h"

namespace imf_writer {

using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;

namespace {

void put_id(std::vector<uint8_t> &b, const char *id) { b.insert(b.end(), id, id + 4); }

}  // namespace

std::vector<uint8_t> pattern_bytes(const pattern &p) {
  std::vector<uint8_t> packed;
  // Cells at or past the pattern's row count are left out.
  for (int row = 0; row < p.rows; ++row) {
    for (const cell &c : p.cells) {
      if (c.row != row) continue;
      // Channel 5 with a note and e1 gives 0xA5. The channel must stay below 32, and the pairs
      // follow in the order of the bits: note, e2, e1.
      packed.push_back(static_cast<uint8_t>(c.channel | (c.note ? 0x20 : 0) | (c.e2 ? 0x40 : 0) | (c.e1 ? 0x80 : 0)));
      if (c.note) packed.push_back(*c.note), packed.push_back(c.instrument.value_or(0));
      if (c.e2) packed.push_back(*c.e2), packed.push_back(c.d2.value_or(0));
      if (c.e1) packed.push_back(*c.e1), packed.push_back(c.d1.value_or(0));
    }
    packed.push_back(0);
  }
  std::vector<uint8_t> b;
  // The size includes this word and the row count, so 64 empty rows give 64 + 4 = 68.
  put_le16(b, p.stated_size.value_or(static_cast<uint16_t>(packed.size() + 4)));
  put_le16(b, p.rows);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

std::vector<uint8_t> write(const module &m) {
  std::vector<uint8_t> b;
  put_text(b, m.title, 32);
  put_le16(b, m.stated_orders.value_or(static_cast<uint16_t>(m.orders.size())));
  put_le16(b, static_cast<uint32_t>(m.patterns.size()));
  put_le16(b, static_cast<uint32_t>(m.instruments.size()));
  put_le16(b, m.flags);
  b.insert(b.end(), 8, 0);
  b.push_back(m.speed);
  b.push_back(m.tempo);
  b.push_back(m.master_volume);
  b.insert(b.end(), 9, 0);
  put_id(b, "IM10");
  for (size_t t = 0; t < 32; ++t) {
    put_text(b, "channel", 12);
    b.insert(b.end(), 2, 0);
    // Panning and status are read for all 32 channels, whatever the song uses.
    b.push_back(m.panning[t]);
    b.push_back(m.status[t]);
  }
  for (size_t i = 0; i < 256; ++i) b.push_back(i < m.orders.size() ? m.orders[i] : 0xFF);
  for (const pattern &p : m.patterns) {
    std::vector<uint8_t> one = pattern_bytes(p);
    b.insert(b.end(), one.begin(), one.end());
  }
  for (const instrument &in : m.instruments) {
    put_text(b, in.name, 32);
    for (size_t k = 0; k < 120; ++k) b.push_back(in.map[k]);
    b.insert(b.end(), 8, 0);
    // The points of all three envelopes come before any of their settings, hence two loops. Each
    // envelope takes 16 pairs, 64 bytes, with zeros for unused points; points past the sixteenth
    // are dropped.
    for (const envelope *e : {&in.volume, &in.panning, &in.pitch})
      for (size_t i = 0; i < 16; ++i) {
        put_le16(b, i < e->points.size() ? e->points[i].first : 0);
        put_le16(b, i < e->points.size() ? e->points[i].second : 0);
      }
    for (const envelope *e : {&in.volume, &in.panning, &in.pitch}) {
      b.push_back(e->stated_count.value_or(static_cast<uint8_t>(e->points.size())));
      b.insert(b.end(), {e->sustain, e->loop_start, e->loop_end, e->flags, 0, 0, 0});
    }
    put_le16(b, in.fadeout);
    put_le16(b, in.stated_samples.value_or(static_cast<uint16_t>(in.samples.size())));
    put_id(b, in.id);
    for (const sample &s : in.samples) {
      put_text(b, s.name, 13);
      b.insert(b.end(), 3, 0);
      put_le32(b, static_cast<uint32_t>(s.data.size()));
      put_le32(b, s.loop_start);
      put_le32(b, s.loop_end);
      put_le32(b, s.rate);
      b.push_back(s.volume);
      b.push_back(s.panning);
      b.insert(b.end(), 14, 0);
      b.push_back(s.flags);
      b.insert(b.end(), 11, 0);
      put_id(b, s.id);
      // The data sits directly behind its 64-byte header, before the next sample's header.
      b.insert(b.end(), s.data.begin(), s.data.end());
    }
  }
  return b;
}

}  // namespace imf_writer
