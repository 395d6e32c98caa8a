/* streamio: converters, stateful objects that turn one byte sequence into another piece by piece, the
 * filter streams that pass data through one, and the character-set, UTF-8 and deflate converters. */
#ifndef STREAMIO_CONVERTERS_H
#define STREAMIO_CONVERTERS_H

#include "streamio/filters.h"

/* Declares an interface for converting bytes in steps, two filter streams that run a converter
   over a base stream, and concrete types for character sets, UTF-8 and deflate data. A caller
   passes a piece of input and an output buffer, learns how much of each was used, and calls again
   with what is left. What must be remembered between calls lives in the converter, so one
   converter serves one byte sequence at a time and needs a reset before the next. The filter
   streams take the converter as a constructor argument, whereas the UTF-8 stream takes just its
   base stream. */
G_BEGIN_DECLS

/* ---- GConverter ---- */

#define G_TYPE_CONVERTER (g_converter_get_type())
#define G_CONVERTER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_CONVERTER, GConverter))
#define G_IS_CONVERTER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_CONVERTER))
#define G_CONVERTER_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_CONVERTER, GConverterIface))

typedef struct _GConverterIface GConverterIface;

/* An interface and not a base class, so a converter may derive from whatever suits it, and the
   streams need to know no more than these two slots. */
struct _GConverterIface {
  GTypeInterface g_iface;
  /* The two counts are separate because neither has to equal the size passed in. For example, with
     100 input bytes and room for 40, a call may report 60 read and 40 written; the next call then
     passes inbuf + 60 with an inbuf_size of 40, and a fresh or emptied outbuf. */
  GConverterResult (*convert)(GConverter *converter, const void *inbuf, gsize inbuf_size, void *outbuf,
                              gsize outbuf_size, GConverterFlags flags, gsize *bytes_read, gsize *bytes_written,
                              GError **error);
  /* Returns nothing and takes no error, so an implementation has no way to report that it failed. */
  void (*reset)(GConverter *converter);
};

STREAMIO_EXPORT GType g_converter_get_type(void) G_GNUC_CONST;
/* Advance the input by bytes_read, not by inbuf_size, or the bytes that were not yet consumed are
   lost. */
STREAMIO_EXPORT GConverterResult g_converter_convert(GConverter *converter, const void *inbuf, gsize inbuf_size,
                                                     void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                                     gsize *bytes_read, gsize *bytes_written, GError **error);
/* Use it between sequences, not within one: the rest of a half-converted sequence would be treated
   as the start of a new one. */
STREAMIO_EXPORT void g_converter_reset(GConverter *converter);

/* ---- GConverterInputStream ---- */

#define G_TYPE_CONVERTER_INPUT_STREAM (g_converter_input_stream_get_type())
#define G_CONVERTER_INPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_CONVERTER_INPUT_STREAM, GConverterInputStream))
#define G_CONVERTER_INPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_CONVERTER_INPUT_STREAM, GConverterInputStreamClass))
#define G_IS_CONVERTER_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_CONVERTER_INPUT_STREAM))
#define G_IS_CONVERTER_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_CONVERTER_INPUT_STREAM))
#define G_CONVERTER_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_CONVERTER_INPUT_STREAM, GConverterInputStreamClass))

typedef struct _GConverterInputStreamClass GConverterInputStreamClass;
typedef struct _GConverterInputStreamPrivate GConverterInputStreamPrivate;

struct _GConverterInputStream {
  GFilterInputStream parent_instance;
  GConverterInputStreamPrivate *priv;
};

struct _GConverterInputStreamClass {
  GFilterInputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_converter_input_stream_get_type(void) G_GNUC_CONST;
/* Returns the general stream type so that the result can be passed on as a plain stream;
   G_CONVERTER_INPUT_STREAM casts it back for g_converter_input_stream_get_converter. Do not give
   one converter to two streams in use at once, since its state would mix both sequences. */
STREAMIO_EXPORT GInputStream *g_converter_input_stream_new(GInputStream *base_stream, GConverter *converter);
/* Hands out the converter the stream itself works with, so converting or resetting through it in
   the middle of reading disturbs the stream. */
STREAMIO_EXPORT GConverter *g_converter_input_stream_get_converter(GConverterInputStream *converter_stream);

/* ---- GConverterOutputStream ---- */

#define G_TYPE_CONVERTER_OUTPUT_STREAM (g_converter_output_stream_get_type())
#define G_CONVERTER_OUTPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_CONVERTER_OUTPUT_STREAM, GConverterOutputStream))
#define G_CONVERTER_OUTPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_CONVERTER_OUTPUT_STREAM, GConverterOutputStreamClass))
#define G_IS_CONVERTER_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_CONVERTER_OUTPUT_STREAM))
#define G_IS_CONVERTER_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_CONVERTER_OUTPUT_STREAM))
#define G_CONVERTER_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_CONVERTER_OUTPUT_STREAM, GConverterOutputStreamClass))

typedef struct _GConverterOutputStreamClass GConverterOutputStreamClass;
typedef struct _GConverterOutputStreamPrivate GConverterOutputStreamPrivate;

/* Mirrors the input variant: here the caller pushes data in, and the converted bytes go on to the
   base stream. */
struct _GConverterOutputStream {
  GFilterOutputStream parent_instance;
  GConverterOutputStreamPrivate *priv;
};

struct _GConverterOutputStreamClass {
  GFilterOutputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_converter_output_stream_get_type(void) G_GNUC_CONST;
/* The base stream can lag behind what was written: deflate, for one, gathers input before it emits
   output. Do not read the base stream's data as complete until this stream has been closed. */
STREAMIO_EXPORT GOutputStream *g_converter_output_stream_new(GOutputStream *base_stream, GConverter *converter);
STREAMIO_EXPORT GConverter *g_converter_output_stream_get_converter(GConverterOutputStream *converter_stream);

/* ---- GCharsetConverter ---- */

#define G_TYPE_CHARSET_CONVERTER (g_charset_converter_get_type())
#define G_CHARSET_CONVERTER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_CHARSET_CONVERTER, GCharsetConverter))
#define G_CHARSET_CONVERTER_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_CHARSET_CONVERTER, GCharsetConverterClass))
#define G_IS_CHARSET_CONVERTER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_CHARSET_CONVERTER))
#define G_IS_CHARSET_CONVERTER_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_CHARSET_CONVERTER))
#define G_CHARSET_CONVERTER_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_CHARSET_CONVERTER, GCharsetConverterClass))

/* Named but not laid out, so code that has just this header can use the type but cannot embed its
   class struct in a subclass. */
typedef struct _GCharsetConverterClass GCharsetConverterClass;

STREAMIO_EXPORT GType g_charset_converter_get_type(void) G_GNUC_CONST;
/* Note the order: the target character set comes first. */
STREAMIO_EXPORT GCharsetConverter *g_charset_converter_new(const gchar *to_charset, const gchar *from_charset,
                                                           GError **error);
/* Applies to the converter as a whole and not to a single call, so choose it before the first
   conversion if the entire output should be treated alike. */
STREAMIO_EXPORT void g_charset_converter_set_use_fallback(GCharsetConverter *converter, gboolean use_fallback);
STREAMIO_EXPORT gboolean g_charset_converter_get_use_fallback(GCharsetConverter *converter);
/* A count above 0 means that the output does not stand for the input character by character, even
   when the conversion itself succeeded. */
STREAMIO_EXPORT guint g_charset_converter_get_num_fallbacks(GCharsetConverter *converter);

/* ---- GUtf8InputStream ---- */

#define G_TYPE_UTF8_INPUT_STREAM (g_utf8_input_stream_get_type())
#define G_UTF8_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_UTF8_INPUT_STREAM, GUtf8InputStream))
#define G_UTF8_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_UTF8_INPUT_STREAM, GUtf8InputStreamClass))
#define G_IS_UTF8_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_UTF8_INPUT_STREAM))
#define G_IS_UTF8_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_UTF8_INPUT_STREAM))
#define G_UTF8_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_UTF8_INPUT_STREAM, GUtf8InputStreamClass))

typedef struct _GUtf8InputStreamClass GUtf8InputStreamClass;
typedef struct _GUtf8InputStreamPrivate GUtf8InputStreamPrivate;

/* A stream in its own right and not a GConverter, so it cannot be passed to the two converter
   streams; it is layered directly on a base stream. */
struct _GUtf8InputStream {
  GFilterInputStream parent_instance;
  GUtf8InputStreamPrivate *priv;
};

struct _GUtf8InputStreamClass {
  GFilterInputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_utf8_input_stream_get_type(void) G_GNUC_CONST;
/* Has no error argument, so trouble with the bytes can come to light at the earliest when the
   stream is read. */
STREAMIO_EXPORT GInputStream *g_utf8_input_stream_new(GInputStream *base_stream);

/* ---- GZlibCompressor and GZlibDecompressor ---- */

#define G_TYPE_ZLIB_COMPRESSOR (g_zlib_compressor_get_type())
#define G_ZLIB_COMPRESSOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_ZLIB_COMPRESSOR, GZlibCompressor))
#define G_ZLIB_COMPRESSOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_ZLIB_COMPRESSOR, GZlibCompressorClass))
#define G_IS_ZLIB_COMPRESSOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_ZLIB_COMPRESSOR))
#define G_IS_ZLIB_COMPRESSOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_ZLIB_COMPRESSOR))
#define G_ZLIB_COMPRESSOR_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_ZLIB_COMPRESSOR, GZlibCompressorClass))

/* As with the character-set converter, the class struct stays opaque, and level and format are
   given at construction. */
typedef struct _GZlibCompressorClass GZlibCompressorClass;

STREAMIO_EXPORT GType g_zlib_compressor_get_type(void) G_GNUC_CONST;
/* level -1 is the engine's default (6), 0 stores, 9 compresses most */
STREAMIO_EXPORT GZlibCompressor *g_zlib_compressor_new(GZlibCompressorFormat format, int level);

#define G_TYPE_ZLIB_DECOMPRESSOR (g_zlib_decompressor_get_type())
#define G_ZLIB_DECOMPRESSOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_ZLIB_DECOMPRESSOR, GZlibDecompressor))
#define G_ZLIB_DECOMPRESSOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_ZLIB_DECOMPRESSOR, GZlibDecompressorClass))
#define G_IS_ZLIB_DECOMPRESSOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_ZLIB_DECOMPRESSOR))
#define G_IS_ZLIB_DECOMPRESSOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_ZLIB_DECOMPRESSOR))
#define G_ZLIB_DECOMPRESSOR_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_ZLIB_DECOMPRESSOR, GZlibDecompressorClass))

typedef struct _GZlibDecompressorClass GZlibDecompressorClass;

STREAMIO_EXPORT GType g_zlib_decompressor_get_type(void) G_GNUC_CONST;
/* Takes no level, because deflate data decodes the same way whether it was compressed at 1 or at
   9. The format does matter: it has to match the one the data was written with, since the framing
   around the deflate data differs. */
STREAMIO_EXPORT GZlibDecompressor *g_zlib_decompressor_new(GZlibCompressorFormat format);

G_END_DECLS

#endif
