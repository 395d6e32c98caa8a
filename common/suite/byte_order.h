// Loads and stores of 16-, 32- and 64-bit values in a fixed byte order at any alignment. The memcpy forms
// compile to single moves (with a byte swap where the orders differ).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace suite {

namespace detail {

template <class T> inline T load(const void *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T> inline void store(void *p, T v) { std::memcpy(p, &v, sizeof v); }

inline uint16_t swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swap(uint64_t v) { return __builtin_bswap64(v); }

template <class T> inline T from_le(T v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  else return swap(v);
}
template <class T> inline T from_be(T v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  else return swap(v);
}

}  // namespace detail

inline uint16_t load_le16(const void *p) { return detail::from_le(detail::load<uint16_t>(p)); }
inline uint32_t load_le32(const void *p) { return detail::from_le(detail::load<uint32_t>(p)); }
inline uint64_t load_le64(const void *p) { return detail::from_le(detail::load<uint64_t>(p)); }
inline uint16_t load_be16(const void *p) { return detail::from_be(detail::load<uint16_t>(p)); }
inline uint32_t load_be32(const void *p) { return detail::from_be(detail::load<uint32_t>(p)); }
inline uint64_t load_be64(const void *p) { return detail::from_be(detail::load<uint64_t>(p)); }

// Little- and big-endian conversion is its own inverse, so the stores reuse the loads' swaps.
inline void store_le16(void *p, uint16_t v) { detail::store(p, detail::from_le(v)); }
inline void store_le32(void *p, uint32_t v) { detail::store(p, detail::from_le(v)); }
inline void store_le64(void *p, uint64_t v) { detail::store(p, detail::from_le(v)); }
inline void store_be16(void *p, uint16_t v) { detail::store(p, detail::from_be(v)); }
inline void store_be32(void *p, uint32_t v) { detail::store(p, detail::from_be(v)); }
inline void store_be64(void *p, uint64_t v) { detail::store(p, detail::from_be(v)); }

}  // namespace suite
