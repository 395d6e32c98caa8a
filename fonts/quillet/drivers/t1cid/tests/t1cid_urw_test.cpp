// CID-keyed Type 1 fonts made from Debian's URW Type 1 programs: each glyph of Nimbus Sans and Nimbus
// Roman becomes a CID of one font dictionary with the program's subroutines, and every CID draws what the
// test-side Type 1 reader draws for its glyph (points, contours, advance), from binary and hex data.
#include <gtest/gtest.h>

#include <string>

#include "quillet.h"
#include "support/cid_writer.h"
#include "t1_reader.h"
#include "test_fonts.h"

namespace {

constexpr const char *kUrw[] = {"fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                                "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusRoman-Italic.t1"};

TEST(T1CidUrw, EveryGlyphAsACid) {
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  for (const char *font : kUrw) {
    std::string path = quillet_test::font_path(font);
    if (path.empty()) GTEST_SKIP() << "fonts-urw-base35 not unpacked";
    t1_test::Program program;
    ASSERT_EQ(t1_test::read_program(quillet_test::read_file(path), program), "");
    cid_test::Spec spec;
    spec.lenIV = program.lenIV;
    spec.gd_bytes = spec.sd_bytes = 3;  // offsets beyond 64 KiB
    spec.dicts = {cid_test::Dict{"[0.001 0 0 0.001 0 0]", program.subrs}};
    for (const auto &code : program.charstrings) spec.glyphs.push_back({0, code});
    for (bool hex : {false, true}) {
      spec.hex = hex;
      cid_test::Bytes bytes = cid_test::make_cid_font(spec);
      GY_Face *face;
      ASSERT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), 0) << path;
      ASSERT_EQ(size_t(face->num_glyphs), program.charstrings.size());
      for (size_t g = 0; g < program.charstrings.size(); ++g) {
        t1_test::Glyph want;
        ASSERT_EQ(t1_test::draw(program, g, want), "") << program.names[g];
        ASSERT_EQ(GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE), 0) << program.names[g];
        const GY_Outline &o = face->glyph->outline;
        EXPECT_EQ(face->glyph->metrics.horiAdvance, long(want.advance)) << program.names[g];
        ASSERT_EQ(size_t(o.n_contours), want.contours.size()) << program.names[g];
        int32_t first = 0;
        for (size_t c = 0; c < want.contours.size(); ++c) {
          ASSERT_EQ(size_t(o.contours[c] - first + 1), want.contours[c].size()) << program.names[g];
          for (int32_t p = first; p <= o.contours[c]; ++p) {
            const t1_test::Point &w = want.contours[c][size_t(p - first)];
            EXPECT_TRUE(o.points[p].x == w.x && o.points[p].y == w.y && (o.tags[p] == GY_CURVE_TAG_ON) == w.on)
                << program.names[g] << " point " << p;
          }
          first = o.contours[c] + 1;
        }
      }
      GY_Done_Face(face);
    }
  }
  GY_Done_Quillet(library);
}

}  // namespace
