// Compresses the input under parameters taken from its first bytes, cut into pieces with flushes and
// parameter changes, inflates the result and compares. With no flushes the output must also equal the
// output of one whole call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "squeeze.h"

namespace {

// Hands out the control bytes one by one, then zeros for ever. A zero pair in squeeze_all means
// one byte of input, one byte of room and no flush, so a long body still gets through.
struct cursor {
  const uint8_t *p;
  size_t left;
  uint8_t take() {
    if (left == 0) return 0;
    left--;
    return *p++;
  }
};

struct settings {
  int level, strategy, window_bits, mem_level;
};

// With null `cuts` all the input and room are offered at once; otherwise two control bytes shape
// each round.
std::vector<uint8_t> squeeze_all(const settings &c, const uint8_t *data, size_t size, cursor *cuts) {
  z_stream_rec s{};
  std::vector<uint8_t> out;
  if (deflateInit2_(&s, c.level, METHOD_DEFLATE, c.window_bits, c.mem_level, c.strategy, SQ_VERSION_TEXT, sizeof s) !=
      STATUS_OK)
    std::abort();
  out.resize(deflateBound(&s, static_cast<uint32_t>(size)) + 4096);
  s.out_ptr = out.data();
  size_t pos = 0;
  int status = STATUS_OK;
  while (status != STATUS_STREAM_END) {
    uint32_t piece = static_cast<uint32_t>(size - pos);
    uint32_t space = static_cast<uint32_t>(out.size() - s.out_total);
    int flush = FLUSH_NONE;
    if (cuts != nullptr) {
      uint8_t a = cuts->take(), b = cuts->take();
      // For a = 0xE3 (227) the piece is at most 1 + 227 * 7 = 1590 bytes and the flush is 1 + 227
      // % 3 = 3. The 1 added keeps a zero byte from stalling the loop.
      piece = piece < 1u + a * 7u ? piece : 1u + a * 7u;
      space = space < 1u + b * 5u ? space : 1u + b * 5u;
      if ((a & 0xE0) == 0xE0) flush = 1 + a % 3;
      if ((b & 0xF8) == 0xF8) deflateParams(&s, b % 10, a % 5);
    }
    s.in_ptr = data + pos;
    s.in_left = piece;
    // Reaching the end of the input overrides the chosen flush. An empty body finishes in the
    // first round, and once all input is consumed the rounds only drain output.
    if (pos + piece == size) flush = FLUSH_FINISH;
    s.out_left = space;
    status = deflate(&s, flush);
    // A buffer error only means that this round made no progress; the next one offers room again.
    if (status != STATUS_OK && status != STATUS_STREAM_END && status != STATUS_BUFFER_ERROR) std::abort();
    if (s.out_total + 1 >= out.size()) {
      // Growing moves the storage, so the write position is kept as an offset. Growing while a
      // byte is still free means `space` never starts from zero.
      size_t used = static_cast<size_t>(s.out_ptr - out.data());
      out.resize(out.size() * 2);
      s.out_ptr = out.data() + used;
    }
    // Input left unread is offered again in the next round.
    pos += piece - s.in_left;
  }
  out.resize(s.out_total);
  if (deflateEnd(&s) != STATUS_OK) std::abort();
  return out;
}

void check_inflates_to(const std::vector<uint8_t> &packed, int window_bits, const uint8_t *data, size_t size) {
  z_stream_rec d{};
  if (inflateInit2_(&d, window_bits, SQ_VERSION_TEXT, sizeof d) != STATUS_OK) std::abort();
  // The spare byte lets output that is too long show up as a wrong total.
  std::vector<uint8_t> back(size + 1);
  d.in_ptr = packed.data();
  d.in_left = static_cast<uint32_t>(packed.size());
  d.out_ptr = back.data();
  d.out_left = static_cast<uint32_t>(back.size());
  if (inflate(&d, FLUSH_FINISH) != STATUS_STREAM_END || d.out_total != size ||
      (size != 0 && std::memcmp(back.data(), data, size) != 0))
    std::abort();
  inflateEnd(&d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  settings c;
  c.level = data[0] % 10;
  c.strategy = data[1] % 5;
  const int bits = 9 + data[2] % 7;
  const int wrapper = data[3] % 3;
  // Bits run from 9 to 15: negative means raw deflate, plain means zlib and 16 more means gzip, so
  // 15 gives -15, 15 or 31.
  c.window_bits = wrapper == 0 ? -bits : wrapper == 1 ? bits : bits + 16;
  c.mem_level = 1 + data[4] % 9;
  const bool plain_pieces = data[5] & 1;
  // The low bit picks the mode and the rest the number of control bytes, 0 to 127: 0x15 gives
  // plain pieces and 10 bytes.
  const size_t cut_bytes = data[5] >> 1;
  data += 6;
  size -= 6;
  const size_t cut_len = cut_bytes < size ? cut_bytes : size;
  cursor cuts{data, cut_len};
  const uint8_t *body = data + cut_len;
  const size_t body_size = size - cut_len;

  std::vector<uint8_t> whole = squeeze_all(c, body, body_size, nullptr);
  if (whole.size() > deflateBound(nullptr, static_cast<uint32_t>(body_size)) + 18) std::abort();
  check_inflates_to(whole, c.window_bits, body, body_size);
  if (plain_pieces) {
    // Pieces without flushes or parameter changes: only the cuts differ.
    std::vector<uint8_t> cut_copy;
    // The mask keeps values at 31 or below, under the 0xE0 and 0xF8 that trigger flushes and
    // parameter changes.
    for (size_t i = 0; i < cut_len; i++) cut_copy.push_back(static_cast<uint8_t>(cuts.p[i] & 0x1F));
    cursor tame{cut_copy.data(), cut_copy.size()};
    if (squeeze_all(c, body, body_size, &tame) != whole) std::abort();
  } else {
    // Flushes and parameter changes may alter the packed bytes, so only the round trip is compared
    // here.
    check_inflates_to(squeeze_all(c, body, body_size, &cuts), c.window_bits, body, body_size);
  }
  return 0;
}
