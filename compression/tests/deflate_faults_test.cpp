// Faults mended in the compressor: fixed-code blocks over the shared symbol buffer, level changes with
// input still held, failed copies and initialisations, and primed bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

// Allocation hooks that count outstanding blocks and fail the n-th allocation (0: never).
struct counting_hooks {
  // Counts requests from 1, failed ones included, so a test can aim fail_at at a request relative
  // to those already made.
  int calls = 0;
  // Compared for equality, so exactly one request fails and later ones succeed again.
  int fail_at = 0;
  // Blocks handed out and not yet released, by address; empty at the end means nothing leaked.
  std::map<void *, size_t> live;
  static void *alloc(void *user, uint32_t count, uint32_t size) {
    auto *h = static_cast<counting_hooks *>(user);
    // Returns before the map is touched, so a failed request never counts as a live block.
    if (++h->calls == h->fail_at) return nullptr;
    // Widening first keeps the product from wrapping at 32 bits.
    void *p = std::malloc(size_t{count} * size);
    h->live[p] = size_t{count} * size;
    return p;
  }
  static void release(void *user, void *block) {
    auto *h = static_cast<counting_hooks *>(user);
    // erase gives 0 for an unknown address, so a second release of the same block is caught as
    // well.
    EXPECT_EQ(h->live.erase(block), 1u) << "freed a block these hooks never gave";
    std::free(block);
  }
  // The stream keeps a pointer to this object, so the hooks must be installed before
  // initialisation, stay in place and outlive the stream.
  void install(z_stream_rec &s) {
    s.alloc_hook = alloc;
    s.free_hook = release;
    s.hook_user = this;
  }
};

// Random history, then long matches reaching far back: each costs up to 31 bits with the fixed codes.
bytes far_matches(size_t size) {
  // The farthest copy starts 16385 + 6999 = 23384 bytes back, so 24000 bytes of history keep the
  // index below from wrapping.
  bytes out = random_bytes(24000, 77);
  lcg r(78);
  while (out.size() < size) {
    // Distances from 16385 up take 13 extra bits. With a length of 250 the fixed codes cost 8 + 5
    // bits for the length and 5 + 13 for the distance, 31 in all.
    size_t from = out.size() - 16385 - r.below(7000);
    for (int i = 0; i < 250; i++) out.push_back(out[from + i]);
    // A stray literal after about one match in four varies the mix of symbols. The result may end
    // a little past size, as it is not trimmed.
    if (r.below(4) == 0) out.push_back(static_cast<uint8_t>(r.next()));
  }
  return out;
}

TEST(DeflateFaults, FixedCodesNeverOverwriteUnreadSymbols) {
  const bytes input = far_matches(300000);
  for (int mem_level = 1; mem_level <= 9; mem_level++)
    for (int level : {1, 6, 9}) {
      const bytes packed = deflate_pieces({level, STRATEGY_FIXED_CODES, -15, mem_level}, input, whole(), whole());
      auto decoded = reference::inflate_raw(packed.data(), packed.size());
      ASSERT_TRUE(decoded) << mem_level << " " << level;
      EXPECT_EQ(decoded->data, input) << mem_level << " " << level;
      // Type 2 is a block with dynamic codes, which the fixed strategy must not emit; stored
      // blocks remain allowed.
      for (int type : decoded->block_types) EXPECT_NE(type, 2);
    }
}

// Runs deflate until all input is taken or the output is full, then asks for a level change.
TEST(DeflateFaults, ParamsChangesLevelOnlyAfterTheFlushCompleted) {
  const bytes input = text_like(5000, 4);
  for (uint32_t space : {0u, 1u, 7u}) {
    z_stream_rec s{};
    ASSERT_EQ(deflateInit2_(&s, 6, 8, -15, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    bytes out(20000);
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    ASSERT_EQ(deflate(&s, FLUSH_NONE), STATUS_OK);
    ASSERT_EQ(s.in_left, 0u);
    // The lazy matcher holds look-ahead and possibly a literal; no room to flush them.
    s.out_left = space;
    // Going from level 6 to 1 needs a flush first. Without room for it the call must report that
    // and stay repeatable, with the held input intact.
    EXPECT_EQ(deflateParams(&s, 1, 0), STATUS_BUFFER_ERROR) << space;
    // The refused call may have used the little space it had, so the room left is worked out from
    // the write position, not reset to the full size.
    s.out_left = static_cast<uint32_t>(out.data() + out.size() - s.out_ptr);
    EXPECT_EQ(deflateParams(&s, 1, 0), STATUS_OK) << space;
    ASSERT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
    auto decoded = reference::inflate_raw(out.data(), s.out_total);
    ASSERT_TRUE(decoded) << space;
    EXPECT_EQ(decoded->data, input) << space;
    deflateEnd(&s);
  }
}

TEST(DeflateFaults, ParamsFlushesOnlyForAnotherBlockFunction) {
  const bytes input = text_like(3000, 5);
  // Levels 2 and 3 are expected to share a block function, as are 4 and 6; 1 and 6 differ, and 0
  // differs from both 6 and 9.
  const struct {
    int from, to;
    bool flushes;
  } cases[] = {{1, 6, true}, {4, 6, false}, {6, 0, true}, {0, 9, true}, {2, 3, false}};
  for (const auto &c : cases) {
    z_stream_rec s{};
    ASSERT_EQ(deflateInit2_(&s, c.from, 8, -15, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    bytes out(20000);
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    ASSERT_EQ(deflate(&s, FLUSH_NONE), STATUS_OK);
    // The first call may already have written something, so only growth during the level change
    // counts as a flush.
    const uint32_t before = s.out_total;
    EXPECT_EQ(deflateParams(&s, c.to, 0), STATUS_OK);
    EXPECT_EQ(s.out_total > before, c.flushes) << c.from << " " << c.to;
    // The same input goes in again under the new level, so the decoded data must hold it twice:
    // bytes held across the change may be neither lost nor repeated.
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    ASSERT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
    auto decoded = reference::inflate_raw(out.data(), s.out_total);
    ASSERT_TRUE(decoded);
    bytes twice = input;
    twice.insert(twice.end(), input.begin(), input.end());
    EXPECT_EQ(decoded->data, twice);
    deflateEnd(&s);
  }
}

TEST(DeflateFaults, FailedInitialisationLeavesNothing) {
  // Expects initialisation to make at least five requests; with fewer, the last rounds would
  // succeed and the test would fail.
  for (int fail_at = 1; fail_at <= 5; fail_at++) {
    counting_hooks hooks;
    hooks.fail_at = fail_at;
    z_stream_rec s{};
    hooks.install(s);
    EXPECT_EQ(deflateInit2_(&s, 6, 8, 31, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_MEMORY_ERROR);
    EXPECT_EQ(s.engine, nullptr);
    EXPECT_STREQ(s.message, "insufficient memory");
    // With fail_at 3, for instance, the two blocks already granted must have been given back
    // through the hooks.
    EXPECT_TRUE(hooks.live.empty()) << fail_at;
  }
}

TEST(DeflateFaults, FailedCopyLeavesTheDestinationWithoutEngine) {
  const bytes input = text_like(50000, 6);
  for (int fail_after = 1; fail_after <= 5; fail_after++) {
    counting_hooks hooks;
    z_stream_rec src{};
    hooks.install(src);
    ASSERT_EQ(deflateInit2_(&src, 6, 8, 15, 8, 0, SQ_VERSION_TEXT, sizeof src), STATUS_OK);
    bytes out(60000);
    src.in_ptr = input.data();
    src.in_left = 20000;
    src.out_ptr = out.data();
    src.out_left = static_cast<uint32_t>(out.size());
    ASSERT_EQ(deflate(&src, FLUSH_NONE), STATUS_OK);
    const size_t src_blocks = hooks.live.size();

    // Initialisation has already advanced the counter: after five calls, fail_after 2 means
    // request 7. The destination has no hooks of its own, so the copy must allocate through the
    // source's.
    hooks.fail_at = hooks.calls + fail_after;
    z_stream_rec dst{};
    // A non-null start value, so that the null checked below must have been written by the failed
    // copy.
    dst.engine = &dst;
    EXPECT_EQ(deflateCopy(&dst, &src), STATUS_MEMORY_ERROR) << fail_after;
    EXPECT_EQ(dst.engine, nullptr);
    EXPECT_EQ(deflateEnd(&dst), STATUS_STREAM_ERROR);
    // Back to the source's own blocks: whatever the copy obtained before failing is released, and
    // nothing of the source's with it.
    EXPECT_EQ(hooks.live.size(), src_blocks);

    // The source is untouched and finishes normally.
    src.in_left = static_cast<uint32_t>(input.size() - 20000);
    // The input pointer already stands past the first 20000 bytes, and the failing request has
    // gone by, so nothing hinders the rest.
    ASSERT_EQ(deflate(&src, FLUSH_FINISH), STATUS_STREAM_END);
    auto decoded = reference::inflate_zlib(out.data(), src.out_total);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data, input);
    EXPECT_EQ(deflateEnd(&src), STATUS_OK);
    EXPECT_TRUE(hooks.live.empty());
  }
}

TEST(DeflateFaults, CopyContinuesLikeTheSource) {
  const bytes input = mixed(80000, 8);
  z_stream_rec src{};
  ASSERT_EQ(deflateInit2_(&src, 9, 8, 31, 9, 0, SQ_VERSION_TEXT, sizeof src), STATUS_OK);
  bytes out_a(100000), out_b(100000);
  src.in_ptr = input.data();
  src.in_left = 30000;
  src.out_ptr = out_a.data();
  src.out_left = 100;  // leave output pending inside the state
  ASSERT_EQ(deflate(&src, FLUSH_NONE), STATUS_OK);
  z_stream_rec dst{};
  ASSERT_EQ(deflateCopy(&dst, &src), STATUS_OK);
  // Output written before the copy belongs to both streams. It is duplicated into the second
  // buffer, and the destination goes on right behind it.
  const size_t head = src.out_total;
  std::copy(out_a.begin(), out_a.begin() + head, out_b.begin());
  dst.out_ptr = out_b.data() + head;
  for (z_stream_rec *s : {&src, &dst}) {
    // Added rather than assigned, because the small output window may have left part of the first
    // 30000 bytes unread. The destination's input fields came over with the copy.
    s->in_left += static_cast<uint32_t>(input.size() - 30000);
    s->out_left = 100000 - static_cast<uint32_t>(head);
    ASSERT_EQ(deflate(s, FLUSH_FINISH), STATUS_STREAM_END);
  }
  ASSERT_EQ(src.out_total, dst.out_total);
  // Decoding one output is enough below, since both are shown here to be the same bytes.
  EXPECT_TRUE(std::equal(out_a.begin(), out_a.begin() + src.out_total, out_b.begin()));
  auto decoded = reference::inflate_gzip(out_a.data(), src.out_total);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data, input);
  deflateEnd(&src);
  deflateEnd(&dst);
}

TEST(DeflateFaults, PrimeKeepsHeldBitsAndRefusesBadCounts) {
  z_stream_rec s{};
  ASSERT_EQ(deflateInit2_(&s, 6, 8, -15, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  EXPECT_EQ(deflatePrime(&s, -1, 0), STATUS_STREAM_ERROR);
  EXPECT_EQ(deflatePrime(&s, 17, 0), STATUS_STREAM_ERROR);
  EXPECT_EQ(deflatePrime(nullptr, 3, 0), STATUS_STREAM_ERROR);
  // No output buffer is set yet, so the primed bits have to wait inside the state until deflate
  // runs.
  ASSERT_EQ(deflatePrime(&s, 3, 0x5), STATUS_OK);  // 101
  ASSERT_EQ(deflatePrime(&s, 5, 0xFFFFFFFA), STATUS_OK);  // 11010, higher bits dropped
  ASSERT_EQ(deflatePrime(&s, 16, 0x1234), STATUS_OK);
  // A count of zero is valid and adds nothing, whatever the value.
  ASSERT_EQ(deflatePrime(&s, 0, 0x7), STATUS_OK);
  bytes out(16);
  s.out_ptr = out.data();
  s.out_left = static_cast<uint32_t>(out.size());
  ASSERT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
  out.resize(s.out_total);
  // Bits fill each byte from the low end: 101 is 5 and 11010 is 26, so 5 + 26 * 8 = 0xD5. The
  // 16-bit value follows low byte first, then 03 00, an empty final block with fixed codes.
  EXPECT_EQ(out, (bytes{0xD5, 0x34, 0x12, 0x03, 0x00}));
  deflateEnd(&s);
}

}  // namespace
