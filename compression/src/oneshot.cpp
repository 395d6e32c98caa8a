// Whole-buffer compression and decompression in the zlib format, each over a stream record of its own.
#include "deflate_state.h"

using namespace squeeze;

extern "C" {

// Both steps work on the length alone, so a caller can size its buffer before any stream exists.
SQUEEZE_EXPORT uint32_t compressBound(uint32_t source_length) { return saturated_bound(tight_bound(source_length)); }

// On entry *dest_length is the room at dest. It is replaced by the bytes written once the stream
// has ended, and on the earlier error returns it keeps the old value.
SQUEEZE_EXPORT int compress2(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length,
                             int level) {
  z_stream_rec strm{};
  strm.in_ptr = source;
  strm.in_left = source_length;
  strm.out_ptr = dest;
  strm.out_left = *dest_length;

  int status = deflateInit_(&strm, level, SQ_VERSION_TEXT, stream_record_size);
  if (status != STATUS_OK) return status;
  status = deflate(&strm, FLUSH_FINISH);
  if (status != STATUS_STREAM_END) {
    deflateEnd(&strm);
    // STATUS_OK here means deflate stopped before the stream's end, and with FLUSH_FINISH and all
    // input given that comes from a full output buffer.
    return status == STATUS_OK ? STATUS_BUFFER_ERROR : status;
  }
  *dest_length = strm.out_total;
  return deflateEnd(&strm);
}

SQUEEZE_EXPORT int compress(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length) {
  return compress2(dest, dest_length, source, source_length, -1);
}

SQUEEZE_EXPORT int uncompress(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length) {
  z_stream_rec strm{};
  strm.in_ptr = source;
  strm.in_left = source_length;
  strm.out_ptr = dest;
  strm.out_left = *dest_length;

  int status = inflateInit_(&strm, SQ_VERSION_TEXT, stream_record_size);
  if (status != STATUS_OK) return status;
  status = inflate(&strm, FLUSH_FINISH);
  if (status != STATUS_STREAM_END) {
    const bool input_left = strm.in_left != 0;
    inflateEnd(&strm);
    // No dictionary can be supplied here. A buffer error with all input used up means a truncated
    // stream, while one with input left means dest was too small and is returned as it is.
    if (status == STATUS_NEED_DICTIONARY || (status == STATUS_BUFFER_ERROR && !input_left)) return STATUS_DATA_ERROR;
    return status;
  }
  *dest_length = strm.out_total;
  return inflateEnd(&strm);
}

}  // extern "C"
