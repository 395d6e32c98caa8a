// A Unix compress (LZW, block mode) writer of our own, for the decoder's tests and compress-wrapped fonts.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace quillet_test {

// Codes begin at 9 bits and the first new string takes code 257. No reset code is written: once
// next reaches 1 << max_bits the dictionary is frozen and coding goes on with the strings it has.
// Empty input gives the three header bytes alone.
inline std::vector<uint8_t> compress_lzw(const std::vector<uint8_t> &in, int max_bits) {
  std::vector<uint8_t> out = {0x1F, 0x9D, static_cast<uint8_t>(0x80 | max_bits)};
  std::map<std::pair<int, int>, int> dict;
  int next = 257, bits = 9;
  std::vector<uint8_t> group;
  uint32_t acc = 0;
  int acc_bits = 0, in_group = 0;
  // Must run before bits grows, since eight codes fill exactly `bits` bytes: three 9-bit codes are
  // 27 bits, so 4 bytes, padded to 9.
  auto flush_group = [&]() {
    // pad the group of eight codes to n_bits bytes
    if (acc_bits) {
      group.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      acc_bits = 0;
    }
    while (in_group && static_cast<int>(group.size()) < bits) group.push_back(0);
    out.insert(out.end(), group.begin(), group.end());
    group.clear();
    in_group = 0;
  };
  auto emit = [&](int code) {
    acc |= static_cast<uint32_t>(code) << acc_bits;
    acc_bits += bits;
    while (acc_bits >= 8) {
      group.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      acc_bits -= 8;
    }
    if (++in_group == 8) {
      out.insert(out.end(), group.begin(), group.end());
      group.clear();
      in_group = 0;
    }
  };
  if (in.empty()) return out;
  int w = in[0];
  for (size_t i = 1; i < in.size(); ++i) {
    auto key = std::make_pair(w, int(in[i]));
    auto it = dict.find(key);
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (next < (1 << max_bits)) {
      dict[key] = next++;
      // The width grows one entry late: storing 511 leaves next at 512 and 9 bits, storing 512
      // makes it 513 and moves to 10.
      if (next > (1 << bits) && bits < max_bits) {
        flush_group();
        ++bits;
      }
    }
    w = in[i];
  }
  emit(w);
  if (acc_bits) out.insert(out.end(), group.begin(), group.end()), out.push_back(static_cast<uint8_t>(acc));
  else out.insert(out.end(), group.begin(), group.end());
  return out;
}

}  // namespace quillet_test
