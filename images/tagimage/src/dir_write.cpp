// Writing directories: the entries of every set field and custom value in ascending tag order, out-of-line
// data behind them at even offsets, the other byte order, chain and SubIFD linking, checkpoints, rewrites
// and private directories.
#include <fcntl.h>

#include <cmath>
#include <cstring>

#include "handle.h"

namespace {

// A growable block on the library heap; `failed` sticks once memory runs out.
struct Bytes {
  // The destructor frees p, so pass this by reference: a copy would free the same block a second
  // time.
  uint8_t *p = nullptr;
  uint32_t size = 0, capacity = 0;
  bool failed = false;
  ~Bytes() { _TIFFfree(p); }
  // Makes room for `more` bytes past size and leaves size alone. After one failure each later call
  // returns false at once, so a run of appends can be checked once at the end through `failed`.
  bool reserve(uint32_t more) {
    if (failed) return false;
    // Summed in 64 bits so the addition cannot wrap. The ceiling is INT32_MAX because the
    // allocator and the write calls take signed 32-bit sizes.
    if (size + uint64_t{more} > INT32_MAX) return !(failed = true);
    if (size + more <= capacity) return true;
    // Doubles from at least 256 bytes and stops at INT32_MAX. With size 200, capacity 256 and 400
    // more wanted, 600 bytes are needed, so it goes 256, 512, 1024.
    uint32_t grown = capacity < 256 ? 256 : capacity;
    while (grown < size + more) grown = grown > INT32_MAX / 2 ? INT32_MAX : grown * 2;
    void *q = _TIFFrealloc(p, static_cast<int32_t>(grown));
    if (q == nullptr) return !(failed = true);
    // p and capacity change only once the allocation has succeeded, so after a failure p still
    // names the old block for the destructor.
    p = static_cast<uint8_t *>(q);
    capacity = grown;
    return true;
  }
  void append(const void *src, uint32_t n) {
    if (n == 0 || !reserve(n)) return;
    std::memcpy(p + size, src, n);
    size += n;
  }
};

// One 12-byte directory entry before layout. The position in the file is not known yet: emit
// decides whether the values go inline or behind the directory.
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  uint32_t data_at;  // offset of its values in the entries' data block
  uint32_t bytes;  // count x width
};

// The entries of one directory and their values, encoded in the file's byte order.
struct Builder {
  // swab is fixed here from the handle's flag. Each value passes through the put functions or is
  // plain bytes, so emit can copy the data block out untouched.
  explicit Builder(TIFF *t) : tif(t), swab((t->tif_flags & TIFF_SWAB) != 0) {}
  TIFF *tif;
  bool swab;
  Entry *entries = nullptr;
  uint32_t n = 0, capacity = 0;
  Bytes data;
  bool failed = false;
  ~Builder() { _TIFFfree(entries); }

  // Appends an entry and returns zeroed room for its values, which the caller fills in file order.
  // The pointer holds only until the next add, since growing the data block may move it. A failure
  // sets `failed`, which turns later calls into no-ops that return null. Entries come out in call
  // order; nothing sorts them afterwards.
  uint8_t *add(uint16_t tag, uint16_t type, uint32_t count) {
    int width = tagimage::type_width(type);
    uint64_t bytes = uint64_t{count} * static_cast<uint32_t>(width);
    if (failed || bytes > INT32_MAX) {
      failed = true;
      return nullptr;
    }
    if (n == capacity) {
      uint32_t grown = capacity == 0 ? 32 : capacity * 2;
      void *q = _TIFFrealloc(entries, static_cast<int32_t>(grown * sizeof(Entry)));
      if (q == nullptr) {
        failed = true;
        return nullptr;
      }
      entries = static_cast<Entry *>(q);
      capacity = grown;
    }
    // Values are padded to even length so every block starts at an even offset.
    uint32_t padded = static_cast<uint32_t>((bytes + 1) & ~uint64_t{1});
    // Space is secured before the entry is recorded, so n never counts an entry whose values have
    // no place.
    if (!data.reserve(padded)) {
      failed = true;
      return nullptr;
    }
    // bytes keeps the unpadded length, while data.size advances by the padded one. Three ASCII
    // bytes give bytes 3 and move the next block on by 4.
    entries[n++] = Entry{tag, type, count, data.size, static_cast<uint32_t>(bytes)};
    uint8_t *at = data.p + data.size;
    std::memset(at, 0, padded);
    data.size += padded;
    return at;
  }
  // Stores the low 16 bits. The memcpy matters here and in the wider versions: blocks are only
  // kept at even offsets, so `at` need not be aligned for a 4 or 8 byte store.
  void put16(uint8_t *at, uint32_t v) {
    uint16_t s = static_cast<uint16_t>(v);
    if (swab) s = __builtin_bswap16(s);
    std::memcpy(at, &s, 2);
  }
  void put32(uint8_t *at, uint32_t v) {
    if (swab) v = __builtin_bswap32(v);
    std::memcpy(at, &v, 4);
  }
  void put64(uint8_t *at, uint64_t v) {
    if (swab) v = __builtin_bswap64(v);
    std::memcpy(at, &v, 8);
  }
  // Signed shorts come this way too with their own type code, since only the bit pattern is
  // stored.
  void shorts(uint16_t tag, const uint16_t *v, uint32_t count, uint16_t type = TIFF_SHORT) {
    uint8_t *at = add(tag, type, count);
    if (at != nullptr)
      for (uint32_t i = 0; i < count; i++) put16(at + 2 * i, v[i]);
  }
  void short1(uint16_t tag, uint32_t v) {
    uint16_t s = static_cast<uint16_t>(v);
    shorts(tag, &s, 1);
  }
  void longs(uint16_t tag, const uint32_t *v, uint32_t count, uint16_t type = TIFF_LONG) {
    uint8_t *at = add(tag, type, count);
    if (at != nullptr)
      for (uint32_t i = 0; i < count; i++) put32(at + 4 * i, v[i]);
  }
  // Picks the narrowest type by value: 65535 is written as one SHORT, 65536 as one LONG.
  void short_or_long(uint16_t tag, uint32_t v) {
    if (v > 0xffff) longs(tag, &v, 1);
    else short1(tag, v);
  }
  void bytes(uint16_t tag, uint16_t type, const void *v, uint32_t count) {
    uint8_t *at = add(tag, type, count);
    if (at != nullptr && count > 0) std::memcpy(at, v, count);
  }
  // The float's bits are moved into an integer first, so that put32 can swap them without passing
  // a byte-swapped float around.
  void floats(uint16_t tag, const float *v, uint32_t count) {
    uint8_t *at = add(tag, TIFF_FLOAT, count);
    if (at != nullptr)
      for (uint32_t i = 0; i < count; i++) {
        uint32_t u;
        std::memcpy(&u, &v[i], 4);
        put32(at + 4 * i, u);
      }
  }
  void doubles(uint16_t tag, const double *v, uint32_t count) {
    uint8_t *at = add(tag, TIFF_DOUBLE, count);
    if (at != nullptr)
      for (uint32_t i = 0; i < count; i++) {
        uint64_t u;
        std::memcpy(&u, &v[i], 8);
        put64(at + 8 * i, u);
      }
  }
  // Turns each float into a numerator and denominator of 4 bytes each. A negative value keeps its
  // sign only for the signed type; for RATIONAL it becomes 0 with a warning, and the entry is
  // still written.
  void rationals(uint16_t tag, uint16_t type, const float *v, uint32_t count) {
    uint8_t *at = add(tag, type, count);
    if (at == nullptr) return;
    for (uint32_t i = 0; i < count; i++) {
      float fv = v[i];
      int sign = 1;
      if (fv < 0) {
        if (type == TIFF_RATIONAL) {
          TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                         "\"%s\": Information lost writing value (%g) as (unsigned) RATIONAL",
                         TIFFFieldWithTag(tif, tag)->field_name, static_cast<double>(fv));
          fv = 0;
        } else {
          sign = -1;
          fv = -fv;
        }
      }
      uint32_t den = 1;
      if (fv > 0) {
        // Scales by 8 until the numerator reaches 2^28 or the denominator does. 72 takes eight
        // steps to 1207959552 / 16777216. A value scaled here was below 2^28 before its last step,
        // so the result stays below 2^31 and fits a signed numerator. Zero skips the loop and is
        // stored as 0/1.
        while (fv < float(1 << 28) && den < (1u << 28)) {
          fv *= 8;
          den *= 8;
        }
      }
      // The half is added to the magnitude before the sign returns, so negative values round as
      // mirror images of positive ones. Going through int64_t keeps a negative numerator's
      // conversion to uint32_t well defined.
      int64_t num = static_cast<int64_t>(sign * (fv + 0.5f));
      put32(at + 8 * i, static_cast<uint32_t>(num));
      put32(at + 8 * i + 4, den);
    }
  }
  void rational1(uint16_t tag, float v) { rationals(tag, TIFF_RATIONAL, &v, 1); }
};

// Values of a custom or codec tag by its row, written through the generic rules.
void write_custom(Builder &b, const TIFFFieldInfo *fip, uint32_t count, const void *value) {
  // The row's type decides how the memory behind value is read: rationals are held as floats, and
  // signed types share the unsigned path of the same width. A type not listed adds no entry.
  uint16_t tag = static_cast<uint16_t>(fip->field_tag);
  switch (fip->field_type) {
    case TIFF_SHORT:
    case TIFF_SSHORT:
      b.shorts(tag, static_cast<const uint16_t *>(value), count, static_cast<uint16_t>(fip->field_type));
      break;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_IFD:
      b.longs(tag, static_cast<const uint32_t *>(value), count, static_cast<uint16_t>(fip->field_type));
      break;
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_ASCII:
    case TIFF_UNDEFINED: b.bytes(tag, static_cast<uint16_t>(fip->field_type), value, count); break;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
      b.rationals(tag, static_cast<uint16_t>(fip->field_type), static_cast<const float *>(value), count);
      break;
    case TIFF_FLOAT: b.floats(tag, static_cast<const float *>(value), count); break;
    case TIFF_DOUBLE: b.doubles(tag, static_cast<const double *>(value), count); break;
    default: break;
  }
}

// A value of the directory's sample data type, as SMin/SMaxSampleValue are written.
void write_sample_values(Builder &b, uint16_t tag, double v) {
  // The single value v is repeated once per sample, converted to the tag type that matches the
  // sample format. A type outside the switch fails the whole build instead of leaving a zeroed
  // entry behind.
  TIFF *tif = b.tif;
  uint16_t spp = tif->tif_dir.td_samplesperpixel;
  TIFFDataType type = _TIFFSampleToTagType(tif);
  uint8_t *at = b.add(tag, static_cast<uint16_t>(type), spp);
  if (at == nullptr) return;
  for (uint16_t i = 0; i < spp; i++) {
    switch (type) {
      case TIFF_BYTE:
      case TIFF_SBYTE: at[i] = static_cast<uint8_t>(static_cast<int>(v)); break;
      case TIFF_SHORT:
      case TIFF_SSHORT: b.put16(at + 2 * i, static_cast<uint32_t>(static_cast<int32_t>(v))); break;
      case TIFF_LONG:
      case TIFF_SLONG: b.put32(at + 4 * i, static_cast<uint32_t>(static_cast<int64_t>(v))); break;
      case TIFF_FLOAT: {
        float f = static_cast<float>(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        b.put32(at + 4 * i, u);
        break;
      }
      case TIFF_DOUBLE: {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        b.put64(at + 8 * i, u);
        break;
      }
      default: b.failed = true; return;
    }
  }
}

// The directory holds one value for the whole image while the file wants one per sample: 8 bits
// with three samples is written as 8, 8, 8.
void per_sample_shorts(Builder &b, uint16_t tag, uint16_t v) {
  uint16_t spp = b.tif->tif_dir.td_samplesperpixel;
  uint8_t *at = b.add(tag, TIFF_SHORT, spp);
  if (at != nullptr)
    for (uint16_t i = 0; i < spp; i++) b.put16(at + 2 * i, v);
}

// Writes ncurves tables of 2^bitspersample shorts one after another; an 8-bit colour map gives 3 x
// 256 = 768 values. Each c[k] must hold that many entries.
void curves(Builder &b, uint16_t tag, uint16_t *const *c, int ncurves) {
  // Depths of 32 bits and more get a huge count so the limit below refuses them; even after
  // multiplying by 3 it wraps only to 2^64 - 3.
  uint64_t n = b.tif->tif_dir.td_bitspersample >= 32 ? UINT64_MAX : uint64_t{1} << b.tif->tif_dir.td_bitspersample;
  if (n * static_cast<uint32_t>(ncurves) > INT32_MAX / 2) {
    b.failed = true;
    return;
  }
  uint32_t nv = static_cast<uint32_t>(n);
  uint8_t *at = b.add(tag, TIFF_SHORT, nv * static_cast<uint32_t>(ncurves));
  if (at == nullptr) return;
  for (int k = 0; k < ncurves; k++)
    for (uint32_t i = 0; i < nv; i++) b.put16(at + 2 * (k * nv + i), c[k][i]);
}

// Builds every entry of the directory in ascending tag order.
bool build_entries(TIFF *tif, Builder &b, bool custom_only, uint32_t *subifd_entry) {
  TIFFDirectory *td = &tif->tif_dir;
  uint32_t fields[FIELD_SETLONGS];
  // Works on a copy of the set bits, because the loop clears them as it goes and the directory
  // itself must still know its fields afterwards.
  std::memcpy(fields, td->td_fieldsset, sizeof fields);
  auto isset = [&](int bit) { return (fields[bit / 32] & (1u << (bit & 31))) != 0; };
  auto clear = [&](int bit) { fields[bit / 32] &= ~(1u << (bit & 31)); };
  // A field that is set but has no extra samples would otherwise produce an entry with count 0.
  if (isset(FIELD_EXTRASAMPLES) && td->td_extrasamples == 0) clear(FIELD_EXTRASAMPLES);
  *subifd_entry = UINT32_MAX;
  for (size_t i = 0; i < tif->tif_nfields && !b.failed; i++) {
    const TIFFFieldInfo *fip = tif->tif_fieldinfo[i];
    // An entry has 16 bits for its tag, so rows numbered above 65535 can never be stored in the
    // file.
    if (fip->field_tag > 0xffff) continue;
    uint16_t tag = static_cast<uint16_t>(fip->field_tag);
    // All custom rows share this one bit, so it says nothing about a single tag; the value list is
    // searched for those whose info is this very row.
    if (fip->field_bit == FIELD_CUSTOM) {
      for (int k = 0; k < td->td_customValueCount; k++) {
        const TIFFTagValue &tv = td->td_customValues[k];
        if (tv.info == fip && tv.value != nullptr) write_custom(b, fip, static_cast<uint32_t>(tv.count), tv.value);
      }
      continue;
    }
    if (fip->field_bit == FIELD_IGNORE || !isset(fip->field_bit)) continue;
    // For a private directory only the custom values are kept; fields with a bit of their own,
    // codec tags included, are dropped here.
    if (custom_only) {
      clear(fip->field_bit);
      continue;
    }
    switch (fip->field_bit) {
      case FIELD_IMAGEDIMENSIONS:
        b.short_or_long(TIFFTAG_IMAGEWIDTH, td->td_imagewidth);
        b.short_or_long(TIFFTAG_IMAGELENGTH, td->td_imagelength);
        break;
      case FIELD_TILEDIMENSIONS:
        b.short_or_long(TIFFTAG_TILEWIDTH, td->td_tilewidth);
        b.short_or_long(TIFFTAG_TILELENGTH, td->td_tilelength);
        break;
      case FIELD_RESOLUTION:
        b.rational1(TIFFTAG_XRESOLUTION, td->td_xresolution);
        b.rational1(TIFFTAG_YRESOLUTION, td->td_yresolution);
        break;
      case FIELD_POSITION:
        b.rational1(TIFFTAG_XPOSITION, td->td_xposition);
        b.rational1(TIFFTAG_YPOSITION, td->td_yposition);
        break;
      case FIELD_SUBFILETYPE: b.longs(TIFFTAG_SUBFILETYPE, &td->td_subfiletype, 1); break;
      case FIELD_BITSPERSAMPLE: per_sample_shorts(b, TIFFTAG_BITSPERSAMPLE, td->td_bitspersample); break;
      case FIELD_MINSAMPLEVALUE: per_sample_shorts(b, TIFFTAG_MINSAMPLEVALUE, td->td_minsamplevalue); break;
      case FIELD_MAXSAMPLEVALUE: per_sample_shorts(b, TIFFTAG_MAXSAMPLEVALUE, td->td_maxsamplevalue); break;
      case FIELD_SAMPLEFORMAT: per_sample_shorts(b, TIFFTAG_SAMPLEFORMAT, td->td_sampleformat); break;
      case FIELD_SMINSAMPLEVALUE: write_sample_values(b, TIFFTAG_SMINSAMPLEVALUE, td->td_sminsamplevalue); break;
      case FIELD_SMAXSAMPLEVALUE: write_sample_values(b, TIFFTAG_SMAXSAMPLEVALUE, td->td_smaxsamplevalue); break;
      case FIELD_COMPRESSION: b.short1(TIFFTAG_COMPRESSION, td->td_compression); break;
      case FIELD_PHOTOMETRIC: b.short1(TIFFTAG_PHOTOMETRIC, td->td_photometric); break;
      case FIELD_THRESHHOLDING: b.short1(TIFFTAG_THRESHHOLDING, td->td_threshholding); break;
      case FIELD_FILLORDER: b.short1(TIFFTAG_FILLORDER, td->td_fillorder); break;
      case FIELD_ORIENTATION: b.short1(TIFFTAG_ORIENTATION, td->td_orientation); break;
      case FIELD_SAMPLESPERPIXEL: b.short1(TIFFTAG_SAMPLESPERPIXEL, td->td_samplesperpixel); break;
      case FIELD_ROWSPERSTRIP: b.short_or_long(TIFFTAG_ROWSPERSTRIP, td->td_rowsperstrip); break;
      case FIELD_PLANARCONFIG: b.short1(TIFFTAG_PLANARCONFIG, td->td_planarconfig); break;
      case FIELD_RESOLUTIONUNIT: b.short1(TIFFTAG_RESOLUTIONUNIT, td->td_resolutionunit); break;
      case FIELD_PAGENUMBER: b.shorts(TIFFTAG_PAGENUMBER, td->td_pagenumber, 2); break;
      case FIELD_HALFTONEHINTS: b.shorts(TIFFTAG_HALFTONEHINTS, td->td_halftonehints, 2); break;
      case FIELD_YCBCRSUBSAMPLING: b.shorts(TIFFTAG_YCBCRSUBSAMPLING, td->td_ycbcrsubsampling, 2); break;
      case FIELD_YCBCRPOSITIONING: b.short1(TIFFTAG_YCBCRPOSITIONING, td->td_ycbcrpositioning); break;
      case FIELD_STRIPOFFSETS:
      case FIELD_STRIPBYTECOUNTS: {
        // The strip and tile rows share a bit: the one that matches the image is written, the other passed over.
        bool offsets = fip->field_bit == FIELD_STRIPOFFSETS;
        bool tile_row = tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS;
        // This continues the outer loop and so skips the clear at its end. The bit must stay set
        // for the other row: in a tiled image the strip row comes by first and the tile row still
        // has to find it.
        if (tile_row != isTiled(tif)) continue;
        b.longs(tag, offsets ? td->td_stripoffset : td->td_stripbytecount, td->td_nstrips);
        break;
      }
      case FIELD_COLORMAP: curves(b, TIFFTAG_COLORMAP, td->td_colormap, 3); break;
      case FIELD_TRANSFERFUNCTION: {
        // Extra samples such as alpha have no curve of their own, so only colour samples decide
        // whether one curve or three are needed.
        int colour = td->td_samplesperpixel - td->td_extrasamples;
        int ncurves = 1;
        if (colour > 1 && td->td_transferfunction[1] != nullptr && td->td_transferfunction[2] != nullptr) {
          // Length of a curve in bytes, 512 for 8 bits. If the curves compared are equal, the
          // first alone is written. At 32 bits and more the length is 0, so nothing is read here,
          // and curves then refuses the depth.
          uint64_t n = td->td_bitspersample >= 32 ? 0 : (uint64_t{1} << td->td_bitspersample) * 2;
          bool same = std::memcmp(td->td_transferfunction[0], td->td_transferfunction[1], n) == 0 &&
                      (colour == 2 || std::memcmp(td->td_transferfunction[0], td->td_transferfunction[2], n) == 0);
          ncurves = same ? 1 : 3;
        }
        curves(b, TIFFTAG_TRANSFERFUNCTION, td->td_transferfunction, ncurves);
        break;
      }
      case FIELD_INKNAMES:
        b.bytes(TIFFTAG_INKNAMES, TIFF_ASCII, td->td_inknames, static_cast<uint32_t>(td->td_inknameslen));
        break;
      case FIELD_EXTRASAMPLES: b.shorts(TIFFTAG_EXTRASAMPLES, td->td_sampleinfo, td->td_extrasamples); break;
      case FIELD_IMAGEDEPTH: b.longs(TIFFTAG_IMAGEDEPTH, &td->td_imagedepth, 1); break;
      case FIELD_TILEDEPTH: b.longs(TIFFTAG_TILEDEPTH, &td->td_tiledepth, 1); break;
      case FIELD_SUBIFD:
        // Remembers the index before the entry is added, so that emit can find the slots where the
        // child directories' offsets go. With no children the index stays UINT32_MAX and no slot
        // is awaited.
        if (td->td_nsubifd > 0) *subifd_entry = b.n;
        b.longs(TIFFTAG_SUBIFD, td->td_subifd, td->td_nsubifd, TIFF_LONG);
        break;
      default: {
        // Codec tags: the value as the codec's get delivers it.
        if (fip->field_passcount) {
          uint32_t count32 = 0;
          uint16_t count16 = 0;
          void *value = nullptr;
          bool got = fip->field_writecount == TIFF_VARIABLE2 ? TIFFGetField(tif, fip->field_tag, &count32, &value)
                                                             : TIFFGetField(tif, fip->field_tag, &count16, &value);
          if (got && value != nullptr)
            write_custom(b, fip, fip->field_writecount == TIFF_VARIABLE2 ? count32 : count16, value);
        } else if (fip->field_type == TIFF_SHORT) {
          uint16_t v;
          if (TIFFGetField(tif, fip->field_tag, &v)) b.short1(tag, v);
        } else if (fip->field_type == TIFF_LONG) {
          uint32_t v;
          if (TIFFGetField(tif, fip->field_tag, &v)) b.longs(tag, &v, 1);
        }
        break;
      }
    }
    // One case may write two tags, as width and length do under one bit. Clearing it keeps the
    // second row from writing both again.
    clear(fip->field_bit);
  }
  return !b.failed;
}

// Also leaves the file position at the end, which the padding writes after it depend on.
uint32_t end_of_file(TIFF *tif) { return (*tif->tif_seekproc)(tif->tif_clientdata, 0, SEEK_END); }

// Walks the chain to its last link; the position of that link, or false after a report. Bounded, so a chain
// that loops back ends.
bool last_link(TIFF *tif, uint32_t *link_position, uint32_t stop_at, const char *module) {
  // With stop_at 0 this finds the link that ends the chain; with a directory's offset it finds the
  // link pointing at that directory. The position starts at 4, where the header keeps the first
  // directory's offset, so an empty chain yields the header itself.
  uint32_t off = tif->tif_header.tiff_diroff;
  *link_position = 4;
  for (uint32_t steps = 0; off != 0 && off != stop_at; steps++) {
    if (steps > UINT16_MAX) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: The directory chain loops back on itself", tif->tif_name);
      return false;
    }
    uint16_t dircount;
    if (!SeekOK(tif, off) || !ReadOK(tif, &dircount, 2)) {
      TIFFErrorExt(tif->tif_clientdata, module, "Error fetching directory count");
      return false;
    }
    if (tif->tif_flags & TIFF_SWAB) TIFFSwabShort(&dircount);
    // The link follows the 2-byte count and the 12-byte entries: a directory at 8 with 10 entries
    // has it at 8 + 2 + 120 = 130. The sum is 64 bits wide so an offset near 4 GB cannot wrap to a
    // low one.
    uint64_t at = uint64_t{off} + 2 + 12u * dircount;
    uint32_t next;
    if (at > UINT32_MAX - 4 || !SeekOK(tif, static_cast<uint32_t>(at)) || !ReadOK(tif, &next, 4)) {
      TIFFErrorExt(tif->tif_clientdata, module, "Error fetching directory link");
      return false;
    }
    if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&next);
    *link_position = static_cast<uint32_t>(at);
    off = next;
  }
  return true;
}

bool write_link(TIFF *tif, uint32_t position, uint32_t value, const char *module, const char *text) {
  // Swaps the local copy only, so callers pass offsets in host order.
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&value);
  if (!SeekOK(tif, position) || !WriteOK(tif, &value, 4)) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s", text);
    return false;
  }
  return true;
}

// Places a new directory at the end of the file (even) and links it into a pending SubIFD slot or the chain.
bool link_directory(TIFF *tif) {
  static const char module[] = "TIFFLinkDirectory";
  // The chosen offset is stored in tif_diroff and linked before the directory's bytes exist there.
  // emit must follow with the same offset, or the link points at nothing.
  uint32_t end = end_of_file(tif);
  if (end & 1) {
    uint8_t zero = 0;
    if (!WriteOK(tif, &zero, 1)) return false;
    end++;
  }
  tif->tif_diroff = end;
  // While child directories are owed, a new directory fills the next slot in the parent's SubIFD
  // values and stays out of the main chain.
  if (tif->tif_flags & TIFF_INSUBIFD) {
    if (!write_link(tif, tif->tif_subifdoff, tif->tif_diroff, module, "Error writing SubIFD directory link"))
      return false;
    // Slots are 4 bytes apart. With two children and the first slot at 1000, the first goes to
    // 1000 and the second to 1004; the count then reaches 0 and later directories join the chain
    // again.
    if (--tif->tif_nsubifd) tif->tif_subifdoff += 4;
    else tif->tif_flags &= ~TIFF_INSUBIFD;
    return true;
  }
  if (tif->tif_header.tiff_diroff == 0) {
    tif->tif_header.tiff_diroff = tif->tif_diroff;
    return write_link(tif, 4, tif->tif_diroff, tif->tif_name, "Error writing TIFF header");
  }
  uint32_t position;
  if (!last_link(tif, &position, 0, module)) return false;
  return write_link(tif, position, tif->tif_diroff, module, "Error writing directory link");
}

// Unlinks the current directory's old copy from the chain so it can be placed anew at the end.
bool unlink_current(TIFF *tif, const char *module) {
  // Nothing precedes the first directory, so the header holds its link. The copy in memory is
  // zeroed as well, which sends link_directory down its empty-file branch.
  if (tif->tif_header.tiff_diroff == tif->tif_diroff) {
    tif->tif_header.tiff_diroff = 0;
    tif->tif_diroff = 0;
    return write_link(tif, 4, 0, tif->tif_name, "Error updating TIFF header");
  }
  uint32_t position;
  if (!last_link(tif, &position, tif->tif_diroff, module)) return false;
  // Cleared only after the walk, which needs it as the stopping point. Zero is the mark for a
  // directory without a place, and it makes write_directory call link_directory. Directories
  // behind this one are reached again through tif_nextdiroff, which emit writes as the new copy's
  // link.
  tif->tif_diroff = 0;
  return write_link(tif, position, 0, module, "Error writing directory link");
}

// Lays the entries out at `diroff`: count, entries, link, then the data blocks; writes them in one go.
bool emit(TIFF *tif, Builder &b, uint32_t diroff, uint32_t link, uint32_t subifd_entry) {
  // head is even for any n, so with an even diroff the data blocks start even too. Two entries, a
  // SHORT and a RATIONAL, at 100 give head 30 and dataoff 130.
  uint32_t head = 2 + 12 * b.n + 4;
  uint32_t dataoff = diroff + head;
  Bytes out;
  // Reserves the upper bound, inline values included, so the appends below do not have to grow the
  // block.
  out.reserve(head + b.data.size);
  if (out.failed) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Cannot write directory, out of space");
    return false;
  }
  uint8_t two[2];
  b.put16(two, b.n);
  out.append(two, 2);
  // Out-of-line blocks keep their order and even padding; inline values sit in the value field.
  uint32_t outofline = 0;
  for (uint32_t i = 0; i < b.n; i++) {
    const Entry &e = b.entries[i];
    uint8_t raw[12];
    b.put16(raw, e.tag);
    b.put16(raw + 2, e.type);
    b.put32(raw + 4, e.count);
    std::memset(raw + 8, 0, 4);
    // Values of up to 4 bytes go into the entry, left-aligned as add encoded them. If the SubIFD
    // entry fits, meaning a single child, its slot is the value field itself.
    if (e.bytes <= 4) {
      std::memcpy(raw + 8, b.data.p + e.data_at, e.bytes);
      if (i == subifd_entry) tif->tif_subifdoff = diroff + 2 + 12 * i + 8;
    } else {
      // File offsets count only the blocks that are really out of line, so they differ from
      // data_at. In the example above the RATIONAL has data_at 2 but lands at 130, because the
      // SHORT before it went inline.
      b.put32(raw + 8, dataoff + outofline);
      if (i == subifd_entry) tif->tif_subifdoff = dataoff + outofline;
      outofline += (e.bytes + 1) & ~1u;
    }
    out.append(raw, 12);
  }
  uint8_t four[4];
  b.put32(four, link);
  out.append(four, 4);
  // Must use the same order, size test and padding as the loop that handed out the offsets, or
  // they would point at other values.
  for (uint32_t i = 0; i < b.n; i++) {
    const Entry &e = b.entries[i];
    if (e.bytes > 4) out.append(b.data.p + e.data_at, (e.bytes + 1) & ~1u);
  }
  if (out.failed) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Cannot write directory, out of space");
    return false;
  }
  if (!SeekOK(tif, diroff) || !WriteOK(tif, out.p, static_cast<int32_t>(out.size))) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error writing directory contents");
    return false;
  }
  tif->tif_dataoff = diroff + out.size;
  // Records the space the directory takes up, which write_directory compares against when it
  // writes the same directory again.
  tif->tif_dirbytes = out.size;
  return true;
}

}  // namespace

namespace tagimage {

int write_directory(TIFF *tif, bool done) {
  // A file opened for reading has nothing to write, and that counts as success.
  if (tif->tif_mode == O_RDONLY) return 1;
  if (done) {
    // Only a finished image is flushed. The codec's closing step comes first since it can leave
    // more encoded bytes in the raw buffer, and all of it precedes the entries, which take in the
    // strip offsets and byte counts.
    if (tif->tif_flags & TIFF_POSTENCODE) {
      tif->tif_flags &= ~TIFF_POSTENCODE;
      if (!(*tif->tif_postencode)(tif)) {
        TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error post-encoding before directory write");
        return 0;
      }
    }
    (*tif->tif_close)(tif);
    if (tif->tif_rawcc > 0 && (tif->tif_flags & TIFF_BEENWRITING) && !TIFFFlushData1(tif)) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Error flushing data before directory write");
      return 0;
    }
    // Only a buffer the library allocated is freed. One supplied by the caller is merely forgotten
    // and remains the caller's.
    if ((tif->tif_flags & TIFF_MYBUFFER) && tif->tif_rawdata != nullptr) _TIFFfree(tif->tif_rawdata);
    tif->tif_rawdata = nullptr;
    tif->tif_rawcc = 0;
    tif->tif_rawdatasize = 0;
    tif->tif_flags &= ~(TIFF_BEENWRITING | TIFF_BUFFERSETUP);
  }
  Builder b(tif);
  uint32_t subifd_entry;
  if (!build_entries(tif, b, false, &subifd_entry)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Cannot write directory, out of space");
    return 0;
  }
  // Counts the values that will sit inline as well, so it is never less than what emit writes: a
  // lone SHORT gives 20 here and 18 in the file.
  uint32_t needed = 2 + 12 * b.n + 4 + b.data.size;
  // A directory written before (a checkpoint) that has grown moves to the end of the file instead of
  // overwriting what follows it.
  if (tif->tif_diroff != 0 && needed > tif->tif_dirbytes && !unlink_current(tif, "TIFFWriteDirectory")) return 0;
  if (tif->tif_diroff == 0 && !link_directory(tif)) return 0;
  tif->tif_curdir++;
  // Set only after link_directory has run; otherwise this directory would be linked into a slot
  // meant for its own children. emit then fills in tif_subifdoff, and the next td_nsubifd
  // directories go there.
  if (subifd_entry != UINT32_MAX) {
    tif->tif_flags |= TIFF_INSUBIFD;
    tif->tif_nsubifd = tif->tif_dir.td_nsubifd;
  }
  if (!emit(tif, b, tif->tif_diroff, tif->tif_nextdiroff, subifd_entry)) return 0;
  // A finished directory is replaced by a fresh one, and the size is reset so the next is not
  // measured against it. A checkpoint skips this and keeps its fields, offset and size for the
  // next write.
  if (done) {
    TIFFFreeDirectory(tif);
    tif->tif_flags &= ~TIFF_DIRTYDIRECT;
    (*tif->tif_cleanup)(tif);
    TIFFCreateDirectory(tif);
    tif->tif_dirbytes = 0;
  }
  return 1;
}

}  // namespace tagimage

extern "C" {

int TIFFWriteDirectory(TIFF *tif) { return tagimage::write_directory(tif, true); }

int TIFFCheckpointDirectory(TIFF *tif) {
  // A checkpoint may come before any image data; the strip arrays have to exist because their
  // entries are built from them.
  if (tif->tif_dir.td_stripoffset == nullptr && !TIFFSetupStrips(tif)) return 0;
  int rc = tagimage::write_directory(tif, false);
  // Image data written later goes behind the directory, not over it. This is done whether or not
  // the write succeeded.
  TIFFSetWriteOffset(tif, end_of_file(tif));
  return rc;
}

int TIFFRewriteDirectory(TIFF *tif) {
  // A directory that has no place in the file yet has no old copy to unlink.
  if (tif->tif_diroff == 0) return TIFFWriteDirectory(tif);
  // Unlinking resets tif_diroff, so the write that follows takes the path of a new directory at
  // the end of the file. The old bytes stay where they are, out of the chain.
  if (!unlink_current(tif, "TIFFRewriteDirectory")) return 0;
  return TIFFWriteDirectory(tif);
}

int TIFFWriteCustomDirectory(TIFF *tif, uint32_t *pdiroff) {
  // Unlike write_directory this flushes no image data and calls no link_directory: the directory
  // goes to the end of the file and nothing in the chain points at it.
  if (tif->tif_mode == O_RDONLY) return 1;
  Builder b(tif);
  uint32_t subifd_entry;
  if (!build_entries(tif, b, true, &subifd_entry)) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Cannot write directory, out of space");
    return 0;
  }
  uint32_t end = end_of_file(tif);
  if (end & 1) {
    uint8_t zero = 0;
    if (!WriteOK(tif, &zero, 1)) return 0;
    end++;
  }
  tif->tif_diroff = end;
  // Passing UINT32_MAX as the SubIFD index leaves tif_subifdoff alone, so slots still awaited by
  // an earlier parent are not disturbed.
  if (!emit(tif, b, end, tif->tif_nextdiroff, UINT32_MAX)) return 0;
  // Written: a flush at close must not write it again as an image of the chain.
  tif->tif_flags &= ~TIFF_DIRTYDIRECT;
  uint32_t link = tif->tif_nextdiroff;
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabLong(&link);
  if (pdiroff != nullptr) *pdiroff = link;
  return 1;
}

}  // extern "C"
