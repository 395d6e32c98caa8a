/* tagimage: reading and writing TIFF 6.0 files through client procedures, by strip, tile or scanline, and
 * reading any supported image as packed RGBA pixels. */
#ifndef TAGIMAGE_H
#define TAGIMAGE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "tagimage_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 8-byte file header. */
typedef struct {
  /* Both bytes are equal in either of the two TIFF marks, so this reads the same on any host and
     can be tested before the file's byte order is known. */
  uint16_t tiff_magic;
  /* Stored in the byte order that tiff_magic names, so it needs swapping on a host of the other
     order before it is compared with 42. */
  uint16_t tiff_version;
  /* Counted from the start of the file. The fuzz targets write 8 here, which puts the first
     directory straight after the header. */
  uint32_t tiff_diroff;
} TIFFHeader;

#define TIFF_BIGENDIAN 0x4d4d
#define TIFF_LITTLEENDIAN 0x4949
/* Unlike the two marks above, its bytes differ, so the same file bytes read as 0x4550 on a
   big-endian host. */
#define MDI_LITTLEENDIAN 0x5045
#define TIFF_VERSION 42
/* BigTIFF has 64-bit offsets and a longer header, so TIFFHeader with its 32-bit tiff_diroff can't
   describe such a file. */
#define TIFF_BIGTIFF_VERSION 43

/* One 12-byte directory entry as stored in a file. */
typedef struct {
  /* TIFF asks for the entries of a directory in ascending tag order, which is how the fuzz targets
     write theirs. */
  uint16_t tdir_tag;
  uint16_t tdir_type;
  /* Counts values, not bytes: three SHORTs have a count of 3 and take 6 bytes. */
  uint32_t tdir_count;
  /* Holds the values themselves when they fit in 4 bytes, otherwise the file offset where they
     start. Short values are left-justified in file order: a SHORT 6 is stored as 06 00 00 00 in a
     little-endian file and as 00 06 00 00 in a big-endian one, so a swapped 32-bit read of the
     latter gives 0x00060000. */
  uint32_t tdir_offset;
} TIFFDirEntry;

/* The numbers are the type codes stored in files, so they can't be renumbered. */
typedef enum {
  /* Not a type that a file stores; lookups use it under the name TIFF_ANY. */
  TIFF_NOTYPE = 0,
  TIFF_BYTE = 1,
  TIFF_ASCII = 2,
  TIFF_SHORT = 3,
  TIFF_LONG = 4,
  /* Two LONGs, numerator then denominator, so one value takes 8 bytes and never fits inside a
     directory entry. */
  TIFF_RATIONAL = 5,
  TIFF_SBYTE = 6,
  TIFF_UNDEFINED = 7,
  TIFF_SSHORT = 8,
  TIFF_SLONG = 9,
  TIFF_SRATIONAL = 10,
  TIFF_FLOAT = 11,
  TIFF_DOUBLE = 12,
  /* Stored like a LONG, but the value is the offset of another directory. */
  TIFF_IFD = 13
} TIFFDataType;

/* Left incomplete here, so client code can hold a pointer but can't reach fields or copy the
   handle; everything goes through the functions below. */
typedef struct TIFFHandle TIFFHandle;
typedef struct TIFFHandle TIFF;

/* Opaque to the library's interface: the clientdata given to TIFFClientOpen has this type, and so
   does the first argument of the client procedures. */
typedef void *thandle_t;
/* The byte count is signed and 32 bits wide, so one call can move at most 2^31-1 bytes and a
   negative result stays free to signal failure. */
typedef int32_t (*TIFFReadWriteProc)(thandle_t, void *, int32_t);
typedef TIFFReadWriteProc TIFFReadProc;
typedef TIFFReadWriteProc TIFFWriteProc;
/* Positions are unsigned 32-bit values, matching the offsets in the file, so nothing beyond 4 GiB
   can be addressed. The int is the seek origin, as in fseek. */
typedef uint32_t (*TIFFSeekProc)(thandle_t, uint32_t, int);
typedef int (*TIFFCloseProc)(thandle_t);
typedef uint32_t (*TIFFSizeProc)(thandle_t);
/* The address and length come back through the two pointers, leaving the int result to say whether
   a mapping was made. */
typedef int (*TIFFMapFileProc)(thandle_t, void **base, uint32_t *size);
typedef void (*TIFFUnmapFileProc)(thandle_t, void *base, uint32_t size);
/* A va_list can be walked once; a handler that formats the message twice has to va_copy it first. */
typedef void (*TIFFErrorHandler)(const char *module, const char *fmt, va_list ap);
typedef void (*TIFFErrorHandlerExt)(thandle_t, const char *module, const char *fmt, va_list ap);
typedef void (*TIFFExtendProc)(TIFF *);
/* Receives the scheme, so one function can serve several Compression values, such as the two
   Deflate codes. */
typedef int (*TIFFInitMethod)(TIFF *, int scheme);
/* Values arrive after the default argument promotions: a uint16_t must be fetched with va_arg as
   int and a float as double. */
typedef int (*TIFFVSetMethod)(TIFF *, uint32_t tag, va_list ap);
typedef int (*TIFFVGetMethod)(TIFF *, uint32_t tag, va_list ap);
typedef void (*TIFFPrintMethod)(TIFF *, FILE *, long flags);

/* Read and write counts of a tag description. */
#define TIFF_VARIABLE -1
/* One value per sample, so the count follows SamplesPerPixel: 3 for an RGB image. The markers are
   negative to stay apart from real counts. */
#define TIFF_SPP -2
/* Variable like TIFF_VARIABLE, but by the libtiff convention the count is passed as 32 bits
   instead of 16. */
#define TIFF_VARIABLE2 -3
#define TIFF_ANY TIFF_NOTYPE

#define FIELD_CUSTOM 65
#define FIELD_CODEC 66

/* Describes one tag with one value type; a tag that may be stored as either SHORT or LONG needs a
   record for each, which is why lookups take a type as well as a tag. */
typedef struct {
  /* Wider than the 16-bit tag of a file entry because pseudo-tags such as TIFFTAG_FAXMODE start at
     65536. */
  uint32_t field_tag;
  /* Signed so that it can hold the negative markers above as well as a fixed count. */
  int16_t field_readcount;
  int16_t field_writecount;
  TIFFDataType field_type;
  uint16_t field_bit;
  /* Nonzero if the tag may still be changed once image data is being written. */
  uint8_t field_oktochange;
  /* Nonzero if callers of the set and get functions pass a count ahead of the value pointer. */
  uint8_t field_passcount;
  char *field_name;
} TIFFFieldInfo;

/* TIFFAccessTagMethods returns this record non-const, so its entries can be replaced. A
   replacement should keep the previous pointer and call it for tags it doesn't handle, or those
   tags are lost. */
typedef struct {
  TIFFVSetMethod vsetfield;
  TIFFVGetMethod vgetfield;
  TIFFPrintMethod printdir;
} TIFFTagMethods;

typedef struct {
  char *name;
  /* The value of the Compression tag that selects this codec. */
  uint16_t scheme;
  TIFFInitMethod init;
} TIFFCodec;

/* Colour conversion states and the display description. */
typedef struct {
  /* Takes XYZ to linear light for red, green and blue; gamma is a separate step. */
  float matrix[3][3];
  float white_light[3];
  /* Pixel codes rather than light, hence integers; white_light holds the light that these codes
     produce. */
  uint32_t white_code[3];
  float black_light[3];
  float gamma[3];
} TIFFDisplay;

/* A 1024-byte clamp area and five 256-entry tables follow the record in the caller's block. */
typedef struct {
  /* This and the tables below lie in the caller's block behind the record, so the block needs
     sizeof(TIFFYCbCrToRGB) + 1024 + 5 * 256 * 4 bytes, 6144 past the record with 4-byte int.
     Copying the record elsewhere leaves its pointers aimed at the old block. */
  unsigned char *clamp_table;
  int *cr_to_red;
  int *cb_to_blue;
  /* Green depends on both chroma samples, so it takes one lookup here and one in cb_to_green,
     where red and blue need just one each. */
  int32_t *cr_to_green;
  int32_t *cb_to_green;
  int32_t *luma_table;
} TIFFYCbCrToRGB;

/* Counts the steps, not the entries: the tables have one more so that both index 0 and index 1500
   exist. */
#define CIELABTORGB_TABLE_RANGE 1500

/* The three tables alone hold 4503 floats, about 18 KB, which matters when the record is placed on
   a small stack. */
typedef struct {
  int range;
  /* Light covered by one table step: a span of 99 over 1500 steps gives 0.066. */
  float red_step;
  float green_step;
  float blue_step;
  float white_x;
  float white_y;
  float white_z;
  /* Held by value, so the record carries its own display description. */
  TIFFDisplay display;
  float red_table[CIELABTORGB_TABLE_RANGE + 1];
  float green_table[CIELABTORGB_TABLE_RANGE + 1];
  float blue_table[CIELABTORGB_TABLE_RANGE + 1];
} TIFFCIELabToRGB;

/* The RGBA reader. A packed pixel holds red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. */
#define TIFFGetR(abgr) ((abgr)&0xff)
/* The packing is defined on the value, not on memory. For 0xff336699 red is 0x99, green 0x66, blue
   0x33 and alpha 0xff; in memory that is R, G, B, A on a little-endian host and A, B, G, R on a
   big-endian one. */
#define TIFFGetG(abgr) (((abgr) >> 8) & 0xff)
#define TIFFGetB(abgr) (((abgr) >> 16) & 0xff)
/* The mask matters if the argument is signed, since the shift would then copy the sign bit down. */
#define TIFFGetA(abgr) (((abgr) >> 24) & 0xff)

typedef struct TIFFRGBAImage TIFFRGBAImage;
/* After the raster pointer come the block's column, row, width and height, then two skews: how far
   to move at the end of each row in the source and in the raster. They are signed because a raster
   filled from the bottom up has to step backwards. */
typedef void (*tileContigRoutine)(TIFFRGBAImage *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                                  unsigned char *);
/* As above, but with one source pointer per plane: red, green, blue and alpha. */
typedef void (*tileSeparateRoutine)(TIFFRGBAImage *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t, int32_t,
                                    int32_t, unsigned char *, unsigned char *, unsigned char *, unsigned char *);

/* State of one RGBA conversion, used in the order TIFFRGBAImageBegin, TIFFRGBAImageGet,
   TIFFRGBAImageEnd. It refers to the open handle, so the TIFF has to stay open until the end call. */
struct TIFFRGBAImage {
  TIFF *handle;
  int stop_on_error;
  /* Tells which member of put_routine applies: contig for interleaved samples, separate for one
     plane per sample. */
  int is_contig;
  int alpha_kind;
  uint32_t width;
  uint32_t height;
  uint16_t bits_per_sample;
  uint16_t samples_per_pixel;
  uint16_t orientation;
  /* How the caller wants the raster laid out, as against orientation, which is how the file stores
     the image; where the two differ, rows or columns have to be flipped. */
  uint16_t requested_orientation;
  uint16_t photometric;
  uint16_t *red_map;
  uint16_t *green_map;
  uint16_t *blue_map;
  int (*get_routine)(TIFFRGBAImage *, uint32_t *, uint32_t, uint32_t);
  union {
    /* Useful for testing whether a routine was chosen at all. A call must go through contig or
       separate, since calling a function through the wrong type is undefined. */
    void (*any)(TIFFRGBAImage *);
    tileContigRoutine contig;
    tileSeparateRoutine separate;
  } put_routine;
  unsigned char *sample_map;
  /* Indexed by a whole source byte, giving a run of ready packed pixels: with 1-bit samples one
     byte yields 8 pixels, with 4-bit samples 2. */
  uint32_t **grey_map;
  uint32_t **palette_map;
  TIFFYCbCrToRGB *ycbcr_state;
  TIFFCIELabToRGB *cielab_state;
  /* With column_offset, the image position at which reading starts, which lets a single strip or
     tile be converted instead of the whole image. */
  int row_offset;
  int column_offset;
};

/* Flags of TIFFPrintDirectory. */
#define TIFFPRINT_NONE 0x0
#define TIFFPRINT_STRIPS 0x1
#define TIFFPRINT_CURVES 0x2
#define TIFFPRINT_COLORMAP 0x4
#define TIFFPRINT_JPEGQTABLES 0x100
#define TIFFPRINT_JPEGACTABLES 0x200
#define TIFFPRINT_JPEGDCTABLES 0x200

/* Tags. */
#define TIFFTAG_SUBFILETYPE 254
/* These are bits and may be combined: a mask for a reduced image is 0x1 | 0x4 = 0x5. The OFILETYPE
   values of the older tag are exclusive numbers instead. */
#define FILETYPE_REDUCEDIMAGE 0x1
#define FILETYPE_PAGE 0x2
#define FILETYPE_MASK 0x4
#define TIFFTAG_OSUBFILETYPE 255
#define OFILETYPE_IMAGE 1
#define OFILETYPE_REDUCEDIMAGE 2
#define OFILETYPE_PAGE 3
#define TIFFTAG_IMAGEWIDTH 256
#define TIFFTAG_IMAGELENGTH 257
#define TIFFTAG_BITSPERSAMPLE 258
#define TIFFTAG_COMPRESSION 259
#define COMPRESSION_NONE 1
#define COMPRESSION_CCITTRLE 2
#define COMPRESSION_CCITTFAX3 3
#define COMPRESSION_CCITT_T4 3
#define COMPRESSION_CCITTFAX4 4
#define COMPRESSION_CCITT_T6 4
#define COMPRESSION_LZW 5
/* The JPEG scheme of TIFF 6.0 itself, which finds its data through tags 512 to 521;
   COMPRESSION_JPEG replaced it and is a different layout, not a newer number for the same one. */
#define COMPRESSION_OJPEG 6
#define COMPRESSION_JPEG 7
#define COMPRESSION_ADOBE_DEFLATE 8
#define COMPRESSION_NEXT 32766
#define COMPRESSION_CCITTRLEW 32771
#define COMPRESSION_PACKBITS 32773
#define COMPRESSION_THUNDERSCAN 32809
#define COMPRESSION_PIXARLOG 32909
/* The same zlib-format data as COMPRESSION_ADOBE_DEFLATE under an older code, so a reader has to
   accept both. */
#define COMPRESSION_DEFLATE 32946
#define COMPRESSION_JBIG 34661
#define COMPRESSION_ORLINLOG 34676
#define COMPRESSION_ORLINLOG24 34677
#define TIFFTAG_PHOTOMETRIC 262
/* Sample 0 is white, so grey values run the opposite way from PHOTOMETRIC_MINISBLACK: an 8-bit 255
   is black here and white there. */
#define PHOTOMETRIC_MINISWHITE 0
#define PHOTOMETRIC_MINISBLACK 1
#define PHOTOMETRIC_RGB 2
/* Samples index ColorMap, which stores the reds first, then the greens, then the blues: 8-bit
   samples need 3 * 256 = 768 SHORTs. */
#define PHOTOMETRIC_PALETTE 3
#define PHOTOMETRIC_MASK 4
#define PHOTOMETRIC_SEPARATED 5
#define PHOTOMETRIC_YCBCR 6
#define PHOTOMETRIC_CIELAB 8
#define PHOTOMETRIC_ITULAB 10
#define PHOTOMETRIC_LOGL 32844
#define PHOTOMETRIC_LOGLUV 32845
#define TIFFTAG_THRESHHOLDING 263
#define THRESHHOLD_BILEVEL 1
#define THRESHHOLD_HALFTONE 2
#define THRESHHOLD_ERRORDIFFUSE 3
#define TIFFTAG_CELLWIDTH 264
#define TIFFTAG_CELLLENGTH 265
#define TIFFTAG_FILLORDER 266
#define FILLORDER_MSB2LSB 1
/* The first pixel is in the lowest bit, so bytes need their bits reversed before an MSB-first
   decoder sees them: 0x01 becomes 0x80. */
#define FILLORDER_LSB2MSB 2
#define TIFFTAG_DOCUMENTNAME 269
#define TIFFTAG_IMAGEDESCRIPTION 270
#define TIFFTAG_MAKE 271
#define TIFFTAG_MODEL 272
#define TIFFTAG_STRIPOFFSETS 273
#define TIFFTAG_ORIENTATION 274
#define ORIENTATION_TOPLEFT 1
#define ORIENTATION_TOPRIGHT 2
#define ORIENTATION_BOTRIGHT 3
#define ORIENTATION_BOTLEFT 4
/* From here to 8 the stored rows are the visual columns, so width and height trade places when the
   image is shown upright. */
#define ORIENTATION_LEFTTOP 5
#define ORIENTATION_RIGHTTOP 6
#define ORIENTATION_RIGHTBOT 7
#define ORIENTATION_LEFTBOT 8
#define TIFFTAG_SAMPLESPERPIXEL 277
/* The last strip may be shorter: 100 rows at 16 per strip make 7 strips, the last with 4 rows. The
   default is 2^32-1, meaning a single strip, so open_fuzz.cpp cuts the value to the image length
   before sizing a buffer. */
#define TIFFTAG_ROWSPERSTRIP 278
/* Sizes as stored, after compression; they say nothing about the decoded size. */
#define TIFFTAG_STRIPBYTECOUNTS 279
#define TIFFTAG_MINSAMPLEVALUE 280
#define TIFFTAG_MAXSAMPLEVALUE 281
#define TIFFTAG_XRESOLUTION 282
#define TIFFTAG_YRESOLUTION 283
#define TIFFTAG_PLANARCONFIG 284
#define PLANARCONFIG_CONTIG 1
/* Each sample has its own set of strips or tiles, one plane after another: an RGB image with 7
   strips per plane has 21 in all. */
#define PLANARCONFIG_SEPARATE 2
#define TIFFTAG_PAGENAME 285
#define TIFFTAG_XPOSITION 286
#define TIFFTAG_YPOSITION 287
#define TIFFTAG_FREEOFFSETS 288
#define TIFFTAG_FREEBYTECOUNTS 289
#define TIFFTAG_GRAYRESPONSEUNIT 290
#define TIFFTAG_GRAYRESPONSECURVE 291
#define TIFFTAG_GROUP3OPTIONS 292
#define TIFFTAG_T4OPTIONS 292
#define GROUP3OPT_2DENCODING 0x1
#define GROUP3OPT_UNCOMPRESSED 0x2
#define GROUP3OPT_FILLBITS 0x4
#define TIFFTAG_GROUP4OPTIONS 293
#define TIFFTAG_T6OPTIONS 293
#define GROUP4OPT_UNCOMPRESSED 0x2
#define TIFFTAG_RESOLUTIONUNIT 296
#define RESUNIT_NONE 1
#define RESUNIT_INCH 2
#define RESUNIT_CENTIMETER 3
#define TIFFTAG_PAGENUMBER 297
#define TIFFTAG_COLORRESPONSEUNIT 300
#define TIFFTAG_TRANSFERFUNCTION 301
#define TIFFTAG_SOFTWARE 305
#define TIFFTAG_DATETIME 306
#define TIFFTAG_ARTIST 315
#define TIFFTAG_HOSTCOMPUTER 316
#define TIFFTAG_PREDICTOR 317
#define PREDICTOR_NONE 1
/* Each sample is stored as the difference from the same sample of the pixel to its left: 10, 12,
   15 becomes 10, 2, 3. Decoding adds them up again, starting afresh on each row. */
#define PREDICTOR_HORIZONTAL 2
/* Applies to floating-point samples, so strip_file.h pairs it with SampleFormat 3 when the depth
   is at least 16 bits. */
#define PREDICTOR_FLOATINGPOINT 3
#define TIFFTAG_WHITEPOINT 318
#define TIFFTAG_PRIMARYCHROMATICITIES 319
#define TIFFTAG_COLORMAP 320
#define TIFFTAG_HALFTONEHINTS 321
#define TIFFTAG_TILEWIDTH 322
/* TIFF requires both tile dimensions to be multiples of 16. Edge tiles are stored at full size
   with padding, unlike a short last strip. */
#define TIFFTAG_TILELENGTH 323
#define TIFFTAG_TILEOFFSETS 324
#define TIFFTAG_TILEBYTECOUNTS 325
#define TIFFTAG_BADFAXLINES 326
#define TIFFTAG_CLEANFAXDATA 327
#define CLEANFAXDATA_CLEAN 0
#define CLEANFAXDATA_REGENERATED 1
#define CLEANFAXDATA_UNCLEAN 2
#define TIFFTAG_CONSECUTIVEBADFAXLINES 328
/* Offsets of child directories, which aren't on the main chain; TIFFSetSubDirectory takes such an
   offset. */
#define TIFFTAG_SUBIFD 330
#define TIFFTAG_INKSET 332
#define INKSET_CMYK 1
#define INKSET_MULTIINK 2
#define TIFFTAG_INKNAMES 333
#define TIFFTAG_NUMBEROFINKS 334
#define TIFFTAG_DOTRANGE 336
#define TIFFTAG_TARGETPRINTER 337
#define TIFFTAG_EXTRASAMPLES 338
#define EXTRASAMPLE_UNSPECIFIED 0
/* Colour is already multiplied by alpha: half-covered pure red is (128, 0, 0, 128) here and (255,
   0, 0, 128) as EXTRASAMPLE_UNASSALPHA. */
#define EXTRASAMPLE_ASSOCALPHA 1
#define EXTRASAMPLE_UNASSALPHA 2
#define TIFFTAG_SAMPLEFORMAT 339
#define SAMPLEFORMAT_UINT 1
#define SAMPLEFORMAT_INT 2
#define SAMPLEFORMAT_IEEEFP 3
#define SAMPLEFORMAT_VOID 4
#define SAMPLEFORMAT_COMPLEXINT 5
#define SAMPLEFORMAT_COMPLEXIEEEFP 6
#define TIFFTAG_SMINSAMPLEVALUE 340
#define TIFFTAG_SMAXSAMPLEVALUE 341
#define TIFFTAG_CLIPPATH 343
#define TIFFTAG_XCLIPPATHUNITS 344
#define TIFFTAG_YCLIPPATHUNITS 345
/* Quantization and Huffman tables shared by the image's strips or tiles, whose own JPEG streams
   can then leave them out. */
#define TIFFTAG_JPEGTABLES 347
#define TIFFTAG_JPEGPROC 512
#define JPEGPROC_BASELINE 1
#define JPEGPROC_LOSSLESS 14
#define TIFFTAG_JPEGIFOFFSET 513
#define TIFFTAG_JPEGIFBYTECOUNT 514
#define TIFFTAG_JPEGRESTARTINTERVAL 515
#define TIFFTAG_JPEGQTABLES 519
#define TIFFTAG_JPEGDCTABLES 520
#define TIFFTAG_JPEGACTABLES 521
#define TIFFTAG_YCBCRCOEFFICIENTS 529
/* Two values, horizontal then vertical. With 2, 2 a block of four pixels is stored as four Y, one
   Cb and one Cr, 6 samples instead of 12. */
#define TIFFTAG_YCBCRSUBSAMPLING 530
#define TIFFTAG_YCBCRPOSITIONING 531
#define YCBCRPOSITION_CENTERED 1
#define YCBCRPOSITION_COSITED 2
/* Six values, a black and white pair for each of the three components. */
#define TIFFTAG_REFERENCEBLACKWHITE 532
#define TIFFTAG_XMLPACKET 700
#define TIFFTAG_MATTEING 32995
#define TIFFTAG_DATATYPE 32996
#define TIFFTAG_IMAGEDEPTH 32997
#define TIFFTAG_FAXRECVPARAMS 34908
#define TIFFTAG_FAXSUBADDRESS 34909
#define TIFFTAG_FAXRECVTIME 34910
#define TIFFTAG_FAXDCS 34911
#define TIFFTAG_TILEDEPTH 32998
#define TIFFTAG_PIXAR_IMAGEFULLWIDTH 33300
#define TIFFTAG_PIXAR_IMAGEFULLLENGTH 33301
#define TIFFTAG_PIXAR_TEXTUREFORMAT 33302
#define TIFFTAG_PIXAR_WRAPMODES 33303
#define TIFFTAG_PIXAR_FOVCOT 33304
#define TIFFTAG_PIXAR_MATRIX_WORLDTOSCREEN 33305
#define TIFFTAG_PIXAR_MATRIX_WORLDTOCAMERA 33306
#define TIFFTAG_COPYRIGHT 33432
#define TIFFTAG_RICHTIFFIPTC 33723
#define TIFFTAG_PHOTOSHOP 34377
/* The value is the offset of a private directory with the EXIFTAG_ entries, which
   TIFFReadEXIFDirectory takes as its diroff. */
#define TIFFTAG_EXIFIFD 34665
#define TIFFTAG_ICCPROFILE 34675
#define TIFFTAG_GPSIFD 34853
#define TIFFTAG_STONITS 37439
#define TIFFTAG_INTEROPERABILITYIFD 40965
#define TIFFTAG_DNGVERSION 50706
#define TIFFTAG_DNGBACKWARDVERSION 50707
#define TIFFTAG_UNIQUECAMERAMODEL 50708
#define TIFFTAG_LOCALIZEDCAMERAMODEL 50709
#define TIFFTAG_CFAPLANECOLOR 50710
#define TIFFTAG_CFALAYOUT 50711
#define TIFFTAG_LINEARIZATIONTABLE 50712
#define TIFFTAG_BLACKLEVELREPEATDIM 50713
#define TIFFTAG_BLACKLEVEL 50714
#define TIFFTAG_BLACKLEVELDELTAH 50715
#define TIFFTAG_BLACKLEVELDELTAV 50716
#define TIFFTAG_WHITELEVEL 50717
#define TIFFTAG_DEFAULTSCALE 50718
#define TIFFTAG_DEFAULTCROPORIGIN 50719
#define TIFFTAG_DEFAULTCROPSIZE 50720
#define TIFFTAG_COLORMATRIX1 50721
#define TIFFTAG_COLORMATRIX2 50722
#define TIFFTAG_CAMERACALIBRATION1 50723
#define TIFFTAG_CAMERACALIBRATION2 50724
#define TIFFTAG_REDUCTIONMATRIX1 50725
#define TIFFTAG_REDUCTIONMATRIX2 50726
#define TIFFTAG_ANALOGBALANCE 50727
#define TIFFTAG_ASSHOTNEUTRAL 50728
#define TIFFTAG_ASSHOTWHITEXY 50729
#define TIFFTAG_BASELINEEXPOSURE 50730
#define TIFFTAG_BASELINENOISE 50731
#define TIFFTAG_BASELINESHARPNESS 50732
#define TIFFTAG_BAYERGREENSPLIT 50733
#define TIFFTAG_LINEARRESPONSELIMIT 50734
#define TIFFTAG_CAMERASERIALNUMBER 50735
#define TIFFTAG_LENSINFO 50736
#define TIFFTAG_CHROMABLURRADIUS 50737
#define TIFFTAG_ANTIALIASSTRENGTH 50738
#define TIFFTAG_SHADOWSCALE 50739
#define TIFFTAG_DNGPRIVATEDATA 50740
#define TIFFTAG_MAKERNOTESAFETY 50741
#define TIFFTAG_CALIBRATIONILLUMINANT1 50778
#define TIFFTAG_CALIBRATIONILLUMINANT2 50779
#define TIFFTAG_BESTQUALITYSCALE 50780
#define TIFFTAG_RAWDATAUNIQUEID 50781
#define TIFFTAG_ORIGINALRAWFILENAME 50827
#define TIFFTAG_ORIGINALRAWFILEDATA 50828
#define TIFFTAG_ACTIVEAREA 50829
#define TIFFTAG_MASKEDAREAS 50830
#define TIFFTAG_ASSHOTICCPROFILE 50831
#define TIFFTAG_ASSHOTPREPROFILEMATRIX 50832
#define TIFFTAG_CURRENTICCPROFILE 50833
#define TIFFTAG_CURRENTPREPROFILEMATRIX 50834

/* Pseudo-tags of codecs that the RGBA reader sets. */
#define TIFFTAG_JPEGQUALITY 65537
/* Numbers above 65535 don't fit the 16-bit tag of a directory entry, so these settings can't be
   stored in a file; they exist on the open handle. */
#define TIFFTAG_JPEGCOLORMODE 65538
#define JPEGCOLORMODE_RAW 0
#define JPEGCOLORMODE_RGB 1
#define TIFFTAG_JPEGTABLESMODE 65539
/* A bit mask with JPEGTABLESMODE_HUFF: 3 selects both kinds of table. */
#define JPEGTABLESMODE_QUANT 0x0001
#define JPEGTABLESMODE_HUFF 0x0002
#define TIFFTAG_ZIPQUALITY 65557
#define TIFFTAG_FAXMODE 65536
#define FAXMODE_CLASSIC 0x0000
/* The FAXMODE_ values from here are bits to combine, while FAXMODE_CLASSIC is simply none of them
   set. */
#define FAXMODE_NORTC 0x0001
#define FAXMODE_NOEOL 0x0002
#define FAXMODE_BYTEALIGN 0x0004
#define FAXMODE_WORDALIGN 0x0008
#define FAXMODE_CLASSF FAXMODE_NORTC
#define TIFFTAG_FAXFILLFUNC 65540
#define TIFFTAG_DEFLATELEVEL TIFFTAG_ZIPQUALITY
#define TIFFTAG_PIXARLOGFORMAT 65549
#define PIXARLOG_FMT_UNKNOWN -1
#define PIXARLOG_FMT_8BIT 0
#define PIXARLOG_FMT_8BITABGR 1
#define PIXARLOG_FMT_11BITLOG 2
#define PIXARLOG_FMT_12BIT 3
#define PIXARLOG_FMT_16BIT 4
#define PIXARLOG_FMT_FLOAT 5
#define TIFFTAG_PIXARLOGLEVEL 65558
#define TIFFTAG_ORLINLOGDATAFMT 65560
#define LOGLUV_DATAFMT_UNKNOWN -1
#define LOGLUV_DATAFMT_FLOAT 0
#define LOGLUV_DATAFMT_16BIT 1
#define LOGLUV_DATAFMT_RAW 2
#define LOGLUV_DATAFMT_8BIT 3
#define TIFFTAG_ORLINLOGENCODE 65561
#define LOGLUV_ENCODE_NODITHER 0
#define LOGLUV_ENCODE_RANDITHER 1

/* Tags of the EXIF private directory. */
#define EXIFTAG_EXPOSURETIME 33434
#define EXIFTAG_FNUMBER 33437
#define EXIFTAG_EXPOSUREPROGRAM 34850
#define EXIFTAG_SPECTRALSENSITIVITY 34852
#define EXIFTAG_ISOSPEEDRATINGS 34855
#define EXIFTAG_OECF 34856
#define EXIFTAG_EXIFVERSION 36864
#define EXIFTAG_DATETIMEORIGINAL 36867
#define EXIFTAG_DATETIMEDIGITIZED 36868
#define EXIFTAG_COMPONENTSCONFIGURATION 37121
#define EXIFTAG_COMPRESSEDBITSPERPIXEL 37122
#define EXIFTAG_SHUTTERSPEEDVALUE 37377
#define EXIFTAG_APERTUREVALUE 37378
#define EXIFTAG_BRIGHTNESSVALUE 37379
#define EXIFTAG_EXPOSUREBIASVALUE 37380
#define EXIFTAG_MAXAPERTUREVALUE 37381
#define EXIFTAG_SUBJECTDISTANCE 37382
#define EXIFTAG_METERINGMODE 37383
#define EXIFTAG_LIGHTSOURCE 37384
#define EXIFTAG_FLASH 37385
#define EXIFTAG_FOCALLENGTH 37386
#define EXIFTAG_SUBJECTAREA 37396
#define EXIFTAG_MAKERNOTE 37500
#define EXIFTAG_USERCOMMENT 37510
#define EXIFTAG_SUBSECTIME 37520
#define EXIFTAG_SUBSECTIMEORIGINAL 37521
#define EXIFTAG_SUBSECTIMEDIGITIZED 37522
#define EXIFTAG_FLASHPIXVERSION 40960
#define EXIFTAG_COLORSPACE 40961
#define EXIFTAG_PIXELXDIMENSION 40962
#define EXIFTAG_PIXELYDIMENSION 40963
#define EXIFTAG_RELATEDSOUNDFILE 40964
#define EXIFTAG_FLASHENERGY 41483
#define EXIFTAG_SPATIALFREQUENCYRESPONSE 41484
#define EXIFTAG_FOCALPLANEXRESOLUTION 41486
#define EXIFTAG_FOCALPLANEYRESOLUTION 41487
#define EXIFTAG_FOCALPLANERESOLUTIONUNIT 41488
#define EXIFTAG_SUBJECTLOCATION 41492
#define EXIFTAG_EXPOSUREINDEX 41493
#define EXIFTAG_SENSINGMETHOD 41495
#define EXIFTAG_FILESOURCE 41728
#define EXIFTAG_SCENETYPE 41729
#define EXIFTAG_CFAPATTERN 41730
#define EXIFTAG_CUSTOMRENDERED 41985
#define EXIFTAG_EXPOSUREMODE 41986
#define EXIFTAG_WHITEBALANCE 41987
#define EXIFTAG_DIGITALZOOMRATIO 41988
#define EXIFTAG_FOCALLENGTHIN35MMFILM 41989
#define EXIFTAG_SCENECAPTURETYPE 41990
#define EXIFTAG_GAINCONTROL 41991
#define EXIFTAG_CONTRAST 41992
#define EXIFTAG_SATURATION 41993
#define EXIFTAG_SHARPNESS 41994
#define EXIFTAG_DEVICESETTINGDESCRIPTION 41995
#define EXIFTAG_SUBJECTDISTANCERANGE 41996
#define EXIFTAG_IMAGEUNIQUEID 42016

/* Handle, opening and closing. */
TAGIMAGE_EXPORT TIFF *TIFFClientOpen(const char *name, const char *mode, thandle_t clientdata, TIFFReadProc readproc,
                                     TIFFWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc,
                                     TIFFSizeProc sizeproc, TIFFMapFileProc mapproc, TIFFUnmapFileProc unmapproc);
TAGIMAGE_EXPORT TIFF *TIFFOpen(const char *name, const char *mode);
TAGIMAGE_EXPORT TIFF *TIFFOpenW(const wchar_t *name, const char *mode);
TAGIMAGE_EXPORT TIFF *TIFFFdOpen(int fd, const char *name, const char *mode);
TAGIMAGE_EXPORT int _TIFFgetMode(const char *mode, const char *module);
TAGIMAGE_EXPORT void TIFFCleanup(TIFF *tif);
/* The fuzz targets call this once for each handle that opened, and return early when the open gave
   null. */
TAGIMAGE_EXPORT void TIFFClose(TIFF *tif);

TAGIMAGE_EXPORT const char *TIFFFileName(TIFF *tif);
TAGIMAGE_EXPORT const char *TIFFSetFileName(TIFF *tif, const char *name);
TAGIMAGE_EXPORT int TIFFFileno(TIFF *tif);
TAGIMAGE_EXPORT int TIFFSetFileno(TIFF *tif, int fd);
TAGIMAGE_EXPORT thandle_t TIFFClientdata(TIFF *tif);
TAGIMAGE_EXPORT thandle_t TIFFSetClientdata(TIFF *tif, thandle_t newvalue);
TAGIMAGE_EXPORT int TIFFGetMode(TIFF *tif);
TAGIMAGE_EXPORT int TIFFSetMode(TIFF *tif, int mode);
TAGIMAGE_EXPORT int TIFFIsTiled(TIFF *tif);
TAGIMAGE_EXPORT int TIFFIsByteSwapped(TIFF *tif);
TAGIMAGE_EXPORT int TIFFIsUpSampled(TIFF *tif);
TAGIMAGE_EXPORT int TIFFIsMSB2LSB(TIFF *tif);
TAGIMAGE_EXPORT int TIFFIsBigEndian(TIFF *tif);
TAGIMAGE_EXPORT uint32_t TIFFCurrentRow(TIFF *tif);
TAGIMAGE_EXPORT uint16_t TIFFCurrentDirectory(TIFF *tif);
TAGIMAGE_EXPORT uint32_t TIFFCurrentStrip(TIFF *tif);
TAGIMAGE_EXPORT uint32_t TIFFCurrentTile(TIFF *tif);
TAGIMAGE_EXPORT TIFFReadProc TIFFGetReadProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFWriteProc TIFFGetWriteProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFSeekProc TIFFGetSeekProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFCloseProc TIFFGetCloseProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFSizeProc TIFFGetSizeProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFMapFileProc TIFFGetMapFileProc(TIFF *tif);
TAGIMAGE_EXPORT TIFFUnmapFileProc TIFFGetUnmapFileProc(TIFF *tif);

/* Memory and diagnostics. */
TAGIMAGE_EXPORT void *_TIFFmalloc(int32_t size);
TAGIMAGE_EXPORT void *_TIFFrealloc(void *p, int32_t size);
TAGIMAGE_EXPORT void _TIFFfree(void *p);
TAGIMAGE_EXPORT void _TIFFmemset(void *p, int v, int32_t c);
TAGIMAGE_EXPORT void _TIFFmemcpy(void *d, const void *s, int32_t c);
TAGIMAGE_EXPORT int _TIFFmemcmp(const void *p1, const void *p2, int32_t c);
/* Count and element size are passed apart, so the product can be checked before it is used: 65536
   elements of 65536 bytes would wrap to 0 in 32 bits. */
TAGIMAGE_EXPORT void *_TIFFCheckMalloc(TIFF *tif, size_t nmemb, size_t elem_size, const char *what);
TAGIMAGE_EXPORT void *_TIFFCheckRealloc(TIFF *tif, void *buffer, size_t nmemb, size_t elem_size, const char *what);

/* The four handler variables are global, not per handle, so a change affects every TIFF open in
   the process. */
TAGIMAGE_EXPORT extern TIFFErrorHandler _TIFFerrorHandler;
TAGIMAGE_EXPORT extern TIFFErrorHandler _TIFFwarningHandler;
TAGIMAGE_EXPORT extern TIFFErrorHandlerExt _TIFFerrorHandlerExt;
TAGIMAGE_EXPORT extern TIFFErrorHandlerExt _TIFFwarningHandlerExt;
TAGIMAGE_EXPORT TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler);
TAGIMAGE_EXPORT TIFFErrorHandlerExt TIFFSetErrorHandlerExt(TIFFErrorHandlerExt handler);
TAGIMAGE_EXPORT TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler);
TAGIMAGE_EXPORT TIFFErrorHandlerExt TIFFSetWarningHandlerExt(TIFFErrorHandlerExt handler);
TAGIMAGE_EXPORT void TIFFError(const char *module, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* The format positions are one higher than for TIFFError because of the leading handle argument. */
TAGIMAGE_EXPORT void TIFFErrorExt(thandle_t fd, const char *module, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
TAGIMAGE_EXPORT void TIFFWarning(const char *module, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
TAGIMAGE_EXPORT void TIFFWarningExt(thandle_t fd, const char *module, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
TAGIMAGE_EXPORT const char *TIFFGetVersion(void);

/* Tag descriptions. */
TAGIMAGE_EXPORT const TIFFFieldInfo *_TIFFGetFieldInfo(size_t *count);
TAGIMAGE_EXPORT const TIFFFieldInfo *_TIFFGetExifFieldInfo(size_t *count);
TAGIMAGE_EXPORT int TIFFDataWidth(TIFFDataType type);
TAGIMAGE_EXPORT int _TIFFDataSize(TIFFDataType type);
TAGIMAGE_EXPORT TIFFDataType _TIFFSampleToTagType(TIFF *tif);
TAGIMAGE_EXPORT const TIFFFieldInfo *TIFFFindFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type);
TAGIMAGE_EXPORT const TIFFFieldInfo *TIFFFindFieldInfoByName(TIFF *tif, const char *name, TIFFDataType type);
TAGIMAGE_EXPORT const TIFFFieldInfo *TIFFFieldWithTag(TIFF *tif, uint32_t tag);
TAGIMAGE_EXPORT const TIFFFieldInfo *TIFFFieldWithName(TIFF *tif, const char *name);
TAGIMAGE_EXPORT int _TIFFMergeFieldInfo(TIFF *tif, const TIFFFieldInfo info[], int n);
TAGIMAGE_EXPORT int TIFFMergeFieldInfo(TIFF *tif, const TIFFFieldInfo info[], int n);
TAGIMAGE_EXPORT void _TIFFSetupFieldInfo(TIFF *tif, const TIFFFieldInfo info[], size_t n);
TAGIMAGE_EXPORT TIFFFieldInfo *_TIFFCreateAnonFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type);
TAGIMAGE_EXPORT const TIFFFieldInfo *_TIFFFindOrRegisterFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type);
TAGIMAGE_EXPORT void _TIFFPrintFieldInfo(TIFF *tif, FILE *fd);

/* Tag values and directories. */
TAGIMAGE_EXPORT int TIFFSetField(TIFF *tif, uint32_t tag, ...);
TAGIMAGE_EXPORT int TIFFVSetField(TIFF *tif, uint32_t tag, va_list ap);
/* The variable arguments carry no types, so the pointer must match the tag exactly: the callers
   pass uint32_t pointers for width and length, and a narrower variable would be overwritten. They
   also preset them to 0 and ignore the result, so a missing tag reads as 0. */
TAGIMAGE_EXPORT int TIFFGetField(TIFF *tif, uint32_t tag, ...);
TAGIMAGE_EXPORT int TIFFVGetField(TIFF *tif, uint32_t tag, va_list ap);
TAGIMAGE_EXPORT int TIFFGetFieldDefaulted(TIFF *tif, uint32_t tag, ...);
TAGIMAGE_EXPORT int TIFFVGetFieldDefaulted(TIFF *tif, uint32_t tag, va_list ap);
TAGIMAGE_EXPORT int _TIFFVSetField(TIFF *tif, uint32_t tag, va_list ap);
TAGIMAGE_EXPORT int _TIFFVGetField(TIFF *tif, uint32_t tag, va_list ap);
TAGIMAGE_EXPORT void _TIFFsetByteArray(void **vpp, void *vp, uint32_t n);
TAGIMAGE_EXPORT void _TIFFsetString(char **cpp, char *cp);
TAGIMAGE_EXPORT void _TIFFsetNString(char **cpp, char *cp, uint32_t n);
TAGIMAGE_EXPORT void _TIFFsetShortArray(uint16_t **wpp, uint16_t *wp, uint32_t n);
TAGIMAGE_EXPORT void _TIFFsetLongArray(uint32_t **lpp, uint32_t *lp, uint32_t n);
TAGIMAGE_EXPORT void _TIFFsetFloatArray(float **fpp, float *fp, uint32_t n);
TAGIMAGE_EXPORT void _TIFFsetDoubleArray(double **dpp, double *dp, uint32_t n);
TAGIMAGE_EXPORT void TIFFFreeDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFDefaultDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFCreateDirectory(TIFF *tif);
TAGIMAGE_EXPORT TIFFExtendProc TIFFSetTagExtender(TIFFExtendProc proc);
TAGIMAGE_EXPORT TIFFTagMethods *TIFFAccessTagMethods(TIFF *tif);
TAGIMAGE_EXPORT int TIFFGetTagListCount(TIFF *tif);
TAGIMAGE_EXPORT uint32_t TIFFGetTagListEntry(TIFF *tif, int tag_index);
TAGIMAGE_EXPORT void *TIFFGetClientInfo(TIFF *tif, const char *name);
TAGIMAGE_EXPORT void TIFFSetClientInfo(TIFF *tif, void *data, const char *name);
TAGIMAGE_EXPORT int TIFFReassignTagToIgnore(int task, int tag);
TAGIMAGE_EXPORT uint32_t TIFFCurrentDirOffset(TIFF *tif);
TAGIMAGE_EXPORT int TIFFLastDirectory(TIFF *tif);
TAGIMAGE_EXPORT uint16_t TIFFNumberOfDirectories(TIFF *tif);
TAGIMAGE_EXPORT int TIFFSetDirectory(TIFF *tif, uint16_t dirn);
TAGIMAGE_EXPORT int TIFFSetSubDirectory(TIFF *tif, uint32_t diroff);
TAGIMAGE_EXPORT int TIFFUnlinkDirectory(TIFF *tif, uint16_t dirn);
/* Returns zero when there is no further directory. open_fuzz.cpp handles the current directory
   before its first call, as opening for reading has already loaded the first one. */
TAGIMAGE_EXPORT int TIFFReadDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFReadCustomDirectory(TIFF *tif, uint32_t diroff, const TIFFFieldInfo info[], size_t n);
TAGIMAGE_EXPORT int TIFFReadEXIFDirectory(TIFF *tif, uint32_t diroff);

/* Strip and tile geometry. */
TAGIMAGE_EXPORT int32_t TIFFScanlineSize(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFOldScanlineSize(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFNewScanlineSize(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFRasterScanlineSize(TIFF *tif);
TAGIMAGE_EXPORT uint32_t TIFFNumberOfStrips(TIFF *tif);
/* The sample matters for separate planes: with 16 rows per strip and 7 strips per plane, row 20 of
   sample 2 is in strip 2 * 7 + 1 = 15. */
TAGIMAGE_EXPORT uint32_t TIFFComputeStrip(TIFF *tif, uint32_t row, uint16_t sample);
TAGIMAGE_EXPORT int32_t TIFFVStripSize(TIFF *tif, uint32_t nrows);
TAGIMAGE_EXPORT int32_t TIFFStripSize(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFRawStripSize(TIFF *tif, uint32_t strip);
TAGIMAGE_EXPORT uint32_t TIFFDefaultStripSize(TIFF *tif, uint32_t request);
TAGIMAGE_EXPORT uint32_t _TIFFDefaultStripSize(TIFF *tif, uint32_t request);
TAGIMAGE_EXPORT uint32_t TIFFComputeTile(TIFF *tif, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);
TAGIMAGE_EXPORT int TIFFCheckTile(TIFF *tif, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);
TAGIMAGE_EXPORT uint32_t TIFFNumberOfTiles(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFTileRowSize(TIFF *tif);
TAGIMAGE_EXPORT int32_t TIFFVTileSize(TIFF *tif, uint32_t nrows);
TAGIMAGE_EXPORT int32_t TIFFTileSize(TIFF *tif);
TAGIMAGE_EXPORT void TIFFDefaultTileSize(TIFF *tif, uint32_t *tw, uint32_t *th);
TAGIMAGE_EXPORT void _TIFFDefaultTileSize(TIFF *tif, uint32_t *tw, uint32_t *th);

/* Reading image data. */
TAGIMAGE_EXPORT int TIFFReadScanline(TIFF *tif, void *buf, uint32_t row, uint16_t sample);
/* A size of -1 asks for the whole strip, so the buffer must then be large enough for all of it, as
   in packbits_fuzz.cpp. */
TAGIMAGE_EXPORT int32_t TIFFReadEncodedStrip(TIFF *tif, uint32_t strip, void *buf, int32_t size);
/* Delivers the stored bytes without decoding, so the length that matters is the strip's byte
   count, not TIFFStripSize. */
TAGIMAGE_EXPORT int32_t TIFFReadRawStrip(TIFF *tif, uint32_t strip, void *buf, int32_t size);
TAGIMAGE_EXPORT int32_t TIFFReadTile(TIFF *tif, void *buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);
TAGIMAGE_EXPORT int32_t TIFFReadEncodedTile(TIFF *tif, uint32_t tile, void *buf, int32_t size);
TAGIMAGE_EXPORT int32_t TIFFReadRawTile(TIFF *tif, uint32_t tile, void *buf, int32_t size);
TAGIMAGE_EXPORT int TIFFReadBufferSetup(TIFF *tif, void *bp, int32_t size);
TAGIMAGE_EXPORT int TIFFFillStrip(TIFF *tif, uint32_t strip);
TAGIMAGE_EXPORT int TIFFFillTile(TIFF *tif, uint32_t tile);

/* Writing directories and image data. */
TAGIMAGE_EXPORT int TIFFWriteDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFCheckpointDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFRewriteDirectory(TIFF *tif);
TAGIMAGE_EXPORT int TIFFWriteCustomDirectory(TIFF *tif, uint32_t *pdiroff);
TAGIMAGE_EXPORT int TIFFWriteScanline(TIFF *tif, void *buf, uint32_t row, uint16_t sample);
TAGIMAGE_EXPORT int32_t TIFFWriteEncodedStrip(TIFF *tif, uint32_t strip, void *data, int32_t cc);
TAGIMAGE_EXPORT int32_t TIFFWriteRawStrip(TIFF *tif, uint32_t strip, void *data, int32_t cc);
TAGIMAGE_EXPORT int32_t TIFFWriteTile(TIFF *tif, void *buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);
TAGIMAGE_EXPORT int32_t TIFFWriteEncodedTile(TIFF *tif, uint32_t tile, void *data, int32_t cc);
TAGIMAGE_EXPORT int32_t TIFFWriteRawTile(TIFF *tif, uint32_t tile, void *data, int32_t cc);
TAGIMAGE_EXPORT int TIFFWriteCheck(TIFF *tif, int tiles, const char *module);
TAGIMAGE_EXPORT int TIFFSetupStrips(TIFF *tif);
TAGIMAGE_EXPORT int TIFFWriteBufferSetup(TIFF *tif, void *bp, int32_t size);
TAGIMAGE_EXPORT void TIFFSetWriteOffset(TIFF *tif, uint32_t off);
TAGIMAGE_EXPORT int TIFFFlush(TIFF *tif);
TAGIMAGE_EXPORT int TIFFFlushData(TIFF *tif);

/* Printing. */
TAGIMAGE_EXPORT void TIFFPrintDirectory(TIFF *tif, FILE *fd, long flags);
TAGIMAGE_EXPORT void _TIFFprintAscii(FILE *fd, const char *cp);
TAGIMAGE_EXPORT void _TIFFprintAsciiTag(FILE *fd, const char *name, const char *value);

/* Byte swapping and bit reversal. */
TAGIMAGE_EXPORT void TIFFSwabShort(uint16_t *wp);
TAGIMAGE_EXPORT void TIFFSwabLong(uint32_t *lp);
TAGIMAGE_EXPORT void TIFFSwabDouble(double *dp);
TAGIMAGE_EXPORT void TIFFSwabArrayOfShort(uint16_t *wp, uint32_t n);
/* The count is in 3-byte groups, not bytes; in each the outer two bytes change places and the
   middle one stays. */
TAGIMAGE_EXPORT void TIFFSwabArrayOfTriples(uint8_t *tp, uint32_t n);
TAGIMAGE_EXPORT void TIFFSwabArrayOfLong(uint32_t *lp, uint32_t n);
TAGIMAGE_EXPORT void TIFFSwabArrayOfDouble(double *dp, uint32_t n);
TAGIMAGE_EXPORT void TIFFReverseBits(unsigned char *cp, uint32_t n);
TAGIMAGE_EXPORT const unsigned char *TIFFGetBitRevTable(int reversed);

/* Codecs. */
TAGIMAGE_EXPORT extern TIFFCodec _TIFFBuiltinCODECS[];
TAGIMAGE_EXPORT const TIFFCodec *TIFFFindCODEC(uint16_t scheme);
TAGIMAGE_EXPORT TIFFCodec *TIFFRegisterCODEC(uint16_t scheme, const char *name, TIFFInitMethod init);
TAGIMAGE_EXPORT void TIFFUnRegisterCODEC(TIFFCodec *c);
TAGIMAGE_EXPORT int TIFFIsCODECConfigured(uint16_t scheme);
TAGIMAGE_EXPORT TIFFCodec *TIFFGetConfiguredCODECs(void);
TAGIMAGE_EXPORT int TIFFSetCompressionScheme(TIFF *tif, int scheme);

/* The RGBA reader and colour conversion. */
TAGIMAGE_EXPORT extern const TIFFDisplay display_sRGB;
/* An array parameter is really a pointer, so the 1024 isn't enforced; the caller must supply a
   message buffer of that size. */
TAGIMAGE_EXPORT int TIFFRGBAImageOK(TIFF *tif, char emsg[1024]);
TAGIMAGE_EXPORT int TIFFRGBAImageBegin(TIFFRGBAImage *img, TIFF *tif, int stop, char emsg[1024]);
TAGIMAGE_EXPORT int TIFFRGBAImageGet(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h);
TAGIMAGE_EXPORT void TIFFRGBAImageEnd(TIFFRGBAImage *img);
TAGIMAGE_EXPORT int TIFFReadRGBAImage(TIFF *tif, uint32_t rwidth, uint32_t rheight, uint32_t *raster, int stop);
/* The raster needs rwidth * rheight pixels and may be smaller than the image, as open_fuzz.cpp
   makes it on some inputs. The orientation is one of the eight ORIENTATION_ values. */
TAGIMAGE_EXPORT int TIFFReadRGBAImageOriented(TIFF *tif, uint32_t rwidth, uint32_t rheight, uint32_t *raster,
                                              int orientation, int stop);
/* The row names a strip by its first row, so open_fuzz.cpp steps by the rows per strip. It gives
   the raster room for a full strip, even for a shorter last one. */
TAGIMAGE_EXPORT int TIFFReadRGBAStrip(TIFF *tif, uint32_t row, uint32_t *raster);
/* The column and row are the tile's top-left corner, and the raster must hold a full tile even
   where it hangs over the image edge. */
TAGIMAGE_EXPORT int TIFFReadRGBATile(TIFF *tif, uint32_t col, uint32_t row, uint32_t *raster);
TAGIMAGE_EXPORT int TIFFYCbCrToRGBInit(TIFFYCbCrToRGB *ycbcr, float *luma, float *refBlackWhite);
TAGIMAGE_EXPORT void TIFFYCbCrtoRGB(TIFFYCbCrToRGB *ycbcr, uint32_t Y, int32_t Cb, int32_t Cr, uint32_t *r, uint32_t *g,
                                    uint32_t *b);
TAGIMAGE_EXPORT int TIFFCIELabToRGBInit(TIFFCIELabToRGB *cielab, const TIFFDisplay *display, float *refWhite);
TAGIMAGE_EXPORT void TIFFCIELabToXYZ(TIFFCIELabToRGB *cielab, uint32_t l, int32_t a, int32_t b, float *X, float *Y,
                                     float *Z);
TAGIMAGE_EXPORT void TIFFXYZToRGB(TIFFCIELabToRGB *cielab, float X, float Y, float Z, uint32_t *r, uint32_t *g,
                                  uint32_t *b);

/* LogLuv conversions: luminance codes, colour words and the uv grid of the LogLuv encoding. */
TAGIMAGE_EXPORT int LogL16fromY(double Y, int em);
TAGIMAGE_EXPORT double LogL16toY(int p16);
/* A coarser code without a sign, 64 * (log2 Y + 12): Y = 1 gives 768. */
TAGIMAGE_EXPORT int LogL10fromY(double Y, int em);
TAGIMAGE_EXPORT double LogL10toY(int p10);
/* The upper 16 bits are the LogL16 code and the lower 16 hold u and v in 8 bits each. */
TAGIMAGE_EXPORT uint32_t LogLuv32fromXYZ(float *XYZ, int em);
TAGIMAGE_EXPORT void LogLuv32toXYZ(uint32_t p, float *XYZ);
/* Ten bits of LogL10 luminance sit above a 14-bit index into the uv grid, the kind of index
   uv_decode turns back into coordinates. */
TAGIMAGE_EXPORT uint32_t LogLuv24fromXYZ(float *XYZ, int em);
TAGIMAGE_EXPORT void LogLuv24toXYZ(uint32_t p, float *XYZ);
TAGIMAGE_EXPORT int uv_encode(double u, double v, int em);
TAGIMAGE_EXPORT int uv_decode(double *up, double *vp, int c);
TAGIMAGE_EXPORT void XYZtoRGB24(float *XYZ, uint8_t *rgb);

#ifdef __cplusplus
}
#endif

#endif
