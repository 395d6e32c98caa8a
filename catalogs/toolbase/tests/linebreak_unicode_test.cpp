// Break opportunities against the test cases Unicode publishes (LineBreakTest.txt, from Debian's
// unicode-data). The library follows the Unicode 3.1 pair-table rules of its design, so the boundaries where
// those rules and today's part are listed below, by the Unicode rule the data names for the boundary and
// the classes on either side of it; every other boundary must agree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolbase.h"

namespace {

const std::string kTestFile = std::string(TEST_DATA_DIR) +
                              "/unicode-data/usr/share/unicode/auxiliary/LineBreakTest.txt";
const std::string kBreak = "\xc3\xb7", kNoBreak = "\xc3\x97";  // U+00F7 and U+00D7, as the file writes them

// Why the library's rules part from today's at a boundary, by letter:
//   a  LINE TABULATION (U+000B) is a control character (CM) to the library, not a line break;
//   b  characters assigned after Unicode 3.1 (WORD JOINER, emoji, regional indicators) are letters (AL);
//   c  a combining mark after ZERO WIDTH SPACE leaves ZW's pair to decide the next boundary;
//   d  a combining mark after a space makes that space a letter, so the break falls before the space;
//   e  there is no break before the first non-space character of a line;
//   f  the 3.1 pair table decides the pair otherwise (CB as ID, HL as AL, CP as CL, Hangul and emoji as ID,
//      CR and LF as BK, and pairs of numbers, prefixes and postfixes the later rules keep together).
// Each entry: the Unicode rule the file names for the boundary, the boundaries ("before÷after" where
// Unicode breaks and the library does not, "before×after" the other way round) with the classes as the
// file names them, and the letters of the reasons its cases show.
struct Difference {
  const char *rule;
  const char *pairs;
  const char *why;
};

const Difference kDifferences[] = {
    {"4.0",
     "BK÷AI_AL BK÷AL BK÷B2 BK÷BA BK÷BB BK÷BK BK÷CB BK÷CJ_NS BK÷CL BK÷CP_CP30 BK÷CR BK÷EB BK÷EX BK÷GL BK÷H2 BK÷H3 BK÷HL "
     "BK÷HY BK÷ID BK÷IN BK÷IS BK÷JL BK÷JT BK÷JV BK÷LF BK÷NL BK÷NS BK÷NU BK÷OP BK÷OP_OP30 BK÷PO BK÷PR BK÷QU BK÷SA_AL "
     "BK÷SY BK÷ZW BK÷ZWJ_O_ZWJ_CM",
     "a"},
    {"4.0", "BK÷EM BK÷RI BK÷WJ BK÷XX_AL", "ab"},
    {"4.0", "BK÷CM1_CM BK÷SP", "abd"},
    {"5.01", "CR×LF", "f"},
    {"7.01", "CM1_CM×SP", "acd"},
    {"7.01",
     "B2×SP BA×SP CB×SP CJ_NS×SP CL×SP CP_CP30×SP EB×SP EX×SP H2×SP H3×SP HY×SP ID×SP IN×SP IS×SP JL×SP JT×SP JV×SP "
     "NS×SP PO×SP SY×SP ZW×SP",
     "ad"},
    {"8.0", "ZW÷CM1_CM", "abcd"},
    {"8.0", "ZW÷ZWJ_O_ZWJ_CM", "c"},
    {"8.0", "SP÷CM1_CM SP÷ZWJ_O_ZWJ_CM", "d"},
    {"11.01",
     "B2×WJ BA×WJ CB×WJ CJ_NS×WJ CL×WJ CP_CP30×WJ EB×WJ EX×WJ H2×WJ H3×WJ HY×WJ ID×WJ IN×WJ IS×WJ JL×WJ JT×WJ JV×WJ "
     "NS×WJ PO×WJ SY×WJ",
     "b"},
    {"11.01", "CM1_CM×WJ", "bc"},
    {"11.01", "SP×WJ", "bcd"},
    {"11.02",
     "CM1_CM×B2 CM1_CM×BB CM1_CM×CB CM1_CM×EB CM1_CM×H2 CM1_CM×H3 CM1_CM×ID CM1_CM×JL CM1_CM×JT CM1_CM×JV CM1_CM×OP "
     "CM1_CM×OP_OP30 CM1_CM×PO CM1_CM×PR WJ×B2 WJ×BB WJ×CB WJ×EB WJ×H2 WJ×H3 WJ×ID WJ×JL WJ×JT WJ×JV WJ×OP WJ×OP_OP30 "
     "WJ×PO WJ×PR",
     "b"},
    {"12.2", "CM1_CM×GL", "c"},
    {"13.01", "CM1_CM×EX SP×EX", "c"},
    {"13.02", "SP×CL SP×CP_CP30 SP×IS SP×SY", "c"},
    {"13.03", "CM1_CM×CL CM1_CM×CP_CP30 CM1_CM×IS CM1_CM×SY", "c"},
    {"18.0", "SP÷EM SP÷RI SP÷XX_AL", "ab"},
    {"18.0", "SP÷CM1_CM SP÷ZWJ_O_ZWJ_CM", "abcd"},
    {"18.0",
     "SP÷AI_AL SP÷AL SP÷B2 SP÷BA SP÷BB SP÷CB SP÷CJ_NS SP÷EB SP÷GL SP÷H2 SP÷H3 SP÷HL SP÷HY SP÷ID SP÷IN SP÷JL SP÷JT "
     "SP÷JV SP÷NS SP÷NU SP÷OP SP÷OP_OP30 SP÷PO SP÷PR SP÷QU SP÷SA_AL",
     "aef"},
    {"19.01", "CM1_CM×QU", "c"},
    {"20.01", "CM1_CM÷CB", "af"},
    {"20.01", "BB÷CB PR÷CB", "f"},
    {"20.02", "CB÷BA CB÷CJ_NS CB÷HY CB÷IN CB÷NS CB÷PO CM1_CM÷BA CM1_CM÷CJ_NS CM1_CM÷HY CM1_CM÷IN CM1_CM÷NS CM1_CM÷PO",
     "f"},
    {"21.01", "CM1_CM×BA", "c"},
    {"21.1", "HY×HL", "f"},
    {"21.02", "CM1_CM×HY", "c"},
    {"21.2", "CM1_CM×HL SY×HL", "f"},
    {"21.03", "CM1_CM×CJ_NS CM1_CM×NS", "c"},
    {"22.0", "CM1_CM×IN", "cf"},
    {"22.0", "B2×IN BA×IN CJ_NS×IN CL×IN CP_CP30×IN EX×IN HY×IN IS×IN NS×IN PO×IN PR×IN SY×IN", "f"},
    {"23.02", "CM1_CM×NU", "c"},
    {"23.13", "CM1_CM×PO EM×PO", "b"},
    {"24.02", "CM1_CM×XX_AL PO×XX_AL", "b"},
    {"24.02", "CM1_CM×AI_AL CM1_CM×AL CM1_CM×HL CM1_CM×SA_AL PO×AI_AL PO×AL PO×HL PO×SA_AL", "f"},
    {"24.03", "XX_AL×PO XX_AL×PR", "b"},
    {"24.03", "CM1_CM×PO CM1_CM×PR", "bcdf"},
    {"24.03", "AI_AL×PO AI_AL×PR AL×PO AL×PR HL×PO HL×PR SA_AL×PO SA_AL×PR", "f"},
    {"25.01", "CM1_CM×NU PO×NU", "f"},
    {"25.02", "CM1_CM×NU HY×NU", "f"},
    {"25.05", "CL×PR CM1_CM×PR CP_CP30×PR NU×PR", "f"},
    {"26.01", "CM1_CM×H2 CM1_CM×H3 CM1_CM×JL CM1_CM×JV JL×H2 JL×H3 JL×JL JL×JV", "f"},
    {"26.02", "CM1_CM×JT CM1_CM×JV H2×JT H2×JV JV×JT JV×JV", "f"},
    {"26.03", "CM1_CM×JT H3×JT JT×JT", "f"},
    {"28.0", "CM1_CM×XX_AL", "bc"},
    {"28.0", "CM1_CM×AI_AL CM1_CM×AL CM1_CM×HL CM1_CM×SA_AL", "c"},
    {"29.0", "CM1_CM×XX_AL IS×XX_AL", "b"},
    {"29.0", "CM1_CM×AI_AL CM1_CM×AL CM1_CM×HL CM1_CM×SA_AL IS×AI_AL IS×AL IS×HL IS×SA_AL", "f"},
    {"30.01", "XX_AL×OP_OP30", "b"},
    {"30.01", "CM1_CM×OP_OP30", "bcdf"},
    {"30.01", "AL×OP_OP30", "df"},
    {"30.01", "AI_AL×OP_OP30 HL×OP_OP30 NU×OP_OP30 SA_AL×OP_OP30", "f"},
    {"30.02", "CM1_CM×XX_AL CP_CP30×XX_AL", "b"},
    {"30.02",
     "CM1_CM×AI_AL CM1_CM×AL CM1_CM×HL CM1_CM×NU CM1_CM×SA_AL CP_CP30×AI_AL CP_CP30×AL CP_CP30×HL CP_CP30×NU "
     "CP_CP30×SA_AL",
     "f"},
    {"30.13", "RI÷RI", "b"},
    {"30.21", "CM1_CM×EM EB×EM", "b"},
    {"999.0", "CM1_CM÷EM CM1_CM÷RI", "abd"},
    {"999.0", "CM1_CM÷B2 CM1_CM÷BB CM1_CM÷EB CM1_CM÷H2 CM1_CM÷H3 CM1_CM÷ID CM1_CM÷JL CM1_CM÷JT CM1_CM÷JV CM1_CM÷OP",
     "af"},
    {"999.0",
     "AI_AL÷EM AI_AL÷RI AL÷EM AL÷RI CM1_CM÷AI_AL CM1_CM÷AL CM1_CM÷HL CM1_CM÷SA_AL CM1_CM÷XX_AL EM÷AI_AL EM÷AL EM÷EM "
     "EM÷HL EM÷NU EM÷RI EM÷SA_AL EM÷XX_AL HL÷EM HL÷RI NU÷EM NU÷RI PR÷RI RI÷AI_AL RI÷AL RI÷EM RI÷HL RI÷NU RI÷SA_AL "
     "RI÷XX_AL SA_AL÷EM SA_AL÷RI XX_AL÷EM XX_AL÷RI",
     "b"},
    {"999.0", "CM1_CM÷NU", "bf"},
    {"999.0", "BA÷GL CL÷PO CM1_CM÷GL CM1_CM÷OP_OP30 CM1_CM÷PO CP_CP30÷PO HY÷GL IS÷NU PR÷OP PR÷OP_OP30 SY÷NU", "f"},
};

// Every listed boundary, as "rule before÷after".
std::set<std::string> expected_differences() {
  std::set<std::string> keys;
  for (const Difference &d : kDifferences) {
    std::istringstream pairs(d.pairs);
    std::string pair;
    while (pairs >> pair) keys.insert(std::string(d.rule) + " " + pair);
  }
  return keys;
}

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
  }
  if (c >= 0x800) s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  if (c >= 0x80) s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// One line of the file: the code points, whether Unicode breaks before each (index 0 is the start of the
// text), and the comment's rule for each boundary and class of each character.
struct TestLine {
  std::vector<uint32_t> code_points;
  std::vector<bool> breaks;
  std::vector<std::string> rules, classes;
};

TestLine parse(const std::string &line) {
  TestLine t;
  const size_t hash = line.find('#');
  std::istringstream data(line.substr(0, hash));
  std::string token;
  while (data >> token) {
    if (token == kBreak || token == kNoBreak) t.breaks.push_back(token == kBreak);
    else t.code_points.push_back(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
  }
  // The comment: "× [0.3] NAME (CLASS) × [28.0] NAME (CLASS) ÷ [0.3]".
  const std::string comment = line.substr(hash + 1);
  static const std::regex boundary("(?:\xc3\x97|\xc3\xb7) \\[([0-9.]+)\\]");
  size_t previous_end = std::string::npos;
  for (std::sregex_iterator it(comment.begin(), comment.end(), boundary), end; it != end; ++it) {
    if (previous_end != std::string::npos) {
      const std::string name = comment.substr(previous_end, static_cast<size_t>(it->position()) - previous_end);
      const size_t open = name.rfind('('), close = name.rfind(')');
      t.classes.push_back(name.substr(open + 1, close - open - 1));
    }
    t.rules.push_back((*it)[1]);
    previous_end = static_cast<size_t>(it->position() + it->length());
  }
  return t;
}

TEST(LinebreakUnicode, AgreesWithTheUnicodeTestCasesButForTheListedRules) {
  std::ifstream in(kTestFile);
  if (!in) GTEST_SKIP() << kTestFile << " is missing (scripts/fetch-test-data unpacks it)";
  const std::set<std::string> listed = expected_differences();
  std::set<std::string> seen;
  size_t cases = 0, agreeing = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const TestLine t = parse(line);
    ASSERT_EQ(t.breaks.size(), t.code_points.size() + 1) << "line " << number;
    ASSERT_EQ(t.rules.size(), t.breaks.size()) << "line " << number;
    ASSERT_EQ(t.classes.size(), t.code_points.size()) << "line " << number;
    std::string text;
    std::vector<size_t> offsets;
    for (uint32_t c : t.code_points) {
      offsets.push_back(text.size());
      text += utf8(c);
    }
    std::string p(text.size(), '\0');
    u8_possible_linebreaks(reinterpret_cast<const uint8_t *>(text.data()), text.size(), "UTF-8", p.data());
    ++cases;
    bool agrees = true;
    // The library marks a line break character itself mandatory: the break comes after it.
    for (size_t j = 1; j < t.code_points.size(); ++j) {
      const bool breaks = p[offsets[j]] == UC_BREAK_POSSIBLE || p[offsets[j - 1]] == UC_BREAK_MANDATORY;
      if (breaks == t.breaks[j]) continue;
      agrees = false;
      const std::string key = t.rules[j] + " " + t.classes[j - 1] + (t.breaks[j] ? kBreak : kNoBreak) + t.classes[j];
      seen.insert(key);
      EXPECT_TRUE(listed.count(key)) << "line " << number << ", before code point " << j << " (rule " << key
                                     << "): " << line;
    }
    if (agrees) ++agreeing;
  }
  EXPECT_GT(cases, 7000u);
  // Most cases hold none of the listed pairs; a listed pair that no case shows any more is stale.
  EXPECT_GT(agreeing * 4, cases * 3) << agreeing << " of " << cases;
  for (const std::string &key : listed) EXPECT_TRUE(seen.count(key)) << "listed but never seen: " << key;
}

}  // namespace
