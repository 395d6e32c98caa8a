/* voiceproc: the polyphase windowed-sinc resampler for any rational ratio, several channels at once. */
#ifndef VOICEPROC_RESAMPLER_H
#define VOICEPROC_RESAMPLER_H

#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares a resampler whose one state holds the ratio, quality, strides and the filter history of
   each channel. A caller creates it, optionally skips the leading zeros, then feeds pieces of any
   length through a process call, advancing its buffers by the counts that come back. Rate and
   quality can change between pieces without creating a new state. */
#define SPEEX_RESAMPLER_QUALITY_MAX 10
#define SPEEX_RESAMPLER_QUALITY_MIN 0
#define SPEEX_RESAMPLER_QUALITY_DEFAULT 4
#define SPEEX_RESAMPLER_QUALITY_VOIP 3
#define SPEEX_RESAMPLER_QUALITY_DESKTOP 5

/* Success is zero, so any nonzero result is a failure; speex_resampler_strerror turns a code into
   text. */
enum {
  RESAMPLER_ERR_SUCCESS = 0,
  RESAMPLER_ERR_ALLOC_FAILED = 1,
  RESAMPLER_ERR_BAD_STATE = 2,
  RESAMPLER_ERR_INVALID_ARG = 3,
  RESAMPLER_ERR_PTR_OVERLAP = 4,
  RESAMPLER_ERR_MAX_ERROR
};

typedef struct speex_resampler SpeexResamplerState;

/* Returns null on failure, with the reason in `err`. */
VOICEPROC_EXPORT SpeexResamplerState *speex_resampler_init(spx_uint32_t nb_channels, spx_uint32_t in_rate,
                                                           spx_uint32_t out_rate, int quality, int *err);
/* The ratio is input over output, given apart from the rates: 44100 to 48000 is 147/160. */
VOICEPROC_EXPORT SpeexResamplerState *speex_resampler_init_frac(spx_uint32_t nb_channels, spx_uint32_t ratio_num,
                                                                spx_uint32_t ratio_den, spx_uint32_t in_rate,
                                                                spx_uint32_t out_rate, int quality, int *err);
VOICEPROC_EXPORT void speex_resampler_destroy(SpeexResamplerState *st);

/* Both lengths are read and written: on entry the samples available and the room for output, on
   return the samples consumed and produced. Input may be left over when the output fills first, so
   the caller must resubmit the rest. */
VOICEPROC_EXPORT int speex_resampler_process_float(SpeexResamplerState *st, spx_uint32_t channel_index, const float *in,
                                                   spx_uint32_t *in_len, float *out, spx_uint32_t *out_len);
VOICEPROC_EXPORT int speex_resampler_process_int(SpeexResamplerState *st, spx_uint32_t channel_index,
                                                 const spx_int16_t *in, spx_uint32_t *in_len, spx_int16_t *out,
                                                 spx_uint32_t *out_len);
/* Lengths count samples per channel, not in total: 480 with two channels means 960 floats in the
   buffer. */
VOICEPROC_EXPORT int speex_resampler_process_interleaved_float(SpeexResamplerState *st, const float *in,
                                                               spx_uint32_t *in_len, float *out, spx_uint32_t *out_len);
VOICEPROC_EXPORT int speex_resampler_process_interleaved_int(SpeexResamplerState *st, const spx_int16_t *in,
                                                             spx_uint32_t *in_len, spx_int16_t *out,
                                                             spx_uint32_t *out_len);

VOICEPROC_EXPORT int speex_resampler_set_rate(SpeexResamplerState *st, spx_uint32_t in_rate, spx_uint32_t out_rate);
VOICEPROC_EXPORT void speex_resampler_get_rate(SpeexResamplerState *st, spx_uint32_t *in_rate, spx_uint32_t *out_rate);
VOICEPROC_EXPORT int speex_resampler_set_rate_frac(SpeexResamplerState *st, spx_uint32_t ratio_num,
                                                   spx_uint32_t ratio_den, spx_uint32_t in_rate, spx_uint32_t out_rate);
VOICEPROC_EXPORT void speex_resampler_get_ratio(SpeexResamplerState *st, spx_uint32_t *ratio_num,
                                                spx_uint32_t *ratio_den);
VOICEPROC_EXPORT int speex_resampler_set_quality(SpeexResamplerState *st, int quality);
VOICEPROC_EXPORT void speex_resampler_get_quality(SpeexResamplerState *st, int *quality);

/* Distance between successive samples of one channel. With stride 2 and `in` pointing at the
   second sample, a per-channel call reads the right side of a stereo buffer. */
VOICEPROC_EXPORT void speex_resampler_set_input_stride(SpeexResamplerState *st, spx_uint32_t stride);
VOICEPROC_EXPORT void speex_resampler_get_input_stride(SpeexResamplerState *st, spx_uint32_t *stride);
VOICEPROC_EXPORT void speex_resampler_set_output_stride(SpeexResamplerState *st, spx_uint32_t stride);
VOICEPROC_EXPORT void speex_resampler_get_output_stride(SpeexResamplerState *st, spx_uint32_t *stride);

/* Counted in input samples, whereas the next call reports the delay in output samples. */
VOICEPROC_EXPORT int speex_resampler_get_input_latency(SpeexResamplerState *st);
VOICEPROC_EXPORT int speex_resampler_get_output_latency(SpeexResamplerState *st);
/* Belongs before the first process call: it drops the zeros the filter's delay would otherwise put
   at the start of the output. */
VOICEPROC_EXPORT int speex_resampler_skip_zeros(SpeexResamplerState *st);
/* Clears the filter history, so that an unrelated stream can follow without the tail of the last
   one. */
VOICEPROC_EXPORT int speex_resampler_reset_mem(SpeexResamplerState *st);
VOICEPROC_EXPORT const char *speex_resampler_strerror(int err);

#ifdef __cplusplus
}
#endif

#endif
