// A memory output stream writes into one block that grows through a caller-supplied reallocation function
// (powers of two, at least 16 bytes, at most 4 GiB - 1). It never blocks, so its asynchronous forms run at
// once and complete in an idle callback.
#include <cstring>

#include "gstream_internal.h"

// data_size <= size; pos may lie beyond size after a seek.
struct _GMemoryOutputStreamPrivate {
  // The current block. A resize may replace it, so pointers handed out earlier can go stale.
  guint8 *data;
  // The capacity of the block, not the amount written.
  gsize size;
  gsize data_size;  // the highest position a write has reached
  // Where the next write starts. Seeking and truncating can both leave it past the end of the
  // block.
  gsize pos;
  // Null means a block of fixed size: writes fill what is there and then fail.
  GReallocFunc realloc_fn;
  // Given the last block at finalization. When null, freeing the block is left to the caller.
  GDestroyNotify destroy;
};

constexpr gsize MAX_DATA_SIZE = G_MAXUINT32;
constexpr gsize MIN_ARRAY_SIZE = 16;

static void g_memory_output_stream_seekable_iface_init(GSeekableIface *iface);

STREAMIO_TYPE_NAMES(MemoryOutputStream)
STREAMIO_PRIVATE_NAME(MemoryOutputStream)
G_DEFINE_TYPE_WITH_CODE(StreamioMemoryOutputStream, g_memory_output_stream, G_TYPE_OUTPUT_STREAM,
                        G_ADD_PRIVATE(StreamioMemoryOutputStream)
                            G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, g_memory_output_stream_seekable_iface_init))

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GMemoryOutputStream, GOutputStream, priv, 0);
STREAMIO_SLOTS(GMemoryOutputStream, GOutputStream, 1);
STREAMIO_SLOTS(GMemoryOutputStreamClass, GOutputStreamClass, 0);

static void g_memory_output_stream_finalize(GObject *object) {
  GMemoryOutputStreamPrivate *priv = G_MEMORY_OUTPUT_STREAM(object)->priv;
  if (priv->destroy != nullptr) priv->destroy(priv->data);
  G_OBJECT_CLASS(g_memory_output_stream_parent_class)->finalize(object);
}

// Going over the limit reports FAILED, whereas a block that cannot grow reports NO_SPACE, so
// callers can tell them apart.
static void set_size_limit_error(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Reached maximum data array limit"));
}

// A partial result is acceptable to a write that can still put some bytes below the current size.
static gboolean array_resize(GMemoryOutputStream *ostream, gsize size, gboolean allow_partial, GError **error) {
  GMemoryOutputStreamPrivate *priv = ostream->priv;
  if (size > MAX_DATA_SIZE) {
    set_size_limit_error(error);
    return FALSE;
  }
  // Comes before the check for a reallocation function, so truncating a fixed block to its present
  // size succeeds.
  if (size == priv->size) return TRUE;
  // TRUE from here on may mean that nothing was resized, so a caller allowing partial results must
  // read priv->size again. For a fixed block of 10 bytes with pos 8, a write of 4 is let through
  // and stores 2.
  gboolean partial_ok = allow_partial && priv->pos < priv->size;
  if (priv->realloc_fn == nullptr) {
    if (partial_ok) return TRUE;
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Memory output stream not resizable"));
    return FALSE;
  }
  auto *data = static_cast<guint8 *>(priv->realloc_fn(priv->data, size));
  // Null is a failure only for a non-zero size, since resizing to 0 may properly free the block.
  // The fields are not updated until the call has succeeded, so a failure keeps the old block.
  if (data == nullptr && size > 0) {
    if (partial_ok) return TRUE;
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Failed to resize memory output stream"));
    return FALSE;
  }
  // Clears the added bytes, so a gap left by seeking past the old end reads as zeros. It has to
  // run while priv->size still holds the old size.
  if (size > priv->size) memset(data + priv->size, 0, size - priv->size);
  priv->data = data;
  priv->size = size;
  // Shrinking cuts the written length: 20 bytes written and then resized to 8 leave 8. Growing
  // does not change it.
  priv->data_size = MIN(priv->data_size, size);
  return TRUE;
}

// The smallest power of two not below needed, and at least 16; needed beyond the limit is returned as is,
// for the resize to refuse.
static gsize grown_size(guint64 needed) {
  if (needed > MAX_DATA_SIZE) return static_cast<gsize>(needed);
  // Doubling keeps reallocations few over many small writes: 5 needed bytes give 16, 17 give 32,
  // and 32 stay 32.
  gsize size = MIN_ARRAY_SIZE;
  while (size < needed) size *= 2;
  return size;
}

// Grows the block when needed, then stores as much as fits and returns that number. On a fixed
// block it may be less than count, so callers must look at the result.
static gssize g_memory_output_stream_write(GOutputStream *stream, const void *buffer, gsize count, GCancellable *,
                                           GError **error) {
  GMemoryOutputStream *ostream = G_MEMORY_OUTPUT_STREAM(stream);
  GMemoryOutputStreamPrivate *priv = ostream->priv;
  // An empty write neither allocates nor fails, even when pos lies beyond the block.
  if (count == 0) return 0;
  // pos is at most 4 GiB - 1 and count below 2^63: the sum fits.
  guint64 needed = static_cast<guint64>(priv->pos) + count;
  if (needed > priv->size && !array_resize(ostream, grown_size(needed), TRUE, error)) return -1;
  // The subtraction cannot wrap: either the block now reaches needed, or array_resize accepted a
  // partial write, which it does only when pos is below size.
  gsize n = MIN(count, priv->size - priv->pos);
  memcpy(priv->data + priv->pos, buffer, n);
  priv->pos += n;
  // Writing after a seek back must not lower the mark: with 20 bytes written, 4 more at position 0
  // leave it at 20.
  priv->data_size = MAX(priv->data_size, priv->pos);
  return static_cast<gssize>(n);
}

// The block outlives the close, so its contents can still be fetched until the stream is
// finalized.
static gboolean g_memory_output_stream_close(GOutputStream *, GCancellable *, GError **) { return TRUE; }

static void g_memory_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count, int,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         STREAMIO_TAG(g_memory_output_stream_write_async));
  GError *error = nullptr;
  // The bytes are copied during this call, so the caller's buffer is no longer needed once it
  // returns. Going through the class honours a subclass's write_fn.
  gssize n = G_OUTPUT_STREAM_GET_CLASS(stream)->write_fn(stream, buffer, count, cancellable, &error);
  g_simple_async_result_set_op_res_gssize(simple, n);
  // Hands the error over to the result, so it is not freed here.
  if (n == -1) _g_simple_async_result_take_error(simple, error);
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

static gssize g_memory_output_stream_write_finish(GOutputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  // A result of another operation only draws a warning. A failed write yields the -1 stored when
  // it ran.
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_memory_output_stream_write_async));
  return g_simple_async_result_get_op_res_gssize(simple);
}

static void g_memory_output_stream_close_async(GOutputStream *stream, int, GCancellable *, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         STREAMIO_TAG(g_memory_output_stream_close_async));
  // Completes from the main loop, so the callback does not run inside this call.
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

static gboolean g_memory_output_stream_close_finish(GOutputStream *, GAsyncResult *, GError **) { return TRUE; }

static void g_memory_output_stream_class_init(GMemoryOutputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_memory_output_stream_finalize;
  GOutputStreamClass *ostream_class = G_OUTPUT_STREAM_CLASS(klass);
  ostream_class->write_fn = g_memory_output_stream_write;
  ostream_class->close_fn = g_memory_output_stream_close;
  ostream_class->write_async = g_memory_output_stream_write_async;
  ostream_class->write_finish = g_memory_output_stream_write_finish;
  ostream_class->close_async = g_memory_output_stream_close_async;
  ostream_class->close_finish = g_memory_output_stream_close_finish;
}

static void g_memory_output_stream_init(GMemoryOutputStream *stream) {
  // Zeroed private memory gives pos and data_size 0; the constructor below fills in the rest.
  stream->priv = static_cast<GMemoryOutputStreamPrivate *>(g_memory_output_stream_get_instance_private(stream));
}

// The stream takes over the block as capacity, not as content: data_size starts at 0 and the first
// write lands on its first byte. With null data, length 0 and a reallocation function, the first
// small write allocates 16 bytes.
GOutputStream *g_memory_output_stream_new(gpointer data, gsize len, GReallocFunc realloc_fn, GDestroyNotify destroy) {
  auto *stream = G_MEMORY_OUTPUT_STREAM(g_object_new(G_TYPE_MEMORY_OUTPUT_STREAM, nullptr));
  GMemoryOutputStreamPrivate *priv = stream->priv;
  priv->data = static_cast<guint8 *>(data);
  priv->size = len;
  priv->realloc_fn = realloc_fn;
  priv->destroy = destroy;
  return G_OUTPUT_STREAM(stream);
}

// The pointer is borrowed, and valid only until a write or truncate resizes the block or the
// stream is finalized.
gpointer g_memory_output_stream_get_data(GMemoryOutputStream *ostream) {
  g_return_val_if_fail(G_IS_MEMORY_OUTPUT_STREAM(ostream), NULL);
  return ostream->priv->data;
}

// Returns the capacity. After 5 bytes are written to an empty growable stream this is 16, while
// g_memory_output_stream_get_data_size gives 5; use the latter to read the contents.
gsize g_memory_output_stream_get_size(GMemoryOutputStream *ostream) {
  g_return_val_if_fail(G_IS_MEMORY_OUTPUT_STREAM(ostream), 0);
  return ostream->priv->size;
}

gsize g_memory_output_stream_get_data_size(GMemoryOutputStream *ostream) {
  g_return_val_if_fail(G_IS_MEMORY_OUTPUT_STREAM(ostream), 0);
  return ostream->priv->data_size;
}

// ---- Seeking ----

static goffset g_memory_output_stream_tell(GSeekable *seekable) {
  return static_cast<goffset>(G_MEMORY_OUTPUT_STREAM(seekable)->priv->pos);
}

static gboolean g_memory_output_stream_can_seek(GSeekable *) { return TRUE; }

// From the end means from the capacity, not the data size; nothing is allocated before the next write.
static gboolean g_memory_output_stream_seek(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *,
                                            GError **error) {
  GMemoryOutputStreamPrivate *priv = G_MEMORY_OUTPUT_STREAM(seekable)->priv;
  goffset base;
  // With 5 bytes written into a block of 16, seeking to offset 0 from the end gives position 16,
  // not 5.
  if (!_g_seek_base(type, static_cast<goffset>(priv->pos), static_cast<goffset>(priv->size), &base, error))
    return FALSE;
  goffset target;
  // Here and below, a target too far forward is reported as the size limit, and one before the
  // start as an invalid request.
  if (__builtin_add_overflow(base, offset, &target)) {
    if (offset < 0) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid seek request"));
    else set_size_limit_error(error);
    return FALSE;
  }
  if (target < 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid seek request"));
    return FALSE;
  }
  // Keeps pos within the limit, which g_memory_output_stream_write relies on when it adds count to
  // it.
  if (static_cast<guint64>(target) > MAX_DATA_SIZE) {
    set_size_limit_error(error);
    return FALSE;
  }
  priv->pos = static_cast<gsize>(target);
  return TRUE;
}

static gboolean g_memory_output_stream_can_truncate(GSeekable *seekable) {
  // Changing the size needs the reallocation function, so a fixed block answers FALSE.
  return G_MEMORY_OUTPUT_STREAM(seekable)->priv->realloc_fn != nullptr;
}

// The position stays where it is.
static gboolean g_memory_output_stream_truncate(GSeekable *seekable, goffset offset, GCancellable *, GError **error) {
  // Partial results are not allowed: the block gets exactly this size, without rounding to a power
  // of two, or the call fails. A larger offset extends the block with zeros and leaves data_size
  // as it was.
  return array_resize(G_MEMORY_OUTPUT_STREAM(seekable), static_cast<gsize>(offset), FALSE, error);
}

static void g_memory_output_stream_seekable_iface_init(GSeekableIface *iface) {
  iface->tell = g_memory_output_stream_tell;
  iface->can_seek = g_memory_output_stream_can_seek;
  iface->seek = g_memory_output_stream_seek;
  iface->can_truncate = g_memory_output_stream_can_truncate;
  iface->truncate_fn = g_memory_output_stream_truncate;
}
