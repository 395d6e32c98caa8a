// The tests' own deflate decoder: bit by bit, canonical codes decoded by counting, no tables shared with
// the library.
#include "support/reference_inflate.h"

#include <cstring>

namespace reference {
namespace {

// Decodes raw deflate from a bit cursor into a growing output, with zlib and gzip wrappers that
// check the header, the checksum and, for gzip, the size. inflate_raw reads each block header and
// passes the same bit_reader and decoded to the block function for that type, so position and
// history carry over between blocks. Reading past the end yields zero bits and sets overrun, which
// stays set; decoding code therefore tests it before trusting a result.
struct bit_reader {
  const uint8_t *data;
  size_t size;
  size_t pos = 0;  // in bits
  bool overrun = false;

  unsigned bit() {
    if (pos >= size * 8) {
      overrun = true;
      return 0;
    }
    unsigned b = (data[pos >> 3] >> (pos & 7)) & 1;
    pos++;
    return b;
  }
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; i++) v |= bit() << i;
    return v;
  }
};

// A canonical code: symbols sorted by length, and how many codes each length has.
struct code {
  int count[16] = {};
  std::vector<int> symbols;
  bool build(const int *lengths, int n) {
    symbols.assign(n, 0);
    for (int i = 0; i < n; i++) count[lengths[i]]++;
    count[0] = 0;
    // Counts the codes still free at each length. Lengths {1, 2, 2} leave 1 and then 0; below zero
    // there are more codes than fit. An incomplete code, with some left over, is accepted.
    int left = 1;
    for (int len = 1; len < 16; len++) {
      left <<= 1;
      left -= count[len];
      if (left < 0) return false;  // over-subscribed
    }
    // Where each length's symbols begin in the sorted list. Filling in symbol order keeps equal
    // lengths in the order canonical codes require.
    int offs[16] = {};
    for (int len = 1; len < 15; len++) offs[len + 1] = offs[len] + count[len];
    for (int i = 0; i < n; i++)
      if (lengths[i] != 0) symbols[offs[lengths[i]]++] = i;
    return true;
  }
  int decode(bit_reader &in) const {
    // c is the code read so far, first the lowest code of this length, and index the place of its
    // symbol in the list. With lengths {2, 1, 3, 3} the bits 1, 1, 0 reach length 3 with c = 6,
    // first = 6 and index = 2, which gives symbol 2.
    int c = 0, first = 0, index = 0;
    for (int len = 1; len < 16; len++) {
      c |= static_cast<int>(in.bit());
      int n = count[len];
      if (c - n < first) return symbols[index + (c - first)];
      index += n;
      first += n;
      first <<= 1;
      c <<= 1;
      if (in.overrun) return -1;
    }
    return -1;
  }
};

constexpr int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool codes(bit_reader &in, decoded &out, const code &lit, const code &dist) {
  for (;;) {
    int sym = lit.decode(in);
    // The zero bits supplied past the end can still form a valid code, so a symbol alone does not
    // prove that the input was there.
    if (sym < 0 || in.overrun) return false;
    if (sym < 256) {
      out.data.push_back(static_cast<uint8_t>(sym));
      continue;
    }
    if (sym == 256) return true;
    sym -= 257;
    // The fixed code also has codes for 286 and 287, which stand for no length.
    if (sym >= 29) return false;
    int len = length_base[sym] + static_cast<int>(in.bits(length_extra[sym]));
    int ds = dist.decode(in);
    if (ds < 0 || ds >= 30) return false;
    size_t d = static_cast<size_t>(dist_base[ds]) + in.bits(dist_extra[ds]);
    // A distance may not reach back before the first output byte.
    if (in.overrun || d > out.data.size()) return false;
    out.distances.push_back(static_cast<uint32_t>(d));
    // Copied one byte at a time because the source may overlap the output: distance 1 with length
    // 5 repeats the last byte five times. The size grows with each byte, so the source moves along
    // too.
    for (int i = 0; i < len; i++) out.data.push_back(out.data[out.data.size() - d]);
  }
}

bool fixed_block(bit_reader &in, decoded &out) {
  int lengths[288];
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  code lit, dist;
  lit.build(lengths, 288);
  // Thirty of the 32 possible 5-bit codes; the two left over fail in decode.
  for (int i = 0; i < 30; i++) lengths[i] = 5;
  dist.build(lengths, 30);
  return codes(in, out, lit, dist);
}

bool dynamic_block(bit_reader &in, decoded &out) {
  static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int nlen = static_cast<int>(in.bits(5)) + 257;
  int ndist = static_cast<int>(in.bits(5)) + 1;
  int ncode = static_cast<int>(in.bits(4)) + 4;
  // The 5-bit fields could announce up to 288 and 32 codes, more than the format defines.
  if (nlen > 286 || ndist > 30) return false;
  int lengths[320] = {};
  // Lengths arrive in a special order, and those not sent stay 0. The array is reused for the real
  // lengths once lencode has been built from it.
  for (int i = 0; i < ncode; i++) lengths[order[i]] = static_cast<int>(in.bits(3));
  code lencode;
  if (!lencode.build(lengths, 19)) return false;
  int index = 0;
  // Literal and distance lengths form one sequence, so a repeat may run across the boundary
  // between them but not past the total.
  while (index < nlen + ndist) {
    int sym = lencode.decode(in);
    if (sym < 0 || in.overrun) return false;
    if (sym < 16) {
      lengths[index++] = sym;
      continue;
    }
    int len = 0, rep;
    if (sym == 16) {
      if (index == 0) return false;
      len = lengths[index - 1];
      rep = 3 + static_cast<int>(in.bits(2));
    } else if (sym == 17) {
      rep = 3 + static_cast<int>(in.bits(3));
    } else {
      rep = 11 + static_cast<int>(in.bits(7));
    }
    if (index + rep > nlen + ndist) return false;
    while (rep--) lengths[index++] = len;
  }
  // Without a code for symbol 256 the block could not end.
  if (lengths[256] == 0) return false;
  code lit, dist;
  if (!lit.build(lengths, nlen) || !dist.build(lengths + nlen, ndist)) return false;
  return codes(in, out, lit, dist);
}

bool stored_block(bit_reader &in, decoded &out) {
  // Skips the padding after the block header: bit position 3 becomes 8.
  in.pos = (in.pos + 7) & ~size_t{7};
  size_t at = in.pos >> 3;
  if (at + 4 > in.size) return false;
  unsigned len = in.data[at] | in.data[at + 1] << 8;
  unsigned nlen = in.data[at + 2] | in.data[at + 3] << 8;
  // The second field must be the complement of the first: length 5 needs 0xFFFA.
  if ((len ^ 0xFFFF) != nlen || at + 4 + len > in.size) return false;
  out.data.insert(out.data.end(), in.data + at + 4, in.data + at + 4 + len);
  in.pos = (at + 4 + len) * 8;
  return true;
}

uint32_t read_be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

uint32_t read_le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
         p[0];
}

}  // namespace

std::optional<decoded> inflate_raw(const uint8_t *data, size_t size) {
  bit_reader in{data, size};
  decoded out;
  unsigned last;
  do {
    last = in.bit();
    unsigned type = in.bits(2);
    if (in.overrun || type == 3) return std::nullopt;
    out.block_types.push_back(static_cast<int>(type));
    bool ok = type == 0 ? stored_block(in, out) : type == 1 ? fixed_block(in, out) : dynamic_block(in, out);
    if (!ok || in.overrun) return std::nullopt;
  } while (!last);
  // Rounds up to whole bytes, as a trailer starts on the next byte boundary. Input after the final
  // block is left for the caller.
  out.consumed = (in.pos + 7) >> 3;
  return out;
}

std::optional<decoded> inflate_zlib(const uint8_t *data, size_t size) {
  // Six bytes are the 2-byte header and the 4-byte checksum. Streams that need a preset dictionary
  // (flag 0x20) are refused.
  if (size < 6 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || ((data[0] << 8) | data[1]) % 31 != 0 ||
      (data[1] & 0x20) != 0)
    return std::nullopt;
  auto out = inflate_raw(data + 2, size - 2);
  if (!out || 2 + out->consumed + 4 > size) return std::nullopt;
  if (read_be32(data + 2 + out->consumed) != adler32(out->data.data(), out->data.size())) return std::nullopt;
  out->consumed += 6;
  return out;
}

std::optional<decoded> inflate_gzip(const uint8_t *data, size_t size) {
  if (size < 18 || data[0] != 0x1F || data[1] != 0x8B || data[2] != 8 || (data[3] & 0xE0) != 0) return std::nullopt;
  const unsigned flags = data[3];
  size_t at = 10;
  if (flags & 4) {
    if (at + 2 > size) return std::nullopt;
    at += 2 + (data[at] | data[at + 1] << 8);
  }
  // Name and comment, in this order, each end with a zero byte. If it is missing, at passes the
  // end and a later check rejects the input.
  for (unsigned bit : {8u, 16u}) {
    if (flags & bit) {
      while (at < size && data[at] != 0) at++;
      at++;
    }
  }
  if (flags & 2) {
    if (at + 2 > size || (crc32(data, at) & 0xFFFF) != (data[at] | static_cast<unsigned>(data[at + 1]) << 8))
      return std::nullopt;
    at += 2;
  }
  if (at >= size) return std::nullopt;
  auto out = inflate_raw(data + at, size - at);
  if (!out || at + out->consumed + 8 > size) return std::nullopt;
  const uint8_t *trailer = data + at + out->consumed;
  // The trailer is low byte first and holds the size modulo 2^32.
  if (read_le32(trailer) != crc32(out->data.data(), out->data.size()) ||
      read_le32(trailer + 4) != static_cast<uint32_t>(out->data.size()))
    return std::nullopt;
  out->consumed += at + 8;
  return out;
}

uint32_t adler32(const uint8_t *data, size_t size, uint32_t start) {
  uint32_t a = start & 0xFFFF, b = start >> 16;
  for (size_t i = 0; i < size; i++) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

uint32_t crc32(const uint8_t *data, size_t size, uint32_t start) {
  // Undoes the final complement of an earlier result, so a checksum can be continued over several
  // buffers; a start of 0 begins with all ones.
  uint32_t c = ~start;
  for (size_t i = 0; i < size; i++) {
    c ^= data[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

}  // namespace reference
