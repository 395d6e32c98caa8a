// Line breaking by the pair-table method of the Unicode line-breaking algorithm, with the classes of
// Unicode 3.1, and breaking to a width. Text in another encoding is converted to UTF-8 and its breaks
// mapped back to the source bytes.
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "linebreak_table.h"
#include "textwidth.h"
#include "toolbase.h"

namespace {

enum lb_class : uint8_t {
  LBP_BK,
  LBP_ZW,
  LBP_IN,
  LBP_GL,
  LBP_BA,
  LBP_BB,
  LBP_B2,
  LBP_HY,
  LBP_NS,
  LBP_OP,
  LBP_CL,
  LBP_QU,
  LBP_EX,
  LBP_ID,
  LBP_NU,
  LBP_IS,
  LBP_SY,
  LBP_AL,
  LBP_PR,
  LBP_PO,
  LBP_CM,
  LBP_SP,
  LBP_CB,
  LBP_SA,
  LBP_AI,
  LBP_XX
};

constexpr ucs4_t kTableLimit = 0xF0000;

lb_class lbrkprop(ucs4_t uc) {
  if (uc >= kTableLimit) return LBP_AL;
  return static_cast<lb_class>(lbrkprop_blocks[lbrkprop_index[uc / 128]][uc % 128]);
}

// ASCII is one block of the table.
lb_class ascii_lbrkprop(uint8_t c) { return static_cast<lb_class>(lbrkprop_blocks[lbrkprop_index[0]][c]); }

bool is_word_class(lb_class c) { return c == LBP_AL || c == LBP_NU; }

// The next character at s: its length, class and width. ASCII needs no decoding.
struct character {
  int count;
  lb_class cls;
  int width;
};
inline character next_character(const uint8_t *s, size_t n, bool cjk) {
  if (s[0] < 0x80) return {1, ascii_lbrkprop(s[0]), ascii_width(s[0])};
  ucs4_t uc;
  int count = u8_mbtouc_unsafe_aux(&uc, s, n);
  return {count, lbrkprop(uc), uc_width_in(uc, cjk)};
}

enum action : char { D, I, P };

// Rows: the class of the last non-space character; columns: the class of the next one (ZW to PO).
constexpr action kPairs[19][19] = {
    /* ZW */ {P, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D},
    /* IN */ {P, I, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* GL */ {P, I, I, I, I, I, I, I, I, P, I, P, I, I, P, P, I, I, I},
    /* BA */ {P, D, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* BB */ {P, I, I, I, I, I, I, I, I, P, I, P, I, I, P, P, I, I, I},
    /* B2 */ {P, D, I, I, D, P, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* HY */ {P, D, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* NS */ {P, D, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* OP */ {P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P},
    /* CL */ {P, D, I, I, D, D, I, P, D, P, I, P, D, D, P, P, D, D, I},
    /* QU */ {P, I, I, I, I, I, I, I, P, P, I, P, I, I, P, P, I, I, I},
    /* EX */ {P, D, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
    /* ID */ {P, I, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, I},
    /* NU */ {P, I, I, I, D, D, I, I, D, P, I, P, D, I, P, P, I, D, I},
    /* IS */ {P, D, I, I, D, D, I, I, D, P, I, P, D, I, P, P, D, D, D},
    /* SY */ {P, D, I, I, D, D, I, I, D, P, I, P, D, I, P, P, D, D, D},
    /* AL */ {P, I, I, I, D, D, I, I, D, P, I, P, D, I, P, P, I, D, D},
    /* PR */ {P, D, I, I, D, D, I, I, I, P, I, P, I, I, P, P, I, D, D},
    /* PO */ {P, D, I, I, D, D, I, I, D, P, I, P, D, D, P, P, D, D, D},
};

void possible_linebreaks(const uint8_t *s, size_t n, bool cjk, char *p) {
  const lb_class ai = cjk ? LBP_ID : LBP_AL;
  memset(p, UC_BREAK_PROHIBITED, n);
  lb_class last = LBP_BK;
  char *seen_space = nullptr, *seen_space2 = nullptr;
  for (size_t at = 0; at < n;) {
    int count = 1;
    lb_class c;
    if (s[at] < 0x80) {
      c = ascii_lbrkprop(s[at]);
    } else {
      ucs4_t uc;
      count = u8_mbtouc_unsafe_aux(&uc, s + at, n - at);
      c = lbrkprop(uc);
    }
    char *q = p + at;
    at += static_cast<size_t>(count);
    if (c == LBP_BK) {
      *q = UC_BREAK_MANDATORY;
      last = LBP_BK;
      seen_space = seen_space2 = nullptr;
    } else if (c == LBP_SP) {
      seen_space2 = seen_space;
      seen_space = q;
    } else {
      if (c == LBP_CM) {
        if (seen_space == nullptr) continue;
        // A combining mark after spaces makes the last space a letter.
        c = LBP_AL;
        q = seen_space;
        seen_space = seen_space2;
      }
      if (c == LBP_CB) c = LBP_ID;
      else if (c == LBP_SA || c == LBP_XX) c = LBP_AL;
      else if (c == LBP_AI) c = ai;
      if (last != LBP_BK) {
        action a = kPairs[last - LBP_ZW][c - LBP_ZW];
        if (a == D || (a == I && seen_space != nullptr)) *q = UC_BREAK_POSSIBLE;
        else *q = UC_BREAK_PROHIBITED;
      } else {
        *q = UC_BREAK_PROHIBITED;
      }
      last = c;
      seen_space = seen_space2 = nullptr;
      // Letters and digits after a letter or digit, with no space between, never allow a break: a word
      // goes by without the pair table.
      if (last == LBP_AL || last == LBP_NU)
        while (at < n && s[at] < 0x80 && is_word_class(ascii_lbrkprop(s[at]))) last = ascii_lbrkprop(s[at++]);
    }
  }
}

// True when no opportunity can become a break: the line holds no mandatory break and, measured whole, fits
// from the start column. Every running column of the breaking pass is at most the start plus the widths so
// far, so nothing there would exceed the width either. The end column is then the start plus the widths.
bool fits_unbroken(const uint8_t *s, size_t n, int width, int start_column, int at_end_columns, const char *o, bool cjk,
                   int *end_column) {
  if (o != nullptr && memchr(o, UC_BREAK_MANDATORY, n) != nullptr) return false;
  long long column = start_column;
  const long long limit = at_end_columns > 0 ? static_cast<long long>(width) - at_end_columns : width;
  for (size_t i = 0; i < n;) {
    character ch = next_character(s + i, n - i, cjk);
    if (ch.cls == LBP_BK) return false;
    if (ch.width > 0) column += ch.width;
    if (column > limit) return false;
    i += static_cast<size_t>(ch.count);
  }
  if (column > limit) return false;
  *end_column = static_cast<int>(column);
  return true;
}

// The number of printable ASCII bytes. When it is n, every byte is a character one column wide that is never a
// mandatory break; otherwise it is still a lower bound of the width, but for a truncated or malformed sequence
// that takes ASCII bytes with it.
size_t count_printable_ascii(const uint8_t *s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; i++) count += static_cast<size_t>(s[i] >= 0x20 && s[i] < 0x7F);
  return count;
}

// The index of the first value at or after i in p that is not UC_BREAK_PROHIBITED, or n.
size_t next_opportunity(const char *p, size_t i, size_t n) {
  constexpr uint64_t kProhibited = 0x0101010101010101ull * UC_BREAK_PROHIBITED;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, p + i, 8);
    if (word != kProhibited) break;
  }
  while (i < n && p[i] == UC_BREAK_PROHIBITED) i++;
  return i;
}

// fits_unbroken for printable ASCII, where the widths are the byte count.
bool fits_printable(size_t n, int width, int start_column, int at_end_columns, const char *o, int *end_column) {
  if (o != nullptr && memchr(o, UC_BREAK_MANDATORY, n) != nullptr) return false;
  const long long limit = at_end_columns > 0 ? static_cast<long long>(width) - at_end_columns : width;
  long long column = static_cast<long long>(start_column) + static_cast<long long>(n);
  if (column > limit) return false;
  *end_column = static_cast<int>(column);
  return true;
}

// Printable ASCII and white space only.
bool plain_ascii(const char *s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) return false;
  }
  return true;
}

bool ascii_compatible(const char *encoding) {
  return strcmp(encoding, "ASCII") == 0 || strncmp(encoding, "ISO-8859-", 9) == 0;
}

// A text's UTF-8 form t (m bytes) and, for each source byte that starts a character, where that character
// starts in t (SIZE_MAX for the others). The breaks found in t go back to the source bytes.
struct utf8_copy {
  char *memory = nullptr;
  size_t *offsets = nullptr;
  char *t = nullptr, *q = nullptr, *o8 = nullptr;
  size_t m = 0;

  bool allocate(size_t n, size_t length) {
    if (n > SIZE_MAX / sizeof(size_t) / 2 || length > SIZE_MAX / 4 - n * sizeof(size_t)) return false;
    memory = static_cast<char *>(malloc(n * sizeof(size_t) + 3 * length));
    if (memory == nullptr) return false;
    m = length;
    offsets = reinterpret_cast<size_t *>(memory);
    t = memory + n * sizeof(size_t);
    q = t + m;
    o8 = q + m;
    for (size_t i = 0; i < n; i++) offsets[i] = static_cast<size_t>(-1);
    return true;
  }

  // Frees the copy.
  int break_back(const char *o, size_t n, int width, int start_column, int at_end_columns, const char *encoding,
                 char *p) {
    // A source character that converts to nothing (a byte-order mark, a shift sequence) has its offset
    // at the end of the output, where there is no break value to map.
    if (o != nullptr) {
      memset(o8, UC_BREAK_UNDEFINED, m);
      for (size_t i = 0; i < n; i++)
        if (offsets[i] < m) o8[offsets[i]] = o[i];
    }
    int result = u8_width_linebreaks(reinterpret_cast<uint8_t *>(t), m, width, start_column, at_end_columns,
                                     o != nullptr ? o8 : nullptr, encoding, q);
    memset(p, UC_BREAK_PROHIBITED, n);
    for (size_t i = 0; i < n; i++)
      if (offsets[i] < m) p[i] = q[offsets[i]];
    free(memory);
    return result;
  }
};

// The C library's iconv, used as libiconv.
iconv_t open_to_utf8(const char *encoding) { return iconv_open("UTF-8", encoding); }

}  // namespace

extern "C" {

TOOLBASE_EXPORT void u8_possible_linebreaks(const uint8_t *s, size_t n, const char *encoding, char *p) {
  possible_linebreaks(s, n, is_cjk_encoding(encoding), p);
}

TOOLBASE_EXPORT int u8_width_linebreaks(const uint8_t *s, size_t n, int width, int start_column, int at_end_columns,
                                        const char *o, const char *encoding, char *p) {
  const bool cjk = is_cjk_encoding(encoding);
  const size_t printable = count_printable_ascii(s, n);
  const bool ascii = printable == n;
  int end_column;
  // A line whose ASCII alone is too wide is not measured whole first: it will not fit. Where the bound is not
  // a bound, the full walk below still gives the right breaks.
  bool fits = ascii ? fits_printable(n, width, start_column, at_end_columns, o, &end_column)
              : static_cast<long long>(start_column) + static_cast<long long>(printable) > width
                  ? false
                  : fits_unbroken(s, n, width, start_column, at_end_columns, o, cjk, &end_column);
  if (fits) {
    memset(p, UC_BREAK_PROHIBITED, n);
    return end_column;
  }
  possible_linebreaks(s, n, cjk, p);
  int column = start_column;
  int piece = 0;
  char *last_break = nullptr;
  // Every byte starts a character: the overrides apply everywhere.
  if (ascii && o != nullptr)
    for (size_t i = 0; i < n; i++) p[i] = o[i] != UC_BREAK_UNDEFINED ? o[i] : p[i];
  for (size_t i = 0; i < n;) {
    int count, w;
    if (ascii) {
      // Every byte is a character one column wide: the bytes up to the next opportunity only add up.
      size_t next = next_opportunity(p, i, n);
      piece += static_cast<int>(next - i);
      if (next == n) break;
      i = next;
      count = 1;
      w = 1;
    } else {
      if (o != nullptr && o[i] != UC_BREAK_UNDEFINED) p[i] = o[i];
      if (p[i] == UC_BREAK_PROHIBITED && s[i] >= 0x20 && s[i] < 0x7F) {
        piece++;
        i++;
        continue;
      }
      character ch = next_character(s + i, n - i, cjk);
      count = ch.count;
      w = ch.width;
    }
    if (p[i] == UC_BREAK_POSSIBLE || p[i] == UC_BREAK_MANDATORY) {
      // A piece ends here: the earlier opportunity becomes a break when the piece does not fit.
      if (last_break != nullptr && column + piece > width) {
        *last_break = UC_BREAK_POSSIBLE;
        column = 0;
      }
    }
    if (p[i] == UC_BREAK_MANDATORY) {
      column = 0;
      piece = 0;
      last_break = nullptr;
    } else {
      if (p[i] == UC_BREAK_POSSIBLE) {
        last_break = p + i;
        column += piece;
        piece = 0;
      }
      p[i] = UC_BREAK_PROHIBITED;
      if (w >= 0) piece += w;
    }
    i += static_cast<size_t>(count);
  }
  if (last_break != nullptr && column + piece + at_end_columns > width) {
    *last_break = UC_BREAK_POSSIBLE;
    column = 0;
  }
  return column + piece;
}

TOOLBASE_EXPORT size_t iconv_string_length(iconv_t cd, const char *s, size_t n) {
  char scratch[4096];
  size_t total = 0;
  char *in = const_cast<char *>(s);
  size_t in_left = n;
  while (in_left > 0) {
    char *out = scratch;
    size_t out_left = sizeof scratch;
    size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    total += sizeof scratch - out_left;
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return static_cast<size_t>(-1);
  }
  char *out = scratch;
  size_t out_left = sizeof scratch;
  if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) return static_cast<size_t>(-1);
  total += sizeof scratch - out_left;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return total;
}

TOOLBASE_EXPORT int mbs_width_linebreaks(const char *s, size_t n, int width, int start_column, int at_end_columns,
                                         const char *o, const char *encoding, char *p) {
  if (n == 0) return start_column;
  // ASCII and every ISO 8859 part hold the ASCII characters at their own codes, so such text is its own UTF-8,
  // byte for byte; with only printable bytes and white space, it is also what the path for a missing
  // converter would break as UTF-8.
  if (strcmp(encoding, "UTF-8") == 0 || (ascii_compatible(encoding) && plain_ascii(s, n)))
    return u8_width_linebreaks(reinterpret_cast<const uint8_t *>(s), n, width, start_column, at_end_columns, o,
                               encoding, p);
  if (strcmp(encoding, "ISO-8859-1") == 0) {
    // Its bytes are the first 256 code points: what the converter gives, computed.
    size_t high = 0;
    for (size_t i = 0; i < n; i++) high += static_cast<size_t>(static_cast<unsigned char>(s[i]) >= 0x80);
    utf8_copy copy;
    if (copy.allocate(n, n + high)) {
      size_t out = 0;
      for (size_t i = 0; i < n; i++) {
        auto b = static_cast<unsigned char>(s[i]);
        copy.offsets[i] = out;
        if (b < 0x80) {
          copy.t[out++] = static_cast<char>(b);
        } else {
          copy.t[out++] = static_cast<char>(0xC0 | (b >> 6));
          copy.t[out++] = static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      return copy.break_back(o, n, width, start_column, at_end_columns, encoding, p);
    }
  } else if (iconv_t cd = open_to_utf8(encoding); cd != reinterpret_cast<iconv_t>(-1)) {
    size_t m = iconv_string_length(cd, s, n);
    utf8_copy copy;
    if (m != static_cast<size_t>(-1) && copy.allocate(n, m)) {
      char *in = const_cast<char *>(s);
      char *in_end = in + n;
      char *out = copy.t;
      size_t out_left = m;
      while (in < in_end) {
        copy.offsets[in - s] = static_cast<size_t>(out - copy.t);
        size_t in_left = 1;
        for (;;) {
          size_t r = iconv(cd, &in, &in_left, &out, &out_left);
          if (r != static_cast<size_t>(-1)) break;
          // The length was computed already: only an incomplete character can need more input.
          if (errno != EINVAL || in + in_left >= in_end) abort();
          in_left++;
        }
      }
      if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1) || out_left != 0) abort();
      iconv_close(cd);
      return copy.break_back(o, n, width, start_column, at_end_columns, encoding, p);
    }
    iconv_close(cd);
  }
  if (plain_ascii(s, n))
    return u8_width_linebreaks(reinterpret_cast<const uint8_t *>(s), n, width, start_column, at_end_columns, o,
                               encoding, p);
  for (size_t i = 0; i < n; i++)
    p[i] = (o != nullptr && o[i] == UC_BREAK_MANDATORY) || s[i] == '\n' ? UC_BREAK_MANDATORY : UC_BREAK_PROHIBITED;
  return start_column;
}

}  // extern "C"
