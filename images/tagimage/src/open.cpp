// The handle: TIFFClientOpen with its mode letters and header checks, the clean-up and close, and the
// accessors of the handle record.
#include <fcntl.h>

#include <cstdint>
#include <cstring>

#include "handle.h"

namespace {

// Indexed by TIFF type number, 0 to 12. Each mask keeps the bits of one value of that type in a
// four-byte entry word; types wider than the word keep all 32.
const uint32_t typemask[13] = {0,    0xff,   0xffffffff, 0xffff,     0xffffffff, 0xffffffff, 0xff,
                               0xff, 0xffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
// Short values sit at the start of the four-byte field, which in a big-endian file means the high
// bits. A type 3 value of 5 reads as 0x00050000, and a shift by 16 brings it down to 5; in a
// little-endian file it is already in the low bits.
const int big_typeshift[13] = {0, 24, 0, 16, 0, 0, 24, 24, 16, 0, 0, 0, 0};
const int lit_typeshift[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Stands in when the client gives no map procedure. Its 0 means "not mapped", so open_existing
// clears TIFF_MAPPED and goes on with the read procedure.
int dummy_map(thandle_t, void **, uint32_t *) { return 0; }
void dummy_unmap(thandle_t, void *, uint32_t) {}

void set_byte_order_tables(TIFF *tif, uint16_t magic) {
  tif->tif_typemask = typemask;
  tif->tif_typeshift = magic == TIFF_BIGENDIAN ? big_typeshift : lit_typeshift;
}

// The mode string's modifier letters: byte and fill order, mapping, strip chopping, header only.
void apply_mode_letters(TIFF *tif, const char *mode, int m) {
  // Assigns the whole flag word, so any flag set earlier is lost. The letters then adjust these
  // defaults from left to right, and a later letter wins: "rmM" ends up mapped.
  tif->tif_flags = FILLORDER_MSB2LSB;
  if (m == O_RDONLY) tif->tif_flags |= TIFF_MAPPED | TIFF_STRIPCHOP;
  else if (m == O_RDWR) tif->tif_flags |= TIFF_STRIPCHOP;
  for (const char *cp = mode; *cp != '\0'; cp++) {
    switch (*cp) {
      case 'B': tif->tif_flags = (tif->tif_flags & ~TIFF_FILLORDER) | FILLORDER_MSB2LSB; break;
      case 'L':
      case 'H': tif->tif_flags = (tif->tif_flags & ~TIFF_FILLORDER) | FILLORDER_LSB2MSB; break;
      case 'b':
        // Asks for the byte order opposite to the usual one in a file being created. If the file
        // turns out to have a header already, check_header sets or clears the flag from its magic
        // instead.
        if (m & O_CREAT) tif->tif_flags |= TIFF_SWAB;
        break;
      case 'M':
        if (m == O_RDONLY) tif->tif_flags |= TIFF_MAPPED;
        break;
      case 'm':
        if (m == O_RDONLY) tif->tif_flags &= ~TIFF_MAPPED;
        break;
      case 'C':
        if (m == O_RDONLY) tif->tif_flags |= TIFF_STRIPCHOP;
        break;
      case 'c':
        if (m == O_RDONLY) tif->tif_flags &= ~TIFF_STRIPCHOP;
        break;
      case 'h': tif->tif_flags |= TIFF_HEADERONLY; break;
      default: break;
    }
  }
}

// A new file's header, written at once, and an empty directory to fill.
bool write_fresh_header(TIFF *tif) {
  // The magic itself needs no swap, because both of its bytes are the same letter; only the
  // version has to be turned round for the file.
  tif->tif_header.tiff_magic = (tif->tif_flags & TIFF_SWAB) ? TIFF_BIGENDIAN : TIFF_LITTLEENDIAN;
  tif->tif_header.tiff_version = TIFF_VERSION;
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&tif->tif_header.tiff_version);
  tif->tif_header.tiff_diroff = 0;
  (*tif->tif_seekproc)(tif->tif_clientdata, 0, SEEK_SET);
  if (!WriteOK(tif, &tif->tif_header, 8)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error writing TIFF header");
    return false;
  }
  // Back to host order, as the header in memory is kept that way once it has been written.
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&tif->tif_header.tiff_version);
  set_byte_order_tables(tif, tif->tif_header.tiff_magic);
  TIFFDefaultDirectory(tif);
  tif->tif_diroff = 0;
  tif->tif_dirlist = nullptr;
  tif->tif_dirlistsize = 0;
  tif->tif_dirnumber = 0;
  return true;
}

// An existing file's header: its byte order, put into the host's, and its version.
bool check_header(TIFF *tif) {
  thandle_t clientdata = tif->tif_clientdata;
  const char *name = tif->tif_name;
  // The magic is compared before any swapping, since it is what tells whether swapping is needed.
  if (tif->tif_header.tiff_magic == TIFF_LITTLEENDIAN || tif->tif_header.tiff_magic == MDI_LITTLEENDIAN) {
    tif->tif_flags &= ~TIFF_SWAB;
  } else if (tif->tif_header.tiff_magic == TIFF_BIGENDIAN) {
    tif->tif_flags |= TIFF_SWAB;
  } else {
    TIFFErrorExt(clientdata, name, "Not a TIFF or MDI file, bad magic number %d (0x%x)", tif->tif_header.tiff_magic,
                 tif->tif_header.tiff_magic);
    return false;
  }
  set_byte_order_tables(tif, tif->tif_header.tiff_magic);
  // Must come before the version tests: 42 from a file of the other byte order would otherwise
  // read as 0x2A00 and be refused.
  if (tif->tif_flags & TIFF_SWAB) {
    TIFFSwabShort(&tif->tif_header.tiff_version);
    TIFFSwabLong(&tif->tif_header.tiff_diroff);
  }
  if (tif->tif_header.tiff_version == TIFF_BIGTIFF_VERSION) {
    TIFFErrorExt(clientdata, name, "This is a BigTIFF file.  This format not supported\nby this version of tagimage.");
    return false;
  }
  if (tif->tif_header.tiff_version != TIFF_VERSION) {
    TIFFErrorExt(clientdata, name, "Not a TIFF file, bad version number %d (0x%x)", tif->tif_header.tiff_version,
                 tif->tif_header.tiff_version);
    return false;
  }
  return true;
}

// After a good header: nothing more for a header-only handle, an empty directory to append, or the first
// directory read, from the mapped file where it maps.
bool open_existing(TIFF *tif, const char *mode) {
  // Marks the raw buffer as the handle's own, so TIFFCleanup and TIFFUnlinkDirectory free it.
  tif->tif_flags |= TIFF_MYBUFFER;
  tif->tif_rawcp = tif->tif_rawdata = nullptr;
  tif->tif_rawdatasize = 0;
  // A header-only handle maps nothing, so its later directory reads go through the read procedure.
  if (tif->tif_flags & TIFF_HEADERONLY) {
    tif->tif_flags &= ~TIFF_MAPPED;
    return true;
  }
  // Appending reads no existing directory; the offset of the first one stays in the header record.
  if (mode[0] == 'a') {
    TIFFDefaultDirectory(tif);
    return true;
  }
  tif->tif_nextdiroff = tif->tif_header.tiff_diroff;
  if (tif->tif_flags & TIFF_MAPPED) {
    void *base = nullptr;
    // A failed mapping is no error. Clearing the flag sends every later isMapped test to the read
    // procedure, and keeps TIFFCleanup from unmapping what was never mapped.
    if ((*tif->tif_mapproc)(tif->tif_clientdata, &base, &tif->tif_size)) tif->tif_base = static_cast<uint8_t *>(base);
    else tif->tif_flags &= ~TIFF_MAPPED;
  }
  if (!TIFFReadDirectory(tif)) return false;
  tif->tif_rawcc = -1;
  tif->tif_flags |= TIFF_BUFFERSETUP;
  return true;
}

}  // namespace

extern "C" {

// Only the first letter counts, plus a '+' directly after 'r': "r+" opens for update, while "rb+"
// is read-only. The result is a set of open() flags, or -1 after an error.
int _TIFFgetMode(const char *mode, const char *module) {
  switch (mode[0]) {
    case 'r': return mode[1] == '+' ? O_RDWR : O_RDONLY;
    case 'w': return O_RDWR | O_CREAT | O_TRUNC;
    case 'a': return O_RDWR | O_CREAT;
    default: TIFFErrorExt(nullptr, module, "\"%s\": Bad mode", mode); return -1;
  }
}

// Returns a handle the caller must close, or null after an error. On failure the client's close
// procedure is not called, so the client data still belongs to the caller.
TIFF *TIFFClientOpen(const char *name, const char *mode, thandle_t clientdata, TIFFReadProc readproc,
                     TIFFWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc, TIFFSizeProc sizeproc,
                     TIFFMapFileProc mapproc, TIFFUnmapFileProc unmapproc) {
  static const char module[] = "TIFFClientOpen";
  int m = _TIFFgetMode(mode, module);
  if (m == -1) return nullptr;
  size_t name_length = std::strlen(name);
  // The allocator takes a signed 32-bit size, so the sum of record, name and terminator is checked
  // before it is narrowed.
  if (name_length > INT32_MAX - sizeof(TIFF) - 1) {
    TIFFErrorExt(clientdata, module, "%s: Out of memory (TIFF structure)", name);
    return nullptr;
  }
  // One block holds the record with the name right behind it, so freeing the record frees the name
  // too.
  TIFF *tif = static_cast<TIFF *>(_TIFFmalloc(static_cast<int32_t>(sizeof(TIFF) + name_length + 1)));
  if (tif == nullptr) {
    TIFFErrorExt(clientdata, module, "%s: Out of memory (TIFF structure)", name);
    return nullptr;
  }
  // The clean-up relies on this: pointers not yet set are null, and the client info list is empty.
  std::memset(static_cast<void *>(tif), 0, sizeof(*tif));
  tif->tif_name = reinterpret_cast<char *>(tif + 1);
  std::memcpy(tif->tif_name, name, name_length + 1);
  // The creation flags are dropped so that the stored mode compares directly with O_RDONLY; the
  // local m keeps them for the choices below.
  tif->tif_mode = m & ~(O_CREAT | O_TRUNC);
  tif->tif_curdir = static_cast<uint16_t>(-1);
  tif->tif_curoff = 0;
  tif->tif_curstrip = static_cast<uint32_t>(-1);
  tif->tif_row = static_cast<uint32_t>(-1);
  tif->tif_clientdata = clientdata;
  if (readproc == nullptr || writeproc == nullptr || seekproc == nullptr || closeproc == nullptr ||
      sizeproc == nullptr) {
    TIFFErrorExt(clientdata, module, "One of the client procedures is NULL pointer.");
    // Freed directly and not through TIFFCleanup, which would call tif_cleanup while that pointer
    // is still null.
    _TIFFfree(tif);
    return nullptr;
  }
  tif->tif_readproc = readproc;
  tif->tif_writeproc = writeproc;
  tif->tif_seekproc = seekproc;
  tif->tif_closeproc = closeproc;
  tif->tif_sizeproc = sizeproc;
  tif->tif_mapproc = mapproc != nullptr ? mapproc : dummy_map;
  tif->tif_unmapproc = unmapproc != nullptr ? unmapproc : dummy_unmap;
  _TIFFSetDefaultCompressionState(tif);

  apply_mode_letters(tif, mode, m);

  uint8_t raw[8];
  bool opened;
  // Only 'w' carries O_TRUNC, so its header is written without trying to read one. For 'r' and 'a'
  // the read of eight bytes decides whether there is a header to check.
  if (m & O_TRUNC) {
    opened = write_fresh_header(tif);
  } else if (ReadOK(tif, raw, 8)) {
    std::memcpy(&tif->tif_header, raw, 8);
    opened = check_header(tif) && open_existing(tif, mode);
  } else if (tif->tif_mode != O_RDONLY) {
    opened = write_fresh_header(tif);  // an empty file opened for update
  } else {
    TIFFErrorExt(clientdata, name, "Cannot read TIFF header");
    opened = false;
  }
  if (opened) return tif;
  // Makes TIFFCleanup skip its flush, so a handle that failed to open writes nothing to the file.
  tif->tif_mode = O_RDONLY;
  TIFFCleanup(tif);
  return nullptr;
}

// Frees all the handle owns but does not close the client's file; TIFFClose does both. The flush
// comes first because it still needs the directory, the buffers and the codec state freed below.
// The handle is gone afterwards even when the flush fails.
void TIFFCleanup(TIFF *tif) {
  // A failed flush is reported, so a caller closing the file learns that tags or data were lost.
  if (tif->tif_mode != O_RDONLY && !TIFFFlush(tif))
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error flushing data and directory at close");
  (*tif->tif_cleanup)(tif);
  TIFFFreeDirectory(tif);
  _TIFFfree(tif->tif_dirlist);
  while (tif->tif_clientinfo != nullptr) {
    TIFFClientInfoLink *link = tif->tif_clientinfo;
    // The next link is taken before this one is freed. The link's data pointer is not freed here,
    // only its name and the link itself.
    tif->tif_clientinfo = link->next;
    _TIFFfree(link->name);
    _TIFFfree(link);
  }
  if (tif->tif_rawdata != nullptr && (tif->tif_flags & TIFF_MYBUFFER)) _TIFFfree(tif->tif_rawdata);
  if (isMapped(tif)) (*tif->tif_unmapproc)(tif->tif_clientdata, tif->tif_base, tif->tif_size);
  tagimage::free_field_info(tif);
  _TIFFfree(tif->tif_scratch);
  _TIFFfree(tif);
}

void TIFFClose(TIFF *tif) {
  // The procedure and its argument are copied out first, because TIFFCleanup frees the record they
  // are stored in.
  TIFFCloseProc closeproc = tif->tif_closeproc;
  thandle_t fd = tif->tif_clientdata;
  TIFFCleanup(tif);
  (*closeproc)(fd);
}

const char *TIFFFileName(TIFF *tif) { return tif->tif_name; }

// Stores the pointer without copying, so the new name must outlive its use by the handle. The
// first name returned lies inside the handle's own block: it must not be freed, and it ends with
// the handle.
const char *TIFFSetFileName(TIFF *tif, const char *name) {
  const char *old = tif->tif_name;
  tif->tif_name = const_cast<char *>(name);
  return old;
}

int TIFFFileno(TIFF *tif) { return tif->tif_fd; }

// Changes only the stored number. Reads, writes and seeks go through the client procedures, which
// are given tif_clientdata instead.
int TIFFSetFileno(TIFF *tif, int fd) {
  int old = tif->tif_fd;
  tif->tif_fd = fd;
  return old;
}

thandle_t TIFFClientdata(TIFF *tif) { return tif->tif_clientdata; }

// The new value goes to every later client procedure call, including the close procedure in
// TIFFClose; the old one is returned to the caller.
thandle_t TIFFSetClientdata(TIFF *tif, thandle_t newvalue) {
  thandle_t old = tif->tif_clientdata;
  tif->tif_clientdata = newvalue;
  return old;
}

int TIFFGetMode(TIFF *tif) { return tif->tif_mode; }

int TIFFSetMode(TIFF *tif, int mode) {
  int old = tif->tif_mode;
  tif->tif_mode = mode;
  // The bound is kept only for read-only directories, so one taken under the old mode must not
  // carry over.
  tagimage::forget_chunk_bound(tif);
  return old;
}

int TIFFIsTiled(TIFF *tif) { return isTiled(tif) ? 1 : 0; }
int TIFFIsByteSwapped(TIFF *tif) { return (tif->tif_flags & TIFF_SWAB) ? 1 : 0; }
int TIFFIsUpSampled(TIFF *tif) { return isUpSampled(tif) ? 1 : 0; }
int TIFFIsMSB2LSB(TIFF *tif) { return isFillOrder(tif, FILLORDER_MSB2LSB) ? 1 : 0; }
// Tells the byte order of the file, not of the host; TIFFIsByteSwapped tells whether the two
// differ.
int TIFFIsBigEndian(TIFF *tif) { return tif->tif_header.tiff_magic == TIFF_BIGENDIAN ? 1 : 0; }
// Reads 0xffffffff while no row is current, as after opening or after TIFFUnlinkDirectory;
// TIFFCurrentStrip starts the same way.
uint32_t TIFFCurrentRow(TIFF *tif) { return tif->tif_row; }
uint16_t TIFFCurrentDirectory(TIFF *tif) { return tif->tif_curdir; }
uint32_t TIFFCurrentStrip(TIFF *tif) { return tif->tif_curstrip; }
uint32_t TIFFCurrentTile(TIFF *tif) { return tif->tif_curtile; }
TIFFReadProc TIFFGetReadProc(TIFF *tif) { return tif->tif_readproc; }
TIFFWriteProc TIFFGetWriteProc(TIFF *tif) { return tif->tif_writeproc; }
TIFFSeekProc TIFFGetSeekProc(TIFF *tif) { return tif->tif_seekproc; }
TIFFCloseProc TIFFGetCloseProc(TIFF *tif) { return tif->tif_closeproc; }
TIFFSizeProc TIFFGetSizeProc(TIFF *tif) { return tif->tif_sizeproc; }
TIFFMapFileProc TIFFGetMapFileProc(TIFF *tif) { return tif->tif_mapproc; }
TIFFUnmapFileProc TIFFGetUnmapFileProc(TIFF *tif) { return tif->tif_unmapproc; }

}  // extern "C"
