// Styles, the parser's element handling and gradients, read back from the records a parse builds.
#include <gtest/gtest.h>

#include <string>

#include "vectorart_svg.h"

namespace {

struct Parsed {
  svg_document_t *doc = nullptr;
  svg_status_t status;
  explicit Parsed(const std::string &text) {
    EXPECT_EQ(svg_create(&doc), SVGSTAT_OK);
    status = svg_parse_buffer(doc, text.data(), text.size());
  }
  ~Parsed() { svg_destroy(doc); }
  svg_element_t *root() const { return doc->element; }
  svg_element_t *child(int i) const { return doc->element->e.group.element[i]; }
  int count() const { return doc->element == nullptr ? -1 : doc->element->e.group.num_elements; }
};

std::string svg(const std::string &body) {
  return "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">" + body + "</svg>";
}

TEST(Styles, Properties) {
  const char *attrs[] = {"style", "fill:red; fill-opacity:50%;font-weight:lighter;stroke-dasharray:5,3,2; opacity :0.1",
                         "fill", "blue", nullptr};
  svg_style_t s;
  _svg_style_init_empty(&s, nullptr);
  EXPECT_EQ(_svg_style_apply_attributes(&s, attrs), SVGSTAT_OK);
  EXPECT_EQ(s.fill_paint.type, SVG_PAINT_TYPE_COLOR);
  EXPECT_EQ(s.fill_paint.p.color.rgb, 0x0000FF);  // the presentation attribute wins
  EXPECT_EQ(s.fill_opacity, 0.5);
  EXPECT_EQ(s.font_weight, 300u);
  ASSERT_EQ(s.num_dashes, 6);
  EXPECT_EQ(s.stroke_dash_array[3], 5);
  EXPECT_EQ(s.opacity, 1.0);  // a space before the colon: ignored
  _svg_style_deinit(&s);

  struct Case {
    const char *name, *value;
    svg_status_t status;
  };
  const Case cases[] = {{"display", "bogus", SVGSTAT_BAD_SYNTAX},
                        {"fill-rule", "odd", SVGSTAT_BAD_SYNTAX},
                        {"font-weight", "-5", SVGSTAT_OK},
                        {"fill-opacity", "x", SVGSTAT_BAD_SYNTAX},
                        {"fill", "url(#nowhere)", SVGSTAT_BAD_SYNTAX},
                        {"visibility", "collapse", SVGSTAT_OK},
                        {"fill", "currentColor", SVGSTAT_OK},
                        {"stroke-linejoin", "bevel", SVGSTAT_OK}};
  for (const auto &c : cases) {
    const char *a[] = {c.name, c.value, nullptr};
    _svg_style_init_empty(&s, nullptr);
    EXPECT_EQ(_svg_style_apply_attributes(&s, a), c.status) << c.name << "=" << c.value;
    _svg_style_deinit(&s);
  }
  const char *w[] = {"font-weight", "950", "fill-opacity", "2", nullptr};
  _svg_style_init_empty(&s, nullptr);
  _svg_style_apply_attributes(&s, w);
  EXPECT_EQ(s.font_weight, 900u);
  EXPECT_EQ(s.fill_opacity, 2);  // opacities are not clamped
  EXPECT_EQ(s.flags & SVG_STYLE_FLAG_VISIBILITY, SVG_STYLE_FLAG_VISIBILITY);
  _svg_style_deinit(&s);
}

TEST(Parser, ElementsKeptAndSkipped) {
  Parsed p(
      svg("<a><rect width=\"1\"/></a><svg:svg xmlns:svg=\"x\"><rect/></svg:svg><foo><rect/></foo>"
          "<image/><circle r=\"-1\"/><line x2=\"3\"/><polyline points=\"0,0 10,0 10\"/>"));
  ASSERT_EQ(p.count(), 4);
  EXPECT_EQ(p.child(0)->kind, SVG_ELEMENT_KIND_RECT);  // the a is transparent
  EXPECT_EQ(p.child(1)->kind, SVG_ELEMENT_KIND_CIRCLE);
  EXPECT_EQ(p.child(2)->kind, SVG_ELEMENT_KIND_LINE);
  EXPECT_EQ(p.child(3)->kind, SVG_ELEMENT_KIND_PATH);
  EXPECT_EQ(p.status, SVGSTAT_OK);  // the last end element clears the status
  Parsed bare("<g><rect/></g>");
  EXPECT_EQ(bare.root(), nullptr);
}

TEST(Parser, Characters) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"Hello\n   world", "Hello world"}, {"a\nb", "ab"}, {"\t x", " x"}, {"a<b>skipped</b>c", "askippedc"}};
  for (const auto &c : cases) {
    Parsed p(svg(std::string("<text>") + c.in + "</text>"));
    ASSERT_EQ(p.count(), 1) << c.in;
    EXPECT_STREQ(p.child(0)->e.text.chars, c.out) << c.in;
  }
}

TEST(Parser, StatusesAndEntities) {
  Parsed stop(svg("<stop offset=\"1\"/>"));
  EXPECT_EQ(stop.status, SVGSTAT_OK);  // the stop's 6 is cleared by the svg's end
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  const std::string partial = "<svg><stop offset=\"1\">";  // pending until the next element event
  EXPECT_EQ(svg_parse_buffer(d, partial.data(), partial.size()), SVGSTAT_BAD_SYNTAX);
  svg_destroy(d);
  Parsed twice("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e \"first\"><!ENTITY e \"second\">]>" +
               svg("<text>&e;</text>"));
  ASSERT_EQ(twice.count(), 1);
  EXPECT_STREQ(twice.child(0)->e.text.chars, "first");
  // The end step pushes no terminating chunk: an error counts once the parser has read past it.
  Parsed broken("<svg><rect></g></rect></svg><!-- trailing -->" + std::string(64, ' '));
  EXPECT_EQ(broken.status, SVGSTAT_BAD_SYNTAX);
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  EXPECT_EQ(svg_parse_chunk(d, "x", 1), SVGSTAT_BAD_CALL);
  EXPECT_EQ(svg_parse_chunk_end(d), SVGSTAT_BAD_CALL);
  svg_destroy(d);
}

TEST(Gradients, StopsAndInheritance) {
  Parsed p(
      svg("<linearGradient id=\"a\" spreadMethod=\"reflect\" gradientUnits=\"userSpaceOnUse\" color=\"red\">"
          "<stop offset=\"50%\" stop-color=\"currentColor\" stop-opacity=\"25%\"/><stop offset=\"0.2\"/>"
          "<stop offset=\"7\" style=\"stop-color:#00ff00\"/></linearGradient>"
          "<radialGradient id=\"b\" xlink:href=\"#a\" cx=\"0.3\"><stop offset=\"1\"/></radialGradient>"
          "<linearGradient id=\"c\" spreadMethod=\"sideways\"/>"
          "<linearGradient id=\"d\" xlink:href=\"#a\"/>"));
  ASSERT_EQ(p.count(), 4);
  // A gradient without stops of its own reads the referenced ones where they are; one adding its own has
  // them copied first, so the referenced gradient keeps its three.
  EXPECT_EQ(p.child(3)->e.gradient.stops, p.child(0)->e.gradient.stops);
  EXPECT_EQ(p.child(3)->e.gradient.num_stops, 3);
  EXPECT_NE(p.child(1)->e.gradient.stops, p.child(0)->e.gradient.stops);
  const svg_gradient_t &a = p.child(0)->e.gradient;
  ASSERT_EQ(a.num_stops, 3);
  EXPECT_EQ(a.stops[0].offset, 0.5);
  EXPECT_EQ(a.stops[0].opacity, 0.25);
  EXPECT_EQ(a.stops[0].color.rgb, 0xFF0000);
  EXPECT_EQ(a.stops[1].offset, 0.5);  // never below the previous offset
  EXPECT_EQ(a.stops[2].offset, 1.0);  // clamped to 1
  EXPECT_EQ(a.stops[2].color.rgb, 0x00FF00);
  const svg_gradient_t &b = p.child(1)->e.gradient;
  EXPECT_EQ(b.type, SVG_GRADIENT_RADIAL);
  EXPECT_EQ(b.spread, SVG_SPREAD_REFLECT);
  EXPECT_EQ(b.units, SVG_COORD_SPACE_USER);
  EXPECT_EQ(b.num_stops, 4);  // the referenced stops first, then its own
  EXPECT_EQ(b.geometry[0].value, 0.3);
  EXPECT_EQ(b.geometry[3].value, 0.3);  // fx takes cx
  EXPECT_EQ(b.geometry[4].value, 50);  // fy takes cy's default 50%
  EXPECT_EQ(p.child(2)->e.gradient.spread, SVG_SPREAD_PAD);
}

}  // namespace
