// ASCII classes and comparisons, substring search against the C library's strstr (also in the slow
// cases that switch to Knuth-Morris-Pratt), multibyte search, temporary blocks, and charset conversion.
#include <gtest/gtest.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "toolbase.h"

// Holds the string helpers against the C library where it offers the same service, and against
// fixed bytes elsewhere. The search cases run from small random texts to long repetitive ones, and
// from plain bytes to UTF-8 characters. The last two cases follow ownership: which blocks freea
// accepts, and whether a conversion returns the caller's buffer or a new block to be freed.
TEST(Strings, AsciiClassesAndComparisons) {
  for (int c = -1; c < 256; c++) {
    // From 128 up every class must be false, whatever the C library says; -1 is there because the
    // ctype functions accept EOF.
    bool ascii = c >= 0 && c < 128;
    EXPECT_EQ(c_isalpha(c), ascii && isalpha(c) != 0) << c;
    EXPECT_EQ(c_isdigit(c), ascii && isdigit(c) != 0) << c;
    EXPECT_EQ(c_isspace(c), ascii && isspace(c) != 0) << c;
    EXPECT_EQ(c_ispunct(c), ascii && ispunct(c) != 0) << c;
    EXPECT_EQ(c_iscntrl(c), ascii && iscntrl(c) != 0) << c;
    EXPECT_EQ(c_isxdigit(c), ascii && isxdigit(c) != 0) << c;
  }
  EXPECT_LT(c_strcasecmp("ABC", "abd"), 0);
  EXPECT_EQ(c_strcasecmp("a", "A"), 0);
  EXPECT_NE(c_strcasecmp("\xc9", "\xe9"), 0) << "bytes above 0x7F compare as they are";
  EXPECT_EQ(c_strncasecmp("HELLOx", "helloy", 5), 0);
  EXPECT_EQ(c_strncasecmp("a", "b", 0), 0);
}

TEST(Strings, SearchAgainstStrstr) {
  // The fixed seed gives the same texts on every run.
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; i++) {
    std::string h, n;
    size_t hl = rng() % 200, nl = rng() % 12;
    for (size_t k = 0; k < hl; k++) h.push_back(static_cast<char>('a' + rng() % 3));
    // An alphabet of three letters makes partial and full matches frequent, and a length of 0
    // brings in the empty needle, which strstr finds at the start.
    for (size_t k = 0; k < nl; k++) n.push_back(static_cast<char>('a' + rng() % 3));
    const char *want = strstr(h.c_str(), n.c_str());
    ASSERT_EQ(c_strstr(h.c_str(), n.c_str()), want) << h << " / " << n;
    ASSERT_EQ(mbsstr(h.c_str(), n.c_str()), want);
    std::string upper = n;
    // Only the needle is raised to capitals, so the search that ignores case must end at the same
    // place as the exact one.
    for (char &c : upper) c = static_cast<char>(c_toupper(c));
    ASSERT_EQ(c_strcasestr(h.c_str(), upper.c_str()), want);
  }
  // The naive search's worst case: it switches to Knuth-Morris-Pratt and stays linear.
  std::string hay(1000000, 'a'), needle = std::string(1000, 'a') + "b";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c_strstr(hay.c_str(), needle.c_str()), nullptr);
  EXPECT_EQ(c_strcasestr(hay.c_str(), needle.c_str()), nullptr);
  hay += "b";
  // The added b makes the only match end with the text: 1000001 - 1001 puts it at offset 999000.
  EXPECT_EQ(c_strstr(hay.c_str(), needle.c_str()), hay.c_str() + hay.size() - needle.size());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0) << "a quadratic search would take about a billion comparisons";
}

TEST(Strings, MultibyteSearch) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // U+00E9 is C3 A9 and U+00C9 is C3 89: the byte A9 alone must not match inside a character.
  EXPECT_EQ(mbsstr("caf\xc3\xa9", "\xa9"), nullptr);
  EXPECT_EQ(c_strstr("caf\xc3\xa9", "\xa9") != nullptr, true);
  const char *text = "x\xc3\xa9y\xc3\xa9z";
  // The first C3 A9, at offset 1, is followed by y, so the match is the second one, at offset 4.
  EXPECT_EQ(mbsstr(text, "\xc3\xa9z"), text + 4);
  EXPECT_EQ(mbsstr("a\xff"
                   "b",
                   "\xff"
                   "b") != nullptr,
            true)
      << "an invalid byte matches itself";
  EXPECT_EQ(mbslen("a\xc3\xa9\xe2\x82\xac"), 3u);
  EXPECT_EQ(mbslen("ab\xe2\x82"), 3u) << "an incomplete tail is one character";
  std::string hay, needle;
  for (int i = 0; i < 3000; i++) hay += "\xc3\xa9";
  // 400 bytes are 200 whole characters, so the needle is not cut inside one; after z is added to
  // the text the match lies at 6001 - 401 = 5600.
  needle = hay.substr(0, 400) + "z";
  EXPECT_EQ(mbsstr(hay.c_str(), needle.c_str()), nullptr);
  hay += "z";
  EXPECT_EQ(mbsstr(hay.c_str(), needle.c_str()), hay.c_str() + hay.size() - needle.size());
  setlocale(LC_CTYPE, "C");
}

TEST(Strings, TemporaryBlocks) {
  void *p = mmalloca(100);
  ASSERT_NE(p, nullptr);
  memset(p, 1, 100);
  freea(p);
  freea(nullptr);
  // A stack buffer, even one holding the magic word where a header would be, is left alone.
  alignas(16) unsigned char stack[64] = {};
  uint32_t magic = 0x1415FB4A;
  // Offset 12 is the four bytes just before stack + 16, the address given to freea next.
  memcpy(stack + 12, &magic, 4);
  freea(stack + 16);
  freea(stack);
}

TEST(Strings, Conversion) {
  // Empty text succeeds even though the target codeset does not exist.
  char *empty = str_iconv("", "UTF-8", "NO-SUCH-CODESET");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  free(empty);
  // The names differ only in case; the result is still a block the caller frees.
  char *same = str_iconv("abc", "utf-8", "UTF-8");
  EXPECT_STREQ(same, "abc");
  free(same);
  char *latin = str_iconv("caf\xc3\xa9", "UTF-8", "ISO-8859-1");
  EXPECT_STREQ(latin, "caf\xe9");
  free(latin);
  // Cleared first, so that EILSEQ below must come from this conversion.
  errno = 0;
  EXPECT_EQ(str_iconv("caf\xff", "UTF-8", "ISO-8859-1"), nullptr);
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(xstr_iconv("caf\xff", "UTF-8", "ISO-8859-1"), nullptr);

  iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
  // A null result with length 0 asks for a new block. The text is rebuilt from pointer and length,
  // without counting on a terminator.
  char *result = nullptr;
  size_t length = 0;
  ASSERT_EQ(mem_cd_iconv("ab\xc3", 3, cd, &result, &length), 0) << "the half character is dropped";
  EXPECT_EQ(std::string(result, length), "ab");
  free(result);
  char caller[16];
  // Five bytes of UTF-8 become three, which fit in 16, so the same pointer comes back and must not
  // be freed.
  result = caller;
  length = sizeof caller;
  ASSERT_EQ(mem_cd_iconv("\xc3\xa9t\xc3\xa9", 5, cd, &result, &length), 0);
  EXPECT_EQ(result, caller);
  EXPECT_EQ(std::string(caller, length), "\xe9t\xe9");
  char tiny[1];
  // Three bytes do not fit in one, so a new block is returned and has to be freed.
  result = tiny;
  length = 1;
  ASSERT_EQ(mem_cd_iconv("abc", 3, cd, &result, &length), 0);
  EXPECT_NE(result, tiny);
  free(result);
  result = tiny;
  // The starting 5 shows that empty input really sets the length to 0, while the pointer stays.
  length = 5;
  ASSERT_EQ(mem_cd_iconv("", 0, cd, &result, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(result, tiny);
  iconv_close(cd);

  // More than five-fold growth: every byte becomes a long transliteration-free escape in UCS-4 with BOM.
  iconv_t wide = iconv_open("UTF-32", "UTF-8");
  std::string text(1000, 'a');
  // UTF-32 takes four bytes a letter, so 1000 bytes in need over 4000 out. The result has null
  // bytes inside, so it is not compared as a string.
  char *grown = str_cd_iconv(text.c_str(), wide);
  ASSERT_NE(grown, nullptr);
  free(grown);
  iconv_close(wide);
}
