// The character-set converter: re-encodes text through GLib's iconv wrapper (the C library's iconv),
// optionally replacing bytes that are invalid in the source character set with a visible escape "\XX".
#include <iconv.h>
#include <cerrno>
#include <cstring>

#include "streamio_internal.h"

// State of one converter. The construct properties fill in the names, the initable step opens
// iconv from them, and convert refuses to work until that has succeeded.
struct _GCharsetConverter {
  GObject parent_instance;
  // Owned copies of both names. They are fixed at construction and read when iconv is opened and
  // when a failed opening is reported.
  char *from_charset;
  char *to_charset;
  GIConv iconv;  // null until initialised
  gboolean use_fallback;
  // Bytes replaced by an escape since construction or the last reset.
  guint num_fallbacks;
};

struct _GCharsetConverterClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_FROM_CHARSET, PROP_TO_CHARSET, PROP_USE_FALLBACK };

// The escape of one invalid byte: a backslash and two upper-case hexadecimal digits.
constexpr gsize FALLBACK_LENGTH = 3;

static void g_charset_converter_iface_init(GConverterIface *iface);
static void g_charset_converter_initable_iface_init(GInitableIface *iface);

STREAMIO_TYPE_NAMES(CharsetConverter)
G_DEFINE_TYPE_WITH_CODE(StreamioCharsetConverter, g_charset_converter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, g_charset_converter_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, g_charset_converter_initable_iface_init))

static GIConv no_iconv() { return reinterpret_cast<GIConv>(-1); }

static void g_charset_converter_finalize(GObject *object) {
  GCharsetConverter *conv = G_CHARSET_CONVERTER(object);
  g_free(conv->from_charset);
  g_free(conv->to_charset);
  // Null means that no descriptor was opened. A failed opening also stores null in place of the -1
  // that g_iconv_open returns, so -1 is never passed to the close.
  if (conv->iconv != nullptr) g_iconv_close(conv->iconv);
  G_OBJECT_CLASS(g_charset_converter_parent_class)->finalize(object);
}

static void g_charset_converter_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GCharsetConverter *conv = G_CHARSET_CONVERTER(object);
  switch (prop_id) {
    case PROP_TO_CHARSET:
      g_free(conv->to_charset);
      // Keeps a copy of its own, since the string in the GValue belongs to the caller.
      conv->to_charset = g_value_dup_string(value);
      break;
    case PROP_FROM_CHARSET:
      g_free(conv->from_charset);
      conv->from_charset = g_value_dup_string(value);
      break;
    case PROP_USE_FALLBACK: g_charset_converter_set_use_fallback(conv, g_value_get_boolean(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_charset_converter_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GCharsetConverter *conv = G_CHARSET_CONVERTER(object);
  switch (prop_id) {
    case PROP_TO_CHARSET: g_value_set_string(value, conv->to_charset); break;
    case PROP_FROM_CHARSET: g_value_set_string(value, conv->from_charset); break;
    case PROP_USE_FALLBACK: g_value_set_boolean(value, conv->use_fallback); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_charset_converter_class_init(GCharsetConverterClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_charset_converter_finalize;
  gobject_class->get_property = g_charset_converter_get_property;
  gobject_class->set_property = g_charset_converter_set_property;

  // The names are construct-only because the descriptor is opened from them once. A later change
  // would leave the properties describing a conversion that is not the one running.
  auto construct_only = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_FROM_CHARSET,
      g_param_spec_string("from-charset", "From Charset", "The character encoding to convert from", nullptr,
                          construct_only));
  g_object_class_install_property(
      gobject_class, PROP_TO_CHARSET,
      g_param_spec_string("to-charset", "To Charset", "The character encoding to convert to", nullptr, construct_only));
  // Can be changed between calls. convert looks at the setting only when it meets an invalid byte,
  // so a new value applies from the next such byte.
  g_object_class_install_property(
      gobject_class, PROP_USE_FALLBACK,
      g_param_spec_boolean("use-fallback", "Fallback enabled", "Use fallback (of form \\<hexval>) for invalid bytes",
                           FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS)));
}

// Nothing to do: GObject hands out zeroed instances, so iconv is null and the fallback count is 0.
static void g_charset_converter_init(GCharsetConverter *) {}

// The target comes first and the source second, the order iconv_open uses. g_initable_new sets the
// properties and then runs the initable step; if that fails it returns null with error set.
GCharsetConverter *g_charset_converter_new(const gchar *to_charset, const gchar *from_charset, GError **error) {
  g_return_val_if_fail(to_charset != NULL, NULL);
  g_return_val_if_fail(from_charset != NULL, NULL);
  return G_CHARSET_CONVERTER(g_initable_new(G_TYPE_CHARSET_CONVERTER, nullptr, error, "to-charset", to_charset,
                                            "from-charset", from_charset, nullptr));
}

void g_charset_converter_set_use_fallback(GCharsetConverter *converter, gboolean use_fallback) {
  g_return_if_fail(G_IS_CHARSET_CONVERTER(converter));
  // Brings any nonzero value down to TRUE so that the comparison below detects real changes only.
  use_fallback = use_fallback ? TRUE : FALSE;
  if (converter->use_fallback != use_fallback) {
    converter->use_fallback = use_fallback;
    g_object_notify(G_OBJECT(converter), "use-fallback");
  }
}

gboolean g_charset_converter_get_use_fallback(GCharsetConverter *converter) {
  g_return_val_if_fail(G_IS_CHARSET_CONVERTER(converter), FALSE);
  return converter->use_fallback;
}

// Counts bytes, not characters: three invalid bytes in a row add 3.
guint g_charset_converter_get_num_fallbacks(GCharsetConverter *converter) {
  g_return_val_if_fail(G_IS_CHARSET_CONVERTER(converter), 0);
  return converter->num_fallbacks;
}

static void g_charset_converter_reset(GConverter *converter) {
  GCharsetConverter *conv = G_CHARSET_CONVERTER(converter);
  if (conv->iconv == nullptr) {
    g_warning("Invalid object, not initialized");
    return;
  }
  // Null buffers return iconv to its initial shift state without producing output. The descriptor
  // stays open, so the converter can start on a new text.
  g_iconv(conv->iconv, nullptr, nullptr, nullptr, nullptr);
  conv->num_fallbacks = 0;
}

// The result of a call that consumed something, by what input is left and the flags.
static GConverterResult result_after(gsize input_left, GConverterFlags flags) {
  // Input that is left outranks the flags. With 5 bytes left and G_CONVERTER_INPUT_AT_END set the
  // answer is still CONVERTED, which makes the caller come back for the rest. Once the input is
  // used up, the end flag is tested before the flush flag.
  if (input_left > 0) return G_CONVERTER_CONVERTED;
  if (flags & G_CONVERTER_INPUT_AT_END) return G_CONVERTER_FINISHED;
  if (flags & G_CONVERTER_FLUSH) return G_CONVERTER_FLUSHED;
  return G_CONVERTER_CONVERTED;
}

static GConverterResult g_charset_converter_convert(GConverter *converter, const void *inbuf, gsize inbuf_size,
                                                    void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                                    gsize *bytes_read, gsize *bytes_written, GError **error) {
  GCharsetConverter *conv = G_CHARSET_CONVERTER(converter);
  if (conv->iconv == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_INITIALIZED, _("Invalid object, not initialized"));
    return G_CONVERTER_ERROR;
  }
  // Empty input is answered without calling iconv, and both byte counts keep the zeros stored by
  // g_converter_convert. Without a flag the answer is PARTIAL_INPUT, on which the converter input
  // stream reads more from its base stream.
  if (inbuf_size == 0) {
    if (flags & G_CONVERTER_INPUT_AT_END) return G_CONVERTER_FINISHED;
    if (flags & G_CONVERTER_FLUSH) return G_CONVERTER_FLUSHED;
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, _("Incomplete multibyte sequence in input"));
    return G_CONVERTER_ERROR;
  }

  // iconv's interface takes a non-const pointer, but it moves the pointer and does not write to
  // the input bytes.
  auto *in = static_cast<gchar *>(const_cast<void *>(inbuf));
  auto *out = static_cast<gchar *>(outbuf);
  gsize in_left = inbuf_size;
  gsize out_left = outbuf_size;
  // iconv advances both pointers and lowers both counts, even when it then fails. Progress is
  // therefore the difference: 10 bytes given with 3 left means 7 were read.
  gsize res = g_iconv(conv->iconv, &in, &in_left, &out, &out_left);
  // Saved at once, because later library calls may change errno. The value means something only
  // when res is -1.
  int errsv = errno;
  *bytes_read = inbuf_size - in_left;
  *bytes_written = outbuf_size - out_left;

  // A failure after progress is met again at the start of the next call.
  if (res != static_cast<gsize>(-1) || *bytes_read > 0) return result_after(in_left, flags);

  // From here on the call failed on the very first input character and consumed nothing, so the
  // errors below can be retried with the same input.
  switch (errsv) {
    // The input ends inside a character, such as a lone 0xC3 in UTF-8. The caller should add bytes
    // and pass the same start again.
    case EINVAL:
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, _("Incomplete multibyte sequence in input"));
      return G_CONVERTER_ERROR;
    // The output buffer cannot take even the next character. The converter input stream answers
    // this error by enlarging its buffer.
    case E2BIG:
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Not enough space in destination"));
      return G_CONVERTER_ERROR;
    case EILSEQ:
      if (!conv->use_fallback) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, _("Invalid byte sequence in conversion input"));
        return G_CONVERTER_ERROR;
      }
      // Checked before anything is written or counted, so a retry with a larger buffer meets the
      // same byte and counts it once.
      if (outbuf_size < FALLBACK_LENGTH) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Not enough space in destination"));
        return G_CONVERTER_ERROR;
      }
      {
        // Written as they are, whatever the target character set.
        static const char hex[] = "0123456789ABCDEF";
        // Nothing was consumed, so the offending sequence starts at the first input byte.
        guint8 byte = *static_cast<const guint8 *>(inbuf);
        auto *o = static_cast<char *>(outbuf);
        // For the byte 0xE9 the high half is 14 and the low half 9, which gives \E9. No
        // terminating null is added.
        o[0] = '\\';
        o[1] = hex[byte >> 4];
        o[2] = hex[byte & 0x0F];
      }
      *bytes_read = 1;
      *bytes_written = FALLBACK_LENGTH;
      conv->num_fallbacks++;
      // One byte is used up, and what follows is tried afresh by the next call. With two input
      // bytes one is left, so the result is CONVERTED even at the end of the input.
      return result_after(inbuf_size - 1, flags);
    default:
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Error during conversion: %s"), g_strerror(errsv));
      return G_CONVERTER_ERROR;
  }
}

static void g_charset_converter_iface_init(GConverterIface *iface) {
  iface->convert = g_charset_converter_convert;
  iface->reset = g_charset_converter_reset;
}

// Why a conversion cannot be opened. GLib's wrapper looks the names up in its alias table after the C
// library refused them, which leaves errno describing that lookup; the C library's own answer is asked
// again instead.
static int open_error(const char *to_charset, const char *from_charset) {
  // A second attempt with the same names, made just to obtain errno. If this one opens, the
  // descriptor is closed again and 0 is returned, which the caller reports as a general failure.
  iconv_t cd = iconv_open(to_charset, from_charset);
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    iconv_close(cd);
    return 0;
  }
  return errno;
}

static gboolean g_charset_converter_initable_init(GInitable *initable, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_CHARSET_CONVERTER(initable), FALSE);
  GCharsetConverter *conv = G_CHARSET_CONVERTER(initable);
  g_return_val_if_fail(conv->from_charset != NULL && conv->to_charset != NULL, FALSE);
  // Any cancellable is refused, even one that has not been cancelled.
  if (cancellable != nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Cancellable initialization not supported"));
    return FALSE;
  }
  conv->iconv = g_iconv_open(conv->to_charset, conv->from_charset);
  if (conv->iconv == no_iconv()) {
    // Null is the one mark for "not open" that convert, reset and finalize test, so the -1 must
    // not stay in the field.
    conv->iconv = nullptr;
    // iconv_open uses EINVAL for a pair of character sets it does not support. Other causes, such
    // as a lack of memory or descriptors, get the general error.
    if (open_error(conv->to_charset, conv->from_charset) == EINVAL)
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                  _("Conversion from character set '%s' to '%s' is not supported"), conv->from_charset,
                  conv->to_charset);
    else
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Could not open converter from '%s' to '%s'"),
                  conv->from_charset, conv->to_charset);
    return FALSE;
  }
  return TRUE;
}

static void g_charset_converter_initable_iface_init(GInitableIface *iface) {
  iface->init = g_charset_converter_initable_init;
}
