// Dictionaries set on a raw stream between flushes: the compressor's window is replaced by the dictionary's
// tail and the data that follow may match into it. The output is checked by splicing the kept dictionary in
// as a stored block at the flush point, which gives the reference decoder the same history.
#include <gtest/gtest.h>

#include <vector>

#include "squeeze.h"
#include "stream_builder.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t WINDOW_RESERVE = 262;  // bytes of the window a dictionary may not take

struct raw_stream {
  z_stream_rec s{};
  bytes out = bytes(1 << 17);
  raw_stream(int level, int window_bits) {
    EXPECT_EQ(deflateInit2_(&s, level, METHOD_DEFLATE, window_bits, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof s),
              STATUS_OK);
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
  }
  ~raw_stream() { deflateEnd(&s); }
  int run(const bytes &input, int flush) {
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    return deflate(&s, flush);
  }
  int set_dictionary(const bytes &dict) {
    return deflateSetDictionary(&s, dict.data(), static_cast<uint32_t>(dict.size()));
  }
  size_t produced() const { return static_cast<size_t>(s.out_ptr - out.data()); }
};

// What of a dictionary the compressor keeps: nothing below three bytes, else at most its last W - 262.
bytes kept_part(const bytes &dict, int window_bits) {
  if (dict.size() < 3) return {};
  const size_t usable = (size_t{1} << -window_bits) - WINDOW_RESERVE;
  return dict.size() <= usable ? dict : bytes(dict.end() - static_cast<std::ptrdiff_t>(usable), dict.end());
}

// The first part of the output, a stored block holding the history the dictionary gives, and the rest.
bytes splice(const bytes &out, size_t cut, const bytes &history) {
  sqtest::bit_writer w;
  sqtest::stored_block(w, history, false);
  bytes spliced(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cut));
  const bytes block = w.finish();
  spliced.insert(spliced.end(), block.begin(), block.end());
  spliced.insert(spliced.end(), out.begin() + static_cast<std::ptrdiff_t>(cut), out.end());
  return spliced;
}

bytes concat(std::initializer_list<const bytes *> parts) {
  bytes all;
  for (const bytes *p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

TEST(DeflateDictionary, SetAfterSyncFlushDecodesWithItsTail) {
  const bytes first = text_like(20000, 11);
  for (int window_bits : {-15, -10}) {
    for (size_t dict_size : {size_t{2}, size_t{100}, size_t{5000}, size_t{40000}}) {
      const bytes dict = text_like(dict_size, 12);
      const bytes history = kept_part(dict, window_bits);
      // Data that repeat the dictionary's tail, so the matcher has reason to reach into it.
      bytes second(history.end() - static_cast<std::ptrdiff_t>(history.size() < 3000 ? history.size() : 3000),
                   history.end());
      const bytes fresh = text_like(10000, 13);
      second.insert(second.end(), fresh.begin(), fresh.end());
      for (int level = 0; level <= 9; level++) {
        SCOPED_TRACE(testing::Message() << "level " << level << " window " << window_bits << " dict " << dict_size);
        raw_stream f(level, window_bits);
        ASSERT_EQ(f.run(first, FLUSH_SYNC), STATUS_OK);
        ASSERT_EQ(f.s.in_left, 0u);
        const size_t cut = f.produced();
        ASSERT_EQ(f.set_dictionary(dict), STATUS_OK);
        ASSERT_EQ(f.run(second, FLUSH_FINISH), STATUS_STREAM_END);

        const bytes out(f.out.begin(), f.out.begin() + static_cast<std::ptrdiff_t>(f.produced()));
        const bytes spliced = splice(out, cut, history);
        const auto decoded = reference::inflate_raw(spliced.data(), spliced.size());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->data, concat({&first, &history, &second}));
      }
    }
  }
}

// A second dictionary replaces the first: nothing of the first may be matched.
TEST(DeflateDictionary, LaterDictionaryReplacesEarlierOne) {
  const bytes earlier = text_like(30000, 21);
  const bytes later = text_like(500, 22);
  const bytes input = concat({&earlier, &later});
  for (int level = 0; level <= 9; level++) {
    SCOPED_TRACE(level);
    raw_stream f(level, -15);
    ASSERT_EQ(f.set_dictionary(earlier), STATUS_OK);
    ASSERT_EQ(f.set_dictionary(later), STATUS_OK);
    ASSERT_EQ(f.run(input, FLUSH_FINISH), STATUS_STREAM_END);
    const bytes out(f.out.begin(), f.out.begin() + static_cast<std::ptrdiff_t>(f.produced()));
    const bytes spliced = splice(out, 0, later);
    const auto decoded = reference::inflate_raw(spliced.data(), spliced.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->data, concat({&later, &input}));
  }
}

// Input taken in but not yet coded, or a finished stream, leaves no point where a dictionary could go.
TEST(DeflateDictionary, RefusedWhileInputIsHeldOrAfterFinish) {
  const bytes dict = text_like(1000, 31);
  for (int level : {0, 1, 6}) {
    SCOPED_TRACE(level);
    {
      raw_stream f(level, -15);
      ASSERT_EQ(f.run(text_like(1000, 32), FLUSH_NONE), STATUS_OK);
      EXPECT_EQ(f.set_dictionary(dict), STATUS_STREAM_ERROR);
    }
    {
      raw_stream f(level, -15);
      ASSERT_EQ(f.run(text_like(1000, 32), FLUSH_FINISH), STATUS_STREAM_END);
      EXPECT_EQ(f.set_dictionary(dict), STATUS_STREAM_ERROR);
    }
  }
}

}  // namespace
