// The base of every readable stream: the public read, skip and close calls over a subclass's operations,
// the closed and pending rules, and default asynchronous forms that run the synchronous operations on the
// I/O scheduler.
#include "gstream_internal.h"

struct _GInputStreamPrivate : StreamState {};

STREAMIO_TYPE_NAMES(InputStream)
STREAMIO_PRIVATE_NAME(InputStream)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(StreamioInputStream, g_input_stream, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GInputStream, GObject, priv, 0);
STREAMIO_SLOTS(GInputStream, GObject, 1);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, read_fn, 0);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, skip, 1);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, close_fn, 2);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, read_async, 3);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, read_finish, 4);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, skip_async, 5);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, skip_finish, 6);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, close_async, 7);
STREAMIO_SLOT(GInputStreamClass, GObjectClass, close_finish, 8);
STREAMIO_SLOTS(GInputStreamClass, GObjectClass, 9);

constexpr gsize SKIP_PIECE = 8192;

static gssize g_input_stream_real_skip(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error);
static void g_input_stream_real_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
static gssize g_input_stream_real_read_finish(GInputStream *stream, GAsyncResult *result, GError **error);
static void g_input_stream_real_skip_async(GInputStream *stream, gsize count, int io_priority,
                                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
static gssize g_input_stream_real_skip_finish(GInputStream *stream, GAsyncResult *result, GError **error);
static void g_input_stream_real_close_async(GInputStream *stream, int io_priority, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_input_stream_real_close_finish(GInputStream *stream, GAsyncResult *result, GError **error);

static void g_input_stream_dispose(GObject *object) {
  GInputStream *stream = G_INPUT_STREAM(object);
  if (!stream->priv->closed) g_input_stream_close(stream, nullptr, nullptr);
  G_OBJECT_CLASS(g_input_stream_parent_class)->dispose(object);
}

static void g_input_stream_class_init(GInputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->dispose = g_input_stream_dispose;
  klass->skip = g_input_stream_real_skip;
  klass->read_async = g_input_stream_real_read_async;
  klass->read_finish = g_input_stream_real_read_finish;
  klass->skip_async = g_input_stream_real_skip_async;
  klass->skip_finish = g_input_stream_real_skip_finish;
  klass->close_async = g_input_stream_real_close_async;
  klass->close_finish = g_input_stream_real_close_finish;
}

static void g_input_stream_init(GInputStream *stream) {
  stream->priv = static_cast<GInputStreamPrivate *>(g_input_stream_get_instance_private(stream));
}

gssize g_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), -1);
  g_return_val_if_fail(buffer != NULL, 0);
  if (count == 0) return 0;
  if (!_g_check_count(count, G_STRFUNC, error)) return -1;

  GInputStreamClass *klass = G_INPUT_STREAM_GET_CLASS(stream);
  if (klass->read_fn == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Input stream doesn't implement read"));
    return -1;
  }
  if (!g_input_stream_set_pending(stream, error)) return -1;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gssize res = klass->read_fn(stream, buffer, count, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_input_stream_clear_pending(stream);
  return res;
}

gboolean g_input_stream_read_all(GInputStream *stream, void *buffer, gsize count, gsize *bytes_read,
                                 GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(buffer != NULL, FALSE);

  gsize total = 0;
  gboolean ok = TRUE;
  while (total < count) {
    gssize res = g_input_stream_read(stream, static_cast<char *>(buffer) + total, count - total, cancellable, error);
    if (res == -1) {
      ok = FALSE;
      break;
    }
    if (res == 0) break;
    total += res;
  }
  if (bytes_read != nullptr) *bytes_read = total;
  return ok;
}

gssize g_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), -1);
  if (count == 0) return 0;
  if (!_g_check_count(count, G_STRFUNC, error)) return -1;
  if (!g_input_stream_set_pending(stream, error)) return -1;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gssize res = G_INPUT_STREAM_GET_CLASS(stream)->skip(stream, count, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_input_stream_clear_pending(stream);
  return res;
}

gssize _g_input_stream_skip_by_reading(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error) {
  GInputStreamClass *klass = G_INPUT_STREAM_GET_CLASS(stream);
  char buffer[SKIP_PIECE];
  gssize skipped = 0;
  while (count > 0) {
    GError *read_error = nullptr;
    gssize res = klass->read_fn(stream, buffer, MIN(SKIP_PIECE, count), cancellable, &read_error);
    if (res == -1) {
      if (skipped > 0 && g_error_matches(read_error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(read_error);
        return skipped;
      }
      g_propagate_error(error, read_error);
      return -1;
    }
    if (res == 0) break;
    count -= res;
    skipped += res;
  }
  return skipped;
}

// A seekable stream skips by seeking; the seek's error is dropped and reading takes over.
static gssize g_input_stream_real_skip(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error) {
  if (G_IS_SEEKABLE(stream) && g_seekable_can_seek(G_SEEKABLE(stream)) &&
      g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(count), G_SEEK_CUR, cancellable, nullptr))
    return static_cast<gssize>(count);
  return _g_input_stream_skip_by_reading(stream, count, cancellable, error);
}

gboolean g_input_stream_close(GInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), FALSE);
  if (stream->priv->closed) return TRUE;
  if (!g_input_stream_set_pending(stream, error)) return FALSE;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  GInputStreamClass *klass = G_INPUT_STREAM_GET_CLASS(stream);
  gboolean res = klass->close_fn != nullptr ? klass->close_fn(stream, cancellable, error) : TRUE;
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_input_stream_clear_pending(stream);
  // A stream whose close failed is closed all the same.
  stream->priv->closed = TRUE;
  return res;
}

// Runs in the caller's main context when the class's asynchronous operation completes.
static void async_ready_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GInputStream *stream = G_INPUT_STREAM(source_object);
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  g_input_stream_clear_pending(stream);
  if (callback != nullptr) callback(source_object, res, user_data);
  g_object_unref(stream);
}

static void async_ready_close_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GInputStream *stream = G_INPUT_STREAM(source_object);
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  g_input_stream_clear_pending(stream);
  stream->priv->closed = TRUE;
  if (callback != nullptr) callback(source_object, res, user_data);
  g_object_unref(stream);
}

// The checks every asynchronous call makes before it reaches the class; failures go to the callback.
static gboolean start_async(GInputStream *stream, gsize count, const char *function, GAsyncReadyCallback callback,
                            gpointer user_data) {
  return _g_check_count_or_report(count, function, G_OBJECT(stream), callback, user_data) &&
         _g_stream_state_set_pending_or_report(stream->priv, G_OBJECT(stream), callback, user_data);
}

void g_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_INPUT_STREAM(stream));
  g_return_if_fail(buffer != NULL);
  if (count == 0) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_input_stream_read_async));
    return;
  }
  if (!start_async(stream, count, G_STRFUNC, callback, user_data)) return;
  stream->priv->outstanding_callback = callback;
  g_object_ref(stream);
  G_INPUT_STREAM_GET_CLASS(stream)->read_async(stream, buffer, count, io_priority, cancellable,
                                               async_ready_callback_wrapper, user_data);
}

gssize g_input_stream_read_finish(GInputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), -1);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_input_stream_read_async), error, &failed)) return failed ? -1 : 0;
  return G_INPUT_STREAM_GET_CLASS(stream)->read_finish(stream, result, error);
}

void g_input_stream_skip_async(GInputStream *stream, gsize count, int io_priority, GCancellable *cancellable,
                               GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_INPUT_STREAM(stream));
  if (count == 0) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_input_stream_skip_async));
    return;
  }
  if (!start_async(stream, count, G_STRFUNC, callback, user_data)) return;
  stream->priv->outstanding_callback = callback;
  g_object_ref(stream);
  G_INPUT_STREAM_GET_CLASS(stream)->skip_async(stream, count, io_priority, cancellable, async_ready_callback_wrapper,
                                               user_data);
}

gssize g_input_stream_skip_finish(GInputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), -1);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_input_stream_skip_async), error, &failed)) return failed ? -1 : 0;
  return G_INPUT_STREAM_GET_CLASS(stream)->skip_finish(stream, result, error);
}

void g_input_stream_close_async(GInputStream *stream, int io_priority, GCancellable *cancellable,
                                GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_INPUT_STREAM(stream));
  if (stream->priv->closed) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_input_stream_close_async));
    return;
  }
  if (!_g_stream_state_set_pending_or_report(stream->priv, G_OBJECT(stream), callback, user_data)) return;
  stream->priv->outstanding_callback = callback;
  g_object_ref(stream);
  G_INPUT_STREAM_GET_CLASS(stream)->close_async(stream, io_priority, cancellable, async_ready_close_callback_wrapper,
                                                user_data);
}

gboolean g_input_stream_close_finish(GInputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  gboolean failed;
  if (_g_finished_early(result, STREAMIO_TAG(g_input_stream_close_async), error, &failed)) return !failed;
  return G_INPUT_STREAM_GET_CLASS(stream)->close_finish(stream, result, error);
}

gboolean g_input_stream_is_closed(GInputStream *stream) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), TRUE);
  return stream->priv->closed;
}

gboolean g_input_stream_has_pending(GInputStream *stream) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), TRUE);
  return stream->priv->pending;
}

gboolean g_input_stream_set_pending(GInputStream *stream, GError **error) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(stream), FALSE);
  return _g_stream_state_set_pending(stream->priv, error);
}

void g_input_stream_clear_pending(GInputStream *stream) {
  g_return_if_fail(G_IS_INPUT_STREAM(stream));
  stream->priv->pending = FALSE;
}

// ---- Default asynchronous operations ----

namespace {

struct ReadData {
  void *buffer;
  gsize count_requested;
  gssize count_read;
};

void read_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<ReadData *>(g_simple_async_result_get_op_res_gpointer(simple));
  GError *error = nullptr;
  op->count_read = G_INPUT_STREAM_GET_CLASS(object)->read_fn(G_INPUT_STREAM(object), op->buffer, op->count_requested,
                                                             cancellable, &error);
  if (op->count_read == -1) _g_simple_async_result_take_error(simple, error);
}

void skip_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  gsize count = static_cast<gsize>(g_simple_async_result_get_op_res_gssize(simple));
  GError *error = nullptr;
  gssize skipped = G_INPUT_STREAM_GET_CLASS(object)->skip(G_INPUT_STREAM(object), count, cancellable, &error);
  if (skipped == -1) _g_simple_async_result_take_error(simple, error);
  g_simple_async_result_set_op_res_gssize(simple, skipped);
}

// Skipping by chained asynchronous reads, for classes whose reads do not run in threads.
struct SkipFallbackData {
  char buffer[SKIP_PIECE];
  gsize count;
  gssize count_skipped;
  int io_prio;
  GCancellable *cancellable;
  GAsyncReadyCallback callback;
  gpointer user_data;
};

void skip_read_next(GInputStream *stream, SkipFallbackData *data);

void skip_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GInputStream *stream = G_INPUT_STREAM(source_object);
  auto *data = static_cast<SkipFallbackData *>(user_data);
  GError *error = nullptr;
  gssize ret = _g_async_result_propagate(res, &error)
                   ? -1
                   : G_INPUT_STREAM_GET_CLASS(stream)->read_finish(stream, res, &error);
  if (ret > 0) {
    data->count -= ret;
    data->count_skipped += ret;
    if (data->count > 0) {
      skip_read_next(stream, data);
      return;
    }
  }

  // Already in a main-loop callback: complete at once.
  GSimpleAsyncResult *simple = g_simple_async_result_new(source_object, data->callback, data->user_data,
                                                         STREAMIO_TAG(g_input_stream_real_skip_async));
  if (ret == -1 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && data->count_skipped > 0) {
    g_clear_error(&error);
  }
  g_simple_async_result_set_op_res_gssize(simple, data->count_skipped);
  if (error != nullptr) _g_simple_async_result_take_error(simple, error);
  g_simple_async_result_complete(simple);
  g_object_unref(simple);
  if (data->cancellable != nullptr) g_object_unref(data->cancellable);
  g_free(data);
}

void skip_read_next(GInputStream *stream, SkipFallbackData *data) {
  G_INPUT_STREAM_GET_CLASS(stream)->read_async(stream, data->buffer, MIN(SKIP_PIECE, data->count), data->io_prio,
                                               data->cancellable, skip_callback_wrapper, data);
}

void close_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  GInputStreamClass *klass = G_INPUT_STREAM_GET_CLASS(object);
  GError *error = nullptr;
  if (klass->close_fn != nullptr && !klass->close_fn(G_INPUT_STREAM(object), cancellable, &error))
    _g_simple_async_result_take_error(simple, error);
}

}  // namespace

// A class that keeps this default must have a read operation.
static void g_input_stream_real_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                                           GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  auto *op = g_new0(ReadData, 1);
  op->buffer = buffer;
  op->count_requested = count;
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_input_stream_real_read_async), read_async_thread, io_priority,
                   cancellable, callback, user_data, op);
}

static gssize g_input_stream_real_read_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_input_stream_real_read_async));
  return static_cast<ReadData *>(g_simple_async_result_get_op_res_gpointer(simple))->count_read;
}

static void g_input_stream_real_skip_async(GInputStream *stream, gsize count, int io_priority,
                                           GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  GInputStreamClass *klass = G_INPUT_STREAM_GET_CLASS(stream);
  // Reads run in threads anyway: run the whole skip in one.
  if (klass->read_async == g_input_stream_real_read_async) {
    GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                           STREAMIO_TAG(g_input_stream_real_skip_async));
    g_simple_async_result_set_op_res_gssize(simple, static_cast<gssize>(count));
    g_simple_async_result_run_in_thread(simple, skip_async_thread, io_priority, cancellable);
    g_object_unref(simple);
    return;
  }
  auto *data = g_new0(SkipFallbackData, 1);
  data->count = count;
  data->io_prio = io_priority;
  data->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  data->callback = callback;
  data->user_data = user_data;
  skip_read_next(stream, data);
}

static gssize g_input_stream_real_skip_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_input_stream_real_skip_async));
  return g_simple_async_result_get_op_res_gssize(simple);
}

// Closing must not stop half-way: cancellation is not handled.
static void g_input_stream_real_close_async(GInputStream *stream, int io_priority, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data) {
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_input_stream_real_close_async), close_async_thread, io_priority,
                   cancellable, callback, user_data, nullptr, g_free, _GCancellation::unhandled);
}

static gboolean g_input_stream_real_close_finish(GInputStream *, GAsyncResult *, GError **) { return TRUE; }
