// The handle record, the decoded directory and the internal calls the sources share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagimage.h"
#include "tagimage_io.h"

// The records callers and files share keep their interface layout on x86-64.
#if defined(__x86_64__)
static_assert(sizeof(TIFFHeader) == 8 && sizeof(TIFFDirEntry) == 12);
static_assert(sizeof(TIFFFieldInfo) == 24 && offsetof(TIFFFieldInfo, field_bit) == 12 &&
              offsetof(TIFFFieldInfo, field_name) == 16);
static_assert(sizeof(TIFFCodec) == 24 && sizeof(TIFFTagMethods) == 3 * sizeof(void *));
static_assert(sizeof(TIFFYCbCrToRGB) == 6 * sizeof(void *));
static_assert(sizeof(TIFFDisplay) == 4 * (9 + 3 + 3 + 3 + 3));
static_assert(offsetof(TIFFCIELabToRGB, display) == 28 &&
              sizeof(TIFFCIELabToRGB) == 28 + sizeof(TIFFDisplay) + 3 * 1501 * sizeof(float));
#endif

namespace tagimage {

// The most any strip or tile of a read-only directory decodes to, as far as its chunks have been walked: a
// buffer larger than that walks on from where the last one stopped, so reading chunk by chunk bounds each
// chunk once. A directory read or a change of mode forgets it; so does a change of what the bounds were
// taken with.
struct ChunkBound {
  uint32_t walked;  // chunks bounded so far
  uint64_t largest;
  uint16_t compression;
  uint64_t rows, row_size;
  uint32_t file_bytes;
};

}  // namespace tagimage

struct TIFFTagValue {
  const TIFFFieldInfo *info;
  int count;
  void *value;
};

#define FIELD_IGNORE 0
#define FIELD_IMAGEDIMENSIONS 1
#define FIELD_TILEDIMENSIONS 2
#define FIELD_RESOLUTION 3
#define FIELD_POSITION 4
#define FIELD_SUBFILETYPE 5
#define FIELD_BITSPERSAMPLE 6
#define FIELD_COMPRESSION 7
#define FIELD_PHOTOMETRIC 8
#define FIELD_THRESHHOLDING 9
#define FIELD_FILLORDER 10
#define FIELD_ORIENTATION 15
#define FIELD_SAMPLESPERPIXEL 16
#define FIELD_ROWSPERSTRIP 17
#define FIELD_MINSAMPLEVALUE 18
#define FIELD_MAXSAMPLEVALUE 19
#define FIELD_PLANARCONFIG 20
#define FIELD_RESOLUTIONUNIT 22
#define FIELD_PAGENUMBER 23
#define FIELD_STRIPBYTECOUNTS 24
#define FIELD_STRIPOFFSETS 25
#define FIELD_COLORMAP 26
#define FIELD_EXTRASAMPLES 31
#define FIELD_SAMPLEFORMAT 32
#define FIELD_SMINSAMPLEVALUE 33
#define FIELD_SMAXSAMPLEVALUE 34
#define FIELD_IMAGEDEPTH 35
#define FIELD_TILEDEPTH 36
#define FIELD_HALFTONEHINTS 37
#define FIELD_YCBCRSUBSAMPLING 39
#define FIELD_YCBCRPOSITIONING 40
#define FIELD_TRANSFERFUNCTION 44
#define FIELD_INKNAMES 46
#define FIELD_SUBIFD 49
#define FIELD_SETLONGS 4

struct TIFFDirectory {
  uint32_t td_fieldsset[FIELD_SETLONGS];
  uint32_t td_imagewidth, td_imagelength, td_imagedepth;
  uint32_t td_tilewidth, td_tilelength, td_tiledepth;
  uint32_t td_subfiletype;
  uint16_t td_bitspersample;
  uint16_t td_sampleformat;
  uint16_t td_compression;
  uint16_t td_photometric;
  uint16_t td_threshholding;
  uint16_t td_fillorder;
  uint16_t td_orientation;
  uint16_t td_samplesperpixel;
  uint32_t td_rowsperstrip;
  uint16_t td_minsamplevalue, td_maxsamplevalue;
  double td_sminsamplevalue, td_smaxsamplevalue;
  float td_xresolution, td_yresolution;
  uint16_t td_resolutionunit;
  uint16_t td_planarconfig;
  float td_xposition, td_yposition;
  uint16_t td_pagenumber[2];
  uint16_t *td_colormap[3];
  uint16_t td_halftonehints[2];
  uint16_t td_extrasamples;
  uint16_t *td_sampleinfo;
  uint32_t td_stripsperimage;
  uint32_t td_nstrips;
  uint32_t *td_stripoffset;
  uint32_t *td_stripbytecount;
  int td_stripbytecountsorted;
  uint16_t td_nsubifd;
  uint32_t *td_subifd;
  uint16_t td_ycbcrsubsampling[2];
  uint16_t td_ycbcrpositioning;
  uint16_t *td_transferfunction[3];
  int td_inknameslen;
  char *td_inknames;
  int td_customValueCount;
  TIFFTagValue *td_customValues;
  // The defaulted ReferenceBlackWhite lives with the directory, so handles never share it.
  float td_refblackwhite_default[6];
};

#define TIFFFieldSet(tif, field) (((tif)->tif_dir.td_fieldsset[(field) / 32]) & (1u << ((field)&0x1f)))
#define TIFFSetFieldBit(tif, field) ((tif)->tif_dir.td_fieldsset[(field) / 32] |= (1u << ((field)&0x1f)))
#define TIFFClrFieldBit(tif, field) ((tif)->tif_dir.td_fieldsset[(field) / 32] &= ~(1u << ((field)&0x1f)))

typedef int (*TIFFBoolMethod)(TIFF *);
typedef int (*TIFFPreMethod)(TIFF *, uint16_t);
typedef int (*TIFFCodeMethod)(TIFF *, uint8_t *, int32_t, uint16_t);
typedef int (*TIFFSeekMethod)(TIFF *, uint32_t);
typedef void (*TIFFPostMethod)(TIFF *, uint8_t *, int32_t);
typedef void (*TIFFVoidMethod)(TIFF *);
typedef uint32_t (*TIFFStripMethod)(TIFF *, uint32_t);
typedef void (*TIFFTileMethod)(TIFF *, uint32_t *, uint32_t *);

struct TIFFClientInfoLink {
  TIFFClientInfoLink *next;
  void *data;
  char *name;
};

#define TIFF_FILLORDER 0x00003
#define TIFF_DIRTYDIRECT 0x00008
#define TIFF_BUFFERSETUP 0x00010
#define TIFF_CODERSETUP 0x00020
#define TIFF_BEENWRITING 0x00040
#define TIFF_SWAB 0x00080
#define TIFF_NOBITREV 0x00100
#define TIFF_MYBUFFER 0x00200
#define TIFF_ISTILED 0x00400
#define TIFF_MAPPED 0x00800
#define TIFF_POSTENCODE 0x01000
#define TIFF_INSUBIFD 0x02000
#define TIFF_UPSAMPLED 0x04000
#define TIFF_STRIPCHOP 0x08000
#define TIFF_HEADERONLY 0x10000
#define TIFF_NOREADRAW 0x20000

struct TIFFHandle {
  char *tif_name;
  int tif_fd;
  int tif_mode;
  uint32_t tif_flags;
  uint32_t tif_diroff;
  uint32_t tif_nextdiroff;
  uint32_t *tif_dirlist;
  int tif_dirlistsize;
  uint16_t tif_dirnumber;
  TIFFDirectory tif_dir;
  TIFFHeader tif_header;
  const int *tif_typeshift;
  const uint32_t *tif_typemask;
  uint32_t tif_row;
  uint16_t tif_curdir;
  uint32_t tif_curstrip;
  uint32_t tif_curoff;
  uint32_t tif_dataoff;
  uint16_t tif_nsubifd;
  uint32_t tif_subifdoff;
  uint32_t tif_col;
  uint32_t tif_curtile;
  int32_t tif_tilesize;
  int tif_decodestatus;
  TIFFBoolMethod tif_setupdecode;
  TIFFPreMethod tif_predecode;
  TIFFBoolMethod tif_setupencode;
  int tif_encodestatus;
  TIFFPreMethod tif_preencode;
  TIFFBoolMethod tif_postencode;
  TIFFCodeMethod tif_decoderow;
  TIFFCodeMethod tif_encoderow;
  TIFFCodeMethod tif_decodestrip;
  TIFFCodeMethod tif_encodestrip;
  TIFFCodeMethod tif_decodetile;
  TIFFCodeMethod tif_encodetile;
  // A reader that needs only a row's first bytes sets tif_kept_row_bytes around a decode; a codec that sets
  // tif_keeps_rows then writes just that many bytes of each row, rows that many bytes apart. 0: whole rows.
  uint32_t tif_kept_row_bytes;
  bool tif_keeps_rows;
  tagimage::ChunkBound tif_chunk_bound;
  TIFFVoidMethod tif_close;
  TIFFSeekMethod tif_seek;
  TIFFVoidMethod tif_cleanup;
  TIFFStripMethod tif_defstripsize;
  TIFFTileMethod tif_deftilesize;
  void *tif_data;
  int32_t tif_scanlinesize;
  int32_t tif_scanlineskew;
  uint8_t *tif_rawdata;
  int32_t tif_rawdatasize;
  uint8_t *tif_rawcp;
  int32_t tif_rawcc;
  uint8_t *tif_base;
  uint32_t tif_size;
  TIFFMapFileProc tif_mapproc;
  TIFFUnmapFileProc tif_unmapproc;
  thandle_t tif_clientdata;
  TIFFReadProc tif_readproc;
  TIFFWriteProc tif_writeproc;
  TIFFSeekProc tif_seekproc;
  TIFFCloseProc tif_closeproc;
  TIFFSizeProc tif_sizeproc;
  TIFFPostMethod tif_postdecode;
  const TIFFFieldInfo **tif_fieldinfo;
  size_t tif_nfields;
  const TIFFFieldInfo *tif_foundfield;
  TIFFTagMethods tif_tagmethods;
  TIFFClientInfoLink *tif_clientinfo;
  // Behind the record's published fields: the bytes the current directory took when last written (so a
  // grown one moves to the end of the file), and the strip being rewritten in its old place with that
  // place's size (so a longer rewrite moves instead of overwriting what follows).
  uint32_t tif_dirbytes;
  uint32_t tif_inplace_strip;
  uint32_t tif_inplace_limit;
  // Scratch copy of the caller's data for byte swapping and encoding, so the caller's buffer is never changed.
  uint8_t *tif_scratch;
  int32_t tif_scratchsize;
};

#define isTiled(tif) (((tif)->tif_flags & TIFF_ISTILED) != 0)
#define isMapped(tif) (((tif)->tif_flags & TIFF_MAPPED) != 0)
#define isFillOrder(tif, o) (((tif)->tif_flags & (o)) != 0)
#define isUpSampled(tif) (((tif)->tif_flags & TIFF_UPSAMPLED) != 0)

// Client procedure calls.
#define ReadOK(tif, buf, size) ((*(tif)->tif_readproc)((tif)->tif_clientdata, (buf), (size)) == (size))
#define SeekOK(tif, off) ((*(tif)->tif_seekproc)((tif)->tif_clientdata, (off), SEEK_SET) == (off))
#define WriteOK(tif, buf, size) ((*(tif)->tif_writeproc)((tif)->tif_clientdata, (buf), (size)) == (size))

namespace tagimage {

// The process-wide handlers' calls with a handle's client data.
void error(TIFF *tif, const char *module, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void warning(TIFF *tif, const char *module, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Checked u32 arithmetic of the geometry: 0 with "Integer overflow in %s" when the result does not fit.
uint32_t multiply(TIFF *tif, uint32_t n, uint32_t m, const char *where);
uint32_t checked_sum(TIFF *tif, uint32_t a, uint32_t b, const char *where);

// Whole units of y that hold x, summed in 64 bits so that x and y near 2^32 do not wrap; 0 when y is 0.
inline uint32_t ceil_div(uint32_t x, uint32_t y) {
  return y == 0 ? 0 : static_cast<uint32_t>((uint64_t{x} + y - 1) / y);
}

// Bytes per value of a directory entry's raw type word, 0 for a word that names no TIFF type: the word stays an
// integer until it is known, as a TIFFDataType cannot hold every 16-bit value.
int type_width(uint32_t type);
inline bool known_type(uint32_t type) { return type != TIFF_NOTYPE && type_width(type) != 0; }

// The field-info table of the built-in TIFF tags.
const TIFFFieldInfo *tiff_field_info(size_t *count);
// Frees the anonymous rows of the handle's table and the table itself.
void free_field_info(TIFF *tif);
bool is_anonymous(const TIFFFieldInfo *fip);

// Writes the current directory; `done` ends it and starts a fresh one (TIFFWriteDirectory), else it stays
// (TIFFCheckpointDirectory).
int write_directory(TIFF *tif, bool done);

// The byte swap of decoded samples the directory's depth and format ask for in a file of the other byte
// order; codecs that swap their own data replace it, and the default codec state puts it back.
void set_post_decode(TIFF *tif);

// Sets up the codec for decoding once per directory; false when it cannot decode this directory.
bool setup_decode(TIFF *tif);

// The size of the open file, mapped or read through the client procedures.
uint32_t file_size(TIFF *tif);

// The most bytes `coded` bytes of the directory's scheme can decode to in a chunk of `rows` rows of
// `row_bytes` bytes each; UINT64_MAX where the scheme sets no such bound.
uint64_t decoded_bound(TIFF *tif, uint64_t coded, uint64_t rows, uint64_t row_bytes);

// False, after an error, when a buffer of `size` bytes for one strip or tile is more than the largest chunk the
// file holds can decode to, or the codec cannot decode the directory: nothing is set aside for data that can
// never fill it.
bool chunk_buffer_fits_data(TIFF *tif, uint64_t size);
// Forgets the bound chunk_buffer_fits_data keeps for the directory.
void forget_chunk_bound(TIFF *tif);

// The directory stepping of navigation: the entry count at `off`, the link after it and where it lies.
bool advance_directory(TIFF *tif, uint32_t *off, uint32_t *link_position);

}  // namespace tagimage
