// The UTF-8 input stream against an independent strict judge: valid text passes unchanged at every read
// size; invalid input fails no later than the read that reaches the end of the bad sequence or the end of
// the stream; skipping discards validated bytes, held-back ones included.
#include "support/reference_utf8.h"
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

std::vector<uint8_t> hex(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
  return v;
}

std::vector<uint8_t> around(const std::vector<uint8_t> &middle, bool at_end = false) {
  std::vector<uint8_t> v = bytes_of("ab");
  v.insert(v.end(), middle.begin(), middle.end());
  if (!at_end) v.insert(v.end(), {'c', 'd'});
  return v;
}

struct Utf8Case {
  const char *name;
  std::vector<uint8_t> bytes;
};

std::vector<Utf8Case> cases() {
  std::vector<uint8_t> text = bytes_of("plain ASCII, é ü ß, Ελληνικά, 日本語, 😀 and 𐍈, end");
  return {
      {"valid multilingual text", text},
      {"valid 4-byte characters only", bytes_of("😀😁😂🤣")},
      {"empty", {}},
      {"overlong 2-byte C0 80", around(hex({0xC0, 0x80}))},
      {"overlong 2-byte C1 BF", around(hex({0xC1, 0xBF}))},
      {"overlong 3-byte E0 80 80", around(hex({0xE0, 0x80, 0x80}))},
      {"overlong 3-byte E0 9F BF", around(hex({0xE0, 0x9F, 0xBF}))},
      {"overlong 4-byte F0 8F BF BF", around(hex({0xF0, 0x8F, 0xBF, 0xBF}))},
      {"high surrogate ED A0 80", around(hex({0xED, 0xA0, 0x80}))},
      {"low surrogate ED BF BF", around(hex({0xED, 0xBF, 0xBF}))},
      {"above U+10FFFF F4 90 80 80", around(hex({0xF4, 0x90, 0x80, 0x80}))},
      {"lead F5", around(hex({0xF5, 0x80, 0x80, 0x80}))},
      {"lone continuation 80", around(hex({0x80}))},
      {"lone continuation BF at the start", hex({0xBF, 'a'})},
      {"5-byte form", around(hex({0xF8, 0x88, 0x80, 0x80, 0x80}))},
      {"6-byte form", around(hex({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}))},
      {"FE and FF", around(hex({0xFE, 0xFF}))},
      {"cut in the middle", around(hex({0xE2, 0x82}))},
      {"4-byte cut in the middle", around(hex({0xF0, 0x9F, 0x98}))},
      {"cut at the end", around(hex({0xE2, 0x82}), true)},
      {"lone lead at the end", around(hex({0xC3}), true)},
      {"4-byte cut at the end", around(hex({0xF0, 0x9F, 0x98}), true)},
      {"valid character at the end", around(hex({0xF0, 0x9F, 0x98, 0x80}), true)},
  };
}

// Reads with read_size bytes per read from a base that hands out base_piece bytes at a time, and checks
// the outcome against the judge.
void check(const Utf8Case &c, size_t read_size, size_t base_piece) {
  SCOPED_TRACE(testing::Message() << c.name << ", reads of " << read_size << ", base pieces of " << base_piece);
  Utf8Verdict verdict = reference_utf8(c.bytes.data(), c.bytes.size());
  Ref<ScriptedInput> base(scripted_input_new(c.bytes, base_piece));
  Ref<GInputStream> s(g_utf8_input_stream_new(G_INPUT_STREAM(base.get())));
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(read_size);
  for (int reads = 0; reads < 1000; reads++) {
    Error error;
    gssize n = g_input_stream_read(s, buffer.data(), read_size, nullptr, error.out());
    if (n < 0) {
      ASSERT_FALSE(verdict.valid) << "valid input failed: " << error.message();
      EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_DATA));
      EXPECT_EQ(error.message(), "Invalid UTF-8 sequence in input");
      return;
    }
    if (!verdict.valid) {
      // A read that succeeds has not reached the end of the bad sequence, nor met the end of the stream
      // after a character that the end cuts off.
      if (verdict.cut_by_end) ASSERT_GT(n, 0) << "the end of the stream was met without an error";
      else ASSERT_LT(base->pos, verdict.bad_end) << "a read that reached the bad sequence's end succeeded";
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    ASSERT_LE(out.size(), c.bytes.size());
    ASSERT_TRUE(std::equal(out.begin(), out.end(), c.bytes.begin())) << "bytes pass through unchanged";
    if (n == 0) {
      ASSERT_TRUE(verdict.valid) << "invalid input ended without an error";
      EXPECT_TRUE(same_bytes(out, c.bytes));
      return;
    }
  }
  FAIL() << "the stream did not end";
}

TEST(Utf8Stream, EveryCaseAtReadSizesOneToSeven) {
  for (const auto &c : cases())
    for (size_t read_size = 1; read_size <= 7; read_size++)
      for (size_t base_piece : {1u, 2u, 3u, 64u}) check(c, read_size, base_piece);
}

TEST(Utf8Stream, HoldsBackAnIncompleteCharacter) {
  Ref<GInputStream> base(g_memory_input_stream_new_from_data("a\xc3\xa9", 3, nullptr));
  Ref<GInputStream> s(g_utf8_input_stream_new(base));
  uint8_t buffer[2];
  EXPECT_EQ(g_input_stream_read(s, buffer, 2, nullptr, nullptr), 1);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(g_input_stream_read(s, buffer, 2, nullptr, nullptr), 2);
  EXPECT_EQ(buffer[0], 0xC3);
  EXPECT_EQ(buffer[1], 0xA9);

  // With room for one byte, the start of a character goes out at once and is checked as it completes.
  Ref<GInputStream> base1(g_memory_input_stream_new_from_data("\xf0\x9f\x98\x80", 4, nullptr));
  Ref<GInputStream> s1(g_utf8_input_stream_new(base1));
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_input_stream_read(s1, buffer, 1, nullptr, nullptr), 1) << "byte " << i;
  EXPECT_EQ(g_input_stream_read(s1, buffer, 1, nullptr, nullptr), 0);
}

// A read served entirely from held-back bytes, then the end of the stream: still an error.
TEST(Utf8Stream, AnIncompleteEndAfterHeldBackBytes) {
  Ref<GInputStream> base(g_memory_input_stream_new_from_data("ab\xe2\x82", 4, nullptr));
  Ref<GInputStream> s(g_utf8_input_stream_new(base));
  uint8_t buffer[3];
  Error error;
  EXPECT_EQ(g_input_stream_read(s, buffer, 3, nullptr, error.out()), 2);
  EXPECT_EQ(g_input_stream_read(s, buffer, 1, nullptr, error.out()), 1);
  EXPECT_EQ(buffer[0], 0xE2);
  EXPECT_EQ(g_input_stream_read(s, buffer, 1, nullptr, error.out()), 1);
  EXPECT_EQ(g_input_stream_read(s, buffer, 1, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Invalid UTF-8 sequence in input");
}

// Skipping discards what a read would have handed out, held-back bytes first.
TEST(Utf8Stream, SkipHonoursHeldBackBytes) {
  for (bool async : {false, true}) {
    Ref<GInputStream> base(
        g_memory_input_stream_new_from_data("a\xc3\xa9"
                                            "bcd\xff",
                                            7, nullptr));
    Ref<GInputStream> s(g_utf8_input_stream_new(base));
    uint8_t buffer[8];
    Error error;
    ASSERT_EQ(g_input_stream_read(s, buffer, 2, nullptr, error.out()), 1);  // 0xC3 is held back
    gssize skipped;
    if (async) {
      AsyncCapture capture;
      g_input_stream_skip_async(s, 3, 0, nullptr, AsyncCapture::callback, &capture);
      capture.wait();
      skipped = g_input_stream_skip_finish(s, capture.result, error.out());
    } else {
      skipped = g_input_stream_skip(s, 3, nullptr, error.out());
    }
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(g_input_stream_read(s, buffer, 2, nullptr, error.out()), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 2), "cd");
    // Skipping validates too.
    EXPECT_EQ(g_input_stream_skip(s, 5, nullptr, error.out()), -1);
    expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Invalid UTF-8 sequence in input");
  }
}

TEST(Utf8Stream, BaseErrorsPassThroughAndKeepHeldBytes) {
  Ref<ScriptedInput> base(scripted_input_new(bytes_of("a\xc3\xa9z"), 2));
  base->fail_at_read = 1;
  Ref<GInputStream> s(g_utf8_input_stream_new(G_INPUT_STREAM(base.get())));
  uint8_t buffer[8];
  Error error;
  EXPECT_EQ(g_input_stream_read(s, buffer, 8, nullptr, error.out()), 1);
  EXPECT_EQ(g_input_stream_read(s, buffer, 8, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
  base->fail_at_read = -1;
  EXPECT_EQ(g_input_stream_read(s, buffer, 8, nullptr, error.out()), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 3), "\xc3\xa9z");
}

}  // namespace
