// UNI tracks: the byte form of folded rows, the reader's limits, and random rows written and read back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tambour.h"

namespace {

// Owns the copy UniDup returns and frees it at the end of the scope.
struct track {
  uint8_t *bytes;
  explicit track(uint8_t *b) : bytes(b) {}
  ~track() { Tambour_free(bytes); }
  // Walks from header to header: the low five bits hold a group's length, header included, and a
  // zero byte ends the track. The bytes must not be null.
  std::vector<uint8_t> until_end() const {
    std::vector<uint8_t> out;
    for (uint8_t *p = bytes;; p += *p & 0x1F) {
      out.insert(out.end(), p, p + (*p == 0 ? 1 : (*p & 0x1F)));
      if (*p == 0) return out;
    }
  }
};

class Uni : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UniInit(), 1); }
  void TearDown() override { UniCleanup(); }
};

TEST_F(Uni, EqualRowsFoldUnderOneHeader) {
  UniReset();
  for (int i = 0; i < 8; ++i) UniNewline();
  track eight(UniDup());
  // The top three bits hold the repeats beyond the first row and the low five the length: 7 << 5 |
  // 1 is 0xE1. Eight rows are the most one header can say, so a ninth opens a new group.
  EXPECT_EQ(eight.until_end(), (std::vector<uint8_t>{0xE1, 0x00}));
  // UniDup does not end the writing; this row is added to the eight before it.
  UniNewline();
  track nine(UniDup());
  EXPECT_EQ(nine.until_end(), (std::vector<uint8_t>{0xE1, 0x01, 0x00}));

  UniReset();
  for (uint8_t note : {48, 48, 49}) {
    UniWriteByte(OP_NOTE);
    UniWriteByte(note);
    UniNewline();
  }
  track notes(UniDup());
  // 0x23 is one repeat and length 3, followed by the note opcode and 48. The different note 49
  // starts its own group 0x03.
  EXPECT_EQ(notes.until_end(), (std::vector<uint8_t>{0x23, 0x01, 0x30, 0x03, 0x01, 0x31, 0x00}));
  EXPECT_EQ(UniFindRow(notes.bytes, 0), notes.bytes);
  EXPECT_EQ(UniFindRow(notes.bytes, 1), notes.bytes);
  EXPECT_EQ(UniFindRow(notes.bytes, 2), notes.bytes + 3);
  // Rows 0 and 1 share the first group and row 2 has the second; any row after them is past the
  // end.
  EXPECT_EQ(UniFindRow(notes.bytes, 3), nullptr);
  EXPECT_EQ(UniFindRow(nullptr, 0), nullptr);
}

TEST_F(Uni, TheReaderStopsAtTheRowsEnd) {
  UniReset();
  UniWriteWord(0x1234);
  UniWriteByte(OP_VOLCOLUMN);
  UniWriteByte(1);
  UniWriteByte(2);
  UniWriteByte(OP_MED_F1);
  UniWriteByte(62);
  UniWriteByte(9);
  UniNewline();
  track t(UniDup());
  UniSetRow(t.bytes);
  EXPECT_EQ(UniGetWord(), 0x1234);
  EXPECT_EQ(UniGetByte(), OP_VOLCOLUMN);
  // Passes over the operands of the opcode just read: two bytes for OP_VOLCOLUMN, none for
  // OP_MED_F1, and none for 62, which lies beyond the last opcode.
  UniSkipOpcode();
  EXPECT_EQ(UniGetByte(), OP_MED_F1);
  UniSkipOpcode();
  EXPECT_EQ(UniGetByte(), 62);
  UniSkipOpcode();
  EXPECT_EQ(UniGetByte(), 9);
  // Past the row's end the reader keeps answering 0 instead of running into the next bytes.
  EXPECT_EQ(UniGetByte(), 0);
  EXPECT_EQ(UniGetByte(), 0);
  EXPECT_EQ(UniGetWord(), 0);
  EXPECT_EQ(UniSetRow(nullptr), nullptr);
  EXPECT_EQ(UniGetByte(), 0);
}

TEST_F(Uni, OperandSizesFollowTheOpcodeTable) {
  EXPECT_EQ(unioperands[0], 0);
  EXPECT_EQ(unioperands[OP_NOTE], 1);
  EXPECT_EQ(unioperands[OP_KEYOFF], 0);
  EXPECT_EQ(unioperands[OP_VOLCOLUMN], 2);
  EXPECT_EQ(unioperands[OP_IT_Z], 2);
  EXPECT_EQ(unioperands[OP_IT_S0], 1);
  EXPECT_EQ(unioperands[OP_ULT_9], 2);
  EXPECT_EQ(unioperands[OP_MED_SPEED], 2);
  EXPECT_EQ(unioperands[OP_MED_F3], 0);
  EXPECT_EQ(unioperands[OP_OKT_ARP], 2);
  // The table can be read at 62 and 63 as well, although opcodes end at 61.
  EXPECT_EQ(unioperands[62], 0);
  EXPECT_EQ(unioperands[63], 0);
  EXPECT_EQ(OP_OKT_ARP, 61);
}

// Random rows of whole opcodes, often repeated, written and read back row by row through UniFindRow.
TEST_F(Uni, RandomRowsComeBackAsWritten) {
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 random(54);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<uint8_t>> rows;
    int count = 1 + static_cast<int>(random() % 256);
    for (int r = 0; r < count; ++r) {
      // About a third of the rows repeat the one before, which exercises the folding.
      if (!rows.empty() && random() % 3 == 0) {
        rows.push_back(rows.back());
        continue;
      }
      std::vector<uint8_t> row;
      int ops = static_cast<int>(random() % 5);
      for (int o = 0; o < ops; ++o) {
        // Never opcode 0, because 0 is also what the reader gives at a row's end. Four opcodes
        // with two operands each make 12 bytes at most, well within a row's limit.
        uint8_t op = static_cast<uint8_t>(1 + random() % (OP_LAST - 1));
        row.push_back(op);
        for (int k = 0; k < unioperands[op]; ++k) row.push_back(static_cast<uint8_t>(random()));
      }
      rows.push_back(row);
    }
    UniReset();
    for (auto &row : rows) {
      for (uint8_t b : row) UniWriteByte(b);
      UniNewline();
    }
    track t(UniDup());
    ASSERT_NE(t.bytes, nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
      uint8_t *group = UniFindRow(t.bytes, static_cast<uint16_t>(r));
      ASSERT_NE(group, nullptr) << r;
      UniSetRow(group);
      std::vector<uint8_t> got;
      for (size_t k = 0; k < rows[r].size(); ++k) got.push_back(UniGetByte());
      EXPECT_EQ(got, rows[r]) << "round " << round << " row " << r;
      EXPECT_EQ(UniGetByte(), 0);
    }
    EXPECT_EQ(UniFindRow(t.bytes, static_cast<uint16_t>(rows.size())), nullptr);
  }
}

// A row longer than its 5-bit length can say, and a track past 65535 bytes, fail the track instead of
// writing a header that would misread everything after it.
TEST_F(Uni, OverlongRowsAndTracksAreRefused) {
  UniReset();
  // 31 bytes and the header make 32, one more than five bits can hold.
  for (int i = 0; i < 31; ++i) UniWriteByte(OP_PT_0);
  UniNewline();
  EXPECT_EQ(UniDup(), nullptr);

  UniReset();
  // Neighbouring rows differ, so nothing folds: 7000 rows of 11 bytes are 77000 bytes.
  for (int r = 0; r < 7000; ++r) {
    for (int k = 0; k < 10; ++k) UniWriteByte(static_cast<uint8_t>(r + k));
    UniNewline();
  }
  EXPECT_EQ(UniDup(), nullptr);

  // UniReset also clears the failure, and the next track is good again.
  UniReset();
  UniWriteByte(OP_NOTE);
  UniWriteByte(1);
  UniNewline();
  track fine(UniDup());
  EXPECT_NE(fine.bytes, nullptr);
}

}  // namespace
