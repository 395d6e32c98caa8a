// The match finder and block coder seen from their output: code tables, block kinds, strategies, level
// limits and the data-kind guess.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

// A failed decode is recorded as a test failure and yields an empty result, so callers can read
// the fields without testing for it and the rest of the test still runs.
reference::decoded raw_decode(const bytes &packed) {
  auto d = reference::inflate_raw(packed.data(), packed.size());
  EXPECT_TRUE(d);
  return d ? *d : reference::decoded{};
}

// The negative window bits select raw deflate with no wrapper, so byte 0 of the result is already
// the first block header. The tests that read header bits rely on this.
bytes raw_pack(int level, int strategy, const bytes &input, int mem_level = 8, int window_bits = -15) {
  return deflate_pieces({level, strategy, window_bits, mem_level}, input, whole(), whole());
}

TEST(BlockCoder, CodeTablesFollowTheFormat) {
  // Length codes 257..285 and distance codes 0..29 with their RFC 1951 ranges.
  const int length_first[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  for (int len = 3; len <= 258; len++) {
    // Walks down to the last code whose first length is not above len: length 12 stops at index 8,
    // whose range starts at 11. Length 258 has code 28 to itself, so 257 belongs to code 27.
    int code = 28;
    while (code > 0 && length_first[code] > len) code--;
    if (len == 258) code = 28;
    else if (code == 28) code = 27;
    EXPECT_EQ(_length_code[len - 3], code) << len;
  }
  const int dist_first[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                              193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  for (int d = 1; d <= 32768; d++) {
    int code = 29;
    while (dist_first[code] > d) code--;
    unsigned dm1 = static_cast<unsigned>(d - 1);
    // The first 256 entries are indexed by distance - 1, the upper 256 by (distance - 1) >> 7.
    // Distance 257 gives 256 >> 7 = 2, so entry 258 must hold code 16.
    EXPECT_EQ(dm1 < 256 ? _dist_code[dm1] : _dist_code[256 + (dm1 >> 7)], code) << d;
  }
  // The loop never reaches these two entries: the upper half is used from distance - 1 = 256 on,
  // where the shift gives at least 2. They are pinned to zero here.
  EXPECT_EQ(_dist_code[256], 0);
  EXPECT_EQ(_dist_code[257], 0);
}

TEST(BlockCoder, LiteralOnlyDynamicBlockStillHasTwoDistanceCodes) {
  const bytes input = text_like(5000);
  const bytes packed = raw_pack(6, STRATEGY_HUFFMAN_ONLY, input);
  ASSERT_GE(packed.size(), 3u);
  EXPECT_EQ(packed[0] & 7, 1 + (2 << 1));  // last block, dynamic
  // The three header bits and the five-bit HLIT fill byte 0, so HDIST is the low five bits of byte
  // 1. It stores the count minus one.
  EXPECT_EQ((packed[1] >> 0) & 0x1F, 1);  // HDIST bits 8..12: two distance codes
  reference::decoded d = raw_decode(packed);
  EXPECT_EQ(d.data, input);
  EXPECT_TRUE(d.distances.empty());
}

TEST(BlockCoder, StrategiesShapeTheSymbols) {
  const bytes zeros(100000, 0);
  for (int level = 1; level <= 9; level++) {
    reference::decoded rle = raw_decode(raw_pack(level, STRATEGY_RUN_LENGTH, zeros));
    EXPECT_EQ(rle.data, zeros);
    // all_of is true for an empty list, so the next check means something only if at least one
    // match was made.
    EXPECT_FALSE(rle.distances.empty());
    EXPECT_TRUE(std::all_of(rle.distances.begin(), rle.distances.end(), [](uint32_t d) { return d == 1; }));
    reference::decoded plain = raw_decode(raw_pack(level, STRATEGY_DEFAULT, zeros));
    EXPECT_EQ(plain.data, zeros);
    reference::decoded huff = raw_decode(raw_pack(level, STRATEGY_HUFFMAN_ONLY, text_like(20000)));
    EXPECT_TRUE(huff.distances.empty()) << level;
  }
  // Fixed codes: never dynamic; stored when that is no larger.
  for (const bytes &input : {text_like(50000), random_bytes(50000)}) {
    reference::decoded fixed = raw_decode(raw_pack(6, STRATEGY_FIXED_CODES, input));
    EXPECT_EQ(fixed.data, input);
    EXPECT_EQ(std::count(fixed.block_types.begin(), fixed.block_types.end(), 2), 0);
  }
  // Fixed codes spend 8 or 9 bits on a literal, so random bytes grow under them and at least one
  // block must come out stored.
  reference::decoded stored = raw_decode(raw_pack(6, STRATEGY_FIXED_CODES, random_bytes(50000)));
  EXPECT_GT(std::count(stored.block_types.begin(), stored.block_types.end(), 0), 0);
}

TEST(BlockCoder, FarShortMatchesAreDroppedByTheLazyMatcher) {
  // The first xyz starts at index 1 and the second at 5 + 5000 = 5005, hence the distance 5004. Q
  // and R differ, so the match cannot grow past three bytes.
  bytes input = {'P', 'x', 'y', 'z', 'Q'};
  const bytes noise = random_bytes(5000, 21);
  for (uint8_t b : noise) input.push_back(static_cast<uint8_t>('a' + b % 20));  // no x, y, z in between
  input.insert(input.end(), {'x', 'y', 'z', 'R'});
  // Counts that one distance only, because the noise may hold short matches of its own.
  auto far = [&](const reference::decoded &d) {
    return std::count(d.distances.begin(), d.distances.end(), uint32_t{5004});
  };
  EXPECT_EQ(far(raw_decode(raw_pack(6, STRATEGY_DEFAULT, input))), 0);
  EXPECT_EQ(far(raw_decode(raw_pack(2, STRATEGY_DEFAULT, input))), 1);
}

TEST(BlockCoder, StoredBlocksAtLevelZero) {
  const bytes input = random_bytes(200000, 22);
  const struct {
    int mem_level;
    unsigned first_length;
  } cases[] = {{8, 65531}, {9, 65535}};
  for (const auto &c : cases) {
    bytes packed = raw_pack(0, 0, input, c.mem_level);
    ASSERT_GT(packed.size(), 5u);
    // A zero byte is a stored block that is not the last, with zero padding. The little-endian LEN
    // follows in bytes 1 and 2, and 65535 is the most its 16 bits can hold.
    EXPECT_EQ(packed[0], 0);
    EXPECT_EQ(packed[1] | packed[2] << 8, static_cast<int>(c.first_length));
    reference::decoded d = raw_decode(packed);
    EXPECT_EQ(d.data, input);
    EXPECT_TRUE(std::all_of(d.block_types.begin(), d.block_types.end(), [](int t) { return t == 0; }));
  }
  // Memory level 1: no stored block is longer than 507 bytes; walk the headers.
  bytes packed = raw_pack(0, 0, input, 1);
  // A stored block takes five header bytes (type bits padded to a byte, LEN, NLEN) and then its
  // data, so each next header starts on a byte boundary at 5 + len.
  size_t at = 0, total = 0;
  for (;;) {
    const bool last = packed[at] & 1;
    unsigned len = packed[at + 1] | packed[at + 2] << 8;
    EXPECT_LE(len, 507u);
    total += len;
    at += 5 + len;
    if (last) break;
  }
  EXPECT_EQ(total, input.size());
  // The last block must end exactly where the output does, with nothing after it.
  EXPECT_EQ(at, packed.size());
}

TEST(BlockCoder, CodeLengthsAreLimitedToFifteenBits) {
  // Symbol frequencies that follow the Fibonacci series would want codes far longer than 15 bits.
  bytes input;
  uint32_t a = 1, b = 1;
  // The counts run 1, 1, 2, 3, 5 up to 10946, 28656 bytes in all. Multiplying by 11 keeps the 21
  // values distinct and within a byte, the largest being 220.
  for (int sym = 0; sym < 21; sym++) {
    input.insert(input.end(), a, static_cast<uint8_t>(sym * 11));
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  lcg r(23);
  // Swapping changes the order but not the counts, so the skewed frequencies survive.
  for (size_t i = input.size(); i > 1; i--) std::swap(input[i - 1], input[r.below(static_cast<uint32_t>(i))]);
  // Memory level 9 has room for 2^15 symbols, so all 28656 literals fall into one block and one
  // code table sees the whole series. At level 8, with 2^14, the input would be split.
  const bytes packed = raw_pack(6, STRATEGY_HUFFMAN_ONLY, input, 9);
  reference::decoded d = raw_decode(packed);
  EXPECT_EQ(d.data, input);
  ASSERT_EQ(d.block_types.size(), 1u);
  EXPECT_EQ(d.block_types[0], 2);
  bytes back;
  EXPECT_TRUE(library_inflate(packed, -15, back));
  EXPECT_EQ(back, input);
}

TEST(BlockCoder, DataKindIsGuessedFromTheFirstBlock) {
  const struct {
    bytes data;
    int level;
    int expected;
  } cases[] = {
      {{'a', 'b', '\t', '\n', '\r', ' ', 0xE9}, 6, DATA_TEXT},
      {{'a', 0, 'b'}, 6, DATA_BINARY},
      {{'a', 0x1B}, 1, DATA_BINARY},
      {{'t', 'e', 'x', 't'}, 0, DATA_UNKNOWN},
      {{}, 6, DATA_UNKNOWN},
  };
  for (const auto &c : cases) {
    z_stream_rec s{};
    ASSERT_EQ(deflateInit2_(&s, c.level, 8, -15, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    // Initialisation alone must not set a guess; the value is read again once the whole input has
    // been compressed.
    EXPECT_EQ(s.data_kind, DATA_UNKNOWN);
    bytes out(100);
    // For the empty case data() may be null, which goes with a length of zero.
    s.in_ptr = c.data.data();
    s.in_left = static_cast<uint32_t>(c.data.size());
    s.out_ptr = out.data();
    s.out_left = 100;
    ASSERT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
    EXPECT_EQ(s.data_kind, c.expected);
    deflateEnd(&s);
  }
}

TEST(BlockCoder, NoMatchStartsAtTheFirstPosition) {
  // "abcabc...": the first copy can only be a literal run; every match distance points after position 0.
  bytes input;
  for (int i = 0; i < 1000; i++) input.insert(input.end(), {'a', 'b', 'c'});
  // The input repeats with period 3, so every level has to find matches as well as restore the
  // data.
  for (int level = 1; level <= 9; level++) {
    reference::decoded d = raw_decode(raw_pack(level, 0, input));
    EXPECT_EQ(d.data, input);
    EXPECT_FALSE(d.distances.empty());
  }
  // Window bits 9 with inputs beyond 1024 bytes slide the window.
  const bytes text = text_like(20000, 24);
  for (int level = 1; level <= 9; level++) EXPECT_EQ(raw_decode(raw_pack(level, 0, text, 8, -9)).data, text);
}

TEST(OneShot, CompressAndUncompress) {
  bytes out(11);
  // The length goes in as the room available and comes back as the size written, here from 11 to
  // 8.
  uint32_t len = 11;
  ASSERT_EQ(compress(out.data(), &len, nullptr, 0), STATUS_OK);
  EXPECT_EQ(len, 8u);
  out.resize(8);
  // Two zlib header bytes, then 03 00, a last fixed-code block holding only the end-of-block code,
  // then the Adler-32 of no data, which is 1, in big-endian order.
  EXPECT_EQ(out, (bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  uint32_t small = 7;
  bytes tiny(7);
  EXPECT_EQ(compress(tiny.data(), &small, nullptr, 0), STATUS_BUFFER_ERROR);
  EXPECT_EQ(small, 7u);

  const bytes text = text_like(10);
  bytes packed(100);
  uint32_t plen = 100;
  // Level 10 is out of range. The next call reuses plen without resetting it, so the rejected call
  // must leave enough room in it.
  EXPECT_EQ(compress2(packed.data(), &plen, text.data(), 10, 10), STATUS_STREAM_ERROR);
  ASSERT_EQ(compress2(packed.data(), &plen, text.data(), 10, 0), STATUS_OK);
  EXPECT_EQ(plen, 2u + 5 + 10 + 4);  // stored block inside the zlib wrapper
  // The payload starts after the 2 wrapper bytes and the 5 bytes of stored block header.
  EXPECT_TRUE(std::equal(text.begin(), text.end(), packed.begin() + 7));

  uint32_t ulen = 5;
  bytes back(5);
  EXPECT_EQ(uncompress(back.data(), &ulen, packed.data(), plen), STATUS_BUFFER_ERROR);
  EXPECT_EQ(ulen, 5u);
  uint32_t zero = 0;
  uint8_t dummy = 0;
  // An empty stream needs no output room, so zero capacity succeeds; dummy only supplies a valid
  // address.
  EXPECT_EQ(uncompress(&dummy, &zero, out.data(), 8), STATUS_OK);
  EXPECT_EQ(zero, 0u);
  uint32_t five = 100;
  bytes sink(100);
  // Only 5 of the 8 stream bytes are passed. Output room is ample, so the truncated input must be
  // reported as a data error, not a buffer error.
  EXPECT_EQ(uncompress(sink.data(), &five, out.data(), 5), STATUS_DATA_ERROR);

  const bytes big = mixed(300000, 25);
  for (int level = -1; level <= 9; level++) {
    // The bound must be enough at every level, from the default -1 through stored 0 to 9.
    uint32_t blen = compressBound(static_cast<uint32_t>(big.size()));
    bytes bpacked(blen);
    ASSERT_EQ(compress2(bpacked.data(), &blen, big.data(), static_cast<uint32_t>(big.size()), level), STATUS_OK);
    bpacked.resize(blen);
    auto ref = reference::inflate_zlib(bpacked.data(), bpacked.size());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->data, big);
    // The output buffer has exactly the original size, so decompression must finish without a
    // spare byte.
    uint32_t blen2 = static_cast<uint32_t>(big.size());
    bytes bback(big.size());
    EXPECT_EQ(uncompress(bback.data(), &blen2, bpacked.data(), blen), STATUS_OK);
    EXPECT_EQ(bback, big);
  }

  // A gzip member is not zlib data.
  const bytes gz = deflate_pieces({6, 0, 31, 8}, text, whole(), whole());
  // The text is 10 bytes long, so 100 bytes of room leave the wrapper as the only reason to fail.
  uint32_t glen = 100;
  EXPECT_EQ(uncompress(sink.data(), &glen, gz.data(), static_cast<uint32_t>(gz.size())), STATUS_DATA_ERROR);
}

}  // namespace
