/* voicecodec: intensity stereo, carried as an in-band message beside a mono frame. */
#ifndef VOICECODEC_STEREO_H
#define VOICECODEC_STEREO_H

#include <stdint.h>

#include "voicecodec_bits.h"
#include "voicecodec_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keep one per stream: the smoothed gains carry over from frame to frame. */
typedef struct speex_stereo_state {
  float balance;
  float e_ratio;
  float smooth_left;
  float smooth_right;
  float reserved1;
  float reserved2;
} speex_stereo_state;

VOICECODEC_EXPORT speex_stereo_state *speex_stereo_state_init(void);
VOICECODEC_EXPORT void speex_stereo_state_reset(speex_stereo_state *stereo);
VOICECODEC_EXPORT void speex_stereo_state_destroy(speex_stereo_state *stereo);
/* Mixes interleaved stereo down to mono in place and packs the balance message, so it goes before
   speex_encode for the same frame. */
VOICECODEC_EXPORT void speex_encode_stereo(float *data, int frame_size, speex_bits *bits);
VOICECODEC_EXPORT void speex_encode_stereo_int(int16_t *data, int frame_size, speex_bits *bits);
/* Works in place, so data needs room for twice frame_size: 160 mono samples become 320 interleaved
   ones. */
VOICECODEC_EXPORT void speex_decode_stereo(float *data, int frame_size, speex_stereo_state *stereo);
VOICECODEC_EXPORT void speex_decode_stereo_int(int16_t *data, int frame_size, speex_stereo_state *stereo);
/* Register it under SPEEX_INBAND_STEREO with the stereo state as data. */
VOICECODEC_EXPORT int speex_std_stereo_request_handler(speex_bits *bits, void *state, void *data);

#ifdef __cplusplus
}
#endif

#endif
