// Data input and output streams: typed values in each byte order, lines with every kind of line ending at
// every buffer size, text up to stop characters, and the growing of the buffer for long lines.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Gives the stream a private copy that g_free releases, so the vector may go away first. The local
// base reference is dropped on return, and the data stream keeps the base alive.
Ref<GDataInputStream> data_over(const std::vector<uint8_t> &bytes, guint buffer_size = 4096) {
  Ref<GInputStream> base(g_memory_input_stream_new());
  // The extra byte keeps the pointer non-null for empty input, since g_malloc(0) returns null.
  auto *copy = static_cast<uint8_t *>(g_malloc(bytes.size() + 1));
  std::copy(bytes.begin(), bytes.end(), copy);
  g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(base.get()), copy, static_cast<gssize>(bytes.size()), g_free);
  return Ref<GDataInputStream>(G_DATA_INPUT_STREAM(
      g_object_new(G_TYPE_DATA_INPUT_STREAM, "base-stream", base.get(), "buffer-size", buffer_size, nullptr)));
}

TEST(DataInput, TypedValuesInEachByteOrder) {
  // 24 bytes: three 32-bit values, a 16-bit value, a single byte, a 64-bit value and one byte left
  // over for the failing read.
  Ref<GDataInputStream> s = data_over({0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x02,
                                       0xFF, 0xFE, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
  Error error;
  EXPECT_EQ(g_data_input_stream_read_uint32(s, nullptr, error.out()), 258u);
  g_data_input_stream_set_byte_order(s, G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  // The same bytes 00 00 01 02 read from the low end are 0x02010000, which is 33,619,968.
  EXPECT_EQ(g_data_input_stream_read_uint32(s, nullptr, error.out()), 33619968u);
  // The expected value holds on a little-endian machine; a big-endian host would read 258 here.
  g_data_input_stream_set_byte_order(s, G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN);
  EXPECT_EQ(g_data_input_stream_read_uint32(s, nullptr, error.out()), 33619968u) << "host order is little-endian";
  g_data_input_stream_set_byte_order(s, G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN);
  EXPECT_EQ(g_data_input_stream_read_int16(s, nullptr, error.out()), -2);
  EXPECT_EQ(g_data_input_stream_read_byte(s, nullptr, error.out()), 0x80);
  EXPECT_EQ(g_data_input_stream_read_uint64(s, nullptr, error.out()), 0x0102030405060708ull);
  EXPECT_EQ(error.error, nullptr);
  // One byte is left where two are needed. The returned 0 could also be a real value, so only the
  // error tells the two apart.
  EXPECT_EQ(g_data_input_stream_read_uint16(s, nullptr, error.out()), 0u);
  expect_io_error(error, G_IO_ERROR_FAILED, "Unexpected early end-of-stream");
}

TEST(DataInput, A4ByteBufferCannotHoldAnInt64) {
  // There are 16 bytes to read, so the data is not what runs short: eight bytes do not fit in a
  // buffer of four, and typed reads do not enlarge it.
  Ref<GDataInputStream> s = data_over(std::vector<uint8_t>(16, 1), 4);
  Error error;
  EXPECT_EQ(g_data_input_stream_read_int64(s, nullptr, error.out()), 0);
  expect_io_error(error, G_IO_ERROR_FAILED, "Unexpected early end-of-stream");
}

// The reference: the line-ending rules applied to the whole input at once.
std::vector<std::string> reference_lines(const std::string &text, GDataStreamNewlineType type) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    // Tells a CR at the very end from a CR followed by a NUL byte, as next is 0 in both cases.
    bool has_next = i + 1 < text.size();
    char next = has_next ? text[i + 1] : 0;
    bool end = false;
    size_t ending = 1;
    switch (type) {
      case G_DATA_STREAM_NEWLINE_TYPE_LF: end = c == '\n'; break;
      case G_DATA_STREAM_NEWLINE_TYPE_CR: end = c == '\r'; break;
      case G_DATA_STREAM_NEWLINE_TYPE_CR_LF:
        // A CR without LF is ordinary text for this type, so "a\rb\r\n" is the single line "a\rb".
        end = c == '\r' && next == '\n';
        ending = 2;
        break;
      case G_DATA_STREAM_NEWLINE_TYPE_ANY:
        if (c == '\n') {
          end = true;
        } else if (c == '\r' && has_next) {
          // A CR ends a line here only when another byte follows. The last CR of "abc\r" therefore
          // stays in the text, and the line is "abc\r".
          end = true;
          // CR LF counts as one ending, so it does not leave an empty line between the two
          // characters.
          ending = next == '\n' ? 2 : 1;
        }
        break;
    }
    if (end) {
      lines.push_back(line);
      line.clear();
      // The loop adds the other step itself, so a two-byte ending advances i by one extra.
      i += ending - 1;
    } else {
      line += c;
    }
  }
  // An unterminated rest is a line only if it has text: "\n\n\n" gives three empty lines, not
  // four, and empty input gives none.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

using namespace std::string_literals;

// CR at every buffer edge comes from the buffer sizes 1 to 16; CR at the end of the stream from the inputs.
const std::string LINE_INPUTS[] = {
    "a\r\nb\rc\nd",
    "a\rb\r\n",
    "abc\r",
    "\r\r\n\n\r",
    "line one\nline two\r\nline three\rline four",
    "0123456789abcdef\r\n0123456789abcde\r\n",
    "x\0y\nz"s,
    "\n\n\n",
    "",
    "no ending at all",
    "\r",
    "a\r\r\rb\n\r\n",
};

const GDataStreamNewlineType NEWLINE_TYPES[] = {G_DATA_STREAM_NEWLINE_TYPE_LF, G_DATA_STREAM_NEWLINE_TYPE_CR,
                                                G_DATA_STREAM_NEWLINE_TYPE_CR_LF, G_DATA_STREAM_NEWLINE_TYPE_ANY};

// Reads to the end with the synchronous call. A null line means the end, while an empty line is a
// non-null string of length 0.
std::vector<std::string> read_lines(GDataInputStream *s) {
  std::vector<std::string> lines;
  for (;;) {
    // A value no input produces at the end, so the later check for 0 proves that the call wrote
    // the length even when it returned null.
    gsize length = 99;
    Error error;
    char *line = g_data_input_stream_read_line(s, &length, nullptr, error.out());
    EXPECT_EQ(error.error, nullptr) << error.message();
    if (line == nullptr) {
      EXPECT_EQ(length, 0u);
      return lines;
    }
    // Built from the length and not from the terminator, because one input has a NUL byte inside a
    // line.
    lines.emplace_back(line, length);
    // Each returned line belongs to the caller.
    g_free(line);
  }
}

// The asynchronous twin of read_lines; each line is a complete start, wait and finish before the
// next one starts.
std::vector<std::string> read_lines_async(GDataInputStream *s) {
  std::vector<std::string> lines;
  for (;;) {
    // A fresh capture for each line, so the call count starts at 0 and the check below sees just
    // this operation.
    AsyncCapture capture;
    g_data_input_stream_read_line_async(s, 0, nullptr, AsyncCapture::callback, &capture);
    EXPECT_EQ(capture.calls, 0) << "never called back inside the call";
    capture.wait();
    gsize length = 99;
    Error error;
    char *line = g_data_input_stream_read_line_finish(s, capture.result, &length, error.out());
    EXPECT_EQ(error.error, nullptr) << error.message();
    if (line == nullptr) return lines;
    lines.emplace_back(line, length);
    g_free(line);
  }
}

TEST(DataInput, EveryNewlineTypeAtEveryBufferSize) {
  for (const std::string &text : LINE_INPUTS) {
    for (GDataStreamNewlineType type : NEWLINE_TYPES) {
      std::vector<std::string> expected = reference_lines(text, type);
      // Size 1 cannot hold a CR LF pair at once, and at size 16 the line "0123456789abcdef" fills
      // the buffer exactly, with its ending still to be read. Other sizes move the edge through
      // the text.
      for (guint size = 1; size <= 16; size++) {
        SCOPED_TRACE(testing::Message() << "input " << testing::PrintToString(text) << " type " << type << " buffer "
                                        << size);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        Ref<GDataInputStream> s = data_over(bytes, size);
        g_data_input_stream_set_newline_type(s, type);
        EXPECT_EQ(read_lines(s), expected);
        // Sizes 1, 6, 11 and 16 also run asynchronously on a new stream, as the first one has been
        // read to its end.
        if (size % 5 == 1) {
          Ref<GDataInputStream> a = data_over(bytes, size);
          g_data_input_stream_set_newline_type(a, type);
          EXPECT_EQ(read_lines_async(a), expected);
        }
      }
    }
  }
}

TEST(DataInput, LongLinesGrowTheBuffer) {
  // 10,000 bytes before the newline, so the default buffer of 4,096 bytes has to grow before the
  // line can be found.
  std::vector<uint8_t> bytes(10000, 'x');
  bytes.push_back('\n');
  bytes.push_back('y');
  Ref<GDataInputStream> s = data_over(bytes);
  std::vector<guint> sizes;
  // Records each size as it is announced, so the steps of the growth are checked and not just the
  // final size. The unary plus turns the lambda into the plain function pointer G_CALLBACK needs.
  g_signal_connect(s.get(), "notify::buffer-size",
                   G_CALLBACK(+[](GObject *object, GParamSpec *, std::vector<guint> *v) {
                     v->push_back(g_buffered_input_stream_get_buffer_size(G_BUFFERED_INPUT_STREAM(object)));
                   }),
                   &sizes);
  gsize length = 0;
  char *line = g_data_input_stream_read_line(s, &length, nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(length, 10000u);
  // The text is NUL-terminated right after the line, and the newline is not part of it.
  EXPECT_EQ(strlen(line), 10000u);
  g_free(line);
  // The buffer doubles from 4,096: 8,192 is still too small for 10,001 bytes with the newline,
  // 16,384 is enough.
  EXPECT_EQ(sizes, (std::vector<guint>{8192, 16384}));
  // The last line has no newline and must still come back from the enlarged buffer.
  line = g_data_input_stream_read_line(s, &length, nullptr, nullptr);
  EXPECT_STREQ(line, "y");
  g_free(line);
}

// Names the four ways to read up to a newline, so one test body can run over them all.
enum class LineReader { line, until, line_async, until_async };

// Runs one read in the chosen form and returns its string, which the caller frees. The until forms
// use a newline as the stop character, but only the synchronous one also consumes it; callers have
// to allow for that.
char *read_with(LineReader reader, GDataInputStream *stream, gsize *length, Error &error) {
  if (reader == LineReader::line) return g_data_input_stream_read_line(stream, length, nullptr, error.out());
  if (reader == LineReader::until) return g_data_input_stream_read_until(stream, "\n", length, nullptr, error.out());
  AsyncCapture capture;
  if (reader == LineReader::line_async) {
    g_data_input_stream_read_line_async(stream, 0, nullptr, AsyncCapture::callback, &capture);
    capture.wait();
    return g_data_input_stream_read_line_finish(stream, capture.result, length, error.out());
  }
  g_data_input_stream_read_until_async(stream, "\n", 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  return g_data_input_stream_read_until_finish(stream, capture.result, length, error.out());
}

// A peer that never ends its line (64 KiB blocks without a newline) grows the buffer only to the bound: every
// line reader then fails with NO_SPACE, the bytes stay buffered, and after skipping them the stream reads on.
TEST(DataInput, ALineLongerThanTheBoundIsAnErrorOfTheCall) {
  // 16 MiB, the largest size the buffer is expected to reach.
  constexpr gsize bound = 16 << 20;
  // Static, because the memory streams point into this block with no free function, so it has to
  // outlive them.
  static const std::vector<uint8_t> block(64 << 10, 'x');
  // 1 MiB more than the buffer may hold. After the buffered part is skipped, this remainder is a
  // line that fits.
  constexpr gsize beyond = 1 << 20;
  const LineReader readers[] = {LineReader::line, LineReader::until, LineReader::line_async, LineReader::until_async};
  for (LineReader reader : readers) {
    const int what = static_cast<int>(reader);
    // The blocks share one buffer, so the test's memory is the stream's own.
    Ref<GInputStream> base(g_memory_input_stream_new());
    // 17 MiB in blocks of 64 KiB are 272 additions of the same block.
    for (gsize sent = 0; sent < bound + beyond; sent += block.size())
      g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(base.get()), block.data(), static_cast<gssize>(block.size()),
                                     nullptr);
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(base.get()), "\nnext\n", 6, nullptr);
    Ref<GDataInputStream> s(g_data_input_stream_new(base));
    GBufferedInputStream *buffered = G_BUFFERED_INPUT_STREAM(s.get());
    Error error;
    gsize length = 0;
    // The failed read must return null and no partial line.
    EXPECT_EQ(take(read_with(reader, s, &length, error)), "(null)") << what;
    expect_io_error(error, G_IO_ERROR_NO_SPACE, "Line does not fit the largest stream buffer");
    EXPECT_EQ(g_buffered_input_stream_get_buffer_size(buffered), bound) << what;
    // A full buffer after the error shows that the failed read consumed nothing.
    EXPECT_EQ(g_buffered_input_stream_get_available(buffered), bound) << what;

    // Removes exactly the buffered part and leaves 1 MiB of the line in the base stream.
    EXPECT_EQ(g_input_stream_skip(G_INPUT_STREAM(s.get()), bound, nullptr, nullptr), static_cast<gssize>(bound));
    char *rest = read_with(reader, s, &length, error);
    EXPECT_EQ(length, beyond) << what << ": " << error.message();
    // Counts the leading x bytes, so it catches wrong content as well as a wrong length; a null
    // result counts as 0.
    EXPECT_EQ(rest != nullptr ? strspn(rest, "x") : 0, beyond) << what;
    g_free(rest);
    // This form leaves the newline unread. It has to be taken here, or the line read below would
    // be empty instead of "next".
    if (reader == LineReader::until_async) {
      EXPECT_EQ(g_data_input_stream_read_byte(s, nullptr, nullptr), '\n') << "the stop character stays";
    }
    EXPECT_EQ(take(g_data_input_stream_read_line(s, nullptr, nullptr, nullptr)), "next") << what;
  }
}

TEST(DataInput, ReadUntilStopCharacters) {
  Ref<GDataInputStream> s = data_over(bytes_of("ab;cd,ef"));
  gsize length = 0;
  // Any one character of the stop string ends the text, so the read stops at ";" although "," is
  // listed first.
  char *text = g_data_input_stream_read_until(s, ",;", &length, nullptr, nullptr);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(length, 2u);
  g_free(text);
  EXPECT_EQ(g_data_input_stream_read_byte(s, nullptr, nullptr), 'c') << "the stop character was consumed";

  Ref<GDataInputStream> a = data_over(bytes_of("ab;cd"));
  AsyncCapture capture;
  g_data_input_stream_read_until_async(a, ",;", 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  text = g_data_input_stream_read_until_finish(a, capture.result, &length, nullptr);
  EXPECT_STREQ(text, "ab");
  g_free(text);
  // Besides showing where the read stopped, this takes the ";" so that the next read starts at
  // "cd".
  EXPECT_EQ(g_data_input_stream_read_byte(a, nullptr, nullptr), ';') << "the asynchronous form leaves it";

  // Without a stop character, the rest; then the end.
  text = g_data_input_stream_read_until(a, ",", &length, nullptr, nullptr);
  EXPECT_STREQ(text, "cd");
  g_free(text);
  // With no bytes left the result is null and the length is set to 0, so the end differs from an
  // empty piece of text.
  EXPECT_EQ(g_data_input_stream_read_until(a, ",", &length, nullptr, nullptr), nullptr);
  EXPECT_EQ(length, 0u);

  LogCapture log;
  capture.reset();
  Ref<GObject> other(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  // A result made for another object. The finish function has to reject it with a logged message
  // and a null line instead of reading from it.
  Ref<GSimpleAsyncResult> foreign(g_simple_async_result_new(other, nullptr, nullptr, nullptr));
  EXPECT_EQ(g_data_input_stream_read_line_finish(a, G_ASYNC_RESULT(foreign.get()), nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.contains("g_simple_async_result_is_valid"));
}

TEST(DataInput, BaseErrorsReachTheLineReaders) {
  // Base reads of at most two bytes deliver "ab" without a newline, so the line reader has to read
  // again and meets the failure.
  Ref<ScriptedInput> base(scripted_input_new(bytes_of("abc"), 2));
  base->fail_at_read = 1;
  Ref<GDataInputStream> s(g_data_input_stream_new(G_INPUT_STREAM(base.get())));
  Error error;
  EXPECT_EQ(g_data_input_stream_read_line(s, nullptr, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
  AsyncCapture capture;
  // The failure is still set up, so the asynchronous path has to run into it as well and hand it
  // over through the finish call.
  g_data_input_stream_read_line_async(s, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(g_data_input_stream_read_line_finish(s, capture.result, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
}

TEST(DataOutput, TypedValuesInEachByteOrder) {
  Ref<ScriptedOutput> base(scripted_output_new());
  Ref<GDataOutputStream> s(g_data_output_stream_new(G_OUTPUT_STREAM(base.get())));
  Error error;
  // No order was set yet, so this uses the big-endian default: 258 is 0x0102 and is written as 0,
  // 0, 1, 2.
  ASSERT_TRUE(g_data_output_stream_put_uint32(s, 258, nullptr, error.out()));
  g_data_output_stream_set_byte_order(s, G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  ASSERT_TRUE(g_data_output_stream_put_uint32(s, 258, nullptr, error.out()));
  // In little-endian order -2 is FE FF; the low byte goes first.
  ASSERT_TRUE(g_data_output_stream_put_int16(s, -2, nullptr, error.out()));
  g_data_output_stream_set_byte_order(s, G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN);
  ASSERT_TRUE(g_data_output_stream_put_uint64(s, 0x0102030405060708ull, nullptr, error.out()));
  ASSERT_TRUE(g_data_output_stream_put_byte(s, 0xAB, nullptr, error.out()));
  // Strings are written as bare bytes with no length or terminator, so the empty one adds nothing
  // and "hi" adds two bytes.
  ASSERT_TRUE(g_data_output_stream_put_string(s, "", nullptr, error.out()));
  ASSERT_TRUE(g_data_output_stream_put_string(s, "hi", nullptr, error.out()));
  std::vector<uint8_t> expected = {0, 0, 1, 2, 2, 1, 0, 0, 0xFE, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xAB, 'h', 'i'};
  // Compared before any flush or close, so each value must already have reached the base.
  EXPECT_EQ(*base->data, expected);

  // Closed on purpose, to show that a later write fails with an error instead of being dropped.
  g_output_stream_close(G_OUTPUT_STREAM(s.get()), nullptr, nullptr);
  EXPECT_FALSE(g_data_output_stream_put_byte(s, 1, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_CLOSED, "Stream is already closed");
}

}  // namespace

namespace {

// The 32-bit and 64-bit forms and the settings read back: values in the chosen byte order, and what the
// stream was told.
TEST(DataStreams, SignedAndWideFormsAndTheirSettings) {
  Ref<ScriptedOutput> base(scripted_output_new());
  Ref<GDataOutputStream> out(g_data_output_stream_new(G_OUTPUT_STREAM(base.get())));
  Error error;
  EXPECT_EQ(g_data_output_stream_get_byte_order(out), G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN) << "the default";
  ASSERT_TRUE(g_data_output_stream_put_int32(out, -2, nullptr, error.out()));
  ASSERT_TRUE(g_data_output_stream_put_uint16(out, 0xABCD, nullptr, error.out()));
  // The order may change in the middle of a stream; it applies to values written afterwards, and
  // the six bytes already written stay as they are.
  g_data_output_stream_set_byte_order(out, G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  EXPECT_EQ(g_data_output_stream_get_byte_order(out), G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  ASSERT_TRUE(g_data_output_stream_put_int64(out, -3, nullptr, error.out()));
  ASSERT_TRUE(g_data_output_stream_put_int32(out, 0x01020304, nullptr, error.out()));
  // -2 and 0xABCD with the high byte first, then -3 as FD and seven FF bytes, then 0x01020304
  // reversed: 4 + 2 + 8 + 4 = 18 bytes.
  const std::vector<uint8_t> want = {0xFF, 0xFF, 0xFF, 0xFE, 0xAB, 0xCD, 0xFD, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(*base->data, want);
  EXPECT_EQ(error.error, nullptr);

  // Reads back the bytes the output stream just matched, so both directions have to agree on each
  // form.
  Ref<GDataInputStream> in = data_over(want);
  EXPECT_EQ(g_data_input_stream_get_byte_order(in), G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN);
  EXPECT_EQ(g_data_input_stream_get_newline_type(in), G_DATA_STREAM_NEWLINE_TYPE_LF);
  g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_ANY);
  EXPECT_EQ(g_data_input_stream_get_newline_type(in), G_DATA_STREAM_NEWLINE_TYPE_ANY);
  EXPECT_EQ(g_data_input_stream_read_int32(in, nullptr, error.out()), -2);
  EXPECT_EQ(g_data_input_stream_read_uint16(in, nullptr, error.out()), 0xABCD);
  // Switched after the same six bytes as on the writing side; any earlier or later and the values
  // would come out wrong.
  g_data_input_stream_set_byte_order(in, G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  EXPECT_EQ(g_data_input_stream_get_byte_order(in), G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN);
  EXPECT_EQ(g_data_input_stream_read_int64(in, nullptr, error.out()), -3);
  EXPECT_EQ(g_data_input_stream_read_int32(in, nullptr, error.out()), 0x01020304);
  // Checked before the read past the end, so the error that follows can only come from that read.
  EXPECT_EQ(error.error, nullptr);
  EXPECT_EQ(g_data_input_stream_read_int32(in, nullptr, error.out()), 0);
  expect_io_error(error, G_IO_ERROR_FAILED, "Unexpected early end-of-stream");

  // The filter streams hand back their base and whether closing them closes it.
  GInputStream *base_in = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(in.get()));
  // Stops the test on null, since the checks below use the pointer. It is borrowed from the filter
  // stream and must not be released here.
  ASSERT_NE(base_in, nullptr);
  // data_over keeps no handle to its memory stream, so the type is checked here, while the output
  // side can compare the pointer itself.
  EXPECT_TRUE(G_IS_MEMORY_INPUT_STREAM(base_in));
  EXPECT_TRUE(g_filter_input_stream_get_close_base_stream(G_FILTER_INPUT_STREAM(in.get())));
  EXPECT_EQ(g_filter_output_stream_get_base_stream(G_FILTER_OUTPUT_STREAM(out.get())), G_OUTPUT_STREAM(base.get()));
  EXPECT_TRUE(g_seekable_can_seek(G_SEEKABLE(base_in))) << "memory streams seek";
}

}  // namespace
