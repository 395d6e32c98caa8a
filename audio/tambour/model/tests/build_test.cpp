// The functions loaders fill the build record with: arrays, names and song messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tambour.h"

namespace {

// The allocators write into the global record `of`, so each test starts from an all-zero record
// and gives its arrays back before the next test runs.
class Build : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(&of, 0, sizeof of); }
  void TearDown() override {
    // A test that filled only some of the arrays passes null for the others here.
    Tambour_free(of.positions);
    Tambour_free(of.patterns);
    Tambour_free(of.pattern_rows);
    Tambour_free(of.tracks);
    Tambour_free(of.instruments);
    Tambour_free(of.samples);
    Tambour_free(of.comment);
    // Zeroed once more so that no freed pointer stays behind in the global record.
    std::memset(&of, 0, sizeof of);
  }
};

TEST_F(Build, ArraysGetTheirDefaults) {
  of.pattern_count = 2;
  of.channel_count = 3;
  ASSERT_EQ(AllocPatterns(), 1);
  // Two patterns of three channels need 6 entries, but 9 are filled: there is room for one pattern
  // more than counted, numbered on in sequence.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(of.patterns[i], i);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(of.pattern_rows[p], 64);

  of.instrument_count = 3;
  ASSERT_EQ(AllocInstruments(), 1);
  // By default each note plays the sample with the instrument's own number, and note_map maps a
  // note to itself.
  EXPECT_EQ(of.instruments[2].note_sample[119], 2);
  EXPECT_EQ(of.instruments[2].note_map[77], 77);
  EXPECT_EQ(of.instruments[1].global_volume, 64);

  of.sample_count = 2;
  ASSERT_EQ(AllocSamples(), 1);
  EXPECT_EQ(of.samples[1].panning, 128);
  EXPECT_EQ(of.samples[1].volume, 64);
  EXPECT_EQ(of.samples[1].global_volume, 64);
  EXPECT_EQ(of.samples[1].handle, -1);

  ASSERT_EQ(AllocPositions(5), 1);
  EXPECT_EQ(of.positions[4], 0);
  of.track_count = 4;
  ASSERT_EQ(AllocTracks(), 1);
  EXPECT_EQ(of.tracks[3], nullptr);
}

TEST_F(Build, EmptyCountsAreNotAModule) {
  Tambour_errno = 0;
  EXPECT_EQ(AllocPositions(0), 0);
  EXPECT_EQ(Tambour_errno, 11);
  Tambour_errno = 0;
  // The channel count is still 0, so one pattern gives no tracks at all.
  of.pattern_count = 1;
  EXPECT_EQ(AllocPatterns(), 0);
  EXPECT_EQ(Tambour_errno, 11);
  Tambour_errno = 0;
  EXPECT_EQ(AllocTracks(), 0);
  EXPECT_EQ(AllocInstruments(), 0);
  EXPECT_EQ(AllocSamples(), 0);
  EXPECT_EQ(Tambour_errno, 11);
}

// Trailing blanks, zeros and bytes outside plain ASCII are cut off; inside the text such control
// or high bytes turn into dots.
TEST(Names, FixedFieldsBecomeTidyTexts) {
  struct {
    std::vector<char> bytes;
    // Non-zero ends the text at the first zero byte; with 0 an inner zero becomes a dot.
    int stop;
    const char *want;
  } cases[] = {
      {{'N', 'a', 'm', 'e', ' ', ' ', 0, 0}, 0, "Name"},
      {{'A', 1, 'B'}, 0, "A.B"},
      {{'A', 'B', static_cast<char>(0xE9)}, 0, "AB"},
      {{'A', static_cast<char>(0xE9), 'B'}, 0, "A.B"},
      {{'A', 0, 'B'}, 1, "A"},
      {{'A', 0, 'B'}, 0, "A.B"},
      {{' ', ' '}, 0, ""},
  };
  for (auto &c : cases) {
    char *text = DupStr(c.bytes.data(), static_cast<uint16_t>(c.bytes.size()), c.stop);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.want);
    Tambour_free(text);
  }
  char *empty = DupStr(nullptr, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  Tambour_free(empty);
}

struct message_case {
  std::string bytes;
  int line_length;  // 0: ReadComment
  const char *want;  // null: no comment
};

TEST_F(Build, SongMessagesInBothLayouts) {
  // ReadComment turns carriage returns into newlines. ReadLinedComment cuts fixed-width lines,
  // drops their trailing blanks and ends each with a carriage return: "abcde" at width 4 gives
  // "abcd" and "e". A text of only zeros or blanks leaves no comment.
  message_case cases[] = {
      {"a\rb", 0, "a\nb"},
      {"", 0, nullptr},
      {std::string("\0\0", 2), 0, nullptr},
      {"ab  cd  ", 4, "ab\rcd\r"},
      {"        ", 4, nullptr},
      {"abcde", 4, "abcd\re\r"},
      {std::string("ab\0xcd  ", 8), 4, "ab\rcd\r"},
  };
  for (auto &c : cases) {
    Tambour_free(of.comment);
    of.comment = nullptr;
    Tambour_Reader *r = _tb_new_mem_reader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    modreader = r;
    int ok = c.line_length == 0
                 ? ReadComment(static_cast<uint16_t>(c.bytes.size()))
                 : ReadLinedComment(static_cast<uint16_t>(c.bytes.size()), static_cast<uint16_t>(c.line_length));
    // Finding no comment still counts as success.
    EXPECT_EQ(ok, 1);
    if (c.want == nullptr) {
      EXPECT_EQ(of.comment, nullptr) << c.bytes;
    } else {
      ASSERT_NE(of.comment, nullptr) << c.bytes;
      EXPECT_STREQ(of.comment, c.want);
    }
    _tb_delete_mem_reader(r);
  }
  // The last reader is deleted, so the global must not keep pointing at it.
  modreader = nullptr;
}

}  // namespace
