// Test-side helpers for driving the compressor: sample data, and deflate with the input and output cut
// into pieces chosen by the test.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "squeeze.h"

namespace testing_support {

// Deterministic pseudo-random numbers, so that every run sees the same data and the same cuts.
struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 2862933555777941757ull + 3037000493ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};

// Text made of words, punctuation and line ends: compresses like ordinary prose.
std::vector<uint8_t> text_like(size_t size, uint64_t seed = 1);
// Bytes with no structure at all.
std::vector<uint8_t> random_bytes(size_t size, uint64_t seed = 2);
// Text, then random bytes, then runs of one byte: exercises stored, fixed and dynamic blocks.
std::vector<uint8_t> mixed(size_t size, uint64_t seed = 3);

struct deflate_params {
  int level = 6;
  int strategy = STRATEGY_DEFAULT;
  int window_bits = 15;  // as given to deflateInit2_: negative raw, +16 gzip
  int mem_level = 8;
};

// How many bytes to offer next, given how many remain (input) or nothing (output).
using piece_fn = std::function<uint32_t(size_t)>;

inline piece_fn whole() {
  return [](size_t left) { return static_cast<uint32_t>(left == 0 ? 1 << 20 : left); };
}
inline piece_fn bytes_of(uint32_t n) {
  return [n](size_t) { return n; };
}
piece_fn random_pieces(uint64_t seed, uint32_t max_piece);

// Compresses input: input pieces go in with FLUSH_NONE, the last one with FLUSH_FINISH, and every call
// gets an output window of the output function's size. Fails the current test on an unexpected status.
std::vector<uint8_t> deflate_pieces(const deflate_params &p, const std::vector<uint8_t> &input, const piece_fn &in,
                                    const piece_fn &out, gzip_header_rec *head = nullptr);

// The library's inflate over a whole buffer (window bits as for inflateInit2_); empty optional-like flag.
bool library_inflate(const std::vector<uint8_t> &packed, int window_bits, std::vector<uint8_t> &out);

}  // namespace testing_support
