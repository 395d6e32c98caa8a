// Sample data and the piece-by-piece deflate driver the compressor tests share.
#include "support/deflate_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace testing_support {

// Generates repeatable input and runs it through the library's deflate in pieces, then back
// through its inflate. Seeds fix both the data and the cuts. The piece functions decide how much
// input and output room each deflate call gets, while deflate_pieces keeps the stream pointers and
// the flush mode in step with them. It records a test failure and returns what it has so far on an
// unexpected status, whereas library_inflate reports through its return value.
std::vector<uint8_t> text_like(size_t size, uint64_t seed) {
  static const char *const words[] = {
      "the",        "stream",  "window",  "of",       "and",      "a",     "block",    "data",    "to",     "in",
      "match",      "code",    "length",  "bytes",    "with",     "is",    "that",     "output",  "input",  "for",
      "Huffman",    "tree",    "literal", "distance", "table",    "zero",  "buffer",   "history", "reader", "writer",
      "compressed", "pending", "header",  "trailer",  "checksum", "level", "strategy", "lazy",    "fast",   "stored"};
  constexpr size_t word_count = sizeof words / sizeof words[0];
  lcg r(seed);
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  while (out.size() < size) {
    const char *w = words[r.below(word_count) % (r.below(3) == 0 ? word_count : 12)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    uint32_t p = r.below(20);
    out.push_back(p == 0 ? '\n' : p == 1 ? ',' : p == 2 ? '.' : ' ');
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> random_bytes(size_t size, uint64_t seed) {
  lcg r(seed);
  std::vector<uint8_t> out(size);
  for (auto &b : out) b = static_cast<uint8_t>(r.next() >> 7);
  return out;
}

std::vector<uint8_t> mixed(size_t size, uint64_t seed) {
  std::vector<uint8_t> out = text_like(size / 2, seed);
  std::vector<uint8_t> noise = random_bytes(size / 4, seed + 1);
  out.insert(out.end(), noise.begin(), noise.end());
  // Each part has its own seed, so the parts do not repeat one generator sequence. For size 1000
  // there are 500 bytes of text, 250 of noise and then runs of 1 to 300 equal bytes, the last cut
  // to fit.
  lcg r(seed + 2);
  while (out.size() < size) out.insert(out.end(), 1 + r.below(300), static_cast<uint8_t>(r.below(4)));
  out.resize(size);
  return out;
}

piece_fn random_pieces(uint64_t seed, uint32_t max_piece) {
  // Copies of a std::function share this one generator, so the sequence of sizes continues across
  // them. Sizes run from 1 to max_piece.
  auto r = std::make_shared<lcg>(seed);
  return [r, max_piece](size_t) { return 1 + r->below(max_piece); };
}

std::vector<uint8_t> deflate_pieces(const deflate_params &p, const std::vector<uint8_t> &input, const piece_fn &in,
                                    const piece_fn &out, gzip_header_rec *head) {
  z_stream_rec s{};
  std::vector<uint8_t> packed;
  int status = deflateInit2_(&s, p.level, METHOD_DEFLATE, p.window_bits, p.mem_level, p.strategy, SQ_VERSION_TEXT,
                             sizeof s);
  EXPECT_EQ(status, STATUS_OK);
  if (status != STATUS_OK) return packed;
  if (head != nullptr) {
    EXPECT_EQ(deflateSetHeader(&s, head), STATUS_OK);
  }
  std::vector<uint8_t> window;
  size_t pos = 0;
  for (;;) {
    size_t left = input.size() - pos;
    // Nothing is left here only when the whole input is empty; the first call then finishes the
    // stream at once.
    uint32_t piece = left == 0 ? 0 : std::min<uint32_t>(in(left), static_cast<uint32_t>(left));
    s.in_ptr = input.data() + pos;
    s.in_left = piece;
    pos += piece;
    // Ten bytes in pieces of 4 go in as 4, 4 and 2, the last already with FLUSH_FINISH.
    const int flush = pos == input.size() ? FLUSH_FINISH : FLUSH_NONE;
    // Without the finish flag it is enough that the piece is consumed, as output still held back
    // comes with later calls. With it, the loop must go on until the stream end is reported.
    do {
      // At least one byte of room, since a call without any could not make progress. Resizing may
      // move the buffer, so the pointer is taken afresh.
      window.resize(std::max<uint32_t>(1, out(0)));
      s.out_ptr = window.data();
      s.out_left = static_cast<uint32_t>(window.size());
      status = deflate(&s, flush);
      EXPECT_TRUE(status == STATUS_OK || status == STATUS_STREAM_END) << "status " << status;
      if (status != STATUS_OK && status != STATUS_STREAM_END) {
        deflateEnd(&s);
        return packed;
      }
      packed.insert(packed.end(), window.data(), s.out_ptr);
    } while (s.in_left != 0 || (flush == FLUSH_FINISH && status != STATUS_STREAM_END));
    if (flush == FLUSH_FINISH) break;
  }
  EXPECT_EQ(s.in_total, static_cast<uint32_t>(input.size()));
  EXPECT_EQ(s.out_total, static_cast<uint32_t>(packed.size()));
  EXPECT_EQ(deflateEnd(&s), STATUS_OK);
  return packed;
}

bool library_inflate(const std::vector<uint8_t> &packed, int window_bits, std::vector<uint8_t> &out) {
  z_stream_rec s{};
  if (inflateInit2_(&s, window_bits, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return false;
  out.clear();
  std::vector<uint8_t> window(1 << 16);
  s.in_ptr = packed.data();
  s.in_left = static_cast<uint32_t>(packed.size());
  int status;
  // A completely filled window may mean that more output is waiting, so the loop goes on even when
  // the input is used up.
  do {
    s.out_ptr = window.data();
    s.out_left = static_cast<uint32_t>(window.size());
    status = inflate(&s, FLUSH_NONE);
    out.insert(out.end(), window.data(), s.out_ptr);
  } while (status == STATUS_OK && (s.in_left != 0 || s.out_left == 0));
  inflateEnd(&s);
  // Truncated input and bytes after the stream's end both count as failure.
  return status == STATUS_STREAM_END && s.in_left == 0;
}

}  // namespace testing_support
