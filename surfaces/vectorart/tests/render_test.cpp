// Documents end to end: loading, sizes, solid and gradient fills on 1-, 2- and 4-byte surfaces, coverage
// against analytic areas, view boxes, use and symbol, the walk's statuses, and hostile documents.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <string>

#include "vectorart.h"
#include "vectorart_svg.h"

namespace {

struct Surface {
  SDL_Surface *s;
  explicit Surface(int w, int h, int bpp = 32) {
    if (bpp == 32) s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    else if (bpp == 16) s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    else s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, 0, 0, 0, 0);
  }
  ~Surface() { SDL_FreeSurface(s); }
  Uint32 at(int x, int y) const {
    const Uint8 *row = static_cast<const Uint8 *>(s->pixels) + y * s->pitch;
    switch (s->format->BytesPerPixel) {
      case 1: return row[x];
      case 2: return reinterpret_cast<const Uint16 *>(row)[x];
      case 3: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
      default: return reinterpret_cast<const Uint32 *>(row)[x];
    }
  }
  // Sum of the blue channel over the surface, in 0..255 per pixel (a blue fill on black).
  double blue_sum() const {
    double sum = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) sum += at(x, y) & 0xFF;
    return sum;
  }
};

struct Doc {
  SDL_vectorart_context *ctx;
  explicit Doc(const std::string &text) : ctx(SVG_LoadBuffer(const_cast<char *>(text.data()), int(text.size()))) {}
  ~Doc() { SVG_Free(ctx); }
};

std::string svg(const std::string &body, const std::string &attrs = "width=\"100\" height=\"100\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + attrs + ">" +
         body + "</svg>";
}

TEST(Interface, VersionAndSizes) {
  EXPECT_EQ(SVG_Version(), 120);
  struct Case {
    const char *attrs;
    float w, h;
  };
  const Case cases[] = {
      {"", 1, 1}, {"width=\"10cm\" height=\"5in\"", 354.3307f, 450}, {"width=\"12pt\" height=\"2em\"", 15, 2}};
  for (const auto &c : cases) {
    Doc d(svg("", c.attrs));
    ASSERT_NE(d.ctx, nullptr);
    EXPECT_FLOAT_EQ(SVG_Width(d.ctx), c.w) << c.attrs;
    EXPECT_FLOAT_EQ(SVG_Height(d.ctx), c.h) << c.attrs;
  }
}

TEST(Interface, MissingFileAndDirectory) {
  SDL_vectorart_context *ctx = SVG_Load("/nonexistent/file.svg");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SVG_Width(ctx), 0);
  Surface s(8, 8);
  EXPECT_EQ(SVG_RenderToSurface(ctx, 0, 0, s.s), 0);
  EXPECT_EQ(s.blue_sum(), 0);
  SVG_Free(ctx);
  svg_document_t *doc;
  ASSERT_EQ(svg_create(&doc), SVGSTAT_OK);
  EXPECT_EQ(svg_parse(doc, "/nonexistent/file.svg"), SVGSTAT_FILE_MISSING);
  EXPECT_EQ(svg_parse(doc, "/tmp"), SVGSTAT_READ_ERROR);
  svg_destroy(doc);
}

// A fully covered pixel is the fill colour; the coverage of a shape sums to its area times 255.
TEST(Fill, SolidRectAndCircleAreas) {
  struct Case {
    const char *shape;
    double area;
  };
  const Case cases[] = {
      {"<rect x=\"10.5\" y=\"20.25\" width=\"30\" height=\"40\" fill=\"blue\"/>", 1200},
      {"<circle cx=\"50\" cy=\"50\" r=\"30\" fill=\"#0000ff\"/>", M_PI * 900},
      {"<ellipse cx=\"50\" cy=\"50\" rx=\"40\" ry=\"20\" fill=\"blue\"/>", M_PI * 800},
      {"<polygon points=\"10,10 90,10 50,90\" fill=\"blue\"/>", 3200},
      {"<path d=\"M10 10 h80 v80 h-80 z M30 30 v40 h40 v-40 z\" fill=\"blue\"/>", 6400 - 1600},  // hole by winding
      {"<path d=\"M10 10 h80 v80 h-80 z M30 30 h40 v40 h-40 z\" fill-rule=\"evenodd\" fill=\"blue\"/>", 6400 - 1600},
      {"<rect x=\"10\" y=\"10\" width=\"80\" height=\"60\" rx=\"10\" fill=\"blue\"/>", 4800 - (4 - M_PI) * 100},
  };
  for (const auto &c : cases) {
    Surface s(100, 100);
    Doc d(svg(c.shape));
    EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), 0) << c.shape;
    EXPECT_NEAR(s.blue_sum() / 255.0, c.area, c.area * 0.01) << c.shape;
  }
  Surface s(100, 100);
  Doc d(svg("<rect x=\"10\" y=\"10\" width=\"30\" height=\"30\" fill=\"#123456\"/>"));
  SVG_RenderToSurface(d.ctx, 0, 0, s.s);
  EXPECT_EQ(s.at(20, 20), 0xFF123456u);
  EXPECT_EQ(s.at(5, 5), 0u);
}

TEST(Fill, OffsetScaleOriginAndClip) {
  Surface s(200, 200);
  Doc d(svg("<rect x=\"15\" y=\"25\" width=\"1\" height=\"1\" fill=\"blue\"/>"));
  SVG_SetOffset(d.ctx, 10, 20);
  SVG_SetScale(d.ctx, 2, 2);
  SVG_RenderToSurface(d.ctx, 100, 100, s.s);  // (15, 25) lands at (110, 110), 2 pixels wide
  EXPECT_EQ(s.at(110, 110), 0xFF0000FFu);
  EXPECT_EQ(s.at(111, 111), 0xFF0000FFu);
  EXPECT_EQ(s.at(112, 110), 0u);
  EXPECT_EQ(s.at(109, 110), 0u);

  Surface c(100, 100);
  Doc all(svg("<rect width=\"100\" height=\"100\" fill=\"blue\"/>"));
  SVG_SetClipping(all.ctx, 0, 0, 50, 50);
  SVG_RenderToSurface(all.ctx, 0, 0, c.s);
  EXPECT_EQ(c.at(49, 49), 0xFF0000FFu);
  EXPECT_EQ(c.at(50, 49), 0u);
  EXPECT_EQ(c.at(49, 50), 0u);
}

TEST(Fill, PixelSizes) {
  const std::string doc = svg("<rect x=\"0\" y=\"0\" width=\"10.5\" height=\"4\" fill=\"red\" fill-opacity=\"0.5\"/>");
  {
    Surface s(16, 8, 8);
    Doc d(doc);
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
    const Uint32 red = SDL_MapRGB(s.s->format, 255, 0, 0);
    EXPECT_EQ(s.at(3, 1), red);
    EXPECT_EQ(s.at(10, 1), red);  // however faint, the colour's byte
    EXPECT_EQ(s.at(11, 1), 0u);
  }
  {
    Surface s(16, 8, 16);
    Doc d(doc);
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
    EXPECT_EQ(s.at(3, 1), ((0xF800u * 127) >> 8) & 0xF800);  // e = (127 * 256) >> 8
  }
  {
    Surface s(16, 8, 24);
    Doc d(doc);
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(s.at(x, 1), 0u);
  }
  {
    Surface s(16, 8, 32);
    Doc d(doc);
    SVG_Set_Flags(d.ctx, SVG_FLAG_COMPOSITE);
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
    EXPECT_EQ(s.at(3, 1), 127u << 24 | 0xFF0000u);  // straight alpha over a transparent pixel
  }
}

TEST(Fill, LinearGradientRamp) {
  Surface s(256, 4);
  Doc d(
      svg("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#000000\"/>"
          "<stop offset=\"100%\" stop-color=\"#0000ff\"/></linearGradient></defs>"
          "<rect width=\"256\" height=\"4\" fill=\"url(#g)\"/>",
          "width=\"256\" height=\"4\""));
  EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), 0);
  for (int x : {0, 1, 100, 200, 255}) EXPECT_EQ(s.at(x, 1) & 0xFF, unsigned(x * 255 / 256)) << x;
}

TEST(Fill, StopOffsetsPlaceTheRamp) {
  Surface s(256, 2);
  Doc d(
      svg("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#0000ff\"/>"
          "<stop offset=\"50%\" stop-color=\"#0000ff\"/><stop offset=\"0.2\" stop-color=\"#000000\"/>"
          "</linearGradient></defs><rect width=\"256\" height=\"2\" fill=\"url(#g)\"/>",
          "width=\"256\" height=\"2\""));
  SVG_RenderToSurface(d.ctx, 0, 0, s.s);
  EXPECT_EQ(s.at(64, 0) & 0xFF, 0xFFu);  // the first half is blue: 50% reads as one half
  EXPECT_EQ(s.at(200, 0) & 0xFF, 0u);  // the last stop is clamped up to 0.5, black from there on
}

// Gradients that share stops through xlink:href fill alike, each with its own geometry; the ramp of one
// render is made again for a target of another format.
TEST(Fill, SharedStopsAndTargetsOfTwoFormats) {
  const std::string doc = svg(
      "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#000000\"/>"
      "<stop offset=\"100%\" stop-color=\"#0000ff\"/></linearGradient>"
      "<linearGradient id=\"h\" xlink:href=\"#g\" x1=\"1\" x2=\"0\"/></defs>"
      "<rect width=\"256\" height=\"2\" fill=\"url(#g)\"/><rect y=\"2\" width=\"256\" height=\"2\" "
      "fill=\"url(#h)\"/>",
      "width=\"256\" height=\"4\"");
  Doc d(doc);
  Surface wide(256, 4);
  ASSERT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, wide.s), 0);
  for (int x : {0, 1, 100}) {
    EXPECT_EQ(wide.at(x, 0) & 0xFF, unsigned(x * 255 / 256)) << x;
    EXPECT_EQ(wide.at(255 - x, 3) & 0xFF, unsigned(x)) << x;  // the same ramp from the other end
  }
  Surface narrow(256, 4, 16), fresh(256, 4, 16);
  ASSERT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, narrow.s), 0);
  Doc again(doc);
  ASSERT_EQ(SVG_RenderToSurface(again.ctx, 0, 0, fresh.s), 0);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(narrow.at(x, 0), fresh.at(x, 0)) << x;
  EXPECT_EQ(narrow.at(255, 0) & 0x1F, 0x1Fu);  // 5-bit blue at the end, not a word of the 32-bit ramp
}

TEST(Walk, ViewBoxDefaultsToMidMeet) {
  struct Case {
    const char *aspect;
    int x_inside, x_outside;
  };
  // A 100x100 view box in a 200x100 viewport: meet centres it (x 50..150), none stretches it.
  const Case cases[] = {{"", 60, 40},
                        {"preserveAspectRatio=\"xMidYMid\"", 60, 40},
                        {"preserveAspectRatio=\"xMidYMid meet\"", 60, 40},
                        {"preserveAspectRatio=\"none\"", 10, -1},
                        {"preserveAspectRatio=\"xMinYMin meet\"", 10, 150}};
  for (const auto &c : cases) {
    Surface s(200, 100);
    Doc d(svg("<rect width=\"100\" height=\"100\" fill=\"blue\"/>",
              std::string("width=\"200\" height=\"100\" viewBox=\"0 0 100 100\" ") + c.aspect));
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
    EXPECT_EQ(s.at(c.x_inside, 50), 0xFF0000FFu) << c.aspect;
    if (c.x_outside >= 0) {
      EXPECT_EQ(s.at(c.x_outside, 50), 0u) << c.aspect;
    }
  }
}

TEST(Walk, StatusesAndInheritance) {
  Surface s(100, 100);
  Doc d(
      svg("<rect width=\"10\" height=\"10\" display=\"none\" fill=\"blue\"/>"
          "<g fill=\"blue\"><rect/></g><rect x=\"20\" y=\"20\" width=\"10\" height=\"10\"/>"));
  EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), SVGSTAT_BAD_VALUE);
  EXPECT_EQ(s.at(5, 5), 0u);
  EXPECT_EQ(s.at(25, 25), 0xFF000000u);  // the g's fill ends with the g: its sibling has the initial black
  Doc curve(svg("<path d=\"C 1 1 2 2 3 3\" fill=\"blue\"/>"));
  EXPECT_EQ(SVG_RenderToSurface(curve.ctx, 0, 0, s.s), SVGSTAT_BAD_CALL);
}

// A property set on an element or group holds for it and its children only; the next sibling sees what the
// parent had. The probe is the last shape, at (25, 25), drawn over a black surface.
TEST(Walk, PropertiesEndWithTheirElement) {
  const std::string square = "width=\"10\" height=\"10\"";
  const std::string probe = "<rect x=\"20\" y=\"20\" " + square;
  const std::string ring = " d=\"M 20 20 h 10 v 10 h -10 z M 22 22 h 6 v 6 h -6 z\"";
  struct Case {
    const char *what;
    std::string body;
    Uint32 probe;
  };
  const Case cases[] = {
      {"a g's fill", "<g fill=\"blue\"><rect " + square + "/></g>" + probe + "/>", 0xFF000000u},
      {"fill-opacity", "<rect fill=\"blue\" fill-opacity=\"0\" " + square + "/>" + probe + " fill=\"blue\"/>",
       0xFF0000FFu},
      {"a g's fill-opacity", "<g fill-opacity=\"0\"><rect " + square + "/></g>" + probe + " fill=\"blue\"/>",
       0xFF0000FFu},
      {"fill-rule",
       "<path fill=\"blue\" fill-rule=\"evenodd\" d=\"M 0 0 h 5 v 5 h -5 z\"/><path fill=\"blue\"" + ring + "/>",
       0xFF0000FFu},
      {"a g's fill-rule", "<g fill-rule=\"evenodd\"><rect " + square + "/></g><path fill=\"blue\"" + ring + "/>",
       0xFF0000FFu},
      {"inherited into nested groups", "<g fill=\"blue\"><g><rect " + square + "/></g>" + probe + "/></g>",
       0xFF0000FFu},
      {"a child's fill inside a g", "<g fill=\"blue\"><rect fill=\"red\" " + square + "/>" + probe + "/></g>",
       0xFF0000FFu},
      {"restored through deep nesting",
       "<g fill=\"blue\">" +
           [] {
             std::string d;
             for (int i = 0; i < 20; ++i) d += "<g fill=\"red\" fill-opacity=\"0\">";
             for (int i = 0; i < 20; ++i) d += "</g>";
             return d;
           }() +
           probe + "/></g>",
       0xFF0000FFu},
  };
  for (const auto &c : cases) {
    Surface s(40, 40);
    Doc d(svg(c.body));
    EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), 0) << c.what;
    EXPECT_EQ(s.at(25, 25), c.probe) << c.what;
    EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), 0) << c.what;  // a second walk starts from the same state
    EXPECT_EQ(s.at(25, 25), c.probe) << c.what << ", second walk";
  }
}

TEST(Walk, EmptyViewBoxDisablesAndKeepsTheStacksBalanced) {
  Surface s(20, 20);
  Doc d(
      svg("<svg viewBox=\"0 0 0 10\"><rect width=\"5\" height=\"5\" fill=\"blue\"/></svg>"
          "<rect x=\"10\" width=\"5\" height=\"5\" fill=\"blue\"/>",
          "width=\"20\" height=\"20\""));
  EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), SVGSTAT_BAD_VALUE);
  EXPECT_EQ(s.at(2, 2), 0u);
  EXPECT_EQ(s.at(12, 2), 0xFF0000FFu);
  EXPECT_EQ(pushtmatrix(d.ctx), 1);  // the walk left the transform stack where it began
}

TEST(Walk, UseAndSymbol) {
  Surface s(100, 100);
  Doc d(
      svg("<defs><rect id=\"r\" width=\"10\" height=\"10\" fill=\"blue\"/>"
          "<symbol id=\"sv\" viewBox=\"0 0 1 1\"><rect width=\"1\" height=\"1\" fill=\"blue\"/></symbol>"
          "<symbol id=\"s\"><rect width=\"1\" height=\"1\" fill=\"blue\"/></symbol></defs>"
          "<use xlink:href=\"#r\" x=\"50\" y=\"50\"/><use xlink:href=\"#later\"/>"
          "<use xlink:href=\"#sv\" x=\"20\" width=\"10\" height=\"10\"/><use xlink:href=\"#s\" y=\"80\" width=\"10\" "
          "height=\"10\"/>"
          "<rect id=\"later\" x=\"90\" width=\"5\" height=\"5\" fill=\"blue\"/>"));
  EXPECT_EQ(SVG_RenderToSurface(d.ctx, 0, 0, s.s), 0);
  EXPECT_EQ(s.at(55, 55), 0xFF0000FFu);
  EXPECT_EQ(s.at(5, 5), 0u);  // the defs draw nothing
  EXPECT_EQ(s.at(25, 5), 0xFF0000FFu);  // the symbol scaled to 10x10
  EXPECT_EQ(s.at(5, 85), 0u);  // a symbol without a view box draws nothing
}

// Hostile documents end with a status and draw or hold only what is bounded.
TEST(BadInput, EntityBombStops) {
  std::string doc =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a "
      "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  std::string prev = "a";
  for (int i = 0; i < 9; ++i) {
    const std::string name = "e" + std::to_string(i);
    doc += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) doc += "&" + prev + ";";
    doc += "\">";
    prev = name;
  }
  doc += "]><svg width=\"10\" height=\"10\"><text>&" + prev + ";</text></svg>";
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  EXPECT_EQ(svg_parse_buffer(d, doc.data(), doc.size()), SVGSTAT_BAD_SYNTAX);
  svg_destroy(d);
}

TEST(BadInput, ExternalEntityNeverRead) {
  char path[] = "/tmp/vectorart_secretXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "SECRET", 6), 6);
  close(fd);
  const std::string doc = std::string("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file://") + path +
                          "\">]><svg width=\"10\" height=\"10\"><text>[&x;]</text></svg>";
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  svg_parse_buffer(d, doc.data(), doc.size());
  ASSERT_NE(d->element, nullptr);
  ASSERT_EQ(d->element->e.group.num_elements, 1);
  const char *text = d->element->e.group.element[0]->e.text.chars;
  EXPECT_EQ(std::string(text == nullptr ? "" : text).find("SECRET"), std::string::npos);
  svg_destroy(d);
  unlink(path);
}

TEST(BadInput, UseChainsSelfReferenceAndNesting) {
  std::string chain = "<defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int i = 1; i <= 30; ++i)
    chain += "<g id=\"u" + std::to_string(i) + "\"><use xlink:href=\"#u" + std::to_string(i - 1) +
             "\"/><use xlink:href=\"#u" + std::to_string(i - 1) + "\"/></g>";
  chain += "</defs>";
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  const std::string doc = svg(chain);
  svg_parse_buffer(d, doc.data(), doc.size());
  EXPECT_LE(d->element_count, 1000000u);
  svg_destroy(d);

  Doc self(svg("<g id=\"a\"><use xlink:href=\"#a\"/></g>"));
  Surface s(10, 10);
  EXPECT_EQ(SVG_RenderToSurface(self.ctx, 0, 0, s.s), 0);

  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<g transform=\"translate(0.1)\">";
  deep += "<rect width=\"5\" height=\"5\" fill=\"blue\"/>";
  for (int i = 0; i < 100; ++i) deep += "</g>";
  Doc nested(svg(deep));
  Surface n(30, 30);
  EXPECT_EQ(SVG_RenderToSurface(nested.ctx, 0, 0, n.s), 0);
  EXPECT_EQ(n.at(12, 2), 0xFF0000FFu);  // translated by 10 through all 100 levels
  EXPECT_EQ(n.at(9, 2), 0u);
  EXPECT_EQ(SVG_RenderToSurface(nested.ctx, 0, 0, n.s), 0);  // the stacks came back to where they started
  EXPECT_EQ(n.at(9, 2), 0u);
}

// Eleven levels of ten uses would expand to 10^11 elements: the load stops at the element bound, records
// that it cut the document, and each render then answers status 1 after drawing what was kept.
TEST(BadInput, UseFanOutIsCutVisibly) {
  std::string doc = "<rect width=\"2\" height=\"2\" fill=\"blue\"/><defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= 11; ++level) {
    doc += "<g id=\"u" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) doc += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    doc += "</g>";
  }
  doc += "</defs><use xlink:href=\"#u11\"/>";
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  const std::string text = svg(doc, "width=\"10\" height=\"10\"");
  svg_parse_buffer(d, text.data(), text.size());
  EXPECT_LE(d->element_count, 1000000u);
  EXPECT_TRUE(d->truncated);
  svg_destroy(d);

  Doc cut(text);
  Surface s(10, 10);
  EXPECT_EQ(SVG_RenderToSurface(cut.ctx, 0, 0, s.s), SVGSTAT_NO_MEMORY);
  EXPECT_EQ(s.at(0, 0), 0xFF0000FFu);  // what was kept is drawn

  Doc whole(svg("<defs><rect id=\"r\" width=\"1\" height=\"1\"/></defs><use xlink:href=\"#r\"/>"));
  EXPECT_EQ(SVG_RenderToSurface(whole.ctx, 0, 0, s.s), 0);
}

// A chain of uses defined before they are used, each link a g holding a use of the link made before it.
std::string use_chain(int links) {
  std::string body = "<defs><rect id=\"g" + std::to_string(links) + "\" width=\"50\" height=\"50\"/>";
  for (int i = links - 1; i >= 0; --i)
    body += "<g id=\"g" + std::to_string(i) + "\" fill=\"red\"><use xlink:href=\"#g" + std::to_string(i + 1) +
            "\"/></g>";
  return svg(body + "</defs><use xlink:href=\"#g0\"/>");
}

// Each use counts what it adds to the drawing once: a chain counts about as many elements as it has links,
// over doubling lengths up to the thousand links of the reported file, and draws whole; the definitions are
// walked only through the use that draws them.
TEST(BadInput, UseChainsCountEachLinkOnce) {
  unsigned long previous = 0;
  for (int links : {125, 250, 500, 1000}) {
    const std::string text = use_chain(links);
    svg_document_t *d;
    ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
    EXPECT_EQ(svg_parse_buffer(d, text.data(), text.size()), SVGSTAT_OK) << links;
    EXPECT_FALSE(d->truncated) << links;
    EXPECT_LE(d->element_count, 6ul * unsigned(links)) << links;
    if (previous != 0) {
      EXPECT_GT(d->element_count, previous * 9 / 5) << links;
      EXPECT_LT(d->element_count, previous * 11 / 5) << links;
    }
    previous = d->element_count;
    svg_destroy(d);

    Doc chain(text);
    Surface s(60, 60);
    EXPECT_EQ(SVG_RenderToSurface(chain.ctx, 0, 0, s.s), 0) << links;
    EXPECT_EQ(s.at(25, 25), 0xFFFF0000u) << links;
    EXPECT_EQ(s.at(55, 25), 0u) << links;
  }
  // A chain deeper than the drawing walk may recurse is cut visibly, as a fan-out is.
  Doc deep(use_chain(50000));
  Surface s(60, 60);
  EXPECT_EQ(SVG_RenderToSurface(deep.ctx, 0, 0, s.s), SVGSTAT_NO_MEMORY);
  EXPECT_EQ(s.at(25, 25), 0u);
}

TEST(BadInput, HugeAndTruncated) {
  Surface s(20, 20);
  Doc huge(
      svg("<path d=\"M 0 0 L 1e30 0 L 0 1e30 z\" fill=\"blue\"/><path d=\"M0 0 L 1e999 5 L 5 5z\" fill=\"blue\"/>"
          "<rect width=\"1e300\" height=\"1e300\" transform=\"scale(1e300)\"/>"));
  SVG_RenderToSurface(huge.ctx, 0, 0, s.s);
  const std::string full = svg("<rect width=\"10\" height=\"10\" fill=\"blue\"/><circle r=\"4\"/>");
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Doc d(full.substr(0, cut));
    ASSERT_NE(d.ctx, nullptr);
    SVG_RenderToSurface(d.ctx, 0, 0, s.s);
  }
  std::string big = "M 0 0";
  while (big.size() < (1u << 20)) big += " L 1 2 L 3 4";
  Doc path(svg("<path d=\"" + big + "\" fill=\"blue\"/>"));
  EXPECT_EQ(SVG_RenderToSurface(path.ctx, 0, 0, s.s), 0);
}

}  // namespace
