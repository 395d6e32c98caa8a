// The inflate stream: hand-built raw, zlib and gzip streams, set-up and window bits, every data error text,
// resumption at every byte, block-end stops and the per-call status rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "inflate_internal.h"
#include "stream_builder.h"

using namespace sqtest;

namespace {

struct run_result {
  int status = 0;
  bytes out;
  std::string message;
};

// Feeds `input` in pieces of `in_step` with `out_step` bytes of room per call until the stream ends, fails or
// stops moving.
run_result run_inflate(const bytes &input, int window_bits, size_t in_step = SIZE_MAX, size_t out_step = 1 << 20,
                       z_stream_rec *keep = nullptr) {
  // The caller compares status, out and message itself; nothing is asserted in here, so one helper
  // serves both good and failing streams.
  run_result r;
  z_stream_rec s = blank_stream();
  if (inflateInit2_(&s, window_bits, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) {
    // A marker set only here, so that a refused set-up can be told from a status that inflate
    // returned. The early return leaves `keep` unwritten.
    r.status = -100;
    return r;
  }
  // Counts the bytes handed over, not the bytes consumed. A new piece is given only once in_left
  // has reached zero, so no unread byte is skipped when a call stops for want of output room.
  size_t fed = 0;
  // One buffer serves all calls and each call starts again at its beginning. Earlier output is
  // therefore overwritten, and a match that reaches behind the current call has to be served from
  // the engine's window. This is what makes a small `out_step` a test of the window.
  bytes room(out_step);
  s.in_ptr = input.data();
  s.in_left = 0;
  int idle = 0;
  for (;;) {
    if (s.in_left == 0 && fed < input.size()) {
      const size_t n = std::min(in_step, input.size() - fed);
      s.in_ptr = input.data() + fed;
      s.in_left = static_cast<uint32_t>(n);
      fed += n;
    }
    s.out_ptr = room.data();
    s.out_left = static_cast<uint32_t>(room.size());
    r.status = inflate(&s, FLUSH_NONE);
    // The new bytes must be copied out before the next round reuses `room`. The distance from its
    // start to the advanced out_ptr is what this call produced, possibly nothing.
    r.out.insert(r.out.end(), room.data(), s.out_ptr);
    if (r.status != STATUS_OK && r.status != STATUS_BUFFER_ERROR) break;
    // A buffer error ends the run only when all input has been handed over and consumed, and then
    // only at the third time, since `idle` counts 1, 2, 3 and is never set back. With input still
    // to give, the loop goes round with fresh room. This is how a truncated or endless stream
    // comes back as STATUS_BUFFER_ERROR.
    if (r.status == STATUS_BUFFER_ERROR && s.in_left == 0 && fed == input.size() && ++idle > 2) break;
  }
  // The text is copied into a string before the engine is released, so the result does not depend
  // on the stream's lifetime.
  if (s.message != nullptr) r.message = s.message;
  // With `keep` the engine stays alive and its pointer goes out in the copied record, so the
  // caller must pass that copy to inflateEnd once it has read the fields.
  if (keep != nullptr) *keep = s;
  else inflateEnd(&s);
  return r;
}

bytes stored_stream(const bytes &data) {
  bit_writer w;
  stored_block(w, data, true);
  return w.finish();
}

}  // namespace

// The accepted values form four ranges of eight: 8 to 15 for zlib, the same plus 16 for gzip (24
// to 31), plus 32 for automatic detection (40 to 47), and negated for raw data (-8 to -15). The
// rows take both ends of each range and the neighbours just outside, so an off-by-one in any bound
// shows up.
TEST(InflateSetup, WindowBitsAcceptance) {
  struct row {
    int bits;
    int status;
  };
  const row rows[] = {{8, 0},  {15, 0},  {24, 0},  {31, 0},  {40, 0},  {47, 0},  {-8, 0},  {-15, 0}, {0, -2},
                      {7, -2}, {16, -2}, {23, -2}, {32, -2}, {39, -2}, {48, -2}, {63, -2}, {-7, -2}, {-16, -2}};
  for (const row &r : rows) {
    z_stream_rec s = blank_stream();
    s.engine = &s;  // stale pointer: must be cleared on failure
    EXPECT_EQ(inflateInit2_(&s, r.bits, SQ_VERSION_TEXT, sizeof s), r.status) << r.bits;
    // Only an accepted row owns an engine and needs the matching inflateEnd; it also proves that
    // the stale pointer was replaced by a real one.
    if (r.status == 0) EXPECT_EQ(inflateEnd(&s), 0);
    else EXPECT_EQ(s.engine, nullptr) << r.bits;
  }
}

TEST(InflateSetup, VersionAndRecordChecks) {
  z_stream_rec s = blank_stream();
  // The order of the checks matters: a null stream with a wrong version reports the version, and
  // only a good version lets the null stream itself be reported.
  EXPECT_EQ(inflateInit_(nullptr, "2.0", sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(inflateInit_(nullptr, SQ_VERSION_TEXT, sizeof s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateInit_(&s, "", sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(inflateInit_(&s, nullptr, sizeof s), STATUS_VERSION_ERROR);
  // The record size is part of the version check. Sizes 80 and 96 stand for callers built with
  // another layout of the stream record, and either is refused before the record is used.
  EXPECT_EQ(inflateInit_(&s, SQ_VERSION_TEXT, 80), STATUS_VERSION_ERROR);
  EXPECT_EQ(inflateInit_(&s, SQ_VERSION_TEXT, 96), STATUS_VERSION_ERROR);
  // A non-null value here shows that set-up clears hook_user when it installs its own zcalloc and
  // zcfree.
  s.hook_user = &s;
  ASSERT_EQ(inflateInit_(&s, "1.0", sizeof s), STATUS_OK);
  EXPECT_EQ(s.hook_user, nullptr);
  EXPECT_EQ(s.alloc_hook, &zcalloc);
  EXPECT_EQ(s.free_hook, &zcfree);
  // 1 is the Adler-32 value of no data, the starting point for a zlib stream.
  EXPECT_EQ(s.check_value, 1u);
  EXPECT_EQ(inflateEnd(&s), STATUS_OK);
  EXPECT_EQ(s.engine, nullptr);
  // The first inflateEnd cleared the engine pointer, so a second call is an error and not a double
  // release. The same null pointer makes inflateReset and inflate refuse the stream.
  EXPECT_EQ(inflateEnd(&s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateReset(&s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflate(nullptr, FLUSH_NONE), STATUS_STREAM_ERROR);
}

namespace {
// Stands in for an allocator that has run out of memory; set-up must turn the null into
// STATUS_MEMORY_ERROR.
void *failing_alloc(void *, uint32_t, uint32_t) { return nullptr; }
}  // namespace

TEST(InflateSetup, FailedAllocationLeavesNoEngine) {
  z_stream_rec s = blank_stream();
  s.alloc_hook = failing_alloc;
  // Without a reset of this stale pointer, the inflateEnd below would take the stream record
  // itself for an engine and try to release it.
  s.engine = &s;
  EXPECT_EQ(inflateInit2_(&s, 15, SQ_VERSION_TEXT, sizeof s), STATUS_MEMORY_ERROR);
  EXPECT_EQ(s.engine, nullptr);
  EXPECT_EQ(inflateEnd(&s), STATUS_STREAM_ERROR);
}

TEST(InflateSetup, CallArgumentChecks) {
  z_stream_rec s = blank_stream();
  ASSERT_EQ(inflateInit2_(&s, -15, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  uint8_t out[4];
  // A null output pointer is refused whatever the input. The stream stays usable afterwards, since
  // the later calls in this test go on with the same engine.
  s.out_ptr = nullptr;
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_STREAM_ERROR);
  s.out_ptr = out;
  s.out_left = 4;
  s.in_ptr = nullptr;
  s.in_left = 3;
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_STREAM_ERROR);
  // A null input pointer is an error only together with a non-zero count. With a count of zero the
  // call is valid but cannot move, which gives a buffer error instead.
  s.in_left = 0;
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_BUFFER_ERROR);
  inflateEnd(&s);
}

TEST(InflateDecode, HandBuiltBlocks) {
  const bytes hello = to_bytes("hello, hello, hello world");
  // Fixed block: "abc" then a match of 6 at distance 3 gives "abcabcabc".
  bit_writer fw;
  // In a token a second member of 0 marks a literal; otherwise the pair is match length and
  // distance. Here the match is longer than its distance, so it copies bytes that it has itself
  // just written.
  fixed_block(fw, {{'a', 0}, {'b', 0}, {'c', 0}, {6, 3}}, true);
  const bytes fixed = fw.finish();

  // Dynamic block over a small alphabet: literals a, b and end-of-block, one distance code.
  std::vector<uint8_t> lit(257, 0);
  // Lengths 1, 2 and 2 fill the code space exactly (1/2 + 1/4 + 1/4). The canonical codes are a =
  // 0, b = 10 and end-of-block = 11.
  lit['a'] = 1;
  lit['b'] = 2;
  lit[256] = 2;
  bit_writer dw;
  // The returned pair holds the literal/length code and the distance code, and symbols must be
  // written with these to match the header. The single one-bit distance code is incomplete but
  // accepted, and this block never uses it.
  auto codes = dynamic_header(dw, lit, {1}, true);
  codes.first.put(dw, 'a');
  codes.first.put(dw, 'b');
  codes.first.put(dw, 'a');
  codes.first.put(dw, 256);
  const bytes dynamic = dw.finish();

  struct row {
    const char *name;
    bytes stream;
    bytes expected;
  };
  const row rows[] = {
      {"stored", stored_stream(hello), hello},   {"empty stored", stored_stream({}), {}},
      {"fixed", fixed, to_bytes("abcabcabc")},   {"dynamic", dynamic, to_bytes("aba")},
      {"fixed greedy", raw_fixed(hello), hello},
  };
  for (const row &r : rows) {
    const run_result res = run_inflate(r.stream, -15);
    EXPECT_EQ(res.status, STATUS_STREAM_END) << r.name << " " << res.message;
    EXPECT_EQ(res.out, r.expected) << r.name;
  }
}

TEST(InflateDecode, WrappersAndChecks) {
  const bytes text = sample_text(70000, 7);
  const bytes raw = raw_fixed(text);
  gzip_fields named;
  // All four optional gzip header parts at once: 8 is the name, 16 the comment, 4 the extra field
  // and 2 the header CRC. The decoder has to step over each in the format's order before the data
  // begins.
  named.flags = 8 | 16 | 4 | 2;
  named.name = "file.txt";
  named.comment = "a comment";
  named.extra = {1, 2, 3, 4, 5};
  struct row {
    const char *name;
    bytes stream;
    int bits;
  };
  const row rows[] = {
      {"raw", raw, -15},
      {"zlib", zlib_wrap(raw, text), 15},
      {"zlib via auto", zlib_wrap(raw, text), 47},
      {"gzip", gzip_wrap(raw, text), 31},
      {"gzip via auto", gzip_wrap(raw, text, named), 47},
  };
  for (const row &r : rows) {
    z_stream_rec kept;
    // The record is kept alive because the check value and totals are read from it after the run.
    const run_result res = run_inflate(r.stream, r.bits, SIZE_MAX, 1 << 20, &kept);
    EXPECT_EQ(res.status, STATUS_STREAM_END) << r.name << " " << res.message;
    EXPECT_EQ(res.out, text) << r.name;
    // Raw data has no check, so the value stays at its initial 1. For the two rows with 47 bits
    // the wrapper is told by the first stream byte: 0x1F means gzip and CRC-32, otherwise zlib and
    // Adler-32.
    const uint32_t expect_check = r.bits < 0                            ? 1u
                                  : r.bits >= 16 && r.stream[0] == 0x1F ? slow_crc(text)
                                                                        : slow_adler(text);
    EXPECT_EQ(kept.check_value, expect_check) << r.name;
    // The input total covers header and trailer as well as the deflate data, so it equals the full
    // stream size; the output total counts decoded bytes only.
    EXPECT_EQ(kept.in_total, r.stream.size()) << r.name;
    EXPECT_EQ(kept.out_total, text.size()) << r.name;
    inflateEnd(&kept);
  }
}

TEST(InflateDecode, MixedBlocksAnyChunking) {
  const bytes text = sample_text(9000, 3);
  bit_writer w;
  const bytes first(text.begin(), text.begin() + 3000), second(text.begin() + 3000, text.begin() + 6000),
      third(text.begin() + 6000, text.end());
  stored_block(w, first, false);
  fixed_block(w, greedy_tokens(second), false);
  // 226 codes of 8 bits and 60 of 9 bits make a complete code: 452/512 + 60/512 = 1. Both lengths
  // occur, so the builder cannot treat the code as flat.
  std::vector<uint8_t> lit(286, 9);
  for (unsigned s = 0; s < 226; ++s) lit[s] = 8;
  // The 30 distance codes are complete too: two of 4 bits and 28 of 5 bits give 4/32 + 28/32 = 1.
  std::vector<uint8_t> dist(30, 5);
  dist[0] = dist[1] = 4;
  auto codes = dynamic_header(w, lit, dist, true);
  // Text greedy tokens of the third part, decoded against the whole history.
  std::vector<token> tokens;
  for (uint8_t b : third) tokens.push_back({b, 0});
  // Longest match at the shortest distance: it repeats the last byte 258 times, and with one byte
  // of output room it has to be suspended and resumed 257 times.
  tokens.push_back({258, 1});
  put_tokens(w, tokens, codes.first, codes.second);
  bytes expected = text;
  expected.insert(expected.end(), 258, third.back());
  // The checksum must be taken over `expected`, not `text`, because the run of 258 bytes is part
  // of the decoded data.
  const bytes stream = zlib_wrap(w.finish(), expected);
  // Each pair is input step, then output step. The 1/1 pair stops the engine at nearly every state
  // it can be left in, while the first pair decodes everything in one call.
  const size_t steps[][2] = {{SIZE_MAX, 1 << 20}, {1, 1 << 20}, {SIZE_MAX, 1}, {1, 1}, {7, 300}, {64, 64}};
  for (const auto &st : steps) {
    const run_result res = run_inflate(stream, 15, st[0], st[1]);
    EXPECT_EQ(res.status, STATUS_STREAM_END) << st[0] << "/" << st[1] << " " << res.message;
    EXPECT_EQ(res.out, expected) << st[0] << "/" << st[1];
  }
}

TEST(InflateDecode, TruncationAtEveryByteResumes) {
  const bytes text = sample_text(1500, 11);
  bit_writer w;
  stored_block(w, bytes(text.begin(), text.begin() + 200), false);
  fixed_block(w, greedy_tokens(bytes(text.begin() + 200, text.end())), true);
  gzip_fields f;
  f.flags = 8 | 2;
  f.name = "n";
  const bytes stream = gzip_wrap(w.finish(), text, f);
  // The bound is inclusive: a cut of 0 starts with an empty call, and a cut at the full size must
  // finish in the first call without the second. The cuts between fall in the header, name, header
  // CRC, both blocks and the trailer.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    z_stream_rec s = blank_stream();
    ASSERT_EQ(inflateInit2_(&s, 31, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    bytes out(text.size() + 10);
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    s.in_ptr = stream.data();
    s.in_left = static_cast<uint32_t>(cut);
    int st = inflate(&s, FLUSH_NONE);
    if (cut < stream.size()) {
      ASSERT_TRUE(st == STATUS_OK || st == STATUS_BUFFER_ERROR) << cut << " " << st;
      // A partial field is taken in and remembered by the engine, so the caller never has to
      // present bytes again. The second call can therefore start exactly at `cut`.
      EXPECT_EQ(s.in_left, 0u) << cut;
      s.in_ptr = stream.data() + cut;
      s.in_left = static_cast<uint32_t>(stream.size() - cut);
      st = inflate(&s, FLUSH_NONE);
    }
    ASSERT_EQ(st, STATUS_STREAM_END) << cut << " " << (s.message ? s.message : "");
    EXPECT_EQ(bytes(out.data(), s.out_ptr), text) << cut;
    inflateEnd(&s);
  }
}

TEST(InflateDecode, DataErrorTexts) {
  // Writes value and width pairs in order, for headers that are broken before any Huffman code is
  // needed.
  auto bits = [](std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
    bit_writer w;
    for (auto [v, n] : fields) w.put(v, n);
    return w.finish();
  };
  // Dynamic header with HLIT 0, HDIST 0, HCLEN 15 and the given code-length code lengths.
  // Symbols of the code-length code; a pair {value, n} with n > 0 writes n raw extra bits.
  using items = std::vector<std::pair<unsigned, unsigned>>;
  // Lengths in `cl` are indexed by symbol, while the header stores them in the fixed order of the
  // deflate format, hence the `order` lookup. The counts are stored with offsets: `hlit` 0 means
  // 257 literal/length codes, `hdist` 0 one distance code, and the 15 written below means all 19
  // code-length codes.
  auto dynamic_with = [](const std::vector<uint8_t> &cl, const items &symbols, unsigned hlit = 0, unsigned hdist = 0) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    bit_writer w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(hlit, 5);
    w.put(hdist, 5);
    w.put(15, 4);
    for (unsigned i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
    const huffman_code code(cl);
    // Codes and their raw extra bits share one list: {18, 0}, {127, 7} writes the code for symbol
    // 18 and then seven bits holding 127, a run of 11 + 127 = 138 zeros.
    for (auto [v, n] : symbols) {
      if (n == 0) code.put(w, v);
      else w.put(v, n);
    }
    return w.finish();
  };
  // Code-length code: 0..15 at 4 bits, 16..18 unused; or 16/17/18 usable with 0..15 at 5 bits.
  std::vector<uint8_t> cl_plain(19, 0), cl_repeat(19, 5);
  for (unsigned s = 0; s < 16; ++s) cl_plain[s] = 4;
  // The sum is 4/8 + 3/16 + 10/32 = 1. It has to be complete, since an incomplete code-length code
  // is refused earlier, with another text, and the repeat errors would never be reached.
  cl_repeat[16] = cl_repeat[17] = cl_repeat[18] = 3;
  cl_repeat[0] = 3;
  cl_repeat[1] = cl_repeat[2] = cl_repeat[3] = 4;
  for (unsigned s = 4; s < 16; ++s) cl_repeat[s] = 5;
  // A complete code: 0 and 16..18 at 3 bits, 1..3 at 4, 4..13 at 5; 14 and 15 unused.
  cl_repeat[14] = cl_repeat[15] = 0;

  bit_writer far;
  // Only one byte has been produced when the match asks for distance 2.
  fixed_block(far, {{'x', 0}, {3, 2}}, true);
  bit_writer bad_len;
  bad_len.put(1, 1);
  bad_len.put(1, 2);
  // Symbol 286 has a code in the fixed table but no meaning, so the code is readable and the
  // symbol is refused.
  fixed_litlen_code().put(bad_len, 286);
  bit_writer bad_dist;
  bad_dist.put(1, 1);
  bad_dist.put(1, 2);
  fixed_litlen_code().put(bad_dist, 'x');
  // Symbol 257 is a length of 3 without extra bits, so the distance code follows at once. Code 30
  // exists among the 5-bit codes but has no distance assigned.
  fixed_litlen_code().put(bad_dist, 257);
  bad_dist.put_code(30, 5);

  // Literal/length lengths over-subscribed: 257 symbols of length 1.
  const items over(258, {1, 0});
  struct row {
    const char *name;
    bytes stream;
    int window_bits;
    const char *message;
  };
  // How some rows fail: an HLIT of 30 asks for 287 symbols where 286 is the limit, an HDIST of 30
  // for 31 distances where 30 is. Two runs of 138 zeros make 276, past the 258 lengths announced.
  // Bytes 78 9D are not a multiple of 31; 79 18 is (31000), so its method 9 is what fails. Bytes
  // 78 9C are a good header but announce a 15-bit window to a 9-bit decoder.
  std::vector<row> rows = {
      {"block type 3", bits({{1, 1}, {3, 2}}), -15, "invalid block type"},
      {"stored lengths", bytes{0x01, 0x05, 0x00, 0xFA, 0xFE}, -15, "invalid stored block lengths"},
      {"too many", bits({{1, 1}, {2, 2}, {30, 5}, {0, 5}, {0, 4}}), -15, "too many length or distance symbols"},
      {"too many distances", bits({{1, 1}, {2, 2}, {0, 5}, {30, 5}, {0, 4}}), -15,
       "too many length or distance symbols"},
      {"code lengths over", dynamic_with(std::vector<uint8_t>(19, 1), {}), -15, "invalid code lengths set"},
      {"code lengths single",
       dynamic_with(
           [] {
             // A lone one-bit code leaves half the code space unused. That is tolerated for
             // distances but not for the code-length code.
             std::vector<uint8_t> v(19, 0);
             v[0] = 1;
             return v;
           }(),
           {}),
       -15, "invalid code lengths set"},
      {"repeat first", dynamic_with(cl_repeat, {{16, 0}, {0, 2}}), -15, "invalid bit length repeat"},
      {"repeat past end", dynamic_with(cl_repeat, {{18, 0}, {127, 7}, {18, 0}, {127, 7}}), -15,
       "invalid bit length repeat"},
      {"litlen over", dynamic_with(cl_plain, over), -15, "invalid literal/lengths set"},
      {"litlen over by one", dynamic_with(cl_plain, items(258, {8, 0})), -15, "invalid literal/lengths set"},
      {"literal code", bad_len.finish(), -15, "invalid literal/length code"},
      {"distance code", bad_dist.finish(), -15, "invalid distance code"},
      {"too far", far.finish(), -15, "invalid distance too far back"},
      {"zlib check", bytes{0x78, 0x9D}, 15, "incorrect header check"},
      {"zlib method", bytes{0x79, 0x18}, 15, "unknown compression method"},
      {"zlib window", bytes{0x78, 0x9C}, 9, "invalid window size"},
      {"gzip as zlib", bytes{0x1F, 0x8B, 8, 0}, 15, "incorrect header check"},
      {"zlib as gzip", bytes{0x78, 0x9C}, 31, "incorrect header check"},
      {"gzip method", bytes{0x1F, 0x8B, 7, 0}, 31, "unknown compression method"},
      {"gzip flags", bytes{0x1F, 0x8B, 8, 0x20}, 31, "unknown header flags set"},
      {"gzip header crc", bytes{0x1F, 0x8B, 8, 2, 0, 0, 0, 0, 0, 3, 0x12, 0x34}, 31, "header crc mismatch"},
  };
  // A complete literal/length code (254 codes of 8 bits, 4 of 9) with three one-bit distance codes.
  {
    // The literal/length part is complete (254/256 + 4/512 = 1), so only the distances can be
    // refused: three one-bit codes where two fit. The arguments 1 and 2 announce 258 and 3
    // lengths, which matches the 261 symbols.
    items syms(254, {8, 0});
    syms.insert(syms.end(), 4, {9, 0});
    syms.insert(syms.end(), 3, {1, 0});
    rows.push_back({"distances over", dynamic_with(cl_plain, syms, 1, 2), -15, "invalid distances set"});
  }
  // Trailer errors after a correct stored body.
  {
    const bytes data = to_bytes("abc");
    bytes z = zlib_wrap(stored_stream(data), data);
    z.back() ^= 1;
    rows.push_back({"adler", z, 15, "incorrect data check"});
    bytes g = gzip_wrap(stored_stream(data), data);
    // The gzip trailer is the CRC and then the length, four bytes each, low byte first. Size minus
    // 5 is thus the last CRC byte and size minus 4 the lowest length byte, so each change hits one
    // field only.
    g[g.size() - 5] ^= 1;
    rows.push_back({"crc", g, 31, "incorrect data check"});
    bytes l = gzip_wrap(stored_stream(data), data);
    l[l.size() - 4] += 1;
    rows.push_back({"isize", l, 31, "incorrect length check"});
  }
  // Padding lets the fast loop meet the same errors.
  for (const row &r : rows) {
    for (size_t pad : {0, 16}) {
      z_stream_rec s = blank_stream();
      ASSERT_EQ(inflateInit2_(&s, r.window_bits, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
      bytes out(1024);
      bytes input = r.stream;
      // Adds zero bytes behind the stream. Each row already holds all the bits its error needs, as
      // the run without padding shows, so the result must not change.
      input.resize(input.size() + pad);
      s.in_ptr = input.data();
      s.in_left = static_cast<uint32_t>(input.size());
      s.out_ptr = out.data();
      s.out_left = static_cast<uint32_t>(out.size());
      EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_DATA_ERROR) << r.name;
      ASSERT_NE(s.message, nullptr) << r.name;
      EXPECT_STREQ(s.message, r.message) << r.name;
      // The error sticks, with the same text.
      EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_DATA_ERROR) << r.name;
      EXPECT_STREQ(s.message, r.message) << r.name;
      inflateEnd(&s);
    }
  }
}

TEST(InflateDecode, LeniencyKept) {
  // All-zero code-length code: the header passes, the first symbol is invalid.
  bit_writer w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(0, 5);
  w.put(0, 5);
  w.put(15, 4);
  for (int i = 0; i < 19; ++i) w.put(0, 3);
  // With an empty code-length code each zero bit reads as a length of 0: 258 bits cover the 257 +
  // 1 lengths, and the other 8 give the decoder something to read as its first symbol.
  for (int i = 0; i < 258 + 8; ++i) w.put(0, 1);
  const run_result zero = run_inflate(w.finish(), -15);
  EXPECT_EQ(zero.status, STATUS_DATA_ERROR);
  EXPECT_EQ(zero.message, "invalid literal/length code");

  // A code without end-of-block decodes its literals and simply never ends.
  std::vector<uint8_t> lit(257, 0);
  // Two one-bit codes are already complete, so symbol 256 has no code and no bit pattern can end
  // the block.
  lit['a'] = 1;
  lit['b'] = 1;
  bit_writer nw;
  auto codes = dynamic_header(nw, lit, {1}, true);
  for (int i = 0; i < 40; ++i) codes.first.put(nw, i % 3 ? 'a' : 'b');
  const run_result open = run_inflate(nw.finish(), -15);
  EXPECT_EQ(open.status, STATUS_BUFFER_ERROR);
  // The padding bits of the last byte decode as further literals.
  ASSERT_GE(open.out.size(), 40u);
  // At most seven padding bits follow the 40 one-bit literals, so 47 bytes is the maximum.
  EXPECT_LT(open.out.size(), 48u);
}

TEST(InflateDecode, DistanceReachLimits) {
  // Exactly as far back as the output so far is accepted; one further is refused.
  bit_writer ok;
  fixed_block(ok, {{'x', 0}, {'y', 0}, {3, 2}}, true);
  EXPECT_EQ(run_inflate(ok.finish(), -15).out, to_bytes("xyxyx"));
  bit_writer bad;
  fixed_block(bad, {{'x', 0}, {'y', 0}, {3, 3}}, true);
  EXPECT_EQ(run_inflate(bad.finish(), -15).message, "invalid distance too far back");
  // Across calls the window supplies the history: 1-byte output steps keep every distance in the window.
  const bytes text = sample_text(40000, 5);
  const bytes stream = raw_fixed(text);
  EXPECT_EQ(run_inflate(stream, -15, 3, 1).out, text);
  EXPECT_EQ(run_inflate(stream, -15, 1000, 777).out, text);
}

TEST(InflateDecode, StatusRules) {
  const bytes text = to_bytes("status rules and the end of the stream");
  const bytes stream = zlib_wrap(raw_fixed(text), text);
  z_stream_rec s = blank_stream();
  ASSERT_EQ(inflateInit_(&s, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  bytes out(100);
  s.out_ptr = out.data();
  s.out_left = 100;
  s.in_ptr = stream.data();
  // Five bytes are the two-byte zlib header and the first three bytes of the block, so the stream
  // cannot end in this call.
  s.in_left = 5;
  // Progress without reaching the end under FLUSH_FINISH is a buffer error, but nothing is lost.
  EXPECT_EQ(inflate(&s, FLUSH_FINISH), STATUS_BUFFER_ERROR);
  EXPECT_EQ(s.in_left, 0u);
  // No input at all: buffer error, nothing changes.
  const uint32_t left = s.out_left;
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_BUFFER_ERROR);
  EXPECT_EQ(s.out_left, left);
  s.in_ptr = stream.data() + 5;
  s.in_left = static_cast<uint32_t>(stream.size() - 5);
  EXPECT_EQ(inflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
  EXPECT_EQ(bytes(out.data(), s.out_ptr), text);
  // The end state is lasting: further calls repeat STATUS_STREAM_END and do not ask for input.
  EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_STREAM_END);
  // The first call produced output and stopped before the trailer, so the window holds it.
  auto *state = static_cast<squeeze::inflate_state_rec *>(s.engine);
  EXPECT_NE(state->window_buffer, nullptr);
  inflateEnd(&s);

  // Decoded whole in one call: the window is never needed.

  z_stream_rec one = blank_stream();
  ASSERT_EQ(inflateInit_(&one, SQ_VERSION_TEXT, sizeof one), STATUS_OK);
  one.in_ptr = stream.data();
  one.in_left = static_cast<uint32_t>(stream.size());
  one.out_ptr = out.data();
  one.out_left = 100;
  EXPECT_EQ(inflate(&one, FLUSH_FINISH), STATUS_STREAM_END);
  EXPECT_EQ(static_cast<squeeze::inflate_state_rec *>(one.engine)->window_buffer, nullptr);
  inflateEnd(&one);
}

TEST(InflateDecode, BlockEndStopsAndDataKind) {
  bit_writer w;
  stored_block(w, to_bytes("one"), false);
  fixed_block(w, {{'t', 0}, {'w', 0}, {'o', 0}}, true);
  const bytes stream = zlib_wrap(w.finish(), to_bytes("onetwo"));
  z_stream_rec s = blank_stream();
  ASSERT_EQ(inflateInit_(&s, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  bytes out(64);
  s.in_ptr = stream.data();
  s.in_left = static_cast<uint32_t>(stream.size());
  s.out_ptr = out.data();
  s.out_left = 64;
  // The first stop comes right after the two-byte zlib header, before any block has been read; the
  // 128 in data_kind marks such a stop.
  EXPECT_EQ(inflate(&s, FLUSH_BLOCK_END), STATUS_OK);
  EXPECT_EQ(s.in_total, 2u);
  EXPECT_EQ(s.data_kind, 128);
  EXPECT_EQ(inflate(&s, FLUSH_BLOCK_END), STATUS_OK);
  EXPECT_EQ(bytes(out.data(), s.out_ptr), to_bytes("one"));
  EXPECT_EQ(s.data_kind, 128);  // after a stored block no bits are held
  // out_ptr is not moved back between calls, so the buffer gathers the output of both blocks.
  EXPECT_EQ(inflate(&s, FLUSH_BLOCK_END), STATUS_OK);
  EXPECT_EQ(bytes(out.data(), s.out_ptr), to_bytes("onetwo"));
  const auto *state = static_cast<squeeze::inflate_state_rec *>(s.engine);
  // The sum is read as 128 for the stop, 64 for having finished the last block, and the number of
  // bits still held from the last input byte. That number depends on where the block ended, so it
  // is taken from the engine.
  EXPECT_EQ(s.data_kind, 128 + 64 + static_cast<int>(state->bit_count));
  // Only this call reads and checks the trailer, so the end of the last block is not yet the end
  // of the stream.
  EXPECT_EQ(inflate(&s, FLUSH_BLOCK_END), STATUS_STREAM_END);
  inflateEnd(&s);
}

TEST(InflateDecode, ResetStartsAfresh) {
  const bytes text = sample_text(5000, 9);
  const bytes stream = zlib_wrap(raw_fixed(text), text);
  z_stream_rec s = blank_stream();
  ASSERT_EQ(inflateInit_(&s, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  bytes out(text.size());
  for (int round = 0; round < 2; ++round) {
    s.in_ptr = stream.data();
    s.in_left = static_cast<uint32_t>(stream.size());
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    EXPECT_EQ(inflate(&s, FLUSH_NONE), STATUS_STREAM_END);
    EXPECT_EQ(out, text);
    EXPECT_EQ(s.out_total, text.size());
    // The second round runs on the same engine without a new set-up. Reset brings back the totals
    // and check value, but the caller must set the input and output pointers again, as the top of
    // the loop does.
    EXPECT_EQ(inflateReset(&s), STATUS_OK);
    EXPECT_EQ(s.out_total, 0u);
    EXPECT_EQ(s.check_value, 1u);
  }
  inflateEnd(&s);
}

TEST(InflateDecode, FastLoopMarginsAlwaysProgress) {
  // Input pieces just above the fast loop's entry margin, where a wide refill could eat the whole margin.
  const bytes text = sample_text(6000, 13);
  const bytes stream = raw_fixed(text);
  for (size_t step = 6; step <= 24; ++step) {
    const run_result r = run_inflate(stream, -15, step, 300);
    EXPECT_EQ(r.status, STATUS_STREAM_END) << step;
    EXPECT_EQ(r.out, text) << step;
  }
}

TEST(InflateDecode, WindowSourcesGiveTheTokensBytesAtEveryPieceSize) {
  // Output pieces from just above the fast loop's margin put match sources in the window, in the call's own
  // output and across the two, at every place in the window's cycle; the bytes must be what the tokens say.
  std::mt19937 gen(5);
  for (const int window_bits : {9, 12, 15}) {
    const size_t window = size_t{1} << window_bits;
    std::vector<token> tokens;
    bytes expected;
    // 120000 bytes is more than three times the largest window of 32768, so even that one wraps
    // several times.
    while (expected.size() < 120000) {
      if (expected.size() < 64 || gen() % 3 == 0) {
        const auto literal = static_cast<unsigned>('a' + gen() % 20);
        tokens.push_back({literal, 0});
        expected.push_back(static_cast<uint8_t>(literal));
        continue;
      }
      // Short distances as often as long ones: both overlap and the window's far end.
      const size_t reach = std::min(window, expected.size());
      const size_t distance = 1 + (gen() % 2 ? gen() % std::min<size_t>(reach, 40) : gen() % reach);
      const size_t length = 3 + gen() % 256;
      tokens.push_back({static_cast<unsigned>(length), static_cast<unsigned>(distance)});
      // Copies byte by byte and reads the size afresh each time, so a match longer than its
      // distance picks up its own output: after "ab", distance 2 and length 5 append "ababa".
      for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    }
    bit_writer w;
    fixed_block(w, tokens, true);
    const bytes stream = w.finish();
    for (const size_t out_step : {size_t{290}, size_t{291}, size_t{333}, size_t{1000}, size_t{4093}, size_t{16384}})
      for (const size_t in_step : {size_t{16}, size_t{777}, SIZE_MAX}) {
        const run_result r = run_inflate(stream, -window_bits, in_step, out_step);
        EXPECT_EQ(r.status, STATUS_STREAM_END) << window_bits << "/" << out_step << "/" << in_step;
        EXPECT_TRUE(r.out == expected) << window_bits << "/" << out_step << "/" << in_step;
      }
  }
}

TEST(InflateDecode, ResumedMatchStaysInsideSmallWindow) {
  // A distance beyond a 512-byte window is served from the caller's output while it is there; a match
  // resumed in a later call, when the source has left the output, is refused instead of read from outside
  // the window.
  std::vector<token> tokens;
  for (int i = 0; i < 1000; ++i) tokens.push_back({static_cast<unsigned>('a' + i % 26), 0});
  // The match fills output bytes 1000 to 1257 and its source starts at byte 400, which is 600 back
  // and so outside a 512-byte window.
  tokens.push_back({258, 600});
  bit_writer w;
  fixed_block(w, tokens, true);
  const bytes stream = w.finish();
  const run_result whole = run_inflate(stream, -9);
  ASSERT_EQ(whole.status, STATUS_STREAM_END);
  // The step decides where calls split around the match. With 100 a call ends exactly at byte
  // 1000, and the window then reaches back only to 488, past the source at 400. With 698 the
  // second call covers the whole match, and window and output together still hold the source.
  for (size_t out_step = 100; out_step <= 700; out_step += 13) {
    const run_result r = run_inflate(stream, -9, SIZE_MAX, out_step);
    // Both outcomes are allowed, depending on the split. What must not happen is a finished stream
    // with different bytes, or a failure with any other status or text.
    if (r.status == STATUS_STREAM_END) {
      EXPECT_EQ(r.out, whole.out) << out_step;
    } else {
      EXPECT_EQ(r.status, STATUS_DATA_ERROR) << out_step;
      EXPECT_EQ(r.message, "invalid distance too far back") << out_step;
    }
  }
}
