// Buffered input and output streams: reading through the buffer, fill, peek and read_byte, resizing, and
// collecting, growing and writing out on the output side.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Checks the buffered streams against scripted base streams that record what reaches them and can
// be told to fail. Each fixture pairs such a base with a buffered stream of a chosen size, so a
// test can compare what the caller sees with what the base was asked to do. The data comes from
// counting_bytes, whose values repeat only every 256 bytes, so a lost, doubled or shifted byte
// shows up in the comparisons. Asynchronous calls are started with an AsyncCapture, waited for,
// and then finished with the result it holds.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 13 + 1);
  return v;
}

// The member order matters: base must be constructed before stream, whose initializer uses it.
struct BufferedInput {
  Ref<ScriptedInput> base;
  Ref<GInputStream> stream;
  explicit BufferedInput(size_t n, size_t size = 4096)
      : base(scripted_input_new(counting_bytes(n))),
        stream(g_buffered_input_stream_new_sized(G_INPUT_STREAM(base.get()), size)) {}
  GBufferedInputStream *buffered() const { return G_BUFFERED_INPUT_STREAM(stream.get()); }
};

TEST(BufferedInput, SmallReadsComeFromTheBuffer) {
  BufferedInput b(20000);
  std::vector<uint8_t> out(4086);
  Error error;
  EXPECT_EQ(g_input_stream_read(b.stream, out.data(), 10, nullptr, error.out()), 10);
  // A read of 10 bytes asks the base for a whole buffer, 4096, which leaves 4086 for the next
  // read.
  EXPECT_EQ(*b.base->requested, (std::vector<size_t>{4096}));
  EXPECT_EQ(g_buffered_input_stream_get_available(b.buffered()), 4086u);
  EXPECT_EQ(g_input_stream_read(b.stream, out.data(), 4086, nullptr, error.out()), 4086);
  EXPECT_EQ(b.base->requested->size(), 1u) << "served without touching the base stream";
  std::vector<uint8_t> expected = counting_bytes(20000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + 10));
}

TEST(BufferedInput, LargeReadsGoToTheBaseDirectly) {
  BufferedInput b(20000);
  std::vector<uint8_t> out(10000);
  Error error;
  ASSERT_EQ(g_buffered_input_stream_fill(b.buffered(), 100, nullptr, error.out()), 100);
  EXPECT_EQ(g_input_stream_read(b.stream, out.data(), 10000, nullptr, error.out()), 10000);
  // The read takes the 100 buffered bytes first. The 9900 still wanted exceed the 4096-byte
  // buffer, so they are requested in one piece and go straight to the caller, leaving the buffer
  // empty.
  EXPECT_EQ(*b.base->requested, (std::vector<size_t>{100, 9900}));
  EXPECT_EQ(g_buffered_input_stream_get_available(b.buffered()), 0u);
  std::vector<uint8_t> expected = counting_bytes(10000);
  EXPECT_EQ(out, expected);
}

TEST(BufferedInput, ErrorsAfterBytesAreDroppedFromThatRead) {
  BufferedInput b(20000);
  Error error;
  ASSERT_EQ(g_buffered_input_stream_fill(b.buffered(), 100, nullptr, error.out()), 100);
  // Base reads are numbered from 0. The fill above was read 0, so the next one fails.
  b.base->fail_at_read = 1;
  std::vector<uint8_t> out(1000);
  // The 100 bytes already buffered are delivered and the failure behind them is not reported,
  // because a read returns either a count or an error. The next read has nothing buffered and so
  // reports it.
  EXPECT_EQ(g_input_stream_read(b.stream, out.data(), 1000, nullptr, error.out()), 100);
  EXPECT_EQ(error.error, nullptr);
  EXPECT_EQ(g_input_stream_read(b.stream, out.data(), 1000, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
}

TEST(BufferedInput, FillPeekAndReadByte) {
  BufferedInput b(50, 16);
  GBufferedInputStream *s = b.buffered();
  Error error;
  // A count of -1 means as much as fits in the buffer; lower values are rejected.
  EXPECT_EQ(g_buffered_input_stream_fill(s, -1, nullptr, error.out()), 16);
  EXPECT_EQ(g_buffered_input_stream_fill(s, -1, nullptr, error.out()), 0) << "a full buffer";
  EXPECT_EQ(g_buffered_input_stream_fill(s, -2, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_buffered_input_stream_fill");

  std::vector<uint8_t> expected = counting_bytes(50);
  uint8_t peeked[8] = {};
  // Peeking at offset 10 of 16 buffered bytes leaves 6, fewer than the 8 asked for. At offset 16
  // nothing is left, which gives 0 and no error.
  EXPECT_EQ(g_buffered_input_stream_peek(s, peeked, 10, 8), 6u);
  EXPECT_TRUE(std::equal(peeked, peeked + 6, expected.begin() + 10));
  EXPECT_EQ(g_buffered_input_stream_peek(s, peeked, 16, 8), 0u);
  gsize count = 0;
  auto *first = static_cast<const uint8_t *>(g_buffered_input_stream_peek_buffer(s, &count));
  EXPECT_EQ(count, 16u);
  // Still the first byte of the stream: neither fill nor peek consumes anything, so the loop below
  // also starts at byte 0.
  EXPECT_EQ(first[0], expected[0]);

  for (size_t i = 0; i < 50; i++)
    ASSERT_EQ(g_buffered_input_stream_read_byte(s, nullptr, error.out()), expected[i]) << i;
  // The return value -1 stands for both the end and a failure; only the error tells them apart.
  EXPECT_EQ(g_buffered_input_stream_read_byte(s, nullptr, error.out()), -1);
  EXPECT_EQ(error.error, nullptr) << "end of stream is no error";
}

TEST(BufferedInput, ResizingKeepsWhatIsBuffered) {
  BufferedInput b(200, 64);
  GBufferedInputStream *s = b.buffered();
  Error error;
  ASSERT_EQ(g_buffered_input_stream_fill(s, 50, nullptr, error.out()), 50);
  int notified = 0;
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
  // swapped connection passes the counter as the first argument.
  g_signal_connect_swapped(s, "notify::buffer-size", G_CALLBACK(+[](int *n) { (*n)++; }), &notified);
  g_buffered_input_stream_set_buffer_size(s, 10);
  // A request for 10 would cut off unread data, so the size stops at the 50 bytes buffered.
  EXPECT_EQ(g_buffered_input_stream_get_buffer_size(s), 50u);
  EXPECT_EQ(g_buffered_input_stream_get_available(s), 50u);
  EXPECT_EQ(notified, 1);
  g_buffered_input_stream_set_buffer_size(s, 50);
  EXPECT_EQ(notified, 1) << "unchanged: no notification";
  guint property = 0;
  g_object_get(s, "buffer-size", &property, nullptr);
  EXPECT_EQ(property, 50u);
  // Reads of 7 bytes do not divide 50 evenly, so they cross from the kept bytes into newly read
  // ones.
  std::vector<uint8_t> all = read_all_with_sizes(b.stream, {7});
  EXPECT_EQ(all, counting_bytes(200));
}

TEST(BufferedInput, AsynchronousReadsAndSkips) {
  BufferedInput b(20000, 1024);
  std::vector<uint8_t> expected = counting_bytes(20000);
  std::vector<uint8_t> out;
  // Chosen around the 1024-byte buffer: some reads fit in it, and 3000 and 7000 are larger than
  // it.
  size_t sizes[] = {10, 500, 3000, 1, 1023, 7000};
  size_t k = 0;
  for (;;) {
    std::vector<uint8_t> chunk(sizes[k++ % 6]);
    AsyncCapture capture;
    g_input_stream_read_async(b.stream, chunk.data(), chunk.size(), 0, nullptr, AsyncCapture::callback, &capture);
    capture.wait();
    Error error;
    gssize n = g_input_stream_read_finish(b.stream, capture.result, error.out());
    ASSERT_GE(n, 0) << error.message();
    if (n == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    if (out.size() == 4000) {
      // Skips, small and large, mixed in.
      for (size_t skip : {100u, 5000u}) {
        AsyncCapture skip_capture;
        g_input_stream_skip_async(b.stream, skip, 0, nullptr, AsyncCapture::callback, &skip_capture);
        skip_capture.wait();
        gssize skipped = g_input_stream_skip_finish(b.stream, skip_capture.result, error.out());
        ASSERT_EQ(skipped, static_cast<gssize>(skip));
        std::vector<uint8_t> gap(expected.begin() + out.size(), expected.begin() + out.size() + skip);
        out.insert(out.end(), gap.begin(), gap.end());
      }
    }
  }
  EXPECT_EQ(out, expected);

  AsyncCapture fill;
  BufferedInput f(100, 16);
  // A count of 0 completes with 0 bytes, unlike -1 below, which fills all 16.
  g_buffered_input_stream_fill_async(f.buffered(), 0, 0, nullptr, AsyncCapture::callback, &fill);
  fill.wait();
  EXPECT_EQ(g_buffered_input_stream_fill_finish(f.buffered(), fill.result, nullptr), 0);
  fill.reset();
  g_buffered_input_stream_fill_async(f.buffered(), -1, 0, nullptr, AsyncCapture::callback, &fill);
  fill.wait();
  EXPECT_EQ(g_buffered_input_stream_fill_finish(f.buffered(), fill.result, nullptr), 16);
  EXPECT_EQ(g_buffered_input_stream_get_available(f.buffered()), 16u);
  fill.reset();
  // The invalid count is not reported by the starting call; the error arrives through the finish
  // function.
  g_buffered_input_stream_fill_async(f.buffered(), -5, 0, nullptr, AsyncCapture::callback, &fill);
  fill.wait();
  Error error;
  EXPECT_EQ(g_buffered_input_stream_fill_finish(f.buffered(), fill.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT,
                  "Too large count value passed to g_buffered_input_stream_fill_async");
}

// Like the input fixture, base comes first because the stream is built on it.
struct BufferedOutput {
  Ref<ScriptedOutput> base;
  Ref<GOutputStream> stream;
  explicit BufferedOutput(size_t size = 4096)
      : base(scripted_output_new()), stream(g_buffered_output_stream_new_sized(G_OUTPUT_STREAM(base.get()), size)) {}
  GBufferedOutputStream *buffered() const { return G_BUFFERED_OUTPUT_STREAM(stream.get()); }
};

TEST(BufferedOutput, ShortWritesWithoutAutoGrow) {
  BufferedOutput b;
  std::vector<uint8_t> data = counting_bytes(10000);
  Error error;
  ASSERT_TRUE(g_output_stream_write_all(b.stream, data.data(), 4000, nullptr, nullptr, error.out()));
  // Only 96 bytes fit after 4000 of 4096. The write is cut short there instead of writing out, so
  // the base has still received nothing.
  EXPECT_EQ(g_output_stream_write(b.stream, data.data() + 4000, 200, nullptr, error.out()), 96);
  EXPECT_TRUE(b.base->data->empty());
  EXPECT_EQ(g_output_stream_write(b.stream, data.data() + 4096, 200, nullptr, error.out()), 200);
  EXPECT_EQ(b.base->data->size(), 4096u) << "the full buffer went out first";
}

TEST(BufferedOutput, AutoGrowKeepsEverything) {
  BufferedOutput b;
  GBufferedOutputStream *s = b.buffered();
  int notified = 0;
  g_signal_connect_swapped(s, "notify::auto-grow", G_CALLBACK(+[](int *n) { (*n)++; }), &notified);
  g_buffered_output_stream_set_auto_grow(s, 5);
  EXPECT_TRUE(g_buffered_output_stream_get_auto_grow(s));
  // The value 5 was stored as plain TRUE, so this call changes nothing and sends no second
  // notification.
  g_buffered_output_stream_set_auto_grow(s, TRUE);
  EXPECT_EQ(notified, 1);

  std::vector<uint8_t> data = counting_bytes(20000);
  Error error;
  ASSERT_TRUE(g_output_stream_write_all(b.stream, data.data(), 4000, nullptr, nullptr, error.out()));
  EXPECT_EQ(g_output_stream_write(b.stream, data.data() + 4000, 200, nullptr, error.out()), 200);
  // Growth takes the larger of doubling and adding the write's size: 4096 doubles to 8192 for 200
  // more bytes, while the 10,000-byte write below gives 8192 + 10,000 = 18,192.
  EXPECT_EQ(g_buffered_output_stream_get_buffer_size(s), 8192u);
  EXPECT_EQ(g_output_stream_write(b.stream, data.data() + 4200, 10000, nullptr, error.out()), 10000);
  EXPECT_EQ(g_buffered_output_stream_get_buffer_size(s), 18192u);
  EXPECT_TRUE(b.base->data->empty());
  ASSERT_TRUE(g_output_stream_flush(b.stream, nullptr, error.out()));
  // The 14,200 bytes are the three writes together: 4000 + 200 + 10,000.
  EXPECT_EQ(*b.base->data, std::vector<uint8_t>(data.begin(), data.begin() + 14200));
  EXPECT_EQ(b.base->flush_calls, 1);

  g_buffered_output_stream_set_auto_grow(s, FALSE);
  ASSERT_TRUE(g_output_stream_write_all(b.stream, data.data(), 100, nullptr, nullptr, error.out()));
  g_buffered_output_stream_set_buffer_size(s, 10);
  // The 100 bytes waiting to be written set the lower limit, so the request for 10 ends at 100.
  EXPECT_EQ(g_buffered_output_stream_get_buffer_size(s), 100u);
}

TEST(BufferedOutput, CloseWritesOutAndClosesTheBase) {
  for (bool close_base : {true, false}) {
    BufferedOutput b;
    g_filter_output_stream_set_close_base_stream(G_FILTER_OUTPUT_STREAM(b.stream.get()), close_base);
    Error error;
    ASSERT_EQ(g_output_stream_write(b.stream, "abc", 3, nullptr, error.out()), 3);
    ASSERT_TRUE(g_output_stream_close(b.stream, nullptr, error.out()));
    EXPECT_EQ(std::string(b.base->data->begin(), b.base->data->end()), "abc");
    // Closing the buffered stream flushes the base once. The second flush comes from the base's
    // own close, so it is missing when the base stays open.
    EXPECT_EQ(b.base->flush_calls, close_base ? 2 : 1) << "flushed, and flushed again by its own close";
    EXPECT_EQ(g_output_stream_is_closed(G_OUTPUT_STREAM(b.base.get())), close_base);
  }

  // A failing base: still closed, and the write-out's error is the one reported.
  BufferedOutput failing;
  // Writes are numbered from 0, so the first one fails. The write of "abc" still succeeds, as it
  // only reaches the buffer; the failure appears at close.
  failing.base->fail_at_write = 0;
  failing.base->fail_close = true;
  Error error;
  ASSERT_EQ(g_output_stream_write(failing.stream, "abc", 3, nullptr, error.out()), 3);
  EXPECT_FALSE(g_output_stream_close(failing.stream, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "scripted write failure");
  // The base was closed even though the write-out had failed, and its own close error did not
  // replace the first one.
  EXPECT_EQ(failing.base->close_calls, 1);
}

TEST(BufferedOutput, AsynchronousWritesFlushesAndCloses) {
  BufferedOutput b(16);
  std::vector<uint8_t> data = counting_bytes(100);
  size_t written = 0;
  while (written < data.size()) {
    AsyncCapture capture;
    g_output_stream_write_async(b.stream, data.data() + written, data.size() - written, 0, nullptr,
                                AsyncCapture::callback, &capture);
    capture.wait();
    Error error;
    gssize n = g_output_stream_write_finish(b.stream, capture.result, error.out());
    // Must be above 0, or the loop would not advance. A 16-byte buffer cannot take 100 bytes at
    // once, so short writes are expected.
    ASSERT_GT(n, 0) << error.message();
    written += n;
  }
  AsyncCapture flush;
  g_output_stream_flush_async(b.stream, 0, nullptr, AsyncCapture::callback, &flush);
  flush.wait();
  EXPECT_TRUE(g_output_stream_flush_finish(b.stream, flush.result, nullptr));
  EXPECT_EQ(*b.base->data, data);

  // Cancelled before its thread runs: nothing is written, and the stream is closed all the same.
  ASSERT_EQ(g_output_stream_write(b.stream, "tail", 4, nullptr, nullptr), 4);
  Ref<GCancellable> cancelled(g_cancellable_new());
  g_cancellable_cancel(cancelled);
  AsyncCapture close;
  g_output_stream_close_async(b.stream, 0, cancelled, AsyncCapture::callback, &close);
  close.wait();
  Error error;
  EXPECT_FALSE(g_output_stream_close_finish(b.stream, close.result, error.out()));
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  EXPECT_TRUE(g_output_stream_is_closed(b.stream));
  // The 100 bytes flushed earlier are all the base has; the 4 buffered bytes of "tail" did not
  // reach it.
  EXPECT_EQ(b.base->data->size(), 100u);
}

}  // namespace
