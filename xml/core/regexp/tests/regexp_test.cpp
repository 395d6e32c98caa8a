// Schema regular expressions: compile errors, matching tables (including the examples of the
// schema datatypes' regular-expression appendix), the mended faults, random patterns checked
// against a naive matcher written here, and the run by position sets against the backtracking run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "error_capture.h"
#include "quorle/regexp.h"
#include "regexp_internal.h"

namespace {

// Changes only the pointer type, so UTF-8 bytes and malformed sequences in the literals below
// reach the library exactly as written.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Compiles, runs, frees: 1 match, 0 no match, negative an error; -100 when the pattern fails.
int match(const char *pattern, const char *text) {
  xmlRegexpPtr re = xmlRegexpCompile(X(pattern));
  // A pattern that fails to compile gets a value of its own, so a case expecting 0 cannot pass
  // because its pattern was refused.
  if (re == nullptr) return -100;
  int ret = xmlRegexpExec(re, X(text));
  xmlRegFreeRegexp(re);
  return ret;
}

// One row of a matching table. Both strings end at their first zero byte, and expected is compared
// with what match() returns, so it could also hold a negative code.
struct MatchCase {
  const char *pattern;
  const char *text;
  int expected;
};

// The whole text has to match, not a part of it: "a*x" refuses "aaa" because the x is missing, and
// "ab{2,4}x" refuses five b's. Characters outside ASCII are written as UTF-8 bytes, such as
// \xCE\xB1 for the Greek alpha.
const MatchCase kAppendixExamples[] = {
    {"Chapter \\d", "Chapter 0", 1},
    {"Chapter \\d", "Chapter 9", 1},
    {"Chapter \\d", "Chapter x", 0},
    {"Chapter\\s\\d", "Chapter\t1", 1},
    {"Chapter\\s\\w", "Chapter a", 1},
    {"Chapter\\s\\w", "Chapter .", 0},
    {"Espa\xC3\xB1ola", "Espa\xC3\xB1ola", 1},
    {"\\p{Lu}", "A", 1},
    {"\\p{Lu}", "a", 0},
    {"\\p{IsGreek}", "\xCE\xB1", 1},
    {"\\P{IsGreek}", "\xCE\xB1", 0},
    {"\\P{IsGreek}", "a", 1},
    {"a*x", "x", 1},
    {"a*x", "aaax", 1},
    {"a*x", "aaa", 0},
    {"a?x", "ax", 1},
    {"a?x", "x", 1},
    {"a?x", "aax", 0},
    {"(a|b)+x", "abbax", 1},
    {"(a|b)+x", "x", 0},
    {"[^0-9]x", "ax", 1},
    {"[^0-9]x", "5x", 0},
    {"\\Dx", "ax", 1},
    {"\\Dx", "5x", 0},
    {".x", "ax", 1},
    {".x", "\nx", 0},
    {".*abc.*", "1x2abc", 1},
    {".*abc.*", "z3456abchooray", 1},
    {".*abc.*", "abd", 0},
    {"ab{2}x", "abbx", 1},
    {"ab{2}x", "abx", 0},
    {"ab{2,4}x", "abbbbx", 1},
    {"ab{2,4}x", "abbbbbx", 0},
    {"ab{2,}x", "abbbbbbbx", 1},
    {"ab{2,}x", "abx", 0},
    {"(ab){2}x", "ababx", 1},
    {"(ab){2}x", "abx", 0},
    {"[a-z-[aeiou]]", "b", 1},
    {"[a-z-[aeiou]]", "e", 0},
};

// These rows fix the less obvious readings. An atom takes one quantifier, so "a{2}{3}" matches the
// literal text "aa{3}". "a{3,2}" compiles but matches neither two nor three a's. "[\\--z]" holds
// the hyphen and z but not m, so an escaped hyphen followed by another one does not open a range.
// Empty bodies with huge counts, such as "(){1000000}", must still accept the empty string.
const MatchCase kPartCases[] = {
    {"", "", 1},
    {"", "a", 0},
    {"a|", "", 1},
    {"a|", "a", 1},
    {"a{0}", "", 1},
    {"a{0}", "a", 0},
    {"a{}", "", 1},
    {"a{,0}", "", 1},
    {"a{3,2}", "aaa", 0},
    {"a{3,2}", "aa", 0},
    {"a{,3}", "", 1},
    {"a{,3}", "aaa", 1},
    {"a{,3}", "aaaa", 0},
    {"a{2,}", "aaaaaaaaaaaaaaaaaaaa", 1},
    {"a{2,3}", "aaa", 1},
    {"a{2,3}", "aaaa", 0},
    {"(ab){2}", "abab", 1},
    {"a{2}{3}", "aa{3}", 1},
    {"{", "{", 1},
    {"a}", "a}", 1},
    {"[a-]", "-", 1},
    {"[a-]", "a", 1},
    {"[-a]", "-", 1},
    {"[a-z-x]", "-", 0},
    {"[a-z-x]", "x", 1},
    {"[\\n]", "\n", 1},
    {"[\\--z]", "-", 1},
    {"[\\--z]", "z", 1},
    {"[\\--z]", "m", 0},
    {"\\p{Cn}", "a", 0},
    {"[^a]", "b", 1},
    {"[^a]", "a", 0},
    {"[^a-c-[b]]", "b", 0},
    {"[^a-c-[b]]", "d", 1},
    {"[^a-c-[b]]", "a", 0},
    {"\\i\\c*", "_a1", 1},
    {"\\i\\c*", "1a", 0},
    {"\\I", "1", 1},
    {"\\C", " ", 1},
    {"\\w", "\xC3\xA9", 1},
    {"\\W", "!", 1},
    {"\\S+", "abc", 1},
    {"\\s", "\r", 1},
    {"\\p{IsBasicLatin}+", "abc", 1},
    {"\\p{IsBasicLatin}", "\xC3\xA9", 0},
    {"[\\P{Lu}]", "a", 1},
    {"[\\P{Lu}]", "A", 0},
    {"\\.\\\\\\?\\*\\+\\(\\)\\{\\}\\-\\[\\]\\^\\|", ".\\?*+(){}-[]^|", 1},
    {"\\t\\n\\r", "\t\n\r", 1},
    {"[a-c]{2}|x", "bc", 1},
    {"((a|b)c)*", "acbcac", 1},
    {"((a|b)c)*", "acb", 0},
    {"(){2}", "", 1},
    {"(){2}", "a", 0},
    {"a(){3}b", "ab", 1},
    {"a(){3}b", "a b", 0},
    {"(){1000000}", "", 1},
    {"a(){1000000}b", "ab", 1},
    {"(()){2,5}", "", 1},
    {"(a?){3}", "", 1},
    {"(a?){3}", "aa", 1},
    {"(a?){3}", "aaaa", 0},
    {"(a*|b){2}c", "c", 1},
    {"((){2}){3}x", "x", 1},
    {"(|){4}", "", 1},
};

TEST(RegexpMatch, AppendixExamples) {
  for (const auto &c : kAppendixExamples) {
    EXPECT_EQ(match(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
  }
}

TEST(RegexpMatch, QuantifiersEscapesAndGroups) {
  for (const auto &c : kPartCases) EXPECT_EQ(match(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
}

TEST(RegexpMatch, CharacterOutsideXmlIsAnError) {
  EXPECT_EQ(match(".", "\x01"), -4);
  // Created after the first call, so it watches the property class alone: the character gives a
  // negative result without any error being reported.
  ErrorCapture capture;
  EXPECT_EQ(match("\\p{IsGreek}", "\x01"), -4);
  EXPECT_TRUE(capture.errors().empty());
}

TEST(RegexpMatch, MissingArguments) {
  EXPECT_EQ(xmlRegexpCompile(nullptr), nullptr);
  EXPECT_EQ(xmlRegexpExec(nullptr, X("a")), -1);
  xmlRegexpPtr re = xmlRegexpCompile(X("a"));
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(xmlRegexpExec(re, nullptr), -1);
  xmlRegFreeRegexp(re);
  // Freeing and printing null have no result to compare; returning at all is what these two calls
  // check.
  xmlRegFreeRegexp(nullptr);
  xmlRegexpPrint(nullptr, nullptr);
}

// A pattern that must be refused, with the texts of all errors it raises, in the order they are
// raised.
struct CompileErrorCase {
  const char *pattern;
  std::vector<std::string> details;
};

// Two entries mean that parsing went on after the first error: in "a{1,x}" the bad bound is
// reported and then the missing end of the quantifier. In "[a-]]" the first bracket closes the
// class, so the second one is left over as extra characters. A count such as 99999999999 does not
// fit a 32-bit int and is refused as improper.
const CompileErrorCase kCompileErrors[] = {
    {"a**", {"xmlFAParseRegExp: extra characters"}},
    {"a)", {"xmlFAParseRegExp: extra characters"}},
    {"*a", {"xmlFAParseRegExp: extra characters"}},
    {"]", {"xmlFAParseRegExp: extra characters"}},
    {"(a", {"xmlFAParseAtom: expecting ')'"}},
    {"[a", {"Expecting ']'", "xmlFAParseCharClass: ']' expected"}},
    {"[a-z-[aeiou]", {"xmlFAParseCharClass: ']' expected"}},
    {"[a-z-[aeiou]b]", {"xmlFAParseCharClass: ']' expected"}},
    {"a{", {"Unterminated quantifier"}},
    {"a{1,x}", {"Improper quantifier", "Unterminated quantifier"}},
    {"\\q", {"Wrong escape sequence, misuse of character '\\'"}},
    {"\\p", {"Expecting '{'"}},
    {"\\p{Lx}", {"Expecting '}'"}},
    {"\\p{Cs}", {"Expecting '}'"}},
    {"\\p{Q}", {"Unknown char property"}},
    {"\\p{Ix}", {"IsXXXX expected"}},
    {"\\p{IsFoo}", {"Unknown block name"}},
    {"\\P{IsNoSuchBlock}", {"Unknown block name"}},
    {"\\p{Is}", {"Unknown block name"}},
    {"[a\\p{IsFoo}]", {"Unknown block name", "xmlFAParseCharClass: ']' expected"}},
    {"[[]", {"Expecting a char range", "xmlFAParseCharClass: ']' expected"}},
    {"[a-]]", {"xmlFAParseRegExp: extra characters"}},
    {"[a-[]", {"Expecting the end of a char range", "xmlFAParseCharClass: ']' expected"}},
    {"[abc-[b]]", {"Expecting the end of a char range", "xmlFAParseCharClass: ']' expected"}},
    {"[a-\\q]", {"Invalid escape value", "xmlFAParseCharClass: ']' expected"}},
    {"[z-a]", {"End of range is before start of range"}},
    {"[a-\\n]", {"End of range is before start of range"}},
    {"a\xFF", {"xmlFAParseRegExp: extra characters"}},
    {"a{99999999999}", {"Improper quantifier"}},
    {"a{1,99999999999}", {"Improper quantifier"}},
};

TEST(RegexpCompile, EveryErrorText) {
  for (const auto &c : kCompileErrors) {
    ErrorCapture capture;
    EXPECT_EQ(xmlRegexpCompile(X(c.pattern)), nullptr) << c.pattern;
    // Compares the whole list, so an additional, missing or reordered error fails the case too.
    EXPECT_EQ(capture.details(), c.details) << c.pattern;
    // All errors share one shape: str1 carries the detail, str2 the pattern, and the message is
    // built from str1.
    for (const auto &e : capture.errors()) {
      EXPECT_EQ(e.domain, XML_FROM_REGEXP);
      EXPECT_EQ(e.code, 1450);
      EXPECT_EQ(e.level, XML_ERR_FATAL);
      EXPECT_EQ(e.str2, c.pattern);
      EXPECT_EQ(e.message, "failed to compile: " + e.str1 + "\n");
    }
  }
}

TEST(RegexpCompile, ErrorOffsetIsTheCursor) {
  ErrorCapture capture;
  EXPECT_EQ(xmlRegexpCompile(X("ab)")), nullptr);
  // Stops the test here when the count is wrong, since the next line indexes the first error.
  ASSERT_EQ(capture.errors().size(), 1u);
  // The characters a and b take offsets 0 and 1, so the unmatched parenthesis is at 2.
  EXPECT_EQ(capture.errors()[0].int1, 2);
}

// Fault: an empty first alternative accepts the empty string.
TEST(RegexpFaults, EmptyFirstAlternative) {
  EXPECT_EQ(match("|a", ""), 1);
  EXPECT_EQ(match("|a", "a"), 1);
  // Each alternative takes at most one character and nothing repeats them, so two a's cannot
  // match.
  EXPECT_EQ(match("|a", "aa"), 0);
  EXPECT_EQ(match("(|a)b", "b"), 1);
  EXPECT_EQ(match("(|a)b", "aab"), 0);
  EXPECT_EQ(match("(a|)b", "b"), 1);
}

// Fault: a malformed UTF-8 sequence inside a group is an error, not an endless loop.
TEST(RegexpFaults, MalformedUtf8InGroup) {
  // The four patterns cover a byte that UTF-8 does not use, a continuation byte without a lead, a
  // two-byte lead followed by the bracket, and a three-byte sequence lacking its last byte.
  for (const char *pattern : {"[\xFF]", "[a\x80]", "[a-\xC3]", "[\xE2\x82]"}) {
    ErrorCapture capture;
    EXPECT_EQ(xmlRegexpCompile(X(pattern)), nullptr);
    // Any error text will do here; what counts is that compilation ends and reports something.
    ASSERT_FALSE(capture.errors().empty());
  }
}

// Fault: nesting has a bound with a clean error.
TEST(RegexpFaults, NestingDepthIsBounded) {
  // The parentheses balance, so depth is the one reason to refuse this pattern.
  std::string deep(100000, '(');
  deep += "a";
  deep += std::string(100000, ')');
  ErrorCapture capture;
  EXPECT_EQ(xmlRegexpCompile(X(deep.c_str())), nullptr);
  ASSERT_FALSE(capture.errors().empty());
  EXPECT_EQ(capture.errors()[0].str1, "Parentheses nested too deeply");

  // Subtracted classes nest by a different route than parentheses, so they need a check of their
  // own. The brackets are left open and the pattern is invalid at any depth; the point is that the
  // compiler comes back with an error.
  std::string groups = "[";
  for (int i = 0; i < 100000; i++) groups += "a-[";
  groups += "a";
  // Without this the errors left by the parentheses above would satisfy the check below.
  capture.clear();
  EXPECT_EQ(xmlRegexpCompile(X(groups.c_str())), nullptr);
  EXPECT_FALSE(capture.errors().empty());

  // The bound must leave room for ordinary nesting: 200 levels still compile and match.
  std::string fine(200, '(');
  fine += "a";
  fine += std::string(200, ')');
  EXPECT_EQ(match(fine.c_str(), "a"), 1);
}

// Fault: epsilon elimination may square the transitions; past a bound the pattern is refused.
TEST(RegexpFaults, TransitionGrowthIsBounded) {
  std::string optional;
  // Each a can be skipped, so every position reaches all later ones: about 2000 * 2000 / 2, or two
  // million, transitions once the empty steps are gone.
  for (int i = 0; i < 2000; i++) optional += "a?";
  ErrorCapture capture;
  EXPECT_EQ(xmlRegexpCompile(X(optional.c_str())), nullptr);
  ASSERT_EQ(capture.errors().size(), 1u);  // once, not at every transition refused after it
  EXPECT_EQ(capture.errors()[0].str1, "Expression too complex: too many transitions");
  // Ten optional atoms grow in the same way but stay far below the bound, so this pattern must
  // still work.
  EXPECT_EQ(match("a?a?a?a?a?a?a?a?a?a?b", "aaab"), 1);
}

// Pathological patterns finish: the backtracking is bounded by the save limit, not by time.
TEST(RegexpFaults, PathologicalPatternsFinish) {
  // With 40 a's and no b, trying both branches at every character would mean 2^40 paths, so a run
  // that does not prune them would not end in reasonable time.
  std::string as(40, 'a');
  EXPECT_EQ(match("(a|a)*b", as.c_str()), 0);
  EXPECT_EQ(match("(a|a)*b", (as + "b").c_str()), 1);
  int ret = match("(a*)*b", as.c_str());
  // Either answer is accepted: 0 when the search is exhausted, -1 when it gives up first. A match
  // would be wrong, as the text has no b.
  EXPECT_TRUE(ret == 0 || ret == -1) << ret;
  EXPECT_EQ(match("(a*)*b", (as + "b").c_str()), 1);
  // The repeated body can match nothing, so the outer loop must not go round without consuming a
  // character.
  EXPECT_EQ(match("(a{0,2})*b", "b"), 1);
  EXPECT_EQ(match("(a{0,2})*b", "c"), 0);
}

// Atoms that may share a character must be seen to conflict, or the matcher keeps no way back.
TEST(RegexpDeterminism, NegatedClassesAndSkippableAtomsConflict) {
  // In each row the matcher may start on a branch that fails later. For "xb", x fits both \P{Lu}
  // and \p{Ll}, but the first branch then wants an a, so the matcher must have kept the way back
  // to the second. For "bd", the optional b is taken and then no c follows.
  const MatchCase cases[] = {
      {"\\P{Lu}a|\\p{Ll}b", "xb", 1}, {"[1]x|\\P{L}y", "1y", 1}, {"[^a]x|\\d*y", "1y", 1},
      {"(b{0,1}c|b)d", "bd", 1},      {"(b|b{0,1}c)d", "cd", 1}, {"a{0,2}b|a", "a", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(match(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
  // The letter a is itself not upper case, so both branches can take it and the expression is not
  // deterministic.
  xmlRegexpPtr re = xmlRegexpCompile(X("a|\\P{Lu}"));
  EXPECT_EQ(xmlRegexpIsDeterminist(re), 0);
  xmlRegFreeRegexp(re);
  // No character is both an upper-case and a lower-case letter, so the first character settles the
  // branch.
  re = xmlRegexpCompile(X("\\p{Lu}|\\p{Ll}"));
  EXPECT_EQ(xmlRegexpIsDeterminist(re), 1);
  xmlRegFreeRegexp(re);
}

TEST(RegexpDeterminism, CachedAnswer) {
  xmlRegexpPtr det = xmlRegexpCompile(X("ab|cd"));
  // Both branches begin with a, while those of "ab|cd" differ in their first character.
  xmlRegexpPtr nondet = xmlRegexpCompile(X("ab|ac"));
  ASSERT_NE(det, nullptr);
  ASSERT_NE(nondet, nullptr);
  EXPECT_EQ(xmlRegexpIsDeterminist(det), 1);
  EXPECT_EQ(xmlRegexpIsDeterminist(nondet), 0);
  // Asked a second time on purpose: the repeated call must give the same answer as the one that
  // worked it out.
  EXPECT_EQ(xmlRegexpIsDeterminist(nondet), 0);
  EXPECT_EQ(xmlRegexpIsDeterminist(nullptr), -1);
  xmlRegFreeRegexp(det);
  xmlRegFreeRegexp(nondet);
}

TEST(RegexpPrint, DumpShape) {
  xmlRegexpPtr re = xmlRegexpCompile(X("a|b"));
  ASSERT_NE(re, nullptr);
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  xmlRegexpPrint(out, re);
  // The stream has to be closed before text and size are read, because open_memstream guarantees
  // them only after a flush or close. The buffer then belongs to the caller, who frees it.
  fclose(out);
  std::string dump(text, size);
  free(text);
  // Searching backwards from position 0 can find the text at the very start only, so this is a
  // prefix test. The state and counter parts are looked for anywhere in the dump, without fixing
  // the number of states.
  EXPECT_EQ(dump.rfind(" regexp: 'a|b' \n2 atoms:\n 00  atom: charval once char a\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("states:\n"), std::string::npos);
  EXPECT_NE(dump.find(" state: START "), std::string::npos);
  EXPECT_NE(dump.find("0 counters:\n"), std::string::npos);
  xmlRegFreeRegexp(re);

  out = open_memstream(&text, &size);
  xmlRegexpPrint(out, nullptr);
  fclose(out);
  EXPECT_EQ(std::string(text, size), " regexp: NULL\n");
  free(text);
}

// The number the dump gives before `what`, as in "3 states:".
int dumpedCount(const char *pattern, const std::string &what) {
  xmlRegexpPtr re = xmlRegexpCompile(X(pattern));
  // A failed compilation and a heading that is not in the dump both give -1, so a caller comparing
  // two counts should first make sure that one is positive.
  if (re == nullptr) return -1;
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  xmlRegexpPrint(out, re);
  fclose(out);
  xmlRegFreeRegexp(re);
  std::string dump(text, size);
  free(text);
  // The heading is found by the space before it, and the number is read from the start of that
  // line. For "\n2 atoms:\n" the search stops at the space after 2, start is the newline before
  // it, and atoi reads 2 and halts at the space.
  size_t at = dump.find(" " + what + ":\n");
  if (at == std::string::npos) return -1;
  size_t start = dump.rfind('\n', at);
  return std::atoi(dump.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// A counted group is one body and one counter, whatever the count: nothing is copied per count.
TEST(RegexpFaults, CountedGroupsAreNotExpanded) {
  // The bodies are an empty one, one that may be empty, and one that has to consume characters.
  for (const char *body : {"()", "(x?)", "(xy)"}) {
    const std::string small = std::string("a") + body + "{2}b";
    const std::string large = std::string("a") + body + "{1000000}b";
    const int states = dumpedCount(small.c_str(), "states");
    // Rules out -1, which would otherwise let two failed dumps compare as equal below.
    ASSERT_GT(states, 0) << small;
    EXPECT_EQ(dumpedCount(large.c_str(), "states"), states) << large;
    EXPECT_EQ(dumpedCount(large.c_str(), "atoms"), dumpedCount(small.c_str(), "atoms")) << large;
  }
}

// A naive matcher over patterns of a small alphabet: the set of end positions a node can
// reach from each start position.
struct Node {
  // The kind decides which fields count: c for kChar, chars and negated for kSet, children for the
  // last three, and min and max for kRepeat.
  enum Kind { kChar, kAny, kSet, kSeq, kAlt, kRepeat } kind = kChar;
  char c = 0;
  std::set<char> chars;
  bool negated = false;
  // Parts in order for kSeq, branches for kAlt, and a single body for kRepeat, which reads
  // children[0] and so must have one.
  std::vector<Node> children;
  int min = 1;
  int max = 1;  // -1 unbounded
};

using Positions = std::set<size_t>;

// Returns every position reachable after n from the positions in from. Sets replace backtracking:
// no path is followed singly, and a pattern matches the whole text when the result for {0}
// contains s.size(). An empty set stays empty through all kinds.
Positions run(const Node &n, const std::string &s, const Positions &from) {
  Positions out;
  switch (n.kind) {
    case Node::kChar:
    case Node::kAny:
    case Node::kSet:
      for (size_t p : from) {
        // The position just past the last character is a valid place to be, but no character can
        // be taken there.
        if (p >= s.size()) continue;
        char ch = s[p];
        // For a set, membership must differ from negated: with [^a] and b, count is 0, false
        // differs from true, and b is accepted.
        bool ok = n.kind == Node::kAny || (n.kind == Node::kChar && ch == n.c) ||
                  (n.kind == Node::kSet && (n.chars.count(ch) != 0) != n.negated);
        if (ok) out.insert(p + 1);
      }
      return out;
    // Each part starts where the previous one could end. Without parts the positions come back
    // unchanged, which is how an empty branch matches the empty string.
    case Node::kSeq: {
      Positions cur = from;
      for (const auto &child : n.children) cur = run(child, s, cur);
      return cur;
    }
    case Node::kAlt:
      for (const auto &child : n.children) {
        Positions r = run(child, s, from);
        out.insert(r.begin(), r.end());
      }
      return out;
    case Node::kRepeat: {
      Positions cur = from;
      // The required rounds come first, and their intermediate positions are dropped because
      // stopping earlier is not allowed.
      for (int i = 0; i < n.min; i++) cur = run(n.children[0], s, cur);
      out = cur;
      if (n.max < 0) {
        // The body distributes over unions, so the closure is reached by growing one set.
        for (;;) {
          // For a* on "aa" from {0}, out grows to {0,1}, then {0,1,2}, and then stays the same. It
          // can hold at most s.size() + 1 positions, so the loop ends even when the body matches
          // nothing.
          Positions next = run(n.children[0], s, out);
          size_t before = out.size();
          out.insert(next.begin(), next.end());
          if (out.size() == before) break;
        }
        return out;
      }
      // Every optional round adds its ends to out, since the repeat may stop after any of them.
      // With {0,2} around a on "aaa", out goes from {0} to {0,1} to {0,1,2}.
      for (int i = n.min; i < n.max; i++) {
        cur = run(n.children[0], s, cur);
        out.insert(cur.begin(), cur.end());
      }
      return out;
    }
  }
  return out;
}

// Writes a pattern as text and builds its tree in the same pass, so that the compiled text can be
// checked against run() on the tree. Any change to one must be made to the other, or the
// comparison loses its meaning.
class RandomPattern {
 public:
  explicit RandomPattern(unsigned seed) : rng_(seed) {}

  // Appends to text and returns a kAlt node even for a single branch. The depth limits how many
  // groups may still be nested inside.
  Node make(int depth, std::string *text) {
    Node alt;
    alt.kind = Node::kAlt;
    int branches = pick(4) == 0 ? 2 : 1;
    for (int b = 0; b < branches; b++) {
      if (b > 0) *text += "|";
      Node seq;
      seq.kind = Node::kSeq;
      int pieces = static_cast<int>(pick(3));
      // A lone branch gets at least one piece, so neither an empty pattern nor "()" arises. With
      // two branches either may stay empty, which yields forms such as "|a" and "a|".
      if (b == 0 && branches == 1 && pieces == 0) pieces = 1;
      for (int i = 0; i < pieces; i++) seq.children.push_back(piece(depth, text));
      alt.children.push_back(seq);
    }
    return alt;
  }

 private:
  // Gives 0 to n - 1, so n must not be 0, for which the upper bound would wrap round. The standard
  // does not fix how the distribution uses the engine, so a seed may give other patterns with
  // another standard library.
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

  Node piece(int depth, std::string *text) {
    Node atom;
    // At depth 0 the group case cannot be drawn, which ends the recursion: make(2) nests groups
    // two deep at most.
    switch (depth > 0 ? pick(6) : pick(5)) {
      case 0:
      case 1:
        atom.kind = Node::kChar;
        atom.c = pick(2) ? 'a' : 'b';
        *text += atom.c;
        break;
      case 2:
        atom.kind = Node::kAny;
        *text += ".";
        break;
      case 3:
        atom.kind = Node::kSet;
        atom.chars = {'a', 'b'};
        *text += "[ab]";
        break;
      case 4:
        atom.kind = Node::kSet;
        atom.chars = {'a'};
        atom.negated = true;
        *text += "[^a]";
        break;
      default: {
        *text += "(";
        // The parentheses written around the call keep the branches together, so a quantifier that
        // follows applies to the whole group, as it does in the tree.
        atom = make(depth - 1, text);
        *text += ")";
        break;
      }
    }
    // Text and bounds of each quantifier side by side; -1 stands for no upper bound, as in Node.
    // The empty one is listed twice, so two atoms in ten on average go unquantified.
    static const struct {
      const char *text;
      int min;
      int max;
    } kQuants[] = {{"", 1, 1},    {"", 1, 1},      {"*", 0, -1},    {"+", 1, -1},    {"?", 0, 1},
                   {"{2}", 2, 2}, {"{0,2}", 0, 2}, {"{1,3}", 1, 3}, {"{2,}", 2, -1}, {"{0,1}", 0, 1}};
    const auto &q = kQuants[pick(sizeof(kQuants) / sizeof(kQuants[0]))];
    *text += q.text;
    // Exactly once needs no repeat node; the atom stands for itself.
    if (q.min == 1 && q.max == 1) return atom;
    Node repeat;
    repeat.kind = Node::kRepeat;
    repeat.min = q.min;
    repeat.max = q.max;
    repeat.children.push_back(atom);
    return repeat;
  }

  std::mt19937 rng_;
};

TEST(RegexpRandom, AgreesWithNaiveMatcher) {
  // Becomes all strings of a and b up to five characters: 1 + 2 + 4 + 8 + 16 + 32 = 63 inputs.
  std::vector<std::string> inputs = {""};
  for (size_t len = 1; len <= 5; len++) {
    // Taken before the inner loop, which appends to the same vector and would otherwise run over
    // its own additions.
    size_t count = inputs.size();
    for (size_t i = 0; i < count; i++) {
      // Extends the strings of the previous length alone; extending shorter ones again would
      // produce duplicates.
      if (inputs[i].size() == len - 1) {
        inputs.push_back(inputs[i] + "a");
        inputs.push_back(inputs[i] + "b");
      }
    }
  }
  for (unsigned seed = 1; seed <= 400; seed++) {
    RandomPattern gen(seed);
    std::string text;
    Node tree = gen.make(2, &text);
    xmlRegexpPtr re = xmlRegexpCompile(X(text.c_str()));
    ASSERT_NE(re, nullptr) << text;
    for (const auto &input : inputs) {
      Positions ends = run(tree, input, Positions{0});
      // Reaching the end of the input is the match; shorter ends are prefixes and do not count.
      int expected = ends.count(input.size()) ? 1 : 0;
      ASSERT_EQ(xmlRegexpExec(re, X(input.c_str())), expected) << "pattern " << text << " input '" << input << "'";
    }
    xmlRegFreeRegexp(re);
  }
}

// The answer of the backtracking run alone, the position sets set aside for the call.
int backtracking(xmlRegexpPtr re, const char *text) {
  // The pointer is kept in a local and put back before returning, so the regexp is unchanged for
  // its next use and for freeing. The object is altered during the call, so it must not be shared
  // with another thread then.
  xmlRegPositions *positions = re->positions;
  re->positions = nullptr;
  int ret = xmlRegexpExec(re, X(text));
  re->positions = positions;
  return ret;
}

TEST(RegexpPositions, AgreesWithBacktracking) {
  std::mt19937 rng(7);
  // The last two bytes form one character when drawn together in order, but each is drawn alone,
  // so many inputs are malformed UTF-8. The terminating zero is left out of the draw below.
  const char kAlphabet[] = "ab-Z9 \xC3\xA9";
  int taken = 0;
  for (unsigned seed = 1; seed <= 400; seed++) {
    RandomPattern gen(seed);
    std::string text;
    // The tree is not needed here, as the two runs of the library are compared with each other.
    gen.make(2, &text);
    xmlRegexpPtr re = xmlRegexpCompile(X(text.c_str()));
    ASSERT_NE(re, nullptr) << text;
    if (re->positions != nullptr) taken++;
    for (int i = 0; i < 200 && re->positions != nullptr; i++) {
      std::string input;
      for (size_t n = rng() % 9; n > 0; n--) input += kAlphabet[rng() % (sizeof kAlphabet - 1)];
      const int fast = xmlRegRunPositions(re->positions, X(input.c_str()));
      // A negative result means that the position sets leave this input to the backtracking run,
      // so there is nothing to compare.
      if (fast < 0) continue;
      ASSERT_EQ(fast, backtracking(re, input.c_str())) << "pattern " << text << " input '" << input << "'";
    }
    xmlRegFreeRegexp(re);
  }
  // Patterns without position sets skip the comparison, so this makes sure that enough of them had
  // some and the test did not pass idle.
  EXPECT_GT(taken, 100);
}

TEST(RegexpPositions, LeavesTheHardCasesToBacktracking) {
  // One literal is split after \x89 because the A that follows is a hexadecimal digit and would be
  // read as part of the escape.
  const struct {
    const char *pattern;
    const char *text;
    int expected;  // of the position sets; the whole run answers as backtracking does
  } kCases[] = {
      {"[A-Z]{3}-[0-9]{4}", "ABC-0042", 1},
      {"[A-Z]{3}-[0-9]{4}", "ABCD-0042", 0},
      {"[A-Z]{2,}x?", "ABCDx", 1},
      {"\\p{Lu}+\\d*",
       "\xC3\x89"
       "A12",
       1},
      {"a{0,3}b{0,2}", "", 1},
      {"a{0,3}b{0,2}", "aaab b", 0},
      {".*", "a\xC3", -1},  // malformed: the backtracking run decides
      {".*", "a\x01b", -1},  // no XML character
  };
  for (const auto &c : kCases) {
    xmlRegexpPtr re = xmlRegexpCompile(X(c.pattern));
    ASSERT_NE(re, nullptr) << c.pattern;
    ASSERT_NE(re->positions, nullptr) << c.pattern;
    EXPECT_EQ(xmlRegRunPositions(re->positions, X(c.text)), c.expected) << c.pattern << " on " << c.text;
    // Where the position sets answer -1, the complete run must still arrive at the backtracking
    // result.
    EXPECT_EQ(xmlRegexpExec(re, X(c.text)), backtracking(re, c.text)) << c.pattern << " on " << c.text;
    xmlRegFreeRegexp(re);
  }
  // Past the length the backtracking run is sure to finish, it answers.
  xmlRegexpPtr re = xmlRegexpCompile(X("a*"));
  ASSERT_NE(re, nullptr);
  const std::string longText(100000, 'a');
  EXPECT_EQ(xmlRegRunPositions(re->positions, X(longText.c_str())), -1);
  EXPECT_EQ(xmlRegexpExec(re, X(longText.c_str())), 1);
  xmlRegFreeRegexp(re);
  // Counters are the backtracking run's.
  re = xmlRegexpCompile(X("(ab){2}"));
  ASSERT_NE(re, nullptr);
  // Counted single characters such as "[A-Z]{3}" above do get position sets; a counted group of
  // two characters does not.
  EXPECT_EQ(re->positions, nullptr);
  xmlRegFreeRegexp(re);
}

}  // namespace
