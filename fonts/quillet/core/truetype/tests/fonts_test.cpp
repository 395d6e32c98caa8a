// Real fonts from Debian's packages against the test-side SFNT reader: counts, names, the whole Unicode map,
// advances and unscaled points of every glyph; strikes against its EBDT decoding; the gzip wrapper; hostile
// variants of a real font.
#include <gtest/gtest.h>

#include "exact_area.h"
#include "gzip_writer.h"
#include "memory_faces.h"
#include "quillet_driver.h"
#include "sfnt_builder.h"
#include "sfnt_oracle.h"
#include "squeeze.h"
#include "test_fonts.h"
#include "test_memory.h"

using namespace quillet_test;

namespace {

struct Lib {
  GY_Library *library = nullptr;
  Lib() { GY_Init_Quillet(&library); }
  ~Lib() { GY_Done_Quillet(library); }
};

void check_against_oracle(const char *relative) {
  std::string path = font_path(relative);
  if (path.empty()) GTEST_SKIP() << relative << " absent (scripts/fetch-test-data)";
  std::vector<uint8_t> file = read_file(path);
  SfntOracle oracle;
  ASSERT_TRUE(oracle.parse(file));
  Lib lib;
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, oracle.num_glyphs);
  EXPECT_EQ(face->units_per_EM, oracle.units_per_em);
  EXPECT_STREQ(face->family_name, oracle.family.c_str());
  EXPECT_STREQ(face->style_name, oracle.style.c_str());
  EXPECT_EQ(face->bbox.xMin, oracle.x_min);
  EXPECT_EQ(face->bbox.yMax, oracle.y_max);
  EXPECT_EQ(face->ascender, oracle.ascender);
  EXPECT_EQ(face->max_advance_width, oracle.advance_max);
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_SCALABLE);
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_SFNT);
  std::map<uint32_t, uint32_t> map;
  uint32_t glyph;
  for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph; code = GY_Get_Next_Char(face, code, &glyph))
    map[code] = glyph;
  EXPECT_EQ(map, oracle.unicode);
  for (auto [code, g] : oracle.unicode) ASSERT_EQ(GY_Get_Char_Index(face, code), g) << code;
  for (uint32_t g = 0; g < oracle.num_glyphs; ++g) {
    GY_Fixed advance;
    ASSERT_EQ(GY_Get_Advance(face, g, GY_LOAD_NO_SCALE, &advance), 0);
    EXPECT_EQ(advance, oracle.advances[g]) << g;
    ASSERT_EQ(GY_Load_Glyph(face, g, GY_LOAD_NO_SCALE), 0) << g;
    GY_GlyphSlot *slot = face->glyph;
    // these fonts' composites take their metrics from components of their own advance
    EXPECT_EQ(slot->metrics.horiAdvance, oracle.advances[g]) << g;
    OracleGlyph og = oracle.glyph(g);
    ASSERT_EQ(slot->outline.n_points, static_cast<int>(og.points.size())) << g;
    ASSERT_EQ(slot->outline.n_contours, static_cast<int>(og.ends.size())) << g;
    for (size_t i = 0; i < og.points.size(); ++i) {
      ASSERT_EQ(slot->outline.points[i].x, og.points[i].x) << g << " " << i;
      ASSERT_EQ(slot->outline.points[i].y, og.points[i].y) << g << " " << i;
      ASSERT_EQ(slot->outline.tags[i] & 1, og.points[i].on ? 1 : 0) << g;
    }
  }
  // grey coverage of every glyph at 16 px against the exact-area reference
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), 0);
  int worst = 0;
  for (uint32_t g = 0; g < oracle.num_glyphs; ++g) {
    ASSERT_EQ(GY_Load_Glyph(face, g, GY_LOAD_NO_HINTING), 0) << g;
    GY_GlyphSlot *slot = face->glyph;
    GY_Outline copy = slot->outline;
    std::vector<GY_Vector> pts(slot->outline.points, slot->outline.points + slot->outline.n_points);
    ASSERT_EQ(GY_Render_Glyph(slot, GY_RENDER_MODE_NORMAL), 0) << g;
    const GY_Bitmap &b = slot->bitmap;
    for (auto &p : pts) p = {p.x - slot->bitmap_left * 64, p.y - (slot->bitmap_top - int(b.rows)) * 64};
    copy.points = pts.data();
    std::vector<int> exact = exact_coverage(copy, b.width, b.rows);
    for (uint32_t r = 0; r < b.rows; ++r)
      for (uint32_t c = 0; c < b.width; ++c)
        worst = std::max(worst, std::abs(b.buffer[r * b.pitch + c] - exact[(b.rows - 1 - r) * b.width + c]));
  }
  EXPECT_LE(worst, 40);  // 1/16-pixel flattening, and overlapping contours clamped by the reference
  GY_Done_Face(face);
}

TEST(Fonts, DejaVuSansAgreesWithTheReader) { check_against_oracle(kDejaVuSans); }
TEST(Fonts, LiberationSerifItalicAgreesWithTheReader) { check_against_oracle(kLiberationSerifItalic); }

TEST(Fonts, GzipWrappedFontGivesTheSameFace) {
  std::string path = font_path(kDejaVuSansMono);
  if (path.empty()) GTEST_SKIP();
  std::vector<uint8_t> file = read_file(path), packed = gzip_of(file, 6);
  Lib lib;
  GY_Face *plain, *wrapped;
  ASSERT_EQ(GY_New_Memory_Face(lib.library, file.data(), static_cast<long>(file.size()), 0, &plain), 0);
  ASSERT_EQ(GY_New_Memory_Face(lib.library, packed.data(), static_cast<long>(packed.size()), 0, &wrapped), 0);
  EXPECT_EQ(plain->num_glyphs, wrapped->num_glyphs);
  EXPECT_STREQ(plain->family_name, wrapped->family_name);
  GY_Load_Glyph(plain, 100, GY_LOAD_NO_SCALE);
  GY_Load_Glyph(wrapped, 100, GY_LOAD_NO_SCALE);
  EXPECT_EQ(plain->glyph->outline.n_points, wrapped->glyph->outline.n_points);
  EXPECT_EQ(plain->glyph->outline.points[3].x, wrapped->glyph->outline.points[3].x);
  GY_Done_Face(plain);
  GY_Done_Face(wrapped);
}

// A gzip member that no driver accepts is refused as an unknown format after the drivers have looked at its
// first bytes, as the same bytes unwrapped are: it is not inflated whole first (64 MiB of one byte value pack into
// about 64 KB).
TEST(Fonts, GzipOfNoFontIsRefusedWithoutInflatingIt) {
  const std::vector<uint8_t> plain(64ul << 20, 0xEE), packed = gzip_of(plain, 9);
  ASSERT_LT(packed.size(), 70000u);
  MemoryLibrary lib;
  GY_Face *face = nullptr;
  GY_Error unwrapped = lib.open(std::vector<uint8_t>(plain.begin(), plain.begin() + 65536), &face);
  ASSERT_EQ(unwrapped, GY_Err_Unknown_File_Format);
  long before = lib.memory.peak_bytes;
  EXPECT_EQ(lib.open(packed, &face), unwrapped);
  EXPECT_EQ(face, nullptr);
  EXPECT_LT(lib.memory.peak_bytes - before, 1l << 20) << "peak heap while refusing";
}

TEST(Fonts, CollectionWithStrikes) {
  std::string path = font_path(kUMing);
  if (path.empty()) GTEST_SKIP();
  std::vector<uint8_t> file = read_file(path);
  Lib lib;
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), -1, &face), 0);
  int faces = face->num_faces;
  GY_Done_Face(face);
  EXPECT_GE(faces, 2);
  for (int index = 0; index < faces; ++index) {
    SfntOracle oracle;
    ASSERT_TRUE(oracle.parse(file, index));
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), index, &face), 0);
    EXPECT_EQ(face->num_glyphs, oracle.num_glyphs);
    EXPECT_STREQ(face->family_name, oracle.family.c_str());
    ASSERT_EQ(face->num_fixed_sizes, static_cast<int>(oracle.strike_ppem.size()));
    for (int s = 0; s < face->num_fixed_sizes; ++s) {
      ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, oracle.strike_ppem[s]), 0);
      int checked = 0;
      for (auto [code, g] : oracle.unicode) {
        if (checked >= 300) break;
        OracleBitmap ob;
        if (!oracle.strike_bitmap(s, g, &ob)) continue;
        ASSERT_EQ(GY_Load_Glyph(face, g, 0), 0) << g;
        const GY_Bitmap &b = face->glyph->bitmap;
        ASSERT_EQ(face->glyph->format, GY_GLYPH_FORMAT_BITMAP);
        ASSERT_EQ(static_cast<int>(b.width), ob.width);
        ASSERT_EQ(static_cast<int>(b.rows), ob.rows);
        EXPECT_EQ(face->glyph->bitmap_top, ob.top);
        for (int r = 0; r < ob.rows; ++r)
          for (int c = 0; c < ob.width; ++c)
            ASSERT_EQ((b.buffer[r * b.pitch + c / 8] >> (7 - c % 8)) & 1, ob.pixels[r * ob.width + c]) << g;
        ++checked;
      }
      EXPECT_GT(checked, 0);
    }
    GY_Done_Face(face);
  }
}

TEST(Fonts, BitmapOnlySfnt) {
  std::string path = font_path(kTerminus);
  if (path.empty()) GTEST_SKIP();
  Lib lib;
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), 0, &face), 0);
  EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_SCALABLE);
  ASSERT_GT(face->num_fixed_sizes, 0);
  ASSERT_EQ(GY_Select_Size(face, 0), 0);
  uint32_t g = GY_Get_Char_Index(face, 'A');
  ASSERT_NE(g, 0u);
  ASSERT_EQ(GY_Load_Glyph(face, g, 0), 0);
  EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_BITMAP);
  EXPECT_GT(face->glyph->bitmap.rows, 0u);
  EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 1000), GY_Err_Invalid_Pixel_Size);
  GY_Done_Face(face);
}

// The hand-made font (also the fuzz targets' seed): outlines, composites, both cmaps, its strike, and the
// same face from a collection of two.
TEST(Fonts, HandMadeFont) {
  Bytes single = tiny_font();
  Bytes collection = build_collection({tiny_font({false, true}), single});
  Lib lib;
  for (const Bytes *file : {&single, &collection}) {
    GY_Face *face;
    long index = file == &single ? 0 : 1;
    ASSERT_EQ(GY_New_Memory_Face(lib.library, file->data(), static_cast<long>(file->size()), index, &face), 0);
    EXPECT_EQ(face->num_faces, file == &single ? 1 : 2);
    EXPECT_EQ(face->num_glyphs, 5);
    EXPECT_STREQ(face->family_name, "Tiny");
    EXPECT_EQ(face->num_fixed_sizes, 1);
    EXPECT_EQ(face->num_charmaps, 2);
    for (int m = 0; m < face->num_charmaps; ++m) {
      ASSERT_EQ(GY_Set_Charmap(face, face->charmaps[m]), 0);
      for (uint32_t c = 'A'; c <= 'D'; ++c) EXPECT_EQ(GY_Get_Char_Index(face, c), c - 'A' + 1);
      EXPECT_EQ(GY_Get_Char_Index(face, 'E'), 0u);
    }
    ASSERT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->outline.n_contours, 2);
    EXPECT_EQ(face->glyph->outline.n_points, 8);
    ASSERT_EQ(GY_Load_Glyph(face, 3, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->outline.n_points, 11);
    EXPECT_EQ(face->glyph->outline.points[3].x, 625);  // glyph 2's first point, halved and moved
    EXPECT_EQ(face->glyph->outline.points[3].y, -50);
    EXPECT_EQ(face->glyph->metrics.horiAdvance, 600);  // its first component's metrics, not its own 1200
    ASSERT_EQ(GY_Load_Glyph(face, 4, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->outline.points[1].x, 300 + 10 + 700 / 4);  // sheared by y / 4, then moved
    EXPECT_EQ(face->glyph->metrics.horiAdvance, 1200);  // glyph 3's choice of metrics is glyph 3's alone
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), 0);
    ASSERT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_RENDER), 0);
    EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(face->glyph->bitmap.width, 4u);  // the strike's frame
    EXPECT_EQ(face->glyph->bitmap.rows, 4u);
    GY_Done_Face(face);
  }
}

// Hostile character maps: a walk never reports a code the lookup answers differently, and a group claiming
// every code for glyphs the face lacks ends the walk at once.
TEST(Fonts, CharacterMapWalksAgreeWithLookups) {
  Bytes wide;  // format 12: all codes to glyphs from 3 on (the face has 5), then all codes to glyph 70000
  put16(wide, 12), put16(wide, 0), put32(wide, 16 + 24), put32(wide, 0), put32(wide, 2);
  put32(wide, 0x10), put32(wide, 0x7FFFFFFF), put32(wide, 3);
  put32(wide, 0x80000000), put32(wide, 0xFFFFFFFE), put32(wide, 70000);
  Bytes overlap;  // format 4: a segment starting after its end hides the codes a later one covers
  put16(overlap, 4), put16(overlap, 32), put16(overlap, 0), put16(overlap, 4), put16(overlap, 4), put16(overlap, 1);
  put16(overlap, 0), put16(overlap, 0x44), put16(overlap, 0xFFFF), put16(overlap, 0), put16(overlap, 0x4FF);
  put16(overlap, 0), put16(overlap, 1), put16(overlap, 3), put16(overlap, 0), put16(overlap, 0);
  struct Case {
    const Bytes *subtable;
    std::map<uint32_t, uint32_t> walk;
  } cases[] = {
      {&wide, {{0x10, 3}, {0x11, 4}}},
      {&overlap, {{0xFFFE, 1}, {0xFFFF, 2}}},  // (code + 3) & 0xFFFF below 5; codes to 0x44 are the first's
  };
  for (const Case &c : cases) {
    Bytes cmap;
    put16(cmap, 0), put16(cmap, 1), put16(cmap, 3), put16(cmap, 10), put32(cmap, 12);
    cmap.insert(cmap.end(), c.subtable->begin(), c.subtable->end());
    TinyFontOptions options;
    options.cmap = &cmap;
    Bytes font = tiny_font(options);
    Lib lib;
    GY_Face *face;
    ASSERT_EQ(GY_New_Memory_Face(lib.library, font.data(), static_cast<long>(font.size()), 0, &face), 0);
    ASSERT_EQ(face->num_charmaps, 1);
    std::map<uint32_t, uint32_t> walk;
    uint32_t glyph;
    for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph; code = GY_Get_Next_Char(face, code, &glyph)) {
      EXPECT_EQ(GY_Get_Char_Index(face, code), glyph) << code;
      walk[code] = glyph;
      ASSERT_LT(walk.size(), 100u);
    }
    EXPECT_EQ(walk, c.walk);
    GY_Done_Face(face);
  }
}

// Raw tables: lengths, reads inside the table, and 85 for any offset or length beyond it, reading nothing.
TEST(Fonts, SfntTablesReadOnlyInsideTheTable) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP();
  std::vector<uint8_t> file = read_file(path);
  Lib lib;
  GY_Face *face;
  ASSERT_EQ(GY_New_Memory_Face(lib.library, file.data(), static_cast<long>(file.size()), 0, &face), 0);
  const uint32_t head = GY_MAKE_TAG('h', 'e', 'a', 'd');
  unsigned long head_size = 0;
  ASSERT_EQ(GY_Load_Sfnt_Table(face, head, 0, nullptr, &head_size), 0);
  EXPECT_EQ(head_size, 54u);
  unsigned long whole = 0;
  ASSERT_EQ(GY_Load_Sfnt_Table(face, 0, 0, nullptr, &whole), 0);
  EXPECT_EQ(whole, file.size());
  unsigned long missing = 0;
  EXPECT_EQ(GY_Load_Sfnt_Table(face, GY_MAKE_TAG('n', 'o', 'n', 'e'), 0, nullptr, &missing), GY_Err_Invalid_Table);
  struct Case {
    uint32_t tag;
    long offset;
    unsigned long length;
    GY_Error want;
  } cases[] = {
      {head, 0, 54, 0},
      {head, 12, 4, 0},
      {head, 50, 4, 0},
      {head, 50, 5, 85},
      {head, 55, 1, 85},
      {head, -1, 1, 85},
      {head, 0, 55, 85},
      {head, 0x7FFFFFFFFFFFFFFF, 1, 85},
      {head, 1, ~0ul, 85},
      {0, static_cast<long>(file.size()) - 4, 4, 0},
      {0, static_cast<long>(file.size()) - 4, 5, 85},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> buffer(64, 0xA5);
    unsigned long length = c.length;
    EXPECT_EQ(GY_Load_Sfnt_Table(face, c.tag, c.offset, buffer.data(), &length), c.want) << c.offset << " " << c.length;
    if (c.want) {
      EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xA5));
      continue;
    }
    // the bytes are the table's own: head's magic number sits at 12, the file's last bytes at its end
    const uint8_t *want = c.tag ? nullptr : file.data() + file.size() - 4;
    if (c.tag == head && c.offset == 12) want = reinterpret_cast<const uint8_t *>("\x5F\x0F\x3C\xF5");
    if (want) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4, want));
    }
  }
  GY_Done_Face(face);
}

// Hostile variants: each gets an error or a clean load, never a crash, overrun or leak.
TEST(Fonts, HostileVariantsOfARealFont) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP();
  std::vector<uint8_t> file = read_file(path);
  auto u16 = [&](size_t at) { return file[at] << 8 | file[at + 1]; };
  uint16_t tables = static_cast<uint16_t>(u16(4));
  std::vector<std::vector<uint8_t>> variants;
  for (uint16_t t = 0; t < tables; ++t) {
    std::vector<uint8_t> v = file;
    v[12 + 16 * t + 8] = 0x7F;  // table offset beyond the file
    variants.push_back(v);
    v = file;
    v[12 + 16 * t + 12] = 0x7F;  // table length beyond the file
    variants.push_back(v);
  }
  for (size_t cut : {12ul, 100ul, 1000ul, file.size() / 2, file.size() - 1})
    variants.emplace_back(file.begin(), file.begin() + cut);
  std::vector<uint8_t> huge = file;
  huge[4] = 0xFF;  // a huge table count
  variants.push_back(huge);
  uint32_t seed = 7;
  for (int i = 0; i < 40; ++i) {  // random bytes flipped all over
    std::vector<uint8_t> v = file;
    for (int k = 0; k < 200; ++k) {
      seed = seed * 1664525 + 1013904223;
      v[seed % v.size()] ^= static_cast<uint8_t>(seed >> 24);
    }
    variants.push_back(v);
  }
  for (auto &v : variants) {
    TestMemory tm;
    GY_Library *library;
    ASSERT_EQ(GY_New_Library(tm.get(), &library), 0);
    GY_Add_Default_Modules(library);
    GY_Face *face;
    if (GY_New_Memory_Face(library, v.data(), static_cast<long>(v.size()), 0, &face) == 0) {
      GY_Set_Pixel_Sizes(face, 0, 20);
      for (int g = 0; g < face->num_glyphs; g += 7)
        if (GY_Load_Glyph(face, static_cast<uint32_t>(g), 0) == 0) GY_Render_Glyph(face->glyph, GY_RENDER_MODE_NORMAL);
      uint32_t gi;
      for (uint32_t c = GY_Get_First_Char(face, &gi), n = 0; gi && n < 100000;
           c = GY_Get_Next_Char(face, c, &gi), ++n) {
      }
    }
    GY_Done_Library(library);
    EXPECT_TRUE(tm.live.empty());
  }
}

TEST(Fonts, EveryAllocationFailureOfOpenLoadRenderIsClean) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP();
  std::vector<uint8_t> file = read_file(path);
  for (long n = 0;; ++n) {
    TestMemory tm;
    GY_Library *library;
    ASSERT_EQ(GY_New_Library(tm.get(), &library), 0);
    GY_Add_Default_Modules(library);
    tm.fail_at = tm.allocations + n;
    GY_Face *face = nullptr;
    GY_Error error = GY_New_Memory_Face(library, file.data(), static_cast<long>(file.size()), 0, &face);
    if (!error) error = GY_Set_Pixel_Sizes(face, 0, 24);
    if (!error) error = GY_Load_Glyph(face, GY_Get_Char_Index(face, 'g'), GY_LOAD_RENDER);
    if (!error) error = GY_Load_Glyph(face, GY_Get_Char_Index(face, 0xC5), GY_LOAD_RENDER | GY_LOAD_MONOCHROME);
    bool failed_here = tm.fail_at < tm.allocations;
    if (failed_here) {
      EXPECT_EQ(error, GY_Err_Out_Of_Memory) << n;
    }
    GY_Done_Library(library);
    EXPECT_TRUE(tm.live.empty()) << n;
    if (!failed_here) break;
  }
}

}  // namespace
