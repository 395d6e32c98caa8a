// The services around inflate: resynchronisation, sync points, preset dictionaries, priming, copying a
// decompressor and the gzip header record.
#include <gtest/gtest.h>

#include <cstring>

#include "inflate_internal.h"
#include "stream_builder.h"

using namespace sqtest;

namespace {

// Owns one decompressor for the length of a test: construction initialises it for the given window
// bits and aims it at a single output buffer, and destruction ends it only if it still has an
// engine, so a stream whose setup failed is not ended. The output pointer runs on through the
// buffer across calls, which is what lets output() gather the result of several inflate calls.
struct stream_guard {
  z_stream_rec s = blank_stream();
  // 128 KiB holds the longest text decoded through a guard here, so inflate stops for want of
  // input and not for want of room.
  bytes out = bytes(1 << 17);
  explicit stream_guard(int window_bits) {
    EXPECT_EQ(inflateInit2_(&s, window_bits, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
  }
  ~stream_guard() {
    if (s.engine != nullptr) inflateEnd(&s);
  }
  // Lends the bytes without copying them, so they must outlive the inflate calls that read them;
  // the tests therefore keep each stream in a named variable. Input left from an earlier piece is
  // dropped, while the stream's totals are untouched.
  void give(const uint8_t *p, size_t n) {
    s.in_ptr = p;
    s.in_left = static_cast<uint32_t>(n);
  }
  void give(const bytes &b) { give(b.data(), b.size()); }
  // The length comes from how far out_ptr has moved from the buffer's start, so it is right only
  // while out_ptr still points into this buffer.
  bytes output() const { return bytes(out.begin(), out.begin() + (s.out_ptr - out.data())); }
  // Opens the engine as the internal record, for checks on fields the public calls do not show,
  // such as window_fill and bit_count.
  squeeze::inflate_state_rec *state() const { return static_cast<squeeze::inflate_state_rec *>(s.engine); }
};

}  // namespace

TEST(InflateSync, FindsMarkerAndResumes) {
  stream_guard g(-15);
  const bytes input{0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x56};
  g.give(input);
  // The two leading bytes are skipped and the marker is bytes 2 to 5, so six bytes count as taken
  // and only 0x56 is left.
  EXPECT_EQ(inflateSync(&g.s), STATUS_OK);
  EXPECT_EQ(g.s.in_left, 1u);
  EXPECT_EQ(g.s.in_total, 6u);
  // 0x56 holds a non-final block of type 3.
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_DATA_ERROR);
  EXPECT_STREQ(g.s.message, "invalid block type");
}

TEST(InflateSync, MarkerAcrossCallsAndFromHeldBits) {
  // The three vectors run in parallel: entry i gives the piece fed to call i, the status it must
  // return and the input it must leave.
  struct row {
    const char *name;
    std::vector<bytes> pieces;
    std::vector<int> results;
    std::vector<uint32_t> left;
  };
  // A match in progress survives between calls, as "split" shows. A third zero still leaves two
  // zeros matched, and in "restart after ff" the zero that breaks 00 00 FF is itself the first
  // byte of the marker that follows, so the search must not throw it away.
  const row rows[] = {
      {"split", {{0x00, 0x00, 0xFF}, {0xFF, 0x01}}, {STATUS_DATA_ERROR, STATUS_OK}, {0, 1}},
      {"third zero", {{0x00, 0x00, 0x00, 0xFF, 0xFF}}, {STATUS_OK}, {0}},
      {"restart after ff", {{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x07}}, {STATUS_OK}, {1}},
      {"none", {{0x01, 0x02, 0x03}}, {STATUS_DATA_ERROR}, {0}},
  };
  for (const row &r : rows) {
    // Each row needs a new stream, since a partial match left by one row would carry into the
    // next.
    stream_guard g(-15);
    for (size_t i = 0; i < r.pieces.size(); ++i) {
      g.give(r.pieces[i]);
      EXPECT_EQ(inflateSync(&g.s), r.results[i]) << r.name << " " << i;
      EXPECT_EQ(g.s.in_left, r.left[i]) << r.name << " " << i;
    }
  }
  stream_guard empty(-15);
  empty.give(nullptr, 0);
  // With no input and no bits held there is nothing to search, which is a buffer error; a search
  // that ran and found no marker is a data error.
  EXPECT_EQ(inflateSync(&empty.s), STATUS_BUFFER_ERROR);
  // Two whole zero bytes held: they are searched before the input.
  ASSERT_EQ(inflatePrime(&empty.s, 16, 0), STATUS_OK);
  // The held zeros are used up by this search but remembered as half a marker, so the FF FF given
  // next completes it.
  EXPECT_EQ(inflateSync(&empty.s), STATUS_DATA_ERROR);
  const bytes ff{0xFF, 0xFF, 0x03, 0x00};
  empty.give(ff);
  EXPECT_EQ(inflateSync(&empty.s), STATUS_OK);
  EXPECT_EQ(empty.s.in_left, 2u);
  // 03 00 is an empty final fixed block.
  EXPECT_EQ(inflate(&empty.s, FLUSH_NONE), STATUS_STREAM_END);
}

TEST(InflateSync, TotalsContinueAcrossResync) {
  bit_writer w;
  stored_block(w, to_bytes("first part "), false);
  stored_block(w, {}, false);  // a sync point: 00 00 FF FF
  stored_block(w, to_bytes("second part"), true);
  bytes stream = w.finish();
  stream_guard g(-15);
  // The first stored block is 5 header bytes plus 11 of text, so 16 bytes end exactly on its
  // boundary and the search starts at the empty block.
  g.give(stream.data(), 16);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_OK);
  const uint32_t out_before = g.s.out_total;
  g.give(stream.data() + 16, stream.size() - 16);
  ASSERT_EQ(inflateSync(&g.s), STATUS_OK);
  // Resynchronising restarts block decoding but must keep both totals. Skipped bytes count as
  // input too, which is why in_total ends at the full stream size.
  EXPECT_EQ(g.s.out_total, out_before);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_STREAM_END);
  EXPECT_EQ(g.s.in_total, stream.size());
  EXPECT_EQ(g.output(), to_bytes("first part second part"));
}

TEST(InflateSync, SyncPoint) {
  stream_guard g(-15);
  const bytes stored_start{0x00, 0x05, 0x00, 0xFA, 0xFF};
  g.give(stored_start.data(), 1);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_OK);
  // One zero byte holds the 3-bit header of a stored block and its padding, so the decoder stands
  // just before the length with no bits held. The next byte is half of the length, and holding it
  // ends the sync point.
  EXPECT_EQ(inflateSyncPoint(&g.s), 1);
  g.give(stored_start.data() + 1, 1);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_OK);
  EXPECT_EQ(inflateSyncPoint(&g.s), 0);
  EXPECT_EQ(inflateSyncPoint(nullptr), STATUS_STREAM_ERROR);
}

TEST(InflateDictionary, ZlibPresetDictionary) {
  const bytes dict = to_bytes("a preset dictionary with some words");
  const bytes data = to_bytes("dictionary words");
  bit_writer w;
  // The dictionary is 35 bytes with "dictionary" at offset 9, so distance 26 from the start of the
  // output reaches it. After 11 bytes of output, distance 16 lands on offset 30, the final
  // "words".
  fixed_block(w, {{10, static_cast<unsigned>(dict.size() - 9)}, {' ', 0}, {5, 16}}, true);
  const uint32_t id = slow_adler(dict);
  // 0x20 sets the preset dictionary flag, and 0x7820 is 30752, or 31 * 992, so the header passes
  // its check. The dictionary's Adler-32 follows, high byte first.
  bytes stream{0x78, 0x20};
  for (int s = 24; s >= 0; s -= 8) stream.push_back(static_cast<uint8_t>(id >> s));
  const bytes body = w.finish();
  stream.insert(stream.end(), body.begin(), body.end());
  const uint32_t check = slow_adler(data);
  for (int s = 24; s >= 0; s -= 8) stream.push_back(static_cast<uint8_t>(check >> s));

  stream_guard g(15);
  // A zlib stream takes a dictionary only once it has asked for one, because the id to compare
  // with comes from its header.
  EXPECT_EQ(inflateSetDictionary(&g.s, dict.data(), static_cast<uint32_t>(dict.size())), STATUS_STREAM_ERROR);
  g.give(stream);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_NEED_DICTIONARY);
  EXPECT_EQ(g.s.check_value, id);
  // The stop for a dictionary takes the two header bytes and four id bytes off in_left, yet
  // in_total still reads 0.
  EXPECT_EQ(g.s.in_total, 0u);
  EXPECT_EQ(g.s.in_left, stream.size() - 6);
  const bytes wrong = to_bytes("another dictionary");
  EXPECT_EQ(inflateSetDictionary(&g.s, wrong.data(), static_cast<uint32_t>(wrong.size())), STATUS_DATA_ERROR);
  // A dictionary with the wrong checksum leaves the stream waiting, so it asks again and the right
  // one can still be given. The unread input also stays in place, so decoding goes on later
  // without another give.
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_NEED_DICTIONARY);
  EXPECT_EQ(inflateSetDictionary(&g.s, dict.data(), static_cast<uint32_t>(dict.size())), STATUS_OK);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_STREAM_END) << (g.s.message ? g.s.message : "");
  EXPECT_EQ(g.output(), data);
}

TEST(InflateDictionary, RawDictionaryPlacement) {
  bytes big(40000);
  // i * 7 alone repeats every 256 bytes; the i / 300 term breaks that repeat, so a window filled
  // from the wrong offset cannot compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 300);
  {
    stream_guard g(-15);
    // A raw stream has no header to ask for a dictionary, so it takes one before any input. Of the
    // 40000 bytes the first 7232 are dropped and the last 32768 kept.
    ASSERT_EQ(inflateSetDictionary(&g.s, big.data(), static_cast<uint32_t>(big.size())), STATUS_OK);
    const auto *st = g.state();
    EXPECT_EQ(st->window_fill, 32768u);
    EXPECT_EQ(std::memcmp(st->window_buffer, big.data() + big.size() - 32768, 32768), 0);
    // The oldest byte of the dictionary the window keeps is 32768 back.
    bit_writer w;
    fixed_block(w, {{3, 32768}}, true);
    const bytes stream = w.finish();
    g.give(stream);
    EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_STREAM_END);
    EXPECT_EQ(g.output(), bytes(big.end() - 32768, big.end() - 32765));
  }
  {
    stream_guard g(-15);
    const bytes ten = to_bytes("0123456789");
    ASSERT_EQ(inflateSetDictionary(&g.s, ten.data(), 10), STATUS_OK);
    const auto *st = g.state();
    EXPECT_EQ(st->window_fill, 10u);
    // A short dictionary sits against the end of the window, here at 32758 to 32767, so distances
    // count back from the window's end.
    EXPECT_EQ(std::memcmp(st->window_buffer + 32768 - 10, ten.data(), 10), 0);
    bit_writer w;
    fixed_block(w, {{10, 10}}, true);
    const bytes stream = w.finish();
    g.give(stream);
    EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_STREAM_END);
    EXPECT_EQ(g.output(), ten);
  }
}

TEST(InflateDictionary, RawDictionaryRefusedOnceOutputStarted) {
  bit_writer w;
  stored_block(w, to_bytes("some output"), false);
  const bytes stream = w.finish();
  stream_guard g(-15);
  g.give(stream);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_OK);
  const bytes dict = to_bytes("late dictionary");
  // Eleven bytes are already out, and later distances count back over them, so a dictionary can no
  // longer be placed ahead of the output.
  EXPECT_EQ(inflateSetDictionary(&g.s, dict.data(), static_cast<uint32_t>(dict.size())), STATUS_STREAM_ERROR);
  EXPECT_EQ(g.state()->dictionary_given, 0);
}

TEST(InflatePrime, LimitsAndPrimedHeader) {
  stream_guard g(-15);
  EXPECT_EQ(inflatePrime(&g.s, 17, 0), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflatePrime(&g.s, -1, 0), STATUS_STREAM_ERROR);
  // Held bits may reach 32 and no more: 16 + 7 is 23, another 10 would make 33 and is refused, and
  // 9 makes exactly 32. The refused call must add nothing, or the last one would not fit.
  EXPECT_EQ(inflatePrime(&g.s, 16, 0), STATUS_OK);
  EXPECT_EQ(inflatePrime(&g.s, 7, 0), STATUS_OK);
  EXPECT_EQ(inflatePrime(&g.s, 10, 0), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflatePrime(&g.s, 9, 0), STATUS_OK);
  EXPECT_EQ(g.state()->bit_count, 32u);
  EXPECT_EQ(inflatePrime(nullptr, 1, 1), STATUS_STREAM_ERROR);

  // The first 16 bits of a long fixed block, primed: the header and the start of the body come from them,
  // and the fast loop meets more whole bytes held than it read.
  const bytes text = sample_text(20000, 4);
  bit_writer w;
  std::vector<token> lits;
  for (uint8_t b : text) lits.push_back({b, 0});
  fixed_block(w, lits, true);
  const bytes stream = w.finish();
  stream_guard p(-15);
  // Deflate reads from the low bit up, so the first byte goes in the low half. The input must then
  // start at the third byte, or these 16 bits would be decoded twice.
  ASSERT_EQ(inflatePrime(&p.s, 16, stream[0] | stream[1] << 8), STATUS_OK);
  p.give(stream.data() + 2, stream.size() - 2);
  EXPECT_EQ(inflate(&p.s, FLUSH_NONE), STATUS_STREAM_END);
  EXPECT_EQ(p.output(), text);
  EXPECT_EQ(p.s.in_left, 0u);
}

namespace {

// Fails the allocation whose number (counted from 1) is held in the hook user's countdown.
struct countdown {
  int left;
};
// A count of 0 never fails. With 2, the first allocation lowers it to 1 and succeeds, the second
// brings it to 0 and returns null, and later ones succeed again.
void *counting_alloc(void *user, uint32_t count, uint32_t size) {
  auto *c = static_cast<countdown *>(user);
  if (c->left > 0 && --c->left == 0) return nullptr;
  return zcalloc(nullptr, count, size);
}

}  // namespace

TEST(InflateCopy, CopiesContinueIndependently) {
  const bytes text = sample_text(100000, 8);
  const bytes stream = gzip_wrap(raw_fixed(text), text);
  stream_guard g(31);
  g.give(stream.data(), stream.size() / 2);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_OK);
  const size_t half_out = static_cast<size_t>(g.s.out_ptr - g.out.data());

  z_stream_rec copy = blank_stream();
  ASSERT_EQ(inflateCopy(&copy, &g.s), STATUS_OK);
  bytes copy_out(text.size());
  // The copy writes to its own buffer, so the first half is put there to let the whole text be
  // compared.
  std::memcpy(copy_out.data(), g.out.data(), half_out);
  copy.out_ptr = copy_out.data() + half_out;
  copy.out_left = static_cast<uint32_t>(copy_out.size() - half_out);
  copy.in_ptr = stream.data() + stream.size() / 2;
  copy.in_left = static_cast<uint32_t>(stream.size() - stream.size() / 2);
  // Reaching the end means the gzip trailer matched, so the running check and length of the first
  // half were carried into the copy.
  EXPECT_EQ(inflate(&copy, FLUSH_NONE), STATUS_STREAM_END);
  EXPECT_EQ(copy_out, text);
  EXPECT_EQ(inflateEnd(&copy), STATUS_OK);

  // The original resumes only after the copy has finished and been ended, so any state or window
  // shared between them would show here.
  g.give(stream.data() + stream.size() / 2, stream.size() - stream.size() / 2);
  EXPECT_EQ(inflate(&g.s, FLUSH_NONE), STATUS_STREAM_END);
  EXPECT_EQ(g.output(), text);
}

TEST(InflateCopy, NoWindowAndFailures) {
  stream_guard fresh(15);
  z_stream_rec copy = blank_stream();
  ASSERT_EQ(inflateCopy(&copy, &fresh.s), STATUS_OK);
  EXPECT_EQ(static_cast<squeeze::inflate_state_rec *>(copy.engine)->window_buffer, nullptr);
  inflateEnd(&copy);

  EXPECT_EQ(inflateCopy(nullptr, &fresh.s), STATUS_STREAM_ERROR);
  // A stale non-null engine makes it visible that a failed copy clears the destination.
  copy.engine = &copy;
  EXPECT_EQ(inflateCopy(&copy, nullptr), STATUS_STREAM_ERROR);
  EXPECT_EQ(copy.engine, nullptr);

  // A stream with a window; the copy's state or window allocation fails.
  for (int failing : {1, 2}) {
    // Zero lets setup and the first inflate allocate freely; the countdown is armed just before
    // the copy, so that only the copy's allocations are numbered, 1 for the state and 2 for the
    // window.
    countdown c{0};
    z_stream_rec s = blank_stream();
    s.alloc_hook = counting_alloc;
    s.hook_user = &c;
    ASSERT_EQ(inflateInit2_(&s, -15, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
    bit_writer w;
    // The block is not final, so the stream stays open and its output has to be kept in a window
    // that the copy must allocate as well.
    stored_block(w, to_bytes("windowed"), false);
    const bytes stream = w.finish();
    bytes out(64);
    s.in_ptr = stream.data();
    s.in_left = static_cast<uint32_t>(stream.size());
    s.out_ptr = out.data();
    s.out_left = 64;
    ASSERT_EQ(inflate(&s, FLUSH_NONE), STATUS_OK);
    c.left = failing;
    z_stream_rec dest = blank_stream();
    dest.engine = &dest;  // stale
    EXPECT_EQ(inflateCopy(&dest, &s), STATUS_MEMORY_ERROR) << failing;
    EXPECT_EQ(dest.engine, nullptr) << failing;
    // A failed copy leaves the source whole, and it can still be ended normally.
    EXPECT_NE(s.engine, nullptr);
    EXPECT_EQ(inflateEnd(&s), STATUS_OK);
  }
}

TEST(InflateHeader, RegistrationRules) {
  gzip_header_rec head{};
  stream_guard zlib_only(15);
  EXPECT_EQ(inflateGetHeader(&zlib_only.s, &head), STATUS_STREAM_ERROR);
  stream_guard gz(31);
  EXPECT_EQ(inflateGetHeader(&gz.s, nullptr), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateGetHeader(nullptr, &head), STATUS_STREAM_ERROR);
  // A value that registration must overwrite, so the 0 below cannot be left over from the record's
  // initialisation.
  head.completion = 7;
  EXPECT_EQ(inflateGetHeader(&gz.s, &head), STATUS_OK);
  EXPECT_EQ(head.completion, 0);

  // Either wrapper accepted: a zlib stream marks the record -1.
  stream_guard any(47);
  ASSERT_EQ(inflateGetHeader(&any.s, &head), STATUS_OK);
  const bytes data = to_bytes("zlib data");
  const bytes z = zlib_wrap(raw_stored(data), data);
  any.give(z);
  EXPECT_EQ(inflate(&any.s, FLUSH_NONE), STATUS_STREAM_END);
  EXPECT_EQ(head.completion, -1);
}

namespace {

// The record in head points into the vectors beside it. The 0xEE fill shows which bytes the
// decoder wrote, a string's terminator included.
struct header_result {
  gzip_header_rec head{};
  bytes extra = bytes(16, 0xEE);
  bytes name;
  bytes comment = bytes(32, 0xEE);
  int status = 0;
  bytes out;
};

// Registers the record before any input, then feeds the stream in steps. The position advances by
// a full step each time, which relies on inflate taking the whole piece; the guard's large output
// buffer leaves it room to do so.
header_result read_header(const bytes &stream, size_t step, uint32_t name_capacity) {
  header_result r;
  r.name.assign(name_capacity, 0xEE);
  r.head.extra_buf = r.extra.data();
  r.head.extra_capacity = static_cast<uint32_t>(r.extra.size());
  r.head.name_buf = r.name.data();
  r.head.name_capacity = name_capacity;
  r.head.comment_buf = r.comment.data();
  r.head.comment_capacity = static_cast<uint32_t>(r.comment.size());
  stream_guard g(31);
  EXPECT_EQ(inflateGetHeader(&g.s, &r.head), STATUS_OK);
  for (size_t at = 0; at < stream.size(); at += step) {
    g.give(stream.data() + at, std::min(step, stream.size() - at));
    r.status = inflate(&g.s, FLUSH_NONE);
    if (r.status != STATUS_OK) break;
  }
  r.out = g.output();
  return r;
}

}  // namespace

TEST(InflateHeader, FieldsWholeAndByteByByte) {
  gzip_fields f;
  // All five gzip flags: text, header CRC, extra field, name and comment.
  f.flags = 1 | 2 | 4 | 8 | 16;
  f.mtime = 0x5F3759DF;
  f.xfl = 2;
  f.os = 11;
  f.extra = {'A', 'P', 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  f.name = "report";
  f.comment = "made by hand";
  const bytes data = to_bytes("gzip member body");
  const bytes stream = gzip_wrap(raw_stored(data), data, f);
  // One byte at a time splits every multi-byte field across calls, so partly read fields must be
  // kept between them.
  for (size_t step : {stream.size(), size_t{1}}) {
    const header_result r = read_header(stream, step, 64);
    EXPECT_EQ(r.status, STATUS_STREAM_END) << step;
    EXPECT_EQ(r.out, data);
    EXPECT_EQ(r.head.completion, 1);
    EXPECT_EQ(r.head.is_text, 1);
    EXPECT_EQ(r.head.mtime, 0x5F3759DFu);
    EXPECT_EQ(r.head.xfl, 2);
    EXPECT_EQ(r.head.os_code, 11);
    EXPECT_EQ(r.head.has_header_crc, 1);
    // The full 20 bytes are reported even though the buffer holds 16, so a caller can tell that
    // the field was cut.
    EXPECT_EQ(r.head.extra_length, f.extra.size());
    EXPECT_EQ(r.extra, bytes(f.extra.begin(), f.extra.begin() + 16));  // cut to the capacity
    EXPECT_STREQ(reinterpret_cast<const char *>(r.name.data()), "report");
    EXPECT_STREQ(reinterpret_cast<const char *>(r.comment.data()), "made by hand");
  }
}

TEST(InflateHeader, ShortNameBufferAndAbsentFields) {
  gzip_fields f;
  f.flags = 2 | 8;
  f.name = "sixlet";
  const bytes data = to_bytes("x");
  const header_result r = read_header(gzip_wrap(raw_stored(data), data, f), 1, 4);
  EXPECT_EQ(r.status, STATUS_STREAM_END);  // the header CRC still covers the whole name
  // The name fills all four bytes and leaves no room for a terminator, so a cut name must be read
  // by its capacity and not as a C string.
  EXPECT_EQ(r.name, to_bytes("sixl"));
  // Fields missing from the header have their buffer pointers set to null, which tells them apart
  // from fields that are present but empty.
  EXPECT_EQ(r.head.extra_buf, nullptr);
  EXPECT_EQ(r.head.comment_buf, nullptr);
  EXPECT_NE(r.head.name_buf, nullptr);
  EXPECT_EQ(r.head.is_text, 0);
}
