/*
 * Writes one of two layouts chosen by version: versions below 6 are little-endian and nest samples
 * inside instruments, while 6 and the APUN versions are big-endian and list samples separately.
 * The byte writer carries the chosen byte order for all numeric fields except string lengths. Both
 * layouts meet again at the pattern table, tracks and sample data.
 */
#include "module_writer/uni.h"

namespace uni_writer {

namespace {

// Wider values are built from narrower ones, so `big` is consulted at both levels. 0x12345678
// comes out as 12 34 56 78 when it is set and 78 56 34 12 otherwise.
struct bytes {
  std::vector<uint8_t> b;
  bool big = false;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    if (big) {
      u8(v >> 8);
      u8(v);
    } else {
      u8(v);
      u8(v >> 8);
    }
  }
  void u32(uint32_t v) {
    if (big) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  }
  // The length goes low byte first even in the big-endian layouts, which is why it bypasses u16.
  void text(const std::string &s) {
    u8(s.size());
    u8(s.size() >> 8);
    b.insert(b.end(), s.begin(), s.end());
  }
  // `points` is the number of node pairs the layout stores, separate from the envelope's own
  // count; missing nodes become zeros and surplus ones are cut.
  void envelope(const uni_writer::envelope &e, int points, bool sustain_pair) {
    u8(e.flags);
    u8(e.points);
    u8(e.sustain_start);
    if (sustain_pair) u8(e.sustain_end);
    u8(e.loop_start);
    u8(e.loop_end);
    for (int i = 0; i < points * 2; ++i)
      u16(static_cast<uint16_t>(i < static_cast<int>(e.nodes.size()) ? e.nodes[static_cast<size_t>(i)] : 0));
  }
};

}  // namespace

// The header byte counts itself, so three opcode bytes give 4. Its length field is the low five
// bits, which limits a row to 30 opcode bytes.
std::vector<uint8_t> track(const std::vector<std::vector<uint8_t>> &rows) {
  std::vector<uint8_t> t;
  for (const auto &r : rows) {
    t.push_back(static_cast<uint8_t>(r.size() + 1));
    t.insert(t.end(), r.begin(), r.end());
  }
  t.push_back(0);
  return t;
}

// Hops from row header to row header by the low five bits, ignoring the repeat bits above them.
// Opcode bytes of zero are thus not mistaken for the end. Each header needs a non-zero length, or
// the scan would not advance.
std::vector<uint8_t> stored_track(const uint8_t *track) {
  size_t n = 0;
  while (track[n] != 0) n += track[n] & 0x1F;
  return std::vector<uint8_t>(track, track + n + 1);
}

std::vector<uint8_t> write(const module &m) {
  bool newer = m.version >= 6;
  // Any APUN version is also above 6, so `newer` holds for it too; the reverse is not true for
  // version 6.
  bool apun = m.version > 0x0100;
  bytes o;
  o.big = newer;
  // The override also sets how many per-channel panning and volume entries the newer layout
  // writes, keeping them in step with the stored count.
  uint8_t channels = m.channels_field >= 0 ? static_cast<uint8_t>(m.channels_field) : m.channels;
  uint16_t tracks = m.tracks_field >= 0 ? static_cast<uint16_t>(m.tracks_field)
                                        : static_cast<uint16_t>(m.tracks.size());
  uint16_t patterns = m.patterns_field >= 0 ? static_cast<uint16_t>(m.patterns_field)
                                            : static_cast<uint16_t>(m.pattern_rows.size());
  uint16_t instruments = m.instruments_field >= 0 ? static_cast<uint16_t>(m.instruments_field)
                                                  : static_cast<uint16_t>(m.instruments.size());
  auto pan = [&](size_t c) { return c < m.panning.size() ? m.panning[c] : uint16_t{128}; };
  if (apun) {
    o.b = {'A', 'P', 'U', 'N', 0x01, static_cast<uint8_t>(m.version & 0xFF)};
  } else {
    o.b = {'U', 'N', '0', static_cast<uint8_t>('0' + m.version)};
    if (m.version == 6) o.u8(0);
  }
  if (newer) {
    o.u16(m.flags);
    o.u8(channels);
    o.u8(m.voices);
    o.u16(static_cast<uint32_t>(m.positions.size()));
    o.u16(patterns);
    o.u16(tracks);
    o.u16(instruments);
    o.u16(static_cast<uint32_t>(m.samples.size()));
    o.u16(m.restart);
    o.u8(m.speed);
    o.u8(m.tempo);
    o.u8(m.global_volume);
    if (m.version == 0x0106) o.u16(m.threshold);
  } else {
    o.u8(channels);
    o.u16(static_cast<uint32_t>(m.positions.size()));
    if (m.version == 5) o.u16(m.restart);
    o.u16(patterns);
    o.u16(tracks);
    o.u16(instruments);
    o.u8(m.speed);
    o.u8(m.tempo);
    for (size_t i = 0; i < 256; ++i) o.u8(i < m.positions.size() ? m.positions[i] : 0);
    for (size_t c = 0; c < 32; ++c) o.u8(pan(c));
    o.u8(m.flags);
  }
  o.text(m.title);
  // The former type string is present in versions 4, 5, 6 and 0x0101, and gone from 0x0102 on.
  if (m.version < 0x0102) o.text(m.former_type);
  o.text(m.comment);
  if (newer) {
    for (uint16_t p : m.positions) apun ? o.u16(p) : o.u8(p);
    for (size_t c = 0; c < channels; ++c) o.u16(pan(c));
    for (size_t c = 0; c < channels; ++c) o.u8(c < m.channel_volume.size() ? m.channel_volume[c] : 64);
    for (const sample &s : m.samples) {
      o.u16(s.flags);
      o.u32(s.rate);
      o.u8(s.volume);
      o.u16(s.panning);
      o.u32(s.length);
      o.u32(s.loop_start);
      o.u32(s.loop_end);
      o.u32(s.sustain_start);
      o.u32(s.sustain_end);
      for (uint8_t v :
           {s.global_volume, s.vibrato_flags, s.vibrato_type, s.vibrato_sweep, s.vibrato_depth, s.vibrato_rate})
        o.u8(v);
      o.text(s.name);
    }
    for (const instrument &i : m.instruments) {
      for (uint8_t v : {i.flags, i.nna, i.duplicate_action, i.duplicate_check, i.global_volume}) o.u8(v);
      o.u16(i.panning);
      for (uint8_t v : {i.pitch_pan_separation, i.pitch_pan_center, i.random_volume, i.random_panning}) o.u8(v);
      o.u16(i.fadeout);
      // APUN files store 32 points per envelope whatever the count says; version 6 stores exactly
      // the counted points.
      for (const envelope *e : {&i.volume, &i.panning_envelope, &i.pitch}) o.envelope(*e, apun ? 32 : e->points, true);
      // Sample numbers widen to 16 bits from 0x0103 on. The table is read unchecked, so a replaced
      // one must keep at least 120 entries.
      for (size_t n = 0; n < 120; ++n) m.version >= 0x0103 ? o.u16(i.note_sample[n]) : o.u8(i.note_sample[n]);
      for (size_t n = 0; n < 120; ++n) o.u8(n < i.note_map.size() ? i.note_map[n] : n);
      o.text(i.name);
    }
  } else {
    for (const instrument &i : m.instruments) {
      // The sample count comes first because this instrument's sample headers follow its name
      // directly.
      o.u8(static_cast<uint32_t>(i.samples.size()));
      for (size_t n = 0; n < 96; ++n) o.u8(i.note_sample[n]);
      o.envelope(i.volume, 12, false);
      o.envelope(i.panning_envelope, 12, false);
      for (uint8_t v : i.vibrato) o.u8(v);
      o.u16(i.fadeout);
      o.text(i.name);
      for (const sample &s : i.samples) {
        o.u16(s.rate);
        o.u8(static_cast<uint8_t>(s.transpose));
        o.u8(s.volume);
        o.u8(s.panning);
        o.u32(s.length);
        o.u32(s.loop_start);
        o.u32(s.loop_end);
        o.u16(s.flags);
        o.text(s.name);
      }
    }
  }
  // Rows and table are written whole, regardless of an overridden pattern count.
  for (uint16_t r : m.pattern_rows) o.u16(r);
  for (uint16_t t : m.pattern_table) o.u16(t);
  for (const auto &t : m.tracks) {
    o.u16(static_cast<uint32_t>(t.size()));
    o.b.insert(o.b.end(), t.begin(), t.end());
  }
  // Data must follow header order. A version's unused sample list should stay empty, since its
  // data would be appended here without any header.
  for (const sample &s : m.samples) o.b.insert(o.b.end(), s.data.begin(), s.data.end());
  for (const instrument &i : m.instruments)
    for (const sample &s : i.samples) o.b.insert(o.b.end(), s.data.begin(), s.data.end());
  return o.b;
}

}  // namespace uni_writer
