// Line breaking and display width: the cases of the pair table, widths per encoding, breaking to a
// width in UTF-8 and in a converted encoding.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "toolbase.h"

namespace {

// The break values as a string: '.' prohibited, '/' possible, '!' mandatory.
std::string breaks(const std::string &text, int width, const char *encoding = "UTF-8", const char *o = nullptr,
                   int *column = nullptr) {
  std::string p(text.size(), '?');
  int c = mbs_width_linebreaks(text.data(), text.size(), width, 0, 0, o, encoding, p.data());
  if (column != nullptr) *column = c;
  for (char &v : p)
    v = v == UC_BREAK_PROHIBITED ? '.' : v == UC_BREAK_POSSIBLE ? '/' : v == UC_BREAK_MANDATORY ? '!' : '?';
  return p;
}

std::string possible(const std::string &text, const char *encoding = "UTF-8") {
  std::string p(text.size(), '?');
  u8_possible_linebreaks(reinterpret_cast<const uint8_t *>(text.data()), text.size(), encoding, p.data());
  for (char &v : p) v = v == UC_BREAK_PROHIBITED ? '.' : v == UC_BREAK_POSSIBLE ? '/' : '!';
  return p;
}

}  // namespace

TEST(Linebreak, Opportunities) {
  EXPECT_EQ(possible("Hello, world"), "......./....");
  EXPECT_EQ(possible("a b"), "../");
  // A combining mark after a space makes the space a letter: no opportunity before it or after the mark.
  EXPECT_EQ(possible("a \xcc\x81"
                     "b"),
            ".....");
  EXPECT_EQ(possible("(a) x"), "..../");
  EXPECT_EQ(possible("line\nnext"), "....!....");
  // U+00A7 is ambiguous: an ideograph under a CJK encoding, a letter otherwise.
  EXPECT_EQ(possible("a\xc2\xa7"
                     "b",
                     "EUC-JP"),
            "././");
  EXPECT_EQ(possible("a\xc2\xa7"
                     "b",
                     "ISO-8859-1"),
            "....");
  EXPECT_EQ(possible("\xe4\xb8\x80\xe4\xb8\x80"), ".../..");
}

TEST(Linebreak, ToAWidth) {
  int column;
  EXPECT_EQ(breaks("Hello, world", 7, "UTF-8", nullptr, &column), "......./....");
  EXPECT_EQ(column, 5);
  EXPECT_EQ(breaks("Hello, world", 80, "UTF-8", nullptr, &column), "............");
  EXPECT_EQ(column, 12);
  std::string o(6, UC_BREAK_UNDEFINED);
  o[3] = UC_BREAK_MANDATORY;
  EXPECT_EQ(breaks("abcdef", 80, "UTF-8", o.data()), "...!..");
}

TEST(Linebreak, OtherEncodingsMapBackToTheirBytes) {
  std::string latin1 = "caf\xe9 au lait et caf\xe9 noir";
  std::string utf8 = "caf\xc3\xa9 au lait et caf\xc3\xa9 noir";
  int c1, c8;
  std::string p1 = breaks(latin1, 10, "ISO-8859-1", nullptr, &c1);
  std::string p8 = breaks(utf8, 10, "UTF-8", nullptr, &c8);
  EXPECT_EQ(c1, c8);
  // Source byte i is UTF-8 byte i, one further on after each of the two accented letters.
  for (size_t i = 0, j = 0; i < latin1.size(); i++, j++) {
    EXPECT_EQ(p1[i], p8[j]) << i;
    if (static_cast<unsigned char>(latin1[i]) >= 0x80) j++;
  }
  EXPECT_NE(p1.find('/'), std::string::npos);
  // An encoding the converter does not know: no opportunities in non-ASCII text but at newlines.
  EXPECT_EQ(breaks("a\xe9 b\nc d", 2, "X-NO-SUCH-ENCODING", nullptr, &c1), "....!...");
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(breaks("ab cd", 2, "X-NO-SUCH-ENCODING"), ".../.") << "plain ASCII is broken as UTF-8";
  // A byte-order mark converts to nothing: it has no break value of its own to map back.
  EXPECT_EQ(breaks(std::string("\xff\xfe", 2), 10, "UTF-16"), "..");
  EXPECT_EQ(breaks(std::string("\xff\xfe"
                               "a\0 \0b\0",
                               8),
                   1, "UTF-16"),
            "....../.");
}

TEST(Width, Characters) {
  struct row {
    ucs4_t c;
    const char *encoding;
    int width;
  } rows[] = {{0x0000, "UTF-8", 0},  {0x0007, "UTF-8", -1}, {0x0300, "UTF-8", 0},  {0x4E00, "UTF-8", 2},
              {0x00E9, "UTF-8", 1},  {0x00E9, "EUC-JP", 2}, {0x2018, "UTF-8", 1},  {0x2018, "BIG5", 2},
              {0x0041, "BIG5", 1},   {0xAC00, "UTF-8", 2},  {0x303F, "UTF-8", 1},  {0xE0041, "UTF-8", 0},
              {0x1D167, "UTF-8", 0}, {0x20000, "UTF-8", 2}, {0xFF61, "EUC-JP", 1}, {0x20A9, "EUC-KR", 1}};
  for (const row &r : rows) EXPECT_EQ(uc_width(r.c, r.encoding), r.width) << std::hex << r.c << " " << r.encoding;
}

TEST(Width, Strings) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(tarn_mbswidth("abc", 0), 3);
  EXPECT_EQ(tarn_mbswidth("\xe6\x97\xa5\xe6\x9c\xac", 0), 4);
  EXPECT_EQ(tarn_mbswidth("e\xcc\x81", 0), 1);
  EXPECT_EQ(mbsnwidth("ab\xc3", 3, 0), 3) << "an incomplete sequence at the end counts one column";
  EXPECT_EQ(mbsnwidth("ab\xc3", 3, MBSW_REJECT_INVALID), -1);
  EXPECT_EQ(mbsnwidth("a\xff"
                      "b",
                      3, 0),
            3);
  EXPECT_EQ(mbsnwidth("a\tb", 3, 0), 2);
  EXPECT_EQ(mbsnwidth("a\tb", 3, MBSW_REJECT_UNPRINTABLE), -1);
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(tarn_mbswidth("a\xe9z", 0), 3);
}
