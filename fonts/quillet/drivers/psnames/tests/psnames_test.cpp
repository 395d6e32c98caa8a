// psnames: name-to-Unicode rules, the generated tables against the transcribed standards, the per-face
// Unicode tables with their extra mappings, and post names of real TrueType fonts through the service.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psnames.h"
#include "quillet_driver.h"
#include "test_fonts.h"
#include "test_memory.h"

using namespace quillet_test;

namespace {

// Blank lines and lines starting with # are dropped. A file that cannot be opened gives an empty
// vector, so callers assert the line count before they trust the contents.
std::vector<std::string> data_lines(const char *file) {
  std::ifstream in(std::string(QUILLET_DATA_DIR) + "/" + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// Bit 31 marks a name with a suffix: "uni0041.sc" gives 0x41 | 0x80000000. Hex digits must be
// upper case, so "uni004a" reads only three and falls through to the glyph list, which lacks it.
// "u1234567" stops after six digits at a "7" that is neither the end nor a dot, and ends the same
// way. "zzz.alt" shows that an unknown base still gets the bit, so a nonzero result alone does not
// mean a character was found.
TEST(Psnames, UnicodeValueOfNames) {
  struct Case {
    const char *name;
    uint32_t value;
  } cases[] = {
      {"uni0041", 0x41},
      {"uni0041.sc", 0x80000041},
      {"uni004a", 0},
      {"uni00410042", 0},
      {"u1F600", 0x1F600},
      {"u123", 0},
      {"u10FFFF", 0x10FFFF},
      {"u1234567", 0},
      {"A.swash", 0x80000041},
      {".notdef", 0},
      {"ff", 0xFB00},
      {"Euro", 0x20AC},
      {"A", 0x41},
      {"Aacute", 0xC1},
      {"Aacut", 0},
      {"Aacutex", 0},
      {"", 0},
      {"zzz.alt", 0x80000000},
      {"Delta", 0x2206},
      {"fraction", 0x2044},
      {"uniFB01", 0xFB01},
      {"Zdot", 0x017B},
      {"a.", 0x80000061},
      {"uni", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ps_unicode_value(c.name), c.value) << c.name;
  EXPECT_EQ(ps_unicode_value(nullptr), 0u);
}

// Every single-valued name of the list gives its value; names of character sequences are not in the table.
TEST(Psnames, TheWholeGlyphList) {
  std::vector<std::string> lines = data_lines("glyphlist.txt");
  ASSERT_EQ(lines.size(), 4281u) << "glyph list missing from " QUILLET_DATA_DIR;
  int single = 0;
  for (const std::string &line : lines) {
    size_t semi = line.find(';');
    std::string name = line.substr(0, semi);
    std::istringstream codes(line.substr(semi + 1));
    std::vector<uint32_t> values;
    for (std::string hex; codes >> hex;) values.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    // The limit, not a terminating zero, ends the name here, the way ps_unicode_value passes the
    // dot of a suffixed name.
    uint32_t got = gy_get_adobe_glyph_index(name.data(), name.data() + name.size());
    if (values.size() == 1) {
      ++single;
      EXPECT_EQ(got, values[0]) << name;
      // A limit inside the name cuts it.
      EXPECT_EQ(gy_get_adobe_glyph_index(name.data(), name.data()), 0u);
    } else {
      // The generator leaves sequences out of the trie, so the lookup must give 0 and not the
      // first code of the sequence.
      EXPECT_EQ(got, 0u) << name;
    }
  }
  // The generator insists on the same count; the other 81 of the 4281 lines are sequences.
  EXPECT_EQ(single, 4200);
}

TEST(Psnames, NameTablesMatchTheStandards) {
  std::vector<std::string> mac = data_lines("mac-glyph-names.txt");
  ASSERT_EQ(mac.size(), 258u);
  for (uint32_t i = 0; i < 258; ++i) {
    std::istringstream in(mac[i]);
    uint32_t n;
    std::string name;
    in >> n >> name;
    EXPECT_STREQ(ps_get_macintosh_name(i), name.c_str()) << i;
  }
  // 258 is the first index past the table. Such indices fall back to entry 0, whereas the CFF
  // strings below return null.
  EXPECT_STREQ(ps_get_macintosh_name(258), ".notdef");
  EXPECT_STREQ(ps_get_macintosh_name(300), ".notdef");

  std::vector<std::string> cff;
  {
    std::ifstream in(std::string(QUILLET_DATA_DIR) + "/cff-standard-data.txt");
    for (std::string line; std::getline(in, line);) cff.push_back(line);
  }
  // Null outside the three sections compared here, so the lines of the charset sections are passed
  // over.
  const char *section = nullptr;
  int strings = 0, codes = 0;
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  // The null module is fine because psnames_get_service ignores that argument and searches only
  // its own service list.
  auto *service = static_cast<const GY_Service_PsCMaps *>(
      GY_Get_Module(library, "psnames")->clazz->get_interface(nullptr, GY_SERVICE_ID_POSTSCRIPT_CMAPS));
  ASSERT_NE(service, nullptr);
  for (const std::string &line : cff) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only the start of the header is compared, as the entry count follows the bracket on the
      // same line.
      section = line.rfind("[standard-strings]", 0) == 0    ? "strings"
                : line.rfind("[standard-encoding]", 0) == 0 ? "standard"
                : line.rfind("[expert-encoding]", 0) == 0   ? "expert"
                                                            : nullptr;
      continue;
    }
    if (!section) continue;
    std::istringstream in(line);
    uint32_t a, b;
    std::string name;
    in >> a;
    // String lines hold a SID and a name; encoding lines hold a code, a SID and a name, of which
    // the first two are enough here.
    if (std::string(section) == "strings") {
      in >> name;
      EXPECT_STREQ(service->adobe_std_strings(a), name.c_str()) << a;
      ++strings;
    } else {
      in >> b;
      const uint16_t *encoding = std::string(section) == "standard" ? service->adobe_std_encoding
                                                                    : service->adobe_expert_encoding;
      EXPECT_EQ(encoding[a], b) << section << " " << a;
      ++codes;
    }
  }
  // The totals prove that the sections were found: without them an unreadable file would pass with
  // nothing compared. 512 is two encodings of 256 codes.
  EXPECT_EQ(strings, 391);
  EXPECT_EQ(codes, 512);
  EXPECT_EQ(service->adobe_std_strings(391), nullptr);
  EXPECT_EQ(GY_Get_Module(library, "psnames")->clazz->get_interface(nullptr, "glyph-dict"), nullptr);
  GY_Done_Quillet(library);
}

// The names are borrowed string literals, so free_name only counts its calls.
struct Names {
  std::vector<const char *> names;
  int freed = 0;
};
const char *name_of(void *data, uint32_t index) { return static_cast<Names *>(data)->names[index]; }
void free_name(void *data, const char *) { ++static_cast<Names *>(data)->freed; }

// Runs a whole table life cycle and returns (unicode, glyph) pairs, copied out before the array is
// freed. After a failed init num_maps is 0, so the result is empty.
std::vector<std::pair<uint32_t, uint32_t>> build(std::vector<const char *> names, GY_Error *error = nullptr) {
  TestMemory memory;
  Names data{std::move(names)};
  GY_PsUnicodes table{};
  GY_Error e = ps_unicodes_init(memory.get(), &table, static_cast<uint32_t>(data.names.size()), name_of, free_name,
                                &data);
  if (error) *error = e;
  int named = 0;
  for (const char *n : data.names) named += n != nullptr;
  // Each name that was handed out must be given back once, also when init ends in an error; null
  // names are not given back.
  EXPECT_EQ(data.freed, named);
  std::vector<std::pair<uint32_t, uint32_t>> maps;
  for (uint32_t i = 0; i < table.num_maps; ++i) maps.emplace_back(table.maps[i].unicode, table.maps[i].glyph_index);
  gy_mem_free(memory.get(), table.maps);
  EXPECT_TRUE(memory.live.empty());
  return maps;
}

TEST(Psnames, UnicodeTablesWithTheExtraMappings) {
  using Maps = std::vector<std::pair<uint32_t, uint32_t>>;
  // "space" yields 0x20 and the extra 0xA0, "Delta" yields 0x2206 and the extra 0x394. The extras
  // are appended last, so this order also shows the sort.
  EXPECT_EQ(build({"space", "Delta"}), (Maps{{0x20, 0}, {0xA0, 0}, {0x394, 1}, {0x2206, 1}}));
  // The font's own no-break space wins over the extra mapping.
  EXPECT_EQ(build({"space", "Delta", "uni00A0"}), (Maps{{0x20, 0}, {0xA0, 2}, {0x394, 1}, {0x2206, 1}}));
  // The first glyph of an extra name is its candidate; null names are skipped; variants sort after; of two
  // glyphs with one name the lower keeps the value (a lookup and a walk then find the same glyph).
  EXPECT_EQ(build({nullptr, "mu", "mu", "A.sc", "A"}), (Maps{{0x41, 4}, {0x80000041, 3}, {0xB5, 1}, {0x3BC, 1}}));
  GY_Error error;
  // "zzz.alt" has the value 0x80000000, which is zero without the variant bit, so it adds no entry
  // and the table stays empty.
  EXPECT_TRUE(build({".notdef", "foo", nullptr, "zzz.alt"}, &error).empty());
  EXPECT_EQ(error, GY_Err_Invalid_Argument);
  EXPECT_TRUE(build({}, &error).empty());
  EXPECT_EQ(error, GY_Err_Invalid_Argument);
}

TEST(Psnames, LookupsAndWalks) {
  // Built by hand, so it must keep the order the binary search needs: by code without bit 31, the
  // plain entry before its variant.
  GY_PsUniMap both[] = {{0x41, 5}, {0x80000041, 6}, {0x43, 7}, {0x80000045, 8}};
  GY_PsUnicodes table{4, both};
  EXPECT_EQ(ps_unicodes_char_index(&table, 0x41), 5u);
  EXPECT_EQ(ps_unicodes_char_index(&table, 0x80000041), 6u);
  EXPECT_EQ(ps_unicodes_char_index(&table, 0x45), 8u);  // only a variant: it stands in
  EXPECT_EQ(ps_unicodes_char_index(&table, 0x42), 0u);
  EXPECT_EQ(ps_unicodes_char_index(&table, 0x46), 0u);

  // The walk searches from the code after "from". From 0x41 it looks for 0x42, ends at position 2
  // and returns 0x43 with glyph 7, passing the 0x41 variant. From 0x43 it reaches 0x80000045 and
  // reports 0x45 without the bit. Past the last entry the code becomes 0, which ends a walk.
  struct Step {
    uint32_t from, code, glyph;
  } steps[] = {{0, 0x41, 5}, {0x40, 0x41, 5}, {0x41, 0x43, 7}, {0x43, 0x45, 8}, {0x44, 0x45, 8}, {0x45, 0, 0}};
  for (const Step &s : steps) {
    uint32_t code = s.from;
    EXPECT_EQ(ps_unicodes_char_next(&table, &code), s.glyph) << s.from;
    EXPECT_EQ(code, s.code) << s.from;
  }
  GY_PsUnicodes empty{0, nullptr};
  uint32_t code = 7;
  EXPECT_EQ(ps_unicodes_char_next(&empty, &code), 0u);
  EXPECT_EQ(code, 0u);
}

TEST(Psnames, AllocationFailureLeavesTheTableEmpty) {
  TestMemory memory;
  memory.fail_at = 0;
  Names data{{"A", "B"}};
  // Init frees table->maps before anything else, so a table must be zeroed or hold an earlier
  // result when passed in.
  GY_PsUnicodes table{};
  EXPECT_EQ(ps_unicodes_init(memory.get(), &table, 2, name_of, nullptr, &data), GY_Err_Out_Of_Memory);
  EXPECT_EQ(table.num_maps, 0u);
  EXPECT_EQ(table.maps, nullptr);
  // A failed shrink keeps the larger array.
  Names sparse{{"A", nullptr, nullptr, nullptr, nullptr, nullptr}};
  memory.allocations = 0;
  // The counter was reset, so the first allocation succeeds and the second, the shrink, fails.
  // Shrinking is tried because one entry is less than half of six glyphs.
  memory.fail_at = 1;
  ASSERT_EQ(ps_unicodes_init(memory.get(), &table, 6, name_of, nullptr, &sparse), GY_Err_Ok);
  EXPECT_EQ(table.num_maps, 1u);
  gy_mem_free(memory.get(), table.maps);
  EXPECT_TRUE(memory.live.empty());
}

// A real font's post names (format 2, mostly standard Macintosh names) through the library.
TEST(Psnames, PostNamesOfARealFont) {
  std::string path = font_path(kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans absent (scripts/fetch-test-data)";
  GY_Library *library;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(library, path.c_str(), 0, &face), 0);
  ASSERT_TRUE(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES);
  struct Named {
    uint32_t code;
    const char *name;
  } named[] = {{' ', "space"}, {'A', "A"}, {'z', "z"}, {0xE9, "eacute"}, {0x20AC, "Euro"}, {0x111, "dcroat"}};
  char buffer[64];
  for (const Named &n : named) {
    // Glyph 0 means that the character map has no entry, so the name check would say nothing.
    uint32_t glyph = GY_Get_Char_Index(face, n.code);
    ASSERT_NE(glyph, 0u) << n.name;
    ASSERT_EQ(GY_Get_Glyph_Name(face, glyph, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, n.name);
  }
  // Every name leads back to its glyph, and a name with a Unicode value maps where the cmap does.
  int checked = 0;
  for (uint32_t g = 1; g < static_cast<uint32_t>(face->num_glyphs); ++g) {
    ASSERT_EQ(GY_Get_Glyph_Name(face, g, buffer, sizeof buffer), 0) << g;
    // The name lookup is a linear search: a sample of the glyphs does.
    if (g % 64 == 1) {
      EXPECT_EQ(GY_Get_Name_Index(face, buffer), g) << buffer;
    }
    uint32_t value = ps_unicode_value(buffer);
    // Matches are counted, not required of each glyph: a name without a value, a variant name or a
    // code mapped to another glyph is no error. The bound below asks only that most names agree.
    if (value && !(value & 0x80000000u) && GY_Get_Char_Index(face, value) == g) ++checked;
  }
  EXPECT_GT(checked, 3000);
  GY_Done_Face(face);
  GY_Done_Quillet(library);
}

}  // namespace
