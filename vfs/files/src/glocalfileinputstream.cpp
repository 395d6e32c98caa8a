// The input stream of a local file: reads, skips and seeks on a descriptor with 64-bit positions.
#include "glocalfile.h"

#include <unistd.h>
#include <cerrno>

// Serves GInputStream and GFileInputStream calls straight from a file descriptor with POSIX calls,
// keeping no buffer or position of its own. The constructor stores the descriptor, and the class
// record set up at the end routes reads, skips, seeks and queries to it. The offset lives in the
// kernel, so whoever shares the descriptor moves it for all of them. Closing depends on do_close:
// a stream that is half of a read-write pair leaves the descriptor alone.
struct GLocalFileInputStream {
  GFileInputStream parent_instance;
  int fd;
  gboolean do_close;
};

struct GLocalFileInputStreamClass {
  GFileInputStreamClass parent_class;
};

// G_DEFINE_TYPE registers the class under its first argument, and a GType name must be unique in
// the process; this alias supplies that name.
typedef GLocalFileInputStream StreamioLocalFileInputStream;
typedef GLocalFileInputStreamClass StreamioLocalFileInputStreamClass;

G_DEFINE_TYPE(StreamioLocalFileInputStream, _g_local_file_input_stream, G_TYPE_FILE_INPUT_STREAM)

#define G_LOCAL_FILE_INPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_local_file_input_stream_get_type(), GLocalFileInputStream))
#define G_IS_LOCAL_FILE_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), _g_local_file_input_stream_get_type()))

GFileInputStream *_g_local_file_input_stream_new(int fd) {
  auto *stream = G_LOCAL_FILE_INPUT_STREAM(g_object_new(_g_local_file_input_stream_get_type(), nullptr));
  stream->fd = fd;
  return G_FILE_INPUT_STREAM(stream);
}

void _g_local_file_input_stream_set_do_close(GInputStream *stream, gboolean do_close) {
  G_LOCAL_FILE_INPUT_STREAM(stream)->do_close = do_close;
}

int _g_local_file_input_stream_get_fd(GInputStream *stream) {
  return G_IS_LOCAL_FILE_INPUT_STREAM(stream) ? G_LOCAL_FILE_INPUT_STREAM(stream)->fd : -1;
}

static gssize g_local_file_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                             GError **error) {
  int fd = G_LOCAL_FILE_INPUT_STREAM(stream)->fd;
  for (;;) {
    // Tested before each attempt, so a cancel that arrives with an interrupting signal ends the
    // loop instead of restarting the read.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    ssize_t n = read(fd, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) {
      _g_set_error_from_errno(error, errno, _("Error reading from file: %s"));
      return -1;
    }
  }
}

static gssize g_local_file_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable,
                                             GError **error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  int fd = G_LOCAL_FILE_INPUT_STREAM(stream)->fd;
  off_t start = lseek(fd, 0, SEEK_CUR);
  // A failed first lseek skips the second, so errno still belongs to the call that failed.
  off_t end = start < 0 ? -1 : lseek(fd, static_cast<off_t>(count), SEEK_CUR);
  if (end < 0) {
    _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
    return -1;
  }
  return static_cast<gssize>(end - start);
}

static gboolean g_local_file_input_stream_close(GInputStream *stream, GCancellable *, GError **error) {
  auto *local = G_LOCAL_FILE_INPUT_STREAM(stream);
  if (!local->do_close || local->fd == -1) return TRUE;
  int fd = local->fd;
  // Cleared before close, so a repeated call returns early and cannot close a number that the
  // process has reused since.
  local->fd = -1;
  if (close(fd) != 0) {
    _g_set_error_from_errno(error, errno, _("Error closing file: %s"));
    return FALSE;
  }
  return TRUE;
}

static goffset g_local_file_input_stream_tell(GFileInputStream *stream) {
  off_t position = lseek(G_LOCAL_FILE_INPUT_STREAM(stream)->fd, 0, SEEK_CUR);
  // An offset that cannot be read, as on a pipe, becomes 0, so 0 does not prove that the stream is
  // at its start.
  return position < 0 ? 0 : position;
}

static gboolean g_local_file_input_stream_can_seek(GFileInputStream *stream) {
  // Only ESPIPE (pipe, FIFO or socket) counts as unseekable; another error still gives TRUE.
  return !(lseek(G_LOCAL_FILE_INPUT_STREAM(stream)->fd, 0, SEEK_CUR) < 0 && errno == ESPIPE);
}

// GLib's GSeekType counts from the position (0), the start (1) or the end (2).
int _g_seek_type_to_whence(GSeekType type) {
  // The numbers differ from lseek's: G_SEEK_CUR is 0, which POSIX systems commonly use for
  // SEEK_SET, so a plain cast would jump to the start.
  switch (type) {
    case G_SEEK_SET: return SEEK_SET;
    case G_SEEK_END: return SEEK_END;
    default: return SEEK_CUR;
  }
}

static gboolean g_local_file_input_stream_seek(GFileInputStream *stream, goffset offset, GSeekType type, GCancellable *,
                                               GError **error) {
  // With G_SEEK_END and offset -10 a 100-byte file ends up at 90; a result before the start fails
  // and leaves the position as it was.
  if (lseek(G_LOCAL_FILE_INPUT_STREAM(stream)->fd, offset, _g_seek_type_to_whence(type)) < 0) {
    _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
    return FALSE;
  }
  return TRUE;
}

static GFileInfo *g_local_file_input_stream_query_info(GFileInputStream *stream, const char *attributes,
                                                       GCancellable *cancellable, GError **error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  return _g_local_file_info_get_from_fd(G_LOCAL_FILE_INPUT_STREAM(stream)->fd, attributes, error);
}

static void _g_local_file_input_stream_class_init(GLocalFileInputStreamClass *klass) {
  GInputStreamClass *stream_class = G_INPUT_STREAM_CLASS(klass);
  stream_class->read_fn = g_local_file_input_stream_read;
  stream_class->skip = g_local_file_input_stream_skip;
  stream_class->close_fn = g_local_file_input_stream_close;
  GFileInputStreamClass *file_class = G_FILE_INPUT_STREAM_CLASS(klass);
  file_class->tell = g_local_file_input_stream_tell;
  file_class->can_seek = g_local_file_input_stream_can_seek;
  file_class->seek = g_local_file_input_stream_seek;
  file_class->query_info = g_local_file_input_stream_query_info;
}

static void _g_local_file_input_stream_init(GLocalFileInputStream *stream) {
  // Zero would be a valid descriptor, so the empty state is -1.
  stream->fd = -1;
  stream->do_close = TRUE;
}
