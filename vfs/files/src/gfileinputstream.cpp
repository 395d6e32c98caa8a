// The input stream a file opens for reading: seekable, with information about the open file.
#include "gfilestream.h"

#include "gfileattribute.h"

namespace {
struct InputTraits {
  using Stream = GFileInputStream;
  static gboolean set_pending(Stream *stream, GError **error) {
    return g_input_stream_set_pending(G_INPUT_STREAM(stream), error);
  }
  static void clear_pending(Stream *stream) { g_input_stream_clear_pending(G_INPUT_STREAM(stream)); }
  static GFileInputStreamClass *klass(Stream *stream) { return G_FILE_INPUT_STREAM_GET_CLASS(stream); }
};
}  // namespace

static void g_file_input_stream_seekable_iface_init(GSeekableIface *iface);

STREAMIO_TYPE_NAMES(FileInputStream)
G_DEFINE_TYPE_WITH_CODE(StreamioFileInputStream, g_file_input_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, g_file_input_stream_seekable_iface_init))

STREAMIO_SLOT(GFileInputStream, GInputStream, priv, 0);
STREAMIO_SLOTS(GFileInputStream, GInputStream, 1);
STREAMIO_SLOT(GFileInputStreamClass, GInputStreamClass, tell, 0);
STREAMIO_SLOT(GFileInputStreamClass, GInputStreamClass, query_info_finish, 5);
STREAMIO_SLOTS(GFileInputStreamClass, GInputStreamClass, 6);

static void g_file_input_stream_real_query_info_async(GFileInputStream *stream, const char *attributes, int io_priority,
                                                      GCancellable *cancellable, GAsyncReadyCallback callback,
                                                      gpointer user_data) {
  _g_file_stream_default_query_info_async<InputTraits>(stream, attributes, io_priority, cancellable, callback,
                                                       user_data,
                                                       STREAMIO_TAG(g_file_input_stream_real_query_info_async));
}

static GFileInfo *g_file_input_stream_real_query_info_finish(GFileInputStream *, GAsyncResult *res, GError **) {
  return _g_file_stream_default_query_info_finish(res);
}

static void g_file_input_stream_class_init(GFileInputStreamClass *klass) {
  klass->query_info_async = g_file_input_stream_real_query_info_async;
  klass->query_info_finish = g_file_input_stream_real_query_info_finish;
}

static void g_file_input_stream_init(GFileInputStream *) {}

GFileInfo *g_file_input_stream_query_info(GFileInputStream *stream, const char *attributes, GCancellable *cancellable,
                                          GError **error) {
  g_return_val_if_fail(G_IS_FILE_INPUT_STREAM(stream), NULL);
  return _g_file_stream_query_info<InputTraits>(stream, attributes, cancellable, error);
}

void g_file_input_stream_query_info_async(GFileInputStream *stream, const char *attributes, int io_priority,
                                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE_INPUT_STREAM(stream));
  _g_file_stream_query_info_async<InputTraits>(stream, attributes, io_priority, cancellable, callback, user_data);
}

GFileInfo *g_file_input_stream_query_info_finish(GFileInputStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_FILE_INPUT_STREAM(stream), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), NULL);
  return _g_file_stream_query_info_finish<InputTraits>(stream, result, error);
}

static goffset g_file_input_stream_seekable_tell(GSeekable *seekable) {
  return _g_file_stream_tell<InputTraits>(G_FILE_INPUT_STREAM(seekable));
}

static gboolean g_file_input_stream_seekable_can_seek(GSeekable *seekable) {
  return _g_file_stream_can_seek<InputTraits>(G_FILE_INPUT_STREAM(seekable));
}

static gboolean g_file_input_stream_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type,
                                                  GCancellable *cancellable, GError **error) {
  return _g_file_stream_seek<InputTraits>(G_FILE_INPUT_STREAM(seekable), offset, type, cancellable, error);
}

static gboolean g_file_input_stream_seekable_can_truncate(GSeekable *) { return FALSE; }

static gboolean g_file_input_stream_seekable_truncate(GSeekable *, goffset, GCancellable *, GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Truncate not allowed on input stream"));
  return FALSE;
}

static void g_file_input_stream_seekable_iface_init(GSeekableIface *iface) {
  iface->tell = g_file_input_stream_seekable_tell;
  iface->can_seek = g_file_input_stream_seekable_can_seek;
  iface->seek = g_file_input_stream_seekable_seek;
  iface->can_truncate = g_file_input_stream_seekable_can_truncate;
  iface->truncate_fn = g_file_input_stream_seekable_truncate;
}

void _g_file_stream_query_op_free(gpointer data) {
  auto *op = static_cast<FileStreamQueryOp *>(data);
  g_free(op->attributes);
  if (op->info != nullptr) g_object_unref(op->info);
  g_free(op);
}

GFileInfo *_g_file_stream_default_query_info_finish(GAsyncResult *result) {
  auto *op = static_cast<FileStreamQueryOp *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
  return op->info != nullptr ? G_FILE_INFO(g_object_ref(op->info)) : nullptr;
}
