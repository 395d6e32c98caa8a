// The MO file as the loader reads it: 32-bit numbers in the byte order of the writer, offsets from the start.
#pragma once

#include <stdint.h>
#include <string.h>

inline constexpr uint32_t kMoMagic = 0x950412de;
inline constexpr uint32_t kMoMagicSwapped = 0xde120495;
inline constexpr size_t kMoHeaderSize = 48;

// Header fields by byte offset.
enum : size_t {
  kMoRevision = 4,
  kMoStringCount = 8,
  kMoOrigTable = 12,
  kMoTransTable = 16,
  kMoHashSize = 20,
  kMoHashTable = 24,
  kMoSegmentCount = 28,
  kMoSegmentTable = 32,
  kMoSysdepCount = 36,
  kMoSysdepOrigTable = 40,
  kMoSysdepTransTable = 44,
};

// A string descriptor is a (length without the NUL, offset) pair; a segment descriptor a (length with the
// NUL, offset) pair; a piece list entry a (static byte count, segment index) pair.
inline constexpr size_t kMoDescriptorSize = 8;
inline constexpr uint32_t kMoPieceListEnd = 0xFFFFFFFF;

inline uint32_t mo_load(const char *p, bool swap) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return swap ? __builtin_bswap32(v) : v;
}

// The probe sequence of the hash table: start and step for a hash value, and the next index.
struct mo_probe {
  uint32_t index;
  uint32_t step;

  mo_probe(uint32_t hash, uint32_t size) : index(hash % size), step(1 + hash % (size - 2)) {}
  void advance(uint32_t size) { index = index < size - step ? index + step : index - (size - step); }
};
