// Writing image data by scanline, strip or tile, encoded or raw: placing strips in the file, growing the
// strip arrays, the output buffer that codecs fill, and the flushes.
#include <fcntl.h>

#include <cstring>

#include "handle.h"

namespace {

using tagimage::ceil_div;

// The fill order value doubles as a bit in tif_flags, so the AND shows whether the handle's own
// order is the directory's.
bool fill_order_matches(TIFF *tif) { return (tif->tif_flags & tif->tif_dir.td_fillorder) != 0; }

// Makes the default output buffer on first use; -1 lets TIFFWriteBufferSetup choose the size. Once
// a buffer is there, later calls cost only the test.
bool buffer_check(TIFF *tif) {
  return ((tif->tif_flags & TIFF_BUFFERSETUP) && tif->tif_rawdata != nullptr) || TIFFWriteBufferSetup(tif, nullptr, -1);
}

// TIFFWriteCheck sets TIFF_BEENWRITING when it succeeds, so its checks and array setup are skipped
// from then on.
bool write_check(TIFF *tif, bool tiles, const char *module) {
  return (tif->tif_flags & TIFF_BEENWRITING) || TIFFWriteCheck(tif, tiles ? 1 : 0, module);
}

// The flag is set after the codec's setup has succeeded, so a failed setup is tried again on the
// next write.
bool setup_encode(TIFF *tif) {
  if (!(tif->tif_flags & TIFF_CODERSETUP)) {
    if (!(*tif->tif_setupencode)(tif)) return false;
    tif->tif_flags |= TIFF_CODERSETUP;
  }
  return true;
}

// Extends both arrays to hold index strip. It must be called with strip >= td_nstrips, or the
// unsigned lengths of the clearing below would wrap.
bool grow_strips(TIFF *tif, uint32_t strip, const char *module) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t n = strip + 1;
  uint32_t *offsets = static_cast<uint32_t *>(_TIFFCheckRealloc(tif, td->td_stripoffset, n, 4, "for strip array"));
  // Stored at once, because the reallocation may have moved the block. If the second one fails,
  // the directory must not be left with the old pointer.
  if (offsets != nullptr) td->td_stripoffset = offsets;
  uint32_t *counts = offsets != nullptr ? static_cast<uint32_t *>(
                                              _TIFFCheckRealloc(tif, td->td_stripbytecount, n, 4, "for strip array"))
                                        : nullptr;
  if (counts != nullptr) td->td_stripbytecount = counts;
  if (offsets == nullptr || counts == nullptr) {
    // The arrays may now differ in length, so the count is set to 0 and no entry is treated as
    // present.
    td->td_nstrips = 0;
    TIFFErrorExt(tif->tif_clientdata, module, "%s: No space to expand strip arrays", tif->tif_name);
    return false;
  }
  // Clears just the new tail: growing from 3 entries for strip 5 makes n = 6 and clears 3, 4 and
  // 5. A zero offset is how append_to_strip knows that a strip has no place yet.
  std::memset(offsets + td->td_nstrips, 0, size_t{n - td->td_nstrips} * 4);
  std::memset(counts + td->td_nstrips, 0, size_t{n - td->td_nstrips} * 4);
  td->td_nstrips = n;
  return true;
}

// The caller's data in host order, byte-swapped into the handle's scratch copy when the file needs it, so
// the caller's buffer is never changed.
uint8_t *swapped_copy(TIFF *tif, uint8_t *data, int32_t cc) {
  // Without swapping the caller's own pointer is returned, so callers may read the result but must
  // not free it.
  if (tif->tif_postdecode == _TIFFNoPostDecode || cc <= 0) return data;
  // The scratch buffer grows when needed and is kept for later calls. On failure the old one stays
  // in place with its old size.
  if (cc > tif->tif_scratchsize) {
    void *grown = _TIFFrealloc(tif->tif_scratch, cc);
    if (grown == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for a copy of the data to swap");
      return nullptr;
    }
    tif->tif_scratch = static_cast<uint8_t *>(grown);
    tif->tif_scratchsize = cc;
  }
  std::memcpy(tif->tif_scratch, data, static_cast<size_t>(cc));
  (*tif->tif_postdecode)(tif, tif->tif_scratch, cc);
  // Valid until the next call, which reuses the same scratch memory.
  return tif->tif_scratch;
}

// UINT32_MAX is the seek procedure's failure value; *where is then left unchanged.
bool seek_to_end(TIFF *tif, uint32_t *where) {
  uint32_t end = (*tif->tif_seekproc)(tif->tif_clientdata, 0, SEEK_END);
  if (end == UINT32_MAX) return false;
  *where = end;
  return true;
}

// Appends a piece of a strip: the first piece decides its place (over the old one when it fits, else the end
// of the file); a rewrite that outgrows its old place moves what it wrote so far to the end.
bool append_to_strip(TIFF *tif, uint32_t strip, const uint8_t *data, int32_t cc) {
  static const char module[] = "TIFFAppendToStrip";
  TIFFDirectory *td = &tif->tif_dir;
  // A current offset of 0 marks the start of a strip. The encoded writers set it to 0 when the
  // strip already has bytes, which forces a new choice of place here.
  if (td->td_stripoffset[strip] == 0 || tif->tif_curoff == 0) {
    uint32_t off;
    // The old place is tried when the first piece fits. With 500 old bytes, a first piece of 300
    // goes there; a second of 300 would make 600 and takes the moving branch below.
    if (td->td_stripbytecount[strip] != 0 && td->td_stripoffset[strip] != 0 &&
        td->td_stripbytecount[strip] >= static_cast<uint32_t>(cc)) {
      off = td->td_stripoffset[strip];
      if (!SeekOK(tif, off)) {
        TIFFErrorExt(tif->tif_clientdata, module, "Seek error at scanline %lu",
                     static_cast<unsigned long>(tif->tif_row));
        return false;
      }
      // The old size has to be saved now, because the byte count is reset to 0 a few lines further
      // on.
      tif->tif_inplace_strip = strip;
      tif->tif_inplace_limit = td->td_stripbytecount[strip];
    } else {
      if (!seek_to_end(tif, &off)) {
        TIFFErrorExt(tif->tif_clientdata, module, "Seek error at scanline %lu",
                     static_cast<unsigned long>(tif->tif_row));
        return false;
      }
      // No strip is being rewritten in place, so the limit test is off and a strip at the end of
      // the file can grow freely.
      tif->tif_inplace_strip = UINT32_MAX;
    }
    td->td_stripoffset[strip] = off;
    tif->tif_curoff = off;
    // Starts the count again, so that the additions at the end of each call add up to the new
    // size.
    td->td_stripbytecount[strip] = 0;
  } else if (tif->tif_inplace_strip == strip &&
             uint64_t{td->td_stripbytecount[strip]} + static_cast<uint32_t>(cc) > tif->tif_inplace_limit) {
    // Copy what is already in the old place to the end of the file and go on there.
    uint32_t have = td->td_stripbytecount[strip];
    uint8_t *copy = have > 0 ? static_cast<uint8_t *>(_TIFFmalloc(static_cast<int32_t>(have))) : nullptr;
    uint32_t end = 0;
    // The order matters, as each step moves the file position: read the old bytes, go to the end,
    // then write them there. That leaves the position right behind the copy, where the new piece
    // must follow.
    bool ok = (have == 0 || copy != nullptr) && SeekOK(tif, td->td_stripoffset[strip]) &&
              (have == 0 || ReadOK(tif, copy, static_cast<int32_t>(have))) && seek_to_end(tif, &end) &&
              (have == 0 || WriteOK(tif, copy, static_cast<int32_t>(have)));
    _TIFFfree(copy);
    if (!ok) {
      TIFFErrorExt(tif->tif_clientdata, module, "Write error at scanline %lu",
                   static_cast<unsigned long>(tif->tif_row));
      return false;
    }
    // With 300 bytes moved to an end at 10000, the strip now starts at 10000 and the next piece
    // goes to 10300. The old place is no longer referred to by this strip.
    td->td_stripoffset[strip] = end;
    tif->tif_curoff = end + have;
    tif->tif_inplace_strip = UINT32_MAX;
  }
  // No seek is made for a later piece of the same strip; it relies on the file position left by
  // the piece before.
  if (!WriteOK(tif, const_cast<uint8_t *>(data), cc)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Write error at scanline %lu", static_cast<unsigned long>(tif->tif_row));
    return false;
  }
  tif->tif_curoff += static_cast<uint32_t>(cc);
  td->td_stripbytecount[strip] += static_cast<uint32_t>(cc);
  return true;
}

// Passes the output buffer on to append_to_strip and empties it. With nothing buffered no write is
// made, but the pointers are still reset.
bool emit_raw(TIFF *tif, uint32_t strip) {
  if (tif->tif_rawcc > 0) {
    // Bits are reversed in the buffer itself, which is fine because its contents are dropped after
    // the write. TIFF_NOBITREV turns the step off.
    if (!fill_order_matches(tif) && !(tif->tif_flags & TIFF_NOBITREV))
      TIFFReverseBits(tif->tif_rawdata, static_cast<uint32_t>(tif->tif_rawcc));
    if (!append_to_strip(tif, strip, tif->tif_rawdata, tif->tif_rawcc)) return false;
  }
  tif->tif_rawcc = 0;
  tif->tif_rawcp = tif->tif_rawdata;
  return true;
}

// Sets the column and row of the tile's top left pixel. For a 100 x 60 image with 32 x 32 tiles,
// across is 4 and down is 2, so tile 5 starts at column 32, row 32.
void tile_origin(TIFF *tif, uint32_t tile) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t across = ceil_div(td->td_imagewidth, td->td_tilewidth);
  uint32_t down = ceil_div(td->td_imagelength, td->td_tilelength);
  // With separate planes the numbering goes on from plane to plane; the remainder gives the place
  // within one plane. At 8 tiles per plane, tile 13 lies where tile 5 does.
  uint32_t t = td->td_stripsperimage != 0 ? tile % td->td_stripsperimage : tile;
  tif->tif_col = across != 0 ? (t % across) * td->td_tilewidth : 0;
  tif->tif_row = across != 0 && down != 0 ? ((t / across) % down) * td->td_tilelength : 0;
}

}  // namespace

extern "C" {

// Checks the mode, the layout and the required tags before the first write, then creates the strip
// arrays and cached sizes. TIFF_BEENWRITING is set last, so a failed check is made again next
// time.
int TIFFWriteCheck(TIFF *tif, int tiles, const char *module) {
  TIFFDirectory *td = &tif->tif_dir;
  if (tif->tif_mode == O_RDONLY) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: File not open for writing", tif->tif_name);
    return 0;
  }
  if ((tiles != 0) != isTiled(tif)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                 tiles ? "Can not write tiles to a stripped image" : "Can not write scanlines to a tiled image");
    return 0;
  }
  if (!TIFFFieldSet(tif, FIELD_IMAGEDIMENSIONS)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Must set \"ImageWidth\" before writing data", tif->tif_name);
    return 0;
  }
  if (!TIFFFieldSet(tif, FIELD_PLANARCONFIG)) {
    // With one sample both layouts are the same, so the contiguous one is filled in. With more
    // samples the choice changes the file and must be made by the caller.
    if (td->td_samplesperpixel == 1) {
      td->td_planarconfig = PLANARCONFIG_CONTIG;
    } else {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Must set \"PlanarConfiguration\" before writing data",
                   tif->tif_name);
      return 0;
    }
  }
  if (td->td_stripoffset == nullptr && !TIFFSetupStrips(tif)) {
    td->td_nstrips = 0;
    TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for %s arrays", tif->tif_name,
                 isTiled(tif) ? "tile" : "strip");
    return 0;
  }
  // These sizes are used by the writers for each scanline or tile; -1 stands for an image without
  // tiles.
  tif->tif_tilesize = isTiled(tif) ? TIFFTileSize(tif) : -1;
  tif->tif_scanlinesize = TIFFScanlineSize(tif);
  tif->tif_flags |= TIFF_BEENWRITING;
  return 1;
}

int TIFFSetupStrips(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t n;
  // The height may still be unknown when scanlines are to be appended. One entry per sample is
  // then enough to start with, and grow_strips adds more.
  if (td->td_imagelength == 0 &&
      (isTiled(tif) ? TIFFFieldSet(tif, FIELD_TILEDIMENSIONS) : TIFFFieldSet(tif, FIELD_ROWSPERSTRIP)))
    n = td->td_samplesperpixel;
  else n = isTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (n == 0) return 0;
  td->td_nstrips = n;
  // Strips in one plane: 12 strips with 3 separate samples make 4. Contiguous data has a single
  // plane holding all of them.
  td->td_stripsperimage = td->td_planarconfig == PLANARCONFIG_SEPARATE ? n / td->td_samplesperpixel : n;
  _TIFFfree(td->td_stripoffset);
  _TIFFfree(td->td_stripbytecount);
  td->td_stripoffset = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, n, 4, "for strip array"));
  td->td_stripbytecount = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, n, 4, "for strip array"));
  if (td->td_stripoffset == nullptr || td->td_stripbytecount == nullptr) return 0;
  // Zero offsets and counts mean that nothing is placed yet, which append_to_strip relies on.
  std::memset(td->td_stripoffset, 0, size_t{n} * 4);
  std::memset(td->td_stripbytecount, 0, size_t{n} * 4);
  TIFFSetFieldBit(tif, FIELD_STRIPOFFSETS);
  TIFFSetFieldBit(tif, FIELD_STRIPBYTECOUNTS);
  return 1;
}

// TIFF_MYBUFFER records who owns the buffer: set, the library frees it; clear, it belongs to the
// caller and is merely let go. Bytes still in the old buffer are discarded, so flush first.
int TIFFWriteBufferSetup(TIFF *tif, void *bp, int32_t size) {
  static const char module[] = "TIFFWriteBufferSetup";
  if (tif->tif_rawdata != nullptr) {
    if (tif->tif_flags & TIFF_MYBUFFER) {
      _TIFFfree(tif->tif_rawdata);
      tif->tif_flags &= ~TIFF_MYBUFFER;
    }
    tif->tif_rawdata = nullptr;
  }
  // The default is one strip or tile, but at least 8192 bytes, and a buffer passed along with -1
  // is ignored.
  if (size == -1) {
    size = isTiled(tif) ? tif->tif_tilesize : TIFFStripSize(tif);
    if (size < 8192) size = 8192;
    bp = nullptr;
  }
  if (bp == nullptr) {
    bp = size > 0 ? _TIFFmalloc(size) : nullptr;
    if (bp == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for output buffer", tif->tif_name);
      return 0;
    }
    tif->tif_flags |= TIFF_MYBUFFER;
  } else {
    tif->tif_flags &= ~TIFF_MYBUFFER;
  }
  tif->tif_rawdata = static_cast<uint8_t *>(bp);
  tif->tif_rawdatasize = size;
  tif->tif_rawcc = 0;
  tif->tif_rawcp = tif->tif_rawdata;
  tif->tif_flags |= TIFF_BUFFERSETUP;
  return 1;
}

// An offset of 0 makes append_to_strip choose the place anew for the next piece.
void TIFFSetWriteOffset(TIFF *tif, uint32_t off) { tif->tif_curoff = off; }

int TIFFFlushData1(TIFF *tif) { return emit_raw(tif, isTiled(tif) ? tif->tif_curtile : tif->tif_curstrip) ? 1 : 0; }

// The codec finishes first, since its last bytes go into the buffer that is then written. The flag
// is cleared beforehand, so the finish runs once per strip.
int TIFFFlushData(TIFF *tif) {
  if (!(tif->tif_flags & TIFF_BEENWRITING)) return 0;
  if (tif->tif_flags & TIFF_POSTENCODE) {
    tif->tif_flags &= ~TIFF_POSTENCODE;
    if (!(*tif->tif_postencode)(tif)) return 0;
  }
  return TIFFFlushData1(tif);
}

// A changed directory is written whether or not image data was, so tags set after the last strip are kept.
int TIFFFlush(TIFF *tif) {
  // There is nothing to write on a read-only handle, so this counts as success.
  if (tif->tif_mode == O_RDONLY) return 1;
  // Data goes before the directory, because writing it changes the strip offsets and byte counts
  // that the directory records.
  if ((tif->tif_flags & TIFF_BEENWRITING) && !TIFFFlushData(tif)) return 0;
  if ((tif->tif_flags & TIFF_DIRTYDIRECT) && !TIFFWriteDirectory(tif)) return 0;
  return 1;
}

int TIFFWriteScanline(TIFF *tif, void *buf, uint32_t row, uint16_t sample) {
  static const char module[] = "TIFFWriteScanline";
  TIFFDirectory *td = &tif->tif_dir;
  if (!write_check(tif, false, module) || !buffer_check(tif)) return -1;
  bool imagegrew = false;
  // A row past the end makes the image taller. With separate planes that would shift the strip
  // numbers of the later planes, so it is refused.
  if (row >= td->td_imagelength) {
    if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Can not change \"ImageLength\" when using separate planes");
      return -1;
    }
    td->td_imagelength = row + 1;
    imagegrew = true;
  }
  uint32_t rps = td->td_rowsperstrip == 0 ? 1 : td->td_rowsperstrip;
  uint32_t strip;
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
    if (sample >= td->td_samplesperpixel) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%d: Sample out of range, max %d", sample,
                   td->td_samplesperpixel);
      return -1;
    }
    // Each plane has its own run of strips: sample 2 with 4 strips per plane and row 35 at 16 rows
    // per strip gives 2 * 4 + 2 = 10.
    strip = static_cast<uint32_t>(sample) * td->td_stripsperimage + row / rps;
  } else {
    strip = row / rps;
  }
  if (strip >= td->td_nstrips && !grow_strips(tif, strip, module)) return -1;
  // The flush must come before tif_curstrip changes, because it writes the buffered bytes to the
  // strip named there.
  if (strip != tif->tif_curstrip) {
    if (!TIFFFlushData(tif)) return -1;
    tif->tif_curstrip = strip;
    if (imagegrew && strip >= td->td_stripsperimage) td->td_stripsperimage = ceil_div(td->td_imagelength, rps);
    tif->tif_row = (strip % td->td_stripsperimage) * rps;
    if (!setup_encode(tif)) return -1;
    tif->tif_rawcc = 0;
    tif->tif_rawcp = tif->tif_rawdata;
    // The strip held data before. Clearing its count, its offset and the current offset makes
    // append_to_strip treat it as new.
    if (td->td_stripbytecount[strip] > 0) {
      td->td_stripbytecount[strip] = 0;
      tif->tif_curoff = 0;
      // A strip rewritten by scanlines always goes to the end of the file.
      td->td_stripoffset[strip] = 0;
    }
    if (!(*tif->tif_preencode)(tif, sample)) return -1;
    // Tells the next flush that the codec has an open strip to finish.
    tif->tif_flags |= TIFF_POSTENCODE;
  }
  if (row != tif->tif_row) {
    // Going back to an earlier row starts again at the top of the strip, and the codec's seek
    // below then moves forward to the wanted row.
    if (row < tif->tif_row) {
      tif->tif_row = (strip % td->td_stripsperimage) * rps;
      tif->tif_rawcp = tif->tif_rawdata;
    }
    if (!(*tif->tif_seek)(tif, row - tif->tif_row)) return -1;
    tif->tif_row = row;
  }
  uint8_t *data = swapped_copy(tif, static_cast<uint8_t *>(buf), tif->tif_scanlinesize);
  if (data == nullptr) return -1;
  int status = (*tif->tif_encoderow)(tif, data, tif->tif_scanlinesize, sample);
  // Lets the next row in sequence pass without a seek.
  tif->tif_row = row + 1;
  return status;
}

// Runs the whole cycle for one strip in a single call: prepare, encode, finish and write. Nothing
// is left for a later flush to finish.
int32_t TIFFWriteEncodedStrip(TIFF *tif, uint32_t strip, void *data, int32_t cc) {
  static const char module[] = "TIFFWriteEncodedStrip";
  TIFFDirectory *td = &tif->tif_dir;
  if (!write_check(tif, false, module)) return -1;
  if (strip >= td->td_nstrips) {
    if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Can not grow image by strips when using separate planes");
      return -1;
    }
    if (!grow_strips(tif, strip, module)) return -1;
    // A new strip means more strips in the single plane, so the count is taken again from the
    // image height.
    td->td_stripsperimage = ceil_div(td->td_imagelength, td->td_rowsperstrip);
  }
  if (!buffer_check(tif)) return -1;
  tif->tif_curstrip = strip;
  tif->tif_row = td->td_stripsperimage != 0 ? (strip % td->td_stripsperimage) * td->td_rowsperstrip : 0;
  if (!setup_encode(tif)) return -1;
  tif->tif_rawcc = 0;
  tif->tif_rawcp = tif->tif_rawdata;
  // Old data exists, so append_to_strip has to decide whether the new bytes can go over it.
  if (td->td_stripbytecount[strip] > 0) tif->tif_curoff = 0;
  // The finish is called directly below, so a flag left by scanline writing must not make a later
  // flush call it again.
  tif->tif_flags &= ~TIFF_POSTENCODE;
  // The plane this strip belongs to: strip 9 with 4 strips per plane is sample 2. Contiguous data
  // gives 0.
  uint16_t sample = static_cast<uint16_t>(td->td_stripsperimage != 0 ? strip / td->td_stripsperimage : 0);
  if (!(*tif->tif_preencode)(tif, sample)) return -1;
  uint8_t *src = swapped_copy(tif, static_cast<uint8_t *>(data), cc);
  if (src == nullptr) return -1;
  // An encoder failure returns 0, while the other failures here return -1.
  if ((*tif->tif_encodestrip)(tif, src, cc, sample) <= 0) return 0;
  if (!(*tif->tif_postencode)(tif)) return -1;
  if (!emit_raw(tif, strip)) return -1;
  return cc;
}

// Writes the bytes just as given: no encoding, swapping or bit reversal, and the output buffer is
// not used. The caller supplies data already in the file's form.
int32_t TIFFWriteRawStrip(TIFF *tif, uint32_t strip, void *data, int32_t cc) {
  static const char module[] = "TIFFWriteRawStrip";
  TIFFDirectory *td = &tif->tif_dir;
  if (!write_check(tif, false, module)) return -1;
  if (strip >= td->td_nstrips) {
    if (td->td_planarconfig == PLANARCONFIG_SEPARATE) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Can not grow image by strips when using separate planes");
      return -1;
    }
    if (strip >= td->td_stripsperimage) td->td_stripsperimage = ceil_div(td->td_imagelength, td->td_rowsperstrip);
    if (!grow_strips(tif, strip, module)) return -1;
  }
  tif->tif_curstrip = strip;
  tif->tif_row = td->td_stripsperimage != 0 ? (strip % td->td_stripsperimage) * td->td_rowsperstrip : 0;
  return append_to_strip(tif, strip, static_cast<uint8_t *>(data), cc) ? cc : -1;
}

int32_t TIFFWriteEncodedTile(TIFF *tif, uint32_t tile, void *data, int32_t cc) {
  static const char module[] = "TIFFWriteEncodedTile";
  TIFFDirectory *td = &tif->tif_dir;
  if (!write_check(tif, true, module)) return -1;
  // Unlike strips, tiles are never added here, so the index must lie within the arrays made at
  // setup.
  if (tile >= td->td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Tile %lu out of range, max %lu", tif->tif_name,
                 static_cast<unsigned long>(tile), static_cast<unsigned long>(td->td_nstrips));
    return -1;
  }
  if (!buffer_check(tif)) return -1;
  tif->tif_curtile = tile;
  tif->tif_rawcc = 0;
  tif->tif_rawcp = tif->tif_rawdata;
  if (td->td_stripbytecount[tile] > 0) tif->tif_curoff = 0;
  tile_origin(tif, tile);
  if (!setup_encode(tif)) return -1;
  tif->tif_flags &= ~TIFF_POSTENCODE;
  uint16_t sample = static_cast<uint16_t>(td->td_stripsperimage != 0 ? tile / td->td_stripsperimage : 0);
  if (!(*tif->tif_preencode)(tif, sample)) return -1;
  // Anything outside 1 to the tile size means a whole tile, so data must then hold that many
  // bytes. TIFFWriteTile passes -1 for this.
  if (cc < 1 || cc > tif->tif_tilesize) cc = tif->tif_tilesize;
  uint8_t *src = swapped_copy(tif, static_cast<uint8_t *>(data), cc);
  if (src == nullptr) return -1;
  if ((*tif->tif_encodetile)(tif, src, cc, sample) <= 0) return 0;
  if (!(*tif->tif_postencode)(tif)) return -1;
  if (!emit_raw(tif, tile)) return -1;
  return cc;
}

// Checks the coordinates before turning them into a tile number, then writes one full tile from
// buf.
int32_t TIFFWriteTile(TIFF *tif, void *buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  if (!TIFFCheckTile(tif, x, y, z, sample)) return -1;
  return TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, z, sample), buf, -1);
}

int32_t TIFFWriteRawTile(TIFF *tif, uint32_t tile, void *data, int32_t cc) {
  static const char module[] = "TIFFWriteRawTile";
  if (!write_check(tif, true, module)) return -1;
  if (tile >= tif->tif_dir.td_nstrips) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Tile %lu out of range, max %lu", tif->tif_name,
                 static_cast<unsigned long>(tile), static_cast<unsigned long>(tif->tif_dir.td_nstrips));
    return -1;
  }
  // Recorded because TIFFFlushData1 uses it to choose where buffered bytes of a tiled image go.
  tif->tif_curtile = tile;
  return append_to_strip(tif, tile, static_cast<uint8_t *>(data), cc) ? cc : -1;
}

}  // extern "C"
