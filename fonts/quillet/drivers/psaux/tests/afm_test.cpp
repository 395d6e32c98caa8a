// The AFM parser: the corner cases of keys, values and sections, and every kern pair of the URW fonts'
// metrics files against a plain line-by-line reading of them.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "afm.h"
#include "test_fonts.h"
#include "test_memory.h"

using namespace quillet_test;

namespace {

// Glyph names to indices in order of first appearance.
struct Names {
  // Each index is the map's size before the insert, so indices are dense and start at 0: "A" then
  // "V" in an empty map give 0 and 1. Tests that depend on sort order register names in advance
  // for this reason.
  std::map<std::string, uint32_t> index;
  uint32_t of(const std::string &name) {
    // For a known name emplace inserts nothing and returns the existing entry, so the freshly
    // computed size is dropped and the first index stays.
    return index.emplace(name, static_cast<uint32_t>(index.size())).first->second;
  }
};

// Matches the parser's get_index hook; data is the user_data that parse() sets. The name comes
// with an explicit length, so the string is built from both and does not rely on a terminator.
uint32_t name_index(const char *name, unsigned long length, void *data) {
  return static_cast<Names *>(data)->of(std::string(name, length));
}

// What one parse left behind. pairs and tracks are copies, because parse() frees the arrays that
// info.KernPairs and info.TrackKerns point to; after it returns, read the vectors, not those
// pointers.
struct Parsed {
  GY_Error error;
  AFM_FontInfo info{};
  std::vector<AFM_KernPair> pairs;
  std::vector<AFM_TrackKern> tracks;
};

// Runs one whole parser life cycle on its own allocator, so the final check on live blocks covers
// just this text. It makes no assertion about the parse error; the caller compares that.
Parsed parse(const std::string &text, Names *names) {
  TestMemory memory;
  Parsed out;
  AFM_Parser parser;
  auto *base = reinterpret_cast<const uint8_t *>(text.data());
  EXPECT_EQ(afm_parser_init(&parser, memory.get(), base, base + text.size()), 0);
  parser.FontInfo = &out.info;
  parser.get_index = name_index;
  parser.user_data = names;
  out.error = afm_parser_parse(&parser);
  // Copied after failed parses too, so the counts in info have to agree with the arrays even then;
  // a stale count beside a released array would be read here.
  out.pairs.assign(out.info.KernPairs, out.info.KernPairs + out.info.NumKernPair);
  out.tracks.assign(out.info.TrackKerns, out.info.TrackKerns + out.info.NumTrackKern);
  // The kerning arrays belong to whoever supplied FontInfo, not to the parser, so they are freed
  // separately from afm_parser_done.
  gy_mem_free(memory.get(), out.info.KernPairs);
  gy_mem_free(memory.get(), out.info.TrackKerns);
  afm_parser_done(&parser);
  EXPECT_TRUE(memory.live.empty());
  return out;
}

TEST(Afm, KeysValuesAndSections) {
  Names names;
  // Fixes A at 0 and V at 1 before any text is parsed, which the sorted order checked below relies
  // on.
  names.of("A");
  names.of("V");
  struct Case {
    const char *text;
    GY_Error error;
    size_t pairs;
  } cases[] = {
      {"StartFontMetrics 4.1\nComment hello\nEndFontMetrics\n", 0, 0},
      {"StartFontMetric 4.1\nEndFontMetrics\n", GY_Err_Unknown_File_Format, 0},
      {"Comment\nStartFontMetrics 4.1\n", GY_Err_Unknown_File_Format, 0},
      {"StartFontMetrics 4.1\nMetricsSets 1\n", GY_Err_Unimplemented_Feature, 0},
      {"StartFontMetrics 4.1\nMetricsSets 2\nEndFontMetrics", 0, 0},
      {"StartFontMetrics 4.1\nFontBBox 1 2 3\nEndFontMetrics", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartCharMetrics 1\nC 65 ; WX 600 ; N A ;\nEndCharMetrics\n", 0, 0},
      {"StartFontMetrics 4.1\nStartCharMetrics 2\nC 65 ; WX 600 ; N A ;\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 2\nKPX A V -80\nKPX V A 5\nKPX A A 1\n",
       GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs1 1\nKPX A V -80\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 1\nKPX A\nEndKernPairs\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 1\nKPH <41> <56> 3\n", GY_Err_Syntax_Error, 0},
      // A count far beyond what the text can hold is refused before anything is allocated.
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 2000000000\nKPX A V -80\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartTrackKern 99999\nTrackKern 0 6 0 72 0\n", GY_Err_Syntax_Error, 0},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs -1\n", GY_Err_Syntax_Error, 0},
      // A repeated section replaces the first, which is freed.
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 1\nKPX A V 1\nEndKernPairs\nStartKernPairs 1\n"
       "KPX V A 2\nEndKernPairs\nEndKernData\n",
       0, 1},
      {"StartFontMetrics 4.1\nStartKernData\nStartKernPairs 3\r\nKPX V A 5\r\n\r\nKP A V -80 5\r\n"
       "KPY A A 10\r\nEndKernPairs\r\nEndKernData\r\nEndFontMetrics\r\n",
       0, 3},
  };
  // Names are shared by all rows, so a name keeps its index from one row to the next.
  for (const Case &c : cases) {
    Parsed p = parse(c.text, &names);
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_EQ(p.pairs.size(), c.pairs) << c.text;
    if (c.error) {
      EXPECT_FALSE(p.info.IsCIDFont);
    }
  }
  // This index picks the last row, the one with \r\n line ends and a blank line between pairs.
  // Inserting a row before it means changing the number here as well.
  Parsed p = parse(cases[17].text, &names);
  ASSERT_EQ(p.pairs.size(), 3u);
  // Sorted by (first, second): A A, A V, V A.
  EXPECT_EQ(p.pairs[0].index2, 0u);
  // KPY sets y alone, KPX sets x alone and KP sets both, so the absent half must read 0. Kerning
  // values of pairs are plain integers, unlike the 16.16 header values below.
  EXPECT_EQ(p.pairs[0].y, 10);
  EXPECT_EQ(p.pairs[1].x, -80);
  EXPECT_EQ(p.pairs[1].y, 5);
  EXPECT_EQ(p.pairs[2].x, 5);
  EXPECT_EQ(p.pairs[2].y, 0);

  Parsed t = parse(
      "StartFontMetrics 4.1\nAsc 718\nDescender -207.5\nFontBBox -166 -225 1000 931\n"
      "IsCIDFont true\nStartKernData\nStartTrackKern 1\nTrackKern -1 6 0.5 72 -2\nEndTrackKern\n"
      "EndKernData\n",
      &names);
  EXPECT_EQ(t.error, 0);
  EXPECT_EQ(t.info.Ascender, 718 << 16);
  // 207.5 in 16.16 is 0xCF8000, since 207 is 0xCF and the half is 0x8000.
  EXPECT_EQ(t.info.Descender, -0xCF8000);
  EXPECT_EQ(t.info.FontBBox[0], -166 << 16);
  EXPECT_EQ(t.info.FontBBox[3], 931 << 16);
  EXPECT_TRUE(t.info.IsCIDFont);
  ASSERT_EQ(t.tracks.size(), 1u);
  // The degree stays a whole number, while the size 72 and the kern -2 are held in 16.16.
  EXPECT_EQ(t.tracks[0].degree, -1);
  EXPECT_EQ(t.tracks[0].min_kern, -0x8000);
  EXPECT_EQ(t.tracks[0].max_kern, -2 << 16);
  EXPECT_EQ(t.tracks[0].max_ptsize, 72 << 16);
}

TEST(Afm, EveryKernPairOfTheUrwFonts) {
  std::string dir = font_path("fonts-urw-base35/usr/share/fonts/type1/urw-base35");
  if (dir.empty()) GTEST_SKIP() << "fonts-urw-base35 absent (scripts/fetch-test-data)";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    // The length test comes first because size() - 4 would wrap for a shorter name such as "." and
    // make substr throw.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".afm") continue;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser's callback and the plain reading below share this map, so equal names give equal
    // indices whichever side meets them first.
    Names names;
    Parsed p = parse(text, &names);
    ASSERT_EQ(p.error, 0) << name;
    // Every KPX line, read plainly.
    std::map<std::pair<uint32_t, uint32_t>, int32_t> expected;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string key, a, b;
      int32_t x;
      // A pair listed twice would take one map entry with the last value, so the size comparison
      // below also relies on the pairs of a file being distinct.
      if (words >> key && key == "KPX" && words >> a >> b >> x) expected[{names.of(a), names.of(b)}] = x;
    }
    ASSERT_EQ(p.pairs.size(), expected.size()) << name;
    for (size_t i = 0; i < p.pairs.size(); ++i) {
      const AFM_KernPair &k = p.pairs[i];
      // The extra parentheses keep the comma inside the braces from splitting the macro's
      // arguments. A pair the plain reading lacks is inserted here with value 0.
      EXPECT_EQ(k.x, (expected[{k.index1, k.index2}])) << name;
      EXPECT_EQ(k.y, 0);
      if (i) {
        // Packs both indices into one key so that the first decides and the second breaks ties:
        // (0, 1) is 1 and (1, 0) is 65536. This holds while second indices stay below 65536.
        EXPECT_LE((p.pairs[i - 1].index1 << 16) + p.pairs[i - 1].index2, (k.index1 << 16) + k.index2);
      }
    }
    EXPECT_NE(p.info.FontBBox[2], 0) << name;
    ++files;
  }
  closedir(d);
  // An exact count, so that the test cannot pass by finding no metrics files.
  EXPECT_EQ(files, 35);
}

// Cut anywhere, an AFM file gives success or an error, and leaks nothing.
TEST(Afm, TruncatedFiles) {
  // The track section is complete before the pair section starts, so a cut among the pairs that
  // ends in an error must also discard tracks already read.
  std::string text =
      "StartFontMetrics 4.1\nFontBBox -166 -225 1000 931\nStartCharMetrics 1\n"
      "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;\nEndCharMetrics\nStartKernData\nStartTrackKern 1\n"
      "TrackKern -1 6 0.5 72 -2\nEndTrackKern\nStartKernPairs 2\nKPX A V -80\nKP A A 1 2\n"
      "EndKernPairs\nEndKernData\nEndFontMetrics\n";
  Names names;
  // Runs from the empty text to the full one, both included. Some cuts still succeed, such as the
  // loss of the final newline, so an error is not demanded.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Parsed p = parse(text.substr(0, cut), &names);
    if (p.error) {
      EXPECT_TRUE(p.pairs.empty() && p.tracks.empty()) << cut;
    }
  }
  // Shows that the uncut text is valid; otherwise the loop could pass on errors alone.
  EXPECT_EQ(parse(text, &names).pairs.size(), 2u);
}

}  // namespace
