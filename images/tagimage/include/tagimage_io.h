/* tagimage's codec side: the default codec procedures, the codec initialisers, the post-decode byte swaps and
 * the data flush that codecs call. */
#ifndef TAGIMAGE_IO_H
#define TAGIMAGE_IO_H

#include "tagimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts a default in every codec slot, so an initialiser that runs afterwards need only replace the
   slots its scheme supports. */
TAGIMAGE_EXPORT void _TIFFSetDefaultCompressionState(TIFF *tif);
TAGIMAGE_EXPORT int _TIFFtrue(TIFF *tif);
TAGIMAGE_EXPORT void _TIFFvoid(TIFF *tif);
TAGIMAGE_EXPORT int _TIFFNoPreCode(TIFF *tif, uint16_t sample);
/* The row, strip and tile defaults report an error and return -1, whereas _TIFFNoSeek signals
   failure with 0. */
TAGIMAGE_EXPORT int _TIFFNoRowDecode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoStripDecode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoTileDecode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoRowEncode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoStripEncode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoTileEncode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t sample);
TAGIMAGE_EXPORT int _TIFFNoSeek(TIFF *tif, uint32_t rows);

TAGIMAGE_EXPORT void _TIFFNoPostDecode(TIFF *tif, uint8_t *buf, int32_t cc);
TAGIMAGE_EXPORT void _TIFFSwab16BitData(TIFF *tif, uint8_t *buf, int32_t cc);
TAGIMAGE_EXPORT void _TIFFSwab24BitData(TIFF *tif, uint8_t *buf, int32_t cc);
TAGIMAGE_EXPORT void _TIFFSwab32BitData(TIFF *tif, uint8_t *buf, int32_t cc);
TAGIMAGE_EXPORT void _TIFFSwab64BitData(TIFF *tif, uint8_t *buf, int32_t cc);

/* Returns 0 on failure. The Deflate glue sets tif_rawcc to the number of pending bytes before the
   call, then points its stream back at the start of tif_rawdata. */
TAGIMAGE_EXPORT int TIFFFlushData1(TIFF *tif);

/* These match the init pointer in TIFFCodec. The scheme is passed in because one initialiser can
   serve several table rows: TIFFInitZIP handles both COMPRESSION_DEFLATE and
   COMPRESSION_ADOBE_DEFLATE. */
TAGIMAGE_EXPORT int TIFFInitDumpMode(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitPackBits(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitThunderScan(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitNeXT(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitLZW(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitZIP(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitCCITTRLE(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitCCITTRLEW(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitCCITTFax3(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitCCITTFax4(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitJPEG(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitOJPEG(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitPixarLog(TIFF *tif, int scheme);
TAGIMAGE_EXPORT int TIFFInitOrlinLog(TIFF *tif, int scheme);

/* The fax codec's code tables, made at build time from the T.4/T.6 code file. */
typedef struct {
  unsigned char State;
  unsigned char Width;
  /* Fills the two bytes after State and Width, so that Param starts at offset 4 and an entry takes
     8 bytes. */
  unsigned char reserved[2];
  uint32_t Param;
} TIFFFaxTabEnt;
typedef struct {
  unsigned short length;
  unsigned short code;
  short runlen;
} tableentry;
/* The sizes are 2^7, 2^12 and 2^13, so 7, 12 or 13 bits of lookahead index a table directly and
   cannot run past its end. The longest T.4 white code has 12 bits and the longest black code 13. */
TAGIMAGE_EXPORT extern const TIFFFaxTabEnt TIFFFaxMainTable[128];
TAGIMAGE_EXPORT extern const TIFFFaxTabEnt TIFFFaxWhiteTable[4096];
TAGIMAGE_EXPORT extern const TIFFFaxTabEnt TIFFFaxBlackTable[8192];
/* Declared without a bound, so sizeof cannot give the number of entries to code that includes this
   header. */
TAGIMAGE_EXPORT extern const tableentry TIFFFaxWhiteCodes[];
TAGIMAGE_EXPORT extern const tableentry TIFFFaxBlackCodes[];
TAGIMAGE_EXPORT void _TIFFFax3fillruns(unsigned char *buf, uint32_t *runs, uint32_t *erun, uint32_t lastx);

/* The predictor layer that the LZW and Deflate codecs begin their state with. */
TAGIMAGE_EXPORT int TIFFPredictorInit(TIFF *tif);
TAGIMAGE_EXPORT int TIFFPredictorCleanup(TIFF *tif);

#ifdef __cplusplus
}
#endif

#endif
