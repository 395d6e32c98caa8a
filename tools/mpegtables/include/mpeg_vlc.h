// One entry of a generated variable-length-code lookup table, and the lookup over a peeked bit window.
//
// A table is indexed by the next `root` bits of the stream. An entry with `sub` 0 is a code of `length` bits
// (0 marks a bit pattern that starts no code) whose symbol is `value`. An entry with `sub` above 0 says the
// code is longer than the root: skip the root bits and index the subtable at `value` with the next `sub` bits;
// the subtable entry's `length` counts only the bits after the root.
#pragma once

#include <stdint.h>

namespace mpegtab {

struct Vlc {
  int16_t value;
  uint8_t length;
  uint8_t sub;
};

struct VlcTable {
  const Vlc *entries;
  uint8_t root;  // bits indexing the first level
  uint8_t max_length;  // longest code in bits
};

// The symbol whose code starts the top bits of `window` (the next 32 stream bits, first bit highest) and
// its whole length in bits; a length of 0 means no code starts there.
struct VlcHit {
  int value;
  int length;
};

inline VlcHit vlc_lookup(const VlcTable &t, uint32_t window) {
  Vlc e = t.entries[window >> (32 - t.root)];
  if (e.sub == 0) return {e.value, e.length};
  Vlc s = t.entries[e.value + ((window << t.root) >> (32 - e.sub))];
  return {s.value, s.length == 0 ? 0 : t.root + s.length};
}

}  // namespace mpegtab
