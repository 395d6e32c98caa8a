// Patterns: creation and clamping, types, references and the static patterns, matrices, filters and
// extends, colour stops in order, the getters' type checks, and gradients painted onto image surfaces against
// their defining formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alloc_hook.h"
#include "context.h"
#include "support/enum_c_calls.h"

namespace {

// Takes over the reference a create call returns and drops it at the end of the scope, also when a
// failed ASSERT leaves the test early.
struct pattern_ptr {
  canvas_pattern_t *p;
  explicit pattern_ptr(canvas_pattern_t *pattern) : p(pattern) {}
  ~pattern_ptr() { canvas_pattern_destroy(p); }
};

TEST(Pattern, SolidColoursAreClampedAndKeptAsGiven) {
  pattern_ptr rgb(canvas_pattern_create_rgb(-1, 0.25, 7));
  EXPECT_EQ(canvas_pattern_get_type(rgb.p), CANVAS_PATTERN_TYPE_SOLID);
  double r, g, b, a;
  ASSERT_EQ(canvas_pattern_get_rgba(rgb.p, &r, &g, &b, &a), CANVAS_STATUS_SUCCESS);
  // Values come back as clamped doubles: -1 as 0, 7 as 1, and 0.25 exactly. The alpha is 1 because
  // canvas_pattern_create_rgb takes none.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0.25);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(canvas_pattern_get_extend(rgb.p), CANVAS_EXTEND_PAD);
  EXPECT_EQ(canvas_pattern_get_filter(rgb.p), CANVAS_FILTER_GOOD);

  // rgba content becomes colour when the alpha is opaque in 16 bits.
  struct row {
    double alpha;
    canvas_content_t content;
  } rows[] = {{1, CANVAS_CONTENT_COLOR},
              {0xff00 / 65535.0, CANVAS_CONTENT_COLOR},
              {0xfeff / 65535.0, CANVAS_CONTENT_COLOR_ALPHA},
              {0, CANVAS_CONTENT_COLOR_ALPHA}};
  // The border lies at 0xff00, where the top byte of the 16-bit alpha becomes 0xff; one step
  // lower, 0xfeff, still counts as having alpha.
  for (const row &rw : rows) {
    pattern_ptr p(canvas_pattern_create_rgba(1, 1, 1, rw.alpha));
    EXPECT_EQ(reinterpret_cast<canvas_solid_pattern_t *>(p.p)->content, rw.content) << rw.alpha;
  }
}

// Ordinary patterns count their references, while the static ones stand for errors and are
// recognised by address. Create calls return a static pattern instead of null, so callers can use
// and destroy the result without a check.
TEST(Pattern, ReferencesAndStaticPatterns) {
  canvas_pattern_t *p = canvas_pattern_create_rgb(0, 0, 0);
  EXPECT_EQ(canvas_pattern_get_reference_count(p), 1u);
  EXPECT_EQ(canvas_pattern_reference(p), p);
  EXPECT_EQ(canvas_pattern_get_reference_count(p), 2u);
  // Two destroys match the creation and the reference taken above.
  canvas_pattern_destroy(p);
  canvas_pattern_destroy(p);
  EXPECT_EQ(canvas_pattern_reference(nullptr), nullptr);
  canvas_pattern_destroy(nullptr);

  // A null surface has a static pattern of its own, so its status tells a null argument from lack
  // of memory.
  EXPECT_EQ(canvas_pattern_create_for_surface(nullptr), &_canvas_pattern_nil_null_pointer.base);
  EXPECT_EQ(canvas_pattern_status(&_canvas_pattern_nil_null_pointer.base), CANVAS_STATUS_NULL_POINTER);
  EXPECT_EQ(canvas_pattern_create_for_surface(&_canvas_surface_nil), &_canvas_pattern_nil.base);
  canvas_pattern_t *nil = &_canvas_pattern_nil.base;
  // A static pattern reports 0 references, and neither reference nor destroy changes it.
  EXPECT_EQ(canvas_pattern_get_reference_count(nil), 0u);
  EXPECT_EQ(canvas_pattern_reference(nil), nil);
  canvas_pattern_destroy(nil);
  canvas_user_data_key_t key;
  // Nothing is attached to the shared static pattern: the call returns the pattern's own status,
  // and the lookup finds nothing.
  EXPECT_EQ(canvas_pattern_set_user_data(nil, &key, &key, nullptr), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_pattern_get_user_data(nil, &key), nullptr);

  // A surface in another error gives a black solid carrying that status.
  pattern_ptr from_error(canvas_pattern_create_for_surface(&_canvas_surface_nil_read_error));
  // Unlike the static patterns, this one is allocated and counted, so it has to be destroyed like
  // any other.
  EXPECT_EQ(canvas_pattern_get_type(from_error.p), CANVAS_PATTERN_TYPE_SOLID);
  EXPECT_EQ(canvas_pattern_status(from_error.p), CANVAS_STATUS_READ_ERROR);
  EXPECT_EQ(canvas_pattern_get_reference_count(from_error.p), 1u);

  // Each kind of create has its first allocation fail and must return the shared nil, which needs
  // no destroy.
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return canvas_pattern_create_rgb(1, 1, 1); }), nil);
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return canvas_pattern_create_linear(0, 0, 1, 1); }), nil);
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return canvas_pattern_create_radial(0, 0, 1, 1, 1, 2); }), nil);
}

TEST(Pattern, SurfacePatternsHoldTheirSurface) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 2);
  canvas_pattern_t *p = canvas_pattern_create_for_surface(surface);
  // One reference is the test's and one the pattern's; the second goes when the pattern is
  // destroyed below.
  EXPECT_EQ(canvas_surface_get_reference_count(surface), 2u);
  EXPECT_EQ(canvas_pattern_get_type(p), CANVAS_PATTERN_TYPE_SURFACE);
  EXPECT_EQ(canvas_pattern_get_extend(p), CANVAS_EXTEND_NONE);
  canvas_surface_t *got = nullptr;
  // The surface is lent, not handed over: the count ends at 1 without a destroy for got.
  EXPECT_EQ(canvas_pattern_get_surface(p, &got), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(got, surface);
  // The type is checked before anything is written, so null outputs do no harm here.
  EXPECT_EQ(canvas_pattern_get_rgba(p, nullptr, nullptr, nullptr, nullptr), CANVAS_STATUS_WRONG_PATTERN_TYPE);
  EXPECT_EQ(canvas_pattern_status(p), CANVAS_STATUS_SUCCESS);  // getters do not latch
  canvas_pattern_destroy(p);
  EXPECT_EQ(canvas_surface_get_reference_count(surface), 1u);
  canvas_surface_destroy(surface);
}

TEST(Pattern, MatrixFilterAndExtend) {
  pattern_ptr p(canvas_pattern_create_linear(0, 0, 1, 0));
  // The entries run xx, yx, xy, yy, x0, y0, which is why 3 is read back as yy and 4 as x0.
  canvas_matrix_t m = {2, 0, 0, 3, 4, 5}, got;
  canvas_pattern_set_matrix(p.p, &m);
  canvas_pattern_get_matrix(p.p, &got);
  EXPECT_EQ(got.yy, 3);
  EXPECT_EQ(got.x0, 4);
  canvas_pattern_set_filter(p.p, CANVAS_FILTER_BEST);
  canvas_pattern_set_extend(p.p, CANVAS_EXTEND_REFLECT);
  EXPECT_EQ(canvas_pattern_get_filter(p.p), CANVAS_FILTER_BEST);
  EXPECT_EQ(canvas_pattern_get_extend(p.p), CANVAS_EXTEND_REFLECT);
  // A singular matrix is kept and latches the error; the pattern then ignores setters.
  canvas_matrix_t singular = {1, 1, 1, 1, 0, 0};
  // The determinant is 1 * 1 - 1 * 1 = 0, so there is no inverse to sample with.
  canvas_pattern_set_matrix(p.p, &singular);
  EXPECT_EQ(canvas_pattern_status(p.p), CANVAS_STATUS_INVALID_MATRIX);
  canvas_pattern_get_matrix(p.p, &got);
  EXPECT_EQ(got.yx, 1);
  canvas_pattern_set_extend(p.p, CANVAS_EXTEND_NONE);
  EXPECT_EQ(canvas_pattern_get_extend(p.p), CANVAS_EXTEND_REFLECT);
}

TEST(Pattern, ExtendsAndFiltersNoEnumeratorNamesAreRefused) {
  // Setters and getters go through int so that values outside the enums can be passed. Valid
  // values run from 0 to last.
  struct setter {
    const char *name;
    void (*set)(canvas_pattern_t *, int);
    int (*get)(canvas_pattern_t *);
    int last;
  } setters[] = {
      {"extend", set_extend_to, [](canvas_pattern_t *p) { return int{canvas_pattern_get_extend(p)}; },
       CANVAS_EXTEND_PAD},
      {"filter", set_filter_to, [](canvas_pattern_t *p) { return int{canvas_pattern_get_filter(p)}; },
       CANVAS_FILTER_GAUSSIAN},
  };
  for (const setter &s : setters) {
    pattern_ptr named(canvas_pattern_create_linear(0, 0, 1, 0));
    // One pattern takes every named value in turn; a single wrong refusal would latch and make the
    // later values fail too.
    for (int v = 0; v <= s.last; v++) {
      s.set(named.p, v);
      EXPECT_EQ(s.get(named.p), v) << s.name;
    }
    EXPECT_EQ(canvas_pattern_status(named.p), CANVAS_STATUS_SUCCESS) << s.name;
    for (int v : {s.last + 1, 99, -1, 1000000}) {
      // A new pattern for each bad value, since the error stays latched. It first stores 1, so
      // that a wrongly stored value or a reset would show.
      pattern_ptr p(canvas_pattern_create_linear(0, 0, 1, 0));
      s.set(p.p, 1);
      s.set(p.p, v);
      // Not stored, and latched as the context's setters latch theirs: the pattern then ignores setters.
      EXPECT_EQ(canvas_pattern_status(p.p), CANVAS_STATUS_INVALID_STATUS) << s.name << " " << v;
      EXPECT_EQ(s.get(p.p), 1) << s.name << " " << v;
      // 2 is a valid value; it is ignored only because of the latched error.
      s.set(p.p, 2);
      EXPECT_EQ(s.get(p.p), 1) << s.name << " " << v;
    }
  }
}

TEST(Pattern, ColourStopsStayInOrderThroughGrowth) {
  pattern_ptr p(canvas_pattern_create_linear(0, 0, 10, 0));
  const double offsets[] = {0.5, 0.2, 0.9, 0.5, -3, 4, 0.1, 0.5, 0.3, 0.7, 0.5, std::nan("")};
  // Red carries the order of adding, i / 11, so a stop can be recognised after sorting. The
  // offsets -3 and 4 lie outside the range and must be clamped, and NaN must end up as some offset
  // within it.
  for (int i = 0; i < 12; i++) canvas_pattern_add_color_stop_rgba(p.p, offsets[i], i / 11.0, 0, 0, 1);
  int count = 0;
  ASSERT_EQ(canvas_pattern_get_color_stop_count(p.p, &count), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(count, 12);
  double previous = -1;
  int last_half = -1;
  for (int i = 0; i < count; i++) {
    double offset, red;
    // Outputs that are not wanted may be null.
    ASSERT_EQ(canvas_pattern_get_color_stop_rgba(p.p, i, &offset, &red, nullptr, nullptr, nullptr),
              CANVAS_STATUS_SUCCESS);
    // A NaN offset would fail this comparison as well as the range check below.
    EXPECT_GE(offset, previous);
    EXPECT_TRUE(offset >= 0 && offset <= 1);
    if (offset == 0.5) {
      // Equal offsets keep the order they were added in.
      int added = static_cast<int>(std::lround(red * 11));
      // The stops at 0.5 were added as numbers 0, 3, 7 and 10, so the recovered numbers must rise;
      // starting from -1 lets 0 pass.
      EXPECT_GT(added, last_half);
      last_half = added;
    }
    previous = offset;
  }
  // Twelve stops have the indices 0 to 11, so 12 is the first one past the end.
  EXPECT_EQ(canvas_pattern_get_color_stop_rgba(p.p, 12, nullptr, nullptr, nullptr, nullptr, nullptr),
            CANVAS_STATUS_INVALID_INDEX);
  EXPECT_EQ(canvas_pattern_get_color_stop_rgba(p.p, -1, nullptr, nullptr, nullptr, nullptr, nullptr),
            CANVAS_STATUS_INVALID_INDEX);

  pattern_ptr solid(canvas_pattern_create_rgb(0, 0, 0));
  // Adding a stop to a solid is a setter's error and latches in the pattern, while the count
  // getter below only returns it.
  canvas_pattern_add_color_stop_rgb(solid.p, 0, 1, 1, 1);
  EXPECT_EQ(canvas_pattern_status(solid.p), CANVAS_STATUS_WRONG_PATTERN_TYPE);
  EXPECT_EQ(canvas_pattern_get_color_stop_count(solid.p, &count), CANVAS_STATUS_WRONG_PATTERN_TYPE);
}

TEST(Pattern, GeometryGettersGiveTheFixedPointValues) {
  pattern_ptr linear(canvas_pattern_create_linear(1.5, -2, 3.001, 4));
  double x0, y0, x1, y1, r0, r1;
  ASSERT_EQ(canvas_pattern_get_linear_points(linear.p, &x0, &y0, &x1, &y1), CANVAS_STATUS_SUCCESS);
  // Coordinates are kept in steps of 1/256: 1.5 is 384 of them and comes back exactly.
  EXPECT_EQ(x0, 1.5);
  EXPECT_EQ(y0, -2);
  EXPECT_EQ(x1, 3.0);  // 3.001 rounds to 768/256
  // A linear gradient has two points as well, but the getter goes by the type and refuses it.
  EXPECT_EQ(canvas_pattern_get_radial_circles(linear.p, &x0, &y0, &r0, &x1, &y1, &r1),
            CANVAS_STATUS_WRONG_PATTERN_TYPE);
  pattern_ptr radial(canvas_pattern_create_radial(1, 2, -3, 4, 5, 6));
  ASSERT_EQ(canvas_pattern_get_radial_circles(radial.p, &x0, &y0, &r0, &x1, &y1, &r1), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(r0, 3);  // radii are kept as absolute values
  EXPECT_EQ(r1, 6);
  EXPECT_EQ(canvas_pattern_get_type(radial.p), CANVAS_PATTERN_TYPE_RADIAL);
}

// A surface with a context on it. s is declared before cr because members are initialised in that
// order and cr is created from s; the destructor releases them the other way round.
struct canvas_image {
  canvas_surface_t *s;
  canvas_context_t *cr;
  canvas_image(int w, int h) : s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, w, h)), cr(canvas_create(s)) {}
  ~canvas_image() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  // The stride counts bytes, so the row is found before the cast and x then steps in whole pixels.
  // The caller keeps x and y within the surface.
  uint32_t pixel(int x, int y) const {
    return reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s))[x];
  }
};

// In ARGB32 a shift of 24 gives alpha, 16 red, 8 green and 0 blue.
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

TEST(Pattern, LinearGradientFollowsItsParameter) {
  // Black at x = 16 to white at x = 240: a pixel centre at x takes t = (x + 0.5 - 16) / 224, padded outside.
  // Where in the pixel mondrel samples is its own choice: allow one pixel of t and one step of rounding.
  const double tolerance = 255.0 / 224 + 1;
  canvas_image img(256, 2);
  pattern_ptr g(canvas_pattern_create_linear(16, 0, 240, 0));
  canvas_pattern_add_color_stop_rgb(g.p, 0, 0, 0, 0);
  canvas_pattern_add_color_stop_rgb(g.p, 1, 1, 1, 1);
  canvas_set_source(img.cr, g.p);
  canvas_paint(img.cr);
  ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
  for (int x = 0; x < 256; x++) {
    double t = std::clamp((x + 0.5 - 16) / 224, 0.0, 1.0);
    uint32_t p = img.pixel(x, 1);
    // Opaque past the ends too, although no extend is set: a gradient pads by default.
    EXPECT_EQ(p >> 24, 0xffu);
    // At x = 128, t is 112.5 / 224, about 0.502, so red should be near 128. The tolerance comes to
    // about 2.1.
    EXPECT_NEAR(channel(p, 16), 255 * t, tolerance) << x;
    EXPECT_EQ(channel(p, 16), channel(p, 0));
  }
}

TEST(Pattern, GradientExtendsAndTransforms) {
  // Without extend, a linear gradient is transparent beyond its ends; the source follows the CTM of its time.
  canvas_image img(64, 1);
  // The shift is in force when the source is set, so the gradient from 0 to 32 covers pixels 16 to
  // 47.
  canvas_translate(img.cr, 16, 0);
  pattern_ptr g(canvas_pattern_create_linear(0, 0, 32, 0));
  // Both stops have the same red, so a pixel is either exactly that colour or clear, and only the
  // gradient's extent is tested.
  canvas_pattern_add_color_stop_rgba(g.p, 0, 1, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(g.p, 1, 1, 0, 0, 1);
  canvas_pattern_set_extend(g.p, CANVAS_EXTEND_NONE);
  canvas_set_source(img.cr, g.p);
  // Resetting the matrix after the source is set must not move the gradient; if it did, pixel 8
  // would be red and pixel 47 clear.
  canvas_identity_matrix(img.cr);
  canvas_paint(img.cr);
  EXPECT_EQ(img.pixel(8, 0), 0u);
  EXPECT_EQ(img.pixel(17, 0), 0xffff0000u);
  EXPECT_EQ(img.pixel(47, 0), 0xffff0000u);
  EXPECT_EQ(img.pixel(50, 0), 0u);
}

TEST(Pattern, RadialGradientFollowsTheDistance) {
  // Concentric circles: t = (distance - 4) / 20 from red at radius 4 to blue at radius 24, padded.
  canvas_image img(64, 64);
  pattern_ptr g(canvas_pattern_create_radial(32, 32, 4, 32, 32, 24));
  canvas_pattern_add_color_stop_rgb(g.p, 0, 1, 0, 0);
  canvas_pattern_add_color_stop_rgb(g.p, 1, 0, 0, 1);
  canvas_set_source(img.cr, g.p);
  canvas_paint(img.cr);
  // Every third pixel is enough to meet the red core, the ramp and the blue outside. At (48, 30)
  // the distance is about 16.57, so t is about 0.63, with red near 95 and blue near 160.
  for (int y = 0; y < 64; y += 3)
    for (int x = 0; x < 64; x += 3) {
      double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
      double t = std::clamp((d - 4) / 20, 0.0, 1.0);
      uint32_t p = img.pixel(x, y);
      EXPECT_NEAR(channel(p, 16), 255 * (1 - t), 2) << x << "," << y;
      EXPECT_NEAR(channel(p, 0), 255 * t, 2) << x << "," << y;
    }
}

// Without stops a gradient paints nothing; with one stop it has that colour everywhere, whatever
// the stop's offset.
TEST(Pattern, GradientsWithFewStopsPaintSolid) {
  canvas_image none(2, 2), one(2, 2);
  pattern_ptr empty(canvas_pattern_create_linear(0, 0, 2, 0));
  canvas_set_source(none.cr, empty.p);
  canvas_paint(none.cr);
  EXPECT_EQ(none.pixel(1, 1), 0u);
  pattern_ptr single(canvas_pattern_create_radial(1, 1, 0, 1, 1, 1));
  canvas_pattern_add_color_stop_rgba(single.p, 0.3, 0, 1, 0, 0.5);
  canvas_set_source(one.cr, single.p);
  canvas_paint(one.cr);
  EXPECT_EQ(one.pixel(0, 1), 0x80008000u);  // premultiplied anew: 0.5 is 0x8000 in 16 bits, top byte 0x80
}

TEST(Pattern, GradientCopiesOwnTheirStops) {
  // Many stops live on the heap: a context's drawing copy must not share or leak them.
  canvas_image img(8, 8);
  canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 8, 8);
  // Colours alternate between blue for even stops and red for odd ones, and all are opaque, so any
  // painted pixel must have full alpha.
  for (int i = 0; i < 20; i++) canvas_pattern_add_color_stop_rgb(g, i / 19.0, i % 2, 0, 1 - i % 2);
  canvas_set_source(img.cr, g);
  canvas_pattern_destroy(g);  // the context keeps its own reference
  canvas_rectangle(img.cr, 0, 0, 8, 8);
  canvas_fill(img.cr);
  // A second drawing from the same source: its stops must still be there after the first drawing
  // has released its copy.
  canvas_paint(img.cr);
  EXPECT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(img.pixel(0, 0) >> 24, 0xffu);
}

}  // namespace
