// Appending integers in either byte order to a test file being written. Header-only: every writer of test
// files (and the hand-run seed writers) needs them.
#pragma once

#include <stdint.h>

#include <vector>

namespace testsupport {

inline void put_le16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_le32(std::vector<uint8_t> &b, uint32_t v) {
  put_le16(b, v & 0xFFFF);
  put_le16(b, v >> 16);
}
inline void put_be16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put_be32(std::vector<uint8_t> &b, uint32_t v) {
  put_be16(b, v >> 16);
  put_be16(b, v & 0xFFFF);
}

}  // namespace testsupport
