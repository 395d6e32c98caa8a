// A converter input stream reads raw bytes from its base stream and hands converted bytes to its reader. It
// holds the raw bytes the converter has not consumed and the converted bytes the reader has not taken.
#include "gconverterbuffer.h"
#include "gstream_internal.h"

struct _GConverterInputStreamPrivate {
  gboolean base_at_eof;  // the base stream reported end of file; never cleared
  gboolean finished;  // the converter returned G_CONVERTER_FINISHED; never cleared
  // Owned reference, taken when the property is set and released in finalize.
  GConverter *converter;
  // Starts out zeroed, with no block; the first call that needs room allocates one.
  ConverterBuffer raw_buffer;
  ConverterBuffer converted_buffer;
};

enum { PROP_0, PROP_CONVERTER };

// How much beyond what it holds the raw buffer asks of the base stream when the converter wants more.
constexpr gsize REFILL_STEP = 4096;

STREAMIO_TYPE_NAMES(ConverterInputStream)
STREAMIO_PRIVATE_NAME(ConverterInputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioConverterInputStream, g_converter_input_stream, G_TYPE_FILTER_INPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GConverterInputStream, GFilterInputStream, priv, 0);
STREAMIO_SLOTS(GConverterInputStream, GFilterInputStream, 1);
STREAMIO_SLOTS(GConverterInputStreamClass, GFilterInputStreamClass, 0);

static void g_converter_input_stream_set_property(GObject *object, guint prop_id, const GValue *value,
                                                  GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_CONVERTER:
      // Takes a reference. The property is construct-only, so there is no earlier converter to
      // release.
      G_CONVERTER_INPUT_STREAM(object)->priv->converter = G_CONVERTER(g_value_dup_object(value));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_converter_input_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_CONVERTER: g_value_set_object(value, G_CONVERTER_INPUT_STREAM(object)->priv->converter); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_converter_input_stream_finalize(GObject *object) {
  GConverterInputStreamPrivate *priv = G_CONVERTER_INPUT_STREAM(object)->priv;
  // Bytes still in either buffer are dropped; by now no reader can ask for them.
  buffer_free(&priv->raw_buffer);
  buffer_free(&priv->converted_buffer);
  if (priv->converter != nullptr) g_object_unref(priv->converter);
  G_OBJECT_CLASS(g_converter_input_stream_parent_class)->finalize(object);
}

// Reads once into the whole tail space, after making room for at least at_least bytes.
static gssize fill_input_buffer(GConverterInputStream *stream, gsize at_least, GCancellable *cancellable,
                                GError **error) {
  // at_least counts the bytes already stored as well as the free space, because that is how
  // buffer_ensure_space measures. A caller that wants more than it holds must add the stored size
  // itself.
  ConverterBuffer *raw = &stream->priv->raw_buffer;
  buffer_ensure_space(raw, at_least);
  // The address is computed after room was made, as that step may move the stored bytes or replace
  // the block.
  gssize nread = g_input_stream_read(G_FILTER_INPUT_STREAM(stream)->base_stream, raw->data + raw->end,
                                     buffer_tailspace(raw), cancellable, error);
  // End of file (0) and an error (-1) leave the stored bytes as they were.
  if (nread > 0) raw->end += nread;
  return nread;
}

static gssize g_converter_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                            GError **error) {
  GConverterInputStream *cstream = G_CONVERTER_INPUT_STREAM(stream);
  GConverterInputStreamPrivate *priv = cstream->priv;
  ConverterBuffer *raw = &priv->raw_buffer;
  ConverterBuffer *converted = &priv->converted_buffer;

  gsize available = buffer_data_size(converted);
  // Enough is converted already, so neither the converter nor the base stream is called.
  if (available > 0 && count <= available) {
    buffer_read(converted, buffer, count);
    return static_cast<gssize>(count);
  }

  // Hand out what is converted already, then convert straight into the caller's buffer behind it.
  buffer_read(converted, buffer, available);
  // With 10 converted bytes and a count of 100, those 10 are copied, out points just behind them
  // and count becomes 90.
  gsize total_bytes_read = available;
  auto *out = static_cast<guint8 *>(buffer) + available;
  count -= available;

  // The base stream is read here only when there is nothing in hand. Reading while raw or
  // converted bytes are waiting could block the reader although it could be served now.
  if (buffer_data_size(raw) == 0 && total_bytes_read == 0 && !priv->base_at_eof) {
    gssize nread = fill_input_buffer(cstream, count, cancellable, error);
    if (nread < 0) return -1;
    if (nread == 0) priv->base_at_eof = TRUE;
  }

  gsize bytes_read;
  gsize bytes_written;
  // Errors are collected here first, since some of them are handled inside this function and must
  // not reach the caller.
  GError *my_error = nullptr;
  if (!priv->finished) {
    GConverterResult res = g_converter_convert(priv->converter, buffer_data(raw), buffer_data_size(raw), out, count,
                                               priv->base_at_eof ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS,
                                               &bytes_read, &bytes_written, &my_error);
    if (res != G_CONVERTER_ERROR) {
      total_bytes_read += bytes_written;
      // Raw bytes the converter did not take stay stored and are offered again first.
      buffer_consumed(raw, bytes_read);
      if (res == G_CONVERTER_FINISHED) priv->finished = TRUE;
    } else if (total_bytes_read == 0 && !g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT) &&
               !g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
      // A real conversion error is reported only when there are no bytes to return with it.
      g_propagate_error(error, my_error);
      return -1;
    } else {
      // With bytes already delivered the error is dropped for now: the raw bytes are still stored,
      // so the next read gives them to the converter again. With none delivered, the error was a
      // lack of input or of room, which the loop below deals with.
      g_clear_error(&my_error);
    }
  }

  if (total_bytes_read > 0) return static_cast<gssize>(total_bytes_read);
  // A finished converter is not called again, so further reads return 0, the end of the stream.
  if (priv->finished) return 0;

  // Nothing came out directly: convert into the converted buffer until something does.
  buffer_ensure_space(converted, count);
  // The converted buffer is empty on entry. A pass that does not return must consume raw bytes,
  // add raw bytes, record the end of file or enlarge the buffer.
  for (;;) {
    GConverterResult res = g_converter_convert(priv->converter, buffer_data(raw), buffer_data_size(raw),
                                               converted->data + converted->end, buffer_tailspace(converted),
                                               priv->base_at_eof ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS,
                                               &bytes_read, &bytes_written, &my_error);
    if (res != G_CONVERTER_ERROR) {
      converted->end += bytes_written;
      buffer_consumed(raw, bytes_read);
      // The converter may take input without giving output, for instance while reading a header.
      // Returning 0 here would look like the end of the stream, so the loop goes on.
      if (buffer_data_size(converted) == 0 && res != G_CONVERTER_FINISHED) continue;
      if (res == G_CONVERTER_FINISHED) priv->finished = TRUE;
      // The buffer can hold more than was asked for. With a count of 10 and 25 bytes converted, 10
      // are returned and 15 stay for the next read. If the converter finished without output, n is
      // 0 and signals the end.
      gsize n = MIN(count, buffer_data_size(converted));
      buffer_read(converted, out, n);
      return static_cast<gssize>(n);
    }
    // Once the base stream has ended no more input can come, so PARTIAL_INPUT then falls through
    // to the last branch and is reported as a truncated input.
    if (g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT) && !priv->base_at_eof) {
      g_clear_error(&my_error);
      // Holding 3 bytes, this asks for 4099 in all and so leaves at least 4096 free for the read.
      gssize nread = fill_input_buffer(cstream, buffer_data_size(raw) + REFILL_STEP, cancellable, error);
      if (nread < 0) return -1;
      // Not an end by itself: the next pass calls the converter with G_CONVERTER_INPUT_AT_END so
      // that it can give out what it still holds.
      if (nread == 0) priv->base_at_eof = TRUE;
    } else if (g_error_matches(my_error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
      g_clear_error(&my_error);
      // One byte more than the block has forces it to double, for example from 4096 to 8192.
      // Asking for the present size would change nothing, and the loop would repeat the same call.
      buffer_ensure_space(converted, converted->size + 1);
    } else {
      g_propagate_error(error, my_error);
      return -1;
    }
  }
}

// Skipping consumes converted bytes, as a discarding read does; the base stream's own skip would jump past
// the converter and leave the buffered bytes to be read next.
static gssize g_converter_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable,
                                            GError **error) {
  return _g_input_stream_skip_by_reading(stream, count, cancellable, error);
}

static void g_converter_input_stream_class_init(GConverterInputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_converter_input_stream_set_property;
  gobject_class->get_property = g_converter_input_stream_get_property;
  gobject_class->finalize = g_converter_input_stream_finalize;

  GInputStreamClass *istream_class = G_INPUT_STREAM_CLASS(klass);
  istream_class->read_fn = g_converter_input_stream_read;
  istream_class->skip = g_converter_input_stream_skip;

  // Construct-only, because the converter's internal state belongs to the bytes already read.
  // Another converter put in midway would start in the middle of the data.
  g_object_class_install_property(
      gobject_class, PROP_CONVERTER,
      g_param_spec_object(
          "converter", "Converter", "The converter object", G_TYPE_CONVERTER,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_converter_input_stream_init(GConverterInputStream *stream) {
  // Must be set here, before the construct-only converter property is stored through it.
  stream->priv = static_cast<GConverterInputStreamPrivate *>(g_converter_input_stream_get_instance_private(stream));
}

GInputStream *g_converter_input_stream_new(GInputStream *base_stream, GConverter *converter) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(base_stream), NULL);
  return G_INPUT_STREAM(
      g_object_new(G_TYPE_CONVERTER_INPUT_STREAM, "base-stream", base_stream, "converter", converter, nullptr));
}

// The pointer is borrowed: no reference is added, so a caller that keeps it beyond the stream's
// life must take one. Resetting or using this converter directly also disturbs the stream's
// conversion.
GConverter *g_converter_input_stream_get_converter(GConverterInputStream *converter_stream) {
  g_return_val_if_fail(G_IS_CONVERTER_INPUT_STREAM(converter_stream), NULL);
  return converter_stream->priv->converter;
}
