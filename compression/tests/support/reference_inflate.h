// A small, plain RFC 1951 decoder for the tests, written apart from the library, so that a fault in the
// compressor and one in the library's decompressor cannot cancel out. It also reports each block's type.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace reference {

struct decoded {
  std::vector<uint8_t> data;
  std::vector<int> block_types;  // 0 stored, 1 fixed, 2 dynamic, in stream order
  std::vector<uint32_t> distances;  // distance of every match, in order
  size_t consumed = 0;  // bytes of input up to the end of the final block
};

// Raw deflate data; nullopt when the data are invalid or end early.
std::optional<decoded> inflate_raw(const uint8_t *data, size_t size);

// A zlib stream (RFC 1950) with its Adler-32 checked; dictionary streams are refused.
std::optional<decoded> inflate_zlib(const uint8_t *data, size_t size);

// One gzip member (RFC 1952) with its CRC-32 and length checked.
std::optional<decoded> inflate_gzip(const uint8_t *data, size_t size);

uint32_t adler32(const uint8_t *data, size_t size, uint32_t start = 1);
uint32_t crc32(const uint8_t *data, size_t size, uint32_t start = 0);

}  // namespace reference
