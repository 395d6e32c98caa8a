// The read-write stream of a local file: an input and an output stream on one descriptor. The output stream
// owns the descriptor and runs its finishing steps (renames, entity tag) when the pair is closed.
#include "glocalfile.h"

// Joins a reader and a writer over the descriptor that an output stream already holds. The
// constructor clears do_close on both halves, which turns their own closes into no-ops, and
// closing the pair then calls the output stream's finishing function once. Both halves share one
// kernel offset, so a read moves the place of the next write.
struct GLocalFileIOStream {
  GFileIOStream parent_instance;
  GInputStream *input_stream;
  GOutputStream *output_stream;
};

struct GLocalFileIOStreamClass {
  GFileIOStreamClass parent_class;
};

typedef GLocalFileIOStream StreamioLocalFileIOStream;
typedef GLocalFileIOStreamClass StreamioLocalFileIOStreamClass;

G_DEFINE_TYPE(StreamioLocalFileIOStream, _g_local_file_io_stream, G_TYPE_FILE_IO_STREAM)

#define G_LOCAL_FILE_IO_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_local_file_io_stream_get_type(), GLocalFileIOStream))

GFileIOStream *_g_local_file_io_stream_new(GFileOutputStream *output_stream) {
  auto *stream = G_LOCAL_FILE_IO_STREAM(g_object_new(_g_local_file_io_stream_get_type(), nullptr));
  // The pair holds its own reference; the caller still has to release the one it passed in.
  stream->output_stream = G_OUTPUT_STREAM(g_object_ref(output_stream));
  _g_local_file_output_stream_set_do_close(stream->output_stream, FALSE);
  int fd = _g_local_file_output_stream_get_fd(stream->output_stream);
  stream->input_stream = G_INPUT_STREAM(_g_local_file_input_stream_new(fd));
  _g_local_file_input_stream_set_do_close(stream->input_stream, FALSE);
  return G_FILE_IO_STREAM(stream);
}

static GInputStream *g_local_file_io_stream_get_input_stream(GIOStream *stream) {
  return G_LOCAL_FILE_IO_STREAM(stream)->input_stream;
}

static GOutputStream *g_local_file_io_stream_get_output_stream(GIOStream *stream) {
  return G_LOCAL_FILE_IO_STREAM(stream)->output_stream;
}

static gboolean g_local_file_io_stream_close(GIOStream *stream, GCancellable *cancellable, GError **error) {
  auto *local = G_LOCAL_FILE_IO_STREAM(stream);
  // Neither half owns the descriptor; the finishing steps close it.
  g_output_stream_close(local->output_stream, cancellable, nullptr);
  // Closing a half marks it closed in GIO, which refuses later reads and writes on it; this has to
  // happen before the next call releases the descriptor.
  g_input_stream_close(local->input_stream, cancellable, nullptr);
  return _g_local_file_output_stream_really_close(local->output_stream, cancellable, error);
}

static void g_local_file_io_stream_finalize(GObject *object) {
  auto *local = G_LOCAL_FILE_IO_STREAM(object);
  // GIOStream closes a still open stream in dispose, which runs before finalize and needs both
  // halves, so they are released only here.
  g_object_unref(local->input_stream);
  g_object_unref(local->output_stream);
  G_OBJECT_CLASS(_g_local_file_io_stream_parent_class)->finalize(object);
}

static void _g_local_file_io_stream_class_init(GLocalFileIOStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_local_file_io_stream_finalize;
  GIOStreamClass *stream_class = G_IO_STREAM_CLASS(klass);
  stream_class->get_input_stream = g_local_file_io_stream_get_input_stream;
  stream_class->get_output_stream = g_local_file_io_stream_get_output_stream;
  stream_class->close_fn = g_local_file_io_stream_close;
}

static void _g_local_file_io_stream_init(GLocalFileIOStream *) {}
