// A UTF-8 input stream passes bytes through unchanged but hands out only valid UTF-8 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF). An incomplete character at the end of a read is held back
// for the next one, unless it is all the read has; then its bytes go out at once and are validated as the
// following reads complete it, over as many reads as it takes. Invalid input fails the read that reaches
// the offending byte; an incomplete character at the end of the stream fails the read that meets the end.
#include <cstring>

#include "gstream_internal.h"

namespace {

constexpr gsize MAX_CHAR_LEN = 4;

// The incremental check of one character: how many continuation bytes are still expected and the range the
// next one must lie in (narrower after some lead bytes, which rules out overlong forms and surrogates).
struct Utf8Decoder {
  guint8 need;
  guint8 lo;
  guint8 hi;
};

bool decoder_feed(Utf8Decoder *d, guint8 c) {
  if (d->need > 0) {
    if (c < d->lo || c > d->hi) return false;
    d->need--;
    d->lo = 0x80;
    d->hi = 0xBF;
    return true;
  }
  if (c < 0x80) return true;
  d->lo = 0x80;
  d->hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    d->need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    d->need = 2;
    if (c == 0xE0) d->lo = 0xA0;  // below: overlong
    else if (c == 0xED) d->hi = 0x9F;  // above: surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    d->need = 3;
    if (c == 0xF0) d->lo = 0x90;  // below: overlong
    else if (c == 0xF4) d->hi = 0x8F;  // above: beyond U+10FFFF
  } else {
    return false;  // continuation bytes, C0/C1 overlong leads, F5..FF
  }
  return true;
}

}  // namespace

struct _GUtf8InputStreamPrivate {
  Utf8Decoder decoder;  // the state after every byte read from the base stream
  guint8 held[MAX_CHAR_LEN];
  gsize held_len;  // held back: the validated start of the character in progress
  gsize handed_out;  // bytes of the character in progress that readers already received
};

STREAMIO_TYPE_NAMES(Utf8InputStream)
STREAMIO_PRIVATE_NAME(Utf8InputStream)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioUtf8InputStream, g_utf8_input_stream, G_TYPE_FILTER_INPUT_STREAM)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GUtf8InputStream, GFilterInputStream, priv, 0);
STREAMIO_SLOTS(GUtf8InputStream, GFilterInputStream, 1);
STREAMIO_SLOTS(GUtf8InputStreamClass, GFilterInputStreamClass, 0);

static gssize fail_invalid(GUtf8InputStreamPrivate *priv, GError **error) {
  priv->decoder = Utf8Decoder{};
  priv->held_len = 0;
  priv->handed_out = 0;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, _("Invalid UTF-8 sequence in input"));
  return -1;
}

static gssize g_utf8_input_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                       GError **error) {
  GUtf8InputStreamPrivate *priv = G_UTF8_INPUT_STREAM(stream)->priv;
  auto *out = static_cast<guint8 *>(buffer);

  // Held-back bytes come first; they were validated when they were read.
  gsize taken = MIN(priv->held_len, count);
  memcpy(out, priv->held, taken);
  if (taken == count) {
    memmove(priv->held, priv->held + taken, priv->held_len - taken);
    priv->held_len -= taken;
    priv->handed_out += taken;
    return static_cast<gssize>(count);
  }

  gssize nread = g_input_stream_read(G_FILTER_INPUT_STREAM(stream)->base_stream, out + taken, count - taken,
                                     cancellable, error);
  if (nread < 0) return -1;  // the held bytes stay held
  if (nread == 0 && priv->decoder.need > 0) return fail_invalid(priv, error);
  priv->held_len = 0;

  // The start of the character in progress, in this buffer's offsets: negative when readers already have
  // some of its bytes.
  gssize char_start = -static_cast<gssize>(priv->handed_out);
  gsize total = taken + static_cast<gsize>(nread);
  for (gsize i = taken; i < total; i++) {
    if (priv->decoder.need == 0) char_start = static_cast<gssize>(i);
    if (!decoder_feed(&priv->decoder, out[i])) return fail_invalid(priv, error);
  }

  if (priv->decoder.need == 0) {
    priv->handed_out = 0;
    return static_cast<gssize>(total);
  }
  if (char_start <= 0) {
    // The whole result is the start of one character: it goes out now.
    priv->handed_out = static_cast<gsize>(static_cast<gssize>(total) - char_start);
    return static_cast<gssize>(total);
  }
  priv->held_len = total - static_cast<gsize>(char_start);
  memcpy(priv->held, out + char_start, priv->held_len);
  priv->handed_out = 0;
  return char_start;
}

// Skipping discards validated bytes, as a read does, so that held-back bytes are not read again afterwards.
static gssize g_utf8_input_stream_skip(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error) {
  return _g_input_stream_skip_by_reading(stream, count, cancellable, error);
}

static void g_utf8_input_stream_class_init(GUtf8InputStreamClass *klass) {
  GInputStreamClass *istream_class = G_INPUT_STREAM_CLASS(klass);
  istream_class->read_fn = g_utf8_input_stream_read;
  istream_class->skip = g_utf8_input_stream_skip;
}

static void g_utf8_input_stream_init(GUtf8InputStream *stream) {
  stream->priv = static_cast<GUtf8InputStreamPrivate *>(g_utf8_input_stream_get_instance_private(stream));
}

GInputStream *g_utf8_input_stream_new(GInputStream *base_stream) {
  g_return_val_if_fail(G_IS_INPUT_STREAM(base_stream), NULL);
  return G_INPUT_STREAM(g_object_new(G_TYPE_UTF8_INPUT_STREAM, "base-stream", base_stream, nullptr));
}
