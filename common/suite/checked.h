// Size arithmetic that reports overflow instead of wrapping: every size computed from outside input (counts,
// dimensions, lengths read from a file) goes through these before it reaches an allocator or a bound.
#pragma once

#include <cstddef>

namespace suite {

// out = a + b; false, with out unspecified, when the result does not fit in out's type.
template <class A, class B, class R> [[nodiscard]] constexpr bool checked_add(A a, B b, R &out) {
  return !__builtin_add_overflow(a, b, &out);
}

// out = a * b; false, with out unspecified, when the result does not fit in out's type.
template <class A, class B, class R> [[nodiscard]] constexpr bool checked_mul(A a, B b, R &out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// out = count * size + extra, the bytes of a block of `count` items and a header; false on overflow.
[[nodiscard]] constexpr bool block_size(size_t count, size_t size, size_t extra, size_t &out) {
  size_t items = 0;
  return checked_mul(count, size, items) && checked_add(items, extra, out);
}

}  // namespace suite
