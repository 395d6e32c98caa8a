// The GDI stand-in's text half over a font finder of the test's own: what it asks the finder for a LOGFONTW,
// the errors of a font the finder cannot give, the finder's character map behind the glyph calls, and text
// that draws and measures with the font the finder named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_font_finder.h"
#include "test_fonts.h"
#include "win32_gdi.h"

namespace {

// What the stand-in last asked, and what the finder is to answer.
struct {
  // In UTF-8, although the LOGFONTW holds UTF-16.
  std::string family;
  bool bold = false, italic = false;
  bool out_of_memory = false;  // answer "no memory" instead of a font
  bool one_glyph = false;  // map every character to the glyph of 'A'
  int asked = 0;
} finder;

// Records the request and then answers with the path of one font, whatever weight or slant was
// asked for. The path is a strdup copy because the string it comes from is a temporary; whoever
// receives it has to release it with free. A null answer has two meanings, told apart by
// `out_of_memory`: no such font, or no memory.
char *match(const char *family, bool bold, bool italic, int *index, bool *out_of_memory) {
  finder.family = family;
  finder.bold = bold;
  finder.italic = italic;
  finder.asked++;
  *out_of_memory = finder.out_of_memory;
  if (finder.out_of_memory || std::strcmp(family, "No Such Face") == 0) return nullptr;
  *index = 0;
  return strdup(quillet_test::font_path(quillet_test::kDejaVuSans).c_str());
}

// Reads the flag at each call, so a test can change the mapping after its font has been made.
unsigned char_index(GY_Face *face, uint32_t ucs4) { return GY_Get_Char_Index(face, finder.one_glyph ? 'A' : ucs4); }

// A negative height asks for an em of that many pixels instead of a cell height.
LOGFONTW logfont(const char16_t *face, LONG height, LONG weight = 400, BYTE italic = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  // Stops at 31 units so that the zeroed last element of the 32 in lfFaceName still ends a longer
  // name.
  for (int i = 0; face[i] != 0 && i < 31; i++) lf.lfFaceName[i] = face[i];
  return lf;
}

class GdiText : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown even after a skip or a failed assertion here, so the handles start
    // null and are checked before they are deleted.
    if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
    // The finder is shared by all tests of the fixture; without this reset, flags such as
    // `out_of_memory` would carry over into the next one.
    finder = {};
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(dc, &info, 0, reinterpret_cast<void **>(&pixels), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    SelectObject(dc, bitmap);
    // Sets all 32 bits of each pixel, the unused top byte included, because `inked` compares whole
    // pixels with 0xFFFFFFFF.
    std::memset(pixels, 0xFF, kWidth * kHeight * 4);
  }
  void TearDown() override {
    // The DC goes before the bitmap and the font, which may still be selected into it.
    if (dc != nullptr) DeleteDC(dc);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (font != nullptr) DeleteObject(font);
  }
  int inked() const {
    int n = 0;
    for (int i = 0; i < kWidth * kHeight; i++) n += pixels[i] != 0xFFFFFFFFu;
    return n;
  }
  static constexpr int kWidth = 200, kHeight = 60;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
  uint32_t *pixels = nullptr;
};

TEST_F(GdiText, TheFinderIsAskedForTheFaceNameWeightAndSlant) {
  struct Case {
    const char16_t *face;
    LONG weight;
    BYTE italic;
    const char *family;
    bool bold, slanted;
  } cases[] = {
      {u"DejaVu Sans", 400, 0, "DejaVu Sans", false, false},
      {u"DejaVu Sans", 599, 1, "DejaVu Sans", false, true},
      {u"DejaVu Sans", 600, 0, "DejaVu Sans", true, false},
      {u"Caf\u00e9", 700, 1, "Caf\xc3\xa9", true, true},
      {u"", 400, 0, "", false, false},
  };
  // The request is read straight after creation, with nothing selected or drawn, so the finder
  // must be asked while the font is being made. The weights 599 and 600 sit on either side of the
  // step to bold.
  for (const Case &c : cases) {
    const LOGFONTW lf = logfont(c.face, -20, c.weight, c.italic);
    HFONT made = CreateFontIndirectW(&lf);
    ASSERT_NE(made, nullptr) << c.family;
    EXPECT_EQ(finder.family, c.family);
    EXPECT_EQ(finder.bold, c.bold) << c.family << " " << c.weight;
    EXPECT_EQ(finder.italic, c.slanted) << c.family;
    DeleteObject(made);
  }
}

TEST_F(GdiText, AFontTheFinderCannotGiveIsAnError) {
  LOGFONTW lf = logfont(u"No Such Face", -20);
  SetLastError(0);
  EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The same null answer now has to produce a different code. As the two codes differ, the one
  // left by the first refusal cannot pass for it.
  finder.out_of_memory = true;
  lf = logfont(u"DejaVu Sans", -20);
  EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(GdiText, GlyphIndicesComeFromTheFindersCharacterMap) {
  const LOGFONTW lf = logfont(u"DejaVu Sans", -20);
  font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  const char16_t text[] = u"AxyZ";
  WORD indices[4] = {};
  ASSERT_EQ(GetGlyphIndicesW(dc, text, 4, indices, 0), 4u);
  EXPECT_NE(indices[0], 0) << "DejaVu Sans has an A";
  EXPECT_NE(indices[1], indices[0]);
  finder.one_glyph = true;
  WORD same[4] = {};
  ASSERT_EQ(GetGlyphIndicesW(dc, text, 4, same, 0), 4u);
  for (WORD index : same) EXPECT_EQ(index, indices[0]);
}

TEST_F(GdiText, TextDrawsAndMeasuresWithTheFoundFont) {
  const LOGFONTW lf = logfont(u"DejaVu Sans", -20);
  font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
  // DejaVu Sans: ascender 1901, descender -483 in 2048 units, so a 20-pixel em stands about 23 pixels tall.
  EXPECT_NEAR(metrics.tmAscent, 19, 1);
  // 1901 / 2048 * 20 is about 18.6 and 483 / 2048 * 20 about 4.7, so a tolerance of one pixel
  // allows for either rounding.
  EXPECT_NEAR(metrics.tmDescent, 5, 1);
  int widths[2] = {};
  ASSERT_TRUE(GetCharWidth32W(dc, 'i', 'j', widths));
  EXPECT_GT(widths[0], 0);
  // Makes y = 40 the baseline, so the text spans roughly rows 21 to 45 and fits the 60-row bitmap.
  SetTextAlign(dc, TA_BASELINE);
  const char16_t text[] = u"Hello";
  ASSERT_TRUE(ExtTextOutW(dc, 10, 40, 0, nullptr, text, 5, nullptr));
  EXPECT_GT(inked(), 50);
}

}  // namespace

// Stands outside the unnamed namespace so that other translation units can link to it; the two
// functions are reached only through its pointers.
const gdi_font_finder_t gdi_font_finder = {match, char_index};
