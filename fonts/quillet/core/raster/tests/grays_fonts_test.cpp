// The grey rasteriser's output pinned to its bytes: every glyph of a few real fonts at a few sizes, rendered
// to bitmaps, to spans through a large pool and a smallest one (bands and column cuts), and with the
// even-odd rule, hashed. A change of the rasteriser's speed must leave each hash as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_raster.h"
#include "test_fonts.h"

namespace {

// Folds rasteriser output into one 64-bit number to compare with pinned values, then checks slot
// renders against the public outline call. For the pinned values, hash_font loads each glyph,
// hash_spans draws its outline through a fresh raster, and span_cb feeds what arrives into the one
// Hash that runs through the whole font. The order of calls is part of the result: the same data
// added in another sequence gives another number. The second test compares bitmaps byte by byte
// and uses no Hash.
struct Hash {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  void add(const void *data, size_t size) {
    auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  // Narrower integers are widened to eight bytes first, so a field's declared type does not change
  // the hash. The bytes go in as the host orders them.
  void add(int64_t v) { add(&v, sizeof v); }
};

// The row and the span count are hashed with every call, so how a row is split into calls is
// pinned as well as its pixels.
void span_cb(int y, int count, const GY_Span *spans, void *user) {
  auto *h = static_cast<Hash *>(user);
  h->add(y);
  h->add(count);
  for (int i = 0; i < count; ++i) {
    h->add(spans[i].x);
    h->add(spans[i].len);
    h->add(spans[i].coverage);
  }
}

void hash_spans(const GY_Outline &outline, std::vector<unsigned char> &pool, Hash *h) {
  GY_Raster raster;
  ASSERT_EQ(gy_grays_raster.raster_new(nullptr, &raster), 0);
  gy_grays_raster.raster_reset(raster, pool.data(), pool.size());
  GY_Raster_Params params{};
  params.source = &outline;
  params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT;
  params.gray_spans = span_cb;
  params.user = h;
  // The status is hashed too, so a render that starts or stops failing changes the result even if
  // no span arrives.
  h->add(gy_grays_raster.raster_render(raster, &params));
  gy_grays_raster.raster_done(raster);
}

uint64_t hash_font(const std::string &path) {
  GY_Library *library;
  GY_Face *face;
  // EXPECT, not ASSERT: googletest's fatal assertions return without a value, which a function
  // returning uint64_t does not allow.
  EXPECT_EQ(GY_Init_Quillet(&library), 0);
  EXPECT_EQ(GY_New_Face(library, path.c_str(), 0, &face), 0);
  std::vector<unsigned char> large(1 << 16), small(4096);
  Hash h;
  for (uint32_t pixels : {9u, 16u, 47u, 150u}) {
    GY_Set_Pixel_Sizes(face, 0, pixels);
    for (int32_t g = 0; g < face->num_glyphs; ++g) {
      h.add(g);
      // A glyph that fails to load adds only its index, which keeps its place in the sequence.
      if (GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_HINTING)) continue;
      GY_Outline &outline = face->glyph->outline;
      hash_spans(outline, large, &h);
      hash_spans(outline, small, &h);
      int flags = outline.flags;
      // XOR flips the rule, so an outline that already asks for even-odd is drawn non-zero here.
      // The saved flags go back before GY_Render_Glyph, so the bitmap is made under the glyph's
      // own rule.
      outline.flags = flags ^ GY_OUTLINE_EVEN_ODD_FILL;
      hash_spans(outline, large, &h);
      outline.flags = flags;
      h.add(GY_Render_Glyph(face->glyph, GY_RENDER_MODE_NORMAL));
      const GY_Bitmap &b = face->glyph->bitmap;
      h.add(b.rows);
      h.add(b.width);
      h.add(face->glyph->bitmap_left);
      h.add(face->glyph->bitmap_top);
      // Rows are found by pitch but only width bytes of each are hashed, so padding does not
      // count.
      for (uint32_t y = 0; y < b.rows; ++y) h.add(b.buffer + static_cast<long>(y) * b.pitch, b.width);
    }
  }
  GY_Done_Face(face);
  GY_Done_Quillet(library);
  return h.h;
}

TEST(GraysFonts, EveryGlyphRendersAsBefore) {
  struct Case {
    const char *font;
    uint64_t hash;
  } cases[] = {
      {quillet_test::kDejaVuSans, 10616032293437049765ull},
      {quillet_test::kLiberationSerifItalic, 2620624808371559839ull},
      {"fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 759288375415313526ull},
  };
  for (const Case &c : cases) {
    std::string path = quillet_test::font_path(c.font);
    if (path.empty()) GTEST_SKIP() << c.font << " absent (scripts/fetch-test-data)";
    EXPECT_EQ(hash_font(path), c.hash) << c.font;
  }
}

// A slot's render (its points moved as they are read, the narrow sweep where it applies) gives the bytes the
// public rasteriser gives for the outline moved into the bitmap, under both fill rules, and leaves the slot's
// outline where it was.
TEST(GraysFonts, SlotRendersMatchThePublicRasteriserAndKeepTheOutline) {
  const char *fonts[] = {quillet_test::kDejaVuSans,
                         "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
  for (const char *font : fonts) {
    std::string path = quillet_test::font_path(font);
    if (path.empty()) GTEST_SKIP() << font << " absent (scripts/fetch-test-data)";
    GY_Library *library;
    GY_Face *face;
    ASSERT_EQ(GY_Init_Quillet(&library), 0);
    ASSERT_EQ(GY_New_Face(library, path.c_str(), 0, &face), 0);
    int32_t rendered = 0;
    for (uint32_t pixels : {16u, 48u}) {
      ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, pixels), 0);
      for (int32_t g = 0; g < face->num_glyphs; g += 3) {
        for (bool even_odd : {false, true}) {
          // Loaded again for each rule, since the pass before has rendered the slot and may have
          // set the even-odd flag on its outline.
          ASSERT_EQ(GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_HINTING), 0);
          GY_GlyphSlot *slot = face->glyph;
          GY_Outline &outline = slot->outline;
          if (outline.n_points == 0) continue;
          if (even_odd) outline.flags |= GY_OUTLINE_EVEN_ODD_FILL;
          std::vector<GY_Vector> points(outline.points, outline.points + outline.n_points);
          ASSERT_EQ(GY_Render_Glyph(slot, GY_RENDER_MODE_NORMAL), 0);
          for (int i = 0; i < outline.n_points; ++i)
            ASSERT_TRUE(outline.points[i].x == points[i].x && outline.points[i].y == points[i].y) << g;
          const GY_Bitmap got = slot->bitmap;
          if (got.rows == 0 || got.width == 0) continue;
          ++rendered;
          std::vector<GY_Vector> moved(points);
          // Moves the bitmap's lower left corner to the origin, in 26.6 units. With bitmap_left 2,
          // bitmap_top 10 and 12 rows, dx is -128 and dy is +128, so the point (128, -128) lands
          // on (0, 0).
          const GY_Pos dx = -64 * slot->bitmap_left, dy = -64 * (slot->bitmap_top - static_cast<int32_t>(got.rows));
          for (GY_Vector &p : moved) p = GY_Vector{p.x + dx, p.y + dy};
          // The copy shares tags and contour ends with the slot; only its points are replaced.
          GY_Outline copy = outline;
          copy.points = moved.data();
          std::vector<uint8_t> want(static_cast<size_t>(got.pitch) * got.rows);
          GY_Bitmap target = got;
          target.buffer = want.data();
          ASSERT_EQ(GY_Outline_Get_Bitmap(library, &copy, &target), 0);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), got.buffer))
              << font << ", glyph " << g << " at " << pixels << " px, even-odd " << even_odd;
        }
      }
    }
    // Keeps the test from passing on a font whose glyphs were nearly all skipped as empty.
    EXPECT_GT(rendered, 500) << font;
    GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
}

}  // namespace
