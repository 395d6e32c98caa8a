// Paint servers made by hand: gradients with their type defaults, attributes and references, patterns with
// their content group, paints resolved through the id table, the style's properties sent to an engine, and
// the plain shape and group records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vectorart_svg.h"

namespace {

// Drives the internal calls on gradients, patterns, paints, styles and groups directly, with no
// SVG text parsed, so a failure points at one record's code and not at the parser. Attributes go
// in as arrays of alternating names and values ending in a null pointer, and the test then reads
// the record's fields back. Copies are read again after their original has been released, which is
// how the tests pin down who owns the stops, children and content groups. Where elements refer to
// one another, they are first entered in a document's id table. The style test replaces the
// drawing engine with callbacks that log what they receive.
constexpr double kPct = SVG_LENGTH_UNIT_PCT;

// Owns the document for one test, so it is destroyed even when a failed ASSERT returns early;
// records made by hand are not covered by this. The constructor uses EXPECT because gtest's ASSERT
// macros contain a return and cannot be used in a constructor.
struct Doc {
  svg_document_t *doc = nullptr;
  Doc() { EXPECT_EQ(svg_create(&doc), SVGSTAT_OK); }
  ~Doc() { svg_destroy(doc); }
};

// Compares value and unit exactly, with no tolerance. The label matters because gtest reports a
// line inside this helper, not the caller's line.
void expect_length(const svg_length_t &l, double value, double unit, const char *what) {
  EXPECT_EQ(l.value, value) << what;
  EXPECT_EQ(l.unit, unit) << what;
}

TEST(Gradients, TypeDefaultsAttributesAndCopies) {
  Doc d;
  svg_gradient_t g;
  ASSERT_EQ(_svg_gradient_init(&g), SVGSTAT_OK);
  ASSERT_EQ(_svg_gradient_set_type(&g, SVG_GRADIENT_RADIAL), SVGSTAT_OK);
  EXPECT_EQ(g.type, SVG_GRADIENT_RADIAL);
  for (int i = 0; i < 5; ++i) expect_length(g.geometry[i], 50, kPct, "radial default");
  // Changing the type rewrites the geometry: x2 goes from the radial 50% to 100%, and y2 from 50%
  // to 0%. Leftover radial values would fail here.
  ASSERT_EQ(_svg_gradient_set_type(&g, SVG_GRADIENT_LINEAR), SVGSTAT_OK);
  expect_length(g.geometry[2], 100, kPct, "x2");
  expect_length(g.geometry[3], 0, kPct, "y2");

  const char *attributes[] = {"x1",
                              "10",
                              "y2",
                              "30%",
                              "gradientUnits",
                              "userSpaceOnUse",
                              "spreadMethod",
                              "reflect",
                              "gradientTransform",
                              "translate(4 5)",
                              nullptr};
  ASSERT_EQ(_svg_gradient_apply_attributes(&g, d.doc, attributes), SVGSTAT_OK);
  expect_length(g.geometry[0], 10, SVG_LENGTH_UNIT_PX, "x1");
  expect_length(g.geometry[3], 30, kPct, "y2");
  expect_length(g.geometry[2], 100, kPct, "x2 absent: its default");
  EXPECT_EQ(g.units, SVG_COORD_SPACE_USER);
  EXPECT_EQ(g.spread, SVG_SPREAD_REFLECT);
  // Slots 4 and 5 of the matrix hold the translation, so translate(4 5) puts 4 and 5 there.
  EXPECT_EQ(g.transform.m[4], 4);
  EXPECT_EQ(g.transform.m[5], 5);
  // An unknown keyword is reported as SVGSTAT_BAD_VALUE, unlike the paints below, whose failures
  // are SVGSTAT_BAD_SYNTAX. The reflect spread set before this failing call is still expected in
  // the copy further down.
  const char *bad_units[] = {"gradientUnits", "pixels", nullptr};
  EXPECT_EQ(_svg_gradient_apply_attributes(&g, d.doc, bad_units), SVGSTAT_BAD_VALUE);

  svg_color_t red, blue;
  _svg_color_init_rgb(&red, 255, 0, 0);
  _svg_color_init_rgb(&blue, 0, 0, 255);
  ASSERT_EQ(_svg_gradient_add_stop(&g, 0, &red, 1), SVGSTAT_OK);
  ASSERT_EQ(_svg_gradient_add_stop(&g, 1, &blue, 0.5), SVGSTAT_OK);
  svg_gradient_t copy;
  ASSERT_EQ(_svg_gradient_init_copy(&copy, &g), SVGSTAT_OK);
  ASSERT_EQ(copy.num_stops, 2);
  // The new stop is appended as given, neither sorted nor raised to the previous offset: the
  // copy's offsets become 0, 1, 0.5. Keeping offsets from decreasing, as parsed documents show, is
  // not done by this call.
  ASSERT_EQ(_svg_gradient_add_stop(&copy, 0.5, &red, 1), SVGSTAT_OK);
  EXPECT_EQ(g.num_stops, 2) << "a stop added to the copy is the copy's alone";
  EXPECT_EQ(copy.num_stops, 3);
  EXPECT_EQ(copy.stops[1].color.rgb, 0x0000FF);
  EXPECT_EQ(copy.stops[1].opacity, 0.5);
  EXPECT_EQ(copy.stops[2].offset, 0.5);
  EXPECT_EQ(copy.spread, SVG_SPREAD_REFLECT);
  // The original goes first on purpose: if the copy shared its stops array, the next read would
  // touch released memory.
  _svg_gradient_deinit(&g);
  EXPECT_EQ(copy.stops[0].color.rgb, 0xFF0000) << "the copy outlives the original";
  _svg_gradient_deinit(&copy);
  EXPECT_EQ(copy.num_stops, 0);
}

// A gradient element registered under an id: a second gradient that refers to it takes its stops, and a
// paint naming it points at its record.
TEST(Paints, ResolveThroughTheIdTable) {
  // The three elements have no parent, so no group releases them; the loop at the end of the test
  // does, before d is destroyed.
  Doc d;
  svg_element_t *grad = nullptr, *pattern = nullptr, *rect = nullptr;
  ASSERT_EQ(_svg_element_create(&grad, SVG_ELEMENT_KIND_GRADIENT, nullptr, d.doc), SVGSTAT_OK);
  const char *grad_attributes[] = {"id", "sky", nullptr};
  // The id has to be applied before the element is stored, since the store call gets no separate
  // key and must find the id in the element itself.
  ASSERT_EQ(_svg_element_apply_attributes(grad, grad_attributes), SVGSTAT_OK);
  svg_color_t c;
  _svg_color_init_rgb(&c, 1, 2, 3);
  ASSERT_EQ(_svg_gradient_add_stop(&grad->e.gradient, 0.25, &c, 1), SVGSTAT_OK);
  ASSERT_EQ(_svg_store_element_by_id(d.doc, grad), SVGSTAT_OK);
  ASSERT_EQ(_svg_element_create(&pattern, SVG_ELEMENT_KIND_PATTERN, nullptr, d.doc), SVGSTAT_OK);
  const char *pattern_attributes[] = {"id", "dots", nullptr};
  ASSERT_EQ(_svg_element_apply_attributes(pattern, pattern_attributes), SVGSTAT_OK);
  ASSERT_EQ(_svg_store_element_by_id(d.doc, pattern), SVGSTAT_OK);
  ASSERT_EQ(_svg_element_create(&rect, SVG_ELEMENT_KIND_RECT, nullptr, d.doc), SVGSTAT_OK);
  const char *rect_attributes[] = {"id", "box", nullptr};
  ASSERT_EQ(_svg_element_apply_attributes(rect, rect_attributes), SVGSTAT_OK);
  ASSERT_EQ(_svg_store_element_by_id(d.doc, rect), SVGSTAT_OK);

  // This gradient has no stops of its own and so reads the ones held by grad. Releasing it must
  // leave those stops alone, because grad is destroyed later and would otherwise release them a
  // second time.
  svg_gradient_t referring;
  ASSERT_EQ(_svg_gradient_init(&referring), SVGSTAT_OK);
  const char *href[] = {"xlink:href", "#sky", nullptr};
  ASSERT_EQ(_svg_gradient_apply_attributes(&referring, d.doc, href), SVGSTAT_OK);
  ASSERT_EQ(referring.num_stops, 1);
  EXPECT_EQ(referring.stops[0].offset, 0.25);
  _svg_gradient_deinit(&referring);

  // The last two rows fail for different reasons with the same status: box is in the table but is
  // a rect, which cannot paint, while nowhere is not in the table. In the fourth row the id
  // resolves, so the fallback colour red is not used. The type given in a failing row is not
  // compared.
  struct Case {
    const char *text;
    svg_status_t status;
    svg_paint_type_t type;
  } cases[] = {{"none", SVGSTAT_OK, SVG_PAINT_TYPE_NONE},
               {"#102030", SVGSTAT_OK, SVG_PAINT_TYPE_COLOR},
               {"url(#sky)", SVGSTAT_OK, SVG_PAINT_TYPE_GRADIENT},
               {"url(#dots) red", SVGSTAT_OK, SVG_PAINT_TYPE_PATTERN},
               {"url(#box)", SVGSTAT_BAD_SYNTAX, SVG_PAINT_TYPE_NONE},
               {"url(#nowhere)", SVGSTAT_BAD_SYNTAX, SVG_PAINT_TYPE_NONE}};
  for (const Case &k : cases) {
    svg_paint_t paint{};
    EXPECT_EQ(_svg_paint_init(&paint, d.doc, k.text), k.status) << k.text;
    if (k.status != SVGSTAT_OK) continue;
    EXPECT_EQ(paint.type, k.type) << k.text;
    if (k.type == SVG_PAINT_TYPE_COLOR) {
      EXPECT_EQ(paint.p.color.rgb, 0x102030);
    } else if (k.type == SVG_PAINT_TYPE_GRADIENT) {
      // Pointer equality shows that the paint borrows the gradient's record and does not copy it,
      // so the element has to outlive the paint.
      EXPECT_EQ(paint.p.gradient, &grad->e.gradient);
    } else if (k.type == SVG_PAINT_TYPE_PATTERN) {
      // A pattern paint holds the whole element, whereas a gradient paint points at the record
      // inside its element.
      EXPECT_EQ(paint.p.pattern_element, pattern);
    }
    EXPECT_EQ(_svg_paint_deinit(&paint), SVGSTAT_OK);
  }
  for (svg_element_t *e : {grad, pattern, rect}) _svg_element_destroy(e);
}

TEST(Patterns, ContentGroupAndCopies) {
  Doc d;
  svg_element_t *element = nullptr, *rect = nullptr;
  ASSERT_EQ(_svg_element_create(&element, SVG_ELEMENT_KIND_PATTERN, nullptr, d.doc), SVGSTAT_OK);
  EXPECT_EQ(svg_element_pattern(element), &element->e.pattern);
  ASSERT_EQ(_svg_element_create(&rect, SVG_ELEMENT_KIND_RECT, nullptr, d.doc), SVGSTAT_OK);
  EXPECT_EQ(svg_element_pattern(rect), nullptr) << "only a pattern element has one";
  _svg_element_destroy(rect);
  _svg_element_destroy(element);
  svg_pattern_t p;
  // Init creates the content group itself, which is why it needs the document; the null argument
  // leaves the group without a parent.
  ASSERT_EQ(_svg_pattern_init(&p, nullptr, d.doc), SVGSTAT_OK);
  ASSERT_NE(p.group_element, nullptr);
  EXPECT_EQ(p.group_element->kind, SVG_ELEMENT_KIND_G);
  // Pattern lengths start as 0 percent, while the plain shapes tested below start as 0 pixels.
  expect_length(p.width, 0, kPct, "width");
  const char *attributes[] = {
      "x",        "1",    "y", "2", "width", "8", "height", "6", "patternUnits", "userSpaceOnUse", "patternTransform",
      "scale(2)", nullptr};
  ASSERT_EQ(_svg_pattern_apply_attributes(&p, attributes), SVGSTAT_OK);
  expect_length(p.width, 8, SVG_LENGTH_UNIT_PX, "width");
  expect_length(p.height, 6, SVG_LENGTH_UNIT_PX, "height");
  EXPECT_EQ(p.units, SVG_COORD_SPACE_USER);
  EXPECT_EQ(p.transform.m[0], 2);
  svg_element_t *dot = nullptr;
  ASSERT_EQ(_svg_element_create(&dot, SVG_ELEMENT_KIND_CIRCLE, p.group_element, d.doc), SVGSTAT_OK);
  // Passing the group as parent to the create call does not add the child to it; this call does.
  // Were both to add it, the copy below would count 2 children. From here the group is responsible
  // for dot, which the test does not destroy itself.
  ASSERT_EQ(_svg_group_add_element(&p.group_element->e.group, dot), SVGSTAT_OK);
  svg_pattern_t copy;
  ASSERT_EQ(_svg_pattern_init_copy(&copy, &p), SVGSTAT_OK);
  ASSERT_NE(copy.group_element, p.group_element) << "a content group of its own";
  EXPECT_EQ(copy.group_element->e.group.num_elements, 1);
  expect_length(copy.x, 1, SVG_LENGTH_UNIT_PX, "x");
  // Releasing p first shows that the copy's group and its child do not depend on the original.
  EXPECT_EQ(_svg_pattern_deinit(&p), SVGSTAT_OK);
  EXPECT_EQ(copy.group_element->e.group.num_elements, 1) << "the copy keeps its content";
  EXPECT_EQ(_svg_pattern_deinit(&copy), SVGSTAT_OK);
}

// Recovers the log from the engine's untyped context pointer. The context passed to
// _svg_style_render must therefore be the address of a vector of strings, as the cast cannot check
// it.
std::vector<std::string> *sent(void *c) { return static_cast<std::vector<std::string> *>(c); }

TEST(StyleRender, SendsOnlyWhatIsSetInTableOrder) {
  Doc d;
  svg_style_t style;
  ASSERT_EQ(_svg_style_init_empty(&style, d.doc), SVGSTAT_OK);
  // The stroke width comes first here but last in the expected log, so an engine fed in attribute
  // order would fail the comparison.
  const char *attributes[] = {"stroke-width", "3",       "fill", "#00ff00", "fill-rule",
                              "evenodd",      "opacity", "0.5",  nullptr};
  ASSERT_EQ(_svg_style_apply_attributes(&style, attributes), SVGSTAT_OK);
  // Callbacks not assigned below stay null. The four assigned ones match the four properties set
  // on the style.
  svg_render_engine_t e{};
  e.set_fill_paint = [](void *c, const svg_paint_t *p) {
    sent(c)->push_back("fill " + std::to_string(p->p.color.rgb));
    return SVGSTAT_OK;
  };
  // The comma operator runs push_back, which returns nothing, and then yields the status as the
  // lambda's result.
  e.set_fill_rule = [](void *c, int r) { return sent(c)->push_back("rule " + std::to_string(r)), SVGSTAT_OK; };
  e.set_opacity = [](void *c, double o) { return sent(c)->push_back("opacity " + std::to_string(o)), SVGSTAT_OK; };
  e.set_stroke_width = [](void *c, svg_length_t *w) {
    return sent(c)->push_back("width " + std::to_string(w->value)), SVGSTAT_OK;
  };
  std::vector<std::string> got;
  ASSERT_EQ(_svg_style_render(&style, &e, &got), SVGSTAT_OK);
  // 65280 is 0x00FF00 in decimal, evenodd arrives as 1, and std::to_string prints doubles with six
  // decimals.
  EXPECT_EQ(got, (std::vector<std::string>{"fill 65280", "rule 1", "opacity 0.500000", "width 3.000000"}));
  // The first failing call stops the walk with its status.
  e.set_fill_rule = [](void *c, int) { return sent(c)->push_back("refused"), SVGSTAT_BAD_CALL; };
  got.clear();
  EXPECT_EQ(_svg_style_render(&style, &e, &got), SVGSTAT_BAD_CALL);
  // The refused call is logged before it returns its failure; opacity and width, which come later
  // in the table, are absent.
  EXPECT_EQ(got, (std::vector<std::string>{"fill 65280", "refused"}));
  _svg_style_deinit(&style);
}

TEST(PlainRecords, ShapesStartAtZeroAndGroupsCopyTheirChildren) {
  svg_rect_t r;
  svg_ellipse_t el;
  svg_line_t l;
  // The records are uninitialized locals, so the zeros checked below can come only from these init
  // calls.
  ASSERT_EQ(_svg_rect_init(&r), SVGSTAT_OK);
  ASSERT_EQ(_svg_ellipse_init(&el), SVGSTAT_OK);
  ASSERT_EQ(_svg_line_init(&l), SVGSTAT_OK);
  for (const svg_length_t *x :
       {&r.x, &r.y, &r.width, &r.height, &r.rx, &r.ry, &el.cx, &el.cy, &el.rx, &el.ry, &l.x1, &l.y1, &l.x2, &l.y2})
    expect_length(*x, 0, SVG_LENGTH_UNIT_PX, "shape length");

  Doc d;
  svg_group_t g, copy;
  ASSERT_EQ(_svg_group_init(&g), SVGSTAT_OK);
  EXPECT_EQ(g.num_elements, 0);
  for (int i = 0; i < 7; ++i) {  // past the first capacity
    svg_element_t *e = nullptr;
    ASSERT_EQ(_svg_element_create(&e, SVG_ELEMENT_KIND_RECT, nullptr, d.doc), SVGSTAT_OK);
    // The width doubles as a serial number, letting the later loops detect lost, repeated or
    // reordered children.
    _svg_length_init(&e->e.rect.width, i);
    ASSERT_EQ(_svg_group_add_element(&g, e), SVGSTAT_OK);
  }
  ASSERT_EQ(_svg_group_init_copy(&copy, &g), SVGSTAT_OK);
  ASSERT_EQ(copy.num_elements, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(copy.element[i]->e.rect.width.value, i);
  ASSERT_EQ(_svg_group_deinit(&g), SVGSTAT_OK);
  // Deinit also resets the count, so the released group reads as empty.
  EXPECT_EQ(g.num_elements, 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(copy.element[i]->e.rect.width.value, i) << "the copy keeps them";
  ASSERT_EQ(_svg_group_deinit(&copy), SVGSTAT_OK);
}

}  // namespace
