// SVG documents read back by the test-side reader: well-formed with their namespaces, ids unique and every
// reference resolved, geometry equal to what was drawn, every page present, paint servers, images decoded
// back to their pixels, recordings written once, glyph symbols, and failures of memory and of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_svg.h"
#include "font.h"
#include "image_surface.h"
#include "support/document_fixtures.h"
#include "support/svg_c_calls.h"
#include "support/svg_reader.h"

namespace {

using canvas_test::svg_document;
using canvas_test::svg_element;

// Collects a document in memory and can refuse writes on request. The surface keeps a pointer to
// it as the closure, so it must outlive the surface.
struct sink {
  std::string bytes;
  int writes = 0;
  // The number of writes accepted before failing: 0 refuses the first one, 2 lets two through, and
  // a negative value never refuses.
  int fail_at = -1;
};

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *s = static_cast<sink *>(closure);
  // A refused write is not counted, so once the limit is reached later writes are refused as well.
  if (s->fail_at >= 0 && s->writes >= s->fail_at) return CANVAS_STATUS_WRITE_ERROR;
  ++s->writes;
  s->bytes.append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

using scene = std::function<void(canvas_context_t *, canvas_surface_t *)>;

// Runs one scene through a new stream surface. The version is set before anything is drawn, and
// the status is read after finishing and before destroying, so that failures while the document is
// being written are included. An error held by the context alone is not returned. `s.bytes` is
// complete when this returns.
canvas_status_t draw(sink &s, double width, double height, canvas_svg_version_t version, const scene &paint) {
  canvas_surface_t *surface = canvas_svg_surface_create_for_stream(sink_write, &s, width, height);
  canvas_svg_surface_restrict_to_version(surface, version);
  canvas_context_t *cr = canvas_create(surface);
  paint(cr, surface);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  canvas_status_t status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  return status;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test itself.
#define SKIP_WITHOUT_XML()                                                            \
  do {                                                                                \
    if (!canvas_test::svg_reader_available()) GTEST_SKIP() << "built without quorle"; \
  } while (0)

// Parsed, with unique ids and every reference resolved.
void read(const std::string &bytes, svg_document &doc) {
  // A fatal assertion leaves this function but not its caller, so after a failed parse the test
  // goes on with a `doc` that may have no root.
  ASSERT_TRUE(doc.parse(bytes)) << doc.error << "\n" << bytes;
  EXPECT_EQ(doc.duplicate_ids, std::vector<std::string>{});
  EXPECT_EQ(doc.unresolved(), std::vector<std::string>{});
}

// Uses EXPECT because fatal assertions need a void function. Moving the result out keeps element
// pointers good, as the elements are on the heap. Assigning a new result to the same variable
// frees the old tree, so vectors of elements taken from it have to be filled again before use.
svg_document drawn(double width, double height, canvas_svg_version_t version, const scene &paint) {
  sink s;
  EXPECT_EQ(draw(s, width, height, version, paint), CANVAS_STATUS_SUCCESS);
  svg_document doc;
  read(s.bytes, doc);
  return doc;
}

// The points of a path element in page space: its data through its own transform and its ancestors'.
std::vector<std::pair<double, double>> page_points(const svg_element &path) {
  // Curve control points are listed like end points, while Z carries no numbers and adds nothing:
  // "MLLLZM" gives five points. A `use` is not followed, so for a path inside a symbol or a
  // recording the points are in that definition's own space.
  std::vector<canvas_test::path_command> commands;
  const std::string *d = path.attribute("d");
  EXPECT_TRUE(d != nullptr && canvas_test::parse_path_data(*d, commands));
  std::vector<std::pair<double, double>> out;
  for (const auto &c : commands)
    for (size_t i = 0; i + 1 < c.v.size(); i += 2) {
      double x = c.v[i], y = c.v[i + 1];
      // The path's own transform goes first and then those of its ancestors outwards, which is the
      // order SVG nests them in. Elements without a transform count as the identity.
      for (const svg_element *e = &path; e != nullptr; e = e->parent)
        canvas_test::apply(canvas_test::transform_of(*e), x, y);
      out.emplace_back(x, y);
    }
  return out;
}

// Needs a path with a `d` attribute. The letters show what page_points cannot, such as whether the
// outline was closed.
std::string ops_of(const svg_element &path) {
  std::vector<canvas_test::path_command> commands;
  canvas_test::parse_path_data(*path.attribute("d"), commands);
  std::string out;
  for (const auto &c : commands) out += c.op;
  return out;
}

// The page groups: the root's groups that are not definitions (inside a page set for SVG 1.2).
std::vector<const svg_element *> pages(const svg_document &doc) {
  std::vector<const svg_element *> out;
  for (const auto &child : doc.root->children) {
    // Looks at direct children of the root, so groups nested inside definitions do not count as
    // pages.
    if (child->name == "g") out.push_back(child.get());
    if (child->name == "pageSet")
      for (const auto &page : child->children)
        for (const auto &group : page->children) out.push_back(group.get());
  }
  return out;
}

void expect_points(const std::vector<std::pair<double, double>> &got,
                   const std::vector<std::pair<double, double>> &want) {
  // The fatal size check keeps the loop from reading past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << i;
  }
}

TEST(SvgSurface, VersionsAndTheirNames) {
  const canvas_svg_version_t *versions = nullptr;
  int count = 0;
  canvas_svg_get_versions(&versions, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(versions[0], CANVAS_SVG_VERSION_1_1);
  EXPECT_EQ(versions[1], CANVAS_SVG_VERSION_1_2);
  // Null for both outputs must be accepted; the test is that the call returns.
  canvas_svg_get_versions(nullptr, nullptr);
  EXPECT_STREQ(canvas_svg_version_to_string(CANVAS_SVG_VERSION_1_1), "SVG 1.1");
  EXPECT_STREQ(canvas_svg_version_to_string(CANVAS_SVG_VERSION_1_2), "SVG 1.2");
  // The calls go through the C helper because these values lie outside the enumeration. An unknown
  // version has no name and gives null, not an empty string.
  for (int unknown : {2, -1, 100}) EXPECT_EQ(svg_version_name(unknown), nullptr) << unknown;
  EXPECT_STREQ(svg_version_name(1), "SVG 1.2");
}

// Restricting the version of an image or PDF surface must put that surface itself into an error
// state, since the call returns nothing.
TEST(SvgSurface, RestrictingAnotherKindOfSurfaceLatchesTheSurfaceTypeStatus) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  sink s;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(sink_write, &s, 10, 10);
  for (canvas_surface_t *surface : {image, pdf}) {
    canvas_svg_surface_restrict_to_version(surface, CANVAS_SVG_VERSION_1_2);
    EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_WRONG_SURFACE_TYPE);
    // The number is pinned besides the name, so that reordering the status enumeration is noticed.
    EXPECT_EQ(static_cast<int>(CANVAS_STATUS_WRONG_SURFACE_TYPE), 13);
  }
  canvas_surface_destroy(image);
  canvas_surface_destroy(pdf);
}

// An unknown version is neither an error nor a change: the surface stays usable and the document
// keeps version 1.1, which it has without any restriction.
TEST(SvgSurface, UnknownVersionIsIgnored) {
  SKIP_WITHOUT_XML();
  sink s;
  canvas_surface_t *surface = canvas_svg_surface_create_for_stream(sink_write, &s, 10, 10);
  svg_restrict_to(surface, 7);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS);
  // There is no explicit finish here, so destroying the surface has to write the document that is
  // read next.
  canvas_surface_destroy(surface);
  svg_document doc;
  read(s.bytes, doc);
  EXPECT_EQ(*doc.root->attribute("version"), "1.1");
}

TEST(SvgSurface, OnePageOfARedRectangle) {
  SKIP_WITHOUT_XML();
  sink s;
  ASSERT_EQ(draw(s, 200, 100, CANVAS_SVG_VERSION_1_1,
                 [](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_source_rgb(cr, 1, 0, 0);
                   canvas_rectangle(cr, 10, 20, 30, 40);
                   canvas_fill(cr);
                 }),
            CANVAS_STATUS_SUCCESS);
  // Compared on the raw bytes because the parsed tree does not hold the XML declaration. The text
  // is 38 characters long.
  EXPECT_EQ(s.bytes.compare(0, 38, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0);
  svg_document doc;
  read(s.bytes, doc);
  EXPECT_EQ(*doc.root->attribute("width"), "200pt");
  EXPECT_EQ(*doc.root->attribute("height"), "100pt");
  EXPECT_EQ(*doc.root->attribute("viewBox"), "0 0 200 100");
  EXPECT_EQ(*doc.root->attribute("version"), "1.1");
  auto groups = pages(doc);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(*groups[0]->attribute("id"), "surface0");
  auto paths = doc.all("path");
  ASSERT_EQ(paths.size(), 1u);
  auto style = paths[0]->style();
  EXPECT_EQ(style["fill"], "rgb(100%,0%,0%)");
  EXPECT_EQ(style["fill-opacity"], "1");
  EXPECT_EQ(style["stroke"], "none");
  // A rectangle is a move, three lines and a close, followed by a move back to its start; that
  // last move is the fifth point expected below.
  EXPECT_EQ(ops_of(*paths[0]), "MLLLZM");
  expect_points(page_points(*paths[0]), {{10, 20}, {40, 20}, {40, 60}, {10, 60}, {10, 20}});
}

TEST(SvgSurface, EveryPageOfSvg11IsStackedBelowThePreviousOne) {
  SKIP_WITHOUT_XML();
  // Nothing ends the second page, so finishing the surface has to emit it as well.
  auto two_pages = [](canvas_context_t *cr, canvas_surface_t *surface) {
    canvas_rectangle(cr, 1, 2, 3, 4);
    canvas_fill(cr);
    canvas_surface_show_page(surface);
    canvas_rectangle(cr, 5, 6, 7, 8);
    canvas_fill(cr);
  };
  svg_document doc = drawn(100, 50, CANVAS_SVG_VERSION_1_1, two_pages);
  ASSERT_TRUE(doc.root);
  // Two pages of 50 points share one 100 point canvas in SVG 1.1, which has no pages of its own.
  EXPECT_EQ(*doc.root->attribute("height"), "100pt");
  EXPECT_EQ(*doc.root->attribute("viewBox"), "0 0 100 100");
  auto groups = pages(doc);
  ASSERT_EQ(groups.size(), 2u);
  auto first = doc.all("path", groups[0]), second = doc.all("path", groups[1]);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(page_points(*first[0])[0], std::make_pair(1.0, 2.0));
  // The second page is shifted by the height of the first: y is 6 + 50 = 56. The shift shows up
  // because page_points applies the transforms of the enclosing groups.
  EXPECT_EQ(page_points(*second[0])[0], std::make_pair(5.0, 56.0));

  doc = drawn(100, 50, CANVAS_SVG_VERSION_1_2, two_pages);
  ASSERT_TRUE(doc.root);
  // SVG 1.2 has page elements, so the canvas keeps the height of one page and the second page's
  // points are not shifted.
  EXPECT_EQ(*doc.root->attribute("height"), "50pt");
  ASSERT_EQ(doc.all("pageSet").size(), 1u);
  EXPECT_EQ(doc.all("page").size(), 2u);
  groups = pages(doc);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(page_points(*doc.all("path", groups[1])[0])[0], std::make_pair(5.0, 6.0));

  // One page is written as it always was.
  doc = drawn(100, 50, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 1, 2, 3, 4);
    canvas_fill(cr);
  });
  ASSERT_TRUE(doc.root);
  // With a single page nothing is stacked, so the height is that of the page.
  EXPECT_EQ(*doc.root->attribute("height"), "50pt");
  EXPECT_EQ(pages(doc).size(), 1u);
}

// Each row draws the same rectangle and compares corners in page space, so it does not matter
// whether the writer transforms the numbers or emits a transform attribute. A quarter turn takes
// (x, y) to (-y, x), so the corner (10, 5) lands on (-5, 10).
TEST(SvgSurface, GeometryUnderTransformsEqualsWhatWasDrawn) {
  SKIP_WITHOUT_XML();
  struct row {
    const char *name;
    std::function<void(canvas_context_t *)> transform;
    bool stroke;
    std::vector<std::pair<double, double>> want;  // the corners of the rectangle 0,0 10x5 in page space
  };
  const std::vector<row> rows = {
      {"fill translated",
       [](canvas_context_t *cr) { canvas_translate(cr, 20, 30); },
       false,
       {{20, 30}, {30, 30}, {30, 35}, {20, 35}, {20, 30}}},
      {"fill scaled",
       [](canvas_context_t *cr) { canvas_scale(cr, 2, 3); },
       false,
       {{0, 0}, {20, 0}, {20, 15}, {0, 15}, {0, 0}}},
      {"stroke rotated",
       [](canvas_context_t *cr) { canvas_rotate(cr, M_PI / 2); },
       true,
       {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}, {0, 0}}},
      {"stroke scaled",
       [](canvas_context_t *cr) {
         canvas_translate(cr, 50, 50);
         // Unequal factors would distort a pen as well as the path. The 10 by 5 rectangle becomes
         // 5 by 20 and so reaches from (50, 50) to (55, 70).
         canvas_scale(cr, 0.5, 4);
       },
       true,
       {{50, 50}, {55, 50}, {55, 70}, {50, 70}, {50, 50}}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
      r.transform(cr);
      canvas_rectangle(cr, 0, 0, 10, 5);
      if (r.stroke) canvas_stroke(cr);
      else canvas_fill(cr);
    });
    auto paths = doc.all("path");
    ASSERT_EQ(paths.size(), 1u);
    expect_points(page_points(*paths[0]), r.want);
    // Tells a stroke from a fill: the property is expected on stroked paths and must be absent on
    // filled ones.
    EXPECT_EQ(paths[0]->style().count("stroke-width"), r.stroke ? 1u : 0u);
  }
}

TEST(SvgSurface, StrokeStyleAndFillRules) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    // An odd number of dashes must be written as given. SVG repeats an odd list by itself, as the
    // drawing interface does.
    const double dashes[] = {4, 2, 1};
    canvas_set_dash(cr, dashes, 3, 1.5);
    canvas_set_line_width(cr, 3);
    canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
    canvas_set_line_join(cr, CANVAS_LINE_JOIN_BEVEL);
    canvas_set_miter_limit(cr, 7);
    canvas_set_source_rgba(cr, 0, 0, 1, 0.5);
    canvas_move_to(cr, 10, 10);
    canvas_line_to(cr, 90, 10);
    canvas_stroke(cr);
    canvas_set_source_rgb(cr, 0, 1, 0);
    canvas_set_fill_rule(cr, CANVAS_FILL_RULE_EVEN_ODD);
    canvas_rectangle(cr, 10, 20, 10, 10);
    canvas_fill(cr);
    canvas_set_fill_rule(cr, CANVAS_FILL_RULE_WINDING);
    canvas_rectangle(cr, 30, 20, 10, 10);
    canvas_fill(cr);
  });
  auto paths = doc.all("path");
  ASSERT_EQ(paths.size(), 3u);
  auto stroke = paths[0]->style();
  // The colour and its alpha are separate properties, so rgba(0, 0, 1, 0.5) becomes a colour in
  // percent and an opacity of 0.5. No transform is set, so the widths and dash lengths come out
  // unscaled.
  EXPECT_EQ(stroke["fill"], "none");
  EXPECT_EQ(stroke["stroke"], "rgb(0%,0%,100%)");
  EXPECT_EQ(stroke["stroke-opacity"], "0.5");
  EXPECT_EQ(stroke["stroke-width"], "3");
  EXPECT_EQ(stroke["stroke-linecap"], "round");
  EXPECT_EQ(stroke["stroke-linejoin"], "bevel");
  EXPECT_EQ(stroke["stroke-dasharray"], "4,2,1");
  EXPECT_EQ(stroke["stroke-dashoffset"], "1.5");
  EXPECT_EQ(stroke["stroke-miterlimit"], "7");
  // Both rectangles state their rule, so the second must not carry over the even-odd rule that was
  // set for the first.
  EXPECT_EQ(paths[1]->style()["fill-rule"], "evenodd");
  EXPECT_EQ(paths[2]->style()["fill-rule"], "nonzero");
}

// The gradient is set in user space, under a translation by 10 and a scale by 2 and 4. Its start
// (1, 2) belongs at (2 * 1 + 10, 4 * 2) = (12, 8) on the page, its end (11, 12) at (32, 48).
TEST(SvgSurface, AStrokesPaintFollowsItsTransform) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_translate(cr, 10, 0);
    canvas_scale(cr, 2, 4);
    canvas_pattern_t *g = canvas_pattern_create_linear(1, 2, 11, 12);
    canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    canvas_set_source(cr, g);
    // The stroke comes after this, so the context has to keep the source alive without the
    // caller's reference.
    canvas_pattern_destroy(g);
    canvas_rectangle(cr, 0, 0, 20, 20);
    canvas_stroke(cr);
  });
  auto paths = doc.all("path");
  ASSERT_EQ(paths.size(), 1u);
  auto gradients = doc.all("linearGradient");
  ASSERT_EQ(gradients.size(), 1u);
  EXPECT_EQ(paths[0]->style()["stroke"], "url(#" + *gradients[0]->attribute("id") + ")");
  // The gradient's ends through its own transform, then the path's, land where they were set.
  const svg_element &g = *gradients[0];
  double x1 = std::stod(*g.attribute("x1")), y1 = std::stod(*g.attribute("y1"));
  double x2 = std::stod(*g.attribute("x2")), y2 = std::stod(*g.attribute("y2"));
  // The order matters: a paint server's own transform applies inside the space of the element that
  // uses it. If the gradient carried the full page transform too, the ends would be scaled twice
  // and miss the expected points.
  for (const auto &m : {canvas_test::transform_of(g, "gradientTransform"), canvas_test::transform_of(*paths[0])}) {
    canvas_test::apply(m, x1, y1);
    canvas_test::apply(m, x2, y2);
  }
  EXPECT_NEAR(x1, 12, 1e-4);
  EXPECT_NEAR(y1, 8, 1e-4);
  EXPECT_NEAR(x2, 32, 1e-4);
  EXPECT_NEAR(y2, 48, 1e-4);
}

// The writer may emit one path with both paints or two paths with one each; the flags gather over
// the paths found, so both forms pass. The square from 5 to 15 is doubled to 10 to 30 in either
// case.
TEST(SvgSurface, FillAndStrokeOfOnePath) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_scale(cr, 2, 2);
    canvas_rectangle(cr, 5, 5, 10, 10);
    canvas_set_source_rgb(cr, 1, 0, 0);
    canvas_fill_preserve(cr);
    canvas_set_source_rgb(cr, 0, 0, 1);
    canvas_stroke(cr);
  });
  auto paths = doc.all("path");
  ASSERT_FALSE(paths.empty());
  bool filled = false, stroked = false;
  for (const svg_element *path : paths) {
    auto style = path->style();
    filled |= style["fill"] == "rgb(100%,0%,0%)";
    stroked |= style["stroke"] == "rgb(0%,0%,100%)";
    expect_points(page_points(*path), {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}});
  }
  EXPECT_TRUE(filled);
  EXPECT_TRUE(stroked);
}

// Two successive clips intersect, which SVG expresses by nesting one clipped group in another. The
// fill rule changes between the two, so the even-odd rule belongs to the inner group.
TEST(SvgSurface, ClipsAreDefinitionsAndTheirGroupsClose) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 10, 10, 50, 50);
    canvas_clip(cr);
    canvas_set_fill_rule(cr, CANVAS_FILL_RULE_EVEN_ODD);
    canvas_arc(cr, 30, 30, 20, 0, 2 * M_PI);
    canvas_clip(cr);
    canvas_paint(cr);
  });
  auto clips = doc.all("clipPath");
  ASSERT_EQ(clips.size(), 2u);
  auto groups = pages(doc);
  ASSERT_EQ(groups.size(), 1u);
  auto clip_groups = doc.all("g", groups[0]);
  // `all` counts the element it starts from, so index 0 is the page and the clips begin at 1.
  ASSERT_EQ(clip_groups.size(), 3u);  // the page and two nested clip groups
  EXPECT_EQ(*clip_groups[1]->attribute("clip-path"), "url(#" + *clips[0]->attribute("id") + ")");
  EXPECT_EQ(*clip_groups[2]->attribute("clip-rule"), "evenodd");
  EXPECT_EQ(clip_groups[2]->parent, clip_groups[1]);
  // Painting the whole page is written as a rectangle, and it has to lie inside the innermost
  // clip.
  ASSERT_EQ(doc.all("rect", clip_groups[2]).size(), 1u);
  // The clip's outline is checked in page space, through the transforms of the definition that
  // holds it.
  expect_points(page_points(*doc.all("path", clips[0])[0]), {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}});
}

// XOR has no equivalent in SVG 1.1, so the black rectangle is drawn into the image along with the
// red one and no path remains. SVG 1.2 can express it with the comp-op property.
TEST(SvgSurface, OperatorsOutsideSvg11BecomeImagesAndSvg12WritesThem) {
  SKIP_WITHOUT_XML();
  auto xor_scene = [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 0, 0, 20, 20);
    canvas_fill(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_XOR);
    canvas_set_source_rgb(cr, 1, 0, 0);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
  };
  svg_document doc = drawn(40, 40, CANVAS_SVG_VERSION_1_1, xor_scene);
  EXPECT_EQ(doc.all("image").size(), 1u);
  EXPECT_EQ(doc.all("path").size(), 0u);
  doc = drawn(40, 40, CANVAS_SVG_VERSION_1_2, xor_scene);
  EXPECT_EQ(doc.all("image").size(), 0u);
  auto paths = doc.all("path");
  ASSERT_EQ(paths.size(), 2u);
  // The default operator is left unwritten, so the property appears on the second path alone.
  EXPECT_EQ(paths[0]->style().count("comp-op"), 0u);
  EXPECT_EQ(paths[1]->style()["comp-op"], "xor");
  EXPECT_EQ(*doc.root->attribute("version"), "1.2");

  // Saturate has no SVG form: an image of that part of the page, beside the native drawing.
  doc = drawn(40, 40, CANVAS_SVG_VERSION_1_2, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 0, 0, 10, 10);
    canvas_fill(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_SATURATE);
    canvas_rectangle(cr, 20, 20, 10, 10);
    canvas_fill(cr);
  });
  // The first rectangle stays a path; only the saturated one turns into an image.
  EXPECT_EQ(doc.all("path").size(), 1u);
  ASSERT_EQ(doc.all("image").size(), 1u);
  // 10 * 300 / 72 is 41.67, rounded up so that the image covers the whole area.
  EXPECT_EQ(*doc.all("image")[0]->attribute("width"), "42");  // 10 points at 300 pixels per inch
}

// Clearing the entire page makes earlier drawing invisible, so the writer drops it. Just the small
// rectangle drawn afterwards may remain, and its position proves that it is the one that did.
TEST(SvgSurface, ClearStartsThePageAgain) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(40, 40, CANVAS_SVG_VERSION_1_2, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 0, 0, 20, 20);
    canvas_fill(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_CLEAR);
    canvas_paint(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_OVER);
    canvas_rectangle(cr, 5, 5, 1, 1);
    canvas_fill(cr);
  });
  auto paths = doc.all("path");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(page_points(*paths[0])[0], std::make_pair(5.0, 5.0));
}

// An SVG mask works by luminance, whereas the drawing interface masks by alpha, so a filter has to
// carry alpha over into colour. The same pattern is used twice.
TEST(SvgSurface, MasksAreDefinitionsThroughTheAlphaFilter) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(40, 40, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_pattern_t *mask = canvas_pattern_create_linear(0, 0, 40, 0);
    canvas_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 1);
    canvas_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
    canvas_set_source_rgb(cr, 0, 0, 1);
    canvas_mask(cr, mask);
    canvas_mask(cr, mask);
    canvas_pattern_destroy(mask);
  });
  auto masks = doc.all("mask");
  // Each use of the mask gets its own mask and gradient definitions, but they share one filter.
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(doc.all("filter").size(), 1u);
  EXPECT_EQ(doc.all("linearGradient").size(), 2u);
  auto rects = doc.all("rect", pages(doc)[0]);
  ASSERT_EQ(rects.size(), 2u);
  // Masks and the rectangles using them appear in the same order, so the second rectangle must
  // point at the second mask.
  EXPECT_EQ(*rects[1]->attribute("mask"), "url(#" + *masks[1]->attribute("id") + ")");
}

struct stop {
  double offset;
  std::string color;
  std::string opacity;
};

// Treats all children of the gradient as stops and needs an offset on each. The text of colour and
// opacity is kept, so the tests compare exactly what was written.
std::vector<stop> stops_of(const svg_element &gradient) {
  std::vector<stop> out;
  for (const auto &child : gradient.children) {
    auto style = child->style();
    out.push_back({std::stod(*child->attribute("offset")), style["stop-color"], style["stop-opacity"]});
  }
  return out;
}

TEST(SvgSurface, LinearGradientsKeepTheirEndsStopsAndExtend) {
  SKIP_WITHOUT_XML();
  struct row {
    canvas_extend_t extend;
    const char *spread;  // null: none written
  };
  // Padding is SVG's default and is left unwritten, hence null. The row without an extend has no
  // spread method either, but differs in its stops.
  for (const row &r : {row{CANVAS_EXTEND_PAD, nullptr}, row{CANVAS_EXTEND_REPEAT, "repeat"},
                       row{CANVAS_EXTEND_REFLECT, "reflect"}, row{CANVAS_EXTEND_NONE, nullptr}}) {
    svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
      canvas_scale(cr, 2, 2);
      canvas_pattern_t *g = canvas_pattern_create_linear(10, 20, 30, 40);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
      canvas_pattern_add_color_stop_rgba(g, 1, 0, 0, 1, 0.25);
      canvas_pattern_set_extend(g, r.extend);
      canvas_set_source(cr, g);
      canvas_rectangle(cr, 0, 0, 50, 50);
      canvas_fill(cr);
      canvas_pattern_destroy(g);
    });
    auto gradients = doc.all("linearGradient");
    ASSERT_EQ(gradients.size(), 1u);
    const svg_element &g = *gradients[0];
    // An absent attribute and a null expectation both become the empty string, so one comparison
    // covers the four rows.
    EXPECT_EQ(g.attribute("spreadMethod") ? *g.attribute("spreadMethod") : "", r.spread ? r.spread : "");
    // The ends in page space: the gradient's own coordinates through its transform.
    double x1 = std::stod(*g.attribute("x1")), y1 = std::stod(*g.attribute("y1"));
    double x2 = std::stod(*g.attribute("x2")), y2 = std::stod(*g.attribute("y2"));
    auto m = canvas_test::transform_of(g, "gradientTransform");
    // The scale by 2 takes (10, 20) to (20, 40) and (30, 40) to (60, 80), whether it is found in
    // the coordinates or in the gradient's transform.
    canvas_test::apply(m, x1, y1);
    canvas_test::apply(m, x2, y2);
    EXPECT_NEAR(x1, 20, 1e-4);
    EXPECT_NEAR(y1, 40, 1e-4);
    EXPECT_NEAR(x2, 60, 1e-4);
    EXPECT_NEAR(y2, 80, 1e-4);
    auto stops = stops_of(g);
    // Without an extend the gradient is clear beyond its ends, which SVG's padding would fill.
    if (r.extend == CANVAS_EXTEND_NONE) {
      ASSERT_EQ(stops.size(), 4u);
      EXPECT_EQ(stops.front().offset, 0);
      EXPECT_EQ(stops.front().opacity, "0");
      EXPECT_EQ(stops.back().offset, 1);
      EXPECT_EQ(stops.back().opacity, "0");
      // Cuts off the two clear stops at the ends, so the checks below apply to all four rows
      // alike. The braces copy both stops before the vector is overwritten.
      stops = {stops[1], stops[2]};
    }
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].offset, 0);
    EXPECT_EQ(stops[0].color, "rgb(100%,0%,0%)");
    EXPECT_EQ(stops[1].offset, 1);
    EXPECT_EQ(stops[1].opacity, "0.25");
    EXPECT_EQ(doc.all("path")[0]->style()["fill"], "url(#" + *g.attribute("id") + ")");
  }
}

TEST(SvgSurface, RadialGradientsBetweenNestedCircles) {
  SKIP_WITHOUT_XML();
  // Concentric circles with an outer radius of 100; the inner radius and the extend are what the
  // cases vary.
  auto radial = [](canvas_extend_t extend, double r0) {
    return drawn(200, 200, CANVAS_SVG_VERSION_1_1, [=](canvas_context_t *cr, canvas_surface_t *) {
      canvas_pattern_t *g = canvas_pattern_create_radial(100, 100, r0, 100, 100, 100);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
      canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
      canvas_pattern_set_extend(g, extend);
      canvas_set_source(cr, g);
      canvas_paint(cr);
      canvas_pattern_destroy(g);
    });
  };
  // No extend: clear before the inner circle and after the outer one, the stops between.
  svg_document doc = radial(CANVAS_EXTEND_NONE, 10);
  auto gradients = doc.all("radialGradient");
  ASSERT_EQ(gradients.size(), 1u);
  EXPECT_EQ(*gradients[0]->attribute("r"), "100");
  auto stops = stops_of(*gradients[0]);
  // With radii 10 and 100 the inner circle sits at offset 10 / 100 = 0.1. Two stops share that
  // offset, clear and then red, which makes a hard edge; the outer circle does the same at 1, blue
  // and then clear.
  ASSERT_EQ(stops.size(), 5u);
  EXPECT_EQ(stops[0].offset, 0);
  EXPECT_EQ(stops[0].opacity, "0");
  EXPECT_NEAR(stops[1].offset, 0.1, 1e-9);
  EXPECT_EQ(stops[1].opacity, "0");
  EXPECT_NEAR(stops[2].offset, 0.1, 1e-9);
  EXPECT_EQ(stops[2].color, "rgb(100%,0%,0%)");
  EXPECT_EQ(stops[3].offset, 1);
  EXPECT_EQ(stops[3].color, "rgb(0%,0%,100%)");
  EXPECT_EQ(stops[4].offset, 1);
  EXPECT_EQ(stops[4].opacity, "0");

  // Reflection: one repeat of twice the width, the stops there and back.
  doc = radial(CANVAS_EXTEND_REFLECT, 50);
  gradients = doc.all("radialGradient");
  ASSERT_EQ(gradients.size(), 1u);
  // The reflection is spelled out in the stops, so the spread method is a plain repeat. Its period
  // is there and back between the circles, 2 * (100 - 50) = 100.
  EXPECT_EQ(*gradients[0]->attribute("spreadMethod"), "repeat");
  EXPECT_EQ(*gradients[0]->attribute("r"), "100");  // 2 * 100 - 50 - 50
  stops = stops_of(*gradients[0]);
  std::vector<std::string> colors;
  for (const stop &s : stops) colors.push_back(s.color);
  // SVG needs offsets that never decrease; a stop below its predecessor would be moved up to it
  // and shift the colours.
  for (size_t i = 1; i < stops.size(); ++i) EXPECT_GE(stops[i].offset, stops[i - 1].offset);
  // The repeat of 100 from the focus: the inner circle (50) at offset 0.5 has the first colour, the outer
  // circle (100) and the turn back (150) at its ends the last one.
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(colors.front(), "rgb(0%,0%,100%)");
  EXPECT_EQ(colors.back(), "rgb(0%,0%,100%)");
  for (const stop &s : stops)
    if (std::fabs(s.offset - 0.5) < 1e-9) {
      EXPECT_EQ(s.color, "rgb(100%,0%,0%)");
    }
  // The loop above also passes when no stop lies at 0.5, so this makes sure that the first colour
  // occurs at all.
  EXPECT_NE(std::find(colors.begin(), colors.end(), "rgb(100%,0%,0%)"), colors.end());

  // Circles that do not nest have no SVG form: a fallback image.
  doc = drawn(200, 200, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    // The centres are 160 apart and the radii are 10 and 20, so neither circle contains the other.
    canvas_pattern_t *g = canvas_pattern_create_radial(20, 100, 10, 180, 100, 20);
    canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    canvas_set_source(cr, g);
    canvas_paint(cr);
    canvas_pattern_destroy(g);
  });
  EXPECT_EQ(doc.all("radialGradient").size(), 0u);
  EXPECT_EQ(doc.all("image").size(), 1u);
}

// A picture whose every pixel differs, in straight RGBA.
canvas_surface_t *picture(int width, int height, std::vector<std::array<uint8_t, 4>> &pixels) {
  // Returns a surface the caller must destroy and appends the expected pixels to `pixels`, which
  // should start empty. Column 0 is clear and the rest opaque, so colour values are the same with
  // and without premultiplied alpha, and the decoded PNG can be compared directly.
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, width, height);
  unsigned char *data = canvas_image_surface_get_data(image);
  const int stride = canvas_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t a = static_cast<uint8_t>(x == 0 ? 0 : 255);
      const uint8_t r = static_cast<uint8_t>(x * 40), g = static_cast<uint8_t>(y * 50), b = static_cast<uint8_t>(x ^ y);
      pixels.push_back(a == 0 ? std::array<uint8_t, 4>{0, 0, 0, 0} : std::array<uint8_t, 4>{r, g, b, a});
      // The format stores a pixel as one 32-bit word in the machine's byte order, so the word is
      // assembled by shifts and copied whole.
      const uint32_t p = a == 0 ? 0 : uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
      // Rows are stepped by the stride, which may be larger than 4 * width.
      std::memcpy(data + y * stride + 4 * x, &p, 4);
    }
  // The pixels were written behind the surface's back, so it has to be told before it is used as a
  // source.
  canvas_surface_mark_dirty(image);
  return image;
}

canvas_status_t sink_png(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

// Undoes the writer's steps in turn: data URI prefix, base64, PNG. The returned pixels are
// straight RGBA, row by row from the top, in the order in which `picture` lists them.
std::vector<std::array<uint8_t, 4>> image_pixels(const svg_element &image, uint32_t &width, uint32_t &height) {
  const std::string *href = image.attribute("xlink:href");
  const std::string prefix = "data:image/png;base64,";
  EXPECT_TRUE(href != nullptr && href->compare(0, prefix.size(), prefix) == 0);
  std::vector<uint8_t> png;
  EXPECT_TRUE(canvas_test::base64_decode(href->substr(prefix.size()), png));
  canvas_test::png_pixels decoded;
  std::string error;
  EXPECT_TRUE(canvas_test::png_decode(png, decoded, error)) << error;
  width = decoded.width;
  height = decoded.height;
  return decoded.rgba;
}

TEST(SvgSurface, ImagesAreBase64PngOfTheirPixels) {
  SKIP_WITHOUT_XML();
  // Sizes whose PNG files leave 0, 1 and 2 bytes over a base64 group somewhere among them.
  int lengths_mod_3 = 0;
  // The sides are chosen for the PNG lengths they produce; the mask gathered below proves that
  // they suffice.
  for (int side : {1, 2, 3, 5, 7, 9, 11}) {
    SCOPED_TRACE(side);
    std::vector<std::array<uint8_t, 4>> pixels;
    canvas_surface_t *image = picture(side + 1, side, pixels);
    svg_document doc = drawn(50, 50, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
      canvas_translate(cr, 10, 5);
      canvas_scale(cr, 2, 2);
      // The image is set as the source after the transform, so the transform becomes part of its
      // placement.
      canvas_set_source_surface(cr, image, 0, 0);
      canvas_paint(cr);
    });
    std::string png;
    ASSERT_EQ(canvas_surface_write_to_png_stream(image, sink_png, &png), CANVAS_STATUS_SUCCESS);
    canvas_surface_destroy(image);
    auto images = doc.all("image");
    ASSERT_EQ(images.size(), 1u);
    // The size is given in image pixels; the scale by 2 is left to the transform attribute.
    EXPECT_EQ(*images[0]->attribute("width"), std::to_string(side + 1));
    // The data is the PNG writer's file itself, whatever its length modulo 3.
    std::vector<uint8_t> data;
    // 22 is the length of "data:image/png;base64,".
    ASSERT_TRUE(canvas_test::base64_decode(images[0]->attribute("xlink:href")->substr(22), data));
    EXPECT_EQ(std::string(data.begin(), data.end()), png);
    // Sets bit 0, 1 or 2 according to the remainder, so the final 7 means that all three occurred.
    lengths_mod_3 |= 1 << png.size() % 3;
    uint32_t w = 0, h = 0;
    auto got = image_pixels(*images[0], w, h);
    EXPECT_EQ(w, static_cast<uint32_t>(side + 1));
    EXPECT_EQ(h, static_cast<uint32_t>(side));
    EXPECT_EQ(got, pixels);
    auto m = canvas_test::transform_of(*images[0]);
    EXPECT_EQ(m, (canvas_test::affine{2, 0, 0, 2, 10, 5}));
  }
  EXPECT_EQ(lengths_mod_3, 7);
}

TEST(SvgSurface, RepeatedImagesArePatterns) {
  SKIP_WITHOUT_XML();
  std::vector<std::array<uint8_t, 4>> pixels;
  canvas_surface_t *image = picture(4, 3, pixels);
  svg_document doc = drawn(50, 50, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_source_surface(cr, image, 3, 4);
    // The extend belongs to the pattern that canvas_set_source_surface has just made, so it has to
    // be set after that call.
    canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REPEAT);
    canvas_rectangle(cr, 0, 0, 50, 50);
    canvas_fill(cr);
  });
  canvas_surface_destroy(image);
  auto patterns = doc.all("pattern");
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(*patterns[0]->attribute("width"), "4");
  // The tile is 4 wide, and the offset (3, 4) at which the source was set moves the tiling instead
  // of the rectangle filled with it.
  EXPECT_EQ(canvas_test::transform_of(*patterns[0], "patternTransform"), (canvas_test::affine{1, 0, 0, 1, 3, 4}));
  uint32_t w, h;
  EXPECT_EQ(image_pixels(*doc.all("image", patterns[0])[0], w, h), pixels);
  EXPECT_EQ(doc.all("path")[0]->style()["fill"], "url(#" + *patterns[0]->attribute("id") + ")");
}

// SVG patterns can do no more than repeat, so neither of these extends can be written as one. The
// image then holds the rendered page, 24 * 300 / 72 = 100 by 12 * 300 / 72 = 50 pixels, and not
// the 4 by 3 picture.
TEST(SvgSurface, PaddedAndReflectedImagesAreFallbackImages) {
  SKIP_WITHOUT_XML();
  for (canvas_extend_t extend : {CANVAS_EXTEND_PAD, CANVAS_EXTEND_REFLECT}) {
    SCOPED_TRACE(extend);
    std::vector<std::array<uint8_t, 4>> pixels;
    canvas_surface_t *image = picture(4, 3, pixels);
    svg_document doc = drawn(24, 12, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
      canvas_set_source_surface(cr, image, 0, 0);
      canvas_pattern_set_extend(canvas_get_source(cr), extend);
      canvas_paint(cr);
    });
    canvas_surface_destroy(image);
    EXPECT_EQ(doc.all("pattern").size(), 0u);
    auto images = doc.all("image");
    ASSERT_EQ(images.size(), 1u);
    // The page at 300 pixels per inch.
    EXPECT_EQ(*images[0]->attribute("width"), "100");
    EXPECT_EQ(*images[0]->attribute("height"), "50");
  }
}

TEST(SvgSurface, AMaskOverATransformedImageIsInPageSpace) {
  SKIP_WITHOUT_XML();
  std::vector<std::array<uint8_t, 4>> pixels;
  canvas_surface_t *image = picture(4, 3, pixels);
  svg_document doc = drawn(40, 40, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_pattern_t *mask = canvas_pattern_create_linear(0, 0, 40, 0);
    canvas_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 1);
    canvas_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
    canvas_translate(cr, 10, 10);
    canvas_scale(cr, 3, 3);
    canvas_set_source_surface(cr, image, 0, 0);
    // A source keeps the transform in force when it was set. After this reset the image is still
    // scaled by 3 at (10, 10), while the mask is taken in page space.
    canvas_identity_matrix(cr);
    canvas_mask(cr, mask);
    canvas_pattern_destroy(mask);
  });
  canvas_surface_destroy(image);
  auto masks = doc.all("mask");
  ASSERT_EQ(masks.size(), 1u);
  // The gradient is defined beside the mask and not inside it, so the search starts at the mask's
  // parent.
  auto gradients = doc.all("linearGradient", masks[0]->parent);
  ASSERT_EQ(gradients.size(), 1u);
  // The mask was set under the identity, so its gradient must not have picked up the image's
  // scale.
  EXPECT_EQ(gradients[0]->attribute("gradientTransform"), nullptr);
  auto images = doc.all("image", pages(doc)[0]);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(canvas_test::transform_of(*images[0]), (canvas_test::affine{3, 0, 0, 3, 10, 10}));
  EXPECT_EQ(images[0]->attribute("mask"), nullptr);
  // The mask sits on an element around the image. On the image itself it would be read in the
  // image's own space and be scaled by 3 with it.
  EXPECT_EQ(*images[0]->parent->attribute("mask"), "url(#" + *masks[0]->attribute("id") + ")");
}

TEST(SvgSurface, ARecordingIsWrittenOnceAndUsedWhereverItIsDrawn) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    canvas_push_group(cr);
    canvas_set_source_rgb(cr, 0, 1, 0);
    canvas_rectangle(cr, 1, 2, 3, 4);
    canvas_fill(cr);
    canvas_pattern_t *group = canvas_pop_group(cr);
    canvas_set_source(cr, group);
    canvas_paint(cr);
    // Moves the second drawing of the same group, so the two uses share a target and differ in
    // their transforms.
    canvas_translate(cr, 50, 0);
    canvas_set_source(cr, group);
    canvas_paint(cr);
    canvas_pattern_destroy(group);
  });
  auto uses = doc.all("use", pages(doc)[0]);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(*uses[0]->attribute("xlink:href"), *uses[1]->attribute("xlink:href"));
  // Cuts off the leading "#". A missing id makes `at` throw, which fails the test.
  const svg_element *nested = doc.ids.at(uses[0]->attribute("xlink:href")->substr(1));
  EXPECT_EQ(nested->name, "g");
  auto paths = doc.all("path", nested);
  ASSERT_EQ(paths.size(), 1u);
  // The points are in the recording's own space, since page_points does not pass through a `use`;
  // both placements leave the recorded content unchanged.
  expect_points(page_points(*paths[0]), {{1, 2}, {4, 2}, {4, 6}, {1, 6}, {1, 2}});
  EXPECT_EQ(canvas_test::transform_of(*uses[1]), (canvas_test::affine{1, 0, 0, 1, 50, 0}));
}

TEST(SvgSurface, GlyphsAreSymbolsOfTheirOutlines) {
  SKIP_WITHOUT_XML();
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  svg_document doc = drawn(200, 100, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 20);
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "abba");
    // A source other than a colour fills the outlines.
    canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 100, 0);
    canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    canvas_set_source(cr, g);
    canvas_move_to(cr, 10, 80);
    canvas_show_text(cr, "a");
    canvas_pattern_destroy(g);
  });
  auto symbols = doc.all("symbol");
  ASSERT_EQ(symbols.size(), 3u);  // .notdef, a and b
  auto uses = doc.all("use", pages(doc)[0]);
  ASSERT_EQ(uses.size(), 4u);
  // "abba" has equal letters at its ends and in its middle, so four uses share two symbols. The
  // position is on the `use`, not in the symbol.
  EXPECT_EQ(*uses[0]->attribute("xlink:href"), *uses[3]->attribute("xlink:href"));
  EXPECT_EQ(*uses[1]->attribute("xlink:href"), *uses[2]->attribute("xlink:href"));
  EXPECT_EQ(*uses[0]->attribute("x"), "10");
  EXPECT_EQ(*uses[0]->attribute("y"), "50");
  const svg_element *a = doc.ids.at(uses[0]->attribute("xlink:href")->substr(1));
  ASSERT_EQ(doc.all("path", a).size(), 1u);
  auto outline = page_points(*doc.all("path", a)[0]);
  ASSERT_FALSE(outline.empty());
  // The symbol is the outline of "a" at 20 points, point for point.
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 20);
  const unsigned long index = font->backend->ucs4_to_index(font, 'a');
  // The cache stays frozen while the glyph's path is read, so that the glyph cannot be evicted
  // meanwhile; the thaw follows after the last use.
  _canvas_scaled_font_freeze_cache(font);
  canvas_scaled_glyph_t *glyph = nullptr;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(font, index, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph), CANVAS_STATUS_SUCCESS);
  std::vector<std::pair<double, double>> want;
  // The lambdas capture nothing because they are passed as C function pointers; the list travels
  // through the closure argument.
  auto point = [](void *closure, const canvas_point_t *p) {
    static_cast<std::vector<std::pair<double, double>> *>(closure)->emplace_back(_canvas_fixed_to_double(p->x),
                                                                                 _canvas_fixed_to_double(p->y));
    return CANVAS_STATUS_SUCCESS;
  };
  auto curve = [](void *closure, const canvas_point_t *b, const canvas_point_t *c, const canvas_point_t *d) {
    auto *out = static_cast<std::vector<std::pair<double, double>> *>(closure);
    // Adds both control points and the end point in order, exactly as page_points lists a C
    // command, so that the two lists line up.
    for (const canvas_point_t *p : {b, c, d})
      out->emplace_back(_canvas_fixed_to_double(p->x), _canvas_fixed_to_double(p->y));
    return CANVAS_STATUS_SUCCESS;
  };
  // One callback serves moves and lines alike. Closing adds no point, just as Z adds none to the
  // list read from the document.
  _canvas_path_fixed_interpret(
      glyph->path, CANVAS_DIRECTION_FORWARD, point, point, curve, [](void *) { return CANVAS_STATUS_SUCCESS; }, &want);
  _canvas_scaled_font_thaw_cache(font);
  canvas_scaled_font_destroy(font);
  expect_points(outline, want);
  // The last "a" is filled with a gradient and must appear on the page as a path, not as a fifth
  // use.
  EXPECT_EQ(doc.all("path", pages(doc)[0]).size(), 1u);
  canvas_font_face_destroy(face);
}

TEST(SvgSurface, BitmapGlyphsAreSymbolsOfTheirPixels) {
  SKIP_WITHOUT_XML();
  const std::string path = canvas_doc_test::font_path(quillet_test::kTerminus);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 16);
  const unsigned long glyph = font->backend->ucs4_to_index(font, 'A');
  // Index 0 stands for a missing glyph, so the font must really contain "A".
  ASSERT_NE(glyph, 0u);
  // The glyph's set pixels, in glyph space.
  std::vector<std::pair<double, double>> want;
  _canvas_scaled_font_freeze_cache(font);
  canvas_scaled_glyph_t *scaled = nullptr;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(font, glyph, CANVAS_SCALED_GLYPH_INFO_SURFACE, &scaled), CANVAS_STATUS_SUCCESS);
  const canvas_image_surface_t *image = scaled->surface;
  // The pixels are listed row by row, and the comparison below expects the symbol's rectangles in
  // the same order.
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned char *row = image->data + y * image->stride;
      // In the one-bit format the lowest bit is the leftmost pixel: x = 10 is bit 2 of byte 1. In
      // the other case a byte counts as set from half coverage up.
      if (image->format == CANVAS_FORMAT_A1 ? (row[x >> 3] >> (x & 7)) & 1 : row[x] >= 0x80) {
        double gx = x, gy = y;
        // Takes the pixel position back through the image's device transform, which puts it
        // relative to the glyph's origin.
        canvas_matrix_transform_point(&image->base.device_transform_inverse, &gx, &gy);
        want.emplace_back(gx, gy);
      }
    }
  _canvas_scaled_font_thaw_cache(font);
  canvas_scaled_font_destroy(font);
  ASSERT_FALSE(want.empty());

  svg_document doc = drawn(100, 100, CANVAS_SVG_VERSION_1_1, [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 16);
    // The position (20, 30) belongs to the `use`; the symbol's rectangles must not contain it, so
    // it is missing from the expected points.
    canvas_glyph_t run = {glyph, 20, 30};
    canvas_show_glyphs(cr, &run, 1);
  });
  canvas_font_face_destroy(face);
  auto uses = doc.all("use", pages(doc)[0]);
  ASSERT_EQ(uses.size(), 1u);
  const svg_element *symbol = doc.ids.at(uses[0]->attribute("xlink:href")->substr(1));
  auto groups = doc.all("g", symbol);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::pair<double, double>> got;
  for (const svg_element *rect : doc.all("rect", groups[0])) {
    // One rectangle per pixel is expected, with neighbours not merged into wider ones.
    EXPECT_EQ(*rect->attribute("width"), "1");
    double x = std::stod(*rect->attribute("x")), y = std::stod(*rect->attribute("y"));
    // Only the group's own transform is applied, which gives glyph space, the space of the
    // expected list.
    canvas_test::apply(canvas_test::transform_of(*groups[0]), x, y);
    got.emplace_back(x, y);
  }
  expect_points(got, want);
}

TEST(SvgSurface, AlphaRecordingsMaskWithoutTheFilter) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(40, 40, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    // A recording with alpha alone already goes through the filter when it is defined. Filtering
    // it again inside the mask would be redundant.
    canvas_push_group_with_content(cr, CANVAS_CONTENT_ALPHA);
    canvas_rectangle(cr, 5, 5, 10, 10);
    canvas_fill(cr);
    canvas_pattern_t *mask = canvas_pop_group(cr);
    canvas_set_source_rgb(cr, 1, 0, 0);
    canvas_mask(cr, mask);
    canvas_pattern_destroy(mask);
  });
  auto masks = doc.all("mask");
  ASSERT_EQ(masks.size(), 1u);
  // The mask's own content has no filter; the alpha-only recording is drawn through the filter once.
  EXPECT_EQ(doc.all("g", masks[0]).size(), 0u);
  auto uses = doc.all("use", masks[0]);
  ASSERT_EQ(uses.size(), 1u);
  const svg_element *nested = doc.ids.at(uses[0]->attribute("xlink:href")->substr(1));
  EXPECT_EQ(*nested->attribute("filter"), "url(#alpha)");
  EXPECT_EQ(doc.all("filter").size(), 1u);
}

TEST(SvgSurface, OpaqueRecordingsStartOnBlack) {
  SKIP_WITHOUT_XML();
  svg_document doc = drawn(40, 30, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
    // Content without alpha cannot be transparent, so areas the recording leaves undrawn have to
    // show as black.
    canvas_push_group_with_content(cr, CANVAS_CONTENT_COLOR);
    canvas_set_source_rgb(cr, 1, 1, 1);
    canvas_rectangle(cr, 5, 5, 10, 10);
    canvas_fill(cr);
    canvas_pop_group_to_source(cr);
    canvas_paint(cr);
  });
  auto uses = doc.all("use", pages(doc)[0]);
  ASSERT_EQ(uses.size(), 1u);
  const svg_element *nested = doc.ids.at(uses[0]->attribute("xlink:href")->substr(1));
  ASSERT_FALSE(nested->children.empty());
  // The black rectangle has to be the first child, as a later one would cover the white rectangle.
  // It spans the whole 40 by 30 page.
  const svg_element &first = *nested->children[0];
  EXPECT_EQ(first.name, "rect");
  EXPECT_EQ(first.style()["fill"], "rgb(0,0,0)");
  EXPECT_EQ(*first.attribute("width"), "40");
  EXPECT_EQ(*first.attribute("height"), "30");
  EXPECT_EQ(doc.all("path", nested).size(), 1u);
}

TEST(SvgSurface, SizesNoPageCanHaveStillGiveADocument) {
  SKIP_WITHOUT_XML();
  // Zero, negative, not a number and far too large, tried as the width. Running out of memory is
  // an acceptable answer; when the status is success, the document must still parse.
  for (double side : {0.0, -5.0, std::nan(""), 1e300}) {
    SCOPED_TRACE(side);
    sink s;
    canvas_status_t status = draw(s, side, 10, CANVAS_SVG_VERSION_1_1, [](canvas_context_t *cr, canvas_surface_t *) {
      canvas_rectangle(cr, 1, 1, 2, 2);
      canvas_fill(cr);
    });
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << status;
    if (status != CANVAS_STATUS_SUCCESS) continue;
    svg_document doc;
    read(s.bytes, doc);
  }
}

TEST(SvgSurface, ANamedFileHoldsTheDocumentOnceFinished) {
  SKIP_WITHOUT_XML();
  const std::string path = testing::TempDir() + "/canvas-svg-file-test.svg";
  canvas_surface_t *surface = canvas_svg_surface_create(path.c_str(), 30, 20);
  canvas_context_t *cr = canvas_create(surface);
  canvas_rectangle(cr, 1, 2, 3, 4);
  canvas_fill(cr);
  canvas_destroy(cr);
  // The file is read after this call because destroying the surface is what finishes the document.
  canvas_surface_destroy(surface);
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Removed before the checks, so that a failure does not leave the file behind.
  std::remove(path.c_str());
  svg_document doc;
  read(bytes, doc);
  EXPECT_EQ(doc.all("path").size(), 1u);
}

TEST(SvgSurface, OutputFailuresReachTheCaller) {
  // Fails the first, second and third write in turn. A document made with fewer than three writes
  // would end in success and fail the test. Nothing is parsed, so no XML reader is needed.
  for (int fail_at : {0, 1, 2}) {
    sink s;
    s.fail_at = fail_at;
    EXPECT_EQ(draw(s, 10, 10, CANVAS_SVG_VERSION_1_1,
                   [](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_rectangle(cr, 1, 1, 2, 2);
                     canvas_fill(cr);
                   }),
              CANVAS_STATUS_WRITE_ERROR);
  }
  // A file that cannot be opened is reported by the new surface itself, before any drawing, and
  // the surface still has to be destroyed.
  canvas_surface_t *surface = canvas_svg_surface_create("/nonexistent-folder/x.svg", 10, 10);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_WRITE_ERROR);
  canvas_surface_destroy(surface);
}

// Counts the allocations of one complete run, then repeats the run once per allocation with that
// one failing. The status must be success or out of memory, never another error or a crash.
TEST(SvgSurface, AllocationFailureAnywhereInAOnePageDocument) {
  std::vector<std::array<uint8_t, 4>> pixels;
  // The image, gradient and font face are made once, outside the counted part, so that the
  // failures hit the drawing and writing of the document alone.
  canvas_surface_t *image = picture(3, 2, pixels);
  canvas_pattern_t *gradient = canvas_pattern_create_radial(20, 20, 5, 20, 20, 30);
  canvas_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.5);
  canvas_pattern_set_extend(gradient, CANVAS_EXTEND_REFLECT);
  const std::string font = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  // Without the font the scene leaves out its text and the rest of the test still runs.
  canvas_font_face_t *face = font.empty() ? nullptr : canvas_doc_test::face_for_file(font);
  const scene scene_of = [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_rectangle(cr, 5, 5, 30, 30);
    canvas_clip(cr);
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
    canvas_set_source(cr, gradient);
    canvas_rectangle(cr, 40, 10, 50, 20);
    canvas_stroke(cr);
    canvas_reset_clip(cr);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
    canvas_push_group(cr);
    canvas_rectangle(cr, 1, 1, 5, 5);
    canvas_fill(cr);
    canvas_pop_group_to_source(cr);
    // Combines a recording as the source with a reflected gradient as the mask, so one call passes
    // through several kinds of definition.
    canvas_mask(cr, gradient);
    if (face != nullptr) {
      canvas_set_source_rgb(cr, 0, 0, 0);
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, 12);
      canvas_move_to(cr, 10, 60);
      canvas_show_text(cr, "Hi");
    }
  };
  // SVG 1.2 besides: operators, fallback images beside native drawing, repeated images and recordings.
  const scene svg12_scene = [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_source_surface(cr, image, 2, 3);
    canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REPEAT);
    canvas_rectangle(cr, 0, 0, 50, 50);
    canvas_fill(cr);
    canvas_push_group(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_XOR);
    canvas_rectangle(cr, 1, 1, 5, 5);
    canvas_fill(cr);
    canvas_pattern_t *group = canvas_pop_group(cr);
    canvas_pattern_set_extend(group, CANVAS_EXTEND_REPEAT);
    canvas_set_source(cr, group);
    canvas_pattern_destroy(group);
    canvas_set_operator(cr, CANVAS_OPERATOR_ATOP);
    canvas_paint(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_SATURATE);
    canvas_rectangle(cr, 60, 60, 10, 10);
    canvas_fill(cr);
  };
  struct row {
    canvas_svg_version_t version;
    const scene *paint;
  };
  for (const row &r : {row{CANVAS_SVG_VERSION_1_1, &scene_of}, row{CANVAS_SVG_VERSION_1_2, &svg12_scene}}) {
    SCOPED_TRACE(r.version);
    sink whole;
    // Reserved up front so that appending to the string does not allocate. Otherwise the test's
    // own buffer would be counted, and a failure could strike there.
    whole.bytes.reserve(1 << 20);
    uint64_t before = alloc_hook::allocations();
    ASSERT_EQ(draw(whole, 100, 100, r.version, *r.paint), CANVAS_STATUS_SUCCESS);
    uint64_t used = alloc_hook::allocations() - before;
    int failures = 0;
    // Error output is captured over the whole loop, because a failed allocation must be reported
    // by the status and print nothing.
    testing::internal::CaptureStderr();
    for (uint64_t n = 1; n <= used; ++n) {
      sink s;
      s.bytes.reserve(1 << 20);
      canvas_status_t status = alloc_hook::failing_at(n, [&] { return draw(s, 100, 100, r.version, *r.paint); });
      // Success is allowed, as a failed allocation may be one that the code can do without.
      EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
      failures += status == CANVAS_STATUS_NO_MEMORY;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // If no run reported out of memory, the failures were not reaching the code and the loop would
    // have proved nothing.
    EXPECT_GT(failures, 0);
  }
  canvas_pattern_destroy(gradient);
  if (face != nullptr) canvas_font_face_destroy(face);
  canvas_surface_destroy(image);
}

}  // namespace
