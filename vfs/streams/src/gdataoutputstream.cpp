// A data output stream writes fixed-width integers in a chosen byte order, and strings, through its own
// write (and so the filter's) to the base stream.
#include <cstring>

#include "streamio_internal.h"

struct _GDataOutputStreamPrivate {
  GDataStreamByteOrder byte_order;
};

enum { PROP_0, PROP_BYTE_ORDER };

STREAMIO_TYPE_NAMES(DataOutputStream)
STREAMIO_PRIVATE_NAME(DataOutputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioDataOutputStream, g_data_output_stream, G_TYPE_FILTER_OUTPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GDataOutputStream, GFilterOutputStream, priv, 0);
STREAMIO_SLOTS(GDataOutputStream, GFilterOutputStream, 1);
STREAMIO_SLOTS(GDataOutputStreamClass, GFilterOutputStreamClass, 0);

static void g_data_output_stream_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_BYTE_ORDER:
      g_data_output_stream_set_byte_order(G_DATA_OUTPUT_STREAM(object),
                                          static_cast<GDataStreamByteOrder>(g_value_get_enum(value)));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_data_output_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_BYTE_ORDER: g_value_set_enum(value, G_DATA_OUTPUT_STREAM(object)->priv->byte_order); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_data_output_stream_class_init(GDataOutputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_data_output_stream_set_property;
  gobject_class->get_property = g_data_output_stream_get_property;
  g_object_class_install_property(
      gobject_class, PROP_BYTE_ORDER,
      g_param_spec_enum("byte-order", "Byte order", "The byte order", G_TYPE_DATA_STREAM_BYTE_ORDER,
                        G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

static void g_data_output_stream_init(GDataOutputStream *stream) {
  stream->priv = static_cast<GDataOutputStreamPrivate *>(g_data_output_stream_get_instance_private(stream));
}

GDataOutputStream *g_data_output_stream_new(GOutputStream *base_stream) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(base_stream), NULL);
  return G_DATA_OUTPUT_STREAM(g_object_new(G_TYPE_DATA_OUTPUT_STREAM, "base-stream", base_stream, nullptr));
}

void g_data_output_stream_set_byte_order(GDataOutputStream *stream, GDataStreamByteOrder order) {
  g_return_if_fail(G_IS_DATA_OUTPUT_STREAM(stream));
  if (stream->priv->byte_order != order) {
    stream->priv->byte_order = order;
    g_object_notify(G_OBJECT(stream), "byte-order");
  }
}

GDataStreamByteOrder g_data_output_stream_get_byte_order(GDataOutputStream *stream) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN);
  return stream->priv->byte_order;
}

// Lays out size bytes of value in the stream's byte order (host order is least significant first here).
static gboolean put_value(GDataOutputStream *stream, guint64 value, gsize size, GCancellable *cancellable,
                          GError **error) {
  gboolean big_endian = stream->priv->byte_order == G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN ||
                        (stream->priv->byte_order == G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN &&
                         G_BYTE_ORDER == G_BIG_ENDIAN);
  guint8 bytes[8];
  for (gsize i = 0; i < size; i++) {
    gsize index = big_endian ? size - 1 - i : i;
    bytes[index] = static_cast<guint8>(value >> (8 * i));
  }
  return g_output_stream_write_all(G_OUTPUT_STREAM(stream), bytes, size, nullptr, cancellable, error);
}

gboolean g_data_output_stream_put_byte(GDataOutputStream *stream, guchar data, GCancellable *cancellable,
                                       GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, data, 1, cancellable, error);
}

gboolean g_data_output_stream_put_int16(GDataOutputStream *stream, gint16 data, GCancellable *cancellable,
                                        GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, static_cast<guint16>(data), 2, cancellable, error);
}

gboolean g_data_output_stream_put_uint16(GDataOutputStream *stream, guint16 data, GCancellable *cancellable,
                                         GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, data, 2, cancellable, error);
}

gboolean g_data_output_stream_put_int32(GDataOutputStream *stream, gint32 data, GCancellable *cancellable,
                                        GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, static_cast<guint32>(data), 4, cancellable, error);
}

gboolean g_data_output_stream_put_uint32(GDataOutputStream *stream, guint32 data, GCancellable *cancellable,
                                         GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, data, 4, cancellable, error);
}

gboolean g_data_output_stream_put_int64(GDataOutputStream *stream, gint64 data, GCancellable *cancellable,
                                        GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, static_cast<guint64>(data), 8, cancellable, error);
}

gboolean g_data_output_stream_put_uint64(GDataOutputStream *stream, guint64 data, GCancellable *cancellable,
                                         GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  return put_value(stream, data, 8, cancellable, error);
}

gboolean g_data_output_stream_put_string(GDataOutputStream *stream, const char *str, GCancellable *cancellable,
                                         GError **error) {
  g_return_val_if_fail(G_IS_DATA_OUTPUT_STREAM(stream), FALSE);
  g_return_val_if_fail(str != NULL, FALSE);
  return g_output_stream_write_all(G_OUTPUT_STREAM(stream), str, strlen(str), nullptr, cancellable, error);
}
