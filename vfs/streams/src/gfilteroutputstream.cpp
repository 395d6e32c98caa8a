// A filter output stream passes writes, flushes and closes on to its base stream; subclasses override what
// they transform. The asynchronous forms are the thread-based defaults, which run these in a worker.
#include "streamio_internal.h"

struct _GFilterOutputStreamPrivate {
  gboolean close_base;
};

enum { PROP_0, PROP_BASE_STREAM, PROP_CLOSE_BASE };

STREAMIO_TYPE_NAMES(FilterOutputStream)
STREAMIO_PRIVATE_NAME(FilterOutputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioFilterOutputStream, g_filter_output_stream, G_TYPE_OUTPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GFilterOutputStream, GOutputStream, base_stream, 0);
STREAMIO_SLOT(GFilterOutputStream, GOutputStream, priv, 1);
STREAMIO_SLOTS(GFilterOutputStream, GOutputStream, 2);
STREAMIO_SLOTS(GFilterOutputStreamClass, GOutputStreamClass, 0);

static void g_filter_output_stream_set_property(GObject *object, guint prop_id, const GValue *value,
                                                GParamSpec *pspec) {
  GFilterOutputStream *filter = G_FILTER_OUTPUT_STREAM(object);
  switch (prop_id) {
    case PROP_BASE_STREAM: filter->base_stream = G_OUTPUT_STREAM(g_value_dup_object(value)); break;
    case PROP_CLOSE_BASE: g_filter_output_stream_set_close_base_stream(filter, g_value_get_boolean(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_filter_output_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GFilterOutputStream *filter = G_FILTER_OUTPUT_STREAM(object);
  switch (prop_id) {
    case PROP_BASE_STREAM: g_value_set_object(value, filter->base_stream); break;
    case PROP_CLOSE_BASE: g_value_set_boolean(value, filter->priv->close_base); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// The parent's disposal closes the filter while the base stream is still there (flushing it and closing
// it when the close-base flag is set); then the base stream goes.
static void g_filter_output_stream_dispose(GObject *object) {
  GFilterOutputStream *filter = G_FILTER_OUTPUT_STREAM(object);
  G_OBJECT_CLASS(g_filter_output_stream_parent_class)->dispose(object);
  g_clear_object(&filter->base_stream);
}

static gssize g_filter_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                           GCancellable *cancellable, GError **error) {
  return g_output_stream_write(G_FILTER_OUTPUT_STREAM(stream)->base_stream, buffer, count, cancellable, error);
}

static gboolean g_filter_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  return g_output_stream_flush(G_FILTER_OUTPUT_STREAM(stream)->base_stream, cancellable, error);
}

static gboolean g_filter_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  GFilterOutputStream *filter = G_FILTER_OUTPUT_STREAM(stream);
  if (!filter->priv->close_base) return TRUE;
  return g_output_stream_close(filter->base_stream, cancellable, error);
}

static void g_filter_output_stream_class_init(GFilterOutputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_filter_output_stream_set_property;
  gobject_class->get_property = g_filter_output_stream_get_property;
  gobject_class->dispose = g_filter_output_stream_dispose;

  GOutputStreamClass *ostream_class = G_OUTPUT_STREAM_CLASS(klass);
  ostream_class->write_fn = g_filter_output_stream_write;
  ostream_class->flush = g_filter_output_stream_flush;
  ostream_class->close_fn = g_filter_output_stream_close;

  auto construct_only = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_BASE_STREAM,
                                  g_param_spec_object("base-stream", "The Filter Base Stream",
                                                      "The underlying base stream on which the io ops will be done.",
                                                      G_TYPE_OUTPUT_STREAM, construct_only));
  g_object_class_install_property(
      gobject_class, PROP_CLOSE_BASE,
      g_param_spec_boolean("close-base-stream", "Close Base Stream",
                           "If the base stream should be closed when the filter stream is closed.", TRUE,
                           construct_only));
}

static void g_filter_output_stream_init(GFilterOutputStream *stream) {
  stream->priv = static_cast<GFilterOutputStreamPrivate *>(g_filter_output_stream_get_instance_private(stream));
  stream->priv->close_base = TRUE;
}

GOutputStream *g_filter_output_stream_get_base_stream(GFilterOutputStream *stream) {
  g_return_val_if_fail(G_IS_FILTER_OUTPUT_STREAM(stream), NULL);
  return stream->base_stream;
}

gboolean g_filter_output_stream_get_close_base_stream(GFilterOutputStream *stream) {
  g_return_val_if_fail(G_IS_FILTER_OUTPUT_STREAM(stream), FALSE);
  return stream->priv->close_base;
}

void g_filter_output_stream_set_close_base_stream(GFilterOutputStream *stream, gboolean close_base) {
  g_return_if_fail(G_IS_FILTER_OUTPUT_STREAM(stream));
  close_base = close_base ? TRUE : FALSE;
  if (stream->priv->close_base != close_base) {
    stream->priv->close_base = close_base;
    g_object_notify(G_OBJECT(stream), "close-base-stream");
  }
}
