// What the three file stream classes (input, output, read-write) share: seeking and truncating under the
// stream's pending rule, querying information synchronously and asynchronously, and the default asynchronous
// query that runs the class's query in a worker. Each class describes itself by a traits record:
//   Stream, Class                     the instance and class records
//   set_pending(stream, error), clear_pending(stream)
//   klass(stream)                     the class record
#pragma once

#include "streamio_internal.h"

template <class T> gboolean _g_file_stream_seek(typename T::Stream *stream, goffset offset, GSeekType type,
                                                GCancellable *cancellable, GError **error) {
  auto *klass = T::klass(stream);
  if (klass->seek == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Seek not supported on stream"));
    return FALSE;
  }
  if (!T::set_pending(stream, error)) return FALSE;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gboolean ok = klass->seek(stream, offset, type, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  T::clear_pending(stream);
  return ok;
}

template <class T> gboolean _g_file_stream_can_seek(typename T::Stream *stream) {
  auto *klass = T::klass(stream);
  if (klass->seek == nullptr) return FALSE;
  return klass->can_seek == nullptr || klass->can_seek(stream);
}

template <class T> goffset _g_file_stream_tell(typename T::Stream *stream) {
  auto *klass = T::klass(stream);
  return klass->tell != nullptr ? klass->tell(stream) : 0;
}

template <class T> gboolean _g_file_stream_can_truncate(typename T::Stream *stream) {
  auto *klass = T::klass(stream);
  if (klass->truncate_fn == nullptr) return FALSE;
  return klass->can_truncate == nullptr || klass->can_truncate(stream);
}

template <class T>
gboolean _g_file_stream_truncate(typename T::Stream *stream, goffset size, GCancellable *cancellable, GError **error) {
  auto *klass = T::klass(stream);
  if (klass->truncate_fn == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Truncate not supported on stream"));
    return FALSE;
  }
  if (!T::set_pending(stream, error)) return FALSE;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  gboolean ok = klass->truncate_fn(stream, size, cancellable, error);
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  T::clear_pending(stream);
  return ok;
}

template <class T> GFileInfo *_g_file_stream_query_info(typename T::Stream *stream, const char *attributes,
                                                        GCancellable *cancellable, GError **error) {
  if (!T::set_pending(stream, error)) return NULL;
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  auto *klass = T::klass(stream);
  GFileInfo *info = nullptr;
  if (klass->query_info != nullptr) info = klass->query_info(stream, attributes, cancellable, error);
  else g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Stream doesn't support query_info"));
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  T::clear_pending(stream);
  return info;
}

// The caller's callback while an asynchronous query runs; the stream stays pending until just before it.
struct FileStreamQuery {
  GAsyncReadyCallback callback;
  gpointer user_data;
};

template <class T> void _g_file_stream_query_done(GObject *source, GAsyncResult *res, gpointer user_data) {
  auto *query = static_cast<FileStreamQuery *>(user_data);
  auto *stream = reinterpret_cast<typename T::Stream *>(source);
  T::clear_pending(stream);
  if (query->callback != nullptr) query->callback(source, res, query->user_data);
  g_object_unref(source);
  g_free(query);
}

template <class T> void _g_file_stream_query_info_async(typename T::Stream *stream, const char *attributes,
                                                        int io_priority, GCancellable *cancellable,
                                                        GAsyncReadyCallback callback, gpointer user_data) {
  GError *error = nullptr;
  if (!T::set_pending(stream, &error)) {
    g_simple_async_report_gerror_in_idle(G_OBJECT(stream), callback, user_data, error);
    g_error_free(error);
    return;
  }
  auto *query = g_new(FileStreamQuery, 1);
  *query = {callback, user_data};
  g_object_ref(stream);
  T::klass(stream)->query_info_async(stream, attributes, io_priority, cancellable, _g_file_stream_query_done<T>, query);
}

template <class T>
GFileInfo *_g_file_stream_query_info_finish(typename T::Stream *stream, GAsyncResult *result, GError **error) {
  if (_g_async_result_propagate(result, error)) return NULL;
  return T::klass(stream)->query_info_finish(stream, result, error);
}

// The default asynchronous query: the class's query_info in a worker, the stream already pending.
struct FileStreamQueryOp {
  char *attributes;
  GFileInfo *info;
};

void _g_file_stream_query_op_free(gpointer data);

template <class T>
void _g_file_stream_query_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<FileStreamQueryOp *>(g_simple_async_result_get_op_res_gpointer(res));
  auto *stream = reinterpret_cast<typename T::Stream *>(object);
  auto *klass = T::klass(stream);
  GError *error = nullptr;
  if (klass->query_info == nullptr)
    g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Stream doesn't support query_info"));
  else op->info = klass->query_info(stream, op->attributes, cancellable, &error);
  if (op->info == nullptr) _g_simple_async_result_take_error(res, error);
}

template <class T> void _g_file_stream_default_query_info_async(typename T::Stream *stream, const char *attributes,
                                                                int io_priority, GCancellable *cancellable,
                                                                GAsyncReadyCallback callback, gpointer user_data,
                                                                gpointer tag) {
  auto *op = g_new0(FileStreamQueryOp, 1);
  op->attributes = g_strdup(attributes);
  GSimpleAsyncResult *res = g_simple_async_result_new(G_OBJECT(stream), callback, user_data, tag);
  g_simple_async_result_set_op_res_gpointer(res, op, _g_file_stream_query_op_free);
  g_simple_async_result_run_in_thread(res, _g_file_stream_query_worker<T>, io_priority, cancellable);
  g_object_unref(res);
}

GFileInfo *_g_file_stream_default_query_info_finish(GAsyncResult *result);
