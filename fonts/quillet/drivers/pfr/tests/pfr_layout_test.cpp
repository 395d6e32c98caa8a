// PFR files spelt out byte by byte here, field after field as the format lays them out (no shared writer),
// and every value they define read back through quillet's public calls: face fields and names, the
// character map, outlines in each load mode, compounds, strike bitmaps in the three image formats and both
// row orders, kerning in metrics and outline units, and the pfr-metrics calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_faces.h"
#include "quillet_formats.h"

namespace {

using quillet_test::MemoryLibrary;

// Big-endian bytes; negative values are written in two's complement.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &u8(long v) {
    b.push_back(uint8_t(v & 0xFF));
    return *this;
  }
  Bytes &u16(long v) { return u8(v >> 8).u8(v); }
  Bytes &u24(long v) { return u8(v >> 16).u8(v >> 8).u8(v); }
  Bytes &raw(std::initializer_list<int> list) {
    for (int v : list) u8(v);
    return *this;
  }
  Bytes &add(const Bytes &o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  Bytes &text(const char *s, bool nul = false) {
    for (; *s; ++s) u8(uint8_t(*s));
    if (nul) u8(0);
    return *this;
  }
  long size() const { return long(b.size()); }
};

// An extra item: size, type, data.
Bytes extra_item(int type, const Bytes &data) { return Bytes().u8(data.size()).u8(type).add(data); }

// The pieces of a one-face file; the logical font record is built once its physical font's place is known.
struct Parts {
  int version = 0;
  int colour_flags = 0;  // 0x2: bitmap rows top first
  int header_size = 58;
  int faces = 1;  // logical fonts, all over the one physical font
  bool size_high_byte = false;  // the logical fonts carry the physical font size's third byte
  Bytes (*logical)(long phys_size, long phys_offset, bool high_byte) = nullptr;
  Bytes physical;  // the physical font record
  Bytes tables;  // the strikes' bitmap character tables, right behind it
  Bytes programs;  // the glyph program string section
};

std::vector<uint8_t> assemble(const Parts &p) {
  const long dir_offset = 58, dir_size = 2 + 5 * p.faces;
  const long log_offset = dir_offset + dir_size;
  const long log_size = p.logical(0, 0, p.size_high_byte).size();
  const long phys_offset = log_offset + log_size * p.faces;
  const long phys_section = p.physical.size() + p.tables.size();
  const long gps_offset = phys_offset + phys_section;
  Bytes f;
  f.text("PFR0").u16(p.version).u16(0x0D0A).u16(p.header_size);
  f.u16(dir_size).u16(dir_offset).u16(log_size).u24(log_size * p.faces).u24(log_offset);
  f.u16(p.physical.size()).u24(phys_section).u24(phys_offset);
  f.u16(255).u24(p.programs.size()).u24(gps_offset);
  f.u8(2).u8(8).u8(8).u8(p.physical.size() >> 16).u8(p.colour_flags);
  f.u24(64).u24(64).u24(128).u16(1).u8(2).u8(1).u16(16);
  EXPECT_EQ(f.size(), 58);
  f.u16(p.faces);
  for (int n = 0; n < p.faces; ++n) f.u16(log_size).u24(log_offset + n * log_size);
  for (int n = 0; n < p.faces; ++n) f.add(p.logical(p.physical.size(), phys_offset, p.size_high_byte));
  f.add(p.physical).add(p.tables).add(p.programs);
  return f.b;
}

// Font A: one-byte codes, proportional advances in 2048 metrics units against 1000 outline units, two
// strikes from two bitmap-information items, three kerning items, auxiliary family and style names.
// Glyph 1 'A' is a simple glyph using every point encoding, 2 'B' a compound of two scaled and shifted
// copies of 3 'C' (a box), 4 'D' a compound holding 'B'.
struct FontA {
  std::vector<uint8_t> file;
  long prog_a, prog_b, prog_c, prog_d;
};

Bytes glyph_a() {
  Bytes g;
  // Control values: x count 3, y count 2 in one byte; mask 0x0E: values 1..3 are 16-bit, 0 and 4 bytes
  // added to the running value. x = 100 350 600, y = 0 200.
  g.raw({0x04, 0x23, 0x0E, 100, 0x01, 0x5E, 0x02, 0x58, 0x00, 0x00, 200});
  g.raw({0x40, 0, 0});  // move to x[0] y[0] = (100, 0)
  g.raw({0x22});  // to x[2]: (600, 0)
  g.raw({0x31});  // to y[1]: (600, 200)
  g.raw({0x19, 0x01, 0x5E, 100});  // x 16-bit 350, y previous + 100: (350, 300)
  g.raw({0x17, 0x00, 0xFA});  // x previous, y 16-bit 250: (350, 250)
  g.raw({0x10, 0, 0});  // back to (100, 0): dropped when the contour closes
  g.raw({0x55, 0x00, 0xC8, 0x00, 0x32});  // outside move to (200, 50)
  g.raw({0x8E, 0xB0, 10, 1, 1, 0x9C});  // curve (210, 50) (x[1], y[1]) (350, 200 - 100)
  g.raw({0x60, 0xEC, 0, 30, 0xFB});  // h-v curve (330, 100) (x[0], 130) (100, 125)
  g.raw({0x70, 5, 50, 0, 50});  // v-h curve (100, 130) (150, y[0]) (200, 0)
  g.raw({0x00});
  return g;
}

Bytes glyph_c() {
  // x and y counts in two bytes; x = 1 101, y = 0 (16-bit) 50.
  return Bytes().raw({0x03, 2, 2, 0x04, 1, 100, 0x00, 0x00, 50, 0x40, 0, 0, 0x21, 0x31, 0x20, 0x30, 0x00});
}

// faces logical fonts share the physical font; padding bytes of unknown auxiliary records can take the
// physical font past 64 KiB, where its size needs a third byte.
FontA font_a(int faces = 1, long padding = 0) {
  FontA out;
  Parts p;
  p.version = 4;
  p.faces = faces;
  p.logical = [](long size, long offset, bool high_byte) {
    Bytes l;
    l.u24(1000).u24(0).u24(0).u24(1000);
    l.u8(0x14);  // stroked with a miter join, bold
    l.u8(20).u24(4000).u8(30);  // stroke thickness, miter limit, bold thickness
    l.u16(size).u24(offset);
    if (high_byte) l.u8(size >> 16);  // the size's high byte follows the offset
    return l;
  };

  // The glyph program section: the outlines, then the strikes' images.
  Bytes &g = p.programs;
  Bytes a = glyph_a(), c = glyph_c();
  out.prog_a = g.size(), g.add(a);
  out.prog_c = g.size(), g.add(c);
  out.prog_b = g.size();
  Bytes b;
  b.raw({0xC2, 1, 1, 9, 0x55});  // two components, an extra item of one byte
  b.u8(0x39).u16(0x0800).u16(0x2000).u16(1000).u8(-10).u8(c.size()).u16(out.prog_c);  // x 0.5, y 2.0
  b.u8(0xC6).u8(5).u16(-300).u16(c.size()).u24(out.prog_c);
  g.add(b);
  out.prog_d = g.size();
  Bytes d;
  d.u8(0x81).u8(0x05).u16(2).u16(3).u8(b.size()).u16(out.prog_b);
  g.add(d);
  const long bmp_a = g.size();
  g.raw({0x14, 0x1E, 0x53, 9, 0xAF, 0xC8});  // packed bits, 5 x 3 at (1, -2), advance 9 px
  const long bmp_b = g.size();
  g.raw({0x69, 0xFF, 0x00, 4, 2, 0x05, 0x00, 0x12, 0x14});  // nibble runs, 4 x 2 at (-1, 0), advance 5 px
  const long bmp_c = g.size();
  g.raw({0x8E, 0, 0, 0xFF, 0xFF, 0, 4, 0, 2, 0, 5, 3});  // byte runs, 4 x 2 at (0, -1), default advance
  const long bmp_d = g.size();
  g.raw({0xC5, 0x00, 0x11, 0xFF});  // image format 3: the outline instead
  const long bmp_a20 = g.size();
  g.raw({0x3B, 0, 0, 2, 0xFF, 0xFF, 0xFE, 9, 2, 0x00, 0x0C, 0x00, 0xFF, 0xC0, 0x40});  // 9 x 2 at (2, -2)
  const long bmp_c20 = g.size();
  g.raw({0x05, 0, 0xFB, 0x11, 0x80});  // at (0, -5), 1 x 1: wholly below the baseline, not used

  // Strike 16 x 16: one-byte codes and sizes, two-byte offsets; strike 20 x 24: the long forms.
  Bytes &t = p.tables;
  t.u8('A').u8(6).u16(bmp_a).u8('B').u8(9).u16(bmp_b).u8('C').u8(12).u16(bmp_c).u8('D').u8(4).u16(bmp_d);
  const long table2 = t.size();
  t.u16('A').u16(15).u24(bmp_a20).u16('C').u16(5).u24(bmp_c20);

  Bytes &f = p.physical;
  f.u16(7).u16(1000).u16(2048).u16(-50).u16(-250).u16(1100).u16(900);
  f.u8(0x84);  // proportional, extra items
  f.u8(8);
  f.add(extra_item(1, Bytes().u24(0).u8(0x00).u8(1).u8(16).u8(16).u8(0x00).u16(table2).u16(0).u8(4)));
  f.add(
      extra_item(1, Bytes().u24(0).u8(0x1F).u8(1).u16(20).u16(24).u8(0x07).u24(t.size() - table2).u24(table2).u16(2)));
  f.add(extra_item(3, Bytes().u8(0x12).u16(80).u16(90).u16(70)));
  f.add(extra_item(3, Bytes().u8(0x11).u16(1).u16(2)));  // a second stem-snap item: ignored
  f.add(extra_item(4, Bytes().u8(2).u16(-50).u8(0x00).raw({'A', 'B', 10, 'A', 'C', 200})));
  f.add(extra_item(4, Bytes().u8(0).u16(0).u8(0x00)));  // no pairs: dropped
  f.add(extra_item(
      4,
      Bytes().u8(3).u16(7).u8(0x03).u16('B').u16('A').u16(-300).u16('C').u16('C').u16(500).u16('C').u16('D').u16(-1)));
  f.add(extra_item(9, Bytes().raw({1, 2, 3})));  // unknown: skipped
  Bytes aux;
  aux.u16(4 + 12).u16(1).text("Quill Check", true);
  aux.u16(4 + 12).u16(3).text("Bold Oblique");
  Bytes metrics;
  metrics.u16(36).u16(2);
  while (metrics.size() < 14) metrics.u8(0);
  metrics.u16(850).u16(-200).u16(50);
  while (metrics.size() < 36) metrics.u8(0);
  aux.add(metrics);
  for (long left = padding; left > 0;) {
    long n = std::min(left, 60000L);
    aux.u16(4 + n).u16(7).b.resize(aux.b.size() + size_t(n), 0x5A);
    left -= n;
  }
  f.u24(aux.size()).add(aux);
  f.u8(2).u16(-10).u16(0);  // blue values
  f.u8(1).u8(2).u16(80).u16(70);  // blue fuzz and scale, standard stems
  f.u16(4);
  f.u8('A').u16(1400).u8(a.size()).u16(out.prog_a);
  f.u8('B').u16(1300).u8(b.size()).u16(out.prog_b);
  f.u8('C').u16(1100).u8(c.size()).u16(out.prog_c);
  f.u8('D').u16(900).u8(d.size()).u16(out.prog_d);
  p.size_high_byte = f.size() > 0xFFFF;
  out.file = assemble(p);
  return out;
}

// Font B: two-byte codes with ASCII bytes, two-byte program sizes and three-byte offsets, a fixed advance,
// vertical, one resolution; no auxiliary names but a font identifier; rows stored top first.
std::vector<uint8_t> font_b(int header_size = 58) {
  Parts p;
  p.colour_flags = 0x2;
  p.header_size = header_size;
  p.logical = [](long size, long offset, bool) {
    Bytes l;
    l.u24(800).u24(0).u24(100).u24(800);
    l.u8(0x4D);  // stroked with a round join, two-byte stroke thickness, extra items
    l.u16(-12);
    l.u8(1).add(extra_item(5, Bytes().raw({0xAA, 0xBB})));
    return l.u16(size).u24(offset);
  };
  Bytes &g = p.programs;
  g.raw({0x85, 0, 0, 0x32, 0x02, 0x01});  // byte runs ending early, 3 x 2 at (0, 0), default advance
  const long prog = g.size();
  g.raw({0x0B, 2, 1, 0x00, 10, 20, 5, 1, 2, 7, 0xAA, 0xBB});  // x = 10 30, y = 35; an extra item
  g.raw({0x40, 0, 0, 0x21, 0x1B, 0xDD, 0x1C, 0, 0x00});
  const long prog_size = g.size() - prog;
  p.tables.u16(0x0100).u8(6).u16(0);

  Bytes &f = p.physical;
  f.u16(9).u16(1000).u16(1000).u16(0).u16(-300).u16(800).u16(1000);
  f.u8(0xBB).u16(600);  // vertical, two-byte codes, ASCII bytes, long sizes and offsets, extra items
  f.u8(2);
  f.add(extra_item(2, Bytes().text("FontB-Id")));
  f.add(extra_item(1, Bytes().u24(0).u8(0x00).u8(1).u8(12).u8(12).u8(0x01).u16(p.tables.size()).u16(0).u8(1)));
  f.u24(0);  // no auxiliary records
  f.u8(0).u8(0).u8(0).u16(50).u16(40);
  f.u16(2);
  f.u16(0x0100).u8('a').u16(prog_size).u24(prog);
  f.u16(0x2000).u8('b').u16(prog_size).u24(prog);
  return assemble(p);
}

struct Face {
  MemoryLibrary lib;
  GY_Face *face = nullptr;
  GY_Error error;
  explicit Face(const std::vector<uint8_t> &file, long index = 0) {
    const auto &kept = lib.files.emplace_back(file);
    error = GY_New_Memory_Face(lib.library, kept.data(), long(kept.size()), index, &face);
  }
  ~Face() {
    if (!error) GY_Done_Face(face);
  }
};

struct Point {
  long x, y;
  int tag;
  bool operator==(const Point &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Point &p) {
  return os << "(" << p.x << ", " << p.y << " tag " << p.tag << ")";
}

std::vector<Point> points_of(const GY_GlyphSlot *slot) {
  std::vector<Point> out;
  for (int i = 0; i < slot->outline.n_points; ++i)
    out.push_back({slot->outline.points[i].x, slot->outline.points[i].y, slot->outline.tags[i]});
  return out;
}
std::vector<int> contours_of(const GY_GlyphSlot *slot) {
  return std::vector<int>(slot->outline.contours, slot->outline.contours + slot->outline.n_contours);
}
std::vector<std::vector<uint8_t>> rows_of(const GY_GlyphSlot *slot) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t r = 0; r < slot->bitmap.rows; ++r)
    rows.emplace_back(slot->bitmap.buffer + r * slot->bitmap.pitch, slot->bitmap.buffer + (r + 1) * slot->bitmap.pitch);
  return rows;
}

// The fixed-point rules, written out here: round half away from zero.
long mul_div(long a, long b, long c) {
  long long p = (long long)a * b;
  long long q = ((p < 0 ? -p : p) + c / 2) / c;
  return long(p < 0 ? -q : q);
}
long mul_fix(long a, long b) { return mul_div(a, b, 0x10000); }

const std::vector<Point> kGlyphA = {
    {100, 0, 1},   {600, 0, 1},   {600, 200, 1}, {350, 300, 1}, {350, 250, 1},  // closing point dropped
    {200, 50, 1},  {210, 50, 2},  {350, 200, 2}, {350, 100, 1}, {330, 100, 2},
    {100, 130, 2}, {100, 125, 1}, {100, 130, 2}, {150, 0, 2},   {200, 0, 1}};
const std::vector<Point> kBoxC = {{1, 0, 1}, {101, 0, 1}, {101, 50, 1}, {1, 50, 1}};
// C at x 0.5, y 2.0 (rounded halves away from zero) moved by (1000, -10); then C moved by (5, -300).
const std::vector<Point> kCompoundB = {{1001, -10, 1}, {1051, -10, 1}, {1051, 90, 1},  {1001, 90, 1},
                                       {6, -300, 1},   {106, -300, 1}, {106, -250, 1}, {6, -250, 1}};

TEST(PfrLayout, FaceFieldsOfBothFonts) {
  Face a(font_a().file);
  ASSERT_EQ(a.error, 0);
  GY_Face *f = a.face;
  EXPECT_EQ(f->num_faces, 1);
  EXPECT_EQ(f->face_index, 0);
  EXPECT_EQ(f->face_flags, uint32_t(GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL |
                                    GY_FACE_FLAG_KERNING));
  EXPECT_EQ(f->num_glyphs, 5);
  EXPECT_STREQ(f->family_name, "Quill Check");
  EXPECT_STREQ(f->style_name, "Bold Oblique");
  EXPECT_EQ(f->bbox.xMin, -50);
  EXPECT_EQ(f->bbox.yMin, -250);
  EXPECT_EQ(f->bbox.xMax, 1100);
  EXPECT_EQ(f->bbox.yMax, 900);
  EXPECT_EQ(f->units_per_EM, 1000);
  EXPECT_EQ(f->ascender, 900);
  EXPECT_EQ(f->descender, -250);
  EXPECT_EQ(f->height, 1200);  // 1000 x 12 / 10 is above 900 + 250
  EXPECT_EQ(f->max_advance_width, 1400);
  EXPECT_EQ(f->max_advance_height, 1200);
  EXPECT_EQ(f->underline_position, -100);
  EXPECT_EQ(f->underline_thickness, 33);
  ASSERT_EQ(f->num_fixed_sizes, 2);
  const GY_Bitmap_Size &s0 = f->available_sizes[0], &s1 = f->available_sizes[1];
  EXPECT_EQ(s0.height, 16);
  EXPECT_EQ(s0.width, 16);
  EXPECT_EQ(s0.size, 16 * 64);
  EXPECT_EQ(s0.x_ppem, 16 * 64);
  EXPECT_EQ(s0.y_ppem, 16 * 64);
  EXPECT_EQ(s1.height, 24);
  EXPECT_EQ(s1.width, 20);
  EXPECT_EQ(s1.size, 24 * 64);
  EXPECT_EQ(s1.x_ppem, 20 * 64);
  EXPECT_EQ(s1.y_ppem, 24 * 64);
  ASSERT_EQ(f->num_charmaps, 1);
  EXPECT_EQ(f->charmaps[0]->platform_id, 3);
  EXPECT_EQ(f->charmaps[0]->encoding_id, 1);
  EXPECT_EQ(f->charmaps[0]->encoding, GY_ENCODING_UNICODE);
  EXPECT_EQ(f->charmap, f->charmaps[0]);
  EXPECT_STREQ(GY_Get_Font_Format(f), "PFR");

  Face b(font_b());
  ASSERT_EQ(b.error, 0);
  f = b.face;
  EXPECT_EQ(f->face_flags, uint32_t(GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_FIXED_WIDTH |
                                    GY_FACE_FLAG_VERTICAL));
  EXPECT_EQ(f->num_glyphs, 3);
  EXPECT_STREQ(f->family_name, "FontB-Id");
  EXPECT_EQ(f->style_name, nullptr);
  EXPECT_EQ(f->ascender, 1000);
  EXPECT_EQ(f->descender, -300);
  EXPECT_EQ(f->height, 1300);  // raised to ascender - descender
  EXPECT_EQ(f->max_advance_width, 600);
  EXPECT_EQ(f->max_advance_height, 1300);
  ASSERT_EQ(f->num_fixed_sizes, 1);
  EXPECT_EQ(f->available_sizes[0].height, 12);
  EXPECT_STREQ(GY_Get_Font_Format(f), "PFR");
}

TEST(PfrLayout, FaceIndicesAndHeaders) {
  Face probe(font_b(), -1);
  ASSERT_EQ(probe.error, 0);
  EXPECT_EQ(probe.face->num_faces, 1);
  EXPECT_EQ(Face(font_b(), 1).error, GY_Err_Invalid_Argument);
  EXPECT_EQ(Face(font_b(57)).error, GY_Err_Unknown_File_Format);
  std::vector<uint8_t> v5 = font_b();
  v5[5] = 5;
  EXPECT_EQ(Face(v5).error, GY_Err_Unknown_File_Format);
  std::vector<uint8_t> sig = font_b();
  sig[7] = 0x0B;
  EXPECT_EQ(Face(sig).error, GY_Err_Unknown_File_Format);
}

TEST(PfrLayout, CharmapWalksFromTheFirstCharacter) {
  struct Case {
    std::vector<uint8_t> file;
    std::vector<uint32_t> codes;
  } cases[] = {{font_a().file, {'A', 'B', 'C', 'D'}}, {font_b(), {0x0100, 0x2000}}};
  for (const Case &c : cases) {
    Face face(c.file);
    ASSERT_EQ(face.error, 0);
    std::vector<uint32_t> seen;
    uint32_t glyph = 0;
    for (uint32_t code = GY_Get_First_Char(face.face, &glyph); glyph;
         code = GY_Get_Next_Char(face.face, code, &glyph)) {
      seen.push_back(code);
      EXPECT_EQ(glyph, seen.size());
      EXPECT_EQ(GY_Get_Char_Index(face.face, code), glyph);
    }
    EXPECT_EQ(seen, c.codes);
    EXPECT_EQ(GY_Get_Char_Index(face.face, c.codes.back() + 1), 0u);
    EXPECT_EQ(GY_Get_Char_Index(face.face, c.codes.front() - 1), 0u);
  }
}

TEST(PfrLayout, OutlinesInFontUnits) {
  Face face(font_a().file);
  ASSERT_EQ(face.error, 0);
  GY_GlyphSlot *slot = face.face->glyph;
  struct Case {
    uint32_t glyph;
    std::vector<Point> points;
    std::vector<int> contours;
    long advance;  // metrics units converted to outline units, rounded
  } cases[] = {{1, kGlyphA, {4, 14}, 684},
               {0, kGlyphA, {4, 14}, 684},
               {3, kBoxC, {3}, 537},
               {2, kCompoundB, {3, 7}, 635},
               {4, {}, {3, 7}, 439}};
  for (Case c : cases) {
    SCOPED_TRACE(c.glyph);
    if (c.glyph == 4)
      for (Point p : kCompoundB) c.points.push_back({p.x + 2, p.y + 3, p.tag});
    ASSERT_EQ(GY_Load_Glyph(face.face, c.glyph, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
    EXPECT_EQ(points_of(slot), c.points);
    EXPECT_EQ(contours_of(slot), c.contours);
    EXPECT_EQ(slot->outline.flags & (GY_OUTLINE_OWNER | GY_OUTLINE_REVERSE_FILL), GY_OUTLINE_REVERSE_FILL);
    EXPECT_EQ(slot->metrics.horiAdvance, c.advance);
    EXPECT_EQ(slot->linearHoriAdvance, c.advance);
    EXPECT_EQ(slot->metrics.vertAdvance, 0);
    EXPECT_EQ(slot->linearVertAdvance, 0);
    EXPECT_EQ(slot->advance.x, c.advance);
    long xmin = 1 << 20, xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (const Point &p : c.points)
      xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x), ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    EXPECT_EQ(slot->metrics.width, xmax - xmin);
    EXPECT_EQ(slot->metrics.height, ymax - ymin);
    EXPECT_EQ(slot->metrics.horiBearingX, xmin);
    EXPECT_EQ(slot->metrics.horiBearingY, ymax);  // the top of the box, as every driver gives it
    EXPECT_EQ(slot->metrics.vertBearingX, 0);
    EXPECT_EQ(slot->metrics.vertBearingY, 0);
  }
  GY_Fixed advance = 0;
  EXPECT_EQ(GY_Get_Advance(face.face, 1, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING | GY_LOAD_IGNORE_TRANSFORM, &advance),
            0);
  EXPECT_EQ(advance, 684);
}

TEST(PfrLayout, ScaledOutlinesAndTheirMetrics) {
  Face face(font_a().file);
  ASSERT_EQ(face.error, 0);
  GY_GlyphSlot *slot = face.face->glyph;
  for (uint32_t ppem : {10u, 30u}) {
    SCOPED_TRACE(ppem);
    ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, ppem, ppem), 0);
    const GY_Size_Metrics &m = face.face->size->metrics;
    ASSERT_EQ(m.x_ppem, ppem);
    ASSERT_EQ(GY_Load_Glyph(face.face, 1, GY_LOAD_NO_HINTING), 0);
    EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
    std::vector<Point> want;
    for (Point p : kGlyphA) want.push_back({mul_fix(p.x, m.x_scale), mul_fix(p.y, m.y_scale), p.tag});
    EXPECT_EQ(points_of(slot), want);
    EXPECT_EQ(contours_of(slot), (std::vector<int>{4, 14}));
    EXPECT_EQ(bool(slot->outline.flags & GY_OUTLINE_HIGH_PRECISION), ppem < 24);
    EXPECT_EQ(slot->metrics.horiAdvance, mul_fix(684, m.x_scale));
    EXPECT_EQ(slot->linearHoriAdvance, mul_div(684, m.x_scale, 64));
    EXPECT_EQ(slot->metrics.width, mul_fix(600, m.x_scale) - mul_fix(100, m.x_scale));
    EXPECT_EQ(slot->metrics.height, mul_fix(300, m.y_scale));
    EXPECT_EQ(slot->metrics.horiBearingX, mul_fix(100, m.x_scale));
    EXPECT_EQ(slot->metrics.horiBearingY, mul_fix(300, m.y_scale));
    // The auto-hinter takes the default load (the driver has no hinter of its own): same contours.
    ASSERT_EQ(GY_Load_Glyph(face.face, 2, GY_LOAD_DEFAULT), 0);
    EXPECT_EQ(contours_of(slot), (std::vector<int>{3, 7}));
    EXPECT_EQ(slot->metrics.horiAdvance % 64, 0);
  }
}

TEST(PfrLayout, VerticalFontAdvances) {
  Face face(font_b());
  ASSERT_EQ(face.error, 0);
  GY_GlyphSlot *slot = face.face->glyph;
  const std::vector<Point> box = {{10, 35, 1}, {30, 35, 1}, {30, 0, 1}, {10, 0, 1}};
  for (uint32_t g : {1u, 2u}) {
    ASSERT_EQ(GY_Load_Glyph(face.face, g, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(points_of(slot), box);
    EXPECT_EQ(contours_of(slot), std::vector<int>{3});
    EXPECT_EQ(slot->metrics.horiAdvance, 0);
    EXPECT_EQ(slot->metrics.vertAdvance, 600);
    EXPECT_EQ(slot->linearHoriAdvance, 0);
    EXPECT_EQ(slot->linearVertAdvance, 600);
  }
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 40, 40), 0);
  const GY_Size_Metrics &m = face.face->size->metrics;
  ASSERT_EQ(GY_Load_Glyph(face.face, 2, GY_LOAD_NO_HINTING | GY_LOAD_VERTICAL_LAYOUT), 0);
  EXPECT_EQ(slot->metrics.vertAdvance, mul_fix(600, m.y_scale));
  EXPECT_EQ(slot->advance.y, mul_fix(600, m.y_scale));
  EXPECT_EQ(slot->linearVertAdvance, mul_div(600, m.y_scale, 64));
  EXPECT_FALSE(slot->outline.flags & GY_OUTLINE_HIGH_PRECISION);
  GY_Pos advance = -1;
  EXPECT_EQ(GY_Get_PFR_Advance(face.face, 2, &advance), 0);
  EXPECT_EQ(advance, 600);
}

struct Bitmap {
  uint32_t glyph;
  uint32_t width, rows;
  int pitch;
  std::vector<std::vector<uint8_t>> image;  // top row first
  int left, top;
  long advance;  // 26.6
};

void expect_bitmap(GY_Face *face, const Bitmap &want, long linear_font_units) {
  SCOPED_TRACE(want.glyph);
  GY_GlyphSlot *slot = face->glyph;
  ASSERT_EQ(GY_Load_Glyph(face, want.glyph, GY_LOAD_DEFAULT), 0);
  ASSERT_EQ(slot->format, GY_GLYPH_FORMAT_BITMAP);
  EXPECT_EQ(slot->bitmap.pixel_mode, GY_PIXEL_MODE_MONO);
  EXPECT_EQ(slot->bitmap.width, want.width);
  EXPECT_EQ(slot->bitmap.rows, want.rows);
  EXPECT_EQ(slot->bitmap.pitch, want.pitch);
  EXPECT_EQ(rows_of(slot), want.image);
  EXPECT_EQ(slot->bitmap_left, want.left);
  EXPECT_EQ(slot->bitmap_top, want.top);
  EXPECT_EQ(slot->metrics.width, long(want.width) * 64);
  EXPECT_EQ(slot->metrics.height, long(want.rows) * 64);
  EXPECT_EQ(slot->metrics.horiBearingX, want.left * 64);
  EXPECT_EQ(slot->metrics.horiBearingY, want.top * 64);
  EXPECT_EQ(slot->metrics.horiAdvance, want.advance);
  EXPECT_EQ(slot->advance.x, want.advance);
  EXPECT_EQ(slot->metrics.vertBearingX, -long(want.width) * 64 / 2);
  EXPECT_EQ(slot->metrics.vertBearingY, 0);
  EXPECT_EQ(slot->metrics.vertAdvance, face->size->metrics.height);
  EXPECT_EQ(slot->linearHoriAdvance, mul_div(linear_font_units, face->size->metrics.x_scale, 64));
}

TEST(PfrLayout, StrikeBitmapsBottomRowFirst) {
  Face face(font_a().file);
  ASSERT_EQ(face.error, 0);
  GY_GlyphSlot *slot = face.face->glyph;
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 16, 16), 0);
  // Default advance of C: 16 x 256 x 1100 / 2048 = 2200, a quarter 550, a whole pixel 576.
  expect_bitmap(face.face, {1, 5, 3, 1, {{0x20}, {0xF8}, {0xA8}}, 1, 1, 576}, 684);
  expect_bitmap(face.face, {2, 4, 2, 1, {{0xF0}, {0x60}}, -1, 2, 320}, 635);
  expect_bitmap(face.face, {3, 4, 2, 1, {{0x80}, {0xF0}}, 0, 1, 576}, 537);
  // D's image is in format 3: the outline. No-bitmap and no-scale loads take the outline too.
  ASSERT_EQ(GY_Load_Glyph(face.face, 4, GY_LOAD_NO_HINTING), 0);
  EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
  EXPECT_EQ(slot->outline.n_points, 8);
  ASSERT_EQ(GY_Load_Glyph(face.face, 1, GY_LOAD_NO_BITMAP), 0);
  EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
  ASSERT_EQ(GY_Load_Glyph(face.face, 1, GY_LOAD_NO_SCALE), 0);
  EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
  EXPECT_EQ(GY_Load_Glyph(face.face, 3, GY_LOAD_SBITS_ONLY), 0);
  EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_BITMAP);

  // The 20 x 24 strike: long field forms; B is missing and C lies wholly below the baseline.
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 20, 24), 0);
  ASSERT_EQ(face.face->size->metrics.x_ppem, 20);
  ASSERT_EQ(face.face->size->metrics.y_ppem, 24);
  expect_bitmap(face.face, {1, 9, 2, 2, {{0x80, 0x80}, {0xFF, 0x80}}, 2, 0, 768}, 684);
  for (uint32_t g : {2u, 3u}) {
    ASSERT_EQ(GY_Load_Glyph(face.face, g, GY_LOAD_NO_HINTING), 0);
    EXPECT_EQ(slot->format, GY_GLYPH_FORMAT_OUTLINE);
  }
  EXPECT_EQ(GY_Load_Glyph(face.face, 2, GY_LOAD_SBITS_ONLY), GY_Err_Invalid_Argument);
  // No strike at all at this size.
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 16, 24), 0);
  EXPECT_EQ(GY_Load_Glyph(face.face, 1, GY_LOAD_SBITS_ONLY), GY_Err_Invalid_Argument);
}

TEST(PfrLayout, StrikeBitmapsTopRowFirst) {
  Face face(font_b());
  ASSERT_EQ(face.error, 0);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 12, 12), 0);
  // Runs white 2, black 1, then the data ends: the rest stays black. Default advance 12 x 256 x 600 /
  // 1000 = 1843, a quarter 460, a whole pixel 448.
  expect_bitmap(face.face, {1, 3, 2, 1, {{0x20}, {0xE0}}, 0, 2, 448}, 600);
  ASSERT_EQ(GY_Load_Glyph(face.face, 2, GY_LOAD_NO_HINTING), 0);
  EXPECT_EQ(face.face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
}

TEST(PfrLayout, KerningInBothUnits) {
  Face face(font_a().file);
  ASSERT_EQ(face.error, 0);
  struct Case {
    uint32_t left, right;
    long metrics_units;
  } cases[] = {
      {1, 2, -50 + 10}, {1, 3, -50 + 200}, {2, 1, 7 - 300},
      {3, 3, 7 + 500},  {3, 4, 7 - 1},     {0, 2, -50 + 10},  // glyph 0 is the first character
      {2, 2, 0},  // inside the last item's keys, not a pair
      {1, 1, 0},        {4, 4, 0},         {1, 5, 0},  // outside every item; beyond the characters
  };
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 20, 20), 0);
  const GY_Fixed x_scale = face.face->size->metrics.x_scale;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
    GY_Vector v{99, 99};
    EXPECT_EQ(GY_Get_PFR_Kerning(face.face, c.left, c.right, &v), 0);
    EXPECT_EQ(v.x, c.metrics_units);
    EXPECT_EQ(v.y, 0);
    const long outline_units = mul_div(c.metrics_units, 1000, 2048);
    EXPECT_EQ(GY_Get_Kerning(face.face, c.left, c.right, GY_KERNING_UNSCALED, &v), 0);
    EXPECT_EQ(v.x, outline_units);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(GY_Get_Kerning(face.face, c.left, c.right, GY_KERNING_UNFITTED, &v), 0);
    EXPECT_EQ(v.x, mul_fix(outline_units, x_scale));
    EXPECT_EQ(GY_Get_Kerning(face.face, c.left, c.right, GY_KERNING_DEFAULT, &v), 0);
    EXPECT_EQ(v.x, (mul_fix(outline_units, x_scale) + 32) & ~63L);
  }
  Face b(font_b());
  ASSERT_EQ(b.error, 0);
  GY_Vector v{1, 1};
  EXPECT_EQ(GY_Get_PFR_Kerning(b.face, 1, 2, &v), 0);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
}

TEST(PfrLayout, MetricsService) {
  Face face(font_a().file);
  ASSERT_EQ(face.error, 0);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 16, 32), 0);
  uint32_t outline_res = 0, metrics_res = 0;
  GY_Fixed xs = 0, ys = 0;
  EXPECT_EQ(GY_Get_PFR_Metrics(face.face, &outline_res, &metrics_res, &xs, &ys), 0);
  EXPECT_EQ(outline_res, 1000u);
  EXPECT_EQ(metrics_res, 2048u);
  EXPECT_EQ(xs, 16 * 64 * 0x10000L / 2048);
  EXPECT_EQ(ys, 32 * 64 * 0x10000L / 2048);
  EXPECT_EQ(GY_Get_PFR_Metrics(face.face, nullptr, nullptr, nullptr, nullptr), 0);
  struct Case {
    uint32_t glyph;
    GY_Error error;
    GY_Pos advance;
  } cases[] = {
      {1, 0, 1400}, {2, 0, 1300}, {4, 0, 900}, {0, GY_Err_Invalid_Argument, 0}, {5, GY_Err_Invalid_Argument, 0}};
  for (const Case &c : cases) {
    GY_Pos advance = -1;
    EXPECT_EQ(GY_Get_PFR_Advance(face.face, c.glyph, &advance), c.error) << c.glyph;
    EXPECT_EQ(advance, c.advance) << c.glyph;
  }
}

}  // namespace

// Two logical fonts over one physical font, and a physical font of over 64 KiB whose size's high byte
// sits behind the offset in each logical font (the header's high size byte says it is there).
TEST(PfrLayout, LogicalFontsAndLargePhysicalFonts) {
  for (long padding : {0L, 70000L}) {
    SCOPED_TRACE(padding);
    std::vector<uint8_t> file = font_a(2, padding).file;
    EXPECT_EQ(file[41], padding ? 1 : 0);
    for (long index : {0L, 1L}) {
      Face face(file, index);
      ASSERT_EQ(face.error, 0);
      EXPECT_EQ(face.face->num_faces, 2);
      EXPECT_EQ(face.face->face_index, index);
      EXPECT_STREQ(face.face->family_name, "Quill Check");
      ASSERT_EQ(GY_Load_Glyph(face.face, 1, GY_LOAD_NO_SCALE), 0);
      EXPECT_EQ(points_of(face.face->glyph), kGlyphA);
      ASSERT_EQ(GY_Set_Pixel_Sizes(face.face, 16, 16), 0);
      ASSERT_EQ(GY_Load_Glyph(face.face, 2, GY_LOAD_DEFAULT), 0);  // the strike tables behind the record
      EXPECT_EQ(rows_of(face.face->glyph), (std::vector<std::vector<uint8_t>>{{0xF0}, {0x60}}));
      GY_Vector v;
      EXPECT_EQ(GY_Get_PFR_Kerning(face.face, 3, 4, &v), 0);  // pairs found at their place in the file
      EXPECT_EQ(v.x, 6);
    }
    EXPECT_EQ(Face(file, 2).error, GY_Err_Invalid_Argument);
  }
}

// Bad input: each gets its error and nothing else.
TEST(PfrLayout, BrokenFilesAndPrograms) {
  FontA a = font_a();
  auto patched = [&](long at, std::initializer_list<int> bytes) {
    std::vector<uint8_t> file = a.file;
    for (int v : bytes) file[size_t(at++)] = uint8_t(v);
    return file;
  };
  const long gps = long(a.file[35]) << 16 | long(a.file[36]) << 8 | a.file[37];
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    uint32_t glyph;
    GY_Error error;
  } cases[] = {
      {"an x control index past the count", patched(gps + a.prog_a + 11, {0x40, 3}), 1, GY_Err_Invalid_Table},
      {"a horizontal line to a missing x control", patched(gps + a.prog_a + 14, {0x23}), 1, GY_Err_Invalid_Table},
      {"a vertical line to a missing y control", patched(gps + a.prog_a + 15, {0x32}), 1, GY_Err_Invalid_Table},
      {"a line before any move", patched(gps + a.prog_c + 9, {0x10}), 3, GY_Err_Invalid_Table},
      {"a curve before any move", patched(gps + a.prog_c + 9, {0x6F}), 3, GY_Err_Invalid_Table},
      {"no end instruction", patched(gps + a.prog_c + 16, {0x30}), 3, GY_Err_Invalid_Table},
      {"a compound that holds itself", patched(gps + a.prog_d + 7, {int(a.prog_d >> 8), int(a.prog_d & 0xFF)}), 4,
       GY_Err_Invalid_Table},
  };
  for (const Case &c : cases) {
    Face face(c.file);
    ASSERT_EQ(face.error, 0) << c.what;
    EXPECT_EQ(GY_Load_Glyph(face.face, c.glyph, GY_LOAD_NO_SCALE), c.error) << c.what;
  }
  // Codes that do not rise.
  std::vector<uint8_t> swapped = a.file;
  const uint8_t last_record[] = {'D', 0x03, 0x84};
  auto at = std::search(swapped.begin(), swapped.end(), std::begin(last_record), std::end(last_record));
  ASSERT_NE(at, swapped.end());
  *at = 'C';
  EXPECT_EQ(Face(swapped).error, GY_Err_Invalid_Table);
}

// Every cut of both files ends in an error or a face that loads every glyph; nothing leaks.
TEST(PfrLayout, EveryCutIsHandled) {
  for (const std::vector<uint8_t> &file : {font_a().file, font_b()})
    for (size_t n = 0; n < file.size(); ++n) {
      Face face(std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
      if (face.error) continue;
      GY_Set_Pixel_Sizes(face.face, 16, 16);
      for (int32_t g = 0; g < face.face->num_glyphs; ++g) GY_Load_Glyph(face.face, uint32_t(g), 0);
    }
}
