// Uncompressed data: decoding is a copy (none when the buffer is the raw data itself), and rows can be skipped.
#include <cstring>

#include "handle.h"

namespace {

int dump_mode_decode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  if (tif->tif_rawcc < cc) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "DumpModeDecode: Not enough data for scanline %d",
                 static_cast<int>(tif->tif_row));
    return 0;
  }
  if (tif->tif_rawcp != buf) std::memcpy(buf, tif->tif_rawcp, static_cast<size_t>(cc));
  tif->tif_rawcp += cc;
  tif->tif_rawcc -= cc;
  return 1;
}

// A seek past the data leaves nothing to read, which the next decode reports.
int dump_mode_seek(TIFF *tif, uint32_t nrows) {
  uint64_t skip = uint64_t{nrows} * static_cast<uint32_t>(tif->tif_scanlinesize);
  if (skip > static_cast<uint64_t>(tif->tif_rawcc)) skip = static_cast<uint64_t>(tif->tif_rawcc);
  tif->tif_rawcp += skip;
  tif->tif_rawcc -= static_cast<int32_t>(skip);
  return 1;
}

}  // namespace

extern "C" int TIFFInitDumpMode(TIFF *tif, int) {
  tif->tif_decoderow = dump_mode_decode;
  tif->tif_decodestrip = dump_mode_decode;
  tif->tif_decodetile = dump_mode_decode;
  tif->tif_seek = dump_mode_seek;
  return 1;
}
