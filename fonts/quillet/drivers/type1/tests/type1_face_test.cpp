// Type 1 faces from test-made programs: recognition, probing, names and styles, the font matrix and box,
// encodings and character maps, the private dictionary, .notdef handling, counts a font cannot hold, and
// programs cut short or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/t1_face.h"
#include "t1types.h"

using namespace t1_test;

namespace {

// Builds small Type 1 programs in memory from a FontSpec, opens them through TestFace and compares
// the face's fields, and the results of later calls on it, with values worked out by hand.
// box_glyph supplies the outline that many of the tests share. A test often edits one field of a
// spec and opens another TestFace from it, so fields set earlier still hold for the later faces
// unless they are set again. TestFace keeps the result of opening in its error field, which has to
// be 0 before the face is used.
Bytes box_glyph() {
  // hsbw sets a left side bearing of 10 and a width of 600; two lines then run from (10, 0) to
  // (110, 0) and on to (110, 100). The three points, the x of 110 and the advance of 600 are what
  // the tests below expect.
  return Charstring().n(10).n(600).op(13).n(0).n(0).op(21).n(100).n(0).op(5).n(0).n(100).op(5).op(9).op(14).bytes;
}

TEST(Type1Face, RecognitionAndProbing) {
  FontSpec spec = glyph_font({{"A", box_glyph()}});
  for (const char *header : {"%!PS-AdobeFont-1.0: Test\n", "%!FontType1-1.0: Test\n"}) {
    spec.header = header;
    TestFace t(spec);
    EXPECT_EQ(t.error, 0) << header;
  }
  spec.header = "%!PS-Adobe-3.0 Resource-Font\n";
  EXPECT_EQ(TestFace(spec).error, GY_Err_Unknown_File_Format);
  spec.header = "%!FontType1-1.0: Test\n";
  // Index -1 asks only what the file holds, and num_faces answers 1. Index 0 is then the one valid
  // face, so index 1 below is refused as an argument, not as a bad file.
  TestFace probe(spec, -1);
  EXPECT_EQ(probe.error, 0);
  EXPECT_EQ(probe.face->num_faces, 1);
  EXPECT_EQ(TestFace(spec, 1).error, GY_Err_Invalid_Argument);
  // A PFB whose encrypted section comes in two segments.
  Bytes pfb = to_pfb(make_font(spec), 2);
  // The charstrings lie in the encrypted section, so loading "A" with its three points shows that
  // the two segments were joined before decryption.
  TestFace two(pfb);
  ASSERT_EQ(two.error, 0);
  EXPECT_EQ(GY_Load_Glyph(two.face, two.glyph("A"), GY_LOAD_NO_SCALE), 0);
  EXPECT_EQ(two.face->glyph->outline.n_points, 3);
}

TEST(Type1Face, StyleNames) {
  struct Case {
    const char *dict, *family, *style;
  } cases[] = {
      {"/FamilyName (Sample) def /FullName (Sample-Bold Italic) def", "Sample", "Bold Italic"},
      {"/FamilyName (Sample) def /FullName (Sample) def", "Sample", "Regular"},
      {"/FamilyName (Sample) def /FullName (Other Bold) def /Weight (Semibold) def", "Sample", "Semibold"},
      {"/FamilyName (Sample) def /FullName (Other Bold) def", "Sample", "Regular"},
      {"/FontName /OnlyName def", "OnlyName", "Regular"},
  };
  // The style is what FullName has left after the family name and a separator: "Sample-Bold
  // Italic" less "Sample" gives "Bold Italic". With nothing left it is Regular. When FullName does
  // not start with the family, Weight decides, and without a Weight it is Regular again. A font
  // with no FamilyName takes its FontName as the family.
  for (const Case &c : cases) {
    FontSpec spec = glyph_font({});
    spec.font_dict = std::string("/FontInfo 4 dict dup begin ") + c.dict + " end readonly def\n";
    // The last case brings its own FontName and must have no FontInfo at all, so its text replaces
    // the dictionary built above.
    if (!std::strstr(c.dict, "FontName")) spec.font_dict += "/FontName /Test def\n";
    else spec.font_dict = std::string(c.dict) + "\n";
    TestFace t(spec);
    ASSERT_EQ(t.error, 0) << c.dict;
    EXPECT_STREQ(t.face->family_name, c.family) << c.dict;
    EXPECT_STREQ(t.face->style_name, c.style) << c.dict;
  }
}

TEST(Type1Face, MatrixBoxAndMetrics) {
  FontSpec spec = glyph_font({{"A", box_glyph()}});
  spec.font_dict = "/FontMatrix [0.002 0 0 0.002 0 0] def\n/FontBBox {-10.5 -200.25 1000.2 800.7} def\n";
  TestFace t(spec);
  ASSERT_EQ(t.error, 0);
  // The fourth matrix entry gives the EM: 1 / 0.002 = 500.
  EXPECT_EQ(t.face->units_per_EM, 500);
  // The font's own box goes to the nearest integer, so -200.25 becomes -200 and 1000.2 becomes
  // 1000, while the half in -10.5 goes down to -11. A box from an AFM file is rounded outward
  // instead, as the metrics tests show.
  EXPECT_EQ(t.face->bbox.xMin, -11);
  EXPECT_EQ(t.face->bbox.yMin, -200);
  EXPECT_EQ(t.face->bbox.xMax, 1000);
  EXPECT_EQ(t.face->bbox.yMax, 801);
  EXPECT_EQ(t.face->ascender, 801);
  EXPECT_EQ(t.face->max_advance_width, 600);
  // The identity after the scale is taken out: points stay as drawn.
  ASSERT_EQ(GY_Load_Glyph(t.face, t.glyph("A"), GY_LOAD_NO_SCALE), 0);
  EXPECT_EQ(t.face->glyph->outline.points[1].x, 110);
  EXPECT_EQ(t.face->glyph->metrics.horiAdvance, 600);

  // A box wholly below the baseline: the ascender follows yMax down to -3 and is not raised to 0.
  // The new dictionary also drops the FontMatrix.
  spec.font_dict = "/FontBBox {0 -200 1000 -3} def\n";
  TestFace low(spec);
  ASSERT_EQ(low.error, 0);
  EXPECT_EQ(low.face->bbox.yMax, -3);
  EXPECT_EQ(low.face->ascender, -3);

  // High precision below 24 pixels per EM.
  for (uint32_t ppem : {12u, 24u}) {
    ASSERT_EQ(GY_Set_Pixel_Sizes(t.face, 0, ppem), 0);
    ASSERT_EQ(GY_Load_Glyph(t.face, t.glyph("A"), GY_LOAD_NO_HINTING), 0);
    // The limit is strict: 12 sets the flag and 24 does not.
    EXPECT_EQ(bool(t.face->glyph->outline.flags & GY_OUTLINE_HIGH_PRECISION), ppem < 24) << ppem;
  }
  // Vertical advances are zeros; horizontal ones the hsbw widths.
  GY_Fixed advances[2] = {1, 1};
  // The array starts at 1, so a zero can only have been written by the call.
  ASSERT_EQ(GY_Get_Advances(t.face, 0, 2, GY_LOAD_NO_SCALE | GY_LOAD_VERTICAL_LAYOUT, advances), 0);
  EXPECT_EQ(advances[0], 0);
  EXPECT_EQ(advances[1], 0);
  ASSERT_EQ(GY_Get_Advances(t.face, 0, 2, GY_LOAD_NO_SCALE, advances), 0);
  EXPECT_EQ(advances[1], 600);
}

// Matrices whose scale (the fourth entry, read in thousandths) is the most negative 16.16 value, or at the
// other ends of what it holds: the face opens with units per EM of the matrix (1000 when it rounds to 0), and
// its glyphs load, scale and render in arithmetic the checks find defined.
TEST(Type1Face, ExtremeMatrixScales) {
  // In thousandths, 0.002 reads as 2 and 1000 / 2 = 500. 32.767 reads as 32767, and 1000 / 32767
  // rounds to 0, so the EM falls back to 1000. -32.768 reads as -32768, whose magnitude has no
  // positive 16.16 counterpart. The sign does not reach the EM: -0.001 gives 1000 like 0.001.
  const struct {
    const char *matrix;
    uint16_t units_per_em;
  } cases[] = {
      {"[0.001 0 0 -32.768 0 0]", 1000}, {"[-32.768 -32.768 -32.768 -32.768 -32.768 -32.768]", 1000},
      {"[0.001 0 0 32.767 0 0]", 1000},  {"[0.001 0 0 -0.001 0 0]", 1000},
      {"[0.001 0 0 0.002 0 0]", 500},
  };
  for (const auto &c : cases) {
    FontSpec spec = glyph_font({{"A", box_glyph()}});
    spec.font_dict = std::string("/FontMatrix ") + c.matrix + " def\n";
    TestFace t(spec);
    ASSERT_EQ(t.error, 0) << c.matrix;
    EXPECT_EQ(t.face->units_per_EM, c.units_per_em) << c.matrix;
    EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("A"), GY_LOAD_NO_SCALE), 0) << c.matrix;
    // A small and a very large size make the scale factors differ widely, and both flag sets are
    // tried so that the hinted path meets the same extremes.
    for (uint32_t ppem : {16u, 2000u}) {
      ASSERT_EQ(GY_Set_Pixel_Sizes(t.face, 0, ppem), 0);
      for (int32_t flags : {GY_LOAD_NO_HINTING | GY_LOAD_RENDER, GY_LOAD_RENDER})
        EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("A"), flags), 0) << c.matrix << " at " << ppem;
    }
  }
}

TEST(Type1Face, EncodingsAndCharacterMaps) {
  FontSpec spec = glyph_font({{"A", box_glyph()}, {"eacute", box_glyph()}});
  {
    TestFace t(spec);  // StandardEncoding
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(t.face->num_charmaps, 2);
    ASSERT_EQ(GY_Select_Charmap(t.face, GY_ENCODING_ADOBE_STANDARD), 0);
    EXPECT_EQ(GY_Get_Char_Index(t.face, 65), t.glyph("A"));
    // A code with no glyph and a code past the 256 entries both answer 0, the index of .notdef,
    // and are not errors.
    EXPECT_EQ(GY_Get_Char_Index(t.face, 0), 0u);
    EXPECT_EQ(GY_Get_Char_Index(t.face, 300), 0u);
  }
  {
    spec.encoding = "/Encoding ISOLatin1Encoding def\n";
    TestFace t(spec);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(t.face->num_charmaps, 2);
    // The Latin-1 map shares the class of the Unicode map. That works because the two agree on
    // codes up to 255: 0xE9 is eacute in both.
    EXPECT_EQ(t.face->charmaps[0]->clazz, t.face->charmaps[1]->clazz);
    EXPECT_EQ(t.face->charmaps[1]->platform_id, 7);
    EXPECT_EQ(t.face->charmaps[1]->encoding_id, 3);
    ASSERT_EQ(GY_Set_Charmap(t.face, t.face->charmaps[1]), 0);
    EXPECT_EQ(GY_Get_Char_Index(t.face, 0xE9), t.glyph("eacute"));
  }
  {
    spec.encoding =
        "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 126 /eacute put readonly def\n";
    TestFace t(spec);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(GY_Select_Charmap(t.face, GY_ENCODING_ADOBE_CUSTOM), 0);
    EXPECT_EQ(GY_Get_Char_Index(t.face, 65), t.glyph("A"));
    EXPECT_EQ(GY_Get_Char_Index(t.face, 66), 0u);
    uint32_t glyph;
    EXPECT_EQ(GY_Get_Next_Char(t.face, 65, &glyph), 126u);
    // After the last code the call returns 0 and must also clear glyph, which still holds the
    // index found for 126.
    EXPECT_EQ(GY_Get_Next_Char(t.face, 126, &glyph), 0u);
    EXPECT_EQ(glyph, 0u);
  }
  struct Bad {
    const char *encoding;
    GY_Error error;
  } bad[] = {
      {"/Encoding 256 array dup 300 /A put readonly def\n", GY_Err_Invalid_Argument},
      {"/Encoding [/A 12 /B] def\n", GY_Err_Unknown_File_Format},
      {"/Encoding 100000000 array dup 65 /A put readonly def\n", GY_Err_Invalid_File_Format},
  };
  // Only the encoding changes between these fonts, so the error comes from it: an index of 300 in
  // a table of 256, a number among the names of a literal array, and a count far larger than the
  // text.
  for (const Bad &b : bad) {
    spec.encoding = b.encoding;
    EXPECT_EQ(TestFace(spec).error, b.error) << b.encoding;
  }
}

TEST(Type1Face, PrivateDictionaryAndInformation) {
  FontSpec spec = glyph_font({{"A", box_glyph()}});
  spec.font_dict =
      "/FontInfo 3 dict dup begin /Weight (Bold) def /ItalicAngle -12 def /isFixedPitch true def end def\n";
  spec.private_entries = "/BlueValues [-15 0 700 715 450] def\n/StdVW [85] def\n/StemSnapH [20 30] def\n";
  TestFace t(spec);
  ASSERT_EQ(t.error, 0);
  PsPrivate priv;
  ASSERT_EQ(GY_Get_PS_Font_Private(t.face, &priv), 0);
  // Blue values work in pairs, so the odd fifth one is left out of the count though it stays
  // stored at index 4.
  EXPECT_EQ(priv.num_blue_values, 4);
  EXPECT_EQ(priv.blue_values[4], 450);
  // The field names run crosswise to the keys: StdVW fills standard_height, and the two StemSnapH
  // values are counted in num_snap_widths.
  EXPECT_EQ(priv.standard_height[0], 85);
  EXPECT_EQ(priv.num_snap_widths, 2);
  EXPECT_EQ(priv.lenIV, 4);
  // The entries above give no BlueShift, so this is the default of the Type 1 format.
  EXPECT_EQ(priv.blue_shift, 7);
  PsFontInfo info;
  ASSERT_EQ(GY_Get_PS_Font_Info(t.face, &info), 0);
  EXPECT_STREQ(info.weight, "Bold");
  // Bold comes from the Weight string and italic from the nonzero ItalicAngle. The comparison is
  // exact, so a further style bit would fail it.
  EXPECT_EQ(t.face->style_flags, uint32_t(GY_STYLE_FLAG_BOLD | GY_STYLE_FLAG_ITALIC));
  EXPECT_TRUE(t.face->face_flags & GY_FACE_FLAG_FIXED_WIDTH);
  EXPECT_EQ(GY_Has_PS_Glyph_Names(t.face), 1);
}

TEST(Type1Face, NotdefIsGlyphZero) {
  // Built without glyph_font, so that the program holds just "A" and "B" and no .notdef.
  FontSpec spec;
  spec.glyphs = {{"A", box_glyph()}, {"B", box_glyph()}};
  TestFace none(spec);
  ASSERT_EQ(none.error, 0);
  // A .notdef is added at index 0 and the glyph that stood there moves to the end: "A", "B"
  // becomes .notdef, "B", "A". That is why index 2 is "A" and index 3 is the first one refused.
  ASSERT_EQ(none.face->num_glyphs, 3);
  char name[16];
  ASSERT_EQ(GY_Get_Glyph_Name(none.face, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, ".notdef");
  ASSERT_EQ(GY_Get_Glyph_Name(none.face, 2, name, sizeof name), 0);
  EXPECT_STREQ(name, "A");
  ASSERT_EQ(GY_Load_Glyph(none.face, 0, GY_LOAD_NO_SCALE), 0);
  // The added glyph has an advance of 333 and no outline.
  EXPECT_EQ(none.face->glyph->metrics.horiAdvance, 333);
  EXPECT_EQ(none.face->glyph->outline.n_points, 0);
  EXPECT_EQ(GY_Get_Glyph_Name(none.face, 3, name, sizeof name), GY_Err_Invalid_Argument);
  EXPECT_EQ(GY_Load_Glyph(none.face, 3, GY_LOAD_NO_SCALE), GY_Err_Invalid_Argument);

  // Here the font has its own .notdef, but last. It trades places with glyph 0, so "A" is again at
  // index 2 and the count stays 3. The advance of 250 shows that the font's glyph is used and not
  // the added one.
  spec.glyphs.push_back({".notdef", Charstring().n(0).n(250).op(13).op(14).bytes});
  TestFace later(spec);
  ASSERT_EQ(later.error, 0);
  ASSERT_EQ(later.face->num_glyphs, 3);
  ASSERT_EQ(GY_Get_Glyph_Name(later.face, 2, name, sizeof name), 0);
  EXPECT_STREQ(name, "A");
  ASSERT_EQ(GY_Load_Glyph(later.face, 0, GY_LOAD_NO_SCALE), 0);
  EXPECT_EQ(later.face->glyph->metrics.horiAdvance, 250);
}

// Counts that the remaining text cannot hold are refused before anything is allocated; so is eexec text
// that is not really there, and a charstring shorter than its lenIV bytes.
TEST(Type1Face, MalformedPrograms) {
  auto replaced = [](Bytes bytes, const std::string &from, const std::string &to) {
    std::string text(bytes.begin(), bytes.end());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return Bytes(text.begin(), text.end());
  };
  FontSpec spec = glyph_font({{"A", box_glyph()}}, {Charstring().op(11).bytes});
  spec.lenIV = -1;  // subroutines and charstrings in the clear
  struct Case {
    const char *what;
    std::string private_entries;
    GY_Error error;
  } cases[] = {
      {"a huge CharStrings count", "/CharStrings 100000000 dict dup begin end\n", GY_Err_Invalid_File_Format},
      {"a huge Subrs count", "/Subrs 100000000 array\n", GY_Err_Invalid_File_Format},
      {"a subroutine index outside its table", "/Subrs 1 array dup 5 1 RD x NP\n", GY_Err_Invalid_Argument},
      {"a binary string running past the end", "/Subrs 1 array dup 0 100000 RD x", GY_Err_Invalid_File_Format},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case keeps one damaged entry from reaching the next font.
    FontSpec bad = spec;
    bad.private_entries = c.private_entries;
    EXPECT_EQ(TestFace(bad).error, c.error) << c.what;
  }
  FontSpec short_iv = glyph_font({{"A", Bytes{1, 2}}});
  short_iv.lenIV = -1;
  short_iv.private_entries = "/lenIV 4 def\n";  // the strings are shorter than the lenIV the font claims
  EXPECT_EQ(TestFace(short_iv).error, GY_Err_Invalid_File_Format);
  // eexec inside a string of the font dictionary is passed over.
  FontSpec quoted = glyph_font({{"A", box_glyph()}});
  // Taking this word for the operator would start decryption in the middle of the dictionary.
  quoted.font_dict = "/Notice (not the currentfile eexec here) def\n";
  EXPECT_EQ(TestFace(quoted).error, 0);
  // A PFA without its eexec section, and one cut everywhere.
  Bytes whole = make_font(glyph_font({{"A", box_glyph()}}));
  // Both words have five letters, so no other byte of the file moves and the missing operator is
  // the only change.
  EXPECT_EQ(TestFace(replaced(whole, "eexec", "exec_")).error, GY_Err_Invalid_File_Format);
  // Cut 0 gives an empty file, and the step of 7 lands in the clear text as well as in the
  // encrypted section.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    TestFace t(Bytes(whole.begin(), whole.begin() + long(cut)));
    if (t.error == 0) GY_Load_Glyph(t.face, 1, GY_LOAD_NO_SCALE);  // any result, without a fault
  }
}

}  // namespace
