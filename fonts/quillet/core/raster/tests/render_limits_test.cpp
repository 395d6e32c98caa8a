// The bound on a rendered glyph's bitmap: a glyph whose points lie far outside its em box is refused as a
// raster overflow in every render mode before anything is allocated for it, while wide real glyphs, large
// sizes and enlarging face transforms still render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_faces.h"
#include "sfnt_builder.h"

namespace {

using quillet_test::GlyphPoint;

// A bar `width` by `height` font units from the origin, as glyph 1 of a font of the given units per em.
std::vector<uint8_t> bar_font(int width, int height, uint16_t units_per_em) {
  return quillet_test::glyph_records_font(
      {{}, quillet_test::simple_glyph_record({{{0, 0}, {0, height}, {width, height}, {width, 0}}})}, units_per_em);
}

// The shape of a 4 KB font's glyph that rendered 688 MB at 13 px: 77 points around 63,047 by 59,239 units
// of a 30-unit em.
std::vector<uint8_t> far_points_font() {
  const int x0 = -19519, y0 = -3834, w = 63047, h = 59239;
  std::vector<GlyphPoint> points;
  for (int i = 0; i < 77; ++i) {
    int d = int(int64_t(i) * 2 * (w + h) / 77);  // along the box's sides, in steps the records hold
    if (d < h) points.push_back({x0, y0 + d});
    else if (d < h + w) points.push_back({x0 + d - h, y0 + h});
    else if (d < 2 * h + w) points.push_back({x0 + w, y0 + h - (d - h - w)});
    else points.push_back({x0 + w - (d - 2 * h - w), y0});
  }
  return quillet_test::glyph_records_font({{}, quillet_test::simple_glyph_record({points})}, 30);
}

constexpr int32_t kModes[] = {GY_RENDER_MODE_NORMAL, GY_RENDER_MODE_MONO, GY_RENDER_MODE_LCD, GY_RENDER_MODE_LCD_V};

struct Case {
  const char *what;
  std::vector<uint8_t> font;
  uint32_t ppem;
  GY_Fixed stretch;  // the face transform's scale, 1.0 for none
  GY_Error error;
  uint32_t width = 0;  // of the normal render, when it renders
};

TEST(RenderLimits, FarPointsAreARasterOverflowInEveryMode) {
  const Case cases[] = {
      {"the 688 MB glyph", far_points_font(), 13, 0x10000, GY_Err_Raster_Overflow},
      {"the 688 MB glyph at 2000 px", far_points_font(), 2000, 0x10000, GY_Err_Raster_Overflow},
      {"15 ems at 200 px", bar_font(15000, 100, 1000), 200, 0x10000, GY_Err_Ok, 3000},
      {"17 ems at 200 px", bar_font(17000, 100, 1000), 200, 0x10000, GY_Err_Raster_Overflow},
      {"15 ems at 200 px, doubled", bar_font(15000, 100, 1000), 200, 0x20000, GY_Err_Ok, 6000},
      {"17 ems at 200 px, doubled", bar_font(17000, 100, 1000), 200, 0x20000, GY_Err_Raster_Overflow},
      {"17 ems at 200 px, halved", bar_font(17000, 100, 1000), 200, 0x8000, GY_Err_Ok, 1700},
      {"100 ems at 13 px", bar_font(10000, 10, 100), 13, 0x10000, GY_Err_Ok, 1300},
      {"200 ems at 13 px", bar_font(20000, 10, 100), 13, 0x10000, GY_Err_Raster_Overflow},
      {"4.5 ems at 2000 px", bar_font(4500, 10, 1000), 2000, 0x10000, GY_Err_Ok, 9000},
  };
  for (const Case &c : cases) {
    for (int32_t mode : kModes) {
      SCOPED_TRACE(testing::Message() << c.what << ", mode " << mode);
      quillet_test::MemoryLibrary lib;
      GY_Face *face;
      ASSERT_EQ(lib.open(c.font, &face), GY_Err_Ok);
      ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, c.ppem), GY_Err_Ok);
      GY_Matrix matrix{c.stretch, 0, 0, c.stretch};
      GY_Set_Transform(face, &matrix, nullptr);
      ASSERT_EQ(GY_Load_Glyph(face, 1, GY_LOAD_NO_HINTING), GY_Err_Ok);
      const long before = lib.memory.live_bytes;
      const GY_Error error = GY_Render_Glyph(face->glyph, mode);
      bool wide = mode == GY_RENDER_MODE_LCD && c.width * 3 > 0x7FFF;  // beyond what the record holds
      EXPECT_EQ(error, wide ? GY_Err_Raster_Overflow : c.error);
      if (error) {
        EXPECT_EQ(lib.memory.live_bytes, before);  // nothing was allocated for it
        EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
      } else if (mode == GY_RENDER_MODE_NORMAL || mode == GY_RENDER_MODE_MONO) {
        EXPECT_EQ(face->glyph->bitmap.width, c.width);
      }
      GY_Done_Face(face);
    }
  }
}

// The same glyph rendered through GY_Load_Glyph's render flag fails the load the same way.
TEST(RenderLimits, LoadWithRenderFails) {
  quillet_test::MemoryLibrary lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(far_points_font(), &face), GY_Err_Ok);
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 13), GY_Err_Ok);
  for (int32_t flags : {GY_LOAD_RENDER, GY_LOAD_RENDER | GY_LOAD_NO_HINTING, GY_LOAD_RENDER | GY_LOAD_MONOCHROME,
                        GY_LOAD_RENDER | GY_LOAD_TARGET(GY_RENDER_MODE_MONO)})
    EXPECT_EQ(GY_Load_Glyph(face, 1, flags), GY_Err_Raster_Overflow) << flags;
  GY_Done_Face(face);
}

}  // namespace
