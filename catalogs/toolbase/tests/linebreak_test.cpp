// Line breaking and display width: the cases of the pair table, widths per encoding, breaking to a
// width in UTF-8 and in a converted encoding, and the fast paths against a plain character walk.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "linebreak_table.h"
#include "toolbase.h"

namespace {

// The break values as a string: '.' prohibited, '/' possible, '!' mandatory.
std::string breaks(const std::string &text, int width, const char *encoding = "UTF-8", const char *o = nullptr,
                   int *column = nullptr) {
  // Filled with '?' so that a byte for which the library writes no value shows up in the
  // comparison. An unknown break value becomes '?' as well.
  std::string p(text.size(), '?');
  // The text starts at column 0 and no columns are reserved after it. One value is written per
  // byte of the input.
  int c = mbs_width_linebreaks(text.data(), text.size(), width, 0, 0, o, encoding, p.data());
  if (column != nullptr) *column = c;
  for (char &v : p)
    v = v == UC_BREAK_PROHIBITED ? '.' : v == UC_BREAK_POSSIBLE ? '/' : v == UC_BREAK_MANDATORY ? '!' : '?';
  return p;
}

// The opportunities before any width is applied. A value belongs to the first byte of a character
// and says whether a break may come before it; the later bytes of the character read '.'.
std::string possible(const std::string &text, const char *encoding = "UTF-8") {
  std::string p(text.size(), '?');
  u8_possible_linebreaks(reinterpret_cast<const uint8_t *>(text.data()), text.size(), encoding, p.data());
  for (char &v : p) v = v == UC_BREAK_PROHIBITED ? '.' : v == UC_BREAK_POSSIBLE ? '/' : '!';
  return p;
}

}  // namespace

TEST(Linebreak, Opportunities) {
  // The '/' stands at index 7, the 'w': the space stays at the end of the first line.
  EXPECT_EQ(possible("Hello, world"), "......./....");
  EXPECT_EQ(possible("a b"), "../");
  // A combining mark after a space makes the space a letter: no opportunity before it or after the mark.
  EXPECT_EQ(possible("a \xcc\x81"
                     "b"),
            ".....");
  EXPECT_EQ(possible("(a) x"), "..../");
  // The '!' stands on the newline itself, and the letter after it gets no value of its own.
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
  // Two ideographs may be parted without a space. Each takes three bytes, so the opportunity is at
  // index 3.
  EXPECT_EQ(possible("\xe4\xb8\x80\xe4\xb8\x80"), ".../..");
}

TEST(Linebreak, ToAWidth) {
  int column;
  // "Hello, " fills exactly 7 columns and "world" no longer fits, so the break is taken. The
  // returned column counts the last line only, here the 5 of "world".
  EXPECT_EQ(breaks("Hello, world", 7, "UTF-8", nullptr, &column), "......./....");
  EXPECT_EQ(column, 5);
  EXPECT_EQ(breaks("Hello, world", 80, "UTF-8", nullptr, &column), "............");
  EXPECT_EQ(column, 12);
  // An override replaces the library's decision for one byte. UC_BREAK_UNDEFINED leaves the
  // decision alone, so only index 3 changes.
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
  // Columns are counted in characters and not in bytes, so the two encodings must agree on them.
  EXPECT_EQ(c1, c8);
  // Source byte i is UTF-8 byte i, one further on after each of the two accented letters.
  for (size_t i = 0, j = 0; i < latin1.size(); i++, j++) {
    EXPECT_EQ(p1[i], p8[j]) << i;
    if (static_cast<unsigned char>(latin1[i]) >= 0x80) j++;
  }
  // Without a break in the text the loop above would only compare prohibited values.
  EXPECT_NE(p1.find('/'), std::string::npos);
  // An encoding the converter does not know: no opportunities in non-ASCII text but at newlines.
  EXPECT_EQ(breaks("a\xe9 b\nc d", 2, "X-NO-SUCH-ENCODING", nullptr, &c1), "....!...");
  // Without a conversion no widths can be measured, so the column is reported as 0.
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(breaks("ab cd", 2, "X-NO-SUCH-ENCODING"), ".../.") << "plain ASCII is broken as UTF-8";
  // A byte-order mark converts to nothing: it has no break value of its own to map back.
  EXPECT_EQ(breaks(std::string("\xff\xfe", 2), 10, "UTF-16"), "..");
  // A byte-order mark, "a", a space and "b" in two bytes each. The break falls on index 6, the
  // first byte of "b". The literal is split so that the 'a' is not read as part of the hex escape.
  EXPECT_EQ(breaks(std::string("\xff\xfe"
                               "a\0 \0b\0",
                               8),
                   1, "UTF-16"),
            "....../.");
}

TEST(Width, Characters) {
  // Rows repeat a character under two encodings where the width depends on it: U+00E9 takes 1
  // column under UTF-8 and 2 under EUC-JP. Control characters give -1, while U+0000 and combining
  // marks give 0.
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
  // These functions decode by the LC_CTYPE locale and take no encoding argument, so the multibyte
  // cases below need a UTF-8 one.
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
  // A control character counts no columns by default, which leaves 2 for the letters; with the
  // reject flag it makes the result -1.
  EXPECT_EQ(mbsnwidth("a\tb", 3, 0), 2);
  EXPECT_EQ(mbsnwidth("a\tb", 3, MBSW_REJECT_UNPRINTABLE), -1);
  // Here a byte above 0x7F counts one column. The call also returns the process to the "C" locale
  // for the tests that follow.
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(tarn_mbswidth("a\xe9z", 0), 3);
}

namespace {

// The breaking as first written, one character at a time with no shortcuts: the oracle for the fast paths.

enum ref_class : uint8_t {
  // The order is fixed by two users. ref_class_of casts the numbers of the property table straight
  // to this type, and kRefPairs is indexed by the distance from R_ZW, covering the 19 classes from
  // R_ZW to R_PO. The classes after R_PO must be replaced or handled before a lookup.
  R_BK,
  R_ZW,
  R_IN,
  R_GL,
  R_BA,
  R_BB,
  R_B2,
  R_HY,
  R_NS,
  R_OP,
  R_CL,
  R_QU,
  R_EX,
  R_ID,
  R_NU,
  R_IS,
  R_SY,
  R_AL,
  R_PR,
  R_PO,
  R_CM,
  R_SP,
  R_CB,
  R_SA,
  R_AI,
  R_XX
};

ref_class ref_class_of(ucs4_t uc) {
  if (uc >= 0xF0000) return R_AL;
  // A table in two stages: the first picks a block of 128 characters, the second the place in it.
  // U+4E00 is place 0 of the block chosen by index 156.
  return static_cast<ref_class>(lbrkprop_blocks[lbrkprop_index[uc / 128]][uc % 128]);
}

// RD allows a break with or without spaces between the two characters, RI only with a space
// between them, and RP forbids it even across spaces.
enum ref_action : char { RD, RI, RP };
// The row is the class before the place, the column the class after it. R_AL before R_AL is RI, so
// letters part only at a space; R_ID before R_ID is RD, so ideographs part anywhere. The R_OP row
// is RP throughout: nothing breaks after an opening bracket.
constexpr ref_action kRefPairs[19][19] = {
    {RP, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD},
    {RP, RI, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RI, RI, RI, RI, RI, RI, RI, RI, RP, RI, RP, RI, RI, RP, RP, RI, RI, RI},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RI, RI, RI, RI, RI, RI, RI, RI, RP, RI, RP, RI, RI, RP, RP, RI, RI, RI},
    {RP, RD, RI, RI, RD, RP, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP, RP},
    {RP, RD, RI, RI, RD, RD, RI, RP, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RI},
    {RP, RI, RI, RI, RI, RI, RI, RI, RP, RP, RI, RP, RI, RI, RP, RP, RI, RI, RI},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
    {RP, RI, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RI},
    {RP, RI, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RI, RP, RP, RI, RD, RI},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RI, RP, RP, RD, RD, RD},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RI, RP, RP, RD, RD, RD},
    {RP, RI, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RI, RP, RP, RI, RD, RD},
    {RP, RD, RI, RI, RD, RD, RI, RI, RI, RP, RI, RP, RI, RI, RP, RP, RI, RD, RD},
    {RP, RD, RI, RI, RD, RD, RI, RI, RD, RP, RI, RP, RD, RD, RP, RP, RD, RD, RD},
};

void ref_possible(const uint8_t *s, size_t n, bool cjk, char *p) {
  // Covers what the loop leaves untouched: spaces, combining marks and the later bytes of a
  // character.
  memset(p, UC_BREAK_PROHIBITED, n);
  // Starting as after a line break keeps the first character from getting an opportunity before
  // it.
  ref_class last = R_BK;
  // The last space and the one before it, both since the last character that was not a space. Two
  // are needed because a combining mark can use up the last one.
  char *space = nullptr, *space2 = nullptr;
  for (size_t at = 0; at < n;) {
    ucs4_t uc;
    int count = u8_mbtouc_unsafe(&uc, s + at, n - at);
    ref_class c = ref_class_of(uc);
    char *q = p + at;
    at += static_cast<size_t>(count);
    if (c == R_BK) {
      *q = UC_BREAK_MANDATORY;
      last = R_BK;
      space = space2 = nullptr;
    } else if (c == R_SP) {
      space2 = space;
      space = q;
    } else {
      if (c == R_CM) {
        // A mark directly after a character belongs to it. Leaving last unchanged makes the next
        // character pair with the base character.
        if (space == nullptr) continue;
        // A mark after a space turns that space into a letter, so the decision moves to the
        // space's place. With two spaces before the mark the first one remains, and a break
        // becomes possible at the second.
        c = R_AL;
        q = space;
        space = space2;
      }
      // Classes outside the pair table are replaced by ones inside it; ambiguous characters count
      // as ideographs only in a CJK encoding.
      if (c == R_CB) c = R_ID;
      else if (c == R_SA || c == R_XX) c = R_AL;
      else if (c == R_AI) c = cjk ? R_ID : R_AL;
      // R_BK has no row, so it is tested first; the subtraction would otherwise give -1. After the
      // replacements above, last and c lie between R_ZW and R_PO.
      ref_action a = last == R_BK ? RP : kRefPairs[last - R_ZW][c - R_ZW];
      *q = a == RD || (a == RI && space != nullptr) ? UC_BREAK_POSSIBLE : UC_BREAK_PROHIBITED;
      last = c;
      space = space2 = nullptr;
    }
  }
}

// Fills lines greedily. An opportunity is only remembered in last_break; column is the width up to
// it and piece the width since. It becomes a real break when the piece turns out not to fit. With
// "Hello, world" at width 7, column is 7 and piece 5 at the end; 12 exceeds 7, so the break before
// 'w' is taken and 5 returned.
int ref_width_breaks(const uint8_t *s, size_t n, int width, int start, int at_end, const char *o, const char *encoding,
                     char *p) {
  // EUC-JP is the only CJK encoding the random test below uses, so a name comparison is enough
  // here.
  ref_possible(s, n, strcmp(encoding, "EUC-JP") == 0, p);
  int column = start, piece = 0;
  char *last_break = nullptr;
  for (size_t i = 0; i < n;) {
    ucs4_t uc;
    int count = u8_mbtouc_unsafe(&uc, s + i, n - i);
    // Overrides come before the decisions below and are read only at the first byte of a
    // character. They can also cancel a mandatory break.
    if (o != nullptr && o[i] != UC_BREAK_UNDEFINED) p[i] = o[i];
    // The piece is complete only when the next opportunity or line end is reached, so the check
    // looks back at the previous one. After the break the piece alone makes up the new line.
    if ((p[i] == UC_BREAK_POSSIBLE || p[i] == UC_BREAK_MANDATORY) && last_break != nullptr && column + piece > width) {
      *last_break = UC_BREAK_POSSIBLE;
      column = 0;
    }
    // The line is finished, so the earlier candidate must be forgotten, or later text could still
    // turn it into a break.
    if (p[i] == UC_BREAK_MANDATORY) {
      column = piece = 0;
      last_break = nullptr;
    } else {
      if (p[i] == UC_BREAK_POSSIBLE) {
        last_break = p + i;
        column += piece;
        piece = 0;
      }
      // Clears the tentative value; last_break writes it back if the break is used.
      p[i] = UC_BREAK_PROHIBITED;
      int w = uc_width(uc, encoding);
      // Control characters have a negative width and must not shrink the line.
      if (w >= 0) piece += w;
    }
    i += static_cast<size_t>(count);
  }
  // The last piece has no opportunity after it, so it is checked here, together with the columns
  // to be kept free after the text.
  if (last_break != nullptr && column + piece + at_end > width) {
    *last_break = UC_BREAK_POSSIBLE;
    column = 0;
  }
  return column + piece;
}

}  // namespace

// Random lines, mostly words of ASCII (the fast paths) with now and then any of the classes, breaks, marks,
// invalid bytes and overrides, at random widths and columns.
TEST(Linebreak, FastPathsAgreeWithTheCharacterWalk) {
  static const char *const kPieces[] = {" ",
                                        "  ",
                                        "-",
                                        "/",
                                        ".",
                                        ",",
                                        "(",
                                        ")",
                                        "\"",
                                        "'",
                                        "!",
                                        "?",
                                        "%",
                                        "$",
                                        "0",
                                        "42",
                                        "\t",
                                        "\n",
                                        "\v",
                                        "\r",
                                        "\x01",
                                        "\x7f",
                                        "é",
                                        "東",
                                        "\xcc\x81",
                                        " \xcc\x81",
                                        "\xc2\xa0",
                                        "\xe2\x80\xa8",
                                        "\xe2\x80\x8b",
                                        "　",
                                        "１",
                                        "\xc2\xb7",
                                        "ไทย",
                                        "\xff",
                                        "\xe6\x9d",
                                        "—",
                                        "“",
                                        "}",
                                        "\x00"};
  // A fixed seed and a generator written out here give the same cases on each run. The results
  // come from the high bits, since the low bits of such a generator repeat quickly.
  uint64_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  };
  const size_t kinds = sizeof kPieces / sizeof kPieces[0];
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    bool ascii_only = next(2) == 0;
    for (uint32_t k = next(40); k > 0; --k) {
      if (next(3) != 0) {
        for (uint32_t len = 1 + next(12); len > 0; --len) s += static_cast<char>('a' + next(26));
      } else {
        // ASCII rounds draw from the first 16 pieces only, so a new piece must not be put among
        // those unless it is printable ASCII.
        const char *piece = kPieces[next(ascii_only ? 16 : static_cast<uint32_t>(kinds))];
        // The NUL piece would make an empty string when read as a C string, so it is added as one
        // character.
        s += *piece != '\0' ? std::string(piece) : std::string(1, '\0');
      }
    }
    std::string o;
    if (next(2) == 0) {
      o.assign(s.size(), UC_BREAK_UNDEFINED);
      // Overrides land on any byte, also inside a character, where the reference ignores them; the
      // library must do the same.
      for (char &v : o)
        if (next(8) == 0) v = static_cast<char>(1 + next(3));
    }
    const char *encoding = next(4) == 0 ? "EUC-JP" : "UTF-8";
    // The ranges run past the sensible ones on purpose: width from -2 to 87, start column from -5
    // to 64 and reserved columns from -1 to 4.
    int width = static_cast<int>(next(90)) - 2, start = static_cast<int>(next(70)) - 5,
        at_end = static_cast<int>(next(6)) - 1;
    const auto *u = reinterpret_cast<const uint8_t *>(s.data());
    std::string got(s.size(), '?'), want(s.size(), '?');
    const char *ov = o.empty() ? nullptr : o.data();
    int got_column = u8_width_linebreaks(u, s.size(), width, start, at_end, ov, encoding, got.data());
    int want_column = ref_width_breaks(u, s.size(), width, start, at_end, ov, encoding, want.data());
    ASSERT_EQ(got, want) << round << " " << testing::PrintToString(s) << " width " << width << " start " << start;
    ASSERT_EQ(got_column, want_column) << round;
    // Plain ASCII is its own UTF-8 in ASCII and the ISO 8859 parts.
    if (ascii_only && s.find('\0') == std::string::npos && strcmp(encoding, "UTF-8") == 0)
      for (const char *same : {"ASCII", "ISO-8859-1", "ISO-8859-15"}) {
        std::string other(s.size(), '?');
        EXPECT_EQ(mbs_width_linebreaks(s.data(), s.size(), width, start, at_end, ov, same, other.data()), want_column);
        ASSERT_EQ(other, want) << same;
      }
    // The unlimited opportunities are compared on their own too, in the buffers used above, which
    // both calls fill again completely.
    u8_possible_linebreaks(u, s.size(), encoding, got.data());
    ref_possible(u, s.size(), strcmp(encoding, "EUC-JP") == 0, want.data());
    ASSERT_EQ(got, want) << round << " " << testing::PrintToString(s);
  }
}

// ISO-8859-1 is converted in place; under another name the C library's converter does it. Both agree.
TEST(Linebreak, Latin1WithoutTheConverterAsWithIt) {
  uint64_t state = 777;
  auto next = [&](uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string s;
    for (uint32_t k = next(60); k > 0; --k) {
      uint32_t pick = next(4);
      // Values from 1 to 255, so NUL does not occur while the upper half of the encoding does.
      if (pick == 0) s += static_cast<char>(1 + next(255));
      else if (pick == 1) s += ' ';
      else
        for (uint32_t len = 1 + next(8); len > 0; --len) s += static_cast<char>('a' + next(26));
    }
    std::string o;
    if (next(2) == 0) {
      o.assign(s.size(), UC_BREAK_UNDEFINED);
      for (char &v : o)
        if (next(8) == 0) v = static_cast<char>(1 + next(3));
    }
    const char *ov = o.empty() ? nullptr : o.data();
    int width = static_cast<int>(next(60)), start = static_cast<int>(next(30)), at_end = static_cast<int>(next(3));
    std::string direct(s.size(), '?'), converted(s.size(), '?');
    int c1 = mbs_width_linebreaks(s.data(), s.size(), width, start, at_end, ov, "ISO-8859-1", direct.data());
    int c2 = mbs_width_linebreaks(s.data(), s.size(), width, start, at_end, ov, "LATIN1", converted.data());
    // Values are compared per source byte, so this also checks that the converted path maps its
    // results back to the right places.
    ASSERT_EQ(direct, converted) << round << " " << testing::PrintToString(s);
    ASSERT_EQ(c1, c2) << round;
  }
}
