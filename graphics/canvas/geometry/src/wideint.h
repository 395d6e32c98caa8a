// Exact 64- and 128-bit arithmetic for the tessellator and the trapezoid code. 128-bit values are a pair of
// 64-bit words, low first; the signed ones are two's complement, so add, subtract and multiply serve both.
#pragma once

#include <cstdint>

struct canvas_uint128_t {
  uint64_t lo, hi;
};
typedef canvas_uint128_t canvas_int128_t;

struct canvas_uquorem64_t {
  uint64_t quo, rem;
};
struct canvas_quorem64_t {
  int64_t quo, rem;
};
struct canvas_uquorem128_t {
  canvas_uint128_t quo, rem;
};
struct canvas_quorem128_t {
  canvas_int128_t quo, rem;
};

canvas_uquorem64_t _canvas_uint64_divrem(uint64_t num, uint64_t den);
canvas_quorem64_t _canvas_int64_divrem(int64_t num, int64_t den);

canvas_uint128_t _canvas_uint32_to_uint128(uint32_t i);
canvas_int128_t _canvas_int32_to_int128(int32_t i);
canvas_uint128_t _canvas_uint64_to_uint128(uint64_t i);
canvas_int128_t _canvas_int64_to_int128(int64_t i);

canvas_uint128_t _canvas_uint128_add(canvas_uint128_t a, canvas_uint128_t b);
canvas_uint128_t _canvas_uint128_sub(canvas_uint128_t a, canvas_uint128_t b);
canvas_uint128_t _canvas_uint128_mul(canvas_uint128_t a, canvas_uint128_t b);
canvas_uint128_t _canvas_uint64x64_128_mul(uint64_t a, uint64_t b);
canvas_int128_t _canvas_int64x64_128_mul(int64_t a, int64_t b);
canvas_uint128_t _canvas_uint128_lsl(canvas_uint128_t a, int shift);
canvas_uint128_t _canvas_uint128_rsl(canvas_uint128_t a, int shift);
canvas_uint128_t _canvas_uint128_rsa(canvas_int128_t a, int shift);
bool _canvas_uint128_lt(canvas_uint128_t a, canvas_uint128_t b);
int _canvas_uint128_cmp(canvas_uint128_t a, canvas_uint128_t b);
bool _canvas_uint128_eq(canvas_uint128_t a, canvas_uint128_t b);
bool _canvas_int128_lt(canvas_int128_t a, canvas_int128_t b);
int _canvas_int128_cmp(canvas_int128_t a, canvas_int128_t b);
canvas_uint128_t _canvas_uint128_negate(canvas_uint128_t a);
canvas_uint128_t _canvas_uint128_not(canvas_uint128_t a);

inline bool _canvas_int128_negative(canvas_int128_t a) { return static_cast<int64_t>(a.hi) < 0; }

// Division by zero is never carried out: the quotient saturates to all ones and the remainder is the numerator.
canvas_uquorem128_t _canvas_uint128_divrem(canvas_uint128_t num, canvas_uint128_t den);
canvas_quorem128_t _canvas_int128_divrem(canvas_int128_t num, canvas_int128_t den);

// A 96-bit numerator over a 64-bit denominator whose quotient must fit in 32 bits; otherwise the result is
// quotient 0xFFFFFFFFFFFFFFFF and remainder den (unsigned), quotient INT64_MAX and remainder den (signed).
canvas_uquorem64_t _canvas_uint_96by64_32x64_divrem(canvas_uint128_t num, uint64_t den);
canvas_quorem64_t _canvas_int_96by64_32x64_divrem(canvas_int128_t num, int64_t den);
