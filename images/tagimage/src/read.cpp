// Reading image data by scanline, strip or tile, raw or decoded, from the file or its mapped image.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "handle.h"

namespace {

using tagimage::setup_decode;

bool check_read(TIFF *tif, bool tiles) {
  if (tif->tif_mode == O_WRONLY) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "File not open for reading");
    return false;
  }
  if (tiles != isTiled(tif)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 tiles ? "Can not read tiles from a stripped image" : "Can not read scanlines from a tiled image");
    return false;
  }
  return true;
}

bool fill_order_matches(TIFF *tif) { return (tif->tif_flags & tif->tif_dir.td_fillorder) != 0; }

void start_raw(TIFF *tif, uint32_t n) {
  if (tif->tif_flags & TIFF_NOREADRAW) {
    tif->tif_rawcp = nullptr;
    tif->tif_rawcc = 0;
  } else {
    tif->tif_rawcp = tif->tif_rawdata;
    tif->tif_rawcc = static_cast<int32_t>(tif->tif_dir.td_stripbytecount[n]);
  }
}

int start_strip(TIFF *tif, uint32_t strip) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!setup_decode(tif)) return 0;
  tif->tif_curstrip = strip;
  tif->tif_row = (strip % td->td_stripsperimage) * td->td_rowsperstrip;
  start_raw(tif, strip);
  return (*tif->tif_predecode)(tif, static_cast<uint16_t>(strip / td->td_stripsperimage));
}

int start_tile(TIFF *tif, uint32_t tile) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!setup_decode(tif)) return 0;
  tif->tif_curtile = tile;
  uint32_t across = tagimage::ceil_div(td->td_imagewidth, td->td_tilewidth);
  uint32_t down = tagimage::ceil_div(td->td_imagelength, td->td_tilelength);
  uint32_t t = tile % td->td_stripsperimage;
  tif->tif_col = (t % across) * td->td_tilewidth;
  tif->tif_row = ((t / across) % down) * td->td_tilelength;
  start_raw(tif, tile);
  return (*tif->tif_predecode)(tif, static_cast<uint16_t>(tile / td->td_stripsperimage));
}

// Bytes at `off` of the mapped file, or null when [off, off + n) passes its end.
const uint8_t *mapped_range(TIFF *tif, uint32_t off, uint32_t n) {
  if (n > tif->tif_size || off > tif->tif_size - n) return nullptr;
  return tif->tif_base + off;
}

int32_t read_raw_strip1(TIFF *tif, uint32_t strip, uint8_t *buf, int32_t size, const char *module) {
  uint32_t off = tif->tif_dir.td_stripoffset[strip];
  if (!isMapped(tif)) {
    if (!SeekOK(tif, off)) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Seek error at scanline %lu, strip %lu", tif->tif_name,
                   static_cast<unsigned long>(tif->tif_row), static_cast<unsigned long>(strip));
      return -1;
    }
    int32_t cc = (*tif->tif_readproc)(tif->tif_clientdata, buf, size);
    if (cc != size) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Read error at scanline %lu; got %lu bytes, expected %lu",
                   tif->tif_name, static_cast<unsigned long>(tif->tif_row), static_cast<unsigned long>(cc),
                   static_cast<unsigned long>(size));
      return -1;
    }
    return size;
  }
  const uint8_t *src = mapped_range(tif, off, static_cast<uint32_t>(size));
  if (src == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Read error at scanline %lu, strip %lu; got %lu bytes, expected %lu",
                 tif->tif_name, static_cast<unsigned long>(tif->tif_row), static_cast<unsigned long>(strip),
                 static_cast<unsigned long>(off < tif->tif_size ? tif->tif_size - off : 0),
                 static_cast<unsigned long>(size));
    return -1;
  }
  std::memcpy(buf, src, static_cast<size_t>(size));
  return size;
}

int32_t read_raw_tile1(TIFF *tif, uint32_t tile, uint8_t *buf, int32_t size, const char *module) {
  uint32_t off = tif->tif_dir.td_stripoffset[tile];
  if (!isMapped(tif)) {
    if (!SeekOK(tif, off)) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Seek error at row %ld, col %ld, tile %ld", tif->tif_name,
                   static_cast<long>(tif->tif_row), static_cast<long>(tif->tif_col), static_cast<long>(tile));
      return -1;
    }
    int32_t cc = (*tif->tif_readproc)(tif->tif_clientdata, buf, size);
    if (cc != size) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Read error at row %ld, col %ld; got %lu bytes, expected %lu",
                   tif->tif_name, static_cast<long>(tif->tif_row), static_cast<long>(tif->tif_col),
                   static_cast<unsigned long>(cc), static_cast<unsigned long>(size));
      return -1;
    }
    return size;
  }
  const uint8_t *src = mapped_range(tif, off, static_cast<uint32_t>(size));
  if (src == nullptr) {
    TIFFErrorExt(
        tif->tif_clientdata, module, "%s: Read error at row %ld, col %ld, tile %ld; got %lu bytes, expected %lu",
        tif->tif_name, static_cast<long>(tif->tif_row), static_cast<long>(tif->tif_col), static_cast<long>(tile),
        static_cast<unsigned long>(off < tif->tif_size ? tif->tif_size - off : 0), static_cast<unsigned long>(size));
    return -1;
  }
  std::memcpy(buf, src, static_cast<size_t>(size));
  return size;
}

// Loads the raw bytes of strip or tile `n` into the handle's buffer, or points it into the mapped file.
bool load_raw(TIFF *tif, uint32_t n, bool tile, const char *module) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t bytecount = td->td_stripbytecount[n];
  uint32_t *current = tile ? &tif->tif_curtile : &tif->tif_curstrip;
  if (isMapped(tif) && (fill_order_matches(tif) || (tif->tif_flags & TIFF_NOBITREV))) {
    if ((tif->tif_flags & TIFF_MYBUFFER) && tif->tif_rawdata != nullptr) _TIFFfree(tif->tif_rawdata);
    tif->tif_flags &= ~TIFF_MYBUFFER;
    tif->tif_rawdata = nullptr;
    tif->tif_rawdatasize = 0;
    const uint8_t *src = mapped_range(tif, td->td_stripoffset[n], bytecount);
    if (src == nullptr) {
      if (!tile)
        TIFFErrorExt(tif->tif_clientdata, module, "%s: Read error on strip %lu; got %lu bytes, expected %lu",
                     tif->tif_name, static_cast<unsigned long>(n),
                     static_cast<unsigned long>(
                         td->td_stripoffset[n] < tif->tif_size ? tif->tif_size - td->td_stripoffset[n] : 0),
                     static_cast<unsigned long>(bytecount));
      *current = static_cast<uint32_t>(-1);
      return false;
    }
    tif->tif_rawdatasize = static_cast<int32_t>(bytecount);
    tif->tif_rawdata = const_cast<uint8_t *>(src);
    return true;
  }
  if (bytecount > INT32_MAX) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Invalid %s byte count %lu, %s %lu", tif->tif_name,
                 tile ? "tile" : "strip", static_cast<unsigned long>(bytecount), tile ? "tile" : "strip",
                 static_cast<unsigned long>(n));
    return false;
  }
  // A buffer that points into the mapping (bit reversal needed now) is replaced by one of our own.
  if (!(tif->tif_flags & TIFF_MYBUFFER) && isMapped(tif)) {
    tif->tif_rawdata = nullptr;
    tif->tif_rawdatasize = 0;
    tif->tif_flags |= TIFF_MYBUFFER;
  }
  if (static_cast<int32_t>(bytecount) > tif->tif_rawdatasize) {
    *current = static_cast<uint32_t>(-1);
    if (!(tif->tif_flags & TIFF_MYBUFFER)) {
      if (tile)
        TIFFErrorExt(tif->tif_clientdata, module, "%s: Data buffer too small to hold tile %ld", tif->tif_name,
                     static_cast<long>(n));
      else
        TIFFErrorExt(tif->tif_clientdata, module, "%s: Data buffer too small to hold strip %lu", tif->tif_name,
                     static_cast<unsigned long>(n));
      return false;
    }
    if (!TIFFReadBufferSetup(tif, nullptr, static_cast<int32_t>(bytecount))) return false;
  }
  int32_t got = tile ? read_raw_tile1(tif, n, tif->tif_rawdata, static_cast<int32_t>(bytecount), module)
                     : read_raw_strip1(tif, n, tif->tif_rawdata, static_cast<int32_t>(bytecount), module);
  if (got != static_cast<int32_t>(bytecount)) return false;
  if (!fill_order_matches(tif) && !(tif->tif_flags & TIFF_NOBITREV)) TIFFReverseBits(tif->tif_rawdata, bytecount);
  return true;
}

// The bytes [off, off + held) of a chunk, read in windows through the mapping or the client procedures.
class ChunkBytes {
 public:
  ChunkBytes(TIFF *tif, uint32_t off, uint32_t held) : tif_(tif), off_(off), held_(held) {}

  // The next byte; false at the chunk's end or on a failed read.
  bool next(uint8_t *byte) {
    if (cur_ == filled_ && !refill()) return false;
    *byte = window_[cur_++];
    return true;
  }
  // A big-endian 16-bit value.
  bool next16(uint32_t *value) {
    uint8_t hi, lo;
    if (!next(&hi) || !next(&lo)) return false;
    *value = uint32_t{hi} << 8 | lo;
    return true;
  }
  void skip(uint32_t n) {
    const uint32_t buffered = filled_ - cur_;
    if (n <= buffered) {
      cur_ += n;
      return;
    }
    pos_ = n - buffered > held_ - pos_ ? held_ : pos_ + (n - buffered);
    cur_ = filled_ = 0;
  }

 private:
  bool refill() {
    if (pos_ >= held_) return false;
    const uint32_t n = std::min<uint32_t>(held_ - pos_, sizeof window_);
    if (isMapped(tif_)) std::memcpy(window_, tif_->tif_base + off_ + pos_, n);
    else if (!SeekOK(tif_, off_ + pos_) || !ReadOK(tif_, window_, static_cast<int32_t>(n))) return false;
    pos_ += n;
    cur_ = 0;
    filled_ = n;
    return true;
  }

  TIFF *tif_;
  uint32_t off_, held_;
  uint32_t pos_ = 0;  // read into the window so far
  uint8_t window_[256];
  uint32_t cur_ = 0, filled_ = 0;
};

// The frame a JPEG chunk's stream declares, found before its first scan.
struct JpegFrame {
  uint32_t width, height, components, precision;
};

// Walks the markers of the stream a JPEG chunk holds from its start-of-image to its first scan. A stream cut
// short decodes in full, so no ratio bounds it, but one without a start, a frame header and a scan within
// the chunk decodes to nothing: false.
bool read_jpeg_frame(ChunkBytes &in, JpegFrame *frame) {
  constexpr uint8_t kMarker = 0xFF, kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
  constexpr uint8_t kTem = 0x01, kRestart0 = 0xD0, kRestart7 = 0xD7;
  uint8_t byte;
  if (!in.next(&byte) || byte != kMarker || !in.next(&byte) || byte != kStartOfImage) return false;
  bool framed = false;
  for (;;) {
    // Bytes between segments and fill bytes before a marker's code are passed over, as the decoder does.
    do {
      if (!in.next(&byte)) return false;
    } while (byte != kMarker);
    do {
      if (!in.next(&byte)) return false;
    } while (byte == kMarker);
    if (byte == 0 || byte == kTem || (byte >= kRestart0 && byte <= kRestart7)) continue;
    if (byte == kStartOfScan) return framed;
    if (byte == kStartOfImage || byte == kEndOfImage) return false;
    uint32_t length;
    if (!in.next16(&length) || length < 2) return false;
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    const bool frame_header = byte >= 0xC0 && byte <= 0xCF && byte != 0xC4 && byte != 0xC8 && byte != 0xCC;
    if (frame_header && !framed) {
      uint8_t precision, components;
      if (length < 8 || !in.next(&precision) || !in.next16(&frame->height) || !in.next16(&frame->width) ||
          !in.next(&components))
        return false;
      frame->precision = precision;
      frame->components = components;
      framed = true;
      in.skip(length - 8);
    } else {
      in.skip(length - 2);
    }
  }
}

// What a JPEG chunk decodes to: the rows its frame declares, as many samples a row as it declares. A frame
// larger than the chunk is refused by the decoder, and one of no rows (their count in a later marker) is not
// decoded.
uint64_t jpeg_chunk_bound(TIFF *tif, uint32_t off, uint32_t held, uint64_t rows, uint64_t row_bytes) {
  const TIFFDirectory *td = &tif->tif_dir;
  ChunkBytes in(tif, off, held);
  JpegFrame frame{};
  if (!read_jpeg_frame(in, &frame)) return 0;
  const uint64_t width = isTiled(tif) ? td->td_tilewidth : td->td_imagewidth;
  if (frame.height == 0 || frame.height > rows || frame.width > width) return 0;
  const uint64_t sample_bytes = frame.precision > 8 ? 2 : 1;
  return frame.height * std::min(row_bytes, frame.width * frame.components * sample_bytes);
}

}  // namespace

namespace tagimage {

bool setup_decode(TIFF *tif) {
  if (!(tif->tif_flags & TIFF_CODERSETUP)) {
    if (!(*tif->tif_setupdecode)(tif)) return false;
    tif->tif_flags |= TIFF_CODERSETUP;
  }
  return true;
}

void forget_chunk_bound(TIFF *tif) { tif->tif_chunk_bound = {}; }

uint32_t file_size(TIFF *tif) { return isMapped(tif) ? tif->tif_size : (*tif->tif_sizeproc)(tif->tif_clientdata); }

uint64_t decoded_bound(TIFF *tif, uint64_t coded, uint64_t rows, uint64_t row_bytes) {
  // Widest expansions: a PackBits run of 128 from 2 bytes, an LZW code of at least 9 bits for a string of at
  // most 4096 bytes, deflate's 258 bytes from a 2-bit match (1032 per byte); a fax row takes at least one bit
  // (a vertical code on a blank reference row) and a NeXT row one byte, so those bound rows, not bytes.
  // An OrlinLog byte plane takes a run of 129 from 2 bytes and a pixel has at least 2 planes (33 pixels per
  // byte); the 24-bit form stores 3 bytes a pixel.
  constexpr uint64_t kPackBitsRatio = 64, kLzwString = 4096, kLzwCodeBits = 9, kDeflateRatio = 1032;
  constexpr uint64_t kLogPixelsPerByte = 33, kLog24PixelBytes = 3;
  // No scheme makes anything of no data.
  if (coded == 0) return 0;
  switch (tif->tif_dir.td_compression) {
    case COMPRESSION_NONE: return coded;
    case COMPRESSION_PACKBITS: return kPackBitsRatio * (coded + 1);
    case COMPRESSION_LZW: return (coded * 8 / kLzwCodeBits + 1) * kLzwString;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return kDeflateRatio * (coded + 1);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return std::min(rows, 8 * coded + 1) * row_bytes;
    case COMPRESSION_NEXT: return std::min(rows, coded + 1) * row_bytes;
    case COMPRESSION_ORLINLOG:
    case COMPRESSION_ORLINLOG24: {
      const TIFFDirectory *td = &tif->tif_dir;
      const uint64_t width = isTiled(tif) ? td->td_tilewidth : td->td_imagewidth;
      const uint64_t pixels = td->td_compression == COMPRESSION_ORLINLOG ? kLogPixelsPerByte * (coded + 1)
                                                                         : coded / kLog24PixelBytes + 1;
      return width == 0 ? 0 : pixels * ((row_bytes + width - 1) / width);
    }
    default: return UINT64_MAX;
  }
}

bool chunk_buffer_fits_data(TIFF *tif, uint64_t size) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (!setup_decode(tif)) return false;
  const bool tiled = isTiled(tif);
  // A scheme known only by its number reports that it cannot decode before anything is set aside.
  if (tiled ? tif->tif_decodetile == _TIFFNoTileDecode : tif->tif_decodestrip == _TIFFNoStripDecode) {
    (tiled ? _TIFFNoTileDecode : _TIFFNoStripDecode)(tif, nullptr, 0, 0);
    return false;
  }
  // Codecs that read no raw data (a caller's own decoder) give no byte counts to bound by.
  if (tif->tif_flags & TIFF_NOREADRAW) return true;
  const uint64_t rows = tiled ? td->td_tilelength : std::min(td->td_rowsperstrip, td->td_imagelength);
  const int32_t row_size = tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
  if (row_size <= 0) return false;
  // A byte count is only what the file claims: what a chunk can decode is bounded by the bytes the file holds.
  const uint32_t file_bytes = file_size(tif);
  ChunkBound &bound = tif->tif_chunk_bound;
  const ChunkBound taken_with{0, 0, td->td_compression, rows, static_cast<uint64_t>(row_size), file_bytes};
  // Only a read-only directory keeps its byte counts; a writer's walk starts afresh each time.
  if (tif->tif_mode != O_RDONLY || bound.compression != taken_with.compression || bound.rows != taken_with.rows ||
      bound.row_size != taken_with.row_size || bound.file_bytes != taken_with.file_bytes)
    bound = taken_with;
  for (; bound.walked < td->td_nstrips && bound.largest < size; bound.walked++) {
    const uint32_t off = td->td_stripoffset[bound.walked];
    const uint32_t held = off < file_bytes ? std::min(td->td_stripbytecount[bound.walked], file_bytes - off) : 0;
    const uint64_t decoded = td->td_compression == COMPRESSION_JPEG
                                 ? jpeg_chunk_bound(tif, off, held, rows, static_cast<uint64_t>(row_size))
                                 : decoded_bound(tif, held, rows, static_cast<uint64_t>(row_size));
    bound.largest = std::max(bound.largest, decoded);
  }
  const uint64_t largest = bound.largest;
  if (largest < size) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 "%s data of at most %llu decoded bytes cannot fill a buffer of %llu bytes", tiled ? "Tile" : "Strip",
                 static_cast<unsigned long long>(largest), static_cast<unsigned long long>(size));
    return false;
  }
  return true;
}

}  // namespace tagimage

extern "C" {

int TIFFReadBufferSetup(TIFF *tif, void *bp, int32_t size) {
  static const char module[] = "TIFFReadBufferSetup";
  if (tif->tif_rawdata != nullptr) {
    if (tif->tif_flags & TIFF_MYBUFFER) _TIFFfree(tif->tif_rawdata);
    tif->tif_rawdata = nullptr;
  }
  if (bp != nullptr) {
    tif->tif_rawdatasize = size;
    tif->tif_rawdata = static_cast<uint8_t *>(bp);
    tif->tif_flags &= ~TIFF_MYBUFFER;
  } else {
    // Rounded up to whole KiB, so a buffer that grows is reused for strips of about the same size.
    int32_t rounded = size > INT32_MAX - 1023 ? -1
                                              : static_cast<int32_t>((static_cast<uint32_t>(size) + 1023u) & ~1023u);
    tif->tif_rawdatasize = rounded;
    tif->tif_rawdata = rounded > 0 ? static_cast<uint8_t *>(_TIFFmalloc(rounded)) : nullptr;
    tif->tif_flags |= TIFF_MYBUFFER;
  }
  if (tif->tif_rawdata == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for data buffer at scanline %ld", tif->tif_name,
                 static_cast<long>(tif->tif_row));
    tif->tif_rawdatasize = 0;
    return 0;
  }
  return 1;
}

int TIFFFillStrip(TIFF *tif, uint32_t strip) {
  static const char module[] = "TIFFFillStrip";
  TIFFDirectory *td = &tif->tif_dir;
  // A public entry: strips the directory does not hold (or not yet) are refused.
  if (td->td_stripbytecount == nullptr || strip >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Strip %lu out of range", tif->tif_name,
                 static_cast<unsigned long>(strip));
    return 0;
  }
  if (!(tif->tif_flags & TIFF_NOREADRAW)) {
    uint32_t bytecount = td->td_stripbytecount[strip];
    if (bytecount == 0) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Invalid strip byte count %lu, strip %lu", tif->tif_name,
                   static_cast<unsigned long>(bytecount), static_cast<unsigned long>(strip));
      return 0;
    }
    if (!load_raw(tif, strip, false, module)) return 0;
  }
  return start_strip(tif, strip);
}

int TIFFFillTile(TIFF *tif, uint32_t tile) {
  static const char module[] = "TIFFFillTile";
  TIFFDirectory *td = &tif->tif_dir;
  if (td->td_stripbytecount == nullptr || tile >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Tile %lu out of range", tif->tif_name,
                 static_cast<unsigned long>(tile));
    return 0;
  }
  if (!(tif->tif_flags & TIFF_NOREADRAW)) {
    uint32_t bytecount = td->td_stripbytecount[tile];
    if (bytecount == 0) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Invalid tile byte count, tile %lu",
                   static_cast<unsigned long>(bytecount), static_cast<unsigned long>(tile));
      return 0;
    }
    if (!load_raw(tif, tile, true, module)) return 0;
  }
  return start_tile(tif, tile);
}

int TIFFReadScanline(TIFF *tif, void *buf, uint32_t row, uint16_t sample) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!check_read(tif, false)) return -1;
  if (row >= td->td_imagelength) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Row out of range, max %lu", static_cast<unsigned long>(row),
                 static_cast<unsigned long>(td->td_imagelength));
    return -1;
  }
  uint32_t strip;
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
    if (sample >= td->td_samplesperpixel) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Sample out of range, max %lu",
                   static_cast<unsigned long>(sample), static_cast<unsigned long>(td->td_samplesperpixel));
      return -1;
    }
    strip = static_cast<uint32_t>(sample) * td->td_stripsperimage + row / td->td_rowsperstrip;
  } else {
    strip = row / td->td_rowsperstrip;
  }
  if (strip >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%ld: Strip out of range, max %ld", static_cast<long>(strip),
                 static_cast<long>(td->td_nstrips));
    return -1;
  }
  if (strip != tif->tif_curstrip) {
    if (!TIFFFillStrip(tif, strip)) return -1;
  } else if (row < tif->tif_row) {
    // Going back means decoding the strip again from its start.
    if (!start_strip(tif, strip)) return -1;
  }
  if (row != tif->tif_row) {
    if (!(*tif->tif_seek)(tif, row - tif->tif_row)) return -1;
    tif->tif_row = row;
  }
  int e = (*tif->tif_decoderow)(tif, static_cast<uint8_t *>(buf), tif->tif_scanlinesize, sample);
  tif->tif_row = row + 1;
  if (e) (*tif->tif_postdecode)(tif, static_cast<uint8_t *>(buf), tif->tif_scanlinesize);
  return e > 0 ? 1 : -1;
}

int32_t TIFFReadEncodedStrip(TIFF *tif, uint32_t strip, void *buf, int32_t size) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!check_read(tif, false)) return -1;
  if (strip >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%ld: Strip out of range, max %ld", static_cast<long>(strip),
                 static_cast<long>(td->td_nstrips));
    return -1;
  }
  // A file without RowsPerStrip is one strip of the whole image.
  uint32_t rps = td->td_rowsperstrip >= td->td_imagelength ? td->td_imagelength : td->td_rowsperstrip;
  uint32_t strips_per_plane = rps == 0 ? 1 : tagimage::ceil_div(td->td_imagelength, rps);
  uint32_t rows = rps;
  if (rps != 0 && strip % strips_per_plane == strips_per_plane - 1 && td->td_imagelength % rps != 0)
    rows = td->td_imagelength % rps;
  int32_t stripsize = TIFFVStripSize(tif, rows);
  if (stripsize <= 0) return -1;
  if (size == -1 || size > stripsize) size = stripsize;
  if (size < 0) return -1;
  if (TIFFFillStrip(tif, strip) && (*tif->tif_decodestrip)(tif, static_cast<uint8_t *>(buf), size,
                                                           static_cast<uint16_t>(strip / td->td_stripsperimage)) > 0) {
    (*tif->tif_postdecode)(tif, static_cast<uint8_t *>(buf), size);
    // The raw data is used up: a scanline read of this strip must start it again.
    tif->tif_row += rows;
    return size;
  }
  return -1;
}

int32_t TIFFReadRawStrip(TIFF *tif, uint32_t strip, void *buf, int32_t size) {
  static const char module[] = "TIFFReadRawStrip";
  TIFFDirectory *td = &tif->tif_dir;
  if (!check_read(tif, false)) return -1;
  if (strip >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Strip out of range, max %lu",
                 static_cast<unsigned long>(strip), static_cast<unsigned long>(td->td_nstrips));
    return -1;
  }
  if (tif->tif_flags & TIFF_NOREADRAW) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 "Compression scheme does not support access to raw uncompressed data");
    return -1;
  }
  uint32_t bytecount = td->td_stripbytecount[strip];
  if (bytecount == 0 || bytecount > INT32_MAX) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Invalid strip byte count, strip %lu",
                 static_cast<unsigned long>(bytecount), static_cast<unsigned long>(strip));
    return -1;
  }
  if (size != -1 && static_cast<uint32_t>(size) < bytecount) bytecount = static_cast<uint32_t>(size);
  return read_raw_strip1(tif, strip, static_cast<uint8_t *>(buf), static_cast<int32_t>(bytecount), module);
}

int32_t TIFFReadEncodedTile(TIFF *tif, uint32_t tile, void *buf, int32_t size) {
  TIFFDirectory *td = &tif->tif_dir;
  int32_t tilesize = tif->tif_tilesize;
  if (!check_read(tif, true)) return -1;
  if (tile >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%ld: Tile out of range, max %ld", static_cast<long>(tile),
                 static_cast<long>(td->td_nstrips));
    return -1;
  }
  if (size == -1 || size > tilesize) size = tilesize;
  if (size < 0) return -1;
  if (TIFFFillTile(tif, tile) && (*tif->tif_decodetile)(tif, static_cast<uint8_t *>(buf), size,
                                                        static_cast<uint16_t>(tile / td->td_stripsperimage)) > 0) {
    (*tif->tif_postdecode)(tif, static_cast<uint8_t *>(buf), size);
    return size;
  }
  return -1;
}

int32_t TIFFReadTile(TIFF *tif, void *buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  if (!check_read(tif, true) || !TIFFCheckTile(tif, x, y, z, sample)) return -1;
  return TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, z, sample), buf, -1);
}

int32_t TIFFReadRawTile(TIFF *tif, uint32_t tile, void *buf, int32_t size) {
  static const char module[] = "TIFFReadRawTile";
  TIFFDirectory *td = &tif->tif_dir;
  if (!check_read(tif, true)) return -1;
  if (tile >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%lu: Tile out of range, max %lu",
                 static_cast<unsigned long>(tile), static_cast<unsigned long>(td->td_nstrips));
    return -1;
  }
  if (tif->tif_flags & TIFF_NOREADRAW) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 "Compression scheme does not support access to raw uncompressed data");
    return -1;
  }
  uint32_t bytecount = td->td_stripbytecount[tile];
  if (bytecount > INT32_MAX) bytecount = INT32_MAX;
  if (size != -1 && static_cast<uint32_t>(size) < bytecount) bytecount = static_cast<uint32_t>(size);
  if (bytecount == 0) return 0;
  return read_raw_tile1(tif, tile, static_cast<uint8_t *>(buf), static_cast<int32_t>(bytecount), module);
}

}  // extern "C"
