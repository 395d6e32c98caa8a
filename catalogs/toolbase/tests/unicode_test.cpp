// UTF decoding and encoding against an independent encoder, and the character names against
// UnicodeData.txt in both directions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolbase.h"

// Checks the UTF-8 and UTF-16 decoders on hand-picked valid and malformed sequences, then sends
// the UTF-8 encoder's output back through both UTF-8 decoders. The name tests work the same way: a
// code point gives a name in a buffer, and that name must give the code point back. Each test
// builds its own data, so their order does not matter. The last one reads the system's Unicode
// files and is skipped when the main one cannot be opened.
TEST(Utf, Decoding) {
  struct row {
    std::vector<uint8_t> bytes;
    ucs4_t code;
    // For malformed input this is how far the decoder advances. The cut-off E2 82 is a good start
    // and counts whole as 2, while E0 80 (overlong), ED A0 (a surrogate) and F4 90 (above
    // 0x10FFFF) fail at the second byte and count 1. C3 41 also counts 1, so the letter 0x41 is
    // not swallowed.
    int consumed;
  } rows[] = {
      {{0xE2, 0x82}, 0xFFFD, 2},
      {{0xE0, 0x80, 0x80}, 0xFFFD, 1},
      {{0xED, 0xA0, 0x80}, 0xFFFD, 1},
      {{0xF4, 0x90, 0x80, 0x80}, 0xFFFD, 1},
      {{0xC3, 0xA9}, 0xE9, 2},
      {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
      {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
      {{0xC1, 0x81}, 0xFFFD, 1},
      {{0x80}, 0xFFFD, 1},
      {{0xC3, 0x41}, 0xFFFD, 1},
      {{0xF8, 0x80, 0x80, 0x80}, 0xFFFD, 1},
  };
  for (const row &r : rows) {
    ucs4_t c = 0;
    EXPECT_EQ(u8_mbtouc(&c, r.bytes.data(), r.bytes.size()), r.consumed);
    EXPECT_EQ(c, r.code);
  }
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate in front, or a
  // high one at the end, consumes one unit.
  uint16_t pair[] = {0xD83D, 0xDE00}, lone[] = {0xDC00, 0x41}, cut[] = {0xD83D};
  ucs4_t c;
  EXPECT_EQ(u16_mbtouc(&c, pair, 2), 2);
  EXPECT_EQ(c, 0x1F600u);
  EXPECT_EQ(u16_mbtouc(&c, lone, 2), 1);
  EXPECT_EQ(c, 0xFFFDu);
  EXPECT_EQ(u16_mbtouc(&c, cut, 1), 1);
  EXPECT_EQ(c, 0xFFFDu);
}

TEST(Utf, EncodingRoundTrips) {
  uint8_t buf[4];
  // -1 marks a code that has no encoding, -2 a buffer that is too small: 0x20AC needs three bytes
  // and is offered two.
  EXPECT_EQ(u8_uctomb(buf, 0xD800, 4), -1);
  EXPECT_EQ(u8_uctomb(buf, 0x110000, 4), -1);
  EXPECT_EQ(u8_uctomb(buf, 0x20AC, 2), -2);
  EXPECT_EQ(u8_uctomb(buf, 0x41, 0), -2);
  // Steps by one through the one- and two-byte codes and the first three-byte ones, then by 37,
  // which is odd and so still varies the low six bits.
  for (ucs4_t u = 0; u <= 0x10FFFF; u += (u < 0x1000 ? 1 : 37)) {
    if (u >= 0xD800 && u < 0xE000) continue;
    int n = u8_uctomb(buf, u, 4);
    ASSERT_GT(n, 0) << u;
    int expected = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    ASSERT_EQ(n, expected);
    ucs4_t back;
    ASSERT_EQ(u8_mbtouc(&back, buf, static_cast<size_t>(n)), n);
    ASSERT_EQ(back, u);
    ASSERT_EQ(u8_mbtouc_unsafe(&back, buf, static_cast<size_t>(n)), n);
    ASSERT_EQ(back, u);
  }
}

TEST(UnicodeNames, Examples) {
  char buf[84];
  // 0xC544 is 11 * 588 above 0xAC00, a syllable whose leading consonant has an empty name, hence
  // just "A".
  struct row {
    ucs4_t code;
    const char *name;
  } rows[] = {{0x41, "LATIN CAPITAL LETTER A"},
              {0x20, "SPACE"},
              {0xE01EF, "VARIATION SELECTOR-256"},
              {0xAC00, "HANGUL SYLLABLE GA"},
              {0xAC01, "HANGUL SYLLABLE GAG"},
              {0xAC05, "HANGUL SYLLABLE GANJ"},
              {0xC544, "HANGUL SYLLABLE A"},
              {0xF900, "CJK COMPATIBILITY IDEOGRAPH-F900"},
              {0x2F800, "CJK COMPATIBILITY IDEOGRAPH-2F800"}};
  for (const row &r : rows) {
    ASSERT_NE(unicode_character_name(r.code, buf), nullptr) << std::hex << r.code;
    EXPECT_STREQ(buf, r.name);
    EXPECT_EQ(unicode_name_character(r.name), r.code) << r.name;
  }
  EXPECT_EQ(unicode_character_name(0x4E00, buf), nullptr);
  EXPECT_EQ(unicode_character_name(0x1F600, buf), nullptr) << "newer than Unicode 5.0";
  // Lower case is accepted in a name, but the padded hexadecimal number on the next line is not;
  // 0xFFFF means no such name.
  EXPECT_EQ(unicode_name_character("latin small letter a"), 0x61u);
  EXPECT_EQ(unicode_name_character("CJK COMPATIBILITY IDEOGRAPH-0F900"), 0xFFFFu);
  for (const char *bad :
       {"LATIN  CAPITAL LETTER A", " SPACE", "A", "SPACE ", "NO SUCH NAME AT ALL", "", "LATIN CAPITAL LETTER \xc3\xa9"})
    EXPECT_EQ(unicode_name_character(bad), 0xFFFFu) << bad;
}

// Every name of UnicodeData.txt, where it has one here, both ways.
TEST(UnicodeNames, AgainstUnicodeData) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::ifstream ages("/usr/share/unicode/DerivedAge.txt");
  // Marks the code points assigned by Unicode 5.0, since later names are not expected here.
  std::vector<bool> old(0x110000, false);
  std::string line;
  while (std::getline(ages, line)) {
    line = line.substr(0, line.find('#'));
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string range = line.substr(0, semi), age = line.substr(semi + 1);
    double version = std::stod(age);
    if (version > 5.0) continue;
    size_t dots = range.find("..");
    ucs4_t lo = std::stoul(range.substr(0, dots), nullptr, 16);
    // A line with a single code has no "..", so the range starts and ends at the same value.
    ucs4_t hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
    for (ucs4_t c = lo; c <= hi; c++) old[c] = true;
  }
  size_t named = 0;
  char buf[84];
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string code_text, name;
    std::getline(fields, code_text, ';');
    std::getline(fields, name, ';');
    ucs4_t code = std::stoul(code_text, nullptr, 16);
    // Entries in angle brackets are labels such as <control>, not character names.
    if (name.empty() || name[0] == '<' || !old[code]) continue;
    char *got = unicode_character_name(code, buf);
    if (got == nullptr) continue;  // outside the blocks that keep names
    ASSERT_EQ(std::string(got), name) << std::hex << code;
    ASSERT_EQ(unicode_name_character(name.c_str()), code) << name;
    named++;
  }
  // Skipped entries pass silently above, so this count proves that enough names were really
  // compared.
  EXPECT_GT(named, 16626u);  // the stored names and the compatibility ideographs
}
