// The current directory's tag storage: set and get with their checks and defaults, custom values, the tag
// extender, client info and the ignore list, and the creation and release of directories.
#include <fcntl.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "handle.h"

namespace {

// Keeps the tag values of the directory a TIFF handle is working on. A set call looks up the
// field's description, passes through the handle's replaceable vsetfield method, and is then
// offered to a chain of steps until one claims the tag; fields marked custom go to a growing list
// instead. Gets follow the same route through vgetfield, and the defaulted variant falls back to
// directory members or built-in values. Arrays are copied in and owned by the directory until
// TIFFFreeDirectory, while gets hand out pointers to those copies. The tag extender and the ignore
// list are shared by the whole process and have no locking.
TIFFExtendProc tag_extender = nullptr;

constexpr int ignore_capacity = 126;
int ignore_tags[ignore_capacity];
int ignore_count = 0;

// Bytes of n elements of `size`, or 0 when that does not fit in 32 bits.
uint32_t array_bytes(uint64_t n, uint32_t size) {
  // n is tested as well as the product because the product can wrap in 64 bits: 2^62 + 1 elements
  // of 4 bytes would come out as 4. The limit is INT32_MAX because _TIFFmalloc takes a signed
  // 32-bit size.
  uint64_t bytes = n * size;
  return n > UINT32_MAX || bytes > INT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

// Replaces an owned array with a fresh copy. The old block is freed first, so source must not
// point into it. A null source, a zero or oversized count and a failed allocation all leave
// *target null, which is how a caller can tell that nothing was stored.
void set_array(void **target, const void *source, uint64_t n, uint32_t size) {
  if (*target != nullptr) {
    _TIFFfree(*target);
    *target = nullptr;
  }
  if (source == nullptr) return;
  uint32_t bytes = array_bytes(n, size);
  if (bytes == 0) return;
  *target = _TIFFmalloc(static_cast<int32_t>(bytes));
  if (*target != nullptr) std::memcpy(*target, source, bytes);
}

// Entries of a colour map or transfer curve: 2^bits-per-sample, in 64 bits so that any depth is defined.
uint64_t curve_entries(const TIFFDirectory *td) {
  // Shifting a 64-bit value by 64 or more is undefined, so such depths give a count that
  // array_bytes refuses. 8 bits give 256 entries, 16 bits 65536.
  return td->td_bitspersample >= 64 ? UINT64_MAX : uint64_t{1} << td->td_bitspersample;
}

// Reads a count and then a pointer from ap. The count goes out through v even on refusal, so that
// the caller can name it in the error message.
bool set_extra_samples(TIFFDirectory *td, va_list ap, uint32_t *v) {
  *v = static_cast<uint32_t>(va_arg(ap, int));
  // The count is unsigned by now, so a negative argument has become a huge number and fails here
  // too.
  if (*v > td->td_samplesperpixel) return false;
  uint16_t *va = va_arg(ap, uint16_t *);
  if (*v > 0 && va == nullptr) return false;
  // The 999 replacement is written into the caller's own array, which must therefore be writable.
  // The directory is not touched until every entry has passed.
  for (uint32_t i = 0; i < *v; i++) {
    if (va[i] > EXTRASAMPLE_UNASSALPHA) {
      // Some writers give 999 for unassociated alpha.
      if (va[i] == 999) va[i] = EXTRASAMPLE_UNASSALPHA;
      else return false;
    }
  }
  td->td_extrasamples = static_cast<uint16_t>(*v);
  set_array(reinterpret_cast<void **>(&td->td_sampleinfo), va, *v, 2);
  return true;
}

// The number of whole zero-terminated names in the first `slen` bytes, at most `want` of them, and through
// `used` the bytes up to and including the last one's zero.
uint32_t count_ink_names(const char *s, uint32_t slen, uint32_t want, uint32_t *used) {
  // For "Cyan" and "Magenta", each with its zero, slen 13 and want 2, used becomes 5 and then 13,
  // and the result is 2.
  uint32_t names = 0, i = 0;
  *used = 0;
  while (names < want && i < slen) {
    const void *z = std::memchr(s + i, 0, slen - i);
    // A last name whose zero lies beyond slen is not counted, and used stays at the end of the
    // name before it.
    if (z == nullptr) break;
    i = static_cast<uint32_t>(static_cast<const char *>(z) - s) + 1;
    names++;
    *used = i;
  }
  return names;
}

// The pointer returned goes stale once set_custom grows the list, since the reallocation may move
// it.
TIFFTagValue *find_custom(TIFFDirectory *td, uint32_t tag) {
  for (int i = 0; i < td->td_customValueCount; i++)
    if (td->td_customValues[i].info->field_tag == tag) return &td->td_customValues[i];
  return nullptr;
}

// Finds or appends the tag's slot, works out the element count from the field description, then
// takes the value from ap either through a pointer or element by element. What is read from ap
// depends wholly on that description, so the caller's arguments must match it in number, order and
// type.
int set_custom(TIFF *tif, uint32_t tag, const TIFFFieldInfo *fip, va_list ap) {
  static const char module[] = "_TIFFVSetField";
  TIFFDirectory *td = &tif->tif_dir;
  TIFFTagValue *tv = find_custom(td, tag);
  if (tv != nullptr) {
    // The old value goes before the new one is read, so passing back the pointer that get_custom
    // returned for this tag would read freed memory.
    _TIFFfree(tv->value);
    tv->value = nullptr;
  } else {
    TIFFTagValue *grown = static_cast<TIFFTagValue *>(
        _TIFFCheckRealloc(tif, td->td_customValues, static_cast<size_t>(td->td_customValueCount) + 1,
                          sizeof(TIFFTagValue), "for list of custom values"));
    if (grown == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Failed to allocate space for list of custom values",
                   tif->tif_name);
      return 0;
    }
    // Stored at once, because the reallocation may have moved the list and left the old pointer
    // dead. The count goes up only after the growth has succeeded.
    td->td_customValues = grown;
    tv = &grown[td->td_customValueCount++];
    // The description is borrowed, not copied, so it must live as long as the value does;
    // get_custom and TIFFGetTagListEntry read it later.
    tv->info = fip;
    tv->value = nullptr;
    tv->count = 0;
  }
  int size = _TIFFDataSize(fip->field_type);
  if (size == 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Bad field type %d for \"%s\"", tif->tif_name, fip->field_type,
                 fip->field_name);
    return 0;
  }
  // A passed count comes before the value in ap and must be read first even for text, or the text
  // pointer would be fetched from the wrong place. VARIABLE2 fields pass it as uint32, others as
  // int.
  if (fip->field_passcount) {
    if (fip->field_writecount == TIFF_VARIABLE2) tv->count = static_cast<int>(va_arg(ap, uint32_t));
    else tv->count = va_arg(ap, int);
  } else if (fip->field_writecount == TIFF_VARIABLE || fip->field_writecount == TIFF_VARIABLE2) {
    tv->count = 1;
  } else if (fip->field_writecount == TIFF_SPP) {
    // One element per sample, using SamplesPerPixel as it stands now; a later change to that tag
    // does not resize this value.
    tv->count = td->td_samplesperpixel;
  } else {
    tv->count = fip->field_writecount;
  }
  // Text sets its own count, its length plus the closing zero, and overrides whatever was worked
  // out above: "abc" is stored as 4 bytes.
  if (fip->field_type == TIFF_ASCII) {
    const char *text = va_arg(ap, const char *);
    size_t len = text != nullptr ? std::strlen(text) : 0;
    if (text == nullptr || len >= INT32_MAX) {
      tv->count = 0;
      return 0;
    }
    tv->value = _TIFFmalloc(static_cast<int32_t>(len + 1));
    if (tv->value == nullptr) {
      tv->count = 0;
      return 0;
    }
    std::memcpy(tv->value, text, len + 1);
    tv->count = static_cast<int>(len + 1);
    return 1;
  }
  // An explicit count of zero is a valid empty value and succeeds with a null pointer. For a field
  // without a passed count, nothing to store is a failure.
  if (tv->count <= 0) {
    tv->count = 0;
    return tv->count == 0 && fip->field_passcount ? 1 : 0;
  }
  tv->value = _TIFFCheckMalloc(tif, static_cast<size_t>(tv->count), static_cast<size_t>(size), "Tag Value");
  if (tv->value == nullptr) {
    tv->count = 0;
    return 0;
  }
  // These tags hold two values that callers pass as two separate arguments, not as an array, so
  // they must avoid the pointer branch although their count exceeds 1.
  bool pair_tag = tag == TIFFTAG_PAGENUMBER || tag == TIFFTAG_HALFTONEHINTS || tag == TIFFTAG_YCBCRSUBSAMPLING ||
                  tag == TIFFTAG_DOTRANGE;
  // Everything but a single fixed value or a pair comes through one pointer. Even a one-element
  // array takes this branch when the field's count is variable or passed.
  if ((fip->field_passcount || fip->field_writecount == TIFF_VARIABLE || fip->field_writecount == TIFF_VARIABLE2 ||
       fip->field_writecount == TIFF_SPP || tv->count > 1) &&
      !pair_tag) {
    const void *src = va_arg(ap, const void *);
    if (src == nullptr) {
      _TIFFfree(tv->value);
      tv->value = nullptr;
      tv->count = 0;
      return 0;
    }
    std::memcpy(tv->value, src, static_cast<size_t>(tv->count) * static_cast<size_t>(size));
    return 1;
  }
  char *val = static_cast<char *>(tv->value);
  for (int i = 0; i < tv->count; i++, val += size) {
    // Variadic calls promote small integers to int and float to double, so each case reads the
    // promoted type and narrows it. Reading the narrow type directly would be undefined.
    switch (fip->field_type) {
      case TIFF_BYTE:
      case TIFF_UNDEFINED:
      case TIFF_SBYTE: *reinterpret_cast<uint8_t *>(val) = static_cast<uint8_t>(va_arg(ap, int)); break;
      case TIFF_SHORT:
      case TIFF_SSHORT: {
        uint16_t s = static_cast<uint16_t>(va_arg(ap, int));
        std::memcpy(val, &s, 2);
      } break;
      case TIFF_LONG:
      case TIFF_SLONG:
      case TIFF_IFD: {
        uint32_t l = va_arg(ap, uint32_t);
        std::memcpy(val, &l, 4);
      } break;
      // Rationals are held in memory as a 4-byte float, not as numerator and denominator, and
      // get_custom copies them out the same way.
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL:
      case TIFF_FLOAT: {
        float f = static_cast<float>(va_arg(ap, double));
        std::memcpy(val, &f, 4);
      } break;
      case TIFF_DOUBLE: {
        double d = va_arg(ap, double);
        std::memcpy(val, &d, 8);
      } break;
      default: std::memset(val, 0, static_cast<size_t>(size)); return 0;
    }
  }
  return 1;
}

// Mirrors set_custom: a passed count goes out first, then either the stored pointer or the single
// values. Pointers lead to the directory's own memory and hold until the tag is set again or the
// directory is freed.
int get_custom(TIFF *tif, uint32_t tag, const TIFFFieldInfo *fip, va_list ap) {
  TIFFTagValue *tv = find_custom(&tif->tif_dir, tag);
  // All custom tags share one field bit, so the presence test in TIFFVGetField can pass because of
  // a different custom tag; this lookup decides whether this one is there.
  if (tv == nullptr) return 0;
  // The description saved with the value replaces the one passed in, so the value is read by the
  // same rules that stored it.
  fip = tv->info;
  if (fip->field_passcount) {
    if (fip->field_readcount == TIFF_VARIABLE2) *va_arg(ap, uint32_t *) = static_cast<uint32_t>(tv->count);
    else *va_arg(ap, uint16_t *) = static_cast<uint16_t>(tv->count);
    *va_arg(ap, void **) = tv->value;
    return 1;
  }
  bool pair_tag = tag == TIFFTAG_PAGENUMBER || tag == TIFFTAG_HALFTONEHINTS || tag == TIFFTAG_YCBCRSUBSAMPLING ||
                  tag == TIFFTAG_DOTRANGE;
  if ((fip->field_type == TIFF_ASCII || fip->field_readcount == TIFF_VARIABLE ||
       fip->field_readcount == TIFF_VARIABLE2 || fip->field_readcount == TIFF_SPP || tv->count > 1) &&
      !pair_tag) {
    *va_arg(ap, void **) = tv->value;
    return 1;
  }
  const char *val = static_cast<const char *>(tv->value);
  // A pair tag makes two rounds here and so needs two output pointers; other tags that get this
  // far have at most one element.
  for (int i = 0; i < tv->count; i++, val += _TIFFDataSize(fip->field_type)) {
    switch (fip->field_type) {
      case TIFF_BYTE:
      case TIFF_UNDEFINED:
      case TIFF_SBYTE: std::memcpy(va_arg(ap, uint8_t *), val, 1); break;
      case TIFF_SHORT:
      case TIFF_SSHORT: std::memcpy(va_arg(ap, uint16_t *), val, 2); break;
      case TIFF_LONG:
      case TIFF_SLONG:
      case TIFF_IFD: std::memcpy(va_arg(ap, uint32_t *), val, 4); break;
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL:
      case TIFF_FLOAT: std::memcpy(va_arg(ap, float *), val, 4); break;
      case TIFF_DOUBLE: std::memcpy(va_arg(ap, double *), val, 8); break;
      default: return 0;
    }
  }
  return 1;
}

// Builds the default curve on first request and stores it in the directory, which then owns it.
// Either all the needed curves are kept or none are.
bool build_transfer_default(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  // 30 bits would need 2^31 bytes for one curve, just over the INT32_MAX limit, so the refusal
  // comes before the shift.
  if (td->td_bitspersample >= 30) return false;
  uint32_t n = 1u << td->td_bitspersample;
  uint32_t bytes = array_bytes(n, 2);
  if (bytes == 0) return false;
  uint16_t *tf0 = static_cast<uint16_t *>(_TIFFmalloc(static_cast<int32_t>(bytes)));
  if (tf0 == nullptr) return false;
  tf0[0] = 0;
  // A power curve with exponent 2.2 scaled to 16 bits: at 8 bits, code 128 gives about 14386 and
  // code 255 gives 65535. Starting at 1 also means that a one-entry curve never reaches the
  // division by n - 1.
  for (uint32_t i = 1; i < n; i++) {
    double t = static_cast<double>(i) / (n - 1.0);
    tf0[i] = static_cast<uint16_t>(std::floor(65535.0 * std::pow(t, 2.2) + 0.5));
  }
  td->td_transferfunction[0] = tf0;
  // With more than one colour sample, green and blue get copies of their own, not shared pointers,
  // because TIFFFreeDirectory frees each of the three separately.
  if (td->td_samplesperpixel - td->td_extrasamples > 1) {
    for (int c = 1; c < 3; c++) {
      td->td_transferfunction[c] = static_cast<uint16_t *>(_TIFFmalloc(static_cast<int32_t>(bytes)));
      if (td->td_transferfunction[c] == nullptr) {
        // Curves not allocated yet are still null, and freeing null does nothing, so the loop can
        // cover all three.
        for (int k = 0; k < 3; k++) {
          _TIFFfree(td->td_transferfunction[k]);
          td->td_transferfunction[k] = nullptr;
        }
        return false;
      }
      std::memcpy(td->td_transferfunction[c], tf0, bytes);
    }
  }
  // From here on the tag counts as set, so later gets find the curve without building it again.
  TIFFSetFieldBit(tif, FIELD_TRANSFERFUNCTION);
  return true;
}

// Reverses the formats table in set_enumerated. The complex formats have no old DataType code, so
// they clear ok and the 0 returned with it must not be used.
uint16_t data_type_of(uint16_t sampleformat, bool *ok) {
  *ok = true;
  switch (sampleformat) {
    case SAMPLEFORMAT_UINT: return 2;
    case SAMPLEFORMAT_INT: return 1;
    case SAMPLEFORMAT_IEEEFP: return 3;
    case SAMPLEFORMAT_VOID: return 0;
    default: *ok = false; return 0;
  }
}

}  // namespace

namespace tagimage {

// Picks the byte swap to run on decoded data from the sample depth and format. It has to run again
// when either changes, which the set steps for BitsPerSample and SampleFormat do.
void set_post_decode(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  // The reset comes first so that files needing no swap, and depths not listed below such as 8
  // bits, end up with no swapping.
  tif->tif_postdecode = _TIFFNoPostDecode;
  if (!(tif->tif_flags & TIFF_SWAB)) return;
  // Complex samples swap by their halves.
  const bool complex = td->td_sampleformat == SAMPLEFORMAT_COMPLEXINT ||
                       td->td_sampleformat == SAMPLEFORMAT_COMPLEXIEEEFP;
  switch (td->td_bitspersample) {
    case 16: tif->tif_postdecode = _TIFFSwab16BitData; break;
    case 24: tif->tif_postdecode = _TIFFSwab24BitData; break;
    case 32:
      // A 32-bit complex integer is two 16-bit numbers; swapping all four bytes as one unit would
      // also exchange its two parts.
      tif->tif_postdecode = td->td_sampleformat == SAMPLEFORMAT_COMPLEXINT ? _TIFFSwab16BitData : _TIFFSwab32BitData;
      break;
    case 64: tif->tif_postdecode = complex ? _TIFFSwab32BitData : _TIFFSwab64BitData; break;
    // No 128-bit swap is needed: a sample this wide is handled as two 64-bit units, which suits a
    // complex pair of doubles.
    case 128: tif->tif_postdecode = _TIFFSwab64BitData; break;
    default: break;
  }
}

}  // namespace tagimage

namespace {

// A set call as its steps see it; a refused value is kept for the message.
struct SetCall {
  TIFF *tif;
  TIFFDirectory *td;
  const TIFFFieldInfo *fip;
  int v = 0;
  uint32_t v32 = 0;
};

// What a step made of the call: stored, refused (the value to report as signed or unsigned), failed having said
// why, or not one of its tags.
enum class Set { kStored, kBadValue, kBadValue32, kFailed, kOther };

// Tags stored as they come.
Set set_plain(SetCall &c, uint32_t tag, va_list ap) {
  TIFFDirectory *td = c.td;
  // Each case must read the promoted type that callers pass, uint32_t, int or double. A wrong type
  // here would also misplace any argument after it.
  switch (tag) {
    case TIFFTAG_SUBFILETYPE: td->td_subfiletype = va_arg(ap, uint32_t); break;
    case TIFFTAG_IMAGEWIDTH: td->td_imagewidth = va_arg(ap, uint32_t); break;
    case TIFFTAG_IMAGELENGTH: td->td_imagelength = va_arg(ap, uint32_t); break;
    case TIFFTAG_IMAGEDEPTH: td->td_imagedepth = va_arg(ap, uint32_t); break;
    case TIFFTAG_PHOTOMETRIC: td->td_photometric = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_THRESHHOLDING: td->td_threshholding = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_MINSAMPLEVALUE: td->td_minsamplevalue = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_MAXSAMPLEVALUE: td->td_maxsamplevalue = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_YCBCRPOSITIONING: td->td_ycbcrpositioning = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_SMINSAMPLEVALUE: td->td_sminsamplevalue = va_arg(ap, double); break;
    case TIFFTAG_SMAXSAMPLEVALUE: td->td_smaxsamplevalue = va_arg(ap, double); break;
    case TIFFTAG_XRESOLUTION: td->td_xresolution = static_cast<float>(va_arg(ap, double)); break;
    case TIFFTAG_YRESOLUTION: td->td_yresolution = static_cast<float>(va_arg(ap, double)); break;
    case TIFFTAG_XPOSITION: td->td_xposition = static_cast<float>(va_arg(ap, double)); break;
    case TIFFTAG_YPOSITION: td->td_yposition = static_cast<float>(va_arg(ap, double)); break;
    case TIFFTAG_PAGENUMBER:
      td->td_pagenumber[0] = static_cast<uint16_t>(va_arg(ap, int));
      td->td_pagenumber[1] = static_cast<uint16_t>(va_arg(ap, int));
      break;
    case TIFFTAG_HALFTONEHINTS:
      td->td_halftonehints[0] = static_cast<uint16_t>(va_arg(ap, int));
      td->td_halftonehints[1] = static_cast<uint16_t>(va_arg(ap, int));
      break;
    case TIFFTAG_YCBCRSUBSAMPLING:
      td->td_ycbcrsubsampling[0] = static_cast<uint16_t>(va_arg(ap, int));
      td->td_ycbcrsubsampling[1] = static_cast<uint16_t>(va_arg(ap, int));
      break;
    // Nothing has been read from ap on this path. The steps rely on that, since _TIFFVSetField
    // offers the same list to the next one.
    default: return Set::kOther;
  }
  return Set::kStored;
}

// Tags whose values are a range of codes, and the member each sets.
struct CodedField {
  uint32_t tag;
  // A pointer to member lets one loop check and store all these tags, provided the directory
  // member is a uint16_t.
  uint16_t TIFFDirectory::*member;
  // Both ends are allowed values. Orientation, for instance, takes 1 to 8 and refuses 0 and 9.
  int low, high;
};

constexpr CodedField coded_fields[] = {
    {TIFFTAG_FILLORDER, &TIFFDirectory::td_fillorder, FILLORDER_MSB2LSB, FILLORDER_LSB2MSB},
    {TIFFTAG_ORIENTATION, &TIFFDirectory::td_orientation, ORIENTATION_TOPLEFT, ORIENTATION_LEFTBOT},
    {TIFFTAG_PLANARCONFIG, &TIFFDirectory::td_planarconfig, PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE},
    {TIFFTAG_RESOLUTIONUNIT, &TIFFDirectory::td_resolutionunit, RESUNIT_NONE, RESUNIT_CENTIMETER},
    {TIFFTAG_SAMPLEFORMAT, &TIFFDirectory::td_sampleformat, SAMPLEFORMAT_UINT, SAMPLEFORMAT_COMPLEXIEEEFP},
};

// Checks a code against its range before storing it, and leaves the refused value in c.v for the
// error message.
Set set_enumerated(SetCall &c, uint32_t tag, va_list ap) {
  if (tag == TIFFTAG_DATATYPE) {
    // The old DataType codes, 0 to 3, stand for SampleFormat's void, int, uint and IEEE float.
    static constexpr int formats[] = {SAMPLEFORMAT_VOID, SAMPLEFORMAT_INT, SAMPLEFORMAT_UINT, SAMPLEFORMAT_IEEEFP};
    c.v = va_arg(ap, int);
    if (c.v < 0 || c.v > 3) return Set::kBadValue;
    c.td->td_sampleformat = static_cast<uint16_t>(formats[c.v]);
    return Set::kStored;
  }
  for (const CodedField &field : coded_fields) {
    if (field.tag != tag) continue;
    c.v = va_arg(ap, int);
    if (c.v < field.low || c.v > field.high) return Set::kBadValue;
    c.td->*field.member = static_cast<uint16_t>(c.v);
    // The format can change the unit of swapping, as from 32 to 16 bits for complex integers. If
    // no swap is in force there is nothing to revise, and setting BitsPerSample later makes the
    // choice afresh.
    if (tag == TIFFTAG_SAMPLEFORMAT && c.tif->tif_postdecode != _TIFFNoPostDecode) tagimage::set_post_decode(c.tif);
    return Set::kStored;
  }
  return Set::kOther;
}

// A tile side: a multiple of 16, though one read from a file is taken with a warning.
Set set_tile_side(SetCall &c, uint32_t *target, const char *side, va_list ap) {
  c.v32 = va_arg(ap, uint32_t);
  if (c.v32 % 16) {
    // A side of 20 leaves 4 over 16: a file opened for writing refuses it, while one opened
    // read-only keeps it so that the image can still be read.
    if (c.tif->tif_mode != O_RDONLY) return Set::kBadValue32;
    TIFFWarningExt(c.tif->tif_clientdata, c.tif->tif_name, "Nonstandard tile %s %d, convert file", side, c.v32);
  }
  *target = c.v32;
  // Setting either side is enough to mark the image as tiled.
  c.tif->tif_flags |= TIFF_ISTILED;
  return Set::kStored;
}

// Switches codecs in a fixed order: clean up the old one, install the new one, then record its
// number. td_compression therefore changes only once the new scheme has been accepted.
Set set_compression(SetCall &c, va_list ap) {
  TIFF *tif = c.tif;
  int v = va_arg(ap, int) & 0xffff;
  // Without the field bit no scheme has been chosen for this directory, so there is no codec to
  // clean up. Setting the same scheme again keeps the codec and its state.
  if (TIFFFieldSet(tif, FIELD_COMPRESSION)) {
    if (c.td->td_compression == v) return Set::kStored;
    (*tif->tif_cleanup)(tif);
    // The setup flag belonged to the old codec; left standing, it would vouch for a codec that has
    // not been set up.
    tif->tif_flags &= ~TIFF_CODERSETUP;
  }
  if (!TIFFSetCompressionScheme(tif, v)) return Set::kFailed;
  c.td->td_compression = static_cast<uint16_t>(v);
  return Set::kStored;
}

// Tags of the image's layout: samples, strips, tiles and compression.
Set set_layout(SetCall &c, uint32_t tag, va_list ap) {
  TIFFDirectory *td = c.td;
  switch (tag) {
    case TIFFTAG_BITSPERSAMPLE:
      td->td_bitspersample = static_cast<uint16_t>(va_arg(ap, int));
      // The byte swap depends on the depth, so it is chosen again with every change.
      tagimage::set_post_decode(c.tif);
      return Set::kStored;
    case TIFFTAG_SAMPLESPERPIXEL:
      c.v = va_arg(ap, int);
      if (c.v == 0) return Set::kBadValue;
      td->td_samplesperpixel = static_cast<uint16_t>(c.v);
      return Set::kStored;
    case TIFFTAG_ROWSPERSTRIP:
      c.v32 = va_arg(ap, uint32_t);
      if (c.v32 == 0) return Set::kBadValue32;
      td->td_rowsperstrip = c.v32;
      // A stripped image is described as tiles as wide as the image and one strip high, so tile
      // fields are filled for both layouts. Dimensions already set as real tiles are left alone.
      // The width is the one known at this moment, so ImageWidth should be set before
      // RowsPerStrip.
      if (!TIFFFieldSet(c.tif, FIELD_TILEDIMENSIONS)) {
        td->td_tilelength = c.v32;
        td->td_tilewidth = td->td_imagewidth;
      }
      return Set::kStored;
    case TIFFTAG_TILEWIDTH: return set_tile_side(c, &td->td_tilewidth, "width", ap);
    case TIFFTAG_TILELENGTH: return set_tile_side(c, &td->td_tilelength, "length", ap);
    case TIFFTAG_TILEDEPTH:
      c.v32 = va_arg(ap, uint32_t);
      if (c.v32 == 0) return Set::kBadValue32;
      td->td_tiledepth = c.v32;
      return Set::kStored;
    case TIFFTAG_COMPRESSION: return set_compression(c, ap);
    default: return Set::kOther;
  }
}

// The colour map's or transfer function's curves, of 2^bits entries each; all or none are kept.
Set set_curves(SetCall &c, uint16_t **curves, int count, va_list ap) {
  // The size follows from BitsPerSample as it stands now, so that tag has to be set before the
  // curves, and each array passed in must hold that many entries.
  uint64_t n = curve_entries(c.td);
  bool stored = true;
  for (int i = 0; i < count; i++) {
    // The loop goes on after a failure, so each curve's argument is read and its old copy replaced
    // whatever happened to the others.
    set_array(reinterpret_cast<void **>(&curves[i]), va_arg(ap, uint16_t *), n, 2);
    if (curves[i] == nullptr) stored = false;
  }
  if (stored) return Set::kStored;
  TIFFErrorExt(c.tif->tif_clientdata, "_TIFFVSetField", "%s: No space for \"%s\" tag", c.tif->tif_name,
               c.fip->field_name);
  // Clears three pointers whatever count is, so curves must point to an array of three. Unused
  // ones are null or left from an earlier set, and both may be freed.
  for (int i = 0; i < 3; i++) {
    _TIFFfree(curves[i]);
    curves[i] = nullptr;
  }
  // The earlier curves are gone as well, so the bit must go too, or a get would report the tag as
  // set and return null pointers.
  TIFFClrFieldBit(c.tif, c.fip->field_bit);
  return Set::kFailed;
}

// Takes a byte count and a block of names that each end in a zero, and requires at least one name
// per sample. SamplesPerPixel must therefore be set first.
Set set_ink_names(SetCall &c, va_list ap) {
  TIFFDirectory *td = c.td;
  c.v32 = va_arg(ap, uint32_t);
  const char *s = va_arg(ap, const char *);
  uint32_t used = 0;
  uint32_t names = s != nullptr ? count_ink_names(s, c.v32, td->td_samplesperpixel, &used) : 0;
  if (c.v32 == 0 || names < td->td_samplesperpixel) {
    TIFFErrorExt(c.tif->tif_clientdata, "TIFFSetField", "%s: Invalid InkNames value; expecting %d names, found %d",
                 c.tif->tif_name, td->td_samplesperpixel, names);
    return Set::kFailed;
  }
  // Only the bytes of the names that were wanted are copied: with 4 samples and 5 names, the fifth
  // is dropped.
  set_array(reinterpret_cast<void **>(&td->td_inknames), s, used, 1);
  if (td->td_inknames == nullptr) return Set::kFailed;
  td->td_inknameslen = static_cast<int>(used);
  return Set::kStored;
}

// Tags whose values are arrays the directory keeps a copy of.
Set set_arrays(SetCall &c, uint32_t tag, va_list ap) {
  TIFFDirectory *td = c.td;
  switch (tag) {
    case TIFFTAG_COLORMAP: return set_curves(c, td->td_colormap, 3, ap);
    case TIFFTAG_TRANSFERFUNCTION:
      // Three curves for several colour samples, otherwise one: RGB with alpha has 4 - 1 = 3 and
      // reads three pointers, grey with alpha has 2 - 1 = 1 and reads one. Callers must pass that
      // many.
      return set_curves(c, td->td_transferfunction, td->td_samplesperpixel - td->td_extrasamples > 1 ? 3 : 1, ap);
    case TIFFTAG_EXTRASAMPLES: return set_extra_samples(td, ap, &c.v32) ? Set::kStored : Set::kBadValue32;
    // The older yes-or-no alpha tag is kept as ExtraSamples: a nonzero value becomes one extra
    // sample of associated alpha.
    case TIFFTAG_MATTEING:
      td->td_extrasamples = va_arg(ap, int) != 0 ? 1 : 0;
      if (td->td_extrasamples) {
        uint16_t sv = EXTRASAMPLE_ASSOCALPHA;
        set_array(reinterpret_cast<void **>(&td->td_sampleinfo), &sv, 1, 2);
      }
      return Set::kStored;
    case TIFFTAG_SUBIFD:
      if (c.tif->tif_flags & TIFF_INSUBIFD) {
        TIFFErrorExt(c.tif->tif_clientdata, "_TIFFVSetField", "%s: Sorry, cannot nest SubIFDs", c.tif->tif_name);
        return Set::kFailed;
      }
      td->td_nsubifd = static_cast<uint16_t>(va_arg(ap, int));
      // The count was narrowed to 16 bits when stored, and the copy uses the stored count, so the
      // two agree.
      set_array(reinterpret_cast<void **>(&td->td_subifd), va_arg(ap, uint32_t *), td->td_nsubifd, 4);
      return Set::kStored;
    case TIFFTAG_INKNAMES: return set_ink_names(c, ap);
    default: return Set::kOther;
  }
}

}  // namespace

extern "C" {

// The default setter behind tif_tagmethods.vsetfield. It finds the way to store the tag, and turns
// the result into either the set bit and dirty flag or an error message.
int _TIFFVSetField(TIFF *tif, uint32_t tag, va_list ap) {
  static const char module[] = "_TIFFVSetField";
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  if (fip == nullptr) return 0;
  SetCall c{tif, &tif->tif_dir, fip};
  Set result = Set::kOther;
  // Custom fields share a single bit and have no directory member of their own, so they bypass the
  // steps that match on the tag number.
  if (fip->field_bit == FIELD_CUSTOM) {
    result = set_custom(tif, tag, fip, ap) ? Set::kStored : Set::kFailed;
  } else {
    // The order matters little because a step that does not know the tag returns kOther without
    // reading ap; the first to claim the tag ends the search.
    for (auto step : {set_plain, set_enumerated, set_layout, set_arrays})
      if ((result = step(c, tag, ap)) != Set::kOther) break;
  }
  switch (result) {
    case Set::kStored:
      // Only a stored value marks the field as present and the directory as changed; a refused
      // value does neither.
      TIFFSetFieldBit(tif, fip->field_bit);
      tif->tif_flags |= TIFF_DIRTYDIRECT;
      return 1;
    case Set::kBadValue:
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Bad value %d for \"%s\" tag", tif->tif_name, c.v, fip->field_name);
      return 0;
    case Set::kBadValue32:
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Bad value %u for \"%s\" tag", tif->tif_name, c.v32,
                   fip->field_name);
      return 0;
    case Set::kFailed: return 0;
    // The field table knows this tag but no step stores it. Tags above 0xffff cannot occur in a
    // file's 16-bit tag field, so the message calls them pseudo-tags.
    case Set::kOther:
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Invalid %stag \"%s\" (not supported by codec)", tif->tif_name,
                   tag > 0xffff ? "pseudo-" : "", fip->field_name);
      return 0;
  }
  return 0;
}

// The public way in: it refuses unknown tags and changes that come too late, then calls the
// handle's method.
int TIFFVSetField(TIFF *tif, uint32_t tag, va_list ap) {
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  if (fip == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFSetField", "%s: Unknown %stag %u", tif->tif_name,
                 tag > 0xffff ? "pseudo-" : "", tag);
    return 0;
  }
  // Once writing has begun, a tag can change only if its description allows it. ImageLength is
  // exempt, so an image can grow as rows are added.
  if (tag != TIFFTAG_IMAGELENGTH && (tif->tif_flags & TIFF_BEENWRITING) && !fip->field_oktochange) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFSetField", "%s: Cannot modify tag \"%s\" while writing", tif->tif_name,
                 fip->field_name);
    return 0;
  }
  // Called through the pointer so that a replacement installed on this handle sees the tag first;
  // TIFFDefaultDirectory sets it to _TIFFVSetField.
  return (*tif->tif_tagmethods.vsetfield)(tif, tag, ap);
}

int TIFFSetField(TIFF *tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  int status = TIFFVSetField(tif, tag, ap);
  va_end(ap);
  return status;
}

// The default getter behind tif_tagmethods.vgetfield. Scalars are copied to the caller, but arrays
// go out as pointers into the directory, which the caller must not free. It does not test whether
// the tag was set; TIFFVGetField has done that.
int _TIFFVGetField(TIFF *tif, uint32_t tag, va_list ap) {
  TIFFDirectory *td = &tif->tif_dir;
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  if (fip == nullptr) return 0;
  // Custom fields are switched on 0 so that they fall to the default case even when their number
  // matches one of the cases above it.
  switch (fip->field_bit == FIELD_CUSTOM ? 0u : tag) {
    case TIFFTAG_SUBFILETYPE: *va_arg(ap, uint32_t *) = td->td_subfiletype; break;
    case TIFFTAG_IMAGEWIDTH: *va_arg(ap, uint32_t *) = td->td_imagewidth; break;
    case TIFFTAG_IMAGELENGTH: *va_arg(ap, uint32_t *) = td->td_imagelength; break;
    case TIFFTAG_BITSPERSAMPLE: *va_arg(ap, uint16_t *) = td->td_bitspersample; break;
    case TIFFTAG_COMPRESSION: *va_arg(ap, uint16_t *) = td->td_compression; break;
    case TIFFTAG_PHOTOMETRIC: *va_arg(ap, uint16_t *) = td->td_photometric; break;
    case TIFFTAG_THRESHHOLDING: *va_arg(ap, uint16_t *) = td->td_threshholding; break;
    case TIFFTAG_FILLORDER: *va_arg(ap, uint16_t *) = td->td_fillorder; break;
    case TIFFTAG_ORIENTATION: *va_arg(ap, uint16_t *) = td->td_orientation; break;
    case TIFFTAG_SAMPLESPERPIXEL: *va_arg(ap, uint16_t *) = td->td_samplesperpixel; break;
    case TIFFTAG_ROWSPERSTRIP: *va_arg(ap, uint32_t *) = td->td_rowsperstrip; break;
    case TIFFTAG_MINSAMPLEVALUE: *va_arg(ap, uint16_t *) = td->td_minsamplevalue; break;
    case TIFFTAG_MAXSAMPLEVALUE: *va_arg(ap, uint16_t *) = td->td_maxsamplevalue; break;
    case TIFFTAG_SMINSAMPLEVALUE: *va_arg(ap, double *) = td->td_sminsamplevalue; break;
    case TIFFTAG_SMAXSAMPLEVALUE: *va_arg(ap, double *) = td->td_smaxsamplevalue; break;
    case TIFFTAG_XRESOLUTION: *va_arg(ap, float *) = td->td_xresolution; break;
    case TIFFTAG_YRESOLUTION: *va_arg(ap, float *) = td->td_yresolution; break;
    case TIFFTAG_PLANARCONFIG: *va_arg(ap, uint16_t *) = td->td_planarconfig; break;
    case TIFFTAG_XPOSITION: *va_arg(ap, float *) = td->td_xposition; break;
    case TIFFTAG_YPOSITION: *va_arg(ap, float *) = td->td_yposition; break;
    case TIFFTAG_RESOLUTIONUNIT: *va_arg(ap, uint16_t *) = td->td_resolutionunit; break;
    case TIFFTAG_PAGENUMBER:
      *va_arg(ap, uint16_t *) = td->td_pagenumber[0];
      *va_arg(ap, uint16_t *) = td->td_pagenumber[1];
      break;
    case TIFFTAG_HALFTONEHINTS:
      *va_arg(ap, uint16_t *) = td->td_halftonehints[0];
      *va_arg(ap, uint16_t *) = td->td_halftonehints[1];
      break;
    case TIFFTAG_COLORMAP:
      *va_arg(ap, uint16_t **) = td->td_colormap[0];
      *va_arg(ap, uint16_t **) = td->td_colormap[1];
      *va_arg(ap, uint16_t **) = td->td_colormap[2];
      break;
    // Strips and tiles share one pair of arrays, so either tag name returns the same table.
    case TIFFTAG_STRIPOFFSETS:
    case TIFFTAG_TILEOFFSETS: *va_arg(ap, uint32_t **) = td->td_stripoffset; break;
    case TIFFTAG_STRIPBYTECOUNTS:
    case TIFFTAG_TILEBYTECOUNTS: *va_arg(ap, uint32_t **) = td->td_stripbytecount; break;
    case TIFFTAG_MATTEING:
      *va_arg(ap, uint16_t *) = (td->td_extrasamples == 1 && td->td_sampleinfo[0] == EXTRASAMPLE_ASSOCALPHA) ? 1 : 0;
      break;
    case TIFFTAG_EXTRASAMPLES:
      *va_arg(ap, uint16_t *) = td->td_extrasamples;
      *va_arg(ap, uint16_t **) = td->td_sampleinfo;
      break;
    case TIFFTAG_TILEWIDTH: *va_arg(ap, uint32_t *) = td->td_tilewidth; break;
    case TIFFTAG_TILELENGTH: *va_arg(ap, uint32_t *) = td->td_tilelength; break;
    case TIFFTAG_TILEDEPTH: *va_arg(ap, uint32_t *) = td->td_tiledepth; break;
    case TIFFTAG_DATATYPE: {
      bool ok;
      uint16_t dt = data_type_of(td->td_sampleformat, &ok);
      if (ok) *va_arg(ap, uint16_t *) = dt;
      break;
    }
    case TIFFTAG_SAMPLEFORMAT: *va_arg(ap, uint16_t *) = td->td_sampleformat; break;
    case TIFFTAG_IMAGEDEPTH: *va_arg(ap, uint32_t *) = td->td_imagedepth; break;
    case TIFFTAG_SUBIFD:
      *va_arg(ap, uint16_t *) = td->td_nsubifd;
      *va_arg(ap, uint32_t **) = td->td_subifd;
      break;
    case TIFFTAG_YCBCRPOSITIONING: *va_arg(ap, uint16_t *) = td->td_ycbcrpositioning; break;
    case TIFFTAG_YCBCRSUBSAMPLING:
      *va_arg(ap, uint16_t *) = td->td_ycbcrsubsampling[0];
      *va_arg(ap, uint16_t *) = td->td_ycbcrsubsampling[1];
      break;
    case TIFFTAG_TRANSFERFUNCTION:
      *va_arg(ap, uint16_t **) = td->td_transferfunction[0];
      // The number of pointers written follows the same rule as when setting, so a caller must
      // pass three for images with several colour samples.
      if (td->td_samplesperpixel - td->td_extrasamples > 1) {
        *va_arg(ap, uint16_t **) = td->td_transferfunction[1];
        *va_arg(ap, uint16_t **) = td->td_transferfunction[2];
      }
      break;
    case TIFFTAG_INKNAMES: *va_arg(ap, char **) = td->td_inknames; break;
    default:
      if (fip->field_bit != FIELD_CUSTOM) {
        TIFFErrorExt(tif->tif_clientdata, "_TIFFVGetField", "%s: Invalid %stag \"%s\" (not supported by codec)",
                     tif->tif_name, tag > 0xffff ? "pseudo-" : "", fip->field_name);
        return 0;
      }
      return get_custom(tif, tag, fip, ap);
  }
  return 1;
}

int TIFFVGetField(TIFF *tif, uint32_t tag, va_list ap) {
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  if (fip == nullptr) return 0;
  // Pseudo-tags skip the presence test and go straight to the method, which decides for itself
  // whether it has a value.
  if (tag <= 0xffff && !TIFFFieldSet(tif, fip->field_bit)) return 0;
  return (*tif->tif_tagmethods.vgetfield)(tif, tag, ap);
}

int TIFFGetField(TIFF *tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  int status = TIFFVGetField(tif, tag, ap);
  va_end(ap);
  return status;
}

// Tries the stored value first and falls back to a default only when that fails. Most fallbacks
// read the same directory members, which TIFFDefaultDirectory has already filled with starting
// values.
int TIFFVGetFieldDefaulted(TIFF *tif, uint32_t tag, va_list ap) {
  TIFFDirectory *td = &tif->tif_dir;
  {
    // The first attempt may use up arguments before failing, so it works on a copy and the
    // fallback still starts at the first output pointer.
    va_list copy;
    va_copy(copy, ap);
    int got = TIFFVGetField(tif, tag, copy);
    va_end(copy);
    if (got) return 1;
  }
  switch (tag) {
    case TIFFTAG_SUBFILETYPE: *va_arg(ap, uint32_t *) = td->td_subfiletype; return 1;
    case TIFFTAG_BITSPERSAMPLE: *va_arg(ap, uint16_t *) = td->td_bitspersample; return 1;
    case TIFFTAG_THRESHHOLDING: *va_arg(ap, uint16_t *) = td->td_threshholding; return 1;
    case TIFFTAG_FILLORDER: *va_arg(ap, uint16_t *) = td->td_fillorder; return 1;
    case TIFFTAG_ORIENTATION: *va_arg(ap, uint16_t *) = td->td_orientation; return 1;
    case TIFFTAG_SAMPLESPERPIXEL: *va_arg(ap, uint16_t *) = td->td_samplesperpixel; return 1;
    case TIFFTAG_ROWSPERSTRIP: *va_arg(ap, uint32_t *) = td->td_rowsperstrip; return 1;
    case TIFFTAG_MINSAMPLEVALUE: *va_arg(ap, uint16_t *) = td->td_minsamplevalue; return 1;
    case TIFFTAG_MAXSAMPLEVALUE: *va_arg(ap, uint16_t *) = td->td_maxsamplevalue; return 1;
    case TIFFTAG_PLANARCONFIG: *va_arg(ap, uint16_t *) = td->td_planarconfig; return 1;
    case TIFFTAG_RESOLUTIONUNIT: *va_arg(ap, uint16_t *) = td->td_resolutionunit; return 1;
    case TIFFTAG_SAMPLEFORMAT: *va_arg(ap, uint16_t *) = td->td_sampleformat; return 1;
    case TIFFTAG_YCBCRPOSITIONING: *va_arg(ap, uint16_t *) = td->td_ycbcrpositioning; return 1;
    case TIFFTAG_IMAGEDEPTH: *va_arg(ap, uint32_t *) = td->td_imagedepth; return 1;
    case TIFFTAG_TILEDEPTH: *va_arg(ap, uint32_t *) = td->td_tiledepth; return 1;
    case TIFFTAG_WHITEPOINT: {
      // One static array serves all handles, so a caller that wrote through the returned pointer
      // would change the default for everyone.
      static float whitepoint[2] = {0.3457419f, 0.3585604f};
      *va_arg(ap, float **) = whitepoint;
      return 1;
    }
    case TIFFTAG_INKSET: *va_arg(ap, uint16_t *) = INKSET_CMYK; return 1;
    case TIFFTAG_NUMBEROFINKS: *va_arg(ap, uint16_t *) = 4; return 1;
    // The full range of codes: 8 bits per sample give 0 and 255. Masking with 63 keeps the shift
    // count within what a 64-bit value allows.
    case TIFFTAG_DOTRANGE:
      *va_arg(ap, uint16_t *) = 0;
      *va_arg(ap, uint16_t *) = static_cast<uint16_t>((uint64_t{1} << (td->td_bitspersample & 63)) - 1);
      return 1;
    case TIFFTAG_EXTRASAMPLES:
      *va_arg(ap, uint16_t *) = td->td_extrasamples;
      *va_arg(ap, uint16_t **) = td->td_sampleinfo;
      return 1;
    case TIFFTAG_MATTEING:
      *va_arg(ap, uint16_t *) = (td->td_extrasamples == 1 && td->td_sampleinfo[0] == EXTRASAMPLE_ASSOCALPHA) ? 1 : 0;
      return 1;
    case TIFFTAG_DATATYPE: {
      bool ok;
      uint16_t dt = data_type_of(td->td_sampleformat, &ok);
      if (ok) *va_arg(ap, uint16_t *) = dt;
      return 1;
    }
    case TIFFTAG_YCBCRCOEFFICIENTS: {
      static float ycbcrcoeffs[3] = {0.299f, 0.587f, 0.114f};
      *va_arg(ap, float **) = ycbcrcoeffs;
      return 1;
    }
    case TIFFTAG_YCBCRSUBSAMPLING:
      *va_arg(ap, uint16_t *) = td->td_ycbcrsubsampling[0];
      *va_arg(ap, uint16_t *) = td->td_ycbcrsubsampling[1];
      return 1;
    case TIFFTAG_REFERENCEBLACKWHITE: {
      // These defaults depend on the image, so they are written into the directory and not into a
      // static array; one handle's request cannot overwrite another's values.
      float *rbw = td->td_refblackwhite_default;
      if (td->td_photometric == PHOTOMETRIC_YCBCR) {
        // Black and white pairs for Y, Cb and Cr. Chroma starts at 128 because that code means no
        // colour.
        const float ycbcr[6] = {0, 255, 128, 255, 128, 255};
        std::memcpy(rbw, ycbcr, sizeof ycbcr);
      } else {
        // Other images run from 0 to the highest code in each channel, 255 at 8 bits.
        float top = static_cast<float>((uint64_t{1} << (td->td_bitspersample & 63)) - 1);
        for (int i = 0; i < 3; i++) {
          rbw[2 * i] = 0;
          rbw[2 * i + 1] = top;
        }
      }
      *va_arg(ap, float **) = rbw;
      return 1;
    }
    case TIFFTAG_TRANSFERFUNCTION:
      // The curve is built only when none is stored, so a second request returns the same
      // pointers.
      if (!td->td_transferfunction[0] && !build_transfer_default(tif)) {
        TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for \"TransferFunction\" tag");
        return 0;
      }
      *va_arg(ap, uint16_t **) = td->td_transferfunction[0];
      if (td->td_samplesperpixel - td->td_extrasamples > 1) {
        *va_arg(ap, uint16_t **) = td->td_transferfunction[1];
        *va_arg(ap, uint16_t **) = td->td_transferfunction[2];
      }
      return 1;
    default: return 0;
  }
}

int TIFFGetFieldDefaulted(TIFF *tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  int status = TIFFVGetFieldDefaulted(tif, tag, ap);
  va_end(ap);
  return status;
}

void _TIFFsetByteArray(void **vpp, void *vp, uint32_t n) { set_array(vpp, vp, n, 1); }
void _TIFFsetString(char **cpp, char *cp) {
  // The count includes the closing zero. A null string gives a count of 0 and just releases the
  // old value.
  set_array(reinterpret_cast<void **>(cpp), cp, cp != nullptr ? std::strlen(cp) + 1 : 0, 1);
}
// Copies exactly n bytes and adds no zero, so n has to cover the terminator if the result is to be
// read as a string.
void _TIFFsetNString(char **cpp, char *cp, uint32_t n) { set_array(reinterpret_cast<void **>(cpp), cp, n, 1); }
void _TIFFsetShortArray(uint16_t **wpp, uint16_t *wp, uint32_t n) {
  set_array(reinterpret_cast<void **>(wpp), wp, n, 2);
}
void _TIFFsetLongArray(uint32_t **lpp, uint32_t *lp, uint32_t n) {
  set_array(reinterpret_cast<void **>(lpp), lp, n, 4);
}
void _TIFFsetFloatArray(float **fpp, float *fp, uint32_t n) { set_array(reinterpret_cast<void **>(fpp), fp, n, 4); }
void _TIFFsetDoubleArray(double **dpp, double *dp, uint32_t n) { set_array(reinterpret_cast<void **>(dpp), dp, n, 8); }

// Releases everything the directory owns and leaves null pointers behind, so calling it twice does
// no harm. Scalar members keep their values until TIFFDefaultDirectory resets them.
void TIFFFreeDirectory(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  tagimage::forget_chunk_bound(tif);
  // With the bits cleared, ordinary gets report these tags as unset and do not hand out pointers
  // that are about to be freed.
  std::memset(td->td_fieldsset, 0, sizeof td->td_fieldsset);
  // A new member that owns memory has to be added to this list, or its block leaks when the
  // directory is replaced.
  void **owned[] = {reinterpret_cast<void **>(&td->td_colormap[0]),
                    reinterpret_cast<void **>(&td->td_colormap[1]),
                    reinterpret_cast<void **>(&td->td_colormap[2]),
                    reinterpret_cast<void **>(&td->td_sampleinfo),
                    reinterpret_cast<void **>(&td->td_subifd),
                    reinterpret_cast<void **>(&td->td_inknames),
                    reinterpret_cast<void **>(&td->td_transferfunction[0]),
                    reinterpret_cast<void **>(&td->td_transferfunction[1]),
                    reinterpret_cast<void **>(&td->td_transferfunction[2]),
                    reinterpret_cast<void **>(&td->td_stripoffset),
                    reinterpret_cast<void **>(&td->td_stripbytecount)};
  for (void **p : owned) {
    _TIFFfree(*p);
    *p = nullptr;
  }
  // The values go before the list, since the list holds the only pointers to them. The info
  // pointers are borrowed and are not freed.
  for (int i = 0; i < td->td_customValueCount; i++) _TIFFfree(td->td_customValues[i].value);
  td->td_customValueCount = 0;
  _TIFFfree(td->td_customValues);
  td->td_customValues = nullptr;
}

// The extender is called for each directory set up from now on, on any handle. The previous one is
// returned so that the new one can call it in turn.
TIFFExtendProc TIFFSetTagExtender(TIFFExtendProc proc) {
  TIFFExtendProc prev = tag_extender;
  tag_extender = proc;
  return prev;
}

// Puts a handle's directory back to its starting state. The order counts: field descriptions
// first, because setting a tag looks them up, then plain defaults, then the extender, and last the
// compression, which goes through the normal set path.
int TIFFDefaultDirectory(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  size_t n;
  const TIFFFieldInfo *rows = tagimage::tiff_field_info(&n);
  _TIFFSetupFieldInfo(tif, rows, n);
  // This overwrites pointers without freeing them, so a directory that owns arrays must go through
  // TIFFFreeDirectory first.
  std::memset(td, 0, sizeof *td);
  td->td_fillorder = FILLORDER_MSB2LSB;
  td->td_bitspersample = 1;
  td->td_threshholding = THRESHHOLD_BILEVEL;
  td->td_orientation = ORIENTATION_TOPLEFT;
  td->td_samplesperpixel = 1;
  // The largest possible value, which puts the whole image in one strip until RowsPerStrip is set.
  td->td_rowsperstrip = static_cast<uint32_t>(-1);
  td->td_tilewidth = 0;
  td->td_tilelength = 0;
  td->td_tiledepth = 1;
  td->td_stripbytecountsorted = 1;
  td->td_resolutionunit = RESUNIT_INCH;
  td->td_sampleformat = SAMPLEFORMAT_UINT;
  td->td_imagedepth = 1;
  td->td_ycbcrsubsampling[0] = 2;
  td->td_ycbcrsubsampling[1] = 2;
  td->td_ycbcrpositioning = YCBCRPOSITION_CENTERED;
  tif->tif_postdecode = _TIFFNoPostDecode;
  tif->tif_foundfield = nullptr;
  // The methods are reset before the extender runs, so replacements that the extender installs
  // stay in place for this directory.
  tif->tif_tagmethods.vsetfield = _TIFFVSetField;
  tif->tif_tagmethods.vgetfield = _TIFFVGetField;
  tif->tif_tagmethods.printdir = nullptr;
  if (tag_extender != nullptr) (*tag_extender)(tif);
  // Goes through TIFFSetField and not a plain assignment so that the codec is installed too. The
  // field bits were just zeroed, so set_compression does not clean up an earlier codec here.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // Cleared last because the set call above marks the directory as changed, and a fresh directory
  // has nothing to write yet.
  tif->tif_flags &= ~TIFF_DIRTYDIRECT;
  tif->tif_flags &= ~TIFF_ISTILED;
  return 1;
}

// Resets the directory and also the handle's position: the offsets go to 0, and the row and strip
// to the largest value, so that they match no real row or strip. It returns 0 where
// TIFFDefaultDirectory returns 1, so 0 is not a failure here.
int TIFFCreateDirectory(TIFF *tif) {
  TIFFDefaultDirectory(tif);
  tif->tif_diroff = 0;
  tif->tif_nextdiroff = 0;
  tif->tif_curoff = 0;
  tif->tif_row = static_cast<uint32_t>(-1);
  tif->tif_curstrip = static_cast<uint32_t>(-1);
  return 0;
}

// Points into the handle itself, so changes take effect at once but last only until the next
// TIFFDefaultDirectory.
TIFFTagMethods *TIFFAccessTagMethods(TIFF *tif) { return &tif->tif_tagmethods; }

// Counts custom values only; tags kept in directory members are not in this list.
int TIFFGetTagListCount(TIFF *tif) { return tif->tif_dir.td_customValueCount; }

uint32_t TIFFGetTagListEntry(TIFF *tif, int tag_index) {
  TIFFDirectory *td = &tif->tif_dir;
  // An index outside the list gives 0xffffffff, which is no 16-bit tag number.
  if (tag_index < 0 || tag_index >= td->td_customValueCount) return static_cast<uint32_t>(-1);
  return td->td_customValues[tag_index].info->field_tag;
}

// Names are compared exactly, case included. The pointer returned is the one the client stored,
// and null can mean either no such name or stored null data.
void *TIFFGetClientInfo(TIFF *tif, const char *name) {
  for (TIFFClientInfoLink *link = tif->tif_clientinfo; link != nullptr; link = link->next)
    if (std::strcmp(link->name, name) == 0) return link->data;
  return nullptr;
}

// Without memory the list is left as it was and the data is not stored.
void TIFFSetClientInfo(TIFF *tif, void *data, const char *name) {
  for (TIFFClientInfoLink *link = tif->tif_clientinfo; link != nullptr; link = link->next) {
    if (std::strcmp(link->name, name) == 0) {
      // A known name gets the new pointer in place; the old data is not freed, since it belongs to
      // the client.
      link->data = data;
      return;
    }
  }
  size_t len = std::strlen(name);
  if (len >= INT32_MAX) return;
  TIFFClientInfoLink *link = static_cast<TIFFClientInfoLink *>(_TIFFmalloc(sizeof(TIFFClientInfoLink)));
  if (link == nullptr) return;
  // The link keeps its own copy of the name, so the caller's string may go away afterwards. The
  // data pointer is not copied in depth and must stay valid.
  link->name = static_cast<char *>(_TIFFmalloc(static_cast<int32_t>(len + 1)));
  if (link->name == nullptr) {
    _TIFFfree(link);
    return;
  }
  std::memcpy(link->name, name, len + 1);
  link->data = data;
  // The link joins the list only when complete, so the early returns above never leave a
  // half-filled entry to be searched.
  link->next = tif->tif_clientinfo;
  tif->tif_clientinfo = link;
}

// Task 0 adds a tag, 1 asks whether it is listed and 2 empties the list. The list is shared by all
// open files.
int TIFFReassignTagToIgnore(int task, int tag) {
  switch (task) {
    case 0:
      // A tag already listed counts as success and takes no second slot, so repeated adds cannot
      // fill the array.
      for (int i = 0; i < ignore_count; i++)
        if (ignore_tags[i] == tag) return 1;
      // The 127th different tag is refused with 0 and the list stays as it was.
      if (ignore_count >= ignore_capacity) return 0;
      ignore_tags[ignore_count++] = tag;
      return 1;
    case 1:
      for (int i = 0; i < ignore_count; i++)
        if (ignore_tags[i] == tag) return 1;
      return 0;
    // Resetting the count is enough, since entries beyond it are not read.
    case 2: ignore_count = 0; return 1;
    default: return 0;
  }
}

}  // extern "C"
