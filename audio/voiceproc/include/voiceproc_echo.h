/* voiceproc: the acoustic echo canceller, a multidelay block frequency-domain adaptive filter with a
 * foreground and a background filter, for one or more microphones and loudspeakers. */
#ifndef VOICEPROC_ECHO_H
#define VOICEPROC_ECHO_H

#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPEEX_ECHO_GET_FRAME_SIZE 3
#define SPEEX_ECHO_SET_SAMPLING_RATE 24
#define SPEEX_ECHO_GET_SAMPLING_RATE 25
#define SPEEX_ECHO_GET_IMPULSE_RESPONSE_SIZE 27
#define SPEEX_ECHO_GET_IMPULSE_RESPONSE 29

typedef struct speex_echo_state SpeexEchoState;

VOICEPROC_EXPORT SpeexEchoState *speex_echo_state_init(int frame_size, int filter_length);
VOICEPROC_EXPORT SpeexEchoState *speex_echo_state_init_mc(int frame_size, int filter_length, int nb_mic,
                                                          int nb_speakers);
VOICEPROC_EXPORT void speex_echo_state_destroy(SpeexEchoState *st);
VOICEPROC_EXPORT void speex_echo_state_reset(SpeexEchoState *st);

/* Microphone and output frames hold frame_size samples per microphone, interleaved; the far end one frame per
 * loudspeaker, interleaved. */
VOICEPROC_EXPORT void speex_echo_cancellation(SpeexEchoState *st, const spx_int16_t *rec, const spx_int16_t *play,
                                              spx_int16_t *out);
VOICEPROC_EXPORT void speex_echo_cancel(SpeexEchoState *st, const spx_int16_t *rec, const spx_int16_t *play,
                                        spx_int16_t *out, spx_int32_t *yout);

/* The queued form: playback frames are held until the capture they echo into arrives. */
VOICEPROC_EXPORT void speex_echo_capture(SpeexEchoState *st, const spx_int16_t *rec, spx_int16_t *out);
VOICEPROC_EXPORT void speex_echo_playback(SpeexEchoState *st, const spx_int16_t *play);

/* The residual echo power spectrum (frame_size + 1 values), of which at most len are written. */
VOICEPROC_EXPORT void speex_echo_get_residual(SpeexEchoState *st, float *residual, int len);

VOICEPROC_EXPORT int speex_echo_ctl(SpeexEchoState *st, int request, void *ptr);

#ifdef __cplusplus
}
#endif

#endif
