// Wide integers over the compiler's native 128-bit type; the record layout stays the pair of words the
// rest of the core passes around.
#include "wideint.h"

namespace {

using u128 = unsigned __int128;

// The high word is widened before the shift; shifting a 64-bit value by 64 would be undefined.
u128 wide(canvas_uint128_t a) { return (u128{a.hi} << 64) | a.lo; }
canvas_uint128_t narrow(u128 v) { return {static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)}; }

// Negates in unsigned arithmetic, so INT64_MIN gives 2^63 without overflow.
uint64_t magnitude64(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }
int64_t apply_sign64(uint64_t v, bool negative) { return static_cast<int64_t>(negative ? 0 - v : v); }

u128 magnitude128(canvas_int128_t v) { return _canvas_int128_negative(v) ? 0 - wide(v) : wide(v); }
canvas_int128_t apply_sign128(u128 v, bool negative) { return narrow(negative ? 0 - v : v); }

}  // namespace

// Division by zero gives an all-ones quotient and the numerator as remainder, without trapping.
canvas_uquorem64_t _canvas_uint64_divrem(uint64_t num, uint64_t den) {
  if (den == 0) return {UINT64_MAX, num};
  return {num / den, num % den};
}

// Divides the magnitudes and puts the signs back: the quotient truncates toward zero and the
// remainder follows the numerator, so -7 / 2 gives -3 and -1. INT64_MIN / -1 wraps to INT64_MIN
// instead of trapping. For a zero denominator the all-ones magnitude takes a sign as well, giving
// quotient -1, or 1 when the numerator is negative.
canvas_quorem64_t _canvas_int64_divrem(int64_t num, int64_t den) {
  canvas_uquorem64_t uqr = _canvas_uint64_divrem(magnitude64(num), magnitude64(den));
  return {apply_sign64(uqr.quo, (num < 0) != (den < 0)), apply_sign64(uqr.rem, num < 0)};
}

canvas_uint128_t _canvas_uint32_to_uint128(uint32_t i) { return {i, 0}; }
canvas_int128_t _canvas_int32_to_int128(int32_t i) { return _canvas_int64_to_int128(i); }
canvas_uint128_t _canvas_uint64_to_uint128(uint64_t i) { return {i, 0}; }
// Fills the high word with the sign, so -1 becomes all ones in both words.
canvas_int128_t _canvas_int64_to_int128(int64_t i) { return {static_cast<uint64_t>(i), i < 0 ? UINT64_MAX : 0}; }

canvas_uint128_t _canvas_uint128_add(canvas_uint128_t a, canvas_uint128_t b) { return narrow(wide(a) + wide(b)); }
canvas_uint128_t _canvas_uint128_sub(canvas_uint128_t a, canvas_uint128_t b) { return narrow(wide(a) - wide(b)); }
canvas_uint128_t _canvas_uint128_mul(canvas_uint128_t a, canvas_uint128_t b) { return narrow(wide(a) * wide(b)); }
// One factor is widened before multiplying, so the product keeps all its bits; the largest
// possible one still fits in 128.
canvas_uint128_t _canvas_uint64x64_128_mul(uint64_t a, uint64_t b) { return narrow(u128{a} * b); }

canvas_int128_t _canvas_int64x64_128_mul(int64_t a, int64_t b) {
  return narrow(static_cast<u128>(static_cast<__int128>(a) * b));
}

// The mask keeps the count within 0 to 127, where the native shift is defined; a count of 128
// therefore leaves the value unchanged.
canvas_uint128_t _canvas_uint128_lsl(canvas_uint128_t a, int shift) { return narrow(wide(a) << (shift & 127)); }
canvas_uint128_t _canvas_uint128_rsl(canvas_uint128_t a, int shift) { return narrow(wide(a) >> (shift & 127)); }
// Shifts copies of the sign bit in from the top, which rounds down: -7 shifted by 1 gives -4.
canvas_uint128_t _canvas_uint128_rsa(canvas_int128_t a, int shift) {
  return narrow(static_cast<u128>(static_cast<__int128>(wide(a)) >> (shift & 127)));
}

bool _canvas_uint128_lt(canvas_uint128_t a, canvas_uint128_t b) { return wide(a) < wide(b); }
int _canvas_uint128_cmp(canvas_uint128_t a, canvas_uint128_t b) { return wide(a) < wide(b) ? -1 : wide(a) > wide(b); }
bool _canvas_uint128_eq(canvas_uint128_t a, canvas_uint128_t b) { return a.hi == b.hi && a.lo == b.lo; }

// Compares as signed values; by the unsigned order -1 would be the largest of all.
bool _canvas_int128_lt(canvas_int128_t a, canvas_int128_t b) {
  return static_cast<__int128>(wide(a)) < static_cast<__int128>(wide(b));
}
int _canvas_int128_cmp(canvas_int128_t a, canvas_int128_t b) {
  if (_canvas_int128_lt(a, b)) return -1;
  return _canvas_int128_lt(b, a) ? 1 : 0;
}

canvas_uint128_t _canvas_uint128_negate(canvas_uint128_t a) { return narrow(0 - wide(a)); }
canvas_uint128_t _canvas_uint128_not(canvas_uint128_t a) { return {~a.lo, ~a.hi}; }

canvas_uquorem128_t _canvas_uint128_divrem(canvas_uint128_t num, canvas_uint128_t den) {
  u128 n = wide(num), d = wide(den);
  if (d == 0) return {narrow(~u128{0}), num};
  return {narrow(n / d), narrow(n % d)};
}

// Follows the sign rules of _canvas_int64_divrem, including those for a zero denominator.
canvas_quorem128_t _canvas_int128_divrem(canvas_int128_t num, canvas_int128_t den) {
  canvas_uquorem128_t uqr = _canvas_uint128_divrem(narrow(magnitude128(num)), narrow(magnitude128(den)));
  return {apply_sign128(wide(uqr.quo), _canvas_int128_negative(num) != _canvas_int128_negative(den)),
          apply_sign128(wide(uqr.rem), _canvas_int128_negative(num))};
}

canvas_uquorem64_t _canvas_uint_96by64_32x64_divrem(canvas_uint128_t num, uint64_t den) {
  u128 n = wide(num);
  // The quotient fits in 32 bits only when the numerator's top 64 bits are below den (never for den 0).
  if (static_cast<uint64_t>(n >> 32) >= den || (n >> 96) != 0) return {UINT64_MAX, den};
  return {static_cast<uint64_t>(n / den), static_cast<uint64_t>(n % den)};
}

canvas_quorem64_t _canvas_int_96by64_32x64_divrem(canvas_int128_t num, int64_t den) {
  bool num_negative = _canvas_int128_negative(num);
  bool den_negative = den < 0;
  uint64_t uden = magnitude64(den);
  canvas_uquorem64_t uqr = _canvas_uint_96by64_32x64_divrem(narrow(magnitude128(num)), uden);
  // A true remainder is smaller than the denominator, so equality can only be the overflow signal.
  // It also holds for a zero denominator, where both are 0.
  if (uqr.rem == uden) return {INT64_MAX, den};
  return {apply_sign64(uqr.quo, num_negative != den_negative), apply_sign64(uqr.rem, num_negative)};
}
