// The CSS layer: style sheets parsed with CSS 2.1's error recovery, selectors matched against the element
// chain of a class list, declarations in cascade order, and the values of the five properties it keeps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "css.h"

namespace {

struct Sheet {
  CRStyleSheet *sheet;
  explicit Sheet(const std::string &text) : sheet(cr_om_parser_parse_buf(text.data(), text.size())) {}
  ~Sheet() { cr_stylesheet_destroy(sheet); }
  Sheet(const Sheet &) = delete;
  Sheet &operator=(const Sheet &) = delete;
};

// The innermost element's style from its own declarations, applied in the order the cascade gives them.
CRStyle style_of(const Sheet &s, const std::vector<const char *> &classes, size_t *declarations = nullptr) {
  CRStyle style;
  cr_style_init(&style, nullptr);
  CRPropList *list = cr_sel_eng_get_matched_properties(s.sheet, classes.data(), classes.size());
  EXPECT_NE(list, nullptr);
  if (list == nullptr) return style;
  for (size_t i = 0; i < cr_prop_list_length(list); i++) cr_style_set_style_from_decl(&style, cr_prop_list_at(list, i));
  if (declarations != nullptr) *declarations = cr_prop_list_length(list);
  cr_prop_list_destroy(list);
  return style;
}

// The colour as "r,g,b", "inherit" or "transparent" (percentages as "r%,g%,b%").
std::string text(const CRRgb &c) {
  if (c.kind == CR_COLOR_INHERIT) return "inherit";
  if (c.kind == CR_COLOR_TRANSPARENT) return "transparent";
  char b[64];
  const char *unit = c.is_percentage ? "%" : "";
  snprintf(b, sizeof b, "%g%s,%g%s,%g%s", c.red, unit, c.green, unit, c.blue, unit);
  return b;
}

std::string color_of(const std::string &sheet, const std::vector<const char *> &classes) {
  Sheet s(sheet);
  if (s.sheet == nullptr) return "(no sheet)";
  return text(style_of(s, classes).color);
}

TEST(CssStyle, InitialStyleSaysInheritWithATransparentBackground) {
  CRStyle outer, inner;
  cr_style_init(&outer, nullptr);
  cr_style_init(&inner, &outer);
  EXPECT_EQ(text(inner.color), "inherit");
  EXPECT_EQ(text(inner.background_color), "transparent");
  EXPECT_EQ(inner.font_weight, CR_WEIGHT_INHERIT);
  EXPECT_EQ(inner.font_style, CR_FONT_STYLE_INHERIT);
  EXPECT_EQ(inner.text_decoration, CR_TEXT_DECORATION_INHERIT);
  EXPECT_EQ(inner.parent, &outer);
  EXPECT_EQ(outer.parent, nullptr);
}

// Colour values of CSS 2.1 (section 4.3.6): keywords, #rgb and #rrggbb, rgb() of integers or of
// percentages, each channel clipped to its range; anything else drops the declaration.
TEST(CssValues, Colors) {
  struct Case {
    const char *value, *expected;
  } cases[] = {
      {"red", "255,0,0"},
      {"Navy", "0,0,128"},
      {"teal", "0,128,128"},
      {"#0f8", "0,255,136"},
      {"#FFa500", "255,165,0"},
      {"rgb(1, 2, 3)", "1,2,3"},
      {"rgb( 300 , -5 , 128 )", "255,0,128"},
      {"rgb(50%, 0%, 120%)", "50%,0%,100%"},
      {"transparent", "transparent"},
      {"inherit", "inherit"},
      // Invalid values: the declaration is ignored, the earlier one stands.
      {"#12", "1,1,1"},
      {"#1234567", "1,1,1"},
      {"rgb(1, 2)", "1,1,1"},
      {"rgb(1, 2%, 3)", "1,1,1"},
      {"nosuchcolor", "1,1,1"},
      {"12px", "1,1,1"},
  };
  for (const Case &c : cases) {
    const std::string sheet = std::string(".a { color: rgb(1,1,1); color: ") + c.value + " }";
    EXPECT_EQ(color_of(sheet, {"a"}), c.expected) << c.value;
  }
}

TEST(CssValues, PercentagesBecomeChannelValues) {
  struct Case {
    double percent, channel;
  } cases[] = {{0, 0}, {100, 255}, {50, 128}, {20, 51}, {10, 26}};
  for (const Case &c : cases) {
    CRRgb rgb{CR_COLOR_RGB, c.percent, c.percent, c.percent, true};
    cr_rgb_compute_from_percentage(&rgb);
    EXPECT_FALSE(rgb.is_percentage);
    EXPECT_EQ(rgb.red, c.channel) << c.percent;
    EXPECT_EQ(rgb.blue, c.channel) << c.percent;
  }
  CRRgb plain{CR_COLOR_RGB, 10, 20, 30, false};
  cr_rgb_compute_from_percentage(&plain);
  EXPECT_EQ(text(plain), "10,20,30");
}

TEST(CssValues, FontAndDecorationKeywords) {
  Sheet s(
      ".w1 { font-weight: bold } .w2 { font-weight: 100 } .w3 { font-weight: 900 } .w4 { font-weight: bolder }"
      ".w5 { font-weight: lighter } .w6 { font-weight: normal } .w7 { font-weight: 450 } .w8 { font-weight: 700 }"
      ".s1 { font-style: italic } .s2 { font-style: oblique } .s3 { font-style: normal } .s4 { font-style: slanted }"
      ".d1 { text-decoration: underline } .d2 { text-decoration: line-through } .d3 { text-decoration: none }"
      ".d4 { text-decoration: blink } .d5 { text-decoration: overline } .d6 { text-decoration: wavy }"
      ".b { background-color: #000080 }");
  ASSERT_NE(s.sheet, nullptr);
  EXPECT_EQ(style_of(s, {"w1"}).font_weight, CR_WEIGHT_BOLD);
  EXPECT_EQ(style_of(s, {"w2"}).font_weight, CR_WEIGHT_100);
  EXPECT_EQ(style_of(s, {"w3"}).font_weight, CR_WEIGHT_900);
  EXPECT_EQ(style_of(s, {"w4"}).font_weight, CR_WEIGHT_BOLDER);
  EXPECT_EQ(style_of(s, {"w5"}).font_weight, CR_WEIGHT_LIGHTER);
  EXPECT_EQ(style_of(s, {"w6"}).font_weight, CR_WEIGHT_NORMAL);
  EXPECT_EQ(style_of(s, {"w7"}).font_weight, CR_WEIGHT_INHERIT) << "450 is no weight";
  EXPECT_EQ(style_of(s, {"w8"}).font_weight, CR_WEIGHT_BOLD);
  EXPECT_EQ(style_of(s, {"s1"}).font_style, CR_FONT_STYLE_ITALIC);
  EXPECT_EQ(style_of(s, {"s2"}).font_style, CR_FONT_STYLE_OBLIQUE);
  EXPECT_EQ(style_of(s, {"s3"}).font_style, CR_FONT_STYLE_NORMAL);
  EXPECT_EQ(style_of(s, {"s4"}).font_style, CR_FONT_STYLE_INHERIT);
  EXPECT_EQ(style_of(s, {"d1"}).text_decoration, CR_TEXT_DECORATION_UNDERLINE);
  EXPECT_EQ(style_of(s, {"d2"}).text_decoration, CR_TEXT_DECORATION_LINE_THROUGH);
  EXPECT_EQ(style_of(s, {"d3"}).text_decoration, CR_TEXT_DECORATION_NONE);
  EXPECT_EQ(style_of(s, {"d4"}).text_decoration, CR_TEXT_DECORATION_BLINK);
  EXPECT_EQ(style_of(s, {"d5"}).text_decoration, CR_TEXT_DECORATION_OVERLINE);
  EXPECT_EQ(style_of(s, {"d6"}).text_decoration, CR_TEXT_DECORATION_INHERIT);
  EXPECT_EQ(text(style_of(s, {"b"}).background_color), "0,0,128");
}

// Selectors against the chain __root__ > first class > ... > innermost class, each element named after its
// class and carrying it as its class attribute (CSS 2.1 section 5).
TEST(CssSelectors, MatchTheElementChain) {
  struct Case {
    const char *selector;
    std::vector<const char *> classes;
    bool matches;
  } cases[] = {
      {".a", {"a"}, true},
      {".a", {"b"}, false},
      {"a", {"a"}, true},
      {"A", {"a"}, false},  // element names of the chain compare exactly
      {"*", {}, true},
      {"__root__", {}, true},
      {"__root__", {"a"}, false},
      {"a.a", {"a"}, true},
      {"a.b", {"a"}, false},
      {".a .b", {"a", "b"}, true},
      {".a .b", {"a", "x", "b"}, true},
      {".a .b", {"b"}, false},
      {".a .b", {"b", "a"}, false},
      {".a > .b", {"a", "b"}, true},
      {".a > .b", {"a", "x", "b"}, false},
      {"__root__ > .a", {"a"}, true},
      {"__root__ > .b", {"a", "b"}, false},
      {".a + .b", {"a", "b"}, false},  // elements of the chain have no siblings
      {"[class]", {"a"}, true},
      {"[class=a]", {"a"}, true},
      {"[class=\"a\"]", {"a"}, true},
      {"[class=b]", {"a"}, false},
      {"[class~=a]", {"a"}, true},
      {"[class|=a]", {"a"}, true},
      {"[title]", {"a"}, false},
      {"#a", {"a"}, false},  // no element has an id
      {".a:hover", {"a"}, false},
      {".a:first-child", {"a"}, false},
      {".x, .a", {"a"}, true},
      {".x, .y", {"a"}, false},
  };
  for (const Case &c : cases) {
    const std::string sheet = std::string(c.selector) + " { color: red }";
    EXPECT_EQ(color_of(sheet, c.classes), c.matches ? "255,0,0" : "inherit") << c.selector;
  }
}

// CSS 2.1 section 6.4.1: important declarations over normal ones, then higher specificity, then the later
// rule; the list rises in precedence so the last word on a property wins.
TEST(CssCascade, PrecedenceOrdersTheDeclarations) {
  struct Case {
    const char *sheet, *expected;
  } cases[] = {
      {".b { color: red } .b { color: blue }", "0,0,255"},
      {".a .b { color: red } .b { color: blue }", "255,0,0"},
      {"b.b { color: red } .b { color: blue }", "255,0,0"},
      {".b { color: red !important } .a .b { color: blue }", "255,0,0"},
      {".b { color: red ! important } .b { color: blue }", "255,0,0"},
      {".a .b { color: red !important } .b { color: blue !important }", "255,0,0"},
      {".b { color: red; color: blue }", "0,0,255"},
      // A rule counts with the most specific of its selectors that match.
      {".b, .a .b { color: red } .a .b { color: blue }", "0,0,255"},
      {".a .b, .b { color: red } .b { color: blue }", "255,0,0"},
  };
  for (const Case &c : cases) EXPECT_EQ(color_of(c.sheet, {"a", "b"}), c.expected) << c.sheet;
}

TEST(CssCascade, OnlyThePropertiesATerminalShowsAreKept) {
  Sheet s(".a { margin: 1px; color: red; width: 3em; font-family: serif; font-weight: bold }");
  ASSERT_NE(s.sheet, nullptr);
  size_t count = 0;
  const CRStyle style = style_of(s, {"a"}, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(text(style.color), "255,0,0");
  EXPECT_EQ(style.font_weight, CR_WEIGHT_BOLD);
  size_t none = 1;
  style_of(s, {"b"}, &none);
  EXPECT_EQ(none, 0u);
}

// The rules for parsing errors of CSS 2.1 section 4.2: what is malformed is skipped to its end, and the
// rest of the sheet still counts.
TEST(CssErrors, MalformedPartsAreSkipped) {
  struct Case {
    const char *sheet, *expected;
  } cases[] = {
      {".a { color: red; foo: ; color blue; }", "255,0,0"},
      {".a { color: ; color: red }", "255,0,0"},
      {".a { color: red blue } .a { background-color: red }", "inherit"},
      {".a { color: red; { color: blue } }", "255,0,0"},
      {".a { color: red; color: [blue; x]; }", "255,0,0"},
      {".a! { color: blue } .a { color: red }", "255,0,0"},
      {".a, .b! { color: blue } .a { color: red }", "255,0,0"},
      {"@import url(other.css); .a { color: red }", "255,0,0"},
      {"@media print { .a { color: blue } } .a { color: red }", "255,0,0"},
      {"@font-face { font-family: x; } .a { color: red }", "255,0,0"},
      {"<!-- .a { color: red } -->", "255,0,0"},
      {"/* .a { color: blue } */ .a { /* x */ color: /* y */ red }", "255,0,0"},
      {".a { color: \"red\" } .a { color: red", "255,0,0"},  // the end of the sheet closes the block
      {".a { color: red; x: \"unterminated\n; color: blue }", "0,0,255"},
      {"\\2e a { color: blue } .\\61 { color: red }", "255,0,0"},  // escapes in selectors
  };
  for (const Case &c : cases) EXPECT_EQ(color_of(c.sheet, {"a"}), c.expected) << c.sheet;
}

TEST(CssErrors, SheetsWithoutAUsableRule) {
  struct Case {
    std::string sheet;
    bool usable;
  } cases[] = {
      {"", true},
      {"/* nothing */", true},
      {".a { }", true},
      {".a { color: red }", true},
      {"{ color: red }", false},
      {"!!! ;;; }", false},
      {std::string(".a { color: red } \xff\xfe", 21), false},  // not UTF-8
  };
  for (const Case &c : cases) {
    CRStyleSheet *sheet = cr_om_parser_parse_buf(c.sheet.data(), c.sheet.size());
    EXPECT_EQ(sheet != nullptr, c.usable) << testing::PrintToString(c.sheet);
    cr_stylesheet_destroy(sheet);
  }
}

TEST(CssFiles, ParsedFromAFileOrNullWhenUnreadable) {
  EXPECT_EQ(cr_om_parser_simply_parse_file("/nonexistent/styles.css"), nullptr);
  char path[] = "/tmp/css-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string body = ".error { color: #ff0000; font-weight: bold }\n";
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
  CRStyleSheet *sheet = cr_om_parser_simply_parse_file(path);
  ASSERT_NE(sheet, nullptr);
  const char *classes[] = {"error"};
  CRPropList *list = cr_sel_eng_get_matched_properties(sheet, classes, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(cr_prop_list_length(list), 2u);
  cr_prop_list_destroy(list);
  cr_stylesheet_destroy(sheet);
  unlink(path);
}

}  // namespace
