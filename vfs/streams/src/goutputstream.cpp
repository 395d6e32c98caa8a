// The base of every writable stream: the public write, splice, flush and close calls over a subclass's
// operations, the closed, closing and pending rules, and default asynchronous forms that run the synchronous
// operations on the I/O scheduler.
#include "gstream_internal.h"

// The closing flag tells a flush that runs during a close that no input will follow.
struct _GOutputStreamPrivate : StreamState {};

// The wrapper declarations further down let class_init install the default operations before their
// bodies appear. The public calls take the pending flag first and then call into the class, so
// code that runs inside an operation must call the class's functions directly: a public call made
// there would be refused as pending.
STREAMIO_TYPE_NAMES(OutputStream)
STREAMIO_PRIVATE_NAME(OutputStream)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(StreamioOutputStream, g_output_stream, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GOutputStream, GObject, priv, 0);
STREAMIO_SLOTS(GOutputStream, GObject, 1);
// The indexes run from 0 to 11 without a gap and the total below is 12. Because callers subclass
// this record, a new operation has to leave the existing indexes where they are and raise the
// total.
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, write_fn, 0);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, splice, 1);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, flush, 2);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, close_fn, 3);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, write_async, 4);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, write_finish, 5);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, splice_async, 6);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, splice_finish, 7);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, flush_async, 8);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, flush_finish, 9);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, close_async, 10);
STREAMIO_SLOT(GOutputStreamClass, GObjectClass, close_finish, 11);
STREAMIO_SLOTS(GOutputStreamClass, GObjectClass, 12);

// The size in bytes of the stack buffer in the default splice, and so the largest piece one read
// of the source can bring in.
constexpr gsize SPLICE_PIECE = 8192;

static gssize g_output_stream_real_splice(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags,
                                          GCancellable *cancellable, GError **error);
static void g_output_stream_real_write_async(GOutputStream *stream, const void *buffer, gsize count, int io_priority,
                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data);
static gssize g_output_stream_real_write_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
static void g_output_stream_real_splice_async(GOutputStream *stream, GInputStream *source,
                                              GOutputStreamSpliceFlags flags, int io_priority,
                                              GCancellable *cancellable, GAsyncReadyCallback callback,
                                              gpointer user_data);
static gssize g_output_stream_real_splice_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
static void g_output_stream_real_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_output_stream_real_flush_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
static void g_output_stream_real_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_output_stream_real_close_finish(GOutputStream *stream, GAsyncResult *result, GError **error);

// Closes a stream that its owner dropped without closing, so that buffered data is still flushed;
// the error is discarded because nobody is left to receive it. The closed test keeps a second
// dispose from closing again. A subclass that overrides dispose and chains up at the end has its
// flush and close run after its own dispose code, so what they use must still be there.
static void g_output_stream_dispose(GObject *object) {
  GOutputStream *stream = G_OUTPUT_STREAM(object);
  if (!stream->priv->closed) g_output_stream_close(stream, nullptr, nullptr);
  G_OBJECT_CLASS(g_output_stream_parent_class)->dispose(object);
}

// Installs the splice and the asynchronous defaults. The synchronous write, flush and close are
// left unset for the subclass to supply: a missing write gives a "not supported" error in the
// synchronous write and splice, while a missing flush or close counts as success. A subclass that
// supplies just the synchronous operations gets working asynchronous ones, since the defaults run
// those on a worker thread.
static void g_output_stream_class_init(GOutputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->dispose = g_output_stream_dispose;
  klass->splice = g_output_stream_real_splice;
  klass->write_async = g_output_stream_real_write_async;
  klass->write_finish = g_output_stream_real_write_finish;
  klass->splice_async = g_output_stream_real_splice_async;
  klass->splice_finish = g_output_stream_real_splice_finish;
  klass->flush_async = g_output_stream_real_flush_async;
  klass->flush_finish = g_output_stream_real_flush_finish;
  klass->close_async = g_output_stream_real_close_async;
  klass->close_finish = g_output_stream_real_close_finish;
}

static void g_output_stream_init(GOutputStream *stream) {
  // GObject hands out instance private data zero-filled, so a new stream starts open, not pending
  // and not closing. The base's init runs before a subclass's init, which may therefore already
  // use priv.
  stream->priv = static_cast<GOutputStreamPrivate *>(g_output_stream_get_instance_private(stream));
}

static void set_no_write(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Output stream doesn't implement write"));
}

// Checks the arguments, takes the pending flag, makes one call to the class's write and releases
// the flag. The result may be less than count; g_output_stream_write_all is the call that repeats
// until all is written.
gssize g_output_stream_write(GOutputStream *stream, const void *buffer, gsize count, GCancellable *cancellable,
                             GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), -1);
  g_return_val_if_fail(buffer != NULL, 0);
  // A zero count succeeds before the state is looked at, so it returns 0 even on a closed or
  // pending stream.
  if (count == 0) return 0;
  // The result is signed, so a count above the largest signed size could not be reported back as
  // bytes written.
  if (!_g_check_count(count, G_STRFUNC, error)) return -1;
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(stream);
  if (klass->write_fn == nullptr) {
    set_no_write(error);
    return -1;
  }
  if (!g_output_stream_set_pending(stream, error)) return -1;
  // The current cancellable is a per-thread stack that lets code below the class's write find the
  // cancellable without being passed it. The pop has to match the push on the same thread, hence
  // the same null test on both sides.
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gssize res = klass->write_fn(stream, buffer, count, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_output_stream_clear_pending(stream);
  return res;
}

// Calls the public write until count bytes are gone. With count 10 and a first write of 4, the
// second call gets buffer + 4 and 6 bytes. The pending flag is taken and released for each piece,
// not held over the whole loop. A count of 0 skips the loop and gives TRUE with 0 bytes written.
gboolean g_output_stream_write_all(GOutputStream *stream, const void *buffer, gsize count, gsize *bytes_written,
                                   GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(buffer != NULL, FALSE);

  gsize written = 0;
  while (written < count) {
    gssize res = g_output_stream_write(stream, static_cast<const char *>(buffer) + written, count - written,
                                       cancellable, error);
    if (res == -1) {
      // The bytes written before the failing call are reported too, so the caller knows how far
      // the output got.
      if (bytes_written != nullptr) *bytes_written = written;
      return FALSE;
    }
    if (res == 0) g_warning("Write returned zero without error");
    written += res;
  }
  if (bytes_written != nullptr) *bytes_written = written;
  return TRUE;
}

static void set_source_closed(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Source stream is already closed"));
}

gssize g_output_stream_splice(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags,
                              GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_INPUT_STREAM(source), -1);
  // The source is tested before the target is marked pending, so this failure leaves the target's
  // state untouched. A closed target is found by set_pending just below.
  if (g_input_stream_is_closed(source)) {
    set_source_closed(error);
    return -1;
  }
  if (!g_output_stream_set_pending(stream, error)) return -1;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gssize res = G_OUTPUT_STREAM_GET_CLASS(stream)->splice(stream, source, flags, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_output_stream_clear_pending(stream);
  return res;
}

// The stream is already pending: writes go to the class directly, reads of the source are ordinary reads.
static gssize g_output_stream_real_splice(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags,
                                          GCancellable *cancellable, GError **error) {
  // Copies in pieces of at most SPLICE_PIECE bytes until the source reports its end. If the reads
  // fill the buffer, 20,000 bytes arrive as 8,192, 8,192 and 3,616, and the next read returns 0
  // and ends the loop. A failure anywhere gives -1, and the count of bytes already copied is lost.
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(stream);
  gssize bytes_copied = 0;
  gboolean ok = TRUE;
  // A missing write skips the copy loop but does not return, so that the close flags below are
  // still honoured.
  if (klass->write_fn == nullptr) {
    set_no_write(error);
    ok = FALSE;
  }
  char buffer[SPLICE_PIECE];
  while (ok) {
    gssize n_read = g_input_stream_read(source, buffer, sizeof buffer, cancellable, error);
    if (n_read == -1) {
      ok = FALSE;
      break;
    }
    if (n_read == 0) break;
    const char *p = buffer;
    // The class may accept part of a piece: after 5,000 of 8,192 bytes, p moves on by 5,000 and
    // the remaining 3,192 go into the next write. The source is not read again until the piece is
    // used up.
    while (n_read > 0) {
      gssize n_written = klass->write_fn(stream, p, n_read, cancellable, error);
      if (n_written == -1) {
        ok = FALSE;
        // This leaves the inner loop; the outer one then ends because ok is FALSE.
        break;
      }
      p += n_written;
      n_read -= n_written;
      bytes_copied += n_written;
    }
  }

  // Closing happens whether the copy succeeded or not; the first error is the one reported.
  if (flags & G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE) g_input_stream_close(source, cancellable, nullptr);
  if (flags & G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET) {
    // A GError that is already set must not be set again, so the close gets the caller's error
    // just when the copy succeeded. A failed close turns a successful copy into -1.
    if (klass->close_fn != nullptr && !klass->close_fn(stream, cancellable, ok ? error : nullptr)) ok = FALSE;
    // The flag is set directly because g_output_stream_close would be refused here: the stream is
    // pending for the length of the splice. It is set even when the class's close failed, as in
    // the ordinary close.
    stream->priv->closed = TRUE;
  }
  return ok ? bytes_copied : -1;
}

// A class without a flush has nothing to do and the call succeeds, but the state is still checked
// first, so flushing a closed or pending stream fails all the same.
gboolean g_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  if (!g_output_stream_set_pending(stream, error)) return FALSE;
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(stream);
  gboolean res = TRUE;
  if (klass->flush != nullptr) {
    if (cancellable != nullptr) g_cancellable_push_current(cancellable);
    res = klass->flush(stream, cancellable, error);
    if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  }
  g_output_stream_clear_pending(stream);
  return res;
}

// Flush, then close, also when the flush failed (its error is the one reported).
static gboolean flush_and_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  // Shared by the synchronous close and the worker of the asynchronous one. Both have marked the
  // stream pending and closing beforehand, so the class operations are called directly. The
  // caller, not this function, sets the closed flag.
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(stream);
  gboolean res = klass->flush != nullptr ? klass->flush(stream, cancellable, error) : TRUE;
  if (klass->close_fn != nullptr) {
    if (res) res = klass->close_fn(stream, cancellable, error);
    else klass->close_fn(stream, cancellable, nullptr);
  }
  return res;
}

// Closing twice is allowed: the second call returns TRUE without reaching the class, even if the
// first close had failed. An operation still running makes the close fail with the pending error
// and leaves the stream open.
gboolean g_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  if (stream->priv->closed) return TRUE;
  if (!g_output_stream_set_pending(stream, error)) return FALSE;
  // Set after the pending flag was won, so a refused close never makes the stream look as if it
  // were closing.
  stream->priv->closing = TRUE;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gboolean res = flush_and_close(stream, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  stream->priv->closing = FALSE;
  // Closed even when the flush or the close failed.
  stream->priv->closed = TRUE;
  g_output_stream_clear_pending(stream);
  return res;
}

// Completes an asynchronous write or flush. The class gets this function in place of the caller's
// callback, which waits in outstanding_callback, while user_data passes through unchanged.
static void async_ready_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GOutputStream *stream = G_OUTPUT_STREAM(source_object);
  // Read before the pending flag is cleared, because from then on a new operation may store its
  // own callback in the same field.
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  // Cleared before the callback runs, so that the callback can start the next operation on this
  // stream.
  g_output_stream_clear_pending(stream);
  if (callback != nullptr) callback(source_object, res, user_data);
  // Drops the reference taken when the operation started. It comes last because the callback may
  // release the caller's own reference.
  g_object_unref(stream);
}

// The counterpart for a close, which also settles the flags. The stream counts as closed whether
// or not the close succeeded; an error travels in the result and comes out of the finish call.
static void async_ready_close_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GOutputStream *stream = G_OUTPUT_STREAM(source_object);
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  stream->priv->closing = FALSE;
  // Set before pending is cleared, so there is no moment at which the stream is neither closed nor
  // pending and would accept another operation.
  stream->priv->closed = TRUE;
  g_output_stream_clear_pending(stream);
  if (callback != nullptr) callback(source_object, res, user_data);
  g_object_unref(stream);
}

namespace {

// What an asynchronous splice must remember until it completes. It travels as the user_data of the
// wrapper below, which is why a splice keeps the caller's callback here and leaves
// outstanding_callback alone.
struct SpliceUserData {
  GInputStream *source;  // referenced
  GOutputStreamSpliceFlags flags;
  GAsyncReadyCallback callback;
  gpointer user_data;
};

}  // namespace

static void async_ready_splice_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GOutputStream *stream = G_OUTPUT_STREAM(source_object);
  auto *data = static_cast<SpliceUserData *>(user_data);
  g_output_stream_clear_pending(stream);
  // The default splice has already set this flag through its close of the target; setting it here
  // covers a class that brings its own splice_async.
  if (data->flags & G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET) stream->priv->closed = TRUE;
  if (data->callback != nullptr) data->callback(source_object, res, data->user_data);
  g_object_unref(stream);
  g_object_unref(data->source);
  // The reference to the source and this record live until after the callback, whose arguments are
  // read from the record.
  g_free(data);
}

static gboolean set_pending_or_report(GOutputStream *stream, GAsyncReadyCallback callback, gpointer user_data) {
  return _g_stream_state_set_pending_or_report(stream->priv, G_OBJECT(stream), callback, user_data);
}

// Starts a write and returns at once; the outcome reaches the callback. Zero counts, oversized
// counts and a closed or pending stream are answered from an idle callback without calling the
// class, and none of them changes the stream's state.
void g_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count, int io_priority,
                                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_OUTPUT_STREAM(stream));
  g_return_if_fail(buffer != NULL);
  if (count == 0) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_output_stream_write_async));
    return;
  }
  if (!_g_check_count_or_report(count, G_STRFUNC, G_OBJECT(stream), callback, user_data) ||
      !set_pending_or_report(stream, callback, user_data))
    return;
  // Stored after the pending flag was won: storing it earlier would overwrite the callback of an
  // operation that is still running.
  stream->priv->outstanding_callback = callback;
  // Keeps the stream alive until the completion wrapper drops this reference, even if the caller
  // lets go of the stream meanwhile.
  g_object_ref(stream);
  G_OUTPUT_STREAM_GET_CLASS(stream)->write_async(stream, buffer, count, io_priority, cancellable,
                                                 async_ready_callback_wrapper, user_data);
}

// Sorts out who answers. A stored error gives -1, the early result of a zero count gives 0, and
// anything else goes to the class's write_finish.
gssize g_output_stream_write_finish(GOutputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), -1);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_output_stream_write_async), error, &failed)) return failed ? -1 : 0;
  return G_OUTPUT_STREAM_GET_CLASS(stream)->write_finish(stream, result, error);
}

void g_output_stream_splice_async(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags,
                                  int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                  gpointer user_data) {
  g_return_if_fail(G_IS_OUTPUT_STREAM(stream));
  g_return_if_fail(G_IS_INPUT_STREAM(source));
  // Reported through the caller's callback directly, not the wrapper, since neither the pending
  // flag nor a reference has been taken yet.
  if (g_input_stream_is_closed(source)) {
    g_simple_async_report_error_in_idle(G_OBJECT(stream), callback, user_data, G_IO_ERROR, G_IO_ERROR_CLOSED, "%s",
                                        _("Source stream is already closed"));
    return;
  }
  if (!set_pending_or_report(stream, callback, user_data)) return;
  auto *data = g_new(SpliceUserData, 1);
  // This reference keeps the source alive for the default splice, whose own record holds a plain
  // pointer to it.
  data->source = G_INPUT_STREAM(g_object_ref(source));
  data->flags = flags;
  data->callback = callback;
  data->user_data = user_data;
  g_object_ref(stream);
  G_OUTPUT_STREAM_GET_CLASS(stream)->splice_async(stream, source, flags, io_priority, cancellable,
                                                  async_ready_splice_callback_wrapper, data);
}

gssize g_output_stream_splice_finish(GOutputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), -1);
  gboolean failed;
  // A splice has no early success, so there is no tag to match: just a stored error is caught
  // here.
  if (_g_finished_early(result, nullptr, error, &failed)) return -1;
  return G_OUTPUT_STREAM_GET_CLASS(stream)->splice_finish(stream, result, error);
}

void g_output_stream_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_OUTPUT_STREAM(stream));
  if (!set_pending_or_report(stream, callback, user_data)) return;
  stream->priv->outstanding_callback = callback;
  g_object_ref(stream);
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(stream);
  // The base installs a default, so this is null just when a subclass cleared it. The stream is
  // already pending and referenced, so the early completion goes through the wrapper, which undoes
  // both and then calls the caller. The tag makes the finish return TRUE.
  if (klass->flush_async == nullptr) {
    _g_complete_early(G_OBJECT(stream), async_ready_callback_wrapper, user_data,
                      STREAMIO_TAG(g_output_stream_flush_async));
    return;
  }
  klass->flush_async(stream, io_priority, cancellable, async_ready_callback_wrapper, user_data);
}

gboolean g_output_stream_flush_finish(GOutputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_output_stream_flush_async), error, &failed)) return !failed;
  return G_OUTPUT_STREAM_GET_CLASS(stream)->flush_finish(stream, result, error);
}

void g_output_stream_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_OUTPUT_STREAM(stream));
  // Closing a closed stream succeeds here too. The caller's callback is passed straight on because
  // no flag was set and no reference taken that a wrapper would have to undo.
  if (stream->priv->closed) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_output_stream_close_async));
    return;
  }
  if (!set_pending_or_report(stream, callback, user_data)) return;
  stream->priv->closing = TRUE;
  stream->priv->outstanding_callback = callback;
  g_object_ref(stream);
  G_OUTPUT_STREAM_GET_CLASS(stream)->close_async(stream, io_priority, cancellable, async_ready_close_callback_wrapper,
                                                 user_data);
}

gboolean g_output_stream_close_finish(GOutputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_output_stream_close_async), error, &failed)) return !failed;
  return G_OUTPUT_STREAM_GET_CLASS(stream)->close_finish(stream, result, error);
}

// The two closing queries answer TRUE for something that is not an output stream, whereas
// g_output_stream_has_pending answers FALSE.
gboolean g_output_stream_is_closed(GOutputStream *stream) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), TRUE);
  return stream->priv->closed;
}

gboolean g_output_stream_is_closing(GOutputStream *stream) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), TRUE);
  return stream->priv->closing;
}

gboolean g_output_stream_has_pending(GOutputStream *stream) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  return stream->priv->pending;
}

// Claims the stream for one operation; a TRUE result must be paired with
// g_output_stream_clear_pending. On failure nothing was claimed, so nothing may be cleared.
gboolean g_output_stream_set_pending(GOutputStream *stream, GError **error) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(stream), FALSE);
  return _g_stream_state_set_pending(stream->priv, error);
}

void g_output_stream_clear_pending(GOutputStream *stream) {
  g_return_if_fail(G_IS_OUTPUT_STREAM(stream));
  // Clears the flag without checking who set it, so calling this without a successful set_pending
  // would release another caller's operation.
  stream->priv->pending = FALSE;
}

// ---- Default asynchronous operations ----

namespace {

// Carries the arguments to the worker thread and the byte count back to the finish call, attached
// to the asynchronous result.
struct WriteData {
  const void *buffer;
  gsize count_requested;
  gssize count_written;
};

// Runs on a worker thread while the public call holds the stream pending, so it uses the class's
// write and not the public one. An error is stored in the result, where
// g_output_stream_write_finish finds it before it asks the class.
void write_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<WriteData *>(g_simple_async_result_get_op_res_gpointer(simple));
  GError *error = nullptr;
  op->count_written = G_OUTPUT_STREAM_GET_CLASS(object)->write_fn(G_OUTPUT_STREAM(object), op->buffer,
                                                                  op->count_requested, cancellable, &error);
  if (op->count_written == -1) _g_simple_async_result_take_error(simple, error);
}

struct SpliceData {
  GInputStream *source;  // not referenced: the public call's wrapper holds the source
  GOutputStreamSpliceFlags flags;
  gssize bytes_copied;
};

// Runs whichever synchronous splice the class has, the default or an override, and that one also
// handles the close flags.
void splice_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<SpliceData *>(g_simple_async_result_get_op_res_gpointer(simple));
  GError *error = nullptr;
  op->bytes_copied = G_OUTPUT_STREAM_GET_CLASS(object)->splice(G_OUTPUT_STREAM(object), op->source, op->flags,
                                                               cancellable, &error);
  if (op->bytes_copied == -1) _g_simple_async_result_take_error(simple, error);
}

// A class without a flush completes successfully. There is no record to fill, since success or
// failure is all a flush has to tell.
void flush_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  GOutputStreamClass *klass = G_OUTPUT_STREAM_GET_CLASS(object);
  GError *error = nullptr;
  if (klass->flush != nullptr && !klass->flush(G_OUTPUT_STREAM(object), cancellable, &error))
    _g_simple_async_result_take_error(simple, error);
}

// Flushes before closing, as the synchronous close does: a close that skipped the flush would drop what a
// buffering or converting class still holds (a compressor's trailer, say).
void close_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  GError *error = nullptr;
  if (!flush_and_close(G_OUTPUT_STREAM(object), cancellable, &error)) _g_simple_async_result_take_error(simple, error);
}

}  // namespace

static void g_output_stream_real_write_async(GOutputStream *stream, const void *buffer, gsize count, int io_priority,
                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data) {
  auto *op = g_new0(WriteData, 1);
  // The pointer is kept and the bytes are not copied, so the caller must leave the buffer valid
  // and unchanged until the write completes.
  op->buffer = buffer;
  op->count_requested = count;
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_output_stream_real_write_async), write_async_thread, io_priority,
                   cancellable, callback, user_data, op);
}

static gssize g_output_stream_real_write_finish(GOutputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_output_stream_real_write_async));
  // Reached for results without a stored error, as the public finish has already answered the
  // failed ones; the count is therefore that of a successful write.
  return static_cast<WriteData *>(g_simple_async_result_get_op_res_gpointer(simple))->count_written;
}

static void g_output_stream_real_splice_async(GOutputStream *stream, GInputStream *source,
                                              GOutputStreamSpliceFlags flags, int io_priority,
                                              GCancellable *cancellable, GAsyncReadyCallback callback,
                                              gpointer user_data) {
  auto *op = g_new0(SpliceData, 1);
  // No reference is needed: the public call's record holds one and is released after this
  // operation has completed.
  op->source = source;
  op->flags = flags;
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_output_stream_real_splice_async), splice_async_thread, io_priority,
                   cancellable, callback, user_data, op);
}

static gssize g_output_stream_real_splice_finish(GOutputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_output_stream_real_splice_async));
  return static_cast<SpliceData *>(g_simple_async_result_get_op_res_gpointer(simple))->bytes_copied;
}

static void g_output_stream_real_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_output_stream_real_flush_async), flush_async_thread, io_priority,
                   cancellable, callback, user_data);
}

// Can return TRUE unconditionally because the public finish hands on a stored error before it
// calls the class. The default close finish below relies on the same order.
static gboolean g_output_stream_real_flush_finish(GOutputStream *, GAsyncResult *, GError **) { return TRUE; }

// Closing must not stop half-way: cancellation is not handled.
static void g_output_stream_real_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_output_stream_real_close_async), close_async_thread, io_priority,
                   cancellable, callback, user_data, nullptr, g_free, _GCancellation::unhandled);
}

static gboolean g_output_stream_real_close_finish(GOutputStream *, GAsyncResult *, GError **) { return TRUE; }
