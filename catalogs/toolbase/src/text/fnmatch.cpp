// Shell wildcard matching with the file-name rules and the extended operators ?(...), *(...), +(...),
// @(...) and !(...). One matcher serves bytes and wide characters; in a multibyte locale both strings
// are converted first so that a pattern character stands for a whole character.
//
// The pattern is compiled into a flat list of items and run as a set of live states over the string, one
// position at a time, so a pattern of m characters against n costs O(m x n) whatever its stars and groups.
// Only a negation !(...) needs more: the ends its alternatives can reach from a start are worked out once
// per start and kept, so it costs at most O(m x n) per start.
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <atomic>

#include "suite/heap.h"
#include "toolbase.h"

namespace {

constexpr int kNoMatch = FNM_NOMATCH;
// Deeper nesting of groups is refused as no match: negations recurse once per level.
constexpr size_t kMaxNesting = 64;
// Wide copies of both strings below this many characters live on the stack.
constexpr size_t kStackWide = 2000;
constexpr size_t kMaxClassName = 255;
constexpr uint32_t kNone = UINT32_MAX;

// Whether '^' negates a bracket expression like '!': unless POSIXLY_CORRECT is set, read once.
bool caret_negates() {
  static std::atomic<int> state{0};
  int s = state.load(std::memory_order_relaxed);
  if (s == 0) {
    s = getenv("POSIXLY_CORRECT") != nullptr ? 1 : -1;
    state.store(s, std::memory_order_relaxed);
  }
  return s < 0;
}

template <class C> struct char_traits;
template <> struct char_traits<unsigned char> {
  static unsigned char lower(unsigned char c) { return static_cast<unsigned char>(tolower(c)); }
  static bool in_class(unsigned char c, wctype_t type) {
    wint_t w = btowc(c);
    return w != WEOF && iswctype(w, type) != 0;
  }
};
template <> struct char_traits<wchar_t> {
  static wchar_t lower(wchar_t c) { return static_cast<wchar_t>(towlower(static_cast<wint_t>(c))); }
  static bool in_class(wchar_t c, wctype_t type) { return iswctype(static_cast<wint_t>(c), type) != 0; }
};

bool is_ext_operator(int c) { return c == '?' || c == '*' || c == '+' || c == '@' || c == '!'; }

enum class kind : uint8_t {
  literal,  // one character equal to ch (folded)
  any,  // '?'
  star,  // '*'
  bracket,  // a bracket expression whose members start at pattern offset `a`
  never,  // a malformed element (unterminated bracket, trailing backslash): matches nothing
  group,  // an extended group: operator ch, alternatives starts[a .. a+b), then item `after`
  alt_end,  // the end of an alternative of group item `a`
  end,  // the end of the whole pattern
};

template <class C> struct item {
  kind k;
  C ch;
  bool negate;
  uint32_t a, b, after;
  uint32_t negation;  // for '!' groups: its number among the pattern's negations
};

// A member of a bracket expression, read by one function wherever brackets are measured or matched.
template <class C> struct member {
  enum { character, range, char_class, nothing } k;
  C lo, hi;
  wctype_t type;
};

template <class C> struct compiled {
  suite::growable<item<C>> items;
  suite::growable<uint32_t> starts;  // the first item of each alternative, grouped by group
  uint32_t negations = 0;
  bool has_groups = false;
};

template <class C> struct matcher {
  using traits = char_traits<C>;
  int flags;
  const C *pattern;
  const C *string;
  size_t len;
  compiled<C> code;

  bool escapes() const { return !(flags & FNM_NOESCAPE); }
  bool pathname() const { return (flags & FNM_PATHNAME) != 0; }
  bool ext() const { return (flags & FNM_EXTMATCH) != 0; }
  bool period_rules() const { return (flags & (FNM_PATHNAME | FNM_PERIOD)) == (FNM_PATHNAME | FNM_PERIOD); }
  C fold(C c) const { return (flags & FNM_CASEFOLD) ? traits::lower(c) : c; }

  // Reads the member at p (inside a bracket, not at its closing ']'); false when the bracket is cut short.
  // `bad` is set for a member that makes the whole expression fail (an unknown or overlong class name).
  bool read_member(const C *&p, member<C> &m, bool &bad) const {
    C c = *p;
    if (c == 0) return false;
    if (c == '[' && p[1] == ':') {
      const C *q = p + 2;
      char name[kMaxClassName + 1];
      size_t n = 0;
      while (*q >= 'a' && *q <= 'y' && n <= kMaxClassName) name[n++] = static_cast<char>(*q++);
      if (n > kMaxClassName) {
        // A name too long for any class: the expression fails; the '[' is read on as a member.
        bad = true;
      } else if (q[0] == ':' && q[1] == ']') {
        name[n] = '\0';
        m.k = member<C>::char_class;
        m.type = wctype(name);
        if (m.type == 0) bad = true;
        p = q + 2;
        return true;
      }
    } else if (c == '[' && p[1] == '=' && p[2] != 0 && p[3] == '=' && p[4] == ']') {
      m.k = member<C>::character;
      m.lo = m.hi = fold(p[2]);
      p += 5;
      return true;
    } else if (c == '[' && p[1] == '.') {
      const C *q = p + 2;
      while (*q != 0 && !(q[0] == '.' && q[1] == ']')) q++;
      if (*q != 0) {
        // A collating element of several characters names no single character here.
        m.k = q == p + 3 ? member<C>::character : member<C>::nothing;
        m.lo = m.hi = fold(p[2]);
        p = q + 2;
        return true;
      }
    }
    if (escapes() && c == '\\') {
      if (p[1] == 0) return false;
      c = *++p;
    }
    p++;
    m.k = member<C>::character;
    m.lo = m.hi = fold(c);
    if (*p == '-' && p[1] != 0 && p[1] != ']') {
      C hi = p[1];
      p += 2;
      if (escapes() && hi == '\\') {
        hi = *p++;
        if (hi == 0) return false;
      }
      m.k = member<C>::range;
      // Both ends fold like the character, so that [A-C] also takes b under case folding.
      m.hi = fold(hi);
    }
    return true;
  }

  // p just after '['; the position of the closing ']', or null when the expression is not terminated.
  // `bad` tells of a member that makes it match nothing.
  const C *bracket_end(const C *p, bool &bad) const {
    if (*p == '!' || (caret_negates() && *p == '^')) p++;
    bad = false;
    for (bool first = true; first || *p != ']'; first = false) {
      member<C> m{};
      if (!read_member(p, m, bad)) return nullptr;
    }
    return p;
  }

  bool in_bracket(const item<C> &it, C c) const {
    C fc = fold(c);
    const C *p = pattern + it.a;
    const C *close = pattern + it.b;
    bool bad = false;
    bool found = false;
    while (!found && p < close) {
      member<C> m{};
      if (!read_member(p, m, bad)) break;
      switch (m.k) {
        case member<C>::character: found = m.lo == fc; break;
        case member<C>::range: found = m.lo <= fc && fc <= m.hi; break;
        case member<C>::char_class: found = traits::in_class(c, m.type); break;
        case member<C>::nothing: break;
      }
    }
    return found != it.negate;
  }

  // What the lexer sees at one place of the pattern.
  struct token {
    enum { plain, group_open, close, bar, bracket, bad_bracket, cut } k;
    C ch;
    const C *next;
  };

  token lex(const C *p) const {
    C c = *p;
    if (ext() && is_ext_operator(c) && p[1] == '(') return {token::group_open, c, p + 2};
    if (c == ')') return {token::close, c, p + 1};
    if (c == '|') return {token::bar, c, p + 1};
    if (c == '[') {
      bool bad = false;
      const C *close = bracket_end(p + 1, bad);
      if (close == nullptr) return {token::cut, c, p + 1};
      return {bad ? token::bad_bracket : token::bracket, c, close + 1};
    }
    if (c == '\\' && escapes()) {
      if (p[1] == 0) return {token::cut, c, p + 1};
      return {token::plain, fold(p[1]), p + 2};
    }
    return {token::plain, fold(c), p + 1};
  }

  enum class outcome { ok, too_deep, no_memory };

  // The offset of each group's closing ')' at its '(' offset, 0 for a group that is never closed (its
  // operator is then an ordinary character).
  outcome find_closes(suite::growable<uint32_t> &closes, size_t m) const {
    if (!closes.resize(m + 1, 0)) return outcome::no_memory;
    uint32_t open[kMaxNesting];
    size_t depth = 0;
    for (const C *p = pattern; *p != 0;) {
      token t = lex(p);
      if (t.k == token::cut) break;
      if (t.k == token::group_open) {
        if (depth == kMaxNesting) return outcome::too_deep;
        open[depth++] = static_cast<uint32_t>(t.next - 1 - pattern);
      } else if (t.k == token::close && depth > 0) {
        closes[open[--depth]] = static_cast<uint32_t>(p - pattern);
      }
      p = t.next;
    }
    return outcome::ok;
  }

  bool emit(kind k, C ch = 0, bool negate = false, uint32_t a = 0, uint32_t b = 0) {
    return code.items.push_back({k, ch, negate, a, b, 0, kNone});
  }

  outcome compile() {
    size_t m = 0;
    while (pattern[m] != 0) m++;
    // States pack an item index with one flag bit into 32 bits.
    if (m >= (size_t{1} << 29)) return outcome::no_memory;
    // Each character gives at most one item; a trailing backslash gives two, with the end.
    if (!code.items.reserve(m + 2)) return outcome::no_memory;
    // Only extended patterns have groups to close.
    suite::growable<uint32_t> closes;
    outcome found = ext() ? find_closes(closes, m) : outcome::ok;
    if (found != outcome::ok) return found;
    // The alternatives' starts of each open group, copied out when it closes.
    suite::growable<uint32_t> alts[kMaxNesting];
    uint32_t open[kMaxNesting];
    size_t depth = 0;
    for (const C *p = pattern; *p != 0;) {
      token t = lex(p);
      uint32_t here = static_cast<uint32_t>(code.items.size());
      bool ok = true;
      const C *next = t.next;
      size_t at = static_cast<size_t>(p - pattern);
      switch (t.k) {
        case token::cut: return emit(kind::never) && emit(kind::end) ? outcome::ok : outcome::no_memory;
        case token::group_open:
          if (closes[at + 1] != 0) {
            ok = emit(kind::group, t.ch);
            code.has_groups = true;
            if (t.ch == '!') code.items[here].negation = code.negations++;
            alts[depth].clear();
            ok = ok && alts[depth].push_back(here + 1);
            open[depth++] = here;
            break;
          }
          // An unclosed group's operator stands alone; its '(' is read next as an ordinary character.
          next = p + 1;
          ok = emit(t.ch == '*' ? kind::star : t.ch == '?' ? kind::any : kind::literal, t.ch);
          break;
        case token::bar:
        case token::close: {
          if (depth == 0) {
            ok = emit(kind::literal, t.ch);
            break;
          }
          ok = emit(kind::alt_end, 0, false, open[depth - 1]);
          if (t.k == token::bar) {
            ok = ok && alts[depth - 1].push_back(here + 1);
            break;
          }
          depth--;
          item<C> &g = code.items[open[depth]];
          g.a = static_cast<uint32_t>(code.starts.size());
          g.b = static_cast<uint32_t>(alts[depth].size());
          g.after = here + 1;
          for (uint32_t s : alts[depth]) ok = ok && code.starts.push_back(s);
          break;
        }
        case token::bracket: {
          bool negate = p[1] == '!' || (caret_negates() && p[1] == '^');
          ok = emit(kind::bracket, 0, negate, static_cast<uint32_t>(at + 1 + (negate ? 1 : 0)),
                    static_cast<uint32_t>(next - 1 - pattern));
          break;
        }
        case token::bad_bracket: ok = emit(kind::never); break;
        case token::plain:
          if (next == p + 1 && (*p == '*' || *p == '?')) ok = emit(*p == '*' ? kind::star : kind::any);
          else ok = emit(kind::literal, t.ch);
          break;
      }
      if (!ok) return outcome::no_memory;
      p = next;
    }
    return emit(kind::end) ? outcome::ok : outcome::no_memory;
  }

  // A state is an item index with the leading-period flag in its low bit.
  static uint32_t state(uint32_t item, bool nlp) { return item << 1 | (nlp ? 1 : 0); }

  // The ends a negation's alternatives reach from one start: pool[offset .. offset+count), ascending.
  struct known {
    uint32_t negation, start;
    bool nlp;
    uint32_t offset, count;
  };
  suite::growable<known> memo{};  // open addressing; start kNone marks a free slot
  size_t memo_used = 0;
  suite::growable<uint32_t> pool{};
  suite::growable<uint64_t> marks{};  // per state, the stamp of the last position it was live at
  uint64_t stamp = 0;  // the last stamp handed to a run

  bool nlp_after(size_t p) const { return p > 0 && string[p - 1] == '/' && period_rules(); }

  // A negation started at some earlier position: its rest is live at every later position but its ends.
  struct pending {
    uint32_t negation, after;
    uint32_t next_end, ends_end;  // the ends not passed yet: pool[next_end .. ends_end)
  };

  // Live states from one start position: of the whole pattern (group kNone), or of the alternatives of
  // one negation, whose ends are collected.
  struct run {
    matcher &m;
    uint32_t group;
    size_t origin;
    suite::growable<uint32_t> *ends;
    suite::growable<uint32_t> cur{}, next{}, work{};
    suite::growable<pending> open{};
    // Negations whose rest is live at every position from here on: their after items, and a flag per
    // negation so that a later start of the same one adds nothing more.
    suite::growable<uint32_t> always{};
    suite::growable<uint8_t> is_always{};
    size_t pos = 0;
    // Runs nest (a negation inside a negation) but touch disjoint states, so each keeps its own stamp.
    uint64_t stamp = 0;
    bool accepted = false, oom = false;

    void add(suite::growable<uint32_t> &to, uint32_t s) {
      if (m.marks[s] == stamp) return;
      m.marks[s] = stamp;
      if (!to.push_back(s)) oom = true;
    }

    void reach(uint32_t to, bool nlp) {
      uint32_t s = state(to, nlp);
      if (m.marks[s] == stamp) return;
      m.marks[s] = stamp;
      if (!cur.push_back(s) || !work.push_back(s)) oom = true;
    }

    // Follows every move that reads nothing, from the states live at pos.
    void close_over() {
      work.clear();
      for (uint32_t s : cur)
        if (!work.push_back(s)) oom = true;
      while (!work.empty() && !oom && !accepted) {
        uint32_t s = work.back();
        static_cast<void>(work.resize(work.size() - 1));  // shrinking cannot fail
        uint32_t at = s >> 1;
        bool nlp = (s & 1) != 0;
        const item<C> &it = m.code.items[at];
        switch (it.k) {
          case kind::star:
            if (!(pos < m.len && m.string[pos] == '.' && nlp)) reach(at + 1, nlp);
            break;
          case kind::group:
            if (it.ch == '!') {
              start_after_negation(at, nlp);
              break;
            }
            if (it.ch == '?' || it.ch == '*') reach(it.after, nlp);
            for (uint32_t i = 0; i < it.b; i++) reach(m.code.starts[it.a + i], nlp);
            break;
          case kind::alt_end: {
            if (it.a == group) {
              if (!ends->push_back(static_cast<uint32_t>(pos))) oom = true;
              break;
            }
            const item<C> &g = m.code.items[it.a];
            if (g.ch == '*' || g.ch == '+') reach(it.a, nlp);
            if (g.ch != '*') reach(g.after, nlp);
            break;
          }
          case kind::end:
            if (group == kNone && (pos == m.len || ((m.flags & FNM_LEADING_DIR) && m.string[pos] == '/')))
              accepted = true;
            break;
          default: break;
        }
      }
    }

    // The rest after a negation starts wherever none of its alternatives can end.
    void start_after_negation(uint32_t at, bool nlp) {
      const known *k = m.negation_ends(at, pos, nlp);
      if (k == nullptr) {
        oom = true;
        return;
      }
      const item<C> &g = m.code.items[at];
      uint32_t next_end = k->offset, ends_end = k->offset + k->count;
      if (next_end == ends_end || m.pool[next_end] != pos) reach(g.after, nlp);
      if (next_end != ends_end && m.pool[next_end] == pos) next_end++;
      if (is_always.empty() && !is_always.resize(m.code.negations, 0)) oom = true;
      if (oom || is_always[g.negation]) return;
      keep({g.negation, g.after, next_end, ends_end});
    }

    // Whether the negation's ends left are every position from the next one to the string's end.
    bool ends_every_position_left(const pending &p) const {
      uint32_t left = p.ends_end - p.next_end;
      return left != 0 && m.pool[p.next_end] == pos + 1 && m.pool[p.ends_end - 1] == m.len &&
             m.pool[p.ends_end - 1] - m.pool[p.next_end] == left - 1;
    }

    // Holds a started negation for the positions after pos, unless every one of them is an end.
    void keep(const pending &p) {
      if (ends_every_position_left(p)) return;
      if (p.ends_end == p.next_end) {
        is_always[p.negation] = 1;
        if (!always.push_back(p.after)) oom = true;
      } else if (!open.push_back(p)) {
        oom = true;
      }
    }

    // At a new position: the rests of earlier negations that are live here.
    void add_negation_rests() {
      bool nlp = m.nlp_after(pos);
      for (uint32_t after : always) add(cur, state(after, nlp));
      size_t kept = 0;
      for (size_t i = 0; i < open.size(); i++) {
        pending p = open[i];
        if (is_always[p.negation]) continue;
        if (m.pool[p.next_end] == pos) {
          p.next_end++;
        } else {
          add(cur, state(p.after, nlp));
        }
        uint32_t left = p.ends_end - p.next_end;
        if (left == 0) {
          is_always[p.negation] = 1;
          if (!always.push_back(p.after)) oom = true;
        } else if (!ends_every_position_left(p)) {
          open[kept++] = p;
        }
      }
      static_cast<void>(open.resize(kept));  // shrinking cannot fail
    }

    // Moves every live state over the character at pos into `next`.
    void step() {
      next.clear();
      C c = m.string[pos];
      bool slash_stop = c == '/' && m.pathname();
      bool nlp_next = c == '/' && m.period_rules();
      for (uint32_t s : cur) {
        uint32_t at = s >> 1;
        const item<C> &it = m.code.items[at];
        bool free_char = !slash_stop && !(c == '.' && (s & 1) != 0);
        bool takes = false;
        switch (it.k) {
          case kind::literal: takes = m.fold(c) == it.ch; break;
          case kind::any: takes = free_char; break;
          case kind::bracket: takes = free_char && m.in_bracket(it, c); break;
          case kind::star:
            if (free_char) add(next, state(at, nlp_next));
            break;
          default: break;
        }
        if (takes) add(next, state(at + 1, nlp_next));
      }
    }

    // Runs from origin over the rest of the string; for the whole pattern, true when it matches.
    bool go() {
      pos = origin;
      while (!oom) {
        stamp = ++m.stamp;
        for (uint32_t s : cur) m.marks[s] = stamp;
        if (pos != origin) add_negation_rests();
        close_over();
        if (accepted || oom || pos == m.len || (cur.empty() && open.empty() && always.empty())) break;
        stamp = ++m.stamp;
        step();
        cur.clear();
        for (uint32_t s : next)
          if (!cur.push_back(s)) oom = true;
        pos++;
      }
      return accepted;
    }
  };

  size_t slot(uint32_t negation, size_t start, bool nlp) const {
    uint64_t h = (uint64_t{negation} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{start} * 2 + (nlp ? 1 : 0));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32)) & (memo.size() - 1);
  }

  known *find_slot(uint32_t negation, size_t start, bool nlp) {
    size_t j = slot(negation, start, nlp);
    while (memo[j].start != kNone && !(memo[j].negation == negation && memo[j].start == start && memo[j].nlp == nlp))
      j = (j + 1) & (memo.size() - 1);
    return &memo[j];
  }

  // Keeps the table at most half full.
  bool make_room() {
    if ((memo_used + 1) * 2 <= memo.size()) return true;
    suite::growable<known> old(std::move(memo));
    size_t room = old.size() == 0 ? 64 : old.size() * 2;
    if (!memo.resize(room, known{0, kNone, false, 0, 0})) return false;
    for (const known &k : old)
      if (k.start != kNone) *find_slot(k.negation, k.start, k.nlp) = k;
    return true;
  }

  const known *negation_ends(uint32_t group, size_t start, bool nlp) {
    const item<C> &g = code.items[group];
    if (!make_room()) return nullptr;
    known *k = find_slot(g.negation, start, nlp);
    if (k->start != kNone) return k;
    suite::growable<uint32_t> ends;
    run r{*this, group, start, &ends};
    for (uint32_t i = 0; i < g.b; i++)
      if (!r.cur.push_back(state(code.starts[g.a + i], nlp))) return nullptr;
    r.go();
    if (r.oom) return nullptr;
    // The nested runs may have grown the table, so the slot is found again.
    if (!make_room()) return nullptr;
    k = find_slot(g.negation, start, nlp);
    *k = {g.negation, static_cast<uint32_t>(start), nlp, static_cast<uint32_t>(pool.size()), 0};
    // Ends arrive in position order, repeated where several alternatives end together.
    for (uint32_t e : ends) {
      if (k->count != 0 && pool.back() == e) continue;
      if (!pool.push_back(e)) return nullptr;
      k->count++;
    }
    memo_used++;
    return k;
  }

  // Without groups every item but a star takes exactly one character, and whether it takes one depends
  // only on the position (the leading-period rule included). Then only the last star ever needs to grow:
  // any match an earlier star's growth would give, the last one gives by taking the same characters,
  // and under FNM_PATHNAME no star can cross the '/' that a later '/' of the pattern must meet.
  bool match_plain() const {
    size_t pi = 0, n = 0;
    size_t star = kNone, star_n = 0;
    auto hidden_period = [&](size_t at) {
      return string[at] == '.' && (at == 0 ? (flags & FNM_PERIOD) != 0 : nlp_after(at));
    };
    for (;;) {
      const item<C> &it = code.items[pi];
      bool free_char = n < len && !(pathname() && string[n] == '/') && !hidden_period(n);
      bool takes = false;
      switch (it.k) {
        case kind::end:
          if (n == len || ((flags & FNM_LEADING_DIR) && string[n] == '/')) return true;
          break;
        case kind::star:
          if (n < len && hidden_period(n)) break;
          star = pi++;
          star_n = n;
          continue;
        case kind::literal: takes = n < len && fold(string[n]) == it.ch; break;
        case kind::any: takes = free_char; break;
        case kind::bracket: takes = free_char && in_bracket(it, string[n]); break;
        default: break;
      }
      if (takes) {
        pi++;
        n++;
        continue;
      }
      if (star == kNone || star_n == len || (pathname() && string[star_n] == '/')) return false;
      pi = star + 1;
      n = ++star_n;
    }
  }

  // 0, FNM_NOMATCH, or -1 when memory runs out.
  int match() {
    outcome compiled = compile();
    if (compiled != outcome::ok) return compiled == outcome::too_deep ? kNoMatch : -1;
    if (!code.has_groups) return match_plain() ? 0 : kNoMatch;
    if (len >= kNone || !marks.resize(code.items.size() * 2, 0)) return -1;
    run r{*this, kNone, 0, nullptr};
    if (!r.cur.push_back(state(0, (flags & FNM_PERIOD) != 0))) return -1;
    bool ok = r.go();
    if (r.oom) return -1;
    return ok ? 0 : kNoMatch;
  }
};

template <class C> int run_matcher(const C *pattern, const C *string, size_t string_len, int flags) {
  matcher<C> m{flags, pattern, string, string_len, {}};
  int result = m.match();
  if (result < 0) errno = ENOMEM;
  return result;
}

int byte_match(const char *pattern, const char *string, int flags) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  return run_matcher(reinterpret_cast<const unsigned char *>(pattern), s, strlen(string), flags);
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT int posix_fnmatch(const char *pattern, const char *string, int flags) {
  if (MB_CUR_MAX == 1) return byte_match(pattern, string, flags);
  mbstate_t state = {};
  const char *p = pattern;
  size_t pattern_len = mbsrtowcs(nullptr, &p, 0, &state);
  if (pattern_len == static_cast<size_t>(-1)) return byte_match(pattern, string, flags);
  state = {};
  const char *s = string;
  size_t string_len = mbsrtowcs(nullptr, &s, 0, &state);
  if (string_len == static_cast<size_t>(-1)) return byte_match(pattern, string, flags);
  if (pattern_len >= SIZE_MAX / sizeof(wchar_t) - 2 || string_len > SIZE_MAX / sizeof(wchar_t) - 2 - pattern_len) {
    errno = ENOMEM;
    return -1;
  }
  size_t total = pattern_len + 1 + string_len + 1;
  wchar_t local[kStackWide];
  wchar_t *wide = local;
  if (total >= kStackWide) {
    wide = static_cast<wchar_t *>(rpl_malloc(total * sizeof(wchar_t)));
    if (wide == nullptr) {
      errno = ENOMEM;
      return -1;
    }
  }
  wchar_t *wide_string = wide + pattern_len + 1;
  state = {};
  p = pattern;
  mbsrtowcs(wide, &p, pattern_len + 1, &state);
  state = {};
  s = string;
  mbsrtowcs(wide_string, &s, string_len + 1, &state);
  int result = run_matcher(static_cast<const wchar_t *>(wide), wide_string, string_len, flags);
  if (wide != local) free(wide);
  return result;
}

}  // extern "C"
