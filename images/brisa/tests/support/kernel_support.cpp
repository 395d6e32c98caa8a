/*
 * Builds kernel inputs from fixed rules and a fixed seed, so each call gives the same data.
 */
#include "kernel_support.h"

#include <cstdint>
#include <cstring>

namespace bt {

JSAMPLE *fill_range_limit(JSAMPLE (&table)[kRangeTableSize]) {
  JSAMPLE *t = table + 256;
  memset(table, 0, 256);
  for (int i = 0; i < 256; i++) t[i] = (JSAMPLE)i;
  memset(t + 256, 255, 384);
  memset(t + 640, 0, 384);
  // Repeats 0 to 127 up to the table's last entry: 256 + 1024 + 128 = 1408 bytes.
  memcpy(t + 1024, t, 128);
  return t;
}

std::vector<JCOEF> typical_blocks(int blocks) {
  std::vector<JCOEF> coefs(64 * (size_t)blocks);
  uint32_t r = 7;
  for (int b = 0; b < blocks; b++)
    for (int i = 0; i < 64; i++) {
      r = r * 1103515245u + 12345u;
      coefs[b * 64 + i] = i == 0                         ? (JCOEF)((r >> 16) % 200 - 100)
                          : i < 10 && (r >> 20) % 3 == 0 ? (JCOEF)((r >> 8) % 9 - 4)
                                                         : 0;
    }
  return coefs;
}

}  // namespace bt
