// A converter output stream takes bytes from its writer and writes converted bytes to its base stream. It
// holds the written bytes the converter has not consumed and the converted bytes the base stream has not
// taken. Closing flushes with G_CONVERTER_INPUT_AT_END, which is how the converter learns that input ended.
#include "gconverterbuffer.h"

struct _GConverterOutputStreamPrivate {
  gboolean finished;  // the converter returned G_CONVERTER_FINISHED; never cleared
  GConverter *converter;
  ConverterBuffer output_buffer;
  ConverterBuffer converted_buffer;
};

enum { PROP_0, PROP_CONVERTER };

STREAMIO_TYPE_NAMES(ConverterOutputStream)
STREAMIO_PRIVATE_NAME(ConverterOutputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioConverterOutputStream, g_converter_output_stream, G_TYPE_FILTER_OUTPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GConverterOutputStream, GFilterOutputStream, priv, 0);
STREAMIO_SLOTS(GConverterOutputStream, GFilterOutputStream, 1);
STREAMIO_SLOTS(GConverterOutputStreamClass, GFilterOutputStreamClass, 0);

static void g_converter_output_stream_set_property(GObject *object, guint prop_id, const GValue *value,
                                                   GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_CONVERTER:
      G_CONVERTER_OUTPUT_STREAM(object)->priv->converter = G_CONVERTER(g_value_dup_object(value));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_converter_output_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_CONVERTER: g_value_set_object(value, G_CONVERTER_OUTPUT_STREAM(object)->priv->converter); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_converter_output_stream_finalize(GObject *object) {
  GConverterOutputStreamPrivate *priv = G_CONVERTER_OUTPUT_STREAM(object)->priv;
  buffer_free(&priv->output_buffer);
  buffer_free(&priv->converted_buffer);
  if (priv->converter != nullptr) g_object_unref(priv->converter);
  G_OBJECT_CLASS(g_converter_output_stream_parent_class)->finalize(object);
}

// Writes the converted bytes to the base stream; what it took is consumed also when the write fails.
static gboolean flush_buffer(GConverterOutputStream *stream, GCancellable *cancellable, GError **error) {
  ConverterBuffer *converted = &stream->priv->converted_buffer;
  gsize available = buffer_data_size(converted);
  if (available == 0) return TRUE;
  gsize written = 0;
  gboolean res = g_output_stream_write_all(G_FILTER_OUTPUT_STREAM(stream)->base_stream, buffer_data(converted),
                                           available, &written, cancellable, error);
  buffer_consumed(converted, written);
  return res;
}

static void grow(ConverterBuffer *buffer) { buffer_ensure_space(buffer, buffer->size + 1); }

static gssize g_converter_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                              GCancellable *cancellable, GError **error) {
  GConverterOutputStream *cstream = G_CONVERTER_OUTPUT_STREAM(stream);
  GConverterOutputStreamPrivate *priv = cstream->priv;
  ConverterBuffer *output = &priv->output_buffer;
  ConverterBuffer *converted = &priv->converted_buffer;

  if (!flush_buffer(cstream, cancellable, error)) return -1;
  // A write must take at least one byte or fail: returning 0 would make write-all and splice loop forever
  // on bytes after the end of a decompressed stream.
  if (priv->finished) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, _("Data after the end of the converted stream"));
    return -1;
  }

  const guint8 *to_convert;
  gsize to_convert_size;
  gboolean from_buffer = buffer_data_size(output) > 0;
  if (from_buffer) {
    buffer_append(output, buffer, count);
    to_convert = buffer_data(output);
    to_convert_size = buffer_data_size(output);
  } else {
    to_convert = static_cast<const guint8 *>(buffer);
    to_convert_size = count;
  }

  buffer_ensure_space(converted, to_convert_size);
  gsize converted_bytes = 0;
  while (!priv->finished && converted_bytes < to_convert_size) {
    if (buffer_tailspace(converted) == 0) grow(converted);
    gsize bytes_read;
    gsize bytes_written;
    GError *my_error = nullptr;
    GConverterResult res = g_converter_convert(priv->converter, to_convert + converted_bytes,
                                               to_convert_size - converted_bytes, converted->data + converted->end,
                                               buffer_tailspace(converted), G_CONVERTER_NO_FLAGS, &bytes_read,
                                               &bytes_written, &my_error);
    if (res != G_CONVERTER_ERROR) {
      converted->end += bytes_written;
      converted_bytes += bytes_read;
      if (res == G_CONVERTER_FINISHED) priv->finished = TRUE;
    } else if (g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
      g_clear_error(&my_error);
      grow(converted);
    } else if (converted_bytes > 0) {
      g_clear_error(&my_error);
      break;
    } else if (g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) {
      // Taken all the same: converted together with later writes or the flush.
      g_clear_error(&my_error);
      if (!from_buffer) buffer_append(output, buffer, count);
      return static_cast<gssize>(count);
    } else {
      g_propagate_error(error, my_error);
      return -1;
    }
  }

  gssize retval;
  if (from_buffer) {
    buffer_consumed(output, converted_bytes);
    retval = static_cast<gssize>(count);
  } else {
    retval = static_cast<gssize>(converted_bytes);
  }
  // Accepted bytes cannot be refused any more: a failure here is reported by the next write or flush.
  flush_buffer(cstream, cancellable, nullptr);
  return retval;
}

// Flushing writes the converted bytes to the base stream but does not flush the base stream itself.
static gboolean g_converter_output_stream_flush(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  GConverterOutputStream *cstream = G_CONVERTER_OUTPUT_STREAM(stream);
  GConverterOutputStreamPrivate *priv = cstream->priv;
  ConverterBuffer *output = &priv->output_buffer;
  ConverterBuffer *converted = &priv->converted_buffer;

  if (!flush_buffer(cstream, cancellable, error)) return FALSE;

  gboolean is_closing = g_output_stream_is_closing(stream);
  GConverterFlags flags = is_closing ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_FLUSH;
  buffer_ensure_space(converted, 1);
  gboolean flushed = FALSE;
  while (!priv->finished && !flushed) {
    if (buffer_tailspace(converted) == 0) grow(converted);
    gsize bytes_read;
    gsize bytes_written;
    GError *my_error = nullptr;
    GConverterResult res = g_converter_convert(priv->converter, buffer_data(output), buffer_data_size(output),
                                               converted->data + converted->end, buffer_tailspace(converted), flags,
                                               &bytes_read, &bytes_written, &my_error);
    if (res != G_CONVERTER_ERROR) {
      converted->end += bytes_written;
      buffer_consumed(output, bytes_read);
      if (res == G_CONVERTER_FINISHED) priv->finished = TRUE;
      if (!is_closing && res == G_CONVERTER_FLUSHED) {
        // A converter reports flushed only once it has consumed all its input.
        g_assert(buffer_data_size(output) == 0);
        flushed = TRUE;
      }
    } else if (g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
      g_clear_error(&my_error);
      grow(converted);
    } else if (!is_closing && g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) {
      // What is left is a character cut between writes: it waits for its rest.
      g_clear_error(&my_error);
      flushed = TRUE;
    } else {
      g_propagate_error(error, my_error);
      return FALSE;
    }
  }
  return flush_buffer(cstream, cancellable, error);
}

static void g_converter_output_stream_class_init(GConverterOutputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_converter_output_stream_set_property;
  gobject_class->get_property = g_converter_output_stream_get_property;
  gobject_class->finalize = g_converter_output_stream_finalize;

  GOutputStreamClass *ostream_class = G_OUTPUT_STREAM_CLASS(klass);
  ostream_class->write_fn = g_converter_output_stream_write;
  ostream_class->flush = g_converter_output_stream_flush;

  g_object_class_install_property(
      gobject_class, PROP_CONVERTER,
      g_param_spec_object(
          "converter", "Converter", "The converter object", G_TYPE_CONVERTER,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_converter_output_stream_init(GConverterOutputStream *stream) {
  stream->priv = static_cast<GConverterOutputStreamPrivate *>(g_converter_output_stream_get_instance_private(stream));
}

GOutputStream *g_converter_output_stream_new(GOutputStream *base_stream, GConverter *converter) {
  g_return_val_if_fail(G_IS_OUTPUT_STREAM(base_stream), NULL);
  return G_OUTPUT_STREAM(
      g_object_new(G_TYPE_CONVERTER_OUTPUT_STREAM, "base-stream", base_stream, "converter", converter, nullptr));
}

GConverter *g_converter_output_stream_get_converter(GConverterOutputStream *converter_stream) {
  g_return_val_if_fail(G_IS_CONVERTER_OUTPUT_STREAM(converter_stream), NULL);
  return converter_stream->priv->converter;
}
