// Decoders written from the PostScript Language Reference (ASCII85Decode, LZWDecode with EarlyChange 1),
// for checking what the encoders write. Both answer false on malformed input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canvas_test {

// `text` ends with "~>"; "z" stands for four zero bytes; a final group of n characters gives n - 1 bytes.
inline bool ascii85_decode(const std::string &text, std::vector<uint8_t> &out) {
  size_t end = text.rfind("~>");
  if (end == std::string::npos || end + 2 != text.size()) return false;
  uint64_t value = 0;
  int count = 0;
  for (size_t i = 0; i < end; ++i) {
    char c = text[i];
    if (c == 'z' && count == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    if (c < '!' || c > 'u') return false;
    value = value * 85 + static_cast<uint64_t>(c - '!');
    if (++count == 5) {
      if (value > 0xffffffffu) return false;
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(value >> s));
      value = 0;
      count = 0;
    }
  }
  if (count == 1) return false;
  if (count > 1) {
    for (int i = count; i < 5; ++i) value = value * 85 + 84;  // pad with "u", then keep count - 1 bytes
    if (value > 0xffffffffu) return false;
    for (int i = 0; i < count - 1; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
  }
  return true;
}

// Codes of 9 to 12 bits, most significant bit first; the width grows one code early; 256 clears, 257 ends.
// `widths` receives the width every code was read in.
inline bool lzw_decode(const std::vector<uint8_t> &in, std::vector<uint8_t> &out, std::vector<int> *codes = nullptr,
                       std::vector<int> *widths = nullptr) {
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  int width = 9;
  size_t bit = 0;
  int previous = -1;
  while (bit + width <= in.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = code << 1 | ((in[bit / 8] >> (7 - bit % 8)) & 1);
    if (codes) codes->push_back(code);
    if (widths) widths->push_back(width);
    if (code == 257) return true;
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    std::vector<uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[code];
      if (entry.empty()) return false;
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      entry = table[previous];
      entry.push_back(entry[0]);
    } else {
      return false;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    if (previous >= 0) {
      if (table.size() >= 4096) return false;
      std::vector<uint8_t> added = table[previous];
      added.push_back(entry[0]);
      table.push_back(added);
    }
    previous = code;
    if (table.size() + 1 >= (size_t{1} << width) && width < 12) ++width;
  }
  return false;  // no end-of-data code
}

}  // namespace canvas_test
