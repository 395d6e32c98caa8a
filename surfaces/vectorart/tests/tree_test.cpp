// A document tree built by hand, as a program that makes drawings without SVG text would: elements created
// under their parents, ids registered and found, the nearest viewport, group sizes, deep clones that draw
// what their originals draw; the view-box and aspect-ratio texts; style getters; text runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vectorart_svg.h"

namespace {

// Captures what a render walk asks of its engine as a list of short strings, so two walks can be
// compared whole and a single call can be searched for. A test passes a Recorder as the closure of
// the engine from recording_engine, whose callbacks append to it through note. Trees are built
// with child, which creates an element, applies its attributes and links it under its parent. The
// later tests need no drawing: they run view-box, aspect-ratio, style and text functions on local
// values and undo each init with a deinit.
struct Recorder {
  std::vector<std::string> ops;
};
Recorder *rec(void *c) { return static_cast<Recorder *>(c); }
// Both numbers are written even for calls that have none, so closing a path records "Z 0 0". %g
// prints 5.0 as "5", which lets a test search for "L 5 6"; it also keeps six significant digits,
// so smaller differences between two walks do not show.
void note(void *c, const char *what, double a = 0, double b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %g %g", what, a, b);
  rec(c)->ops.push_back(buf);
}

// Callbacks not assigned here stay null, so calls meant for them leave no trace in the record.
// Each lambda captures nothing, as a plain function pointer requires, and uses the comma operator
// to log first and then return SVGSTAT_OK.
svg_render_engine_t recording_engine() {
  svg_render_engine_t e{};
  e.begin_group = [](void *c, double o) { return note(c, "begin_group", o), SVGSTAT_OK; };
  e.end_group = [](void *c, double o) { return note(c, "end_group", o), SVGSTAT_OK; };
  e.begin_element = [](void *c) { return note(c, "begin_element"), SVGSTAT_OK; };
  e.end_element = [](void *c) { return note(c, "end_element"), SVGSTAT_OK; };
  e.move_to = [](void *c, double x, double y) { return note(c, "M", x, y), SVGSTAT_OK; };
  e.line_to = [](void *c, double x, double y) { return note(c, "L", x, y), SVGSTAT_OK; };
  e.close_path = [](void *c) { return note(c, "Z"), SVGSTAT_OK; };
  e.render_path = [](void *c) { return note(c, "render_path"), SVGSTAT_OK; };
  // Only the last two matrix values are kept, so translate(3 4) records "transform 3 4". Two walks
  // that differ only in scale or rotation would compare equal.
  e.transform = [](void *c, double, double, double, double, double x, double y) {
    return note(c, "transform", x, y), SVGSTAT_OK;
  };
  e.set_viewport_dimension = [](void *c, svg_length_t *w, svg_length_t *h) {
    return note(c, "viewport", w->value, h->value), SVGSTAT_OK;
  };
  // The box's origin and aspect ratio are not recorded, only its width and height.
  e.apply_view_box = [](void *c, svg_view_box_t v, svg_length_t *, svg_length_t *) {
    return note(c, "view_box", v.width, v.height), SVGSTAT_OK;
  };
  e.set_opacity = [](void *c, double o) { return note(c, "opacity", o), SVGSTAT_OK; };
  return e;
}

// The attributes are name and value pairs, taken by value so that the closing null can be added to
// a local list. The checks are EXPECT because googletest's ASSERT macros work only in functions
// returning void; after a failure the code therefore runs on. A parent must be of a kind that uses
// e.group, as svg and g do here.
svg_element_t *child(svg_element_kind_t kind, svg_element_t *parent, svg_document_t *doc,
                     std::vector<const char *> attributes) {
  svg_element_t *e = nullptr;
  EXPECT_EQ(_svg_element_create(&e, kind, parent, doc), SVGSTAT_OK);
  attributes.push_back(nullptr);
  EXPECT_EQ(_svg_element_apply_attributes(e, attributes.data()), SVGSTAT_OK);
  // An element without a parent joins no group, so the caller has to destroy it.
  if (parent != nullptr) {
    EXPECT_EQ(_svg_group_add_element(&parent->e.group, e), SVGSTAT_OK);
  }
  return e;
}

TEST(Tree, BuiltByHand) {
  svg_document_t *doc = nullptr;
  ASSERT_EQ(svg_create(&doc), SVGSTAT_OK);
  svg_element_t *root = child(SVG_ELEMENT_KIND_SVG, nullptr, doc,
                              {"width", "40", "height", "30", "viewBox", "0 0 80 60"});
  svg_element_t *g = child(SVG_ELEMENT_KIND_G, root, doc, {"id", "layer", "transform", "translate(3 4)"});
  svg_element_t *path = child(SVG_ELEMENT_KIND_PATH, g, doc, {"id", "p1", "d", "M 1 2 L 5 6 Z"});
  ASSERT_EQ(path->kind, SVG_ELEMENT_KIND_PATH);
  EXPECT_EQ(path->parent, g);
  EXPECT_STREQ(path->id, "p1");

  // This test registers the ids itself; the lookups below depend on it.
  for (svg_element_t *e : {g, path}) ASSERT_EQ(_svg_store_element_by_id(doc, e), SVGSTAT_OK);
  svg_element_t *found = nullptr;
  ASSERT_EQ(_svg_fetch_element_by_id(doc, "p1", &found), SVGSTAT_OK);
  EXPECT_EQ(found, path);
  ASSERT_EQ(_svg_fetch_element_by_id(doc, "layer", &found), SVGSTAT_OK);
  EXPECT_EQ(found, g);
  // An unknown id is no error: the status is OK and the result null. Since found still holds g
  // from the lookup before, the null shows that the call writes its output.
  ASSERT_EQ(_svg_fetch_element_by_id(doc, "nothing", &found), SVGSTAT_OK);
  EXPECT_EQ(found, nullptr);

  svg_element_t *viewport = nullptr;
  ASSERT_EQ(_svg_element_get_nearest_viewport(path, &viewport), SVGSTAT_OK);
  EXPECT_EQ(viewport, root);
  // An svg element counts as its own nearest viewport, while the path's search passes over the g.
  ASSERT_EQ(_svg_element_get_nearest_viewport(root, &viewport), SVGSTAT_OK);
  EXPECT_EQ(viewport, root);

  // The size comes from width and height, 40 by 30, and not from the 80 by 60 view box.
  svg_length_t w, h;
  ASSERT_EQ(_svg_group_get_size(&root->e.group, &w, &h), SVGSTAT_OK);
  EXPECT_EQ(w.value, 40);
  EXPECT_EQ(h.value, 30);

  // The group drawn directly gives its children in order; a deep clone of the group draws the same.
  Recorder direct, original, copied;
  const svg_render_engine_t e = recording_engine();
  ASSERT_EQ(_svg_group_render(&g->e.group, &e, &direct), SVGSTAT_OK);
  EXPECT_NE(std::find(direct.ops.begin(), direct.ops.end(), "L 5 6"), direct.ops.end());
  svg_element_t *clone = nullptr;
  // The clone is put in no group, so destroying root would not reach it; it is destroyed
  // separately below.
  ASSERT_EQ(_svg_element_clone(&clone, g), SVGSTAT_OK);
  ASSERT_NE(clone, g);
  ASSERT_EQ(clone->e.group.num_elements, 1);
  ASSERT_EQ(svg_element_render(g, &e, &original), SVGSTAT_OK);
  ASSERT_EQ(svg_element_render(clone, &e, &copied), SVGSTAT_OK);
  EXPECT_EQ(copied.ops, original.ops);
  EXPECT_NE(std::find(original.ops.begin(), original.ops.end(), "transform 3 4"), original.ops.end());
  ASSERT_EQ(_svg_element_destroy(clone), SVGSTAT_OK);
  Recorder after;
  ASSERT_EQ(svg_element_render(g, &e, &after), SVGSTAT_OK);
  EXPECT_EQ(after.ops, original.ops) << "the original keeps its children when the clone goes";

  // The root with its view box: the viewport and the box reach the engine.
  Recorder whole;
  ASSERT_EQ(svg_element_render(root, &e, &whole), SVGSTAT_OK);
  EXPECT_NE(std::find(whole.ops.begin(), whole.ops.end(), "viewport 40 30"), whole.ops.end());
  EXPECT_NE(std::find(whole.ops.begin(), whole.ops.end(), "view_box 80 60"), whole.ops.end());

  // The tree was never set as the document's element, so the test destroys it itself, before the
  // document its elements were created with.
  ASSERT_EQ(_svg_element_destroy(root), SVGSTAT_OK);  // with its children
  ASSERT_EQ(svg_destroy(doc), SVGSTAT_OK);
}

TEST(Tree, ElementsInitialisedInPlace) {
  svg_document_t *doc = nullptr;
  ASSERT_EQ(svg_create(&doc), SVGSTAT_OK);
  // These elements live on the stack, hence init and deinit in place of create and destroy.
  svg_element_t line, copy;
  ASSERT_EQ(_svg_element_init(&line, SVG_ELEMENT_KIND_LINE, nullptr, doc), SVGSTAT_OK);
  EXPECT_EQ(line.kind, SVG_ELEMENT_KIND_LINE);
  EXPECT_EQ(line.id, nullptr);
  EXPECT_EQ(line.e.line.x2.value, 0) << "lengths start at 0";
  _svg_length_init(&line.e.line.x2, 30);
  _svg_length_init(&line.e.line.y2, 40);
  const char *attributes[] = {"id", "l", "opacity", "0.5", nullptr};
  ASSERT_EQ(_svg_element_apply_attributes(&line, attributes), SVGSTAT_OK);
  ASSERT_EQ(_svg_element_init_copy(&copy, &line), SVGSTAT_OK);
  EXPECT_EQ(copy.kind, SVG_ELEMENT_KIND_LINE);
  EXPECT_EQ(copy.e.line.x2.value, 30);
  EXPECT_EQ(copy.e.line.y2.value, 40);
  ASSERT_NE(copy.id, nullptr);
  EXPECT_NE(copy.id, line.id) << "the id is the copy's own";
  EXPECT_STREQ(copy.id, "l");
  EXPECT_DOUBLE_EQ(_svg_style_get_opacity(&copy.style), 0.5);
  ASSERT_EQ(_svg_element_deinit(&copy), SVGSTAT_OK);
  ASSERT_EQ(_svg_element_deinit(&line), SVGSTAT_OK);
  ASSERT_EQ(svg_destroy(doc), SVGSTAT_OK);
}

struct ViewBoxCase {
  const char *text;
  svg_status_t status;
  double x, y, w, h;
};

TEST(ViewBoxText, FourNumbersWithSpacesOrCommas) {
  const ViewBoxCase cases[] = {{"0 0 100 50", SVGSTAT_OK, 0, 0, 100, 50},
                               {"-5,2.5 , 10,20", SVGSTAT_OK, -5, 2.5, 10, 20},
                               {"1 2 3", SVGSTAT_BAD_SYNTAX, 1, 2, 3, 0},
                               {"", SVGSTAT_BAD_SYNTAX, 0, 0, 0, 0}};
  for (const ViewBoxCase &c : cases) {
    // No case expects 9, so an output the parser leaves untouched is caught. Failed parses are
    // checked too: "1 2 3" must give 1, 2, 3 and 0 along with the bad syntax status.
    double x = 9, y = 9, w = 9, h = 9;
    EXPECT_EQ(_svg_element_parse_view_box(c.text, &x, &y, &w, &h), c.status) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}

TEST(AspectRatioText, AlignmentAndMeetOrSlice) {
  // In the expected bytes none is 1, and the other alignments are 2 plus 0, 1 or 2 for x min, mid
  // or max, plus 0, 3 or 6 for y: xMidYMax is 2 + 1 + 6 = 9. Meet adds 16 and slice 32. A bare
  // "none" leaves those two bits as they were, an unknown alignment reads as none with its meet
  // still applied, the short "xMid" changes nothing, and the 0x40 bit survives.
  struct Case {
    const char *text;
    unsigned char before, after;
  } cases[] = {
      // Neither meet nor slice given means meet, as SVG 1.1 says.
      {"xMinYMin", 1, 2 | 16},
      {"xMidYMid meet", 1 | 32, 6 | 16},
      {"xMaxYMax slice", 1 | 16, 10 | 32},
      {"none", 0, 1},
      {"none", 6 | 32, 1 | 32},
      {"xMidYMax", 1, 9 | 16},
      {"xBadYBad meet", 0, 1 | 16},
      {"xMinYMid  slice", 1, 5 | 32},
      {"xMid", 6, 6},
      {"xMaxYMid", 0x40 | 1, 0x40 | 7 | 16},
  };
  for (const auto &c : cases) {
    svg_view_box_t v{};
    v.aspect_ratio = c.before;
    // The status is OK for malformed text as well, so only the byte tells the cases apart.
    ASSERT_EQ(_svg_element_parse_aspect_ratio(c.text, &v), SVGSTAT_OK) << c.text;
    EXPECT_EQ(v.aspect_ratio, c.after) << c.text;
  }
}

TEST(StyleGetters, DisplayVisibilityAndOpacity) {
  // The display and visibility getters answer with a status: SVGSTAT_OK when shown,
  // SVGSTAT_BAD_VALUE for none or hidden.
  struct Case {
    std::vector<const char *> attributes;
    svg_status_t display, visibility;
    double opacity;
  } cases[] = {{{}, SVGSTAT_OK, SVGSTAT_OK, 1.0},
               {{"display", "none"}, SVGSTAT_BAD_VALUE, SVGSTAT_OK, 1.0},
               {{"visibility", "hidden"}, SVGSTAT_OK, SVGSTAT_BAD_VALUE, 1.0},
               {{"opacity", "0.25"}, SVGSTAT_OK, SVGSTAT_OK, 0.25},
               {{"style", "display:inline; visibility:visible; opacity:0.5"}, SVGSTAT_OK, SVGSTAT_OK, 0.5}};
  svg_document_t *doc = nullptr;
  ASSERT_EQ(svg_create(&doc), SVGSTAT_OK);
  for (auto &c : cases) {
    svg_style_t style, copy;
    ASSERT_EQ(_svg_style_init_empty(&style, doc), SVGSTAT_OK);
    // The defaults go in before the attributes; the first case has no attributes and reads them
    // back as shown, with opacity 1.
    ASSERT_EQ(_svg_style_init_defaults(&style, doc), SVGSTAT_OK);
    c.attributes.push_back(nullptr);
    ASSERT_EQ(_svg_style_apply_attributes(&style, c.attributes.data()), SVGSTAT_OK);
    ASSERT_EQ(_svg_style_init_copy(&copy, &style), SVGSTAT_OK);
    for (const svg_style_t *s : {&style, &copy}) {
      EXPECT_EQ(_svg_style_get_display(s), c.display);
      EXPECT_EQ(_svg_style_get_visibility(s), c.visibility);
      EXPECT_DOUBLE_EQ(_svg_style_get_opacity(s), c.opacity);
    }
    _svg_style_deinit(&copy);
    _svg_style_deinit(&style);
  }
  ASSERT_EQ(svg_destroy(doc), SVGSTAT_OK);
}

TEST(TextRuns, AppendStopsAtAZeroByte) {
  svg_text_t t, copy;
  ASSERT_EQ(_svg_text_init(&t), SVGSTAT_OK);
  EXPECT_EQ(t.len, 0);
  ASSERT_EQ(_svg_text_append_chars(&t, "Hello", 5), SVGSTAT_OK);
  // Seven bytes are offered but only the four before the zero are stored, so len becomes 5 + 7 =
  // 12 while the string is 9 long. len is therefore no substitute for strlen.
  ASSERT_EQ(_svg_text_append_chars(&t, " wor\0ld", 7), SVGSTAT_OK);
  EXPECT_STREQ(t.chars, "Hello wor");
  EXPECT_EQ(t.len, 12) << "the count grows by what was offered";
  // The new character lands at the string's end, right after "wor", and not at index 12.
  ASSERT_EQ(_svg_text_append_chars(&t, "!", 1), SVGSTAT_OK);
  EXPECT_STREQ(t.chars, "Hello wor!");
  ASSERT_EQ(_svg_text_init_copy(&copy, &t), SVGSTAT_OK);
  EXPECT_NE(copy.chars, t.chars);
  EXPECT_STREQ(copy.chars, "Hello wor!");
  const char *attributes[] = {"x", "7", "y", "9", nullptr};
  ASSERT_EQ(_svg_text_apply_attributes(&copy, attributes), SVGSTAT_OK);
  EXPECT_EQ(copy.x.value, 7);
  EXPECT_EQ(copy.y.value, 9);
  ASSERT_EQ(_svg_text_deinit(&copy), SVGSTAT_OK);
  ASSERT_EQ(_svg_text_deinit(&t), SVGSTAT_OK);
  EXPECT_EQ(t.len, 0);
}

}  // namespace
