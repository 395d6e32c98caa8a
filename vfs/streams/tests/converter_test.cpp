// The converter streams, driven by a scripted converter that asks for more input or more output space on
// demand: surplus output kept for the next read, refilling, growing the converted buffer, writes the
// converter cannot use yet, flushing, base-stream failures, skipping converted bytes and writes after the
// converter finished.
#include <algorithm>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Adds 1 to every byte. Consumes input only in whole blocks (the rest at the end of input, unless strict)
// and wants at least min_out bytes of output space; finishes after the given number of input bytes when
// limit is set.
struct BlockConverter {
  // GObject casts between the instance and its parent by address, so the parent struct has to stay
  // the first member.
  GObject parent_instance;
  // Must not be zero, since block_convert takes a remainder by it. Input offered in one call is
  // rounded down to a multiple of this, so 110 bytes with a block of 100 leave 10 for a later
  // call.
  gsize block;
  // Less output space than this gives NO_SPACE before any input is taken, even when the result
  // would be a few bytes long.
  gsize min_out;
  gsize limit;  // 0: none
  bool strict;  // a short block at the end of input is an incomplete unit
  // Input bytes taken since creation or the last reset. With a limit set it stays at or below that
  // limit, because block_convert caps each call by the difference.
  gsize consumed;
  int calls;
};
// The type adds no virtual methods of its own; conversion is reached through the GConverter
// interface instead.
struct BlockConverterClass {
  GObjectClass parent_class;
};

// Decides in a fixed order: cap by limit, round to blocks, report finished, flushed or partial
// input, then check space, and convert last. The early returns take no input and leave both byte
// counts untouched, so a caller can offer the same bytes again with more input or more room.
GConverterResult block_convert(GConverter *converter, const void *inbuf, gsize inbuf_size, void *outbuf,
                               gsize outbuf_size, GConverterFlags flags, gsize *bytes_read, gsize *bytes_written,
                               GError **error) {
  auto *self = reinterpret_cast<BlockConverter *>(converter);
  self->calls++;
  bool at_end = flags & G_CONVERTER_INPUT_AT_END;
  gsize usable = inbuf_size;
  // Cannot wrap below zero, as consumed never passes the limit. With a limit of 5 and 8 bytes
  // offered on the first call, 5 are usable.
  if (self->limit != 0) usable = std::min(usable, self->limit - self->consumed);
  // A short rest is held back until the input ends; a strict converter holds it back even then.
  // With a limit set, blocks are ignored.
  if ((!at_end || self->strict) && self->limit == 0) usable -= usable % self->block;
  // Input offered after the limit was reached is answered with FINISHED and nothing read, which is
  // how the output stream meets data after the end.
  if (usable == 0 && inbuf_size > 0 && self->limit != 0 && self->consumed == self->limit) return G_CONVERTER_FINISHED;
  // Empty input at the end does not stop here: it passes the space check below and then finishes
  // with zero bytes converted.
  if (usable == 0 && (!at_end || (self->strict && inbuf_size > 0))) {
    if ((flags & G_CONVERTER_FLUSH) && inbuf_size == 0) return G_CONVERTER_FLUSHED;
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "partial block");
    return G_CONVERTER_ERROR;
  }
  // Checked after the input, so a call short of both input and space reports partial input. An
  // empty final call with too little room also gets NO_SPACE.
  if (outbuf_size < self->min_out) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "no room");
    return G_CONVERTER_ERROR;
  }
  // Small output space can cut a block: 9,000 usable bytes with room for 4,096 convert 4,096, and
  // the rest must again fill a block or reach the end of input.
  gsize n = std::min(usable, outbuf_size);
  for (gsize i = 0; i < n; i++)
    static_cast<uint8_t *>(outbuf)[i] = static_cast<uint8_t>(static_cast<const uint8_t *>(inbuf)[i] + 1);
  *bytes_read = n;
  *bytes_written = n;
  self->consumed += n;
  // The limit ends the stream even when input is left over, so it is tested before the two cases
  // that need all input taken.
  if (self->limit != 0 && self->consumed == self->limit) return G_CONVERTER_FINISHED;
  if (n == inbuf_size && at_end) return G_CONVERTER_FINISHED;
  // A flush counts as done once all the offered input went through; otherwise CONVERTED tells the
  // caller to call again.
  if (n == inbuf_size && (flags & G_CONVERTER_FLUSH)) return G_CONVERTER_FLUSHED;
  return G_CONVERTER_CONVERTED;
}

// Restarts the count towards the limit and leaves the configured sizes as they are.
void block_reset(GConverter *converter) { reinterpret_cast<BlockConverter *>(converter)->consumed = 0; }

void block_converter_iface_init(GConverterIface *iface) {
  iface->convert = block_convert;
  iface->reset = block_reset;
}

// Generates block_converter_get_type and expects block_converter_class_init and
// block_converter_init under exactly these names.
G_DEFINE_TYPE_WITH_CODE(BlockConverter, block_converter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, block_converter_iface_init))
void block_converter_class_init(BlockConverterClass *) {}
// GObject zero-fills instances, so the other fields start at 0 or false. The block needs 1 to keep
// the remainder in block_convert defined.
void block_converter_init(BlockConverter *self) { self->block = 1; }

// The returned Ref takes over the reference from g_object_new. The strict flag has no parameter
// here; a test that needs it sets the field before reading.
Ref<BlockConverter> block_converter(gsize block, gsize min_out = 1, gsize limit = 0) {
  auto *c = static_cast<BlockConverter *>(g_object_new(block_converter_get_type(), nullptr));
  c->block = block;
  c->min_out = min_out;
  c->limit = limit;
  return Ref<BlockConverter>(c);
}

// Bytes wrap from 255 to 0 as in block_convert, so this is the expected output for any input.
std::vector<uint8_t> plus_one(const std::vector<uint8_t> &v) {
  std::vector<uint8_t> out(v);
  for (auto &b : out) b++;
  return out;
}

// The period of 251 does not line up with power-of-two buffer sizes: byte 256 is 5, not 0, so data
// shifted or repeated by a buffer length shows up in the comparison.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i % 251);
  return v;
}

// The stream takes its own reference to the converter, and the caller's one stays valid for
// changing its fields.
Ref<GInputStream> converter_input(GInputStream *base, BlockConverter *c) {
  return Ref<GInputStream>(g_converter_input_stream_new(base, G_CONVERTER(c)));
}

TEST(ConverterInput, SurplusOutputWaitsForTheNextRead) {
  std::vector<uint8_t> data = pattern(1000);
  Ref<ScriptedInput> base(scripted_input_new(data));
  Ref<BlockConverter> c = block_converter(1, 500);
  Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
  Error error;
  std::vector<uint8_t> out(1000);
  // 10 bytes of room: the converter wants 500, so it converts into the stream's buffer.
  ASSERT_EQ(g_input_stream_read(s, out.data(), 10, nullptr, error.out()), 10);
  gsize reads_before = base->requested->size();
  // The surplus has to come out first and join the later bytes without a gap, which the comparison
  // over all 1,000 bytes checks.
  ASSERT_EQ(g_input_stream_read(s, out.data() + 10, 990, nullptr, error.out()), 990);
  EXPECT_TRUE(same_bytes(out, plus_one(data)));
  EXPECT_EQ(base->requested->size(), reads_before + 0) << "all from the surplus and one direct conversion";
  EXPECT_EQ(g_input_stream_read(s, out.data(), 10, nullptr, error.out()), 0);
}

TEST(ConverterInput, RefillsUntilTheConverterCanWork) {
  std::vector<uint8_t> data = pattern(20000);
  Ref<ScriptedInput> base(scripted_input_new(data, 1));
  // The block is larger than the 4,096 bytes asked for per read, so the converter answers partial
  // input until enough raw bytes are gathered. The tail that fills no block passes because strict
  // is off.
  Ref<BlockConverter> c = block_converter(9000);
  Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
  std::vector<uint8_t> out = read_all_with_sizes(s, {4096});
  EXPECT_TRUE(same_bytes(out, plus_one(data)));
  // The raw buffer grows to hold a whole block: later reads ask for more than 9,000 bytes.
  EXPECT_GE(*std::max_element(base->requested->begin(), base->requested->end()), 9000u);
}

TEST(ConverterInput, GrowsTheConvertedBufferOnNoSpace) {
  std::vector<uint8_t> data = pattern(30000);
  Ref<ScriptedInput> base(scripted_input_new(data));
  // None of the read sizes used below reaches 10,000, so converting straight into the reader's
  // memory cannot work and the stream's own buffer has to grow until the converter accepts it.
  Ref<BlockConverter> c = block_converter(1, 10000);
  Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
  std::vector<uint8_t> out = read_all_with_sizes(s, {100, 1, 5000});
  EXPECT_TRUE(same_bytes(out, plus_one(data)));
}

TEST(ConverterInput, BaseFailuresEndTheReadAndTheNextTriesAgain) {
  std::vector<uint8_t> data = pattern(100);
  // Base reads of at most 30 bytes leave the first one short of a 64-byte block, so the stream
  // must read again and meets the failure with nothing converted yet.
  Ref<ScriptedInput> base(scripted_input_new(data, 30));
  base->fail_at_read = 1;
  Ref<BlockConverter> c = block_converter(64);
  Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
  Error error;
  std::vector<uint8_t> out(100);
  EXPECT_EQ(g_input_stream_read(s, out.data(), 100, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
  base->fail_at_read = -1;
  // The bytes fetched before the failure must still be buffered: the retry yields all 100 bytes,
  // the last 36 as a short block at the end.
  std::vector<uint8_t> rest = read_all_with_sizes(s, {100});
  EXPECT_TRUE(same_bytes(rest, plus_one(data)));
}

// An incomplete unit once the input has ended is the converter's error, unchanged.
TEST(ConverterInput, AnIncompleteUnitAtTheEndReachesTheReader) {
  // 150 bytes are two blocks of 64 and 22 bytes that strict mode refuses.
  Ref<ScriptedInput> base(scripted_input_new(pattern(150)));
  Ref<BlockConverter> c = block_converter(64);
  c->strict = true;
  Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
  Error error;
  std::vector<uint8_t> out(200);
  // The 128 good bytes are returned first, and the error waits for the next read, so no converted
  // data is lost to it.
  EXPECT_EQ(g_input_stream_read(s, out.data(), 200, nullptr, error.out()), 128);
  EXPECT_EQ(g_input_stream_read(s, out.data(), 200, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "partial block");
}

// Skipping takes converted bytes, not base-stream bytes: what follows a skip is what a discarding read
// would have left.
TEST(ConverterInput, SkipConsumesConvertedBytes) {
  std::vector<uint8_t> data = pattern(30000);
  for (bool async : {false, true}) {
    Ref<ScriptedInput> base(scripted_input_new(data));
    Ref<BlockConverter> c = block_converter(1, 600);
    // The converter wants 600 bytes of room, so the 10-byte read below leaves converted bytes in
    // the stream, and the skip has to count those before converting more.
    Ref<GInputStream> s = converter_input(G_INPUT_STREAM(base.get()), c);
    Error error;
    std::vector<uint8_t> out(10);
    ASSERT_EQ(g_input_stream_read(s, out.data(), 10, nullptr, error.out()), 10);  // surplus is held now
    gssize skipped;
    if (async) {
      AsyncCapture capture;
      g_input_stream_skip_async(s, 12345, 0, nullptr, AsyncCapture::callback, &capture);
      capture.wait();
      skipped = g_input_stream_skip_finish(s, capture.result, error.out());
    } else {
      skipped = g_input_stream_skip(s, 12345, nullptr, error.out());
    }
    EXPECT_EQ(skipped, 12345);
    std::vector<uint8_t> rest = read_all_with_sizes(s, {777});
    std::vector<uint8_t> converted = plus_one(data);
    // 10 bytes read and 12,345 skipped put the next byte at converted offset 12,355.
    EXPECT_TRUE(same_bytes(rest, std::vector<uint8_t>(converted.begin() + 12355, converted.end())));
  }
}

TEST(ConverterOutput, WritesTheConverterCannotUseYetAreTaken) {
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<BlockConverter> c = block_converter(100);
  Ref<GOutputStream> s(g_converter_output_stream_new(base, G_CONVERTER(c.get())));
  EXPECT_EQ(g_converter_output_stream_get_converter(G_CONVERTER_OUTPUT_STREAM(s.get())), G_CONVERTER(c.get()));
  std::vector<uint8_t> data = pattern(1000);
  Error error;
  // 30 bytes are less than a block, yet the write reports them all as taken; the stream keeps them
  // until the converter can use them.
  EXPECT_EQ(g_output_stream_write(s, data.data(), 30, nullptr, error.out()), 30);
  EXPECT_EQ(g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(base.get())), 0u);
  // 30 held and 80 new bytes make 110: one block of 100 reaches the base, and 10 stay held.
  EXPECT_EQ(g_output_stream_write(s, data.data() + 30, 80, nullptr, error.out()), 80);
  EXPECT_EQ(g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(base.get())), 100u);
  ASSERT_TRUE(g_output_stream_write_all(s, data.data() + 110, 890, nullptr, nullptr, error.out()));
  // Closing is what tells the converter that its input has ended, so the full comparison comes
  // after it.
  ASSERT_TRUE(g_output_stream_close(s, nullptr, error.out()));
  EXPECT_TRUE(same_bytes(memory_output_bytes(base), plus_one(data)));
}

TEST(ConverterOutput, FlushWithoutClosingFlushesTheConverter) {
  Ref<ScriptedOutput> base(scripted_output_new());
  // Three input bytes meet a demand for 5,000 bytes of output space, so the stream must enlarge
  // its converted buffer here as well.
  Ref<BlockConverter> c = block_converter(1, 5000);
  Ref<GOutputStream> s(g_converter_output_stream_new(G_OUTPUT_STREAM(base.get()), G_CONVERTER(c.get())));
  Error error;
  ASSERT_EQ(g_output_stream_write(s, "abc", 3, nullptr, error.out()), 3);
  ASSERT_TRUE(g_output_stream_flush(s, nullptr, error.out()));
  // Compared while the stream is still open, so the bytes cannot come from the final conversion at
  // close.
  EXPECT_EQ(std::string(base->data->begin(), base->data->end()), "bcd");
  EXPECT_EQ(base->flush_calls, 0) << "the base stream itself is not flushed";
  EXPECT_FALSE(g_output_stream_is_closed(s));
}

TEST(ConverterOutput, AFailingBaseReportsOnTheNextCall) {
  Ref<ScriptedOutput> base(scripted_output_new());
  Ref<BlockConverter> c = block_converter(1);
  Ref<GOutputStream> s(g_converter_output_stream_new(G_OUTPUT_STREAM(base.get()), G_CONVERTER(c.get())));
  // Write numbers count from 0, so the very first write to the base fails; -1 later turns the
  // failure off.
  base->fail_at_write = 0;
  Error error;
  EXPECT_EQ(g_output_stream_write(s, "abc", 3, nullptr, error.out()), 3) << "accepted bytes cannot be refused";
  EXPECT_EQ(g_output_stream_write(s, "def", 3, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "scripted write failure");
  base->fail_at_write = -1;
  // Close writes out the converted bytes still held from the first call. "def" was refused, so it
  // must not appear in the result.
  ASSERT_TRUE(g_output_stream_close(s, nullptr, error.out()));
  EXPECT_EQ(std::string(base->data->begin(), base->data->end()), "bcd");
}

// A write after the converter finished fails instead of returning 0, which would make write-all and splice
// loop for ever.
TEST(ConverterOutput, WritesAfterTheConverterFinishedFail) {
  Ref<ScriptedOutput> base(scripted_output_new());
  // Blocks of 1, no special space demand, and the end of the stream after 5 input bytes.
  Ref<BlockConverter> c = block_converter(1, 1, 5);
  Ref<GOutputStream> s(g_converter_output_stream_new(G_OUTPUT_STREAM(base.get()), G_CONVERTER(c.get())));
  gsize written = 0;
  Error error;
  EXPECT_FALSE(g_output_stream_write_all(s, "abcdefgh", 8, &written, nullptr, error.out()));
  // The count covers "abcde", taken before the end; the failure belongs to the remaining "fgh".
  EXPECT_EQ(written, 5u);
  expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Data after the end of the converted stream");
  EXPECT_EQ(std::string(base->data->begin(), base->data->end()), "bcdef");

  Ref<GInputStream> source(g_memory_input_stream_new_from_data("more", 4, nullptr));
  EXPECT_EQ(g_output_stream_splice(s, source, G_OUTPUT_STREAM_SPLICE_NONE, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Data after the end of the converted stream");
  // The refused writes do not spoil the stream: it can still be closed without an error.
  EXPECT_TRUE(g_output_stream_close(s, nullptr, error.out()));
}

TEST(Converter, ArgumentChecks) {
  Ref<BlockConverter> c = block_converter(1);
  gsize r = 9, w = 9;
  char out[1];
  // A failed precondition logs a message and sets no GError, so the test looks in the captured log
  // and checks that the error stays null.
  LogCapture log;
  Error error;
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), "a", 1, out, 0, G_CONVERTER_NO_FLAGS, &r, &w, error.out()),
            G_CONVERTER_ERROR);
  EXPECT_TRUE(log.contains("outbuf_size > 0"));
  EXPECT_EQ(error.error, nullptr);
  EXPECT_EQ(g_converter_input_stream_new(nullptr, G_CONVERTER(c.get())), nullptr);
  EXPECT_TRUE(log.contains("G_IS_INPUT_STREAM"));

  Ref<GInputStream> base(g_memory_input_stream_new());
  Ref<GInputStream> s(g_converter_input_stream_new(base, G_CONVERTER(c.get())));
  EXPECT_EQ(g_converter_input_stream_get_converter(G_CONVERTER_INPUT_STREAM(s.get())), G_CONVERTER(c.get()));
  // One reference is held by the test and one by the stream, so the constructor must take its own.
  EXPECT_EQ(G_OBJECT(c.get())->ref_count, 2u);
  g_converter_reset(G_CONVERTER(c.get()));
}

}  // namespace
