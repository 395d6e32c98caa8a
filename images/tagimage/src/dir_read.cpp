// Reading a directory into the handle: entries, type and count checks, value fetches of every data type,
// the repairs of common producers' faults, strip byte count estimates and the chopping of one huge strip.
#include <fcntl.h>

#include <cstdarg>
#include <cstring>

#include "handle.h"

namespace {

// An entry as read, with the four value bytes kept in file order for values held inline.
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t offset;
  // Holds the same four bytes as offset, but swab_entry leaves these alone. Inline values must be
  // swapped by their own width: a big-endian SHORT 3 is stored as 00 03 00 00, and swapping that
  // as one 32-bit word would move the value to the wrong half.
  uint8_t inline_bytes[4];
};

// Owns items and frees it on destruction. There is no copy handling, so pass it by pointer or
// reference; a copy would free the array twice.
struct Entries {
  Entry *items = nullptr;
  uint16_t count = 0;
  ~Entries() { _TIFFfree(items); }
};

// Owner of a block from the library heap.
struct Block {
  // Null until a fetch succeeds, which is why callers test p after fetch_block. It may point into
  // this same object (small), so a Block must not be copied or moved.
  void *p = nullptr;
  ~Block() {
    if (p != small) _TIFFfree(p);
  }
  // Values of a few bytes (most entries) need no allocation.
  alignas(8) uint8_t small[24];
};

// For messages. The look-up ignores the type, so a tag whose entry has an unexpected type is still
// named.
const char *tag_name(TIFF *tif, uint32_t tag) {
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  return fip != nullptr ? fip->field_name : "Unknown";
}

// Copies n bytes at file offset off, from the mapping or through seek and read. The bytes stay in
// file order, so swapping is left to the caller.
bool read_at(TIFF *tif, uint32_t off, void *buf, uint32_t n) {
  if (isMapped(tif)) {
    // Testing n first keeps tif_size - n from wrapping below zero. With a 100-byte file and n =
    // 12, offset 88 is the last one accepted.
    if (n > tif->tif_size || off > tif->tif_size - n) return false;
    std::memcpy(buf, tif->tif_base + off, n);
    return true;
  }
  // The length is passed as a signed 32-bit number, so n must not exceed INT32_MAX. fetch_block
  // enforces that, and a directory's entries take at most 65535 * 12 = 786420 bytes.
  return SeekOK(tif, off) && ReadOK(tif, buf, static_cast<int32_t>(n));
}

// Reads the entries of the directory at `diroff`; with `nextdiroff` also the link that follows them.
bool fetch_directory(TIFF *tif, uint32_t diroff, Entries *out, uint32_t *nextdiroff) {
  static const char module[] = "TIFFFetchDirectory";
  tif->tif_diroff = diroff;
  // Cleared before anything can fail, so an unreadable link is seen as 0, which TIFFReadDirectory
  // takes as the end of the chain.
  if (nextdiroff != nullptr) *nextdiroff = 0;
  uint16_t dircount;
  // read_at seeks again by itself; this extra seek lets a bad offset be reported apart from a
  // failed read.
  if (!isMapped(tif) && !SeekOK(tif, diroff)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Seek error accessing TIFF directory", tif->tif_name);
    return false;
  }
  if (!read_at(tif, diroff, &dircount, 2)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Can not read TIFF directory count", tif->tif_name);
    return false;
  }
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&dircount);
  Block raw;
  raw.p = _TIFFCheckMalloc(tif, dircount, 12, "to read TIFF directory");
  if (raw.p == nullptr) return false;
  // Kept in 64 bits because diroff comes from the file and may lie within two bytes of the 32-bit
  // limit, where a 32-bit sum would wrap to the file's start.
  uint64_t entries_at = uint64_t{diroff} + 2;
  if (entries_at > UINT32_MAX || !read_at(tif, static_cast<uint32_t>(entries_at), raw.p, uint32_t{dircount} * 12)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%.100s: Can not read TIFF directory", tif->tif_name);
    return false;
  }
  out->items = static_cast<Entry *>(_TIFFCheckMalloc(tif, dircount, sizeof(Entry), "to read TIFF directory"));
  if (out->items == nullptr) return false;
  out->count = dircount;
  // Each entry is 12 bytes: tag at 0, type at 2, count at 4, and value or offset at 8. They are
  // copied field by field, so neither the alignment of p nor the padding of Entry matters. The
  // fields are still in file order until swab_entry runs.
  const uint8_t *p = static_cast<const uint8_t *>(raw.p);
  for (uint16_t i = 0; i < dircount; i++, p += 12) {
    Entry &e = out->items[i];
    std::memcpy(&e.tag, p, 2);
    std::memcpy(&e.type, p + 2, 2);
    std::memcpy(&e.count, p + 4, 4);
    std::memcpy(&e.offset, p + 8, 4);
    std::memcpy(e.inline_bytes, p + 8, 4);
  }
  if (nextdiroff != nullptr) {
    // The link sits right after the last entry: with diroff 8 and 10 entries, at 10 + 120 = 130. A
    // link that can't be read is no error; the result stays 0 and the entries are still used.
    uint64_t link_at = entries_at + uint64_t{dircount} * 12;
    uint32_t link = 0;
    if (link_at <= UINT32_MAX - 4 && read_at(tif, static_cast<uint32_t>(link_at), &link, 4)) {
      if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&link);
      *nextdiroff = link;
    }
  }
  return true;
}

// Must run exactly once on each entry, before its tag, type or count is looked at; a second call
// would undo the first. read_samples_per_pixel does it for ordinary directories and
// TIFFReadCustomDirectory does it in its own loop.
void swab_entry(TIFF *tif, Entry *e) {
  if (!(tif->tif_flags & TIFF_SWAB)) return;
  TIFFSwabShort(&e->tag);
  TIFFSwabShort(&e->type);
  TIFFSwabLong(&e->count);
  TIFFSwabLong(&e->offset);
}

// The entry's count x width bytes, from the value field or the file, in host byte order; false after a report.
bool fetch_data(TIFF *tif, const Entry *e, void *buf, uint32_t bytes) {
  // Up to four bytes sit in the entry itself, so two SHORTs are inline while three are stored
  // elsewhere at e->offset. Callers pass bytes as count times width.
  if (bytes <= 4) {
    std::memcpy(buf, e->inline_bytes, bytes);
  } else {
    bool ok = true;
    // Without a mapping the range is checked here against the reported file size; with one,
    // read_at makes the same check against the mapped size.
    if (!isMapped(tif)) {
      uint32_t filesize = (*tif->tif_sizeproc)(tif->tif_clientdata);
      ok = bytes <= filesize && e->offset <= filesize - bytes;
    }
    if (!ok || !read_at(tif, e->offset, buf, bytes)) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error fetching data for field \"%s\"", tag_name(tif, e->tag));
      return false;
    }
  }
  // Swapping goes by element, so the type and count must already be in host order. Single-byte
  // types fall to the default and stay as they are.
  if (tif->tif_flags & TIFF_SWAB) {
    switch (e->type) {
      case TIFF_SHORT:
      case TIFF_SSHORT: TIFFSwabArrayOfShort(static_cast<uint16_t *>(buf), e->count); break;
      case TIFF_LONG:
      case TIFF_SLONG:
      case TIFF_FLOAT:
      case TIFF_IFD: TIFFSwabArrayOfLong(static_cast<uint32_t *>(buf), e->count); break;
      // A rational is two 32-bit words, so twice the count is swapped. The product can't overflow,
      // as fetch_block has limited count * 8 to INT32_MAX.
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL: TIFFSwabArrayOfLong(static_cast<uint32_t *>(buf), 2 * e->count); break;
      case TIFF_DOUBLE: TIFFSwabArrayOfDouble(static_cast<double *>(buf), e->count); break;
      default: break;
    }
  }
  return true;
}

// The entry's raw values in a new block; null after a report.
void *fetch_block(TIFF *tif, const Entry *e, const char *what, uint32_t *bytes_out, Block *into) {
  // Gives the block to `into`, which must be fresh, since an earlier p would be overwritten
  // without being freed. Its destructor releases the values, so the returned pointer must not
  // outlive it.
  int width = tagimage::type_width(e->type);
  uint64_t bytes = uint64_t{e->count} * static_cast<uint32_t>(width);
  // The product is taken in 64 bits: 0x20000000 DOUBLEs are 2^32 bytes, which would look like 0 in
  // 32 bits. Empty entries and types without a width are refused here too, so callers may read
  // value 0 of a successful block without checking the count.
  if (e->count == 0 || width == 0 || bytes > INT32_MAX) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error fetching data for field \"%s\"", tag_name(tif, e->tag));
    return nullptr;
  }
  // Out-of-line values must lie in the file before anything is allocated for them.
  if (bytes > 4) {
    uint32_t filesize = tagimage::file_size(tif);
    // Guards the allocation against a count that the file can't back. With a 1000-byte file and 16
    // bytes of values, offset 984 passes and 985 is refused.
    if (bytes > filesize || e->offset > filesize - bytes) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error fetching data for field \"%s\"", tag_name(tif, e->tag));
      return nullptr;
    }
  }
  // The comparison is strict because one more byte is needed for the zero added below: 23 bytes
  // fit in small, while 24 go to a heap block of 25.
  void *p = bytes < sizeof into->small ? into->small : _TIFFCheckMalloc(tif, 1, static_cast<size_t>(bytes) + 1, what);
  if (p == nullptr) return nullptr;
  if (!fetch_data(tif, e, p, static_cast<uint32_t>(bytes))) {
    // into->p isn't set yet, so the Block's destructor wouldn't free this memory.
    if (p != into->small) _TIFFfree(p);
    return nullptr;
  }
  into->p = p;
  // The zero past the data lets ASCII values that lack a terminator in the file be handed on as C
  // strings.
  static_cast<uint8_t *>(p)[bytes] = 0;
  *bytes_out = static_cast<uint32_t>(bytes);
  return p;
}

// Divides the pair as floats, signed or unsigned by the entry's type: 0xffffffff over 2 is about
// 2.1e9 as RATIONAL but -0.5 as SRATIONAL. On a zero denominator it reports, returns false and
// leaves *out untouched.
bool rational_value(TIFF *tif, const Entry *e, const uint32_t *pair, float *out) {
  if (pair[1] == 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s: Rational with zero denominator (num = %u)",
                 tag_name(tif, e->tag), pair[0]);
    return false;
  }
  if (e->type == TIFF_RATIONAL) *out = static_cast<float>(pair[0]) / static_cast<float>(pair[1]);
  else *out = static_cast<float>(static_cast<int32_t>(pair[0])) / static_cast<float>(static_cast<int32_t>(pair[1]));
  return true;
}

// Value i of a fetched block of integer type, as u32.
uint32_t int_at(const Entry *e, const void *p, uint32_t i) {
  // Signed types are sign-extended before the cast, so SBYTE -1 becomes 0xffffffff and a cast back
  // to int32_t gives -1 again. Callers that need 16 bits mask the result.
  switch (e->type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED:
    case TIFF_ASCII: return static_cast<const uint8_t *>(p)[i];
    case TIFF_SBYTE: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<const int8_t *>(p)[i]));
    case TIFF_SHORT: {
      uint16_t v;
      std::memcpy(&v, static_cast<const uint8_t *>(p) + 2 * i, 2);
      return v;
    }
    case TIFF_SSHORT: {
      int16_t v;
      std::memcpy(&v, static_cast<const uint8_t *>(p) + 2 * i, 2);
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    // Serves LONG, SLONG and IFD. It steps by four bytes, so for an 8-byte type such as RATIONAL
    // the index would pick single words, not values.
    default: {
      uint32_t v;
      std::memcpy(&v, static_cast<const uint8_t *>(p) + 4 * i, 4);
      return v;
    }
  }
}

// Value i of a fetched block of any numeric type, as double; false for types without a numeric value.
bool double_at(TIFF *tif, const Entry *e, const void *p, uint32_t i, double *out) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  switch (e->type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_SHORT:
    case TIFF_SSHORT:
    case TIFF_LONG:
      *out = static_cast<double>(int_at(e, p, i));
      // The first conversion treated the sign-extended value as unsigned, giving 4294967295 for
      // -1. Signed types are therefore converted again through int32_t.
      if (e->type == TIFF_SBYTE || e->type == TIFF_SSHORT)
        *out = static_cast<double>(static_cast<int32_t>(int_at(e, p, i)));
      return true;
    case TIFF_SLONG: *out = static_cast<double>(static_cast<int32_t>(int_at(e, p, i))); return true;
    // Rationals pass through float, so they carry float precision even though the result is a
    // double. A zero denominator makes the call fail.
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: {
      uint32_t pair[2];
      std::memcpy(pair, b + 8 * i, 8);
      float f;
      if (!rational_value(tif, e, pair, &f)) return false;
      *out = f;
      return true;
    }
    case TIFF_FLOAT: {
      float f;
      std::memcpy(&f, b + 4 * i, 4);
      *out = f;
      return true;
    }
    case TIFF_DOUBLE: std::memcpy(out, b + 8 * i, 8); return true;
    default:
      // ASCII, UNDEFINED and IFD entries end up here, although int_at can read them.
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "cannot read TIFF_ANY type %d for field \"%s\"", e->type,
                   tag_name(tif, e->tag));
      return false;
  }
}

// Too few values give false, but too many give true after a warning, so the caller must do the
// trimming. When 3 are expected, a count of 2 is refused and a count of 4 is accepted with the
// fourth left unused.
bool check_count(TIFF *tif, const Entry *e, uint32_t expected) {
  if (e->count < expected) {
    TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                   "incorrect count for field \"%s\" (%u, expecting %u); tag ignored", tag_name(tif, e->tag), e->count,
                   expected);
    return false;
  }
  if (e->count > expected) {
    TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                   "incorrect count for field \"%s\" (%u, expecting %u); tag trimmed", tag_name(tif, e->tag), e->count,
                   expected);
  }
  return true;
}

// Sets a value that several samples share: all of the first min(count, samples) must agree.
bool fetch_per_sample(TIFF *tif, const Entry *e, bool floating, double *value) {
  // Needs the final sample count, which is why read_samples_per_pixel runs before the other
  // passes.
  uint16_t spp = tif->tif_dir.td_samplesperpixel;
  if (!check_count(tif, e, spp)) return false;
  uint32_t bytes;
  Block data;
  fetch_block(tif, e, "to fetch per-sample values", &bytes, &data);
  if (data.p == nullptr) return false;
  // check_count has already refused a count below spp, so this comes to spp; extra values beyond
  // it are not compared.
  uint32_t n = e->count < spp ? e->count : spp;
  double first = 0;
  for (uint32_t i = 0; i < n; i++) {
    double v;
    if (floating) {
      if (!double_at(tif, e, data.p, i, &v)) return false;
    } else {
      v = static_cast<double>(int_at(e, data.p, i));
    }
    // Exact comparison is fine because all values went through the same conversion. For three
    // samples 8, 8, 8 gives 8, while 8, 8, 4 is an error.
    if (i == 0) first = v;
    else if (v != first) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Cannot handle different per-sample values for field \"%s\"",
                   tag_name(tif, e->tag));
      return false;
    }
  }
  *value = first;
  return true;
}

// Builds an array of exactly nstrips values, whatever the entry's count. The result of check_count
// is not used: with 4 strips and 3 values the last stays 0, and a fifth value is dropped. An empty
// entry still fails, in fetch_block.
bool fetch_strip_array(TIFF *tif, const Entry *e, uint32_t nstrips, uint32_t **out) {
  check_count(tif, e, nstrips);
  uint32_t *array = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, nstrips, 4, "for strip array"));
  if (array == nullptr) return false;
  std::memset(array, 0, size_t{nstrips} * 4);
  // int_at would read other types without complaint, so those that can't hold offsets or byte
  // counts are turned away first.
  if (e->type != TIFF_SHORT && e->type != TIFF_LONG && e->type != TIFF_IFD) {
    _TIFFfree(array);
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error fetching data for field \"%s\"", tag_name(tif, e->tag));
    return false;
  }
  uint32_t bytes;
  Block data;
  fetch_block(tif, e, "for strip array", &bytes, &data);
  if (data.p == nullptr) {
    _TIFFfree(array);
    return false;
  }
  uint32_t n = e->count < nstrips ? e->count : nstrips;
  for (uint32_t i = 0; i < n; i++) array[i] = int_at(e, data.p, i);
  // The old array is released only once the new one is complete. A failure thus leaves *out as it
  // was, and a second entry for the same array, such as TileOffsets after StripOffsets, replaces
  // the first without a leak.
  _TIFFfree(*out);
  *out = array;
  return true;
}

// The set call of the generic fetch under the row chosen by the type check (so its element size is the data's).
int set_with_row(TIFF *tif, const TIFFFieldInfo *fip, ...) {
  // The arguments travel untyped, so callers must pass what the tag's setter reads: int, uint32_t,
  // double or a pointer. A wrong width here can't be caught by the compiler.
  va_list ap;
  va_start(ap, fip);
  // The call below names only the tag, which may have several rows. The chosen row is handed over
  // through tif_foundfield, so it has to be set right before the call.
  tif->tif_foundfield = fip;
  int status = TIFFVSetField(tif, fip->field_tag, ap);
  va_end(ap);
  return status;
}

// Fetches an entry and sets its field in the form the row asks for. One value goes by value, or as
// a count of 1 and a pointer when the row passes counts; several go as a pointer to an array.
// Pointers lead to locals or Blocks that end with this function, so they are good only for the
// duration of the set call.
bool fetch_normal_tag(TIFF *tif, const Entry *e, const TIFFFieldInfo *fip) {
  uint32_t bytes;
  if (e->count <= 1) {
    // Only a count of 0 can fail here; it gets the count warning instead of a fetch error.
    if (!check_count(tif, e, 1)) return false;
    Block data;
    fetch_block(tif, e, "to fetch tag value", &bytes, &data);
    if (data.p == nullptr) return false;
    switch (e->type) {
      case TIFF_BYTE:
      case TIFF_SBYTE:
      case TIFF_SHORT:
      case TIFF_SSHORT:
      case TIFF_LONG:
      case TIFF_SLONG:
      case TIFF_IFD: {
        uint32_t v = int_at(e, data.p, 0);
        // The value keeps 32 bits if either the row or the file's entry is that wide. Otherwise it
        // is cut to 16 bits and passed as int, so an SSHORT of -1 arrives as 65535.
        bool wide = fip->field_type == TIFF_LONG || fip->field_type == TIFF_SLONG || e->type == TIFF_LONG ||
                    e->type == TIFF_SLONG || e->type == TIFF_IFD;
        if (fip->field_passcount) {
          // The pointer's element is as wide as the row's memory size.
          uint8_t b8 = static_cast<uint8_t>(v);
          uint16_t b16 = static_cast<uint16_t>(v);
          // Separate narrow copies are used because a pointer to v would show its low bytes first
          // only on little-endian hosts.
          int size = _TIFFDataSize(fip->field_type);
          // Extra sample kinds are 16 bits in memory even when the row's type is BYTE. The array
          // path below widens them for the same reason.
          if (fip->field_tag == TIFFTAG_EXTRASAMPLES) size = 2;
          void *vp = size == 1 ? static_cast<void *>(&b8) : size == 2 ? static_cast<void *>(&b16) : &v;
          return set_with_row(tif, fip, 1, vp);
        }
        return wide ? set_with_row(tif, fip, v) : set_with_row(tif, fip, static_cast<int>(static_cast<uint16_t>(v)));
      }
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL:
      case TIFF_FLOAT:
      case TIFF_DOUBLE: {
        double d;
        // A single rational with a zero denominator is reported and then set as 1.0, so the field
        // still gets a value. In an array the same fault drops the whole tag.
        if (!double_at(tif, e, data.p, 0, &d)) d = 1.0;
        if (fip->field_passcount) {
          float f = static_cast<float>(d);
          // The pointer must match the stored element: DOUBLE stays a double, while rationals and
          // FLOAT are floats in memory.
          void *vp = e->type == TIFF_DOUBLE ? static_cast<void *>(&d) : &f;
          return set_with_row(tif, fip, 1, vp);
        }
        return set_with_row(tif, fip, d);
      }
      case TIFF_ASCII:
      case TIFF_UNDEFINED: {
        // One character is made into a string of its own, so a setter that looks for a terminator
        // finds one.
        char c[2] = {static_cast<char *>(data.p)[0], 0};
        if (fip->field_passcount) return set_with_row(tif, fip, 1, c);
        return set_with_row(tif, fip, c);
      }
      default: return false;
    }
  }
  Block data;
  fetch_block(tif, e, "to fetch tag value", &bytes, &data);
  if (data.p == nullptr) return false;
  // Values in their memory form: rationals as floats, BYTE extra sample kinds widened to 16 bits.
  void *values = data.p;
  Block converted;
  if (e->type == TIFF_RATIONAL || e->type == TIFF_SRATIONAL) {
    converted.p = _TIFFCheckMalloc(tif, e->count, 4, "to fetch tag value");
    if (converted.p == nullptr) return false;
    float *f = static_cast<float *>(converted.p);
    for (uint32_t i = 0; i < e->count; i++) {
      uint32_t pair[2];
      std::memcpy(pair, static_cast<uint8_t *>(data.p) + 8 * i, 8);
      // One bad pair abandons the tag. Both Blocks release their memory on this return.
      if (!rational_value(tif, e, pair, &f[i])) return false;
    }
    values = converted.p;
  } else if (fip->field_tag == TIFFTAG_EXTRASAMPLES && (e->type == TIFF_BYTE || e->type == TIFF_SBYTE)) {
    converted.p = _TIFFCheckMalloc(tif, e->count, 2, "to fetch tag value");
    if (converted.p == nullptr) return false;
    for (uint32_t i = 0; i < e->count; i++) static_cast<uint16_t *>(converted.p)[i] = static_cast<uint8_t *>(data.p)[i];
    values = converted.p;
  } else if (!tagimage::known_type(e->type)) {
    return false;
  }
  if (fip->field_passcount) {
    uint32_t count = e->count;
    // Text travels with its terminating zero.
    if (e->type == TIFF_ASCII && fip->field_tag == TIFFTAG_INKNAMES) count = e->count;
    // The count's width depends on the row: TIFF_VARIABLE2 rows take it as uint32_t and the others
    // as int. It has to match what the setter takes from the argument list.
    return fip->field_writecount == TIFF_VARIABLE2 ? set_with_row(tif, fip, count, values)
                                                   : set_with_row(tif, fip, static_cast<int>(count), values);
  }
  // No count goes along here, so the length must be known otherwise: by the row's fixed count,
  // checked in accept_entry, or by the zero that fetch_block puts after text.
  return set_with_row(tif, fip, values);
}

// Sets a tag whose setter takes two separate 16-bit values instead of an array. Unlike
// check_count, it drops a tag with too many values rather than trimming it.
bool fetch_pair(TIFF *tif, const Entry *e, const TIFFFieldInfo *fip) {
  if (e->count > 2) {
    TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "unexpected count for field \"%s\", %u, expected 2; ignored",
                   fip->field_name, e->count);
    return false;
  }
  if (e->type != TIFF_BYTE && e->type != TIFF_SBYTE && e->type != TIFF_SHORT && e->type != TIFF_SSHORT) return false;
  uint32_t bytes;
  Block data;
  fetch_block(tif, e, "to fetch tag value", &bytes, &data);
  if (data.p == nullptr) return false;
  // A pair with one value repeats it as the second.
  uint32_t a = int_at(e, data.p, 0);
  // With a single value 2, YCbCrSubsampling becomes 2, 2. The second value must not be read in
  // that case, as the block holds just one.
  uint32_t b = e->count > 1 ? int_at(e, data.p, 1) : a;
  tif->tif_foundfield = fip;
  return TIFFSetField(tif, e->tag, static_cast<int>(a & 0xffff), static_cast<int>(b & 0xffff));
}

// Sets three tables of 2^BitsPerSample SHORTs each. At 8 bits that is 256 entries per table and
// 768 in all. The size comes from td_bitspersample as it stands when the entry is reached, so
// BitsPerSample has to be set by then.
bool fetch_curves(TIFF *tif, const Entry *e, const TIFFFieldInfo *fip) {
  // Shifting by 64 or more is undefined, so depths of 32 and up become a huge number that the next
  // line refuses. That limit also keeps 3 * nv within 32 bits.
  uint64_t n = tif->tif_dir.td_bitspersample >= 32 ? UINT64_MAX : uint64_t{1} << tif->tif_dir.td_bitspersample;
  if (n > UINT32_MAX / 3) return false;
  uint32_t nv = static_cast<uint32_t>(n);
  // TransferFunction may hold one curve for all samples; c1 and c2 then point at the same table as
  // cp. A ColorMap always needs its three parts.
  bool single = e->tag == TIFFTAG_TRANSFERFUNCTION && e->count == nv;
  if (!single && !check_count(tif, e, 3 * nv)) return false;
  if (e->type != TIFF_SHORT) return false;
  uint32_t bytes;
  Block data;
  fetch_block(tif, e, "to read \"TransferFunction\" tag", &bytes, &data);
  if (data.p == nullptr) return false;
  uint16_t *cp = static_cast<uint16_t *>(data.p);
  uint16_t *c1 = single ? cp : cp + nv, *c2 = single ? cp : cp + 2 * nv;
  tif->tif_foundfield = fip;
  return TIFFSetField(tif, e->tag, cp, c1, c2);
}

// Rationals take the ordinary route. Some files store whole numbers instead, which are turned into
// floats here and set under the RATIONAL row, so that the setter sees the same element type either
// way.
bool fetch_ref_black_white(TIFF *tif, const Entry *e, const TIFFFieldInfo *fip) {
  if (e->type == TIFF_RATIONAL) return fetch_normal_tag(tif, e, fip);
  if (e->type != TIFF_LONG && e->type != TIFF_SHORT) return false;
  uint32_t bytes;
  Block data;
  fetch_block(tif, e, "for \"ReferenceBlackWhite\" array", &bytes, &data);
  if (data.p == nullptr) return false;
  float values[6];
  // Six values are passed whatever the count; missing ones become 0 rather than being read past
  // the block's end.
  for (uint32_t i = 0; i < 6; i++) values[i] = static_cast<float>(i < e->count ? int_at(e, data.p, i) : 0);
  const TIFFFieldInfo *row = TIFFFindFieldInfo(tif, TIFFTAG_REFERENCEBLACKWHITE, TIFF_RATIONAL);
  if (row == nullptr) return false;
  return set_with_row(tif, row, values);
}

// Returns false so that callers can report and fail in one return statement.
bool missing_required(TIFF *tif, const char *tagname) {
  TIFFErrorExt(tif->tif_clientdata, "MissingRequired", "%s: TIFF directory is missing required \"%s\" field",
               tif->tif_name, tagname);
  return false;
}

// Estimates the byte counts of a directory without (usable) ones; computed in 64 bits, refused past the file.
bool estimate_strip_byte_counts(TIFF *tif, const Entries &entries) {
  static const char module[] = "EstimateStripByteCounts";
  TIFFDirectory *td = &tif->tif_dir;
  // Allocated before the old array is freed, so running out of memory leaves the directory's
  // counts as they were. Once stored, the new array belongs to the directory, and the failures
  // below need not free it.
  uint32_t *counts = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, td->td_nstrips, 4, "for \"StripByteCounts\" array"));
  if (counts == nullptr) return false;
  _TIFFfree(td->td_stripbytecount);
  td->td_stripbytecount = counts;
  uint64_t filesize = tagimage::file_size(tif);
  if (td->td_compression != COMPRESSION_NONE) {
    // Sums what the directory takes from the file, leaving the rest for image data. With 10
    // entries this starts at 134; two RATIONALs stored out of line add 16, giving 150. Entries
    // whose tag was set to 0 count as well, since their values still occupy the file.
    uint64_t space = 14 + 12 * uint64_t{entries.count};
    for (uint16_t i = 0; i < entries.count; i++) {
      const Entry &e = entries.items[i];
      int width = tagimage::type_width(e.type);
      if (width == 0) {
        TIFFErrorExt(tif->tif_clientdata, module, "%s: Cannot determine size of unknown tag type %d", tif->tif_name,
                     e.type);
        return false;
      }
      uint64_t bytes = uint64_t{e.count} * static_cast<uint32_t>(width);
      if (bytes > 4) space += bytes;
    }
    // Checked before the subtraction below, which would otherwise wrap to a huge size.
    if (space > filesize) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Cannot estimate strip byte counts beyond the file size",
                   tif->tif_name);
      return false;
    }
    // An upper bound, not an exact size: a 1150-byte file with 150 bytes of directory gives 1000
    // for each strip. With separate planes it is shared among the samples.
    uint64_t each = filesize - space;
    if (td->td_planarconfig == PLANARCONFIG_SEPARATE) each /= td->td_samplesperpixel;
    for (uint32_t s = 0; s < td->td_nstrips; s++) counts[s] = static_cast<uint32_t>(each);
    uint32_t last = td->td_nstrips - 1;
    // The last strip is cut at the end of the file: at offset 900 in that 1150-byte file, 1000
    // becomes 250. An offset past the end has to be refused first, or the difference would wrap.
    if (td->td_stripoffset[last] > filesize) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Strip %u starts beyond the file size", tif->tif_name, last);
      return false;
    }
    if (td->td_stripoffset[last] + each > filesize)
      counts[last] = static_cast<uint32_t>(filesize - td->td_stripoffset[last]);
  } else if (isTiled(tif)) {
    int32_t tilesize = TIFFTileSize(tif);
    for (uint32_t s = 0; s < td->td_nstrips; s++) counts[s] = static_cast<uint32_t>(tilesize);
  } else {
    // Uncompressed strips have a computable size: 100 rows of 300 bytes in one strip make 30000.
    // The check against the file size also ensures that the result fits the 32-bit array.
    uint64_t rows = td->td_imagelength / (td->td_stripsperimage == 0 ? 1 : td->td_stripsperimage);
    uint64_t each = uint64_t{static_cast<uint32_t>(TIFFScanlineSize(tif))} * rows;
    if (each > filesize) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Estimated strip byte count %llu is beyond the file size",
                   tif->tif_name, static_cast<unsigned long long>(each));
      return false;
    }
    for (uint32_t s = 0; s < td->td_nstrips; s++) counts[s] = static_cast<uint32_t>(each);
  }
  // Marks the counts as present, now that the array is filled.
  TIFFSetFieldBit(tif, FIELD_STRIPBYTECOUNTS);
  if (!TIFFFieldSet(tif, FIELD_ROWSPERSTRIP)) td->td_rowsperstrip = td->td_imagelength;
  return true;
}

// Cuts one huge uncompressed strip into strips of about 8 KiB, so readers need no whole-image buffer.
void chop_up_single_strip(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t bytecount = td->td_stripbytecount[0];
  uint32_t offset = td->td_stripoffset[0];
  // The size of one row decides the cut. A row over 8192 bytes gets a strip of its own; otherwise
  // as many whole rows as fit are taken, so 3000-byte rows give 2 rows and 6000 bytes per strip.
  int32_t rowbytes = TIFFVTileSize(tif, 1);
  uint32_t stripbytes, rowsperstrip;
  if (rowbytes > 8192) {
    stripbytes = static_cast<uint32_t>(rowbytes);
    rowsperstrip = 1;
  } else if (rowbytes > 0) {
    rowsperstrip = 8192 / static_cast<uint32_t>(rowbytes);
    stripbytes = static_cast<uint32_t>(rowbytes) * rowsperstrip;
  } else {
    return;
  }
  // Nothing is gained if the new strips would hold as many rows as the present one.
  if (rowsperstrip >= td->td_rowsperstrip) return;
  // Rounded up, so that a remainder gets its own strip: 30000 bytes in strips of 6000 make 5, and
  // 30001 make 6. The sum is 64-bit because bytecount may be near the 32-bit limit.
  uint32_t nstrips = static_cast<uint32_t>((uint64_t{bytecount} + stripbytes - 1) / stripbytes);
  if (nstrips == 0) return;
  uint32_t *newcounts = static_cast<uint32_t *>(
      _TIFFCheckMalloc(tif, nstrips, 4, "for chopped \"StripByteCounts\" array"));
  uint32_t *newoffsets = static_cast<uint32_t *>(
      _TIFFCheckMalloc(tif, nstrips, 4, "for chopped \"StripOffsets\" array"));
  // Chopping is optional: without memory the single strip stays in place, still valid, and the
  // directory is read as usual.
  if (newcounts == nullptr || newoffsets == nullptr) {
    _TIFFfree(newcounts);
    _TIFFfree(newoffsets);
    return;
  }
  for (uint32_t s = 0; s < nstrips; s++) {
    // The last strip takes what is left, so the new counts add up to the old one: 30001 bytes give
    // five strips of 6000 and one of 1.
    if (stripbytes > bytecount) stripbytes = bytecount;
    newcounts[s] = stripbytes;
    newoffsets[s] = offset;
    offset += stripbytes;
    bytecount -= stripbytes;
  }
  td->td_nstrips = td->td_stripsperimage = nstrips;
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsperstrip);
  _TIFFfree(td->td_stripbytecount);
  _TIFFfree(td->td_stripoffset);
  td->td_stripbytecount = newcounts;
  td->td_stripoffset = newoffsets;
  // The new offsets only grow, and finish_directory sets this flag itself only when there was more
  // than one strip before chopping.
  td->td_stripbytecountsorted = 1;
}

// Puts the offset on the list of directories read, or returns false if it is there already. This
// is what ends a chain whose link points back to an earlier directory.
bool remember_directory(TIFF *tif, uint32_t diroff) {
  for (uint16_t n = 0; n < tif->tif_dirnumber; n++)
    if (tif->tif_dirlist[n] == diroff) return false;
  // The loop above counts in 16 bits, so the list must stop at 65535 entries.
  if (tif->tif_dirnumber == UINT16_MAX) return false;
  if (tif->tif_dirnumber >= tif->tif_dirlistsize) {
    int grown = tif->tif_dirlistsize == 0 ? 16 : 2 * tif->tif_dirlistsize;
    uint32_t *list = static_cast<uint32_t *>(
        _TIFFCheckRealloc(tif, tif->tif_dirlist, static_cast<size_t>(grown), 4, "for IFD list"));
    // The old list and its size are kept on failure, so the handle stays consistent.
    if (list == nullptr) return false;
    tif->tif_dirlist = list;
    tif->tif_dirlistsize = grown;
  }
  tif->tif_dirlist[tif->tif_dirnumber++] = diroff;
  return true;
}

// Pass-1 look-up: advances the cursor to the entry's tag and applies the type and count checks; null to ignore.
const TIFFFieldInfo *accept_entry(TIFF *tif, Entry *e, size_t *cursor, bool *warned_unsorted, bool restart,
                                  const char *module) {
  // The cursor walks the table, which is in ascending tag order, alongside the entries, so a
  // sorted directory needs one walk. A smaller tag means a step back. With restart the walk begins
  // again after one warning per directory; without it the entry falls into the unknown-tag branch,
  // which searches from the start itself.
  if (*cursor < tif->tif_nfields && e->tag < tif->tif_fieldinfo[*cursor]->field_tag) {
    if (restart) {
      if (!*warned_unsorted) {
        TIFFWarningExt(tif->tif_clientdata, module,
                       "%s: invalid TIFF directory; tags are not sorted in ascending order", tif->tif_name);
        *warned_unsorted = true;
      }
      *cursor = 0;
    }
  }
  while (*cursor < tif->tif_nfields && tif->tif_fieldinfo[*cursor]->field_tag < e->tag) (*cursor)++;
  if (*cursor >= tif->tif_nfields || tif->tif_fieldinfo[*cursor]->field_tag != e->tag) {
    TIFFWarningExt(tif->tif_clientdata, module, "%s: unknown field with tag %d (0x%x) encountered", tif->tif_name,
                   e->tag, e->tag);
    // A type TIFF does not define is no TIFFDataType: such an entry is passed over, not described.
    if (!tagimage::known_type(e->type)) return nullptr;
    // A tag without a row gets one made from the entry's type, so its value can still be kept.
    // This can change the table, so the cursor is no longer valid and the search starts again at
    // 0.
    if (_TIFFFindOrRegisterFieldInfo(tif, e->tag, static_cast<TIFFDataType>(e->type)) == nullptr) {
      TIFFWarningExt(tif->tif_clientdata, module, "Registering anonymous field with tag %d (0x%x) failed", e->tag,
                     e->tag);
      return nullptr;
    }
    *cursor = 0;
    while (*cursor < tif->tif_nfields && tif->tif_fieldinfo[*cursor]->field_tag < e->tag) (*cursor)++;
    if (*cursor >= tif->tif_nfields) return nullptr;
  }
  size_t first = *cursor;
  const TIFFFieldInfo *fip = tif->tif_fieldinfo[first];
  if (fip->field_bit == FIELD_IGNORE) return nullptr;
  const TIFFFieldInfo *accepted = nullptr;
  // A tag can have several rows that differ by type. The first that matches the entry's type, or
  // takes any type, is used, and its element size then governs the set call.
  for (size_t i = first; i < tif->tif_nfields && tif->tif_fieldinfo[i]->field_tag == e->tag; i++) {
    const TIFFFieldInfo *row = tif->tif_fieldinfo[i];
    if (row->field_type == TIFF_ANY || row->field_type == e->type) {
      accepted = row;
      break;
    }
  }
  if (accepted == nullptr) {
    TIFFWarningExt(tif->tif_clientdata, module, "%s: wrong data type %d for \"%s\"; tag ignored", tif->tif_name,
                   e->type, fip->field_name);
    return nullptr;
  }
  // Rows with a fixed count are checked here. TIFF_SPP stands for one value per sample, so
  // SamplesPerPixel must be known before this runs. Surplus values pass, as check_count returns
  // true for them.
  if (accepted->field_readcount != TIFF_VARIABLE && accepted->field_readcount != TIFF_VARIABLE2) {
    uint32_t expected = accepted->field_readcount == TIFF_SPP ? tif->tif_dir.td_samplesperpixel
                                                              : static_cast<uint32_t>(accepted->field_readcount);
    if (!check_count(tif, e, expected)) return nullptr;
  }
  return accepted;
}

// Where the directory reader's messages come from.
constexpr char read_module[] = "TIFFReadDirectory";

// SamplesPerPixel first, since the counts of other tags depend on it; entries are put in host byte order.
bool read_samples_per_pixel(TIFF *tif, Entries *entries) {
  // The loop runs over all entries even after the tag is found, because it is also the one place
  // where the ordinary reader swaps them.
  for (uint16_t i = 0; i < entries->count; i++) {
    Entry *e = &entries->items[i];
    swab_entry(tif, e);
    if (e->tag == TIFFTAG_SAMPLESPERPIXEL) {
      const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, TIFFTAG_SAMPLESPERPIXEL, TIFF_ANY);
      if (fip == nullptr || !fetch_normal_tag(tif, e, fip)) return false;
      // Tag 0 marks an entry as dealt with; both later passes skip it.
      e->tag = 0;
    }
  }
  return true;
}

// What the layout pass saw of the strip or tile offsets and byte counts.
struct StripSighting {
  // Filled in by read_layout_tags. If there is more than one entry for an array, the last one seen
  // sets the count.
  bool offsets = false, counts = false;
  uint32_t offsets_count = 0, counts_count = 0;
};

// The first pass: the tags the image's layout and codec come from, and a note of the strip arrays.
bool read_layout_tags(TIFF *tif, Entries *entries, StripSighting *seen) {
  size_t cursor = 0;
  bool warned_unsorted = false;
  for (uint16_t i = 0; i < entries->count; i++) {
    Entry *e = &entries->items[i];
    if (e->tag == 0) continue;
    // After the highest tag the cursor is past the table's end, where accept_entry can't detect a
    // step back. Starting at 0 lets the next entry be found.
    if (cursor >= tif->tif_nfields) cursor = 0;
    const TIFFFieldInfo *fip = accept_entry(tif, e, &cursor, &warned_unsorted, true, read_module);
    if (fip == nullptr) {
      // A refused entry is marked as well, so read_other_tags doesn't set a value that failed the
      // type or count check.
      e->tag = 0;
      continue;
    }
    switch (e->tag) {
      case TIFFTAG_IMAGEWIDTH:
      case TIFFTAG_IMAGELENGTH:
      case TIFFTAG_IMAGEDEPTH:
      case TIFFTAG_TILELENGTH:
      case TIFFTAG_TILEWIDTH:
      case TIFFTAG_TILEDEPTH:
      case TIFFTAG_PLANARCONFIG:
      case TIFFTAG_ROWSPERSTRIP:
      case TIFFTAG_EXTRASAMPLES:
        // These fields determine the number of strips or tiles, so they must be set before
        // count_strips, and a failure ends the read.
        if (!fetch_normal_tag(tif, e, fip)) return false;
        e->tag = 0;
        break;
      case TIFFTAG_COMPRESSION: {
        double v;
        // Some files give the compression once and others once per sample; in the second form all
        // values must agree.
        if (e->count == 1) {
          uint32_t bytes;
          Block data;
          fetch_block(tif, e, "to fetch tag value", &bytes, &data);
          if (data.p == nullptr || !TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<int>(int_at(e, data.p, 0))))
            return false;
        } else {
          if (!fetch_per_sample(tif, e, false, &v) || !TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<int>(v)))
            return false;
          e->tag = 0;
        }
        // The codec's rows are merged into the table now; later entries look it up afresh.
        cursor = 0;
        break;
      }
      case TIFFTAG_STRIPOFFSETS:
      case TIFFTAG_TILEOFFSETS:
        // The arrays can't be fetched yet, as their length is unknown until count_strips. The bit
        // is set now because count_strips tests it, and the entry keeps its tag for the second
        // pass.
        TIFFSetFieldBit(tif, FIELD_STRIPOFFSETS);
        seen->offsets = true;
        seen->offsets_count = e->count;
        break;
      case TIFFTAG_STRIPBYTECOUNTS:
      case TIFFTAG_TILEBYTECOUNTS:
        TIFFSetFieldBit(tif, FIELD_STRIPBYTECOUNTS);
        seen->counts = true;
        seen->counts_count = e->count;
        break;
      default: break;
    }
  }
  return true;
}

// Old-style JPEG with one strip of offsets and counts is contiguous, whatever its planar configuration says.
void fix_ojpeg_planar_config(TIFF *tif, const StripSighting &seen) {
  TIFFDirectory *td = &tif->tif_dir;
  // Has to run before count_strips, which divides the strip count by the sample count for separate
  // planes.
  if (td->td_compression == COMPRESSION_OJPEG && td->td_planarconfig == PLANARCONFIG_SEPARATE && seen.offsets &&
      seen.counts && seen.offsets_count == 1 && seen.counts_count == 1) {
    td->td_planarconfig = PLANARCONFIG_CONTIG;
    TIFFWarningExt(tif->tif_clientdata, read_module,
                   "Planarconfig tag value assumed incorrect, assuming data is contig instead of chunky");
  }
}

// The strip or tile count from the layout, checked against the file's size; the offsets must be there.
bool count_strips(TIFF *tif, uint32_t *filesize) {
  TIFFDirectory *td = &tif->tif_dir;
  if (!TIFFFieldSet(tif, FIELD_IMAGEDIMENSIONS)) return missing_required(tif, "ImageLength");
  // Untiled images also get tile dimensions, with each strip treated as a tile of the full image
  // width, so code that works in tiles can serve both.
  if (!TIFFFieldSet(tif, FIELD_TILEDIMENSIONS)) {
    td->td_nstrips = TIFFNumberOfStrips(tif);
    tif->tif_flags &= ~TIFF_ISTILED;
    td->td_tilewidth = td->td_imagewidth;
    td->td_tilelength = td->td_rowsperstrip;
    td->td_tiledepth = td->td_imagedepth;
  } else {
    td->td_nstrips = TIFFNumberOfTiles(tif);
    tif->tif_flags |= TIFF_ISTILED;
  }
  if (td->td_nstrips == 0) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: cannot handle zero number of %s", tif->tif_name,
                 isTiled(tif) ? "tiles" : "strips");
    return false;
  }
  // Each strip or tile needs at least a byte of the file: more of them is a corrupt count, refused before
  // the strip arrays are allocated.
  *filesize = tagimage::file_size(tif);
  if (td->td_nstrips > 1 && td->td_nstrips > *filesize) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: %u %s are more than the file's %u bytes can hold",
                 tif->tif_name, td->td_nstrips, isTiled(tif) ? "tiles" : "strips", *filesize);
    return false;
  }
  td->td_stripsperimage = td->td_nstrips;
  // With separate planes each sample has its own strips: 12 strips and 3 samples make 4 per plane.
  // Fewer strips than samples, such as 2 for 3, would give 0 and are refused below.
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE) td->td_stripsperimage /= td->td_samplesperpixel;
  if (td->td_stripsperimage == 0) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: cannot handle zero number of %s", tif->tif_name,
                 isTiled(tif) ? "tiles" : "strips");
    return false;
  }
  if (!TIFFFieldSet(tif, FIELD_STRIPOFFSETS)) {
    // Old-style JPEG with one strip may lack the offsets. Setting the bit lets the read go on, and
    // read_other_tags then supplies an array of zeros.
    if (td->td_compression == COMPRESSION_OJPEG && !isTiled(tif) && td->td_nstrips == 1) {
      TIFFSetFieldBit(tif, FIELD_STRIPOFFSETS);
    } else {
      return missing_required(tif, isTiled(tif) ? "TileOffsets" : "StripOffsets");
    }
  }
  return true;
}

// The second pass: every other tag, the strip arrays among them.
bool read_other_tags(TIFF *tif, const Entries &entries) {
  TIFFDirectory *td = &tif->tif_dir;
  for (uint16_t i = 0; i < entries.count; i++) {
    Entry *e = &entries.items[i];
    // Skips the entries handled or refused before, and types that can't be cast to TIFFDataType.
    if (e->tag == 0 || !tagimage::known_type(e->type)) continue;
    // The row for the entry's exact type comes first, since its element size must match the data.
    // A row of another type is a fallback.
    const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, e->tag, static_cast<TIFFDataType>(e->type));
    if (fip == nullptr) fip = TIFFFindFieldInfo(tif, e->tag, TIFF_ANY);
    if (fip == nullptr) continue;
    switch (e->tag) {
      case TIFFTAG_OSUBFILETYPE: {
        uint32_t bytes;
        Block data;
        fetch_block(tif, e, "to fetch tag value", &bytes, &data);
        if (data.p == nullptr) break;
        uint32_t v = int_at(e, data.p, 0);
        // The old tag's values are translated into the newer SubfileType flags; other values set
        // nothing.
        if (v == OFILETYPE_REDUCEDIMAGE) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        else if (v == OFILETYPE_PAGE) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        break;
      }
      case TIFFTAG_BITSPERSAMPLE:
      case TIFFTAG_MINSAMPLEVALUE:
      case TIFFTAG_MAXSAMPLEVALUE:
      case TIFFTAG_SAMPLEFORMAT:
      case TIFFTAG_DATATYPE: {
        double v;
        // A single value is taken for all samples. fetch_per_sample would refuse it for having
        // fewer values than samples.
        if (e->count == 1) {
          uint32_t bytes;
          Block data;
          fetch_block(tif, e, "to fetch tag value", &bytes, &data);
          if (data.p == nullptr) return false;
          v = int_at(e, data.p, 0);
        } else if (!fetch_per_sample(tif, e, false, &v)) {
          return false;
        }
        // Fields of this group are 16 bits; the mask turns a sign-extended -1 into 65535.
        if (!TIFFSetField(tif, e->tag, static_cast<int>(static_cast<uint32_t>(v) & 0xffff))) return false;
        break;
      }
      case TIFFTAG_SMINSAMPLEVALUE:
      case TIFFTAG_SMAXSAMPLEVALUE: {
        double v;
        if (!fetch_per_sample(tif, e, true, &v) || !TIFFSetField(tif, e->tag, v)) return false;
        break;
      }
      case TIFFTAG_STRIPOFFSETS:
      case TIFFTAG_TILEOFFSETS:
        // Strips and tiles share these arrays. They are essential, so a failure ends the read.
        // td_nstrips must be final by now, as it sets the array's length.
        if (!fetch_strip_array(tif, e, td->td_nstrips, &td->td_stripoffset)) return false;
        break;
      case TIFFTAG_STRIPBYTECOUNTS:
      case TIFFTAG_TILEBYTECOUNTS:
        if (!fetch_strip_array(tif, e, td->td_nstrips, &td->td_stripbytecount)) return false;
        break;
      case TIFFTAG_PAGENUMBER:
      case TIFFTAG_HALFTONEHINTS:
      case TIFFTAG_DOTRANGE:
      // From here down results are ignored: a bad optional tag is lost without losing the
      // directory.
      case TIFFTAG_YCBCRSUBSAMPLING: fetch_pair(tif, e, fip); break;
      case TIFFTAG_COLORMAP:
      case TIFFTAG_TRANSFERFUNCTION: fetch_curves(tif, e, fip); break;
      case TIFFTAG_REFERENCEBLACKWHITE: fetch_ref_black_white(tif, e, fip); break;
      default: fetch_normal_tag(tif, e, fip); break;
    }
  }
  // Offsets given with the bit but no entry (old-style JPEG) still need an array.
  if (td->td_stripoffset == nullptr) {
    // Zeros stand for unknown offsets. Later steps index this array without a null check, so it
    // must exist from here on.
    td->td_stripoffset = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, td->td_nstrips, 4, "for strip array"));
    if (td->td_stripoffset == nullptr) return false;
    std::memset(td->td_stripoffset, 0, size_t{td->td_nstrips} * 4);
  }
  return true;
}

// Old-style JPEG files often leave out or misstate the photometric, depth and sample count.
bool fix_ojpeg_tags(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  if (td->td_compression == COMPRESSION_OJPEG) {
    if (!TIFFFieldSet(tif, FIELD_PHOTOMETRIC)) {
      TIFFWarningExt(tif->tif_clientdata, read_module, "Photometric tag is missing, assuming data is YCbCr");
      if (!TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR)) return false;
    } else if (td->td_photometric == PHOTOMETRIC_RGB) {
      // Assigned directly, since the field's bit is already set.
      td->td_photometric = PHOTOMETRIC_YCBCR;
      TIFFWarningExt(tif->tif_clientdata, read_module,
                     "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB");
    }
    if (!TIFFFieldSet(tif, FIELD_BITSPERSAMPLE)) {
      TIFFWarningExt(tif->tif_clientdata, read_module, "BitsPerSample tag is missing, assuming 8 bits per sample");
      if (!TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8)) return false;
    }
    if (!TIFFFieldSet(tif, FIELD_SAMPLESPERPIXEL)) {
      // Uses the photometric value settled above, so the order matters. Any other photometric
      // leaves the sample count at its present value.
      if (td->td_photometric == PHOTOMETRIC_RGB || td->td_photometric == PHOTOMETRIC_YCBCR) {
        TIFFWarningExt(tif->tif_clientdata, read_module,
                       "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 3");
        if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3)) return false;
      } else if (td->td_photometric == PHOTOMETRIC_MINISWHITE || td->td_photometric == PHOTOMETRIC_MINISBLACK) {
        TIFFWarningExt(tif->tif_clientdata, read_module,
                       "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 1");
        if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1)) return false;
      }
    }
  }
  // Applies to every compression. The ColorMap's own fetch may have failed without ending the
  // read, and that shows up here.
  if (td->td_photometric == PHOTOMETRIC_PALETTE && !TIFFFieldSet(tif, FIELD_COLORMAP))
    return missing_required(tif, "Colormap");
  return true;
}

// Byte counts missing, or plainly wrong for an uncompressed image, are estimated from the image length.
bool check_strip_byte_counts(TIFF *tif, const Entries &entries, uint32_t filesize) {
  TIFFDirectory *td = &tif->tif_dir;
  if (td->td_compression != COMPRESSION_OJPEG) {
    if (!TIFFFieldSet(tif, FIELD_STRIPBYTECOUNTS) || td->td_stripbytecount == nullptr) {
      // An estimate is possible for one contiguous strip or one strip per separate plane. With
      // more strips the individual sizes can't be told, so the tag is required.
      if ((td->td_planarconfig == PLANARCONFIG_CONTIG && td->td_nstrips > 1) ||
          (td->td_planarconfig == PLANARCONFIG_SEPARATE && td->td_nstrips != td->td_samplesperpixel))
        return missing_required(tif, "StripByteCounts");
      TIFFWarningExt(tif->tif_clientdata, read_module,
                     "%s: TIFF directory is missing required \"%s\" field, calculating from imagelength", tif->tif_name,
                     "StripByteCounts");
      if (!estimate_strip_byte_counts(tif, entries)) return false;
    } else if (td->td_nstrips == 1 && td->td_stripoffset[0] != 0) {
      uint32_t count = td->td_stripbytecount[0];
      // For compressed data only a count of 0 is provably wrong. Uncompressed data must also lie
      // within the file and, when reading, be no shorter than the image needs: 100 rows of 300
      // bytes with a count of 300 is bogus, as 30000 are needed.
      bool bogus = count == 0 ||
                   (td->td_compression == COMPRESSION_NONE &&
                    (td->td_stripoffset[0] > filesize || count > filesize - td->td_stripoffset[0])) ||
                   // The strip's own size: subsampled YCbCr holds fewer bytes than its scanlines count.
                   (tif->tif_mode == O_RDONLY && td->td_compression == COMPRESSION_NONE &&
                    count < static_cast<uint32_t>(TIFFVStripSize(tif, td->td_imagelength)));
      if (bogus) {
        TIFFWarningExt(tif->tif_clientdata, read_module,
                       "%s: Bogus \"%s\" field, ignoring and calculating from imagelength", tif->tif_name,
                       "StripByteCounts");
        if (!estimate_strip_byte_counts(tif, entries)) return false;
      }
    } else if (td->td_planarconfig == PLANARCONFIG_CONTIG && td->td_nstrips > 2 &&
               td->td_compression == COMPRESSION_NONE && td->td_stripbytecount[0] != td->td_stripbytecount[1] &&
               td->td_stripbytecount[0] != 0 && td->td_stripbytecount[1] != 0) {
      // Uncompressed strips other than the last should be equally large, so differing first two
      // counts are distrusted. With two strips the second may rightly be shorter, hence the test
      // for more than two.
      TIFFWarningExt(tif->tif_clientdata, read_module,
                     "%s: Wrong \"%s\" field, ignoring and calculating from imagelength", tif->tif_name,
                     "StripByteCounts");
      if (!estimate_strip_byte_counts(tif, entries)) return false;
    }
  } else if (td->td_stripbytecount == nullptr) {
    // Old-style JPEG is exempt from the checks above; missing counts become zeros, so that the
    // array exists.
    td->td_stripbytecount = static_cast<uint32_t *>(_TIFFCheckMalloc(tif, td->td_nstrips, 4, "for strip array"));
    if (td->td_stripbytecount == nullptr) return false;
    std::memset(td->td_stripbytecount, 0, size_t{td->td_nstrips} * 4);
  }
  return true;
}

// Defaults that depend on the whole directory, the single strip chopped, and the sizes the reader uses.
bool finish_directory(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  // The largest value of the sample depth, 255 for 8 bits. From 16 bits up it is held at 65535,
  // the limit of the 16-bit field.
  if (!TIFFFieldSet(tif, FIELD_MAXSAMPLEVALUE))
    td->td_maxsamplevalue = static_cast<uint16_t>(td->td_bitspersample >= 16 ? 0xffff
                                                                             : (1u << td->td_bitspersample) - 1);
  if (td->td_nstrips > 1) {
    // Assumed sorted until an offset is smaller than the one before it; equal offsets still count
    // as sorted.
    td->td_stripbytecountsorted = 1;
    for (uint32_t s = 1; s < td->td_nstrips; s++) {
      if (td->td_stripoffset[s - 1] > td->td_stripoffset[s]) {
        td->td_stripbytecountsorted = 0;
        break;
      }
    }
  }
  // Must come before the chopping test below, which depends on the compression.
  if (!TIFFFieldSet(tif, FIELD_COMPRESSION)) TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (td->td_nstrips == 1 && td->td_compression == COMPRESSION_NONE &&
      (tif->tif_flags & (TIFF_STRIPCHOP | TIFF_ISTILED)) == TIFF_STRIPCHOP)
    chop_up_single_strip(tif);

  // All ones stand for no current position, so that nothing left from the previous directory is
  // taken for the current row, strip or tile.
  tif->tif_row = static_cast<uint32_t>(-1);
  tif->tif_curstrip = static_cast<uint32_t>(-1);
  tif->tif_col = static_cast<uint32_t>(-1);
  tif->tif_curtile = static_cast<uint32_t>(-1);
  tif->tif_tilesize = -1;
  // Computed last, once layout, compression and strips have their final values. A size of 0 is
  // refused here so that readers don't have to deal with it.
  tif->tif_scanlinesize = TIFFScanlineSize(tif);
  if (tif->tif_scanlinesize == 0) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: cannot handle zero scanline size", tif->tif_name);
    return false;
  }
  if (isTiled(tif)) {
    tif->tif_tilesize = TIFFTileSize(tif);
    if (tif->tif_tilesize == 0) {
      TIFFErrorExt(tif->tif_clientdata, read_module, "%s: cannot handle zero tile size", tif->tif_name);
      return false;
    }
  } else if (TIFFStripSize(tif) == 0) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: cannot handle zero strip size", tif->tif_name);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// Reads the directory at tif_nextdiroff and makes it the current one. Returns 1 on success and 0
// at the end of the chain, on an offset already visited or after an error. The order of the steps
// is fixed: samples per pixel, layout tags, strip count, other tags, then repairs and checks, each
// using what the earlier ones set.
int TIFFReadDirectory(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t diroff = tif->tif_nextdiroff;
  tif->tif_diroff = diroff;
  if (diroff == 0) return 0;
  // Recorded before reading, so a directory that fails is not tried again while its offset is on
  // the list.
  if (!remember_directory(tif, diroff)) return 0;
  (*tif->tif_cleanup)(tif);
  tif->tif_curdir++;
  Entries entries;
  uint32_t nextdiroff = 0;
  if (!fetch_directory(tif, diroff, &entries, &nextdiroff)) {
    TIFFErrorExt(tif->tif_clientdata, read_module, "%s: Failed to read directory at offset %u", tif->tif_name, diroff);
    return 0;
  }
  // Stored before the tags are processed, so if one of them fails, the next call still moves on to
  // the following directory.
  tif->tif_nextdiroff = nextdiroff;
  tif->tif_flags &= ~TIFF_BEENWRITING;
  // The previous directory is released only after the new entries are in memory. Defaults come
  // next, so that tags from the file override them.
  TIFFFreeDirectory(tif);
  TIFFDefaultDirectory(tif);
  // Without memory for the tag table nothing can be read (its failure has been reported).
  if (tif->tif_nfields == 0) return 0;
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

  if (!read_samples_per_pixel(tif, &entries)) return 0;
  StripSighting seen;
  if (!read_layout_tags(tif, &entries, &seen)) return 0;
  fix_ojpeg_planar_config(tif, seen);
  uint32_t filesize = 0;
  if (!count_strips(tif, &filesize) || !read_other_tags(tif, entries)) return 0;
  if (!fix_ojpeg_tags(tif)) return 0;
  if (td->td_photometric == PHOTOMETRIC_PALETTE && !TIFFFieldSet(tif, FIELD_COLORMAP))
    return missing_required(tif, "Colormap");
  return check_strip_byte_counts(tif, entries, filesize) && finish_directory(tif);
}
// Reads a directory outside the main chain with its own field table. It replaces the handle's
// table, directory and tif_diroff, so the main directory has to be read again before its fields
// are used. Returns 1 even if single tags were refused; 0 means the table or the entries could not
// be had.
int TIFFReadCustomDirectory(TIFF *tif, uint32_t diroff, const TIFFFieldInfo info[], size_t n) {
  static const char module[] = "TIFFReadCustomDirectory";
  _TIFFSetupFieldInfo(tif, info, n);
  if (tif->tif_nfields == 0) return 0;
  Entries entries;
  if (!fetch_directory(tif, diroff, &entries, nullptr)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Failed to read custom directory at offset %u", tif->tif_name,
                 diroff);
    return 0;
  }
  TIFFFreeDirectory(tif);
  // Everything starts at zero instead of the image defaults, as none of the layout passes run
  // here. The old directory's memory must be freed first, or its pointers would be lost.
  std::memset(&tif->tif_dir, 0, sizeof tif->tif_dir);
  size_t cursor = 0;
  bool warned_unsorted = false;
  for (uint16_t i = 0; i < entries.count; i++) {
    Entry *e = &entries.items[i];
    swab_entry(tif, e);
    if (cursor >= tif->tif_nfields) cursor = 0;
    const TIFFFieldInfo *fip = accept_entry(tif, e, &cursor, &warned_unsorted, false, module);
    if (fip == nullptr) continue;
    // Handled apart from fetch_normal_tag because the raw numerator has to be examined before the
    // division.
    if (e->tag == EXIFTAG_SUBJECTDISTANCE && (e->type == TIFF_RATIONAL || e->type == TIFF_SRATIONAL) && e->count == 1) {
      uint32_t bytes;
      Block data;
      fetch_block(tif, e, "to fetch tag value", &bytes, &data);
      if (data.p == nullptr) continue;
      uint32_t pair[2];
      std::memcpy(pair, data.p, 8);
      float v;
      // A zero denominator leaves the distance unset, whereas fetch_normal_tag would have set 1.0.
      if (!rational_value(tif, e, pair, &v)) continue;
      // A numerator of all ones means an infinite distance.
      if (pair[0] == 0xffffffffu) v = -v;
      set_with_row(tif, fip, static_cast<double>(v));
      continue;
    }
    // The result is ignored, so one bad tag doesn't stop the rest.
    fetch_normal_tag(tif, e, fip);
  }
  return 1;
}

// The same read with the EXIF field table, so the effects of TIFFReadCustomDirectory on the handle
// apply here too.
int TIFFReadEXIFDirectory(TIFF *tif, uint32_t diroff) {
  size_t n;
  const TIFFFieldInfo *exif = _TIFFGetExifFieldInfo(&n);
  return TIFFReadCustomDirectory(tif, diroff, exif, n);
}

}  // extern "C"
