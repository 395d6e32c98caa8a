// Multiple masters on a two-axis, four-master test font (blend and design coordinates, the variation
// description, blended charstrings, malformed axis tables) and AFM and PFM files attached for kerning.
#include <gtest/gtest.h>

#include <string>

#include "support/t1_face.h"

using namespace t1_test;

namespace {

// Opens fonts made in memory and changes them after opening, either by moving the blend weights or
// by attaching a metrics file, then reads the effect back through the public calls. For multiple
// masters, first_x turns the current weights into one coordinate, so a wrong weight shows up as a
// wrong x. For metrics, attach hands AFM or PFM bytes to a face from kerned_font, whose glyphs "A"
// and "V" form the kern pair. Weights and attached metrics stay with the face, so the order of
// calls within a test matters.
constexpr const char *kMasters =
    "/FontInfo 8 dict dup begin\n/BlendAxisTypes [/Weight /Width] def\n"
    "/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
    "/BlendDesignMap [[[200 0] [500 0.4] [900 1]] [[0 0] [1000 1]]] def\nend readonly def\n"
    "/WeightVector [0.25 0.25 0.25 0.25] def\n";

// A glyph whose first point's x is 800 times the weight of design 1 (othersubr 14 over four designs).
Bytes blended() {
  // The four arguments are the value in design 0 and the differences from it in designs 1 to 3: 0,
  // 800, 0, 0. Othersubr 14 leaves 0 + 800 x weight 1, and pop brings it back as the x of the
  // rmoveto, with 0 as y.
  return Charstring()
      .n(0)
      .n(500)
      .op(13)
      .n(0)
      .n(800)
      .n(0)
      .n(0)
      .n(4)
      .n(14)
      .esc(16)
      .esc(17)
      .n(0)
      .op(21)
      .n(10)
      .n(0)
      .op(5)
      .op(14)
      .bytes;
}

GY_Pos first_x(TestFace &t) {
  EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("g"), GY_LOAD_NO_SCALE), 0);
  // -1 stands for an empty outline. It cannot be mistaken for a result, since the x values
  // expected below are 0 or more.
  return t.face->glyph->outline.n_points ? t.face->glyph->outline.points[0].x : -1;
}

TEST(Type1MultipleMasters, BlendAndDesignCoordinates) {
  // "short" calls othersubr 15, which blends two values and so takes 2 x 4 = 8 arguments, but it
  // passes 7. The face still opens; the glyph fails only when it is loaded.
  FontSpec spec = glyph_font(
      {{"g", blended()},
       {"short", Charstring().n(0).n(500).op(13).n(1).n(2).n(3).n(4).n(5).n(6).n(7).n(7).n(15).esc(16).op(14).bytes}});
  spec.font_dict = kMasters;
  TestFace t(spec);
  ASSERT_EQ(t.error, 0);
  EXPECT_TRUE(t.face->face_flags & GY_FACE_FLAG_MULTIPLE_MASTERS);
  GY_Multi_Master mm;
  ASSERT_EQ(GY_Get_Multi_Master(t.face, &mm), 0);
  EXPECT_EQ(mm.num_axis, 2u);
  EXPECT_EQ(mm.num_designs, 4u);
  EXPECT_STREQ(mm.axis[0].name, "Weight");
  EXPECT_EQ(mm.axis[0].minimum, 200);
  EXPECT_EQ(mm.axis[0].maximum, 900);

  EXPECT_EQ(first_x(t), 200);  // the default weights, 0.25 each
  const GY_Fixed blend[2] = {0x4000, 0x8000};  // (0.25, 0.5): design 1 weighs 0.125
  // Design 1 sits at [1 0], so its weight is 0.25 x (1 - 0.5) = 0.125, and 800 x 0.125 = 100.
  ASSERT_EQ(GY_Set_MM_Blend_Coordinates(t.face, 2, blend), 0);
  EXPECT_EQ(first_x(t), 100);
  struct Design {
    long weight;
    GY_Pos x;
  } designs[] = {{700, 560}, {500, 320}, {100, 0}, {1000, 800}};
  // With the width at 0, design 1 weighs as much as the normalized weight axis. 700 lies halfway
  // between 500 (0.4) and 900 (1), which gives 0.7 and x = 560. 100 and 1000 lie outside the map
  // and are held at its ends, 0 and 1.
  for (const Design &d : designs) {
    const long coords[2] = {d.weight, 0};
    ASSERT_EQ(GY_Set_MM_Design_Coordinates(t.face, 2, coords), 0);
    EXPECT_EQ(first_x(t), d.x) << d.weight;
  }
  const GY_Fixed var[5] = {};
  // The font has two axes: five coordinates are too many here, and one is too few for the blend
  // call below.
  EXPECT_EQ(GY_Set_Var_Design_Coordinates(t.face, 5, var), GY_Err_Invalid_Argument);
  EXPECT_EQ(GY_Set_MM_Blend_Coordinates(t.face, 1, blend), GY_Err_Invalid_Argument);
  // A blend needs exactly values x designs arguments.
  EXPECT_EQ(GY_Load_Glyph(t.face, t.glyph("short"), GY_LOAD_NO_SCALE), GY_Err_Syntax_Error);

  GY_MM_Var *desc;
  // The defaults do not follow the current design, which the loop above left at weight 1000. The
  // caller owns the description and gives it back with GY_Done_MM_Var.
  ASSERT_EQ(GY_Get_MM_Var(t.face, &desc), 0);
  ASSERT_EQ(desc->num_axis, 2u);
  EXPECT_EQ(desc->axis[0].tag, uint32_t(GY_MAKE_TAG('w', 'g', 'h', 't')));
  EXPECT_EQ(desc->axis[1].tag, uint32_t(GY_MAKE_TAG('w', 'd', 't', 'h')));
  // Defaults from WeightVector: each axis at 0.5, mapped back through its design map.
  EXPECT_NEAR(desc->axis[0].def / 65536.0, 500 + 400 / 6.0, 0.01);
  // Designs 2 and 3 lie at the far end of this axis and weigh 0.25 each, so the position is 0.5,
  // halfway from 0 to 1000. For the weight axis, 0.5 is a sixth of the way from 0.4 to 1, hence
  // 500 + 400 / 6.
  EXPECT_NEAR(desc->axis[1].def / 65536.0, 500, 0.01);
  GY_Done_MM_Var(t.face, desc);
}

TEST(Type1MultipleMasters, MalformedAxisTables) {
  FontSpec spec = glyph_font({{"g", blended()}});
  // The tables disagree: three designs have positions, but only two have weights.
  spec.font_dict = "/BlendDesignPositions [[0] [1] [0.5]] def\n/WeightVector [0.25 0.75] def\n";
  EXPECT_EQ(TestFace(spec).error, GY_Err_Invalid_File_Format);
  spec.font_dict = "/BlendAxisTypes [/Weight /Width] def\n";
  // Axis names without positions, map or weights do not make a multiple master font. It opens as
  // an ordinary one, and its glyph uses no blend.
  FontSpec no_map = glyph_font({{"A", Charstring().n(0).n(500).op(13).op(14).bytes}});
  no_map.font_dict = spec.font_dict;
  TestFace ordinary(no_map);
  ASSERT_EQ(ordinary.error, 0);
  EXPECT_FALSE(ordinary.face->face_flags & GY_FACE_FLAG_MULTIPLE_MASTERS);
  GY_Multi_Master mm;
  EXPECT_EQ(GY_Get_Multi_Master(ordinary.face, &mm), GY_Err_Invalid_Argument);
  // No axes at all, then five, one more than the four the format allows; the design map is held to
  // the same limit.
  for (const char *dict : {"/BlendAxisTypes [] def\n", "/BlendAxisTypes [/a /b /c /d /e] def\n",
                           "/BlendDesignMap [[[0 0] [1 1]] [[0 0]] [[0 0]] [[0 0]] [[0 0]]] def\n"}) {
    no_map.font_dict = dict;
    EXPECT_EQ(TestFace(no_map).error, GY_Err_Invalid_File_Format) << dict;
  }
}

GY_Error attach(TestFace &t, const std::string &data) {
  GY_Open_Args args{};
  args.flags = GY_OPEN_MEMORY;
  // The arguments point into the caller's string and do not copy it; even a temporary lives until
  // the full expression with the call ends.
  args.memory_base = reinterpret_cast<const uint8_t *>(data.data());
  args.memory_size = long(data.size());
  return GY_Attach_Stream(t.face, &args);
}

FontSpec kerned_font() {
  Bytes glyph = Charstring().n(0).n(500).op(13).op(14).bytes;
  return glyph_font({{"A", glyph}, {"V", glyph}});
}

TEST(Type1Metrics, AfmKerningAndTracks) {
  TestFace t(kerned_font());
  ASSERT_EQ(t.error, 0);
  GY_Fixed track = 0;
  // Track kerning exists only after an AFM file has brought it, so the same query fails here and
  // succeeds below.
  EXPECT_EQ(GY_Get_Track_Kerning(t.face, 12 << 16, -1, &track), GY_Err_Invalid_Argument);
  const std::string afm =
      "StartFontMetrics 4.1\nFontBBox -10.5 -200.25 1000.2 800.7\nStartKernData\nStartTrackKern 1\n"
      "TrackKern -1 6 -0.5 72 -2.0\nEndTrackKern\nStartKernPairs 1\nKPX A V -80\nEndKernPairs\nEndKernData\n"
      "EndFontMetrics\n";
  ASSERT_EQ(attach(t, afm), 0);
  EXPECT_TRUE(t.face->face_flags & GY_FACE_FLAG_KERNING);
  // The AFM box is rounded outward, minima down and maxima up: -200.25 becomes -201 and 1000.2
  // becomes 1001.
  EXPECT_EQ(t.face->bbox.xMin, -11);
  EXPECT_EQ(t.face->bbox.yMin, -201);
  EXPECT_EQ(t.face->bbox.xMax, 1001);
  EXPECT_EQ(t.face->bbox.yMax, 801);
  GY_Vector kerning;
  ASSERT_EQ(GY_Get_Kerning(t.face, t.glyph("A"), t.glyph("V"), GY_KERNING_UNSCALED, &kerning), 0);
  EXPECT_EQ(kerning.x, -80);
  EXPECT_EQ(kerning.y, 0);
  // A pair has an order. "V" before "A" is not listed, which gives 0 and no error.
  ASSERT_EQ(GY_Get_Kerning(t.face, t.glyph("V"), t.glyph("A"), GY_KERNING_UNSCALED, &kerning), 0);
  EXPECT_EQ(kerning.x, 0);
  ASSERT_EQ(GY_Get_Track_Kerning(t.face, 12 << 16, -1, &track), 0);
  // The track runs from -0.5 at size 6 to -2.0 at size 72. At 12 it is -0.5 - 1.5 x 6 / 66 =
  // -0.63636, which is -41705 in 16.16.
  EXPECT_EQ(track, -41705);

  TestFace plain(kerned_font());
  // A file without kern pairs still attaches and replaces the box, but the kerning flag stays off.
  ASSERT_EQ(attach(plain, "StartFontMetrics 4.1\nFontBBox 0 -100 900 700\nEndFontMetrics\n"), 0);
  EXPECT_FALSE(plain.face->face_flags & GY_FACE_FLAG_KERNING);
  EXPECT_EQ(plain.face->bbox.yMin, -100);
  EXPECT_EQ(attach(plain, "not metrics at all"), GY_Err_Unknown_File_Format);
}

// Metrics files give the ascender and descender only when they describe a line (the ascender above the
// descender); the fonts of some foundries write 0 for both, which must leave the font's own values.
TEST(Type1Metrics, AfmAscenderAndDescender) {
  // ascender and descender are compared only when keeps_own is false. The last case shows that a
  // single 0 is a real value: 0 is above -200, so both are taken.
  struct Case {
    const char *lines;
    bool keeps_own;
    int16_t ascender, descender;
  };
  const Case cases[] = {
      {"Ascender 750\nDescender -250\n", false, 750, -250},
      {"Ascender 0\nDescender 0\n", true, 0, 0},
      {"Ascender -10\nDescender 20\n", true, 0, 0},
      {"Ascender 0\nDescender -200\n", false, 0, -200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    TestFace t(kerned_font());
    ASSERT_EQ(t.error, 0);
    const int16_t own_ascender = t.face->ascender, own_descender = t.face->descender;
    // If the font's own values were both 0, a kept value could not be told from one taken out of
    // the "0 and 0" file.
    ASSERT_GT(own_ascender, own_descender);
    ASSERT_EQ(attach(t, std::string("StartFontMetrics 4.1\nFontBBox 0 -100 900 700\n") + c.lines + "EndFontMetrics\n"),
              0);
    EXPECT_EQ(t.face->ascender, c.keeps_own ? own_ascender : c.ascender);
    EXPECT_EQ(t.face->descender, c.keeps_own ? own_descender : c.descender);
  }
}

// A Windows printer font metrics file with one kern pair of character codes.
std::string pfm(int16_t amount, bool with_kerning, uint32_t stated_size = 0) {
  // The kern table starts at 150: a two-byte count, two character codes and a two-byte amount,
  // which end at 156.
  std::string data(156, '\0');
  auto le16 = [&data](size_t at, uint16_t v) { data[at] = char(v & 0xFF), data[at + 1] = char(v >> 8); };
  auto le32 = [&](size_t at, uint32_t v) { le16(at, uint16_t(v)), le16(at + 2, uint16_t(v >> 16)); };
  le16(0, 0x0100);
  le32(2, stated_size ? stated_size : uint32_t(data.size()));
  le16(99, 0);  // no width table
  le16(117, 30);  // the extension table's size
  // This field holds the offset of the kern table, and 0 says that there is none.
  le32(117 + 14, with_kerning ? 150 : 0);
  le16(150, 1);
  data[152] = 'A', data[153] = 'V';
  // The cast keeps the bits of a negative amount: -50 is 0xFFCE, stored as CE FF.
  le16(154, uint16_t(amount));
  return data;
}

TEST(Type1Metrics, PfmKerning) {
  TestFace t(kerned_font());
  ASSERT_EQ(t.error, 0);
  ASSERT_EQ(attach(t, pfm(-50, true)), 0);
  GY_Vector kerning;
  // The file names the pair by character codes, so this lookup works only if codes 'A' and 'V'
  // were turned into the face's glyph indices.
  ASSERT_EQ(GY_Get_Kerning(t.face, t.glyph("A"), t.glyph("V"), GY_KERNING_UNSCALED, &kerning), 0);
  EXPECT_EQ(kerning.x, -50);

  TestFace none(kerned_font());
  ASSERT_EQ(attach(none, pfm(-50, false)), 0);
  EXPECT_FALSE(none.face->face_flags & GY_FACE_FLAG_KERNING);
  // The stated size of 155 differs from the 156 bytes present, so the data is not taken for a PFM
  // file.
  EXPECT_EQ(attach(none, pfm(-50, true, 155)), GY_Err_Unknown_File_Format);
  // Cut anywhere: an error or success, never a read outside the file.
  std::string whole = pfm(-50, true);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::string part = whole.substr(0, cut);
    // The stated size is made to match the cut, so that the size check does not turn the file away
    // before its tables are read. Cuts stay below 156 and fit in the lowest byte. Parts under six
    // bytes do not hold the whole size field and are left alone.
    if (part.size() >= 6) part[2] = char(cut), part[3] = part[4] = part[5] = 0;
    attach(none, part);
  }
}

}  // namespace
