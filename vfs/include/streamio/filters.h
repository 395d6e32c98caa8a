/* streamio: filter streams over a base stream of the same direction, and the buffered and typed-data
 * streams built on them. */
#ifndef STREAMIO_FILTERS_H
#define STREAMIO_FILTERS_H

#include "streamio/streams.h"

G_BEGIN_DECLS

/* ---- GFilterInputStream ---- */

#define G_TYPE_FILTER_INPUT_STREAM (g_filter_input_stream_get_type())
#define G_FILTER_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILTER_INPUT_STREAM, GFilterInputStream))
#define G_FILTER_INPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILTER_INPUT_STREAM, GFilterInputStreamClass))
#define G_IS_FILTER_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILTER_INPUT_STREAM))
#define G_IS_FILTER_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILTER_INPUT_STREAM))
#define G_FILTER_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILTER_INPUT_STREAM, GFilterInputStreamClass))

typedef struct _GFilterInputStreamClass GFilterInputStreamClass;
typedef struct _GFilterInputStreamPrivate GFilterInputStreamPrivate;

struct _GFilterInputStream {
  GInputStream parent_instance;
  GInputStream *base_stream; /* owned reference */
  GFilterInputStreamPrivate *priv;
};

struct _GFilterInputStreamClass {
  GInputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_filter_input_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GInputStream *g_filter_input_stream_get_base_stream(GFilterInputStream *stream);
STREAMIO_EXPORT gboolean g_filter_input_stream_get_close_base_stream(GFilterInputStream *stream);
STREAMIO_EXPORT void g_filter_input_stream_set_close_base_stream(GFilterInputStream *stream, gboolean close_base);

/* ---- GFilterOutputStream ---- */

#define G_TYPE_FILTER_OUTPUT_STREAM (g_filter_output_stream_get_type())
#define G_FILTER_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILTER_OUTPUT_STREAM, GFilterOutputStream))
#define G_FILTER_OUTPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILTER_OUTPUT_STREAM, GFilterOutputStreamClass))
#define G_IS_FILTER_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILTER_OUTPUT_STREAM))
#define G_IS_FILTER_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILTER_OUTPUT_STREAM))
#define G_FILTER_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILTER_OUTPUT_STREAM, GFilterOutputStreamClass))

typedef struct _GFilterOutputStreamClass GFilterOutputStreamClass;
typedef struct _GFilterOutputStreamPrivate GFilterOutputStreamPrivate;

struct _GFilterOutputStream {
  GOutputStream parent_instance;
  GOutputStream *base_stream; /* owned reference */
  GFilterOutputStreamPrivate *priv;
};

struct _GFilterOutputStreamClass {
  GOutputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_filter_output_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GOutputStream *g_filter_output_stream_get_base_stream(GFilterOutputStream *stream);
STREAMIO_EXPORT gboolean g_filter_output_stream_get_close_base_stream(GFilterOutputStream *stream);
STREAMIO_EXPORT void g_filter_output_stream_set_close_base_stream(GFilterOutputStream *stream, gboolean close_base);

/* ---- GBufferedInputStream ---- */

#define G_TYPE_BUFFERED_INPUT_STREAM (g_buffered_input_stream_get_type())
#define G_BUFFERED_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_BUFFERED_INPUT_STREAM, GBufferedInputStream))
#define G_BUFFERED_INPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_BUFFERED_INPUT_STREAM, GBufferedInputStreamClass))
#define G_IS_BUFFERED_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_BUFFERED_INPUT_STREAM))
#define G_IS_BUFFERED_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_BUFFERED_INPUT_STREAM))
#define G_BUFFERED_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_BUFFERED_INPUT_STREAM, GBufferedInputStreamClass))

typedef struct _GBufferedInputStreamClass GBufferedInputStreamClass;
typedef struct _GBufferedInputStreamPrivate GBufferedInputStreamPrivate;

struct _GBufferedInputStream {
  GFilterInputStream parent_instance;
  GBufferedInputStreamPrivate *priv;
};

struct _GBufferedInputStreamClass {
  GFilterInputStreamClass parent_class;
  /* count -1 fills as much as fits; returns the bytes added, 0 at end of stream or when nothing fits */
  gssize (*fill)(GBufferedInputStream *stream, gssize count, GCancellable *cancellable, GError **error);
  void (*fill_async)(GBufferedInputStream *stream, gssize count, int io_priority, GCancellable *cancellable,
                     GAsyncReadyCallback callback, gpointer user_data);
  gssize (*fill_finish)(GBufferedInputStream *stream, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_buffered_input_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GInputStream *g_buffered_input_stream_new(GInputStream *base_stream);
STREAMIO_EXPORT GInputStream *g_buffered_input_stream_new_sized(GInputStream *base_stream, gsize size);
STREAMIO_EXPORT gsize g_buffered_input_stream_get_buffer_size(GBufferedInputStream *stream);
STREAMIO_EXPORT void g_buffered_input_stream_set_buffer_size(GBufferedInputStream *stream, gsize size);
STREAMIO_EXPORT gsize g_buffered_input_stream_get_available(GBufferedInputStream *stream);
STREAMIO_EXPORT gsize g_buffered_input_stream_peek(GBufferedInputStream *stream, void *buffer, gsize offset,
                                                   gsize count);
STREAMIO_EXPORT const void *g_buffered_input_stream_peek_buffer(GBufferedInputStream *stream, gsize *count);
STREAMIO_EXPORT gssize g_buffered_input_stream_fill(GBufferedInputStream *stream, gssize count,
                                                    GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_buffered_input_stream_fill_async(GBufferedInputStream *stream, gssize count, int io_priority,
                                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                                        gpointer user_data);
STREAMIO_EXPORT gssize g_buffered_input_stream_fill_finish(GBufferedInputStream *stream, GAsyncResult *result,
                                                           GError **error);
STREAMIO_EXPORT int g_buffered_input_stream_read_byte(GBufferedInputStream *stream, GCancellable *cancellable,
                                                      GError **error);

/* ---- GBufferedOutputStream ---- */

#define G_TYPE_BUFFERED_OUTPUT_STREAM (g_buffered_output_stream_get_type())
#define G_BUFFERED_OUTPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_BUFFERED_OUTPUT_STREAM, GBufferedOutputStream))
#define G_BUFFERED_OUTPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_BUFFERED_OUTPUT_STREAM, GBufferedOutputStreamClass))
#define G_IS_BUFFERED_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_BUFFERED_OUTPUT_STREAM))
#define G_IS_BUFFERED_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_BUFFERED_OUTPUT_STREAM))
#define G_BUFFERED_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_BUFFERED_OUTPUT_STREAM, GBufferedOutputStreamClass))

typedef struct _GBufferedOutputStreamClass GBufferedOutputStreamClass;
typedef struct _GBufferedOutputStreamPrivate GBufferedOutputStreamPrivate;

struct _GBufferedOutputStream {
  GFilterOutputStream parent_instance;
  GBufferedOutputStreamPrivate *priv;
};

struct _GBufferedOutputStreamClass {
  GFilterOutputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_buffered_output_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GOutputStream *g_buffered_output_stream_new(GOutputStream *base_stream);
STREAMIO_EXPORT GOutputStream *g_buffered_output_stream_new_sized(GOutputStream *base_stream, gsize size);
STREAMIO_EXPORT gsize g_buffered_output_stream_get_buffer_size(GBufferedOutputStream *stream);
STREAMIO_EXPORT void g_buffered_output_stream_set_buffer_size(GBufferedOutputStream *stream, gsize size);
STREAMIO_EXPORT gboolean g_buffered_output_stream_get_auto_grow(GBufferedOutputStream *stream);
STREAMIO_EXPORT void g_buffered_output_stream_set_auto_grow(GBufferedOutputStream *stream, gboolean auto_grow);

/* ---- GDataInputStream ---- */

#define G_TYPE_DATA_INPUT_STREAM (g_data_input_stream_get_type())
#define G_DATA_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_DATA_INPUT_STREAM, GDataInputStream))
#define G_DATA_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_DATA_INPUT_STREAM, GDataInputStreamClass))
#define G_IS_DATA_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_DATA_INPUT_STREAM))
#define G_IS_DATA_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_DATA_INPUT_STREAM))
#define G_DATA_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_DATA_INPUT_STREAM, GDataInputStreamClass))

typedef struct _GDataInputStreamClass GDataInputStreamClass;
typedef struct _GDataInputStreamPrivate GDataInputStreamPrivate;

struct _GDataInputStream {
  GBufferedInputStream parent_instance;
  GDataInputStreamPrivate *priv;
};

struct _GDataInputStreamClass {
  GBufferedInputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_data_input_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GDataInputStream *g_data_input_stream_new(GInputStream *base_stream);
STREAMIO_EXPORT void g_data_input_stream_set_byte_order(GDataInputStream *stream, GDataStreamByteOrder order);
STREAMIO_EXPORT GDataStreamByteOrder g_data_input_stream_get_byte_order(GDataInputStream *stream);
STREAMIO_EXPORT void g_data_input_stream_set_newline_type(GDataInputStream *stream, GDataStreamNewlineType type);
STREAMIO_EXPORT GDataStreamNewlineType g_data_input_stream_get_newline_type(GDataInputStream *stream);
STREAMIO_EXPORT guchar g_data_input_stream_read_byte(GDataInputStream *stream, GCancellable *cancellable,
                                                     GError **error);
STREAMIO_EXPORT gint16 g_data_input_stream_read_int16(GDataInputStream *stream, GCancellable *cancellable,
                                                      GError **error);
STREAMIO_EXPORT guint16 g_data_input_stream_read_uint16(GDataInputStream *stream, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT gint32 g_data_input_stream_read_int32(GDataInputStream *stream, GCancellable *cancellable,
                                                      GError **error);
STREAMIO_EXPORT guint32 g_data_input_stream_read_uint32(GDataInputStream *stream, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT gint64 g_data_input_stream_read_int64(GDataInputStream *stream, GCancellable *cancellable,
                                                      GError **error);
STREAMIO_EXPORT guint64 g_data_input_stream_read_uint64(GDataInputStream *stream, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT char *g_data_input_stream_read_line(GDataInputStream *stream, gsize *length, GCancellable *cancellable,
                                                    GError **error);
STREAMIO_EXPORT char *g_data_input_stream_read_until(GDataInputStream *stream, const gchar *stop_chars, gsize *length,
                                                     GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_data_input_stream_read_line_async(GDataInputStream *stream, gint io_priority,
                                                         GCancellable *cancellable, GAsyncReadyCallback callback,
                                                         gpointer user_data);
STREAMIO_EXPORT char *g_data_input_stream_read_line_finish(GDataInputStream *stream, GAsyncResult *result,
                                                           gsize *length, GError **error);
STREAMIO_EXPORT void g_data_input_stream_read_until_async(GDataInputStream *stream, const gchar *stop_chars,
                                                          gint io_priority, GCancellable *cancellable,
                                                          GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT char *g_data_input_stream_read_until_finish(GDataInputStream *stream, GAsyncResult *result,
                                                            gsize *length, GError **error);

/* ---- GDataOutputStream ---- */

#define G_TYPE_DATA_OUTPUT_STREAM (g_data_output_stream_get_type())
#define G_DATA_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_DATA_OUTPUT_STREAM, GDataOutputStream))
#define G_DATA_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_DATA_OUTPUT_STREAM, GDataOutputStreamClass))
#define G_IS_DATA_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_DATA_OUTPUT_STREAM))
#define G_IS_DATA_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_DATA_OUTPUT_STREAM))
#define G_DATA_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_DATA_OUTPUT_STREAM, GDataOutputStreamClass))

typedef struct _GDataOutputStreamClass GDataOutputStreamClass;
typedef struct _GDataOutputStreamPrivate GDataOutputStreamPrivate;

struct _GDataOutputStream {
  GFilterOutputStream parent_instance;
  GDataOutputStreamPrivate *priv;
};

struct _GDataOutputStreamClass {
  GFilterOutputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_data_output_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GDataOutputStream *g_data_output_stream_new(GOutputStream *base_stream);
STREAMIO_EXPORT void g_data_output_stream_set_byte_order(GDataOutputStream *stream, GDataStreamByteOrder order);
STREAMIO_EXPORT GDataStreamByteOrder g_data_output_stream_get_byte_order(GDataOutputStream *stream);
STREAMIO_EXPORT gboolean g_data_output_stream_put_byte(GDataOutputStream *stream, guchar data,
                                                       GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_int16(GDataOutputStream *stream, gint16 data,
                                                        GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_uint16(GDataOutputStream *stream, guint16 data,
                                                         GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_int32(GDataOutputStream *stream, gint32 data,
                                                        GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_uint32(GDataOutputStream *stream, guint32 data,
                                                         GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_int64(GDataOutputStream *stream, gint64 data,
                                                        GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_uint64(GDataOutputStream *stream, guint64 data,
                                                         GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_data_output_stream_put_string(GDataOutputStream *stream, const char *str,
                                                         GCancellable *cancellable, GError **error);

G_END_DECLS

#endif
