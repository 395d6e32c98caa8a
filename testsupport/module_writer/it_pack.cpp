/*
 * Compresses samples block by block into delta values of changing bit width. `pack` forms each
 * delta, asks `encodable` which widths can hold it, has `change_width` emit an escape when another
 * width pays off, and sends the bits through a `bit_writer`. The `codec` constants keep the 8-bit
 * and 16-bit forms on one code path.
 */
#include "module_writer/it_pack.h"

namespace it_pack {
namespace {

// Bits go in lowest first, and a byte is stored once eight have gathered.
struct bit_writer {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0, count = 0;
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      buffer |= ((value >> i) & 1u) << count;
      if (++count == 8) {
        bytes.push_back(static_cast<uint8_t>(buffer));
        buffer = count = 0;
      }
    }
  }
  // Pads a partial last byte with zero high bits, so that a block ends on a whole byte.
  void flush() {
    if (count != 0) bytes.push_back(static_cast<uint8_t>(buffer));
    buffer = count = 0;
  }
};

struct codec {
  uint32_t top;  // 9 or 17
  uint32_t value_bits;  // 8 or 16
  uint32_t escape_bits;  // 3 or 4
  uint32_t spread;  // 8 or 16 width codes above the border
  // The width codes are the `spread` patterns just above this. For 8-bit data at width 7 it is
  // (0xFF >> 2) - 4 = 59, so 60 to 67 are codes.
  uint32_t border(uint32_t w) const { return ((value_bits == 8 ? 0xFFu : 0xFFFFu) >> (top - w)) - spread / 2; }
};

// The unsigned w-bit pattern of d when d fits w bits as a value (not an escape), else false.
bool encodable(const codec &c, int32_t d, uint32_t w, uint32_t &pattern) {
  // At the top width the highest bit tells values from width changes. Masking to `value_bits`
  // leaves it clear, so any delta fits.
  if (w == c.top) {
    pattern = static_cast<uint32_t>(d) & ((1u << c.value_bits) - 1);
    return true;
  }
  int32_t lo = -(1 << (w - 1)), hi = (1 << (w - 1)) - 1;
  if (d < lo || d > hi) return false;
  pattern = static_cast<uint32_t>(d) & ((1u << w) - 1);
  // Up to width 6 a single pattern is the escape: -4 fits three bits as 100, but that is the
  // escape there, so it needs width 4.
  if (w <= 6) return pattern != 1u << (w - 1);
  uint32_t b = c.border(w);
  return !(pattern > b && pattern <= b + c.spread);
}

// `n` must differ from `w`: the current width has no code, and wider ones move down by one to
// close the gap. From width 5, going to 3 sends 2 and going to 7 sends 5 after the escape.
void change_width(const codec &c, bit_writer &out, uint32_t w, uint32_t n) {
  if (w <= 6) {
    out.put(1u << (w - 1), w);
    out.put(n < w ? n - 1 : n - 2, c.escape_bits);
  } else if (w < c.top) {
    out.put(c.border(w) + (n < w ? n : n - 1), w);
  } else {
    out.put((1u << c.value_bits) - 1 + n, w);
  }
}

}  // namespace

std::vector<uint8_t> pack(const std::vector<int16_t> &samples, const options &o) {
  const codec c = o.wide ? codec{17, 16, 4, 16} : codec{9, 8, 3, 8};
  const size_t block = o.wide ? 16384 : 32768;
  const int32_t wrap = o.wide ? 0x10000 : 0x100;
  // Deltas wrap at the sample width: from 127 to -128 is -255, which folds to 1.
  auto fold = [&](int32_t v) {
    v %= wrap;
    if (v < 0) v += wrap;
    return v >= wrap / 2 ? v - wrap : v;
  };
  std::vector<uint8_t> file;
  for (size_t start = 0; start < samples.size(); start += block) {
    size_t end = start + block < samples.size() ? start + block : samples.size();
    bit_writer bits;
    // Width and both predictors restart with each block, so a block decodes without the one
    // before.
    uint32_t w = c.top;
    int32_t last = 0, last_delta = 0;
    for (size_t i = start; i < end; ++i) {
      int32_t value = o.wide ? samples[i] : static_cast<int8_t>(samples[i]);
      int32_t d = fold(value - last);
      last = value;
      if (o.double_delta) {
        int32_t dd = fold(d - last_delta);
        last_delta = d;
        d = dd;
      }
      uint32_t pattern;
      if (!o.fixed_width) {
        // The search ends at the top width at the latest, where `encodable` accepts everything.
        uint32_t best = 1;
        while (!encodable(c, d, best, pattern)) ++best;
        // Narrowing waits until it saves more than two bits a value, as each change costs bits
        // too: from 9 the best width must be 6 or less.
        if (!encodable(c, d, w, pattern) || best + 2 < w) {
          change_width(c, bits, w, best);
          w = best;
        }
      }
      // The tries above may have left the pattern of another width, so it is made again for `w`.
      encodable(c, d, w, pattern);
      bits.put(pattern, w);
    }
    bits.flush();
    for (unsigned k = 0; k < o.padding; ++k) bits.bytes.push_back(0xA5);
    file.push_back(static_cast<uint8_t>(bits.bytes.size()));
    file.push_back(static_cast<uint8_t>(bits.bytes.size() >> 8));
    file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());
  }
  return file;
}

}  // namespace it_pack
