// Number conversions of PostScript text: integers in any radix from 2 to 36, radix forms (16#FF) and
// fixed-point numbers with a power of ten. All arithmetic wraps in 32 bits as the text demands, never
// overflowing a signed type.
#include "psaux.h"

namespace {

// 0-35 for digits and letters, 36 for anything else.
int digit_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 36;
}

// Past this the divider stops growing and the numerator shrinks instead, keeping their ratio; the
// fraction's 16 bits are long since fixed by then.
constexpr uint64_t kDividerCeiling = 1000000000000ull;

}  // namespace

extern "C" {

int32_t PS_Conv_Strtol(const uint8_t **cursor, const uint8_t *limit, int32_t base) {
  const uint8_t *p = *cursor;
  if (base < 2 || base > 36 || p >= limit) return 0;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    if (++p == limit) return 0;
  }
  uint32_t value = 0;
  for (; p < limit; ++p) {
    uint8_t c = *p;
    if (ps_is_space(c) || c >= 0x80 || digit_value(c) >= base) break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit_value(c));
  }
  *cursor = p;
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t PS_Conv_ToInt(const uint8_t **cursor, const uint8_t *limit) {
  int32_t value = PS_Conv_Strtol(cursor, limit, 10);
  if (*cursor < limit && **cursor == '#') {
    ++*cursor;
    return PS_Conv_Strtol(cursor, limit, value);
  }
  return value;
}

GY_Fixed PS_Conv_ToFixed(const uint8_t **cursor, const uint8_t *limit, int32_t power_ten) {
  const uint8_t *p = *cursor;
  if (p >= limit) return 0;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    if (++p == limit) return 0;
  }
  uint32_t integral = 0;
  if (*p != '.') {
    const uint8_t *start = p;
    integral = static_cast<uint32_t>(PS_Conv_ToInt(&p, limit)) << 16;
    if (p == start) return 0;  // no number here: the cursor stays
  }
  uint64_t numerator = 0, divider = 1;
  int64_t power = power_ten;
  if (p < limit && *p == '.') {
    for (++p; p < limit; ++p) {
      uint8_t c = *p;
      if (ps_is_space(c) || c >= 0x80 || c < '0' || c > '9') break;
      if (integral == 0 && power > 0) {
        --power;
        numerator = numerator * 10 + (c - '0');
      } else if (divider < 10000000) {
        numerator = numerator * 10 + (c - '0');
        divider *= 10;
      }
    }
  }
  if (limit - p >= 2 && (*p == 'e' || *p == 'E')) {
    ++p;
    power += PS_Conv_ToInt(&p, limit);
  }
  // 10^32 is a multiple of 2^32: past 32 steps a wrapped product stays 0.
  for (int64_t k = 0; k < power && k < 32; ++k) {
    integral *= 10;
    numerator *= 10;
    if (numerator >= divider) {  // the whole part joins the integral part, which wraps as it does
      integral += static_cast<uint32_t>(numerator / divider) << 16;
      numerator %= divider;
    }
  }
  for (int64_t k = 0; k > power && (integral || numerator); --k) {
    integral = static_cast<uint32_t>(static_cast<int32_t>(integral) / 10);
    if (divider < kDividerCeiling) divider *= 10;
    else numerator /= 10;
  }
  if (numerator) {
    integral += static_cast<uint32_t>(numerator / divider) << 16;
    integral += static_cast<uint32_t>(GY_DivFix(static_cast<long>(numerator % divider), static_cast<long>(divider)));
  }
  *cursor = p;
  return static_cast<GY_Fixed>(negative ? 0u - integral : integral);
}

void t1_decrypt(uint8_t *buffer, unsigned long length, uint16_t seed) {
  uint32_t r = seed;
  for (unsigned long i = 0; i < length; ++i) {
    uint8_t c = buffer[i];
    buffer[i] = static_cast<uint8_t>(c ^ (r >> 8));
    r = ((c + r) * 52845u + 22719u) & 0xFFFF;
  }
}

}  // extern "C"
