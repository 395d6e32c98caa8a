/* streamio: the stream bases. Input, output and read-write streams enforce the closed and pending rules,
 * push the caller's cancellable while a subclass operation runs, and supply default asynchronous forms that
 * run the synchronous operation on the I/O scheduler. Seekable streams change position and length. */
#ifndef STREAMIO_STREAMS_H
#define STREAMIO_STREAMS_H

#include "streamio/types.h"

G_BEGIN_DECLS

/* ---- GSeekable ---- */

#define G_TYPE_SEEKABLE (g_seekable_get_type())
#define G_SEEKABLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SEEKABLE, GSeekable))
#define G_IS_SEEKABLE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SEEKABLE))
#define G_SEEKABLE_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_SEEKABLE, GSeekableIface))

typedef struct _GSeekableIface GSeekableIface;

struct _GSeekableIface {
  GTypeInterface g_iface;
  goffset (*tell)(GSeekable *seekable);
  gboolean (*can_seek)(GSeekable *seekable);
  gboolean (*seek)(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *cancellable, GError **error);
  gboolean (*can_truncate)(GSeekable *seekable);
  gboolean (*truncate_fn)(GSeekable *seekable, goffset offset, GCancellable *cancellable, GError **error);
};

STREAMIO_EXPORT GType g_seekable_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT goffset g_seekable_tell(GSeekable *seekable);
STREAMIO_EXPORT gboolean g_seekable_can_seek(GSeekable *seekable);
STREAMIO_EXPORT gboolean g_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *cancellable,
                                         GError **error);
STREAMIO_EXPORT gboolean g_seekable_can_truncate(GSeekable *seekable);
STREAMIO_EXPORT gboolean g_seekable_truncate(GSeekable *seekable, goffset offset, GCancellable *cancellable,
                                             GError **error);

/* ---- GInputStream ---- */

#define G_TYPE_INPUT_STREAM (g_input_stream_get_type())
#define G_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_INPUT_STREAM, GInputStream))
#define G_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_INPUT_STREAM, GInputStreamClass))
#define G_IS_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_INPUT_STREAM))
#define G_IS_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_INPUT_STREAM))
#define G_INPUT_STREAM_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_INPUT_STREAM, GInputStreamClass))

typedef struct _GInputStreamClass GInputStreamClass;
typedef struct _GInputStreamPrivate GInputStreamPrivate;

struct _GInputStream {
  GObject parent_instance;
  GInputStreamPrivate *priv;
};

struct _GInputStreamClass {
  GObjectClass parent_class;
  gssize (*read_fn)(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable, GError **error);
  gssize (*skip)(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error);
  gboolean (*close_fn)(GInputStream *stream, GCancellable *cancellable, GError **error);
  void (*read_async)(GInputStream *stream, void *buffer, gsize count, int io_priority, GCancellable *cancellable,
                     GAsyncReadyCallback callback, gpointer user_data);
  gssize (*read_finish)(GInputStream *stream, GAsyncResult *result, GError **error);
  void (*skip_async)(GInputStream *stream, gsize count, int io_priority, GCancellable *cancellable,
                     GAsyncReadyCallback callback, gpointer user_data);
  gssize (*skip_finish)(GInputStream *stream, GAsyncResult *result, GError **error);
  void (*close_async)(GInputStream *stream, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                      gpointer user_data);
  gboolean (*close_finish)(GInputStream *stream, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_input_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT gssize g_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                           GError **error);
STREAMIO_EXPORT gboolean g_input_stream_read_all(GInputStream *stream, void *buffer, gsize count, gsize *bytes_read,
                                                 GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gssize g_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable,
                                           GError **error);
STREAMIO_EXPORT gboolean g_input_stream_close(GInputStream *stream, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_input_stream_read_async(GInputStream *stream, void *buffer, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data);
STREAMIO_EXPORT gssize g_input_stream_read_finish(GInputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_input_stream_skip_async(GInputStream *stream, gsize count, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data);
STREAMIO_EXPORT gssize g_input_stream_skip_finish(GInputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_input_stream_close_async(GInputStream *stream, int io_priority, GCancellable *cancellable,
                                                GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_input_stream_close_finish(GInputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT gboolean g_input_stream_is_closed(GInputStream *stream);
STREAMIO_EXPORT gboolean g_input_stream_has_pending(GInputStream *stream);
STREAMIO_EXPORT gboolean g_input_stream_set_pending(GInputStream *stream, GError **error);
STREAMIO_EXPORT void g_input_stream_clear_pending(GInputStream *stream);

/* ---- GOutputStream ---- */

#define G_TYPE_OUTPUT_STREAM (g_output_stream_get_type())
#define G_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_OUTPUT_STREAM, GOutputStream))
#define G_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_OUTPUT_STREAM, GOutputStreamClass))
#define G_IS_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_OUTPUT_STREAM))
#define G_IS_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_OUTPUT_STREAM))
#define G_OUTPUT_STREAM_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_OUTPUT_STREAM, GOutputStreamClass))

typedef struct _GOutputStreamClass GOutputStreamClass;
typedef struct _GOutputStreamPrivate GOutputStreamPrivate;

struct _GOutputStream {
  GObject parent_instance;
  GOutputStreamPrivate *priv;
};

struct _GOutputStreamClass {
  GObjectClass parent_class;
  /* returns at least 1 for a non-zero count, or -1 with an error */
  gssize (*write_fn)(GOutputStream *stream, const void *buffer, gsize count, GCancellable *cancellable, GError **error);
  gssize (*splice)(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags,
                   GCancellable *cancellable, GError **error);
  gboolean (*flush)(GOutputStream *stream, GCancellable *cancellable, GError **error);
  gboolean (*close_fn)(GOutputStream *stream, GCancellable *cancellable, GError **error);
  void (*write_async)(GOutputStream *stream, const void *buffer, gsize count, int io_priority,
                      GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gssize (*write_finish)(GOutputStream *stream, GAsyncResult *result, GError **error);
  void (*splice_async)(GOutputStream *stream, GInputStream *source, GOutputStreamSpliceFlags flags, int io_priority,
                       GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gssize (*splice_finish)(GOutputStream *stream, GAsyncResult *result, GError **error);
  void (*flush_async)(GOutputStream *stream, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                      gpointer user_data);
  gboolean (*flush_finish)(GOutputStream *stream, GAsyncResult *result, GError **error);
  void (*close_async)(GOutputStream *stream, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                      gpointer user_data);
  gboolean (*close_finish)(GOutputStream *stream, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_output_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT gssize g_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                             GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_output_stream_write_all(GOutputStream *stream, const void *buffer, gsize count,
                                                   gsize *bytes_written, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gssize g_output_stream_splice(GOutputStream *stream, GInputStream *source,
                                              GOutputStreamSpliceFlags flags, GCancellable *cancellable,
                                              GError **error);
STREAMIO_EXPORT gboolean g_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_output_stream_write_async(GOutputStream *stream, const void *buffer, gsize count,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gssize g_output_stream_write_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_output_stream_splice_async(GOutputStream *stream, GInputStream *source,
                                                  GOutputStreamSpliceFlags flags, int io_priority,
                                                  GCancellable *cancellable, GAsyncReadyCallback callback,
                                                  gpointer user_data);
STREAMIO_EXPORT gssize g_output_stream_splice_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_output_stream_flush_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_output_stream_flush_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_output_stream_close_async(GOutputStream *stream, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_output_stream_close_finish(GOutputStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT gboolean g_output_stream_is_closed(GOutputStream *stream);
STREAMIO_EXPORT gboolean g_output_stream_is_closing(GOutputStream *stream);
STREAMIO_EXPORT gboolean g_output_stream_has_pending(GOutputStream *stream);
STREAMIO_EXPORT gboolean g_output_stream_set_pending(GOutputStream *stream, GError **error);
STREAMIO_EXPORT void g_output_stream_clear_pending(GOutputStream *stream);

/* ---- GIOStream ---- */

#define G_TYPE_IO_STREAM (g_io_stream_get_type())
#define G_IO_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_IO_STREAM, GIOStream))
#define G_IO_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_IO_STREAM, GIOStreamClass))
#define G_IS_IO_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_IO_STREAM))
#define G_IS_IO_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_IO_STREAM))
#define G_IO_STREAM_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_IO_STREAM, GIOStreamClass))

typedef struct _GIOStreamClass GIOStreamClass;
typedef struct _GIOStreamPrivate GIOStreamPrivate;

struct _GIOStream {
  GObject parent_instance;
  GIOStreamPrivate *priv;
};

struct _GIOStreamClass {
  GObjectClass parent_class;
  GInputStream *(*get_input_stream)(GIOStream *stream); /* not a new reference */
  GOutputStream *(*get_output_stream)(GIOStream *stream); /* not a new reference */
  gboolean (*close_fn)(GIOStream *stream, GCancellable *cancellable, GError **error);
  void (*close_async)(GIOStream *stream, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                      gpointer user_data);
  gboolean (*close_finish)(GIOStream *stream, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_io_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GInputStream *g_io_stream_get_input_stream(GIOStream *stream);
STREAMIO_EXPORT GOutputStream *g_io_stream_get_output_stream(GIOStream *stream);
STREAMIO_EXPORT gboolean g_io_stream_close(GIOStream *stream, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_io_stream_close_async(GIOStream *stream, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_io_stream_close_finish(GIOStream *stream, GAsyncResult *result, GError **error);
STREAMIO_EXPORT gboolean g_io_stream_is_closed(GIOStream *stream);
STREAMIO_EXPORT gboolean g_io_stream_has_pending(GIOStream *stream);
STREAMIO_EXPORT gboolean g_io_stream_set_pending(GIOStream *stream, GError **error);
STREAMIO_EXPORT void g_io_stream_clear_pending(GIOStream *stream);

G_END_DECLS

#endif
