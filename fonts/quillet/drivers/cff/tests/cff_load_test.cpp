// Reading CFF programs: DICT numbers and operators, INDEX corners, charsets, encodings, FDSelect and the CID
// font dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cff.h"
#include "support/cff_test_font.h"

using namespace cff_test;

namespace {

GY_Error parse_top(const Bytes &dict, CFF_Top_Dict *top) {
  *top = CFF_Top_Dict{};
  CFF_Parser parser;
  cff_parser_init(&parser, CFF_CODE_TOPDICT, top);
  return cff_parser_run(&parser, dict.data(), dict.data() + dict.size());
}

GY_Error parse_private(const Bytes &dict, CFF_Private *priv) {
  *priv = CFF_Private{};
  CFF_Parser parser;
  cff_parser_init(&parser, CFF_CODE_PRIVATE, priv);
  return cff_parser_run(&parser, dict.data(), dict.data() + dict.size());
}

TEST(CffDict, Numbers) {
  struct Real {
    const char *text;
    int32_t power_ten;
    GY_Fixed value;
  };
  const Real reals[] = {
      {"1.5", 0, 0x18000},
      {"-0.5", 0, -0x8000},
      {"2.5E-3", 3, 0x28000},
      {"0.001", 0, 66},
      {"32767", 0, 0x7FFF0000},
      {"32768", 0, 0},
      {"1E1001", 0, 0},
      {"123456.789", 0, 0},
      {"1E-12", 0, 0},
      {"0.06", 0, 3932},
      {"0.000001", 6, 0x10000},
      {"-12.25", 0, -0xC4000},
      {"3.14159265358979", 0, 205887},
  };
  for (const Real &r : reals) {
    Bytes bytes = dict_real(r.text);
    EXPECT_EQ(cff_parse_real(bytes.data(), bytes.data() + bytes.size(), r.power_ten, nullptr), r.value) << r.text;
  }
  struct Integer {
    Bytes bytes;
    int32_t value;
  };
  const Integer integers[] = {
      {{139}, 0},
      {{27}, -112},
      {{32}, -107},
      {{246}, 107},
      {{247, 0}, 108},
      {{250, 255}, 1131},
      {{251, 0}, -108},
      {{254, 255}, -1131},
      {{28, 0x80, 0}, -32768},
      {{29, 0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF},
      {{28, 1}, 0},
      {{29, 1, 2}, 0},
  };
  for (const Integer &i : integers)
    EXPECT_EQ(cff_parse_integer(i.bytes.data(), i.bytes.data() + i.bytes.size()), i.value) << int(i.bytes[0]);
}

TEST(CffDict, OperatorsAndLimits) {
  CFF_Top_Dict top;
  ASSERT_EQ(parse_top(concat({dict_int(5), dict_op(17), dict_int(9), dict_op(17)}), &top), GY_Err_Ok);
  EXPECT_EQ(top.charstrings_offset, 9u);  // the last one wins
  Bytes many, more;
  for (int i = 0; i < 96; ++i) many.push_back(140);
  more = many;
  more.push_back(140);
  EXPECT_EQ(parse_top(concat({many, dict_op(17)}), &top), GY_Err_Ok);
  EXPECT_EQ(top.charstrings_offset, 1u);
  EXPECT_EQ(parse_top(concat({more, dict_op(17)}), &top), GY_Err_Invalid_Argument);
  EXPECT_EQ(parse_top(Bytes{12}, &top), GY_Err_Invalid_Argument);  // escape at the end
  EXPECT_EQ(parse_top(Bytes{30, 0x12}, &top), GY_Err_Invalid_Argument);  // unterminated real
  EXPECT_EQ(parse_top(Bytes{17}, &top), GY_Err_Invalid_Argument);  // no operand
  EXPECT_EQ(parse_top(concat({dict_int(1), dict_op(5)}), &top), GY_Err_Stack_Underflow);  // FontBBox needs 4
  EXPECT_EQ(parse_top(concat({dict_int(1), dict_op(18)}), &top), GY_Err_Stack_Underflow);
  EXPECT_EQ(parse_top(concat({dict_int(1), dict_int(2), dict_op(1230)}), &top), GY_Err_Stack_Underflow);
  EXPECT_EQ(parse_top(concat({dict_int(1), dict_op(24), dict_int(3), dict_op(1250), dict_int(4), dict_op(6)}), &top),
            GY_Err_Ok);  // unknown operators and the private DICT's skipped with their operands
  EXPECT_EQ(top.cid_registry, 0u);
  ASSERT_EQ(parse_top(concat({Bytes{27}, dict_op(13), dict_real("-3.25"), dict_real("-0.5"), dict_real("100.5"),
                              dict_real("900.4"), dict_op(5)}),
                      &top),
            GY_Err_Ok);
  EXPECT_EQ(top.unique_id, -112);
  EXPECT_EQ(top.font_bbox.xMin, -3 * 65536);
  EXPECT_EQ(top.font_bbox.yMin, -1 * 65536);
  EXPECT_EQ(top.font_bbox.xMax, 101 * 65536);
  EXPECT_EQ(top.font_bbox.yMax, 900 * 65536);

  CFF_Private priv;
  ASSERT_EQ(parse_private(concat({dict_int(-20), dict_int(20), dict_int(500), dict_int(20), dict_op(6), dict_op(7),
                                  dict_int(1), dict_op(1214), dict_real("0.04"), dict_op(1209)}),
                          &priv),
            GY_Err_Ok);
  ASSERT_EQ(priv.num_blue_values, 4);
  EXPECT_EQ(priv.blue_values[0], -20);
  EXPECT_EQ(priv.blue_values[1], 0);  // deltas
  EXPECT_EQ(priv.blue_values[2], 500);
  EXPECT_EQ(priv.blue_values[3], 520);
  EXPECT_EQ(priv.num_other_blues, 0);  // no operands: an empty array, not an error
  EXPECT_EQ(priv.force_bold, 1);
  EXPECT_EQ(priv.blue_scale, 40 * 65536);
  Bytes twenty;
  for (int i = 0; i < 20; ++i) twenty = concat({twenty, dict_int(1)});
  ASSERT_EQ(parse_private(concat({twenty, dict_op(1212)}), &priv), GY_Err_Ok);
  EXPECT_EQ(priv.num_snap_widths, 13);
  EXPECT_EQ(priv.snap_widths[12], 13);
  // An integer scaled past 16.16 is 0, as a real would be.
  ASSERT_EQ(parse_private(concat({dict_int(100), dict_op(1209)}), &priv), GY_Err_Ok);
  EXPECT_EQ(priv.blue_scale, 0);
  ASSERT_EQ(parse_private(concat({dict_int(-2147483647), dict_op(1209)}), &priv), GY_Err_Ok);
  EXPECT_EQ(priv.blue_scale, 0);
  ASSERT_EQ(parse_private(concat({dict_int(32), dict_op(1209)}), &priv), GY_Err_Ok);
  EXPECT_EQ(priv.blue_scale, 32000 * 65536);
}

TEST(CffDict, FontMatrix) {
  struct Case {
    std::vector<std::string> values;
    GY_Fixed xx, yy;
    uint32_t units;
  };
  const Case cases[] = {
      {{"0.001", "0", "0", "0.001", "0", "0"}, 0x10000, 0x10000, 1000},
      {{"0.0005", "0", "0", "0.0005", "0", "0"}, 5 * 0x10000, 5 * 0x10000, 10000},
      {{"40000", "0", "0", "1", "0", "0"}, 0x10000, 0x10000, 1},  // an integer beyond 32767: identity
      {{"1", "0", "0", "1", "0", "0"}, 0x10000, 0x10000, 1},
      {{"0.00048828125", "0", "0", "0.00048828125", "0", "0"}, 0x1312D000, 0x1312D000, 10000000},
  };
  for (const Case &c : cases) {
    Bytes dict;
    for (const std::string &v : c.values)
      dict = concat({dict, v.find('.') != std::string::npos ? dict_real(v) : dict_int(std::stoi(v))});
    dict = concat({dict, dict_op(1207)});
    CFF_Top_Dict top;
    ASSERT_EQ(parse_top(dict, &top), GY_Err_Ok) << c.values[0];
    EXPECT_EQ(top.font_matrix.xx, c.xx) << c.values[0];
    EXPECT_EQ(top.font_matrix.yy, c.yy) << c.values[0];
    EXPECT_EQ(top.units_per_em, c.units) << c.values[0];
  }
  CFF_Top_Dict top;
  EXPECT_EQ(parse_top(concat({dict_int(1), dict_int(0), dict_op(1207)}), &top), GY_Err_Stack_Underflow);
}

// An INDEX in a memory stream.
struct IndexFixture {
  Bytes bytes;
  GY_Stream stream{};
  CFF_Index index{};
  GY_Memory *memory = gy_new_heap_memory();
  explicit IndexFixture(Bytes b) : bytes(std::move(b)) {
    GY_Stream_OpenMemory(&stream, bytes.data(), bytes.size());
    stream.memory = memory;
  }
  ~IndexFixture() {
    cff_index_done(&index);
    gy_done_heap_memory(memory);
  }
  std::string element(uint32_t i, GY_Error *error) {
    const uint8_t *p;
    unsigned long length;
    *error = cff_index_access_element(&index, i, &p, &length);
    std::string out(reinterpret_cast<const char *>(p ? p : reinterpret_cast<const uint8_t *>("")), length);
    cff_index_forget_element(&index, &p);
    return out;
  }
};

TEST(CffIndex, Corners) {
  {
    IndexFixture f(Bytes{0, 0, 0xAA});
    ASSERT_EQ(cff_index_init(&f.index, &f.stream, false), GY_Err_Ok);
    EXPECT_EQ(GY_Stream_Pos(&f.stream), 2u);  // an empty INDEX is its count
    GY_Error error;
    f.element(0, &error);
    EXPECT_EQ(error, GY_Err_Invalid_Argument);
  }
  for (bool load : {false, true}) {
    // Offsets 1, 0, 3, 0, 6 over "abcde": element 1 is empty, element 0 runs to the next non-zero offset,
    // element 3 ends past the data and is empty.
    IndexFixture f(Bytes{0, 4, 1, 1, 0, 3, 0, 6, 'a', 'b', 'c', 'd', 'e'});
    IndexFixture g(Bytes{0, 4, 1, 1, 0, 3, 9, 6, 'a', 'b', 'c', 'd', 'e'});
    ASSERT_EQ(cff_index_init(&f.index, &f.stream, load), GY_Err_Ok);
    ASSERT_EQ(cff_index_init(&g.index, &g.stream, load), GY_Err_Ok);
    GY_Error error;
    EXPECT_EQ(f.element(0, &error), "ab");
    EXPECT_EQ(f.element(1, &error), "");
    EXPECT_EQ(f.element(2, &error), "cde");
    EXPECT_EQ(f.element(3, &error), "");
    EXPECT_EQ(g.element(2, &error), "");  // would reach past the INDEX data
    EXPECT_EQ(error, GY_Err_Ok);
    EXPECT_EQ(g.element(3, &error), "");
  }
  for (Bytes bad : {Bytes{0, 1, 0, 1, 1}, Bytes{0, 1, 5, 1, 1}, Bytes{0, 1, 1, 1, 0}}) {
    IndexFixture f(bad);
    EXPECT_EQ(cff_index_init(&f.index, &f.stream, false), GY_Err_Invalid_Table);
  }
  IndexFixture truncated(Bytes{0, 2, 1, 1, 3});
  EXPECT_EQ(cff_index_init(&truncated.index, &truncated.stream, false), GY_Err_Invalid_Stream_Operation);
  IndexFixture short_data(Bytes{0, 1, 1, 1, 9, 'a'});
  EXPECT_EQ(cff_index_init(&short_data.index, &short_data.stream, true), GY_Err_Invalid_Stream_Operation);
}

uint16_t sid_of(TestFont &font, uint32_t glyph) { return cff_font_of(font.face)->charset.sids[glyph]; }

TEST(CffCharset, Formats) {
  FontSpec spec = glyph_font({"endchar", "endchar", "endchar"});
  spec.charset = {0, 0xFD, 0xE8, 0x01, 0x00, 0x00, 0x05};  // format 0: SIDs 65000, 256, 5
  TestFont format0(spec);
  ASSERT_EQ(format0.open_error, GY_Err_Ok);
  EXPECT_EQ(sid_of(format0, 1), 0);  // not a string id
  EXPECT_EQ(sid_of(format0, 2), 256);

  std::vector<std::string> glyphs(14, "endchar");
  spec = glyph_font(glyphs);
  spec.charset = {2, 0xFD, 0xE0, 0x00, 0x14, 0x01, 0x90, 0x00, 0x10};  // 64992 + 20 is cut at 64999
  TestFont format2(spec);
  ASSERT_EQ(format2.open_error, GY_Err_Ok);
  EXPECT_EQ(sid_of(format2, 8), 64999);
  EXPECT_EQ(sid_of(format2, 9), 400);  // the rest come from the next range
  EXPECT_EQ(sid_of(format2, 14), 405);

  spec.charset = {1, 0xFD, 0xE8, 3};  // a first SID of 65000
  EXPECT_EQ(TestFont(spec).open_error, GY_Err_Invalid_File_Format);
  spec.charset = {3, 0, 0};
  EXPECT_EQ(TestFont(spec).open_error, GY_Err_Invalid_File_Format);

  // The predefined ones hold at most 229, 166 and 87 glyphs.
  for (auto [offset, count, sid_at_2] : {std::tuple{0, 229, 2}, std::tuple{1, 166, 229}, std::tuple{2, 87, 231}}) {
    FontSpec predefined = glyph_font(std::vector<std::string>(size_t(count - 1), "endchar"));
    predefined.charset_offset = offset;
    predefined.encoding_offset = 0;
    TestFont fits(predefined);
    ASSERT_EQ(fits.open_error, GY_Err_Ok) << offset;
    EXPECT_EQ(sid_of(fits, 2), sid_at_2);
    predefined.charstrings.push_back(charstring("endchar"));
    EXPECT_EQ(TestFont(predefined).open_error, GY_Err_Invalid_File_Format) << offset;
  }
}

// A CID-keyed font with `fds` font dictionaries; glyphs 5 and 9 share CID 100.
FontSpec cid_font(int fds) {
  std::vector<std::string> glyphs;
  for (int g = 1; g < 12; ++g) glyphs.push_back("0 0 rmoveto " + std::to_string(g) + " 0 rlineto endchar");
  FontSpec spec = glyph_font(glyphs);
  spec.strings = {"Adobe", "Identity"};
  spec.top_extra = concat({dict_int(391), dict_int(392), dict_int(0), dict_op(1230)});
  spec.charset = {0};
  for (uint16_t cid : {1, 2, 3, 4, 100, 6, 7, 8, 100, 65534, 11})
    spec.charset.push_back(uint8_t(cid >> 8)), spec.charset.push_back(uint8_t(cid));
  spec.fd_count = fds;
  spec.fd_select = {3, 0, 2, 0, 0, 0, 0, 6, uint8_t(fds - 1), 0, 12};  // glyphs 0-5 dictionary 0, 6-11 the last
  return spec;
}

TEST(CffCid, DictionariesCharsetAndFdSelect) {
  TestFont font(cid_font(32));
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  CFF_Font *cff = cff_font_of(font.face);
  EXPECT_EQ(cff->num_subfonts, 32u);
  EXPECT_EQ(font.face->num_glyphs, 65535);  // the highest CID + 1
  EXPECT_TRUE(font.face->face_flags & GY_FACE_FLAG_CID_KEYED);
  ASSERT_EQ(font.load(100), GY_Err_Ok);
  EXPECT_EQ(font.points(), "0,0 5,0|");  // the lower glyph of the shared CID
  ASSERT_EQ(font.load(65534), GY_Err_Ok);
  EXPECT_EQ(font.points(), "0,0 10,0|");
  EXPECT_EQ(font.load(99), GY_Err_Invalid_Argument);  // no glyph has this CID
  const char *registry, *ordering;
  int32_t supplement = -1;
  ASSERT_EQ(GY_Get_CID_Registry_Ordering_Supplement(font.face, &registry, &ordering, &supplement), GY_Err_Ok);
  EXPECT_STREQ(registry, "Adobe");
  EXPECT_STREQ(ordering, "Identity");
  EXPECT_EQ(supplement, 0);
  uint32_t cid;
  ASSERT_EQ(GY_Get_CID_From_Glyph_Index(font.face, 9, &cid), GY_Err_Ok);
  EXPECT_EQ(cid, 100u);

  TestFont too_many(cid_font(33));
  ASSERT_EQ(too_many.open_error, GY_Err_Ok);
  EXPECT_EQ(cff_font_of(too_many.face)->num_subfonts, 0u);
  EXPECT_EQ(too_many.load(100), GY_Err_Ok);

  FontSpec bad_select = cid_font(2);
  bad_select.fd_select = {3, 0, 1, 0, 0, 7, 0, 12};  // a dictionary that does not exist
  TestFont bad(bad_select);
  ASSERT_EQ(bad.open_error, GY_Err_Ok);
  EXPECT_EQ(bad.load(1), GY_Err_Invalid_File_Format);
  bad_select.fd_select = {4, 0};
  EXPECT_EQ(TestFont(bad_select).open_error, GY_Err_Invalid_File_Format);
}

TEST(CffCid, FdSelectFormat3Cache) {
  const uint8_t ranges[] = {0, 5, 1, 0, 10, 2, 0, 20, 3, 0, 30};  // glyphs 5-9: 1, 10-19: 2, 20-29: 3
  CFF_FDSelect select{};
  select.format = 3;
  select.data = ranges;
  select.data_size = sizeof ranges;
  const std::pair<uint32_t, uint8_t> lookups[] = {{0, 0},  {5, 1},  {9, 1},  {10, 2}, {19, 2},
                                                  {20, 3}, {29, 3}, {30, 0}, {12, 2}, {4, 0}};
  for (auto [glyph, fd] : lookups) EXPECT_EQ(cff_fd_select_get(&select, glyph), fd) << glyph;
  select.format = 0;
  select.data_size = 3;
  EXPECT_EQ(cff_fd_select_get(&select, 1), 5);
  EXPECT_EQ(cff_fd_select_get(&select, 3), 0);
}

TEST(CffEncoding, CustomAndSupplements) {
  FontSpec spec = glyph_font({"endchar", "endchar"});
  spec.charset = {0, 0, 34, 0, 35};  // A, B
  // Format 0 with supplements: code 65 is glyph 1, code 255 glyph 2; code 66 gets SID 300 (no glyph) and
  // code 67 SID 34 (glyph 1).
  spec.encoding = {0x80, 2, 65, 255, 2, 66, 0x01, 0x2C, 67, 0x00, 0x22};
  TestFont font(spec);
  ASSERT_EQ(font.open_error, GY_Err_Ok);
  CFF_Encoding &encoding = cff_font_of(font.face)->encoding;
  EXPECT_EQ(encoding.codes[65], 1);
  EXPECT_EQ(encoding.sids[66], 300);
  EXPECT_EQ(encoding.codes[66], 0);
  EXPECT_EQ(encoding.codes[67], 1);
  ASSERT_EQ(GY_Select_Charmap(font.face, GY_ENCODING_ADOBE_CUSTOM), GY_Err_Ok);
  EXPECT_EQ(GY_Get_Char_Index(font.face, 255), 2u);
  EXPECT_EQ(GY_Get_Char_Index(font.face, 256), 0u);
  uint32_t glyph;
  EXPECT_EQ(GY_Get_Next_Char(font.face, 254, &glyph), 255u);
  EXPECT_EQ(glyph, 2u);
  EXPECT_EQ(GY_Get_Next_Char(font.face, 255, &glyph), 0u);
  EXPECT_EQ(glyph, 0u);

  spec.encoding = {1, 2, 65, 1, 250, 20};  // format 1: 65-66, then 250 on past 255
  TestFont ranges(spec);
  ASSERT_EQ(ranges.open_error, GY_Err_Ok);
  EXPECT_EQ(cff_font_of(ranges.face)->encoding.codes[66], 2);
  EXPECT_EQ(cff_font_of(ranges.face)->encoding.count, 21u);
  spec.encoding = {2, 0};
  EXPECT_EQ(TestFont(spec).open_error, GY_Err_Invalid_File_Format);

  // The standard encoding through the charset: 'A' at 65 and 'B' at 66.
  spec.encoding.clear();
  spec.encoding_offset = 0;
  TestFont standard(spec);
  ASSERT_EQ(standard.open_error, GY_Err_Ok);
  ASSERT_EQ(GY_Select_Charmap(standard.face, GY_ENCODING_ADOBE_STANDARD), GY_Err_Ok);
  EXPECT_EQ(GY_Get_Char_Index(standard.face, 66), 2u);
  EXPECT_EQ(cff_font_of(standard.face)->encoding.count, 67u);
}

}  // namespace
