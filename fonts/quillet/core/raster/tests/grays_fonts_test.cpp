// The grey rasteriser's output pinned to its bytes: every glyph of a few real fonts at a few sizes, rendered
// to bitmaps, to spans through a large pool and a smallest one (bands and column cuts), and with the
// even-odd rule, hashed. A change of the rasteriser's speed must leave each hash as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_raster.h"
#include "test_fonts.h"

namespace {

struct Hash {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  void add(const void *data, size_t size) {
    auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void add(int64_t v) { add(&v, sizeof v); }
};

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
  h->add(gy_grays_raster.raster_render(raster, &params));
  gy_grays_raster.raster_done(raster);
}

uint64_t hash_font(const std::string &path) {
  GY_Library *library;
  GY_Face *face;
  EXPECT_EQ(GY_Init_Quillet(&library), 0);
  EXPECT_EQ(GY_New_Face(library, path.c_str(), 0, &face), 0);
  std::vector<unsigned char> large(1 << 16), small(4096);
  Hash h;
  for (uint32_t pixels : {9u, 16u, 47u, 150u}) {
    GY_Set_Pixel_Sizes(face, 0, pixels);
    for (int32_t g = 0; g < face->num_glyphs; ++g) {
      h.add(g);
      if (GY_Load_Glyph(face, static_cast<uint32_t>(g), GY_LOAD_NO_HINTING)) continue;
      GY_Outline &outline = face->glyph->outline;
      hash_spans(outline, large, &h);
      hash_spans(outline, small, &h);
      int flags = outline.flags;
      outline.flags = flags ^ GY_OUTLINE_EVEN_ODD_FILL;
      hash_spans(outline, large, &h);
      outline.flags = flags;
      h.add(GY_Render_Glyph(face->glyph, GY_RENDER_MODE_NORMAL));
      const GY_Bitmap &b = face->glyph->bitmap;
      h.add(b.rows);
      h.add(b.width);
      h.add(face->glyph->bitmap_left);
      h.add(face->glyph->bitmap_top);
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

}  // namespace
