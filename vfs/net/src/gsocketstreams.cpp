// The streams of a socket connection: reads and writes go to the socket, synchronously through its own
// blocking behaviour and asynchronously through its condition sources in the caller's main context.
#include "gsocketstreams.h"
#include "gsocket_internal.h"

// The asynchronous operation a socket stream has pending; both directions share it.
struct PendingIo {
  // Non-null while an operation waits in this slot, which is how start_pending recognises a slot
  // in use.
  GSimpleAsyncResult *result;
  GCancellable *cancellable;
  // Borrowed from the caller, who must keep it valid until the callback has been called.
  gpointer buffer;
  gsize count;
};

// Pairs the condition to wait for with the call to make then, so reading and writing can share the
// code below.
struct SocketStreamOps {
  GIOCondition condition;
  gssize (*io)(GSocket *socket, gpointer buffer, gsize count, GCancellable *cancellable, GError **error);
};

// Runs the pending operation and completes it: at once from a source, else in an idle callback.
static void run_pending(GSocket *socket, PendingIo *pending, const SocketStreamOps &ops, bool from_source) {
  GSimpleAsyncResult *result = pending->result;
  // The slot is emptied before completion because the callback may start the next operation on the
  // same stream, and start_pending insists on an empty slot.
  pending->result = nullptr;
  GError *error = nullptr;
  // Also runs when the source fired for a cancellation or a socket error; the socket call then
  // reports the reason, so no separate handling is needed.
  gssize count = ops.io(socket, pending->buffer, pending->count, pending->cancellable, &error);
  if (count >= 0) {
    // A count of 0 is stored as a success, which for a read means the end of the stream.
    g_simple_async_result_set_op_res_gssize(result, count);
  } else {
    g_simple_async_result_set_from_error(result, error);
    // The result has taken its own copy of the error.
    g_error_free(error);
  }
  // Must precede completion: afterwards the slot may already hold the cancellable of an operation
  // begun by the callback.
  g_clear_object(&pending->cancellable);
  // A source already runs from the main loop, so the callback can be called directly. Otherwise
  // this is still inside the caller's async call, and the callback must not run before that
  // returns.
  if (from_source) g_simple_async_result_complete(result);
  else g_simple_async_result_complete_in_idle(result);
  g_object_unref(result);
}

// Only stream is an owned reference. It keeps socket and pending valid, because the stream holds a
// reference to the one and contains the other.
struct SourceData {
  GObject *stream;
  GSocket *socket;
  PendingIo *pending;
  const SocketStreamOps *ops;
};

static gboolean pending_ready(GSocket *, GIOCondition, gpointer user_data) {
  auto *data = static_cast<SourceData *>(user_data);
  run_pending(data->socket, data->pending, *data->ops, true);
  // FALSE removes the source, so each source serves one operation. The source then releases data,
  // which is why it is not freed here.
  return FALSE;
}

static void source_data_free(gpointer user_data) {
  auto *data = static_cast<SourceData *>(user_data);
  g_object_unref(data->stream);
  g_free(data);
}

static void start_pending(GObject *stream, GSocket *socket, PendingIo *pending, const SocketStreamOps &ops,
                          gpointer buffer, gsize count, GCancellable *cancellable, GAsyncReadyCallback callback,
                          gpointer user_data, gpointer source_tag) {
  // One operation per slot. Each stream has a slot of its own, so a read and a write on the same
  // connection can be pending together.
  g_assert(pending->result == nullptr);
  pending->result = g_simple_async_result_new(stream, callback, user_data, source_tag);
  pending->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  pending->buffer = buffer;
  pending->count = count;
  // If the socket is ready, the operation runs now without the cost of a source.
  if (g_socket_condition_check(socket, ops.condition) != 0) {
    run_pending(socket, pending, ops, false);
    return;
  }
  // Errors and hang-ups are watched as well, so that an operation on a broken connection ends with
  // a result instead of waiting on.
  GSource *source = g_socket_create_source(socket, static_cast<GIOCondition>(ops.condition | G_IO_ERR | G_IO_HUP),
                                           cancellable);
  auto *data = g_new(SourceData, 1);
  *data = {G_OBJECT(g_object_ref(stream)), socket, pending, &ops};
  // A socket source calls its callback with three arguments, while this function takes a plain
  // GSourceFunc; hence the cast. source_data_free runs when the source is destroyed.
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(pending_ready)), data,
                        source_data_free);
  // Without a thread-default context this is null, which attaches the source to the global default
  // one.
  g_source_attach(source, g_main_context_get_thread_default());
  // The context now holds the source, so the creator's reference can go.
  g_source_unref(source);
}

static gssize finish_pending(GAsyncResult *result, gpointer source_tag) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  // The tag is the address of the function that started the operation. A result from another
  // operation draws a warning, but its count is still returned.
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == source_tag);
  return g_simple_async_result_get_op_res_gssize(simple);
}

// ---- input ----

struct GSocketInputStream {
  GInputStream parent_instance;
  GSocket *socket;
  PendingIo pending;
};

struct GSocketInputStreamClass {
  GInputStreamClass parent_class;
};

STREAMIO_TYPE_NAMES(SocketInputStream)
G_DEFINE_TYPE(StreamioSocketInputStream, _g_socket_input_stream, G_TYPE_INPUT_STREAM)

static gssize receive_into(GSocket *socket, gpointer buffer, gsize count, GCancellable *cancellable, GError **error) {
  return g_socket_receive(socket, static_cast<gchar *>(buffer), count, cancellable, error);
}

// SourceData keeps a pointer to this table, so it has to be static.
static const SocketStreamOps input_ops = {G_IO_IN, receive_into};

static gssize _g_socket_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                          GError **error) {
  // Waits only if the socket is blocking; otherwise a read without data fails with the would-block
  // error.
  return receive_into(reinterpret_cast<GSocketInputStream *>(stream)->socket, buffer, count, cancellable, error);
}

static void _g_socket_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int,
                                              GCancellable *cancellable, GAsyncReadyCallback callback,
                                              gpointer user_data) {
  auto *self = reinterpret_cast<GSocketInputStream *>(stream);
  start_pending(G_OBJECT(stream), self->socket, &self->pending, input_ops, buffer, count, cancellable, callback,
                user_data, reinterpret_cast<gpointer>(_g_socket_input_stream_read_async));
}

static gssize _g_socket_input_stream_read_finish(GInputStream *, GAsyncResult *result, GError **) {
  return finish_pending(result, reinterpret_cast<gpointer>(_g_socket_input_stream_read_async));
}

static void _g_socket_input_stream_finalize(GObject *object) {
  // Cannot happen during a waiting read, since its source holds a reference to the stream.
  g_object_unref(reinterpret_cast<GSocketInputStream *>(object)->socket);
  G_OBJECT_CLASS(_g_socket_input_stream_parent_class)->finalize(object);
}

static void _g_socket_input_stream_class_init(GSocketInputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = _g_socket_input_stream_finalize;
  GInputStreamClass *input_class = G_INPUT_STREAM_CLASS(klass);
  input_class->read_fn = _g_socket_input_stream_read;
  input_class->read_async = _g_socket_input_stream_read_async;
  input_class->read_finish = _g_socket_input_stream_read_finish;
}

static void _g_socket_input_stream_init(GSocketInputStream *) {}

GInputStream *_g_socket_input_stream_new(GSocket *socket) {
  auto *stream = static_cast<GSocketInputStream *>(g_object_new(_g_socket_input_stream_get_type(), nullptr));
  // The stream's own reference, so the socket stays valid even after the creator has released
  // theirs.
  stream->socket = G_SOCKET(g_object_ref(socket));
  return G_INPUT_STREAM(stream);
}

// ---- output ----

struct GSocketOutputStream {
  GOutputStream parent_instance;
  GSocket *socket;
  // Separate from the input stream's slot, so writes do not wait for reads.
  PendingIo pending;
};

struct GSocketOutputStreamClass {
  GOutputStreamClass parent_class;
};

STREAMIO_TYPE_NAMES(SocketOutputStream)
G_DEFINE_TYPE(StreamioSocketOutputStream, _g_socket_output_stream, G_TYPE_OUTPUT_STREAM)

static gssize send_from(GSocket *socket, gpointer buffer, gsize count, GCancellable *cancellable, GError **error) {
  return g_socket_send(socket, static_cast<const gchar *>(buffer), count, cancellable, error);
}

static const SocketStreamOps output_ops = {G_IO_OUT, send_from};

static gssize _g_socket_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                            GCancellable *cancellable, GError **error) {
  // The const is removed only to fit the signature shared with reading, and send_from puts it
  // back. The count may be smaller than asked for.
  return send_from(reinterpret_cast<GSocketOutputStream *>(stream)->socket, const_cast<void *>(buffer), count,
                   cancellable, error);
}

static void _g_socket_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count, int,
                                                GCancellable *cancellable, GAsyncReadyCallback callback,
                                                gpointer user_data) {
  auto *self = reinterpret_cast<GSocketOutputStream *>(stream);
  // buffer is not copied, so its contents must stay unchanged until the callback; bytes altered
  // earlier may be sent in their new form.
  start_pending(G_OBJECT(stream), self->socket, &self->pending, output_ops, const_cast<void *>(buffer), count,
                cancellable, callback, user_data, reinterpret_cast<gpointer>(_g_socket_output_stream_write_async));
}

static gssize _g_socket_output_stream_write_finish(GOutputStream *, GAsyncResult *result, GError **) {
  return finish_pending(result, reinterpret_cast<gpointer>(_g_socket_output_stream_write_async));
}

static void _g_socket_output_stream_finalize(GObject *object) {
  // Gives up only this stream's share of the socket. The input stream has a reference of its own
  // and stays usable.
  g_object_unref(reinterpret_cast<GSocketOutputStream *>(object)->socket);
  G_OBJECT_CLASS(_g_socket_output_stream_parent_class)->finalize(object);
}

static void _g_socket_output_stream_class_init(GSocketOutputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = _g_socket_output_stream_finalize;
  GOutputStreamClass *output_class = G_OUTPUT_STREAM_CLASS(klass);
  output_class->write_fn = _g_socket_output_stream_write;
  output_class->write_async = _g_socket_output_stream_write_async;
  output_class->write_finish = _g_socket_output_stream_write_finish;
}

static void _g_socket_output_stream_init(GSocketOutputStream *) {}

GOutputStream *_g_socket_output_stream_new(GSocket *socket) {
  auto *stream = static_cast<GSocketOutputStream *>(g_object_new(_g_socket_output_stream_get_type(), nullptr));
  stream->socket = G_SOCKET(g_object_ref(socket));
  return G_OUTPUT_STREAM(stream);
}
