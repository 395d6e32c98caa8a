// Walking the directory chain: stepping over a directory, counting directories, choosing one by index or by
// offset, and unlinking one.
#include <fcntl.h>

#include <cstring>

#include "handle.h"

namespace tagimage {

// Works in two ways with one result: a mapped file is read from memory under bounds checks,
// another through the client's seek and read procedures. On success *off changes from this
// directory's offset to the next one's in host byte order, with 0 at the end of the chain. On
// failure *off keeps its old value, and *link_position has no use.
bool advance_directory(TIFF *tif, uint32_t *off, uint32_t *link_position) {
  static const char module[] = "TIFFAdvanceDirectory";
  uint16_t dircount;
  uint32_t nextdir;
  if (isMapped(tif)) {
    uint32_t poff = *off;
    // Subtracting after the first test keeps the check from wrapping, which poff + 2 could do for
    // an offset near 2^32.
    if (poff > tif->tif_size || tif->tif_size - poff < 2) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Error fetching directory count", tif->tif_name);
      return false;
    }
    std::memcpy(&dircount, tif->tif_base + poff, 2);
    if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&dircount);
    // The link follows the two-byte count and the 12-byte entries: a directory at 8 with 10
    // entries has its link at 8 + 2 + 120 = 130. The sum is 64 bits wide because 65535 entries
    // after a high offset pass 2^32.
    uint64_t at = uint64_t{poff} + 2 + uint64_t{dircount} * 12;
    if (link_position != nullptr) *link_position = static_cast<uint32_t>(at);
    if (at + 4 > tif->tif_size) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Error fetching directory link", tif->tif_name);
      return false;
    }
    std::memcpy(&nextdir, tif->tif_base + at, 4);
  } else {
    if (!SeekOK(tif, *off) || !ReadOK(tif, &dircount, 2)) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Error fetching directory count", tif->tif_name);
      return false;
    }
    if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&dircount);
    uint64_t at = uint64_t{*off} + 2 + uint64_t{dircount} * 12;
    if (link_position != nullptr) *link_position = static_cast<uint32_t>(at);
    // The range test comes first, so the narrowed offset passed to the seek is the real one.
    if (at > UINT32_MAX - 4 || !SeekOK(tif, static_cast<uint32_t>(at)) || !ReadOK(tif, &nextdir, 4)) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Error fetching directory link", tif->tif_name);
      return false;
    }
  }
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&nextdir);
  *off = nextdir;
  return true;
}

}  // namespace tagimage

namespace {

// Sorted set of offsets seen by the count, so a chain that loops back ends at the first repeat.
struct OffsetSet {
  uint32_t *items = nullptr;
  uint32_t count = 0, capacity = 0;
  ~OffsetSet() { _TIFFfree(items); }
  // False when the offset was already there or memory ran out.
  bool insert(uint32_t off) {
    // Binary search that ends with lo at the place to insert. For 20 in {10, 30}, 30 sets hi to 1,
    // then 10 sets lo to 1, so 30 moves up and 20 goes to index 1.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (items[mid] == off) return false;
      if (items[mid] < off) lo = mid + 1;
      else hi = mid;
    }
    if (count == capacity) {
      uint32_t grown = capacity == 0 ? 64 : capacity * 2;
      // The result goes to a temporary first, so on failure items still holds the old block for
      // the destructor to free.
      void *p = _TIFFrealloc(items, static_cast<int32_t>(grown * sizeof(uint32_t)));
      if (p == nullptr) return false;
      items = static_cast<uint32_t *>(p);
      capacity = grown;
    }
    std::memmove(items + lo + 1, items + lo, (count - lo) * sizeof(uint32_t));
    items[lo] = off;
    count++;
    return true;
  }
};

}  // namespace

extern "C" {

uint32_t TIFFCurrentDirOffset(TIFF *tif) { return tif->tif_diroff; }

int TIFFLastDirectory(TIFF *tif) { return tif->tif_nextdiroff == 0; }

// A chain that loops back counts each directory once.
uint16_t TIFFNumberOfDirectories(TIFF *tif) {
  uint32_t nextdir = tif->tif_header.tiff_diroff;
  uint16_t n = 0;
  OffsetSet seen;
  // The offset is recorded before the step, so a link back to a counted directory stops the loop.
  // A directory counts only when its link could be read, and the limit keeps n from wrapping to 0.
  while (nextdir != 0 && n < UINT16_MAX && seen.insert(nextdir) && tagimage::advance_directory(tif, &nextdir, nullptr))
    n++;
  return n;
}

// The index counts from 0, and the walk starts at the header each time, whatever directory is
// current.
int TIFFSetDirectory(TIFF *tif, uint16_t dirn) {
  uint32_t nextdir = tif->tif_header.tiff_diroff;
  uint16_t n;
  for (n = dirn; n > 0 && nextdir != 0; n--)
    if (!tagimage::advance_directory(tif, &nextdir, nullptr)) return 0;
  tif->tif_nextdiroff = nextdir;
  // Leaves the index one short of the directory reached, the way TIFFClientOpen starts it at 65535
  // ahead of index 0. With dirn 5 and a chain of three, n stops at 2 and this gives 5 - 2 - 1 = 2.
  tif->tif_curdir = static_cast<uint16_t>(dirn - n - 1);
  tif->tif_dirnumber = 0;
  return TIFFReadDirectory(tif);
}

// Goes straight to an offset without walking the main chain, and leaves tif_curdir as it was.
int TIFFSetSubDirectory(TIFF *tif, uint32_t diroff) {
  tif->tif_nextdiroff = diroff;
  tif->tif_dirnumber = 0;
  return TIFFReadDirectory(tif);
}

// Here directories count from 1, unlike in TIFFSetDirectory. The entry's bytes stay in the file;
// only the link that led to it is overwritten with the link that followed it.
int TIFFUnlinkDirectory(TIFF *tif, uint16_t dirn) {
  static const char module[] = "TIFFUnlinkDirectory";
  if (tif->tif_mode == O_RDONLY) {
    TIFFErrorExt(tif->tif_clientdata, module, "Can not unlink directory in read-only file");
    return 0;
  }
  uint32_t nextdir = tif->tif_header.tiff_diroff;
  // Byte 4 is where the header keeps the first directory's offset, after the two-byte magic and
  // version. For dirn 1 the loop does not run, so the header's own link is the one rewritten.
  uint32_t off = 4;
  for (uint16_t n = dirn - 1; n > 0; n--) {
    if (nextdir == 0) {
      TIFFErrorExt(tif->tif_clientdata, module, "Directory %d does not exist", dirn);
      return 0;
    }
    if (!tagimage::advance_directory(tif, &nextdir, &off)) return 0;
  }
  if (nextdir == 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "Directory %d does not exist", dirn);
    return 0;
  }
  uint32_t dummy;
  if (!tagimage::advance_directory(tif, &nextdir, &dummy)) return 0;
  // advance_directory returned the link in host order, so it is swapped back to the file's order
  // before writing.
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&nextdir);
  if (!SeekOK(tif, off) || !WriteOK(tif, &nextdir, 4)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Error writing directory link");
    return 0;
  }
  // The header copy in memory must follow the file, since later walks start from it; it is kept in
  // host order, hence the second swap.
  if (off == 4) {
    if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&nextdir);
    tif->tif_header.tiff_diroff = nextdir;
  }
  (*tif->tif_cleanup)(tif);
  // A raw buffer the handle does not own is left alone, as its owner frees it.
  if ((tif->tif_flags & TIFF_MYBUFFER) && tif->tif_rawdata != nullptr) {
    _TIFFfree(tif->tif_rawdata);
    tif->tif_rawdata = nullptr;
    tif->tif_rawcc = 0;
    tif->tif_rawdatasize = 0;
  }
  tif->tif_flags &= ~(TIFF_BEENWRITING | TIFF_BUFFERSETUP | TIFF_POSTENCODE);
  TIFFFreeDirectory(tif);
  TIFFDefaultDirectory(tif);
  // The current directory may be the one just unlinked, so the handle keeps no position in the
  // file and holds a default directory until another is chosen.
  tif->tif_diroff = 0;
  tif->tif_nextdiroff = 0;
  tif->tif_curoff = 0;
  tif->tif_row = static_cast<uint32_t>(-1);
  tif->tif_curstrip = static_cast<uint32_t>(-1);
  return 1;
}

}  // extern "C"
