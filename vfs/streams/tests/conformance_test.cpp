// The closed and pending rules, across every stream class and every operation: errors and their texts,
// the 0-count shortcuts, early errors delivered only through the callback, dispose closing, and close after
// a failed flush.
#include <functional>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Runs tables of operations against tables of stream classes. Factories make a fresh stream for
// each class, a test puts it into the closed or the pending state, and shared drivers apply the
// operations and compare the error code and text. Operations return whether they failed, whatever
// their own return type, so one driver serves them all. Asynchronous ones are split into a start
// and a finish, with the main loop run in between. The later tests handle cases that don't fit the
// tables: splicing from a closed source, two-way streams, dispose and a failing flush. The two
// texts below are the messages expected for the two states.
const char *const CLOSED = "Stream is already closed";
const char *const PENDING = "Stream has outstanding operation";

// The length -1 means the text ends at its terminating zero. The literal outlives any stream, so
// no function to free it is passed.
GInputStream *memory_input() { return g_memory_input_stream_new_from_data("line one\nline two\n", -1, nullptr); }

// The source set is Latin-1, but the test text is plain ASCII, so the bytes pass through unchanged
// and the converter stream reads the same as the others. The caller owns the returned reference.
GConverter *ascii_converter() { return G_CONVERTER(g_charset_converter_new("UTF-8", "ISO-8859-1", nullptr)); }

// Starts with no buffer and grows it through g_realloc as data is written; g_free releases it in
// the end.
GOutputStream *memory_output() { return g_memory_output_stream_new(nullptr, 0, g_realloc, g_free); }

// A stream class under test, input or output: each factory makes a fresh stream (18 readable bytes for input).
template <typename Stream> struct StreamClass {
  const char *name;
  // The caller owns the stream it gets. A new one for each use matters because the tests leave
  // their streams closed.
  std::function<Stream *()> make;
};

// A class that wraps a fresh base stream; the wrapper holds the only reference to its base.
template <typename Stream, typename Wrap> std::function<Stream *()> over(Stream *(*base)(), Wrap wrap) {
  // Captured by value, because the returned function is called after the arguments of this one are
  // gone.
  return [base, wrap]() {
    Stream *b = base();
    Stream *stream = wrap(b);
    // Must come after the wrapping: by then the wrapper has its own reference, while dropping this
    // one earlier would destroy the base.
    g_object_unref(b);
    return stream;
  };
}

// Adapts a constructor that also needs a converter to the one-argument form that the class tables
// use. The stream keeps its own reference to the converter, so the local one is dropped here.
template <typename Stream> Stream *converting(Stream *base, Stream *(*make)(Stream *, GConverter *)) {
  GConverter *conv = ascii_converter();
  Stream *s = make(base, conv);
  g_object_unref(conv);
  return s;
}

// An entry added here goes through both the closed and the pending input tests, with the extra
// operations chosen by its actual type.
std::vector<StreamClass<GInputStream>> input_classes() {
  return {
      {"memory", memory_input},
      {"filter", over(memory_input,
                      [](GInputStream *b) {
                        // The plain filter has no constructor function of its own, so it is
                        // created through its base-stream property.
                        return G_INPUT_STREAM(g_object_new(G_TYPE_FILTER_INPUT_STREAM, "base-stream", b, nullptr));
                      })},
      {"buffered", over(memory_input, [](GInputStream *b) { return g_buffered_input_stream_new(b); })},
      {"data", over(memory_input, [](GInputStream *b) { return G_INPUT_STREAM(g_data_input_stream_new(b)); })},
      {"converter", over(memory_input, [](GInputStream *b) { return converting(b, g_converter_input_stream_new); })},
      {"utf8", over(memory_input, [](GInputStream *b) { return g_utf8_input_stream_new(b); })},
  };
}

// The output counterpart of the table above; both the closed and the pending output tests loop
// over it.
std::vector<StreamClass<GOutputStream>> output_classes() {
  return {
      {"memory", memory_output},
      {"filter", over(memory_output,
                      [](GOutputStream *b) {
                        return G_OUTPUT_STREAM(g_object_new(G_TYPE_FILTER_OUTPUT_STREAM, "base-stream", b, nullptr));
                      })},
      {"buffered", over(memory_output, [](GOutputStream *b) { return g_buffered_output_stream_new(b); })},
      {"data", over(memory_output, [](GOutputStream *b) { return G_OUTPUT_STREAM(g_data_output_stream_new(b)); })},
      {"converter", over(memory_output, [](GOutputStream *b) { return converting(b, g_converter_output_stream_new); })},
  };
}

// An asynchronous call's outcome: it must not have called back before the main loop ran.
struct AsyncCall {
  // The pending call keeps a pointer to this, so the object must stay alive until the callback has
  // run.
  AsyncCapture capture;
  // Call this before anything else runs the main loop. The first check proves that even an
  // immediate error was not delivered from inside the starting call, and the last that the
  // callback came exactly once.
  void expect_later() {
    EXPECT_EQ(capture.calls, 0) << "called back inside the call";
    capture.wait();
    EXPECT_EQ(capture.calls, 1);
  }
};

// The synchronous input operations, each returning whether it failed and leaving its error.
using InputOp = std::function<bool(GInputStream *, GError **)>;

// The stream passed in serves to choose the operations by its type; each operation gets the stream
// it works on when it is called. A data stream is also a buffered one, so it gets both extra
// groups.
std::vector<std::pair<const char *, InputOp>> input_operations(GInputStream *stream) {
  // Being static, the buffer can be used in the lambdas without a capture and is still there after
  // this function returns.
  static char buffer[64];
  std::vector<std::pair<const char *, InputOp>> ops = {
      {"read", [](GInputStream *s, GError **e) { return g_input_stream_read(s, buffer, 4, nullptr, e) == -1; }},
      {"read_all",
       [](GInputStream *s, GError **e) {
         // Starts at 99 so that the check for 0 proves that the call set the count on failure.
         gsize n = 99;
         bool failed = !g_input_stream_read_all(s, buffer, 4, &n, nullptr, e);
         EXPECT_EQ(n, 0u);
         return failed;
       }},
      {"skip", [](GInputStream *s, GError **e) { return g_input_stream_skip(s, 4, nullptr, e) == -1; }},
  };
  if (G_IS_BUFFERED_INPUT_STREAM(stream)) {
    // A count of -1 asks for as much as fills the buffer.
    ops.push_back({"fill", [](GInputStream *s, GError **e) {
                     return g_buffered_input_stream_fill(G_BUFFERED_INPUT_STREAM(s), -1, nullptr, e) == -1;
                   }});
    // The value -1 also stands for the end of the stream, so it is the driver's check of the error
    // that tells a failure from an end.
    ops.push_back({"read_byte", [](GInputStream *s, GError **e) {
                     return g_buffered_input_stream_read_byte(G_BUFFERED_INPUT_STREAM(s), nullptr, e) == -1;
                   }});
  }
  if (G_IS_DATA_INPUT_STREAM(stream)) {
    // A null line can also mean the end of the stream, and again the error check settles which it
    // was. On the expected failure there is nothing to free.
    ops.push_back({"read_line", [](GInputStream *s, GError **e) {
                     return g_data_input_stream_read_line(G_DATA_INPUT_STREAM(s), nullptr, nullptr, e) == nullptr;
                   }});
    ops.push_back({"read_until", [](GInputStream *s, GError **e) {
                     return g_data_input_stream_read_until(G_DATA_INPUT_STREAM(s), ",", nullptr, nullptr, e) == nullptr;
                   }});
    // The returned number can't signal a failure, since 0 is a valid value, so the error itself is
    // tested. This needs a non-null error pointer that is clear before the call.
    ops.push_back({"read_uint32", [](GInputStream *s, GError **e) {
                     g_data_input_stream_read_uint32(G_DATA_INPUT_STREAM(s), nullptr, e);
                     return *e != nullptr;
                   }});
  }
  return ops;
}

// An asynchronous operation: start, then finish into the error; returns whether it failed.
template <typename Stream> struct AsyncOp {
  const char *name;
  // Whatever memory the operation uses has to stay valid after this returns, until the callback
  // has come.
  std::function<void(Stream *, AsyncCapture *)> start;
  std::function<bool(Stream *, GAsyncResult *, GError **)> finish;
};
using AsyncInputOp = AsyncOp<GInputStream>;
using AsyncOutputOp = AsyncOp<GOutputStream>;

// Every synchronous operation fails on the stream with the error.
template <typename Stream, typename Op> void expect_all_fail(const std::vector<std::pair<const char *, Op>> &ops,
                                                             Stream *stream, int code, const char *message) {
  // The failure value and the error are checked separately, so an operation that returns the right
  // value with the wrong code or text is still caught.
  Error error;
  for (const auto &[name, op] : ops) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(op(stream, error.out()));
    expect_io_error(error, code, message);
  }
}

// Every asynchronous operation calls back from the main loop and finishes with the error.
template <typename Stream>
void expect_all_fail_async(const std::vector<AsyncOp<Stream>> &ops, Stream *stream, int code, const char *message) {
  Error error;
  for (const auto &op : ops) {
    SCOPED_TRACE(op.name);
    // A new one for each operation, so that the count of callbacks starts at 0 again.
    AsyncCall call;
    op.start(stream, &call.capture);
    call.expect_later();
    // Finishing must wait until the callback has run, because that is what delivers the result
    // object.
    EXPECT_TRUE(op.finish(stream, call.capture.result, error.out()));
    expect_io_error(error, code, message);
  }
}

std::vector<AsyncInputOp> async_input_operations(GInputStream *stream) {
  // An asynchronous read may fill its buffer after the starting lambda has returned, so a local
  // array there would be gone too early.
  static char buffer[64];
  std::vector<AsyncInputOp> ops = {
      {"read_async",
       [](GInputStream *s, AsyncCapture *c) {
         g_input_stream_read_async(s, buffer, 4, 0, nullptr, AsyncCapture::callback, c);
       },
       [](GInputStream *s, GAsyncResult *r, GError **e) { return g_input_stream_read_finish(s, r, e) == -1; }},
      {"skip_async",
       [](GInputStream *s, AsyncCapture *c) { g_input_stream_skip_async(s, 4, 0, nullptr, AsyncCapture::callback, c); },
       [](GInputStream *s, GAsyncResult *r, GError **e) { return g_input_stream_skip_finish(s, r, e) == -1; }},
  };
  if (G_IS_BUFFERED_INPUT_STREAM(stream))
    ops.push_back({"fill_async",
                   [](GInputStream *s, AsyncCapture *c) {
                     g_buffered_input_stream_fill_async(G_BUFFERED_INPUT_STREAM(s), -1, 0, nullptr,
                                                        AsyncCapture::callback, c);
                   },
                   [](GInputStream *s, GAsyncResult *r, GError **e) {
                     return g_buffered_input_stream_fill_finish(G_BUFFERED_INPUT_STREAM(s), r, e) == -1;
                   }});
  if (G_IS_DATA_INPUT_STREAM(stream))
    ops.push_back({"read_line_async",
                   [](GInputStream *s, AsyncCapture *c) {
                     g_data_input_stream_read_line_async(G_DATA_INPUT_STREAM(s), 0, nullptr, AsyncCapture::callback, c);
                   },
                   [](GInputStream *s, GAsyncResult *r, GError **e) {
                     // Freeing is harmless for a null line. Success is judged by the error,
                     // because a null line without one means the end of the stream.
                     char *line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(s), r, nullptr, e);
                     g_free(line);
                     return *e != nullptr;
                   }});
  return ops;
}

TEST(Conformance, ClosedInputStreams) {
  for (const auto &cls : input_classes()) {
    SCOPED_TRACE(cls.name);
    Ref<GInputStream> stream(cls.make());
    Error error;
    ASSERT_TRUE(g_input_stream_close(stream, nullptr, error.out()));
    EXPECT_TRUE(g_input_stream_is_closed(stream));
    EXPECT_TRUE(g_input_stream_close(stream, nullptr, error.out())) << "a second close succeeds at once";

    char buffer[4];
    // A count of 0 is answered before the closed state is looked at: the result is 0 with no
    // error, where a count of 4 gives the closed error.
    EXPECT_EQ(g_input_stream_read(stream, buffer, 0, nullptr, error.out()), 0) << "0-count shortcut";
    EXPECT_EQ(g_input_stream_skip(stream, 0, nullptr, error.out()), 0);
    EXPECT_EQ(error.error, nullptr);

    expect_all_fail(input_operations(stream), stream.get(), G_IO_ERROR_CLOSED, CLOSED);
    expect_all_fail_async(async_input_operations(stream), stream.get(), G_IO_ERROR_CLOSED, CLOSED);

    // The shortcut holds for the asynchronous form too, yet its result of 0 still arrives through
    // the main loop.
    AsyncCall zero_read;
    g_input_stream_read_async(stream, buffer, 0, 0, nullptr, AsyncCapture::callback, &zero_read.capture);
    zero_read.expect_later();
    EXPECT_EQ(g_input_stream_read_finish(stream, zero_read.capture.result, error.out()), 0);
    // Closing again is a success here as well, unlike the other asynchronous operations on a
    // closed stream.
    AsyncCall close_again;
    g_input_stream_close_async(stream, 0, nullptr, AsyncCapture::callback, &close_again.capture);
    close_again.expect_later();
    EXPECT_TRUE(g_input_stream_close_finish(stream, close_again.capture.result, error.out()));
    EXPECT_EQ(error.error, nullptr);
  }
}

TEST(Conformance, PendingInputStreams) {
  for (const auto &cls : input_classes()) {
    SCOPED_TRACE(cls.name);
    Ref<GInputStream> stream(cls.make());
    char buffer[4];
    AsyncCall outstanding;
    // The main loop has not run yet, so this read stays outstanding and everything up to the first
    // wait below meets a pending stream. The buffer and the capture must live until then.
    g_input_stream_read_async(stream, buffer, sizeof buffer, 0, nullptr, AsyncCapture::callback, &outstanding.capture);
    EXPECT_TRUE(g_input_stream_has_pending(stream));

    Error error;
    expect_all_fail(input_operations(stream), stream.get(), G_IO_ERROR_PENDING, PENDING);
    // The refused close must leave the stream open, or the outstanding read and the reads after it
    // could not succeed.
    EXPECT_FALSE(g_input_stream_close(stream, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_PENDING, PENDING);
    EXPECT_FALSE(g_input_stream_is_closed(stream));
    EXPECT_EQ(g_input_stream_read(stream, buffer, 0, nullptr, error.out()), 0) << "0-count shortcut";

    AsyncCall second;
    g_input_stream_close_async(stream, 0, nullptr, AsyncCapture::callback, &second.capture);
    outstanding.expect_later();
    // Waiting for the read may already have delivered this callback, so the check for no calls so
    // far, which expect_later begins with, would not fit here.
    second.capture.wait();
    EXPECT_FALSE(g_input_stream_close_finish(stream, second.capture.result, error.out()));
    expect_io_error(error, G_IO_ERROR_PENDING, PENDING);

    // The refused operations did not disturb the outstanding read, which delivers the first four
    // bytes.
    EXPECT_EQ(g_input_stream_read_finish(stream, outstanding.capture.result, error.out()), 4);
    EXPECT_EQ(std::string(buffer, 4), "line");
    EXPECT_FALSE(g_input_stream_has_pending(stream));
    // The text goes on at its fifth byte, which shows that none of the refused reads and skips
    // used up any input.
    EXPECT_EQ(g_input_stream_read(stream, buffer, 4, nullptr, error.out()), 4) << "reads work again";
    EXPECT_EQ(std::string(buffer, 4), " one");
  }
}

using OutputOp = std::function<bool(GOutputStream *, GError **)>;

// As for input, the stream only decides which operations apply, and each one reports whether it
// failed.
std::vector<std::pair<const char *, OutputOp>> output_operations(GOutputStream *stream) {
  std::vector<std::pair<const char *, OutputOp>> ops = {
      {"write", [](GOutputStream *s, GError **e) { return g_output_stream_write(s, "abcd", 4, nullptr, e) == -1; }},
      {"write_all",
       [](GOutputStream *s, GError **e) {
         // Starts at a wrong value, so that a count of 0 must have been written by the failing
         // call.
         gsize n = 99;
         bool failed = !g_output_stream_write_all(s, "abcd", 4, &n, nullptr, e);
         EXPECT_EQ(n, 0u);
         return failed;
       }},
      {"flush", [](GOutputStream *s, GError **e) { return !g_output_stream_flush(s, nullptr, e); }},
      {"splice",
       [](GOutputStream *s, GError **e) {
         // A fresh open source for each call, so the error can come only from the state of the
         // target.
         Ref<GInputStream> source(memory_input());
         return g_output_stream_splice(s, source, G_OUTPUT_STREAM_SPLICE_NONE, nullptr, e) == -1;
       }},
  };
  if (G_IS_DATA_OUTPUT_STREAM(stream))
    ops.push_back({"put_uint32", [](GOutputStream *s, GError **e) {
                     return !g_data_output_stream_put_uint32(G_DATA_OUTPUT_STREAM(s), 7, nullptr, e);
                   }});
  return ops;
}

// Takes no stream, because these three operations exist for all output classes. The list is used
// on closed streams alone, so each call started from it is expected to fail.
std::vector<AsyncOutputOp> async_output_operations() {
  return {
      {"write_async",
       [](GOutputStream *s, AsyncCapture *c) {
         g_output_stream_write_async(s, "abcd", 4, 0, nullptr, AsyncCapture::callback, c);
       },
       [](GOutputStream *s, GAsyncResult *r, GError **e) { return g_output_stream_write_finish(s, r, e) == -1; }},
      {"flush_async",
       [](GOutputStream *s, AsyncCapture *c) { g_output_stream_flush_async(s, 0, nullptr, AsyncCapture::callback, c); },
       [](GOutputStream *s, GAsyncResult *r, GError **e) { return !g_output_stream_flush_finish(s, r, e); }},
      {"splice_async",
       [](GOutputStream *s, AsyncCapture *c) {
         Ref<GInputStream> source(memory_input());
         g_output_stream_splice_async(s, source, G_OUTPUT_STREAM_SPLICE_NONE, 0, nullptr, AsyncCapture::callback, c);
       },
       [](GOutputStream *s, GAsyncResult *r, GError **e) { return g_output_stream_splice_finish(s, r, e) == -1; }},
  };
}

TEST(Conformance, ClosedOutputStreams) {
  for (const auto &cls : output_classes()) {
    SCOPED_TRACE(cls.name);
    Ref<GOutputStream> stream(cls.make());
    Error error;
    ASSERT_TRUE(g_output_stream_close(stream, nullptr, error.out()));
    EXPECT_TRUE(g_output_stream_is_closed(stream));
    // Closing describes the time while a close is under way and must be false again once it is
    // done.
    EXPECT_FALSE(g_output_stream_is_closing(stream));
    EXPECT_TRUE(g_output_stream_close(stream, nullptr, error.out()));
    // As with reads, writing 0 bytes succeeds even on a closed stream.
    EXPECT_EQ(g_output_stream_write(stream, "x", 0, nullptr, error.out()), 0) << "0-count shortcut";
    EXPECT_EQ(error.error, nullptr);

    expect_all_fail(output_operations(stream), stream.get(), G_IO_ERROR_CLOSED, CLOSED);
    expect_all_fail_async(async_output_operations(), stream.get(), G_IO_ERROR_CLOSED, CLOSED);
    AsyncCall close_again;
    g_output_stream_close_async(stream, 0, nullptr, AsyncCapture::callback, &close_again.capture);
    close_again.expect_later();
    EXPECT_TRUE(g_output_stream_close_finish(stream, close_again.capture.result, error.out()));
  }
}

TEST(Conformance, PendingOutputStreams) {
  for (const auto &cls : output_classes()) {
    SCOPED_TRACE(cls.name);
    Ref<GOutputStream> stream(cls.make());
    AsyncCall outstanding;
    // The outstanding write keeps the stream pending until the main loop runs. The literal stays
    // valid for as long as the write needs it.
    g_output_stream_write_async(stream, "abcd", 4, 0, nullptr, AsyncCapture::callback, &outstanding.capture);
    EXPECT_TRUE(g_output_stream_has_pending(stream));
    Error error;
    expect_all_fail(output_operations(stream), stream.get(), G_IO_ERROR_PENDING, PENDING);
    EXPECT_FALSE(g_output_stream_close(stream, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_PENDING, PENDING);
    outstanding.expect_later();
    EXPECT_EQ(g_output_stream_write_finish(stream, outstanding.capture.result, error.out()), 4);
    // The same call failed a few lines up; it succeeds now because the finished write no longer
    // holds the stream.
    EXPECT_TRUE(g_output_stream_close(stream, nullptr, error.out()));
  }
}

TEST(Conformance, SpliceFromAClosedSource) {
  Ref<GOutputStream> target(memory_output());
  Ref<GInputStream> source(memory_input());
  // The target stays open, so the error must be about the source, and it has a text of its own
  // that differs from the common closed message.
  g_input_stream_close(source, nullptr, nullptr);
  Error error;
  EXPECT_EQ(g_output_stream_splice(target, source, G_OUTPUT_STREAM_SPLICE_NONE, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_CLOSED, "Source stream is already closed");
  AsyncCall call;
  g_output_stream_splice_async(target, source, G_OUTPUT_STREAM_SPLICE_NONE, 0, nullptr, AsyncCapture::callback,
                               &call.capture);
  call.expect_later();
  EXPECT_EQ(g_output_stream_splice_finish(target, call.capture.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_CLOSED, "Source stream is already closed");
}

TEST(Conformance, ReadWriteStreams) {
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("abc")));
  Ref<ScriptedOutput> out(scripted_output_new());
  Ref<PairStream> pair(pair_stream_new(G_INPUT_STREAM(in.get()), G_OUTPUT_STREAM(out.get())));
  GIOStream *io = G_IO_STREAM(pair.get());
  Error error;
  // Marks the stream busy by hand, with no real operation running, so the mark stays until it is
  // cleared below.
  ASSERT_TRUE(g_io_stream_set_pending(io, error.out()));
  EXPECT_FALSE(g_io_stream_close(io, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_PENDING, PENDING);
  AsyncCall pending_close;
  g_io_stream_close_async(io, 0, nullptr, AsyncCapture::callback, &pending_close.capture);
  pending_close.expect_later();
  EXPECT_FALSE(g_io_stream_close_finish(io, pending_close.capture.result, error.out()));
  expect_io_error(error, G_IO_ERROR_PENDING, PENDING);
  // Without this the next close would be refused like the two before it.
  g_io_stream_clear_pending(io);

  AsyncCall close;
  g_io_stream_close_async(io, 0, nullptr, AsyncCapture::callback, &close.capture);
  close.expect_later();
  EXPECT_TRUE(g_io_stream_close_finish(io, close.capture.result, error.out()));
  EXPECT_TRUE(g_io_stream_is_closed(io));
  // Closing the pair also closes both halves.
  EXPECT_TRUE(g_input_stream_is_closed(G_INPUT_STREAM(in.get())));
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(out.get())));
  // A closed stream can't be marked busy, and the error is the closed one, not the pending one.
  EXPECT_FALSE(g_io_stream_set_pending(io, error.out()));
  expect_io_error(error, G_IO_ERROR_CLOSED, CLOSED);
  AsyncCall again;
  g_io_stream_close_async(io, 0, nullptr, AsyncCapture::callback, &again.capture);
  again.expect_later();
  EXPECT_TRUE(g_io_stream_close_finish(io, again.capture.result, error.out()));
  // Of the four closes tried, two were refused and one found the stream already closed, so the
  // output half was closed just once.
  EXPECT_EQ(out->close_calls, 1);
}

// Dropping the last reference to an open stream closes it, and a filter then closes its base.
TEST(Conformance, DisposeCloses) {
  // The test keeps its own references to the bases outside the inner block, so their state can be
  // read after the filters are gone.
  Ref<ScriptedInput> base_in(scripted_input_new(bytes_of("abc")));
  Ref<ScriptedOutput> base_out(scripted_output_new());
  {
    Ref<GInputStream> filter(g_buffered_input_stream_new(G_INPUT_STREAM(base_in.get())));
    Ref<GOutputStream> ofilter(g_buffered_output_stream_new(G_OUTPUT_STREAM(base_out.get())));
    // Four bytes fit into the filter's buffer and are not flushed here, so they reach the base
    // only through the close that dispose performs.
    g_output_stream_write(ofilter, "held", 4, nullptr, nullptr);
  }
  EXPECT_TRUE(g_input_stream_is_closed(G_INPUT_STREAM(base_in.get())));
  // Exactly one close, so disposing of the filter does not close its base twice.
  EXPECT_EQ(base_in->close_calls, 1);
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(base_out.get())));
  EXPECT_EQ(std::string(base_out->data->begin(), base_out->data->end()), "held");

  Ref<ScriptedInput> kept(scripted_input_new(bytes_of("abc")));
  {
    // With close-base-stream off, the filter still closes itself on dispose but leaves the base
    // open for its other owner.
    Ref<GInputStream> filter(G_INPUT_STREAM(
        g_object_new(G_TYPE_FILTER_INPUT_STREAM, "base-stream", kept.get(), "close-base-stream", FALSE, nullptr)));
  }
  EXPECT_FALSE(g_input_stream_is_closed(G_INPUT_STREAM(kept.get())));
}

// A failed flush still closes, reports the flush's error, and the stream stays closed.
TEST(Conformance, CloseAfterAFailedFlush) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "sync");
    Ref<ScriptedOutput> base(scripted_output_new());
    // Makes the flush that is part of closing fail, while the base's own close still works.
    base->fail_flush = true;
    Ref<GOutputStream> filter(
        G_OUTPUT_STREAM(g_object_new(G_TYPE_FILTER_OUTPUT_STREAM, "base-stream", base.get(), nullptr)));
    Error error;
    if (async) {
      AsyncCall call;
      g_output_stream_close_async(filter, 0, nullptr, AsyncCapture::callback, &call.capture);
      // Checked before the main loop runs, while the close is still under way; after the finish
      // the flag must be false again.
      EXPECT_TRUE(g_output_stream_is_closing(filter));
      call.expect_later();
      EXPECT_FALSE(g_output_stream_close_finish(filter, call.capture.result, error.out()));
    } else {
      EXPECT_FALSE(g_output_stream_close(filter, nullptr, error.out()));
    }
    expect_io_error(error, G_IO_ERROR_FAILED, "scripted flush failure");
    EXPECT_TRUE(g_output_stream_is_closed(filter));
    EXPECT_FALSE(g_output_stream_is_closing(filter));
    EXPECT_EQ(base->close_calls, 1) << "the base is closed all the same";
    // The flush error is reported once. The stream counts as closed by now, so a second close
    // succeeds at once.
    EXPECT_TRUE(g_output_stream_close(filter, nullptr, error.out()));
  }
}

}  // namespace
