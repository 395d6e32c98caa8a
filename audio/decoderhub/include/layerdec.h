/* layerdec: decoderhub's own MPEG audio decoder. Bytes go in through decodeMP3 in pieces of any size; each
   successful call gives one frame of signed 16-bit native-order PCM, two channels interleaved unless the
   stream is single channel. Calls are serialised inside the library, so records may live on any thread. */
#ifndef LAYERDEC_H
#define LAYERDEC_H

#include <stdint.h>

#include "decoderhub_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One piece of input: a private copy of the caller's bytes. */
typedef struct MP3InputBuffer {
  unsigned char *data;
  int32_t size;
  int32_t pos;
  struct MP3InputBuffer *next;
  struct MP3InputBuffer *prev;
} MP3InputBuffer;

typedef struct MP3Frame {
  int32_t channels;
  int32_t joint_bound;
  int32_t channel_select;
  int32_t lsf;
  int32_t mpeg25;
  int32_t layer;
  int32_t error_protection;
  int32_t bitrate_index;
  int32_t sampling_frequency; /* index into layerdec_freqs */
  int32_t padding;
  int32_t extension;
  int32_t mode;
  int32_t mode_ext;
  int32_t copyright_bit;
  int32_t home_bit;
  int32_t emphasis;
  int32_t frame_size; /* the frame minus its 4 header bytes */
  int32_t subband_limit;
  const void *alloc_table; /* Layer II: the allocation table in use */
} MP3Frame;

#define LAYERDEC_FRAME_BUFFER 2304

/* The stream record; the caller allocates it and InitMP3 clears it. */
typedef struct MP3State {
  MP3InputBuffer *newest;
  MP3InputBuffer *oldest;
  int32_t buffered;
  int32_t pending_frame_size;
  int32_t previous_frame_size;
  MP3Frame frame;
  unsigned char frame_buffers[2][LAYERDEC_FRAME_BUFFER];
  float overlap[2][2][576];
  int32_t overlap_half[2];
  uint32_t header;
  int32_t buffer_index;
  float synth_buffers[2][2][272];
  int32_t synth_offset;
  int32_t tag_left; /* bytes of a leading ID3v2 tag still to skip */
} MP3State;

DECODERHUB_EXPORT int InitMP3(MP3State *state);
/* 0: one frame decoded, *done holds its bytes; 1: more input needed; -1: error (Tone_GetError). */
DECODERHUB_EXPORT int decodeMP3(MP3State *state, const unsigned char *in, int in_size, unsigned char *out, int out_size,
                                int *done);
DECODERHUB_EXPORT void ExitMP3(MP3State *state);

DECODERHUB_EXPORT extern unsigned char *wordpointer;
DECODERHUB_EXPORT extern int bitindex;
DECODERHUB_EXPORT extern int tabsel_123[2][3][16];
DECODERHUB_EXPORT extern int layerdec_freqs[9];

#ifdef __cplusplus
}
#endif

#endif
