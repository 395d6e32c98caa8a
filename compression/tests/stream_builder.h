// Test-side construction of deflate data straight from RFC 1951, 1950 and 1952: a bit writer, stored,
// fixed-code and dynamic blocks, a small greedy matcher, and zlib and gzip framing. Independent of the
// library's compressor, so that expected output is known without it.
#ifndef SQUEEZE_TESTS_STREAM_BUILDER_H
#define SQUEEZE_TESTS_STREAM_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "squeeze.h"

namespace sqtest {

using bytes = std::vector<uint8_t>;

// Builds deflate streams in layers: bit_writer packs bits into bytes, huffman_code turns code
// lengths into codes, and the block functions write header bits and tokens through both. Blocks go
// one after another into the same bit_writer, since a deflate block may begin in the middle of a
// byte; the last one carries the final flag, and finish() then pads the end. The wrappers take the
// raw stream together with the plain data, because the trailer checksums cover the plain data.
inline bytes to_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

// Between calls acc_ holds the fill_ pending bits (0 to 7) at its low end, and the bits above them
// are zero. For example put(1, 1) then put(1, 2) leaves acc_ = 3 and fill_ = 3.
class bit_writer {
 public:
  // Values go out least significant bit first.
  void put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      acc_ |= ((value >> i) & 1u) << fill_;
      if (++fill_ == 8) flush_byte();
    }
  }
  // Huffman codes go out most significant bit first.
  void put_code(uint32_t code, unsigned length) {
    // Sending one bit at a time reverses the order that put() would use: code 110 of length 3
    // lands in the byte as 011. Length 0 writes nothing.
    for (unsigned i = length; i-- > 0;) put((code >> i) & 1u, 1);
  }
  void align() {
    // The padding is zero bits, because flush_byte clears acc_ each time. On a byte boundary
    // nothing is added.
    if (fill_ != 0) flush_byte();
  }
  void put_byte(uint8_t b) {
    // Whole bytes start on a byte boundary, so any pending bits are padded out first.
    align();
    out_.push_back(b);
  }
  void put_bytes(const bytes &b) {
    for (uint8_t v : b) put_byte(v);
  }
  bytes finish() {
    align();
    return out_;
  }

 private:
  void flush_byte() {
    out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    fill_ = 0;
  }
  bytes out_;
  uint32_t acc_ = 0;
  unsigned fill_ = 0;
};

struct symbol_extra {
  unsigned symbol;
  unsigned extra_bits;
  unsigned extra_value;
};

// Takes lengths 3 to 258. The search runs from the largest base down, so 258 becomes symbol 285
// with no extra bits, not 284 with extra value 31. Length 20 gives symbol 269, 2 extra bits, value
// 1.
inline symbol_extra length_symbol(unsigned length) {
  static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  for (unsigned i = 29; i-- > 0;)
    if (length >= base[i]) return {257 + i, extra[i], length - base[i]};
  return {0, 0, 0};
}

// From symbol 4 on, each pair of symbols has one more extra bit than the pair before, hence i / 2
// - 1. Distance 100 falls at base 97: symbol 13, 5 extra bits, value 3.
inline symbol_extra distance_symbol(unsigned distance) {
  static const unsigned base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  for (unsigned i = 30; i-- > 0;)
    if (distance >= base[i]) return {i, i < 4 ? 0 : i / 2 - 1, distance - base[i]};
  return {0, 0, 0};
}

// Canonical codes from code lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths) {
  // Indexed by code length, so lengths may be at most 15.
  unsigned count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  // Unused symbols have length 0 and take no code space; counting them would shift every code that
  // follows.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  // The first code of each length follows the last code of the shorter one, with a zero bit
  // appended. Lengths {2, 1, 3, 3} give first codes 0, 10 and 110, so the symbols get 10, 0, 110
  // and 111.
  for (unsigned bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  // Symbols of equal length get consecutive codes in symbol order, which is what lets a decoder
  // rebuild them from the lengths alone.
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

struct huffman_code {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  // The codes are computed from the member, not from the parameter, which has been moved from by
  // then. This relies on lengths being declared before codes.
  explicit huffman_code(std::vector<uint8_t> l) : lengths(std::move(l)), codes(canonical_codes(lengths)) {}
  void put(bit_writer &w, unsigned symbol) const { w.put_code(codes[symbol], lengths[symbol]); }
};

inline huffman_code fixed_litlen_code() {
  std::vector<uint8_t> l(288);
  // Symbols 286 and 287 never occur in valid data, but they must be counted: with them there are
  // 152 codes of 8 bits, and the 9-bit codes start at (48 + 152) * 2 = 400.
  for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return huffman_code(l);
}

inline huffman_code fixed_distance_code() { return huffman_code(std::vector<uint8_t>(30, 5)); }

// One literal (distance 0) or match.
struct token {
  unsigned length_or_literal;
  unsigned distance;
};

inline void put_tokens(bit_writer &w, const std::vector<token> &tokens, const huffman_code &lit,
                       const huffman_code &dist) {
  for (const token &t : tokens) {
    // Real distances start at 1, which leaves 0 free to mark a literal.
    if (t.distance == 0) {
      lit.put(w, t.length_or_literal);
      continue;
    }
    // The order is fixed by the format: length code, its extra bits, distance code, its extra
    // bits. Codes go through put_code and extra bits through put, as their bit orders differ.
    const symbol_extra ls = length_symbol(t.length_or_literal);
    lit.put(w, ls.symbol);
    w.put(ls.extra_value, ls.extra_bits);
    const symbol_extra ds = distance_symbol(t.distance);
    dist.put(w, ds.symbol);
    w.put(ds.extra_value, ds.extra_bits);
  }
  // Symbol 256 ends the block, so the literal code must give it a nonzero length.
  lit.put(w, 256);
}

// The length field has 16 bits, so data may hold at most 65535 bytes. Five bytes are announced as
// 05 00 FA FF, the length and then its complement, low byte first.
inline void stored_block(bit_writer &w, const bytes &data, bool final) {
  w.put(final ? 1 : 0, 1);
  w.put(0, 2);
  w.align();
  const auto len = static_cast<uint32_t>(data.size());
  w.put_byte(static_cast<uint8_t>(len));
  w.put_byte(static_cast<uint8_t>(len >> 8));
  w.put_byte(static_cast<uint8_t>(~len));
  w.put_byte(static_cast<uint8_t>(~len >> 8));
  w.put_bytes(data);
}

inline bytes raw_stored(const bytes &data) {
  bit_writer w;
  stored_block(w, data, true);
  return w.finish();
}

inline void fixed_block(bit_writer &w, const std::vector<token> &tokens, bool final) {
  w.put(final ? 1 : 0, 1);
  w.put(1, 2);
  put_tokens(w, tokens, fixed_litlen_code(), fixed_distance_code());
}

// A dynamic block header whose code lengths are sent one symbol each, with a code-length code of
// sixteen 4-bit codes for lengths 0..15. Returns the two codes for the block body.
inline std::pair<huffman_code, huffman_code> dynamic_header(bit_writer &w, const std::vector<uint8_t> &lit_lengths,
                                                            const std::vector<uint8_t> &dist_lengths, bool final) {
  w.put(final ? 1 : 0, 1);
  w.put(2, 2);
  // The counts are sent less their minimum, 257 literal/length and 1 distance entries, so neither
  // vector may be shorter than that.
  w.put(static_cast<uint32_t>(lit_lengths.size() - 257), 5);
  w.put(static_cast<uint32_t>(dist_lengths.size() - 1), 5);
  w.put(19 - 4, 4);
  static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<uint8_t> cl(19, 0);
  // Sixteen codes of 4 bits fill the code space exactly, and each canonical code equals the length
  // it stands for. The repeat symbols 16 to 18 keep length 0 and are not used.
  for (unsigned s = 0; s < 16; ++s) cl[s] = 4;
  for (unsigned i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
  const huffman_code clc(cl);
  for (uint8_t l : lit_lengths) clc.put(w, l);
  for (uint8_t l : dist_lengths) clc.put(w, l);
  return {huffman_code(lit_lengths), huffman_code(dist_lengths)};
}

// Greedy LZ77 over a 32 KiB window with a one-entry hash: plain, but it makes real matches.
inline std::vector<token> greedy_tokens(const bytes &data, unsigned window = 32768) {
  std::vector<token> out;
  // The latest position seen for each hash value, or -1 for none.
  std::vector<int64_t> head(1 << 16, -1);
  // Reads three bytes from i, so callers first check that i + 3 does not pass the end.
  auto hash = [&](size_t i) { return (data[i] * 2654435761u ^ data[i + 1] * 40503u ^ data[i + 2]) & 0xFFFF; };
  size_t i = 0;
  while (i < data.size()) {
    unsigned best = 0, best_dist = 0;
    if (i + 3 <= data.size()) {
      const auto h = hash(i);
      const int64_t cand = head[h];
      // Stored only after the old entry is read; otherwise the position would find itself at
      // distance 0.
      head[h] = static_cast<int64_t>(i);
      if (cand >= 0 && i - static_cast<size_t>(cand) <= window) {
        // A matching hash proves nothing, so the bytes are compared. The match may run past i into
        // its own output: six equal bytes become one literal and a match of length 5 at distance
        // 1.
        unsigned len = 0;
        while (len < 258 && i + len < data.size() && data[static_cast<size_t>(cand) + len] == data[i + len]) ++len;
        if (len >= 3) {
          best = len;
          best_dist = static_cast<unsigned>(i - static_cast<size_t>(cand));
        }
      }
    }
    if (best >= 3) {
      out.push_back({best, best_dist});
      // Positions inside the match are entered too, so that later data can match them; i itself
      // was entered above.
      for (size_t k = 1; k < best && i + k + 3 <= data.size(); ++k) head[hash(i + k)] = static_cast<int64_t>(i + k);
      i += best;
    } else {
      out.push_back({data[i], 0});
      ++i;
    }
  }
  return out;
}

// Raw deflate of `data`: fixed-code blocks of `block_tokens` tokens each.
inline bytes raw_fixed(const bytes &data, size_t block_tokens = 5000) {
  const std::vector<token> tokens = greedy_tokens(data);
  bit_writer w;
  // Empty data still needs one final block, which the loop below would not write. The result is 03
  // 00.
  if (tokens.empty()) {
    fixed_block(w, {}, true);
    return w.finish();
  }
  // Only the block that reaches the last token is final: 12000 tokens make blocks of 5000, 5000
  // and 2000. Matches may reach back into earlier blocks, as the window spans them. block_tokens
  // must not be 0, or the loop would not advance.
  for (size_t at = 0; at < tokens.size(); at += block_tokens) {
    const size_t end = std::min(tokens.size(), at + block_tokens);
    fixed_block(w,
                std::vector<token>(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                                   tokens.begin() + static_cast<std::ptrdiff_t>(end)),
                end == tokens.size());
  }
  return w.finish();
}

// An independent Adler-32 and CRC-32, bit by bit from the definitions.
inline uint32_t slow_adler(const bytes &data) {
  // The sum a starts at 1, so leading zero bytes still change b. The single byte 97 gives a = b =
  // 98, or 0x00620062.
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

inline uint32_t slow_crc(const bytes &data) {
  // Starts from all ones and is complemented at the end, so empty data gives 0.
  uint32_t c = 0xFFFFFFFF;
  for (uint8_t v : data) {
    c ^= v;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// The default header bytes form 0x789C = 30876 = 31 * 996, and the format requires a multiple of
// 31; other values are written as given. The checksum goes out high byte first, unlike the gzip
// trailer.
inline bytes zlib_wrap(const bytes &raw, const bytes &data, uint8_t cmf = 0x78, uint8_t flg = 0x9C) {
  bytes out{cmf, flg};
  out.insert(out.end(), raw.begin(), raw.end());
  const uint32_t a = slow_adler(data);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(a >> s));
  return out;
}

// The flags alone decide which optional fields are written: a name without flag 8 is left out, and
// flag 8 with an empty name writes just the terminating zero.
struct gzip_fields {
  uint8_t flags = 0;
  uint32_t mtime = 0;
  uint8_t xfl = 0;
  uint8_t os = 3;
  bytes extra;
  std::string name;
  std::string comment;
};

inline bytes gzip_header(const gzip_fields &f) {
  bytes h{0x1F, 0x8B, 8, f.flags};
  for (int s = 0; s < 32; s += 8) h.push_back(static_cast<uint8_t>(f.mtime >> s));
  h.push_back(f.xfl);
  h.push_back(f.os);
  if (f.flags & 4) {
    h.push_back(static_cast<uint8_t>(f.extra.size()));
    h.push_back(static_cast<uint8_t>(f.extra.size() >> 8));
    h.insert(h.end(), f.extra.begin(), f.extra.end());
  }
  if (f.flags & 8) {
    h.insert(h.end(), f.name.begin(), f.name.end());
    h.push_back(0);
  }
  if (f.flags & 16) {
    h.insert(h.end(), f.comment.begin(), f.comment.end());
    h.push_back(0);
  }
  // Covers every header byte before it, so it must come last; only the low 16 bits are kept.
  if (f.flags & 2) {
    const uint32_t c = slow_crc(h);
    h.push_back(static_cast<uint8_t>(c));
    h.push_back(static_cast<uint8_t>(c >> 8));
  }
  return h;
}

inline bytes gzip_wrap(const bytes &raw, const bytes &data, const gzip_fields &f = {}) {
  bytes out = gzip_header(f);
  out.insert(out.end(), raw.begin(), raw.end());
  const uint32_t c = slow_crc(data);
  const auto n = static_cast<uint32_t>(data.size());
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(c >> s));
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(n >> s));
  return out;
}

// Text-like sample: words from a small vocabulary in varying lines, deterministic.
inline bytes sample_text(size_t size, uint32_t seed = 1) {
  static const char *words[] = {"the",   "stream", "record", "window",   "inflate", "of",      "and",      "a",
                                "block", "code",   "length", "distance", "table",   "bits",    "header",   "output",
                                "input", "to",     "is",     "in",       "match",   "literal", "checksum", "with"};
  bytes out;
  uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    // Uses the upper bits, because the low bits of this kind of generator repeat after a short
    // period.
    const char *w = words[(x >> 16) % (sizeof words / sizeof *words)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    out.push_back(((x >> 8) & 15) == 0 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

// A fresh stream record with every field cleared.
inline z_stream_rec blank_stream() {
  z_stream_rec s{};
  return s;
}

}  // namespace sqtest

#endif
