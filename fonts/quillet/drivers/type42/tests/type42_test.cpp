// Type 42 fonts made from Debian's DejaVu and Liberation TrueType files: every glyph of the wrapper,
// whose /CharStrings list the TrueType glyphs in another order, against the source face (names, points,
// advances), hexadecimal and binary /sfnts, slots and sizes on the inner face, and damaged wrappers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "memory_faces.h"
#include "quillet.h"
#include "quillet_driver.h"
#include "sfnt_builder.h"
#include "support/t42_writer.h"
#include "test_fonts.h"

using namespace quillet_test;
using namespace t42_test;

namespace {

struct Library {
  GY_Library *library = nullptr;
  Library() { EXPECT_EQ(GY_Init_Quillet(&library), 0); }
  ~Library() { GY_Done_Quillet(library); }
};

struct Source {
  Bytes ttf;
  std::vector<std::string> names;  // per TrueType glyph, from its post table
};

Source source(GY_Library *library, const std::string &path) {
  Source s;
  s.ttf = read_file(path);
  GY_Face *face;
  if (GY_New_Memory_Face(library, s.ttf.data(), long(s.ttf.size()), 0, &face)) return s;
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    char name[64] = "";
    GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name);
    s.names.push_back(name[0] && g ? name : g ? "g" + std::to_string(g) : ".notdef");
  }
  GY_Done_Face(face);
  return s;
}

// .notdef first, then the TrueType glyphs last to first.
Spec reversed_spec(const Source &s, bool hex) {
  Spec spec;
  spec.hex = hex;
  spec.charstrings.push_back({".notdef", 0});
  for (size_t g = s.names.size(); g-- > 1;) spec.charstrings.push_back({s.names[g], uint32_t(g)});
  return spec;
}

TEST(Type42Fonts, EveryGlyphAgainstTheSourceTrueType) {
  Library lib;
  for (const char *font : {kDejaVuSans, kLiberationSans}) {
    std::string path = font_path(font);
    if (path.empty()) GTEST_SKIP() << font << " not unpacked";
    Source s = source(lib.library, path);
    ASSERT_GT(s.names.size(), 100u);
    std::map<std::string, int> uses;
    for (const std::string &n : s.names) ++uses[n];
    GY_Face *tt;
    ASSERT_EQ(GY_New_Memory_Face(lib.library, s.ttf.data(), long(s.ttf.size()), 0, &tt), 0);
    for (bool hex : {true, false}) {
      Spec spec = reversed_spec(s, hex);
      Bytes t42 = make_type42(s.ttf, spec);
      GY_Face *face;
      ASSERT_EQ(GY_New_Memory_Face(lib.library, t42.data(), long(t42.size()), 0, &face), 0) << font << hex;
      EXPECT_STREQ(GY_Get_Font_Format(face), "Type 42");
      EXPECT_STREQ(GY_Get_Postscript_Name(face), "Test42");
      EXPECT_STREQ(face->style_name, "Bold");
      ASSERT_EQ(face->num_glyphs, tt->num_glyphs);
      EXPECT_EQ(face->units_per_EM, tt->units_per_EM);
      EXPECT_EQ(face->ascender, tt->ascender);
      for (int32_t p = 0; p < face->num_glyphs; ++p) {
        uint32_t g = spec.charstrings[size_t(p)].second;
        const std::string &name = spec.charstrings[size_t(p)].first;
        char got[64];
        ASSERT_EQ(GY_Get_Glyph_Name(face, uint32_t(p), got, sizeof got), 0);
        EXPECT_EQ(name, got);
        if (uses[name] == 1) {
          EXPECT_EQ(GY_Get_Name_Index(face, got), uint32_t(p)) << got;
        }
        ASSERT_EQ(GY_Load_Glyph(face, uint32_t(p), GY_LOAD_NO_SCALE), 0);
        ASSERT_EQ(GY_Load_Glyph(tt, g, GY_LOAD_NO_SCALE), 0);
        const GY_Outline &a = face->glyph->outline, &b = tt->glyph->outline;
        ASSERT_EQ(a.n_points, b.n_points) << name;
        ASSERT_EQ(a.n_contours, b.n_contours) << name;
        for (int16_t i = 0; i < a.n_points; ++i) {
          EXPECT_EQ(a.points[i].x, b.points[i].x) << name;
          EXPECT_EQ(a.points[i].y, b.points[i].y) << name;
          EXPECT_EQ(a.tags[i], b.tags[i]) << name;
        }
        EXPECT_EQ(face->glyph->metrics.horiAdvance, tt->glyph->metrics.horiAdvance) << name;
      }
      // The Unicode map made from the names gives positions.
      ASSERT_EQ(GY_Select_Charmap(face, GY_ENCODING_UNICODE), 0);
      EXPECT_EQ(GY_Get_Char_Index(face, 'A'), GY_Get_Name_Index(face, "A"));
      // Scaled through the inner face's size.
      ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 24), 0);
      ASSERT_EQ(GY_Set_Pixel_Sizes(tt, 0, 24), 0);
      uint32_t a_pos = GY_Get_Name_Index(face, "A");
      ASSERT_EQ(GY_Load_Glyph(face, a_pos, GY_LOAD_NO_HINTING | GY_LOAD_RENDER), 0);
      ASSERT_EQ(GY_Load_Glyph(tt, spec.charstrings[a_pos].second, GY_LOAD_NO_HINTING), 0);
      EXPECT_EQ(face->glyph->metrics.horiAdvance, tt->glyph->metrics.horiAdvance);
      EXPECT_GT(face->glyph->bitmap.rows, 0u);
      GY_Done_Face(face);
    }
    GY_Done_Face(tt);
  }
}

Bytes replaced(Bytes bytes, const std::string &from, const std::string &to) {
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  return Bytes(text.begin(), text.end());
}

TEST(Type42Fonts, EveryAllocationFailureWhileOpeningIsOutOfMemory) {
  std::string path = font_path("fonts-wine/usr/share/wine/fonts/webdings.ttf");
  if (path.empty()) GTEST_SKIP() << "fonts-wine not unpacked";
  Library lib;
  Source s = source(lib.library, path);
  ASSERT_FALSE(s.names.empty());
  for (bool hex : {true, false})
    expect_open_out_of_memory_only(make_type42(s.ttf, reversed_spec(s, hex)), 0, hex ? "hex /sfnts" : "binary /sfnts");
}

TEST(Type42Fonts, SlotsSizesAndDamagedWrappers) {
  std::string path = font_path(kDejaVuSansMono);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  Library lib;
  Source s = source(lib.library, path);
  Spec spec = reversed_spec(s, true);
  Bytes good = make_type42(s.ttf, spec);
  GY_Face *face;
  ASSERT_EQ(GY_New_Memory_Face(lib.library, good.data(), long(good.size()), 0, &face), 0);
  GY_GlyphSlot *second;
  ASSERT_EQ(GY_New_GlyphSlot(face, &second), 0);
  GY_Done_GlyphSlot(second);
  EXPECT_EQ(GY_Load_Glyph(face, 5, GY_LOAD_NO_SCALE), 0);
  GY_Size *size;
  ASSERT_EQ(GY_New_Size(face, &size), 0);
  ASSERT_EQ(GY_Activate_Size(size), 0);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 13), 0);
  EXPECT_EQ(face->size->metrics.y_ppem, 13);
  EXPECT_EQ(GY_Load_Glyph(face, 5, GY_LOAD_NO_HINTING), 0);
  EXPECT_EQ(GY_Load_Glyph(face, uint32_t(face->num_glyphs), GY_LOAD_NO_SCALE), GY_Err_Invalid_Argument);
  char name[8];
  EXPECT_EQ(GY_Get_Glyph_Name(face, uint32_t(face->num_glyphs), name, sizeof name), GY_Err_Invalid_Argument);
  GY_Done_Face(face);

  GY_Face *probe;
  ASSERT_EQ(GY_New_Memory_Face(lib.library, good.data(), long(good.size()), -1, &probe), 0);
  EXPECT_EQ(probe->num_faces, 1);
  GY_Done_Face(probe);
  EXPECT_EQ(GY_New_Memory_Face(lib.library, good.data(), long(good.size()), 1, &probe), GY_Err_Invalid_Argument);

  Spec no_notdef = spec;
  no_notdef.charstrings[0].first = "nothing";
  Spec type1 = spec;
  type1.font_type = "1";
  Spec binary = spec;
  binary.hex = false;
  Bytes mixed = replaced(make_type42(s.ttf, binary), "/sfnts [\n", "/sfnts [\n<0001000000>\n");
  struct Case {
    const char *what;
    Bytes font;
    GY_Error error;
  } cases[] = {
      {"FontType 1", make_type42(s.ttf, type1), GY_Err_Unknown_File_Format},
      {"no .notdef", make_type42(s.ttf, no_notdef), GY_Err_Invalid_File_Format},
      {"another header", replaced(good, "%!PS-TrueTypeFont", "%!PS-TrueTypeFonX"), GY_Err_Unknown_File_Format},
      {"hex and binary strings mixed", mixed, GY_Err_Invalid_File_Format},
      {"sfnts without an array", replaced(good, "/sfnts [", "/sfnts 0 "), GY_Err_Invalid_File_Format},
      {"a huge CharStrings count", replaced(good, "/CharStrings ", "/CharStrings 99999999"),
       GY_Err_Invalid_File_Format},
      {"an unknown named encoding", replaced(good, "StandardEncoding", "MacRomanEncoding"), GY_Err_Invalid_File_Format},
  };
  for (const Case &c : cases) {
    GY_Face *f = nullptr;
    EXPECT_EQ(GY_New_Memory_Face(lib.library, c.font.data(), long(c.font.size()), 0, &f), c.error) << c.what;
    if (f) GY_Done_Face(f);
  }
  // The first table's length in the directory (bytes 12 + 12 .. 12 + 15), made huge in the hex text.
  std::string text(good.begin(), good.end());
  size_t at = text.find("/sfnts [\n<") + 10 + 2 * (12 + 12);
  text.replace(at, 8, "7FFFFFFF");
  Bytes huge(text.begin(), text.end());
  GY_Face *f = nullptr;
  EXPECT_EQ(GY_New_Memory_Face(lib.library, huge.data(), long(huge.size()), 0, &f), GY_Err_Invalid_File_Format);
  if (f) GY_Done_Face(f);

  // Cut at many places: an error or a face, never a fault.
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
    GY_Face *part = nullptr;
    if (GY_New_Memory_Face(lib.library, good.data(), long(cut), 0, &part) == 0) {
      GY_Load_Glyph(part, 1, GY_LOAD_NO_SCALE);
      GY_Done_Face(part);
    }
  }
}

// The wrapper's matrix is read as Type 1 reads it: a scale (the fourth entry, in thousandths) that is the
// most negative 16.16 value opens, loads and renders in arithmetic the checks find defined.
TEST(Type42Fonts, ExtremeMatrixScales) {
  for (const char *matrix : {"[0.001 0 0 -32.768 0 0]", "[-32.768 -32.768 -32.768 -32.768 -32.768 -32.768]",
                             "[1 0 0 32.767 0 0]", "[0 0 0 0 0 0]"}) {
    Spec spec;
    spec.font_matrix = matrix;
    spec.charstrings = {{".notdef", 0}, {"A", 1}, {"B", 2}};
    Bytes font = make_type42(tiny_font(), spec);
    MemoryLibrary lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(font, &face), GY_Err_Ok) << matrix;
    EXPECT_EQ(face->units_per_EM, 1000) << matrix;  // the TrueType data's
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
    for (uint32_t glyph : {1u, 2u})
      for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING | GY_LOAD_RENDER, GY_LOAD_RENDER})
        EXPECT_EQ(GY_Load_Glyph(face, glyph, flags), GY_Err_Ok) << matrix;
    GY_Done_Face(face);
  }
}

// Type 42 glyphs are TrueType glyphs, and a composite is their way to call another: glyph i of the tree
// font places glyph i - 1 twice (4 * 2^i points). The work of a load only doubles with the points, hinted
// or not, and a tree wider than an outline holds (2^14 squares) ends in error 10 as soon as it is.
TEST(Type42Fonts, CompositeTreesCostWhatTheirPointsCost) {
  Spec spec;
  spec.charstrings.push_back({".notdef", 0});
  for (uint32_t g = 1; g <= 13; ++g) spec.charstrings.push_back({"g" + std::to_string(g), g});
  Bytes font = make_type42(composite_tree_font(13, 2), spec);
  for (int32_t flags : {GY_LOAD_NO_HINTING, GY_LOAD_DEFAULT}) {
    long last = 0;
    for (uint32_t glyph = 9; glyph <= 12; ++glyph) {
      MemoryLibrary lib;
      GY_Face *face;
      ASSERT_EQ(lib.open(font, &face), GY_Err_Ok);
      ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
      const long before = lib.memory.requested_bytes;
      ASSERT_EQ(GY_Load_Glyph(face, glyph, flags), GY_Err_Ok);
      EXPECT_EQ(face->glyph->outline.n_points, 4 << glyph);
      const long bytes = lib.memory.requested_bytes - before;
      if (last) {
        EXPECT_LE(bytes, 2.2 * last) << "glyph " << glyph << " flags " << flags;
      }
      last = bytes;
      if (glyph == 12) {
        EXPECT_EQ(GY_Load_Glyph(face, 13, flags), GY_Err_Array_Too_Large);
      }
      GY_Done_Face(face);
    }
  }
}

TEST(Type42Fonts, NoDriverWithoutTrueType) {
  Library lib;
  GY_Module *type42 = GY_Get_Module(lib.library, "type42");
  ASSERT_NE(type42, nullptr);
  GY_Library *bare;
  ASSERT_EQ(GY_New_Library(GY_Library_Memory(lib.library), &bare), 0);
  EXPECT_NE(GY_Add_Module(bare, type42->clazz), 0);
  EXPECT_EQ(GY_Get_Module(bare, "type42"), nullptr);
  GY_Done_Library(bare);
}

}  // namespace
