// Writing bit fields most significant bit first, as MPEG streams carry them. Header-only, for the MPEG audio
// and video writers alike.
#pragma once

#include <stdint.h>

#include <cstddef>
#include <vector>

namespace testsupport {

// `bytes` holds every bit put so far, the last byte padded with zero bits.
class msb_bits {
 public:
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
      ++count_;
    }
  }
  // The bits put so far.
  size_t count() const { return count_; }
  // Leaves the rest of the current byte as zero bits.
  void align() { count_ = (count_ + 7) / 8 * 8; }

  std::vector<uint8_t> bytes;

 private:
  size_t count_ = 0;
};

}  // namespace testsupport
