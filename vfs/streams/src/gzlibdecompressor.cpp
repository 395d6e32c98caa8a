// The zlib decompressor: a converter that inflates one zlib stream, one gzip member or raw deflate data
// through squeeze, and produces nothing more after the end until it is reset.
#include "gzlibengine.h"

// Holds an inflate engine state inside a GObject and drives it through the GConverter interface.
// The format is fixed at construction, where the constructed hook creates the engine state to
// match. Each convert call then offers the caller's buffers to that state, runs inflate once and
// maps the status to a converter result or a GError. Progress inside the compressed stream lives
// in zstream between calls, so input may arrive in pieces of whatever size; reset starts over and
// finalize frees the state.
struct _GZlibDecompressor {
  GObject parent_instance;
  GZlibCompressorFormat format;
  z_stream_rec zstream;  // its allocation hooks stay null: the engine uses the C heap
};

struct _GZlibDecompressorClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_FORMAT };

static void g_zlib_decompressor_iface_init(GConverterIface *iface);

STREAMIO_TYPE_NAMES(ZlibDecompressor)
G_DEFINE_TYPE_WITH_CODE(StreamioZlibDecompressor, g_zlib_decompressor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, g_zlib_decompressor_iface_init))

static void g_zlib_decompressor_finalize(GObject *object) {
  // Releases what the engine allocated for this instance; the embedded record itself goes with the
  // object's memory.
  inflateEnd(&G_ZLIB_DECOMPRESSOR(object)->zstream);
  G_OBJECT_CLASS(g_zlib_decompressor_parent_class)->finalize(object);
}

static void g_zlib_decompressor_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_FORMAT:
      G_ZLIB_DECOMPRESSOR(object)->format = static_cast<GZlibCompressorFormat>(g_value_get_enum(value));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_zlib_decompressor_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_FORMAT: g_value_set_enum(value, G_ZLIB_DECOMPRESSOR(object)->format); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// The gzip format takes gzip members only: no automatic detection of the zlib wrapper.
static void g_zlib_decompressor_constructed(GObject *object) {
  GZlibDecompressor *decompressor = G_ZLIB_DECOMPRESSOR(object);
  z_stream_rec *zs = &decompressor->zstream;
  int res;
  // The window bits must match the format given at construction: 31 (15 + 16) for gzip and -15 for
  // raw data, while zlib uses the engine's short initializer.
  if (decompressor->format == G_ZLIB_COMPRESSOR_FORMAT_ZLIB)
    res = inflateInit_(zs, SQ_VERSION_TEXT, sizeof(z_stream_rec));
  else res = inflateInit2_(zs, engine_window_bits(decompressor->format), SQ_VERSION_TEXT, sizeof(z_stream_rec));
  // Construction cannot return an error, so the status is handled here, before the parent class is
  // chained.
  engine_check_init(res, zs, "GZlibDecompressor");
  G_OBJECT_CLASS(g_zlib_decompressor_parent_class)->constructed(object);
}

static void g_zlib_decompressor_class_init(GZlibDecompressorClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_zlib_decompressor_finalize;
  gobject_class->constructed = g_zlib_decompressor_constructed;
  gobject_class->get_property = g_zlib_decompressor_get_property;
  gobject_class->set_property = g_zlib_decompressor_set_property;
  // Construct-only, since the engine state is created for one format and is not rebuilt
  // afterwards.
  g_object_class_install_property(
      gobject_class, PROP_FORMAT,
      g_param_spec_enum("format", "compression format", "The format of the compressed data",
                        G_TYPE_ZLIB_COMPRESSOR_FORMAT, G_ZLIB_COMPRESSOR_FORMAT_ZLIB,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

// The zero-filled instance from GObject is already what the engine's initializer expects.
static void g_zlib_decompressor_init(GZlibDecompressor *) {}

GZlibDecompressor *g_zlib_decompressor_new(GZlibCompressorFormat format) {
  return G_ZLIB_DECOMPRESSOR(g_object_new(G_TYPE_ZLIB_DECOMPRESSOR, "format", format, nullptr));
}

// Needed before a second stream can be read with the same object. The format stays as it was, and
// a failure is logged because the interface returns nothing.
static void g_zlib_decompressor_reset(GConverter *converter) {
  z_stream_rec *zs = &G_ZLIB_DECOMPRESSOR(converter)->zstream;
  if (inflateReset(zs) != STATUS_OK) g_warning("unexpected zlib error: %s\n", engine_message(zs));
}

// The converter flags matter only for the mapping: the engine always runs without a flush.
static GConverterResult g_zlib_decompressor_convert(GConverter *converter, const void *inbuf, gsize inbuf_size,
                                                    void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                                    gsize *bytes_read, gsize *bytes_written, GError **error) {
  z_stream_rec *zs = &G_ZLIB_DECOMPRESSOR(converter)->zstream;
  EngineAreas areas = engine_set_areas(zs, inbuf, inbuf_size, outbuf, outbuf_size);
  int res = inflate(zs, FLUSH_NONE);
  switch (res) {
    // At the end of the stream, bytes that follow it stay unread: if 100 are offered and the
    // stream ends after 60, in_left is 40 and bytes_read is 60, so the caller can still use the
    // rest.
    case STATUS_OK:
    case STATUS_STREAM_END:
      engine_counts(zs, areas, bytes_read, bytes_written);
      return res == STATUS_STREAM_END ? G_CONVERTER_FINISHED : G_CONVERTER_CONVERTED;
    // A stream that asks for a preset dictionary is treated like corrupt data, because this
    // converter has no way to be given one. The counts are not written, so output produced earlier
    // in this call is not reported.
    case STATUS_NEED_DICTIONARY:
    case STATUS_DATA_ERROR:
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, _("Invalid compressed data"));
      return G_CONVERTER_ERROR;
    // With the flush flag set this becomes FLUSHED, otherwise a partial-input error; the caller
    // answers that error by offering more bytes.
    case STATUS_BUFFER_ERROR: return engine_no_progress(flags, error);
    case STATUS_MEMORY_ERROR:
    case STATUS_STREAM_ERROR: return engine_failure(zs, res, error);
    default: g_assert_not_reached();
  }
}

static void g_zlib_decompressor_iface_init(GConverterIface *iface) {
  iface->convert = g_zlib_decompressor_convert;
  iface->reset = g_zlib_decompressor_reset;
}
