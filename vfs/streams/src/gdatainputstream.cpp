// A data input stream reads fixed-width integers in a chosen byte order, lines with a chosen kind of line
// ending, and text up to a set of stop characters, growing the buffer of its buffered stream for long lines.
#include <cstring>

#include "gstream_internal.h"

// Settings of one stream. Every read looks them up afresh, so a change applies to the bytes still
// waiting in the buffer as well as to those not fetched yet.
struct _GDataInputStreamPrivate {
  GDataStreamByteOrder byte_order;
  GDataStreamNewlineType newline_type;
};

// GObject reserves property id 0, so PROP_0 only holds that place and is never installed.
enum { PROP_0, PROP_BYTE_ORDER, PROP_NEWLINE_TYPE };

STREAMIO_TYPE_NAMES(DataInputStream)
STREAMIO_PRIVATE_NAME(DataInputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioDataInputStream, g_data_input_stream, G_TYPE_BUFFERED_INPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GDataInputStream, GBufferedInputStream, priv, 0);
STREAMIO_SLOTS(GDataInputStream, GBufferedInputStream, 1);
STREAMIO_SLOTS(GDataInputStreamClass, GBufferedInputStreamClass, 0);

// Both cases go through the public setters, so setting a property and calling the function share
// one path and one change check.
static void g_data_input_stream_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GDataInputStream *stream = G_DATA_INPUT_STREAM(object);
  switch (prop_id) {
    case PROP_BYTE_ORDER:
      g_data_input_stream_set_byte_order(stream, static_cast<GDataStreamByteOrder>(g_value_get_enum(value)));
      break;
    case PROP_NEWLINE_TYPE:
      g_data_input_stream_set_newline_type(stream, static_cast<GDataStreamNewlineType>(g_value_get_enum(value)));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_data_input_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GDataInputStreamPrivate *priv = G_DATA_INPUT_STREAM(object)->priv;
  switch (prop_id) {
    case PROP_BYTE_ORDER: g_value_set_enum(value, priv->byte_order); break;
    case PROP_NEWLINE_TYPE: g_value_set_enum(value, priv->newline_type); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_data_input_stream_class_init(GDataInputStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_data_input_stream_set_property;
  gobject_class->get_property = g_data_input_stream_get_property;

  // Neither property is a construct property, so GObject does not apply the defaults declared
  // below when an instance is made. They describe the state an instance already starts in.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_BYTE_ORDER,
      g_param_spec_enum("byte-order", "Byte order", "The byte order", G_TYPE_DATA_STREAM_BYTE_ORDER,
                        G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN, flags));
  g_object_class_install_property(
      gobject_class, PROP_NEWLINE_TYPE,
      g_param_spec_enum("newline-type", "Newline type", "The accepted types of line ending",
                        G_TYPE_DATA_STREAM_NEWLINE_TYPE, G_DATA_STREAM_NEWLINE_TYPE_LF, flags));
}

// Private data starts zero-filled, and zero is big endian for the byte order and LF for the
// newline type. That matches the defaults declared in class_init, so nothing more is set here; a
// changed default would need an assignment in this function.
static void g_data_input_stream_init(GDataInputStream *stream) {
  stream->priv = static_cast<GDataInputStreamPrivate *>(g_data_input_stream_get_instance_private(stream));
}

GDataInputStream *g_data_input_stream_new(GInputStream *base_stream) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(base_stream), NULL);
  return G_DATA_INPUT_STREAM(g_object_new(G_TYPE_DATA_INPUT_STREAM, "base-stream", base_stream, nullptr));
}

// Affects only values assembled after the call. Listeners are notified only on a real change, so
// setting the current order again is silent.
void g_data_input_stream_set_byte_order(GDataInputStream *stream, GDataStreamByteOrder order) {
  g_return_if_fail(G_IS_DATA_INPUT_STREAM(stream));
  if (stream->priv->byte_order != order) {
    stream->priv->byte_order = order;
    g_object_notify(G_OBJECT(stream), "byte-order");
  }
}

GDataStreamByteOrder g_data_input_stream_get_byte_order(GDataInputStream *stream) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN);
  return stream->priv->byte_order;
}

// A change takes effect at the next scan. An asynchronous line read looks the type up again after
// each fill, but does not go back over bytes it has already examined.
void g_data_input_stream_set_newline_type(GDataInputStream *stream, GDataStreamNewlineType type) {
  g_return_if_fail(G_IS_DATA_INPUT_STREAM(stream));
  if (stream->priv->newline_type != type) {
    stream->priv->newline_type = type;
    g_object_notify(G_OBJECT(stream), "newline-type");
  }
}

GDataStreamNewlineType g_data_input_stream_get_newline_type(GDataInputStream *stream) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), G_DATA_STREAM_NEWLINE_TYPE_ANY);
  return stream->priv->newline_type;
}

// ---- Typed values ----

// Fills until size bytes are buffered, then takes them from the buffer.
static gboolean read_data(GDataInputStream *stream, guint8 *buffer, gsize size, GCancellable *cancellable,
                          GError **error) {
  // A fill may deliver fewer bytes than asked for, so the shortfall is worked out again each time
  // round. With size 4 and 1 byte buffered it asks for 3; if 2 arrive, it asks for 1 more.
  GBufferedInputStream *bstream = G_BUFFERED_INPUT_STREAM(stream);
  gsize available;
  while ((available = g_buffered_input_stream_get_available(bstream)) < size) {
    gssize res = g_buffered_input_stream_fill(bstream, static_cast<gssize>(size - available), cancellable, error);
    if (res < 0) return FALSE;
    // The stream ended inside the value. Nothing has been taken yet, so the bytes that did arrive
    // stay in the buffer and can still be read some other way.
    if (res == 0) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Unexpected early end-of-stream"));
      return FALSE;
    }
  }
  // All the bytes are buffered by now, so this read is a copy from memory and needs neither the
  // cancellable nor an error.
  gssize res = g_input_stream_read(G_INPUT_STREAM(stream), buffer, size, nullptr, nullptr);
  g_warn_if_fail(res == static_cast<gssize>(size));
  return TRUE;
}

// Assembles size bytes in the stream's byte order; host order is least significant first here.
static guint64 read_value(GDataInputStream *stream, gsize size, GCancellable *cancellable, GError **error) {
  // Room for the widest value, so size must not exceed 8.
  guint8 bytes[8];
  // Zero is also a valid value, so callers of the typed reads can tell failure from a real 0 only
  // by looking at the error.
  if (!read_data(stream, bytes, size, cancellable, error)) return 0;
  gboolean big_endian = stream->priv->byte_order == G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN ||
                        (stream->priv->byte_order == G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN &&
                         G_BYTE_ORDER == G_BIG_ENDIAN);
  guint64 value = 0;
  // The most significant byte goes in first and each later one pushes it up by 8 bits. Bytes 01 02
  // give 0x0102 = 258 in big endian order; in little endian order the index runs 1, 0 and gives
  // 0x0201 = 513.
  for (gsize i = 0; i < size; i++) {
    gsize index = big_endian ? i : size - 1 - i;
    value = (value << 8) | bytes[index];
  }
  return value;
}

// With a single byte both index orders pick the same one, so the byte order setting has no effect
// here.
guchar g_data_input_stream_read_byte(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  return static_cast<guchar>(read_value(stream, 1, cancellable, error));
}

gint16 g_data_input_stream_read_int16(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  // The cast keeps the low 16 bits and reads them as two's complement: FF FE in big endian order
  // is assembled as 65534 and returned as -2.
  return static_cast<gint16>(read_value(stream, 2, cancellable, error));
}

guint16 g_data_input_stream_read_uint16(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  return static_cast<guint16>(read_value(stream, 2, cancellable, error));
}

gint32 g_data_input_stream_read_int32(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  return static_cast<gint32>(read_value(stream, 4, cancellable, error));
}

guint32 g_data_input_stream_read_uint32(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  return static_cast<guint32>(read_value(stream, 4, cancellable, error));
}

gint64 g_data_input_stream_read_int64(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  return static_cast<gint64>(read_value(stream, 8, cancellable, error));
}

guint64 g_data_input_stream_read_uint64(GDataInputStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), 0);
  // The full 64 bits are used, so no narrowing cast is needed.
  return read_value(stream, 8, cancellable, error);
}

// ---- Lines and stop characters ----

namespace {

// Where a scan stopped: the available bytes already examined and whether the last of them was CR.
struct ScanState {
  // Counted from the first unread byte, so it stays right while fills append data but not if
  // something is consumed between two scans of the same read.
  gsize checked;
  // Lets an ending that is split between two fills be recognised.
  gboolean last_saw_cr;
};

constexpr guint8 CR = 13;
constexpr guint8 LF = 10;

// The offset of the first line ending among the available bytes, or -1; a CR of the ANY type is decided
// only once the next byte has been seen.
gssize scan_for_newline(GDataInputStream *stream, ScanState *state, gsize *newline_len) {
  gsize available;
  auto *buffer = static_cast<const guint8 *>(
      g_buffered_input_stream_peek_buffer(G_BUFFERED_INPUT_STREAM(stream), &available));
  GDataStreamNewlineType type = stream->priv->newline_type;
  gboolean last_saw_cr = state->last_saw_cr;
  // Resumes where the last scan stopped, so a long line is not searched again from its start after
  // each fill.
  for (gsize i = state->checked; i < available; i++) {
    guint8 c = buffer[i];
    gssize found = -1;
    switch (type) {
      case G_DATA_STREAM_NEWLINE_TYPE_LF:
        if (c == LF) {
          found = static_cast<gssize>(i);
          *newline_len = 1;
        }
        break;
      case G_DATA_STREAM_NEWLINE_TYPE_CR:
        if (c == CR) {
          found = static_cast<gssize>(i);
          *newline_len = 1;
        }
        break;
      case G_DATA_STREAM_NEWLINE_TYPE_CR_LF:
        // The ending starts at the CR, one byte back. If "ab" CR arrives first, the scan stores
        // checked 3 and the CR flag; when LF follows, i is 3, the line length is 2 and the ending
        // takes 2 bytes. A CR or LF on its own stays part of the line.
        if (last_saw_cr && c == LF) {
          found = static_cast<gssize>(i - 1);
          *newline_len = 2;
        }
        break;
      case G_DATA_STREAM_NEWLINE_TYPE_ANY:
        // The previous byte was a CR, so a line ends there whatever follows; this byte only
        // decides the length. CR LF is one ending of 2 bytes, while CR CR ends the line at the
        // first CR with length 1 and leaves the second for the next read.
        if (last_saw_cr) {
          found = static_cast<gssize>(i - 1);
          *newline_len = c == LF ? 2 : 1;
        } else if (c == LF) {
          found = static_cast<gssize>(i);
          *newline_len = 1;
        }
        break;
    }
    if (found != -1) return found;
    last_saw_cr = c == CR;
  }
  // Stored only when nothing was found, since a hit ends the read and the state is not used again.
  state->checked = available;
  state->last_saw_cr = last_saw_cr;
  return -1;
}

// The zero byte cannot be a stop character: the set ends at it.
gssize scan_for_chars(GDataInputStream *stream, ScanState *state, const char *stop_chars) {
  gsize available;
  auto *buffer = static_cast<const char *>(
      g_buffered_input_stream_peek_buffer(G_BUFFERED_INPUT_STREAM(stream), &available));
  for (gsize i = state->checked; i < available; i++)
    if (buffer[i] != '\0' && strchr(stop_chars, buffer[i]) != nullptr) return static_cast<gssize>(i);
  state->checked = available;
  return -1;
}

// A null stop_chars selects line mode; otherwise the ending is the single stop character. The
// ending length means something only when an offset is returned.
gssize scan(GDataInputStream *stream, ScanState *state, const char *stop_chars, gsize *ending_len) {
  if (stop_chars == nullptr) return scan_for_newline(stream, state, ending_len);
  *ending_len = 1;
  return scan_for_chars(stream, state, stop_chars);
}

// A line or token grows the buffer up to this size (or a larger one the caller set), so that a peer that
// never ends its line cannot take all memory.
constexpr gsize line_buffer_limit = 16u << 20;

// A full buffer doubles before the next fill; at the limit, or when the memory cannot be had, it cannot, and
// the line or token fails with its bytes left in the buffer.
gboolean grow_if_full(GDataInputStream *stream, GError **error) {
  // Must run before each fill of a line or token: a full buffer leaves a fill no room, and a fill
  // result of 0 is taken as the end of the stream.
  GBufferedInputStream *bstream = G_BUFFERED_INPUT_STREAM(stream);
  gsize size = g_buffered_input_stream_get_buffer_size(bstream);
  if (g_buffered_input_stream_get_available(bstream) != size) return TRUE;
  // The limit caps the last step: a 12 MiB buffer grows to 16 MiB, not 24.
  gsize grown = MIN(_g_buffer_grown_size(static_cast<guint32>(size)), line_buffer_limit);
  // The size is tested first because a buffer the caller made larger than the limit would
  // otherwise be set down to the limit while full of unread data.
  if (size >= line_buffer_limit || !_g_buffered_input_stream_try_set_buffer_size(bstream, grown)) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Line does not fit the largest stream buffer"));
    return FALSE;
  }
  return TRUE;
}

// Takes length bytes from the buffer as a new zero-terminated text, then drops skip bytes (the ending).
char *take_line(GDataInputStream *stream, gsize length, gsize skip) {
  // The caller owns the text and frees it with g_free. It may contain zero bytes, which is why the
  // reads also report a length.
  auto *line = static_cast<char *>(g_malloc(length + 1));
  // Callers pass only lengths that lie within the buffered data, so this read and the skip below
  // do no input of their own and need no cancellable.
  gssize res = g_input_stream_read(G_INPUT_STREAM(stream), line, length, nullptr, nullptr);
  g_warn_if_fail(res == static_cast<gssize>(length));
  line[length] = '\0';
  if (skip > 0) g_input_stream_skip(G_INPUT_STREAM(stream), skip, nullptr, nullptr);
  return line;
}

// Shared by the synchronous line and token reads: scan, make room, fill, and repeat until an
// ending or the end of the stream. An empty line comes back as an empty text of length 0, whereas
// null means an error or, with no error set, that nothing was left.
char *read_until_ending(GDataInputStream *stream, const char *stop_chars, gsize *length, GCancellable *cancellable,
                        GError **error) {
  GBufferedInputStream *bstream = G_BUFFERED_INPUT_STREAM(stream);
  ScanState state = {0, FALSE};
  gsize ending_len = 0;
  gssize found;
  while ((found = scan(stream, &state, stop_chars, &ending_len)) == -1) {
    if (!grow_if_full(stream, error)) return nullptr;
    // A count of -1 asks for as much as the free part of the buffer holds. On failure the bytes
    // gathered so far stay buffered, so a later read starts again with them.
    gssize res = g_buffered_input_stream_fill(bstream, -1, cancellable, error);
    if (res < 0) return nullptr;
    if (res == 0) {
      // End of stream: what is there is the last line, without an ending.
      gsize available = g_buffered_input_stream_get_available(bstream);
      if (available == 0) {
        if (length != nullptr) *length = 0;
        return nullptr;
      }
      found = static_cast<gssize>(available);
      ending_len = 0;
      break;
    }
  }
  // The ending is not counted. For "ab" CR LF "cd" with the ANY type, found is 2 and ending_len is
  // 2: the caller gets "ab" and the stream continues at "cd".
  if (length != nullptr) *length = static_cast<gsize>(found);
  return take_line(stream, static_cast<gsize>(found), ending_len);
}

}  // namespace

char *g_data_input_stream_read_line(GDataInputStream *stream, gsize *length, GCancellable *cancellable,
                                    GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), NULL);
  return read_until_ending(stream, nullptr, length, cancellable, error);
}

// The stop character that ended the token is dropped from the stream, unlike in the asynchronous
// version, which leaves it to be read.
char *g_data_input_stream_read_until(GDataInputStream *stream, const gchar *stop_chars, gsize *length,
                                     GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_DATA_INPUT_STREAM(stream), NULL);
  // Null must be refused here, because further down it would select line mode.
  g_return_val_if_fail(stop_chars != NULL, NULL);
  return read_until_ending(stream, stop_chars, length, cancellable, error);
}

// ---- Asynchronous lines and stop characters ----

namespace {

// The stream is marked pending only during each fill, not for the whole read.
struct ReadLineData {
  GDataInputStream *stream;  // the result holds the reference
  GSimpleAsyncResult *simple;  // not referenced: the record belongs to it
  ScanState state;
  gint io_priority;
  GCancellable *cancellable;  // referenced, or null
  gchar *stop_chars;  // private copy; null for lines
  gchar *line;  // until the finish claims it
  gsize length;
};

// Runs when the result object goes away. A line that no finish call claimed is freed here.
void read_line_data_free(gpointer user_data) {
  auto *data = static_cast<ReadLineData *>(user_data);
  if (data->cancellable != nullptr) g_object_unref(data->cancellable);
  g_free(data->stop_chars);
  g_free(data->line);
  g_free(data);
}

// The callback never runs inside the asynchronous call itself.
void read_line_complete(ReadLineData *data, gboolean in_first_scan) {
  // During the first scan the caller is still inside the asynchronous call, so completion is put
  // off to the main loop. After a fill the code already runs from a callback and may complete
  // directly.
  if (in_first_scan) g_simple_async_result_complete_in_idle(data->simple);
  else g_simple_async_result_complete(data->simple);
  // Drops the reference from read_async. This can free data along with the result, so nothing may
  // touch data after this function returns.
  g_object_unref(data->simple);
}

// A found ending: lines drop it, stop characters stay as the next byte of the stream.
void read_line_finish_found(ReadLineData *data, gsize length, gsize ending_len, gboolean in_first_scan) {
  // With stop character ';' and "ab;cd" buffered, the result is "ab" and the next byte is ';'. The
  // caller has to read that byte before asking for another token, or it gets an empty one at once.
  data->line = take_line(data->stream, length, data->stop_chars == nullptr ? ending_len : 0);
  data->length = length;
  read_line_complete(data, in_first_scan);
}

// Declared ahead because the cycle and this callback start each other.
void read_line_ready(GObject *source_object, GAsyncResult *result, gpointer user_data);

// One step of the asynchronous read: finish from what is buffered, or start one fill and return.
// The callback then comes back here, with the scan state kept in data.
void read_line_cycle(ReadLineData *data, gboolean in_first_scan) {
  gsize ending_len = 0;
  gssize found = scan(data->stream, &data->state, data->stop_chars, &ending_len);
  if (found != -1) {
    read_line_finish_found(data, static_cast<gsize>(found), ending_len, in_first_scan);
    return;
  }
  GError *error = nullptr;
  if (!grow_if_full(data->stream, &error)) {
    _g_simple_async_result_take_error(data->simple, error);
    read_line_complete(data, in_first_scan);
    return;
  }
  // From here until read_line_ready runs, data is kept alive only by the reference to the result
  // that read_async created.
  g_buffered_input_stream_fill_async(G_BUFFERED_INPUT_STREAM(data->stream), -1, data->io_priority, data->cancellable,
                                     read_line_ready, data);
}

void read_line_ready(GObject *source_object, GAsyncResult *result, gpointer user_data) {
  auto *data = static_cast<ReadLineData *>(user_data);
  GBufferedInputStream *bstream = G_BUFFERED_INPUT_STREAM(source_object);
  GError *error = nullptr;
  gssize res = g_buffered_input_stream_fill_finish(bstream, result, &error);
  if (res < 0) {
    _g_simple_async_result_take_error(data->simple, error);
    read_line_complete(data, FALSE);
    return;
  }
  if (res == 0) {
    // End of stream: everything examined is the last line; nothing when nothing is there.
    gsize available = g_buffered_input_stream_get_available(bstream);
    // With nothing buffered the line stays null and no error is set, which is how the finish call
    // reports the end of the stream.
    if (available > 0) read_line_finish_found(data, available, 0, FALSE);
    else read_line_complete(data, FALSE);
    return;
  }
  read_line_cycle(data, FALSE);
}

void read_async(GDataInputStream *stream, const gchar *stop_chars, gint io_priority, GCancellable *cancellable,
                GAsyncReadyCallback callback, gpointer user_data, gpointer source_tag) {
  // Zero-filled, so the scan starts at the first unread byte and the line is null until one is
  // found.
  auto *data = g_new0(ReadLineData, 1);
  data->stream = stream;
  data->simple = g_simple_async_result_new(G_OBJECT(stream), callback, user_data, source_tag);
  data->io_priority = io_priority;
  // Each fill gets the cancellable again, so it has to outlive the caller's own reference.
  data->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  // The caller's text may be gone before the read ends. g_strdup returns null for null, which
  // keeps the mark for line mode.
  data->stop_chars = g_strdup(stop_chars);
  // From here the result owns data. This has to come before the first cycle, which may already
  // complete the read and drop the reference.
  g_simple_async_result_set_op_res_gpointer(data->simple, data, read_line_data_free);
  read_line_cycle(data, TRUE);
}

// The tag ties a result to the function that started it, so the result of a line read is refused
// by the finish of a token read.
char *read_finish(GDataInputStream *stream, GAsyncResult *result, gsize *length, GError **error, gpointer tag) {
  g_return_val_if_fail(g_simple_async_result_is_valid(result, G_OBJECT(stream), tag), NULL);
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  if (g_simple_async_result_propagate_error(simple, error)) return nullptr;
  auto *data = static_cast<ReadLineData *>(g_simple_async_result_get_op_res_gpointer(simple));
  char *line = data->line;
  // Ownership passes to the caller; clearing the field keeps read_line_data_free from freeing the
  // text again. A second finish on the same result returns null.
  data->line = nullptr;
  // The length is written only together with a line; at the end of the stream or on an error the
  // caller's variable keeps its old value.
  if (line != nullptr && length != nullptr) *length = data->length;
  return line;
}

}  // namespace

void g_data_input_stream_read_line_async(GDataInputStream *stream, gint io_priority, GCancellable *cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_DATA_INPUT_STREAM(stream));
  g_return_if_fail(cancellable == NULL || G_IS_CANCELLABLE(cancellable));
  // The null set selects line mode, and the tag must be the one the matching finish function
  // passes.
  read_async(stream, nullptr, io_priority, cancellable, callback, user_data,
             STREAMIO_TAG(g_data_input_stream_read_line_async));
}

char *g_data_input_stream_read_line_finish(GDataInputStream *stream, GAsyncResult *result, gsize *length,
                                           GError **error) {
  return read_finish(stream, result, length, error, STREAMIO_TAG(g_data_input_stream_read_line_async));
}

void g_data_input_stream_read_until_async(GDataInputStream *stream, const gchar *stop_chars, gint io_priority,
                                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_DATA_INPUT_STREAM(stream));
  g_return_if_fail(cancellable == NULL || G_IS_CANCELLABLE(cancellable));
  // Checked before any state is created, so a refused call never invokes the callback.
  g_return_if_fail(stop_chars != NULL);
  read_async(stream, stop_chars, io_priority, cancellable, callback, user_data,
             STREAMIO_TAG(g_data_input_stream_read_until_async));
}

char *g_data_input_stream_read_until_finish(GDataInputStream *stream, GAsyncResult *result, gsize *length,
                                            GError **error) {
  return read_finish(stream, result, length, error, STREAMIO_TAG(g_data_input_stream_read_until_async));
}
