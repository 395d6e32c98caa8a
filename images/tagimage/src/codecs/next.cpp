// NeXT decoding: 2-bit grey rows given literally, as a literal span or as runs of grey values.
#include <algorithm>
#include <cstring>

#include "handle.h"

namespace {

// The decoder packs four 2-bit pixels per byte; any other depth would overrun the row.
int next_setup_decode(TIFF *tif) {
  if (tif->tif_dir.td_bitspersample != 2) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "NeXTDecode: can not handle %d-bit data; 2 bits expected",
                 tif->tif_dir.td_bitspersample);
    return 0;
  }
  return 1;
}

// Decodes row by row; a code byte picks each row's form. The raw pointer and count are written
// back only after the last row, so a failure leaves them unchanged.
int next_decode(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  const uint32_t scanline = static_cast<uint32_t>(tif->tif_scanlinesize);
  const uint32_t width = tif->tif_dir.td_imagewidth;
  const uint32_t kept = tif->tif_kept_row_bytes;
  if (occ <= 0) return 1;
  // A literal span stores only its own bytes, so the rest of such a row keeps this fill: 0xff is
  // four pixels of grey 3.
  std::memset(buf, 0xff, static_cast<size_t>(occ));
  const uint8_t *bp = tif->tif_rawcp;
  uint32_t cc = static_cast<uint32_t>(tif->tif_rawcc < 0 ? 0 : tif->tif_rawcc);
  uint8_t *row = buf;
  for (uint32_t left = static_cast<uint32_t>(occ); left > 0;) {
    // The row's bytes in the data, and how many of them the buffer holds.
    const uint32_t rowbytes = kept != 0 ? scanline : std::min(left, scanline);
    // With kept set, the data still holds whole rows: for scanline 100 and kept 40, a literal row
    // moves bp by 100 and row by 40.
    const uint32_t held = std::min(left, kept != 0 ? std::min(kept, scanline) : rowbytes);
    if (cc == 0) goto bad;
    {
      unsigned n = *bp++;
      cc--;
      if (n == 0x00) {
        if (cc < rowbytes) goto bad;
        std::memcpy(row, bp, held);
        bp += rowbytes;
        cc -= rowbytes;
      } else if (n == 0x40) {
        if (cc < 4) goto bad;
        // Both numbers are big-endian: 00 02 00 05 fills row bytes 2 to 6. Each is at most 65535,
        // so their sum cannot wrap.
        uint32_t off = (uint32_t{bp[0]} << 8) | bp[1];
        uint32_t count = (uint32_t{bp[2]} << 8) | bp[3];
        bp += 4;
        cc -= 4;
        if (cc < count || off + count > rowbytes) goto bad;
        if (off < held) std::memcpy(row + off, bp, std::min(count, held - off));
        bp += count;
        cc -= count;
      } else {
        // The code byte already read is the first run: 0x83 is grey 2 for three pixels. Pixels
        // beyond held are counted but not stored.
        uint32_t npixels = 0, maxpixels = width;
        if (uint64_t{maxpixels} > uint64_t{rowbytes} * 4) maxpixels = rowbytes * 4;
        for (;;) {
          unsigned grey = (n >> 6) & 0x3;
          unsigned count = n & 0x3f;
          while (count-- > 0 && npixels < maxpixels) {
            if (npixels / 4 < held) {
              uint8_t *op = row + npixels / 4;
              unsigned shift = 6 - 2 * (npixels & 3);
              // The first pixel of a byte assigns, which clears the fill; the other three are
              // or-ed in.
              if ((npixels & 3) == 0) *op = static_cast<uint8_t>(grey << 6);
              else *op = static_cast<uint8_t>(*op | (grey << shift));
            }
            npixels++;
          }
          if (npixels >= maxpixels) break;
          if (cc == 0) goto bad;
          n = *bp++;
          cc--;
        }
      }
    }
    row += held;
    left -= held;
  }
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = static_cast<int32_t>(cc);
  return 1;
bad:
  TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "NeXTDecode: Not enough data for scanline %ld",
               static_cast<long>(tif->tif_row));
  return 0;
}

}  // namespace

extern "C" int TIFFInitNeXT(TIFF *tif, int) {
  tif->tif_setupdecode = next_setup_decode;
  tif->tif_decoderow = next_decode;
  tif->tif_decodestrip = next_decode;
  tif->tif_decodetile = next_decode;
  tif->tif_keeps_rows = true;
  return 1;
}
