/*
 * Builds Windows bitmap fonts in memory and reads them back. write_fnt lays out one font resource;
 * write_ne and write_pe take finished resources and wrap them unchanged in an executable, so
 * write_fnt comes first. In the other direction read_ne_fonts cuts the resources out of an NE file
 * and read_fnt turns one into header fields and glyph rows. They share little-endian helpers that
 * grow the buffer on a write and give 0 for a read past the end.
 */
#include "fnt_files.h"

#include <algorithm>

namespace quillet_test {

namespace {

// Keeps the low 16 bits of v, low byte first: 0x8007 is stored as 07 80. A field past the end
// lengthens the buffer with zeros.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { put16(b, at, v), put16(b, at + 2, v >> 16); }
uint32_t get16(const std::vector<uint8_t> &b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }
uint32_t get32(const std::vector<uint8_t> &b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

}  // namespace

std::vector<uint8_t> write_fnt(const FntSpec &s) {
  bool v3 = s.version == 0x300;
  size_t header = v3 ? 148 : 118, entry = v3 ? 6 : 4;
  size_t count = s.glyphs.size() + 1;  // the table ends with one more entry, as Windows writes it
  std::vector<uint8_t> b(header + entry * count, 0);
  std::vector<uint32_t> offsets;
  for (const FntGlyph &g : s.glyphs) {
    offsets.push_back(static_cast<uint32_t>(b.size()));
    // Width rounded up to whole bytes: 12 pixels take (12 + 7) / 8 = 2 bytes a row, and width 0
    // takes none, so such a glyph shares its offset with what follows.
    size_t pitch = (size_t(std::max(g.width, 0)) + 7) / 8;
    // The file stores byte columns: the first byte of the rows from top to bottom, then the
    // second. FntGlyph::rows runs row by row, hence the index y * pitch + k; a 12 by 11 glyph
    // becomes 11 bytes and then 11 more.
    for (size_t k = 0; k < pitch; ++k)
      for (int y = 0; y < s.pixel_height; ++y) b.push_back(g.rows.empty() ? 0 : g.rows[y * pitch + k]);
  }
  size_t name = b.size();
  b.insert(b.end(), s.face_name.begin(), s.face_name.end());
  b.push_back(0);
  put16(b, 0, s.version);
  put32(b, 2, static_cast<uint32_t>(b.size()));
  const char *copyright = "written by the tests";
  std::copy(copyright, copyright + 20, b.begin() + 6);
  put16(b, 66, s.file_type);
  put16(b, 68, s.point_size), put16(b, 70, s.vertical_resolution), put16(b, 72, s.horizontal_resolution);
  put16(b, 74, s.ascent), put16(b, 76, 0), put16(b, 78, s.external_leading);
  b[80] = s.italic;
  put16(b, 83, s.weight);
  b[85] = s.charset;
  put16(b, 86, 0), put16(b, 88, s.pixel_height);
  put16(b, 91, s.avg_width), put16(b, 93, s.max_width);
  b[95] = s.first_char;
  b[96] = static_cast<uint8_t>(s.first_char + s.glyphs.size() - 1);
  b[97] = s.default_char;
  b[98] = 0;
  put32(b, 105, static_cast<uint32_t>(name));
  if (v3) put32(b, 118, 0x10);  // flags: fixed
  // The closing table entry is not visited and keeps its zero width and offset. A 2.0 entry holds
  // a 16-bit offset, so its bitmaps must start below 65536.
  for (size_t i = 0; i < s.glyphs.size(); ++i) {
    put16(b, header + entry * i, static_cast<uint16_t>(s.glyphs[i].width));
    if (v3) put32(b, header + entry * i + 2, offsets[i]);
    else put16(b, header + entry * i + 2, offsets[i]);
  }
  return b;
}

std::vector<uint8_t> write_ne(const std::vector<std::vector<uint8_t>> &fonts) {
  constexpr uint32_t kShift = 4;
  std::vector<uint8_t> b(64, 0);
  b[0] = 'M', b[1] = 'Z';
  put32(b, 60, 64);
  size_t ne = b.size();
  b.resize(ne + 40, 0);
  b[ne] = 'N', b[ne + 1] = 'E';
  size_t table = b.size();
  put16(b, table, kShift);
  put16(b, table + 2, 0x8007), put16(b, table + 4, 0);  // an empty block of another type first
  put16(b, table + 10, 0x8008), put16(b, table + 12, static_cast<uint32_t>(fonts.size()));
  size_t entries = table + 18;
  size_t end = entries + 12 * fonts.size();
  // Also stretches the buffer over the whole entry array, so the name and the fonts appended later
  // land behind it and the entries can be filled in place.
  put16(b, end, 0);  // the end of the table
  put16(b, ne + 36, static_cast<uint32_t>(table - ne));
  put16(b, ne + 38, static_cast<uint32_t>(end + 2 - ne));
  b.push_back(4), b.insert(b.end(), {'T', 'E', 'S', 'T'});
  for (size_t i = 0; i < fonts.size(); ++i) {
    b.resize((b.size() + 15) / 16 * 16, 0);
    put16(b, entries + 12 * i, static_cast<uint32_t>(b.size() >> kShift));
    // Sizes are counted in units of 16 bytes and rounded up: 232 bytes become 15 units, or 240
    // bytes. For the last font that can reach past the file's end, which read_ne_fonts allows for.
    put16(b, entries + 12 * i + 2, static_cast<uint32_t>((fonts[i].size() + 15) >> kShift));
    put16(b, entries + 12 * i + 6, 0x8001 + static_cast<uint32_t>(i));
    b.insert(b.end(), fonts[i].begin(), fonts[i].end());
  }
  return b;
}

std::vector<uint8_t> write_pe(const std::vector<std::vector<uint8_t>> &fonts) {
  constexpr uint32_t kVa = 0x1000, kRaw = 512;
  std::vector<uint8_t> b(64, 0);
  b[0] = 'M', b[1] = 'Z';
  put32(b, 60, 64);
  b.resize(64 + 248 + 40, 0);
  put32(b, 64, 0x4550);
  put16(b, 68, 0x14C), put16(b, 70, 1), put16(b, 84, 0xE0), put16(b, 88, 0x10B);
  put32(b, 64 + 136, kVa);
  size_t section = 64 + 248;
  std::copy_n(".rsrc", 5, b.begin() + section);
  put32(b, section + 12, kVa);
  put32(b, section + 20, kRaw);
  // The resource tree: root (type 8) -> names (one per font) -> one language each -> a data entry.
  size_t n = fonts.size();
  std::vector<uint8_t> r;
  auto dir = [&](size_t at, size_t entries) { put16(r, at + 14, static_cast<uint32_t>(entries)); };
  // A directory is 16 bytes and 8 per entry, a data entry 16. With one font the parts start at 0,
  // 24, 48 and 72, and the tree ends at 88.
  size_t root = 0, names = 24, langs = names + 16 + 8 * n, data = langs + 24 * n, bytes = data + 16 * n;
  r.resize(bytes, 0);
  dir(root, 1);
  put32(r, root + 16, 8), put32(r, root + 20, 0x80000000u | uint32_t(names));
  dir(names, n);
  for (size_t i = 0; i < n; ++i) {
    put32(r, names + 16 + 8 * i, uint32_t(i + 1));
    put32(r, names + 20 + 8 * i, 0x80000000u | uint32_t(langs + 24 * i));
    dir(langs + 24 * i, 1);
    put32(r, langs + 24 * i + 16, 0x409), put32(r, langs + 24 * i + 20, uint32_t(data + 16 * i));
  }
  for (size_t i = 0; i < n; ++i) {
    r.resize((r.size() + 15) / 16 * 16, 0);
    // Unlike the tree's offsets this is an address in the loaded image, so kVa is added; in the
    // file the bytes sit at kRaw plus the same distance.
    put32(r, data + 16 * i, kVa + static_cast<uint32_t>(r.size()));
    put32(r, data + 16 * i + 4, static_cast<uint32_t>(fonts[i].size()));
    r.insert(r.end(), fonts[i].begin(), fonts[i].end());
  }
  put32(b, section + 16, static_cast<uint32_t>(r.size()));
  put32(b, 64 + 140, static_cast<uint32_t>(r.size()));
  b.resize(kRaw, 0);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

std::vector<std::vector<uint8_t>> read_ne_fonts(const std::vector<uint8_t> &f) {
  std::vector<std::vector<uint8_t>> fonts;
  if (get16(f, 0) != 0x5A4D) return fonts;
  size_t ne = get16(f, 60);
  if (get16(f, ne) != 0x454E) return fonts;
  size_t at = ne + get16(f, ne + 36);
  uint32_t shift = get16(f, at);
  at += 2;
  // Type 0 ends the table; get16 also gives 0 past the end of the file, so a cut table stops the
  // walk too.
  while (uint32_t type = get16(f, at)) {
    uint32_t count = get16(f, at + 2);
    if (type == 0x8008) {
      for (uint32_t i = 0; i < count; ++i) {
        size_t offset = size_t(get16(f, at + 8 + 12 * i)) << shift, size = size_t(get16(f, at + 10 + 12 * i)) << shift;
        if (offset + 2 > f.size()) return {};
        size = std::min(size, f.size() - offset);
        fonts.emplace_back(f.begin() + offset, f.begin() + offset + size);
      }
      break;
    }
    at += 8 + 12 * count;
  }
  return fonts;
}

// Appends to face_name and glyphs, so *font must be freshly made. Returns false for a resource
// under 118 bytes or a bitmap byte outside it, with the fields read until then left in place.
bool read_fnt(const std::vector<uint8_t> &r, FntRead *font) {
  if (r.size() < 118) return false;
  font->version = static_cast<uint16_t>(get16(r, 0));
  bool v3 = font->version == 0x300;
  uint32_t file_size = get32(r, 2);
  font->ascent = static_cast<uint16_t>(get16(r, 74));
  font->italic = r[80];
  font->weight = static_cast<uint16_t>(get16(r, 83));
  font->charset = r[85];
  font->pixel_height = static_cast<uint16_t>(get16(r, 88));
  font->avg_width = static_cast<uint16_t>(get16(r, 91));
  font->max_width = static_cast<uint16_t>(get16(r, 93));
  font->first_char = r[95], font->last_char = r[96], font->default_char = r[97];
  uint32_t name = get32(r, 105);
  for (size_t i = name; i < r.size() && i < file_size && r[i]; ++i) font->face_name += char(r[i]);
  size_t header = v3 ? 148 : 118, entry = v3 ? 6 : 4;
  // A 32-bit counter, because last_char can be 255 and a uint8_t would wrap before passing it.
  for (uint32_t c = font->first_char; c <= font->last_char; ++c) {
    size_t e = header + entry * (c - font->first_char);
    FntGlyph g;
    g.width = static_cast<int16_t>(get16(r, e));
    size_t offset = v3 ? get32(r, e + 2) : get16(r, e + 2);
    size_t pitch = (size_t(std::max(g.width, 0)) + 7) / 8;
    g.rows.assign(pitch * font->pixel_height, 0);
    for (size_t k = 0; k < pitch; ++k)
      for (size_t y = 0; y < font->pixel_height; ++y) {
        size_t at = offset + k * font->pixel_height + y;
        if (at >= r.size()) return false;
        g.rows[y * pitch + k] = r[at];
      }
    font->glyphs.push_back(g);
  }
  return true;
}

}  // namespace quillet_test
