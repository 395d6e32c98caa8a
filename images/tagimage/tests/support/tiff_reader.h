// A test-side TIFF reader made from the TIFF 6.0 description: the header, the chain of directories, each
// entry's values of every data type (inline or out of line, either byte order) and the strip or tile bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tifftest {

struct ReadEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<double> numbers;  // integers, rationals as quotients, floats, doubles
  std::string text;  // ASCII, without the final zero
};

struct ReadDirectory {
  uint32_t offset = 0;
  std::map<uint16_t, ReadEntry> entries;
  std::vector<std::vector<uint8_t>> chunks;  // strip or tile bytes as stored
  uint32_t number(uint16_t tag, size_t i = 0) const;
};

// Empty on any structural fault (the tests compare against what the writer meant to write).
std::vector<ReadDirectory> read_tiff(const std::vector<uint8_t> &file);

}  // namespace tifftest
