// The read-write stream a file opens: seekable and truncatable like its output half, to which every file
// operation forwards by default.
#include "gfilestream.h"

namespace {
// Gives the shared _g_file_stream templates what they need to work on a read-write stream: the
// stream type, its pending flag and its class. OutputTraits plays the same part for the output
// half, so one set of templates serves both.
struct IOTraits {
  using Stream = GFileIOStream;
  // Fails and fills in the error when the stream is closed or already has an operation pending.
  // Each success has to be paired with clear_pending, or later operations on the stream would be
  // refused.
  static gboolean set_pending(Stream *stream, GError **error) {
    return g_io_stream_set_pending(G_IO_STREAM(stream), error);
  }
  static void clear_pending(Stream *stream) { g_io_stream_clear_pending(G_IO_STREAM(stream)); }
  static GFileIOStreamClass *klass(Stream *stream) { return G_FILE_IO_STREAM_GET_CLASS(stream); }
};
}  // namespace

// Declared early because the type definition below names it before its body appears.
static void g_file_io_stream_seekable_iface_init(GSeekableIface *iface);

STREAMIO_TYPE_NAMES(FileIOStream)
G_DEFINE_TYPE_WITH_CODE(StreamioFileIOStream, g_file_io_stream, G_TYPE_IO_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, g_file_io_stream_seekable_iface_init))

STREAMIO_SLOT(GFileIOStream, GIOStream, priv, 0);
STREAMIO_SLOTS(GFileIOStream, GIOStream, 1);
// Slots count from zero: tell at 0 and get_etag at 8 bound the nine methods that class_init fills
// in.
STREAMIO_SLOT(GFileIOStreamClass, GIOStreamClass, tell, 0);
STREAMIO_SLOT(GFileIOStreamClass, GIOStreamClass, get_etag, 8);
STREAMIO_SLOTS(GFileIOStreamClass, GIOStreamClass, 9);

// The output half is borrowed from the stream, so callers must not unref it. The cast expects a
// GFileOutputStream; a subclass whose output half is of another type has to override the methods
// that go through here.
static GFileOutputStream *output_of(GFileIOStream *stream) {
  return G_FILE_OUTPUT_STREAM(g_io_stream_get_output_stream(G_IO_STREAM(stream)));
}

// The question goes to a different object, the output half, through its GSeekable interface, so it
// does not come back to this stream's own tell.
static goffset g_file_io_stream_real_tell(GFileIOStream *stream) {
  return g_seekable_tell(G_SEEKABLE(output_of(stream)));
}

static gboolean g_file_io_stream_real_can_seek(GFileIOStream *stream) {
  return g_seekable_can_seek(G_SEEKABLE(output_of(stream)));
}

// Offset, type, cancellable and error pass through unchanged, so a failure is reported in the
// output half's words.
static gboolean g_file_io_stream_real_seek(GFileIOStream *stream, goffset offset, GSeekType type,
                                           GCancellable *cancellable, GError **error) {
  return g_seekable_seek(G_SEEKABLE(output_of(stream)), offset, type, cancellable, error);
}

static gboolean g_file_io_stream_real_can_truncate(GFileIOStream *stream) {
  return g_seekable_can_truncate(G_SEEKABLE(output_of(stream)));
}

static gboolean g_file_io_stream_real_truncate(GFileIOStream *stream, goffset size, GCancellable *cancellable,
                                               GError **error) {
  return g_seekable_truncate(G_SEEKABLE(output_of(stream)), size, cancellable, error);
}

// GSeekable has no call for file information, so this one uses the output stream's public function
// instead of the interface.
static GFileInfo *g_file_io_stream_real_query_info(GFileIOStream *stream, const char *attributes,
                                                   GCancellable *cancellable, GError **error) {
  return g_file_output_stream_query_info(output_of(stream), attributes, cancellable, error);
}

// The caller's callback sees the read-write stream as the source, not its output half.
namespace {
// Carries the caller's callback and its data across the output half's asynchronous call. It lives
// on the heap from query_info_async until forwarded_query_done frees it, and holds a reference on
// the stream for that time.
struct ForwardedQuery {
  GFileIOStream *stream;
  GAsyncReadyCallback callback;
  gpointer user_data;
};
}  // namespace

// The result is handed on untouched, which is why the finish method can give it back to the output
// half. The stream reference is dropped only after the callback, so the stream stays alive while
// the callback runs. A null callback is allowed.
static void forwarded_query_done(GObject *, GAsyncResult *res, gpointer user_data) {
  auto *forward = static_cast<ForwardedQuery *>(user_data);
  if (forward->callback != nullptr) forward->callback(G_OBJECT(forward->stream), res, forward->user_data);
  g_object_unref(forward->stream);
  g_free(forward);
}

static void g_file_io_stream_real_query_info_async(GFileIOStream *stream, const char *attributes, int io_priority,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data) {
  // g_new leaves the memory unset; the assignment that follows fills all three fields before
  // anything reads them.
  auto *forward = g_new(ForwardedQuery, 1);
  *forward = {G_FILE_IO_STREAM(g_object_ref(stream)), callback, user_data};
  // The caller's callback must not be passed here directly: it would get the output half as its
  // source object.
  g_file_output_stream_query_info_async(output_of(stream), attributes, io_priority, cancellable, forwarded_query_done,
                                        forward);
}

// The result was made by the output half, so that half's finish function has to take it apart.
static GFileInfo *g_file_io_stream_real_query_info_finish(GFileIOStream *stream, GAsyncResult *res, GError **error) {
  return g_file_output_stream_query_info_finish(output_of(stream), res, error);
}

// The output half checks its own closed state, so both the stream and its output half must be
// closed before a tag comes back.
static char *g_file_io_stream_real_get_etag(GFileIOStream *stream) {
  return g_file_output_stream_get_etag(output_of(stream));
}

// Every method gets a forwarding default, so a subclass need only replace the ones for which its
// output half is not the right place to ask.
static void g_file_io_stream_class_init(GFileIOStreamClass *klass) {
  klass->tell = g_file_io_stream_real_tell;
  klass->can_seek = g_file_io_stream_real_can_seek;
  klass->seek = g_file_io_stream_real_seek;
  klass->can_truncate = g_file_io_stream_real_can_truncate;
  klass->truncate_fn = g_file_io_stream_real_truncate;
  klass->query_info = g_file_io_stream_real_query_info;
  klass->query_info_async = g_file_io_stream_real_query_info_async;
  klass->query_info_finish = g_file_io_stream_real_query_info_finish;
  klass->get_etag = g_file_io_stream_real_get_etag;
}

static void g_file_io_stream_init(GFileIOStream *) {}

// A wrong stream type returns NULL without setting the error, as the check only logs a critical
// message.
GFileInfo *g_file_io_stream_query_info(GFileIOStream *stream, const char *attributes, GCancellable *cancellable,
                                       GError **error) {
  g_return_val_if_fail(G_IS_FILE_IO_STREAM(stream), NULL);
  return _g_file_stream_query_info<IOTraits>(stream, attributes, cancellable, error);
}

void g_file_io_stream_query_info_async(GFileIOStream *stream, const char *attributes, int io_priority,
                                       GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE_IO_STREAM(stream));
  _g_file_stream_query_info_async<IOTraits>(stream, attributes, io_priority, cancellable, callback, user_data);
}

GFileInfo *g_file_io_stream_query_info_finish(GFileIOStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_FILE_IO_STREAM(stream), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), NULL);
  return _g_file_stream_query_info_finish<IOTraits>(stream, result, error);
}

// NULL has several meanings here: the stream is still open, the class has no get_etag, or the
// method itself had no tag to give.
char *g_file_io_stream_get_etag(GFileIOStream *stream) {
  g_return_val_if_fail(G_IS_FILE_IO_STREAM(stream), NULL);
  if (!g_io_stream_is_closed(G_IO_STREAM(stream))) {
    g_warning("stream is not closed yet, can't get etag");
    return NULL;
  }
  // The base class fills this slot, but a subclass may clear it, hence the null test.
  GFileIOStreamClass *klass = G_FILE_IO_STREAM_GET_CLASS(stream);
  return klass->get_etag != nullptr ? klass->get_etag(stream) : NULL;
}

// The interface entry goes through the template with IOTraits and not straight to the real_
// function, so that a subclass's own tell can take effect.
static goffset g_file_io_stream_seekable_tell(GSeekable *seekable) {
  return _g_file_stream_tell<IOTraits>(G_FILE_IO_STREAM(seekable));
}

static gboolean g_file_io_stream_seekable_can_seek(GSeekable *seekable) {
  return _g_file_stream_can_seek<IOTraits>(G_FILE_IO_STREAM(seekable));
}

static gboolean g_file_io_stream_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type,
                                               GCancellable *cancellable, GError **error) {
  return _g_file_stream_seek<IOTraits>(G_FILE_IO_STREAM(seekable), offset, type, cancellable, error);
}

static gboolean g_file_io_stream_seekable_can_truncate(GSeekable *seekable) {
  return _g_file_stream_can_truncate<IOTraits>(G_FILE_IO_STREAM(seekable));
}

static gboolean g_file_io_stream_seekable_truncate(GSeekable *seekable, goffset size, GCancellable *cancellable,
                                                   GError **error) {
  return _g_file_stream_truncate<IOTraits>(G_FILE_IO_STREAM(seekable), size, cancellable, error);
}

// Points the interface at the wrappers above. Subclasses change behaviour through the class
// methods and need not implement GSeekable again.
static void g_file_io_stream_seekable_iface_init(GSeekableIface *iface) {
  iface->tell = g_file_io_stream_seekable_tell;
  iface->can_seek = g_file_io_stream_seekable_can_seek;
  iface->seek = g_file_io_stream_seekable_seek;
  iface->can_truncate = g_file_io_stream_seekable_can_truncate;
  iface->truncate_fn = g_file_io_stream_seekable_truncate;
}
