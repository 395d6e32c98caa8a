// Image surfaces and the generic surface layer under them: creation checks in order, size refusal, strides,
// getters, transparency classes, rectangle fills against Porter-Duff on premultiplied pixels, clip regions,
// reference counting, finishing, latched statuses and the static error surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "alloc_hook.h"
#include "image_surface.h"
#include "region.h"

namespace {

// Checks image surfaces and the surface layer beneath them by calling both the public functions
// and the internal ones, then reading back statuses, struct fields and raw pixels. Many tests loop
// over a table of inputs with the result expected for each, and print the inputs when a row fails.
// surface_ptr holds the one reference that creation returns and drops it at the end of the scope.
// Static error surfaces may be held in it too, since destroying one leaves it unchanged. Errors
// stay on a surface once latched, so a test that provokes one moves on to a new surface before
// drawing again.
struct surface_ptr {
  canvas_surface_t *s;
  explicit surface_ptr(canvas_surface_t *surface) : s(surface) {}
  ~surface_ptr() { canvas_surface_destroy(s); }
  // The cast checks nothing, so the caller must know that the surface came from the image back end
  // before reading fields such as depth or has_clip.
  canvas_image_surface_t *image() const { return reinterpret_cast<canvas_image_surface_t *>(s); }
  // The row offset is added in bytes, because the stride is in bytes, and only then is the pointer
  // read as 32-bit words and indexed by x. It therefore suits 32-bit formats only, and x and y are
  // not checked against the size.
  uint32_t pixel(int x, int y) const {
    return reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s))[x];
  }
};

TEST(ImageSurface, StrideForWidth) {
  // Strides are whole 4-byte units: 33 one-bit pixels need 5 bytes and get 8. The large widths sit
  // at the limit: 67108862 * 4 = 268435448 is accepted and one pixel more is refused, just before
  // width * 32 bits would reach 2^31. The format is an int so that rows can hold values outside
  // the enum.
  struct row {
    int format, width, stride;
  } rows[] = {
      {CANVAS_FORMAT_ARGB32, 0, 0},
      {CANVAS_FORMAT_A1, 1, 4},
      {CANVAS_FORMAT_A1, 32, 4},
      {CANVAS_FORMAT_A1, 33, 8},
      {CANVAS_FORMAT_A8, 5, 8},
      {CANVAS_FORMAT_RGB24, 3, 12},
      {CANVAS_FORMAT_ARGB32, 67108862, 268435448},
      {CANVAS_FORMAT_ARGB32, 67108863, -1},
      {CANVAS_FORMAT_ARGB32, -1, -1},
      {4, 10, -1},
      {-1, 10, -1},
  };
  for (const row &r : rows)
    EXPECT_EQ(canvas_format_stride_for_width(static_cast<canvas_format_t>(r.format), r.width), r.stride)
        << r.format << " " << r.width;
}

TEST(ImageSurface, CreationChecksComeInOrder) {
  // The accepted rows need at most 16 bytes of this buffer. The row 40000 wide would run past it,
  // but it expects a refusal.
  unsigned char data[64 * 4] = {};
  // Two ARGB32 pixels need 8 bytes, so a stride of 4 or -4 is too short, and 6 is not a multiple
  // of four either. The last two rows have a valid stride and fail on their size instead, with a
  // different status.
  struct row {
    int format, width, height, stride;
    canvas_status_t status;
  } rows[] = {
      {4, 2, 2, 6, CANVAS_STATUS_INVALID_FORMAT},  // the format before the stride
      {CANVAS_FORMAT_ARGB32, 2, 2, 6, CANVAS_STATUS_INVALID_STRIDE},
      {CANVAS_FORMAT_ARGB32, 2, 2, 4, CANVAS_STATUS_INVALID_STRIDE},
      {CANVAS_FORMAT_ARGB32, 2, 1, -4, CANVAS_STATUS_INVALID_STRIDE},
      {CANVAS_FORMAT_ARGB32, 2, 1, -8, CANVAS_STATUS_SUCCESS},
      {CANVAS_FORMAT_ARGB32, 2, 2, 8, CANVAS_STATUS_SUCCESS},
      {CANVAS_FORMAT_A8, 3, 2, 4, CANVAS_STATUS_SUCCESS},
      {CANVAS_FORMAT_A1, 40, 2, 8, CANVAS_STATUS_SUCCESS},
      {CANVAS_FORMAT_A8, 40000, 1, 40000, CANVAS_STATUS_NO_MEMORY},  // wider than 16-bit drawing reaches
      {CANVAS_FORMAT_A8, 4, -1, 4, CANVAS_STATUS_NO_MEMORY},
  };
  for (const row &r : rows) {
    // A negative stride starts at the last row.
    unsigned char *base = r.stride < 0 ? data + 8 : data;
    // The surface draws straight into the caller's memory, as the check that its data pointer
    // equals base shows, so data is declared outside the loop and outlives every surface made
    // here.
    surface_ptr s(canvas_image_surface_create_for_data(base, static_cast<canvas_format_t>(r.format), r.width, r.height,
                                                       r.stride));
    EXPECT_EQ(canvas_surface_status(s.s), r.status) << r.format << " " << r.width << " " << r.stride;
    if (r.status == CANVAS_STATUS_SUCCESS) {
      EXPECT_EQ(canvas_image_surface_get_data(s.s), base);
      EXPECT_EQ(canvas_image_surface_get_stride(s.s), r.stride);
      EXPECT_EQ(canvas_image_surface_get_width(s.s), r.width);
      EXPECT_EQ(canvas_surface_get_reference_count(s.s), 1u);
    } else {
      EXPECT_EQ(canvas_surface_get_reference_count(s.s), 0u) << "a static error surface";
    }
  }
}

TEST(ImageSurface, SizesAreRefusedWithTheNoMemorySurface) {
  // The largest side is 32767, the top of a signed 16-bit coordinate. With one bit per pixel a row
  // of 32768 takes only 4096 bytes, so the refusal comes from the dimension and not from a real
  // shortage of memory. An empty 0 x 0 surface is valid.
  struct row {
    int width, height;
    canvas_status_t status;
  } rows[] = {
      {0, 0, CANVAS_STATUS_SUCCESS},          {32767, 1, CANVAS_STATUS_SUCCESS},
      {1, 32767, CANVAS_STATUS_SUCCESS},      {32768, 1, CANVAS_STATUS_NO_MEMORY},
      {1, 32768, CANVAS_STATUS_NO_MEMORY},    {-1, 5, CANVAS_STATUS_NO_MEMORY},
      {67108863, 1, CANVAS_STATUS_NO_MEMORY}, {INT32_MAX, INT32_MAX, CANVAS_STATUS_NO_MEMORY},
  };
  for (const row &r : rows) {
    surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_A1, r.width, r.height));
    EXPECT_EQ(canvas_surface_status(s.s), r.status) << r.width << "x" << r.height;
  }
  surface_ptr bad(canvas_image_surface_create(static_cast<canvas_format_t>(7), 1, 1));
  EXPECT_EQ(bad.s, &_canvas_surface_nil_invalid_format);
  // A failure at either the first or the second allocation must give the same shared error
  // surface. That one is static and needs no destroy, so the results are compared by address
  // without a surface_ptr.
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4); }),
            &_canvas_surface_nil);
  EXPECT_EQ(alloc_hook::failing_at(2, [] { return canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4); }),
            &_canvas_surface_nil);
}

TEST(ImageSurface, FieldsContentAndZeroedPixels) {
  struct row {
    canvas_format_t format;
    canvas_content_t content;
    int depth;
  } rows[] = {{CANVAS_FORMAT_ARGB32, CANVAS_CONTENT_COLOR_ALPHA, 32},
              {CANVAS_FORMAT_RGB24, CANVAS_CONTENT_COLOR, 24},
              {CANVAS_FORMAT_A8, CANVAS_CONTENT_ALPHA, 8},
              {CANVAS_FORMAT_A1, CANVAS_CONTENT_ALPHA, 1}};
  for (const row &r : rows) {
    // An odd width makes the rounding of the stride matter: 13 one-bit pixels fill 2 bytes of a
    // 4-byte row. The stride is only required to be at least the computed one, which leaves room
    // for wider rows.
    surface_ptr s(canvas_image_surface_create(r.format, 13, 7));
    ASSERT_EQ(canvas_surface_status(s.s), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(canvas_surface_get_type(s.s), CANVAS_SURFACE_TYPE_IMAGE);
    EXPECT_EQ(canvas_surface_get_content(s.s), r.content);
    EXPECT_EQ(canvas_image_surface_get_format(s.s), r.format);
    EXPECT_EQ(s.image()->depth, r.depth);
    int stride = canvas_image_surface_get_stride(s.s);
    EXPECT_EQ(stride % 4, 0);
    EXPECT_GE(stride, canvas_format_stride_for_width(r.format, 13));
    const unsigned char *data = canvas_image_surface_get_data(s.s);
    // The loop runs over stride * 7 bytes, so the padding at the end of each row must be zero as
    // well as the pixels.
    for (int i = 0; i < stride * 7; i++) ASSERT_EQ(data[i], 0);
    canvas_rectangle_int_t extents;
    EXPECT_EQ(_canvas_surface_get_extents(s.s, &extents), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(extents.width, 13u);
    EXPECT_EQ(extents.height, 7u);
    EXPECT_EQ(_canvas_surface_get_clip_mode(s.s), CANVAS_CLIP_MODE_REGION);
  }
  // The getters accept an error surface and answer with zero or null, so callers can ask before
  // they look at the status.
  EXPECT_EQ(canvas_image_surface_get_width(&_canvas_surface_nil), 0);
  EXPECT_EQ(canvas_image_surface_get_data(&_canvas_surface_nil), nullptr);
}

TEST(ImageSurface, TransparencyClasses) {
  // Bilevel means that every alpha is 0 or 255. A single value between them, here 0x80, makes the
  // class HAS_ALPHA whether it comes first or last, so a scan may not settle on bilevel before the
  // final pixel.
  struct row {
    std::vector<uint32_t> pixels;
    canvas_image_transparency_t expected;
  } rows[] = {
      {{0xff000000, 0xffffffff, 0xff102030, 0xff000000}, CANVAS_IMAGE_IS_OPAQUE},
      {{0xff000000, 0x00000000, 0xff102030, 0xff000000}, CANVAS_IMAGE_HAS_BILEVEL_ALPHA},
      {{0x00000000, 0xff000000, 0xff102030, 0x80404040}, CANVAS_IMAGE_HAS_ALPHA},
      {{0x80404040, 0xff000000, 0xff102030, 0x00000000}, CANVAS_IMAGE_HAS_ALPHA},
  };
  for (auto &r : rows) {
    surface_ptr s(canvas_image_surface_create_for_data(reinterpret_cast<unsigned char *>(r.pixels.data()),
                                                       CANVAS_FORMAT_ARGB32, 2, 2, 8));
    EXPECT_EQ(_canvas_image_analyze_transparency(s.image()), r.expected);
  }
  // These two are classed by format and not by content. Both are new and all zero: RGB24 has no
  // alpha and counts as opaque even though its spare byte is 0, while A8 counts as having alpha
  // even though no value lies between 0 and 255.
  surface_ptr rgb(canvas_image_surface_create(CANVAS_FORMAT_RGB24, 2, 2));
  EXPECT_EQ(_canvas_image_analyze_transparency(rgb.image()), CANVAS_IMAGE_IS_OPAQUE);
  surface_ptr a8(canvas_image_surface_create(CANVAS_FORMAT_A8, 2, 2));
  EXPECT_EQ(_canvas_image_analyze_transparency(a8.image()), CANVAS_IMAGE_HAS_ALPHA);
}

// Porter-Duff on premultiplied 8-bit values: result = src * Fa + dst * Fb, Fa and Fb by operator.
uint8_t div255(unsigned v) { return static_cast<uint8_t>((v + 127) / 255); }

// Serves as the independent reference for the fill test. For OVER with source alpha 0x99 (153) on
// destination alpha 0x80 (128), fb is 255 - 153 = 102, and the alpha becomes 153 + div255(128 *
// 102) = 153 + 51 = 204.
uint32_t porter_duff(canvas_operator_t op, uint32_t src, uint32_t dst) {
  unsigned sa = src >> 24, da = dst >> 24;
  unsigned fa, fb;  // in 0..255
  switch (op) {
    case CANVAS_OPERATOR_CLEAR: fa = 0, fb = 0; break;
    case CANVAS_OPERATOR_SOURCE: fa = 255, fb = 0; break;
    case CANVAS_OPERATOR_OVER: fa = 255, fb = 255 - sa; break;
    case CANVAS_OPERATOR_IN: fa = da, fb = 0; break;
    case CANVAS_OPERATOR_OUT: fa = 255 - da, fb = 0; break;
    case CANVAS_OPERATOR_ATOP: fa = da, fb = 255 - sa; break;
    case CANVAS_OPERATOR_DEST: fa = 0, fb = 255; break;
    case CANVAS_OPERATOR_DEST_OVER: fa = 255 - da, fb = 255; break;
    case CANVAS_OPERATOR_DEST_IN: fa = 0, fb = sa; break;
    case CANVAS_OPERATOR_DEST_OUT: fa = 0, fb = 255 - sa; break;
    case CANVAS_OPERATOR_DEST_ATOP: fa = 255 - da, fb = sa; break;
    case CANVAS_OPERATOR_XOR: fa = 255 - da, fb = 255 - sa; break;
    default: fa = 255, fb = 255; break;  // ADD
  }
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
    // Alpha goes through the same formula as the colours, which holds because they are
    // premultiplied. Each product is rounded on its own, so the sum can differ by one from a
    // result rounded once.
    unsigned v = div255(s * fa) + div255(d * fb);
    // The clamp matters for ADD: 0xff + 0x80 is 383, which without it would spill into the next
    // channel.
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

TEST(ImageSurface, FillRectanglesFollowPorterDuff) {
  const uint32_t dst_pixel = 0x80402010;  // premultiplied
  canvas_color_t color;
  _canvas_color_init_rgba(&color, 0.4, 0.6, 0.2, 0.6);
  // The colour as the 8-bit premultiplied pixel mondrel stores.
  const uint32_t src_pixel = uint32_t{static_cast<uint8_t>(color.alpha_short >> 8)} << 24 |
                             uint32_t{static_cast<uint8_t>(color.red_short >> 8)} << 16 |
                             uint32_t{static_cast<uint8_t>(color.green_short >> 8)} << 8 |
                             static_cast<uint8_t>(color.blue_short >> 8);
  // Walks the enum by number, so the operators from CLEAR to ADD must stay contiguous for each to
  // be tested.
  for (int op = CANVAS_OPERATOR_CLEAR; op <= CANVAS_OPERATOR_ADD; op++) {
    // Refilled for each operator because the result depends on the old destination, and declared
    // before the surface that draws into it so that it is destroyed after it.
    std::vector<uint32_t> pixels(4 * 3, dst_pixel);
    surface_ptr s(canvas_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels.data()),
                                                       CANVAS_FORMAT_ARGB32, 4, 3, 16));
    // Covers just (1, 1) and (2, 1). The checks below look at both of those and at the neighbours
    // to the left, to the right and above, which must keep the old pixel.
    canvas_rectangle_int_t rect = {1, 1, 2, 1};
    ASSERT_EQ(_canvas_surface_fill_rectangles(s.s, static_cast<canvas_operator_t>(op), &color, &rect, 1),
              CANVAS_STATUS_SUCCESS);
    uint32_t expected = porter_duff(static_cast<canvas_operator_t>(op), src_pixel, dst_pixel);
    // A difference of one per channel is allowed, since the reference and the library may round at
    // different steps.
    for (int c = 0; c < 32; c += 8)
      EXPECT_NEAR(static_cast<int>((s.pixel(1, 1) >> c) & 0xff), static_cast<int>((expected >> c) & 0xff), 1)
          << "operator " << op << " channel " << c;
    EXPECT_EQ(s.pixel(2, 1), s.pixel(1, 1));
    EXPECT_EQ(s.pixel(0, 1), dst_pixel) << "outside the rectangle";
    EXPECT_EQ(s.pixel(3, 1), dst_pixel);
    EXPECT_EQ(s.pixel(1, 0), dst_pixel);
  }
}

TEST(ImageSurface, ManyRectanglesHugeOnesAndClipRegions) {
  surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 30));
  const canvas_color_t *white = _canvas_stock_color(CANVAS_STOCK_WHITE);
  std::vector<canvas_rectangle_int_t> rects;
  // One-pixel rectangles, 40 to a row, on even rows only. The last one, i = 299, lands at x = 299
  // % 40 = 19, y = (299 / 40) * 2 = 14, so (19, 14) is painted and (20, 14) is not; i = 279 gives
  // (39, 12), and the odd row 13 below it stays empty.
  for (int i = 0; i < 300; i++) rects.push_back({i % 40, (i / 40) * 2, 1, 1});
  ASSERT_EQ(_canvas_surface_fill_rectangles(s.s, CANVAS_OPERATOR_SOURCE, white, rects.data(), 300),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(s.pixel(19, 14), 0xffffffffu);
  EXPECT_EQ(s.pixel(20, 14), 0u);
  EXPECT_EQ(s.pixel(39, 12), 0xffffffffu);
  EXPECT_EQ(s.pixel(39, 13), 0u);
  // A list this long makes the call allocate, so failing the first allocation must surface as
  // NO_MEMORY. The status then stays on s, and the rest of the test uses new surfaces.
  EXPECT_EQ(
      alloc_hook::failing_at(
          1, [&] { return _canvas_surface_fill_rectangles(s.s, CANVAS_OPERATOR_SOURCE, white, rects.data(), 300); }),
      CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_surface_status(s.s), CANVAS_STATUS_NO_MEMORY) << "latched";

  // A rectangle far larger than 16 bits still covers the image instead of wrapping.
  surface_ptr t(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 8, 8));
  // Cut to 16 bits, -100000 would become 31072, far to the right of the 8 x 8 image, and nothing
  // would be painted. The rectangle has to be clamped instead.
  canvas_rectangle_int_t huge = {-100000, -100000, 300000, 300000};
  ASSERT_EQ(_canvas_surface_fill_rectangles(t.s, CANVAS_OPERATOR_SOURCE, white, &huge, 1), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(t.pixel(x, y), 0xffffffffu);

  // A clip region keeps the fill inside it; resetting the clip removes it.
  surface_ptr c(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 8, 8));
  canvas_region_t region;
  // Covers 2 to 4 in both directions, so (4, 4) is the last pixel inside and (5, 5) the first one
  // outside.
  canvas_rectangle_int_t inside = {2, 2, 3, 3};
  _canvas_region_init_rect(&region, &inside);
  // The serial is the surface's record of which clip is in force. It is taken from the same
  // surface before the region is set, and it is not 0, the value that stands for no clip after the
  // reset below.
  uint32_t serial = _canvas_surface_allocate_clip_serial(c.s);
  ASSERT_EQ(_canvas_surface_set_clip_region(c.s, &region, serial), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_surface_get_current_clip_serial(c.s), serial);
  canvas_rectangle_int_t all = {0, 0, 8, 8};
  ASSERT_EQ(_canvas_surface_fill_rectangles(c.s, CANVAS_OPERATOR_SOURCE, white, &all, 1), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(c.pixel(2, 2), 0xffffffffu);
  EXPECT_EQ(c.pixel(4, 4), 0xffffffffu);
  EXPECT_EQ(c.pixel(5, 5), 0u);
  EXPECT_EQ(c.pixel(1, 2), 0u);
  ASSERT_EQ(_canvas_surface_reset_clip(c.s), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_surface_get_current_clip_serial(c.s), 0u);
  ASSERT_EQ(_canvas_surface_fill_rectangles(c.s, CANVAS_OPERATOR_SOURCE, white, &all, 1), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(c.pixel(7, 7), 0xffffffffu);
  _canvas_region_fini(&region);
}

TEST(ImageSurface, A1FirstPixelIsTheLowestBit) {
  surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_A1, 40, 1));
  const canvas_color_t *black = _canvas_stock_color(CANVAS_STOCK_BLACK);
  // Pixel 32 is the first pixel of the second 32-bit word, so after both fills each word should
  // hold exactly 1, its lowest bit. The width of 40 is what gives the row that second word.
  canvas_rectangle_int_t first = {0, 0, 1, 1}, thirty_third = {32, 0, 1, 1};
  ASSERT_EQ(_canvas_surface_fill_rectangles(s.s, CANVAS_OPERATOR_SOURCE, black, &first, 1), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_surface_fill_rectangles(s.s, CANVAS_OPERATOR_SOURCE, black, &thirty_third, 1),
            CANVAS_STATUS_SUCCESS);
  const auto *words = reinterpret_cast<const uint32_t *>(canvas_image_surface_get_data(s.s));
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 1u);
}

TEST(Surface, ReferencesFinishAndStatics) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 2);
  EXPECT_EQ(canvas_surface_reference(s), s);
  EXPECT_EQ(canvas_surface_get_reference_count(s), 2u);
  canvas_surface_destroy(s);
  EXPECT_EQ(canvas_surface_get_reference_count(s), 1u);
  canvas_surface_finish(s);
  canvas_surface_finish(s);  // the back end's finish runs once
  // Finishing alone is not an error. The status changes only when the fill below tries to draw,
  // and that failure is then latched. The struct stays readable meanwhile because a reference is
  // still held.
  EXPECT_EQ(s->status, CANVAS_STATUS_SUCCESS);
  canvas_rectangle_int_t r = {0, 0, 1, 1};
  EXPECT_EQ(_canvas_surface_fill_rectangles(s, CANVAS_OPERATOR_OVER, _canvas_stock_color(CANVAS_STOCK_WHITE), &r, 1),
            CANVAS_STATUS_SURFACE_FINISHED);
  EXPECT_EQ(canvas_surface_status(s), CANVAS_STATUS_SURFACE_FINISHED);
  canvas_surface_destroy(s);

  // A count of -1 marks a static surface. Reference, destroy and finish must leave it at -1, while
  // the public getter reports 0. Setting user data returns the surface's own error.
  for (canvas_surface_t *nil : {&_canvas_surface_nil, &_canvas_surface_nil_invalid_stride}) {
    EXPECT_EQ(canvas_surface_reference(nil), nil);
    canvas_surface_destroy(nil);
    canvas_surface_finish(nil);
    EXPECT_EQ(canvas_surface_get_reference_count(nil), 0u);
    EXPECT_EQ(nil->ref_count, -1);
    canvas_user_data_key_t key;
    int v;
    EXPECT_EQ(canvas_surface_set_user_data(nil, &key, &v, nullptr), nil->status);
  }
  EXPECT_EQ(canvas_surface_reference(nullptr), nullptr);
  canvas_surface_destroy(nullptr);
  // A status without an error surface of its own falls back to the no-memory one, so the returned
  // surface's status can differ from the one passed in. READ_ERROR has its own.
  EXPECT_EQ(_canvas_surface_create_in_error(CANVAS_STATUS_INVALID_MATRIX), &_canvas_surface_nil);
  EXPECT_EQ(_canvas_surface_create_in_error(CANVAS_STATUS_READ_ERROR), &_canvas_surface_nil_read_error);
  EXPECT_EQ(_canvas_surface_nil_read_error.status, CANVAS_STATUS_READ_ERROR);
}

TEST(Surface, ErrorsLatchOnceAndInternalStatusesPass) {
  surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 2));
  // Internal statuses such as UNSUPPORTED are handed back to the caller but not stored, so the
  // surface stays usable.
  EXPECT_EQ(_canvas_surface_set_error(s.s, CANVAS_INT_STATUS_UNSUPPORTED), CANVAS_INT_STATUS_UNSUPPORTED);
  EXPECT_EQ(canvas_surface_status(s.s), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_surface_set_error(s.s, CANVAS_STATUS_WRITE_ERROR), CANVAS_STATUS_WRITE_ERROR);
  // The call returns the status it was given even when an earlier error is kept, so its result
  // does not tell which one is latched.
  EXPECT_EQ(_canvas_surface_set_error(s.s, CANVAS_STATUS_NO_MEMORY), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(canvas_surface_status(s.s), CANVAS_STATUS_WRITE_ERROR) << "the first error wins";
  EXPECT_EQ(_canvas_surface_allocate_clip_serial(s.s), 0u) << "in error";
}

TEST(Surface, ClipSerialsSkipZero) {
  surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 2));
  EXPECT_EQ(_canvas_surface_allocate_clip_serial(s.s), 1u);
  // The field holds the last serial handed out. From UINT32_MAX - 1 the next is UINT32_MAX, and
  // the one after would wrap to 0, which means no clip, so the counter moves on to 1.
  s.s->next_clip_serial = UINT32_MAX - 1;
  EXPECT_EQ(_canvas_surface_allocate_clip_serial(s.s), UINT32_MAX);
  EXPECT_EQ(_canvas_surface_allocate_clip_serial(s.s), 1u);
}

// Callbacks for a back end table that holds plain function pointers. They can capture nothing, so
// what they saw is kept in static members for the test to read.
struct counting_backend {
  static inline int dirty_x, dirty_y, finishes;
  static canvas_status_t mark_dirty(void *, int x, int y, int, int) {
    dirty_x = x, dirty_y = y;
    return CANVAS_STATUS_SUCCESS;
  }
  static canvas_status_t finish(void *) {
    finishes++;
    // Fails on purpose, to show that destroying the surface goes through even when the back end's
    // finish reports an error.
    return CANVAS_STATUS_WRITE_ERROR;
  }
};

TEST(Surface, DeviceOffsetDirtyRectanglesAndExtentsOfABareBackEnd) {
  // Value-initialised, so every entry not set below is null and the generic layer has to cope
  // without it.
  canvas_surface_backend_t backend = {};
  backend.type = CANVAS_SURFACE_TYPE_META;
  backend.mark_dirty_rectangle = counting_backend::mark_dirty;
  backend.finish = counting_backend::finish;
  // Allocated with malloc because the surface is given up through canvas_surface_destroy at the
  // end, unlike t below, which lives on the stack.
  auto *s = static_cast<canvas_surface_t *>(std::malloc(sizeof(canvas_surface_t)));
  _canvas_surface_init(s, &backend, CANVAS_CONTENT_COLOR_ALPHA);
  canvas_surface_set_device_offset(s, 2.7, 0);
  canvas_surface_mark_dirty_rectangle(s, 10, 20, 5, 5);
  // The dirty rectangle reaches the back end in device coordinates: 10 + 2.7 = 12.7 arrives as 12,
  // so the fraction is dropped and not rounded up to 13.
  EXPECT_EQ(counting_backend::dirty_x, 12);
  EXPECT_EQ(counting_backend::dirty_y, 20);
  EXPECT_EQ(s->applied_clip_serial, UINT32_MAX);
  double x, y;
  canvas_surface_get_device_offset(s, &x, &y);
  EXPECT_EQ(x, 2.7);
  EXPECT_EQ(s->device_transform_inverse.x0, -2.7);
  EXPECT_TRUE(_canvas_surface_has_device_transform(s));
  // A refused offset must leave the old one in place, so the getter still answers 2.7 afterwards.
  // The null in that call shows that a caller may ask for one coordinate alone.
  canvas_surface_set_device_offset(s, std::nan(""), 1);
  EXPECT_EQ(canvas_surface_status(s), CANVAS_STATUS_INVALID_MATRIX) << "a NaN offset is refused";
  canvas_surface_get_device_offset(s, &x, nullptr);
  EXPECT_EQ(x, 2.7);

  canvas_rectangle_int_t r;
  canvas_surface_backend_t bare = {};
  canvas_surface_t t;
  _canvas_surface_init(&t, &bare, CANVAS_CONTENT_COLOR);
  // Without an extents callback the call reports UNSUPPORTED but still fills in the rectangle. It
  // spans the whole-pixel range of 24.8 coordinates, from -2^23 = -8388608 to -8388608 + 16777215
  // = 8388607.
  EXPECT_EQ(_canvas_surface_get_extents(&t, &r), CANVAS_INT_STATUS_UNSUPPORTED);
  EXPECT_EQ(r.x, -8388608);
  EXPECT_EQ(r.width, 16777215u);
  EXPECT_EQ(_canvas_surface_get_clip_mode(&t), CANVAS_CLIP_MODE_MASK);
  canvas_surface_set_fallback_resolution(&t, 150, 75);
  double fx, fy;
  canvas_surface_get_fallback_resolution(&t, &fx, &fy);
  EXPECT_EQ(fx, 150);
  EXPECT_EQ(fy, 75);
  EXPECT_FALSE(canvas_surface_has_show_text_glyphs(&t));
  // t is never passed to destroy, so its user data array is released by hand.
  _canvas_user_data_array_fini(&t.user_entries);

  canvas_surface_destroy(s);  // finishing latches the back end's error on the way out
  // The surface is gone by now, so the counter outside it is what shows that finish ran once.
  EXPECT_EQ(counting_backend::finishes, 1);
}

// Kept at namespace scope because the destroy callback is a plain function pointer, and a lambda
// that converts to one cannot capture a local counter.
int user_destroyed;

TEST(Surface, UserDataRunsItsDestroyOnce) {
  user_destroyed = 0;
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_A8, 1, 1);
  canvas_user_data_key_t key;
  int v;
  ASSERT_EQ(canvas_surface_set_user_data(s, &key, &v, [](void *) { user_destroyed++; }), CANVAS_STATUS_SUCCESS);
  // The entry is found by the address of key, and v serves only as an address to get back; its
  // value is never read.
  EXPECT_EQ(canvas_surface_get_user_data(s, &key), &v);
  canvas_surface_destroy(s);
  EXPECT_EQ(user_destroyed, 1);
}

TEST(Surface, ResetReturnsAFreshHeader) {
  surface_ptr s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4));
  canvas_region_t region;
  canvas_rectangle_int_t inside = {1, 1, 1, 1};
  _canvas_region_init_rect(&region, &inside);
  // Sets the clip and serial, and the offset after it, to values other than the defaults, so that
  // each check after the reset proves something. has_clip is the image's own flag, so the reset
  // must reach the back end's state as well as the generic header.
  ASSERT_EQ(_canvas_surface_set_clip_region(s.s, &region, 7), CANVAS_STATUS_SUCCESS);
  _canvas_region_fini(&region);
  canvas_surface_set_device_offset(s.s, 3, 3);
  ASSERT_EQ(_canvas_surface_reset(s.s), CANVAS_STATUS_SUCCESS);
  EXPECT_FALSE(s.image()->has_clip);
  EXPECT_FALSE(_canvas_surface_has_device_transform(s.s));
  EXPECT_EQ(s.s->applied_clip_serial, 0u);
}

TEST(ImageSurface, MasksPickAMondrelFormatOrRefuse) {
  unsigned char data[16] = {};
  canvas_image_masks_t argb = {32, 0xff000000, 0x00ff0000, 0x0000ff00, 0x000000ff};
  surface_ptr a(_canvas_image_surface_create_with_masks(data, &argb, 2, 2, 8));
  ASSERT_EQ(canvas_surface_status(a.s), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_image_surface_get_format(a.s), CANVAS_FORMAT_ARGB32);
  // Five bits of red, six of green and five of blue, with no alpha, which is why the content is
  // COLOR. Two such pixels take exactly the 4 bytes of the stride. No public format matches, so
  // the public getter answers INVALID while the surface itself works.
  canvas_image_masks_t rgb565 = {16, 0, 0xf800, 0x07e0, 0x001f};
  surface_ptr b(_canvas_image_surface_create_with_masks(data, &rgb565, 2, 2, 4));
  ASSERT_EQ(canvas_surface_status(b.s), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(b.image()->mondrel_format, 0x10020565u);
  EXPECT_EQ(canvas_surface_get_content(b.s), CANVAS_CONTENT_COLOR);
  EXPECT_EQ(static_cast<int>(canvas_image_surface_get_format(b.s)), CANVAS_FORMAT_INVALID);
  // The red mask is split into two separate runs of bits, which no channel layout can express. The
  // refusal also prints a message, so stderr is captured just before the call and released right
  // after it.
  canvas_image_masks_t odd = {32, 0, 0x00ff00ff, 0x0000ff00, 0};
  testing::internal::CaptureStderr();
  surface_ptr c(_canvas_image_surface_create_with_masks(data, &odd, 2, 2, 8));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.s, &_canvas_surface_nil_invalid_format);
  EXPECT_NE(err.find("does not yet support the requested image format"), std::string::npos);
}

TEST(ImageSurface, OperatorMapAndContentOfAdoptedFormats) {
  EXPECT_EQ(_canvas_operator_to_mondrel(CANVAS_OPERATOR_DEST), MONDREL_OP_DST);
  EXPECT_EQ(_canvas_operator_to_mondrel(CANVAS_OPERATOR_DEST_OVER), MONDREL_OP_OVER_REVERSE);
  // Operator values without a mapping of their own, negative ones included, are treated as OVER.
  EXPECT_EQ(_canvas_operator_to_mondrel(static_cast<canvas_operator_t>(14)), MONDREL_OP_OVER);
  EXPECT_EQ(_canvas_operator_to_mondrel(static_cast<canvas_operator_t>(-1)), MONDREL_OP_OVER);
  EXPECT_EQ(_canvas_content_from_mondrel_format(0x08014000), CANVAS_CONTENT_ALPHA);
  EXPECT_EQ(_canvas_content_from_mondrel_format(0x20030AAA), CANVAS_CONTENT_COLOR);
  EXPECT_EQ(_canvas_content_from_mondrel_format(0x20028888), CANVAS_CONTENT_COLOR_ALPHA);
  // Content values that are not one of the enum's are refused with their own static surface, and
  // 0, which names no channel at all, is refused the same way.
  surface_ptr sim(_canvas_image_surface_create_with_content(static_cast<canvas_content_t>(0x4000), 1, 1));
  EXPECT_EQ(sim.s, &_canvas_surface_nil_invalid_content);
  surface_ptr zero(_canvas_image_surface_create_with_content(static_cast<canvas_content_t>(0), 1, 1));
  EXPECT_EQ(zero.s, &_canvas_surface_nil_invalid_content);
}

}  // namespace
