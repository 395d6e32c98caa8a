// ThunderScan decoding: 4-bit grey rows coded as runs, 2- and 3-bit deltas and raw pixels.
#include "handle.h"

namespace {

const int two_bit_deltas[4] = {0, 1, 0, -1};
const int three_bit_deltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};

// The rows are 4-bit single-sample pixels; anything else would be written past the row.
int thunder_setup_decode(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (td->td_bitspersample != 4 || td->td_samplesperpixel != 1) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 "ThunderScan: can not handle %d-bit data with %d samples per pixel; 4 bits and 1 sample expected",
                 td->td_bitspersample, td->td_samplesperpixel);
    return 0;
  }
  return 1;
}

bool decode_row(TIFF *tif, uint8_t *op, uint32_t maxpixels) {
  const uint8_t *bp = tif->tif_rawcp;
  int32_t cc = tif->tif_rawcc;
  unsigned lastpixel = 0;
  uint32_t npixels = 0;
  auto put = [&](unsigned v) {
    lastpixel = v & 0xf;
    // Pixels past the row end are counted, so the row is refused, but never written.
    if (npixels < maxpixels) {
      if (npixels & 1) *op++ |= static_cast<uint8_t>(lastpixel);
      else *op = static_cast<uint8_t>(lastpixel << 4);
    }
    npixels++;
  };
  while (cc > 0 && npixels < maxpixels) {
    unsigned n = *bp++;
    cc--;
    switch (n & 0xc0) {
      case 0x00: {
        // A run of the last pixel, n times.
        unsigned count = n & 0x3f;
        for (unsigned i = 0; i < count; i++) put(lastpixel);
        break;
      }
      case 0x40:
        if ((n >> 4 & 3) != 2) put(lastpixel + static_cast<unsigned>(two_bit_deltas[n >> 4 & 3]));
        if ((n >> 2 & 3) != 2) put(lastpixel + static_cast<unsigned>(two_bit_deltas[n >> 2 & 3]));
        if ((n & 3) != 2) put(lastpixel + static_cast<unsigned>(two_bit_deltas[n & 3]));
        break;
      case 0x80:
        if ((n >> 3 & 7) != 4) put(lastpixel + static_cast<unsigned>(three_bit_deltas[n >> 3 & 7]));
        if ((n & 7) != 4) put(lastpixel + static_cast<unsigned>(three_bit_deltas[n & 7]));
        break;
      default: put(n); break;
    }
  }
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = cc;
  if (npixels != maxpixels) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "ThunderDecode: %s data at scanline %ld (%lu != %lu)",
                 npixels < maxpixels ? "Not enough" : "Too much", static_cast<long>(tif->tif_row),
                 static_cast<unsigned long>(npixels), static_cast<unsigned long>(maxpixels));
    return false;
  }
  return true;
}

int thunder_decode_row(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  uint8_t *row = buf;
  while (occ > 0) {
    if (!decode_row(tif, row, tif->tif_dir.td_imagewidth)) return 0;
    occ -= tif->tif_scanlinesize;
    row += tif->tif_scanlinesize;
  }
  return 1;
}

}  // namespace

extern "C" int TIFFInitThunderScan(TIFF *tif, int) {
  tif->tif_setupdecode = thunder_setup_decode;
  tif->tif_decoderow = thunder_decode_row;
  tif->tif_decodestrip = thunder_decode_row;
  return 1;
}
