// What the zlib compressor and decompressor share in driving squeeze: the engine's counters are 32 bits
// wide, so each call offers at most 4,294,967,295 bytes of each area and counts what was really used.
#pragma once

#include "squeeze.h"
#include "streamio_internal.h"

constexpr gsize ENGINE_AREA_MAX = G_MAXUINT32;
constexpr int ENGINE_WINDOW_BITS = 15;
constexpr int ENGINE_GZIP_WRAPPER = 16;  // added to the window bits
constexpr int ENGINE_MEM_LEVEL = 8;

struct EngineAreas {
  gsize in_offered;
  gsize out_offered;
};

inline EngineAreas engine_set_areas(z_stream_rec *zs, const void *inbuf, gsize inbuf_size, void *outbuf,
                                    gsize outbuf_size) {
  EngineAreas areas = {MIN(inbuf_size, ENGINE_AREA_MAX), MIN(outbuf_size, ENGINE_AREA_MAX)};
  zs->in_ptr = static_cast<const uint8_t *>(inbuf);
  zs->in_left = static_cast<uint32_t>(areas.in_offered);
  zs->out_ptr = static_cast<uint8_t *>(outbuf);
  zs->out_left = static_cast<uint32_t>(areas.out_offered);
  return areas;
}

inline void engine_counts(const z_stream_rec *zs, EngineAreas areas, gsize *bytes_read, gsize *bytes_written) {
  *bytes_read = areas.in_offered - zs->in_left;
  *bytes_written = areas.out_offered - zs->out_left;
}

inline const char *engine_message(const z_stream_rec *zs) { return zs->message != nullptr ? zs->message : ""; }

// The engine's window bits for a format: zlib, gzip only, or raw deflate.
inline int engine_window_bits(GZlibCompressorFormat format) {
  switch (format) {
    case G_ZLIB_COMPRESSOR_FORMAT_GZIP: return ENGINE_WINDOW_BITS + ENGINE_GZIP_WRAPPER;
    case G_ZLIB_COMPRESSOR_FORMAT_RAW: return -ENGINE_WINDOW_BITS;
    default: return ENGINE_WINDOW_BITS;
  }
}

// After creating the engine state: running out of memory ends the process, as any failed allocation under
// GLib's allocator does; another failure leaves an object whose conversions report the engine's error.
inline void engine_check_init(int status, const z_stream_rec *zs, const char *type_name) {
  if (status == STATUS_MEMORY_ERROR) g_error("%s: Not enough memory for zlib use", type_name);
  if (status != STATUS_OK) g_warning("unexpected zlib error: %s\n", engine_message(zs));
}

// The errors both converters report for the engine's memory and stream errors.
inline GConverterResult engine_failure(const z_stream_rec *zs, int status, GError **error) {
  if (status == STATUS_MEMORY_ERROR) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Not enough memory"));
  else g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Internal error: %s"), engine_message(zs));
  return G_CONVERTER_ERROR;
}

// No progress possible: a completed flush, or a request for more input (also when the input ended: a
// truncated stream is reported this way).
inline GConverterResult engine_no_progress(GConverterFlags flags, GError **error) {
  if (flags & G_CONVERTER_FLUSH) return G_CONVERTER_FLUSHED;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, _("Need more input"));
  return G_CONVERTER_ERROR;
}
