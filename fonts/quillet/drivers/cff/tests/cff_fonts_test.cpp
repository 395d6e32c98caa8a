// The CFF driver on Debian's fonts against the test-side reader: every glyph of the 35 URW OpenType fonts
// and of bare CFF programs cut out of them (points, tags, contours, advances, names), and sampled glyphs of
// the CID-keyed Noto Sans CJK collection, in OpenType and bare.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_driver.h"
#include "support/cff_reader.h"
#include "test_fonts.h"

using namespace quillet_test;

namespace {

constexpr const char *kUrwDir = "fonts-urw-base35/usr/share/fonts/opentype/urw-base35";
constexpr const char *kNotoSans = "fonts-noto-cjk/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Advances of a long-metrics table (hmtx, vmtx) whose header (hhea, vhea) gives the count of long entries.
std::vector<uint16_t> advances(const std::vector<uint8_t> &header, const std::vector<uint8_t> &metrics, size_t glyphs) {
  std::vector<uint16_t> out;
  if (header.size() < 36) return out;
  size_t longs = size_t(header[34]) << 8 | header[35];
  for (size_t g = 0; g < glyphs; ++g) {
    size_t at = 4 * (g < longs ? g : longs - 1);
    out.push_back(at + 1 < metrics.size() ? uint16_t(metrics[at] << 8 | metrics[at + 1]) : 0);
  }
  return out;
}

// The top side bearings of a vmtx table, signed.
std::vector<int16_t> bearings(const std::vector<uint8_t> &header, const std::vector<uint8_t> &metrics, size_t glyphs) {
  std::vector<int16_t> out;
  if (header.size() < 36) return out;
  size_t longs = size_t(header[34]) << 8 | header[35];
  for (size_t g = 0; g < glyphs; ++g) {
    size_t at = g < longs ? 4 * g + 2 : 4 * longs + 2 * (g - longs);
    out.push_back(at + 1 < metrics.size() ? int16_t(metrics[at] << 8 | metrics[at + 1]) : 0);
  }
  return out;
}

std::vector<std::string> urw_fonts() {
  std::vector<std::string> paths;
  std::string dir = font_path(kUrwDir);
  if (dir.empty()) return paths;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".otf") paths.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  return paths;
}

struct Library {
  GY_Library *library = nullptr;
  Library() { GY_Init_Quillet(&library); }
  ~Library() { GY_Done_Quillet(library); }
};

// The glyph as the driver loads it unscaled, against the reader's decoding.
void expect_same_outline(GY_Face *face, uint32_t index, const cff_test::Outline &want, const std::string &what) {
  ASSERT_EQ(GY_Load_Glyph(face, index, GY_LOAD_NO_SCALE), GY_Err_Ok) << what;
  ASSERT_TRUE(want.error.empty()) << what << ": " << want.error;
  const GY_Outline &got = face->glyph->outline;
  ASSERT_EQ(got.n_points, static_cast<int>(want.points.size())) << what;
  ASSERT_EQ(got.n_contours, static_cast<int>(want.contour_ends.size())) << what;
  for (size_t i = 0; i < want.points.size(); ++i) {
    ASSERT_EQ(got.points[i].x, want.points[i].x) << what << " point " << i;
    ASSERT_EQ(got.points[i].y, want.points[i].y) << what << " point " << i;
    ASSERT_EQ(got.tags[i], want.points[i].on ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CUBIC) << what << " point " << i;
  }
  for (size_t c = 0; c < want.contour_ends.size(); ++c) ASSERT_EQ(got.contours[c], want.contour_ends[c]) << what;
  EXPECT_EQ(face->glyph->linearHoriAdvance, want.width) << what;
  EXPECT_EQ(face->glyph->metrics.horiAdvance, want.width) << what;
}

void expect_same_font(GY_Face *face, const cff_test::Font &font, const std::string &what, bool names) {
  ASSERT_EQ(face->num_glyphs, static_cast<int32_t>(font.charstrings.size())) << what;
  for (uint32_t g = 0; g < font.charstrings.size(); ++g) {
    std::string where = what + " glyph " + std::to_string(g);
    expect_same_outline(face, g, cff_test::decode_glyph(font, g), where);
    if (!names) continue;
    char name[64];
    ASSERT_EQ(GY_Get_Glyph_Name(face, g, name, sizeof name), GY_Err_Ok) << where;
    std::string expected = cff_test::sid_string(font, font.charset[g]);
    ASSERT_EQ(name, expected) << where;
    EXPECT_EQ(GY_Get_Name_Index(face, name), g == 0 ? 0u : [&] {
      for (uint32_t k = 0; k < font.charset.size(); ++k)
        if (font.charset[k] == font.charset[g]) return k;
      return 0u;
    }()) << where;
  }
}

TEST(CffFonts, EveryUrwOpenTypeGlyphMatchesTheReader) {
  std::vector<std::string> paths = urw_fonts();
  if (paths.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  EXPECT_EQ(paths.size(), 35u);
  Library lib;
  for (const std::string &path : paths) {
    std::vector<uint8_t> file = read_file(path);
    cff_test::Font font;
    std::string why;
    ASSERT_TRUE(cff_test::read_font(cff_test::sfnt_table(file, 0, "CFF "), &font, &why)) << path << ": " << why;
    GY_Face *face;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), 0, &face), GY_Err_Ok) << path;
    EXPECT_STREQ(GY_Get_Font_Format(face), "CFF");
    EXPECT_EQ(GY_Get_Postscript_Name(face), font.names[0]);
    EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_SFNT);
    EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_CID_KEYED);
    uint8_t is_cid = 1;
    EXPECT_EQ(GY_Get_CID_Is_Internally_CID_Keyed(face, &is_cid), GY_Err_Ok);
    EXPECT_EQ(is_cid, 0);
    EXPECT_EQ(GY_Get_CID_Registry_Ordering_Supplement(face, nullptr, nullptr, nullptr), GY_Err_Invalid_Argument);
    // The font's own Unicode map stays; the Adobe encoding map comes beside it.
    bool adobe = false;
    for (int32_t i = 0; i < face->num_charmaps; ++i) adobe |= face->charmaps[i]->platform_id == 7;
    EXPECT_TRUE(adobe) << path;
    expect_same_font(face, font, path, true);
    // The charstrings' widths are the widths hmtx gives (but for .notdef, whose two disagree in two files).
    std::vector<uint16_t> widths = advances(cff_test::sfnt_table(file, 0, "hhea"),
                                            cff_test::sfnt_table(file, 0, "hmtx"), font.charstrings.size());
    for (uint32_t g = 1; g < font.charstrings.size(); ++g) {
      ASSERT_EQ(GY_Load_Glyph(face, g, GY_LOAD_NO_SCALE), GY_Err_Ok);
      EXPECT_EQ(face->glyph->linearHoriAdvance, widths[g]) << path << " glyph " << g;
    }
    GY_Done_Face(face);
  }
}

// .notdef of these two files is the one glyph whose charstring width and hmtx advance disagree: the bytes are
// "161 endchar" and "317 endchar" over nominalWidthX 839 and 683 (1000 both), while hmtx says 278 and 250. The
// charstring's width is the advance, in OpenType and bare CFF alike.
TEST(CffFonts, NotdefTakesItsCharstringWidth) {
  struct Case {
    const char *file;
    std::vector<uint8_t> charstring;
    int32_t width, hmtx;
  };
  const Case cases[] = {{"D050000L.otf", {247, 53, 14}, 1000, 278},
                        {"StandardSymbolsPS.otf", {247, 209, 14}, 1000, 250}};
  std::string dir = font_path(kUrwDir);
  if (dir.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  Library lib;
  for (const Case &tc : cases) {
    std::vector<uint8_t> file = read_file(dir + "/" + tc.file);
    std::vector<uint8_t> cff = cff_test::sfnt_table(file, 0, "CFF ");
    cff_test::Font font;
    std::string why;
    ASSERT_TRUE(cff_test::read_font(cff, &font, &why)) << why;
    ASSERT_EQ(font.charstrings[0], tc.charstring) << tc.file;
    EXPECT_EQ(advances(cff_test::sfnt_table(file, 0, "hhea"), cff_test::sfnt_table(file, 0, "hmtx"), 1)[0], tc.hmtx);
    GY_Face *faces[2];
    ASSERT_EQ(GY_New_Memory_Face(lib.library, file.data(), static_cast<long>(file.size()), 0, &faces[0]), GY_Err_Ok);
    ASSERT_EQ(GY_New_Memory_Face(lib.library, cff.data(), static_cast<long>(cff.size()), 0, &faces[1]), GY_Err_Ok);
    for (GY_Face *face : faces) {
      for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_SCALE | GY_LOAD_ADVANCE_ONLY}) {
        ASSERT_EQ(GY_Load_Glyph(face, 0, flags), GY_Err_Ok);
        EXPECT_EQ(face->glyph->linearHoriAdvance, tc.width) << tc.file << " flags " << flags;
      }
      GY_Fixed advance = 0;
      ASSERT_EQ(GY_Get_Advance(face, 0, GY_LOAD_NO_SCALE, &advance), GY_Err_Ok);
      EXPECT_EQ(advance, tc.width) << tc.file;
      GY_Done_Face(face);
    }
  }
}

TEST(CffFonts, BareProgramsCutOutOfTheOpenTypeFiles) {
  std::vector<std::string> paths = urw_fonts();
  if (paths.empty()) GTEST_SKIP() << "fonts-urw-base35 is not unpacked";
  Library lib;
  for (const std::string &path : paths) {
    std::vector<uint8_t> cff = cff_test::sfnt_table(read_file(path), 0, "CFF ");
    cff_test::Font font;
    std::string why;
    ASSERT_TRUE(cff_test::read_font(cff, &font, &why)) << why;
    GY_Face *face;
    ASSERT_EQ(GY_New_Memory_Face(lib.library, cff.data(), static_cast<long>(cff.size()), 0, &face), GY_Err_Ok);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_SFNT);
    EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_SCALABLE);
    EXPECT_EQ(face->units_per_EM, 1000);
    EXPECT_EQ(face->family_name, font.names[0]);
    // The style is what the full name adds to the family name.
    std::string full = cff_test::sid_string(font, uint32_t(font.full_name));
    std::string family = cff_test::sid_string(font, uint32_t(font.family_name));
    std::string style = face->style_name;
    if (style != "Regular") {
      std::string squeezed_full, squeezed_both;
      for (char c : full)
        if (c != ' ' && c != '-') squeezed_full += c;
      for (char c : family + style)
        if (c != ' ' && c != '-') squeezed_both += c;
      EXPECT_EQ(squeezed_full, squeezed_both) << path;
    }
    bool bold_weight = font.weight >= 0 && (cff_test::sid_string(font, uint32_t(font.weight)) == "Bold" ||
                                            cff_test::sid_string(font, uint32_t(font.weight)) == "Black");
    bool bold_style = style.rfind("Bold", 0) == 0 || style.rfind("Black", 0) == 0;
    EXPECT_EQ((face->style_flags & GY_STYLE_FLAG_BOLD) != 0, bold_weight || bold_style) << path;

    // A Unicode map synthesised from the glyph names, and the Adobe encoding.
    ASSERT_NE(face->charmap, nullptr);
    EXPECT_EQ(face->charmap->encoding, GY_ENCODING_UNICODE);
    char name[64];
    if (uint32_t g = GY_Get_Char_Index(face, 'a')) {
      GY_Get_Glyph_Name(face, g, name, sizeof name);
      EXPECT_STREQ(name, "a") << path;
    }
    if (GY_Select_Charmap(face, GY_ENCODING_ADOBE_STANDARD) == GY_Err_Ok) {
      uint32_t g = GY_Get_Char_Index(face, 'A');
      ASSERT_NE(g, 0u) << path;
      GY_Get_Glyph_Name(face, g, name, sizeof name);
      EXPECT_STREQ(name, "A");
    }
    GY_Set_Charmap(face, face->charmaps[0]);
    expect_same_font(face, font, path + " (bare)", false);
    GY_Done_Face(face);
  }
}

TEST(CffFonts, NotoSansCjkCollection) {
  std::string path = font_path(kNotoSans);
  if (path.empty()) GTEST_SKIP() << "fonts-noto-cjk is not unpacked";
  std::vector<uint8_t> file = read_file(path);
  Library lib;
  GY_Face *probe;
  ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), -1, &probe), GY_Err_Ok);
  int32_t faces = probe->num_faces;
  GY_Done_Face(probe);
  ASSERT_GT(faces, 1);
  for (int32_t index : {0, faces - 1}) {
    cff_test::Font font;
    std::string why;
    std::vector<uint8_t> cff = cff_test::sfnt_table(file, uint32_t(index), "CFF ");
    ASSERT_TRUE(cff_test::read_font(cff, &font, &why)) << why;
    ASSERT_TRUE(font.cid);
    EXPECT_GT(font.dicts.size(), 1u);
    GY_Face *face;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), index, &face), GY_Err_Ok) << index;
    EXPECT_EQ(face->face_index, index);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_CID_KEYED);  // OpenType: glyph indices are not CIDs
    const char *registry, *ordering;
    int32_t supplement;
    ASSERT_EQ(GY_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement), GY_Err_Ok);
    EXPECT_STREQ(registry, "Adobe");
    uint8_t is_cid = 0;
    GY_Get_CID_Is_Internally_CID_Keyed(face, &is_cid);
    EXPECT_EQ(is_cid, 1);
    ASSERT_EQ(face->num_glyphs, static_cast<int32_t>(font.charstrings.size()));
    EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_VERTICAL);
    std::vector<uint16_t> vertical = advances(cff_test::sfnt_table(file, uint32_t(index), "vhea"),
                                              cff_test::sfnt_table(file, uint32_t(index), "vmtx"),
                                              font.charstrings.size());
    std::vector<int16_t> top_bearings = bearings(cff_test::sfnt_table(file, uint32_t(index), "vhea"),
                                                 cff_test::sfnt_table(file, uint32_t(index), "vmtx"),
                                                 font.charstrings.size());
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
    for (uint32_t g = 0; g < font.charstrings.size(); g += 97) {
      uint32_t cid;
      ASSERT_EQ(GY_Get_CID_From_Glyph_Index(face, g, &cid), GY_Err_Ok);
      EXPECT_EQ(cid, font.charset[g]);
      expect_same_outline(face, g, cff_test::decode_glyph(font, g), "CJK glyph " + std::to_string(g));
      ASSERT_EQ(GY_Load_Glyph(face, g, GY_LOAD_NO_SCALE | GY_LOAD_VERTICAL_LAYOUT), GY_Err_Ok);
      EXPECT_EQ(face->glyph->metrics.vertAdvance, vertical[g]) << g;  // from vmtx
      EXPECT_EQ(face->glyph->metrics.vertBearingY, top_bearings[g]) << g;
      // Scaled, the bearing is scaled with the rest of the 26.6 metrics.
      ASSERT_EQ(GY_Load_Glyph(face, g, GY_LOAD_NO_HINTING | GY_LOAD_VERTICAL_LAYOUT), GY_Err_Ok);
      int64_t scale = face->size->metrics.y_scale, tsb = top_bearings[g];
      int64_t scaled = (std::llabs(tsb) * scale + 0x8000) >> 16;
      EXPECT_EQ(face->glyph->metrics.vertBearingY, tsb < 0 ? -scaled : scaled) << g;
    }
    uint32_t cid;
    EXPECT_EQ(GY_Get_CID_From_Glyph_Index(face, uint32_t(face->num_glyphs), &cid), GY_Err_Invalid_Argument);
    GY_Done_Face(face);

    // The same program bare: CID-keyed, glyphs asked for by CID, no names and no character maps.
    ASSERT_EQ(GY_New_Memory_Face(lib.library, cff.data(), static_cast<long>(cff.size()), 0, &face), GY_Err_Ok);
    EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_CID_KEYED);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
    EXPECT_EQ(face->num_charmaps, 0);
    uint32_t highest = 0;
    for (uint16_t c : font.charset) highest = c > highest ? c : highest;
    EXPECT_EQ(face->num_glyphs, static_cast<int32_t>(highest + 1));
    for (uint32_t g = 1; g < font.charstrings.size(); g += 997)
      expect_same_outline(face, font.charset[g], cff_test::decode_glyph(font, g), "bare CID " + std::to_string(g));
    GY_Done_Face(face);
  }
}

}  // namespace
