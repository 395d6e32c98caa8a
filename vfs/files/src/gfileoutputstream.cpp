// The output stream a file opens for writing: seekable and truncatable, with information about the open file
// and, once closed, the entity tag of what was written.
#include "gfilestream.h"

namespace {
// Connects the shared _g_file_stream templates to an output stream. The pending flag used is the
// one GOutputStream keeps for writes, flushes and closing, so operations guarded by it cannot
// overlap with those.
struct OutputTraits {
  using Stream = GFileOutputStream;
  // Refuses with an error when the stream is closed or busy. After a success clear_pending has to
  // follow, or the stream would stay busy.
  static gboolean set_pending(Stream *stream, GError **error) {
    return g_output_stream_set_pending(G_OUTPUT_STREAM(stream), error);
  }
  static void clear_pending(Stream *stream) { g_output_stream_clear_pending(G_OUTPUT_STREAM(stream)); }
  static GFileOutputStreamClass *klass(Stream *stream) { return G_FILE_OUTPUT_STREAM_GET_CLASS(stream); }
};
}  // namespace

static void g_file_output_stream_seekable_iface_init(GSeekableIface *iface);

STREAMIO_TYPE_NAMES(FileOutputStream)
G_DEFINE_TYPE_WITH_CODE(StreamioFileOutputStream, g_file_output_stream, G_TYPE_OUTPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, g_file_output_stream_seekable_iface_init))

STREAMIO_SLOT(GFileOutputStream, GOutputStream, priv, 0);
STREAMIO_SLOTS(GFileOutputStream, GOutputStream, 1);
// Numbered like the read-write stream's class, with tell at 0 and get_etag at 8, nine entries in
// all.
STREAMIO_SLOT(GFileOutputStreamClass, GOutputStreamClass, tell, 0);
STREAMIO_SLOT(GFileOutputStreamClass, GOutputStreamClass, get_etag, 8);
STREAMIO_SLOTS(GFileOutputStreamClass, GOutputStreamClass, 9);

// This default and the finish function below belong together: a subclass that replaces one should
// replace both, because finish must understand the result that async produces.
static void g_file_output_stream_real_query_info_async(GFileOutputStream *stream, const char *attributes,
                                                       int io_priority, GCancellable *cancellable,
                                                       GAsyncReadyCallback callback, gpointer user_data) {
  _g_file_stream_default_query_info_async<OutputTraits>(stream, attributes, io_priority, cancellable, callback,
                                                        user_data,
                                                        STREAMIO_TAG(g_file_output_stream_real_query_info_async));
}

// The outcome is read from the result alone; the stream plays no part.
static GFileInfo *g_file_output_stream_real_query_info_finish(GFileOutputStream *, GAsyncResult *res, GError **) {
  return _g_file_stream_default_query_info_finish(res);
}

// Just the asynchronous query pair gets a default. The other methods stay null unless a subclass
// sets them, because GObject clears class memory.
static void g_file_output_stream_class_init(GFileOutputStreamClass *klass) {
  klass->query_info_async = g_file_output_stream_real_query_info_async;
  klass->query_info_finish = g_file_output_stream_real_query_info_finish;
}

static void g_file_output_stream_init(GFileOutputStream *) {}

// A stream of the wrong type yields NULL with the error left unset, so callers cannot rely on the
// error alone.
GFileInfo *g_file_output_stream_query_info(GFileOutputStream *stream, const char *attributes, GCancellable *cancellable,
                                           GError **error) {
  g_return_val_if_fail(G_IS_FILE_OUTPUT_STREAM(stream), NULL);
  return _g_file_stream_query_info<OutputTraits>(stream, attributes, cancellable, error);
}

// With a wrong stream type the function returns at once and the callback is not called.
void g_file_output_stream_query_info_async(GFileOutputStream *stream, const char *attributes, int io_priority,
                                           GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  g_return_if_fail(G_IS_FILE_OUTPUT_STREAM(stream));
  _g_file_stream_query_info_async<OutputTraits>(stream, attributes, io_priority, cancellable, callback, user_data);
}

// Takes the result handed to the callback of the asynchronous call. The read-write stream also
// comes through here, passing on the result its output half produced.
GFileInfo *g_file_output_stream_query_info_finish(GFileOutputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_FILE_OUTPUT_STREAM(stream), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), NULL);
  return _g_file_stream_query_info_finish<OutputTraits>(stream, result, error);
}

// Works without the shared templates, since a closed stream can no longer be marked pending.
char *g_file_output_stream_get_etag(GFileOutputStream *stream) {
  g_return_val_if_fail(G_IS_FILE_OUTPUT_STREAM(stream), NULL);
  // Asking too early is a caller's mistake: it is logged as a warning and NULL is returned, with
  // no error argument to fill in.
  if (!g_output_stream_is_closed(G_OUTPUT_STREAM(stream))) {
    g_warning("stream is not closed yet, can't get etag");
    return NULL;
  }
  GFileOutputStreamClass *klass = G_FILE_OUTPUT_STREAM_GET_CLASS(stream);
  // The base class sets no get_etag, so a subclass without tags simply yields NULL.
  return klass->get_etag != nullptr ? klass->get_etag(stream) : NULL;
}

// Reached both from direct g_seekable_tell calls on this stream and from the read-write stream's
// default tell, which asks its output half.
static goffset g_file_output_stream_seekable_tell(GSeekable *seekable) {
  return _g_file_stream_tell<OutputTraits>(G_FILE_OUTPUT_STREAM(seekable));
}

static gboolean g_file_output_stream_seekable_can_seek(GSeekable *seekable) {
  return _g_file_stream_can_seek<OutputTraits>(G_FILE_OUTPUT_STREAM(seekable));
}

// A seek on a read-write stream arrives here too unless its class overrides seek, so the output
// half's class has the final say.
static gboolean g_file_output_stream_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type,
                                                   GCancellable *cancellable, GError **error) {
  return _g_file_stream_seek<OutputTraits>(G_FILE_OUTPUT_STREAM(seekable), offset, type, cancellable, error);
}

static gboolean g_file_output_stream_seekable_can_truncate(GSeekable *seekable) {
  return _g_file_stream_can_truncate<OutputTraits>(G_FILE_OUTPUT_STREAM(seekable));
}

// The size, like the offset of a seek, is a 64-bit goffset and is passed on as given, without a
// check at this level.
static gboolean g_file_output_stream_seekable_truncate(GSeekable *seekable, goffset size, GCancellable *cancellable,
                                                       GError **error) {
  return _g_file_stream_truncate<OutputTraits>(G_FILE_OUTPUT_STREAM(seekable), size, cancellable, error);
}

// The interface gets the wrappers and not class methods directly, so each call looks up the class
// of the actual stream and finds a subclass's own version.
static void g_file_output_stream_seekable_iface_init(GSeekableIface *iface) {
  iface->tell = g_file_output_stream_seekable_tell;
  iface->can_seek = g_file_output_stream_seekable_can_seek;
  iface->seek = g_file_output_stream_seekable_seek;
  iface->can_truncate = g_file_output_stream_seekable_can_truncate;
  iface->truncate_fn = g_file_output_stream_seekable_truncate;
}
