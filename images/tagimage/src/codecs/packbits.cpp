// PackBits run-length decoding: literal runs of up to 128 bytes and repeats of one byte 2 to 128 times.
#include <cstring>

#include "handle.h"

namespace {

int packbits_decode(TIFF *tif, uint8_t *op, int32_t occ, uint16_t) {
  const uint8_t *bp = tif->tif_rawcp;
  int32_t cc = tif->tif_rawcc;
  while (cc > 0 && occ > 0) {
    int32_t n = static_cast<int8_t>(*bp++);
    cc--;
    if (n == -128) continue;
    if (n < 0) {
      n = -n + 1;
      if (cc < 1) break;
      if (n > occ) {
        TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                       "PackBitsDecode: discarding %ld bytes to avoid buffer overrun", static_cast<long>(n - occ));
        n = occ;
      }
      std::memset(op, *bp++, static_cast<size_t>(n));
      cc--;
      op += n;
      occ -= n;
    } else {
      n++;
      // An item whose data runs past the raw bytes ends decoding.
      if (cc < n) {
        bp += cc;
        cc = 0;
        break;
      }
      int32_t take = n;
      if (take > occ) {
        TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                       "PackBitsDecode: discarding %ld bytes to avoid buffer overrun", static_cast<long>(n - occ));
        take = occ;
      }
      std::memcpy(op, bp, static_cast<size_t>(take));
      op += take;
      occ -= take;
      bp += n;
      cc -= n;
    }
  }
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = cc;
  if (occ > 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "PackBitsDecode: Not enough data for scanline %ld",
                 static_cast<long>(tif->tif_row));
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" int TIFFInitPackBits(TIFF *tif, int) {
  tif->tif_decoderow = packbits_decode;
  tif->tif_decodestrip = packbits_decode;
  tif->tif_decodetile = packbits_decode;
  return 1;
}
