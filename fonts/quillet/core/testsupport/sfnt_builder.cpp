/*
 * Builds font files in memory, byte by byte and big-endian. Glyph records are written first;
 * tiny_font and glyph_records_font join them into glyf, note in loca where each begins, add metric
 * and header tables, and hand the lot to build_sfnt, which places the tables behind a directory.
 * Offsets are either worked out beforehand from known sizes or patched in afterwards. Many figures
 * in the header tables are written by hand, so a change to the glyphs may need a change there too.
 */
#include "sfnt_builder.h"

#include <algorithm>
#include <utility>

namespace quillet_test {

namespace {

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

void pad4(Bytes &b) {
  while (b.size() % 4) b.push_back(0);
}

void put_at32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Contour {
  std::vector<int> xs, ys;
  std::vector<bool> on;
};

// A simple glyph with word coordinates throughout (flags 0 or 1 per point, no repeats, except one repeat
// run to exercise it).
Bytes simple_glyph(const std::vector<Contour> &contours) {
  Bytes g;
  // The box starts inverted so that the first point sets all four sides. With no points it stays
  // at plus and minus 2^30, whose low 16 bits are zero, and a zero box is written.
  int x_min = 1 << 30, y_min = 1 << 30, x_max = -(1 << 30), y_max = -(1 << 30), n = 0;
  for (auto &c : contours)
    for (size_t i = 0; i < c.xs.size(); ++i) {
      x_min = std::min(x_min, c.xs[i]);
      x_max = std::max(x_max, c.xs[i]);
      y_min = std::min(y_min, c.ys[i]);
      y_max = std::max(y_max, c.ys[i]);
    }
  put16(g, static_cast<uint32_t>(contours.size()));
  for (int v : {x_min, y_min, x_max, y_max}) put16(g, static_cast<uint16_t>(v));
  for (auto &c : contours) {
    // n runs on over the contours, as each is ended by the index of its last point in the whole
    // glyph: two contours of four points give 3 and 7.
    n += static_cast<int>(c.xs.size());
    put16(g, static_cast<uint32_t>(n - 1));
  }
  put16(g, 0);  // no instructions
  Bytes flags;
  for (auto &c : contours)
    for (bool on : c.on) flags.push_back(on ? 1 : 0);
  // the first two flags as one repeated flag when they agree
  if (flags.size() >= 2 && flags[0] == flags[1]) {
    // Bit 8 says a repeat count follows, and a count of 1 means one more copy, so these two bytes
    // stand for two flags.
    g.push_back(static_cast<uint8_t>(flags[0] | 8));
    g.push_back(1);
    g.insert(g.end(), flags.begin() + 2, flags.end());
  } else {
    g.insert(g.end(), flags.begin(), flags.end());
  }
  // Coordinates are stored as differences that run on across contours: in glyph 2 of tiny_font the
  // hole's first x is 150 - 550 = -400. The list of y values starts again from 0, hence the reset
  // below.
  int prev = 0;
  for (auto &c : contours)
    for (int x : c.xs) {
      put16(g, static_cast<uint16_t>(x - prev));
      prev = x;
    }
  prev = 0;
  for (auto &c : contours)
    for (int y : c.ys) {
      put16(g, static_cast<uint16_t>(y - prev));
      prev = y;
    }
  return g;
}

// Both subtables are built before the directory, whose second offset depends on the size of the
// first: format 4 lies at 4 + 16 = 20 and format 12 at 20 + 32 = 52.
Bytes default_cmap() {
  // format 4: 'A'..'D' -> 1..4 by delta; format 12: the same group
  Bytes f4;
  put16(f4, 4);
  put16(f4, 0);  // length, set below
  put16(f4, 0);
  put16(f4, 4);  // segCountX2
  put16(f4, 4);
  put16(f4, 1);
  put16(f4, 0);
  // The format wants a closing segment at 0xFFFF; its delta of 1 wraps that code to glyph 0.
  for (uint32_t v : {0x44u, 0xFFFFu}) put16(f4, v);  // ends
  put16(f4, 0);
  for (uint32_t v : {0x41u, 0xFFFFu}) put16(f4, v);  // starts
  // 1 - 0x41 is 0xFFC0 in 16 bits, and sums are taken modulo 65536: 0x44 + 0xFFC0 = 0x10004, so
  // glyph 4.
  for (uint32_t v : {static_cast<uint32_t>(1 - 0x41) & 0xFFFF, 1u}) put16(f4, v);  // deltas
  for (uint32_t v : {0u, 0u}) put16(f4, v);  // range offsets
  f4[2] = static_cast<uint8_t>(f4.size() >> 8);
  f4[3] = static_cast<uint8_t>(f4.size());
  Bytes f12;
  put16(f12, 12);
  put16(f12, 0);
  put32(f12, 16 + 12);
  put32(f12, 0);
  put32(f12, 1);
  put32(f12, 0x41);
  put32(f12, 0x44);
  put32(f12, 1);
  Bytes cmap;
  put16(cmap, 0);
  put16(cmap, 2);
  put16(cmap, 3), put16(cmap, 1), put32(cmap, 4 + 16);
  put16(cmap, 3), put16(cmap, 10), put32(cmap, static_cast<uint32_t>(4 + 16 + f4.size()));
  cmap.insert(cmap.end(), f4.begin(), f4.end());
  cmap.insert(cmap.end(), f12.begin(), f12.end());
  return cmap;
}

// Text is widened byte by byte to 16-bit units, so it must be ASCII or Latin-1. String offsets
// count from the start of the string area: for "Tiny" and "Regular" the second text starts at 8
// and is 14 bytes long.
Bytes name_table(const char *family, const char *style) {
  Bytes strings;
  Bytes records;
  int count = 0;
  for (auto [id, text] : {std::pair<int, const char *>{1, family}, {2, style}}) {
    put16(records, 3), put16(records, 1), put16(records, 0x409), put16(records, static_cast<uint32_t>(id));
    size_t start = strings.size();
    for (const char *p = text; *p; ++p) put16(strings, static_cast<uint8_t>(*p));
    put16(records, static_cast<uint32_t>(strings.size() - start));
    put16(records, static_cast<uint32_t>(start));
    ++count;
  }
  Bytes name;
  put16(name, 0);
  put16(name, static_cast<uint32_t>(count));
  put16(name, static_cast<uint32_t>(6 + records.size()));
  name.insert(name.end(), records.begin(), records.end());
  name.insert(name.end(), strings.begin(), strings.end());
  return name;
}

// One strike at 12 ppem for glyphs 1 and 2: index subtable format 1 with image format 1 (small metrics,
// byte-aligned rows) and index subtable format 3 with image format 2 (small metrics, bit-aligned).
void strike_tables(Bytes *eblc, Bytes *ebdt) {
  Bytes data;
  put32(data, 0x00020000);
  auto small_metrics = [&](int h, int w, int bx, int by, int adv) {
    for (int v : {h, w, bx, by, adv}) data.push_back(static_cast<uint8_t>(v));
  };
  // Positions are taken from data as it grows, so the index follows a change to the images. Here
  // image 1 is bytes 4 up to 12 and image 2 bytes 12 up to 19.
  uint32_t image1 = static_cast<uint32_t>(data.size());
  small_metrics(3, 5, 0, 3, 6);  // a 5x3 triangle, byte-aligned
  // Five pixels sit in the top bits of each byte: 00100, 01110 and 11111.
  for (uint8_t row : {0x20, 0x70, 0xF8}) data.push_back(row);
  uint32_t image1_end = static_cast<uint32_t>(data.size());
  uint32_t image2 = image1_end;
  small_metrics(4, 4, 1, 4, 6);  // a 4x4 frame, bit-aligned: 16 bits
  data.push_back(0xF9);
  data.push_back(0x9F);
  uint32_t image2_end = static_cast<uint32_t>(data.size());
  *ebdt = data;

  Bytes index;
  // the subtable array: two ranges of one glyph each
  uint32_t array_size = 2 * 8;
  // Subtable offsets count from the start of this array. The format 1 subtable takes 8 + 2 * 4 =
  // 16 bytes, hence the 16 added for the second.
  put16(index, 1), put16(index, 1), put32(index, array_size);
  put16(index, 2), put16(index, 2), put32(index, array_size + 16);
  // format 1: 4-byte offsets, one more than the glyphs
  put16(index, 1), put16(index, 1), put32(index, image1);
  // Entries count from the image offset just written, and the extra one at the end gives the last
  // image its size, 8 bytes here.
  put32(index, 0), put32(index, image1_end - image1);
  // format 3: 2-byte offsets
  put16(index, 3), put16(index, 2), put32(index, image2);
  put16(index, 0), put16(index, image2_end - image2);

  Bytes t;
  put32(t, 0x00020000);
  put32(t, 1);
  uint32_t array_offset = 8 + 48;
  put32(t, array_offset);
  put32(t, static_cast<uint32_t>(index.size()));
  put32(t, 2);  // subtables
  put32(t, 0);  // colour ref
  for (int k = 0; k < 2; ++k) {  // hori, vert line metrics
    for (int v : {10, -2, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}) t.push_back(static_cast<uint8_t>(v));
  }
  put16(t, 1), put16(t, 2);  // glyph range
  t.push_back(12), t.push_back(12), t.push_back(1), t.push_back(1);  // ppem, bit depth, flags
  t.insert(t.end(), index.begin(), index.end());
  *eblc = t;
}

}  // namespace

// Keeps the low 16 bits of v, so negative values go in as two's complement: -50 becomes 0xFFCE.
void put16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void put32(Bytes &b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

Bytes build_sfnt(const std::map<uint32_t, Bytes> &tables, uint32_t version) {
  Bytes f;
  uint16_t n = static_cast<uint16_t>(tables.size()), power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  put32(f, version);
  // For 11 tables power is 8 and log2 is 3, giving 128, 3 and 176 - 128 = 48.
  put16(f, n), put16(f, power * 16u), put16(f, log2), put16(f, n * 16u - power * 16u);
  // Offsets are worked out before any table is written, so the second loop must keep the same
  // order and padding. The entry holds the unpadded length: a 54-byte head is listed as 54 but
  // takes up 56.
  size_t offset = 12 + 16 * tables.size();
  for (auto &[t, data] : tables) {
    put32(f, t), put32(f, 0), put32(f, static_cast<uint32_t>(offset)), put32(f, static_cast<uint32_t>(data.size()));
    offset += (data.size() + 3) & ~size_t(3);
  }
  for (auto &[t, data] : tables) {
    f.insert(f.end(), data.begin(), data.end());
    pad4(f);
  }
  return f;
}

// Each font is copied whole and its directory then rebased, so the inputs must already be complete
// SFNT files.
Bytes build_collection(const std::vector<Bytes> &fonts) {
  Bytes c;
  put32(c, tag("ttcf"));
  put32(c, 0x00010000);
  put32(c, static_cast<uint32_t>(fonts.size()));
  size_t offsets_at = c.size();
  for (size_t i = 0; i < fonts.size(); ++i) put32(c, 0);
  for (size_t i = 0; i < fonts.size(); ++i) {
    size_t base = c.size();
    put_at32(c, offsets_at + 4 * i, static_cast<uint32_t>(base));
    c.insert(c.end(), fonts[i].begin(), fonts[i].end());
    // the directory's table offsets count from the collection's start
    uint16_t n = static_cast<uint16_t>(fonts[i][4] << 8 | fonts[i][5]);
    for (uint16_t t = 0; t < n; ++t) {
      // The offset is the third field of a 16-byte entry. With two fonts the first starts at 12 +
      // 8 = 20, so its table at 188 moves to 208.
      size_t at = base + 12 + 16 * t + 8;
      uint32_t v = uint32_t(c[at]) << 24 | uint32_t(c[at + 1]) << 16 | uint32_t(c[at + 2]) << 8 | c[at + 3];
      put_at32(c, at, static_cast<uint32_t>(v + base));
    }
  }
  return c;
}

Bytes tiny_font(const TinyFontOptions &options) {
  // Sized once, so the references g3, g4 and g stay valid while glyphs are filled in. Glyph 0 is
  // left empty.
  std::vector<Bytes> glyphs(size_t(5 + options.chain));
  glyphs[1] = simple_glyph({{{100, 300, 500}, {0, 700, 0}, {true, false, true}}});
  glyphs[2] = simple_glyph({{{50, 50, 550, 550}, {0, 600, 600, 0}, {true, true, true, true}},
                            {{150, 450, 450, 150}, {100, 100, 500, 500}, {true, true, true, true}}});
  // glyph 3: glyph 1 at (0, 0) with its metrics, glyph 2 moved by (600, -50) word arguments and scaled by 0.5
  Bytes &g3 = glyphs[3];
  put16(g3, 0xFFFF);
  for (int v : {100, -50, 875, 700}) put16(g3, static_cast<uint16_t>(v));
  // 0x0020 says another component follows, 0x0002 that the arguments are offsets, 0x0200 that this
  // component's metrics are used. Without 0x0001 the offsets are single bytes.
  put16(g3, 0x0020 | 0x0002 | 0x0200), put16(g3, 1), g3.push_back(0), g3.push_back(0);
  put16(g3, 0x0001 | 0x0002 | 0x0008), put16(g3, 2), put16(g3, 600), put16(g3, static_cast<uint16_t>(-50));
  // 0.5 in 2.14 fixed point. The offset itself is not scaled, so the square's right edge lands at
  // 550 / 2 + 600 = 875, as in the box above.
  put16(g3, 0x2000);
  // glyph 4: glyph 3 with a 2x2 transform (a slant), by byte offsets
  Bytes &g4 = glyphs[4];
  put16(g4, 0xFFFF);
  for (int v : {0, -50, 1100, 700}) put16(g4, static_cast<uint16_t>(v));
  put16(g4, 0x0002 | 0x0080), put16(g4, 3), g4.push_back(10), g4.push_back(0);
  // The order is xx, yx, xy, yy: x gains a quarter of y, so a point at height 700 moves 175 to the
  // right, and then 10 more by the offset.
  for (uint32_t v : {0x4000u, 0u, 0x1000u, 0x4000u}) put16(g4, v);
  for (int k = 5; k < 5 + options.chain; ++k) {
    Bytes &g = glyphs[size_t(k)];
    put16(g, 0xFFFF);
    for (int v : {0, -50, 1100, 700}) put16(g, static_cast<uint16_t>(v));
    // With chain 3 and a loop, 5 refers to 7, 6 to 5 and 7 to 6; with chain 1 glyph 5 refers to
    // itself.
    int component = k == 5 && options.chain_loops ? 4 + options.chain : k - 1;
    put16(g, 0x0002), put16(g, static_cast<uint32_t>(component)), g.push_back(0), g.push_back(0);
  }

  Bytes glyf, loca;
  for (auto &g : glyphs) {
    // Short loca stores half the offset, so each record must begin on an even byte. Equal
    // neighbours, as for glyph 0, mean an empty glyph; the entry after the loop closes the last
    // one.
    put16(loca, static_cast<uint32_t>(glyf.size() / 2));
    glyf.insert(glyf.end(), g.begin(), g.end());
    if (glyf.size() % 2) glyf.push_back(0);
  }
  put16(loca, static_cast<uint32_t>(glyf.size() / 2));

  Bytes head;
  put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
  put16(head, 0x000B), put16(head, 1000);
  for (int i = 0; i < 4; ++i) put32(head, 0);  // created, modified
  for (int v : {0, -100, 1100, 800}) put16(head, static_cast<uint16_t>(v));
  put16(head, 0), put16(head, 8), put16(head, 2), put16(head, 0),
      put16(head, 0);  // style, lowest ppem, ..., short loca
  Bytes hhea;
  put32(hhea, 0x00010000);
  for (int v : {800, -200, 90, 1200, 0, 0, 1100, 1, 0, 0, 0, 0, 0, 0, 0}) put16(hhea, static_cast<uint16_t>(v));
  put16(hhea, 4);  // long metrics: the last glyph takes the last advance
  Bytes hmtx;
  // Glyph 4 and the chain have no advance of their own and share the 1200 of glyph 3.
  for (auto [adv, lsb] : {std::pair{500, 0}, {600, 100}, {600, 50}, {1200, 100}}) put16(hmtx, adv), put16(hmtx, lsb);
  for (int k = 4; k < 5 + options.chain; ++k) put16(hmtx, 0);  // the bearings of glyph 4 on
  Bytes maxp;
  put32(maxp, 0x00010000);
  put16(maxp, static_cast<uint32_t>(5 + options.chain));
  // The composite figures are sums: glyph 3 has 3 + 8 = 11 points and 1 + 2 = 3 contours, and
  // glyph 4 nests 2 deep.
  for (int v : {8, 2, 11, 3, 2, 0, 0, 0, 0, 0, 0, 2, 2}) put16(maxp, static_cast<uint16_t>(v));
  Bytes post;
  put32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) put32(post, 0);

  std::map<uint32_t, Bytes> tables{{tag("head"), head},
                                   {tag("hhea"), hhea},
                                   {tag("hmtx"), hmtx},
                                   {tag("maxp"), maxp},
                                   {tag("post"), post},
                                   {tag("name"), name_table("Tiny", "Regular")},
                                   {tag("cmap"), options.cmap ? *options.cmap : default_cmap()}};
  if (options.outlines) {
    tables[tag("glyf")] = glyf;
    tables[tag("loca")] = loca;
  }
  // Inserting into a std::map leaves references to other entries valid, so both addresses hold
  // during the call.
  if (options.strike) strike_tables(&tables[tag("EBLC")], &tables[tag("EBDT")]);
  return build_sfnt(tables);
}

Bytes simple_glyph_record(const std::vector<std::vector<GlyphPoint>> &contours) {
  std::vector<Contour> cs;
  for (const auto &points : contours) {
    Contour c;
    for (const GlyphPoint &p : points) c.xs.push_back(p.x), c.ys.push_back(p.y), c.on.push_back(true);
    cs.push_back(c);
  }
  return simple_glyph(cs);
}

Bytes composite_glyph_record(const std::vector<GlyphComponent> &components) {
  Bytes g;
  put16(g, 0xFFFF);
  for (int v : {0, 0, 500, 500}) put16(g, static_cast<uint16_t>(v));
  for (size_t i = 0; i < components.size(); ++i) {
    const GlyphComponent &c = components[i];
    // Set on all but the last component, as a reader goes on for as long as it sees this flag.
    uint32_t more = i + 1 < components.size() ? 0x0020 : 0;
    put16(g, 0x0001 | 0x0002 | more), put16(g, c.glyph);
    put16(g, static_cast<uint16_t>(c.dx)), put16(g, static_cast<uint16_t>(c.dy));
  }
  return g;
}

// Long loca holds undivided byte offsets, so glyf may outgrow the 128 KB that short loca can
// reach. The limits in maxp are fixed, not computed from the records.
Bytes glyph_records_font(const std::vector<Bytes> &glyphs, uint16_t units_per_em) {
  Bytes glyf, loca;
  for (const Bytes &g : glyphs) {
    put32(loca, static_cast<uint32_t>(glyf.size()));
    glyf.insert(glyf.end(), g.begin(), g.end());
    pad4(glyf);
  }
  put32(loca, static_cast<uint32_t>(glyf.size()));
  const uint32_t count = static_cast<uint32_t>(glyphs.size());
  Bytes head;
  put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
  put16(head, 0x000B), put16(head, units_per_em);
  for (int i = 0; i < 4; ++i) put32(head, 0);  // created, modified
  for (int v : {0, 0, 500, 500}) put16(head, static_cast<uint16_t>(v));
  put16(head, 0), put16(head, 8), put16(head, 2), put16(head, 1), put16(head, 0);  // ..., long loca
  Bytes hhea;
  put32(hhea, 0x00010000);
  for (int v : {800, -200, 0, 600, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0}) put16(hhea, static_cast<uint16_t>(v));
  put16(hhea, count);
  Bytes hmtx;
  for (uint32_t i = 0; i < count; ++i) put16(hmtx, 600), put16(hmtx, 0);
  Bytes maxp;
  put32(maxp, 0x00010000);
  put16(maxp, count);
  for (int v : {64, 4, 32767, 8192, 2, 16, 64, 8, 0, 256, 64, 2, 16}) put16(maxp, static_cast<uint16_t>(v));
  Bytes post;
  put32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) put32(post, 0);
  return build_sfnt({{tag("head"), head},
                     {tag("hhea"), hhea},
                     {tag("hmtx"), hmtx},
                     {tag("maxp"), maxp},
                     {tag("post"), post},
                     {tag("name"), name_table("Made", "Regular")},
                     {tag("cmap"), default_cmap()},
                     {tag("glyf"), glyf},
                     {tag("loca"), loca}});
}

// Each level refers to the one before it, so there are no loops. With levels 2 and copies 3 the
// last level has 4 * 9 = 36 points, from two records of 10 + 3 * 8 = 34 bytes. Glyph numbers are
// 16 bits, which bounds the total of levels and placers.
Bytes composite_tree_font(int levels, int copies, int placers) {
  std::vector<Bytes> glyphs{simple_glyph_record({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}})};
  for (int i = 1; i <= levels; ++i)
    glyphs.push_back(composite_glyph_record(
        std::vector<GlyphComponent>(size_t(copies), GlyphComponent{static_cast<uint16_t>(i - 1), 1, 1})));
  for (int k = 0; k < placers; ++k)
    glyphs.push_back(composite_glyph_record({GlyphComponent{static_cast<uint16_t>(levels), 0, 0}}));
  return glyph_records_font(glyphs);
}

}  // namespace quillet_test
