// CID-keyed Type 1 fonts from the test-side writer: binary and hexadecimal data, several font dictionaries
// with their own subroutines and matrices, the data mark found across reads and past comments, empty
// glyphs, the CID services, and headers, maps and data that are damaged or claim more than the file holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "memory_faces.h"
#include "quillet.h"
#include "quillet_driver.h"
#include "support/cid_writer.h"

using namespace cid_test;

namespace {

struct Face {
  GY_Library *library = nullptr;
  Bytes bytes;
  GY_Face *face = nullptr;
  GY_Error error;
  explicit Face(Bytes font, long index = 0) : bytes(std::move(font)) {
    EXPECT_EQ(GY_Init_Quillet(&library), 0);
    error = GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), index, &face);
  }
  ~Face() {
    if (face) GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
};

Spec two_dicts(bool hex) {
  Spec spec;
  spec.hex = hex;
  Dict slanted;
  slanted.matrix = "[0.001 0 0.0002 0.001 0 0]";
  slanted.subrs = {line_subr()};
  spec.dicts = {Dict{"[0.001 0 0 0.001 0 0]", {line_subr()}}, slanted};
  spec.glyphs = {{0, {}}, {0, square_with_subr()}, {1, square_with_subr()}};
  return spec;
}

Bytes replaced(Bytes bytes, const std::string &from, const std::string &to) {
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  return Bytes(text.begin(), text.end());
}

TEST(T1Cid, GlyphsOfBinaryAndHexData) {
  for (bool hex : {false, true}) {
    Face f(make_cid_font(two_dicts(hex)));
    ASSERT_EQ(f.error, 0) << hex;
    EXPECT_STREQ(GY_Get_Font_Format(f.face), "CID Type 1");
    EXPECT_STREQ(GY_Get_Postscript_Name(f.face), "Test-CID");
    EXPECT_EQ(f.face->num_glyphs, 3);
    EXPECT_EQ(f.face->num_charmaps, 0);
    EXPECT_FALSE(f.face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
    EXPECT_STREQ(f.face->family_name, "TestCID");
    EXPECT_STREQ(f.face->style_name, "Bold");
    EXPECT_EQ(f.face->units_per_EM, 1000);
    EXPECT_EQ(f.face->bbox.yMin, -200);

    ASSERT_EQ(GY_Load_Glyph(f.face, 0, GY_LOAD_NO_SCALE), 0);  // an empty glyph
    EXPECT_EQ(f.face->glyph->outline.n_points, 0);
    ASSERT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_NO_SCALE), 0);
    const GY_Outline &o = f.face->glyph->outline;
    ASSERT_EQ(o.n_points, 4);
    EXPECT_EQ(o.points[2].x, 300);
    EXPECT_EQ(o.points[3].x, 100);
    EXPECT_EQ(o.points[3].y, 300);
    EXPECT_EQ(f.face->glyph->metrics.horiAdvance, 500);
    // The second dictionary slants by its own matrix: x + 0.2 y.
    ASSERT_EQ(GY_Load_Glyph(f.face, 2, GY_LOAD_NO_SCALE), 0);
    EXPECT_EQ(f.face->glyph->outline.points[3].x, 100 + 60);
    EXPECT_EQ(GY_Load_Glyph(f.face, 3, GY_LOAD_NO_SCALE), GY_Err_Invalid_Argument);
    ASSERT_EQ(GY_Set_Pixel_Sizes(f.face, 0, 20), 0);
    ASSERT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_NO_HINTING), 0);
    EXPECT_EQ(f.face->glyph->outline.points[2].x, 300 * 20 * 64 / 1000);
  }
}

TEST(T1Cid, EveryAllocationFailureWhileOpeningIsOutOfMemory) {
  for (bool hex : {false, true})
    quillet_test::expect_open_out_of_memory_only(make_cid_font(two_dicts(hex)), 0, hex ? "hex data" : "binary data");
}

TEST(T1Cid, Services) {
  Face f(make_cid_font(two_dicts(false)));
  ASSERT_EQ(f.error, 0);
  const char *registry, *ordering;
  int32_t supplement;
  ASSERT_EQ(GY_Get_CID_Registry_Ordering_Supplement(f.face, &registry, &ordering, &supplement), 0);
  EXPECT_STREQ(registry, "Adobe");
  EXPECT_STREQ(ordering, "Identity");
  EXPECT_EQ(supplement, 7);
  uint8_t is_cid = 0;
  ASSERT_EQ(GY_Get_CID_Is_Internally_CID_Keyed(f.face, &is_cid), 0);
  EXPECT_EQ(is_cid, 1);
  uint32_t cid = 0;
  ASSERT_EQ(GY_Get_CID_From_Glyph_Index(f.face, 1234, &cid), 0);
  EXPECT_EQ(cid, 1234u);
  PsFontInfo info;
  ASSERT_EQ(GY_Get_PS_Font_Info(f.face, &info), 0);
  EXPECT_STREQ(info.family_name, "TestCID");
  Face probe(make_cid_font(two_dicts(false)), -1);
  EXPECT_EQ(probe.error, 0);
  EXPECT_EQ(Face(make_cid_font(two_dicts(false)), 1).error, GY_Err_Invalid_Argument);
}

TEST(T1Cid, DataMarkAcrossReadsAndPastComments) {
  // Padding moves StartData over every position around the first read boundaries.
  for (size_t pad = 0; pad < 300; pad += 3) {
    Spec spec = two_dicts(false);
    spec.before_fdarray = "%" + std::string(pad, 'x') + "\n% a StartData in a comment is not the mark\n";
    Face f(make_cid_font(spec));
    ASSERT_EQ(f.error, 0) << pad;
    ASSERT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_NO_SCALE), 0) << pad;
    EXPECT_EQ(f.face->glyph->outline.n_points, 4);
  }
}

// Subroutine i calls i + 1 `fan` times and the last moves the pen by (1, 1); glyph 1 calls the first between
// its moveto and two lines.
Spec subroutine_tree(int depth, int fan) {
  Spec spec;
  for (int i = 0; i + 1 < depth; ++i) {
    Bytes calls;
    for (int k = 0; k < fan; ++k) calls.insert(calls.end(), {uint8_t(139 + i + 1), 10});  // i + 1 callsubr
    calls.push_back(11);  // return
    spec.dicts[0].subrs.push_back(calls);
  }
  spec.dicts[0].subrs.push_back(Bytes{140, 140, 21, 11});  // 1 1 rmoveto return
  Bytes glyph = {139, 248, 136, 13,  // 0 500 hsbw
                 239, 239, 21,  // 100 100 rmoveto
                 139, 10,  // 0 callsubr
                 189, 139, 5,   139, 189, 5,  // 50 0 rlineto 0 50 rlineto
                 9,   14};  // closepath endchar
  spec.glyphs = {{0, {}}, {0, glyph}};
  return spec;
}

// The decoder's budget of operators a glyph runs holds here too.
TEST(T1Cid, SubroutineTreesEndAtTheOperatorBudget) {
  struct TreeCase {
    int depth, fan;
    GY_Error error;
  } cases[] = {
      {4, 4, 0},
      {8, 4, 0},  // 60,080 operators
      {9, 4, GY_Err_Syntax_Error},
      {9, 12, GY_Err_Syntax_Error},
      {16, 16, GY_Err_Syntax_Error},
  };
  for (const TreeCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " fan " << c.fan);
    Face f(make_cid_font(subroutine_tree(c.depth, c.fan)));
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_NO_SCALE), c.error);
    if (!c.error) {
      ASSERT_EQ(f.face->glyph->outline.n_points, 3);
      EXPECT_EQ(f.face->glyph->outline.points[0].x, 100 + int(std::pow(c.fan, c.depth - 1)));
    }
    GY_Set_Pixel_Sizes(f.face, 0, 16);
    EXPECT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_NO_HINTING | GY_LOAD_RENDER), c.error);
    EXPECT_EQ(GY_Load_Glyph(f.face, 1, GY_LOAD_RENDER), c.error);
  }
}

// A dictionary's matrix whose scale (the fourth entry, in thousandths) is the most negative 16.16 value:
// the face opens and its glyphs load and render in arithmetic the checks find defined.
TEST(T1Cid, ExtremeMatrixScales) {
  for (const char *matrix : {"[0.001 0 0 -32.768 0 0]", "[-32.768 -32.768 -32.768 -32.768 -32.768 -32.768]"}) {
    Spec spec = two_dicts(false);
    spec.dicts[0].matrix = matrix;
    Face f(make_cid_font(spec));
    ASSERT_EQ(f.error, 0) << matrix;
    ASSERT_EQ(GY_Set_Pixel_Sizes(f.face, 0, 16), 0);
    for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING | GY_LOAD_RENDER, GY_LOAD_RENDER})
      EXPECT_EQ(GY_Load_Glyph(f.face, 1, flags), 0) << matrix;
  }
}

TEST(T1Cid, DamagedFonts) {
  Bytes good = make_cid_font(two_dicts(false));
  Bytes hex = make_cid_font(two_dicts(true));
  Spec backwards = two_dicts(false);
  backwards.reversed_subr_maps = true;
  Bytes reversed = make_cid_font(backwards);
  struct Case {
    const char *what;
    Bytes font;
    GY_Error error;
  } cases[] = {
      {"another header", replaced(good, "Resource-CIDFont", "Resource-Font...."), GY_Err_Unknown_File_Format},
      {"no data mark", replaced(good, "StartData", "EndOfText"), GY_Err_Unknown_File_Format},
      {"the sfnts layout", replaced(good, "/FDArray", "/sfnts /FDArray"), GY_Err_Unknown_File_Format},
      {"a private keyword outside the dictionaries", replaced(good, "/FDArray", "/BlueValues [0 0] def\n/FDArray"),
       GY_Err_Syntax_Error},
      {"FDBytes above 4", replaced(good, "/FDBytes 1", "/FDBytes 5"), GY_Err_Invalid_File_Format},
      {"a CIDCount the data cannot hold", replaced(good, "/CIDCount 3", "/CIDCount 300000000"),
       GY_Err_Invalid_File_Format},
      {"more dictionaries than the text can announce", replaced(good, "/FDArray 2", "/FDArray 2000000"),
       GY_Err_Invalid_File_Format},
      {"a (Hex) length beyond the file", replaced(hex, "(Hex) ", "(Hex) 9"), GY_Err_Invalid_File_Format},
      {"a stray byte in the hex data", replaced(hex, "StartData\n", "StartData\ng"), GY_Err_Syntax_Error},
      {"a subroutine map out of order", reversed, GY_Err_Invalid_File_Format},
      {"a subroutine map beyond the data", replaced(good, "/SubrMapOffset ", "/SubrMapOffset 9999"),
       GY_Err_Invalid_File_Format},
  };
  for (const Case &c : cases) EXPECT_EQ(Face(c.font).error, c.error) << c.what;

  // A CIDMap entry naming a dictionary that is not there, and a charstring shorter than its lenIV.
  Spec spec = two_dicts(false);
  spec.glyphs.push_back({5, square_with_subr()});
  spec.glyphs.push_back({0, Bytes{14}});
  spec.lenIV = -1;
  Bytes font = make_cid_font(spec);
  Face f(replaced(font, "/lenIV -1", "/lenIV 4"));
  ASSERT_EQ(f.error, 0);
  EXPECT_EQ(GY_Load_Glyph(f.face, 3, GY_LOAD_NO_SCALE), GY_Err_Invalid_Offset);
  EXPECT_EQ(GY_Load_Glyph(f.face, 4, GY_LOAD_NO_SCALE), GY_Err_Syntax_Error);

  // Cut at every few bytes: an error or a face, never a fault.
  for (size_t cut = 0; cut < good.size(); cut += 5) {
    Face part(Bytes(good.begin(), good.begin() + long(cut)));
    if (part.error == 0)
      for (uint32_t g = 0; g < 3; ++g) GY_Load_Glyph(part.face, g, GY_LOAD_NO_SCALE);
  }
}

}  // namespace
