// Drawing through the public calls onto image surfaces, checked pixel by pixel: rectangles and polygons
// against their exact per-pixel area, both fill rules, operators against Porter-Duff on premultiplied
// 8-bit values, transforms and device offsets, surface sources, the state stack, the latched status,
// the static nil context and allocation failure at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "alloc_hook.h"
#include "context.h"

namespace {

// Draws through a context onto an image surface and compares the stored pixels with values the
// test works out for itself. The image and context wrappers release what they hold at the end of
// scope; an image is declared before its context, so the context is destroyed first. Polygon
// coverage comes from clip_half_plane, area and pixel_coverage, and operator results from
// porter_duff. near_pixel or grid_tolerance allows for rounding where exact equality would be too
// strict. Allocation counts and forced failures go through alloc_hook.
struct image {
  canvas_surface_t *s;
  image(int w, int h, canvas_format_t format = CANVAS_FORMAT_ARGB32) : s(canvas_image_surface_create(format, w, h)) {}
  ~image() { canvas_surface_destroy(s); }
  // Treats a row as 32-bit words, so it suits ARGB32 images; the tests on A8 images read the data
  // as bytes instead.
  uint32_t &pixel(int x, int y) const {
    return reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s))[x];
  }
  void fill_with(uint32_t value) const {
    for (int y = 0; y < canvas_image_surface_get_height(s); y++)
      for (int x = 0; x < canvas_image_surface_get_width(s); x++) pixel(x, y) = value;
  }
};

// Holds the reference that canvas_create returned and gives it back at the end of scope, also when
// a failed ASSERT leaves the test early.
struct context {
  canvas_context_t *cr;
  explicit context(canvas_surface_t *target) : cr(canvas_create(target)) {}
  ~context() { canvas_destroy(cr); }
};

// ---- test-side exact coverage: a polygon clipped to each pixel square, its area by the shoelace formula ----

struct pt {
  double x, y;
};

// Cuts a polygon with one axis-aligned line, walking its edges in order: a start point on the kept
// side is copied, and an edge that changes sides adds its crossing point. The square (0,0), (2,0),
// (2,2), (0,2) kept below x = 1 becomes (0,0), (1,0), (1,2), (0,2). An empty polygon gives an
// empty result.
std::vector<pt> clip_half_plane(const std::vector<pt> &poly, int axis, double bound, bool keep_below) {
  std::vector<pt> out;
  auto inside = [&](const pt &p) {
    double v = axis == 0 ? p.x : p.y;
    // Points on the line count as inside whichever side is kept, so a shape whose edge coincides
    // with a pixel border keeps its corners.
    return keep_below ? v <= bound : v >= bound;
  };
  for (size_t i = 0; i < poly.size(); i++) {
    const pt &a = poly[i], &b = poly[(i + 1) % poly.size()];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      double av = axis == 0 ? a.x : a.y, bv = axis == 0 ? b.x : b.y;
      // The divisor can't be zero: the two ends lie on different sides of the bound, so their
      // coordinates differ.
      double t = (bound - av) / (bv - av);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

// The sum is twice the signed area, and its sign depends on the winding direction; taking the
// absolute value accepts both. The rectangle (0,0), (1,0), (1,2), (0,2) sums to 4, giving 2.
double area(const std::vector<pt> &poly) {
  double sum = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const pt &a = poly[i], &b = poly[(i + 1) % poly.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return std::fabs(sum) / 2;
}

// Coverage of pixel (px, py) by a convex polygon.
double pixel_coverage(const std::vector<pt> &poly, int px, int py) {
  // Four cuts, left, right, top and bottom, leave the part of the polygon within the unit square,
  // so its area is directly the covered fraction from 0 to 1.
  std::vector<pt> p = clip_half_plane(poly, 0, px, false);
  p = clip_half_plane(p, 0, px + 1, true);
  p = clip_half_plane(p, 1, py, false);
  p = clip_half_plane(p, 1, py + 1, true);
  // Fewer than three points enclose no area; this is the usual outcome for pixels away from the
  // shape.
  return p.size() < 3 ? 0 : area(p);
}

// Needs at least one point, since the first is read before the loop. The fill empties the path, so
// a later shape on the same context starts afresh.
void fill_polygon(canvas_context_t *cr, const std::vector<pt> &poly) {
  canvas_move_to(cr, poly[0].x, poly[0].y);
  for (size_t i = 1; i < poly.size(); i++) canvas_line_to(cr, poly[i].x, poly[i].y);
  canvas_close_path(cr);
  canvas_fill(cr);
}

TEST(Drawing, RectangleAtIntegerCoordinatesIsExact) {
  image img(10, 8);
  context c(img.s);
  canvas_set_source_rgb(c.cr, 1, 0, 0);
  canvas_rectangle(c.cr, 2, 3, 4, 2);
  canvas_fill(c.cr);
  ASSERT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 10; x++) {
      // Half-open ranges: the rectangle ends at 2 + 4 = 6 and 3 + 2 = 5, so column 6 and row 5
      // stay empty. The edges fall on pixel borders, which is why no tolerance is needed.
      bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_EQ(img.pixel(x, y), in ? 0xffff0000u : 0u) << x << "," << y;
    }
  EXPECT_FALSE(canvas_has_current_point(c.cr));  // fill ends the path
}

// mondrel samples an 8-bit mask on a grid of 15 rows by 17 columns per pixel: a pixel's coverage may be off
// by one row and one column of samples.
constexpr double grid_tolerance = 255.0 / 15 + 255.0 / 17 + 1;

TEST(Drawing, ConvexPolygonsAtFractionalPositionsMatchTheirExactArea) {
  const std::vector<std::vector<pt>> shapes = {
      {{1.3, 1.7}, {13.6, 3.2}, {5.25, 14.9}},
      {{2.5, 2.5}, {12.5, 2.5}, {12.5, 12.5}, {2.5, 12.5}},
      {{8, 0.4}, {15.6, 8}, {8, 15.6}, {0.4, 8}},
      {{0.1, 6.05}, {15.9, 6.3}, {15.9, 6.95}, {0.1, 7.2}},
  };
  for (const auto &shape : shapes) {
    // With the default opaque source, an A8 target stores the coverage itself, 0 to 255, ready to
    // compare with 255 times the exact area.
    image img(16, 16, CANVAS_FORMAT_A8);
    context c(img.s);
    fill_polygon(c.cr, shape);
    ASSERT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
    const unsigned char *data = canvas_image_surface_get_data(img.s);
    int stride = canvas_image_surface_get_stride(img.s);
    // grid_tolerance works out to 17 + 15 + 1 = 33 levels out of 255.
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        EXPECT_NEAR(data[y * stride + x], 255 * pixel_coverage(shape, x, y), grid_tolerance)
            << "shape " << &shape - shapes.data() << " pixel " << x << "," << y;
  }
}

TEST(Drawing, StarUnderBothFillRules) {
  // A pentagram: its centre is wound twice, so even-odd leaves it empty and winding fills it.
  std::vector<pt> star;
  for (int i = 0; i < 5; i++) {
    // Each step turns by 4π/5, or 144 degrees, so consecutive points skip a tip and the edges
    // cross. The first angle, -π/2, puts a tip at (32, 2), since y grows downwards.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({32 + 30 * std::cos(a), 32 + 30 * std::sin(a)});
  }
  struct row {
    canvas_fill_rule_t rule;
    uint32_t centre;
  } rows[] = {{CANVAS_FILL_RULE_WINDING, 0xff000000u}, {CANVAS_FILL_RULE_EVEN_ODD, 0u}};
  for (const row &r : rows) {
    image img(64, 64);
    context c(img.s);
    canvas_set_fill_rule(c.cr, r.rule);
    EXPECT_EQ(canvas_get_fill_rule(c.cr), r.rule);
    fill_polygon(c.cr, star);
    EXPECT_EQ(img.pixel(32, 32), r.centre) << r.rule;
    // Four pixels below the top tip, in an arm that the outline winds around once.
    EXPECT_EQ(img.pixel(32, 6), 0xff000000u) << "a point is filled under both rules";
    EXPECT_EQ(img.pixel(2, 62), 0u);
  }
}

// Porter-Duff on premultiplied 8-bit values, as the test's own reference.
uint32_t porter_duff(canvas_operator_t op, uint32_t src, uint32_t dst) {
  // Byte i of the pixel, from blue at 0 up to alpha at 3. The loop below includes alpha, so the
  // same formulas also give the result's alpha.
  auto ch = [](uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); };
  int sa = ch(src, 3), da = ch(dst, 3);
  uint32_t out = 0;
  for (int i = 0; i < 4; i++) {
    int s = ch(src, i), d = ch(dst, i), v = 0;
    // Adding 127 before dividing rounds to the nearest level: 64 × 127 = 8128 becomes 8255 / 255 =
    // 32, where the exact quotient is 31.87.
    auto mul = [](int a, int b) { return (a * b + 127) / 255; };
    switch (op) {
      case CANVAS_OPERATOR_CLEAR: v = 0; break;
      case CANVAS_OPERATOR_SOURCE: v = s; break;
      case CANVAS_OPERATOR_OVER: v = s + mul(d, 255 - sa); break;
      case CANVAS_OPERATOR_IN: v = mul(s, da); break;
      case CANVAS_OPERATOR_OUT: v = mul(s, 255 - da); break;
      case CANVAS_OPERATOR_ATOP: v = mul(s, da) + mul(d, 255 - sa); break;
      case CANVAS_OPERATOR_DEST: v = d; break;
      case CANVAS_OPERATOR_DEST_OVER: v = d + mul(s, 255 - da); break;
      case CANVAS_OPERATOR_DEST_IN: v = mul(d, sa); break;
      case CANVAS_OPERATOR_DEST_OUT: v = mul(d, 255 - sa); break;
      case CANVAS_OPERATOR_DEST_ATOP: v = mul(d, sa) + mul(s, 255 - da); break;
      case CANVAS_OPERATOR_XOR: v = mul(s, 255 - da) + mul(d, 255 - sa); break;
      case CANVAS_OPERATOR_ADD: v = std::min(255, s + d); break;
      case CANVAS_OPERATOR_SATURATE: v = std::min(255, s + d); break;  // only used where sa <= 255 - da
    }
    // Relies on premultiplied input, where no colour exceeds its alpha: then v stays within 0 to
    // 255. Otherwise a sum such as OVER's could pass 255 and spill into the next channel.
    out |= static_cast<uint32_t>(v) << (8 * i);
  }
  return out;
}

// Compares byte by byte, allowing one level in each. Comparing whole words would not do: 0x100 and
// 0xff are one apart as numbers, yet their lowest channels differ by 255.
bool near_pixel(uint32_t a, uint32_t b) {
  for (int i = 0; i < 4; i++)
    if (std::abs(static_cast<int>((a >> (8 * i)) & 0xff) - static_cast<int>((b >> (8 * i)) & 0xff)) > 1) return false;
  return true;
}

TEST(Drawing, PaintWithEachOperatorFollowsPorterDuff) {
  // Source: rgba (0.8, 0.4, 0.2, 0.5) premultiplied; destination: a translucent blue.
  const uint32_t dst = 0x40000030u;
  // Each premultiplied component in 16 bits (v × 65536 truncated, below 1), of which mondrel takes the top byte.
  auto byte = [](double v) { return static_cast<uint32_t>(v * 65536) >> 8; };
  // Gives 0x80663319: 0.5 becomes 32768 >> 8 = 128, 0.4 becomes 102, 0.2 becomes 51 and 0.1
  // becomes 25. A component of exactly 1 would give 256 and overflow its byte, hence the limit
  // stated above.
  const uint32_t src = byte(0.5) << 24 | byte(0.8 * 0.5) << 16 | byte(0.4 * 0.5) << 8 | byte(0.2 * 0.5);
  for (int op = CANVAS_OPERATOR_CLEAR; op <= CANVAS_OPERATOR_SATURATE; op++) {
    image img(3, 2);
    img.fill_with(dst);
    context ctx(img.s);
    canvas_set_operator(ctx.cr, static_cast<canvas_operator_t>(op));
    canvas_set_source_rgba(ctx.cr, 0.8, 0.4, 0.2, 0.5);
    canvas_paint(ctx.cr);
    ASSERT_EQ(canvas_status(ctx.cr), CANVAS_STATUS_SUCCESS);
    // For OVER, alpha is 128 + 64 × 127 / 255 = 160 and blue is 25 + 48 × 127 / 255 = 49. With red
    // and green taken from the source, that makes 0xa0663331.
    uint32_t want = porter_duff(static_cast<canvas_operator_t>(op), src, dst);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++)
        EXPECT_TRUE(near_pixel(img.pixel(x, y), want))
            << "op " << op << ": " << std::hex << img.pixel(x, y) << " want " << want;
  }
}

TEST(Drawing, FillsChangeOnlyWhatTheOperatorReaches) {
  // Bounded operators leave everything outside the shape alone (clear and source included); unbounded ones
  // change the whole surface, as if the outside were painted with a transparent source.
  const uint32_t dst = 0x80402010u;
  // Translucent and premultiplied, with a different value in each channel, so a cleared, kept or
  // blended pixel can be told apart.
  struct row {
    canvas_operator_t op;
    // Expected at (3, 3), within the 3 by 3 square; the next field holds for (0, 0) and (7, 6),
    // which the square doesn't touch. For IN the inside works out to 0x80008000, the green scaled
    // by the destination's alpha of 0x80.
    uint32_t inside;
    uint32_t outside;
  } rows[] = {
      {CANVAS_OPERATOR_OVER, 0xff00ff00u, dst},
      {CANVAS_OPERATOR_SOURCE, 0xff00ff00u, dst},
      {CANVAS_OPERATOR_CLEAR, 0u, dst},
      {CANVAS_OPERATOR_IN, porter_duff(CANVAS_OPERATOR_IN, 0xff00ff00u, dst), 0u},
      {CANVAS_OPERATOR_DEST_IN, dst, 0u},
  };
  for (const row &r : rows) {
    image img(8, 8);
    img.fill_with(dst);
    context c(img.s);
    canvas_set_operator(c.cr, r.op);
    canvas_set_source_rgb(c.cr, 0, 1, 0);
    canvas_rectangle(c.cr, 2, 2, 3, 3);
    canvas_fill(c.cr);
    ASSERT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
    EXPECT_TRUE(near_pixel(img.pixel(3, 3), r.inside)) << "op " << r.op << std::hex << " " << img.pixel(3, 3);
    EXPECT_TRUE(near_pixel(img.pixel(0, 0), r.outside)) << "op " << r.op << std::hex << " " << img.pixel(0, 0);
    EXPECT_TRUE(near_pixel(img.pixel(7, 6), r.outside)) << "op " << r.op;
  }
}

TEST(Drawing, SourceFillMixesByCoverageAtEdges) {
  // Half a pixel covered: half the source and half the destination.
  image img(4, 1);
  img.fill_with(0xff0000ffu);
  context c(img.s);
  canvas_set_operator(c.cr, CANVAS_OPERATOR_SOURCE);
  canvas_set_source_rgb(c.cr, 1, 0, 0);
  // Covers 0.5 to 1.5, thus the right half of pixel 0 and the left half of pixel 1.
  canvas_rectangle(c.cr, 0.5, 0, 1, 1);
  canvas_fill(c.cr);
  uint32_t p = img.pixel(0, 0);
  // Both colours are opaque, so the mix must stay opaque. Writing the source scaled by coverage,
  // without the destination's share, would leave alpha near half.
  EXPECT_EQ(p >> 24, 0xffu);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xff), 128, grid_tolerance);
  EXPECT_NEAR(static_cast<int>(p & 0xff), 128, grid_tolerance);
  EXPECT_EQ(img.pixel(3, 0), 0xff0000ffu);
}

TEST(Drawing, TransformsAndDeviceOffsetPlaceTheShape) {
  image img(20, 20);
  canvas_surface_set_device_offset(img.s, 1, 2);
  context c(img.s);
  canvas_translate(c.cr, 3, 4);
  canvas_scale(c.cr, 2, 3);
  canvas_rectangle(c.cr, 1, 1, 2, 1);  // user (1,1)-(3,2) → device (5,7)-(9,10) → backend (6,9)-(10,12)
  double x1, y1, x2, y2;
  // The extents come back in user coordinates, so neither the transform nor the device offset
  // shows in them. This query and the two in_fill calls must leave the path intact, because the
  // fill below still draws it.
  canvas_fill_extents(c.cr, &x1, &y1, &x2, &y2);
  EXPECT_DOUBLE_EQ(x1, 1);
  EXPECT_DOUBLE_EQ(y1, 1);
  EXPECT_DOUBLE_EQ(x2, 3);
  EXPECT_DOUBLE_EQ(y2, 2);
  EXPECT_TRUE(canvas_in_fill(c.cr, 2, 1.5));
  EXPECT_FALSE(canvas_in_fill(c.cr, 3.5, 1.5));
  canvas_fill(c.cr);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      bool in = x >= 6 && x < 10 && y >= 9 && y < 12;
      EXPECT_EQ(img.pixel(x, y), in ? 0xff000000u : 0u) << x << "," << y;
    }
}

TEST(Drawing, SurfaceSourceIsPlacedAtItsOrigin) {
  image src(2, 2);
  src.pixel(0, 0) = 0xffff0000u;
  src.pixel(1, 0) = 0xff00ff00u;
  src.pixel(0, 1) = 0xff0000ffu;
  src.pixel(1, 1) = 0x80808080u;
  // Announces that the pixels were written directly through the data pointer, before the surface
  // is used as a source.
  canvas_surface_mark_dirty(src.s);
  image img(6, 6);
  context c(img.s);
  canvas_set_source_surface(c.cr, src.s, 3, 1);
  canvas_paint(c.cr);
  ASSERT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 6; x++) {
      bool in = x >= 3 && x < 5 && y >= 1 && y < 3;
      // Pixel (3, 1) shows source pixel (0, 0). Outside the 2 by 2 source nothing is painted, as
      // it does not repeat.
      EXPECT_EQ(img.pixel(x, y), in ? src.pixel(x - 3, y - 1) : 0u) << x << "," << y;
    }
  // A source set before a transform stays where it was set.
  image img2(6, 6);
  context c2(img2.s);
  canvas_set_source_surface(c2.cr, src.s, 0, 0);
  canvas_translate(c2.cr, 2, 2);
  // After the translation by (2, 2) this covers device pixels (0, 0) to (2, 2). Had the source
  // moved with the translation, it would start at (2, 2) and these pixels would stay empty.
  canvas_rectangle(c2.cr, -2, -2, 2, 2);
  canvas_fill(c2.cr);
  EXPECT_EQ(img2.pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(img2.pixel(1, 1), 0x80808080u);
}

TEST(Drawing, CurvesFillTheirDisc) {
  // Four cubic quarter arcs approximate a circle of radius 10 to within 0.03 % of the radius.
  image img(24, 24, CANVAS_FORMAT_A8);
  context c(img.s);
  const double k = 0.5522847498 * 10, cx = 12, cy = 12, r = 10;
  canvas_move_to(c.cr, cx + r, cy);
  canvas_curve_to(c.cr, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  canvas_curve_to(c.cr, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  canvas_curve_to(c.cr, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  canvas_curve_to(c.cr, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  canvas_fill(c.cr);
  const unsigned char *data = canvas_image_surface_get_data(img.s);
  int stride = canvas_image_surface_get_stride(img.s);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      // Pixels wholly inside or outside the disc, by the distance of their corners from the centre.
      double nearest = std::hypot(std::max({cx - x - 1, 0.0, x - cx}), std::max({cy - y - 1, 0.0, y - cy}));
      double farthest = std::hypot(std::max(std::fabs(x - cx), std::fabs(x + 1 - cx)),
                                   std::max(std::fabs(y - cy), std::fabs(y + 1 - cy)));
      // The margin of 0.01 on either side leaves out pixels the edge crosses or nearly touches,
      // whose value depends on partial coverage.
      if (farthest < r - 0.01) {
        EXPECT_EQ(data[y * stride + x], 255) << x << "," << y;
      } else if (nearest > r + 0.01) {
        EXPECT_EQ(data[y * stride + x], 0) << x << "," << y;
      }
    }
}

TEST(Drawing, HugeAndNonFiniteCoordinatesStaySafe) {
  image img(8, 8);
  context c(img.s);
  canvas_rectangle(c.cr, -1e30, -1e30, 2e30, 2e30);  // saturates: covers everything
  canvas_fill(c.cr);
  EXPECT_EQ(img.pixel(0, 0), 0xff000000u);
  EXPECT_EQ(img.pixel(7, 7), 0xff000000u);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  canvas_set_source_rgb(c.cr, 1, 1, 1);
  // With the surface already filled, these points check that the status stays clean; what they
  // draw, if anything, is not compared.
  canvas_move_to(c.cr, nan, 1);
  canvas_line_to(c.cr, inf, -inf);
  canvas_line_to(c.cr, 3, nan);
  canvas_fill(c.cr);
  EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
}

TEST(Context, SaveRestoreKeepsTheStateAndReusesStates) {
  image img(4, 4);
  context c(img.s);
  canvas_set_operator(c.cr, CANVAS_OPERATOR_ADD);
  canvas_save(c.cr);
  canvas_set_operator(c.cr, CANVAS_OPERATOR_XOR);
  canvas_set_source_rgb(c.cr, 1, 0, 0);
  canvas_translate(c.cr, 5, 5);
  canvas_restore(c.cr);
  EXPECT_EQ(canvas_get_operator(c.cr), CANVAS_OPERATOR_ADD);
  double r, g, b, a;
  ASSERT_EQ(canvas_pattern_get_rgba(canvas_get_source(c.cr), &r, &g, &b, &a), CANVAS_STATUS_SUCCESS);
  // The default source is opaque black, so a zero colour sum with alpha 1 shows that the red set
  // after the save is gone.
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(a, 1);
  canvas_matrix_t m;
  canvas_get_matrix(c.cr, &m);
  EXPECT_EQ(m.x0, 0);
  // The first save at a depth allocates; later balanced pairs reuse the freed state.
  uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 10; i++) {
    canvas_save(c.cr);
    canvas_restore(c.cr);
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
  EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
}

TEST(Context, ErrorsLatchAndLaterCallsDoNothing) {
  image img(4, 4);
  struct row {
    void (*call)(canvas_context_t *);
    canvas_status_t status;
  } rows[] = {
      {[](canvas_context_t *cr) { canvas_restore(cr); }, CANVAS_STATUS_RESTORE_WITHOUT_SAVE},
      {[](canvas_context_t *cr) { canvas_rel_line_to(cr, 1, 1); }, CANVAS_STATUS_NO_CURRENT_POINT},
      {[](canvas_context_t *cr) { canvas_scale(cr, 0, 1); }, CANVAS_STATUS_INVALID_MATRIX},
      {[](canvas_context_t *cr) { canvas_translate(cr, std::nan(""), 0); }, CANVAS_STATUS_INVALID_MATRIX},
      {[](canvas_context_t *cr) { canvas_set_source(cr, nullptr); }, CANVAS_STATUS_NULL_POINTER},
      {[](canvas_context_t *cr) {
         // Its determinant is 1 × 4 - 2 × 2 = 0, so it has no inverse.
         canvas_matrix_t singular = {1, 2, 2, 4, 0, 0};
         canvas_transform(cr, &singular);
       },
       CANVAS_STATUS_INVALID_MATRIX},
      {[](canvas_context_t *cr) { canvas_set_source_surface(cr, &_canvas_surface_nil_read_error, 0, 0); },
       CANVAS_STATUS_READ_ERROR},
  };
  for (const row &r : rows) {
    // A fresh context for each row, because a latched status is not cleared. The image is shared,
    // so the final loop shows that none of the rows drew.
    context c(img.s);
    r.call(c.cr);
    EXPECT_EQ(canvas_status(c.cr), r.status);
    canvas_set_source(c.cr, nullptr);  // a later error does not replace the first
    canvas_rectangle(c.cr, 0, 0, 4, 4);
    canvas_fill(c.cr);
    EXPECT_EQ(canvas_status(c.cr), r.status);
    // On a context in error the getters answer with defaults: OVER here and 0.1 for the tolerance.
    EXPECT_EQ(canvas_get_operator(c.cr), CANVAS_OPERATOR_OVER);
    EXPECT_EQ(canvas_get_tolerance(c.cr), 0.1);
  }
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(img.pixel(x, y), 0u);
}

TEST(Context, TargetsInErrorAndTheNilContext) {
  // A null target still yields a counted context of its own, with one reference to release,
  // whereas the nil surface below leads to a context whose count reads 0.
  canvas_context_t *null_target = canvas_create(nullptr);
  EXPECT_EQ(canvas_status(null_target), CANVAS_STATUS_NULL_POINTER);
  EXPECT_EQ(canvas_get_reference_count(null_target), 1u);
  canvas_paint(null_target);
  canvas_destroy(null_target);

  canvas_context_t *nil = canvas_create(&_canvas_surface_nil);
  EXPECT_EQ(canvas_status(nil), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_get_reference_count(nil), 0u);
  EXPECT_EQ(canvas_reference(nil), nil);
  canvas_user_data_key_t key;
  // The nil context refuses user data with its own status, so nothing is attached to it.
  EXPECT_EQ(canvas_set_user_data(nil, &key, &key, nullptr), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_get_source(nil), &_canvas_pattern_nil.base);
  EXPECT_EQ(canvas_surface_status(canvas_get_target(nil)), CANVAS_STATUS_NO_MEMORY);
  canvas_move_to(nil, 1, 1);
  canvas_fill(nil);
  canvas_destroy(nil);

  canvas_context_t *read_error = canvas_create(&_canvas_surface_nil_read_error);
  EXPECT_EQ(canvas_status(read_error), CANVAS_STATUS_READ_ERROR);
  canvas_destroy(read_error);

  image img(2, 2);
  // Finished before the context is made; the resulting error is read after a paint.
  canvas_surface_finish(img.s);
  context finished(img.s);
  canvas_paint(finished.cr);
  EXPECT_EQ(canvas_status(finished.cr), CANVAS_STATUS_SURFACE_FINISHED);
}

TEST(Context, GettersAndSetterLimits) {
  image img(2, 2);
  context c(img.s);
  canvas_set_tolerance(c.cr, 0);
  // Zero is raised to 1/256, the smallest step of the 24.8 path coordinates.
  EXPECT_EQ(canvas_get_tolerance(c.cr), 0.00390625);
  EXPECT_EQ(canvas_get_target(c.cr), img.s);
  canvas_translate(c.cr, 1, 2);
  canvas_rotate(c.cr, M_PI / 2);
  canvas_move_to(c.cr, 3, 4);
  double x, y;
  canvas_get_current_point(c.cr, &x, &y);
  EXPECT_NEAR(x, 3, 1e-2);  // the 24.8 path rounds
  EXPECT_NEAR(y, 4, 1e-2);
  double dx = 3, dy = 4;
  canvas_user_to_device(c.cr, &dx, &dy);
  // The quarter turn takes (3, 4) to (-4, 3), and the translation by (1, 2) then gives (-3, 5).
  // This conversion works in doubles without passing through the path, hence the much tighter
  // bound.
  EXPECT_NEAR(dx, 1 - 4, 1e-12);
  EXPECT_NEAR(dy, 2 + 3, 1e-12);
  canvas_device_to_user(c.cr, &dx, &dy);
  EXPECT_NEAR(dx, 3, 1e-12);
  EXPECT_NEAR(dy, 4, 1e-12);
  canvas_identity_matrix(c.cr);
  canvas_matrix_t m;
  canvas_get_matrix(c.cr, &m);
  EXPECT_EQ(m.xx, 1);
  EXPECT_EQ(m.xy, 0);
  canvas_user_data_key_t key;
  int data = 0;
  EXPECT_EQ(canvas_set_user_data(c.cr, &key, &data, nullptr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_get_user_data(c.cr, &key), &data);
  EXPECT_EQ(canvas_reference(c.cr), c.cr);
  EXPECT_EQ(canvas_get_reference_count(c.cr), 2u);
  // Drops the extra reference taken just above; the wrapper's destructor releases the remaining
  // one.
  canvas_destroy(c.cr);
}

TEST(Context, PixelAlignedSolidFillsAllocateNothing) {
  // Opaque: mondrel fills translucent colours through a solid image of its own, one allocation each.
  image img(16, 16);
  context c(img.s);
  canvas_set_source_rgb(c.cr, 0, 0, 1);
  canvas_rectangle(c.cr, 1, 1, 4, 4);
  canvas_fill(c.cr);
  // Taken after one complete fill, so whatever the first use sets up is not counted.
  uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 10; i++) {
    canvas_rectangle(c.cr, 2 + i, 3, 3, 5);
    canvas_fill(c.cr);
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
  // The last rectangle, at i = 9, covers x from 11 to 14 and y from 3 to 8, so (13, 7) is inside
  // and (13, 8) is just below it.
  EXPECT_EQ(img.pixel(13, 7), 0xff0000ffu);
  EXPECT_EQ(img.pixel(13, 8), 0u);
  EXPECT_EQ(img.pixel(1, 1), 0xff0000ffu);
  EXPECT_EQ(img.pixel(0, 1), 0u);
}

TEST(Context, AllocationFailureAtEveryStepLatchesNoMemory) {
  // Create, draw and destroy with the n-th allocation failing, for every n until a run completes.
  for (uint64_t n = 1;; n++) {
    // Created outside the hooked call, so the failure hits the context and the drawing rather than
    // the target.
    image img(8, 8);
    canvas_status_t status = alloc_hook::failing_at(n, [&] {
      canvas_context_t *cr = canvas_create(img.s);
      canvas_save(cr);
      canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
      canvas_move_to(cr, 1, 1);
      for (int i = 0; i < 40; i++) canvas_line_to(cr, 1 + (i % 7), 1 + (i % 5));
      canvas_fill(cr);
      canvas_paint(cr);
      canvas_restore(cr);
      // Read before the destroy, after which cr must not be used. A failed canvas_create also
      // comes through here, so the calls above have to accept what it returns.
      canvas_status_t result = canvas_status(cr);
      canvas_destroy(cr);
      return result;
    });
    if (status == CANVAS_STATUS_SUCCESS) break;
    EXPECT_EQ(status, CANVAS_STATUS_NO_MEMORY) << "allocation " << n;
    // Stops the otherwise endless loop if no run succeeds within the first hundred tries.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace

namespace {

TEST(Arcs, AFullCircleFillsItsDisc) {
  image img(40, 40, CANVAS_FORMAT_A8);
  context c(img.s);
  canvas_arc(c.cr, 20, 20, 15, 0, 2 * M_PI);
  canvas_fill(c.cr);
  const unsigned char *data = canvas_image_surface_get_data(img.s);
  int stride = canvas_image_surface_get_stride(img.s);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      double nearest = std::hypot(std::max({20.0 - x - 1, 0.0, x - 20.0}), std::max({20.0 - y - 1, 0.0, y - 20.0}));
      double farthest = std::hypot(std::max(std::fabs(x - 20.0), std::fabs(x + 1 - 20.0)),
                                   std::max(std::fabs(y - 20.0), std::fabs(y + 1 - 20.0)));
      // Pixels within 0.1 of the circle's edge are not checked, a wider margin than the 0.01 used
      // for the hand-built curves.
      if (farthest < 15 - 0.1) {
        EXPECT_EQ(data[y * stride + x], 255) << x << "," << y;
      } else if (nearest > 15 + 0.1) {
        EXPECT_EQ(data[y * stride + x], 0) << x << "," << y;
      }
    }
}

TEST(Arcs, SweepsAndEndPoints) {
  struct row {
    bool negative;
    double angle1, angle2;
    double end_x, end_y;  // the current point afterwards, on the unit circle at (10, 10) scaled by 8
    // Zero marks a row whose extents are not checked, as in the last one, which has no sweep and
    // so no area.
    double min_y;  // the lowest y the path reaches (extents)
  } rows[] = {
      {false, 0, -M_PI / 2, 10, 2, 2},  // raised by one turn: sweeps 3π/2 through the bottom and left
      {true, 0, M_PI / 2, 10, 18, 2},  // down to -3π/2 through the top
      {false, 0, 5 * M_PI, 2, 10, 2},  // beyond one turn: one turn plus π
      {false, 1e300, 1e300, 10 + 8 * std::cos(1e300), 10 + 8 * std::sin(1e300), 0},  // no sweep; ends at once
  };
  for (const row &r : rows) {
    image img(24, 24);
    context c(img.s);
    // The translation and scale turn the unit circle into one of radius 8 about (10, 10), so its
    // top is at y = 2 and its bottom at 18.
    canvas_translate(c.cr, 10, 10);
    canvas_scale(c.cr, 8, 8);
    if (r.negative) canvas_arc_negative(c.cr, 0, 0, 1, r.angle1, r.angle2);
    else canvas_arc(c.cr, 0, 0, 1, r.angle1, r.angle2);
    // The path keeps its place in device space, so after this reset the current point and the
    // extents are read in pixels.
    canvas_identity_matrix(c.cr);
    double x, y;
    canvas_get_current_point(c.cr, &x, &y);
    EXPECT_NEAR(x, r.end_x, 0.01) << r.angle2;
    EXPECT_NEAR(y, r.end_y, 0.01) << r.angle2;
    if (r.min_y > 0) {
      canvas_close_path(c.cr);
      double x1, y1, x2, y2;
      canvas_fill_extents(c.cr, &x1, &y1, &x2, &y2);
      EXPECT_NEAR(y1, r.min_y, 0.05) << r.angle2;
    }
    EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
  }
}

TEST(Arcs, DegenerateArcsAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each entry holds a radius and two angles: zero, negative, NaN and infinite values in turn.
  const double args[][3] = {{0, 0, 1}, {-1, 0, 1}, {nan, 0, 1}, {1, nan, 1}, {1, 0, inf}, {1, -inf, inf}, {inf, 0, 1}};
  for (const auto &a : args) {
    image img(4, 4);
    context c(img.s);
    canvas_arc(c.cr, 2, 2, a[0], a[1], a[2]);
    canvas_arc_negative(c.cr, 2, 2, a[0], a[1], a[2]);
    // No current point means that not even the move to the arc's start was added. The status stays
    // at success, so such input is ignored rather than refused.
    EXPECT_FALSE(canvas_has_current_point(c.cr)) << a[0] << " " << a[1] << " " << a[2];
    EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
  }
}

}  // namespace

namespace {

TEST(Masks, PaintWithAlpha) {
  struct row {
    double alpha;
    // 0.9962 × 255 is about 254, expected to look fully opaque within one level. Alpha -1 acts
    // like 0 and leaves the pixel empty.
    uint32_t pixel;
  } rows[] = {{0.5, 0x80800000u}, {0.9962, 0xffff0000u}, {1, 0xffff0000u}, {0, 0u}, {-1, 0u}};
  for (const row &r : rows) {
    image img(3, 3);
    context c(img.s);
    canvas_set_source_rgb(c.cr, 1, 0, 0);
    canvas_paint_with_alpha(c.cr, r.alpha);
    EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
    EXPECT_TRUE(near_pixel(img.pixel(1, 1), r.pixel)) << r.alpha << std::hex << " " << img.pixel(1, 1);
  }
}

TEST(Masks, MaskSurfacesAndPatternsScaleTheSource) {
  // An A8 mask at (2, 1): the source shows through by its coverage and nowhere else.
  image mask(2, 2, CANVAS_FORMAT_A8);
  unsigned char *m = canvas_image_surface_get_data(mask.s);
  int stride = canvas_image_surface_get_stride(mask.s);
  m[0] = 255;
  m[1] = 128;
  // The second row starts a stride further on, which may be more than the mask's width of 2.
  m[stride] = 0;
  m[stride + 1] = 64;
  canvas_surface_mark_dirty(mask.s);
  image img(6, 4);
  context c(img.s);
  canvas_set_source_rgb(c.cr, 0, 1, 0);
  canvas_mask_surface(c.cr, mask.s, 2, 1);
  ASSERT_EQ(canvas_status(c.cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(img.pixel(2, 1), 0xff00ff00u);
  // Mask byte 128 at (1, 0) lands on (3, 1) and scales opaque green to about half in both alpha
  // and green.
  EXPECT_TRUE(near_pixel(img.pixel(3, 1), 0x80008000u));
  EXPECT_EQ(img.pixel(2, 2), 0u);
  EXPECT_TRUE(near_pixel(img.pixel(3, 2), 0x40004000u));
  EXPECT_EQ(img.pixel(0, 0), 0u);
  EXPECT_EQ(img.pixel(5, 3), 0u);

  // A gradient mask under a circular clip: inside the clip the source scales by the mask's alpha.
  image img2(32, 8);
  context c2(img2.s);
  canvas_arc(c2.cr, 16, 4, 3, 0, 2 * M_PI);
  canvas_clip(c2.cr);
  canvas_pattern_t *fade = canvas_pattern_create_linear(0, 0, 32, 0);
  canvas_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0);
  canvas_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 1);
  canvas_set_source_rgb(c2.cr, 1, 1, 1);
  canvas_mask(c2.cr, fade);
  canvas_pattern_destroy(fade);
  EXPECT_EQ(canvas_status(c2.cr), CANVAS_STATUS_SUCCESS);
  // The fade runs from 0 to 1 across 32 pixels and is sampled at the pixel's centre, x = 16.5,
  // giving about 131.
  EXPECT_NEAR(static_cast<int>(img2.pixel(16, 4) >> 24), 255 * 16.5 / 32, 3);
  EXPECT_EQ(img2.pixel(16, 0), 0u);
  // The mask is nearly opaque here, but the clip circle ends at x = 19, so the clip alone keeps
  // this pixel empty.
  EXPECT_EQ(img2.pixel(30, 4), 0u);

  image img3(2, 2);
  context c3(img3.s);
  canvas_mask(c3.cr, nullptr);
  EXPECT_EQ(canvas_status(c3.cr), CANVAS_STATUS_NULL_POINTER);
  // A second context on the same image, because c3 has already latched its null-pointer status.
  context c4(img3.s);
  canvas_mask_surface(c4.cr, &_canvas_surface_nil_read_error, 0, 0);
  EXPECT_EQ(canvas_status(c4.cr), CANVAS_STATUS_READ_ERROR);
}

}  // namespace

namespace {

TEST(Paths, CopiesComeBackInUserSpaceAndReplay) {
  image img(20, 20);
  context c(img.s);
  canvas_translate(c.cr, 2, 3);
  canvas_scale(c.cr, 2, 2);
  canvas_rectangle(c.cr, 1, 1, 3, 2);
  canvas_move_to(c.cr, 0, 0);
  canvas_curve_to(c.cr, 1, 0, 2, 1, 2, 2);
  canvas_path_t *path = canvas_copy_path(c.cr);
  ASSERT_EQ(path->status, CANVAS_STATUS_SUCCESS);
  // move, 3 lines, close, move, curve: 2 + 3 × 2 + 1 + 2 + 4 elements.
  ASSERT_EQ(path->num_data, 15);
  EXPECT_EQ(path->data[0].header.type, CANVAS_PATH_MOVE_TO);
  EXPECT_EQ(path->data[1].point.x, 1);
  // Elements are a header followed by its points. The first line sits at indexes 2 and 3 and ends
  // at user x = 1 + 3 = 4, not at the device value 10.
  EXPECT_EQ(path->data[3].point.x, 4);
  EXPECT_EQ(path->data[8].header.type, CANVAS_PATH_CLOSE_PATH);
  EXPECT_EQ(path->data[11].header.type, CANVAS_PATH_CURVE_TO);
  EXPECT_EQ(path->data[14].point.y, 2);
  // Taken before the fill below, which empties the path.
  canvas_path_t *flat = canvas_copy_path_flat(c.cr);
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length)
    EXPECT_NE(flat->data[i].header.type, CANVAS_PATH_CURVE_TO);

  // Replaying the copy draws what the path draws.
  canvas_fill(c.cr);
  image again(20, 20);
  context c2(again.s);
  // The copy holds user coordinates, so the same translation and scale have to be set before it is
  // appended for the pixels to match.
  canvas_translate(c2.cr, 2, 3);
  canvas_scale(c2.cr, 2, 2);
  canvas_append_path(c2.cr, path);
  canvas_fill(c2.cr);
  EXPECT_EQ(canvas_status(c2.cr), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) EXPECT_EQ(again.pixel(x, y), img.pixel(x, y)) << x << "," << y;
  canvas_path_destroy(path);
  canvas_path_destroy(flat);
}

TEST(Paths, ForgedPathsAreRefused) {
  canvas_path_data_t data[4];
  // The length counts the header as well as its points, so 2 means one point.
  data[0].header = {CANVAS_PATH_MOVE_TO, 2};
  data[1].point = {1, 1};
  data[2].header = {CANVAS_PATH_LINE_TO, 2};
  data[3].point = {2, 2};
  struct row {
    canvas_path_t path;
    // Damages the row's own copy of the elements; null leaves them as they are.
    void (*forge)(canvas_path_data_t *);
    canvas_status_t status;
  } rows[] = {
      {{CANVAS_STATUS_SUCCESS, data, 4}, nullptr, CANVAS_STATUS_SUCCESS},
      {{CANVAS_STATUS_SUCCESS, data, 3}, nullptr, CANVAS_STATUS_INVALID_PATH_DATA},  // the line runs past the end
      {{CANVAS_STATUS_SUCCESS, nullptr, 2}, nullptr, CANVAS_STATUS_NULL_POINTER},
      {{CANVAS_STATUS_SUCCESS, data, -1}, nullptr, CANVAS_STATUS_NULL_POINTER},
      {{CANVAS_STATUS_SUCCESS, nullptr, 0}, nullptr, CANVAS_STATUS_SUCCESS},
      {{CANVAS_STATUS_READ_ERROR, data, 4}, nullptr, CANVAS_STATUS_READ_ERROR},
      {{CANVAS_STATUS_SUCCESS, data, 4}, nullptr, CANVAS_STATUS_INVALID_STATUS},  // status 77, set below
      {{CANVAS_STATUS_SUCCESS, data, 4},
       [](canvas_path_data_t *d) { d[2].header.length = 0; },
       CANVAS_STATUS_INVALID_PATH_DATA},
      {{CANVAS_STATUS_SUCCESS, data, 4},
       [](canvas_path_data_t *d) { d[2].header.length = 1; },
       CANVAS_STATUS_INVALID_PATH_DATA},
      {{CANVAS_STATUS_SUCCESS, data, 4},
       [](canvas_path_data_t *d) {
         const int nine = 9;  // no such type: stored as the int a C caller could leave there
         std::memcpy(&d[2].header.type, &nine, sizeof nine);
       },
       CANVAS_STATUS_INVALID_PATH_DATA},
      {{CANVAS_STATUS_SUCCESS, data, 4},
       [](canvas_path_data_t *d) { d[0].header.length = INT32_MIN; },
       CANVAS_STATUS_INVALID_PATH_DATA},
  };
  for (const row &r : rows) {
    canvas_path_data_t copy[4];
    // Each row works on a copy, since a forged header left in data would spoil the rows after it.
    std::memcpy(copy, data, sizeof data);
    canvas_path_t path = r.path;
    // Rows with a null data pointer keep it, because that is the case they test.
    if (path.data == data) path.data = copy;
    if (r.forge != nullptr) r.forge(copy);
    // The expected status doubles as the marker for the row that needs an unknown status. It is
    // copied in as an int because no enumerator has this value.
    if (r.status == CANVAS_STATUS_INVALID_STATUS) {
      const int unknown = 77;
      std::memcpy(&path.status, &unknown, sizeof unknown);
    }
    image img(4, 4);
    context c(img.s);
    canvas_append_path(c.cr, &path);
    EXPECT_EQ(canvas_status(c.cr), r.status) << &r - rows;
  }
  image img(4, 4);
  context c(img.s);
  canvas_append_path(c.cr, nullptr);
  EXPECT_EQ(canvas_status(c.cr), CANVAS_STATUS_NULL_POINTER);
  // Copying from a context in error still returns a path object, with the context's status and no
  // elements, and it is destroyed like any other.
  canvas_path_t *error_copy = canvas_copy_path(c.cr);
  EXPECT_EQ(error_copy->status, CANVAS_STATUS_NULL_POINTER);
  EXPECT_EQ(error_copy->num_data, 0);
  canvas_path_destroy(error_copy);
}

}  // namespace
