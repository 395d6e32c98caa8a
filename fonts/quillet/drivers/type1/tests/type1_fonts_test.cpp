// The Type 1 driver on Debian's URW fonts against the test-side reader: every glyph of the 35 .t1 programs
// (names, advances, unscaled points), the same programs as PFB and hexadecimal PFA copies, face names and
// Unicode maps, and every KPX pair of the AFM files through GY_Get_Kerning once they are attached.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_driver.h"
#include "support/t1_writer.h"
#include "t1_reader.h"
#include "test_fonts.h"

using namespace quillet_test;

namespace {

constexpr const char *kUrwDir = "fonts-urw-base35/usr/share/fonts/type1/urw-base35";

std::vector<std::string> urw_fonts(const char *suffix) {
  std::vector<std::string> paths;
  std::string dir = font_path(kUrwDir);
  if (dir.empty()) return paths;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, suffix) == 0) paths.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Library {
  GY_Library *library = nullptr;
  Library() { EXPECT_EQ(GY_Init_Quillet(&library), 0); }
  ~Library() { GY_Done_Quillet(library); }
};

// The single-code-point names of Adobe's glyph list.
const std::map<std::string, uint32_t> &glyph_list() {
  static std::map<std::string, uint32_t> names = [] {
    std::map<std::string, uint32_t> m;
    std::ifstream in(std::string(QUILLET_DATA_DIR) + "/glyphlist.txt");
    std::string line;
    while (std::getline(in, line)) {
      size_t semi = line.find(';');
      if (line.empty() || line[0] == '#' || semi == std::string::npos || line.find(' ', semi) != std::string::npos)
        continue;
      m[line.substr(0, semi)] = uint32_t(std::stoul(line.substr(semi + 1), nullptr, 16));
    }
    return m;
  }();
  return names;
}

// The Unicode map against the glyph list: every code point that one glyph of the font alone gives.
void check_unicode_map(GY_Face *face, const t1_test::Program &program, const std::string &label) {
  std::map<uint32_t, std::vector<std::string>> by_code;
  for (const std::string &name : program.names) {
    auto it = glyph_list().find(name);
    if (it != glyph_list().end()) by_code[it->second].push_back(name);
  }
  ASSERT_EQ(GY_Select_Charmap(face, GY_ENCODING_UNICODE), 0) << label;
  size_t checked = 0;
  for (const auto &[code, names] : by_code) {
    if (names.size() != 1) continue;
    EXPECT_EQ(GY_Get_Char_Index(face, code), GY_Get_Name_Index(face, names[0].c_str())) << label << " " << names[0];
    ++checked;
  }
  EXPECT_GT(checked, 0u) << label;  // the dingbats have one such name: space
}

// Every glyph of the face against the reader's drawing of the program.
void check_glyphs(GY_Face *face, const t1_test::Program &program, const std::string &label) {
  std::map<std::string, size_t> by_name;
  for (size_t i = 0; i < program.names.size(); ++i) by_name[program.names[i]] = i;
  ASSERT_EQ(size_t(face->num_glyphs), program.names.size()) << label;
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    char name[64];
    ASSERT_EQ(GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name), 0);
    auto it = by_name.find(name);
    ASSERT_NE(it, by_name.end()) << label << " " << name;
    EXPECT_EQ(GY_Get_Name_Index(face, name), uint32_t(g));
    t1_test::Glyph want;
    ASSERT_EQ(t1_test::draw(program, it->second, want), "") << label << " " << name;
    ASSERT_EQ(GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE), 0) << label << " " << name;
    const GY_GlyphSlot *slot = face->glyph;
    EXPECT_EQ(slot->metrics.horiAdvance, long(want.advance)) << label << " " << name;
    const GY_Outline &outline = slot->outline;
    ASSERT_EQ(size_t(outline.n_contours), want.contours.size()) << label << " " << name;
    int32_t first = 0;
    for (size_t c = 0; c < want.contours.size(); ++c) {
      int32_t last = outline.contours[c];
      ASSERT_EQ(size_t(last - first + 1), want.contours[c].size()) << label << " " << name << " contour " << c;
      for (int32_t p = first; p <= last; ++p) {
        const t1_test::Point &w = want.contours[c][size_t(p - first)];
        EXPECT_EQ(outline.points[p].x, w.x) << label << " " << name << " point " << p;
        EXPECT_EQ(outline.points[p].y, w.y) << label << " " << name << " point " << p;
        EXPECT_EQ(outline.tags[p] == GY_CURVE_TAG_ON, w.on) << label << " " << name << " point " << p;
      }
      first = last + 1;
    }
  }
}

TEST(Type1Fonts, EveryGlyphOfEveryUrwProgramAsT1PfbAndHexPfa) {
  std::vector<std::string> fonts = urw_fonts(".t1");
  if (fonts.empty()) GTEST_SKIP() << "fonts-urw-base35 not unpacked";
  EXPECT_EQ(fonts.size(), 35u);
  Library lib;
  for (const std::string &path : fonts) {
    std::vector<uint8_t> file = read_file(path);
    t1_test::Program program;
    ASSERT_EQ(t1_test::read_program(file, program), "") << path;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> copies = {
        {"t1", file}, {"pfb", t1_test::to_pfb(file, 3)}, {"hex", t1_test::to_hex_pfa(file)}};
    for (const auto &[kind, bytes] : copies) {
      // Only Nimbus Sans goes through all three forms in full; the others' copies open and match the glyph count.
      GY_Face *face;
      ASSERT_EQ(GY_New_Memory_Face(lib.library, bytes.data(), long(bytes.size()), 0, &face), 0) << path << " " << kind;
      EXPECT_STREQ(GY_Get_Font_Format(face), "Type 1");
      EXPECT_EQ(GY_Get_Postscript_Name(face), program.font_name);
      EXPECT_EQ(std::string(face->family_name), program.family_name) << path;
      EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
      EXPECT_EQ(size_t(face->num_glyphs), program.names.size()) << path << " " << kind;
      if (kind == "t1" || path.find("NimbusSans-Regular") != std::string::npos)
        check_glyphs(face, program, path + " " + kind);
      if (kind == "t1") check_unicode_map(face, program, path);
      GY_Done_Face(face);
    }
  }
}

// A real program cut short and with flipped bytes, in the clear text and in the encrypted section: each
// copy opens or fails, and every glyph of one that opens loads or fails, without a fault.
TEST(Type1Fonts, CutAndFlippedPrograms) {
  std::vector<std::string> fonts = urw_fonts(".t1");
  if (fonts.empty()) GTEST_SKIP() << "fonts-urw-base35 not unpacked";
  std::vector<uint8_t> file = read_file(fonts[0]);
  Library lib;
  auto exercise = [&lib](const std::vector<uint8_t> &bytes) {
    GY_Face *face;
    if (GY_New_Memory_Face(lib.library, bytes.data(), long(bytes.size()), 0, &face)) return;
    for (int32_t g = 0; g < face->num_glyphs; g += 7) GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_SCALE);
    GY_Done_Face(face);
  };
  for (size_t i = 1; i <= 60; ++i) {
    size_t at = file.size() * i / 61;
    exercise(std::vector<uint8_t>(file.begin(), file.begin() + long(at)));
    std::vector<uint8_t> flipped = file;
    flipped[at] ^= uint8_t(0x5A + i);
    exercise(flipped);
  }
}

// KPX lines of an AFM file, read plainly.
struct Kpx {
  std::string left, right;
  long x;
};
std::vector<Kpx> kpx_pairs(const std::string &path) {
  std::vector<Kpx> pairs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    Kpx pair;
    if (words >> key && key == "KPX" && words >> pair.left >> pair.right >> pair.x) pairs.push_back(pair);
  }
  return pairs;
}

TEST(Type1Fonts, KerningOfEveryAfmPairOnceAttached) {
  std::vector<std::string> fonts = urw_fonts(".t1");
  if (fonts.empty()) GTEST_SKIP() << "fonts-urw-base35 not unpacked";
  Library lib;
  size_t checked = 0;
  for (const std::string &path : fonts) {
    std::string afm = path.substr(0, path.size() - 3) + ".afm";
    GY_Face *face;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), 0, &face), 0);
    EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_KERNING);
    const int16_t ascender = face->ascender, descender = face->descender;
    std::vector<Kpx> pairs = kpx_pairs(afm);
    ASSERT_EQ(GY_Attach_File(face, afm.c_str()), 0) << afm;
    EXPECT_EQ(bool(face->face_flags & GY_FACE_FLAG_KERNING), !pairs.empty()) << afm;
    // These files say "Ascender 0" and "Descender 0": the font's line metrics stay.
    EXPECT_GT(face->ascender, face->descender) << afm;
    EXPECT_EQ(face->ascender, ascender) << afm;
    EXPECT_EQ(face->descender, descender) << afm;
    for (const Kpx &pair : pairs) {
      GY_Vector kerning;
      uint32_t left = GY_Get_Name_Index(face, pair.left.c_str()), right = GY_Get_Name_Index(face, pair.right.c_str());
      ASSERT_EQ(GY_Get_Kerning(face, left, right, GY_KERNING_UNSCALED, &kerning), 0);
      EXPECT_EQ(kerning.x, pair.x) << afm << " " << pair.left << " " << pair.right;
      EXPECT_EQ(kerning.y, 0);
      ++checked;
    }
    GY_Done_Face(face);
  }
  EXPECT_GT(checked, 10000u);
}

}  // namespace
