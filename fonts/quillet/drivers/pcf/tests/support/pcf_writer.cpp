/*
 * Serialises a font description into PCF bytes, building each table in its own buffer and joining
 * them at the end. Every buffer starts with a little-endian format word, and the numbers after it
 * follow the byte order chosen for that table. Tables end on a multiple of 4 bytes, which keeps
 * the running offsets in the table of contents aligned. The contents are written only once all
 * buffers are complete, since they need the final sizes. Input is not validated: row data and the
 * encoding grid must match the declared dimensions.
 */
#include "pcf_writer.h"

namespace quillet_test {

namespace {

struct Out {
  std::vector<uint8_t> bytes;
  bool msb = false;
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { msb ? (u8(v >> 8), u8(v)) : (u8(v), u8(v >> 8)); }
  void u32(uint32_t v) { msb ? (u16(v >> 16), u16(v)) : (u16(v), u16(v >> 16)); }
  void format(uint32_t f) {  // always little-endian; the rest follows its byte-order bit
    bool keep = msb;
    msb = false;
    u32(f);
    msb = keep;
  }
};

// The casts keep negative values as two's complement, so -2 is written as 0xFFFE. The sixth field
// is always 0.
void metric(Out &o, const PcfWriterGlyph &g) {
  o.u16(uint16_t(g.lsb)), o.u16(uint16_t(g.rsb)), o.u16(uint16_t(g.width)), o.u16(uint16_t(g.ascent));
  o.u16(uint16_t(g.descent)), o.u16(0);
}

}  // namespace

std::vector<uint8_t> write_pcf(const PcfSpec &spec) {
  uint32_t order = spec.big_endian ? 0xC : 0;  // byte and bit order of the tables other than the bitmaps
  std::vector<std::pair<uint32_t, Out>> tables;

  Out props{{}, spec.big_endian};
  props.format(order);
  props.u32(static_cast<uint32_t>(spec.props.size()));
  std::string strings;
  for (const auto &p : spec.props) {
    // Offsets count from the start of the string pool, and each string carries its terminator:
    // after the name "FONT" at 0, its text starts at 5.
    props.u32(static_cast<uint32_t>(strings.size()));
    strings += p.name + '\0';
    props.u8(p.is_string);
    if (p.is_string) {
      props.u32(static_cast<uint32_t>(strings.size()));
      strings += p.text + '\0';
    } else {
      props.u32(static_cast<uint32_t>(p.value));
    }
  }
  // Entries of 9 bytes leave the array misaligned by the property count modulo 4; five entries
  // take 45 bytes and get 3 of padding.
  if (spec.props.size() & 3)
    for (size_t i = 0; i < 4 - (spec.props.size() & 3); ++i) props.u8(0);
  props.u32(static_cast<uint32_t>(strings.size()));
  props.bytes.insert(props.bytes.end(), strings.begin(), strings.end());
  while (props.bytes.size() % 4) props.u8(0);
  tables.emplace_back(1, props);

  // Only the largest width is computed; the other bounds stay 0.
  PcfWriterGlyph minb{0, 0, 0, 0, 0, {}}, maxb = minb;
  for (const auto &g : spec.glyphs) maxb.width = std::max(maxb.width, g.width);
  Out accel{{}, spec.big_endian};
  accel.format(order);
  // Of the eight flag bytes only the fourth, the constant-width flag, can be nonzero; read_pcf
  // takes it from the same place.
  for (int i = 0; i < 8; ++i) accel.u8(i == 3 ? spec.constant_width : 0);
  accel.u32(static_cast<uint32_t>(spec.ascent)), accel.u32(static_cast<uint32_t>(spec.descent)), accel.u32(0);
  metric(accel, minb), metric(accel, maxb);
  tables.emplace_back(2, accel);

  Out metrics{{}, spec.big_endian};
  metrics.format(order | (spec.compressed_metrics ? 0x100 : 0));
  if (spec.compressed_metrics) {
    metrics.u16(static_cast<uint32_t>(spec.glyphs.size()));
    // The bias of 0x80 fits values from -128 to 127 in a byte; u8 keeps only the low 8 bits of
    // anything outside.
    for (const auto &g : spec.glyphs)
      for (int v : {g.lsb, g.rsb, g.width, g.ascent, g.descent}) metrics.u8(static_cast<uint32_t>(v + 0x80));
  } else {
    metrics.u32(static_cast<uint32_t>(spec.glyphs.size()));
    for (const auto &g : spec.glyphs) metric(metrics, g);
  }
  while (metrics.bytes.size() % 4) metrics.u8(0);
  tables.emplace_back(4, metrics);

  uint32_t f = spec.bitmap_format;
  uint32_t pad = 1u << (f & 3), unit = 1u << ((f >> 4) & 3);
  if (unit == 8) unit = 1;  // X11 writes scan units of 1, 2 and 4 bytes only; 8 means no exchange
  bool bit_msb = (f & 8) != 0, byte_msb = (f & 4) != 0;
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  for (const auto &g : spec.glyphs) {
    // Recorded before the empty-glyph test, so that every glyph has an offset; an empty one shares
    // its offset with the glyph after it.
    offsets.push_back(static_cast<uint32_t>(data.size()));
    int w = g.rsb - g.lsb, h = g.ascent + g.descent;
    if (w <= 0 || h <= 0) continue;  // no bits
    size_t stride = (size_t(w) + pad * 8 - 1) / (pad * 8) * pad, in = (size_t(w) + 7) / 8;
    size_t base = data.size();
    // The added bytes are zero, so only set bits need writing and the row padding stays 0.
    data.resize(base + stride * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!(g.rows[y * in + x / 8] & (0x80 >> (x % 8)))) continue;
        size_t byte = size_t(x) / 8, in_unit = byte % unit;
        // Mirrors bytes within a scan unit when bit and byte order differ: with unit 2, bytes 0
        // and 1 trade places.
        size_t stored = byte - in_unit + (bit_msb == byte_msb ? in_unit : unit - 1 - in_unit);
        data[base + y * stride + stored] |= static_cast<uint8_t>(1u << (bit_msb ? 7 - x % 8 : x % 8));
      }
  }
  // This table's numbers follow the byte-order bit of bitmap_format, not big_endian, so the two
  // can differ within one file.
  Out bitmaps{{}, byte_msb};
  bitmaps.format(f);
  bitmaps.u32(static_cast<uint32_t>(spec.glyphs.size()));
  for (uint32_t o : offsets) bitmaps.u32(o);
  // Four size totals are required, and all carry the actual data size.
  for (int i = 0; i < 4; ++i) bitmaps.u32(static_cast<uint32_t>(data.size()));
  bitmaps.bytes.insert(bitmaps.bytes.end(), data.begin(), data.end());
  while (bitmaps.bytes.size() % 4) bitmaps.u8(0);
  tables.emplace_back(8, bitmaps);

  Out enc{{}, spec.big_endian};
  enc.format(order);
  enc.u16(spec.first_col), enc.u16(spec.last_col), enc.u16(spec.first_row), enc.u16(spec.last_row), enc.u16(0);
  // Needs one entry per cell of the ranges above: columns 0x20 to 0x7F in a single row take 96.
  for (uint16_t g : spec.grid) enc.u16(g);
  while (enc.bytes.size() % 4) enc.u8(0);
  tables.emplace_back(32, enc);

  Out file;
  file.u32(0x70636601);
  file.u32(static_cast<uint32_t>(tables.size()));
  // Table data starts after the 8-byte header and the 16-byte entries: five tables put the first
  // at 88.
  uint32_t offset = 8 + 16 * static_cast<uint32_t>(tables.size());
  for (auto &[type, t] : tables) {
    // The entry repeats the table's format, rebuilt from its first three bytes; this works because
    // format() is little-endian even in big-endian tables.
    file.u32(type), file.u32(static_cast<uint32_t>(t.bytes[0] | t.bytes[1] << 8 | t.bytes[2] << 16));
    file.u32(static_cast<uint32_t>(t.bytes.size())), file.u32(offset);
    offset += static_cast<uint32_t>(t.bytes.size());
  }
  for (auto &[type, t] : tables) file.bytes.insert(file.bytes.end(), t.bytes.begin(), t.bytes.end());
  return file.bytes;
}

}  // namespace quillet_test
