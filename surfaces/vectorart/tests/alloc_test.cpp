// Heap use: a fill allocates once (its 1/64-pixel points), never per span or pixel, once the outline arrays
// have grown; and every allocation of a load and a render may fail without a crash or a leak.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "alloc_hook.h"
#include "vectorart.h"
#include "vectorart_svg.h"

namespace {

std::string ring(int segments) {
  std::string d = "<svg width=\"256\" height=\"256\"><path fill=\"#336699\" d=\"M 228 128";
  for (int i = 1; i < segments; ++i) {
    const double a = i * 2 * M_PI / segments, r = 100 + 10 * std::sin(20 * a);
    d += " L " + std::to_string(128 + r * std::cos(a)) + " " + std::to_string(128 + r * std::sin(a));
  }
  return d + " z\"/><rect x=\"1\" y=\"1\" width=\"50\" height=\"20\" rx=\"5\" fill=\"red\"/></svg>";
}

TEST(Heap, OneAllocationPerFill) {
  std::string doc = ring(10000);
  SDL_vectorart_context *ctx = SVG_LoadBuffer(doc.data(), static_cast<int>(doc.size()));
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  ASSERT_EQ(SVG_RenderToSurface(ctx, 0, 0, s), 0);  // grows the outline arrays
  const uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(SVG_RenderToSurface(ctx, 0, 0, s), 0);
  EXPECT_EQ(alloc_hook::allocations() - before, 2u);  // two fills, one block each
  SDL_FreeSurface(s);
  SVG_Free(ctx);
}

TEST(Heap, EveryAllocationMayFail) {
  std::string doc =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e \"<rect width='3' height='3'/>\">]>"
      "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"32\" height=\"32\" viewBox=\"0 0 16 16\">"
      "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\"/>"
      "</linearGradient><g id=\"u\" style=\"font-family:x;stroke-dasharray:1 2 3\">&e;<text>hi</text>"
      "<path d=\"M0 0 C 1 1 2 2 3 3 z\"/></g></defs><use xlink:href=\"#u\"/>"
      "<circle cx=\"8\" cy=\"8\" r=\"4\" fill=\"url(#g)\"/><polygon points=\"0,0 4,0 4,4\"/></svg>";
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  int completed = 0;
  for (uint64_t n = 1; n < 400; ++n) {
    SDL_vectorart_context *ctx = alloc_hook::failing_at(
        n, [&] { return SVG_LoadBuffer(doc.data(), static_cast<int>(doc.size())); });
    if (ctx == nullptr) continue;
    alloc_hook::failing_at(n, [&] { return SVG_RenderToSurface(ctx, 0, 0, s); });
    SVG_Free(ctx);
    ++completed;
  }
  EXPECT_GT(completed, 0);
  SDL_FreeSurface(s);
}

// A gradient's stops grow by doubling: eight times the stops cost a few more allocations, not eight times as
// many.
TEST(Heap, GradientStopsGrowByDoubling) {
  const auto add_allocations = [](int stops) {
    svg_gradient_t g;
    _svg_gradient_init(&g);
    svg_color_t red;
    _svg_color_init_rgb(&red, 255, 0, 0);
    const uint64_t before = alloc_hook::allocations();
    for (int i = 0; i < stops; ++i) EXPECT_EQ(_svg_gradient_add_stop(&g, i / double(stops), &red, 1), SVGSTAT_OK);
    const uint64_t n = alloc_hook::allocations() - before;
    EXPECT_EQ(g.num_stops, stops);
    _svg_gradient_deinit(&g);
    return n;
  };
  EXPECT_LE(add_allocations(8000), add_allocations(1000) + 3);
}

// A use copies its source's record and shares the rest: fifty drawn uses of the fourth of eleven levels of ten
// uses count (and draw) up to the element bound, but the load makes a few blocks per use, not one per element
// counted.
TEST(Heap, UseCopiesShareTheirSourcesChildren) {
  std::string doc =
      "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" height=\"4\"><defs>"
      "<rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= 11; ++level) {
    doc += "<g id=\"u" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) doc += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    doc += "</g>";
  }
  doc += "</defs>";
  for (int i = 0; i < 50; ++i) doc += "<use xlink:href=\"#u4\"/>";
  doc += "</svg>";
  svg_document_t *d;
  ASSERT_EQ(svg_create(&d), SVGSTAT_OK);
  const uint64_t before = alloc_hook::allocations();
  svg_parse_buffer(d, doc.data(), doc.size());
  const uint64_t blocks = alloc_hook::allocations() - before;
  EXPECT_GT(d->element_count, 900000u);
  EXPECT_TRUE(d->truncated);
  EXPECT_LT(blocks, 20000u) << d->element_count << " elements counted";
  svg_destroy(d);
}

}  // namespace
