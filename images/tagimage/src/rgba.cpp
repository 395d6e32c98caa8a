// The RGBA reader: the refusal check and set-up, the strip and tile walkers with orientation, and the whole
// image, strip and tile entry points. Every request is clipped to the image and to the caller's raster.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rgba.h"

namespace {

// Bits that combine into the result of orientation_flags, where 3 turns the image by half a
// circle. flip_rows is applied while converting, by filling the raster from its last row upwards.
// flip_columns is applied afterwards, by mirror_rows over the finished raster, so the put routines
// always write pixels left to right.
constexpr int flip_rows = 1, flip_columns = 2;

void message(char emsg[1024], const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into the caller's buffer and cuts the text to 1023 characters and a terminator, so every
// emsg passed down to here must really hold 1024 bytes. The format attribute on the declaration
// lets the compiler check arguments against the format string.
void message(char emsg[1024], const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(emsg, 1024, fmt, ap);
  va_end(ap);
}

// Depths other than these are refused before anything is allocated, both in TIFFRGBAImageOK and in
// TIFFRGBAImageBegin.
bool depth_ok(uint16_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The checks shared by the refusal check and the set-up; the photometric is as Begin sees it.
bool check_photometric(TIFF *tif, uint16_t photometric, uint16_t bits, uint16_t spp, int colorchannels,
                       char emsg[1024]) {
  uint16_t planar;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
      // Below 8 bits, interleaved samples share bytes, so two 4-bit samples per pixel are refused
      // while two 8-bit samples pass. With separate planes the rule does not apply.
      if (planar == PLANARCONFIG_CONTIG && spp != 1 && bits < 8) {
        message(emsg, "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
                "PhotometricInterpretation", photometric, "Samples/pixel", spp, bits);
        return false;
      }
      return true;
    case PHOTOMETRIC_RGB:
      // The count excludes extra samples: three samples of which one is extra leave two color
      // channels and are refused.
      if (colorchannels < 3) {
        message(emsg, "Sorry, can not handle RGB image with %s=%d", "Color channels", colorchannels);
        return false;
      }
      return true;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkset;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
      if (inkset != INKSET_CMYK) {
        message(emsg, "Sorry, can not handle separated image with %s=%d", "InkSet", inkset);
        return false;
      }
      if (spp < 4) {
        message(emsg, "Sorry, can not handle separated image with %s=%d", "Samples/pixel", spp);
        return false;
      }
      return true;
    }
    case PHOTOMETRIC_YCBCR:
    // Passing here is not a promise that the image can be converted. TIFFRGBAImageBegin still
    // fails if no put routine is picked for the exact layout.
    case PHOTOMETRIC_CIELAB: return true;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: {
      uint16_t compression;
      TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
      if (photometric == PHOTOMETRIC_LOGL && compression != COMPRESSION_ORLINLOG) {
        message(emsg, "Sorry, LogL data must have %s=%d", "Compression", COMPRESSION_ORLINLOG);
        return false;
      }
      if (photometric == PHOTOMETRIC_LOGLUV && compression != COMPRESSION_ORLINLOG &&
          compression != COMPRESSION_ORLINLOG24) {
        message(emsg, "Sorry, LogLuv data must have %s=%d or %d", "Compression", COMPRESSION_ORLINLOG,
                COMPRESSION_ORLINLOG24);
        return false;
      }
      if (photometric == PHOTOMETRIC_LOGLUV && planar != PLANARCONFIG_CONTIG) {
        message(emsg, "Sorry, can not handle LogLuv images with %s=%d", "Planarconfiguration", planar);
        return false;
      }
      return true;
    }
    default:
      message(emsg, "Sorry, can not handle image with %s=%d", "PhotometricInterpretation", photometric);
      return false;
  }
}

// Compares where the image's first pixel lies with where the caller wants it. The modulo folds
// orientations 5 to 8 onto 1 to 4, so the transposed ones are flipped but their rows and columns
// are not swapped. An image with orientation 1 (top left) requested as 4 (bottom left) gives i =
// 0, j = 3 and flip_rows. A value outside 1 to 8 on either side means no flip.
int orientation_flags(const TIFFRGBAImage *img) {
  static const int table[4][4] = {{0, flip_columns, flip_rows | flip_columns, flip_rows},
                                  {flip_columns, 0, flip_rows, flip_rows | flip_columns},
                                  {flip_rows | flip_columns, flip_rows, 0, flip_columns},
                                  {flip_rows, flip_rows | flip_columns, flip_columns, 0}};
  auto index = [](uint16_t o) { return o >= 1 && o <= 8 ? (o - 1) % 4 : -1; };
  int i = index(img->orientation), j = index(img->requested_orientation);
  return i < 0 || j < 0 ? 0 : table[i][j];
}

// Bytes from the start of a strip's decoded data to its row `rows`.
uint32_t band_offset(const TIFFRGBAImage *img, uint32_t rows, uint32_t scanline) {
  TIFF *tif = img->handle;
  // Subsampled YCbCr stores units of hs x vs luma samples plus two chroma samples, so a single row
  // has no byte offset of its own and `rows` should be a multiple of vs. With width 5 and 2 x 2
  // sampling there are 3 units of 6 bytes for each pair of rows, and row 4 starts at 4 / 2 * 3 * 6
  // = 36.
  if (img->is_contig && tif->tif_dir.td_photometric == PHOTOMETRIC_YCBCR && !isUpSampled(tif)) {
    uint16_t hs, vs;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
    uint32_t units = (tif->tif_dir.td_imagewidth + hs - 1) / hs;
    return rows / vs * units * (uint32_t{hs} * vs + 2);
  }
  return rows * scanline;
}

// Swaps pixels in place from both ends of each row; for w = 5 the middle one stays put. Only the w
// converted pixels move, not the rest of the stride. w must be at least 1, which get_clipped
// ensures by returning early on an empty request.
void mirror_rows(uint32_t *raster, uint32_t stride, uint32_t w, uint32_t h) {
  for (uint32_t y = 0; y < h; y++) {
    uint32_t *left = raster + static_cast<size_t>(y) * stride, *right = left + w - 1;
    while (left < right) {
      uint32_t t = *left;
      *left++ = *right;
      *right-- = t;
    }
  }
}

// The walkers convert `w` x `h` pixels (already clipped to the image) into rows of `stride` pixels.
struct Walk {
  TIFFRGBAImage *img;
  uint32_t *raster;
  // stride is the distance between raster rows in pixels and is at least w. It stays the caller's
  // width even when w has been clipped, so pixels to the right of the image are left untouched.
  uint32_t stride, w, h;
};

// Bytes of each row the raster needs when the codec can keep just those and the raster is narrower than the
// image; 0 when whole rows are decoded.
uint32_t kept_row_bytes(const TIFFRGBAImage *img, uint32_t w) {
  TIFF *tif = img->handle;
  // Subsampled YCbCr is excluded because its bytes are grouped by sampling unit, so the leading
  // bytes of a row are not simply its leading pixels.
  if (!tif->tif_keeps_rows || w >= img->width || img->photometric == PHOTOMETRIC_YCBCR) return 0;
  // Rounded up to whole bytes: 10 pixels of one 1-bit sample need (10 + 7) / 8 = 2 bytes. The
  // 64-bit product keeps wide rows from overflowing before the division.
  return static_cast<uint32_t>((uint64_t{w} * img->bits_per_sample * img->samples_per_pixel + 7) / 8);
}

int strip_contig(const Walk &k) {
  TIFFRGBAImage *img = k.img;
  TIFF *tif = img->handle;
  // A raster narrower than the image takes only its columns from codecs that can keep them, so a wide
  // strip needs no buffer of whole rows.
  const uint32_t kept = kept_row_bytes(img, k.w);
  int32_t stripsize = TIFFStripSize(tif);
  if (kept != 0 && stripsize > 0) {
    const uint64_t rows = std::min(tif->tif_dir.td_rowsperstrip, tif->tif_dir.td_imagelength);
    // The buffer never grows beyond the normal strip size, and shrinks to the kept bytes of each
    // row when that is less.
    stripsize = static_cast<int32_t>(std::min<uint64_t>(rows * kept, static_cast<uint64_t>(stripsize)));
  }
  if (stripsize > 0 && !tagimage::chunk_buffer_fits_data(tif, static_cast<uint64_t>(stripsize))) return 0;
  uint8_t *buf = stripsize > 0 ? static_cast<uint8_t *>(_TIFFmalloc(stripsize)) : nullptr;
  if (buf == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for strip buffer");
    return 0;
  }
  // Reads may fail or fall short, and with stop_on_error unset the buffer is converted anyway, so
  // it must not start out with uninitialised memory.
  std::memset(buf, 0, static_cast<size_t>(stripsize));
  int flip = orientation_flags(img);
  uint32_t rowsperstrip;
  uint16_t hs, vs;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsperstrip);
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
  // RowsPerStrip defaults to the largest 32-bit value when the image is one strip. Clamping it to
  // the height keeps the row sums below small.
  if (rowsperstrip > img->height) rowsperstrip = img->height;
  if (vs == 0 || kept != 0) vs = 1;  // rows come in units of vs only for subsampled YCbCr, never kept
  uint32_t scanline = kept != 0 ? kept : static_cast<uint32_t>(TIFFNewScanlineSize(tif));
  // Pixels to skip in the source after each converted row. Kept rows are already packed to the
  // raster's width, so nothing is left to skip.
  int32_t fromskew = kept != 0 ? 0 : static_cast<int32_t>(img->width - k.w);
  // Signed and 64 bits wide because the row step below can be negative, and because y ends at -1
  // after the last band when rows are flipped.
  int64_t stride = k.stride;
  // Step from the end of one written row to the start of the next. With w = 80 and a stride of 100
  // it is 20 going down, or -180 going up: back over the 80 pixels just written, then one more
  // full row.
  int32_t toskew = (flip & flip_rows) ? static_cast<int32_t>(-(k.w + stride)) : static_cast<int32_t>(stride - k.w);
  int64_t y = (flip & flip_rows) ? k.h - 1 : 0;
  int ret = 1;
  for (uint32_t row = 0; row < k.h;) {
    uint32_t r = row + static_cast<uint32_t>(img->row_offset);
    // A request may start inside a strip when row_offset is set. The first band then has only the
    // strip's remaining rows, and later bands start on strip boundaries.
    uint32_t in_strip = r % rowsperstrip;
    uint32_t n = rowsperstrip - in_strip;
    if (n > k.h - row) n = k.h - row;
    // A partial band still needs its complete sampling units, so 3 rows with vs = 2 ask for 4.
    uint32_t rounded = (n + vs - 1) / vs * vs;
    // Decoding starts at the beginning of the strip, so the rows before in_strip are requested too
    // and then skipped through band_offset. The 64-bit comparison caps the request at the buffer
    // size.
    int32_t want = static_cast<int32_t>((uint64_t{in_strip} + rounded) * scanline > static_cast<uint32_t>(stripsize)
                                            ? static_cast<uint32_t>(stripsize)
                                            : (in_strip + rounded) * scanline);
    // Set only around the read, so that other reads on the same handle decode whole rows.
    tif->tif_kept_row_bytes = kept;
    const int32_t read = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, r, 0), buf, want);
    tif->tif_kept_row_bytes = 0;
    // Without stop_on_error a failed read does not show in the result: whatever the buffer holds
    // is converted and the return value stays 1.
    if (read < 0 && img->stop_on_error) {
      ret = 0;
      break;
    }
    (*img->put_routine.contig)(img, k.raster + y * stride, 0, static_cast<uint32_t>(y), k.w, n, fromskew, toskew,
                               buf + band_offset(img, in_strip, scanline));
    // y follows the raster while row follows the image. With 10 rows in strips of 4 and flip_rows
    // set, the bands start at y = 9, 5 and 1.
    y += (flip & flip_rows) ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    row += n;
  }
  if (flip & flip_columns) mirror_rows(k.raster, k.stride, k.w, k.h);
  _TIFFfree(buf);
  return ret;
}

int strip_separate(const Walk &k) {
  TIFFRGBAImage *img = k.img;
  TIFF *tif = img->handle;
  int32_t stripsize = TIFFStripSize(tif);
  // One plane for each of the three colors, and a fourth only if Begin found alpha.
  int planes = img->alpha_kind ? 4 : 3;
  if (stripsize > 0 && !tagimage::chunk_buffer_fits_data(tif, static_cast<uint64_t>(stripsize))) return 0;
  // The division guards the int32 product, so a strip size that would overflow when multiplied by
  // the planes ends in the same error as a failed allocation.
  uint8_t *buf = stripsize > 0 && stripsize <= INT32_MAX / planes
                     ? static_cast<uint8_t *>(_TIFFmalloc(stripsize * planes))
                     : nullptr;
  if (buf == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for tile buffer");
    return 0;
  }
  std::memset(buf, 0, static_cast<size_t>(stripsize) * static_cast<size_t>(planes));
  // One allocation carved into equal planes, which is why a single free is enough. A null fourth
  // pointer tells the put routine that there is no alpha plane.
  uint8_t *p[4] = {buf, buf + stripsize, buf + 2 * stripsize, img->alpha_kind ? buf + 3 * stripsize : nullptr};
  int flip = orientation_flags(img);
  uint32_t rowsperstrip;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsperstrip);
  if (rowsperstrip > img->height) rowsperstrip = img->height;
  uint32_t scanline = static_cast<uint32_t>(TIFFScanlineSize(tif));
  int32_t fromskew = static_cast<int32_t>(img->width - k.w);
  int64_t stride = k.stride;
  int32_t toskew = (flip & flip_rows) ? static_cast<int32_t>(-(k.w + stride)) : static_cast<int32_t>(stride - k.w);
  int64_t y = (flip & flip_rows) ? k.h - 1 : 0;
  int ret = 1;
  for (uint32_t row = 0; row < k.h;) {
    uint32_t r = row + static_cast<uint32_t>(img->row_offset);
    uint32_t in_strip = r % rowsperstrip;
    uint32_t n = rowsperstrip - in_strip;
    if (n > k.h - row) n = k.h - row;
    int32_t want = static_cast<int32_t>((in_strip + n) * scanline);
    // Every plane is read even after one has failed, so when errors are tolerated only the failed
    // plane can hold stale or zero samples.
    bool failed = false;
    for (int s = 0; s < planes; s++)
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, r, static_cast<uint16_t>(s)), p[s], want) < 0) failed = true;
    if (failed && img->stop_on_error) {
      ret = 0;
      break;
    }
    uint32_t off = in_strip * scanline;
    (*img->put_routine.separate)(img, k.raster + y * stride, 0, static_cast<uint32_t>(y), k.w, n, fromskew, toskew,
                                 p[0] + off, p[1] + off, p[2] + off, p[3] != nullptr ? p[3] + off : nullptr);
    y += (flip & flip_rows) ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    row += n;
  }
  if (flip & flip_columns) mirror_rows(k.raster, k.stride, k.w, k.h);
  _TIFFfree(buf);
  return ret;
}

int tiles(const Walk &k, bool contig) {
  TIFFRGBAImage *img = k.img;
  TIFF *tif = img->handle;
  int32_t tilesize = TIFFTileSize(tif);
  // Contiguous tiles use just p[0]; the other pointers stay null.
  int planes = contig ? 1 : (img->alpha_kind ? 4 : 3);
  if (tilesize > 0 && !tagimage::chunk_buffer_fits_data(tif, static_cast<uint64_t>(tilesize))) return 0;
  uint8_t *buf = tilesize > 0 && tilesize <= INT32_MAX / planes ? static_cast<uint8_t *>(_TIFFmalloc(tilesize * planes))
                                                                : nullptr;
  if (buf == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for tile buffer");
    return 0;
  }
  std::memset(buf, 0, static_cast<size_t>(tilesize) * static_cast<size_t>(planes));
  uint8_t *p[4] = {buf, nullptr, nullptr, nullptr};
  if (!contig) {
    p[1] = buf + tilesize;
    p[2] = buf + 2 * tilesize;
    p[3] = img->alpha_kind ? buf + 3 * tilesize : nullptr;
  }
  uint32_t tw, th;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  int flip = orientation_flags(img);
  int64_t stride = k.stride;
  int64_t y = (flip & flip_rows) ? k.h - 1 : 0;
  // Row step for a full-width tile; the loop corrects it for a narrower last one.
  int64_t toskew_base = (flip & flip_rows) ? -(static_cast<int64_t>(tw) + stride) : stride - tw;
  uint32_t tilerow = static_cast<uint32_t>(TIFFTileRowSize(tif));
  int ret = 1;
  for (uint32_t row = 0; row < k.h;) {
    uint32_t r = row + static_cast<uint32_t>(img->row_offset);
    uint32_t in_tile = r % th;
    uint32_t n = th - in_tile;
    if (n > k.h - row) n = k.h - row;
    for (uint32_t col = 0; col < k.w; col += tw) {
      uint32_t c = col + static_cast<uint32_t>(img->column_offset);
      bool failed = false;
      for (int s = 0; s < planes; s++)
        if (p[s] != nullptr && TIFFReadTile(tif, p[s], c, r, 0, static_cast<uint16_t>(s)) < 0) failed = true;
      if (failed && img->stop_on_error) {
        ret = 0;
        break;
      }
      uint32_t off = in_tile * tilerow;
      // The last tile across may stick out beyond the raster. With tw = 16 and w = stride = 40,
      // the tile at col 32 converts 8 pixels and skips 8 in the source. Flipped, its toskew is
      // -(16 + 40) + 8 = -48, which is back over 8 pixels and up one row of 40.
      uint32_t kcols = col + tw > k.w ? k.w - col : tw;
      int32_t fromskew = static_cast<int32_t>(tw - kcols);
      int32_t toskew = static_cast<int32_t>(toskew_base + (tw - kcols));
      uint32_t *dst = k.raster + y * stride + col;
      if (contig)
        (*img->put_routine.contig)(img, dst, col, static_cast<uint32_t>(y), kcols, n, fromskew, toskew, p[0] + off);
      else
        (*img->put_routine.separate)(img, dst, col, static_cast<uint32_t>(y), kcols, n, fromskew, toskew, p[0] + off,
                                     p[1] + off, p[2] + off, p[3] != nullptr ? p[3] + off : nullptr);
    }
    y += (flip & flip_rows) ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    row += n;
  }
  if (flip & flip_columns) mirror_rows(k.raster, k.stride, k.w, k.h);
  _TIFFfree(buf);
  return ret;
}

// This and the three functions after it have the signature of get_routine, which carries no
// stride, so a call through the pointer packs rows w pixels apart. get_clipped recognises them by
// address and calls the walker directly to pass the real stride. A new walker needs both a
// function here and a comparison there.
int gt_strip_contig(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h) {
  return strip_contig({img, raster, w, w, h});
}
int gt_strip_separate(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h) {
  return strip_separate({img, raster, w, w, h});
}
int gt_tile_contig(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h) {
  return tiles({img, raster, w, w, h}, true);
}
int gt_tile_separate(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h) {
  return tiles({img, raster, w, w, h}, false);
}

// Converts into rows of `stride` pixels: at most the image less the offsets, at most the raster.
int get_clipped(TIFFRGBAImage *img, uint32_t *raster, uint32_t stride, uint32_t w, uint32_t h) {
  TIFF *tif = img->handle;
  if (img->get_routine == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No \"get\" routine setup");
    return 0;
  }
  if (img->put_routine.any == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No \"put\" routine setupl; probably can not handle image format");
    return 0;
  }
  // Must come before the subtractions below: the sign test protects the casts, and the upper
  // bounds ensure that cols and rows are at least 1 instead of wrapping around.
  if (img->row_offset < 0 || img->column_offset < 0 || static_cast<uint32_t>(img->row_offset) >= img->height ||
      static_cast<uint32_t>(img->column_offset) >= img->width) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Requested raster starts outside the image");
    return 0;
  }
  uint32_t cols = img->width - static_cast<uint32_t>(img->column_offset);
  uint32_t rows = img->height - static_cast<uint32_t>(img->row_offset);
  // For an image 60 wide with a column offset of 20 and a raster 100 wide, w becomes 40 while the
  // stride stays 100.
  if (w > cols) w = cols;
  if (w > stride) w = stride;
  if (h > rows) h = rows;
  // An empty request succeeds without touching the raster, and the walkers can rely on h - 1 and w
  // - 1 not wrapping.
  if (w == 0 || h == 0) return 1;
  Walk k{img, raster, stride, w, h};
  if (img->get_routine == gt_strip_contig) return strip_contig(k);
  if (img->get_routine == gt_strip_separate) return strip_separate(k);
  if (img->get_routine == gt_tile_contig) return tiles(k, true);
  if (img->get_routine == gt_tile_separate) return tiles(k, false);
  // Reached when get_routine is not one of the four above. It gets the clipped size but is not
  // told the stride.
  return (*img->get_routine)(img, raster, w, h);
}

}  // namespace

extern "C" {

int TIFFRGBAImageOK(TIFF *tif, char emsg[1024]) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!tif->tif_decodestatus) {
    message(emsg, "Sorry, requested compression method is not configured");
    return 0;
  }
  if (!depth_ok(td->td_bitspersample)) {
    message(emsg, "Sorry, can not handle images with %d-bit samples", td->td_bitspersample);
    return 0;
  }
  // Without a photometric tag, one color channel is taken as grey and three are accepted straight
  // away as RGB, matching what TIFFRGBAImageBegin assumes. Other counts are refused.
  int colorchannels = td->td_samplesperpixel - td->td_extrasamples;
  uint16_t photometric;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    if (colorchannels == 1) photometric = PHOTOMETRIC_MINISBLACK;
    else if (colorchannels == 3) return 1;
    else {
      message(emsg, "Missing needed %s tag", "PhotometricInterpretation");
      return 0;
    }
  }
  return check_photometric(tif, photometric, td->td_bitspersample, td->td_samplesperpixel, colorchannels, emsg) ? 1 : 0;
}

// Releases what TIFFRGBAImageBegin and the put selection hung on img, but neither img itself nor
// the TIFF handle. Clearing each pointer makes a second call harmless, and null entries from a
// set-up that stopped halfway are fine.
void TIFFRGBAImageEnd(TIFFRGBAImage *img) {
  void **owned[] = {reinterpret_cast<void **>(&img->sample_map),   reinterpret_cast<void **>(&img->grey_map),
                    reinterpret_cast<void **>(&img->palette_map),  reinterpret_cast<void **>(&img->ycbcr_state),
                    reinterpret_cast<void **>(&img->cielab_state), reinterpret_cast<void **>(&img->red_map),
                    reinterpret_cast<void **>(&img->green_map),    reinterpret_cast<void **>(&img->blue_map)};
  for (void **p : owned) {
    _TIFFfree(*p);
    *p = nullptr;
  }
}

int TIFFRGBAImageBegin(TIFFRGBAImage *img, TIFF *tif, int stop, char emsg[1024]) {
  // Clearing first means that TIFFRGBAImageEnd can run after any failure below, since unset
  // pointers are null. It also drops whatever img held before, so End must have been called on an
  // img that is used again.
  std::memset(img, 0, sizeof *img);
  img->handle = tif;
  img->stop_on_error = stop;
  img->requested_orientation = ORIENTATION_BOTLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &img->bits_per_sample);
  if (!depth_ok(img->bits_per_sample)) {
    message(emsg, "Sorry, can not handle images with %d-bit samples", img->bits_per_sample);
    return 0;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &img->samples_per_pixel);
  uint16_t extrasamples, *sampleinfo;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extrasamples, &sampleinfo);
  if (extrasamples >= 1) {
    // An extra sample of unspecified meaning counts as associated alpha only with more than three
    // samples, as in RGB plus one. Grey plus one unspecified sample gets no alpha.
    if (sampleinfo[0] == EXTRASAMPLE_UNSPECIFIED) {
      if (img->samples_per_pixel > 3) img->alpha_kind = EXTRASAMPLE_ASSOCALPHA;
    } else if (sampleinfo[0] == EXTRASAMPLE_ASSOCALPHA || sampleinfo[0] == EXTRASAMPLE_UNASSALPHA) {
      img->alpha_kind = sampleinfo[0];
    }
  }
  uint16_t photometric = 0;
  bool has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  // Four RGB samples with no ExtraSamples tag are read as RGB plus associated alpha. Counting the
  // fourth as extra brings colorchannels down to 3.
  if (extrasamples == 0 && img->samples_per_pixel == 4 && photometric == PHOTOMETRIC_RGB) {
    img->alpha_kind = EXTRASAMPLE_ASSOCALPHA;
    extrasamples = 1;
  }
  int colorchannels = img->samples_per_pixel - extrasamples;
  uint16_t compression, planar;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!has_photometric) {
    if (colorchannels == 1) {
      // Fax-type bilevel data conventionally stores white as 0, so these schemes default to
      // min-is-white.
      photometric = (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW)
                        ? PHOTOMETRIC_MINISWHITE
                        : PHOTOMETRIC_MINISBLACK;
    } else if (colorchannels == 3) {
      photometric = PHOTOMETRIC_RGB;
    } else {
      message(emsg, "Missing needed %s tag", "PhotometricInterpretation");
      return 0;
    }
  }
  if (photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *r, *g, *b;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
      message(emsg, "Missing required \"Colormap\" tag");
      return 0;
    }
    // Palette depths above 8 bits have no put routine; only the maps of those that do are copied.
    if (img->bits_per_sample <= 8) {
      // One 16-bit entry for each possible sample value: 4-bit samples give 16 entries, or 32
      // bytes per map. The copies belong to img and are freed by TIFFRGBAImageEnd.
      int32_t bytes = static_cast<int32_t>((1u << img->bits_per_sample) * sizeof(uint16_t));
      img->red_map = static_cast<uint16_t *>(_TIFFmalloc(bytes));
      img->green_map = static_cast<uint16_t *>(_TIFFmalloc(bytes));
      img->blue_map = static_cast<uint16_t *>(_TIFFmalloc(bytes));
      if (img->red_map == nullptr || img->green_map == nullptr || img->blue_map == nullptr) {
        message(emsg, "Out of memory for colormap copy");
        return 0;
      }
      std::memcpy(img->red_map, r, static_cast<size_t>(bytes));
      std::memcpy(img->green_map, g, static_cast<size_t>(bytes));
      std::memcpy(img->blue_map, b, static_cast<size_t>(bytes));
    }
  }
  if (photometric == PHOTOMETRIC_YCBCR && planar == PLANARCONFIG_CONTIG && compression == COMPRESSION_JPEG &&
      TIFFIsCODECConfigured(COMPRESSION_JPEG)) {
    // The JPEG codec converts to RGB itself.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    photometric = PHOTOMETRIC_RGB;
  }
  if (!check_photometric(tif, photometric, img->bits_per_sample, img->samples_per_pixel, colorchannels, emsg)) return 0;
  if (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) {
    if (!TIFFIsCODECConfigured(compression)) {
      message(emsg, "Sorry, requested compression method is not configured");
      return 0;
    }
    TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_8BIT);
    // Follows check_photometric, which needs the original value to test the compression. From here
    // on the codec's 8-bit output is treated as plain grey or RGB.
    photometric = photometric == PHOTOMETRIC_LOGL ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    img->bits_per_sample = 8;
  }
  img->photometric = photometric;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &img->width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &img->height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &img->orientation);
  // Separate planes with a single color channel go to the contiguous walkers, which read sample 0
  // only.
  img->is_contig = !(planar == PLANARCONFIG_SEPARATE && colorchannels > 1);
  // Subsampled bands must start on whole sampling units.
  if (img->is_contig && photometric == PHOTOMETRIC_YCBCR) {
    uint16_t hs, vs;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
    uint32_t band = TIFFIsTiled(tif) ? tif->tif_dir.td_tilelength : tif->tif_dir.td_rowsperstrip;
    // With vs = 2, strips of 5 rows in a 20-row image would split a sampling unit and are refused.
    // A band that covers the whole height starts at row 0 and needs no such check.
    if (vs == 0 || (band < img->height && band % vs != 0)) {
      message(emsg, "Sorry, can not handle image");
      return 0;
    }
  }
  bool picked;
  if (img->is_contig) {
    img->get_routine = TIFFIsTiled(tif) ? gt_tile_contig : gt_strip_contig;
    picked = tagimage::pick_contig_put(img);
  } else {
    img->get_routine = TIFFIsTiled(tif) ? gt_tile_separate : gt_strip_separate;
    picked = tagimage::pick_separate_put(img);
  }
  if (!picked) {
    message(emsg, "Sorry, can not handle image");
    return 0;
  }
  return 1;
}

int TIFFRGBAImageGet(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h) {
  // The raster is exactly w pixels wide here, so the width serves as the stride too.
  return get_clipped(img, raster, w, w, h);
}

int TIFFReadRGBAImageOriented(TIFF *tif, uint32_t rwidth, uint32_t rheight, uint32_t *raster, int orientation,
                              int stop) {
  char emsg[1024] = "";
  TIFFRGBAImage img{};
  int ok = 0;
  if (TIFFRGBAImageOK(tif, emsg) && TIFFRGBAImageBegin(&img, tif, stop, emsg)) {
    // Has to follow TIFFRGBAImageBegin, which resets the request to bottom left.
    img.requested_orientation = static_cast<uint16_t>(orientation);
    // The image fills the last rows of the raster; a smaller raster gets as much as it holds.
    uint32_t rows = img.height < rheight ? img.height : rheight;
    // With 10 image rows and a raster of 15, writing starts at raster row 5 and rows 0 to 4 are
    // left as they were.
    ok = get_clipped(&img, raster + static_cast<size_t>(rheight - rows) * rwidth, rwidth, rwidth, rows);
    TIFFRGBAImageEnd(&img);
  } else {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s", emsg);
    // Needed after a failed Begin, which may have allocated some maps. If the refusal check failed
    // instead, the zero-initialised img makes this a no-op.
    TIFFRGBAImageEnd(&img);
  }
  return ok;
}

int TIFFReadRGBAImage(TIFF *tif, uint32_t rwidth, uint32_t rheight, uint32_t *raster, int stop) {
  return TIFFReadRGBAImageOriented(tif, rwidth, rheight, raster, ORIENTATION_BOTLEFT, stop);
}

int TIFFReadRGBAStrip(TIFF *tif, uint32_t row, uint32_t *raster) {
  char emsg[1024] = "";
  if (TIFFIsTiled(tif)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Can't use TIFFReadRGBAStrip() with tiled file.");
    return 0;
  }
  uint32_t rowsperstrip;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsperstrip);
  if (rowsperstrip == 0 || row % rowsperstrip != 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Row passed to TIFFReadRGBAStrip() must be first in a strip.");
    return 0;
  }
  TIFFRGBAImage img{};
  int ok = 0;
  if (TIFFRGBAImageOK(tif, emsg) && TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
    img.row_offset = static_cast<int>(row);
    img.column_offset = 0;
    // The last strip may be short: row 8 of a 10-row image with 4 rows per strip gives 2. A row
    // beyond the image gives 0, and get_clipped then rejects the offset with an error.
    uint32_t rows = row < img.height ? img.height - row : 0;
    if (rows > rowsperstrip) rows = rowsperstrip;
    // Rows are packed at the image width, and a short strip starts at the raster's first row
    // without padding, unlike an edge tile.
    ok = get_clipped(&img, raster, img.width, img.width, rows);
    TIFFRGBAImageEnd(&img);
  } else {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s", emsg);
    TIFFRGBAImageEnd(&img);
  }
  return ok;
}

int TIFFReadRGBATile(TIFF *tif, uint32_t col, uint32_t row, uint32_t *raster) {
  char emsg[1024] = "";
  if (!TIFFIsTiled(tif)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Can't use TIFFReadRGBATile() with stripped file.");
    return 0;
  }
  uint32_t tw, th;
  TIFFGetFieldDefaulted(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetFieldDefaulted(tif, TIFFTAG_TILELENGTH, &th);
  if (tw == 0 || th == 0 || col % tw != 0 || row % th != 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 "Row/col passed to TIFFReadRGBATile() must be topleft corner of a tile.");
    return 0;
  }
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s", emsg);
    TIFFRGBAImageEnd(&img);
    return 0;
  }
  uint32_t rx = col < img.width ? img.width - col : 0, ry = row < img.height ? img.height - row : 0;
  if (rx > tw) rx = tw;
  if (ry > th) ry = th;
  img.row_offset = static_cast<int>(row);
  img.column_offset = static_cast<int>(col);
  int ok = get_clipped(&img, raster, rx, rx, ry);
  TIFFRGBAImageEnd(&img);
  // An edge tile was converted with a stride of rx and must be spread out. This runs even if the
  // conversion failed, so a tile wholly outside the image returns 0 with a cleared raster.
  if (rx < tw || ry < th) {
    // Spread the compact rx x ry result into the tw x th layout, bottom-up, the rest transparent black.
    for (uint32_t i = 0; i < ry; i++) {
      // Works from the last row down, because each target lies at or above its source in memory
      // and must not overwrite rows still to be moved. For a 4 x 4 tile with rx = 3 and ry = 2,
      // pixels 3 to 5 go to 12 to 14, then 0 to 2 go to 8 to 10. A row can overlap its own target,
      // hence memmove.
      std::memmove(raster + static_cast<size_t>(th - 1 - i) * tw, raster + static_cast<size_t>(ry - 1 - i) * rx,
                   rx * sizeof(uint32_t));
      std::memset(raster + static_cast<size_t>(th - 1 - i) * tw + rx, 0, (tw - rx) * sizeof(uint32_t));
    }
    for (uint32_t i = ry; i < th; i++)
      std::memset(raster + static_cast<size_t>(th - 1 - i) * tw, 0, tw * sizeof(uint32_t));
  }
  return ok;
}

}  // extern "C"
