// Shell wildcard matching with the file-name rules and the extended operators ?(...), *(...), +(...),
// @(...) and !(...). One matcher serves bytes and wide characters; in a multibyte locale both strings
// are converted first so that a pattern character stands for a whole character.
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <atomic>
#include <new>

#include "toolbase.h"

namespace {

constexpr int kNoMatch = FNM_NOMATCH;
// Alternative texts up to this size are kept on the stack; nested groups recurse, so it stays small.
constexpr size_t kStackAlternatives = 512;
// Wide copies of both strings below this many characters live on the stack.
constexpr size_t kStackWide = 2000;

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

template <class C> size_t length(const C *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

bool is_ext_operator(int c) { return c == '?' || c == '*' || c == '+' || c == '@' || c == '!'; }

bool leading_period_rules(int flags) { return (flags & (FNM_PATHNAME | FNM_PERIOD)) == (FNM_PATHNAME | FNM_PERIOD); }

// Sub-matches inside groups and after '*' see a leading period only where a '/' comes before it.
int sub_flags(int flags) { return (flags & FNM_PATHNAME) ? flags : flags & ~FNM_PERIOD; }

// Results of repeating a group on the rest of a string, kept for one call: without them "+(*)x" and the
// like retry the same ends of the string exponentially often. A collision only costs a recomputation.
template <class C> struct repeat_cache {
  static constexpr size_t kSlots = 2048;
  struct slot {
    const C *group = nullptr, *from = nullptr, *end = nullptr;
    int flags = 0;
    bool no_leading_period = false;
    int result = 0;
  } slots[kSlots];

  slot &at(const C *group, const C *from, const C *end) {
    uintptr_t h = reinterpret_cast<uintptr_t>(group) * 31 + reinterpret_cast<uintptr_t>(from) * 7 +
                  reinterpret_cast<uintptr_t>(end);
    return slots[(h ^ h >> 9) % kSlots];
  }
};

template <class C> struct matcher {
  using traits = char_traits<C>;
  int flags;
  repeat_cache<C> *cache;

  C fold(C c) const { return (flags & FNM_CASEFOLD) ? traits::lower(c) : c; }

  // p at the first character after '[' of a bracket expression (or group member); steps over it and
  // returns the position of its closing ']', or null when it is not terminated.
  static const C *skip_bracket(const C *p) {
    if (*p == '!' || (caret_negates() && *p == '^')) p++;
    if (*p == ']') p++;
    while (*p != ']') {
      if (*p == 0) return nullptr;
      p++;
    }
    return p;
  }

  // The position after the group whose '(' is at pattern, or pattern itself when it is not closed.
  static const C *end_pattern(const C *pattern) {
    const C *p = pattern + 1;
    for (;; p++) {
      if (*p == 0) return pattern;
      if (*p == '[') {
        p = skip_bracket(p + 1);
        if (p == nullptr) return pattern;
      } else if (is_ext_operator(*p) && p[1] == '(') {
        const C *after = end_pattern(p + 1);
        if (after == p + 1) return pattern;
        // Resume at the character after the nested group, which may close this one.
        p = after - 1;
      } else if (*p == ')') {
        return p + 1;
      }
    }
  }

  // Splits the group whose '(' is at pattern into alternatives, calling f (start, end) for each.
  // Returns the group's closing ')' or null when the group is malformed.
  template <class F> static const C *split(const C *pattern, F &&f) {
    const C *start = pattern + 1;
    size_t level = 0;
    for (const C *p = start;; p++) {
      if (*p == 0) return nullptr;
      if (*p == '[') {
        p = skip_bracket(p + 1);
        if (p == nullptr) return nullptr;
      } else if (is_ext_operator(*p) && p[1] == '(') {
        level++;
        p++;
      } else if (*p == ')') {
        if (level == 0) {
          f(start, p);
          return p;
        }
        level--;
      } else if (*p == '|' && level == 0) {
        f(start, p);
        start = p + 1;
      }
    }
  }

  // The group starting at its operator, with the rest of the pattern, against [from, end).
  int repeat(const C *group, const C *from, const C *end, bool no_leading_period) const {
    auto &slot = cache->at(group, from, end);
    if (slot.group == group && slot.from == from && slot.end == end && slot.flags == flags &&
        slot.no_leading_period == no_leading_period)
      return slot.result;
    int result = match(group, from, end, no_leading_period);
    auto &again = cache->at(group, from, end);
    again.group = group;
    again.from = from;
    again.end = end;
    again.flags = flags;
    again.no_leading_period = no_leading_period;
    again.result = result;
    return result;
  }

  // no_leading_period for the part of the string that starts at rs.
  bool period_at(const C *string, const C *rs, bool no_leading_period) const {
    if (rs == string) return no_leading_period;
    return rs[-1] == '/' && leading_period_rules(flags);
  }

  int ext_match(C opt, const C *pattern, const C *string, const C *string_end, bool no_leading_period) const {
    size_t total = 0;
    const C *close = split(pattern, [&](const C *s, const C *e) { total += static_cast<size_t>(e - s) + 1; });
    if (close == nullptr) return -1;
    const C *rest = close + 1;
    size_t rest_len = length(rest);
    bool append_rest = opt == '?' || opt == '@';
    size_t count = 0;
    split(pattern, [&](const C *, const C *) { count++; });
    if (append_rest) {
      if (rest_len > (SIZE_MAX / sizeof(C) - total) / count) return -1;
      total += count * rest_len;
    }
    if (total > SIZE_MAX / sizeof(C)) return -1;

    C local[kStackAlternatives / sizeof(C)];
    C *block = local;
    if (total > sizeof local / sizeof(C)) {
      block = static_cast<C *>(rpl_malloc(total * sizeof(C)));
      if (block == nullptr) return -1;
    }
    C *q = block;
    split(pattern, [&](const C *s, const C *e) {
      memcpy(q, s, static_cast<size_t>(e - s) * sizeof(C));
      q += e - s;
      if (append_rest) {
        memcpy(q, rest, rest_len * sizeof(C));
        q += rest_len;
      }
      *q++ = 0;
    });
    int result = match_group(opt, pattern, block, count, rest, string, string_end, no_leading_period);
    if (block != local) free(block);
    return result;
  }

  int match_group(C opt, const C *pattern, const C *alternatives, size_t count, const C *rest, const C *string,
                  const C *string_end, bool no_leading_period) const {
    matcher sub{sub_flags(flags), cache};
    auto each = [&](auto &&f) {
      const C *a = alternatives;
      for (size_t i = 0; i < count; i++) {
        if (f(a)) return true;
        a += length(a) + 1;
      }
      return false;
    };
    switch (opt) {
      case '*':
        if (match(rest, string, string_end, no_leading_period) == 0) return 0;
        [[fallthrough]];
      case '+':
        return each([&](const C *alt) {
          for (const C *rs = string; rs <= string_end; rs++) {
            if (sub.match(alt, string, rs, no_leading_period) != 0) continue;
            bool nlp = period_at(string, rs, no_leading_period);
            if (sub.match(rest, rs, string_end, nlp) == 0) return true;
            // One more repetition of the group, operator included.
            if (rs != string && sub.repeat(pattern - 1, rs, string_end, nlp) == 0) return true;
          }
          return false;
        })
                   ? 0
                   : kNoMatch;
      case '?':
        if (match(rest, string, string_end, no_leading_period) == 0) return 0;
        [[fallthrough]];
      case '@':
        return each([&](const C *alt) { return sub.match(alt, string, string_end, no_leading_period) == 0; })
                   ? 0
                   : kNoMatch;
      case '!':
        for (const C *rs = string; rs <= string_end; rs++) {
          bool any = each([&](const C *alt) { return sub.match(alt, string, rs, no_leading_period) == 0; });
          if (!any && sub.match(rest, rs, string_end, period_at(string, rs, no_leading_period)) == 0) return 0;
        }
        return kNoMatch;
      default: return kNoMatch;
    }
  }

  // p just after the '['; returns 0 when the character at n is in the expression, 1 when not (the
  // pattern continues at *next), or -1 when the pattern fails outright.
  int bracket(const C *&p, const C *n) const {
    bool negate = *p == '!' || (caret_negates() && *p == '^');
    if (negate) p++;
    C fn = fold(*n);
    bool escapes = !(flags & FNM_NOESCAPE);
    C c = *p++;
    for (;;) {
      C member;
      bool plain = false;
      if (escapes && c == '\\') {
        if (*p == 0) return -1;
        member = fold(*p++);
        plain = true;
      } else if (c == '[' && *p == ':') {
        char name[256];
        size_t len = 0;
        const C *q = p + 1;
        for (;; q++) {
          if (q[0] == ':' && q[1] == ']') break;
          if (*q < 'a' || *q > 'y') break;
          if (len == 255) return -1;
          name[len++] = static_cast<char>(*q);
        }
        if (q[0] == ':' && q[1] == ']') {
          name[len] = '\0';
          wctype_t type = wctype(name);
          if (type == 0) return -1;
          p = q + 2;
          if (traits::in_class(*n, type)) return finish_match(p, negate);
          c = *p++;
          if (c == ']') break;
          continue;
        }
        member = c;
        plain = true;
      } else if (c == 0) {
        return -1;
      } else {
        member = fold(c);
        plain = true;
      }
      if (plain) {
        if (*p == '-' && p[1] != 0 && p[1] != ']') {
          C end = p[1];
          p += 2;
          if (escapes && end == '\\') {
            end = *p++;
            if (end == 0) return -1;
          }
          // Both ends fold like the character, so that [A-C] also takes b under case folding.
          if (member <= fn && fn <= fold(end)) return finish_match(p, negate);
        } else if (member == fn) {
          return finish_match(p, negate);
        }
        c = *p++;
        if (c == ']') break;
      }
    }
    return negate ? 0 : 1;
  }

  // After a member matched: steps over the rest of the expression.
  int finish_match(const C *&p, bool negate) const {
    bool escapes = !(flags & FNM_NOESCAPE);
    for (;;) {
      C c = *p++;
      if (c == 0) return -1;
      if (c == ']') break;
      if (escapes && c == '\\') {
        if (*p == 0) return -1;
        p++;
      } else if (c == '[' && *p == ':') {
        const C *q = p + 1;
        while (*q >= 'a' && *q <= 'y') q++;
        if (q[0] == ':' && q[1] == ']') p = q + 2;
      } else if (c == '[' && *p == '=') {
        if (p[1] == 0) return -1;
        if (p[2] == '=' && p[3] == ']') p += 4;
      } else if (c == '[' && *p == '.') {
        const C *q = p + 1;
        while (*q != 0 && !(q[0] == '.' && q[1] == ']')) q++;
        if (*q == 0) return -1;
        p = q + 2;
      }
    }
    return negate ? 1 : 0;
  }

  int match(const C *p, const C *n, const C *string_end, bool no_leading_period) const {
    bool ext = (flags & FNM_EXTMATCH) != 0;
    bool pathname = (flags & FNM_PATHNAME) != 0;
    C c;
    while ((c = *p++) != 0) {
      bool new_no_leading_period = false;
      c = fold(c);
      switch (c) {
        case '?':
          if (ext && *p == '(') {
            int r = ext_match(c, p, n, string_end, no_leading_period);
            if (r != -1) return r;
          }
          if (n == string_end || (*n == '/' && pathname) || (*n == '.' && no_leading_period)) return kNoMatch;
          break;
        case '\\':
          if (!(flags & FNM_NOESCAPE)) {
            c = *p++;
            if (c == 0) return kNoMatch;
            c = fold(c);
          }
          if (n == string_end || fold(*n) != c) return kNoMatch;
          break;
        case '*': return star(p, n, string_end, no_leading_period);
        case '[': {
          if (n == string_end || (*n == '.' && no_leading_period) || (*n == '/' && pathname)) return kNoMatch;
          int r = bracket(p, n);
          if (r != 0) return kNoMatch;
          break;
        }
        case '+':
        case '@':
        case '!':
          if (ext && *p == '(') {
            int r = ext_match(c, p, n, string_end, no_leading_period);
            if (r != -1) return r;
          }
          if (n == string_end || c != fold(*n)) return kNoMatch;
          break;
        case '/':
          if (leading_period_rules(flags)) {
            if (n == string_end || *n != '/') return kNoMatch;
            new_no_leading_period = true;
            break;
          }
          [[fallthrough]];
        default:
          if (n == string_end || c != fold(*n)) return kNoMatch;
      }
      no_leading_period = new_no_leading_period;
      n++;
    }
    if (n == string_end) return 0;
    if ((flags & FNM_LEADING_DIR) && *n == '/') return 0;
    return kNoMatch;
  }

  // p just after a '*'.
  int star(const C *p, const C *n, const C *string_end, bool no_leading_period) const {
    bool ext = (flags & FNM_EXTMATCH) != 0;
    bool pathname = (flags & FNM_PATHNAME) != 0;
    if (ext && *p == '(') {
      int r = ext_match('*', p, n, string_end, no_leading_period);
      if (r != -1) return r;
    }
    if (n != string_end && *n == '.' && no_leading_period) return kNoMatch;
    C c;
    for (c = *p++; c == '?' || c == '*'; c = *p++) {
      if (ext && *p == '(') {
        const C *after = end_pattern(p);
        if (after != p) {
          p = after;
          continue;
        }
      }
      if (c == '?') {
        if (n == string_end || (*n == '/' && pathname)) return kNoMatch;
        n++;
      }
    }
    if (c == 0) {
      if (pathname && !(flags & FNM_LEADING_DIR))
        for (const C *s = n; s < string_end; s++)
          if (*s == '/') return kNoMatch;
      return 0;
    }
    const C *endp = string_end;
    if (pathname)
      for (const C *s = n; s < string_end; s++)
        if (*s == '/') {
          endp = s;
          break;
        }
    matcher sub{sub_flags(flags), cache};
    p--;
    if (c == '[' || (ext && (c == '@' || c == '+' || c == '!') && p[1] == '(')) {
      for (bool nlp = no_leading_period; n < endp; n++, nlp = false)
        if (sub.match(p, n, string_end, nlp) == 0) return 0;
    } else if (c == '/' && pathname) {
      while (n < string_end && *n != '/') n++;
      if (n < string_end && match(p + 1, n + 1, string_end, (flags & FNM_PERIOD) != 0) == 0) return 0;
    } else {
      C want = c;
      if (want == '\\' && !(flags & FNM_NOESCAPE)) want = p[1];
      want = fold(want);
      for (bool nlp = no_leading_period; n < endp; n++, nlp = false)
        if (fold(*n) == want && sub.match(p, n, string_end, nlp) == 0) return 0;
    }
    return kNoMatch;
  }
};

template <class C> int run(const C *pattern, const C *string, size_t string_len, int flags) {
  // Only repeated groups use the cache, so only a pattern that may have them pays for it.
  repeat_cache<C> *cache = nullptr;
  if (flags & FNM_EXTMATCH) {
    cache = static_cast<repeat_cache<C> *>(rpl_malloc(sizeof(repeat_cache<C>)));
    if (cache == nullptr) {
      errno = ENOMEM;
      return -1;
    }
    new (cache) repeat_cache<C>();
  }
  matcher<C> m{flags, cache};
  int result = m.match(pattern, string, string + string_len, (flags & FNM_PERIOD) != 0);
  free(cache);
  return result;
}

int byte_match(const char *pattern, const char *string, int flags) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  return run(reinterpret_cast<const unsigned char *>(pattern), s, strlen(string), flags);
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
  int result = run(static_cast<const wchar_t *>(wide), wide_string, string_len, flags);
  if (wide != local) free(wide);
  return result;
}

}  // extern "C"
