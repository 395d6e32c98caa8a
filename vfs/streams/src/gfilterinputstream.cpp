// A filter input stream passes reads, skips and closes on to its base stream; subclasses override what
// they transform. The asynchronous forms are the thread-based defaults, which run these in a worker.
#include "streamio_internal.h"

struct _GFilterInputStreamPrivate {
  gboolean close_base;
};

enum { PROP_0, PROP_BASE_STREAM, PROP_CLOSE_BASE };

STREAMIO_TYPE_NAMES(FilterInputStream)
STREAMIO_PRIVATE_NAME(FilterInputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioFilterInputStream, g_filter_input_stream, G_TYPE_INPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GFilterInputStream, GInputStream, base_stream, 0);
STREAMIO_SLOT(GFilterInputStream, GInputStream, priv, 1);
STREAMIO_SLOTS(GFilterInputStream, GInputStream, 2);
STREAMIO_SLOTS(GFilterInputStreamClass, GInputStreamClass, 0);

static void g_filter_input_stream_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GFilterInputStream *filter = G_FILTER_INPUT_STREAM(object);
  switch (prop_id) {
    case PROP_BASE_STREAM: filter->base_stream = G_INPUT_STREAM(g_value_dup_object(value)); break;
    case PROP_CLOSE_BASE: g_filter_input_stream_set_close_base_stream(filter, g_value_get_boolean(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_filter_input_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GFilterInputStream *filter = G_FILTER_INPUT_STREAM(object);
  switch (prop_id) {
    case PROP_BASE_STREAM: g_value_set_object(value, filter->base_stream); break;
    case PROP_CLOSE_BASE: g_value_set_boolean(value, filter->priv->close_base); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_filter_input_stream_finalize(GObject *object) {
  GFilterInputStream *filter = G_FILTER_INPUT_STREAM(object);
  if (filter->base_stream != nullptr) g_object_unref(filter->base_stream);
  G_OBJECT_CLASS(g_filter_input_stream_parent_class)->finalize(object);
}

static gssize g_filter_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                         GError **error) {
  return g_input_stream_read(G_FILTER_INPUT_STREAM(stream)->base_stream, buffer, count, cancellable, error);
}

static gssize g_filter_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error) {
  return g_input_stream_skip(G_FILTER_INPUT_STREAM(stream)->base_stream, count, cancellable, error);
}

static gboolean g_filter_input_stream_close(GInputStream *stream, GCancellable *cancellable, GError **error) {
  GFilterInputStream *filter = G_FILTER_INPUT_STREAM(stream);
  if (!filter->priv->close_base) return TRUE;
  return g_input_stream_close(filter->base_stream, cancellable, error);
}

static void g_filter_input_stream_class_init(GFilterInputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_filter_input_stream_set_property;
  gobject_class->get_property = g_filter_input_stream_get_property;
  gobject_class->finalize = g_filter_input_stream_finalize;

  GInputStreamClass *istream_class = G_INPUT_STREAM_CLASS(klass);
  istream_class->read_fn = g_filter_input_stream_read;
  istream_class->skip = g_filter_input_stream_skip;
  istream_class->close_fn = g_filter_input_stream_close;

  auto construct_only = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_BASE_STREAM,
                                  g_param_spec_object("base-stream", "The Filter Base Stream",
                                                      "The underlying base stream on which the io ops will be done.",
                                                      G_TYPE_INPUT_STREAM, construct_only));
  g_object_class_install_property(
      gobject_class, PROP_CLOSE_BASE,
      g_param_spec_boolean("close-base-stream", "Close Base Stream",
                           "If the base stream should be closed when the filter stream is closed.", TRUE,
                           construct_only));
}

static void g_filter_input_stream_init(GFilterInputStream *stream) {
  stream->priv = static_cast<GFilterInputStreamPrivate *>(g_filter_input_stream_get_instance_private(stream));
  stream->priv->close_base = TRUE;
}

GInputStream *g_filter_input_stream_get_base_stream(GFilterInputStream *stream) {
  g_return_val_if_fail(G_IS_FILTER_INPUT_STREAM(stream), NULL);
  return stream->base_stream;
}

gboolean g_filter_input_stream_get_close_base_stream(GFilterInputStream *stream) {
  g_return_val_if_fail(G_IS_FILTER_INPUT_STREAM(stream), FALSE);
  return stream->priv->close_base;
}

void g_filter_input_stream_set_close_base_stream(GFilterInputStream *stream, gboolean close_base) {
  g_return_if_fail(G_IS_FILTER_INPUT_STREAM(stream));
  close_base = close_base ? TRUE : FALSE;
  if (stream->priv->close_base != close_base) {
    stream->priv->close_base = close_base;
    g_object_notify(G_OBJECT(stream), "close-base-stream");
  }
}
