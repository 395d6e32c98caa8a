// Attribute values: character classes, numbers, number lists, lengths, colours, transform lists and the
// attribute look-ups, each against the rules of the value syntax and plain arithmetic.
#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comma_locale.h"
#include "values.h"
#include "vectorart_svg.h"

namespace {

// Feeds the value parsers literal texts and compares the status, the parsed value and, where a
// parser reports it, the place where reading stopped. Larger sets of inputs sit in tables whose
// loops stream the input into the message, so a failure names its row. Outputs are often filled
// with other values first, to show which fields a parser writes and which it leaves alone. The
// tests share no objects, but the locale test changes process-wide state and has to put it back.
// Parsed transforms are judged mainly by where they take a point.
TEST(Records, Layout) {
  static_assert(sizeof(svg_length_t) == 16);
  static_assert(sizeof(svg_color_t) == 8);
  static_assert(sizeof(svg_transform_t) == 48);
  svg_length_t l{};
  // Set before the initialiser runs: the 3 comes back as 0xC0 in the byte below only if writing
  // unit and orientation leaves the neighbouring bits alone.
  l.reserved = 3;
  _svg_length_init_unit(&l, 2.0, SVG_LENGTH_UNIT_MM, SVG_LENGTH_ORIENTATION_VERTICAL);
  unsigned char byte;
  // The double fills the first eight bytes, so the bit-fields start right behind it. Read raw they
  // give 0xC0 + 0x10 + 4 = 0xD4, which pins the bit order that reading field by field would not
  // show.
  std::memcpy(&byte, reinterpret_cast<const unsigned char *>(&l) + offsetof(svg_length_t, value) + 8, 1);
  EXPECT_EQ(byte, 0xC0 | 1 << 4 | 4);  // unit in bits 0-3, orientation in 4-5, the top bits kept
}

TEST(Ascii, Classes) {
  struct Case {
    int c;
    uint16_t bits;
  };
  const Case cases[] = {
      {'a', SVG_ASCII_ALNUM | SVG_ASCII_ALPHA | SVG_ASCII_GRAPH | SVG_ASCII_LOWER | SVG_ASCII_PRINT | SVG_ASCII_XDIGIT},
      {'G', SVG_ASCII_ALNUM | SVG_ASCII_ALPHA | SVG_ASCII_GRAPH | SVG_ASCII_PRINT | SVG_ASCII_UPPER},
      {'7', SVG_ASCII_ALNUM | SVG_ASCII_DIGIT | SVG_ASCII_GRAPH | SVG_ASCII_PRINT | SVG_ASCII_XDIGIT},
      {' ', SVG_ASCII_PRINT | SVG_ASCII_SPACE},
      {'\t', SVG_ASCII_CNTRL | SVG_ASCII_SPACE},
      {'\v', SVG_ASCII_CNTRL},  // vertical tab is no white space
      {'~', SVG_ASCII_GRAPH | SVG_ASCII_PRINT | SVG_ASCII_PUNCT},
      {127, SVG_ASCII_CNTRL},
      {200, 0},
  };
  // Whole masks are compared, so an extra class fails just as a missing one does. Byte 200 must
  // have no bits, being outside ASCII.
  for (const auto &c : cases) EXPECT_EQ(svg_ascii_table[c.c], c.bits) << c.c;
  EXPECT_EQ(_svg_ascii_xdigit_value('F'), 15);
  EXPECT_EQ(_svg_ascii_xdigit_value('g'), -1);
  EXPECT_EQ(_svg_ascii_digit_value('a'), -1);
  EXPECT_EQ(_svg_ascii_strcasecmp("ReD", "red"), 0);
  // A null first string gives 0, the same answer as a match, so the result alone cannot tell the
  // two apart.
  EXPECT_EQ(_svg_ascii_strcasecmp(nullptr, "red"), 0);
  EXPECT_LT(_svg_ascii_strcasecmp("re", "red"), 0);
  EXPECT_EQ(_svg_ascii_strncasecmp("redx", "REDY", 3), 0);
}

TEST(Numbers, Strtod) {
  struct Case {
    const char *text;
    double value;
    int used;
  };
  // The used count includes leading blanks: "  -2e3x" stops after 6 characters. An exponent
  // without digits is handed back, so "1e" uses 1, and hexadecimal is not read, so "0x10" ends at
  // the x. With no digits at all, as in "+", the end goes back to the start; that is how a caller
  // tells "no number" from a real zero.
  const Case cases[] = {
      {"1.5", 1.5, 3}, {"  -2e3x", -2000, 6}, {".5.5", 0.5, 2},   {"1e", 1, 1},
      {"+", 0, 0},     {"abc", 0, 0},         {"0x10", 0, 1},     {"inf", 0, 0},
      {"nan", 0, 0},   {"5.", 5, 2},          {"1e+2mm", 100, 4}, {"-.25e-1", -0.025, 7},
  };
  for (const auto &c : cases) {
    const char *end;
    EXPECT_DOUBLE_EQ(_svg_ascii_strtod(c.text, &end), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.used) << c.text;
  }
  EXPECT_EQ(_svg_ascii_strtod(nullptr, nullptr), 0);
}

// Numbers in SVG always use a full stop: under a decimal-comma locale (generated into a private folder) the
// parser must still read "1.5" whole and stop at a comma.
TEST(Numbers, StrtodIgnoresTheLocale) {
  testsupport::comma_locale made;
  if (!made.ok()) GTEST_SKIP() << "localedef cannot make " << testsupport::comma_locale::name << " here";
  // Has to come before setlocale, which looks in this folder while loading the locale.
  setenv("LOCPATH", made.folder().c_str(), 1);
  if (setlocale(LC_ALL, testsupport::comma_locale::name) == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the generated locale does not load";
  }
  // Proves that the decimal comma is really in force; without it the checks below would pass under
  // any locale.
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  EXPECT_STREQ(shown, "1,5");
  const char *end = nullptr;
  EXPECT_EQ(_svg_ascii_strtod("1.5", &end), 1.5);
  EXPECT_STREQ(end, "");
  EXPECT_EQ(_svg_ascii_strtod("2,5", &end), 2.0);
  EXPECT_STREQ(end, ",5");
  // The locale and LOCPATH belong to the whole process, so both are reset for the tests that run
  // later. The checks above are EXPECTs, which do not return early, so a failure still gets here.
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

TEST(Numbers, Lists) {
  double v[3];
  const char *end;
  // A run of commas counts as one separator and yields no empty value, so the third number is 3.
  // Reading stops right after it, leaving the blank before the 4 unread.
  EXPECT_EQ(_svg_str_parse_csv_doubles(" 1, 2 ,,3 4", v, 3, &end), SVGSTAT_OK);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_STREQ(end, " 4");
  EXPECT_EQ(_svg_str_parse_csv_doubles("1 2", v, 3, &end), SVGSTAT_NUMBERS_EXHAUSTED);
  EXPECT_STREQ(end, "");
  // Asking for no numbers succeeds even on text that holds none.
  EXPECT_EQ(_svg_str_parse_csv_doubles("x", v, 0, &end), SVGSTAT_OK);

  double *all = nullptr;
  int count = 0;
  std::string text;
  for (int i = 0; i < 23; ++i) text += std::to_string(i) + ",";
  text += "z";
  EXPECT_EQ(_svg_str_parse_all_csv_doubles(text.c_str(), &all, &count, &end), SVGSTAT_OK);
  ASSERT_EQ(count, 23);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(all[i], i);
  // Unlike the fixed-count call above, this one has also consumed the separator after the last
  // number.
  EXPECT_STREQ(end, "z");
  // The parser allocates the array and the caller owns it; it is released with free, not delete.
  std::free(all);
}

TEST(Lengths, Parse) {
  struct Case {
    const char *text;
    double value;
    int unit;
    float user;
  };
  // User units follow 90 per inch: 3in is 270, 12pt is 12 * 90 / 72 = 15, and 100mm is 100 / 25.4
  // * 90 = 354.3307. In "2em" and "1ex" the e starts a unit because no digits follow, while in
  // "1e2mm" it is an exponent. "4pxx" shows that text after a known unit is tolerated.
  const Case cases[] = {
      {"12", 12, SVG_LENGTH_UNIT_PX, 12},          {"12px", 12, SVG_LENGTH_UNIT_PX, 12},
      {"3in", 3, SVG_LENGTH_UNIT_IN, 270},         {"50%", 50, SVG_LENGTH_UNIT_PCT, 0.5f},
      {"12 px", 12, SVG_LENGTH_UNIT_PX, 12},       {"1e2mm", 100, SVG_LENGTH_UNIT_MM, 354.3307f},
      {"10cm", 10, SVG_LENGTH_UNIT_CM, 354.3307f}, {"5in", 5, SVG_LENGTH_UNIT_IN, 450},
      {"12pt", 12, SVG_LENGTH_UNIT_PT, 15},        {"2em", 2, SVG_LENGTH_UNIT_EM, 2},
      {"1ex", 1, SVG_LENGTH_UNIT_EX, 1},           {"2pc", 2, SVG_LENGTH_UNIT_PC, 30},
      {"4pxx", 4, SVG_LENGTH_UNIT_PX, 4},
  };
  for (const auto &c : cases) {
    svg_length_t l;
    // Starts from a unit and orientation that differ from the defaults: the parse must replace the
    // first, even for a bare "12", and keep the second.
    _svg_length_init_unit(&l, 0, SVG_LENGTH_UNIT_CM, SVG_LENGTH_ORIENTATION_VERTICAL);
    ASSERT_EQ(_svg_length_init_from_str(&l, c.text), SVGSTAT_OK) << c.text;
    EXPECT_EQ(l.value, c.value) << c.text;
    EXPECT_EQ(l.unit, c.unit) << c.text;
    EXPECT_EQ(l.orientation, SVG_LENGTH_ORIENTATION_VERTICAL) << c.text;
    EXPECT_FLOAT_EQ(ConvertLength(&l), c.user) << c.text;
  }
  svg_length_t l;
  _svg_length_init_unit(&l, 7, SVG_LENGTH_UNIT_IN, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  // A refused text leaves the earlier length untouched, which callers can use to keep a default.
  EXPECT_EQ(_svg_length_init_from_str(&l, "abc"), SVGSTAT_BAD_SYNTAX);
  EXPECT_EQ(l.value, 7);
  EXPECT_EQ(l.unit, SVG_LENGTH_UNIT_IN);
}

TEST(Colors, Parse) {
  struct Case {
    const char *text;
    int rgb;
  };
  // Fewer than six hex digits fall back to the first three, each doubled: "#12345" gives 112233. A
  // bad hex digit counts as 0. Percentages scale to 254, not 255, so 100% is 0xFE and 50% is 127,
  // while plain numbers are clamped to 0..255. Unknown names and empty text give black with an OK
  // status.
  const Case cases[] = {
      {"#f00", 0xFF0000},
      {"#ff0000", 0xFF0000},
      {"#12345", 0x112233},
      {"#1", 0},
      {"#AbCdEf99", 0xABCDEF},
      {"#g0g", 0},
      {"#zz10zz", 0x001000},
      {"rgb(100%, 50%, 0)", 0xFE7F00},
      {"rgb(300, -5, 10)", 0xFF000A},
      {" rgb ((1,2,3))) tail", 0x010203},
      {"RED", 0xFF0000},
      {"green", 0x008000},
      {"grey", 0x808080},
      {"nosuchcolour", 0},
      {"", 0},
      {" aliceblue", 0xF0F8FF},
  };
  for (const auto &c : cases) {
    // Both fields start out wrong for these rows, so a parser that forgot to write either would be
    // caught.
    svg_color_t color{1, 0x123456};
    ASSERT_EQ(_svg_color_init_from_str(&color, c.text), SVGSTAT_OK) << c.text;
    EXPECT_EQ(color.rgb, c.rgb) << c.text;
    EXPECT_EQ(color.is_current_color, 0) << c.text;
  }
  svg_color_t color;
  EXPECT_EQ(_svg_color_init_from_str(&color, "currentColor"), SVGSTAT_OK);
  EXPECT_EQ(color.is_current_color, 1);
  EXPECT_EQ(_svg_color_init_from_str(&color, "currentcolor"), SVGSTAT_OK);  // only the exact spelling
  EXPECT_EQ(color.is_current_color, 0);
  EXPECT_EQ(_svg_color_init_from_str(&color, nullptr), SVGSTAT_OK);
  EXPECT_EQ(_svg_color_init_from_str(&color, "rgb(1,,)"), SVGSTAT_BAD_SYNTAX);
  EXPECT_EQ(_svg_color_init_from_str(&color, "rgb(a,b,c)"), SVGSTAT_BAD_SYNTAX);
  _svg_color_init_rgb(&color, 1, 2, 3);
  EXPECT_EQ(svg_color_get_red(&color), 1u);
  EXPECT_EQ(svg_color_get_green(&color), 2u);
  EXPECT_EQ(svg_color_get_blue(&color), 3u);
}

TEST(Colors, KeywordTable) {
  ASSERT_EQ(vectorart::kColorNameCount, 147);
  EXPECT_STREQ(vectorart::kColorNames[0].name, "aliceblue");
  EXPECT_STREQ(vectorart::kColorNames[146].name, "yellowgreen");
  // The strict comparison also rules out duplicate names.
  for (int i = 1; i < vectorart::kColorNameCount; ++i)  // alphabetical, so every name is found by its row
    EXPECT_LT(std::string(vectorart::kColorNames[i - 1].name), std::string(vectorart::kColorNames[i].name));
  for (const auto &row : vectorart::kColorNames) {
    svg_color_t c;
    // Looking up the upper-case form checks that case is ignored for each row, not just for a few
    // samples.
    std::string upper = row.name;
    for (auto &ch : upper) ch = _svg_ascii_toupper(ch);
    _svg_color_init_from_str(&c, upper.c_str());
    EXPECT_EQ(c.rgb, row.rgb) << row.name;
  }
  struct Case {
    const char *name;
    int rgb;
  };
  const Case spot[] = {{"cornflowerblue", 0x6495ED},       {"rebeccapurple", 0}, {"darkslategrey", 0x2F4F4F},
                       {"lightgoldenrodyellow", 0xFAFAD2}, {"navy", 0x000080},   {"olive", 0x808000}};
  for (const auto &s : spot) {
    svg_color_t c;
    _svg_color_init_from_str(&c, s.name);
    EXPECT_EQ(c.rgb, s.rgb) << s.name;
  }
}

// Points are columns, and m holds a to f in the order of matrix(): for 1 2 3 4 5 6 the point (1,
// 1) goes to 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12.
void apply(const svg_transform_t &t, double x, double y, double *ox, double *oy) {
  *ox = t.m[0] * x + t.m[2] * y + t.m[4];
  *oy = t.m[1] * x + t.m[3] * y + t.m[5];
}

TEST(Transforms, Parse) {
  struct Case {
    const char *text;
    double x, y;  // a point
    double tx, ty;  // where the list takes it
  };
  // The rightmost item acts first: "translate(10,20) scale(2)" takes (1, 1) to (2, 2) and then to
  // (12, 22).
  const Case cases[] = {
      {"translate(10)", 0, 0, 10, 0},
      {"translate(10,20) scale(2)", 1, 1, 12, 22},
      {"rotate(90)", 1, 0, 0, 1},
      {"scale(2 3)", 1, 1, 2, 3},
      {"scale(2)", 1, 1, 2, 2},
      {"matrix(1 2 3 4 5 6)", 1, 1, 9, 12},
      {"skewX(45)", 0, 1, 1, 1},
      {"skewY(45)", 1, 0, 1, 1},
      {"  translate ( 1 , 2 ) ,", 0, 0, 1, 2},
      {"scale(2),translate(1,0) ", 0, 0, 2, 0},
      {"", 3, 4, 3, 4},
  };
  for (const auto &c : cases) {
    svg_transform_t t;
    ASSERT_EQ(_svg_transform_parse_str(&t, c.text), SVGSTAT_OK) << c.text;
    double x, y;
    apply(t, c.x, c.y, &x, &y);
    // A tolerance is needed because the sine and cosine of angles such as 90 degrees are not exact
    // in doubles.
    EXPECT_NEAR(x, c.tx, 1e-12) << c.text;
    EXPECT_NEAR(y, c.ty, 1e-12) << c.text;
  }
}

TEST(Transforms, Refused) {
  // Covers rotation about a centre, missing brackets, unknown or overlong names, wrong argument
  // counts, and signs or points without digits.
  const char *bad[] = {"rotate(45, 10, 10)",
                       "translate",
                       "translate 1",
                       "foo(1)",
                       "scale()",
                       "matrix(1 2 3)",
                       "scale(1 2 3 4 5 6 7)",
                       "scale(x)",
                       "scale(+)",
                       "scale(-.)",
                       "abcdefghijklmnopqrstuvwxyzabcdef(1)"};
  for (const char *text : bad) {
    svg_transform_t t;
    EXPECT_EQ(_svg_transform_parse_str(&t, text), SVGSTAT_BAD_SYNTAX) << text;
  }
  // The items combined before the fault stay.
  svg_transform_t t;
  EXPECT_EQ(_svg_transform_parse_str(&t, "translate(5) bogus(1)"), SVGSTAT_BAD_SYNTAX);
  EXPECT_EQ(t.m[4], 5);
}

TEST(Transforms, Algebra) {
  svg_transform_t t, m, r;
  _svg_transform_init_translate(&t, 10, 0);
  _svg_transform_init_scale(&m, 2, 2);
  _svg_transform_multiply(&t, &m, &r);  // translate first, then scale
  double x, y;
  apply(r, 1, 1, &x, &y);
  EXPECT_EQ(x, 22);
  EXPECT_EQ(y, 2);
  _svg_transform_multiply_into_left(&t, &m);  // same thing in place
  // Comparing bytes works because the record is six doubles with no padding.
  EXPECT_EQ(std::memcmp(&t, &r, sizeof t), 0);
  _svg_transform_init(&t);
  _svg_transform_add_translate(&t, 10, 20);
  // The add calls put the new step in front, the reverse of multiply: (1, 1) becomes (3, 3), then
  // (13, 23). The half turn added next runs before both, taking (1, 0) through (-1, 0) and (-3, 0)
  // to (7, 20).
  _svg_transform_add_scale_uniform(&t, 3);  // applies before the translation
  apply(t, 1, 1, &x, &y);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 23);
  _svg_transform_add_rotate(&t, 180);
  apply(t, 1, 0, &x, &y);
  EXPECT_NEAR(x, 7, 1e-12);
  EXPECT_NEAR(y, 20, 1e-12);
}

TEST(Attributes, Lookups) {
  // Names and values alternate, and a null in a name's place ends the list.
  const char *attrs[] = {"width", "10cm", "x", "abc", "transform", "scale(2)", nullptr};
  const char *s;
  EXPECT_EQ(_svg_attribute_get_string(attrs, "width", &s, "d"), SVGSTAT_OK);
  EXPECT_STREQ(s, "10cm");
  EXPECT_EQ(_svg_attribute_get_string(attrs, "Width", &s, "d"), SVGSTAT_ATTRIBUTE_ABSENT);
  EXPECT_STREQ(s, "d");
  EXPECT_EQ(_svg_attribute_get_string(nullptr, "width", &s, "d"), SVGSTAT_ATTRIBUTE_ABSENT);
  double d;
  // The number is read from the front of "10cm" and the unit is ignored.
  EXPECT_EQ(_svg_attribute_get_double(attrs, "width", &d, 1), SVGSTAT_OK);
  EXPECT_EQ(d, 10);
  EXPECT_EQ(_svg_attribute_get_double(attrs, "y", &d, 4), SVGSTAT_ATTRIBUTE_ABSENT);
  EXPECT_EQ(d, 4);
  svg_length_t l{};
  EXPECT_EQ(_svg_attribute_get_length(attrs, "x", &l, "100%"), SVGSTAT_OK);  // no number: the default stays
  EXPECT_EQ(l.value, 100);
  EXPECT_EQ(l.unit, SVG_LENGTH_UNIT_PCT);
  EXPECT_EQ(_svg_attribute_get_length(attrs, "height", &l, "3in"), SVGSTAT_ATTRIBUTE_ABSENT);
  EXPECT_EQ(l.unit, SVG_LENGTH_UNIT_IN);
  svg_transform_t t;
  _svg_transform_init(&t);
  EXPECT_EQ(_svg_transform_apply_attributes(&t, attrs), SVGSTAT_OK);
  EXPECT_EQ(t.m[0], 2);
  const char *none[] = {nullptr};
  // Without a transform attribute the matrix keeps its earlier scale instead of going back to
  // identity.
  EXPECT_EQ(_svg_transform_apply_attributes(&t, none), SVGSTAT_OK);
  EXPECT_EQ(t.m[0], 2);
}

}  // namespace
