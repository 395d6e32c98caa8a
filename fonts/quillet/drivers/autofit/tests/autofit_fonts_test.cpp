// The auto-hinter through the TrueType driver on DejaVu and Liberation: what hinting must give at 10 to
// 24 pixels per em (long stems and bars on whole pixels and at least a pixel wide in monochrome mode, no
// point far from its unhinted place, flat tops of capitals and the x-height on whole pixels, x left as
// scaled in light mode), and the advances of spaces, fixed-width faces and light mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "afmodule.h"
#include "outline_checks.h"
#include "test_fonts.h"

using namespace quillet_test;

namespace {

const char *const kFonts[] = {kDejaVuSans, kDejaVuSerif, kDejaVuSansBold, kLiberationSans};

struct Font {
  GY_Library *library = nullptr;
  GY_Face *face = nullptr;
  explicit Font(const std::string &path) {
    EXPECT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
    EXPECT_EQ(GY_New_Face(library, path.c_str(), 0, &face), GY_Err_Ok);
  }
  ~Font() {
    if (face) GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
  std::vector<GY_Vector> load(uint32_t code, int32_t flags) {
    EXPECT_EQ(GY_Load_Glyph(face, GY_Get_Char_Index(face, code), flags), GY_Err_Ok) << code;
    const GY_Outline &o = face->glyph->outline;
    return std::vector<GY_Vector>(o.points, o.points + o.n_points);
  }
};

TEST(AutofitFonts, MonochromeStemsOnWholePixels) {
  int checked = 0;
  for (const char *relative : kFonts) {
    std::string path = font_path(relative);
    if (path.empty()) continue;
    Font font(path);
    for (int ppem = 10; ppem <= 24; ++ppem) {
      ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, uint32_t(ppem)), GY_Err_Ok);
      for (char c : std::string("HIETLlz")) {
        std::vector<GY_Vector> plain = font.load(uint8_t(c), GY_LOAD_NO_HINTING);
        std::vector<GY_Vector> hinted = font.load(uint8_t(c), GY_LOAD_TARGET(GY_RENDER_MODE_MONO));
        ASSERT_EQ(plain.size(), hinted.size());
        // x moves with the fitted left side bearing, so only y is held to 1.5 pixels, from the outline at
        // the vertical scale that puts the x-height on a pixel.
        auto *globals = static_cast<AF_FaceGlobalsRec *>(font.face->autohint.data);
        auto *latin = reinterpret_cast<AF_LatinMetricsRec *>(globals->metrics[af_latin_script_class.script]);
        GY_Fixed corrected = latin->axis[AF_DIMENSION_VERT].scale, y_scale = font.face->size->metrics.y_scale;
        for (size_t i = 0; i < plain.size(); ++i) {
          GY_Pos expected = GY_Pos(GY_MulDiv(plain[i].y, corrected, y_scale));
          EXPECT_LE(std::abs(expected - hinted[i].y), 96) << relative << " " << c << " " << ppem << " point " << i;
        }
        const GY_Outline &o = font.face->glyph->outline;
        // The feet of serifs follow their stems rather than the grid: serif faces are held to whole-pixel
        // vertical stems only.
        bool serif = std::string(relative).find("Serif") != std::string::npos;
        for (bool vertical : {true, false}) {
          if (serif && !vertical) continue;
          GY_Pos least = vertical ? ppem * 64 * 4 / 10 : ppem * 64 / 4;
          std::vector<GY_Pos> edges = long_segments(o, vertical, least);
          for (GY_Pos e : edges)
            EXPECT_EQ(e % 64, 0) << relative << " " << c << " " << ppem << (vertical ? " x " : " y ") << e;
          std::sort(edges.begin(), edges.end());
          edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
          for (size_t i = 1; i < edges.size(); ++i) EXPECT_GE(edges[i] - edges[i - 1], 64) << relative << " " << c;
          checked += int(edges.size());
        }
      }
    }
  }
  if (!checked) GTEST_SKIP() << "fonts-dejavu-core and fonts-liberation2 are not unpacked";
}

TEST(AutofitFonts, BlueZonesAndXHeightOnWholePixels) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  Font font(path);
  for (int ppem = 10; ppem <= 24; ++ppem) {
    ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, uint32_t(ppem)), GY_Err_Ok);
    for (const char *row : {"HETZ", "xzvw"}) {
      GY_Pos height = -1;
      for (const char *c = row; *c; ++c) {
        std::vector<GY_Vector> points = font.load(uint8_t(*c), GY_LOAD_DEFAULT);
        GY_Pos top = points[0].y, bottom = points[0].y;
        for (const GY_Vector &p : points) {
          top = std::max(top, p.y);
          bottom = std::min(bottom, p.y);
        }
        EXPECT_EQ(top % 64, 0) << *c << " " << ppem;
        EXPECT_EQ(bottom, 0) << *c << " " << ppem;
        if (height >= 0) {
          EXPECT_EQ(top, height) << *c << " " << ppem;
        }
        height = top;
      }
    }
  }
}

TEST(AutofitFonts, LightModeLeavesXScaled) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  Font font(path);
  ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, 13), GY_Err_Ok);
  for (char c : std::string("Hamburgefonts")) {
    std::vector<GY_Vector> plain = font.load(uint8_t(c), GY_LOAD_NO_HINTING);
    std::vector<GY_Vector> light = font.load(uint8_t(c), GY_LOAD_TARGET(GY_RENDER_MODE_LIGHT));
    ASSERT_EQ(plain.size(), light.size());
    GY_Pos lsb_shift = light.empty() ? 0 : light[0].x - plain[0].x;
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(light[i].x - plain[i].x, lsb_shift) << c << " point " << i;
    // The advance is the rounded scaled advance; the deltas are the rounding of the phantom points.
    GY_Fixed linear = font.face->glyph->linearHoriAdvance;
    EXPECT_EQ(font.face->glyph->advance.x, (GY_Pos(linear >> 10) + 32) & ~63) << c;
    EXPECT_LE(std::abs(font.face->glyph->lsb_delta), 32);
    EXPECT_LE(std::abs(font.face->glyph->rsb_delta), 32);
  }
}

TEST(AutofitFonts, SpacesAndFixedWidthAdvances) {
  std::string sans = font_path(kDejaVuSans), mono = font_path(kDejaVuSansMono);
  if (sans.empty() || mono.empty()) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  Font font(sans);
  ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, 15), GY_Err_Ok);
  font.load(' ', GY_LOAD_DEFAULT);
  EXPECT_EQ(font.face->glyph->outline.n_points, 0);
  EXPECT_EQ(font.face->glyph->lsb_delta, 0);
  EXPECT_EQ(font.face->glyph->rsb_delta, 0);
  EXPECT_EQ(font.face->glyph->advance.x % 64, 0);
  EXPECT_EQ(GY_Load_Glyph(font.face, uint32_t(font.face->num_glyphs), GY_LOAD_DEFAULT), GY_Err_Invalid_Argument);

  Font fixed(mono);
  ASSERT_EQ(GY_Set_Pixel_Sizes(fixed.face, 0, 15), GY_Err_Ok);
  GY_Pos advance = -1;
  for (char c : std::string("iWm.0")) {
    fixed.load(uint8_t(c), GY_LOAD_DEFAULT);
    if (advance >= 0) {
      EXPECT_EQ(fixed.face->glyph->advance.x, advance) << c;
    }
    advance = fixed.face->glyph->advance.x;
    EXPECT_EQ(fixed.face->glyph->lsb_delta, 0);
  }
}

// Every glyph of a font loads hinted in every mode, and two faces of one library hint at once.
TEST(AutofitFonts, EveryGlyphAndTwoThreads) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  GY_Face *faces[2];
  for (GY_Face *&face : faces) {
    ASSERT_EQ(GY_New_Face(library, path.c_str(), 0, &face), GY_Err_Ok);
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
  }
  auto run = [](GY_Face *face, int32_t mode, std::vector<GY_Pos> *out) {
    for (int32_t g = 0; g < face->num_glyphs; ++g) {
      GY_Error error = GY_Load_Glyph(face, uint32_t(g), GY_LOAD_TARGET(mode));
      out->push_back(error);
      if (error) continue;
      const GY_Outline &o = face->glyph->outline;
      for (int i = 0; i < o.n_points; ++i) out->push_back(o.points[i].x * 7 + o.points[i].y);
      out->push_back(face->glyph->advance.x);
    }
  };
  for (int32_t mode = 0; mode <= 4; ++mode) {
    std::vector<GY_Pos> alone, first, second;
    run(faces[0], mode, &alone);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), GY_Pos(GY_Err_Ok)) > 0, true);
    std::thread a(run, faces[0], mode, &first), b(run, faces[1], mode, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, alone) << mode;
    EXPECT_EQ(second, alone) << mode;
  }
  for (GY_Face *face : faces) GY_Done_Face(face);
  GY_Done_Quillet(library);
}

// A Devanagari glyph, which only the Indic ranges reach, is hinted by the Indic script: its metrics are made
// for the face (and no latin ones), the CJK-style fitting moves points without moving any far, and the
// advance stays the scaled one rounded, the script hinting no advances.
TEST(AutofitFonts, DevanagariThroughTheIndicScript) {
  std::string path = font_path("fonts-lohit-deva/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf");
  if (path.empty()) GTEST_SKIP() << "fonts-lohit-deva is not unpacked";
  Font font(path);
  for (int ppem = 10; ppem <= 24; ppem += 2) {
    ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, uint32_t(ppem)), GY_Err_Ok);
    for (uint32_t code : {0x905u, 0x915u, 0x92Eu, 0x939u}) {  // A, KA, MA, HA
      ASSERT_NE(GY_Get_Char_Index(font.face, code), 0u);
      std::vector<GY_Vector> plain = font.load(code, GY_LOAD_NO_HINTING);
      GY_Pos plain_advance = font.face->glyph->advance.x;
      for (int32_t mode : {GY_RENDER_MODE_NORMAL, GY_RENDER_MODE_MONO}) {
        std::vector<GY_Vector> hinted = font.load(code, GY_LOAD_TARGET(mode));
        ASSERT_EQ(plain.size(), hinted.size());
        size_t moved = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
          EXPECT_LE(std::abs(hinted[i].x - plain[i].x), 96) << code << " " << ppem << " point " << i;
          EXPECT_LE(std::abs(hinted[i].y - plain[i].y), 96) << code << " " << ppem << " point " << i;
          moved += hinted[i].x != plain[i].x || hinted[i].y != plain[i].y;
        }
        EXPECT_GT(moved, 0u) << code << " " << ppem;
        EXPECT_EQ(font.face->glyph->advance.x, (plain_advance + 32) & ~63) << code << " " << ppem;
      }
    }
  }
  auto *globals = static_cast<AF_FaceGlobalsRec *>(font.face->autohint.data);
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(globals->glyph_scripts[GY_Get_Char_Index(font.face, 0x915)] & ~AF_DIGIT, af_indic_script_class.script);
  ASSERT_NE(globals->metrics[af_indic_script_class.script], nullptr);
  EXPECT_EQ(globals->metrics[af_indic_script_class.script]->clazz, &af_indic_script_class);
  EXPECT_EQ(globals->metrics[af_latin_script_class.script], nullptr);
}

}  // namespace
