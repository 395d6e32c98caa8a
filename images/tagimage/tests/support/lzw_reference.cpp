// The test-side LZW coder: a string table of (prefix, byte) pairs searched through a map, as plain as the
// description reads.
#include "lzw_reference.h"

#include <map>
#include <utility>

namespace tifftest {

namespace {

constexpr int clear_code = 256, eoi_code = 257, first_code = 258, table_full = 4094;

struct BitOut {
  bool lsb_first;
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int bits = 0;
  void put(int code, int width) {
    if (lsb_first) {
      acc |= static_cast<uint64_t>(code) << bits;
      bits += width;
      while (bits >= 8) {
        bytes.push_back(static_cast<uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
    } else {
      acc = (acc << width) | static_cast<uint64_t>(code);
      bits += width;
      while (bits >= 8) {
        bytes.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
        bits -= 8;
      }
    }
  }
  void finish() {
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(lsb_first ? acc : acc << (8 - bits)));
  }
};

struct BitIn {
  bool lsb_first;
  const std::vector<uint8_t> &bytes;
  size_t bitpos = 0;
  std::optional<int> get(int width) {
    if (bitpos + static_cast<size_t>(width) > bytes.size() * 8) return std::nullopt;
    int code = 0;
    for (int i = 0; i < width; i++, bitpos++) {
      int bit = (bytes[bitpos / 8] >> (lsb_first ? bitpos % 8 : 7 - bitpos % 8)) & 1;
      if (lsb_first) code |= bit << i;
      else code = (code << 1) | bit;
    }
    return code;
  }
};

// The width of the next code once the table's next free index is `next`: the decoder reads code k after it has
// added the entry of code k - 1, so the encoder, one entry ahead, widens one index later than the decoder.
int encoder_width(int next, bool old_style) {
  int limit = old_style ? next - 1 : next;
  return limit <= 511 ? 9 : limit <= 1023 ? 10 : limit <= 2047 ? 11 : 12;
}
int decoder_width(int next, bool old_style) { return encoder_width(next + 1, old_style); }

}  // namespace

std::vector<uint8_t> lzw_encode(const std::vector<uint8_t> &in, bool old_style) {
  BitOut out{old_style, {}};
  std::map<std::pair<int, int>, int> table;
  int next = first_code;
  out.put(clear_code, 9);
  if (in.empty()) {
    out.put(eoi_code, 9);
    out.finish();
    return out.bytes;
  }
  int omega = in[0];
  for (size_t i = 1; i < in.size(); i++) {
    auto found = table.find({omega, in[i]});
    if (found != table.end()) {
      omega = found->second;
      continue;
    }
    out.put(omega, encoder_width(next, old_style));
    table[{omega, in[i]}] = next++;
    omega = in[i];
    if (next == table_full) {
      out.put(clear_code, encoder_width(next, old_style));
      table.clear();
      next = first_code;
    }
  }
  // EOI goes at the width of the code before it, as writers do; a decoder, which would widen here, stops
  // at the strip's size before it.
  out.put(omega, encoder_width(next, old_style));
  out.put(eoi_code, encoder_width(next, old_style));
  out.finish();
  return out.bytes;
}

std::optional<std::vector<uint8_t>> lzw_decode(const std::vector<uint8_t> &in, size_t size, bool old_style) {
  BitIn bits{old_style, in};
  std::vector<std::vector<uint8_t>> table(first_code);
  for (int c = 0; c < 256; c++) table[static_cast<size_t>(c)] = {static_cast<uint8_t>(c)};
  std::vector<uint8_t> out;
  std::optional<int> old;
  bool cleared = false;
  while (out.size() < size) {
    auto code = bits.get(decoder_width(static_cast<int>(table.size()), old_style));
    if (!code || *code == eoi_code) break;
    if (*code == clear_code) {
      table.resize(first_code);
      old.reset();
      cleared = true;
      continue;
    }
    if (!cleared) return std::nullopt;
    size_t c = static_cast<size_t>(*code);
    std::vector<uint8_t> s;
    if (c < table.size() && (c < 256 || c >= first_code)) {
      s = table[c];
      if (old) {
        std::vector<uint8_t> entry = table[static_cast<size_t>(*old)];
        entry.push_back(s[0]);
        table.push_back(entry);
      }
    } else if (c == table.size() && old) {
      s = table[static_cast<size_t>(*old)];
      s.push_back(s[0]);
      table.push_back(s);
    } else {
      return std::nullopt;
    }
    out.insert(out.end(), s.begin(), s.end());
    old = *code;
  }
  return out;
}

}  // namespace tifftest
