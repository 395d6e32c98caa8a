// The input stream of an HTTP file: the GET request goes out at the first read, which also checks the
// response's status; every read after that is the body.
#include "gwinhttp.h"

// Reads the body of a GET whose connection and request handles were opened beforehand and belong
// to the stream from its construction on. The first read sends the request and checks the answer,
// and request_sent lets later reads go straight to the data. Close gives up the connection, while
// the request handle lasts until finalize. The stream holds a reference to the file because the
// function table is reached through the file's VFS.
struct GWinHttpFileInputStream {
  GFileInputStream parent_instance;
  GWinHttpFile *file;
  gboolean request_sent;
  HINTERNET connection;
  HINTERNET request;
};

struct GWinHttpFileInputStreamClass {
  GFileInputStreamClass parent_class;
};

STREAMIO_TYPE_NAMES(WinHttpFileInputStream)
G_DEFINE_TYPE(StreamioWinHttpFileInputStream, _g_winhttp_file_input_stream, G_TYPE_FILE_INPUT_STREAM)

#define G_WINHTTP_FILE_INPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_winhttp_file_input_stream_get_type(), GWinHttpFileInputStream))

GFileInputStream *_g_winhttp_file_input_stream_new(GWinHttpFile *file, HINTERNET connection, HINTERNET request) {
  // GObject zeroes new instances, so request_sent starts out FALSE.
  auto *stream = G_WINHTTP_FILE_INPUT_STREAM(g_object_new(_g_winhttp_file_input_stream_get_type(), nullptr));
  stream->file = G_WINHTTP_FILE(g_object_ref(file));
  stream->connection = connection;
  stream->request = request;
  return G_FILE_INPUT_STREAM(stream);
}

static void g_winhttp_file_input_stream_finalize(GObject *object) {
  auto *stream = G_WINHTTP_FILE_INPUT_STREAM(object);
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(stream->file->vfs);
  // The function table is reached through the file, so the handles are closed before the file's
  // reference is dropped.
  if (stream->request != nullptr) funcs->pWinHttpCloseHandle(stream->request);
  if (stream->connection != nullptr) funcs->pWinHttpCloseHandle(stream->connection);
  g_object_unref(stream->file);
  G_OBJECT_CLASS(_g_winhttp_file_input_stream_parent_class)->finalize(object);
}

// Returns the number of bytes read, 0 at the end of the body, or -1 with the error set.
// Cancellation is checked between the WinHTTP calls; it does not interrupt one that is running.
static gssize g_winhttp_file_input_stream_read(GInputStream *input, void *buffer, gsize count,
                                               GCancellable *cancellable, GError **error) {
  auto *stream = G_WINHTTP_FILE_INPUT_STREAM(input);
  GWinHttpVfs *vfs = stream->file->vfs;
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(vfs);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  if (!stream->request_sent) {
    if (!funcs->pWinHttpSendRequest(stream->request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    0)) {
      _g_winhttp_set_error(error, GetLastError(), "GET request");
      return -1;
    }
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    if (!_g_winhttp_response(vfs, stream->request, error, "GET request")) return -1;
    // Set only after a 2xx status, so a body is never read from a refused request. A cancellation
    // noticed just below leaves it set, and the next read carries on with the body.
    stream->request_sent = TRUE;
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  }
  // WinHTTP counts in 32 bits; a shorter read is a read all the same.
  DWORD wanted = count > G_MAXINT32 ? G_MAXINT32 : static_cast<DWORD>(count);
  DWORD read = 0;
  if (!funcs->pWinHttpReadData(stream->request, buffer, wanted, &read)) {
    _g_winhttp_set_error(error, GetLastError(), "GET request");
    return -1;
  }
  // wanted is at most G_MAXINT32, so the count always fits the signed result.
  return read;
}

static gboolean g_winhttp_file_input_stream_close(GInputStream *input, GCancellable *, GError **) {
  auto *stream = G_WINHTTP_FILE_INPUT_STREAM(input);
  if (stream->connection != nullptr) _g_winhttp_funcs(stream->file->vfs)->pWinHttpCloseHandle(stream->connection);
  // Clearing the handle keeps finalize, or a second close, from closing it again.
  stream->connection = nullptr;
  return TRUE;
}

static void _g_winhttp_file_input_stream_class_init(GWinHttpFileInputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_winhttp_file_input_stream_finalize;
  GInputStreamClass *stream_class = G_INPUT_STREAM_CLASS(klass);
  // Only reading and closing are supplied here.
  stream_class->read_fn = g_winhttp_file_input_stream_read;
  stream_class->close_fn = g_winhttp_file_input_stream_close;
}

static void _g_winhttp_file_input_stream_init(GWinHttpFileInputStream *) {}
