// Wildcard patterns: tables of POSIX and extended cases, run by the byte matcher (C locale) and by the
// wide matcher (UTF-8 locale), which must agree on ASCII; and whole characters in the wide matcher.
#include <gtest/gtest.h>
#include <locale.h>

#include <wctype.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "toolbase.h"

namespace {

struct Case {
  const char *pattern, *string;
  int flags;
  bool match;
};

const Case kPosix[] = {
    {"abc", "abc", 0, true},
    {"abc", "abd", 0, false},
    {"a?c", "abc", 0, true},
    {"?", "", 0, false},
    {"*", "", 0, true},
    {"*.c", "a.c", FNM_PERIOD, true},
    {"*.c", ".c", FNM_PERIOD, false},
    {"*.c", ".c", 0, true},
    {"?c", ".c", FNM_PERIOD, false},
    {"[.]c", ".c", FNM_PERIOD, false},
    {".c", ".c", FNM_PERIOD, true},
    {"a/*", "a/b", FNM_PATHNAME, true},
    {"a/*", "a/b/c", FNM_PATHNAME, false},
    {"a/*", "a/b/c", FNM_PATHNAME | FNM_LEADING_DIR, true},
    {"a", "a/b", FNM_LEADING_DIR, true},
    {"a", "ab", FNM_LEADING_DIR, false},
    {"a?b", "a/b", FNM_PATHNAME, false},
    {"a?b", "a/b", 0, true},
    {"a[/]b", "a/b", FNM_PATHNAME, false},
    {"*/b", "a/b", FNM_PATHNAME, true},
    {"*/b", "x/a/b", FNM_PATHNAME, false},
    {"a/*", "a/.b", FNM_PATHNAME | FNM_PERIOD, false},
    {"a/.*", "a/.b", FNM_PATHNAME | FNM_PERIOD, true},
    {"a*", "a/.b", FNM_PERIOD, true},
    {"*b", "a.b", FNM_PERIOD, true},
    {"[!a]", "a", 0, false},
    {"[!a]", "b", 0, true},
    {"[^a]", "a", 0, false},
    {"[[:digit:]]x", "5x", 0, true},
    {"[[:alpha:][:digit:]]", "_", 0, false},
    {"[[:upper:]]", "Q", 0, true},
    {"[[:foo:]]", "f", 0, false},
    {"[z-a]", "m", 0, false},
    {"[a-c]", "b", 0, true},
    {"[a-c]", "d", 0, false},
    {"[]a]", "]", 0, true},
    {"[!]a]", "]", 0, false},
    {"[a-]", "-", 0, true},
    {"[\\]]", "]", 0, true},
    {"[\\!a]", "!", 0, true},
    {"[[:a]", "[", 0, true},
    {"[abc", "a", 0, false},
    {"[a[:digit:]]", "a", 0, true},
    {"[a[:digit:]]x", "ax", 0, true},
    {"[a[=b=]]x", "ax", 0, true},
    {"[a[.b.]]x", "ax", 0, true},
    {"[a[:]b]", "a", 0, false},
    {"[a[:]b]", "ab]", 0, true},
    {"A*", "abc", FNM_CASEFOLD, true},
    {"A*", "abc", 0, false},
    {"[A-C]", "b", FNM_CASEFOLD, true},
    {"[A-C]", "b", 0, false},
    {"\\*", "*", 0, true},
    {"\\*", "x", 0, false},
    {"\\*", "\\x", FNM_NOESCAPE, true},
    {"\\*", "*", FNM_NOESCAPE, false},
    {"a\\", "a", 0, false},
    {"a\\", "a\\", FNM_NOESCAPE, true},
    {"*a*b*c", "xaybzc", 0, true},
    {"*a*b*c", "xaybz", 0, false},
    {"*?", "", 0, false},
    {"**?", "ab", 0, true},
    {"*[b]", "aab", 0, true},
    {"*\\*", "a*", 0, true},
    {"+(a", "+(a", 0, true},
};

const Case kExtended[] = {
    {"+(ab)", "abab", FNM_EXTMATCH, true},
    {"+(ab)", "", FNM_EXTMATCH, false},
    {"+(ab)", "aba", FNM_EXTMATCH, false},
    {"*(ab)c", "c", FNM_EXTMATCH, true},
    {"*(ab)c", "ababc", FNM_EXTMATCH, true},
    {"*(ab)c", "abac", FNM_EXTMATCH, false},
    {"@(x|y)z", "yz", FNM_EXTMATCH, true},
    {"@(x|y)z", "z", FNM_EXTMATCH, false},
    {"!(foo)", "bar", FNM_EXTMATCH, true},
    {"!(foo)", "foo", FNM_EXTMATCH, false},
    {"!(foo)*", "foobar", FNM_EXTMATCH, true},
    {"?(a)b", "b", FNM_EXTMATCH, true},
    {"?(a)b", "ab", FNM_EXTMATCH, true},
    {"?(a)b", "aab", FNM_EXTMATCH, false},
    {"+(ab", "+(ab", FNM_EXTMATCH, true},
    {"+(ab", "ab", FNM_EXTMATCH, false},
    {"+(a|b)c", "abbac", FNM_EXTMATCH, true},
    {"@(a|+(b))", "bbb", FNM_EXTMATCH, true},
    {"x*(a[)]b)", "xa)b", FNM_EXTMATCH, true},
    {"*+(a)", "xxa", FNM_EXTMATCH, true},
    {"*@(.c|.h)", "main.h", FNM_EXTMATCH, true},
    {"*@(.c|.h)", "main.o", FNM_EXTMATCH, false},
    {"**(a)", "zzz", FNM_EXTMATCH, true},
    // A nested group inside a group that '*' skips: the nested group's end does not hide the outer one's.
    {"**(a*(b))x", "zzzx", FNM_EXTMATCH, true},
    {"!(*.c)", "x.c", FNM_EXTMATCH, false},
    {"!(*.c)", "x.h", FNM_EXTMATCH, true},
    {"+(ab)", "abab", 0, false},
    {"@(x)", "@(x)", 0, true},
    {"a/+(b)", "a/bb", FNM_EXTMATCH | FNM_PATHNAME, true},
    {"*(a/)b", "a/a/b", FNM_EXTMATCH | FNM_PATHNAME, true},
    {"*(.)x", ".x", FNM_EXTMATCH | FNM_PERIOD, true},
    // Repeating a group that takes anything would try every split of the string without its cache.
    {"+(*)x", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbby", FNM_EXTMATCH, false},
    {"+(*|a)x", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbx", FNM_EXTMATCH, true},
};

void run_table(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case &c = cases[i];
    EXPECT_EQ(posix_fnmatch(c.pattern, c.string, c.flags), c.match ? 0 : FNM_NOMATCH)
        << "'" << c.pattern << "' '" << c.string << "' flags " << c.flags;
  }
}

}  // namespace

TEST(Fnmatch, PosixPatterns) {
  unsetenv("POSIXLY_CORRECT");
  setlocale(LC_CTYPE, "C");
  run_table(kPosix, std::size(kPosix));
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  run_table(kPosix, std::size(kPosix));
  setlocale(LC_CTYPE, "C");
}

TEST(Fnmatch, ExtendedPatterns) {
  setlocale(LC_CTYPE, "C");
  run_table(kExtended, std::size(kExtended));
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  run_table(kExtended, std::size(kExtended));
  setlocale(LC_CTYPE, "C");
}

TEST(Fnmatch, WholeCharacters) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(posix_fnmatch("caf?", "caf\xc3\xa9", 0), 0);
  EXPECT_EQ(posix_fnmatch("[\xc3\xa0-\xc3\xaa]", "\xc3\xa9", 0), 0);
  EXPECT_EQ(posix_fnmatch("\xc3\x89*", "\xc3\xa9t\xc3\xa9", FNM_CASEFOLD), 0);
  EXPECT_EQ(posix_fnmatch("[[:alpha:]]", "\xc3\xa9", 0), 0);
  // An invalid sequence falls back on bytes: '?' is then one byte.
  EXPECT_EQ(posix_fnmatch("??", "\xc3\xff", 0), 0);
  std::string long_string(5000, 'a');
  EXPECT_EQ(posix_fnmatch("a*a", long_string.c_str(), 0), 0) << "wide copies on the heap";
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(posix_fnmatch("caf?", "caf\xc3\xa9", 0), FNM_NOMATCH) << "bytes in the C locale";
}

TEST(Fnmatch, CaretUnderPosixlyCorrect) {
  // The setting is read once per process, so the other answer comes from a freshly started child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("POSIXLY_CORRECT", "1", 1);
        bool ok = posix_fnmatch("[^a]", "a", 0) == 0 && posix_fnmatch("[^a]", "^", 0) == 0;
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

namespace {

// A plain backtracking statement of the matching rules, exponential but obviously right on small
// inputs: the pattern is read into a tree, then matched with continuations.
struct Naive {
  const std::string &p;
  const std::string &s;
  int flags;

  struct Node {
    enum { lit, any, star, bracket, never, group } k;
    char ch = 0;
    std::vector<std::function<bool(char)>> members;  // bracket: any member taking the character
    bool negate = false;
    std::vector<std::vector<Node>> alts;
  };
  using Seq = std::vector<Node>;
  static Node never() {
    Node n;
    n.k = Node::never;
    return n;
  }

  bool esc() const { return !(flags & FNM_NOESCAPE); }
  bool ext() const { return flags & FNM_EXTMATCH; }
  bool pathname() const { return flags & FNM_PATHNAME; }
  bool rules() const { return (flags & FNM_PATHNAME) && (flags & FNM_PERIOD); }
  char fold(char c) const {
    return (flags & FNM_CASEFOLD) ? static_cast<char>(tolower(static_cast<unsigned char>(c))) : c;
  }
  static bool is_op(char c) { return c && strchr("?*+@!", c) != nullptr; }

  // A bracket from i (after '['): its node and the index after ']', or npos when not terminated.
  size_t bracket(size_t i, Node &n) const {
    n.k = Node::bracket;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) n.negate = true, i++;
    bool bad = false;
    for (bool first = true;; first = false) {
      if (i >= p.size()) return std::string::npos;
      if (p[i] == ']' && !first) break;
      if (p.compare(i, 2, "[:") == 0) {
        size_t e = i + 2;
        while (e < p.size() && p[e] >= 'a' && p[e] <= 'y') e++;
        if (p.compare(e, 2, ":]") == 0) {
          wctype_t t = wctype(p.substr(i + 2, e - i - 2).c_str());
          if (t == 0) bad = true;
          n.members.push_back([t](char c) { return t != 0 && iswctype(btowc(static_cast<unsigned char>(c)), t); });
          i = e + 2;
          continue;
        }
      }
      if (p.compare(i, 2, "[=") == 0 && i + 4 < p.size() && p.compare(i + 3, 2, "=]") == 0) {
        char m = fold(p[i + 2]);
        n.members.push_back([this, m](char c) { return fold(c) == m; });
        i += 5;
        continue;
      }
      if (p.compare(i, 2, "[.") == 0) {
        size_t e = p.find(".]", i + 2);
        if (e != std::string::npos) {
          char m = fold(p[i + 2]);
          bool single = e == i + 3;
          n.members.push_back([this, m, single](char c) { return single && fold(c) == m; });
          i = e + 2;
          continue;
        }
      }
      char lo = p[i++];
      if (esc() && lo == '\\') {
        if (i >= p.size()) return std::string::npos;
        lo = p[i++];
      }
      char hi = lo;
      if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
        hi = p[i + 1];
        i += 2;
        if (esc() && hi == '\\') {
          if (i >= p.size()) return std::string::npos;
          hi = p[i++];
        }
      }
      lo = fold(lo), hi = fold(hi);
      n.members.push_back([this, lo, hi](char c) { return lo <= fold(c) && fold(c) <= hi; });
    }
    if (bad) n.k = Node::never;
    return i + 1;
  }

  // Reads a sequence from i; inside a group it stops at '|' or ')' (at index `stop`). Returns false
  // when the pattern ends while a group is open.
  bool seq(size_t &i, Seq &out, bool in_group) const {
    while (i < p.size()) {
      char c = p[i];
      if (in_group && (c == '|' || c == ')')) return true;
      Node n;
      if (ext() && is_op(c) && i + 1 < p.size() && p[i + 1] == '(') {
        size_t j = i + 2;
        n.k = Node::group;
        n.ch = c;
        bool closed = false;
        for (;;) {
          Seq alt;
          if (!seq(j, alt, true)) break;
          n.alts.push_back(alt);
          if (p[j++] == ')') {
            closed = true;
            break;
          }
        }
        if (closed) {
          out.push_back(n);
          i = j;
          continue;
        }
        n = Node{};
      }
      if (c == '[') {
        size_t j = bracket(i + 1, n);
        if (j == std::string::npos) {
          out.push_back(never());
          i = p.size();
          return !in_group;
        }
        out.push_back(n);
        i = j;
        continue;
      }
      i++;
      if (c == '*' || c == '?') {
        n.k = c == '*' ? Node::star : Node::any;
      } else if (c == '\\' && esc()) {
        if (i == p.size()) {
          out.push_back(never());
          return !in_group;
        }
        n.k = Node::lit, n.ch = fold(p[i++]);
      } else {
        n.k = Node::lit, n.ch = fold(c);
      }
      out.push_back(n);
    }
    return !in_group;
  }

  using K = std::function<bool(size_t, bool)>;
  bool after(size_t at) const { return rules() && at > 0 && s[at - 1] == '/'; }

  bool m(const Seq &q, size_t i, size_t at, bool nlp, const K &k) const {
    if (i == q.size()) return k(at, nlp);
    const Node &n = q[i];
    bool free = at < s.size() && !(pathname() && s[at] == '/') && !(nlp && s[at] == '.');
    auto next = [&](size_t to, bool l) { return m(q, i + 1, to, l, k); };
    switch (n.k) {
      case Node::lit: return at < s.size() && fold(s[at]) == n.ch && next(at + 1, after(at + 1));
      case Node::any: return free && next(at + 1, after(at + 1));
      case Node::never: return false;
      case Node::bracket: {
        if (!free) return false;
        bool in = false;
        for (auto &f : n.members) in = in || f(s[at]);
        return in != n.negate && next(at + 1, after(at + 1));
      }
      case Node::star: {
        if (at < s.size() && nlp && s[at] == '.') return false;
        for (size_t j = at;; j++) {
          if (next(j, j == at ? nlp : after(j))) return true;
          if (j == s.size() || (pathname() && s[j] == '/')) return false;
        }
      }
      case Node::group: break;
    }
    auto any_alt = [&](size_t from, bool l, const K &then) {
      for (auto &a : n.alts)
        if (m(a, 0, from, l, then)) return true;
      return false;
    };
    switch (n.ch) {
      case '@': return any_alt(at, nlp, next);
      case '?': return next(at, nlp) || any_alt(at, nlp, next);
      case '*': {
        std::function<bool(size_t, bool)> again = [&](size_t from, bool l) -> bool {
          return next(from, l) || any_alt(from, l, [&](size_t to, bool l2) { return to > from && again(to, l2); });
        };
        return again(at, nlp);
      }
      case '+': {
        std::function<bool(size_t, bool)> again = [&](size_t from, bool l) -> bool {
          return any_alt(from, l, [&](size_t to, bool l2) { return next(to, l2) || (to > from && again(to, l2)); });
        };
        return again(at, nlp);
      }
      default:
        for (size_t rs = at; rs <= s.size(); rs++) {
          bool hit = any_alt(at, nlp, [&](size_t to, bool) { return to == rs; });
          if (!hit && next(rs, rs == at ? nlp : after(rs))) return true;
        }
        return false;
    }
  }

  int run() const {
    Seq top;
    size_t i = 0;
    seq(i, top, false);
    bool ok = m(top, 0, 0, flags & FNM_PERIOD,
                [&](size_t at, bool) { return at == s.size() || ((flags & FNM_LEADING_DIR) && s[at] == '/'); });
    return ok ? 0 : FNM_NOMATCH;
  }
};

}  // namespace

TEST(Fnmatch, AgreesWithPlainBacktrackingOnRandomPatterns) {
  setlocale(LC_CTYPE, "C");
  // Each atom with a piece of string it is likely to take, so that about half the strings come from
  // their pattern and many of them match.
  const struct {
    const char *atom, *sample;
  } atoms[] = {{"a", "a"},    {"b", "b"},    {".", "."},           {"/", "/"},       {"*", "ab"}, {"?", "b"},
               {"[ab]", "a"}, {"[!a]", "."}, {"[a-", "a"},         {"]", "]"},       {"\\", ""},  {"\\*", "*"},
               {"(", "("},    {")", ")"},    {"|", "|"},           {"@(", ""},       {"*(", ""},  {"+(", ""},
               {"?(", ""},    {"!(", "b"},   {"[[:alpha:]]", "b"}, {"[[=a=]]", "a"}, {"A", "a"}};
  const char string_chars[] = "ab./A";
  const int flag_sets[] = {FNM_EXTMATCH,
                           FNM_EXTMATCH | FNM_PATHNAME,
                           FNM_EXTMATCH | FNM_PERIOD,
                           FNM_EXTMATCH | FNM_PATHNAME | FNM_PERIOD,
                           FNM_EXTMATCH | FNM_LEADING_DIR | FNM_CASEFOLD,
                           FNM_EXTMATCH | FNM_NOESCAPE,
                           0};
  std::mt19937 rng(65);
  int matches = 0;
  for (int round = 0; round < 40000; round++) {
    std::string pattern, string, sample;
    int count = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < count; i++) {
      const auto &a = atoms[rng() % std::size(atoms)];
      pattern += a.atom;
      sample += a.sample;
    }
    if (rng() % 2 != 0) {
      string = sample;
    } else {
      int chars = static_cast<int>(rng() % 7);
      for (int i = 0; i < chars; i++) string += string_chars[rng() % (std::size(string_chars) - 1)];
    }
    int flags = flag_sets[rng() % std::size(flag_sets)];
    Naive naive{pattern, string, flags};
    int expected = naive.run();
    matches += expected == 0;
    // The byte matcher and, on these ASCII strings, the wide one alike.
    setlocale(LC_CTYPE, round % 2 == 0 ? "C" : "C.UTF-8");
    ASSERT_EQ(posix_fnmatch(pattern.c_str(), string.c_str(), flags), expected)
        << "'" << pattern << "' '" << string << "' flags " << flags;
  }
  setlocale(LC_CTYPE, "C");
  EXPECT_GT(matches, 4000) << "the table should exercise matches as well as failures";
}

std::string repeat(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

TEST(Fnmatch, HostilePatternsEndQuickly) {
  setlocale(LC_CTYPE, "C");
  std::string many_a(4000, 'a');
  struct Hostile {
    std::string pattern, string;
    int flags, result;
  } cases[] = {
      {"*a*a*a*a*a*a*a*a*b", many_a, 0, FNM_NOMATCH},
      {"*a*a*a*a*a*a*a*a*a", many_a, FNM_PATHNAME | FNM_PERIOD, 0},
      {"*(*(*(*(a))))b", many_a, FNM_EXTMATCH, FNM_NOMATCH},
      {"+(a|aa|aaa)+(a|aa)@(a|a)b", many_a, FNM_EXTMATCH, FNM_NOMATCH},
      {"!(!(!(a*)))b", std::string(300, 'a'), FNM_EXTMATCH, FNM_NOMATCH},
      {"*(a|*(a|*(a)))*(a)", many_a, FNM_EXTMATCH, 0},
      // Chained negations whose rests start at every position.
      {repeat("!(a*)", 30) + "x", std::string(3000, 'b'), FNM_EXTMATCH, FNM_NOMATCH},
      {repeat("!(*a)", 10) + "b", std::string(3000, 'a'), FNM_EXTMATCH, FNM_NOMATCH},
  };
  for (const Hostile &c : cases)
    EXPECT_EQ(posix_fnmatch(c.pattern.c_str(), c.string.c_str(), c.flags), c.result) << c.pattern;
}

TEST(Fnmatch, ABracketNamingNoClassMatchesNothing) {
  setlocale(LC_CTYPE, "C");
  std::string overlong = "[[:" + std::string(256, 'a') + ":]a]";
  EXPECT_EQ(posix_fnmatch(overlong.c_str(), "a", 0), FNM_NOMATCH);
  // A later member that only looks like a class does not make the expression good again.
  EXPECT_EQ(posix_fnmatch("[[:foo:][:x]", "x", 0), FNM_NOMATCH);
  EXPECT_EQ(posix_fnmatch("[x[:foo:]]", "x", 0), FNM_NOMATCH);
  EXPECT_EQ(posix_fnmatch("[x[:digit:]]", "x", 0), 0);
}

TEST(Fnmatch, DeepNestingIsRefusedNotFollowed) {
  setlocale(LC_CTYPE, "C");
  std::string deep;
  for (int i = 0; i < 20000; i++) deep += "@(";
  deep += "a";
  std::string closed = deep + std::string(20000, ')');
  EXPECT_EQ(posix_fnmatch(closed.c_str(), "a", FNM_EXTMATCH), FNM_NOMATCH);
  EXPECT_EQ(posix_fnmatch(deep.c_str(), "a", FNM_EXTMATCH), FNM_NOMATCH);
  // Nesting a shell would write still matches.
  std::string fine;
  for (int i = 0; i < 20; i++) fine += "@(";
  fine += "a" + std::string(20, ')');
  EXPECT_EQ(posix_fnmatch(fine.c_str(), "a", FNM_EXTMATCH), 0);
}
