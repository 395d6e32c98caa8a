// Reusing one compressor for several streams (deflateReset) and setting its match limits by hand
// (deflateTune), as a program packing many records or tuning for speed would.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

// The sign and size of window_bits select the framing as they do for the compressor: -15 is raw,
// 15 zlib and 31 gzip. The result is empty if the data do not decode.
std::optional<reference::decoded> reference_decode(int window_bits, const bytes &packed) {
  if (window_bits < 0) return reference::inflate_raw(packed.data(), packed.size());
  if (window_bits >= 16) return reference::inflate_gzip(packed.data(), packed.size());
  return reference::inflate_zlib(packed.data(), packed.size());
}

// One compressor kept over several streams.
struct compressor {
  z_stream_rec s{};
  // A constructor cannot use the ASSERT macros, so a failed initialisation is recorded and the
  // test runs on.
  explicit compressor(int level, int window_bits) {
    EXPECT_EQ(STATUS_OK,
              deflateInit2_(&s, level, METHOD_DEFLATE, window_bits, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof s));
  }
  // Also runs after a test has ended the stream itself; the second call then merely returns an
  // error, which is ignored.
  ~compressor() { deflateEnd(&s); }
  // Two copies would end the same engine twice.
  compressor(const compressor &) = delete;
  compressor &operator=(const compressor &) = delete;

  // Packs all of input in one call into a buffer large enough for it.
  bytes pack(const bytes &input) {
    // Expects a stream at its start. Finishing leaves it ended, so deflateReset must come before
    // the next call.
    bytes out(deflateBound(&s, static_cast<uint32_t>(input.size())));
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    EXPECT_EQ(STATUS_STREAM_END, deflate(&s, FLUSH_FINISH));
    // Measured from the space left, which lets a caller check out_total independently.
    out.resize(out.size() - s.out_left);
    return out;
  }
};

struct framing_case {
  const char *name;
  int window_bits;
  uint32_t fresh_check;  // Adler-32 or CRC-32 of no data
};
// A raw stream is expected to show 1 like zlib; only gzip starts from the CRC's 0.
const framing_case framings[] = {{"raw", -15, 1}, {"zlib", 15, 1}, {"gzip", 31, 0}};

}  // namespace

TEST(DeflateReset, EachStreamAfterAResetIsTheStreamAFreshCompressorMakes) {
  // The first input overfills a 32 KiB window and the last is very short, so history or table
  // entries left from earlier streams would have a chance to show.
  const bytes first = text_like(70000, 11), second = mixed(50000, 12), third = text_like(300, 13);
  for (const auto &f : framings) {
    SCOPED_TRACE(f.name);
    compressor reused(6, f.window_bits);
    for (const bytes *input : {&first, &second, &third}) {
      const bytes packed = reused.pack(*input);
      EXPECT_EQ(input->size(), reused.s.in_total);
      EXPECT_EQ(packed.size(), reused.s.out_total);
      ASSERT_EQ(STATUS_OK, deflateReset(&reused.s));
      EXPECT_EQ(0u, reused.s.in_total);
      EXPECT_EQ(0u, reused.s.out_total);
      EXPECT_EQ(nullptr, reused.s.message);
      EXPECT_EQ(DATA_UNKNOWN, reused.s.data_kind);
      EXPECT_EQ(f.fresh_check, reused.s.check_value);

      // In the first round both compressors are new; the second and third rounds are the ones that
      // prove nothing survives a reset.
      compressor fresh(6, f.window_bits);
      EXPECT_EQ(fresh.pack(*input), packed);
      const auto decoded = reference_decode(f.window_bits, packed);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(*input, decoded->data);
    }
  }
}

TEST(DeflateReset, ResetInTheMiddleDropsPendingOutputAndStartsOver) {
  const bytes abandoned = random_bytes(40000, 21), kept = text_like(20000, 22);
  compressor reused(9, 15);
  // Leave a stream unfinished with output still pending for a tiny window.
  bytes small(16);
  reused.s.in_ptr = abandoned.data();
  reused.s.in_left = static_cast<uint32_t>(abandoned.size());
  reused.s.out_ptr = small.data();
  reused.s.out_left = static_cast<uint32_t>(small.size());
  // Random bytes do not shrink, so 40000 of them cannot fit in 16 and the rest stays pending
  // inside the engine.
  ASSERT_EQ(STATUS_OK, deflate(&reused.s, FLUSH_FULL));
  ASSERT_EQ(0u, reused.s.out_left);

  ASSERT_EQ(STATUS_OK, deflateReset(&reused.s));
  const bytes packed = reused.pack(kept);
  compressor fresh(9, 15);
  EXPECT_EQ(fresh.pack(kept), packed);
  // The stream starts with its own zlib header, not with the abandoned stream's bytes.
  ASSERT_GE(packed.size(), 2u);
  // The low four bits, 8, name deflate; the high four, 7, give a window of 2^(7 + 8) = 32768
  // bytes.
  EXPECT_EQ(0x78, packed[0]);
  // A zlib header read as a big-endian number is a multiple of 31: 0x78 0xDA, for example, is
  // 30938 = 31 * 998.
  EXPECT_EQ(0u, (packed[0] * 256u + packed[1]) % 31);
}

TEST(DeflateReset, RefusesAStreamWithoutAnEngine) {
  z_stream_rec none{};
  EXPECT_EQ(STATUS_STREAM_ERROR, deflateReset(&none));
  compressor ended(6, 15);
  // The engine is gone but the struct remains, so the reset must notice that from the stream
  // itself.
  deflateEnd(&ended.s);
  EXPECT_EQ(STATUS_STREAM_ERROR, deflateReset(&ended.s));
}

TEST(DeflateTune, TunedLimitsStillMakeStreamsThatDecode) {
  struct tune_case {
    // In the order deflateTune takes them. Matches in deflate run from 3 to 258 bytes, so a value
    // of 1000 can never be reached.
    uint32_t good, lazy, stop, chain;
  };
  // From the cheapest search to the most thorough, and limits past the longest match.
  const tune_case cases[] = {{0, 0, 3, 1},         {4, 4, 8, 4},       {8, 16, 128, 128},
                             {32, 258, 258, 4096}, {258, 258, 258, 1}, {1000, 1000, 1000, 100000}};
  const bytes input = mixed(120000, 31);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.good << "/" << c.lazy << "/" << c.stop << "/" << c.chain);
    for (int level : {1, 6, 9}) {
      compressor tuned(level, 15);
      ASSERT_EQ(STATUS_OK, deflateTune(&tuned.s, c.good, c.lazy, c.stop, c.chain));
      const bytes packed = tuned.pack(input);
      const auto decoded = reference_decode(15, packed);
      ASSERT_TRUE(decoded.has_value());
      // Limits may change which matches are chosen, and so the size, but never what the stream
      // decodes to.
      EXPECT_EQ(input, decoded->data);
    }
  }
}

TEST(DeflateTune, ALongerSearchFindsAtLeastAsMuch) {
  const bytes input = text_like(200000, 41);
  // Same level and window for both, so that only the tuning can account for a difference in size.
  compressor quick(9, 15), thorough(9, 15);
  // One candidate per search, and a match of three bytes is already good enough to stop.
  ASSERT_EQ(STATUS_OK, deflateTune(&quick.s, 0, 0, 3, 1));
  ASSERT_EQ(STATUS_OK, deflateTune(&thorough.s, 258, 258, 258, 4096));
  const bytes small = thorough.pack(input), large = quick.pack(input);
  // Stricter than the name: equal sizes fail too, which also shows that the limits take effect.
  EXPECT_LT(small.size(), large.size());
}

TEST(DeflateTune, ResetAndALevelChangeGiveBackTheTableLimits) {
  const bytes input = text_like(100000, 51);
  compressor untuned(9, 15);
  const bytes table = untuned.pack(input);

  compressor tuned(9, 15);
  ASSERT_EQ(STATUS_OK, deflateTune(&tuned.s, 0, 0, 3, 1));
  const bytes cheap = tuned.pack(input);
  // Without this difference the equalities below would hold even if tuning did nothing.
  EXPECT_NE(table, cheap);
  ASSERT_EQ(STATUS_OK, deflateReset(&tuned.s));
  // The reset keeps level 9 and brings back only that level's limits.
  EXPECT_EQ(table, tuned.pack(input));

  // Tuned at level 6, then moved to level 9 before any data: level 9's own limits apply.
  compressor moved(6, 15);
  ASSERT_EQ(STATUS_OK, deflateTune(&moved.s, 0, 0, 3, 1));
  // No output buffer is attached at this point, so the change has to succeed without writing
  // anything.
  ASSERT_EQ(STATUS_OK, deflateParams(&moved.s, 9, STRATEGY_DEFAULT));
  EXPECT_EQ(table, moved.pack(input));
}

TEST(DeflateTune, RefusesAStreamWithoutAnEngine) {
  z_stream_rec none{};
  // The limits are ordinary ones, so the refusal can only come from the missing engine.
  EXPECT_EQ(STATUS_STREAM_ERROR, deflateTune(&none, 8, 16, 128, 128));
}
