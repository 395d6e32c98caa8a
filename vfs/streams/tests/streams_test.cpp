// The stream bases: reading, skipping, writing, splicing and closing through the input, output and
// read-write bases, their argument errors, and the default asynchronous forms.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// The bytes run 3, 10, 17 and so on modulo 256, repeating after 256 bytes. A byte depends on its
// index alone, so a shorter vector equals the start of a longer one, which lets tests compare a
// partial read with counting_bytes of its length.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

TEST(InputStream, ReadAllStopsAtTheEnd) {
  // The 2 caps what one read delivers, so "hello" arrives as 2, 2 and 1 bytes, and a read of 0
  // then ends the loop.
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("hello"), 2));
  char buffer[10];
  gsize n = 0;
  Error error;
  // Reaching the end early counts as success. A caller learns of the shortfall from n, here 5 of
  // the 10 asked for.
  EXPECT_TRUE(g_input_stream_read_all(G_INPUT_STREAM(in.get()), buffer, 10, &n, nullptr, error.out()));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  Ref<ScriptedInput> failing(scripted_input_new(bytes_of("hello"), 2));
  // Reads are numbered from 0: read 0 delivers "he" and read 1 fails.
  failing->fail_at_read = 1;
  EXPECT_FALSE(g_input_stream_read_all(G_INPUT_STREAM(failing.get()), buffer, 10, &n, nullptr, error.out()));
  EXPECT_EQ(n, 2u) << "what was read before the failure";
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
}

TEST(InputStream, SkipReadsPiecesWhenItCannotSeek) {
  Ref<ScriptedInput> in(scripted_input_new(counting_bytes(30000)));
  Error error;
  EXPECT_EQ(g_input_stream_skip(G_INPUT_STREAM(in.get()), 20000, nullptr, error.out()), 20000);
  // Without seeking the base reads into a scratch buffer in pieces of at most 8192. 20000 is 8192
  // + 8192 + 3616, so the last request asks just for what is left.
  EXPECT_EQ(*in->requested, (std::vector<size_t>{8192, 8192, 3616}));

  // Cancelled after the first piece: the bytes already skipped, and no error.
  Ref<ScriptedInput> cancelled(scripted_input_new(counting_bytes(30000)));
  cancelled->fail_at_read = 1;
  cancelled->fail_code = G_IO_ERROR_CANCELLED;
  EXPECT_EQ(g_input_stream_skip(G_INPUT_STREAM(cancelled.get()), 20000, nullptr, error.out()), 8192);
  EXPECT_EQ(error.error, nullptr);

  // Another failure after some bytes is reported.
  Ref<ScriptedInput> failing(scripted_input_new(counting_bytes(30000)));
  failing->fail_at_read = 1;
  // The first 8192 bytes are gone from the stream, yet the result is -1. After such an error the
  // caller cannot tell from the result how far the stream has moved.
  EXPECT_EQ(g_input_stream_skip(G_INPUT_STREAM(failing.get()), 20000, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted read failure");
}

TEST(InputStream, SeekableStreamsSkipBySeeking) {
  Ref<GInputStream> in(g_memory_input_stream_new_from_data("0123456789", 10, nullptr));
  Error error;
  EXPECT_EQ(g_input_stream_skip(in, 4, nullptr, error.out()), 4);
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(in.get())), 4);
  // Past the end the seek fails and reading takes over.
  EXPECT_EQ(g_input_stream_skip(in, 100, nullptr, error.out()), 6);
  // The failed seek must leave no error behind, since the skip as a whole succeeded with the 6
  // bytes from position 4 to the end.
  EXPECT_EQ(error.error, nullptr);
}

TEST(InputStream, TheCallersCancellableIsCurrentDuringTheOperation) {
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("abc")));
  Ref<GCancellable> cancellable(g_cancellable_new());
  char buffer[3];
  g_input_stream_read(G_INPUT_STREAM(in.get()), buffer, 3, cancellable, nullptr);
  // The base makes the caller's cancellable current before it calls the class and takes it off
  // again afterwards. Without the second step later code on this thread would still see it as
  // current.
  EXPECT_EQ(in->current_at_read, cancellable.get());
  EXPECT_EQ(g_cancellable_get_current(), nullptr);
}

TEST(InputStream, ArgumentErrors) {
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("abc")));
  GInputStream *stream = G_INPUT_STREAM(in.get());
  char buffer[4];
  Error error;
  // The operations return a signed gssize, so G_MAXSSIZE is the largest count a result can
  // express. This is the first value above it.
  gsize too_large = static_cast<gsize>(G_MAXSSIZE) + 1;
  // The count has to be refused before the class reads, as the buffer holds just 4 bytes.
  EXPECT_EQ(g_input_stream_read(stream, buffer, too_large, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_input_stream_read");
  EXPECT_EQ(g_input_stream_skip(stream, too_large, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_input_stream_skip");

  AsyncCapture read_capture;
  g_input_stream_read_async(stream, buffer, too_large, 0, nullptr, AsyncCapture::callback, &read_capture);
  // Even an argument error reaches the caller through the callback and the finish function, not
  // from within the starting call.
  EXPECT_EQ(read_capture.calls, 0);
  read_capture.wait();
  EXPECT_EQ(g_input_stream_read_finish(stream, read_capture.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_input_stream_read_async");
  AsyncCapture skip_capture;
  // Starting another operation on the same stream also relies on the failed read having cleared
  // its pending mark.
  g_input_stream_skip_async(stream, too_large, 0, nullptr, AsyncCapture::callback, &skip_capture);
  skip_capture.wait();
  EXPECT_EQ(g_input_stream_skip_finish(stream, skip_capture.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_input_stream_skip_async");

  LogCapture log;
  // A null buffer with a nonzero count breaks the precondition: the call logs an assertion and
  // returns 0 without setting an error. The 0 does not mean the end of the stream here, and the
  // stream must not be left pending.
  EXPECT_EQ(g_input_stream_read(stream, nullptr, 1, nullptr, error.out()), 0);
  EXPECT_TRUE(log.contains("g_input_stream_read: assertion 'buffer != NULL' failed"));
  EXPECT_FALSE(g_input_stream_has_pending(stream));
}

// A class without its own read: the bases refuse to read and to splice from it.
struct NoOps {
  // The parent instance has to be the first member, because GObject casts between a type and its
  // parent by using the same address.
  GInputStream parent_instance;
};
struct NoOpsClass {
  GInputStreamClass parent_class;
};
// The macro defines no_ops_get_type and declares the two init functions, so their names must keep
// the no_ops prefix.
G_DEFINE_TYPE(NoOps, no_ops, G_TYPE_INPUT_STREAM)
void no_ops_class_init(NoOpsClass *) {}
void no_ops_init(NoOps *) {}

// The class supplies no write, and its class init clears the inherited flush_async. That leaves
// the output base without an asynchronous flush to call and makes it complete the request itself.
struct NoWrite {
  GOutputStream parent_instance;
};
struct NoWriteClass {
  GOutputStreamClass parent_class;
};
G_DEFINE_TYPE(NoWrite, no_write, G_TYPE_OUTPUT_STREAM)
void no_write_class_init(NoWriteClass *klass) { G_OUTPUT_STREAM_CLASS(klass)->flush_async = nullptr; }
void no_write_init(NoWrite *) {}

TEST(StreamBases, MissingOperations) {
  Ref<GInputStream> in(G_INPUT_STREAM(g_object_new(no_ops_get_type(), nullptr)));
  char buffer[4];
  Error error;
  EXPECT_EQ(g_input_stream_read(in, buffer, 4, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Input stream doesn't implement read");
  EXPECT_TRUE(g_input_stream_close(in, nullptr, error.out())) << "closing without a close operation succeeds";

  Ref<GOutputStream> out(G_OUTPUT_STREAM(g_object_new(no_write_get_type(), nullptr)));
  EXPECT_EQ(g_output_stream_write(out, "ab", 2, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Output stream doesn't implement write");
  Ref<GInputStream> source(g_memory_input_stream_new_from_data("abc", 3, nullptr));
  // The target is found unable to write, but the close flag for the source is still honoured, so
  // the caller need not close it on this error path.
  EXPECT_EQ(g_output_stream_splice(out, source, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Output stream doesn't implement write");
  EXPECT_TRUE(g_input_stream_is_closed(source)) << "the source is closed even so";
  // A class without a flush is treated as having nothing to flush, so the call succeeds.
  EXPECT_TRUE(g_output_stream_flush(out, nullptr, error.out()));

  // No asynchronous flush: the base completes in idle and the finish succeeds.
  AsyncCapture capture;
  g_output_stream_flush_async(out, 0, nullptr, AsyncCapture::callback, &capture);
  EXPECT_EQ(capture.calls, 0);
  capture.wait();
  EXPECT_TRUE(g_output_stream_flush_finish(out, capture.result, error.out()));
  // The base must clear the pending mark on this path too, or the stream would refuse later
  // operations.
  EXPECT_FALSE(g_output_stream_has_pending(out));
}

// An input class whose asynchronous read runs at once and completes in idle, keeping the base's skip.
struct IdleReader {
  ScriptedInput parent_instance;
};
struct IdleReaderClass {
  GInputStreamClass parent_class;
};
// Deriving from the scripted input brings its data, its counters and its read function; the class
// init below replaces just the asynchronous read pair.
G_DEFINE_TYPE(IdleReader, idle_reader, scripted_input_get_type())

void idle_reader_read_async(GInputStream *stream, void *buffer, gsize count, int, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data, nullptr);
  GError *error = nullptr;
  // The class function is called directly because the stream is already marked pending for the
  // asynchronous operation. g_input_stream_read would refuse a stream in that state.
  gssize n = G_INPUT_STREAM_GET_CLASS(stream)->read_fn(stream, buffer, count, cancellable, &error);
  g_simple_async_result_set_op_res_gssize(simple, n);
  if (error != nullptr) {
    // The result takes its own copy of the error, so the local one is freed here.
    g_simple_async_result_set_from_error(simple, error);
    g_error_free(error);
  }
  g_simple_async_result_complete_in_idle(simple);
  // The scheduled idle completion holds its own reference, so the creator's can be dropped before
  // the callback has run.
  g_object_unref(simple);
}

// A failure was already recorded in the result by idle_reader_read_async, so this returns the
// stored count and leaves the GError argument alone.
gssize idle_reader_read_finish(GInputStream *, GAsyncResult *result, GError **) {
  return g_simple_async_result_get_op_res_gssize(G_SIMPLE_ASYNC_RESULT(result));
}

void idle_reader_class_init(IdleReaderClass *klass) {
  G_INPUT_STREAM_CLASS(klass)->read_async = idle_reader_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_finish = idle_reader_read_finish;
}
void idle_reader_init(IdleReader *) {}

TEST(InputStream, AsynchronousSkipByChainedReads) {
  // The object is made through its type rather than by scripted_input_new, so its data is filled
  // in directly. The Ref below takes over the reference, and reader stays a plain pointer to the
  // same object.
  auto *reader = static_cast<ScriptedInput *>(g_object_new(idle_reader_get_type(), nullptr));
  *reader->data = counting_bytes(30000);
  Ref<GInputStream> in(G_INPUT_STREAM(reader));
  AsyncCapture capture;
  g_input_stream_skip_async(in, 20000, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Error error;
  EXPECT_EQ(g_input_stream_skip_finish(in, capture.result, error.out()), 20000);
  // The chained reads cut the request into the same pieces as the synchronous skip, each started
  // once the one before has finished.
  EXPECT_EQ(*reader->requested, (std::vector<size_t>{8192, 8192, 3616}));

  // Cancelled after the first piece: the partial count, no error.
  reader->fail_at_read = reader->reads + 1;
  // Reads are counted over the stream's life. Three are done, so reads + 1 is 4: read 3 still
  // takes 8192 of the remaining 10000 bytes, and read 4 fails as cancelled.
  reader->fail_code = G_IO_ERROR_CANCELLED;
  capture.reset();
  g_input_stream_skip_async(in, 20000, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(g_input_stream_skip_finish(in, capture.result, error.out()), 8192);
  EXPECT_EQ(error.error, nullptr);
}

TEST(InputStream, DefaultAsynchronousFormsRunInAThread) {
  Ref<ScriptedInput> in(scripted_input_new(counting_bytes(20000)));
  GInputStream *stream = G_INPUT_STREAM(in.get());
  // The buffer is filled by another thread, so it has to stay alive and untouched until the wait
  // returns.
  std::vector<uint8_t> buffer(100);
  AsyncCapture capture;
  g_input_stream_read_async(stream, buffer.data(), 100, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Error error;
  EXPECT_EQ(g_input_stream_read_finish(stream, capture.result, error.out()), 100);
  EXPECT_EQ(buffer, counting_bytes(100));

  capture.reset();
  g_input_stream_skip_async(stream, 10000, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  // The read took 100 of the 20000 bytes, which leaves enough for the skip to reach its full
  // count.
  EXPECT_EQ(g_input_stream_skip_finish(stream, capture.result, error.out()), 10000);

  capture.reset();
  // A scripted failure makes the outcome telling: G_IO_ERROR_FAILED can come just from the class's
  // close, whereas a close given up for the cancellation would report G_IO_ERROR_CANCELLED.
  in->fail_close = true;
  Ref<GCancellable> cancelled(g_cancellable_new());
  g_cancellable_cancel(cancelled);
  g_input_stream_close_async(stream, 0, cancelled, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_FALSE(g_input_stream_close_finish(stream, capture.result, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted close failure");
  EXPECT_EQ(in->close_calls, 1) << "a close runs even when cancelled";
  EXPECT_TRUE(g_input_stream_is_closed(stream));
}

TEST(InputStream, AFailedCloseStillCloses) {
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("abc")));
  in->fail_close = true;
  Error error;
  EXPECT_FALSE(g_input_stream_close(G_INPUT_STREAM(in.get()), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted close failure");
  EXPECT_TRUE(g_input_stream_is_closed(G_INPUT_STREAM(in.get())));
  // The stream counts as closed after the failed attempt, so this call succeeds without reaching
  // the class. The error is reported once, and a retry cannot bring it back.
  EXPECT_TRUE(g_input_stream_close(G_INPUT_STREAM(in.get()), nullptr, error.out()));
  EXPECT_EQ(in->close_calls, 1);
}

TEST(OutputStream, WriteAllStoresWhatWasWritten) {
  // One write takes at most 3 bytes. Writes 0 and 1 store "abcdef" and write 2 fails, which is why
  // written is 6 although the call returns FALSE.
  Ref<ScriptedOutput> out(scripted_output_new(3));
  out->fail_at_write = 2;
  gsize written = 0;
  Error error;
  EXPECT_FALSE(g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), "abcdefghij", 10, &written, nullptr, error.out()));
  EXPECT_EQ(written, 6u);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "scripted write failure");

  Ref<ScriptedOutput> zeros(scripted_output_new());
  // The first write reports 0 bytes without an error. The loop logs a warning and tries again, so
  // the three bytes still arrive and the call succeeds.
  zeros->zero_writes = 1;
  LogCapture log;
  EXPECT_TRUE(g_output_stream_write_all(G_OUTPUT_STREAM(zeros.get()), "abc", 3, &written, nullptr, error.out()));
  EXPECT_TRUE(log.contains("Write returned zero without error"));
  EXPECT_EQ(written, 3u);
}

TEST(OutputStream, SpliceCopiesInPieces) {
  Ref<ScriptedInput> source(scripted_input_new(counting_bytes(20000)));
  Ref<ScriptedOutput> target(scripted_output_new());
  Error error;
  EXPECT_EQ(g_output_stream_splice(G_OUTPUT_STREAM(target.get()), G_INPUT_STREAM(source.get()),
                                   G_OUTPUT_STREAM_SPLICE_NONE, nullptr, error.out()),
            20000);
  // A splice does not know the source's length, so it asks for full pieces until a read gives 0,
  // unlike a skip, which shortens its last request.
  EXPECT_EQ(*source->requested, (std::vector<size_t>{8192, 8192, 8192, 8192}));
  EXPECT_EQ(*target->data, counting_bytes(20000));
  EXPECT_EQ(source->reads, 4) << "8,192, 8,192, 3,616 and then 0 bytes";

  // Both close flags close both streams even when a write fails.
  Ref<ScriptedInput> source2(scripted_input_new(counting_bytes(20000)));
  Ref<ScriptedOutput> target2(scripted_output_new());
  // Write 1 carries the second piece, so 8192 bytes have reached the target when the splice fails.
  // The result is still -1, not the partial count.
  target2->fail_at_write = 1;
  auto both = static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                    G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET);
  EXPECT_EQ(
      g_output_stream_splice(G_OUTPUT_STREAM(target2.get()), G_INPUT_STREAM(source2.get()), both, nullptr, error.out()),
      -1);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "scripted write failure");
  EXPECT_TRUE(g_input_stream_is_closed(G_INPUT_STREAM(source2.get())));
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(target2.get())));
  EXPECT_EQ(target2->close_calls, 1);
  EXPECT_EQ(target2->flush_calls, 0) << "closing the target does not flush first";
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(target2.get()), nullptr, error.out()));
  EXPECT_EQ(target2->close_calls, 1) << "a later close does not call the class again";
}

TEST(OutputStream, AsynchronousSpliceClosesTheTarget) {
  Ref<ScriptedInput> source(scripted_input_new(counting_bytes(20000)));
  Ref<ScriptedOutput> target(scripted_output_new());
  AsyncCapture capture;
  g_output_stream_splice_async(G_OUTPUT_STREAM(target.get()), G_INPUT_STREAM(source.get()),
                               G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Error error;
  EXPECT_EQ(g_output_stream_splice_finish(G_OUTPUT_STREAM(target.get()), capture.result, error.out()), 20000);
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(target.get())));
  EXPECT_EQ(*target->data, counting_bytes(20000));
  // The close flags are independent: the source was not named, so it stays open for its owner to
  // close.
  EXPECT_FALSE(g_input_stream_is_closed(G_INPUT_STREAM(source.get())));
}

TEST(OutputStream, CloseFlushesThenCloses) {
  Ref<ScriptedOutput> out(scripted_output_new());
  Error error;
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()));
  // The base flushes once before it calls the class's close, so a class need not flush in its own
  // close function.
  EXPECT_EQ(out->flush_calls, 1);
  EXPECT_EQ(out->close_calls, 1);

  Ref<ScriptedOutput> failing(scripted_output_new());
  failing->fail_close = true;
  EXPECT_FALSE(g_output_stream_close(G_OUTPUT_STREAM(failing.get()), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted close failure");
  // As with input streams, a failed close leaves the stream closed.
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(failing.get())));

  // The asynchronous close flushes too.
  Ref<ScriptedOutput> async_out(scripted_output_new());
  AsyncCapture capture;
  g_output_stream_close_async(G_OUTPUT_STREAM(async_out.get()), 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_TRUE(g_output_stream_close_finish(G_OUTPUT_STREAM(async_out.get()), capture.result, error.out()));
  EXPECT_EQ(async_out->flush_calls, 1);
  EXPECT_EQ(async_out->close_calls, 1);
}

TEST(OutputStream, ArgumentErrors) {
  Ref<ScriptedOutput> out(scripted_output_new());
  GOutputStream *stream = G_OUTPUT_STREAM(out.get());
  gsize too_large = static_cast<gsize>(G_MAXSSIZE) + 1;
  Error error;
  // The text holds far fewer bytes than the count claims, so the check has to come before the
  // class touches the buffer.
  EXPECT_EQ(g_output_stream_write(stream, "x", too_large, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_output_stream_write");
  AsyncCapture capture;
  g_output_stream_write_async(stream, "x", too_large, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(g_output_stream_write_finish(stream, capture.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Too large count value passed to g_output_stream_write_async");
  capture.reset();
  // A count of 0 completes with 0 without calling the class. The writes counter below covers the
  // three calls of this test: none of them reached the scripted write.
  g_output_stream_write_async(stream, "x", 0, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(g_output_stream_write_finish(stream, capture.result, error.out()), 0);
  EXPECT_EQ(out->writes, 0);
}

TEST(ReadWriteStream, CloseClosesBothAndReportsTheOutputsError) {
  Ref<ScriptedInput> in(scripted_input_new(bytes_of("abc")));
  Ref<ScriptedOutput> out(scripted_output_new());
  // Both halves are set to fail, so the test also shows that the first failure does not keep the
  // other half from being closed.
  out->fail_close = true;
  in->fail_close = true;
  Ref<PairStream> pair(pair_stream_new(G_INPUT_STREAM(in.get()), G_OUTPUT_STREAM(out.get())));
  GIOStream *io = G_IO_STREAM(pair.get());
  // The getter lends its pointer, so nothing is released here. g_object_get below hands out a new
  // reference, which has to be dropped.
  EXPECT_EQ(g_io_stream_get_input_stream(io), G_INPUT_STREAM(in.get()));
  GObject *got = nullptr;
  g_object_get(io, "output-stream", &got, nullptr);
  EXPECT_EQ(got, G_OBJECT(out.get()));
  g_object_unref(got);

  Error error;
  EXPECT_FALSE(g_io_stream_close(io, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "scripted close failure");
  EXPECT_TRUE(g_input_stream_is_closed(G_INPUT_STREAM(in.get())));
  EXPECT_TRUE(g_output_stream_is_closed(G_OUTPUT_STREAM(out.get())));
  EXPECT_TRUE(g_io_stream_is_closed(io));
  // A second close finds the pair closed and succeeds, and the counters below show that neither
  // half is closed twice.
  EXPECT_TRUE(g_io_stream_close(io, nullptr, error.out()));
  EXPECT_EQ(in->close_calls, 1);
  EXPECT_EQ(out->close_calls, 1);

  gboolean closed = FALSE;
  g_object_get(io, "closed", &closed, nullptr);
  EXPECT_TRUE(closed);
  LogCapture log;
  // Setting the property is logged and changes nothing; closing goes through g_io_stream_close.
  g_object_set(io, "closed", FALSE, nullptr);
  EXPECT_TRUE(log.contains("invalid property id"));
  EXPECT_TRUE(g_io_stream_is_closed(io));
}

}  // namespace
