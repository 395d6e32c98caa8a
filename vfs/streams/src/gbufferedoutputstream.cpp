// A buffered output stream collects small writes and passes them to its base stream in large pieces; with
// auto-grow the buffer grows instead, so everything stays in memory until a flush or close.
#include <cstring>

#include "gstream_internal.h"

// The first pos bytes of buffer are held: pos <= size.
struct _GBufferedOutputStreamPrivate {
  // Owned block, replaced whenever the size changes and freed in finalize. The construct property
  // buffer-size allocates the first one, so it is null only before that property has been set.
  guint8 *buffer;
  // Capacity of buffer in bytes. It is 32 bits wide, so sizes are clamped to G_MAXUINT32 before
  // they are stored here.
  guint32 size;
  // Count of held bytes and also the offset where the next write lands. The room is size - pos,
  // which would wrap around if pos ever exceeded size.
  gsize pos;
  gboolean auto_grow;
};

enum { PROP_0, PROP_BUFSIZE, PROP_AUTO_GROW };

constexpr guint32 DEFAULT_BUFFER_SIZE = 4096;

STREAMIO_TYPE_NAMES(BufferedOutputStream)
STREAMIO_PRIVATE_NAME(BufferedOutputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioBufferedOutputStream, g_buffered_output_stream, G_TYPE_FILTER_OUTPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GBufferedOutputStream, GFilterOutputStream, priv, 0);
STREAMIO_SLOTS(GBufferedOutputStream, GFilterOutputStream, 1);
STREAMIO_SLOTS(GBufferedOutputStreamClass, GFilterOutputStreamClass, 0);

static gssize g_buffered_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                             GCancellable *cancellable, GError **error);
static gboolean g_buffered_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error);
static gboolean g_buffered_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error);
static void g_buffered_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
static gssize g_buffered_output_stream_write_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
static void g_buffered_output_stream_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_buffered_output_stream_flush_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
static void g_buffered_output_stream_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_buffered_output_stream_close_finish(GOutputStream *stream, GAsyncResult *result, GError **error);

static void g_buffered_output_stream_set_property(GObject *object, guint prop_id, const GValue *value,
                                                  GParamSpec *pspec) {
  GBufferedOutputStream *stream = G_BUFFERED_OUTPUT_STREAM(object);
  switch (prop_id) {
    // Goes through the public setter so that clamping, copying and notification apply here too.
    // During construction this call allocates the first block.
    case PROP_BUFSIZE: g_buffered_output_stream_set_buffer_size(stream, g_value_get_uint(value)); break;
    case PROP_AUTO_GROW: g_buffered_output_stream_set_auto_grow(stream, g_value_get_boolean(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_buffered_output_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GBufferedOutputStreamPrivate *priv = G_BUFFERED_OUTPUT_STREAM(object)->priv;
  switch (prop_id) {
    case PROP_BUFSIZE: g_value_set_uint(value, priv->size); break;
    case PROP_AUTO_GROW: g_value_set_boolean(value, priv->auto_grow); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_buffered_output_stream_finalize(GObject *object) {
  // Releases the block without writing it out. Held bytes reach the base stream through a flush, a
  // close or a write that finds the buffer full, not from here.
  g_free(G_BUFFERED_OUTPUT_STREAM(object)->priv->buffer);
  G_OBJECT_CLASS(g_buffered_output_stream_parent_class)->finalize(object);
}

static void g_buffered_output_stream_class_init(GBufferedOutputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_buffered_output_stream_set_property;
  gobject_class->get_property = g_buffered_output_stream_get_property;
  gobject_class->finalize = g_buffered_output_stream_finalize;

  GOutputStreamClass *ostream_class = G_OUTPUT_STREAM_CLASS(klass);
  ostream_class->write_fn = g_buffered_output_stream_write;
  ostream_class->flush = g_buffered_output_stream_flush;
  ostream_class->close_fn = g_buffered_output_stream_close;
  ostream_class->write_async = g_buffered_output_stream_write_async;
  ostream_class->write_finish = g_buffered_output_stream_write_finish;
  ostream_class->flush_async = g_buffered_output_stream_flush_async;
  ostream_class->flush_finish = g_buffered_output_stream_flush_finish;
  ostream_class->close_async = g_buffered_output_stream_close_async;
  ostream_class->close_finish = g_buffered_output_stream_close_finish;

  // G_PARAM_CONSTRUCT makes GObject set this property during construction even when the caller
  // gives no value. The default of 4096 then differs from the zeroed size, so the setter allocates
  // the block; without the flag the first write would find no buffer.
  g_object_class_install_property(
      gobject_class, PROP_BUFSIZE,
      g_param_spec_uint("buffer-size", "Buffer Size", "The size of the backend buffer", 1, G_MAXUINT32,
                        DEFAULT_BUFFER_SIZE,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS)));
  // Not a construct property: private data starts zeroed, which already equals the FALSE default.
  g_object_class_install_property(
      gobject_class, PROP_AUTO_GROW,
      g_param_spec_boolean("auto-grow", "Auto-grow", "Whether the buffer should automatically grow", FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

static void g_buffered_output_stream_init(GBufferedOutputStream *stream) {
  // Instance init runs before the construct properties are set, and their setter dereferences
  // stream->priv, so the pointer has to be stored here.
  stream->priv = static_cast<GBufferedOutputStreamPrivate *>(g_buffered_output_stream_get_instance_private(stream));
}

GOutputStream *g_buffered_output_stream_new(GOutputStream *base_stream) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(base_stream), NULL);
  return G_OUTPUT_STREAM(g_object_new(G_TYPE_BUFFERED_OUTPUT_STREAM, "base-stream", base_stream, nullptr));
}

// The size travels through a variable argument list as a guint, hence the clamp and the cast. A
// gsize passed as it is would not match the type that g_object_new reads for this property.
GOutputStream *g_buffered_output_stream_new_sized(GOutputStream *base_stream, gsize size) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(base_stream), NULL);
  return G_OUTPUT_STREAM(g_object_new(G_TYPE_BUFFERED_OUTPUT_STREAM, "base-stream", base_stream, "buffer-size",
                                      static_cast<guint>(MIN(size, G_MAXUINT32)), nullptr));
}

// Returns the capacity, not the number of bytes held. With auto-grow the value can rise after a
// write.
gsize g_buffered_output_stream_get_buffer_size(GBufferedOutputStream *stream) {
  g_return_val_if_fail(G_IS_BUFFERED_OUTPUT_STREAM(stream), 0);
  return stream->priv->size;
}

// The new size never drops below what is held.
void g_buffered_output_stream_set_buffer_size(GBufferedOutputStream *stream, gsize size) {
  g_return_if_fail(G_IS_BUFFERED_OUTPUT_STREAM(stream));
  GBufferedOutputStreamPrivate *priv = stream->priv;
  // Clamping comes first so that the cast to guint32 below loses nothing. Raising the size to pos
  // later cannot undo this, because pos never exceeds the old 32-bit size.
  size = MIN(size, G_MAXUINT32);
  if (size == priv->size) return;
  if (priv->buffer != nullptr) {
    // With pos 100, a request for 10 gives a buffer of 100. It is then full, so the next write has
    // to grow it or flush it first.
    size = MAX(size, priv->pos);
    // The new block is filled before the old one is freed, and pos stays as it is, so the held
    // bytes keep their offsets. g_malloc aborts the program when memory runs out, so there is no
    // failure to handle.
    auto *buffer = static_cast<guint8 *>(g_malloc(size));
    memcpy(buffer, priv->buffer, priv->pos);
    g_free(priv->buffer);
    priv->buffer = buffer;
  } else {
    // First allocation, reached while the construct property is being set.
    priv->buffer = static_cast<guint8 *>(g_malloc(size));
    priv->pos = 0;
  }
  priv->size = static_cast<guint32>(size);
  g_object_notify(G_OBJECT(stream), "buffer-size");
}

gboolean g_buffered_output_stream_get_auto_grow(GBufferedOutputStream *stream) {
  g_return_val_if_fail(G_IS_BUFFERED_OUTPUT_STREAM(stream), FALSE);
  return stream->priv->auto_grow;
}

void g_buffered_output_stream_set_auto_grow(GBufferedOutputStream *stream, gboolean auto_grow) {
  g_return_if_fail(G_IS_BUFFERED_OUTPUT_STREAM(stream));
  // Reduces any nonzero value to TRUE. Otherwise a 2 would differ from a stored TRUE and cause a
  // notification without a change.
  auto_grow = auto_grow ? TRUE : FALSE;
  if (stream->priv->auto_grow != auto_grow) {
    stream->priv->auto_grow = auto_grow;
    g_object_notify(G_OBJECT(stream), "auto-grow");
  }
}

// Writes the held bytes to the base stream; what was not written moves to the front and is retried later.
static gboolean flush_buffer(GBufferedOutputStream *stream, GCancellable *cancellable, GError **error) {
  GBufferedOutputStreamPrivate *priv = stream->priv;
  // Receives the number of bytes the base stream took, which on a failure can be less than pos.
  // Both the move and the new pos depend on it.
  gsize written = 0;
  gboolean res = g_output_stream_write_all(G_FILTER_OUTPUT_STREAM(stream)->base_stream, priv->buffer, priv->pos,
                                           &written, cancellable, error);
  // memmove, because the two ranges can overlap. With pos 10 and written 4, bytes 4 to 9 move to
  // the front and pos becomes 6. This runs after a failure too, so that a retry does not send the
  // first 4 bytes twice.
  memmove(priv->buffer, priv->buffer + written, priv->pos - written);
  priv->pos -= written;
  return res;
}

// Gives the larger of double the size and the size plus count. From 4096, a count of 100 gives
// 8192 and a count of 10000 gives 14096. The sums are made in 64 bits because doubling a size of 3
// GiB would wrap in 32; the result is then capped at G_MAXUINT32.
guint32 _g_buffer_auto_grown_size(guint32 size, gsize count) {
  guint64 wanted = MAX(static_cast<guint64>(size) * 2, static_cast<guint64>(size) + count);
  return static_cast<guint32>(MIN(wanted, G_MAXUINT32));
}

// Without auto-grow a write larger than the room is a short write. With it the buffer grows first; one that
// cannot grow further is written out like a fixed one.
static gssize g_buffered_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                             GCancellable *cancellable, GError **error) {
  GBufferedOutputStream *bstream = G_BUFFERED_OUTPUT_STREAM(stream);
  GBufferedOutputStreamPrivate *priv = bstream->priv;
  // Cannot wrap, since pos <= size holds between operations.
  gsize room = priv->size - priv->pos;
  if (priv->auto_grow && room < count) {
    // Adds the full count to the size, not just the missing part, so unless the cap is met the
    // whole write fits afterwards. The public setter keeps the held bytes and notifies
    // buffer-size, so growth is visible to listeners.
    g_buffered_output_stream_set_buffer_size(bstream, _g_buffer_auto_grown_size(priv->size, count));
    room = priv->size - priv->pos;
  }
  // Reached with a full fixed buffer, or with a growing one that is full at the size cap. Flushing
  // only at this point is what gathers small writes into large ones.
  if (room == 0) {
    // On failure none of the caller's bytes have been taken, and what the base stream did not
    // accept is still held. After success pos is 0 and the room is the whole buffer.
    if (!flush_buffer(bstream, cancellable, error)) return -1;
    room = priv->size - priv->pos;
  }
  // With size 4096 and pos 4000, a write of 200 stores 96 bytes and returns 96. The caller has to
  // offer the other 104 again.
  count = MIN(count, room);
  memcpy(priv->buffer + priv->pos, buffer, count);
  priv->pos += count;
  return static_cast<gssize>(count);
}

static gboolean g_buffered_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  GBufferedOutputStream *bstream = G_BUFFERED_OUTPUT_STREAM(stream);
  // The held bytes must go down before the base stream is flushed, or that flush would not cover
  // them. If writing them fails, the base stream is not flushed.
  if (!flush_buffer(bstream, cancellable, error)) return FALSE;
  return g_output_stream_flush(G_FILTER_OUTPUT_STREAM(stream)->base_stream, cancellable, error);
}

// Closes the base stream (when the filter says so) even after a failed write-out; the public close has
// already flushed the base stream.
static gboolean write_out_and_close_base(GBufferedOutputStream *stream, gboolean ok, GCancellable *cancellable,
                                         GError **error) {
  // ok carries the outcome of the earlier write-out. A FALSE stays FALSE even if the base stream
  // closes without trouble, so the caller still learns that bytes were not written.
  GFilterOutputStream *filter = G_FILTER_OUTPUT_STREAM(stream);
  if (g_filter_output_stream_get_close_base_stream(filter)) {
    // After a failed write-out error may already hold a GError, which must not be overwritten. The
    // close in the other branch therefore passes a null pointer and drops its own error.
    if (ok) ok = g_output_stream_close(filter->base_stream, cancellable, error);
    else g_output_stream_close(filter->base_stream, cancellable, nullptr);
  }
  return ok;
}

static gboolean g_buffered_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  GBufferedOutputStream *bstream = G_BUFFERED_OUTPUT_STREAM(stream);
  // The result is passed on rather than returned at once, because the base stream has to be closed
  // in either case.
  gboolean ok = flush_buffer(bstream, cancellable, error);
  return write_out_and_close_base(bstream, ok, cancellable, error);
}

// ---- Asynchronous operations ----

namespace {

// What flush_buffer_thread does with the base stream once the buffer is written out. With both
// flags FALSE it just empties the buffer.
struct FlushData {
  gboolean flush_base;
  gboolean close_base;
};

// Record of one asynchronous write. flags must stay the first member: flush_buffer_thread reads
// the same pointer as a FlushData.
struct WriteData {
  FlushData flags;
  // Borrowed from the caller and read in the finish function, so the memory has to stay valid and
  // unchanged until then.
  const void *buffer;
  gsize count;
};

// Writes out the buffer, then flushes or closes the base stream as the record asks; the first error counts.
void flush_buffer_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  // Runs in a worker thread and changes the buffer and pos without a lock. Nothing else may use
  // the stream until the job has completed.
  GBufferedOutputStream *stream = G_BUFFERED_OUTPUT_STREAM(object);
  auto *flags = static_cast<FlushData *>(g_simple_async_result_get_op_res_gpointer(simple));
  GError *error = nullptr;
  gboolean ok = flush_buffer(stream, cancellable, &error);
  if (ok && flags->flush_base)
    ok = g_output_stream_flush(G_FILTER_OUTPUT_STREAM(stream)->base_stream, cancellable, &error);
  // Called even when ok is FALSE, so a failed write-out does not leave the base stream open. It
  // gets ok so that it knows whether error is already in use.
  if (flags->close_base) ok = write_out_and_close_base(stream, ok, cancellable, &error);
  if (!ok) _g_simple_async_result_take_error(simple, error);
}

}  // namespace

// Shared start of the asynchronous flush and close. They differ in the two flags and in the tag
// that marks which operation the result belongs to.
static void run_flush_job(GOutputStream *stream, gboolean flush_base, gboolean close_base, int io_priority,
                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data, gpointer tag) {
  auto *flags = g_new(FlushData, 1);
  flags->flush_base = flush_base;
  flags->close_base = close_base;
  _g_run_in_thread(G_OBJECT(stream), tag, flush_buffer_thread, io_priority, cancellable, callback, user_data, flags);
}

// Only makes room: the copy happens in the finish, which therefore never grows the buffer.
static void g_buffered_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data) {
  GBufferedOutputStreamPrivate *priv = G_BUFFERED_OUTPUT_STREAM(stream)->priv;
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         STREAMIO_TAG(g_buffered_output_stream_write_async));
  // Zeroed, so both flags are FALSE. If the worker runs for this write it empties the buffer and
  // neither flushes nor closes the base stream.
  auto *data = g_new0(WriteData, 1);
  data->buffer = buffer;
  data->count = count;
  // The result owns the record and frees it with g_free when it goes away, so the finish function
  // can still read it.
  g_simple_async_result_set_op_res_gpointer(simple, data, g_free);
  // With any room at all no I/O is needed, and completing from an idle handler keeps the callback
  // from running inside this call. A full buffer is emptied in a thread. auto_grow is not
  // consulted, so a large write ends as a short one.
  if (priv->size - priv->pos > 0) g_simple_async_result_complete_in_idle(simple);
  else g_simple_async_result_run_in_thread(simple, flush_buffer_thread, io_priority, cancellable);
  // Drops this function's own reference. The scheduled completion holds another until the callback
  // has run.
  g_object_unref(simple);
}

static gssize g_buffered_output_stream_write_finish(GOutputStream *stream, GAsyncResult *result, GError **) {
  GBufferedOutputStreamPrivate *priv = G_BUFFERED_OUTPUT_STREAM(stream)->priv;
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_buffered_output_stream_write_async));
  auto *data = static_cast<WriteData *>(g_simple_async_result_get_op_res_gpointer(simple));
  // With size 4096 and pos 4090, a request for 50 stores 6 bytes and returns 6. The room is
  // measured now, after any write-out by the worker.
  gsize count = MIN(data->count, priv->size - priv->pos);
  memcpy(priv->buffer + priv->pos, data->buffer, count);
  // This is where the write takes effect, so finish must run exactly once per result. Without it
  // nothing is stored, and a second call would append the bytes again.
  priv->pos += count;
  return static_cast<gssize>(count);
}

static void g_buffered_output_stream_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data) {
  // Flushes the base stream and leaves it open.
  run_flush_job(stream, TRUE, FALSE, io_priority, cancellable, callback, user_data,
                STREAMIO_TAG(g_buffered_output_stream_flush_async));
}

// Reads neither the result nor the error. A failure is recorded in the result object by
// flush_buffer_thread.
static gboolean g_buffered_output_stream_flush_finish(GOutputStream *, GAsyncResult *, GError **) { return TRUE; }

static void g_buffered_output_stream_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data) {
  // Asks for the close but for no flush of the base stream. Whether the base stream is really
  // closed is still decided by the filter's close-base-stream setting.
  run_flush_job(stream, FALSE, TRUE, io_priority, cancellable, callback, user_data,
                STREAMIO_TAG(g_buffered_output_stream_close_async));
}

static gboolean g_buffered_output_stream_close_finish(GOutputStream *, GAsyncResult *, GError **) { return TRUE; }
