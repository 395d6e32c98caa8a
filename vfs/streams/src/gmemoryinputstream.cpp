// A memory input stream reads a sequence of caller-owned chunks without copying them. It never blocks, so its
// asynchronous forms run at once and complete in an idle callback.
#include <cstring>

#include "gstream_internal.h"

namespace {

// One piece of the stream's content. The bytes stay the caller's memory and must remain valid and
// unchanged in place while the stream may read them.
struct Chunk {
  const guint8 *data;
  gsize len;
  // Null when the stream has nothing to release. It runs at finalization, not once the chunk has
  // been read, because a seek can come back to it.
  GDestroyNotify destroy;
};

}  // namespace

// 0 <= pos <= total, the sum of the chunks' lengths.
struct _GMemoryInputStreamPrivate {
  // The array itself belongs to the stream and may move when a chunk is added, so no pointer to an
  // element may be kept across g_memory_input_stream_add_data.
  Chunk *chunks;
  guint n_chunks;
  guint capacity;
  // Kept up to date by g_memory_input_stream_add_data, so that reading, skipping and seeking need
  // not add up the chunks.
  gsize total;
  // Counted from the start of the first chunk. No current chunk is stored; each read finds it anew
  // from pos.
  gsize pos;
};

static void g_memory_input_stream_seekable_iface_init(GSeekableIface *iface);

STREAMIO_TYPE_NAMES(MemoryInputStream)
STREAMIO_PRIVATE_NAME(MemoryInputStream)
G_DEFINE_TYPE_WITH_CODE(StreamioMemoryInputStream, g_memory_input_stream, G_TYPE_INPUT_STREAM,
                        G_ADD_PRIVATE(StreamioMemoryInputStream)
                            G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, g_memory_input_stream_seekable_iface_init))

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GMemoryInputStream, GInputStream, priv, 0);
STREAMIO_SLOTS(GMemoryInputStream, GInputStream, 1);
STREAMIO_SLOTS(GMemoryInputStreamClass, GInputStreamClass, 0);

static void g_memory_input_stream_finalize(GObject *object) {
  GMemoryInputStreamPrivate *priv = G_MEMORY_INPUT_STREAM(object)->priv;
  // Destroy functions run in the order the chunks were added. The cast is needed because
  // GDestroyNotify takes a non-const pointer.
  for (guint i = 0; i < priv->n_chunks; i++)
    if (priv->chunks[i].destroy != nullptr) priv->chunks[i].destroy(const_cast<guint8 *>(priv->chunks[i].data));
  g_free(priv->chunks);
  G_OBJECT_CLASS(g_memory_input_stream_parent_class)->finalize(object);
}

// Copies across chunk borders and returns fewer bytes than asked only at the end, where it returns
// 0. With chunks of 3 and 5 bytes, pos 2 and count 4, it takes 1 byte from the first chunk and 3
// from the second, and pos becomes 6.
static gssize g_memory_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *, GError **) {
  GMemoryInputStreamPrivate *priv = G_MEMORY_INPUT_STREAM(stream)->priv;
  // The subtraction cannot wrap, since pos never exceeds total.
  count = MIN(count, priv->total - priv->pos);
  // The chunk holding pos is the first one whose end lies beyond it.
  gsize chunk_start = 0;
  // An empty chunk at pos is passed over as well. At the end of the data i reaches n_chunks, but
  // count is then 0 and the copy loop does not touch the array.
  guint i = 0;
  while (i < priv->n_chunks && chunk_start + priv->chunks[i].len <= priv->pos) chunk_start += priv->chunks[i++].len;
  gsize copied = 0;
  gsize offset = priv->pos - chunk_start;
  // Needs no check on i: count was cut to the bytes that remain, so the chunks from i on hold
  // enough.
  while (copied < count) {
    gsize n = MIN(count - copied, priv->chunks[i].len - offset);
    memcpy(static_cast<guint8 *>(buffer) + copied, priv->chunks[i].data + offset, n);
    copied += n;
    // Only the first chunk is entered part-way; the later ones are read from their start.
    offset = 0;
    i++;
  }
  priv->pos += count;
  return static_cast<gssize>(count);
}

static gssize g_memory_input_stream_skip(GInputStream *stream, gsize count, GCancellable *, GError **) {
  GMemoryInputStreamPrivate *priv = G_MEMORY_INPUT_STREAM(stream)->priv;
  count = MIN(count, priv->total - priv->pos);
  // Moving pos is enough, because the next read looks up its chunk. With total 8 and pos 6,
  // skipping 5 moves to 8 and returns 2.
  priv->pos += count;
  return static_cast<gssize>(count);
}

// Nothing is released here; the chunks live until the stream is finalized.
static gboolean g_memory_input_stream_close(GInputStream *, GCancellable *, GError **) { return TRUE; }

// The asynchronous forms run the operation at once; the result is tagged with the asynchronous function.
static void complete_count_in_idle(GInputStream *stream, gssize count, GAsyncReadyCallback callback, gpointer user_data,
                                   gpointer tag) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data, tag);
  g_simple_async_result_set_op_res_gssize(simple, count);
  // The callback waits for the main loop, so it does not run before the asynchronous function has
  // returned to its caller.
  g_simple_async_result_complete_in_idle(simple);
  // The pending idle completion holds its own reference to the result.
  g_object_unref(simple);
}

static void g_memory_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int,
                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data) {
  // Calls through the class, so a subclass's read_fn is honoured. The buffer is filled and pos has
  // moved before this function returns; only the notification is delayed.
  gssize n = G_INPUT_STREAM_GET_CLASS(stream)->read_fn(stream, buffer, count, cancellable, nullptr);
  complete_count_in_idle(stream, n, callback, user_data, STREAMIO_TAG(g_memory_input_stream_read_async));
}

static gssize g_memory_input_stream_read_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  // A result from another operation draws a warning, but its count is still returned.
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_memory_input_stream_read_async));
  return g_simple_async_result_get_op_res_gssize(simple);
}

static void g_memory_input_stream_skip_async(GInputStream *stream, gsize count, int, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  // As in the asynchronous read, the position moves now and the callback later sees the count.
  gssize n = G_INPUT_STREAM_GET_CLASS(stream)->skip(stream, count, cancellable, nullptr);
  complete_count_in_idle(stream, n, callback, user_data, STREAMIO_TAG(g_memory_input_stream_skip_async));
}

static gssize g_memory_input_stream_skip_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_memory_input_stream_skip_async));
  return g_simple_async_result_get_op_res_gssize(simple);
}

static void g_memory_input_stream_close_async(GInputStream *stream, int, GCancellable *, GAsyncReadyCallback callback,
                                              gpointer user_data) {
  // No value is stored in the result: its completion is the whole message.
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         STREAMIO_TAG(g_memory_input_stream_close_async));
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

static gboolean g_memory_input_stream_close_finish(GInputStream *, GAsyncResult *, GError **) { return TRUE; }

static void g_memory_input_stream_class_init(GMemoryInputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_memory_input_stream_finalize;
  GInputStreamClass *istream_class = G_INPUT_STREAM_CLASS(klass);
  istream_class->read_fn = g_memory_input_stream_read;
  istream_class->skip = g_memory_input_stream_skip;
  istream_class->close_fn = g_memory_input_stream_close;
  istream_class->read_async = g_memory_input_stream_read_async;
  istream_class->read_finish = g_memory_input_stream_read_finish;
  istream_class->skip_async = g_memory_input_stream_skip_async;
  istream_class->skip_finish = g_memory_input_stream_skip_finish;
  istream_class->close_async = g_memory_input_stream_close_async;
  istream_class->close_finish = g_memory_input_stream_close_finish;
}

static void g_memory_input_stream_init(GMemoryInputStream *stream) {
  // Private memory starts zeroed, which is a valid empty stream: no chunks, capacity 0, pos equal
  // to total.
  stream->priv = static_cast<GMemoryInputStreamPrivate *>(g_memory_input_stream_get_instance_private(stream));
}

GInputStream *g_memory_input_stream_new(void) {
  return G_INPUT_STREAM(g_object_new(G_TYPE_MEMORY_INPUT_STREAM, nullptr));
}

// The data is not copied. If it is null, g_memory_input_stream_add_data warns and returns, and the
// caller gets an empty stream.
GInputStream *g_memory_input_stream_new_from_data(const void *data, gssize len, GDestroyNotify destroy) {
  GInputStream *stream = g_memory_input_stream_new();
  g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), data, len, destroy);
  return stream;
}

// Appends behind the existing chunks and leaves pos alone, so a reader that had reached the end
// finds more bytes on its next read.
void g_memory_input_stream_add_data(GMemoryInputStream *stream, const void *data, gssize len, GDestroyNotify destroy) {
  g_return_if_fail(G_IS_MEMORY_INPUT_STREAM(stream));
  g_return_if_fail(data != NULL);
  GMemoryInputStreamPrivate *priv = stream->priv;
  // -1 stands for a null-terminated string, whose terminator is left out: "abc" adds 3 bytes.
  if (len == -1) len = static_cast<gssize>(strlen(static_cast<const char *>(data)));
  if (priv->n_chunks == priv->capacity) {
    // Capacity goes 4, 8, 16 and so on; the fifth chunk causes the first move of the array.
    priv->capacity = priv->capacity == 0 ? 4 : priv->capacity * 2;
    // g_renew allocates afresh when the pointer is null, and ends the program rather than return
    // null, so the result is used unchecked.
    priv->chunks = g_renew(Chunk, priv->chunks, priv->capacity);
  }
  priv->chunks[priv->n_chunks++] = Chunk{static_cast<const guint8 *>(data), static_cast<gsize>(len), destroy};
  priv->total += static_cast<gsize>(len);
}

// ---- Seeking ----

static goffset g_memory_input_stream_tell(GSeekable *seekable) {
  return static_cast<goffset>(G_MEMORY_INPUT_STREAM(seekable)->priv->pos);
}

static gboolean g_memory_input_stream_can_seek(GSeekable *) { return TRUE; }

// Works out the target completely before touching pos, so a refused seek leaves the position
// unchanged.
static gboolean g_memory_input_stream_seek(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *,
                                           GError **error) {
  GMemoryInputStreamPrivate *priv = G_MEMORY_INPUT_STREAM(seekable)->priv;
  goffset base;
  if (!_g_seek_base(type, static_cast<goffset>(priv->pos), static_cast<goffset>(priv->total), &base, error))
    return FALSE;
  // A huge offset must not wrap around into the stream.
  goffset target;
  // The end itself is a legal target, from which reads return 0. With total 8, a target of 8 is
  // accepted, while 9 and -1 are refused.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || static_cast<guint64>(target) > priv->total) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid seek request"));
    return FALSE;
  }
  priv->pos = static_cast<gsize>(target);
  return TRUE;
}

static gboolean g_memory_input_stream_can_truncate(GSeekable *) { return FALSE; }

// Agrees with can_truncate: the chunks are the caller's, and their lengths are fixed once added.
static gboolean g_memory_input_stream_truncate(GSeekable *, goffset, GCancellable *, GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Cannot truncate GMemoryInputStream"));
  return FALSE;
}

static void g_memory_input_stream_seekable_iface_init(GSeekableIface *iface) {
  iface->tell = g_memory_input_stream_tell;
  iface->can_seek = g_memory_input_stream_can_seek;
  iface->seek = g_memory_input_stream_seek;
  iface->can_truncate = g_memory_input_stream_can_truncate;
  iface->truncate_fn = g_memory_input_stream_truncate;
}
