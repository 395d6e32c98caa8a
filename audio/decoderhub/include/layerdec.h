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

/* One entry of a Layer II allocation table. Each subband's block holds 2^nbal entries, the first (nbal, 0);
   entry a describes allocation a: d < 0, samples of `bits` bits whose value is the sample plus d; d = 3, 5
   or 9, a group code of `bits` bits for three samples of d levels. */
typedef struct MP3AllocPair {
  int16_t bits;
  int16_t d;
} MP3AllocPair;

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
  const MP3AllocPair *alloc_table; /* Layer II: the allocation table in use */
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
/* Exported and kept, but read by nothing: 1, 1, 0, 0; a sample pointer and position. */
DECODERHUB_EXPORT extern int param[4];
DECODERHUB_EXPORT extern unsigned char *pcm_sample;
DECODERHUB_EXPORT extern int pcm_point;

/* The synthesis: the window D[0..256] x 65536; 1 / (2 cos(pi (2k + 1) / (64 >> i))) in table i of 16 >> i
   entries; the window as the summation reads it, built by the first InitMP3. */
DECODERHUB_EXPORT extern const int32_t window_base[257];
DECODERHUB_EXPORT extern float *const pnts[5];
DECODERHUB_EXPORT extern float decwin[544];

/* Layers I and II: the allocation tables of 11172-3 B.2a-d and of 13818-3, 27, 30, 8, 12 and 30 subbands;
   [rate index][2 - channels][bit-rate index] to the MPEG-1 table number; the subband count of each table.
   muls[k][i] is level_factors[k] x 2^((3 - i) / 3), and 0 for i = 63; the triples give the muls rows of
   the three samples of each group code (group_rows per level), first sample from the lowest digit. */
DECODERHUB_EXPORT extern const MP3AllocPair alloc_0[], alloc_1[], alloc_2[], alloc_3[], alloc_4[];
DECODERHUB_EXPORT extern const int layer2_table_choice[3][2][16];
DECODERHUB_EXPORT extern const int layer2_subband_limits[5];
DECODERHUB_EXPORT extern const double level_factors[27];
DECODERHUB_EXPORT extern const int group_rows[3][9];
DECODERHUB_EXPORT extern float muls[27][64];
DECODERHUB_EXPORT extern unsigned char triples3[27][3], triples5[125][3], triples9[729][3];

/* Layer III scale-factor bands by sampling_frequency index: long-band starts (the last 576) and widths,
   short-band starts times 3 (the last 576) and widths. longLimit and shortLimit give, at each start, the
   number of subbands a spectrum ending before it reaches (alias spill included for long bands); built by
   the first InitMP3, like gain_powers[i] = 2^(-(i - 46) / 4), the factor of a gain base plus scale
   factor. */
typedef struct MP3BandInfo {
  int16_t long_starts[23];
  int16_t long_widths[22];
  int16_t short_starts[14];
  int16_t short_widths[13];
} MP3BandInfo;

DECODERHUB_EXPORT extern const MP3BandInfo bandInfo[9];
DECODERHUB_EXPORT extern int longLimit[9][23];
DECODERHUB_EXPORT extern int shortLimit[9][14];
DECODERHUB_EXPORT extern float gain_powers[378];
/* Built by the first InitMP3: i^(4/3) for the quantised values; the alias butterflies' cs and ca; the
   intensity factors for channels 0 and 1, plain and times sqrt 2 (with middle/side), of MPEG-1 positions
   0..6 and, by the right channel's scalefac_compress AND 1, of the lower rates' positions 0..15. */
DECODERHUB_EXPORT extern float powers43[8207];
DECODERHUB_EXPORT extern float alias_cs[8], alias_ca[8];
DECODERHUB_EXPORT extern float is_ratios[2][7][2];
DECODERHUB_EXPORT extern float lsf_is_ratios[2][2][16][2];
/* The IMDCT windows by block type (normal, start, short: 12 entries, stop), each value times
   0.5 / cos((2i + 19) pi / 72), or 0.5 / cos((2i + 7) pi / 24) for short blocks, which the transforms
   leave out; odd_windows negate every odd entry, for the odd subbands' frequency inversion. */
DECODERHUB_EXPORT extern float imdct_windows[4][36], odd_windows[4][36];
/* The lower rates' scale-factor layout by scalefac_compress (table 0) or, for the right channel of an
   intensity-stereo frame, scalefac_compress / 2 (table 1): four widths in bits 0..11, three bits each,
   the row of sfb_counts in bits 12..14 and preflag in bit 15; sfb_counts[long, short, mixed][row] gives
   the number of scale factors of each width. preemphasis is added to long-block scale factors with
   preflag. */
DECODERHUB_EXPORT extern uint16_t lsf_slen_codes[2][512];
DECODERHUB_EXPORT extern unsigned char sfb_counts[3][6][4];
DECODERHUB_EXPORT extern int preemphasis[22];

#ifdef __cplusplus
}
#endif

#endif
