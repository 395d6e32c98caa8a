// The decoding-table builder: the fixed code, rejected and accepted incomplete codes, sub-tables and the
// choice of root bits.
#include <gtest/gtest.h>

#include <vector>

#include "stream_builder.h"

namespace {

struct built {
  int result;
  unsigned root;
  size_t used;
  std::vector<huff_entry> table;
};

built build(int kind, const std::vector<uint16_t> &lengths, unsigned root) {
  built b;
  b.table.assign(2048, huff_entry{0xEE, 0xEE, 0xEEEE});
  std::vector<uint16_t> work(288);
  huff_entry *next = b.table.data();
  b.root = root;
  b.result = inflate_table(kind, lengths.data(), static_cast<unsigned>(lengths.size()), &next, &b.root, work.data());
  b.used = static_cast<size_t>(next - b.table.data());
  return b;
}

bool same(const huff_entry &e, uint8_t action, uint8_t width, uint16_t value) {
  return e.action == action && e.width == width && e.value == value;
}

}  // namespace

TEST(InflateTables, FixedCode) {
  std::vector<uint16_t> lit(288);
  for (unsigned s = 0; s < 288; ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  const built b = build(TABLE_LITERAL_LENGTH, lit, 9);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.root, 9u);
  EXPECT_EQ(b.used, 512u);
  // Every symbol, found through its canonical code reversed, decodes to itself.
  const sqtest::huffman_code code(std::vector<uint8_t>(lit.begin(), lit.end()));
  for (unsigned s = 0; s < 288; ++s) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < lit[s]; ++i) reversed |= ((code.codes[s] >> i) & 1) << (lit[s] - 1 - i);
    for (unsigned high = 0; high < (1u << (9 - lit[s])); ++high) {
      const huff_entry &e = b.table[reversed | high << lit[s]];
      EXPECT_EQ(e.width, lit[s]) << s;
      if (s < 256) EXPECT_TRUE(same(e, 0, static_cast<uint8_t>(lit[s]), static_cast<uint16_t>(s))) << s;
      else if (s == 256) EXPECT_EQ(e.action, 96) << s;
      else if (s >= 286) EXPECT_TRUE(same(e, 64, 8, 0)) << s;
      else EXPECT_EQ(e.action & 16, 16) << s;
    }
  }
  EXPECT_TRUE(same(b.table[0], 96, 7, 0));  // 0000000: end of block
  const built d = build(TABLE_DISTANCE, std::vector<uint16_t>(32, 5), 5);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.used, 32u);
  EXPECT_TRUE(same(d.table[0], 16, 5, 1));
  EXPECT_TRUE(same(d.table[0b11111], 64, 5, 0));  // code 31 reversed is itself
  EXPECT_TRUE(same(d.table[0b01111], 64, 5, 0));  // code 30
  EXPECT_TRUE(same(d.table[0b10111], 16 + 13, 5, 24577));  // code 29
}

TEST(InflateTables, EmptyIncompleteAndOversubscribed) {
  const built empty = build(TABLE_LITERAL_LENGTH, std::vector<uint16_t>(257, 0), 9);
  ASSERT_EQ(empty.result, 0);
  EXPECT_EQ(empty.root, 1u);
  EXPECT_EQ(empty.used, 2u);
  EXPECT_TRUE(same(empty.table[0], 64, 1, 0));
  EXPECT_TRUE(same(empty.table[1], 64, 1, 0));

  std::vector<uint16_t> one(30, 0);
  one[3] = 1;
  const built single = build(TABLE_DISTANCE, one, 6);
  ASSERT_EQ(single.result, 0);
  EXPECT_EQ(single.root, 1u);
  EXPECT_TRUE(same(single.table[0], 16, 1, 4));
  EXPECT_TRUE(same(single.table[1], 64, 1, 0));

  std::vector<uint16_t> cl(19, 0);
  cl[0] = 1;
  EXPECT_EQ(build(TABLE_CODE_LENGTH, cl, 7).result, -1);
  EXPECT_EQ(build(TABLE_DISTANCE, {1, 1, 1}, 6).result, -1);
  EXPECT_EQ(build(TABLE_DISTANCE, {2, 2}, 6).result, -1);
  EXPECT_EQ(build(TABLE_LITERAL_LENGTH, std::vector<uint16_t>(257, 16), 9).result, -1);
}

TEST(InflateTables, SubTablesAndRootBits) {
  const built d = build(TABLE_DISTANCE, {1, 2, 3, 4, 5, 6, 7, 8, 8}, 6);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.root, 6u);
  EXPECT_EQ(d.used, 68u);
  EXPECT_TRUE(same(d.table[63], 2, 6, 64));
  // Inside the 2-bit sub-table the 7-bit code fills two entries, the two 8-bit codes one each.
  EXPECT_TRUE(same(d.table[64], 16 + 2, 1, 9));
  EXPECT_TRUE(same(d.table[66], 16 + 2, 1, 9));
  EXPECT_TRUE(same(d.table[65], 16 + 2, 2, 13));
  EXPECT_TRUE(same(d.table[67], 16 + 3, 2, 17));

  const built lowered = build(TABLE_DISTANCE, std::vector<uint16_t>(32, 5), 6);
  EXPECT_EQ(lowered.root, 5u);
  EXPECT_EQ(lowered.used, 32u);
  // The root rises to the shortest code when the wanted root is shorter.
  const built raised = build(TABLE_DISTANCE, std::vector<uint16_t>(32, 5), 3);
  EXPECT_EQ(raised.root, 5u);

  // Codes of at most 9 bits need no sub-table.
  std::vector<uint16_t> nine(286, 9);
  for (unsigned s = 0; s < 226; ++s) nine[s] = 8;
  const built flat = build(TABLE_LITERAL_LENGTH, nine, 9);
  ASSERT_EQ(flat.result, 0);
  EXPECT_EQ(flat.used, 512u);
}

TEST(InflateTables, LiteralLengthSpaceLimit) {
  // The longest complete 286-symbol literal/length code with 15-bit codes stays well under the limit.
  std::vector<uint16_t> deep(286, 0);
  for (unsigned s = 0; s < 14; ++s) deep[s] = static_cast<uint16_t>(s + 1);
  deep[14] = deep[15] = 15;
  const built b = build(TABLE_LITERAL_LENGTH, deep, 9);
  ASSERT_EQ(b.result, 0);
  EXPECT_LT(b.used, 1456u);
  // A root of 11 bits alone needs 2048 entries: refused before anything is written past the limit.
  const built wide = build(TABLE_LITERAL_LENGTH, deep, 11);
  EXPECT_EQ(wide.result, 1);
}
