// Matching: a table of requests against the fonts of Debian's DejaVu, Liberation, AR PL UMing and Terminus
// packages and a configuration written here; substitution by aliases of each kind; the defaults; the
// result's file opening in quillet with the request's rendering objects; glyph lookup against quillet's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sfnt_builder.h"
#include "support/typeface_fixture.h"
#include "typeface.h"

namespace {

using typeface_test::describe;
using typeface_test::ScratchDir;

// The order in the text matters to the tests: sans-serif and Arial stand before Helvetica, which
// leads to them. A single pass from top to bottom would stop at "Arial,Helvetica", so the chain
// expected below needs aliases to be tried again after the list has changed. Loop A and Loop B
// prefer each other, to show that this repetition ends.
const char *kAliases = R"(
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>Liberation Serif</family><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias>
    <family>Arial</family>
    <accept><family>Liberation Sans</family></accept>
    <default><family>sans-serif</family></default>
  </alias>
  <alias><family>Helvetica</family><prefer><family>Arial</family></prefer></alias>
  <alias><family>Chinese</family><prefer><family>AR PL UMing TW</family></prefer></alias>
  <alias><family>Fixed</family><default><family>Terminus</family></default></alias>
  <alias><family>Loop A</family><prefer><family>Loop B</family></prefer></alias>
  <alias><family>Loop B</family><prefer><family>Loop A</family></prefer></alias>
)";

// One configuration, built from the font packages and kAliases, serves all the tests of this
// suite. They read it and must not change it, or the outcome would depend on the order in which
// they run.
class Matching : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dirs = typeface_test::font_dirs();
    // Without the packages config_ stays null, and SetUp turns that into a skip of each test.
    if (dirs.empty()) return;
    dir_ = new ScratchDir;
    config_ = typeface_test::load_config(*dir_, "<typeface>\n" + dirs + kAliases + "</typeface>\n");
  }
  static void TearDownTestSuite() {
    TfConfigDestroy(config_);
    delete dir_;
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can use config_ without
    // checking it.
    if (config_ == nullptr) GTEST_SKIP() << "font packages not unpacked";
  }

  // The request's families after substitution.
  static std::string substituted(std::vector<const char *> families) {
    TfPattern *p = TfPatternCreate();
    for (const char *f : families) TfPatternAddString(p, TF_FAMILY, f);
    EXPECT_TRUE(TfConfigSubstitute(config_, p, TfMatchPattern));
    std::string out;
    const char *f;
    // Reads values by rising index until the getter reports something other than a match, so a
    // pattern left without families would give an empty string.
    for (int i = 0; TfPatternGetString(p, TF_FAMILY, i, &f) == TfResultMatch; i++)
      out += (i ? "," : "") + std::string(f);
    TfPatternDestroy(p);
    return out;
  }

  static ScratchDir *dir_;
  static TfConfig *config_;
};

ScratchDir *Matching::dir_ = nullptr;
TfConfig *Matching::config_ = nullptr;

// Checks the exact order of the family list, since earlier families win in matching. Prefer puts
// names right before the family that matched, accept right after it, and default at the end of the
// list.
TEST_F(Matching, SubstitutionByAliases) {
  struct Case {
    std::vector<const char *> families;
    const char *expected;
  };
  // Arial, traced: accept gives "Arial,Liberation Sans", default appends sans-serif, and the alias
  // of sans-serif then puts DejaVu Sans in front of it. With "Fixed,serif" the default Terminus
  // lands behind serif, not next to Fixed. An empty request is treated as sans-serif, while an
  // unknown name gets nothing added. Names compare without regard to case but keep the spelling of
  // the request.
  const Case cases[] = {
      {{"sans-serif"}, "DejaVu Sans,sans-serif"},
      {{}, "DejaVu Sans,sans-serif"},
      {{"SANS-Serif"}, "DejaVu Sans,SANS-Serif"},
      {{"Arial"}, "Arial,Liberation Sans,DejaVu Sans,sans-serif"},
      // A chain: Helvetica prefers Arial, whose own alias applies in turn.
      {{"Helvetica"}, "Arial,Liberation Sans,Helvetica,DejaVu Sans,sans-serif"},
      {{"Fixed", "serif"}, "Fixed,Liberation Serif,DejaVu Serif,serif,Terminus"},
      // Each alias once: a loop ends.
      {{"Loop A"}, "Loop A,Loop B,Loop A"},
      {{"Unknown"}, "Unknown"},
  };
  for (const Case &c : cases) EXPECT_EQ(substituted(c.families), c.expected) << c.expected;
  TfPattern *p = TfPatternCreate();
  // This configuration accepts substitution for the pattern kind and refuses the font kind, even
  // with a valid pattern. A null pattern is refused too.
  EXPECT_FALSE(TfConfigSubstitute(config_, p, TfMatchFont));
  EXPECT_FALSE(TfConfigSubstitute(config_, nullptr, TfMatchPattern));
  TfPatternDestroy(p);
}

// Each row goes through the whole path a caller takes: build the pattern, substitute, add
// defaults, match. The outcome is compared as one string, so a wrong face index or pixel size
// fails as plainly as a wrong family.
TEST_F(Matching, RequestsAgainstTheFontPackages) {
  struct Case {
    std::vector<const char *> families;
    int slant, weight;
    double pixel_size;  // 0: the default (12 points at 75 dpi, 12.5 pixels)
    const char *expected;  // family|file|index|pixel size
  };
  const int roman = TF_SLANT_ROMAN, italic = TF_SLANT_ITALIC, oblique = TF_SLANT_OBLIQUE;
  const int medium = TF_WEIGHT_MEDIUM, bold = TF_WEIGHT_BOLD;
  // The default size works out as 12 * 75 / 72 = 12.5 pixels. Scalable fonts keep the size asked,
  // while Terminus snaps to a strike: 12.5 gives 12, 17 lies midway between 16 and 18 and gives
  // 18, and 3 and 100 end at the smallest and largest, 12 and 32. Family outranks weight: bold
  // asked of DejaVu Sans Light still gives its ExtraLight file, not a bold face of another family.
  const Case cases[] = {
      {{"DejaVu Sans"}, roman, medium, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      {{"dejavu SANS"}, roman, medium, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      {{"sans-serif"}, roman, medium, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      {{}, roman, medium, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      {{"serif"}, roman, medium, 20, "Liberation Serif|LiberationSerif-Regular.ttf|0|20"},
      {{"monospace"}, roman, bold, 0, "Liberation Mono|LiberationMono-Bold.ttf|0|12.5"},
      {{"Arial"}, roman, medium, 0, "Liberation Sans|LiberationSans-Regular.ttf|0|12.5"},
      {{"Helvetica"}, italic, bold, 0, "Liberation Sans|LiberationSans-BoldItalic.ttf|0|12.5"},
      // Earlier families win over later ones; unknown ones are passed over.
      {{"Nonexistent", "Liberation Mono", "DejaVu Sans"},
       roman,
       medium,
       0,
       "Liberation Mono|LiberationMono-Regular.ttf|0|12.5"},
      // No family equal: every font ranks alike, the rest decides, then scan order.
      {{"Unknown Family"}, roman, medium, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      // Slant: italic asked gets oblique where there is no italic, oblique gets italic.
      {{"DejaVu Serif"}, italic, medium, 0, "DejaVu Serif|DejaVuSerif-Italic.ttf|0|12.5"},
      {{"DejaVu Sans"}, italic, medium, 0, "DejaVu Sans|DejaVuSans-Oblique.ttf|0|12.5"},
      {{"Liberation Sans"}, oblique, medium, 0, "Liberation Sans|LiberationSans-Italic.ttf|0|12.5"},
      {{"DejaVu Sans Mono"}, oblique, bold, 0, "DejaVu Sans Mono|DejaVuSansMono-BoldOblique.ttf|0|12.5"},
      // Weight: the nearest.
      {{"DejaVu Sans"}, roman, bold, 0, "DejaVu Sans|DejaVuSans-Bold.ttf|0|12.5"},
      {{"DejaVu Sans"}, roman, TF_WEIGHT_LIGHT, 0, "DejaVu Sans|DejaVuSans.ttf|0|12.5"},
      {{"DejaVu Sans"}, roman, 160, 0, "DejaVu Sans|DejaVuSans-Bold.ttf|0|12.5"},
      {{"DejaVu Sans Light"}, roman, bold, 0, "DejaVu Sans Light|DejaVuSans-ExtraLight.ttf|0|12.5"},
      {{"DejaVu Sans Condensed"}, roman, medium, 0, "DejaVu Sans Condensed|DejaVuSansCondensed.ttf|0|12.5"},
      // A collection: each face is a font of its own.
      {{"AR PL UMing TW"}, roman, medium, 0, "AR PL UMing TW|uming.ttc|2|12.5"},
      {{"ar pl uming hk"}, roman, medium, 0, "AR PL UMing HK|uming.ttc|1|12.5"},
      {{"Chinese"}, roman, medium, 0, "AR PL UMing TW|uming.ttc|2|12.5"},
      // Bitmap strikes: the nearest one (the larger of two equally near) becomes the pixel size.
      {{"Terminus"}, roman, medium, 0, "Terminus|terminus-normal.otb|0|12"},
      {{"Terminus"}, roman, medium, 17, "Terminus|terminus-normal.otb|0|18"},
      {{"Terminus"}, roman, medium, 23.9, "Terminus|terminus-normal.otb|0|24"},
      {{"Terminus"}, roman, medium, 100, "Terminus|terminus-normal.otb|0|32"},
      {{"Terminus"}, roman, medium, 3, "Terminus|terminus-normal.otb|0|12"},
      {{"Terminus"}, roman, bold, 20, "Terminus|terminus-bold.otb|0|20"},
      {{"Terminus"}, italic, bold, 28, "Terminus|terminus-bold-oblique.otb|0|28"},
      {{"Fixed"}, roman, medium, 14, "Terminus|terminus-normal.otb|0|14"},
  };
  for (const Case &c : cases) {
    TfPattern *p = TfPatternCreate();
    for (const char *f : c.families) TfPatternAddString(p, TF_FAMILY, f);
    // Slant and weight are given in each row, so the defaults cannot fill them in and hide a
    // mistake in the table.
    TfPatternAddInteger(p, TF_SLANT, c.slant);
    TfPatternAddInteger(p, TF_WEIGHT, c.weight);
    // Left out when 0, so that TfDefaultSubstitute has to work out the pixel size itself.
    if (c.pixel_size > 0) TfPatternAddDouble(p, TF_PIXEL_SIZE, c.pixel_size);
    // Comes before the defaults, as in family_for-style requests: the aliases see the families the
    // caller gave, and the defaults then fill what is still absent.
    ASSERT_TRUE(TfConfigSubstitute(config_, p, TfMatchPattern));
    TfDefaultSubstitute(p);
    // An empty request has no families[0] to print, hence the separate label.
    EXPECT_EQ(describe(config_, p), c.expected) << (c.families.empty() ? "(none)" : c.families[0]);
    TfPatternDestroy(p);
  }
}

// The result names a face quillet opens, and carries the request's rendering objects it lacked.
TEST_F(Matching, ResultOpensAndCarriesTheRequest) {
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, "Chinese");
  // False on purpose: the default for this object is true, so finding false in the result proves
  // that the request's value was carried over and not a default.
  TfPatternAddBool(p, TF_ANTIALIAS, TfFalse);
  TfPatternAddInteger(p, TF_HINT_STYLE, TF_HINT_SLIGHT);
  TfPatternAddInteger(p, TF_RGBA, TF_RGBA_VBGR);
  // A name outside the library's own constants, to show that objects the matcher has no use for
  // reach the result as well.
  TfPatternAddString(p, "custom", "kept");
  TfConfigSubstitute(config_, p, TfMatchPattern);
  TfDefaultSubstitute(p);
  // Starts as the opposite of what is expected, so the check below fails if TfFontMatch does not
  // write it.
  TfResult result = TfResultNoMatch;
  TfPattern *m = TfFontMatch(config_, p, &result);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(result, TfResultMatch);
  TfBool b = TfTrue;
  int i = 0;
  const char *s = nullptr;
  EXPECT_EQ(TfPatternGetBool(m, TF_ANTIALIAS, 0, &b), TfResultMatch);
  EXPECT_EQ(b, TfFalse);
  EXPECT_EQ(TfPatternGetInteger(m, TF_HINT_STYLE, 0, &i), TfResultMatch);
  EXPECT_EQ(i, TF_HINT_SLIGHT);
  EXPECT_EQ(TfPatternGetInteger(m, TF_RGBA, 0, &i), TfResultMatch);
  EXPECT_EQ(i, TF_RGBA_VBGR);
  EXPECT_EQ(TfPatternGetString(m, "custom", 0, &s), TfResultMatch);
  // The request built here did not set this object; it describes the font that was matched.
  EXPECT_EQ(TfPatternGetBool(m, TF_SCALABLE, 0, &b), TfResultMatch);
  EXPECT_EQ(b, TfTrue);
  // The font's own family, not the request's list.
  EXPECT_EQ(TfPatternGetString(m, TF_FAMILY, 1, &s), TfResultNoId);

  const char *file = nullptr;
  int index = -1;
  ASSERT_EQ(TfPatternGetString(m, TF_FILE, 0, &file), TfResultMatch);
  ASSERT_EQ(TfPatternGetInteger(m, TF_INDEX, 0, &index), TfResultMatch);
  // The path is absolute, so the file can be opened whatever the working directory is.
  EXPECT_EQ(file[0], '/');
  GY_Library *library = nullptr;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  GY_Face *face = nullptr;
  // The file is a collection, so the path alone does not name the face. The index must go with it,
  // and the family name checked next shows that the pair leads to the TW face.
  ASSERT_EQ(GY_New_Face(library, file, index, &face), 0);
  EXPECT_STREQ(face->family_name, "AR PL UMing TW");
  // The face goes before the library it was opened from. The patterns go last, as file was read
  // from m.
  GY_Done_Face(face);
  GY_Done_Quillet(library);
  TfPatternDestroy(m);
  TfPatternDestroy(p);
}

// Fonts alike in everything but outlines: a scalable one wins over a bitmap-only one whose strike fits
// exactly, and of two equal ones the one scanned first.
TEST(Ties, ScalableBeforeBitmapOnlyThenScanOrder) {
  ScratchDir dir;
  // The three fonts share the family Tiny, so family cannot decide between them. The file names
  // put the bitmap-only one first in scan order: if that order alone counted, it would win.
  quillet_test::TinyFontOptions bitmap_only;
  bitmap_only.outlines = false;
  // Builds the string from a range and not from a C string, because font data holds zero bytes
  // that would cut it short.
  auto put = [&](const char *name, const quillet_test::Bytes &font) {
    dir.write(std::string("fonts/") + name, std::string(font.begin(), font.end()));
  };
  put("a-bitmap.ttf", quillet_test::tiny_font(bitmap_only));
  put("b-scalable.ttf", quillet_test::tiny_font());
  put("c-scalable.ttf", quillet_test::tiny_font());
  TfConfig *config = typeface_test::load_config(dir, "<typeface><dir>fonts</dir></typeface>");
  ASSERT_NE(config, nullptr);
  // 12 is exactly the size of the bitmap strike and 30 is far from it. The scalable font has to
  // win in both cases, so the fit of the strike does not outweigh the outlines.
  for (double pixels : {12.0, 30.0}) {
    TfPattern *p = TfPatternCreate();
    TfPatternAddString(p, TF_FAMILY, "Tiny");
    TfPatternAddDouble(p, TF_PIXEL_SIZE, pixels);
    TfDefaultSubstitute(p);
    char expected[64];
    // %g prints whole sizes without a fraction, "12" and "30", the form that describe gives.
    std::snprintf(expected, sizeof expected, "Tiny|b-scalable.ttf|0|%g", pixels);
    EXPECT_EQ(describe(config, p), expected);
    TfPatternDestroy(p);
  }
  // Without the scalable ones the strike answers, whatever the size asked.
  std::filesystem::remove(dir.path() + "/fonts/b-scalable.ttf");
  std::filesystem::remove(dir.path() + "/fonts/c-scalable.ttf");
  TfConfigDestroy(config);
  // The configuration is built anew from the same fonts.conf, so that it is made from the
  // directory as it stands after the removal.
  config = TfConfigCreate();
  ASSERT_TRUE(TfConfigLoadFile(config, (dir.path() + "/fonts.conf").c_str()));
  TfPattern *p = TfPatternCreate();
  // No family and no defaults: the pattern holds the size alone, and the single font left still
  // answers. The result reports 12, the strike's own size, not the 30 asked.
  TfPatternAddDouble(p, TF_PIXEL_SIZE, 30);
  EXPECT_EQ(describe(config, p), "Tiny|a-bitmap.ttf|0|12");
  TfPatternDestroy(p);
  TfConfigDestroy(config);
}

// Starts with a few values set, to see that defaults fill the gaps and leave the rest alone, then
// repeats with an empty pattern to see the plain fallbacks. It changes the process environment, so
// the locale variables are unset halfway through and stay unset afterwards.
TEST(Defaults, AddWhatIsAbsent) {
  TfPattern *p = TfPatternCreate();
  TfPatternAddInteger(p, TF_WEIGHT, TF_WEIGHT_BOLD);
  TfPatternAddDouble(p, TF_SIZE, 10);
  // Together with the size above this fixes the pixel size: 10 points * 144 dpi / 72 = 20 pixels,
  // checked below.
  TfPatternAddDouble(p, TF_DPI, 144);
  setenv("LC_ALL", "", 1);
  // The language is derived from this locale name: the encoding after the dot is dropped, the
  // underscore becomes a hyphen and the letters become lower case, which gives "pt-br".
  setenv("LC_CTYPE", "pt_BR.UTF-8", 1);
  TfDefaultSubstitute(p);
  TfBool b;
  int i;
  double d;
  const char *s;
  // The keys compare as pointers, so the order of iteration is not fixed. That does no harm, as
  // each object is checked by itself.
  const std::map<const char *, TfBool> bools = {{TF_HINTING, TfTrue},
                                                {TF_ANTIALIAS, TfTrue},
                                                {TF_VERTICAL_LAYOUT, TfFalse},
                                                {TF_AUTOHINT, TfFalse},
                                                {TF_EMBEDDED_BITMAP, TfTrue}};
  for (auto [object, value] : bools) {
    ASSERT_EQ(TfPatternGetBool(p, object, 0, &b), TfResultMatch) << object;
    EXPECT_EQ(b, value) << object;
  }
  // The weight here is the one set above, the others are defaults.
  const std::map<const char *, int> ints = {
      {TF_HINT_STYLE, 3}, {TF_WEIGHT, TF_WEIGHT_BOLD}, {TF_SLANT, 0}, {TF_WIDTH, 100}};
  for (auto [object, value] : ints) {
    ASSERT_EQ(TfPatternGetInteger(p, object, 0, &i), TfResultMatch) << object;
    EXPECT_EQ(i, value) << object;
  }
  // Index 1 is past the end, so no default weight was appended behind the bold one.
  EXPECT_EQ(TfPatternGetInteger(p, TF_WEIGHT, 1, &i), TfResultNoId);
  ASSERT_EQ(TfPatternGetDouble(p, TF_PIXEL_SIZE, 0, &d), TfResultMatch);
  EXPECT_EQ(d, 20.0);
  ASSERT_EQ(TfPatternGetString(p, TF_LANG, 0, &s), TfResultMatch);
  EXPECT_STREQ(s, "pt-br");
  TfPatternDestroy(p);

  unsetenv("LC_CTYPE");
  unsetenv("LC_ALL");
  // With all three variables gone there is no locale to read, and the language falls back to "en".
  unsetenv("LANG");
  p = TfPatternCreate();
  TfDefaultSubstitute(p);
  ASSERT_EQ(TfPatternGetString(p, TF_LANG, 0, &s), TfResultMatch);
  EXPECT_STREQ(s, "en");
  ASSERT_EQ(TfPatternGetDouble(p, TF_PIXEL_SIZE, 0, &d), TfResultMatch);
  // No size and no resolution were given: 12 points * 75 dpi / 72 = 12.5 pixels.
  EXPECT_EQ(d, 12.5);
  TfPatternDestroy(p);
}

TEST(NoFonts, MatchGivesNothing) {
  TfConfig *empty = TfConfigCreate();
  TfPattern *p = TfPatternCreate();
  // Starts as a match, so the check below proves that a failed search overwrites it.
  TfResult result = TfResultMatch;
  EXPECT_EQ(TfFontMatch(empty, p, &result), nullptr);
  EXPECT_EQ(result, TfResultNoMatch);
  // A null pattern gives null as well; the result code is not checked for this call.
  EXPECT_EQ(TfFontMatch(empty, nullptr, &result), nullptr);
  TfPatternDestroy(p);
  TfConfigDestroy(empty);
}

// A cmap of one Windows subtable (format 4) with the given platform encoding, mapping first..last to glyphs
// 1 onwards.
quillet_test::Bytes cmap_format4(uint16_t encoding, uint16_t first, uint16_t last) {
  using quillet_test::put16;
  using quillet_test::put32;
  // Values go in big-endian file order and the sizes are worked out by hand, so adding a segment
  // means changing the length, the search fields and each array together.
  quillet_test::Bytes b;
  put16(b, 0), put16(b, 1);  // version, one table
  // The subtable starts at offset 12: 4 bytes of header plus one 8-byte record.
  put16(b, 3), put16(b, encoding), put32(b, 12);
  // 32 bytes: seven 16-bit header fields make 14, the pad 2, and four arrays of two 16-bit entries
  // 16.
  put16(b, 4), put16(b, 32), put16(b, 0);  // format, length, language
  put16(b, 4), put16(b, 4), put16(b, 1), put16(b, 0);  // 2 segments: segCountX2, searchRange, entrySelector, rangeShift
  // Format 4 needs a last segment that ends at 0xFFFF, so the second one covers just that code.
  put16(b, last), put16(b, 0xFFFF), put16(b, 0);  // end codes, pad
  put16(b, first), put16(b, 0xFFFF);  // start codes
  // Glyph = code + delta modulo 65536. For first = 0xF041 the delta is 0x0FC0, and 0xF041 + 0x0FC0
  // wraps to 1. The closing segment's 0xFFFF + 1 wraps to 0, the missing glyph.
  put16(b, uint16_t(1 - first)), put16(b, 1);  // deltas
  // Zero offsets mean that the delta alone gives the glyph, so no glyph array follows.
  put16(b, 0), put16(b, 0);  // range offsets
  return b;
}

TEST(CharIndex, AgreesWithQuilletAndReadsSymbolMaps) {
  GY_Library *library = nullptr;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  std::string fonts = typeface_test::package_fonts("fonts-dejavu-core");
  if (!fonts.empty()) {
    GY_Face *face = nullptr;
    ASSERT_EQ(GY_New_Face(library, (fonts + "/truetype/dejavu/DejaVuSans.ttf").c_str(), 0, &face), 0);
    // Covers ASCII, accented Latin, Greek, the euro sign, a code above 16 bits and the last code
    // point there is. What counts is agreement with quillet, be the answer a glyph or 0.
    for (uint32_t c : {0x20u, 0x41u, 0xE9u, 0x3A9u, 0x20ACu, 0x1F600u, 0x10FFFFu}) {
      unsigned int expected = GY_Get_Char_Index(face, c);
      EXPECT_EQ(TfQuilletCharIndex(face, c), expected) << c;
    }
    // Keeps the loop honest: two lookups that both returned 0 throughout would agree as well.
    EXPECT_NE(TfQuilletCharIndex(face, 'A'), 0u);
    GY_Done_Face(face);
  }
  // A symbol font: its characters sit at 0xF041.., reached from 'A'.. too.
  quillet_test::Bytes cmap = cmap_format4(0, 0xF041, 0xF044);
  quillet_test::TinyFontOptions options;
  // A pointer, not a copy: cmap has to outlive the call to tiny_font.
  options.cmap = &cmap;
  quillet_test::Bytes font = quillet_test::tiny_font(options);
  GY_Face *symbol = nullptr;
  // The face is opened over the bytes of font, which stay in place and unchanged until after
  // GY_Done_Face.
  ASSERT_EQ(GY_New_Memory_Face(library, font.data(), long(font.size()), 0, &symbol), 0);
  // 'A' is 0x41, which the map lacks; 0xF000 + 0x41 = 0xF041 is its first code and so glyph 1. 'D'
  // leads to 0xF044 and glyph 4 in the same way.
  EXPECT_EQ(TfQuilletCharIndex(symbol, 'A'), 1u);
  EXPECT_EQ(TfQuilletCharIndex(symbol, 'D'), 4u);
  EXPECT_EQ(TfQuilletCharIndex(symbol, 0xF042), 2u);
  // 0xF045 is one past the end of the map. 0x141 must give 0 too: cutting it down to its low byte
  // would wrongly find 'A'.
  EXPECT_EQ(TfQuilletCharIndex(symbol, 'E'), 0u);
  EXPECT_EQ(TfQuilletCharIndex(symbol, 0x141), 0u);
  GY_Done_Face(symbol);
  EXPECT_EQ(TfQuilletCharIndex(nullptr, 'A'), 0u);
  GY_Done_Quillet(library);
}

}  // namespace
