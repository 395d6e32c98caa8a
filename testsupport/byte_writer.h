// Appending integers in either byte order and fixed-width texts to a test file being written, and setting
// integers at a place already written. Header-only: every writer of test files (and the hand-run seed writers)
// needs them.
#pragma once

#include <stdint.h>

#include <string>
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

inline void set_le16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void set_le32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  set_le16(b, at, v & 0xFFFF);
  set_le16(b, at + 2, v >> 16);
}
// The text cut to `width` bytes, or padded to them with zeros.
inline void put_text(std::vector<uint8_t> &b, const std::string &text, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace testsupport
