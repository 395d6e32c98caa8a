// The output stream of an HTTP file: one PUT request for the whole stream. The request goes out at the first
// write (or at close, for an empty file) with a chunked body, each write one chunk; close ends the body and
// checks the server's answer, so a refused upload fails the close rather than passing for success.
#include <cstdio>

#include "gwinhttp.h"

struct GWinHttpFileOutputStream {
  GFileOutputStream parent_instance;
  GWinHttpFile *file;
  HINTERNET connection;
  HINTERNET request;  // null until the PUT is sent
};

struct GWinHttpFileOutputStreamClass {
  GFileOutputStreamClass parent_class;
};

STREAMIO_TYPE_NAMES(WinHttpFileOutputStream)
G_DEFINE_TYPE(StreamioWinHttpFileOutputStream, _g_winhttp_file_output_stream, G_TYPE_FILE_OUTPUT_STREAM)

#define G_WINHTTP_FILE_OUTPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_winhttp_file_output_stream_get_type(), GWinHttpFileOutputStream))

GFileOutputStream *_g_winhttp_file_output_stream_new(GWinHttpFile *file, HINTERNET connection) {
  auto *stream = G_WINHTTP_FILE_OUTPUT_STREAM(g_object_new(_g_winhttp_file_output_stream_get_type(), nullptr));
  stream->file = G_WINHTTP_FILE(g_object_ref(file));
  stream->connection = connection;
  return G_FILE_OUTPUT_STREAM(stream);
}

static void g_winhttp_file_output_stream_finalize(GObject *object) {
  auto *stream = G_WINHTTP_FILE_OUTPUT_STREAM(object);
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(stream->file->vfs);
  if (stream->request != nullptr) funcs->pWinHttpCloseHandle(stream->request);
  funcs->pWinHttpCloseHandle(stream->connection);
  g_object_unref(stream->file);
  G_OBJECT_CLASS(_g_winhttp_file_output_stream_parent_class)->finalize(object);
}

// Opens and sends the PUT; chunked is TRUE for a body that follows in chunks, FALSE for an empty one.
static gboolean start_request(GWinHttpFileOutputStream *stream, gboolean chunked, GError **error) {
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(stream->file->vfs);
  HINTERNET request = _g_winhttp_file_open_request(stream->file, stream->connection, "PUT", error);
  if (request == nullptr) return FALSE;
  static const WCHAR chunked_header[] = u"Transfer-Encoding: chunked\r\n";
  if (!funcs->pWinHttpSendRequest(request, chunked ? chunked_header : WINHTTP_NO_ADDITIONAL_HEADERS,
                                  chunked ? static_cast<DWORD>(-1) : 0, WINHTTP_NO_REQUEST_DATA, 0,
                                  WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH, 0)) {
    _g_winhttp_set_error(error, GetLastError(), "PUT request");
    funcs->pWinHttpCloseHandle(request);
    return FALSE;
  }
  stream->request = request;
  return TRUE;
}

static gboolean write_raw(GWinHttpFileOutputStream *stream, const void *data, DWORD count, GError **error) {
  DWORD written = 0;
  if (!_g_winhttp_funcs(stream->file->vfs)->pWinHttpWriteData(stream->request, data, count, &written)) {
    _g_winhttp_set_error(error, GetLastError(), "PUT request");
    return FALSE;
  }
  return TRUE;
}

static gssize g_winhttp_file_output_stream_write(GOutputStream *output, const void *buffer, gsize count,
                                                 GCancellable *cancellable, GError **error) {
  auto *stream = G_WINHTTP_FILE_OUTPUT_STREAM(output);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // A chunk of size zero would end the body.
  if (count == 0) return 0;
  if (stream->request == nullptr && !start_request(stream, TRUE, error)) return -1;
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  DWORD piece = count > G_MAXINT32 ? G_MAXINT32 : static_cast<DWORD>(count);
  char size_line[16];
  int size_length = snprintf(size_line, sizeof size_line, "%x\r\n", piece);
  if (!write_raw(stream, size_line, static_cast<DWORD>(size_length), error) ||
      !write_raw(stream, buffer, piece, error) || !write_raw(stream, "\r\n", 2, error))
    return -1;
  return piece;
}

static gboolean g_winhttp_file_output_stream_close(GOutputStream *output, GCancellable *cancellable, GError **error) {
  auto *stream = G_WINHTTP_FILE_OUTPUT_STREAM(output);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  if (stream->request == nullptr) {
    if (!start_request(stream, FALSE, error)) return FALSE;
  } else if (!write_raw(stream, "0\r\n\r\n", 5, error)) {
    return FALSE;
  }
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  return _g_winhttp_response(stream->file->vfs, stream->request, error, "PUT request");
}

static void _g_winhttp_file_output_stream_class_init(GWinHttpFileOutputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_winhttp_file_output_stream_finalize;
  GOutputStreamClass *stream_class = G_OUTPUT_STREAM_CLASS(klass);
  stream_class->write_fn = g_winhttp_file_output_stream_write;
  stream_class->close_fn = g_winhttp_file_output_stream_close;
}

static void _g_winhttp_file_output_stream_init(GWinHttpFileOutputStream *) {}
