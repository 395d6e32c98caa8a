// The slow paths of the UTF-8 and UTF-16 decoders and of the UTF-8 encoder; the callers' inline fast
// paths handle ASCII and non-surrogate units. Malformed input decodes as U+FFFD.
#include "toolbase.h"

namespace {

constexpr ucs4_t kReplacement = 0xFFFD;

bool continuation(uint8_t b) { return (b ^ 0x80) < 0x40; }

}  // namespace

extern "C" {

TOOLBASE_EXPORT int u8_mbtouc_aux(ucs4_t *puc, const uint8_t *s, size_t n) {
  uint8_t c = s[0];
  int need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF7 ? 4 : 0;
  if (need == 0) {
    *puc = kReplacement;
    return 1;
  }
  if (n < static_cast<size_t>(need)) {
    // A sequence cut off by the end of the input is one replacement character.
    *puc = kReplacement;
    return static_cast<int>(n);
  }
  if (need == 2 && continuation(s[1])) {
    *puc = (static_cast<ucs4_t>(c & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (need == 3 && continuation(s[1]) && continuation(s[2]) && !(c == 0xE0 && s[1] < 0xA0) &&
      !(c == 0xED && s[1] >= 0xA0)) {
    *puc = (static_cast<ucs4_t>(c & 0x0F) << 12) | (static_cast<ucs4_t>(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return 3;
  }
  if (need == 4 && continuation(s[1]) && continuation(s[2]) && continuation(s[3]) &&
      ((c == 0xF0 && s[1] >= 0x90) || (c >= 0xF1 && c <= 0xF3) || (c == 0xF4 && s[1] < 0x90))) {
    *puc = (static_cast<ucs4_t>(c & 0x07) << 18) | (static_cast<ucs4_t>(s[1] & 0x3F) << 12) |
           (static_cast<ucs4_t>(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    return 4;
  }
  *puc = kReplacement;
  return 1;
}

TOOLBASE_EXPORT int u8_mbtouc_unsafe_aux(ucs4_t *puc, const uint8_t *s, size_t n) {
  uint8_t c = s[0];
  if (c < 0xC2 || c > 0xF7) {
    *puc = kReplacement;
    return 1;
  }
  int need = c <= 0xDF ? 2 : c <= 0xEF ? 3 : 4;
  if (n < static_cast<size_t>(need)) {
    *puc = kReplacement;
    return static_cast<int>(n);
  }
  if (need == 2) *puc = (static_cast<ucs4_t>(c & 0x1F) << 6) | (s[1] & 0x3F);
  else if (need == 3)
    *puc = (static_cast<ucs4_t>(c & 0x0F) << 12) | (static_cast<ucs4_t>(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  else
    *puc = (static_cast<ucs4_t>(c & 0x07) << 18) | (static_cast<ucs4_t>(s[1] & 0x3F) << 12) |
           (static_cast<ucs4_t>(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  return need;
}

TOOLBASE_EXPORT int u16_mbtouc_aux(ucs4_t *puc, const uint16_t *s, size_t n) {
  if (s[0] >= 0xD800 && s[0] < 0xDC00 && n >= 2 && s[1] >= 0xDC00 && s[1] < 0xE000) {
    *puc = 0x10000 + ((static_cast<ucs4_t>(s[0]) - 0xD800) << 10) + (s[1] - 0xDC00);
    return 2;
  }
  *puc = kReplacement;
  return 1;
}

// Even for input taken as valid, a unit that is not the start of a surrogate pair is not combined: doing so
// would make characters beyond U+10FFFF out of stray units.
TOOLBASE_EXPORT int u16_mbtouc_unsafe_aux(ucs4_t *puc, const uint16_t *s, size_t n) {
  return u16_mbtouc_aux(puc, s, n);
}

TOOLBASE_EXPORT int u8_uctomb_aux(uint8_t *s, ucs4_t uc, int n) {
  int count;
  if (uc < 0x80) return -2;  // the inline caller writes ASCII whenever there is room
  if (uc < 0x800) count = 2;
  else if (uc < 0x10000) {
    if (uc >= 0xD800 && uc < 0xE000) return -1;
    count = 3;
  } else if (uc <= 0x10FFFF) {
    count = 4;
  } else {
    return -1;
  }
  if (n < count) return -2;
  for (int i = count - 1; i > 0; i--) {
    s[i] = static_cast<uint8_t>(0x80 | (uc & 0x3F));
    uc >>= 6;
  }
  static const uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  s[0] = static_cast<uint8_t>(kLead[count] | uc);
  return count;
}

}  // extern "C"
