// UTF-8 in the strict sense: no overlong forms, no surrogates, no non-characters; the decoders also read the
// historical 5- and 6-byte forms so that the range checks live in one place.
#include "utf8.h"

#include <cstdlib>

namespace {

// Converts in two passes: validate walks the text with the strict decoder while the converter's
// callback counts output units, then the converter allocates that many plus a terminator and
// decodes again with the lighter utf8_get_char. The second pass relies on the first having
// accepted every byte, and both step by the same lead-byte table, so they visit the same
// characters. The single-character encoder and decoder at the end work on their own.
constexpr uint8_t utf8_skip_for(unsigned c) {
  return c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf8 ? 4 : c < 0xfc ? 5 : c < 0xfe ? 6 : 1;
}

// Filled at compile time. Each length is at least 1, even for bytes that cannot start a sequence,
// so stepping by it always moves forward.
struct skip_table {
  uint8_t len[256];
  constexpr skip_table() : len{} {
    for (unsigned c = 0; c < 256; c++) len[c] = utf8_skip_for(c);
  }
};
constexpr skip_table utf8_skip_data;

// The cast matters where char is signed: byte 0xE9 would otherwise index the table at -23.
int utf8_next_len(const char *p) { return utf8_skip_data.len[static_cast<uint8_t>(*p)]; }

// Length and value bits of a lead byte; length 0 for a byte that cannot start a sequence.
void lead_byte(uint8_t c, int *len, uint32_t *bits) {
  if (c < 0x80) *len = 1, *bits = c;
  else if (c < 0xc0) *len = 0, *bits = 0;
  else if (c < 0xe0) *len = 2, *bits = c & 0x1f;
  else if (c < 0xf0) *len = 3, *bits = c & 0x0f;
  else if (c < 0xf8) *len = 4, *bits = c & 0x07;
  else if (c < 0xfc) *len = 5, *bits = c & 0x03;
  else if (c < 0xfe) *len = 6, *bits = c & 0x01;
  else *len = 0, *bits = 0;
}

bool is_continuation(uint8_t c) { return (c & 0xc0) == 0x80; }

// The limits are the 7, 11, 16, 21 and 26 value bits that forms of one to five bytes can carry.
int shortest_length(uint32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
}

// Code point of an already validated sequence; 0xFFFFFFFF for a bad lead or a missing continuation byte.
uint32_t utf8_get_char(const char *p) {
  int len;
  uint32_t result;
  lead_byte(static_cast<uint8_t>(*p), &len, &result);
  if (len == 0) return 0xffffffff;
  for (int i = 1; i < len; i++) {
    uint8_t c = static_cast<uint8_t>(p[i]);
    if (!is_continuation(c)) return 0xffffffff;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    result = (result << 6) | (c & 0x3f);
  }
  return result;
}

// Strict decoding with max bytes available (negative: unbounded): the code point, -1 for a malformed
// sequence, -2 for one cut short.
int32_t utf8_get_char_extended(const char *p, long max) {
  int len;
  uint32_t wc;
  lead_byte(static_cast<uint8_t>(*p), &len, &wc);
  if (len == 1) return static_cast<int32_t>(wc);
  if (len == 0) return -1;

  // Tells a cut sequence from a broken one by checking the bytes that are there: with max 2, E2 82
  // gives -2 but E2 41 gives -1.
  if (max >= 0 && len > max) {
    for (long i = 1; i < max; i++)
      if (!is_continuation(static_cast<uint8_t>(p[i]))) return -1;
    return -2;
  }
  for (int i = 1; i < len; i++) {
    uint8_t ch = static_cast<uint8_t>(p[i]);
    // A zero byte here means the text ended inside the character, so it counts as cut short.
    // Returning at once also keeps an unbounded read from passing the terminator.
    if (!is_continuation(ch)) return ch != 0 ? -1 : -2;
    wc = (wc << 6) | (ch & 0x3f);
  }
  // Rejects overlong forms: C0 80 decodes to 0, which one byte could hold.
  if (wc < 0x80 || shortest_length(wc) != len) return -1;
  // Even a 6-byte form carries only 31 bits, so the result is never negative and can't be confused
  // with -1 or -2.
  return static_cast<int32_t>(wc);
}

bool unicode_valid(int32_t wc) {
  uint32_t c = static_cast<uint32_t>(wc);
  // The first mask matches the surrogates D800 to DFFF; the last matches the final two code points
  // of each plane, such as 0xFFFE and 0x1FFFF. Negative decoder results fail the first test.
  return wc >= 0 && c <= 0x10ffff && (c & 0xfffff800) != 0xd800 && (c < 0xfdd0 || c > 0xfdef) && (c & 0xfffe) != 0xfffe;
}

// Walks the text, calling count(code point) for every character; false at the first invalid one.
template <class F> bool validate(const char *str, int len, F &&count) {
  const char *in = str;
  // The length is tested before the byte is read, so counted text needs no terminator. A zero byte
  // ends the walk even inside len.
  while ((len < 0 || in - str < len) && *in != '\0') {
    int32_t wc = utf8_get_char_extended(in, len < 0 ? -1 : str + len - in);
    if (!unicode_valid(wc) || !count(static_cast<uint32_t>(wc))) return false;
    in += utf8_next_len(in);
  }
  return true;
}

}  // namespace

canvas_status_t _canvas_utf8_to_ucs4(const char *str, int len, uint32_t **result, int *items_written) {
  int n_chars = 0;
  // The callback stops the count before it can overflow; reaching that limit is reported as
  // invalid UTF-8 too.
  bool ok = validate(str, len, [&](uint32_t) { return ++n_chars < 0x7fffffff; });
  if (!ok) return _canvas_error(CANVAS_STATUS_INVALID_UTF8);

  // A null result is allowed here and only validates and counts, whereas the UTF-16 converter
  // writes through result unconditionally.
  if (result != nullptr) {
    // Keeps the array below 2^31 bytes, terminator included.
    if (static_cast<unsigned>(n_chars) + 1 > 0x1ffffffe) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    auto *str32 = static_cast<uint32_t *>(std::malloc((static_cast<size_t>(n_chars) + 1) * sizeof(uint32_t)));
    if (str32 == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    const char *in = str;
    for (int i = 0; i < n_chars; i++) {
      str32[i] = utf8_get_char(in);
      in += utf8_next_len(in);
    }
    str32[n_chars] = 0;
    *result = str32;
  }
  if (items_written != nullptr) *items_written = n_chars;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_utf8_to_utf16(const char *str, int len, uint16_t **result, int *items_written) {
  int n16 = 0;
  bool ok = validate(str, len, [&](uint32_t wc) {
    // The previous count was below 0x7ffffffe, so adding 2 reaches 0x7fffffff at most and cannot
    // overflow.
    n16 += wc < 0x10000 ? 1 : 2;
    return n16 < 0x7ffffffe;
  });
  if (!ok) return _canvas_error(CANVAS_STATUS_INVALID_UTF8);
  if (static_cast<unsigned>(n16) + 1 > 0x3ffffffe) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  auto *str16 = static_cast<uint16_t *>(std::malloc((static_cast<size_t>(n16) + 1) * sizeof(uint16_t)));
  if (str16 == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const char *in = str;
  // Counts UTF-16 units rather than characters, as a code point above 0xFFFF advances i twice.
  for (int i = 0; i < n16;) {
    uint32_t wc = utf8_get_char(in);
    if (wc < 0x10000) {
      str16[i++] = static_cast<uint16_t>(wc);
    } else {
      // For 0x1F600 the remainder 0xF600 splits into 0x3D and 0x200, giving the pair D83D DE00.
      str16[i++] = static_cast<uint16_t>((wc - 0x10000) / 0x400 + 0xd800);
      str16[i++] = static_cast<uint16_t>((wc - 0x10000) % 0x400 + 0xdc00);
    }
    in += utf8_next_len(in);
  }
  str16[n16] = 0;
  *result = str16;
  if (items_written != nullptr) *items_written = n16;
  return CANVAS_STATUS_SUCCESS;
}

// Writes no terminator; the buffer needs room for up to four bytes. Surrogates and other invalid
// code points are encoded like the rest.
int _canvas_ucs4_to_utf8(uint32_t unicode, char *utf8) {
  int bytes;
  if (unicode < 0x80) {
    if (utf8 != nullptr) *utf8 = static_cast<char>(unicode);
    return 1;
  } else if (unicode < 0x800) {
    bytes = 2;
  } else if (unicode < 0x10000) {
    bytes = 3;
  } else if (unicode < 0x200000) {
    bytes = 4;
  } else {
    return 0;
  }
  if (utf8 == nullptr) return bytes;
  char *p = utf8 + bytes;
  // Fills from the last byte backwards, six bits at a time, leaving the lead byte's bits in
  // unicode. 0x20AC writes AC, then 82, and the remaining 2 joins the 0xE0 mark as E2.
  while (p > utf8 + 1) {
    *--p = static_cast<char>(0x80 | (unicode & 0x3f));
    unicode >>= 6;
  }
  // Indexed by length; the entries for 0 and 1 are placeholders because those cases have already
  // returned.
  static constexpr uint8_t first_byte_mark[] = {0, 0, 0xc0, 0xe0, 0xf0};
  *--p = static_cast<char>(unicode | first_byte_mark[bytes]);
  return bytes;
}

// Returns the length the lead byte announces even when a later byte is wrong, so it is the code
// point that shows the failure. Reading stops at the first byte that is no continuation, a
// terminator included.
int _canvas_utf8_get_char_validated(const char *utf8, uint32_t *unicode) {
  int len;
  uint32_t result;
  lead_byte(static_cast<uint8_t>(*utf8), &len, &result);
  if (len == 0) {
    if (unicode != nullptr) *unicode = 0xffffffff;
    return 1;
  }
  for (int i = 1; i < len; i++) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    if (!is_continuation(c)) {
      result = 0xffffffff;
      break;
    }
    result = (result << 6) | (c & 0x3f);
  }
  if (unicode != nullptr) *unicode = result;
  return len;
}
