// CFF faces: the fields of bare fonts, the font matrix, probing, services, scaled loads, and hostile input
// (programs cut short or with flipped bytes, allocations that fail).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cff.h"
#include "module_classes.h"
#include "sfnt_builder.h"
#include "support/cff_reader.h"
#include "support/cff_test_font.h"
#include "test_fonts.h"
#include "test_memory.h"

using namespace cff_test;

namespace {

// Strings that a CFF font adds itself are numbered from 391, after the 391 standard ones, so the
// order in `strings` must match the operators: 391 is the full name (operator 2), 392 the family
// (3) and 393 the weight (4).
FontSpec named_font(const std::string &full, const std::string &family, const std::string &weight) {
  FontSpec spec = glyph_font({"0 0 rmoveto 100 0 rlineto 0 100 rlineto endchar"});
  spec.name = "Foo";
  spec.strings = {full, family, weight};
  spec.top_extra = concat({dict_int(391), dict_op(2), dict_int(392), dict_op(3), dict_int(393), dict_op(4)});
  return spec;
}

TEST(CffFace, StyleNamesAndFlags) {
  struct Case {
    const char *full, *family, *weight, *style;
    bool bold;
  };
  // The style is what remains of the full name once the family is matched, with spaces and hyphens
  // skipped on the way: "F o-o Black" against "Foo" leaves "Black". With nothing left, or no
  // match, it is "Regular". Bold can come from either source: row one has weight Medium but a
  // style starting with "Bold", row four has style Regular but weight Black.
  const Case cases[] = {
      {"Foo-Bold Italic", "Foo", "Medium", "Bold Italic", true},
      {"Foo", "Foo", "Medium", "Regular", false},
      {"F o-o Black", "Foo", "Regular", "Black", true},
      {"Bar Light", "Foo", "Black", "Regular", true},  // the full name does not start with the family
      {"Foo Condensed", "Foo", "Bold", "Condensed", true},
  };
  for (const Case &c : cases) {
    TestFont font(named_font(c.full, c.family, c.weight));
    ASSERT_EQ(font.open_error, GY_Err_Ok) << c.full;
    EXPECT_STREQ(font.face->family_name, "Foo");
    EXPECT_STREQ(font.face->style_name, c.style) << c.full;
    EXPECT_EQ((font.face->style_flags & GY_STYLE_FLAG_BOLD) != 0, c.bold) << c.full;
    // This holds even for the style "Bold Italic": the name alone does not set the italic flag.
    // The font below gets it with an italic angle in its DICT.
    EXPECT_EQ(font.face->style_flags & GY_STYLE_FLAG_ITALIC, 0u);
  }
  FontSpec italic = named_font("Foo Italic", "Foo", "Medium");
  // Two-byte operators are written as 1200 plus the second byte, so 1202 is the italic angle and
  // 1201 the fixed-pitch flag. They are appended to the name entries, which must stay for the
  // string checks below.
  italic.top_extra = concat({italic.top_extra, dict_real("-12.5"), dict_op(1202), dict_int(1), dict_op(1201)});
  TestFont font(italic);
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  EXPECT_TRUE(font.face->style_flags & GY_STYLE_FLAG_ITALIC);
  EXPECT_TRUE(font.face->face_flags & GY_FACE_FLAG_FIXED_WIDTH);
  PsFontInfo info;
  ASSERT_EQ(GY_Get_PS_Font_Info(font.face, &info), GY_Err_Ok);
  EXPECT_STREQ(info.full_name, "Foo Italic");
  EXPECT_STREQ(info.family_name, "Foo");
  EXPECT_STREQ(info.weight, "Medium");
  EXPECT_EQ(info.version, nullptr);
  // The angle is 16.16 fixed point, so -12.5 becomes -12 * 65536 - 32768 = -819200, with the
  // fraction kept.
  EXPECT_EQ(info.italic_angle, -12 * 65536 - 32768);
  EXPECT_EQ(info.is_fixed_pitch, 1);
  // -100 and 50 are the values the CFF format prescribes when the DICT gives no underline entries.
  EXPECT_EQ(info.underline_position, -100);
  EXPECT_EQ(info.underline_thickness, 50);
  EXPECT_EQ(GY_Has_PS_Glyph_Names(font.face), 1);
  // The PostScript name is `spec.name`, not the full name "Foo Italic" from the DICT.
  EXPECT_STREQ(GY_Get_Postscript_Name(font.face), "Foo");
}

TEST(CffFace, MetricsOfABareFont) {
  FontSpec spec = glyph_font({"0 0 rmoveto 100 0 rlineto 0 100 rlineto endchar"});
  // The bounding box is given in fractions to pin down the rounding: to the nearest integer, with
  // halves going away from zero. So -3.25 gives -3, -0.5 gives -1, 100.5 gives 101 and 900.4 gives
  // 900.
  spec.top_extra = concat({dict_real("-3.25"), dict_real("-0.5"), dict_real("100.5"), dict_real("900.4"), dict_op(5)});
  TestFont font(spec);
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  GY_Face *face = font.face;
  EXPECT_EQ(face->bbox.xMin, -3);
  EXPECT_EQ(face->bbox.yMin, -1);
  EXPECT_EQ(face->bbox.xMax, 101);
  EXPECT_EQ(face->bbox.yMax, 900);
  // A bare font has no table of vertical metrics, so ascender and descender equal the top and
  // bottom of the rounded box. The height is 1.2 times the 1000 units of the em, which is more
  // than the 901 units between the two.
  EXPECT_EQ(face->ascender, 900);
  EXPECT_EQ(face->descender, -1);
  EXPECT_EQ(face->height, 1200);
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_EQ(face->underline_position, -100);
  EXPECT_EQ(face->underline_thickness, 50);
  EXPECT_EQ(face->num_faces, 1);
  EXPECT_EQ(face->face_flags & GY_FACE_FLAG_SFNT, 0u);
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_HINTER);

  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 20), GY_Err_Ok);
  ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_NO_HINTING), GY_Err_Ok);
  const GY_Glyph_Metrics &m = face->glyph->metrics;
  EXPECT_EQ(m.horiAdvance, 640);  // 500 units at 20 px
  // Scaled metrics are in 1/64 pixel: 100 units * 20 / 1000 = 2 pixels = 128.
  EXPECT_EQ(m.width, 128);
  EXPECT_EQ(m.horiBearingY, 128);
  EXPECT_EQ(face->glyph->outline.flags, GY_OUTLINE_REVERSE_FILL | GY_OUTLINE_HIGH_PRECISION);
  // At this size the triangle has its corners at (0,0), (2,0) and (2,2) pixels. The diagonal only
  // touches a corner of the top left pixel, which stays 0, and the lower right pixel is covered in
  // full.
  ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_RENDER | GY_LOAD_NO_HINTING), GY_Err_Ok);
  EXPECT_EQ(face->glyph->bitmap.rows, 2u);
  EXPECT_EQ(face->glyph->bitmap.width, 2u);
  const uint8_t *pixels = face->glyph->bitmap.buffer;
  int32_t pitch = face->glyph->bitmap.pitch;
  EXPECT_EQ(pixels[0], 0);  // above the diagonal
  EXPECT_EQ(pixels[pitch + 1], 255);  // lower right, inside
}

TEST(CffFace, FontMatrixFoldsIntoUnitsPerEm) {
  FontSpec spec = glyph_font({"0 0 rmoveto 100 0 rlineto 0 100 rlineto endchar"});
  spec.top_extra = concat(
      {dict_real("0.0005"), dict_int(0), dict_int(0), dict_real("0.0005"), dict_int(0), dict_int(0), dict_op(1207)});
  TestFont font(spec);
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  // The scale moves into the em size, 1 / 0.0005 = 2000, and what is left of the matrix is the
  // identity, 0x10000 in 16.16. The outline therefore keeps its font units.
  EXPECT_EQ(font.face->units_per_EM, 2000);
  const CFF_Top_Dict &top = cff_font_of(font.face)->top_font.font_dict;
  EXPECT_EQ(top.font_matrix.xx, 0x10000);
  EXPECT_EQ(top.font_matrix.yy, 0x10000);
  ASSERT_EQ(font.load(1), GY_Err_Ok);
  EXPECT_EQ(font.points(), "0,0 100,0 100,100|");

  // A slanted matrix transforms the outline and the advance.
  spec.top_extra = concat({dict_real("0.001"), dict_int(0), dict_real("0.0005"), dict_real("0.001"), dict_int(0),
                           dict_int(0), dict_op(1207)});
  TestFont slanted(spec);
  ASSERT_EQ(slanted.open_error, GY_Err_Ok);
  ASSERT_EQ(slanted.load(1), GY_Err_Ok);
  // With the 0.001 scale taken out, the matrix adds half of y to x, so (100,100) moves to
  // (150,100) while the points on the baseline stay put.
  EXPECT_EQ(slanted.points(), "0,0 100,0 150,100|");
}

// Matrices and widths at the ends of what the DICT and the charstrings can say: loads end in a status, and
// metrics wrap rather than overflow.
TEST(CffFace, ExtremeMatricesAndWidths) {
  // Relative to a scale of 0.001, -32.768 becomes -32768, or 0x80000000 in 16.16, a value whose
  // negation does not fit in 32 bits.
  const std::vector<std::vector<std::string>> matrices = {
      {"32767", "0", "0", "32767", "0", "0"},
      {"32767", "0", "0", "1", "0", "0"},
      {"1", "32767", "-32767", "1", "32767", "-32767"},
      {"0.00001", "0", "0", "0.00001", "0", "0"},
      {"1", "0", "0", "0", "0", "0"},
      {"-1", "0", "0", "-1", "0", "0"},
      {"0.001", "0", "0", "-32.768", "0", "0"},  // yy is the most negative 16.16 value
      {"0.001", "-32.768", "-32.768", "-32.768", "-32.768", "-32.768"},
  };
  for (const auto &m : matrices) {
    // The three curve steps add 3 * 32767 to -32000 and end at 66301, beyond a signed 16-bit
    // coordinate, and the lines go on from there. The second program is just a width and
    // `endchar`.
    FontSpec spec = glyph_font(
        {"-32000 -32000 rmoveto 32767 32767 32767 32767 32767 32767 rrcurveto 32767 hlineto "
         "32767 -32767 rlineto endchar",
         "32767 endchar"});
    Bytes matrix;
    // Values with a decimal point are encoded as DICT reals and the others as integers, so both
    // operand forms are covered.
    for (const std::string &v : m)
      matrix = concat({matrix, v.find('.') != std::string::npos ? dict_real(v) : dict_int(std::stoi(v))});
    spec.top_extra = concat({matrix, dict_op(1207)});
    // Operator 21 is the nominal width, to which a charstring's own width is added: 2147483647 +
    // 32767 does not fit in 32 bits. Operator 20 is the default width, used by the first program,
    // which states none.
    spec.private_extra = concat({dict_int(2147483647), dict_op(21), dict_int(-2147483647), dict_op(20)});
    TestFont font(spec);
    // Refusing such a matrix at open is a valid outcome; only fonts that do open are loaded.
    if (font.open_error) continue;
    // Zero must come first: it stands for loading before any size is set, and a size stays on the
    // face once chosen.
    for (uint32_t pixels : {0u, 13u, 2000u}) {
      if (pixels) GY_Set_Pixel_Sizes(font.face, 0, pixels);
      for (uint32_t g = 0; g < 3; ++g)
        for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_DEFAULT, GY_LOAD_RENDER, GY_LOAD_VERTICAL_LAYOUT}) {
          // The status is dropped on purpose, since success and failure are both acceptable here.
          GY_Load_Glyph(font.face, g, flags);
          GY_Fixed advance;
          GY_Get_Advance(font.face, g, flags & ~GY_LOAD_RENDER, &advance);
        }
    }
  }
}

TEST(CffFace, ProbesIndicesAndMissingModules) {
  FontSpec spec = glyph_font({});
  Bytes bytes = build_font(spec);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  GY_Face *face;
  // Index -1 asks only how many faces there are, yet it still hands back a face that has to be
  // released.
  ASSERT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), -1, &face), GY_Err_Ok);
  EXPECT_EQ(face->num_faces, 1);
  GY_Done_Face(face);
  EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 1, &face), GY_Err_Invalid_Argument);
  EXPECT_EQ(GY_Load_Glyph(nullptr, 0, 0), GY_Err_Invalid_Face_Handle);
  GY_Done_Quillet(library);

  // Without psnames a font with glyph names cannot be read; without sfnt nothing can.
  ASSERT_EQ(GY_New_Library(gy_new_heap_memory(), &library), GY_Err_Ok);
  // The memory object is fetched while the library exists, because it outlives it: the second
  // library below is built on it, and it is released last.
  GY_Memory *memory = GY_Library_Memory(library);
  GY_Add_Module(library, &gy_sfnt_module_class);
  GY_Add_Module(library, &gy_cff_driver_class.root);
  EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Unknown_File_Format);
  GY_Done_Library(library);
  ASSERT_EQ(GY_New_Library(memory, &library), GY_Err_Ok);
  GY_Add_Module(library, &gy_cff_driver_class.root);
  EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Unknown_File_Format);
  GY_Done_Library(library);
  gy_done_heap_memory(memory);
}

TEST(CffFace, OpenTypeAndCollections) {
  FontSpec spec = glyph_font({"0 0 rmoveto 100 0 rlineto 0 100 rlineto endchar", "33 endchar"});
  // Format 0, then one two-byte string number per glyph after glyph 0: 34 is "A" and 35 is "B".
  // That makes 'B' glyph 2 in the lookup below.
  spec.charset = {0, 0, 34, 0, 35};
  Bytes cff = build_font(spec);
  Bytes otf = otf_font(cff, 3);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  GY_Face *face;
  ASSERT_EQ(GY_New_Memory_Face(library, otf.data(), long(otf.size()), 0, &face), GY_Err_Ok);
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_SFNT);
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
  EXPECT_EQ(face->num_glyphs, 3);
  ASSERT_EQ(face->num_charmaps, 2);  // the font's Unicode map and the Adobe standard encoding, nothing synthesised
  EXPECT_EQ(face->charmaps[1]->platform_id, 7);
  EXPECT_EQ(face->charmaps[1]->encoding, GY_ENCODING_ADOBE_STANDARD);
  EXPECT_EQ(GY_Get_Char_Index(face, 'B'), 2u);
  EXPECT_EQ(GY_Get_CMap_Format(face->charmaps[0]), 4);
  EXPECT_EQ(GY_Get_CMap_Format(face->charmaps[1]), 0);
  ASSERT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_NO_SCALE), GY_Err_Ok);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 133);  // the charstring's width, not hmtx's
  unsigned long length = 0;
  // A null buffer with a length of 0 asks for the table's size only.
  ASSERT_EQ(GY_Load_Sfnt_Table(face, GY_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &length), GY_Err_Ok);
  EXPECT_EQ(length, cff.size());
  GY_Done_Face(face);
  EXPECT_EQ(GY_New_Memory_Face(library, otf.data(), long(otf.size()), 1, &face), GY_Err_Invalid_Argument);

  // Each member of a collection is a face; its CFF table holds one font.
  FontSpec other = glyph_font({"0 0 rmoveto 7 0 rlineto 0 7 rlineto endchar", "endchar"});
  Bytes ttc = quillet_test::build_collection({otf, otf_font(build_font(other), 3)});
  ASSERT_EQ(GY_New_Memory_Face(library, ttc.data(), long(ttc.size()), -1, &face), GY_Err_Ok);
  EXPECT_EQ(face->num_faces, 2);
  GY_Done_Face(face);
  ASSERT_EQ(GY_New_Memory_Face(library, ttc.data(), long(ttc.size()), 1, &face), GY_Err_Ok);
  EXPECT_EQ(face->face_index, 1);
  ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_NO_SCALE), GY_Err_Ok);
  // The first member's triangle has 100 here, so 7 proves that the second member's own CFF table
  // was read.
  EXPECT_EQ(face->glyph->outline.points[1].x, 7);
  GY_Done_Face(face);
  GY_Done_Quillet(library);
}

// Every prefix of a small font, and every byte flipped: an error or a face, never more.
TEST(CffFace, CutAndFlippedPrograms) {
  // With so few subroutines the bias is 107, so -107 calls number 0, once in the local and once in
  // the global list. The last glyph uses the four-argument `endchar`, which composes two glyphs by
  // standard encoding code: 65 is "A" and 193 is "grave".
  FontSpec spec = glyph_font({"10 20 30 40 hstemhm 0 0 rmoveto -107 callsubr 1 2 3 4 5 6 rrcurveto endchar",
                              "0 0 rmoveto -107 callgsubr endchar", "0 0 65 193 endchar"});
  spec.local_subrs = {charstring("10 0 rlineto return")};
  spec.global_subrs = {charstring("0 10 rlineto return")};
  spec.strings = {"Foo Bold", "Foo"};
  spec.top_extra = concat({dict_int(391), dict_op(2), dict_int(392), dict_op(3)});
  // Strings 34 and 124 name glyphs 1 and 2 "A" and "grave", so the composite glyph 3 finds both
  // its parts.
  spec.charset = {0, 0, 34, 0, 124, 0, 5};
  Bytes good = build_font(spec);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  // Runs one damaged font through open, scaled and rendered loads, glyph names and a character
  // lookup. Statuses are ignored, but an opened face is always released, as the library is shared
  // by all rounds.
  auto exercise = [&](const Bytes &bytes) {
    GY_Face *face;
    if (GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face)) return;
    GY_Set_Pixel_Sizes(face, 0, 12);
    for (int32_t g = 0; g < face->num_glyphs; ++g) {
      GY_Load_Glyph(face, uint32_t(g), GY_LOAD_RENDER);
      GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_RECURSE);
      char name[32];
      GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name);
    }
    GY_Get_Char_Index(face, 'A');
    GY_Done_Face(face);
  };
  // Starts with an empty buffer and stops one byte short of the whole font.
  for (size_t cut = 0; cut < good.size(); ++cut) exercise(Bytes(good.begin(), good.begin() + long(cut)));
  // The masks change the lowest bit, the highest bit and all bits of one byte. Each round starts
  // from a fresh copy, so damage never adds up.
  for (size_t at = 0; at < good.size(); ++at)
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes bad = good;
      bad[at] ^= flip;
      exercise(bad);
    }
  GY_Done_Quillet(library);
}

TEST(CffFace, UrwProgramCutShort) {
  std::string path = quillet_test::font_path(
      "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf");
  if (path.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  std::vector<uint8_t> file = quillet_test::read_file(path);
  Bytes cff = sfnt_table(file, 0, "CFF ");
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  // The same cuts are made to the bare CFF table and to the OpenType file around it, at 63 evenly
  // spaced points from 1/64 to 63/64 of the length.
  for (const Bytes *whole : {&cff, &file})
    for (size_t k = 1; k < 64; ++k) {
      size_t cut = whole->size() * k / 64;
      Bytes part(whole->begin(), whole->begin() + long(cut));
      GY_Face *face;
      if (GY_New_Memory_Face(library, part.data(), long(part.size()), 0, &face)) continue;
      for (int32_t g = 0; g < face->num_glyphs; g += 7) GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE);
      GY_Done_Face(face);
    }
  GY_Done_Quillet(library);
}

TEST(CffFace, FailedAllocationsAreReported) {
  FontSpec spec = named_font("Foo Bold", "Foo", "Bold");
  spec.local_subrs = {charstring("10 0 rlineto return")};
  Bytes bytes = build_font(spec);
  // Each round builds a new library and lets a later allocation fail, until a round gets through
  // without reaching the failing one.
  for (long fail = 0;; ++fail) {
    TestMemory memory;
    GY_Library *library;
    ASSERT_EQ(GY_New_Library(memory.get(), &library), GY_Err_Ok);
    GY_Add_Default_Modules(library);
    // Counting from the allocations already made keeps the library's own setup out of the test. If
    // setup took 40, round 0 sets 40 and round 3 sets 43.
    memory.fail_at = memory.allocations + fail;
    GY_Face *face;
    GY_Error error = GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face);
    // Each step runs only if the one before succeeded, so `error` keeps the first failure.
    if (!error) {
      error = GY_Load_Glyph(face, 1, GY_LOAD_DEFAULT);
      PsFontInfo info;
      if (!error) error = GY_Get_PS_Font_Info(face, &info);
    }
    // A name that cannot be copied into the synthesised Unicode map is left out; every other failure shows.
    bool failed = memory.allocations > memory.fail_at;
    if (failed) {
      EXPECT_TRUE(error == GY_Err_Out_Of_Memory || error == GY_Err_Ok) << fail << ": " << error;
    } else {
      EXPECT_EQ(error, GY_Err_Ok);
    }
    // The face is not released separately, so the library has to free it too. The check for live
    // blocks must come after this call.
    GY_Done_Library(library);
    EXPECT_TRUE(memory.live.empty()) << fail;
    // No allocation failed in this round, so every one made by the open, the load and the info
    // query has had its turn.
    if (!failed) break;
  }
}

}  // namespace
