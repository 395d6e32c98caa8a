// The compressor's stream interface: framing bytes, parameter checks, status rules, flush markers and the
// independence of the output from how input and output are cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

// Drives the deflate stream calls and compares the output with exact bytes, with a reference
// decoder that works apart from the library, and with the library's own inflate. The helpers cut
// input and output into pieces and join the packed result; a fixture holds one stream and its
// output buffer where a test must see the status of single calls. The framing tests cover headers,
// argument checks, dictionaries and size bounds, the chunking test compares piecewise output with
// output made in one go, and the flush tests look at the markers between blocks. A stream is
// initialised, given its dictionary or header before any data, run, and then ended.
bytes packed_whole(const deflate_params &p, const bytes &input, gzip_header_rec *head = nullptr) {
  return deflate_pieces(p, input, whole(), whole(), head);
}

// Decodes with the reference decoder according to the framing that the window bits select.
std::optional<reference::decoded> reference_decode(int window_bits, const bytes &packed) {
  // Negative window bits mean raw deflate and values from 16 up mean gzip, as in 31 = 16 + 15;
  // what remains is zlib. The order matters little here, but a new framing range must be tested
  // before the zlib fallback.
  if (window_bits < 0) return reference::inflate_raw(packed.data(), packed.size());
  if (window_bits >= 16) return reference::inflate_gzip(packed.data(), packed.size());
  return reference::inflate_zlib(packed.data(), packed.size());
}

// One stream with a 64 KiB output buffer. The output pointer is set once, in the constructor, so
// successive runs append to the buffer and output() returns what has come out since the start.
// Copying it would leave the copy's pointers in the first one's buffer.
struct stream_fixture {
  z_stream_rec s{};
  bytes out = bytes(1 << 16);
  size_t produced = 0;
  explicit stream_fixture(int level = 6, int window_bits = 15, int mem_level = 8, int strategy = 0) {
    // EXPECT rather than ASSERT, because a googletest ASSERT returns from the enclosing function
    // with a value expression, which a constructor does not allow. A failed initialisation is
    // therefore reported and the test goes on.
    EXPECT_EQ(deflateInit2_(&s, level, METHOD_DEFLATE, window_bits, mem_level, strategy, SQ_VERSION_TEXT, sizeof s),
              STATUS_OK);
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
  }
  ~stream_fixture() {
    // A test may already have ended the stream; deflateEnd clears the engine pointer, and this
    // check keeps the destructor from ending it twice.
    if (s.engine != nullptr) deflateEnd(&s);
  }
  // Replaces the input pointer and count on each call, so input left over from an earlier run
  // would be dropped. The output pointer and room are left alone, which lets a test set them
  // beforehand.
  int run(const bytes &input, int flush) {
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    return deflate(&s, flush);
  }
  // The length comes from how far deflate has moved the output pointer, so it stays right when a
  // test lowers out_left by hand.
  bytes output() const { return bytes(out.begin(), out.begin() + (s.out_ptr - out.data())); }
};

TEST(DeflateFraming, EmptyInputInEachWrapper) {
  // The raw case is one final fixed block holding just the end code: bits 1, 01 and seven zeros,
  // packed low bit first, give 03 00. The zlib case adds a two-byte header and Adler-32 of
  // nothing, which is 1, high byte first. The gzip case has a ten-byte header and eight zero bytes
  // for CRC and length.
  const struct {
    int window_bits;
    bytes expected;
  } cases[] = {
      {-15, {0x03, 0x00}},
      {15, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {31, {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) EXPECT_EQ(packed_whole({6, 0, c.window_bits, 8}, {}), c.expected) << c.window_bits;
}

TEST(DeflateFraming, ZlibHeaderFollowsLevelWindowAndDictionary) {
  // The high half of the first byte is the window bits less 8, so 12 gives 0x48; a request for 8
  // is written as 9, hence 0x18. The top two bits of the second byte show the level group, 0 to 3,
  // and strategy 2 forces group 0. The low five bits make the pair a multiple of 31: 0x789C is
  // 30876 = 996 * 31.
  const struct {
    int level, strategy, window_bits;
    uint8_t cmf, flg;
  } cases[] = {
      {6, 0, 15, 0x78, 0x9C}, {1, 0, 15, 0x78, 0x01}, {3, 0, 15, 0x78, 0x5E}, {9, 0, 15, 0x78, 0xDA},
      {6, 2, 15, 0x78, 0x01}, {6, 0, 8, 0x18, 0x95},  {6, 0, 12, 0x48, 0x89},
  };
  for (const auto &c : cases) {
    bytes packed = packed_whole({c.level, c.strategy, c.window_bits, 8}, {});
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], c.cmf) << c.level << " " << c.window_bits;
    EXPECT_EQ(packed[1], c.flg) << c.level << " " << c.window_bits;
  }

  // With a dictionary the flag 0x20 is set. At level 1 that makes 0x7820 = 30752, already 992 *
  // 31, yet the check value added is 31 and not 0, so the byte is 0x3F.
  stream_fixture f(1);
  const bytes dict = text_like(100);
  ASSERT_EQ(deflateSetDictionary(&f.s, dict.data(), static_cast<uint32_t>(dict.size())), STATUS_OK);
  ASSERT_EQ(f.run({}, FLUSH_FINISH), STATUS_STREAM_END);
  bytes out = f.output();
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[1], 0x3F);
  // The dictionary's Adler-32 follows the two header bytes, high byte first, so that a decoder can
  // tell which dictionary it needs.
  uint32_t id = uint32_t(out[2]) << 24 | uint32_t(out[3]) << 16 | uint32_t(out[4]) << 8 | out[5];
  EXPECT_EQ(id, reference::adler32(dict.data(), dict.size()));
}

TEST(DeflateFraming, ParameterRangesAndVersionCheck) {
  // The rejected rows differ from the valid set 6, 8, 15, 8, 0 in one field, so a failure points
  // at one check. The last three rows are accepted and sit at the edges of the ranges, such as
  // level -1, window -8, memory 1 and strategy 4; window 24 is gzip with 8 bits.
  const struct {
    int level, method, window_bits, mem_level, strategy, expected;
  } cases[] = {
      {6, 8, 7, 8, 0, STATUS_STREAM_ERROR},
      {6, 8, 16, 8, 0, STATUS_STREAM_ERROR},
      {6, 8, 23, 8, 0, STATUS_STREAM_ERROR},
      {6, 8, -7, 8, 0, STATUS_STREAM_ERROR},
      {6, 8, 32, 8, 0, STATUS_STREAM_ERROR},
      {10, 8, 15, 8, 0, STATUS_STREAM_ERROR},
      {-2, 8, 15, 8, 0, STATUS_STREAM_ERROR},
      {6, 7, 15, 8, 0, STATUS_STREAM_ERROR},
      {6, 8, 15, 0, 0, STATUS_STREAM_ERROR},
      {6, 8, 15, 10, 0, STATUS_STREAM_ERROR},
      {6, 8, 15, 8, 5, STATUS_STREAM_ERROR},
      {-1, 8, -8, 1, 4, STATUS_OK},
      {0, 8, 24, 9, 3, STATUS_OK},
      {9, 8, 8, 8, 0, STATUS_OK},
  };
  for (const auto &c : cases) {
    z_stream_rec s{};
    s.engine = &s;  // stale: a failed initialisation must not leave it there
    EXPECT_EQ(deflateInit2_(&s, c.level, c.method, c.window_bits, c.mem_level, c.strategy, SQ_VERSION_TEXT, sizeof s),
              c.expected)
        << c.level << " " << c.window_bits << " " << c.mem_level << " " << c.strategy;
    // After a success the stale pointer has been replaced by a real engine, which has to be
    // released; after a failure there is nothing to end.
    if (c.expected == STATUS_OK) deflateEnd(&s);
    else EXPECT_EQ(s.engine, nullptr);
  }
  z_stream_rec s{};
  // The version check comes before the stream check: a null stream with version "2.0" reports the
  // version, and with "1.0" it reports the stream. A wrong structure size, 80 here, also counts as
  // a version error.
  EXPECT_EQ(deflateInit_(nullptr, 6, "2.0", sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(deflateInit_(&s, 6, "", sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(deflateInit_(&s, 6, nullptr, sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(deflateInit_(&s, 6, "1.2.3", 80), STATUS_VERSION_ERROR);
  EXPECT_EQ(deflateInit_(nullptr, 6, "1.0", sizeof s), STATUS_STREAM_ERROR);
  // No memory hooks are supplied, so initialisation has to reset the user pointer that goes with
  // them instead of keeping the caller's old value.
  s.hook_user = &s;
  ASSERT_EQ(deflateInit_(&s, 6, "1.0", sizeof s), STATUS_OK);
  EXPECT_EQ(s.hook_user, nullptr);
  deflateEnd(&s);
}

TEST(DeflateFraming, GzipHeaderRecordIsTheSameWhateverTheOutputSpace) {
  // Longer than the 65535 that the 16-bit length field can hold, to show that the field and the
  // bytes written are cut to the same length.
  bytes extra(70000);
  for (size_t i = 0; i < extra.size(); i++) extra[i] = static_cast<uint8_t>(i * 7);
  std::string name = "name.txt", comment(3000, 'c');
  gzip_header_rec head{};
  head.is_text = 1;
  head.mtime = 0x01020304;
  head.os_code = 3;
  head.extra_buf = extra.data();
  head.extra_length = static_cast<uint32_t>(extra.size());
  // The header record holds bare pointers, so the strings must outlive the compression calls
  // below. Name and comment carry no length; the zero that ends a std::string's data marks where
  // they stop.
  head.name_buf = reinterpret_cast<uint8_t *>(name.data());
  head.comment_buf = reinterpret_cast<uint8_t *>(comment.data());
  head.has_header_crc = 1;
  const bytes input = text_like(5000);

  bytes big = packed_whole({6, 0, 31, 1}, input, &head);
  // One byte of room per call makes the header stop and resume inside its fields, including the
  // long extra field and the running header CRC.
  bytes tiny = deflate_pieces({6, 0, 31, 1}, input, whole(), bytes_of(1), &head);
  bytes odd = deflate_pieces({6, 0, 31, 1}, input, random_pieces(5, 700), random_pieces(6, 900), &head);
  EXPECT_EQ(big, tiny);
  EXPECT_EQ(big, odd);

  // Guards the indexing below: the ten fixed bytes, two length bytes and 4464 extra bytes must be
  // there before the name is looked for.
  ASSERT_GT(big.size(), 12u + 4464);
  // The flag bits are text 1, header CRC 2, extra 4, name 8 and comment 16, which add up to 31
  // when every optional part is present.
  EXPECT_EQ(big[3], 1 + 2 + 4 + 8 + 16);
  // The time is stored low byte first, so 0x01020304 puts 0x04 at byte 4 and 0x01 at byte 7.
  EXPECT_EQ(big[4], 0x04);
  EXPECT_EQ(big[7], 0x01);
  EXPECT_EQ(big[9], 3);
  EXPECT_EQ(big[10] | big[11] << 8, 4464);  // 70000 mod 65536
  EXPECT_TRUE(std::equal(extra.begin(), extra.begin() + 4464, big.begin() + 12));
  size_t at = 12 + 4464;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&big[at])), name);
  at += name.size() + 1;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&big[at])), comment);
  at += comment.size() + 1;
  // The header CRC is the low 16 bits of the CRC-32 over all header bytes before it, stored low
  // byte first; at this point `at` is exactly that count.
  EXPECT_EQ(big[at] | big[at + 1] << 8, reference::crc32(big.data(), at) & 0xFFFF);
  auto decoded = reference::inflate_gzip(big.data(), big.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data, input);
}

TEST(DeflateFraming, RepeatedFlushesAndCallsAfterTheEnd) {
  stream_fixture f;
  const bytes input = text_like(1000);
  EXPECT_EQ(f.run(input, FLUSH_SYNC), STATUS_OK);
  bytes after_sync = f.output();
  ASSERT_GE(after_sync.size(), 4u);
  // A sync flush ends with an empty stored block on a byte boundary: length 0 and then its
  // complement, 0xFFFF.
  EXPECT_EQ(bytes(after_sync.end() - 4, after_sync.end()), (bytes{0x00, 0x00, 0xFF, 0xFF}));
  // The same flush again with no new input can make no progress. It is reported as a buffer error,
  // leaves the output as it was and does not spoil the stream, as the finish below shows.
  EXPECT_EQ(f.run({}, FLUSH_SYNC), STATUS_BUFFER_ERROR);
  EXPECT_STREQ(f.s.message, "buffer error");
  EXPECT_EQ(f.output(), after_sync);
  EXPECT_EQ(f.run({}, FLUSH_FINISH), STATUS_STREAM_END);
  // Asking to finish a finished stream just repeats the answer, whereas another flush mode after
  // the end is an error.
  EXPECT_EQ(f.run({}, FLUSH_FINISH), STATUS_STREAM_END);
  EXPECT_EQ(f.run({}, FLUSH_NONE), STATUS_STREAM_ERROR);
  EXPECT_STREQ(f.s.message, "stream error");
  auto decoded = reference::inflate_zlib(f.out.data(), f.output().size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data, input);

  // New input once finishing has begun.
  stream_fixture g;
  // Five bytes cannot hold the stream, so the first finish call returns STATUS_OK with output
  // still waiting. That leaves the stream in the finishing state which the next calls probe.
  g.s.out_left = 5;
  EXPECT_EQ(g.run(input, FLUSH_FINISH), STATUS_OK);
  g.s.in_ptr = input.data();
  g.s.in_left = 10;
  g.s.out_left = 2000;
  // There is plenty of room now, so the refusal is due to the ten new input bytes. Going back from
  // finish to a sync flush is the graver error, a stream error.
  EXPECT_EQ(deflate(&g.s, FLUSH_FINISH), STATUS_BUFFER_ERROR);
  EXPECT_STREQ(g.s.message, "buffer error");
  EXPECT_EQ(deflate(&g.s, FLUSH_SYNC), STATUS_STREAM_ERROR);

  // Bad arguments.
  EXPECT_EQ(deflate(nullptr, FLUSH_NONE), STATUS_STREAM_ERROR);
  stream_fixture h;
  EXPECT_EQ(deflate(&h.s, 5), STATUS_STREAM_ERROR);
  EXPECT_EQ(deflate(&h.s, -1), STATUS_STREAM_ERROR);
  // No room is a buffer error, which a caller can mend by supplying some; a null output pointer
  // with room claimed is a stream error.
  h.s.out_left = 0;
  EXPECT_EQ(h.run(input, FLUSH_NONE), STATUS_BUFFER_ERROR);
  h.s.out_left = 10;
  h.s.out_ptr = nullptr;
  EXPECT_EQ(h.run(input, FLUSH_NONE), STATUS_STREAM_ERROR);
}

TEST(DeflateFraming, EndReportsAbandonedStreams) {
  // Raw deflate has no header, so ending such a stream counts as cutting it short even before the
  // first call. The two wrapped formats may still be dropped freely at that point.
  const struct {
    int window_bits;
    int expected;
  } cases[] = {{-15, STATUS_DATA_ERROR}, {15, STATUS_OK}, {31, STATUS_OK}};
  for (const auto &c : cases) {
    z_stream_rec s{};
    ASSERT_EQ(deflateInit2_(&s, 6, 8, c.window_bits, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    EXPECT_EQ(deflateEnd(&s), c.expected);
    EXPECT_EQ(s.engine, nullptr);
    // The first call cleared the engine pointer, and that is how the second is recognised as a
    // misuse.
    EXPECT_EQ(deflateEnd(&s), STATUS_STREAM_ERROR);
  }
  stream_fixture f;
  const bytes input = text_like(100);
  EXPECT_EQ(f.run(input, FLUSH_NONE), STATUS_OK);
  // Once a wrapped stream has taken data, ending it without a finish is reported too. The
  // fixture's destructor then finds no engine and does nothing.
  EXPECT_EQ(deflateEnd(&f.s), STATUS_DATA_ERROR);
}

TEST(DeflateFraming, DictionaryRules) {
  // Dictionary and input come from the same seed, and the dictionary is longer than the 32768-byte
  // window, so its front part cannot be kept.
  const bytes dict = text_like(40000, 9);
  const bytes input = text_like(20000, 9);
  {
    stream_fixture f;
    // After data have been taken it is too late for a dictionary in a zlib stream. A gzip stream,
    // tried next, refuses one even before any data.
    EXPECT_EQ(f.run(input, FLUSH_NONE), STATUS_OK);
    EXPECT_EQ(deflateSetDictionary(&f.s, dict.data(), 100), STATUS_STREAM_ERROR);
    EXPECT_EQ(deflateSetDictionary(&f.s, nullptr, 0), STATUS_STREAM_ERROR);
  }
  {
    stream_fixture f(6, 31);
    EXPECT_EQ(deflateSetDictionary(&f.s, dict.data(), 100), STATUS_STREAM_ERROR);
  }
  // A raw stream primed with a dictionary decodes once the decoder holds the same history.
  stream_fixture f(6, -15);
  ASSERT_EQ(deflateSetDictionary(&f.s, dict.data(), static_cast<uint32_t>(dict.size())), STATUS_OK);
  ASSERT_EQ(f.run(input, FLUSH_FINISH), STATUS_STREAM_END);
  bytes packed = f.output();
  EXPECT_LT(packed.size(), input.size() / 4);
  z_stream_rec d{};
  ASSERT_EQ(inflateInit2_(&d, -15, SQ_VERSION_TEXT, sizeof d), STATUS_OK);
  // The decoder is given the last 32506 bytes, from offset 7494 of 40000. If the compressor
  // reached further back than this, inflate would meet a distance beyond its history and fail.
  const uint32_t kept = 32768 - 262;
  ASSERT_EQ(inflateSetDictionary(&d, dict.data() + dict.size() - kept, kept), STATUS_OK);
  // Ten spare bytes let output that is too long show up in the comparison after the resize,
  // instead of being cut at the expected size.
  bytes back(input.size() + 10);
  d.in_ptr = packed.data();
  d.in_left = static_cast<uint32_t>(packed.size());
  d.out_ptr = back.data();
  d.out_left = static_cast<uint32_t>(back.size());
  EXPECT_EQ(inflate(&d, FLUSH_FINISH), STATUS_STREAM_END);
  back.resize(d.out_total);
  EXPECT_EQ(back, input);
  inflateEnd(&d);
}

TEST(DeflateFraming, BoundExamples) {
  EXPECT_EQ(deflateBound(nullptr, 1000), 1152u);
  // Window 15 with memory level 8 gets the tight figure: 100000 + 24 + 6 + 0 + 11 = 100041, the
  // shifts being by 12, 14 and 25. The same sum for 1000 bytes would be 1011; a different window
  // or memory level, or no stream at all, gets the looser 1152. Empty input needs 11 in either
  // window.
  const struct {
    int window_bits, mem_level;
    uint32_t n, expected;
  } cases[] = {
      {15, 8, 0, 11}, {14, 8, 0, 11}, {14, 8, 1000, 1152}, {15, 8, 100000, 100041}, {15, 9, 1000, 1152},
  };
  for (const auto &c : cases) {
    stream_fixture f(6, c.window_bits, c.mem_level);
    EXPECT_EQ(deflateBound(&f.s, c.n), c.expected);
  }
  EXPECT_EQ(compressBound(0), 11u);
  EXPECT_EQ(compressBound(100000), 100041u);
}

// Near 4 GiB the bound would pass what 32 bits hold: it stops at the largest value instead of wrapping.
TEST(DeflateFraming, BoundSaturatesNearFourGiB) {
  constexpr uint32_t top = UINT32_MAX;
  // Even the smallest of these passes the limit: 0xFFF00000 plus its twelve-bit shift is
  // 0xFFFFFF00, and the next term adds 262080 more.
  for (uint32_t n : {0xFFF00000u, 0xFFFFFFF0u, top}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(compressBound(n), top);
    EXPECT_EQ(deflateBound(nullptr, n), top);
    for (int window_bits : {9, 15, 31, -15}) {
      stream_fixture f(6, window_bits, window_bits == 9 ? 1 : 8);
      EXPECT_EQ(deflateBound(&f.s, n), top);
    }
  }
  // The last input whose bound still fits keeps its exact value.
  const uint64_t fits = 0xFFEC0000u;
  // Summed in 64 bits so that the expected value itself cannot wrap. The terms add 1310458 to an
  // input that lies 1310719 below the top, leaving 261 to spare.
  const uint64_t exact = fits + (fits >> 12) + (fits >> 14) + (fits >> 25) + 11;
  ASSERT_LT(exact, top);
  EXPECT_EQ(compressBound(static_cast<uint32_t>(fits)), exact);
}

// Incompressible data, and gzip headers with long fields, stay within the bound in one deflate call.
TEST(DeflateFraming, BoundHoldsForEverySetting) {
  std::vector<bytes> inputs = {random_bytes(0),         random_bytes(1),     random_bytes(1000),
                               random_bytes(16383 * 3), random_bytes(70000), mixed(40000)};
  // 65535 is the most the extra field's 16-bit length can express, so the header part of the bound
  // is tested at full size.
  bytes extra(65535, 'x');
  std::string name(5000, 'n'), comment(7000, 'm');
  gzip_header_rec head{};
  head.extra_buf = extra.data();
  head.extra_length = static_cast<uint32_t>(extra.size());
  head.name_buf = reinterpret_cast<uint8_t *>(name.data());
  head.comment_buf = reinterpret_cast<uint8_t *>(comment.data());
  head.has_header_crc = 1;
  for (int level = 0; level <= 9; level++)
    for (int strategy = 0; strategy <= 4; strategy++)
      for (int window_bits : {-9, 15, 31})
        for (int mem_level : {1, 8})
          for (const bytes &input : inputs) {
            z_stream_rec s{};
            ASSERT_EQ(deflateInit2_(&s, level, 8, window_bits, mem_level, strategy, SQ_VERSION_TEXT, sizeof s),
                      STATUS_OK);
            // The header must be attached before the bound is asked for, since its fields count
            // towards the size. Only the gzip wrapper has a place for it.
            if (window_bits > 16) deflateSetHeader(&s, &head);
            // The buffer is exactly as large as the bound, so reaching the stream end in a single
            // call shows that the bound was enough.
            bytes out(deflateBound(&s, static_cast<uint32_t>(input.size())));
            s.in_ptr = input.data();
            s.in_left = static_cast<uint32_t>(input.size());
            s.out_ptr = out.data();
            s.out_left = static_cast<uint32_t>(out.size());
            EXPECT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END)
                << level << " " << strategy << " " << window_bits << " " << mem_level << " " << input.size();
            deflateEnd(&s);
          }
  for (const bytes &input : inputs)
    for (int level = -1; level <= 9; level++) {
      // The length is passed by pointer, as the room going in, so it is set afresh for each level.
      uint32_t length = compressBound(static_cast<uint32_t>(input.size()));
      bytes out(length);
      EXPECT_EQ(compress2(out.data(), &length, input.data(), static_cast<uint32_t>(input.size()), level), STATUS_OK);
    }
}

// Every setting gives the same bytes whether input and output come whole, a byte at a time or in random
// pieces; the reference decoder and the library's inflate both give the input back.
TEST(DeflateChunking, OutputDoesNotDependOnPieces) {
  struct window_case {
    int window_bits;
    size_t size;
  };
  // The three cases use the three framings, and each input is more than twice its window (512,
  // 4096 and 32768 bytes), so the compressor has to move past old history.
  const window_case windows[] = {{-9, 3000}, {12, 12000}, {31, 70000}};
  for (const auto &w : windows) {
    const bytes input = mixed(w.size, static_cast<uint64_t>(w.size));
    for (int mem_level : {1, 9}) {
      for (int level = 0; level <= 9; level++) {
        for (int strategy = 0; strategy <= 4; strategy++) {
          if (level == 0 && strategy != 0) continue;  // the stored path ignores the strategy
          deflate_params p{level, strategy, w.window_bits, mem_level};
          SCOPED_TRACE(testing::Message() << "level " << level << " strategy " << strategy << " window "
                                          << w.window_bits << " memory " << mem_level);
          const bytes ref = packed_whole(p, input);
          // Gives each setting its own cuts that repeat from run to run: level 6, strategy 2,
          // memory 9 makes 629 for the input, and 630 cuts the output.
          const uint64_t seed = static_cast<uint64_t>(level * 100 + strategy * 10 + mem_level);
          EXPECT_EQ(deflate_pieces(p, input, random_pieces(seed, 3000), random_pieces(seed + 1, 2000)), ref);
          // Byte-at-a-time runs are slow, so the 70000-byte case does them just for levels 0, 3, 6
          // and 9 with strategies 0 and 1.
          if (w.size <= 12000 || (level % 3 == 0 && strategy < 2)) {
            EXPECT_EQ(deflate_pieces(p, input, bytes_of(1), whole()), ref);
            EXPECT_EQ(deflate_pieces(p, input, whole(), bytes_of(1)), ref);
          }
          // Two decoders are used because an error shared by the library's deflate and inflate
          // would cancel out in a round trip.
          auto decoded = reference_decode(w.window_bits, ref);
          ASSERT_TRUE(decoded);
          EXPECT_EQ(decoded->data, input);
          bytes back;
          EXPECT_TRUE(library_inflate(ref, w.window_bits, back));
          EXPECT_EQ(back, input);
        }
      }
    }
  }
}

TEST(DeflateFlush, PartialFlushWritesOneOrTwoEmptyBlocks) {
  // After fixed or stored blocks one empty fixed block (10 bits) follows; the stream stays decodable
  // after every kind of flush.
  for (int flush : {FLUSH_PARTIAL, FLUSH_SYNC, FLUSH_FULL}) {
    for (int level : {0, 1, 6}) {
      stream_fixture f(level, -15);
      bytes all;
      bytes input;
      for (int round = 0; round < 20; round++) {
        // Round 0 is an empty piece, so the first flush has no data at all and must still succeed.
        // Later rounds alternate short random pieces with text, which moves the bit position at
        // which the markers start.
        bytes piece = round % 2 ? text_like(50 + round * 31, round) : random_bytes(round * 3, round);
        input.insert(input.end(), piece.begin(), piece.end());
        ASSERT_EQ(f.run(piece, flush), STATUS_OK);
      }
      ASSERT_EQ(f.run({}, FLUSH_FINISH), STATUS_STREAM_END);
      auto decoded = reference::inflate_raw(f.out.data(), f.output().size());
      ASSERT_TRUE(decoded) << flush << " " << level;
      EXPECT_EQ(decoded->data, input);
    }
  }
  // After a dynamic block whose end-of-block code is 2 bits long, a second empty block follows when 5 or
  // more bits are left over; which lengths of input give that depends on the bit position.
  bool saw_one = false, saw_two = false;
  for (int n = 300; n < 316; n++) {
    // Without matches the block has two literals and one end code. The end code is the rarest and
    // pairs with the rarer literal, giving lengths 2, 2 and 1. From 301 on each further 0xF1 adds
    // one bit, so the lengths tried run through all eight bit positions.
    bytes input(300, 0xF0);
    input.insert(input.end(), static_cast<size_t>(n), 0xF1);
    stream_fixture f(6, -15, 8, STRATEGY_HUFFMAN_ONLY);
    ASSERT_EQ(f.run(input, FLUSH_PARTIAL), STATUS_OK);
    ASSERT_EQ(f.run({}, FLUSH_FINISH), STATUS_STREAM_END);
    auto decoded = reference::inflate_raw(f.out.data(), f.output().size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data, input);
    ASSERT_GE(decoded->block_types.size(), 3u);
    EXPECT_EQ(decoded->block_types[0], 2);
    // The first block is the data and the last is the one that finish writes; what lies between
    // them came from the flush.
    const size_t markers = decoded->block_types.size() - 2;
    EXPECT_TRUE(markers == 1 || markers == 2);
    saw_one |= markers == 1;
    saw_two |= markers == 2;
  }
  EXPECT_TRUE(saw_one);
  EXPECT_TRUE(saw_two);

  // A single literal and the marker: 3 + 8 + 7 + 10 bits, of which 3 whole bytes are handed out.
  stream_fixture f(6, -15);
  ASSERT_EQ(f.run({'a'}, FLUSH_PARTIAL), STATUS_OK);
  // Four of the 28 bits do not fill a byte and stay in the stream until a later call adds to them.
  EXPECT_EQ(f.output().size(), 3u);
}

TEST(DeflateFlush, CompletesWithLittleOutputRoomPerCall) {
  // The caller's loop: call again with the same flush while the output room is used up. A flush that has
  // been written is not written again, so the loop ends and the whole output decodes to the input.
  constexpr int call_limit = 100000;
  for (int flush : {FLUSH_PARTIAL, FLUSH_SYNC, FLUSH_FULL}) {
    for (uint32_t room = 1; room <= 16; room++) {
      z_stream_rec s{};
      ASSERT_EQ(deflateInit2_(&s, 6, METHOD_DEFLATE, -15, 8, 0, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
      bytes out, input;
      uint8_t buf[16];
      int calls = 0;
      // Each call gets the same small buffer again, and the part that was filled is appended to
      // the collected output. The room must not exceed the 16 bytes of buf.
      auto call = [&](int mode) {
        s.out_ptr = buf;
        s.out_left = room;
        const int status = deflate(&s, mode);
        out.insert(out.end(), buf, buf + (room - s.out_left));
        calls++;
        return status;
      };
      for (int round = 0; round < 4; round++) {
        const bytes piece = round % 2 ? random_bytes(1000, round) : text_like(1000, round);
        input.insert(input.end(), piece.begin(), piece.end());
        s.in_ptr = piece.data();
        s.in_left = static_cast<uint32_t>(piece.size());
        int status;
        // Spare room after a call means the flush is complete. With room 1 the last byte fills the
        // buffer exactly, so one more call follows; it must return STATUS_OK and write nothing, or
        // the loop would fail or go on for ever.
        do status = call(flush);
        while (status == STATUS_OK && s.out_left == 0 && calls < call_limit);
        ASSERT_EQ(status, STATUS_OK) << flush << " " << room;
        ASSERT_LT(calls, call_limit) << "flush " << flush << " never completes with room " << room;
        ASSERT_EQ(s.in_left, 0u);
        // Nothing is left to write: a repeat of the same flush says so.
        EXPECT_EQ(call(flush), STATUS_BUFFER_ERROR);
      }
      while (call(FLUSH_FINISH) == STATUS_OK && calls < call_limit) {
      }
      ASSERT_LT(calls, call_limit);
      deflateEnd(&s);
      auto decoded = reference::inflate_raw(out.data(), out.size());
      ASSERT_TRUE(decoded) << flush << " " << room;
      EXPECT_EQ(decoded->data, input) << flush << " " << room;
      // The decoder must end on the last byte, so no stray marker may follow the final block.
      EXPECT_EQ(decoded->consumed, out.size());
    }
  }
}

TEST(DeflateFlush, FullFlushForgetsHistory) {
  const bytes input = text_like(3000);
  stream_fixture f(6, -15);
  ASSERT_EQ(f.run(input, FLUSH_FULL), STATUS_OK);
  // A full flush ends on a byte boundary, so the output can be split here. Both halves hold the
  // same 3000 bytes, well within the window; without the reset the second would be coded as
  // references to the first.
  const size_t marker = f.output().size();
  ASSERT_EQ(f.run(input, FLUSH_FINISH), STATUS_STREAM_END);
  // The second half decodes on its own: it reaches nothing before the marker.
  bytes out = f.output();
  auto second = reference::inflate_raw(out.data() + marker, out.size() - marker);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data, input);
}

}  // namespace
