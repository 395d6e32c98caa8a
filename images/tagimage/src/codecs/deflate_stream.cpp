// The zlib-stream glue the Deflate and PixarLog codecs share.
#include "codecs/deflate_stream.h"

#include "handle.h"

namespace deflate_stream {

namespace {

// Hands a full raw buffer to the file and points the stream at the empty buffer again.
bool flush_output(TIFF *tif, z_stream_rec &stream) {
  tif->tif_rawcc = tif->tif_rawdatasize - static_cast<int32_t>(stream.out_left);
  if (!TIFFFlushData1(tif)) return false;
  stream.out_ptr = tif->tif_rawdata;
  stream.out_left = static_cast<uint32_t>(tif->tif_rawdatasize);
  return true;
}

}  // namespace

const char *message(const z_stream_rec &stream) { return stream.message != nullptr ? stream.message : "(null)"; }

bool inflate_all(TIFF *tif, z_stream_rec &stream, const char *module) {
  do {
    int r = inflate(&stream, FLUSH_PARTIAL);
    // A stream that ends, or whose input runs out, leaves the shortfall to the check below.
    if (r == STATUS_STREAM_END || r == STATUS_BUFFER_ERROR) break;
    if (r == STATUS_DATA_ERROR) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Decoding error at scanline %d, %s", tif->tif_name,
                   static_cast<int>(tif->tif_row), message(stream));
      // Decoding resumes after the next full-flush point when the stream has one.
      if (inflateSync(&stream) != STATUS_OK) return false;
      continue;
    }
    if (r != STATUS_OK) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: zlib error: %s", tif->tif_name, message(stream));
      return false;
    }
  } while (stream.out_left > 0);
  if (stream.out_left != 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Not enough data at scanline %d (short %d bytes)", tif->tif_name,
                 static_cast<int>(tif->tif_row), static_cast<int>(stream.out_left));
    return false;
  }
  return true;
}

bool deflate_all(TIFF *tif, z_stream_rec &stream, const char *module) {
  do {
    if (deflate(&stream, FLUSH_NONE) != STATUS_OK) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Encoder error: %s", tif->tif_name, message(stream));
      return false;
    }
    if (stream.out_left == 0 && !flush_output(tif, stream)) return false;
  } while (stream.in_left > 0);
  return true;
}

bool finish(TIFF *tif, z_stream_rec &stream, const char *module) {
  stream.in_left = 0;
  int r;
  do {
    r = deflate(&stream, FLUSH_FINISH);
    if (r != STATUS_OK && r != STATUS_STREAM_END) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: zlib error: %s", tif->tif_name, message(stream));
      return false;
    }
    if (static_cast<int32_t>(stream.out_left) != tif->tif_rawdatasize && !flush_output(tif, stream)) return false;
  } while (r != STATUS_STREAM_END);
  return true;
}

}  // namespace deflate_stream
