// The PostScript hinter through the CFF and Type 1 drivers on URW's fonts (OpenType and .t1): what hinting must give on
// real glyphs at 10 to 24 pixels per em (long stems and bars on whole pixels and at least a pixel wide in monochrome
// mode, no point far from its unhinted place, flat capital tops on whole pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "outline_checks.h"
#include "quillet.h"
#include "test_fonts.h"

using namespace quillet_test;

namespace {

// The thread test picks entries by position, so index 0 has to stay an OpenType file and index 3 a
// .t1 file for both drivers to be run. Index 0 also supplies the capital tops.
const char *const kFonts[] = {
    "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
    "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
    "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
    "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1",
};

// Keeps the file's bytes as a member, so the buffer handed to GY_New_Memory_Face outlives the
// face: members are destroyed only after the destructor body has closed it.
struct Font {
  GY_Library *library = nullptr;
  GY_Face *face = nullptr;
  std::vector<uint8_t> bytes;
  explicit Font(const std::string &path) {
    bytes = read_file(path);
    EXPECT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
    EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Ok);
  }
  ~Font() {
    if (face) GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
  std::vector<GY_Vector> load(char c, int32_t flags) {
    // The cast keeps a char above 127 from turning into a huge character code where char is
    // signed.
    uint32_t index = GY_Get_Char_Index(face, uint8_t(c));
    EXPECT_EQ(GY_Load_Glyph(face, index, flags), GY_Err_Ok) << c;
    const GY_Outline &o = face->glyph->outline;
    // The points are copied out because the plain and hinted loads go through the same
    // face->glyph.
    return std::vector<GY_Vector>(o.points, o.points + o.n_points);
  }
};

TEST(PsHinterFonts, MonochromeStemsOnWholePixels) {
  int checked = 0;
  for (const char *relative : kFonts) {
    std::string path = font_path(relative);
    if (path.empty()) continue;
    Font font(path);
    for (int ppem = 10; ppem <= 24; ++ppem) {
      ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, uint32_t(ppem)), GY_Err_Ok);
      for (char c : std::string("HIETLlz")) {
        std::vector<GY_Vector> plain = font.load(c, GY_LOAD_NO_HINTING);
        // Hinted comes second: the edges below are read from the slot, which must hold the hinted
        // outline by then.
        std::vector<GY_Vector> hinted = font.load(c, GY_LOAD_TARGET(GY_RENDER_MODE_MONO));
        ASSERT_EQ(plain.size(), hinted.size());
        for (size_t i = 0; i < plain.size(); ++i) {
          // 96 is one and a half pixels, at 64 units to the pixel.
          EXPECT_LE(std::abs(plain[i].x - hinted[i].x), 96) << relative << " " << c << " " << ppem << " point " << i;
          EXPECT_LE(std::abs(plain[i].y - hinted[i].y), 96) << relative << " " << c << " " << ppem << " point " << i;
        }
        const GY_Outline &o = font.face->glyph->outline;
        GY_Pos tall = ppem * 64 * 4 / 10;  // stems of capitals and ascenders
        for (bool vertical : {true, false}) {
          // At 10 pixels per em a vertical edge counts from 256 units (4 pixels), a horizontal one
          // from 160 (2.5 pixels), as bars are shorter than stems.
          GY_Pos least = vertical ? tall : ppem * 64 / 4;
          std::vector<GY_Pos> edges = long_segments(o, vertical, least);
          for (GY_Pos e : edges)
            EXPECT_EQ(e % 64, 0) << relative << " " << c << " " << ppem << (vertical ? " x " : " y ") << e;
          // Segments often share a coordinate, as the two feet of H do, and a gap of 0 would fail
          // the check below. Sorting first matters because unique drops only neighbours: 448, 0,
          // 64, 0 becomes 0, 64, 448, with gaps of 64 and 384.
          std::sort(edges.begin(), edges.end());
          edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
          for (size_t i = 1; i < edges.size(); ++i) EXPECT_GE(edges[i] - edges[i - 1], 64) << relative << " " << c;
          checked += int(edges.size());
        }
      }
    }
  }
  if (!checked) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
}

TEST(PsHinterFonts, FlatCapitalTopsOnWholePixels) {
  std::string path = font_path(kFonts[0]);
  if (path.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  Font font(path);
  for (int ppem = 10; ppem <= 24; ++ppem) {
    ASSERT_EQ(GY_Set_Pixel_Sizes(font.face, 0, uint32_t(ppem)), GY_Err_Ok);
    GY_Pos height = -1;
    for (char c : std::string("HETZ")) {
      std::vector<GY_Vector> points = font.load(c, GY_LOAD_DEFAULT);
      GY_Pos top = points[0].y;
      for (const GY_Vector &p : points) top = std::max(top, p.y);
      EXPECT_EQ(top % 64, 0) << c << " " << ppem;
      // Each top is compared with the previous letter's, so all four must agree; -1 marks that
      // there is none yet.
      if (height >= 0) {
        EXPECT_EQ(top, height) << c << " " << ppem;
      }
      height = top;
    }
  }
}

// Two faces of one library, loaded at once from two threads, give what each gives alone (CFF and Type 1).
void hint_on_two_threads(const std::string &path) {
  std::vector<uint8_t> bytes = read_file(path);
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
  GY_Face *faces[2];
  for (GY_Face *&face : faces) {
    ASSERT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Ok);
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 17), GY_Err_Ok);
  }
  auto run = [](GY_Face *face, std::vector<GY_Pos> *out) {
    // Only round 0 is recorded; the later rounds repeat the loads so that the two threads overlap
    // for longer.
    for (int round = 0; round < 20; ++round)
      for (uint32_t g = 1; g < 120 && g < uint32_t(face->num_glyphs); ++g) {
        // A glyph that fails adds no points, so one failing in round 0 on a thread but not alone
        // shows up as differing vectors.
        if (GY_Load_Glyph(face, g, GY_LOAD_DEFAULT)) continue;
        const GY_Outline &o = face->glyph->outline;
        if (round != 0) continue;
        for (int i = 0; i < o.n_points; ++i) out->push_back(o.points[i].x * 7 + o.points[i].y);
      }
  };
  std::vector<GY_Pos> alone, first, second;
  // The reference run finishes before either thread starts. It serves both comparisons, since the
  // two faces share the same bytes and size.
  run(faces[0], &alone);
  std::thread a(run, faces[0], &first), b(run, faces[1], &second);
  // Both joins must precede reading the vectors and closing the faces, which the threads use until
  // they end.
  a.join();
  b.join();
  EXPECT_EQ(first, alone) << path;
  EXPECT_EQ(second, alone) << path;
  for (GY_Face *face : faces) GY_Done_Face(face);
  GY_Done_Quillet(library);
}

TEST(PsHinterFonts, SlotsOfOneLibraryHintAtOnce) {
  std::string otf = font_path(kFonts[0]), t1 = font_path(kFonts[3]);
  if (otf.empty() || t1.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  hint_on_two_threads(otf);
  hint_on_two_threads(t1);
}

}  // namespace
