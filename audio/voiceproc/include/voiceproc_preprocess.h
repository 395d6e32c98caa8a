/* voiceproc: the speech preprocessor (noise suppression, residual echo suppression, automatic gain control and
 * a voice activity decision, in place on 16-bit frames) and the Bark filter bank it works in. */
#ifndef VOICEPROC_PREPROCESS_H
#define VOICEPROC_PREPROCESS_H

#include "voiceproc_echo.h"
#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPEEX_PREPROCESS_SET_DENOISE 0
#define SPEEX_PREPROCESS_GET_DENOISE 1
#define SPEEX_PREPROCESS_SET_AGC 2
#define SPEEX_PREPROCESS_GET_AGC 3
#define SPEEX_PREPROCESS_SET_VAD 4
#define SPEEX_PREPROCESS_GET_VAD 5
#define SPEEX_PREPROCESS_SET_AGC_LEVEL 6
#define SPEEX_PREPROCESS_GET_AGC_LEVEL 7
#define SPEEX_PREPROCESS_SET_DEREVERB 8
#define SPEEX_PREPROCESS_GET_DEREVERB 9
#define SPEEX_PREPROCESS_SET_DEREVERB_LEVEL 10
#define SPEEX_PREPROCESS_GET_DEREVERB_LEVEL 11
#define SPEEX_PREPROCESS_SET_DEREVERB_DECAY 12
#define SPEEX_PREPROCESS_GET_DEREVERB_DECAY 13
#define SPEEX_PREPROCESS_SET_PROB_START 14
#define SPEEX_PREPROCESS_GET_PROB_START 15
#define SPEEX_PREPROCESS_SET_PROB_CONTINUE 16
#define SPEEX_PREPROCESS_GET_PROB_CONTINUE 17
#define SPEEX_PREPROCESS_SET_NOISE_SUPPRESS 18
#define SPEEX_PREPROCESS_GET_NOISE_SUPPRESS 19
#define SPEEX_PREPROCESS_SET_ECHO_SUPPRESS 20
#define SPEEX_PREPROCESS_GET_ECHO_SUPPRESS 21
#define SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE 22
#define SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE 23
#define SPEEX_PREPROCESS_SET_ECHO_STATE 24
#define SPEEX_PREPROCESS_GET_ECHO_STATE 25
#define SPEEX_PREPROCESS_SET_AGC_INCREMENT 26
#define SPEEX_PREPROCESS_GET_AGC_INCREMENT 27
#define SPEEX_PREPROCESS_SET_AGC_DECREMENT 28
#define SPEEX_PREPROCESS_GET_AGC_DECREMENT 29
#define SPEEX_PREPROCESS_SET_AGC_MAX_GAIN 30
#define SPEEX_PREPROCESS_GET_AGC_MAX_GAIN 31
#define SPEEX_PREPROCESS_GET_AGC_LOUDNESS 33
#define SPEEX_PREPROCESS_GET_AGC_GAIN 35
#define SPEEX_PREPROCESS_GET_PSD_SIZE 37
#define SPEEX_PREPROCESS_GET_PSD 39
#define SPEEX_PREPROCESS_GET_NOISE_PSD_SIZE 41
#define SPEEX_PREPROCESS_GET_NOISE_PSD 43
#define SPEEX_PREPROCESS_GET_PROB 45
#define SPEEX_PREPROCESS_SET_AGC_TARGET 46
#define SPEEX_PREPROCESS_GET_AGC_TARGET 47

typedef struct speex_preprocess_state SpeexPreprocessState;

VOICEPROC_EXPORT SpeexPreprocessState *speex_preprocess_state_init(int frame_size, int sampling_rate);
VOICEPROC_EXPORT void speex_preprocess_state_destroy(SpeexPreprocessState *st);
/* Processes one frame in place; returns the voice activity decision when the VAD is on, else 1. */
VOICEPROC_EXPORT int speex_preprocess_run(SpeexPreprocessState *st, spx_int16_t *x);
VOICEPROC_EXPORT int speex_preprocess(SpeexPreprocessState *st, spx_int16_t *x, spx_int32_t *echo);
/* Updates the noise estimate from a frame that is not output. */
VOICEPROC_EXPORT void speex_preprocess_estimate_update(SpeexPreprocessState *st, spx_int16_t *x);
VOICEPROC_EXPORT int speex_preprocess_ctl(SpeexPreprocessState *st, int request, void *ptr);

/* The Bark filter bank: bins to bands (weighted sums) and band values back to bins. */
typedef struct filterbank FilterBank;

VOICEPROC_EXPORT FilterBank *filterbank_new(int banks, float sampling, int len, int type);
VOICEPROC_EXPORT void filterbank_destroy(FilterBank *bank);
VOICEPROC_EXPORT void filterbank_compute_bank32(FilterBank *bank, float *ps, float *mel);
VOICEPROC_EXPORT void filterbank_compute_psd16(FilterBank *bank, float *mel, float *psd);
VOICEPROC_EXPORT void filterbank_compute_bank(FilterBank *bank, float *psd, float *mel);
VOICEPROC_EXPORT void filterbank_compute_psd(FilterBank *bank, float *mel, float *psd);
VOICEPROC_EXPORT void filterbank_psy_smooth(FilterBank *bank, float *ps, float *mask);

#ifdef __cplusplus
}
#endif

#endif
