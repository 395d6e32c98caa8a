/*
 * Parses the five tables of a PCF file into plain glyph, property and encoding records, and prints
 * such records as BDF text. The parser loads the table of contents into a map, then moves one
 * shared cursor from table to table; each move resets the byte order from that table's format
 * word. A read past the end sets a sticky failure flag and yields zeros, so loops finish first and
 * the flag is tested afterwards. Results are appended to the caller's font as they are decoded, so
 * it should start empty and be used only after a true return.
 */
#include "pcf_reader.h"

#include <cstdio>

namespace quillet_test {

namespace {

struct Cursor {
  const std::vector<uint8_t> &file;
  size_t pos;
  bool msb = false;
  bool ok = true;
  uint32_t byte() {
    if (pos >= file.size()) {
      ok = false;
      return 0;
    }
    return file[pos++];
  }
  // The two reads are separate declarators so that they happen in file order; inside one
  // expression the order would be unspecified.
  uint32_t u16() {
    uint32_t a = byte(), b = byte();
    return msb ? a << 8 | b : b << 8 | a;
  }
  uint32_t u32() {
    uint32_t a = u16(), b = u16();
    return msb ? a << 16 | b : b << 16 | a;
  }
  int s16() { return static_cast<int16_t>(u16()); }
};

struct Table {
  uint32_t type, format, size, offset;
};

}  // namespace

// Returns the first match, or null when there is none. The pointer aims into the font's vector, so
// adding properties can invalidate it.
const std::string *PcfFont::string_prop(const std::string &name) const {
  for (auto &p : string_props)
    if (p.first == name) return &p.second;
  return nullptr;
}

const int32_t *PcfFont::int_prop(const std::string &name) const {
  for (auto &p : int_props)
    if (p.first == name) return &p.second;
  return nullptr;
}

bool read_pcf(const std::vector<uint8_t> &file, PcfFont *font) {
  Cursor head{file, 0};
  if (head.u32() != 0x70636601) return false;
  uint32_t count = head.u32();
  // A contents entry takes 16 bytes, so a larger count cannot fit; this bounds the loop below.
  if (!head.ok || count > file.size() / 16) return false;
  std::map<uint32_t, Table> tables;
  for (uint32_t i = 0; i < count; ++i) {
    // Braced initialisation evaluates left to right, which keeps the four reads in file order. If
    // a type occurs twice, the later entry wins.
    Table t{head.u32(), head.u32(), head.u32(), head.u32()};
    tables[t.type] = t;
  }
  auto open = [&](uint32_t type, Cursor *c) {
    auto it = tables.find(type);
    if (it == tables.end()) return false;
    c->pos = it->second.offset;
    c->msb = false;
    // The format word is little-endian in every table, whatever order the rest uses, so msb is
    // cleared before reading it and set from bit 4 afterwards. ok is not reset, so a short read in
    // an earlier table also fails here.
    uint32_t format = c->u32();
    c->msb = (format & 4) != 0;
    return c->ok;
  };
  Cursor c{file, 0};
  // Properties.
  if (!open(1, &c)) return false;
  uint32_t nprops = c.u32();
  struct Raw {
    uint32_t name, value;
    bool is_string;
  };
  // Names and string values are offsets into a pool that follows the array, so the entries wait
  // here until its position is known.
  std::vector<Raw> raw;
  for (uint32_t i = 0; i < nprops && c.ok; ++i) {
    Raw r;
    r.name = c.u32();
    r.is_string = c.byte() != 0;
    r.value = c.u32();
    raw.push_back(r);
  }
  // An entry is 9 bytes, so the array's length modulo 4 equals nprops modulo 4. Three entries take
  // 27 bytes and need 1 byte of padding.
  if (nprops & 3) c.pos += 4 - (nprops & 3);
  uint32_t string_size = c.u32();
  size_t strings = c.pos;
  if (!c.ok || strings + string_size > file.size()) return false;
  auto text = [&](uint32_t offset) { return std::string(reinterpret_cast<const char *>(&file[strings + offset])); };
  for (const Raw &r : raw) {
    if (r.is_string) font->string_props.emplace_back(text(r.name), text(r.value));
    else font->int_props.emplace_back(text(r.name), static_cast<int32_t>(r.value));
  }
  // Accelerators: the BDF ones when present.
  if (!open(tables.count(256) ? 256 : 2, &c)) return false;
  c.byte(), c.byte(), c.byte();
  font->constant_width = c.byte() != 0;
  c.pos += 4;
  font->font_ascent = static_cast<int32_t>(c.u32());
  font->font_descent = static_cast<int32_t>(c.u32());
  // Metrics.
  if (!open(4, &c)) return false;
  // Bit 0x100 of the little-endian format word is bit 0 of its second byte. open has already read
  // that word, so the index is in range.
  bool compressed = (file[tables[4].offset + 1] & 1) != 0;  // format 0x100
  uint32_t nmetrics = compressed ? c.u16() : c.u32();
  font->glyphs.resize(nmetrics);
  for (PcfGlyph &g : font->glyphs) {
    if (compressed) {
      // Compressed metrics are bytes biased by 0x80, giving -128 to 127: 0x7B means -5.
      g.lsb = int(c.byte()) - 0x80, g.rsb = int(c.byte()) - 0x80, g.width = int(c.byte()) - 0x80;
      g.ascent = int(c.byte()) - 0x80, g.descent = int(c.byte()) - 0x80;
    } else {
      g.lsb = c.s16(), g.rsb = c.s16(), g.width = c.s16(), g.ascent = c.s16(), g.descent = c.s16();
      // A sixth 16-bit field is read and dropped to reach the next 12-byte record.
      c.u16();
    }
  }
  // Bitmaps.
  if (!open(8, &c)) return false;
  uint32_t format = static_cast<uint32_t>(file[tables[8].offset]);
  // Bitmaps and metrics are paired by index, so their counts must agree.
  if (c.u32() != nmetrics) return false;
  std::vector<uint32_t> offsets(nmetrics);
  for (auto &o : offsets) o = c.u32();
  // Steps over four 32-bit size totals; the glyph offsets count from the byte after them.
  c.pos += 16;
  size_t data = c.pos;
  uint32_t pad = 1u << (format & 3), unit = 1u << ((format >> 4) & 3);
  if (unit == 8) unit = 1;  // X11 writes scan units of 1, 2 and 4 bytes only; 8 means no exchange
  bool bit_msb = (format & 8) != 0, byte_msb = (format & 4) != 0;
  for (uint32_t i = 0; i < nmetrics; ++i) {
    PcfGlyph &g = font->glyphs[i];
    int w = g.rsb - g.lsb, h = g.ascent + g.descent;
    if (w < 0 || h < 0) return false;
    // File rows are padded to pad bytes, output rows only to whole bytes: with w 9 and pad 4,
    // stride is 4 and out is 2.
    size_t stride = (size_t(w) + pad * 8 - 1) / (pad * 8) * pad, out = (size_t(w) + 7) / 8;
    g.rows.assign(out * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The byte of bit x in its scan unit, then the bit in that byte.
        size_t byte = size_t(x) / 8, in_unit = byte % unit;
        // When bit and byte order differ, the bytes of each scan unit are mirrored: with unit 4,
        // byte 1 is stored at 2 and byte 4 at 7.
        size_t stored = byte - in_unit + (bit_msb == byte_msb ? in_unit : unit - 1 - in_unit);
        size_t at = data + offsets[i] + y * stride + stored;
        if (at >= file.size()) return false;
        int bit = bit_msb ? 7 - x % 8 : x % 8;
        if (file[at] >> bit & 1) g.rows[y * out + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
  }
  // Encodings.
  if (!open(32, &c)) return false;
  uint32_t first_col = c.u16(), last_col = c.u16(), first_row = c.u16(), last_row = c.u16();
  c.u16();
  for (uint32_t row = first_row; row <= last_row; ++row)
    for (uint32_t col = first_col; col <= last_col; ++col) {
      // The grid runs row by row, the row being the code's high byte: row 1, column 0x41 is code
      // 0x141. 0xFFFF marks a code without a glyph.
      uint32_t glyph = c.u16();
      if (glyph != 0xFFFF) font->encoding[row * 256 + col] = static_cast<uint16_t>(glyph);
    }
  return c.ok;
}

std::string pcf_to_bdf(const PcfFont &font) {
  std::string out = "STARTFONT 2.1\n";
  char line[256];
  const std::string *name = font.string_prop("FONT");
  out += "FONT " + (name ? *name : std::string("unnamed")) + "\n";
  const int32_t *point = font.int_prop("POINT_SIZE");
  const int32_t *rx = font.int_prop("RESOLUTION_X"), *ry = font.int_prop("RESOLUTION_Y");
  // POINT_SIZE is in tenths of a point, so 120 prints as 12.
  std::snprintf(line, sizeof line, "SIZE %d %d %d\n", point ? *point / 10 : 10, rx ? *rx : 75, ry ? *ry : 75);
  out += line;
  // Starting from 0 keeps the origin inside the font box, even if every glyph has a positive lsb.
  int minx = 0, maxx = 0, maxa = 0, maxd = 0;
  for (const PcfGlyph &g : font.glyphs) {
    minx = std::min(minx, g.lsb), maxx = std::max(maxx, g.rsb);
    maxa = std::max(maxa, g.ascent), maxd = std::max(maxd, g.descent);
  }
  std::snprintf(line, sizeof line, "FONTBOUNDINGBOX %d %d %d %d\n", maxx - minx, maxa + maxd, minx, -maxd);
  out += line;
  std::snprintf(line, sizeof line, "STARTPROPERTIES %zu\n", font.string_props.size() + font.int_props.size());
  out += line;
  for (auto &p : font.string_props) {
    out += p.first + " \"" + p.second + "\"\n";
  }
  for (auto &p : font.int_props) out += p.first + " " + std::to_string(p.second) + "\n";
  out += "ENDPROPERTIES\n";
  std::snprintf(line, sizeof line, "CHARS %zu\n", font.encoding.size());
  out += line;
  for (auto [code, glyph] : font.encoding) {
    // read_pcf stores grid numbers without comparing them to the glyph count, so this keeps the
    // index below in range. Glyphs are written per code: one with two codes appears twice.
    if (glyph >= font.glyphs.size()) continue;
    const PcfGlyph &g = font.glyphs[glyph];
    int w = g.rsb - g.lsb, h = g.ascent + g.descent;
    // BBX ends with the box's lower left corner, so a descent of 3 becomes a y offset of -3.
    std::snprintf(line, sizeof line,
                  "STARTCHAR c%04X\nENCODING %u\nSWIDTH 500 0\nDWIDTH %d 0\nBBX %d %d %d %d\nBITMAP\n", code, code,
                  g.width, w, h, g.lsb, -g.descent);
    out += line;
    size_t bpr = (size_t(w) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      for (size_t b = 0; b < bpr; ++b) {
        std::snprintf(line, sizeof line, "%02X", g.rows[y * bpr + b]);
        out += line;
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

}  // namespace quillet_test
