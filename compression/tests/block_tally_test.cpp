// The exported tally, as a program driving the block coder itself uses it: symbols recorded one by one,
// a block flushed from them and decoded by the test's own inflater, and the full report at capacity - 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deflate_state.h"
#include "squeeze.h"
#include "support/reference_inflate.h"

namespace {

// A raw-deflate stream whose private state the block coder works on.
struct coder {
  z_stream_rec stream{};
  compressor_state *state = nullptr;
  explicit coder(int mem_level) {
    EXPECT_EQ(
        deflateInit2_(&stream, 6, METHOD_DEFLATE, -15, mem_level, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof stream),
        STATUS_OK);
    state = static_cast<compressor_state *>(stream.engine);
  }
  ~coder() { deflateEnd(&stream); }
};

TEST(BlockTally, TalliedLiteralsAndAMatchDecodeToTheirText) {
  coder c(8);
  ASSERT_NE(c.state, nullptr);
  const std::string text = "abcabcabc";
  for (char ch : std::string("abc")) EXPECT_EQ(_tr_tally(c.state, 0, static_cast<uint8_t>(ch)), 0);
  EXPECT_EQ(_tr_tally(c.state, 3, 6 - 3), 0);  // "abcabc" again from 3 back: the byte is length - 3
  _tr_flush_block(c.state, reinterpret_cast<const uint8_t *>(text.data()), static_cast<uint32_t>(text.size()), 1);
  auto decoded = reference::inflate_raw(c.state->pending_next, c.state->pending_count);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->data.begin(), decoded->data.end()), text);
  EXPECT_EQ(decoded->block_types, std::vector<int>{1}) << "a fixed-code block is the shortest for four symbols";
  EXPECT_EQ(decoded->distances, std::vector<uint32_t>{3});
}

// Memory level m gives room for 2^(m + 6) symbols; the tally reports full one before that.
TEST(BlockTally, ReportsFullAtOneBelowTheCapacity) {
  for (int mem_level : {1, 2, 9}) {
    SCOPED_TRACE(mem_level);
    coder c(mem_level);
    ASSERT_NE(c.state, nullptr);
    const uint32_t capacity = 1u << (mem_level + 6);
    uint32_t recorded = 0;
    int full = 0;
    while (!full && recorded < capacity) {
      // Alternate literals and short near matches, as the match finder would record them.
      full = recorded % 2 ? _tr_tally(c.state, 1 + recorded % 300, recorded % 256) : _tr_tally(c.state, 0, 'x');
      ++recorded;
    }
    EXPECT_NE(full, 0);
    EXPECT_EQ(recorded, capacity - 1);
  }
}

}  // namespace
