// A test-side UTF-8 judge, written from RFC 3629 in a different way from streamio's: it reads a whole
// sequence by its lead byte, computes the code point and only then rules on overlong forms, surrogates and
// values above U+10FFFF. It says whether the input is valid and, when not, where the first bad sequence ends
// (or the input's length, when a character is cut off by the end).
#pragma once

#include <cstddef>
#include <cstdint>

namespace streamio_test {

struct Utf8Verdict {
  bool valid;
  size_t bad_end;  // when not valid: one past the last byte of the first bad sequence
  bool cut_by_end;  // the bad sequence is a character that the end of the input cuts off
};

inline Utf8Verdict reference_utf8(const uint8_t *s, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t b = s[i];
    size_t len;
    uint32_t cp;
    if (b < 0x80) {
      i++;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else if ((b & 0xFC) == 0xF8) {
      len = 5;
      cp = b & 0x03;
    } else if ((b & 0xFE) == 0xFC) {
      len = 6;
      cp = b & 0x01;
    } else {
      return {false, i + 1, false};  // a continuation byte or FE/FF where a character must start
    }
    for (size_t j = 1; j < len; j++) {
      if (i + j >= n) return {false, n, true};
      if ((s[i + j] & 0xC0) != 0x80) return {false, i + j + 1, false};
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (len > 4 || cp < shortest[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return {false, i + len, false};
    i += len;
  }
  return {true, 0, false};
}

}  // namespace streamio_test
