// Locale-independent ASCII classes and comparisons, substring search that starts naively and switches to
// Knuth-Morris-Pratt once the naive search proves slow (so the worst case stays linear), its multibyte
// form that never matches inside a character, and temporary blocks from the heap that freea recognises.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "toolbase.h"

namespace {

// ---- Temporary blocks: a 16-byte header with a link and a magic word, in buckets by address.
constexpr uint32_t kMagic = 0x1415FB4A;
constexpr size_t kHeader = 16;
constexpr size_t kBuckets = 257;
constexpr size_t kStackThreshold = 4015;

struct block_header {
  block_header *next;
  uint32_t pad;
  uint32_t magic;
};
static_assert(sizeof(block_header) == kHeader, "header size");

block_header *buckets[kBuckets];

size_t bucket_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) % kBuckets; }

// ---- Characters compared by the search members.
struct byte_equal {
  bool operator()(unsigned char a, unsigned char b) const { return a == b; }
};
struct caseless_equal {
  bool operator()(unsigned char a, unsigned char b) const { return c_tolower(a) == c_tolower(b); }
};

// The Knuth-Morris-Pratt shift table of an m-character needle: table[i] is how far the candidate start
// moves when the match fails at needle character i. `same(a, b)` compares needle characters a and b.
template <class Same> void fill_shift_table(size_t *table, size_t m, Same same) {
  table[1] = 1;
  size_t j = 0;
  for (size_t i = 2; i < m; i++) {
    for (;;) {
      if (same(i - 1, j)) {
        table[i] = i - ++j;
        break;
      }
      if (j == 0) {
        table[i] = i;
        break;
      }
      j = j - table[j];
    }
  }
}

// Knuth-Morris-Pratt over the rest of the haystack; false when its table could not be had.
template <class Eq> bool knuth_morris_pratt(const char *haystack, const char *needle, const char **result, Eq eq) {
  size_t m = strlen(needle);
  size_t bytes = (m + 1) * sizeof(size_t);  // table[1] is set even for the shortest needle
  size_t stack_table[kStackThreshold / sizeof(size_t)];
  size_t *table = bytes <= sizeof stack_table ? stack_table : static_cast<size_t *>(mmalloca(bytes));
  if (table == nullptr) return false;
  const unsigned char *n = reinterpret_cast<const unsigned char *>(needle);
  fill_shift_table(table, m, [&](size_t a, size_t b) { return eq(n[a], n[b]); });
  *result = nullptr;
  size_t j = 0;
  const char *rhaystack = haystack;
  for (const char *phaystack = haystack; *phaystack != '\0';) {
    if (eq(static_cast<unsigned char>(n[j]), static_cast<unsigned char>(*phaystack))) {
      j++;
      phaystack++;
      if (j == m) {
        *result = rhaystack;
        break;
      }
    } else if (j > 0) {
      rhaystack += table[j];
      j -= table[j];
    } else {
      rhaystack++;
      phaystack++;
    }
  }
  if (table != stack_table) freea(table);
  return true;
}

template <class Eq> char *deferred_search(const char *haystack, const char *needle, Eq eq) {
  if (*needle == '\0') return const_cast<char *>(haystack);
  bool try_kmp = true;
  size_t outer = 0, comparisons = 0, last_checked = 0;
  const char *needle_last_ccount = needle;
  for (;; haystack++) {
    if (*haystack == '\0') return nullptr;
    if (try_kmp && outer >= 10 && comparisons >= 5 * outer) {
      // Measure the needle only as far as the comparisons already went.
      if (needle_last_ccount != nullptr) {
        needle_last_ccount += rpl_strnlen(needle_last_ccount, comparisons - last_checked);
        if (*needle_last_ccount == '\0') needle_last_ccount = nullptr;
        last_checked = comparisons;
      }
      if (needle_last_ccount == nullptr) {
        const char *result;
        if (knuth_morris_pratt(haystack, needle, &result, eq)) return const_cast<char *>(result);
        try_kmp = false;
      }
    }
    outer++;
    comparisons++;
    if (eq(static_cast<unsigned char>(*haystack), static_cast<unsigned char>(*needle))) {
      const char *rh = haystack + 1, *rn = needle + 1;
      for (;; rh++, rn++) {
        if (*rn == '\0') return const_cast<char *>(haystack);
        if (*rh == '\0') return nullptr;
        comparisons++;
        if (!eq(static_cast<unsigned char>(*rh), static_cast<unsigned char>(*rn))) break;
      }
    }
  }
}

// ---- Multibyte characters of the current locale.
bool is_basic(unsigned char c) {
  return c == '\t' || c == '\v' || c == '\f' || (c >= 0x20 && c <= 0x7E && c != '$' && c != '@' && c != '`');
}

struct mbchar {
  const char *ptr;
  size_t bytes;
  bool wc_valid;
  wchar_t wc;
};

bool mb_equal(const mbchar &a, const mbchar &b) {
  if (a.wc_valid && b.wc_valid) return a.wc == b.wc;
  return a.bytes == b.bytes && memcmp(a.ptr, b.ptr, a.bytes) == 0;
}

struct mbiter {
  const char *p;
  mbstate_t state;
  bool in_shift = false;

  explicit mbiter(const char *s) : p(s) { memset(&state, 0, sizeof state); }

  mbchar next() {
    mbchar c{p, 1, true, static_cast<wchar_t>(static_cast<unsigned char>(*p))};
    if (!in_shift && is_basic(static_cast<unsigned char>(*p))) return c;
    if (*p == '\0') return c;
    in_shift = true;
    // Offered up to the terminator, not including it: a sequence cut off by the end is incomplete.
    size_t avail = rpl_strnlen(p, MB_CUR_MAX);
    size_t bytes = mbrtowc(&c.wc, p, avail, &state);
    if (bytes == static_cast<size_t>(-1)) {
      c.bytes = 1;
      c.wc_valid = false;
      memset(&state, 0, sizeof state);
    } else if (bytes == static_cast<size_t>(-2)) {
      c.bytes = strlen(p);
      c.wc_valid = false;
    } else {
      c.bytes = bytes == 0 ? 1 : bytes;
    }
    if (mbsinit(&state)) in_shift = false;
    return c;
  }
};

// Needle characters decoded once; false when the table cannot be had.
bool knuth_morris_pratt_multibyte(const char *haystack, const char *needle, const char **result) {
  size_t m = mbslen(needle);
  size_t bytes = m * sizeof(mbchar) + (m + 1) * sizeof(size_t);
  void *memory = mmalloca(bytes);
  if (memory == nullptr) return false;
  auto *chars = static_cast<mbchar *>(memory);
  auto *table = reinterpret_cast<size_t *>(chars + m);
  mbiter ni(needle);
  for (size_t i = 0; i < m; i++) {
    chars[i] = ni.next();
    ni.p += chars[i].bytes;
  }
  fill_shift_table(table, m, [&](size_t a, size_t b) { return mb_equal(chars[a], chars[b]); });
  *result = nullptr;
  size_t j = 0;
  // The candidate start advances over whole characters, so a match never starts inside one.
  mbiter start(haystack), scan(haystack);
  while (*scan.p != '\0') {
    mbchar c = scan.next();
    if (mb_equal(chars[j], c)) {
      j++;
      scan.p += c.bytes;
      if (j == m) {
        *result = start.p;
        break;
      }
    } else if (j > 0) {
      for (size_t count = table[j]; count > 0; count--) start.p += start.next().bytes;
      j -= table[j];
    } else {
      start.p += start.next().bytes;
      scan.p += c.bytes;
    }
  }
  freea(memory);
  return true;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT bool c_isascii(int c) { return c >= 0 && c <= 0x7F; }
TOOLBASE_EXPORT bool c_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
TOOLBASE_EXPORT bool c_isdigit(int c) { return c >= '0' && c <= '9'; }
TOOLBASE_EXPORT bool c_isalnum(int c) { return c_isalpha(c) || c_isdigit(c); }
TOOLBASE_EXPORT bool c_isblank(int c) { return c == ' ' || c == '\t'; }
TOOLBASE_EXPORT bool c_iscntrl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
TOOLBASE_EXPORT bool c_islower(int c) { return c >= 'a' && c <= 'z'; }
TOOLBASE_EXPORT bool c_isupper(int c) { return c >= 'A' && c <= 'Z'; }
TOOLBASE_EXPORT bool c_isgraph(int c) { return c >= 0x21 && c <= 0x7E; }
TOOLBASE_EXPORT bool c_isprint(int c) { return c >= 0x20 && c <= 0x7E; }
TOOLBASE_EXPORT bool c_ispunct(int c) { return c_isgraph(c) && !c_isalnum(c); }
TOOLBASE_EXPORT bool c_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
TOOLBASE_EXPORT bool c_isxdigit(int c) { return c_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
TOOLBASE_EXPORT int c_tolower(int c) { return c_isupper(c) ? c - 'A' + 'a' : c; }
TOOLBASE_EXPORT int c_toupper(int c) { return c_islower(c) ? c - 'a' + 'A' : c; }

TOOLBASE_EXPORT int c_strcasecmp(const char *s1, const char *s2) {
  if (s1 == s2) return 0;
  auto *p1 = reinterpret_cast<const unsigned char *>(s1);
  auto *p2 = reinterpret_cast<const unsigned char *>(s2);
  unsigned char c1, c2;
  do {
    c1 = static_cast<unsigned char>(c_tolower(*p1++));
    c2 = static_cast<unsigned char>(c_tolower(*p2++));
    if (c1 == '\0') break;
  } while (c1 == c2);
  return c1 - c2;
}

TOOLBASE_EXPORT int c_strncasecmp(const char *s1, const char *s2, size_t n) {
  if (s1 == s2 || n == 0) return 0;
  auto *p1 = reinterpret_cast<const unsigned char *>(s1);
  auto *p2 = reinterpret_cast<const unsigned char *>(s2);
  unsigned char c1, c2;
  do {
    c1 = static_cast<unsigned char>(c_tolower(*p1++));
    c2 = static_cast<unsigned char>(c_tolower(*p2++));
    if (--n == 0 || c1 == '\0') break;
  } while (c1 == c2);
  return c1 - c2;
}

TOOLBASE_EXPORT char *c_strstr(const char *haystack, const char *needle) {
  return deferred_search(haystack, needle, byte_equal{});
}

TOOLBASE_EXPORT char *c_strcasestr(const char *haystack, const char *needle) {
  return deferred_search(haystack, needle, caseless_equal{});
}

TOOLBASE_EXPORT size_t mbslen(const char *string) {
  if (MB_CUR_MAX <= 1) return strlen(string);
  size_t count = 0;
  for (mbiter it(string); *it.p != '\0'; count++) it.p += it.next().bytes;
  return count;
}

TOOLBASE_EXPORT char *mbsstr(const char *haystack, const char *needle) {
  if (MB_CUR_MAX <= 1) return deferred_search(haystack, needle, byte_equal{});
  if (*needle == '\0') return const_cast<char *>(haystack);
  bool try_kmp = true;
  size_t outer = 0, comparisons = 0;
  for (mbiter h(haystack);;) {
    if (*h.p == '\0') return nullptr;
    if (try_kmp && outer >= 10 && comparisons >= 5 * outer && mbslen(needle) <= comparisons) {
      const char *result;
      if (knuth_morris_pratt_multibyte(h.p, needle, &result)) return const_cast<char *>(result);
      try_kmp = false;
    }
    outer++;
    comparisons++;
    mbiter at = h;
    mbchar first = at.next();
    mbiter n(needle);
    mbchar nc = n.next();
    if (mb_equal(first, nc)) {
      mbiter rh = at, rn = n;
      rh.p += first.bytes;
      rn.p += nc.bytes;
      for (;;) {
        if (*rn.p == '\0') return const_cast<char *>(h.p);
        if (*rh.p == '\0') return nullptr;
        comparisons++;
        mbchar a = rh.next(), b = rn.next();
        if (!mb_equal(a, b)) break;
        rh.p += a.bytes;
        rn.p += b.bytes;
      }
    }
    h.p += first.bytes;
    h.state = at.state;
    h.in_shift = at.in_shift;
  }
}

TOOLBASE_EXPORT void *mmalloca(size_t n) {
  if (n > SIZE_MAX - kHeader) return nullptr;
  auto *header = static_cast<block_header *>(rpl_malloc(n + kHeader));
  if (header == nullptr) return nullptr;
  void *p = header + 1;
  header->magic = kMagic;
  size_t b = bucket_of(p);
  header->next = buckets[b];
  buckets[b] = header;
  return p;
}

TOOLBASE_EXPORT void freea(void *p) {
  if (p == nullptr) return;
  // Looked up by address first: reading the header of a block that is not ours (a caller's stack
  // buffer) would read outside that buffer.
  for (block_header **link = &buckets[bucket_of(p)]; *link != nullptr; link = &(*link)->next) {
    if (*link + 1 == p && (*link)->magic == kMagic) {
      block_header *found = *link;
      *link = found->next;
      free(found);
      return;
    }
  }
}

}  // extern "C"
