// What the mondrel fuzz targets share: a reader of the input's bytes, which answers 0 once they are used up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mondrel_fuzz {

struct reader {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int32_t word() {
    return static_cast<int32_t>(uint32_t{byte()} << 24 | uint32_t{byte()} << 16 | byte() << 8 | byte());
  }
  // Mostly small 16.16 values, sometimes any 32-bit value.
  int32_t fixed() {
    uint8_t kind = byte();
    if (kind < 64) return word();
    return static_cast<int32_t>(static_cast<int8_t>(byte())) * 0x2000 + byte();
  }
};

}  // namespace mondrel_fuzz
