// Uncompressed data: decoding and encoding are copies (none when the buffer is the raw data itself), and rows
// can be skipped.
#include <cstring>

#include "handle.h"

namespace {

int dump_mode_encode(TIFF *tif, uint8_t *pp, int32_t cc, uint16_t) {
  while (cc > 0) {
    int32_t n = cc;
    if (n > tif->tif_rawdatasize - tif->tif_rawcc) n = tif->tif_rawdatasize - tif->tif_rawcc;
    if (tif->tif_rawcp != pp) std::memcpy(tif->tif_rawcp, pp, static_cast<size_t>(n));
    tif->tif_rawcp += n;
    tif->tif_rawcc += n;
    pp += n;
    cc -= n;
    if (tif->tif_rawcc >= tif->tif_rawdatasize && !TIFFFlushData1(tif)) return -1;
  }
  return 1;
}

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
  tif->tif_encoderow = dump_mode_encode;
  tif->tif_encodestrip = dump_mode_encode;
  tif->tif_encodetile = dump_mode_encode;
  tif->tif_seek = dump_mode_seek;
  return 1;
}
