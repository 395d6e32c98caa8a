// Test-side packers; see packers.h. Each writes the format as its decoder reads it, choosing codes simply
// (greedy matches, smallest code widths) rather than well.
#include "module_packers.h"

#include "module_writer/it_pack.h"

#include <algorithm>
#include <cstring>

namespace module_writer {

namespace {

// PP20 bits in read order; the reader takes bytes from the end backwards, each from its lowest bit, and
// builds values from their highest bit.
struct PPWriter {
  std::vector<bool> bits;
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(value >> i & 1);
  }
};

}  // namespace

bytes pp20_pack(const bytes &data, uint8_t skipBits) {
  static const uint8_t widths[4] = {9, 10, 11, 12};
  PPWriter w;
  w.put(0, skipBits);
  const uint32_t total = static_cast<uint32_t>(data.size());
  uint32_t r = total;  // bytes not yet produced; the decoder fills data[r-1] next
  std::vector<uint8_t> literals;
  auto flushLiterals = [&]() {
    if (literals.empty()) return false;
    w.put(0, 1);
    uint32_t extra = static_cast<uint32_t>(literals.size()) - 1;
    while (extra >= 3) {
      w.put(3, 2);
      extra -= 3;
    }
    w.put(extra, 2);
    for (uint8_t b : literals) w.put(b, 8);
    literals.clear();
    return true;
  };
  while (r > 0) {
    // Longest match for data[r-1], data[r-2], ... from data[r-1+dist], dist = offset + 1.
    uint32_t bestLen = 0, bestDist = 0;
    const uint32_t maxDist = 1u << widths[3];
    for (uint32_t dist = 1; dist <= maxDist && r - 1 + dist < total; ++dist) {
      uint32_t len = 0;
      while (len < r && len < 255 && data[r - 1 - len] == data[r - 1 - len + dist]) ++len;
      if (len > bestLen) {
        bestLen = len;
        bestDist = dist;
      }
    }
    // A match of m bytes: class m - 2 for 2..4 (offset width widths[class]), class 3 beyond.
    uint32_t offset = bestDist - 1;
    bool usable = bestLen >= 2;
    if (usable && bestLen <= 4 && offset >= (1u << widths[bestLen - 2])) usable = false;
    if (!usable) {
      literals.push_back(data[r - 1]);
      --r;
      continue;
    }
    if (!flushLiterals()) w.put(1, 1);
    if (bestLen <= 4) {
      w.put(bestLen - 2, 2);
      w.put(offset, widths[bestLen - 2]);
    } else {
      w.put(3, 2);
      if (offset < 128) {
        w.put(0, 1);
        w.put(offset, 7);
      } else {
        w.put(1, 1);
        w.put(offset, widths[3]);
      }
      uint32_t extra = bestLen - 5;
      while (extra >= 7) {
        w.put(7, 3);
        extra -= 7;
      }
      w.put(extra, 3);
    }
    r -= bestLen;
  }
  flushLiterals();

  const size_t streamBytes = (w.bits.size() + 7) / 8;
  bytes image{'P', 'P', '2', '0', widths[0], widths[1], widths[2], widths[3]};
  bytes stream(streamBytes, 0);
  for (size_t i = 0; i < w.bits.size(); ++i) {
    if (w.bits[i]) stream[streamBytes - 1 - i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  }
  image.insert(image.end(), stream.begin(), stream.end());
  image.push_back(static_cast<uint8_t>(total >> 16));
  image.push_back(static_cast<uint8_t>(total >> 8));
  image.push_back(static_cast<uint8_t>(total));
  image.push_back(skipBits);
  return image;
}

namespace {

constexpr uint32_t k8Commands[8] = {1, 3, 7, 15, 30, 60, 120, 248};
constexpr uint32_t k8Fetch[8] = {3, 3, 3, 3, 2, 1, 0, 0};
constexpr uint32_t k16Commands[16] = {1, 3, 7, 15, 30, 60, 120, 240, 496, 1008, 2032, 4080, 8176, 16368, 32752, 65520};
constexpr uint32_t k16Fetch[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Codes of one MMCMP block: a value at the current width, or a width change.
struct MmcmpCoder {
  const uint32_t *commands;
  const uint32_t *fetch;
  BitWriter bits;
  uint32_t width;

  void change(uint32_t to) {
    uint32_t f = fetch[width];
    bits.put(commands[width] + (to >> f), static_cast<int>(width + 1));
    bits.put(to & ((1u << f) - 1), static_cast<int>(f));
    width = to;
  }
  // The escape: the width's own number, then escapeBits.
  void escape(uint32_t d, int escapeBits) {
    uint32_t f = fetch[width];
    bits.put(commands[width] + (width >> f), static_cast<int>(width + 1));
    bits.put(width & ((1u << f) - 1), static_cast<int>(f));
    bits.put(d, escapeBits);
  }
  void code(uint32_t v, uint32_t smallest) {
    if (v >= commands[width] || smallest + 2 <= width) change(smallest);
    bits.put(v, static_cast<int>(width + 1));
  }
};

uint32_t SmallestWidth(const uint32_t *commands, uint32_t count, uint32_t v) {
  for (uint32_t w = 0; w < count; ++w) {
    if (v < commands[w]) return w;
  }
  return count;  // not direct at any width
}

bytes MmcmpBlockData(const bytes &data, uint32_t begin, uint32_t end, MmcmpBlock kind, uint16_t &flags,
                     uint16_t &tableSize, uint16_t &initialWidth, bytes &table) {
  tableSize = 0;
  initialWidth = 0;
  table.clear();
  if (kind == MmcmpBlock::stored) {
    flags = 0;
    return bytes(data.begin() + begin, data.begin() + end);
  }
  if (kind == MmcmpBlock::bits8 || kind == MmcmpBlock::bits8_delta) {
    const bool delta = kind == MmcmpBlock::bits8_delta;
    flags = 0x0001 | (delta ? 0x0002 : 0);
    // A translation table that reverses byte values, so that the mapping is exercised.
    for (int i = 0; i < 256; ++i) table.push_back(static_cast<uint8_t>(255 - i));
    tableSize = 256;
    initialWidth = 7;
    MmcmpCoder c{k8Commands, k8Fetch, {}, 7};
    uint8_t previous = 0;
    for (uint32_t i = begin; i < end; ++i) {
      uint8_t entry = delta ? static_cast<uint8_t>(data[i] - previous) : data[i];
      previous = data[i];
      uint32_t v = 255u - entry;  // the table index holding entry
      uint32_t w = SmallestWidth(k8Commands, 8, v);
      if (w == 8) {
        if (v == 255) {
          c.escape(7, 3);
          c.bits.put(0, 1);
        } else {
          c.escape(v - 248, 3);
        }
      } else {
        c.code(v, w);
      }
    }
    c.escape(7, 3);
    c.bits.put(1, 1);
    return c.bits.out;
  }
  const bool delta = kind == MmcmpBlock::bits16_delta;
  const bool isSigned = kind == MmcmpBlock::bits16_signed;
  flags = 0x0001 | 0x0004 | (delta ? 0x0002 : 0) | (isSigned ? 0x0200 : 0);
  initialWidth = 15;
  MmcmpCoder c{k16Commands, k16Fetch, {}, 15};
  uint16_t previous = 0;
  for (uint32_t i = begin; i + 1 < end; i += 2) {
    uint16_t word = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    uint16_t value = word;
    if (delta) {
      value = static_cast<uint16_t>(word - previous);
    } else if (!isSigned) {
      value = word ^ 0x8000;
    }
    previous = word;
    int32_t x = static_cast<int16_t>(value);
    if (x == -32768) {
      c.escape(15, 4);
      c.bits.put(0, 1);
      continue;
    }
    uint32_t v = x >= 0 ? static_cast<uint32_t>(2 * x) : static_cast<uint32_t>(-2 * x - 1);
    uint32_t w = SmallestWidth(k16Commands, 16, v);
    if (w == 16) {
      c.escape(v - 0xFFF0, 4);
    } else {
      c.code(v, w);
    }
  }
  c.escape(15, 4);
  c.bits.put(1, 1);
  return c.bits.out;
}

}  // namespace

bytes mmcmp_pack(const bytes &data, MmcmpBlock kind, uint32_t blockSize) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  const bool words = kind == MmcmpBlock::bits16 || kind == MmcmpBlock::bits16_delta ||
                     kind == MmcmpBlock::bits16_signed;
  if (words) blockSize &= ~1u;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t at = 0; at < size; at += blockSize) blocks.push_back({at, std::min(size, at + blockSize)});
  bytes image{'z', 'i', 'R', 'C', 'O', 'N', 'i', 'a'};
  put_le16(image, 14);
  put_le16(image, 0x1310);
  put_le16(image, static_cast<uint32_t>(blocks.size()));
  put_le32(image, size);
  put_le32(image, 24);
  put_le16(image, 0);
  const size_t table = image.size();
  image.resize(image.size() + 4 * blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    auto [begin, end] = blocks[b];
    set_le32(image, table + 4 * b, static_cast<uint32_t>(image.size()));
    // Two sub-blocks when the block is long enough, an even split for 16-bit data.
    std::vector<std::pair<uint32_t, uint32_t>> subs;
    uint32_t len = end - begin;
    if (len >= 4) {
      uint32_t half = (len / 2) & ~1u;
      subs = {{begin, half}, {begin + half, len - half}};
    } else {
      subs = {{begin, len}};
    }
    uint16_t flags, tableSize, width;
    bytes tbl;
    bytes payload = MmcmpBlockData(data, begin, end, kind, flags, tableSize, width, tbl);
    put_le32(image, len);
    put_le32(image, static_cast<uint32_t>(tbl.size() + payload.size()));
    put_le32(image, 0);
    put_le16(image, static_cast<uint32_t>(subs.size()));
    put_le16(image, flags);
    put_le16(image, tableSize);
    put_le16(image, width);
    for (auto [dest, count] : subs) {
      put_le32(image, dest);
      put_le32(image, count);
    }
    image.insert(image.end(), tbl.begin(), tbl.end());
    image.insert(image.end(), payload.begin(), payload.end());
  }
  // The walk ends at a block whose header reaches the image end; a little slack keeps the last one.
  image.resize(image.size() + 16, 0);
  return image;
}

bytes it_pack8(const std::vector<int8_t> &frames, bool it215) {
  return it_pack::pack(std::vector<int16_t>(frames.begin(), frames.end()), {false, it215});
}
bytes it_pack16(const std::vector<int16_t> &frames, bool it215) { return it_pack::pack(frames, {true, it215}); }

bytes ams_pack(const bytes &raw, uint8_t packByte) {
  const size_t n = raw.size();
  // Deltas as sign and magnitude, subtracted from a running value by the decoder.
  bytes coded(n);
  uint8_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    int delta = static_cast<int8_t>(static_cast<uint8_t>(value - raw[i]));
    coded[i] = delta == -128 ? 0x80 : delta < 0 ? static_cast<uint8_t>(0x80 | -delta) : static_cast<uint8_t>(delta);
    value = raw[i];
  }
  // Bit planes: bit 7 of every byte first.
  bytes planes(n, 0);
  size_t bit = 0;
  for (int plane = 7; plane >= 0; --plane) {
    for (size_t i = 0; i < n; ++i, ++bit) {
      if (coded[i] >> plane & 1) planes[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  }
  bytes packed;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 255 && planes[i + run] == planes[i]) ++run;
    if (run >= 4) {
      packed.insert(packed.end(), {packByte, static_cast<uint8_t>(run), planes[i]});
      i += run;
    } else if (planes[i] == packByte) {
      packed.insert(packed.end(), {packByte, 0});
      ++i;
    } else {
      packed.push_back(planes[i++]);
    }
  }
  bytes out;
  put_le32(out, 0);
  put_le32(out, static_cast<uint32_t>(packed.size()));
  out.push_back(packByte);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

bytes dmf_pack(const bytes &raw) {
  // A complete tree of depth 7 whose leaves, left to right, hold 0..127: the path bits of a leaf are its
  // value, most significant first. Internal nodes have both children, leaves none.
  BitWriter w;
  struct Local {
    static void node(BitWriter &w, int depth, uint32_t prefix) {
      if (depth == 7) {
        w.put(prefix, 7);
        w.put(0, 1);
        w.put(0, 1);
        return;
      }
      w.put(0, 7);
      w.put(1, 1);
      w.put(1, 1);
      node(w, depth + 1, prefix << 1);
      node(w, depth + 1, prefix << 1 | 1);
    }
  };
  Local::node(w, 0, 0);
  uint8_t value = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const uint8_t step = static_cast<uint8_t>(raw[i] - value);
    value = raw[i];
    const bool sign = step > 127;
    const uint8_t d = sign ? static_cast<uint8_t>(255 - step) : step;
    w.put(sign, 1);
    for (int b = 6; b >= 0; --b) w.put(d >> b & 1, 1);
  }
  return w.out;
}

}  // namespace module_writer
