// A buffered input stream reads its base stream in large pieces and serves small reads from memory; callers
// may look ahead (peek), ask for more to be buffered (fill) and read single bytes.
#include <cstring>

#include "gstream_internal.h"

// The bytes from pos to end are buffered: pos <= end <= size.
struct _GBufferedInputStreamPrivate {
  // Owned by the stream and replaced as a whole on a resize, so pointers into it don't outlast
  // one.
  guint8 *buffer;
  guint32 size;
  // Next byte to hand out; reading moves pos forward, while filling appends at end.
  gsize pos;
  gsize end;
  GAsyncReadyCallback outstanding_callback;  // the caller's callback while fill_async runs
};

// GObject property ids start at 1, so PROP_0 only takes up the zero.
enum { PROP_0, PROP_BUFSIZE };

constexpr guint32 DEFAULT_BUFFER_SIZE = 4096;

STREAMIO_TYPE_NAMES(BufferedInputStream)
STREAMIO_PRIVATE_NAME(BufferedInputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioBufferedInputStream, g_buffered_input_stream, G_TYPE_FILTER_INPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GBufferedInputStream, GFilterInputStream, priv, 0);
STREAMIO_SLOTS(GBufferedInputStream, GFilterInputStream, 1);
STREAMIO_SLOT(GBufferedInputStreamClass, GFilterInputStreamClass, fill, 0);
STREAMIO_SLOT(GBufferedInputStreamClass, GFilterInputStreamClass, fill_async, 1);
STREAMIO_SLOT(GBufferedInputStreamClass, GFilterInputStreamClass, fill_finish, 2);
STREAMIO_SLOTS(GBufferedInputStreamClass, GFilterInputStreamClass, 3);

static gssize g_buffered_input_stream_real_fill(GBufferedInputStream *stream, gssize count, GCancellable *cancellable,
                                                GError **error);
static void g_buffered_input_stream_real_fill_async(GBufferedInputStream *stream, gssize count, int io_priority,
                                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data);
static gssize g_buffered_input_stream_real_fill_finish(GBufferedInputStream *stream, GAsyncResult *result,
                                                       GError **error);
static gssize g_buffered_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                           GError **error);
static gssize g_buffered_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable,
                                           GError **error);
static void g_buffered_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data);
static gssize g_buffered_input_stream_read_finish(GInputStream *stream, GAsyncResult *result, GError **error);
static void g_buffered_input_stream_skip_async(GInputStream *stream, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data);
static gssize g_buffered_input_stream_skip_finish(GInputStream *stream, GAsyncResult *result, GError **error);

static void g_buffered_input_stream_set_property(GObject *object, guint prop_id, const GValue *value,
                                                 GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_BUFSIZE:
      // Construction comes through here too, so this call is also what first allocates the buffer.
      g_buffered_input_stream_set_buffer_size(G_BUFFERED_INPUT_STREAM(object), g_value_get_uint(value));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_buffered_input_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_BUFSIZE: g_value_set_uint(value, G_BUFFERED_INPUT_STREAM(object)->priv->size); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_buffered_input_stream_finalize(GObject *object) {
  // Only the buffer is released here; the base stream is left to the parent class.
  g_free(G_BUFFERED_INPUT_STREAM(object)->priv->buffer);
  G_OBJECT_CLASS(g_buffered_input_stream_parent_class)->finalize(object);
}

static void g_buffered_input_stream_class_init(GBufferedInputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_buffered_input_stream_set_property;
  gobject_class->get_property = g_buffered_input_stream_get_property;
  gobject_class->finalize = g_buffered_input_stream_finalize;

  // GInputStream's public calls reach these methods with the pending flag already set. They must
  // therefore not call this class's public fill functions, which would try to set it again and
  // fail.
  GInputStreamClass *istream_class = G_INPUT_STREAM_CLASS(klass);
  istream_class->read_fn = g_buffered_input_stream_read;
  istream_class->skip = g_buffered_input_stream_skip;
  istream_class->read_async = g_buffered_input_stream_read_async;
  istream_class->read_finish = g_buffered_input_stream_read_finish;
  istream_class->skip_async = g_buffered_input_stream_skip_async;
  istream_class->skip_finish = g_buffered_input_stream_skip_finish;

  // Subclasses may replace these three. Reads, skips and read_byte go through the class table, so
  // a replacement serves them as well.
  klass->fill = g_buffered_input_stream_real_fill;
  klass->fill_async = g_buffered_input_stream_real_fill_async;
  klass->fill_finish = g_buffered_input_stream_real_fill_finish;

  // G_PARAM_CONSTRUCT makes GObject set this property on each new instance, with the default if
  // the caller gave no value. Without it, a stream would start with a null buffer of size 0.
  g_object_class_install_property(
      gobject_class, PROP_BUFSIZE,
      g_param_spec_uint("buffer-size", "Buffer Size", "The size of the backend buffer", 1, G_MAXUINT32,
                        DEFAULT_BUFFER_SIZE,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS)));
}

static void g_buffered_input_stream_init(GBufferedInputStream *stream) {
  stream->priv = static_cast<GBufferedInputStreamPrivate *>(g_buffered_input_stream_get_instance_private(stream));
}

GInputStream *g_buffered_input_stream_new(GInputStream *base_stream) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(base_stream), NULL);
  return G_INPUT_STREAM(g_object_new(G_TYPE_BUFFERED_INPUT_STREAM, "base-stream", base_stream, nullptr));
}

// The property holds a guint, so a larger size is capped first; a plain cast would turn 2^32 + 1
// into 1.
GInputStream *g_buffered_input_stream_new_sized(GInputStream *base_stream, gsize size) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(base_stream), NULL);
  return G_INPUT_STREAM(g_object_new(G_TYPE_BUFFERED_INPUT_STREAM, "base-stream", base_stream, "buffer-size",
                                     static_cast<guint>(MIN(size, G_MAXUINT32)), nullptr));
}

gsize g_buffered_input_stream_get_buffer_size(GBufferedInputStream *stream) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), 0);
  return stream->priv->size;
}

// The new size never drops below what is buffered; the buffered bytes move to the front. The new buffer comes
// from allocate (GLib's aborting or trying allocator); FALSE when it gave none, the buffer left as it was.
static gboolean resize_buffer(GBufferedInputStream *stream, gsize size, gpointer (*allocate)(gsize)) {
  // With 4096 bytes, pos 100 and end 1100, a request for 500 is raised to the 1000 bytes still
  // unread, and afterwards pos is 0, end 1000 and size 1000.
  GBufferedInputStreamPrivate *priv = stream->priv;
  size = MIN(size, G_MAXUINT32);
  // An unchanged size returns early, so neither the bytes move nor a notification is sent.
  if (size == priv->size) return TRUE;
  gsize available = priv->end - priv->pos;
  size = MAX(size, available);
  auto *buffer = static_cast<guint8 *>(allocate(size));
  // GLib's allocators return NULL for 0 bytes, which is no failure. The stream's fields are
  // untouched up to here, so a failed attempt leaves it usable.
  if (buffer == nullptr && size > 0) return FALSE;
  // The buffer is null only on the first call, made during construction.
  if (priv->buffer != nullptr) memcpy(buffer, priv->buffer + priv->pos, available);
  g_free(priv->buffer);
  priv->buffer = buffer;
  priv->pos = 0;
  priv->end = available;
  // The cast loses nothing: the request was capped at G_MAXUINT32, and the unread bytes fitted in
  // a buffer whose size is a guint32.
  priv->size = static_cast<guint32>(size);
  g_object_notify(G_OBJECT(stream), "buffer-size");
  return TRUE;
}

// Uses the aborting allocator, so running out of memory ends the program; the variant below
// reports FALSE to its caller instead.
void g_buffered_input_stream_set_buffer_size(GBufferedInputStream *stream, gsize size) {
  g_return_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream));
  resize_buffer(stream, size, g_malloc);
}

gboolean _g_buffered_input_stream_try_set_buffer_size(GBufferedInputStream *stream, gsize size) {
  return resize_buffer(stream, size, g_try_malloc);
}

// Doubles the size and stops at the type's limit: 4096 gives 8192, and anything above G_MAXUINT32
// / 2 gives G_MAXUINT32, as doubling would wrap round. At the limit itself the result is 0,
// meaning that no growth is left.
guint32 _g_buffer_grown_size(guint32 size) {
  if (size == G_MAXUINT32) return 0;
  return size <= G_MAXUINT32 / 2 ? size * 2 : G_MAXUINT32;
}

gsize g_buffered_input_stream_get_available(GBufferedInputStream *stream) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), 0);
  return stream->priv->end - stream->priv->pos;
}

// Copies without consuming: pos stays put and the base stream is not asked for more. With 10 bytes
// buffered, offset 8 and count 5 give 2 bytes; an offset at or beyond the end gives 0.
gsize g_buffered_input_stream_peek(GBufferedInputStream *stream, void *buffer, gsize offset, gsize count) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), 0);
  g_return_val_if_fail(buffer != NULL, 0);
  GBufferedInputStreamPrivate *priv = stream->priv;
  gsize available = priv->end - priv->pos;
  // This test also keeps the unsigned subtraction below from wrapping round.
  if (offset > available) return 0;
  count = MIN(count, available - offset);
  memcpy(buffer, priv->buffer + priv->pos + offset, count);
  return count;
}

// Hands out a pointer into the live buffer, not a copy. It holds only until the buffer changes: a
// fill may move or overwrite the bytes, and a resize frees the old buffer.
const void *g_buffered_input_stream_peek_buffer(GBufferedInputStream *stream, gsize *count) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), NULL);
  GBufferedInputStreamPrivate *priv = stream->priv;
  if (count != nullptr) *count = priv->end - priv->pos;
  return priv->buffer + priv->pos;
}

// Moves the unread bytes to the front, so the free room lies in one piece behind them. The two
// ranges may overlap, hence memmove.
static void compact_buffer(GBufferedInputStreamPrivate *priv) {
  gsize available = priv->end - priv->pos;
  memmove(priv->buffer, priv->buffer + priv->pos, available);
  priv->pos = 0;
  priv->end = available;
}

// The count a fill may read: -1 means the whole size, and no more than the free room. Compacts when the
// room behind the buffered bytes is too small.
static gsize prepare_fill(GBufferedInputStreamPrivate *priv, gssize count) {
  // With size 4096, pos 3000, end 4000 and count 2000, the total room is 3096, so want stays 2000.
  // Only 96 bytes are free behind end, so the 1000 unread bytes move to the front and the read
  // goes in at offset 1000. A count of 50 would have fitted without a move.
  gsize want = count == -1 ? priv->size : static_cast<gsize>(count);
  gsize room = priv->size - (priv->end - priv->pos);
  // A full buffer makes this 0: a fill never drops unread bytes to make room.
  want = MIN(want, room);
  if (priv->size - priv->end < want) compact_buffer(priv);
  return want;
}

// Appends to what is buffered with a single read of the base stream, so fewer bytes than asked for
// may arrive.
static gssize g_buffered_input_stream_real_fill(GBufferedInputStream *stream, gssize count, GCancellable *cancellable,
                                                GError **error) {
  GBufferedInputStreamPrivate *priv = stream->priv;
  gsize want = prepare_fill(priv, count);
  // The address is taken after prepare_fill, which may have changed end.
  gssize nread = g_input_stream_read(G_FILTER_INPUT_STREAM(stream)->base_stream, priv->buffer + priv->end, want,
                                     cancellable, error);
  // End of stream (0) and failure (-1) leave the buffer's contents as they were.
  if (nread > 0) priv->end += nread;
  return nread;
}

// The entry for outside callers: it takes the pending flag around the class's fill, so no other
// operation on this stream can start meanwhile. Code already inside an operation calls the class
// method directly.
gssize g_buffered_input_stream_fill(GBufferedInputStream *stream, gssize count, GCancellable *cancellable,
                                    GError **error) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), -1);
  // -1 is the one negative count with a meaning: fill as much as fits.
  if (count < -1) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Too large count value passed to %s"), G_STRFUNC);
    return -1;
  }
  GInputStream *input = G_INPUT_STREAM(stream);
  if (!g_input_stream_set_pending(input, error)) return -1;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gssize res = G_BUFFERED_INPUT_STREAM_GET_CLASS(stream)->fill(stream, count, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  // Reached after success and failure alike; a flag left set would block each later operation.
  g_input_stream_clear_pending(input);
  return res;
}

static void fill_async_callback(GObject *source_object, GAsyncResult *result, gpointer user_data) {
  auto *simple = G_SIMPLE_ASYNC_RESULT(user_data);
  // This call returns a new reference, released below, so the stream stays alive while the
  // caller's callback runs.
  auto *stream = G_BUFFERED_INPUT_STREAM(g_async_result_get_source_object(G_ASYNC_RESULT(simple)));
  GError *error = nullptr;
  gssize res = g_input_stream_read_finish(G_INPUT_STREAM(source_object), result, &error);
  g_simple_async_result_set_op_res_gssize(simple, res);
  // The error passes to the result, which then owns it.
  if (res == -1) _g_simple_async_result_take_error(simple, error);
  else if (res > 0) stream->priv->end += res;
  // Already in a main-loop callback.
  g_simple_async_result_complete(simple);
  g_object_unref(stream);
  // Drops the reference that was handed over as user_data when the read began.
  g_object_unref(simple);
}

static void g_buffered_input_stream_real_fill_async(GBufferedInputStream *stream, gssize count, int io_priority,
                                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data) {
  GBufferedInputStreamPrivate *priv = stream->priv;
  // May move the buffered bytes, so it comes before the target address is worked out.
  gsize want = prepare_fill(priv, count);
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         STREAMIO_TAG(g_buffered_input_stream_real_fill_async));
  // The base stream writes straight into the buffer. The reference to simple travels along as
  // user_data, and fill_async_callback releases it.
  g_input_stream_read_async(G_FILTER_INPUT_STREAM(stream)->base_stream, priv->buffer + priv->end, want, io_priority,
                            cancellable, fill_async_callback, simple);
}

// Returns the count only and sets no error, so callers look for one in the result before they come
// here.
static gssize g_buffered_input_stream_real_fill_finish(GBufferedInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_buffered_input_stream_real_fill_async));
  return g_simple_async_result_get_op_res_gssize(simple);
}

// Stands between the class's fill and the caller's callback, so that the pending flag is cleared
// first and the callback may start the next operation.
static void fill_async_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GBufferedInputStream *stream = G_BUFFERED_INPUT_STREAM(source_object);
  // Fetched before the callback runs, as a new fill started from there overwrites the field.
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  g_input_stream_clear_pending(G_INPUT_STREAM(stream));
  if (callback != nullptr) callback(source_object, res, user_data);
  // Matches the reference taken in g_buffered_input_stream_fill_async.
  g_object_unref(stream);
}

void g_buffered_input_stream_fill_async(GBufferedInputStream *stream, gssize count, int io_priority,
                                        GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream));
  // Nothing to read: the operation completes without taking the pending flag or touching the base
  // stream, and its own tag lets the finish function recognise it and return 0.
  if (count == 0) {
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_buffered_input_stream_fill_async));
    return;
  }
  if (count < -1) {
    g_simple_async_report_error_in_idle(G_OBJECT(stream), callback, user_data, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                                        _("Too large count value passed to %s"), G_STRFUNC);
    return;
  }
  GError *error = nullptr;
  // A refusal is reported through the callback, as this function has no return value. The error is
  // freed here, since the report keeps its own copy.
  if (!g_input_stream_set_pending(G_INPUT_STREAM(stream), &error)) {
    g_simple_async_report_gerror_in_idle(G_OBJECT(stream), callback, user_data, error);
    g_error_free(error);
    return;
  }
  // The user_data slot already carries the caller's data, so the callback is kept in the stream.
  // One field is enough because the pending flag admits one operation at a time.
  stream->priv->outstanding_callback = callback;
  // Keeps the stream alive until the wrapper has run, even if the caller drops its own reference.
  g_object_ref(stream);
  G_BUFFERED_INPUT_STREAM_GET_CLASS(stream)->fill_async(stream, count, io_priority, cancellable, fill_async_wrapper,
                                                        user_data);
}

gssize g_buffered_input_stream_fill_finish(GBufferedInputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), -1);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), -1);
  gboolean failed;
  // Covers results that never reached the class's fill, as well as failed ones; the rest go on to
  // the class.
  if (_g_finished_early(result, STREAMIO_TAG(g_buffered_input_stream_fill_async), error, &failed))
    return failed ? -1 : 0;
  return G_BUFFERED_INPUT_STREAM_GET_CLASS(stream)->fill_finish(stream, result, error);
}

// The class's fill, called directly from inside another of this class's operations, with errors handed on.
static gssize class_fill_finish(GBufferedInputStream *stream, GAsyncResult *result, GError **error) {
  // The default fill_finish ignores its error argument, so a failure has to be picked up here.
  if (_g_async_result_propagate(result, error)) return -1;
  return G_BUFFERED_INPUT_STREAM_GET_CLASS(stream)->fill_finish(stream, result, error);
}

// Reads or skips (destination null) count bytes. Once some bytes were delivered, later errors are dropped
// and the call returns what it has.
static gssize read_or_skip(GBufferedInputStream *bstream, guint8 *destination, gsize count, GCancellable *cancellable,
                           GError **error) {
  GBufferedInputStreamPrivate *priv = bstream->priv;
  gsize available = priv->end - priv->pos;
  // Served from memory without touching the base stream; a count of 0 always ends here.
  if (count <= available) {
    if (destination != nullptr) memcpy(destination, priv->buffer + priv->pos, count);
    priv->pos += count;
    return static_cast<gssize>(count);
  }

  if (destination != nullptr) memcpy(destination, priv->buffer + priv->pos, available);
  // Everything buffered has been delivered, so an empty buffer gives the coming fill its whole
  // size as room, starting at the front.
  priv->pos = priv->end = 0;
  gsize done = available;
  gsize rest = count - available;
  // Only the local pointer changes: the calls below then report no error to a caller who is about
  // to get a positive count.
  if (done > 0) error = nullptr;

  GInputStream *base = G_FILTER_INPUT_STREAM(bstream)->base_stream;
  // A rest larger than the buffer goes straight to or past the caller's memory, as buffering it
  // would only add a copy. With size 4096, a rest of 5000 takes this way, while one of exactly
  // 4096 is filled.
  if (rest > priv->size) {
    gssize n = destination != nullptr ? g_input_stream_read(base, destination + done, rest, cancellable, error)
                                      : g_input_stream_skip(base, rest, cancellable, error);
    if (n < 0) return done == 0 ? -1 : static_cast<gssize>(done);
    // At the end of the base stream n is 0, so the result is 0 only if nothing was buffered
    // either.
    return static_cast<gssize>(done + n);
  }

  // Asks for the whole size, not just the rest, so that later small reads find their bytes in
  // memory.
  gssize n = G_BUFFERED_INPUT_STREAM_GET_CLASS(bstream)->fill(bstream, priv->size, cancellable, error);
  if (n < 0) return done == 0 ? -1 : static_cast<gssize>(done);
  // One fill may bring less than the rest, and no second one is tried. With 10 bytes buffered, a
  // read of 100 and a fill of 50, take is 50 and the call returns 60.
  gsize take = MIN(rest, priv->end - priv->pos);
  if (destination != nullptr) memcpy(destination + done, priv->buffer + priv->pos, take);
  priv->pos += take;
  return static_cast<gssize>(done + take);
}

static gssize g_buffered_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                           GError **error) {
  return read_or_skip(G_BUFFERED_INPUT_STREAM(stream), static_cast<guint8 *>(buffer), count, cancellable, error);
}

static gssize g_buffered_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable,
                                           GError **error) {
  return read_or_skip(G_BUFFERED_INPUT_STREAM(stream), nullptr, count, cancellable, error);
}

// Returns the byte as 0 to 255, or -1 both at the end and on failure; only a set error tells these
// apart.
int g_buffered_input_stream_read_byte(GBufferedInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_BUFFERED_INPUT_STREAM(stream), -1);
  GInputStream *input = G_INPUT_STREAM(stream);
  GBufferedInputStreamPrivate *priv = stream->priv;
  // This function doesn't pass through g_input_stream_read, so it does the closed check, the
  // pending flag and the cancellable itself.
  if (g_input_stream_is_closed(input)) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Stream is already closed"));
    return -1;
  }
  if (!g_input_stream_set_pending(input, error)) return -1;
  // The usual case: a byte is at hand, so the cancellable isn't consulted at all.
  if (priv->end > priv->pos) {
    g_input_stream_clear_pending(input);
    return priv->buffer[priv->pos++];
  }

  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  // The buffer is empty here, so going back to the front lets the fill use its full size without
  // moving bytes.
  priv->pos = priv->end = 0;
  gssize nread = G_BUFFERED_INPUT_STREAM_GET_CLASS(stream)->fill(stream, priv->size, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  g_input_stream_clear_pending(input);
  if (nread <= 0) return -1;
  return priv->buffer[priv->pos++];
}

// ---- Asynchronous read and skip ----

namespace {

// One record for both: destination null means skipping.
struct ReadAsyncData {
  // The caller's memory, not owned here; it must stay valid until the operation completes.
  guint8 *destination;
  gsize done;  // bytes read or skipped so far
  gsize rest;  // bytes still wanted when the base stream or a fill was asked
};

// The result owns the record and frees it with g_free, so the pointer is good only while the
// caller holds the result.
ReadAsyncData *op_data(GSimpleAsyncResult *simple) {
  return static_cast<ReadAsyncData *>(g_simple_async_result_get_op_res_gpointer(simple));
}

// The base stream's own asynchronous read or skip of a large rest completed.
void large_rest_callback(GObject *source_object, GAsyncResult *result, gpointer user_data) {
  auto *simple = G_SIMPLE_ASYNC_RESULT(user_data);
  ReadAsyncData *data = op_data(simple);
  GError *error = nullptr;
  gssize n = data->destination != nullptr ? g_input_stream_read_finish(G_INPUT_STREAM(source_object), result, &error)
                                          : g_input_stream_skip_finish(G_INPUT_STREAM(source_object), result, &error);
  // Fails only if nothing was delivered; otherwise the operation succeeds with the bytes taken
  // from the buffer earlier.
  if (n < 0 && data->done == 0) _g_simple_async_result_take_error(simple, error);
  else {
    // A dropped error still has to be freed, as nobody else will own it.
    g_clear_error(&error);
    if (n > 0) data->done += n;
  }
  g_simple_async_result_complete(simple);
  g_object_unref(simple);
}

// Completes a read or skip whose rest fitted the buffer. The source object is the buffered stream
// itself, whereas large_rest_callback gets the base stream.
void fill_rest_callback(GObject *source_object, GAsyncResult *result, gpointer user_data) {
  auto *simple = G_SIMPLE_ASYNC_RESULT(user_data);
  auto *bstream = G_BUFFERED_INPUT_STREAM(source_object);
  GBufferedInputStreamPrivate *priv = bstream->priv;
  ReadAsyncData *data = op_data(simple);
  GError *error = nullptr;
  gssize n = class_fill_finish(bstream, result, &error);
  if (n < 0 && data->done == 0) _g_simple_async_result_take_error(simple, error);
  else {
    g_clear_error(&error);
    // At the end of the stream or after a dropped error, done keeps the count taken from the
    // buffer.
    if (n > 0) {
      // The fill may bring more than was wanted; the surplus stays buffered for the next read.
      gsize take = MIN(data->rest, priv->end - priv->pos);
      if (data->destination != nullptr) memcpy(data->destination + data->done, priv->buffer + priv->pos, take);
      priv->pos += take;
      data->done += take;
    }
  }
  g_simple_async_result_complete(simple);
  g_object_unref(simple);
}

}  // namespace

// The asynchronous counterpart of read_or_skip, with the same split into buffered bytes, large
// rest and fill. The tag tells reads from skips, so each finish function can check that it got its
// own result.
static void read_or_skip_async(GBufferedInputStream *bstream, guint8 *destination, gsize count, int io_priority,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data,
                               gpointer tag) {
  GBufferedInputStreamPrivate *priv = bstream->priv;
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(bstream), callback, user_data, tag);
  auto *data = g_new0(ReadAsyncData, 1);
  data->destination = destination;
  // From here on the result owns data, which stays usable through the local pointer while simple
  // is referenced.
  g_simple_async_result_set_op_res_gpointer(simple, data, g_free);

  gsize available = priv->end - priv->pos;
  if (count <= available) {
    if (destination != nullptr) memcpy(destination, priv->buffer + priv->pos, count);
    priv->pos += count;
    data->done = count;
    // Completes from the main loop, so the caller's callback never runs before this function has
    // returned.
    g_simple_async_result_complete_in_idle(simple);
    // The idle completion holds a reference of its own, so this one can go.
    g_object_unref(simple);
    return;
  }

  // These bytes are delivered at once; should the rest fail later, done still accounts for them.
  if (destination != nullptr) memcpy(destination, priv->buffer + priv->pos, available);
  priv->pos = priv->end = 0;
  data->done = available;
  data->rest = count - available;

  GInputStream *base = G_FILTER_INPUT_STREAM(bstream)->base_stream;
  if (data->rest > priv->size) {
    if (destination != nullptr)
      g_input_stream_read_async(base, destination + available, data->rest, io_priority, cancellable,
                                large_rest_callback, simple);
    else g_input_stream_skip_async(base, data->rest, io_priority, cancellable, large_rest_callback, simple);
  } else {
    // Calls the class method directly, since the pending flag is already held by the running read
    // or skip. It therefore bypasses fill_async_wrapper, which would clear that flag too early.
    G_BUFFERED_INPUT_STREAM_GET_CLASS(bstream)->fill_async(bstream, priv->size, io_priority, cancellable,
                                                           fill_rest_callback, simple);
  }
}

static void g_buffered_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  read_or_skip_async(G_BUFFERED_INPUT_STREAM(stream), static_cast<guint8 *>(buffer), count, io_priority, cancellable,
                     callback, user_data, STREAMIO_TAG(g_buffered_input_stream_read_async));
}

static gssize g_buffered_input_stream_read_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_buffered_input_stream_read_async));
  // This is only the count; a failed operation has 0 here, and its error is stored in the result.
  return static_cast<gssize>(op_data(simple)->done);
}

static void g_buffered_input_stream_skip_async(GInputStream *stream, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  // The null destination turns the shared code into a skip: the same bytes are consumed, but none
  // are copied.
  read_or_skip_async(G_BUFFERED_INPUT_STREAM(stream), nullptr, count, io_priority, cancellable, callback, user_data,
                     STREAMIO_TAG(g_buffered_input_stream_skip_async));
}

static gssize g_buffered_input_stream_skip_finish(GInputStream *, GAsyncResult *result, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_buffered_input_stream_skip_async));
  return static_cast<gssize>(op_data(simple)->done);
}
