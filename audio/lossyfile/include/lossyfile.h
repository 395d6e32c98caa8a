/* lossyfile: opening, decoding and seeking Ogg Vorbis files, chained and multiplexed ones included,
   through caller callbacks or C runtime streams. */
#ifndef LOSSYFILE_H
#define LOSSYFILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "lossycodec.h"
#include "lossyfile_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The source callbacks; any may be null, and a missing seek makes the source unseekable. */
typedef struct ov_io_callbacks {
  /* Called with size 1, so its result counts bytes. A result of 0 means the end of the source,
     unless errno is set, which makes it a read error. */
  size_t (*read_func)(void *ptr, size_t size, size_t nmemb, void *datasource);
  /* Opening calls it with offset 0 and SEEK_CUR as a test: an answer of -1 makes the source
     unseekable. */
  int (*seek_func)(void *datasource, int64_t offset, int whence);
  /* Called by ov_clear on an opened file; a failed open leaves the source for the caller to close. */
  int (*close_func)(void *datasource);
  int64_t (*tell_func)(void *datasource);
} ov_io_callbacks;

/* The order of these values matters, because the library compares them with >= to learn what an
   ov_file holds. */
#define OV_STATE_CLOSED 0
#define OV_STATE_TESTED 1
#define OV_STATE_OPEN 2
#define OV_STATE_STREAM 3
#define OV_STATE_DECODING 4

typedef struct ov_file {
  void *datasource;
  int32_t seekable;
  /* Where the next page will be looked for. The source itself is usually further on, since it is
     read in large chunks. */
  int64_t offset;
  int64_t end;
  ogg_sync oy;

  int32_t links;
  int64_t *offsets; /* links + 1 entries: where each link begins, then the end of the last */
  int64_t *dataoffsets; /* first page after each link's headers */
  /* One per link once a seekable file is mapped; before that, 0, a count and the serial numbers of
     the first link's streams. */
  int32_t *serialnos;
  /* Link i uses entries 2 * i and 2 * i + 1. */
  int64_t *pcmlengths; /* per link: granule of its first sample, then its sample count */
  vorbis_info *vi;
  vorbis_comment *vc;

  /* Position of the next sample to hand out, counted over all links of a seekable file. */
  int64_t pcm_offset;
  int32_t ready_state;
  int32_t current_serialno;
  /* On an unseekable source this counts the links met, while vi and vc hold one record that each
     link refills. */
  int32_t current_link;

  /* Bits and samples since the decoder was set up or ov_bitrate_instant last answered, whichever
     is later. */
  double bittrack;
  double samptrack;

  ogg_stream os;
  vorbis_dsp vd;
  vorbis_block vb;

  ov_io_callbacks callbacks;
} ov_file;

LOSSYFILE_EXPORT int ov_clear(ov_file *vf);
LOSSYFILE_EXPORT int ov_fopen(const char *path, ov_file *vf);
LOSSYFILE_EXPORT int ov_open(FILE *f, ov_file *vf, const char *initial, int32_t ibytes);
LOSSYFILE_EXPORT int ov_open_callbacks(void *datasource, ov_file *vf, const char *initial, int32_t ibytes,
                                       ov_io_callbacks callbacks);
LOSSYFILE_EXPORT int ov_test(FILE *f, ov_file *vf, const char *initial, int32_t ibytes);
LOSSYFILE_EXPORT int ov_test_callbacks(void *datasource, ov_file *vf, const char *initial, int32_t ibytes,
                                       ov_io_callbacks callbacks);
LOSSYFILE_EXPORT int ov_test_open(ov_file *vf);

LOSSYFILE_EXPORT int32_t ov_bitrate(ov_file *vf, int i);
LOSSYFILE_EXPORT int32_t ov_bitrate_instant(ov_file *vf);
LOSSYFILE_EXPORT int32_t ov_streams(ov_file *vf);
LOSSYFILE_EXPORT int32_t ov_seekable(ov_file *vf);
LOSSYFILE_EXPORT int32_t ov_serialnumber(ov_file *vf, int i);

LOSSYFILE_EXPORT int64_t ov_raw_total(ov_file *vf, int i);
LOSSYFILE_EXPORT int64_t ov_pcm_total(ov_file *vf, int i);
LOSSYFILE_EXPORT double ov_time_total(ov_file *vf, int i);

LOSSYFILE_EXPORT int ov_raw_seek(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_pcm_seek(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_pcm_seek_page(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_time_seek(ov_file *vf, double pos);
LOSSYFILE_EXPORT int ov_time_seek_page(ov_file *vf, double pos);

LOSSYFILE_EXPORT int ov_raw_seek_lap(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_pcm_seek_lap(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_pcm_seek_page_lap(ov_file *vf, int64_t pos);
LOSSYFILE_EXPORT int ov_time_seek_lap(ov_file *vf, double pos);
LOSSYFILE_EXPORT int ov_time_seek_page_lap(ov_file *vf, double pos);

LOSSYFILE_EXPORT int64_t ov_raw_tell(ov_file *vf);
LOSSYFILE_EXPORT int64_t ov_pcm_tell(ov_file *vf);
LOSSYFILE_EXPORT double ov_time_tell(ov_file *vf);

LOSSYFILE_EXPORT vorbis_info *ov_info(ov_file *vf, int link);
LOSSYFILE_EXPORT vorbis_comment *ov_comment(ov_file *vf, int link);

LOSSYFILE_EXPORT int32_t ov_read_float(ov_file *vf, float ***pcm_channels, int samples, int *bitstream);
LOSSYFILE_EXPORT int32_t
ov_read_filter(ov_file *vf, char *buffer, int length, int bigendianp, int word, int sgned, int *bitstream,
               void (*filter)(float **pcm, int32_t channels, int32_t samples, void *filter_param), void *filter_param);
/* Length and result are in bytes, and only whole frames are written: 4096 bytes hold at most 1024
   frames of 16-bit stereo. */
LOSSYFILE_EXPORT int32_t ov_read(ov_file *vf, char *buffer, int length, int bigendianp, int word, int sgned,
                                 int *bitstream);
LOSSYFILE_EXPORT int ov_crosslap(ov_file *vf1, ov_file *vf2);

/* Needs a seekable file. If one link refuses the flag, it is set back to 0 on all of them. */
LOSSYFILE_EXPORT int ov_halfrate(ov_file *vf, int flag);
LOSSYFILE_EXPORT int ov_halfrate_p(ov_file *vf);

#ifdef __cplusplus
}
#endif

#endif
