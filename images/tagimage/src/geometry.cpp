// Strip and tile geometry: scanline, strip and tile sizes, counts and numbers, with overflow checks, and the
// default strip and tile sizes.
#include "handle.h"

namespace {

using tagimage::ceil_div;

// Rounds x up to a multiple of y, so 101 with y = 4 becomes 104. The callers reject a zero
// subsampling factor first, so y is not zero here. If the product overflows, the result is 0.
uint32_t round_up(TIFF *tif, uint32_t x, uint32_t y, const char *where) {
  return tagimage::multiply(tif, ceil_div(x, y), y, where);
}
// Whole bytes needed for a bit count: 13 bits take 2. Adding the spare byte after the division,
// rather than adding 7 before it, keeps counts near UINT32_MAX from wrapping.
uint32_t bytes_of(uint32_t bits) { return bits / 8 + ((bits & 7) ? 1 : 0); }

// Packed YCbCr: one Cb and one Cr sample per data unit of luma samples.
bool packed_ycbcr(TIFF *tif) {
  // An image reported as upsampled is sized like ordinary contiguous samples, so the reduced
  // chroma arithmetic must not be applied to it.
  const TIFFDirectory *td = &tif->tif_dir;
  return td->td_planarconfig == PLANARCONFIG_CONTIG && td->td_photometric == PHOTOMETRIC_YCBCR && !isUpSampled(tif);
}

void invalid_subsampling(TIFF *tif) { TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Invalid YCbCr subsampling"); }

}  // namespace

namespace tagimage {

// On overflow it reports an error under the name in where and returns 0. That 0 passes through the
// products built on it, so a nested size calculation also ends at 0. A factor of 0 gives the same
// result without an error.
uint32_t multiply(TIFF *tif, uint32_t n, uint32_t m, const char *where) {
  uint32_t r;
  if (__builtin_mul_overflow(n, m, &r)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Integer overflow in %s", where);
    return 0;
  }
  return r;
}

// Follows the convention of multiply: an error and 0 on overflow. It adds the chroma bytes to the
// luma bytes in the packed YCbCr sizes.
uint32_t checked_sum(TIFF *tif, uint32_t a, uint32_t b, const char *where) {
  uint32_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Integer overflow in %s", where);
    return 0;
  }
  return r;
}

}  // namespace tagimage

using tagimage::checked_sum;
using tagimage::multiply;

extern "C" {

// Sizes are int32: a size that does not fit is an overflow like any other.
static int32_t as_size(TIFF *tif, uint32_t v, const char *where) {
  // A larger value would turn negative in the cast and could then be mistaken for a valid size or
  // a different failure by a caller.
  if (v > INT32_MAX) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Integer overflow in %s", where);
    return 0;
  }
  return static_cast<int32_t>(v);
}

// Bytes in one row. In contiguous layout the row holds all samples of a pixel, in separate layout
// one plane's sample. For packed YCbCr the chroma is counted as if vertical subsampling were 1.
int32_t TIFFScanlineSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (packed_ycbcr(tif)) {
    uint16_t h, v;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (h == 0) {
      invalid_subsampling(tif);
      return 0;
    }
    // Luma is padded to whole data units. For width 101, h = 2 and 8 bits, l is 102 bytes.
    uint32_t l = bytes_of(multiply(tif, round_up(tif, td->td_imagewidth, h, "TIFFScanlineSize"), td->td_bitspersample,
                                   "TIFFScanlineSize"));
    // Adds one Cb and one Cr sample per h luma samples: 102 + 2 * 51 = 204 bytes. If the doubling
    // overflows and yields 0, l alone is already above INT32_MAX, so as_size still rejects the
    // sum.
    return as_size(tif, checked_sum(tif, l, multiply(tif, 2, l / h, "TIFFVStripSize"), "TIFFVStripSize"),
                   "TIFFScanlineSize");
  }
  uint32_t n = td->td_planarconfig == PLANARCONFIG_CONTIG
                   ? multiply(tif, td->td_imagewidth, td->td_samplesperpixel, "TIFFScanlineSize")
                   : td->td_imagewidth;
  return as_size(tif, bytes_of(multiply(tif, n, td->td_bitspersample, "TIFFScanlineSize")), "TIFFScanlineSize");
}

// Plain row size from bits, width and samples, with no allowance for chroma subsampling.
int32_t TIFFOldScanlineSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  uint32_t n = multiply(tif, td->td_bitspersample, td->td_imagewidth, "TIFFScanlineSize");
  if (td->td_planarconfig == PLANARCONFIG_CONTIG) n = multiply(tif, n, td->td_samplesperpixel, "TIFFScanlineSize");
  return as_size(tif, bytes_of(n), "TIFFScanlineSize");
}

// Differs from TIFFScanlineSize for packed YCbCr alone, where it spreads the bytes of a row of
// data units evenly over the v image rows they cover.
int32_t TIFFNewScanlineSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (packed_ycbcr(tif)) {
    uint16_t h, v;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (uint32_t{h} * v == 0) {
      invalid_subsampling(tif);
      return 0;
    }
    // Each data unit holds h * v luma samples plus two chroma samples. Width 101 with 2 by 2
    // subsampling at 8 bits gives 51 * 8 * 6 = 2448 bits, or 306 bytes, and so 153 for each of the
    // two rows. The product is formed in 64 bits.
    uint64_t bits = uint64_t{ceil_div(td->td_imagewidth, h)} * td->td_bitspersample * (uint32_t{h} * v + 2u);
    return as_size(tif, static_cast<uint32_t>(((bits + 7) / 8) / v), "TIFFScanlineSize");
  }
  return TIFFScanlineSize(tif);
}

// Size of a full row with all samples, whatever the layout. With 10 pixels of 3 one-bit samples,
// contiguous data takes 30 bits, or 4 bytes.
int32_t TIFFRasterScanlineSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  static const char where[] = "TIFFRasterScanlineSize";
  uint32_t n = multiply(tif, td->td_bitspersample, td->td_imagewidth, where);
  if (td->td_planarconfig == PLANARCONFIG_CONTIG)
    return as_size(tif, bytes_of(multiply(tif, n, td->td_samplesperpixel, where)), where);
  // Separate planes are each padded to a byte before being counted, so the same row takes 2 * 3 =
  // 6 bytes.
  return as_size(tif, multiply(tif, bytes_of(n), td->td_samplesperpixel, where), where);
}

// A rows-per-strip value of UINT32_MAX means one strip for the whole image, and 0 gives no strips.
// Otherwise 100 rows at 30 per strip make 4 strips, or 12 with three separate planes.
uint32_t TIFFNumberOfStrips(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  uint32_t nstrips = td->td_rowsperstrip == static_cast<uint32_t>(-1)
                         ? 1
                         : (td->td_rowsperstrip == 0 ? 0 : ceil_div(td->td_imagelength, td->td_rowsperstrip));
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE)
    nstrips = multiply(tif, nstrips, td->td_samplesperpixel, "TIFFNumberOfStrips");
  return nstrips;
}

uint32_t TIFFComputeStrip(TIFF *tif, uint32_t row, uint16_t sample) {
  const TIFFDirectory *td = &tif->tif_dir;
  uint32_t strip = td->td_rowsperstrip != 0 ? row / td->td_rowsperstrip : 0;
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
    if (sample >= td->td_samplesperpixel) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Sample out of range, max %lu",
                   static_cast<unsigned long>(sample), static_cast<unsigned long>(td->td_samplesperpixel));
      return 0;
    }
    // Strips are numbered plane by plane. With 30 rows per strip and 4 strips per plane, row 65 of
    // sample 2 is in strip 2 + 2 * 4 = 10.
    strip += static_cast<uint32_t>(sample) * td->td_stripsperimage;
  }
  return strip;
}

int32_t TIFFVStripSize(TIFF *tif, uint32_t nrows) {
  const TIFFDirectory *td = &tif->tif_dir;
  static const char where[] = "TIFFVStripSize";
  // UINT32_MAX asks for the whole image height.
  if (nrows == static_cast<uint32_t>(-1)) nrows = td->td_imagelength;
  if (packed_ycbcr(tif)) {
    uint16_t h, v;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    // Widened before multiplying, since two uint16_t values would be promoted to int and a large
    // product could overflow it.
    uint32_t samplingarea = uint32_t{h} * v;
    if (samplingarea == 0) {
      invalid_subsampling(tif);
      return 0;
    }
    uint32_t s = bytes_of(multiply(tif, round_up(tif, td->td_imagewidth, h, where), td->td_bitspersample, where));
    // Rows are padded to whole data units too. Five rows of width 101, subsampled 2 by 2 at 8
    // bits, give t = 6 * 102 = 612, and chroma adds 2 * (612 / 4) = 306, for 918 bytes.
    uint32_t t = multiply(tif, round_up(tif, nrows, v, where), s, where);
    return as_size(tif, checked_sum(tif, t, multiply(tif, 2, t / samplingarea, where), where), where);
  }
  return as_size(tif, multiply(tif, nrows, static_cast<uint32_t>(TIFFScanlineSize(tif)), where), where);
}

int32_t TIFFStripSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  uint32_t rps = td->td_rowsperstrip;
  // A strip cannot hold more rows than the image, and this also brings the UINT32_MAX setting down
  // to the image length.
  if (rps > td->td_imagelength) rps = td->td_imagelength;
  return TIFFVStripSize(tif, rps);
}

// Returns the stored byte count, or -1 with an error when it is zero or exceeds INT32_MAX, which
// the cast makes negative. The strip number must be a valid index into the byte count array.
int32_t TIFFRawStripSize(TIFF *tif, uint32_t strip) {
  int32_t bytecount = static_cast<int32_t>(tif->tif_dir.td_stripbytecount[strip]);
  if (bytecount <= 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Invalid strip byte count, strip %lu",
                 static_cast<unsigned long>(static_cast<uint32_t>(bytecount)), static_cast<unsigned long>(strip));
    return -1;
  }
  return bytecount;
}

// Goes through the handle's function pointer, so a handle can carry its own choice of strip size.
uint32_t TIFFDefaultStripSize(TIFF *tif, uint32_t request) { return (*tif->tif_defstripsize)(tif, request); }

// Keeps a positive request as it is. For 0 or a value above INT32_MAX it picks the rows that fit
// in 8192 bytes: 2 for a 3000-byte scanline, and at least 1 when a scanline is longer. A scanline
// size of 0 is replaced by 1 to avoid dividing by zero.
uint32_t _TIFFDefaultStripSize(TIFF *tif, uint32_t s) {
  if (static_cast<int32_t>(s) < 1) {
    int32_t scanline = TIFFScanlineSize(tif);
    s = 8192u / static_cast<uint32_t>(scanline == 0 ? 1 : scanline);
    if (s == 0) s = 1;
  }
  return s;
}

// Numbers tiles across, then down, then in depth, then by plane. It does not range-check the
// coordinates; TIFFCheckTile does that.
uint32_t TIFFComputeTile(TIFF *tif, uint32_t x, uint32_t y, uint32_t z, uint16_t s) {
  const TIFFDirectory *td = &tif->tif_dir;
  uint32_t dx = td->td_tilewidth, dy = td->td_tilelength, dz = td->td_tiledepth;
  if (td->td_imagedepth == 1) z = 0;
  if (dx == static_cast<uint32_t>(-1)) dx = td->td_imagewidth;
  if (dy == static_cast<uint32_t>(-1)) dy = td->td_imagelength;
  if (dz == static_cast<uint32_t>(-1)) dz = td->td_imagedepth;
  if (dx == 0 || dy == 0 || dz == 0) return 1;
  uint32_t xpt = ceil_div(td->td_imagewidth, dx);
  uint32_t ypt = ceil_div(td->td_imagelength, dy);
  uint32_t zpt = ceil_div(td->td_imagedepth, dz);
  // For a 1000 by 500 image in 256 by 256 tiles, xpt is 4 and ypt is 2, so the point (300, 260) is
  // in tile 1 + 4 * 1 = 5. In separate layout, sample 2 adds 4 * 2 * 1 * 2 = 16, giving 21.
  uint32_t tile = x / dx + xpt * (y / dy) + xpt * ypt * (z / dz);
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) tile += xpt * ypt * zpt * s;
  return tile;
}

// Returns 1 for coordinates inside the image, or reports the first one out of range and returns 0.
// The sample is ignored in contiguous layout, where a tile holds all samples.
int TIFFCheckTile(TIFF *tif, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (x >= td->td_imagewidth) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Col out of range, max %lu", static_cast<unsigned long>(x),
                 static_cast<unsigned long>(td->td_imagewidth - 1));
    return 0;
  }
  if (y >= td->td_imagelength) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Row out of range, max %lu", static_cast<unsigned long>(y),
                 static_cast<unsigned long>(td->td_imagelength - 1));
    return 0;
  }
  if (z >= td->td_imagedepth) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Depth out of range, max %lu", static_cast<unsigned long>(z),
                 static_cast<unsigned long>(td->td_imagedepth - 1));
    return 0;
  }
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE && sample >= td->td_samplesperpixel) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Sample out of range, max %lu",
                 static_cast<unsigned long>(sample), static_cast<unsigned long>(td->td_samplesperpixel - 1));
    return 0;
  }
  return 1;
}

// Partly filled edge tiles count as whole ones: 1000 by 500 in 256 by 256 tiles gives 4 * 2 = 8,
// or 24 with three separate planes. A tile dimension of UINT32_MAX stands for the image's own, and
// 0 gives no tiles.
uint32_t TIFFNumberOfTiles(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  static const char where[] = "TIFFNumberOfTiles";
  uint32_t dx = td->td_tilewidth, dy = td->td_tilelength, dz = td->td_tiledepth;
  if (dx == static_cast<uint32_t>(-1)) dx = td->td_imagewidth;
  if (dy == static_cast<uint32_t>(-1)) dy = td->td_imagelength;
  if (dz == static_cast<uint32_t>(-1)) dz = td->td_imagedepth;
  if (dx == 0 || dy == 0 || dz == 0) return 0;
  uint32_t ntiles = multiply(tif,
                             multiply(tif, ceil_div(td->td_imagewidth, dx), ceil_div(td->td_imagelength, dy), where),
                             ceil_div(td->td_imagedepth, dz), where);
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) ntiles = multiply(tif, ntiles, td->td_samplesperpixel, where);
  return ntiles;
}

int32_t TIFFTileRowSize(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (td->td_tilelength == 0 || td->td_tilewidth == 0) return 0;
  uint32_t n = multiply(tif, td->td_bitspersample, td->td_tilewidth, "TIFFTileRowSize");
  if (td->td_planarconfig == PLANARCONFIG_CONTIG) n = multiply(tif, n, td->td_samplesperpixel, "TIFFTileRowSize");
  return as_size(tif, bytes_of(n), "TIFFTileRowSize");
}

// Bytes in nrows rows of a tile, over its full depth. For packed YCbCr, 16 rows of a 16-wide tile,
// subsampled 2 by 2 at 8 bits, take 256 luma bytes plus 2 * (256 / 4) = 128 chroma bytes, 384 for
// each depth slice.
int32_t TIFFVTileSize(TIFF *tif, uint32_t nrows) {
  const TIFFDirectory *td = &tif->tif_dir;
  static const char where[] = "TIFFVTileSize";
  if (td->td_tilelength == 0 || td->td_tilewidth == 0 || td->td_tiledepth == 0) return 0;
  uint32_t tilesize;
  if (packed_ycbcr(tif)) {
    uint32_t h = td->td_ycbcrsubsampling[0], v = td->td_ycbcrsubsampling[1];
    if (h * v == 0) {
      invalid_subsampling(tif);
      return 0;
    }
    uint32_t rowsize = bytes_of(multiply(tif, round_up(tif, td->td_tilewidth, h, where), td->td_bitspersample, where));
    tilesize = multiply(tif, round_up(tif, nrows, v, where), rowsize, where);
    tilesize = checked_sum(tif, tilesize, multiply(tif, 2, tilesize / (h * v), where), where);
  } else {
    tilesize = multiply(tif, nrows, static_cast<uint32_t>(TIFFTileRowSize(tif)), where);
  }
  return as_size(tif, multiply(tif, tilesize, td->td_tiledepth, where), where);
}

int32_t TIFFTileSize(TIFF *tif) { return TIFFVTileSize(tif, tif->tif_dir.td_tilelength); }

void TIFFDefaultTileSize(TIFF *tif, uint32_t *tw, uint32_t *th) { (*tif->tif_deftilesize)(tif, tw, th); }

// Both pointers are read and written. A request of 0 or above INT32_MAX becomes 256, and others
// are rounded up to a multiple of 16, so 100 becomes 112.
void _TIFFDefaultTileSize(TIFF *, uint32_t *tw, uint32_t *th) {
  if (static_cast<int32_t>(*tw) < 1) *tw = 256;
  if (static_cast<int32_t>(*th) < 1) *th = 256;
  // Both are at most INT32_MAX here, so rounding up to 16 cannot wrap.
  *tw = (*tw + 15) & ~15u;
  *th = (*th + 15) & ~15u;
}

}  // extern "C"
