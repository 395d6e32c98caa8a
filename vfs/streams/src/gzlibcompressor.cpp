// The zlib compressor: a converter that deflates into the zlib, gzip or raw deflate format through squeeze.
// Input at end selects the engine's finish, a flush its sync flush.
#include "gzlibengine.h"

// Holds a deflate engine state inside a GObject and drives it through the GConverter interface.
// Construction stores the format and level, and the constructed hook then creates the engine state
// from them. Each convert call points that state at the caller's buffers, runs deflate once and
// turns the engine's status into a converter result. The state carries over from one call to the
// next until reset rewinds it, so an object works on one stream at a time; finalize releases it.
struct _GZlibCompressor {
  GObject parent_instance;
  GZlibCompressorFormat format;
  int level;
  z_stream_rec zstream;  // its allocation hooks stay null: the engine uses the C heap
};

struct _GZlibCompressorClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_FORMAT, PROP_LEVEL };

static void g_zlib_compressor_iface_init(GConverterIface *iface);

STREAMIO_TYPE_NAMES(ZlibCompressor)
G_DEFINE_TYPE_WITH_CODE(StreamioZlibCompressor, g_zlib_compressor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, g_zlib_compressor_iface_init))

static void g_zlib_compressor_finalize(GObject *object) {
  // The instance owns the engine state, so it goes here, before the parent class finishes tearing
  // the object down.
  deflateEnd(&G_ZLIB_COMPRESSOR(object)->zstream);
  G_OBJECT_CLASS(g_zlib_compressor_parent_class)->finalize(object);
}

// Only stores the values: both properties are construct-only, so this runs before the engine
// exists and the order in which they arrive does not matter.
static void g_zlib_compressor_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GZlibCompressor *compressor = G_ZLIB_COMPRESSOR(object);
  switch (prop_id) {
    case PROP_FORMAT: compressor->format = static_cast<GZlibCompressorFormat>(g_value_get_enum(value)); break;
    case PROP_LEVEL: compressor->level = g_value_get_int(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_zlib_compressor_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GZlibCompressor *compressor = G_ZLIB_COMPRESSOR(object);
  switch (prop_id) {
    case PROP_FORMAT: g_value_set_enum(value, compressor->format); break;
    case PROP_LEVEL: g_value_set_int(value, compressor->level); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_zlib_compressor_constructed(GObject *object) {
  GZlibCompressor *compressor = G_ZLIB_COMPRESSOR(object);
  z_stream_rec *zs = &compressor->zstream;
  int res;
  // The zlib format needs no explicit window bits. The other two select their wrapper through
  // them: 15 + 16 = 31 for gzip, -15 for raw deflate.
  if (compressor->format == G_ZLIB_COMPRESSOR_FORMAT_ZLIB)
    res = deflateInit_(zs, compressor->level, SQ_VERSION_TEXT, sizeof(z_stream_rec));
  else
    res = deflateInit2_(zs, compressor->level, METHOD_DEFLATE, engine_window_bits(compressor->format), ENGINE_MEM_LEVEL,
                        STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof(z_stream_rec));
  engine_check_init(res, zs, "GZlibCompressor");
  G_OBJECT_CLASS(g_zlib_compressor_parent_class)->constructed(object);
}

static void g_zlib_compressor_class_init(GZlibCompressorClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_zlib_compressor_finalize;
  gobject_class->constructed = g_zlib_compressor_constructed;
  gobject_class->get_property = g_zlib_compressor_get_property;
  gobject_class->set_property = g_zlib_compressor_set_property;

  // Construct-only, because the engine state is built once from these values; a later change would
  // leave the properties out of step with it.
  auto construct_only = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_FORMAT,
      g_param_spec_enum("format", "compression format", "The format of the compressed data",
                        G_TYPE_ZLIB_COMPRESSOR_FORMAT, G_ZLIB_COMPRESSOR_FORMAT_ZLIB, construct_only));
  g_object_class_install_property(
      gobject_class, PROP_LEVEL,
      g_param_spec_int(
          "level", "compression level",
          "The level of compression from 0 (no compression) to 9 (most compression), -1 for the default level", -1, 9,
          -1, construct_only));
}

// Nothing to set: GObject hands out zero-filled instances, which is what keeps the allocation
// hooks null.
static void g_zlib_compressor_init(GZlibCompressor *) {}

GZlibCompressor *g_zlib_compressor_new(GZlibCompressorFormat format, int level) {
  return G_ZLIB_COMPRESSOR(g_object_new(G_TYPE_ZLIB_COMPRESSOR, "format", format, "level", level, nullptr));
}

// Makes the object ready for a new stream with the same format and level. The interface has no way
// to return an error here, so a failure is only logged.
static void g_zlib_compressor_reset(GConverter *converter) {
  z_stream_rec *zs = &G_ZLIB_COMPRESSOR(converter)->zstream;
  if (deflateReset(zs) != STATUS_OK) g_warning("unexpected zlib error: %s\n", engine_message(zs));
}

static GConverterResult g_zlib_compressor_convert(GConverter *converter, const void *inbuf, gsize inbuf_size,
                                                  void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                                  gsize *bytes_read, gsize *bytes_written, GError **error) {
  z_stream_rec *zs = &G_ZLIB_COMPRESSOR(converter)->zstream;
  EngineAreas areas = engine_set_areas(zs, inbuf, inbuf_size, outbuf, outbuf_size);
  // End of input wins when both flags are set.
  int flush = (flags & G_CONVERTER_INPUT_AT_END) ? FLUSH_FINISH : (flags & G_CONVERTER_FLUSH) ? FLUSH_SYNC : FLUSH_NONE;
  int res = deflate(zs, flush);
  switch (res) {
    // Both statuses report real progress. With 100 input bytes offered and 30 left over,
    // bytes_read becomes 70, and the caller must offer those 30 again. During a finish, STATUS_OK
    // means output is still pending, so the caller has to keep calling until FINISHED.
    case STATUS_OK:
    case STATUS_STREAM_END:
      engine_counts(zs, areas, bytes_read, bytes_written);
      return res == STATUS_STREAM_END ? G_CONVERTER_FINISHED : G_CONVERTER_CONVERTED;
    // The two counts are not written on this path or on the error path below. For a flush this
    // status is how its completion shows, so a caller first sees CONVERTED and then FLUSHED.
    case STATUS_BUFFER_ERROR: return engine_no_progress(flags, error);
    case STATUS_MEMORY_ERROR:
    case STATUS_STREAM_ERROR: return engine_failure(zs, res, error);
    default: g_assert_not_reached();
  }
}

static void g_zlib_compressor_iface_init(GConverterIface *iface) {
  iface->convert = g_zlib_compressor_convert;
  iface->reset = g_zlib_compressor_reset;
}
